// Renaming many entries: the checks and the renames against a model of the folder (swaps, cycles,
// collisions, a failure half-way), the pattern, and the commands r on marked entries and b.
#include "filer/filer_harness.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "filer/renames.h"

using namespace filertest;
namespace fs = std::filesystem;

namespace {

const std::string kAltQ = Ext(SC_ALT_Q);
constexpr unsigned kMsgRow = 23;
constexpr unsigned kErrRow = 24;

using Folder = std::map<std::string, std::string>;   // name -> what the file holds

// The folder's files and what they hold (temporary names included, so a leftover shows).
Folder Contents(const std::string& path) {
    Folder files;
    for (const auto& e : fs::directory_iterator(path)) {
        if (e.is_directory()) {
            files[e.path().filename().string()] = "(folder)";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The model: every rename at once.
Folder Renamed(const Folder& before, const std::vector<RenamePair>& pairs) {
    Folder after = before;
    for (const RenamePair& p : pairs) after.erase(p.from);
    for (const RenamePair& p : pairs) after[p.to] = before.at(p.from);
    return after;
}

struct RenameTree {
    CwdGuard guard;
    TempDir t;
    RenameTree() {
        for (const char* name : {"a", "b", "c", "d"}) std::ofstream(t / name) << name;
        EXPECT_EQ(chdir(t.path.c_str()), 0);
    }
};

TEST(Renames, CheckedAndDoneAsTheModelSays) {
    const struct {
        const char* what;
        std::vector<RenamePair> pairs;
        std::string refused;   // the start of the reason, or "" when done
    } cases[] = {
        {"swap", {{"a", "b"}, {"b", "a"}}, ""},
        {"cycle", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, ""},
        {"chain into a free name", {{"a", "b"}, {"b", "c"}, {"c", "e"}}, ""},
        {"onto an entry that moves away", {{"a", "b"}, {"b", "z"}}, ""},
        {"to the same name, left out", {{"a", "a"}, {"b", "y"}}, ""},
        {"two entries one name", {{"a", "x"}, {"b", "x"}}, "Two entries would be named x"},
        {"onto an entry that stays", {{"a", "d"}}, "d exists already"},
        {"an empty name", {{"a", ""}}, "No valid new name for a"},
        {"..", {{"a", ".."}}, "No valid new name for a"},
        {"into another folder", {{"a", "sub/a"}}, "No valid new name for a"},
        {"a newline", {{"a", "x\ny"}}, "No valid new name for a"},
    };
    for (const auto& c : cases) {
        RenameTree tr;
        const Folder before = Contents(tr.t.path);
        std::vector<RenamePair> pairs = c.pairs;
        const std::string why = CheckRenames(&pairs);
        EXPECT_EQ(why.rfind(c.refused, 0), 0u) << c.what << ": " << why;
        if (!c.refused.empty()) {
            EXPECT_FALSE(why.empty()) << c.what;
            continue;
        }
        std::string failed;
        EXPECT_EQ(ApplyRenames(pairs, &failed), 0) << c.what;
        EXPECT_EQ(Contents(tr.t.path), Renamed(before, c.pairs)) << c.what;
    }
}

// A rename that fails after others were done: every name is back, none left under a temporary one.
TEST(Renames, AFailureHalfWayPutsEveryNameBack) {
    RenameTree tr;
    const Folder before = Contents(tr.t.path);
    std::vector<RenamePair> pairs = {{"a", "b"}, {"b", "a"}, {"c", std::string(300, 'x')}, {"d", "e"}};
    ASSERT_EQ(CheckRenames(&pairs), "");
    std::string failed;
    EXPECT_EQ(ApplyRenames(pairs, &failed), ENAMETOOLONG);
    EXPECT_EQ(failed, "c");
    EXPECT_EQ(Contents(tr.t.path), before);
}

TEST(Renames, PatternAppliesToEachNameInItsFolder) {
    const std::vector<RenamePair> got = PatternRenames({"a.txt", "notes", "src/b.c"}, "*.bak");
    const std::vector<std::string> want = {"a.bak", "notes.bak", "src/b.bak"};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i].to, want[i]) << got[i].from;
    EXPECT_EQ(PatternRenames({"abc.txt"}, "x??.*")[0].to, "xbc.txt");
}

// The sample folder of the commands: a.txt b.txt c.log, and the folder d.
struct CommandTree {
    CwdGuard guard;
    TempDir t;
    CommandTree() {
        t.Dir("d");
        for (const char* name : {"a.txt", "b.txt", "c.log"}) std::ofstream(t / name) << name;
    }
    bool Has(const std::string& name) const {
        struct stat st;
        return lstat((t / name).c_str(), &st) == 0;
    }
};

TEST(RenameCommands, MarkedEntriesByAPattern) {
    CommandTree tr;
    RunYew({tr.t.path}, "+*.txt\rr*.bak\r", 80, 25, true);   // the question waits
    EXPECT_EQ(Trimmed(kMsgRow),
              "Rename a.txt -> a.bak, b.txt -> b.bak (2 entries)?  (y/n)              ESC Abort");
    // No, ESC: nothing renamed.
    for (const char* answer : {"n", "\x1b"}) {
        RunYew({tr.t.path}, "+*.txt\rr*.bak\r" + std::string(answer) + kAltQ);
        EXPECT_TRUE(tr.Has("a.txt") && tr.Has("b.txt") && !tr.Has("a.bak")) << answer;
    }
    RunYew({tr.t.path}, "+*.txt\rr*.bak\ry" + kAltQ);
    EXPECT_TRUE(tr.Has("a.bak") && tr.Has("b.bak") && !tr.Has("a.txt") && tr.Has("c.log"));
    EXPECT_EQ(Trimmed(kMsgRow, 0, 20), "2 entries renamed");
    // Two names onto one, and a name that exists: refused before anything is renamed.
    const struct {
        std::string keys, error;
    } refused[] = {
        {"+*\rrx.*\r", "Error: Two entries would be named x.bak: nothing renamed"},
        {"+a*\rrc.log\r", "Error: c.log exists already: nothing renamed"},
    };
    for (const auto& c : refused) {
        RunYew({tr.t.path}, c.keys, 80, 25, true);   // the error waits
        EXPECT_EQ(Text(kErrRow).rfind(c.error, 0), 0u) << Text(kErrRow);
    }
    EXPECT_TRUE(tr.Has("a.bak") && tr.Has("b.bak") && tr.Has("c.log"));
}

// b: the names in the editor (a script standing in for it), waited for, then applied.
TEST(RenameCommands, NamesEditedInTheEditor) {
    CommandTree tr;
    TempDir scripts;
    const auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(scripts / name) << "#!/bin/sh\n" << body << "\n";
        chmod((scripts / name).c_str(), 0755);
        return scripts / name;
    };
    const std::string swap =
        script("swap", "sed -i 's/^a.txt$/B/; s/^b.txt$/a.txt/; s/^B$/b.txt/; s/^c/z/' \"$1\"");
    const std::string extra = script("extra", "echo more >>\"$1\"");
    const std::string keep = script("keep", "true");
    {
        EnvGuard visual("VISUAL", swap.c_str());
        RunYew({tr.t.path}, "by" + kAltQ);
        EXPECT_EQ(Contents(tr.t.path).at("a.txt"), "b.txt") << "swapped";
        EXPECT_EQ(Contents(tr.t.path).at("b.txt"), "a.txt");
        EXPECT_TRUE(tr.Has("z.log") && tr.Has("d"));
        EXPECT_EQ(Trimmed(kMsgRow, 0, 60), "3 entries renamed; 1 name left out (.. or a newline in it)");
    }
    {
        EnvGuard visual("VISUAL", extra.c_str());
        RunYew({tr.t.path}, "b", 80, 25, true);
        EXPECT_EQ(Text(kErrRow).rfind("Error: 5 lines for 4 names: nothing renamed", 0), 0u) << Text(kErrRow);
    }
    {
        EnvGuard visual("VISUAL", keep.c_str());
        RunYew({tr.t.path}, "b" + kAltQ);
        EXPECT_EQ(Trimmed(kMsgRow, 0, 60), "No name changed; 1 name left out (.. or a newline in it)");
    }
    EXPECT_TRUE(tr.Has("z.log") && tr.Has("a.txt") && tr.Has("b.txt"));
    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        leftovers += e.path().filename().string().rfind("yew-names-", 0) == 0;
    EXPECT_EQ(leftovers, 0) << "the file of names is removed";
}

}   // namespace
