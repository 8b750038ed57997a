// Tab completion of names and paths from the file system; "~" and "~user" at a path's start.
#include "filer/complete.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// One directory entry offered for completion: its name and whether it is a folder once links are
// followed.
struct Match {
    std::string name;
    bool dir;
};

// Whether the entry is a folder, following a link.
bool IsFolder(const std::string& folder, const dirent* e) {
    // Some file systems report DT_UNKNOWN, and a link's own type says nothing of its target, so
    // both are checked with stat, which follows links; a broken link counts as no folder.
    if (e->d_type == DT_DIR) return true;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of folder whose names start with prefix, sorted by their bytes.
std::vector<Match> Matches(const std::string& folder, const std::string& prefix, bool dirsOnly) {
    std::vector<Match> found;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return found;
    // Hidden entries are listed only when the typed prefix itself starts with a dot, and "." and
    // ".." are never offered.
    const bool hidden = !prefix.empty() && prefix[0] == '.';
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || (name[0] == '.' && !hidden)) continue;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const bool dir = IsFolder(folder, e);
        if (dirsOnly && !dir) continue;
        found.push_back({name, dir});
    }
    closedir(d);
    // Sorting by std::string's operator< orders the names by their bytes, not by locale.
    std::sort(found.begin(), found.end(), [](const Match& a, const Match& b) { return a.name < b.name; });
    return found;
}

// The start all names share, ending between UTF-8 characters.
std::string SharedStart(const std::vector<Match>& found) {
    // Needs at least one match. The loop cuts the shared text to the longest start common to all
    // names. The step after backs off a cut inside a UTF-8 character: "caf\xC3\xA9" and
    // "caf\xC3\xA8" share "caf\xC3", and the next byte 0xA9 is a continuation byte, so the shared
    // start becomes "caf".
    std::string shared = found.front().name;
    for (const Match& m : found) {
        std::size_t n = 0;
        while (n < shared.size() && n < m.name.size() && shared[n] == m.name[n]) ++n;
        shared.resize(n);
    }
    while (!shared.empty() && shared.size() < found.front().name.size() &&
           (static_cast<unsigned char>(found.front().name[shared.size()]) & 0xC0) == 0x80)
        shared.pop_back();
    return shared;
}

// For an empty user, $HOME wins when set and non-empty, else the password entry of the real user
// id; any failed lookup gives "".
std::string HomeOf(const std::string& user) {
    if (user.empty()) {
        if (const char* home = std::getenv("HOME"); home && *home) return home;
    }
    std::vector<char> buf(16384);
    passwd pw{}, *found = nullptr;
    const int rc = user.empty() ? getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found)
                                : getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &found);
    return rc == 0 && found && found->pw_dir ? found->pw_dir : "";
}

}   // namespace

std::string ExpandHome(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    // The user name runs from after "~" to the first slash: "~bob/x" looks up "bob" and keeps
    // "/x".
    const std::size_t slash = path.find('/');
    const std::string home =
        HomeOf(path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1));
    if (home.empty()) return path;
    if (slash == std::string::npos) return home;
    // A home ending in "/" loses it, so "/home/a/" with "~/x" gives "/home/a/x", not a doubled
    // slash.
    return (home.back() == '/' ? home.substr(0, home.size() - 1) : home) + path.substr(slash);
}

LineCompletion CompleteName(const std::string& text, int cursor, int flags) {
    // Starts as the field unchanged, so each early return leaves the text and cursor as they were.
    LineCompletion out{text, cursor, {}};
    const std::size_t at = std::size_t(std::clamp(cursor, 0, int(text.size())));
    std::size_t start = 0;
    if (flags & COMPLETE_LIST) {
        // Searching back from the byte before the cursor finds the last comma left of it; with the
        // cursor at 0 the comma < at check drops any hit.
        const std::size_t comma = text.rfind(',', at == 0 ? 0 : at - 1);
        if (comma != std::string::npos && comma < at) start = comma + 1;
    }
    const std::string typed = text.substr(start, at - start);
    const std::string head = text.substr(0, start), tail = text.substr(at);
    const bool path = flags & COMPLETE_PATH;
    const std::string word = path ? ExpandHome(typed) : typed;
    // "~" and "~user" alone go in as the home folder (an unknown user completes to nothing).
    if (path && !typed.empty() && typed[0] == '~' && typed.find('/') == std::string::npos) {
        // An unchanged word means the user was unknown, so nothing is put in.
        if (word == typed) return out;
        const std::string whole = word + (word.back() == '/' ? "" : "/");
        out.text = head + whole + tail;
        out.cursor = int(head.size() + whole.size());
        return out;
    }
    // "src/fi" splits into folder "src/" and prefix "fi". A name with no folder, or any name
    // outside path mode, is looked up in ".".
    const std::size_t slash = path ? word.rfind('/') : std::string::npos;
    const std::string folder = slash == std::string::npos ? "" : word.substr(0, slash + 1);
    const std::string prefix = word.substr(folder.size());
    const std::vector<Match> found = Matches(folder.empty() ? "." : folder, prefix, flags & COMPLETE_DIRS);
    if (found.empty()) return out;
    // Each choice keeps the text before and after the word and puts the cursor just after the
    // inserted name.
    const auto give = [&](const std::string& name, bool slashAfter) {
        const std::string whole = folder + name + (slashAfter ? "/" : "");
        return LineChoice{name + (slashAfter ? "/" : ""), head + whole + tail,
                          int(head.size() + whole.size())};
    };
    if (found.size() == 1) {
        const LineChoice one = give(found[0].name, path && found[0].dir);
        out.text = one.text;
        out.cursor = one.cursor;
        return out;
    }
    // With several matches the field gets only their shared start, with no slash; the full names
    // become the choices.
    const LineChoice shared = give(SharedStart(found), false);
    out.text = shared.text;
    out.cursor = shared.cursor;
    for (const Match& m : found) out.choices.push_back(give(m.name, path && m.dir));
    return out;
}

LineCompleter NameCompleter(int flags) {
    // Flags are captured by value, so the completer stays valid after the caller returns.
    return [flags](const std::string& text, int cursor) { return CompleteName(text, cursor, flags); };
}
