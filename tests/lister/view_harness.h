// Shared by the viewer's screen tests: a headless 80 x 25 screen, temporary files, scripted views.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "common/yewalloc.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "lister/filter.h"
#include "lister/lister.h"
#include "lister/manip.h"
#include "lister/viewinst.h"
#include "lister/viewcmds.h"
#include "lister/viewloop.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "cons32/console_keys.h"

namespace viewtest {

inline int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
inline constexpr unsigned char ATTR_DEFAULT = 112, ATTR_FOUND_LINE = 71, ATTR_FOUND_TEXT = 12,
                               ATTR_MARKED = 7, ATTR_TOP_BOTTOM = 31, ATTR_HI = 30;
inline constexpr int ROWS = 25, COLS = 80, STATUS_ROW = ROWS - 1, TEXT_ROWS = ROWS - 2;

inline std::string Esc() { return std::string(1, '\x1b'); }
inline std::string Alt(unsigned char scan) { return Ext(scan); }

// Lines "prefix1" .. "prefixN", each ended by LF.
inline std::string NumberedLines(int n, const std::string& prefix = "line ") {
    std::string s;
    for (int i = 1; i <= n; i++) s += prefix + std::to_string(i) + "\n";
    return s;
}

inline std::string Row(unsigned row, unsigned col = 0, unsigned n = 0) {
    return HeadlessRowText(row, col, n);
}

// Row text without its trailing blanks.
inline std::string Trimmed(unsigned row, unsigned col = 0, unsigned n = 0) {
    std::string s = Row(row, col, n);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline unsigned char Attr(unsigned row, unsigned col) { return CellAttr(HeadlessCell(row, col)); }
inline unsigned char Char(unsigned row, unsigned col) { return CellCp437(HeadlessCell(row, col)); }

// The bottom line's message, without the "* " and " *" around it; empty when none is shown.
inline std::string Message() {
    std::string s = Trimmed(STATUS_ROW);
    if (s.size() < 4 || s.compare(0, 2, "* ") != 0 || s.compare(s.size() - 2, 2, " *") != 0) return "";
    return s.substr(2, s.size() - 4);
}

// A clock for message expiry that moves only when a test moves it.
inline std::time_t fake_now = 1000;
inline std::time_t FakeNow() { return fake_now; }

// A view opened and drawn without its command loop, so tests can run single commands on it and
// look at the screen while a command waits for keys.
struct OpenedView {
    VIEW_INFO fi;
    explicit OpenedView(const std::string& path, int buffers = BLK_BUFFERS_VIEW) {
        EXPECT_EQ(OpenView(&fi, path.c_str(), 0), 0);
        AllocBlocks(&fi, buffers);
        DrawFrame(&fi);
    }
    ~OpenedView() {
        ClearFilter(&fi);
        FreeBlocks(&fi);
        close(fi.file.fh);
        YEW_FREE(fi.file.name);
    }
    OpenedView(const OpenedView&) = delete;
    OpenedView& operator=(const OpenedView&) = delete;
};

// Runs fn with the keys until they run out (the command is then waiting for more).
template <typename Fn>
void RunUntilKeysRunOut(const std::string& keys, Fn fn) {
    KeyScriptSet(keys);
    try {
        fn();
        ADD_FAILURE() << "the command ended before its keys ran out";
    } catch (const KeyScriptExhausted&) {}
    KeyScriptClear();
}

// A headless session with the library initialised, and a temporary directory for files.
class ViewTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        VidUseBackend(VidHeadlessBackend());
        HeadlessSetSize(COLS, ROWS);
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kColors, NUM_COLORS);
        VIDCLEARSCREEN(COLOR_DEFAULT);
        ViewInitialize(kColors);
        fake_now = 1000;
        ViewSetClock(FakeNow);
        char tmpl[] = "/tmp/yew_view_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        KeyScriptClear();
        ViewSetClock(nullptr);
        ViewTerminate();
        if (VIDISSTARTED()) VIDFINISH(0);
        std::string cmd = "rm -rf '" + dir + "'";
        std::system(cmd.c_str());
    }

    std::string File(const std::string& content, const std::string& name = "view.txt") {
        std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        return path;
    }

    // Views the file with the keys; every key must be used. Returns the view's result.
    int View(const std::string& path, const std::string& keys, int flags = 0) {
        KeyScriptSet(keys);
        int rc = ViewFile(path.c_str(), flags);
        EXPECT_EQ(KeyScriptRemaining(), 0u) << "the view ended before its keys were used";
        KeyScriptClear();
        return rc;
    }
    int ViewText(const std::string& content, const std::string& keys, int flags = 0) {
        return View(File(content), keys, flags);
    }
};

}   // namespace viewtest
