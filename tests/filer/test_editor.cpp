// The edit command: the file's full path, the four session types started for real, and the error lines.
#include "filer_harness.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "filer/editor.h"
#include "filer/scr.h"

using namespace filertest;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Waits (up to half a minute) for a file that a program started beside the test writes.
std::string WaitForFile(const std::string& path) {
    for (int i = 0; i < 600; ++i) {
        std::string text = ReadFile(path);
        if (!text.empty() && text.back() == '\n' && text.find("END") != std::string::npos) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ReadFile(path);
}

TEST(EditPathTest, DirectorySeparatorAndName) {
    EXPECT_EQ(EditPath("/", "NAME.EXT"), "/NAME.EXT");
    EXPECT_EQ(EditPath("/dir", "NAME.EXT"), "/dir/NAME.EXT");
    EXPECT_EQ(EditPath("/dir/", "a b"), "/dir/a b");
    const std::string deep = "/" + std::string(PATH_MAX, 'd');
    EXPECT_EQ(EditPath(deep.c_str(), "-n"), "./-n") << "deeper than PATH_MAX: relative to the folder";
}

TEST(EditorCommandTest, EachSessionTypeWhereverAWindowCanOpen) {
    const EditorPlaces none{}, tmux{true, false}, display{false, true}, both{true, true};
    const struct {
        int type;
        EditorPlaces places;
        std::vector<std::string> want;
        bool sameScreen;
    } cases[] = {
        {EDITOR_SAME_SCREEN, both, {"ed", "-w", "/f"}, true},
        {EDITOR_DEFAULT, none, {"ed", "-w", "/f"}, true},
        {EDITOR_FULL_SCREEN, none, {"ed", "-w", "/f"}, true},
        {EDITOR_WINDOW, none, {"ed", "-w", "/f"}, true},
        {EDITOR_DEFAULT, tmux, {"tmux", "new-window", "--", "ed", "-w", "/f"}, false},
        {EDITOR_FULL_SCREEN, both, {"tmux", "new-window", "--", "ed", "-w", "/f"}, false},
        {EDITOR_WINDOW, tmux, {"tmux", "new-window", "--", "ed", "-w", "/f"}, false},
        {EDITOR_DEFAULT, display, {"x-terminal-emulator", "-e", "ed", "-w", "/f"}, false},
        {EDITOR_WINDOW, display, {"x-terminal-emulator", "-e", "ed", "-w", "/f"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " tmux " << c.places.insideTmux << " display " << c.places.graphical);
        const EditorLaunch launch = EditorCommand(c.type, {"ed", "-w"}, "/f", c.places);
        EXPECT_EQ(launch.argv, c.want);
        EXPECT_EQ(launch.sameScreen, c.sameScreen);
    }
}

TEST(EditorProgramTest, StoredCommandLineElseTheUsersEditor) {
    TempDir bin;
    for (const char* name : {"nano", "vi"}) {
        bin.File(name);
        ASSERT_EQ(chmod((bin / name).c_str(), 0755), 0);
    }
    TempDir viOnly;
    viOnly.File("vi");
    ASSERT_EQ(chmod((viOnly / "vi").c_str(), 0755), 0);
    TempDir emptyBin;
    using V = std::vector<std::string>;
    const struct {
        const char *stored, *visual, *editor;
        const std::string* path;
        V want;
    } cases[] = {
        {"nano -w", "code --wait", nullptr, &bin.path, V{"nano", "-w"}},
        {"  my ed\t -x  ", nullptr, nullptr, &bin.path, V{"my", "ed", "-x"}},   // blanks split, no shell
        {"epm.exe", "code --wait", "vim", &bin.path, V{"code", "--wait"}},
        {"TED.EXE", nullptr, "vim -p", &bin.path, V{"vim", "-p"}},
        {"", "", "emacs", &bin.path, V{"emacs"}},
        {nullptr, nullptr, nullptr, &bin.path, V{"nano"}},   // sensible-editor and editor missing
        {"", nullptr, nullptr, &viOnly.path, V{"vi"}},
        {"", nullptr, nullptr, &emptyBin.path, V{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(null)");
        EnvGuard visual("VISUAL", c.visual);
        EnvGuard editor("EDITOR", c.editor);
        EnvGuard path("PATH", c.path->c_str());
        EXPECT_EQ(EditorProgram(c.stored), c.want);
    }
}

// A panel with a directory and one file with an awkward name, and a stand-in editor that records
// its process, arguments and standard input in a file.
class EditTest : public ::testing::Test {
protected:
    Session session;
    TempDir tmp;
    DIR_INFO dir;
    const std::string fileName = "it's $(touch pwned); x.txt";
    std::string editor, record;

    void SetUp() override {
        tmp.Dir("sub");
        tmp.File(fileName);
        record = tmp / "record";
        editor = tmp / "fake-editor";
        std::ofstream(editor) << "#!/bin/sh\n"
                                 "{ printf '%s\\n' \"$#\" \"$1\"; cut -d' ' -f6 /proc/$$/stat;"
                                 " readlink /proc/$$/fd/0; echo END; } > '"
                              << record << "'\n";
        ASSERT_EQ(chmod(editor.c_str(), 0755), 0);
        InitDir(&dir, tmp.path.c_str(), nullptr);
        AddEntry(&dir, "sub", true);
        AddEntry(&dir, fileName.c_str());
        dir.lay.iCursorFile = 1;
        SetWindow(&dir);
        SetLayout(&dir, dir.cfg.flDisplay, dir.cfg.iNumCols);
    }
    void TearDown() override { FreeDir(&dir); }
    void UseEditor(const std::string& name, int type) {
        std::snprintf(dir.cfg.szOS2Editor, sizeof dir.cfg.szOS2Editor, "%s", name.c_str());
        dir.cfg.flOS2EditorFlags = type;
    }
    // Runs the command with no keys to answer: an error line stops it, and its text is returned.
    std::string EditShowingError() {
        KeyScriptSet("");
        try {
            EditFile(&dir);
        } catch (const KeyScriptExhausted&) {
            KeyScriptClear();
            return Trimmed(unsigned(dir.lay.iMsgRow + 1));
        }
        KeyScriptClear();
        return "(no error line)";
    }
};

TEST_F(EditTest, SameScreenRunsTheEditorOnTheFullPathAndWaits) {
    UseEditor(editor, EDITOR_SAME_SCREEN);
    VIDCLEARSCREEN(COLOR_DEFAULT);
    KeyScriptSet("");
    const FilerPaint paint = EditFileKey(&dir, nullptr, 'e');   // the command as the key runs it
    KeyScriptClear();
    EXPECT_EQ(paint.what, PAINT_ALL);
    PaintAfterCommand(&dir, paint);
    // The editor has ended when the command returns: its record is complete already.
    std::istringstream rec(ReadFile(record));
    std::string argc, arg, sid, in, end;
    std::getline(rec, argc);
    std::getline(rec, arg);
    std::getline(rec, sid);
    std::getline(rec, in);
    std::getline(rec, end);
    EXPECT_EQ(argc, "1");
    EXPECT_EQ(arg, tmp.path + "/" + fileName);
    EXPECT_EQ(sid, std::to_string(getsid(0)));   // this terminal's session
    EXPECT_EQ(end, "END");
    EXPECT_NE(access((tmp / "pwned").c_str(), F_OK), 0);   // no shell ever saw the name
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");                     // the panel is drawn again
}

// Outside tmux and without a display, every type runs on this terminal and is waited for.
TEST_F(EditTest, WindowTypesRunOnThisScreenWhereNoWindowCanOpen) {
    EnvGuard noTmux("TMUX", nullptr);
    EnvGuard noX("DISPLAY", nullptr);
    EnvGuard noWayland("WAYLAND_DISPLAY", nullptr);
    for (int type : {EDITOR_DEFAULT, EDITOR_FULL_SCREEN, EDITOR_WINDOW}) {
        SCOPED_TRACE(type);
        unlink(record.c_str());
        UseEditor(editor, type);
        KeyScriptSet("");
        EXPECT_EQ(EditFile(&dir), 0);
        KeyScriptClear();
        const std::string rec = ReadFile(record);   // complete already: the editor has ended
        EXPECT_EQ(rec.substr(0, rec.find('\n', 2) + 1), "1\n" + tmp.path + "/" + fileName + "\n");
        EXPECT_NE(rec.find(std::to_string(getsid(0))), std::string::npos);   // this terminal's session
        EXPECT_NE(rec.find("END"), std::string::npos);
    }
}

// The stored name is a command line: its arguments come before the file.
TEST_F(EditTest, StoredArgumentsAndTheUsersEditor) {
    UseEditor(editor + " -w  --flag", EDITOR_SAME_SCREEN);
    KeyScriptSet("");
    EXPECT_EQ(EditFile(&dir), 0);
    EXPECT_EQ(ReadFile(record).substr(0, 5), "3\n-w\n");
    EnvGuard visual("VISUAL", editor.c_str());
    for (const char* name : {"", "epm.exe"}) {
        SCOPED_TRACE(name);
        unlink(record.c_str());
        UseEditor(name, EDITOR_SAME_SCREEN);
        EXPECT_EQ(EditFile(&dir), 0);
        EXPECT_EQ(ReadFile(record).substr(0, 2), "1\n");
    }
    KeyScriptClear();
}

TEST_F(EditTest, WindowTypesOpenATmuxWindowInsideTmux) {
    // A stand-in tmux on the PATH records what it was asked to do.
    tmp.Dir("bin");
    const std::string fakeTmux = tmp / "bin/tmux";
    std::ofstream(fakeTmux) << "#!/bin/sh\n{ for a; do printf '%s\\n' \"$a\"; done; echo END; } > '" << record
                            << "'\n";
    ASSERT_EQ(chmod(fakeTmux.c_str(), 0755), 0);
    EnvGuard path("PATH", (tmp / "bin").c_str());
    EnvGuard inTmux("TMUX", "/tmp/tmux-0/default,1,0");
    for (int type : {EDITOR_DEFAULT, EDITOR_FULL_SCREEN, EDITOR_WINDOW}) {
        SCOPED_TRACE(type);
        unlink(record.c_str());
        UseEditor("vi", type);
        EXPECT_EQ(EditFile(&dir), 0);
        EXPECT_EQ(WaitForFile(record), "new-window\n--\nvi\n" + tmp.path + "/" + fileName + "\nEND\n");
    }
}

TEST_F(EditTest, RefusedStartsAndChecksShowTheirErrorLines) {
    TempDir emptyBin;
    EnvGuard path("PATH", emptyBin.path.c_str());
    EnvGuard noTmux("TMUX", nullptr);
    EnvGuard noX("DISPLAY", nullptr);
    EnvGuard noWayland("WAYLAND_DISPLAY", nullptr);
    EnvGuard visual("VISUAL", nullptr);
    EnvGuard editorVar("EDITOR", nullptr);
    const struct {
        const char* name;
        const char* editor;
        int type;
        int cursor;
        const char* line;
    } cases[] = {
        {"program not found", "no-such-editor", EDITOR_SAME_SCREEN, 1, "#2 running Editor"},
        {"not found, no window", "no-such-editor", EDITOR_DEFAULT, 1, "#2 running Editor"},
        {"no terminal emulator", "vi", EDITOR_WINDOW, 1, "#2 running Editor"},
        {"not a program", "/dev/null", EDITOR_SAME_SCREEN, 1, "#13 running Editor"},
        {"no editor anywhere", "", EDITOR_SAME_SCREEN, 1, "#2 running Editor"},
        {"a directory", "vi", EDITOR_SAME_SCREEN, 0, "You can't edit a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseEditor(c.editor, c.type);
        dir.lay.iCursorFile = c.cursor;
        EXPECT_NE(EditShowingError().find(c.line), std::string::npos);
    }
    // No name at all (emptied in the dialog) and no editor anywhere: the same.
    dir.cfg.szOS2Editor[0] = '\0';
    dir.lay.iCursorFile = 1;
    EXPECT_NE(EditShowingError().find("#2 running Editor"), std::string::npos);
    KeyScriptSet("\r");
    EXPECT_EQ(EditFile(&dir), ENOENT);
    KeyScriptClear();
}

// A session type outside 0 to 3 (never from the dialog or a loaded file) is an internal error.
TEST_F(EditTest, UnknownSessionTypeIsAnAssertion) {
    UseEditor(editor, 7);
    EXPECT_DEATH(EditFile(&dir), "dir->cfg.flOS2EditorFlags == 0, file filer");
    EXPECT_NE(access(record.c_str(), F_OK), 0);   // nothing was started
}

TEST_F(EditTest, EKeyIsBoundInThePanel) {
    UseEditor(editor, EDITOR_SAME_SCREEN);
    FILER_LOOP loop{0, 1};
    KeyScriptSet("");
    EXPECT_EQ(FilerDispatch(&dir, &loop, 'e'), 1);
    KeyScriptClear();
    EXPECT_NE(ReadFile(record).find("END"), std::string::npos);
}

}   // namespace
