// Renaming many entries at once: by a name pattern, or by the names edited in the editor.
#include "filer/renames.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "common/messages.h"
#include "filer/editor.h"
#include "filer/fileman.h"
#include "filer/form.h"
#include "filer/foundlist.h"
#include "filer/marking.h"
#include "filer/scr.h"
#include "platform/editname.h"
#include "platform/filecopy.h"

namespace {

// The folder part of a name, with its slash ("" for a name of the panel's folder).
std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// Renames without replacing anything, remembering each step so that all can be put back.
class RenameSteps {
public:
    explicit RenameSteps(std::string* failed) : failed_(failed) {}
    int Step(const std::string& from, const std::string& to) {
        if (int err = RenameNoReplace(from.c_str(), to.c_str())) {
            *failed_ = from;
            return err;
        }
        done_.push_back({from, to});
        return 0;
    }
    // To a free temporary name in the same folder; the name taken goes to *temp.
    int ToTemporary(const std::string& from, std::string* temp) {
        for (int n = 0;; ++n) {
            *temp =
                FolderOf(from) + ".yew-rename-" + std::to_string(getpid()) + "-" + std::to_string(serial_++);
            const int err = RenameNoReplace(from.c_str(), temp->c_str());
            if (err == 0) break;
            if (err != EEXIST || n == 100) {
                *failed_ = from;
                return err;
            }
        }
        done_.push_back({from, *temp});
        return 0;
    }
    void PutBack() {
        for (auto it = done_.rbegin(); it != done_.rend(); ++it)
            (void)RenameNoReplace(it->to.c_str(), it->from.c_str());
        done_.clear();
    }

private:
    std::string* failed_;
    std::vector<RenamePair> done_;
    unsigned serial_ = 0;
};

// "a.txt -> a.bak, b.txt -> b.bak, ...": the first renames, within a question's room.
std::string FirstRenames(const std::vector<RenamePair>& pairs) {
    std::string text;
    for (const RenamePair& p : pairs) {
        const std::string one = p.from + " -> " + p.to;
        if (!text.empty() && text.size() + one.size() > 200) {
            text += ", ...";
            break;
        }
        text += (text.empty() ? "" : ", ") + one;
    }
    return text;
}

// Checks the renames, asks, does them and reads the folder again; note follows the outcome.
FilerPaint ConfirmAndApply(DIR_INFO* dir, std::vector<RenamePair> pairs, const std::string& note) {
    const std::string why = CheckRenames(&pairs);
    if (!why.empty()) {
        error_notify(MsgOf(dir), "%s: nothing renamed", why.c_str());
        return {PAINT_BOTTOM};
    }
    if (pairs.empty()) return {PAINT_BOTTOM, "No name changed" + note};
    const std::string count = std::to_string(pairs.size()) + (pairs.size() == 1 ? " entry" : " entries");
    if (AskYesNo(dir, "Rename %s (%s)?", FirstRenames(pairs).c_str(), count.c_str(), 1) != 1)
        return {PAINT_BOTTOM};
    std::string failed;
    const int err = ApplyRenames(pairs, &failed);
    const int paint = ReadPath(dir, ".", CHDIR_SAVE_CURSOR);
    if (err != 0) {
        DrawAll(dir);   // the error line stands on the panel read again
        error_notify(MsgOf(dir), "%s: %s; every name was put back", failed.c_str(), std::strerror(err));
        return {PAINT_BOTTOM};
    }
    return {paint, count + " renamed" + note};
}

// The names in a file, one a line; false when it cannot be read.
bool ReadLines(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines->push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

// The names written one a line to a new private file; its path, or "" with errno set.
std::string WriteNames(const std::vector<std::string>& names) {
    std::string path = (std::filesystem::temp_directory_path() / "yew-names-XXXXXX").string();
    const int fd = mkstemp(path.data());
    if (fd < 0) return "";
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    const bool whole = write(fd, text.data(), text.size()) == ssize_t(text.size());
    const int err = errno;
    close(fd);
    if (whole) return path;
    unlink(path.c_str());
    errno = err ? err : EIO;
    return "";
}

}   // namespace

std::string CheckRenames(std::vector<RenamePair>* pairs) {
    std::erase_if(*pairs, [](const RenamePair& p) { return p.from == p.to; });
    std::set<std::string> sources, targets;
    for (const RenamePair& p : *pairs) sources.insert(p.from);
    for (const RenamePair& p : *pairs) {
        const std::string base = p.to.substr(FolderOf(p.to).size());
        if (base.empty() || base == "." || base == ".." || FolderOf(p.to) != FolderOf(p.from) ||
            p.to.find('\n') != std::string::npos)
            return "No valid new name for " + p.from;
        if (!targets.insert(p.to).second) return "Two entries would be named " + p.to;
        struct stat st;
        if (!sources.count(p.to) && lstat(p.to.c_str(), &st) == 0) return p.to + " exists already";
    }
    return "";
}

int ApplyRenames(const std::vector<RenamePair>& pairs, std::string* failed) {
    std::set<std::string> sources;
    for (const RenamePair& p : pairs) sources.insert(p.from);
    const SignalsHeld held;
    RenameSteps steps(failed);
    // A name another entry still has: that entry goes to a temporary name first, takes its new
    // name once every other has moved (swaps and cycles).
    std::vector<std::string> temp(pairs.size());
    int err = 0;
    for (std::size_t i = 0; i < pairs.size() && err == 0; ++i)
        if (sources.count(pairs[i].to)) err = steps.ToTemporary(pairs[i].from, &temp[i]);
    for (std::size_t i = 0; i < pairs.size() && err == 0; ++i)
        if (temp[i].empty()) err = steps.Step(pairs[i].from, pairs[i].to);
    for (std::size_t i = 0; i < pairs.size() && err == 0; ++i)
        if (!temp[i].empty()) {
            err = steps.Step(temp[i], pairs[i].to);
            if (err != 0) *failed = pairs[i].from;
        }
    if (err != 0) steps.PutBack();
    return err;
}

std::vector<RenamePair> PatternRenames(const std::vector<std::string>& names, const std::string& pattern) {
    std::vector<RenamePair> pairs;
    for (const std::string& name : names) {
        const std::string folder = FolderOf(name);
        char edited[FILENAME_BUF];
        const bool ok = EditName(edited, sizeof edited, name.c_str() + folder.size(), pattern.c_str()) == 0;
        pairs.push_back({name, ok ? folder + edited : std::string()});
    }
    return pairs;
}

FilerPaint RenameKey(DIR_INFO* dir, FILER_LOOP* loop, int key) {
    const std::vector<std::string> names = MarkedNames(dir);
    if (names.empty()) return FoundRenameKey(dir, loop, key);
    const std::string what = std::to_string(names.size()) + " marked";
    char pattern[FILENAME_BUF];
    if (PromptForFileName(dir, pattern, "Rename marked", what.c_str(), dir->hists.hstRename, 0) != 0)
        return {PAINT_BOTTOM};
    return ConfirmAndApply(dir, PatternRenames(names, pattern), "");
}

FilerPaint RenameInEditorKey(DIR_INFO* dir, FILER_LOOP*, int) {
    std::vector<std::string> names = MarkedNames(dir);
    if (names.empty())
        for (int i = 0; i < dir->list.iNumFile; ++i) names.push_back(dir->list.pFiles[i]->sName);
    std::vector<std::string> kept;
    for (const std::string& n : names)
        if (n != ".." && n.find('\n') == std::string::npos) kept.push_back(n);
    const std::size_t leftOut = names.size() - kept.size();
    const std::string note = leftOut == 0
                                 ? ""
                                 : "; " + std::to_string(leftOut) + (leftOut == 1 ? " name" : " names") +
                                       " left out (.. or a newline in it)";
    if (kept.empty()) {
        error_notify(MsgOf(dir), "No names to edit%s", note.c_str());
        return {PAINT_BOTTOM};
    }
    const std::string file = WriteNames(kept);
    if (file.empty()) {
        error_notify(MsgOf(dir), "Writing the names: %s", std::strerror(errno));
        return {PAINT_BOTTOM};
    }
    // Always on this screen, waited for: the names are read back when the editor ends.
    const std::vector<std::string> program = EditorProgram(FormEditor(dir).szEditor);
    const int rc = program.empty()
                       ? ENOENT
                       : StartEditor(EditorCommand(EDITOR_SAME_SCREEN, program, file, EditorPlacesNow()));
    std::vector<std::string> lines;
    const bool read = rc == 0 && ReadLines(file, &lines);
    const int readErr = errno;
    unlink(file.c_str());
    DrawAll(dir);   // the editor had the screen; the error lines and the question stand on the panel
    if (rc != 0) {
        error_notify(MsgOf(dir), "#%d running Editor", rc);
        return {PAINT_BOTTOM};
    }
    if (!read) {
        error_notify(MsgOf(dir), "Reading the names: %s", std::strerror(readErr));
        return {PAINT_BOTTOM};
    }
    if (lines.size() != kept.size()) {
        error_notify(MsgOf(dir), "%zu lines for %zu names: nothing renamed", lines.size(), kept.size());
        return {PAINT_BOTTOM};
    }
    std::vector<RenamePair> pairs;
    for (std::size_t i = 0; i < kept.size(); ++i) pairs.push_back({kept[i], lines[i]});
    return ConfirmAndApply(dir, pairs, note);
}
