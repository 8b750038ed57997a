// Shared helpers of the file manager's screen tests: temporary directories, runs of the whole
// program on the headless back-end, and reading the screen back.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/yewalloc.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "filer/config.h"
#include "filer/filer.h"
#include "cons32/console_keys.h"

namespace filertest {

inline const int (&kColors)[NUM_COLORS] = DEFAULT_COLORS;

// A temporary directory, removed with everything in it at the end of the test.
struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/yew-filer-XXXXXX";
        char* p = mkdtemp(tmpl);
        EXPECT_NE(p, nullptr);
        char real[PATH_MAX];
        path = realpath(tmpl, real) ? real : tmpl;
    }
    ~TempDir() {
        std::string cmd = "chmod -R u+rwx '" + path + "' 2>/dev/null; rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {}
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    // A file of size bytes whose modification time is mtime (seconds since the epoch) when given.
    void File(const std::string& name, std::size_t size = 0, long mtime = 0) const {
        const std::string p = *this / name;
        int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << p;
        if (size) { ASSERT_EQ(ftruncate(fd, off_t(size)), 0); }
        if (mtime) {
            timespec ts[2] = {{mtime, 0}, {mtime, 0}};
            futimens(fd, ts);
        }
        close(fd);
    }
    void Dir(const std::string& name) const { ASSERT_EQ(mkdir((*this / name).c_str(), 0755), 0); }
};

// Keeps the current directory of the test process across a run that changes it.
struct CwdGuard {
    char saved[PATH_MAX];
    CwdGuard() { EXPECT_NE(getcwd(saved, sizeof saved), nullptr); }
    ~CwdGuard() {
        if (chdir(saved) != 0) {}
    }
};

// The screen tests' sample folder, current while it lives: .. alpha beta gamma main.c notes.txt
// util.c util.h, in that order on the panel; the files hold 100 'm', "note", 2000 'u' and 30 'h'.
struct SampleTree {
    CwdGuard guard;
    TempDir t;
    SampleTree() {
        t.Dir("alpha");
        t.Dir("beta");
        t.Dir("gamma");
        for (const auto& [name, text] : {std::pair<const char*, std::string>{"main.c", std::string(100, 'm')},
                                         {"notes.txt", "note"},
                                         {"util.c", std::string(2000, 'u')},
                                         {"util.h", std::string(30, 'h')}})
            std::ofstream(t / name, std::ios::binary) << text;
    }
};

// Sets an environment variable for one test and puts the old value back.
struct EnvGuard {
    std::string name;
    bool had;
    std::string old;
    EnvGuard(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value) setenv(n, value, 1);
        else unsetenv(n);
    }
    ~EnvGuard() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

// Runs the whole program with the arguments and the scripted keys on a headless screen of
// cols x rows. The script should end the program (ESC, ALT-x or ALT-q); a script that runs out
// is a test failure, and the session is closed leaving the last screen.
// Where runs keep YEW.CFG: nowhere (every run starts from the built-in defaults) unless a test
// names a directory here.
inline std::string runConfigDir;

inline int RunYew(const std::vector<std::string>& args, const std::string& keys, unsigned cols = 80,
                  unsigned rows = 25, bool scriptMayRunOut = false) {
    if (runConfigDir.empty()) ConfigUseNone();
    else ConfigUseDirectory(runConfigDir.c_str());
    struct stat st;
    if (fstat(0, &st) != 0 || !S_ISCHR(st.st_mode)) {   // the program views redirected input
        int fd = open("/dev/null", O_RDONLY);
        dup2(fd, 0);
        close(fd);
    }
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(cols, rows);
    KeyScriptSet(keys);
    std::vector<std::string> store = {"/tmp/yew"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);
    int rc = -1;
    try {
        rc = FilerMain(int(store.size()), argv.data());
    } catch (const KeyScriptExhausted&) {
        if (!scriptMayRunOut) ADD_FAILURE() << "the key script ran out";
        if (VIDISSTARTED()) VIDFINISH(1);
    }
    KeyScriptClear();
    return rc;
}

// The characters of columns [col, col + n) of a row (to the end of the row when n < 0).
inline std::string Text(unsigned row, unsigned col = 0, int n = -1) {
    std::string s;
    const unsigned width = VIDGETWIDTH();
    const unsigned end = n < 0 ? width : col + unsigned(n);
    for (unsigned c = col; c < end; ++c) s += char(CellCp437(HeadlessCell(row, c)));
    return s;
}

// The text of a row without trailing blanks.
inline std::string Trimmed(unsigned row, unsigned col = 0, int n = -1) {
    std::string s = Text(row, col, n);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline unsigned char Attr(unsigned row, unsigned col) { return CellAttr(HeadlessCell(row, col)); }

inline std::string Alt(unsigned char scan) { return Ext(scan); }

// A headless session for tests that drive the panel's operations on a record of their own.
struct Session {
    explicit Session(unsigned cols = 80, unsigned rows = 25) {
        VidUseBackend(VidHeadlessBackend());
        HeadlessSetSize(cols, rows);
        EXPECT_EQ(VIDSTART(0), 0);
        static int table[NUM_COLORS];
        std::memcpy(table, kColors, sizeof table);
        colors_attr = table;
        VIDSETCOLORS(colors_attr, NUM_COLORS);
        InitDefaults();
    }
    ~Session() {
        KeyScriptClear();
        if (VIDISSTARTED()) VIDFINISH(0);
    }
};

// Adds an entry to the record as the directory reader would.
inline FILE_INFO* AddEntry(DIR_INFO* dir, const char* name, bool isDir = false, std::uint64_t size = 0) {
    if (dir->list.iNumFile >= dir->list.iMaxFile) {
        int slots = dir->list.iMaxFile ? dir->list.iMaxFile * 2 : 64;
        dir->list.pFiles = static_cast<FILE_INFO**>(
            dir->list.pFiles ? YEW_REALLOC(dir->list.pFiles, sizeof(FILE_INFO*) * slots)
                             : YEW_MALLOC(sizeof(FILE_INFO*) * slots));
        dir->list.iMaxFile = slots;
    }
    FILE_INFO* f = NewFile(dir, name);
    f->fDir = isDir;
    f->ulAttr = isDir ? FILE_DIRECTORY : 0;
    f->ulSize = size;
    f->ulReadIndex = std::uint32_t(dir->list.iNumFile);
    dir->list.pFiles[dir->list.iNumFile++] = f;
    return f;
}

}   // namespace filertest
