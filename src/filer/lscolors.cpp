// Colours of names from LS_COLORS: reading the dircolors syntax and choosing an entry's colour as
// ls does (its kind first, then for a plain file the name patterns).
#include "filer/lscolors.h"

#include <cstdlib>
#include <cstring>
#include <fnmatch.h>
#include <memory>
#include <strings.h>
#include <sys/stat.h>

#include "common/settings.h"

namespace {

// Maps each two-letter LS_COLORS key to its kind. The fallback is the SGR text Parse gives the
// kind before reading the value, so a kind the text never names keeps it. An empty fallback leaves
// that kind uncoloured.
struct KindName {
    char name[3];
    LsKind kind;
    const char* fallback;   // what ls shows when LS_COLORS does not name the kind
};
// There is one row per LsKind, 19 in all. Parse looks a key up by scanning these rows, and it also
// walks them to seed the fallbacks.
constexpr KindName KIND_NAMES[] = {
    {"no", LS_NORMAL, ""},           {"fi", LS_FILE, ""},        {"di", LS_DIR, "01;34"},
    {"ln", LS_LINK, "01;36"},        {"pi", LS_FIFO, "33"},      {"so", LS_SOCKET, "01;35"},
    {"do", LS_DOOR, "01;35"},        {"bd", LS_BLOCK, "01;33"},  {"cd", LS_CHAR, "01;33"},
    {"or", LS_ORPHAN, ""},           {"mi", LS_MISSING, ""},     {"su", LS_SETUID, "37;41"},
    {"sg", LS_SETGID, "30;43"},      {"ca", LS_CAPABILITY, ""},  {"tw", LS_STICKY_OTHER, "30;42"},
    {"ow", LS_OTHER_WRITE, "34;42"}, {"st", LS_STICKY, "37;44"}, {"ex", LS_EXEC, "01;32"},
    {"mh", LS_MULTI_LINK, ""},
};

// A value's style; false when it shows nothing (empty, "0", "00") or cannot be read.
bool ValueStyle(const char* value, std::size_t n, VidStyle* style) {
    *style = VidStyle{};
    // The style is reset first, so a value that fails to read leaves a plain style behind. A
    // zero-length value is rejected before VidApplySgr is called. A value that reads yet leaves
    // the style plain also counts as no colour.
    return n > 0 && VidApplySgr(style, value, n) && !style->Plain();
}

// The fnmatch metacharacters decide whether a pattern key is compared as a plain suffix or handed
// to fnmatch whole.
bool HasWildcard(const std::string& s) { return s.find_first_of("*?[") != std::string::npos; }

}   // namespace

// Resetting the whole object lets a second Parse start fresh, with no patterns or kinds left over
// from the first.
void LsColors::Parse(const char* text) {
    *this = LsColors{};
    empty_ = text == nullptr || *text == '\0';
    // Fallbacks are seeded only for a non-empty text, so an empty one leaves every kind unset.
    for (const KindName& k : KIND_NAMES)
        set_[k.kind] = !empty_ && ValueStyle(k.fallback, std::strlen(k.fallback), &kinds_[k.kind]);
    if (empty_) return;
    // Entries are split at ':' and each one is read as key=value. An entry with no '=' or with an
    // empty key is skipped. An empty value is kept and makes that key uncoloured.
    for (const char* p = text; *p;) {
        const char* end = std::strchr(p, ':');
        if (!end) end = p + std::strlen(p);
        const char* eq = static_cast<const char*>(std::memchr(p, '=', std::size_t(end - p)));
        if (eq && eq > p) {
            const std::string key(p, eq);
            const char* value = eq + 1;
            const std::size_t n = std::size_t(end - value);
            // "*.tar" becomes a suffix ".tar" compared directly. "*.t?r" and "README*" keep their
            // whole key and go through fnmatch.
            if (key[0] == '*' || HasWildcard(key)) {
                Pattern pat;
                pat.suffix = key[0] == '*' && !HasWildcard(key.substr(1));
                pat.text = pat.suffix ? key.substr(1) : key;
                pat.exactCase = false;
                pat.coloured = ValueStyle(value, n, &pat.style);
                patterns_.push_back(std::move(pat));
            } else if (key == "ln" && n == 6 && std::strncmp(value, "target", 6) == 0) {
                // Only the exact value "target" sets this, and then the ln kind's own colour is
                // left as it was.
                linkAsTarget_ = true;
            } else {
                // A key matching no row is passed over. A later value for the same kind overrides
                // both an earlier one and the fallback.
                for (const KindName& k : KIND_NAMES)
                    if (key == k.name) set_[k.kind] = ValueStyle(value, n, &kinds_[k.kind]);
            }
        }
        // This skips past the colon. At the end of the text it stays on the terminating NUL, so
        // the loop stops.
        p = *end ? end + 1 : end;
    }
    // Patterns match regardless of letter case, unless two of them differ only in case.
    for (std::size_t i = 0; i < patterns_.size(); ++i)
        for (std::size_t j = i + 1; j < patterns_.size(); ++j)
            if (patterns_[i].suffix == patterns_[j].suffix && patterns_[i].text != patterns_[j].text &&
                strcasecmp(patterns_[i].text.c_str(), patterns_[j].text.c_str()) == 0)
                patterns_[i].exactCase = patterns_[j].exactCase = true;
}

// Returns null for a kind whose value was empty, unreadable or plain, and for any kind at all
// after an empty Parse.
const VidStyle* LsColors::KindStyle(LsKind kind) const { return set_[kind] ? &kinds_[kind] : nullptr; }

// A dead link takes or when or is coloured, else ln. A live link takes ln unless ln=target was
// given; in that case mode is the target's and the checks below decide.
LsKind LsColors::KindOf(unsigned mode, LsLink link) const {
    if (link == LS_LINK_DEAD) return set_[LS_ORPHAN] ? LS_ORPHAN : LS_LINK;
    if (link == LS_LINK_OK && !linkAsTarget_) return LS_LINK;
    if (S_ISDIR(mode)) {
        const bool sticky = mode & S_ISVTX, otherWrite = mode & S_IWOTH;
        // Order matters: a sticky, other-writable folder gets tw, then ow, then st, whichever is
        // set first, else di.
        if (sticky && otherWrite && set_[LS_STICKY_OTHER]) return LS_STICKY_OTHER;
        if (otherWrite && set_[LS_OTHER_WRITE]) return LS_OTHER_WRITE;
        if (sticky && set_[LS_STICKY]) return LS_STICKY;
        return LS_DIR;
    }
    if (S_ISFIFO(mode)) return LS_FIFO;
    if (S_ISSOCK(mode)) return LS_SOCKET;
    if (S_ISBLK(mode)) return LS_BLOCK;
    if (S_ISCHR(mode)) return LS_CHAR;
    // Reached when an entry passed as LS_NOT_LINK still has a link's own mode.
    if (S_ISLNK(mode)) return LS_LINK;
    if (!S_ISREG(mode)) return LS_NORMAL;
    // su, then sg, then ex, each only when coloured. For example, a setuid executable with no su
    // entry but with ex is coloured as ex.
    if ((mode & S_ISUID) && set_[LS_SETUID]) return LS_SETUID;
    if ((mode & S_ISGID) && set_[LS_SETGID]) return LS_SETGID;
    if ((mode & (S_IXUSR | S_IXGRP | S_IXOTH)) && set_[LS_EXEC]) return LS_EXEC;
    return LS_FILE;
}

const VidStyle* LsColors::StyleFor(const char* name, unsigned mode, LsLink link) const {
    if (empty_) return nullptr;
    const LsKind kind = KindOf(mode, link);
    // Name patterns apply only to kind fi, so executables, setuid files and folders never take a
    // pattern's colour.
    if (kind == LS_FILE) {
        const std::size_t len = std::strlen(name);
        // Walking backwards makes the last matching pattern in the text win.
        for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
            bool match;
            if (it->suffix) {
                const std::size_t n = it->text.size();
                const char* tail = name + len - n;
                // n <= len is tested before either comparison reads tail, so a suffix longer than
                // the name never matches.
                match = n <= len && (it->exactCase ? std::memcmp(tail, it->text.data(), n) == 0
                                                   : strncasecmp(tail, it->text.data(), n) == 0);
            } else {
                match = fnmatch(it->text.c_str(), name, it->exactCase ? 0 : FNM_CASEFOLD) == 0;
            }
            // A matching pattern whose value shows nothing still ends the search, and the entry
            // gets fi's style rather than an earlier pattern's.
            if (match) return it->coloured ? &it->style : KindStyle(LS_FILE);
        }
    }
    if (const VidStyle* s = KindStyle(kind)) return s;
    // A kind with no colour falls back to no's style. If no itself has none, the result is null.
    return kind == LS_NORMAL ? nullptr : KindStyle(LS_NORMAL);
}

namespace {
// Built lazily from the environment. It stays null when LS_COLORS is unset or empty.
std::unique_ptr<LsColors> Panel;
bool PanelRead = false;
// The setting in yew.conf: "panel.ls_colors = no" keeps the panel's own colours.
constexpr const char* SETTING = "panel.ls_colors";
}   // namespace

// The setting is checked on every call, so turning it off hides the table at once. The environment
// itself is read only on the first call made while the setting is on.
const LsColors* PanelLsColors() {
    settings_register_bool(SETTING, true);
    if (!settings_get_bool(SETTING)) return nullptr;
    if (!PanelRead) {
        PanelRead = true;
        const char* env = std::getenv("LS_COLORS");
        if (env && *env) {
            Panel = std::make_unique<LsColors>();
            Panel->Parse(env);
        }
    }
    return Panel.get();
}

void PanelLsColorsEnable(bool on) {
    settings_register_bool(SETTING, true);
    settings_set_bool(SETTING, on);
}

void PanelLsColorsSet(const char* text) {
    // Marking the table as read keeps the environment from ever being read later. A null or empty
    // text leaves Panel null, so PanelLsColors returns null.
    PanelRead = true;
    Panel.reset();
    if (text && *text) {
        Panel = std::make_unique<LsColors>();
        Panel->Parse(text);
    }
}
