// The viewer library carries its own copy of the common services: its line editor's insert mode
// is not the program's. The program's copy is the one linked into this test; the library's is
// reached by loading libtextview.so as the program does.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <unistd.h>

#include "common/lineinput.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"

namespace {

int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

using InitFn = int (*)(int*);
using TermFn = int (*)();
using ViewFn = int (*)(const char*, int);

std::string ExeDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

class InsertModeCopies : public ::testing::Test {
protected:
    void* lib = nullptr;
    InitFn init = nullptr;
    TermFn term = nullptr;
    ViewFn view = nullptr;
    std::string file;

    void SetUp() override {
        VidUseBackend(VidHeadlessBackend());
        HeadlessSetSize(80, 25);
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kColors, NUM_COLORS);
        std::string path = ExeDir() + "/libtextview.so";
        lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << "build the textview target first: " << dlerror();
        init = (InitFn)dlsym(lib, "_Z18TEXTVIEWINITIALIZEPi");
        term = (TermFn)dlsym(lib, "_Z17TEXTVIEWTERMINATEv");
        view = (ViewFn)dlsym(lib, "_Z8TEXTVIEWPKci");
        ASSERT_TRUE(init && term && view);
        // The library shows nothing but its six entry points.
        EXPECT_EQ(dlsym(lib, "_Z10line_inputiiPciiP4HISTiPKc"), nullptr);
        EXPECT_EQ(dlsym(lib, "_Z8ViewFilePKci"), nullptr);
        init(kColors);

        char tmpl[] = "/tmp/yew_insert_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        file = tmpl;
        std::string text;
        for (int i = 1; i <= 400; i++) text += "line " + std::to_string(i) + "\n";
        ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
        close(fd);
    }
    void TearDown() override {
        KeyScriptClear();
        if (term) term();
        if (lib) dlclose(lib);
        unlink(file.c_str());
        VIDFINISH(0);
    }

    // The program's copy: "a", Home, "b": insert mode gives "ba", overtype "b".
    static bool ProgramInserts() {
        char text[8] = "a";
        KeyScriptSet(Ext(SC_HOME) + "b\r");
        line_input(10, 1, text, 10, 5, nullptr, 0, nullptr);
        KeyScriptClear();
        return std::strcmp(text, "ba") == 0;
    }
    static void ProgramToggles() {
        char text[8] = "";
        KeyScriptSet(Ext(SC_INSERT) + "\x1b");
        line_input(10, 1, text, 10, 5, nullptr, 0, nullptr);
        KeyScriptClear();
    }
    // The library's copy, through its "Goto: " prompt: "12", Home, "3" is line 312 in insert mode
    // and line 32 in overtype mode.
    int LibraryGoesTo() {
        KeyScriptSet("g12" + Ext(SC_HOME) + "3\r\x1b");
        EXPECT_EQ(view(file.c_str(), 0), 0);
        KeyScriptClear();
        std::string row = HeadlessRowText(1, 0, 10);
        return std::atoi(row.c_str() + 5);
    }
    void LibraryToggles() {
        KeyScriptSet("g" + Ext(SC_INSERT) + "\x1b\x1b");
        EXPECT_EQ(view(file.c_str(), 0), 0);
        KeyScriptClear();
    }
};

TEST_F(InsertModeCopies, EachCopyKeepsItsOwnMode) {
    if (!ProgramInserts()) ProgramToggles();
    ASSERT_TRUE(ProgramInserts());
    ASSERT_EQ(LibraryGoesTo(), 312);

    ProgramToggles();   // the program switches to overtype: the viewer still inserts
    EXPECT_FALSE(ProgramInserts());
    EXPECT_EQ(LibraryGoesTo(), 312);

    LibraryToggles();   // the viewer switches to overtype; the program is untouched
    EXPECT_EQ(LibraryGoesTo(), 32);
    EXPECT_FALSE(ProgramInserts());
    ProgramToggles();
    EXPECT_TRUE(ProgramInserts());
    EXPECT_EQ(LibraryGoesTo(), 32);
}

}   // namespace
