// The store of settings and histories beyond YEW.CFG's records, and its two text files.
#include "common/settings.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/hist.h"
#include "cons32/yassert.h"

namespace {

enum class Type { NONE, BOOL, INT, STRING };   // NONE: in the file but not registered

struct Setting {
    Type type = Type::NONE;
    std::string def;     // the default, in the form written
    std::string value;   // the value now, in the form written
    std::string start;   // the value loaded (or the default): a save writes only what changed from it
    std::string raw;     // the text the file gave, when it had a line for the name
    bool inFile = false;
};

struct History {
    std::vector<std::string> loaded;   // what the run started from (or last saved)
    std::vector<std::string> now;
};

std::map<std::string, Setting> settings;
std::map<std::string, History> histories;
bool filesOn = false;
std::string cfgNameInUse;
int lockDepth = 0;   // locks this process holds on the files' folder

bool ValidName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '_' || c == '-'))
            return false;
    return true;
}

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// At most max bytes, never cutting a UTF-8 character; only the first line.
std::string CutText(std::string s, std::size_t max) {
    const std::size_t eol = s.find_first_of("\r\n");
    if (eol != std::string::npos) s.resize(eol);
    if (s.size() <= max) return s;
    std::size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.resize(n);
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// The written form of a value of the type, or false when the text is not one.
bool Canonical(Type type, const std::string& text, std::string* out) {
    switch (type) {
        case Type::BOOL: {
            const std::string t = Lower(text);
            if (t == "yes" || t == "true" || t == "on" || t == "1") *out = "yes";
            else if (t == "no" || t == "false" || t == "off" || t == "0") *out = "no";
            else return false;
            return true;
        }
        case Type::INT: {
            if (text.empty()) return false;
            errno = 0;
            char* end = nullptr;
            const long v = std::strtol(text.c_str(), &end, 10);
            if (errno || *end || v < INT_MIN || v > INT_MAX) return false;
            *out = std::to_string(v);
            return true;
        }
        case Type::STRING: *out = CutText(text, SETTINGS_TEXT_MAX); return true;
        case Type::NONE: break;
    }
    return false;
}

// A value as the file gives it: surrounding blanks dropped, one pair of double quotes removed.
std::string Unquote(const std::string& v) {
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
    return v;
}

// A value as it is written: quoted when blanks at its ends or a quote would otherwise be lost.
std::string Quote(const std::string& v) {
    if (!v.empty() &&
        (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t' || v.front() == '"'))
        return '"' + v + '"';
    return v;
}

// One line of the settings file taken apart.
struct ConfLine {
    enum Kind { BLANK, SETTING, BAD } kind = BLANK;
    std::string name, value;
};

ConfLine ParseConfLine(const std::string& line) {
    ConfLine l;
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#') return l;
    const std::size_t eq = t.find('=');
    l.kind = ConfLine::BAD;
    if (eq == std::string::npos) return l;
    l.name = Trim(t.substr(0, eq));
    if (!ValidName(l.name)) return l;
    l.value = Unquote(Trim(t.substr(eq + 1)));
    l.kind = ConfLine::SETTING;
    return l;
}

// Whether the line is one this program cannot use: not a setting, or a registered setting whose
// value is not of its type.
bool BadLine(const ConfLine& l) {
    if (l.kind == ConfLine::BAD) return true;
    if (l.kind != ConfLine::SETTING) return false;
    const auto it = settings.find(l.name);
    std::string v;
    return it != settings.end() && it->second.type != Type::NONE && !Canonical(it->second.type, l.value, &v);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// The contents of a plain file; false when there is none (or something else stands there).
bool ReadPlainFile(const std::string& name, std::string* out) {
    out->clear();
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    char buf[8192];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out->append(buf, std::size_t(n));
        if (out->size() > (1u << 20)) break;   // a settings file is small: the rest is not read
    }
    close(fd);
    return true;
}

// --- the history file
using Sections = std::vector<std::pair<std::string, std::vector<std::string>>>;

std::vector<std::string>& Section(Sections* s, const std::string& name) {
    for (auto& [n, list] : *s)
        if (n == name) return list;
    s->push_back({name, {}});
    return s->back().second;
}

// Appends text to a list unless it is empty, a duplicate or past the 40th.
void AddUnique(std::vector<std::string>* list, const std::string& text, std::size_t max) {
    if (text.empty() || list->size() >= max) return;
    for (const std::string& t : *list)
        if (t == text) return;
    list->push_back(text);
}

Sections ParseHist(const std::string& text) {
    Sections out;
    std::vector<std::string>* list = nullptr;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = raw;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            const std::string name =
                line.size() >= 2 && line.back() == ']' ? line.substr(1, line.size() - 2) : "";
            list = ValidName(name) ? &Section(&out, name) : nullptr;
            continue;
        }
        if (line[0] == '\\') line.erase(0, 1);
        if (list) AddUnique(list, CutText(line, SETTINGS_TEXT_MAX), SETTINGS_HIST_MAX);
    }
    return out;
}

std::string FormatHist(const Sections& sections) {
    std::string out;
    for (const auto& [name, list] : sections) {
        if (list.empty()) continue;
        out += '[' + name + "]\n";
        for (const std::string& t : list) {
            if (t[0] == '[' || t[0] == '#' || t[0] == '\\') out += '\\';
            out += t + '\n';
        }
    }
    return out;
}

// --- writing a file whole

// Blocks every signal that can be blocked while it lives: a write and its rename are never cut apart.
class AllSignalsHeld {
public:
    AllSignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &saved_);
    }
    ~AllSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

private:
    sigset_t saved_;
};

int WriteAllBytes(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        done += std::size_t(n);
    }
    return 0;
}

std::string DirOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Replaces the plain file `name` by bytes, whole or not at all. A symbolic link is followed; a
// file that does not exist is not made for nothing. 0 or an errno value.
int WriteWhole(const std::string& name, const std::string& bytes) {
    std::string target = name;
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(name.c_str(), real)) target = real;
    }
    const bool exists = stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return EEXIST;
    if (!exists && bytes.empty()) return 0;
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    const std::string dir = DirOf(target);
    const std::size_t slash = target.rfind('/');
    std::string temp = (dir == "." && slash == std::string::npos ? std::string() : dir + "/") + "." +
                       target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
    AllSignalsHeld held;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (!exists || (err != EACCES && err != EPERM && err != EROFS)) return err;
        // A folder that takes no new file: a file the user may write is rewritten in place.
        fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        int rc = ftruncate(fd, 0) != 0 ? errno : WriteAllBytes(fd, bytes);
        if (rc == 0 && fsync(fd) != 0) rc = errno;
        if (close(fd) != 0 && rc == 0) rc = errno;
        return rc;
    }
    int rc = WriteAllBytes(fd, bytes);
    if (rc == 0 && fchmod(fd, mode) != 0) rc = errno;
    if (rc == 0 && fsync(fd) != 0) rc = errno;
    if (close(fd) != 0 && rc == 0) rc = errno;
    if (rc == 0 && rename(temp.c_str(), target.c_str()) != 0) rc = errno;
    if (rc != 0) {
        unlink(temp.c_str());
        return rc;
    }
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

// Bumped by every change of a value, so that a reader of a setting in a hot loop can keep what it
// read until it changes (settings_generation).
std::atomic<unsigned> generation{1};

Setting& Registered(const char* name, Type type) {
    const auto it = settings.find(name ? name : "");
    YASSERT_TEXT(it != settings.end() && it->second.type == type, "setting registered with this type");
    return it->second;
}

void Register(const char* name, Type type, const std::string& def) {
    YASSERT(name && ValidName(name));
    Setting& s = settings[name];
    YASSERT_TEXT(s.type == Type::NONE || s.type == type, "setting registered with one type");
    std::string canon;
    YASSERT(Canonical(type, def, &canon));
    const bool fresh = s.type == Type::NONE;
    s.type = type;
    s.def = canon;
    if (!fresh) return;
    generation++;
    s.value = canon;
    if (s.inFile) {
        std::string v;
        if (Canonical(type, s.raw, &v)) s.value = v;
        else
            std::fprintf(stderr, "%s: %s = %s: not a value of this setting\n",
                         settings_file_name(cfgNameInUse, "conf").c_str(), name, s.raw.c_str());
    }
    s.start = s.value;
}

void SetValue(const char* name, Type type, const std::string& text) {
    Setting& s = Registered(name, type);
    YASSERT(Canonical(type, text, &s.value));
    generation++;
}

// The settings file as it is to be written: the lines on disk with this run's changes made and
// the bad lines turned into comments.
std::string MergedConf(const std::string& disk) {
    std::vector<std::string> out;
    std::map<std::string, bool> done;   // changed settings already written
    for (const std::string& line : SplitLines(disk)) {
        const ConfLine l = ParseConfLine(line);
        if (BadLine(l)) {
            out.push_back("# " + line);
            continue;
        }
        if (l.kind == ConfLine::SETTING) {
            const auto it = settings.find(l.name);
            if (it != settings.end() && it->second.type != Type::NONE &&
                it->second.value != it->second.start) {
                const Setting& s = it->second;
                if (!done[l.name] && s.value != s.def) out.push_back(l.name + " = " + Quote(s.value));
                done[l.name] = true;
                continue;
            }
        }
        out.push_back(line);
    }
    for (const auto& [name, s] : settings)
        if (s.type != Type::NONE && s.value != s.start && !done[name] && s.value != s.def)
            out.push_back(name + " = " + Quote(s.value));
    std::string text;
    for (const std::string& line : out) text += line + '\n';
    return text;
}

}   // namespace

void settings_register_bool(const char* name, bool def) { Register(name, Type::BOOL, def ? "yes" : "no"); }
void settings_register_int(const char* name, int def) { Register(name, Type::INT, std::to_string(def)); }
void settings_register_string(const char* name, const char* def) {
    Register(name, Type::STRING, def ? def : "");
}

bool settings_get_bool(const char* name) { return Registered(name, Type::BOOL).value == "yes"; }
int settings_get_int(const char* name) { return std::atoi(Registered(name, Type::INT).value.c_str()); }
std::string settings_get_string(const char* name) { return Registered(name, Type::STRING).value; }
void settings_set_bool(const char* name, bool value) { SetValue(name, Type::BOOL, value ? "yes" : "no"); }
void settings_set_int(const char* name, int value) { SetValue(name, Type::INT, std::to_string(value)); }
void settings_set_string(const char* name, const char* value) {
    SetValue(name, Type::STRING, value ? value : "");
}

std::vector<std::string> settings_history(const char* name) {
    const auto it = histories.find(name ? name : "");
    return it == histories.end() ? std::vector<std::string>{} : it->second.now;
}

void settings_set_history(const char* name, const std::vector<std::string>& newestFirst) {
    YASSERT(name && ValidName(name));
    std::vector<std::string> list;
    for (const std::string& t : newestFirst)
        if (t.find_first_of("\r\n") == std::string::npos)
            AddUnique(&list, CutText(t, SETTINGS_TEXT_MAX), SETTINGS_HIST_MAX);
    histories[name].now = list;
}

void settings_add_history(const char* name, const std::string& text) {
    std::vector<std::string> list = settings_history(name);
    list.insert(list.begin(), text);
    settings_set_history(name, list);
}

int settings_get_history(const char* name, HIST* hst) {
    std::vector<std::string> fit;
    for (const std::string& t : settings_history(name))
        if (int(t.size()) <= hst->max_len) fit.push_back(t);
    const int n = int(fit.size());
    for (int i = 0; i < HIST_MAX_ENTRIES; ++i) {
        const std::string& t = i < n ? fit[std::size_t(n - 1 - i)] : std::string();
        std::memcpy(hst->entries[i], t.c_str(), t.size() + 1);
    }
    hst->next = n;
    return n;
}

void settings_put_history(const char* name, const HIST* hst) {
    std::vector<std::string> list;
    for (int i = hst->next - 1; i >= 0; --i) list.push_back(hst->entries[i]);
    settings_set_history(name, list);
}

std::string settings_file_name(const std::string& cfgName, const char* ext) {
    const std::size_t slash = cfgName.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = cfgName.rfind('.');
    // A dot that starts the name (".yewcfg") does not start an extension.
    if (dot != std::string::npos && dot > base) return cfgName.substr(0, dot + 1) + ext;
    return cfgName + '.' + ext;
}

unsigned settings_generation() { return generation.load(std::memory_order_acquire); }

void settings_load(const std::string& cfgName, std::string* report) {
    generation++;
    filesOn = true;
    cfgNameInUse = cfgName;
    for (auto it = settings.begin(); it != settings.end();) {
        if (it->second.type == Type::NONE) {
            it = settings.erase(it);
            continue;
        }
        Setting& s = it->second;
        s.value = s.start = s.def;
        s.raw.clear();
        s.inFile = false;
        ++it;
    }
    histories.clear();

    const std::string confName = settings_file_name(cfgName, "conf");
    std::string text;
    ReadPlainFile(confName, &text);
    int lineNo = 0;
    for (const std::string& line : SplitLines(text)) {
        ++lineNo;
        const ConfLine l = ParseConfLine(line);
        if (BadLine(l)) {
            if (report)
                *report += confName + ", line " + std::to_string(lineNo) +
                           ": not understood: " + CutText(line, 80) + '\n';
            continue;
        }
        if (l.kind != ConfLine::SETTING) continue;
        Setting& s = settings[l.name];
        s.inFile = true;
        s.raw = l.value;
        if (s.type != Type::NONE) {
            Canonical(s.type, l.value, &s.value);
            s.start = s.value;
        }
    }

    ReadPlainFile(settings_file_name(cfgName, "hist"), &text);
    for (const auto& [name, list] : ParseHist(text)) histories[name] = History{list, list};
}

void settings_use_none() {
    generation++;
    filesOn = false;
    cfgNameInUse.clear();
}

int settings_save() {
    if (!filesOn) return 0;
    SettingsLock lock(cfgNameInUse);
    int rc = 0;

    const std::string confName = settings_file_name(cfgNameInUse, "conf");
    std::string disk;
    const bool hadConf = ReadPlainFile(confName, &disk);
    const std::string conf = MergedConf(disk);
    if (conf != disk || !hadConf) {
        if (const int err = WriteWhole(confName, conf)) rc = err;
    }
    if (rc == 0)
        for (auto& [name, s] : settings) s.start = s.value;

    const std::string histName = settings_file_name(cfgNameInUse, "hist");
    const bool hadHist = ReadPlainFile(histName, &disk);
    Sections sections = ParseHist(disk);
    for (auto& [name, h] : histories) {
        if (h.now == h.loaded) continue;
        std::vector<std::string>& onDisk = Section(&sections, name);
        onDisk = settings_merge_history(h.loaded, h.now, onDisk, SETTINGS_HIST_MAX);
    }
    const std::string hist = FormatHist(sections);
    int histRc = 0;
    if (hist != disk || !hadHist) histRc = WriteWhole(histName, hist);
    if (histRc == 0) {
        for (auto& [name, list] : sections) histories[name] = History{list, list};
    } else if (rc == 0) {
        rc = histRc;
    }
    return rc;
}

void settings_reset() {
    generation++;
    settings.clear();
    histories.clear();
    settings_use_none();
}

SettingsLock::SettingsLock(const std::string& cfgName) {
    if (lockDepth > 0) {
        nested_ = true;
        ++lockDepth;
        return;
    }
    const int fd = open(DirOf(cfgName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // Another copy saves in a few milliseconds; one that holds the lock far longer is stuck, and
    // this save goes ahead without it.
    for (int tries = 0; tries < 250; ++tries) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            ++lockDepth;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        usleep(20000);
    }
    close(fd);
}

SettingsLock::~SettingsLock() {
    if (nested_) {
        --lockDepth;
    } else if (fd_ >= 0) {
        flock(fd_, LOCK_UN);
        close(fd_);
        --lockDepth;
    }
}

std::vector<std::string> settings_merge_history(const std::vector<std::string>& loaded,
                                                const std::vector<std::string>& now,
                                                const std::vector<std::string>& disk, std::size_t max) {
    // The newest k texts of `now` are this run's when the rest of it is what it started from, in
    // the same order (less the texts moved to the front, and less the oldest pushed out).
    std::size_t k = 0;
    for (; k < now.size(); ++k) {
        std::vector<std::string> rest;
        for (const std::string& t : loaded) {
            bool moved = false;
            for (std::size_t i = 0; i < k && !moved; ++i) moved = now[i] == t;
            if (!moved) rest.push_back(t);
        }
        if (now.size() - k <= rest.size() &&
            std::equal(now.begin() + std::ptrdiff_t(k), now.end(), rest.begin()))
            break;
    }
    std::vector<std::string> out;
    for (std::size_t i = 0; i < k; ++i) AddUnique(&out, now[i], max);
    for (const std::string& t : disk) AddUnique(&out, t, max);
    for (std::size_t i = k; i < now.size(); ++i) AddUnique(&out, now[i], max);
    return out;
}
