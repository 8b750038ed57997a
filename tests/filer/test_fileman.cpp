// Screen tests of rename, copy and delete: whole commands on the headless screen with real files.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "filer/filer_harness.h"
#include "filer/fileman.h"
#include "filer/scr.h"
#include "filer/filer.h"
#include "filer/progress.h"
#include "cons32/console_keys.h"
#include "platform/filecopy.h"

namespace fs = std::filesystem;

namespace {

const int MSG_ROW = 23;   // message row of an 80 x 25 screen
const int LAST_ROW = 24;

int test_colors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};

class FilemanScreen : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/yew-fms-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        ASSERT_NE(getcwd(savedCwd, sizeof savedCwd), nullptr);
        VidUseBackend(VidHeadlessBackend());
        HeadlessSetSize(80, 25);
        ASSERT_EQ(VIDSTART(0), 0);
        colors_attr = test_colors;
        VIDSETCOLORS(test_colors, NUM_COLORS);
        InitDefaults();
    }
    void TearDown() override {
        KeyScriptClear();
        FaultWriteAfter(0, 0);
        FaultEaWrite(0);
        FaultTempCreate(0);
        if (opened) FreeDir(&dir);
        VIDFINISH(0);
        if (!mounted.empty()) umount2(mounted.c_str(), MNT_DETACH);
        EXPECT_EQ(chdir(savedCwd), 0);
        fs::remove_all(root);
    }

    std::string Path(const std::string& name) const { return root + "/" + name; }
    void Write(const std::string& name, const std::string& data) const {
        std::ofstream(Path(name), std::ios::binary) << data;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const {
        struct stat st;
        return lstat(Path(name).c_str(), &st) == 0;
    }
    // Names in the directory that a copy left behind under a temporary name.
    int Leftovers(const std::string& sub = "") const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(sub.empty() ? root : Path(sub)))
            if (e.path().filename().string().rfind(".yew", 0) == 0) ++n;
        return n;
    }

    // Reads the directory (the program's current directory becomes it) and puts the cursor on name.
    void Open(const std::string& cursorName) {
        if (!opened) InitDir(&dir, root.c_str(), nullptr);
        opened = true;
        ChangePath(&dir, root.c_str(), CHDIR_RESET_CURSOR);
        Select(cursorName);
    }
    void Select(const std::string& name) {
        for (int i = 0; i < dir.list.iNumFile; ++i)
            if (name == dir.list.pFiles[i]->sName) {
                dir.lay.iCursorFile = i;
                return;
            }
        FAIL() << "no entry " << name;
    }
    FILE_INFO* Cursor() { return dir.list.pFiles[dir.lay.iCursorFile]; }

    // Runs a command with the keys; true when it ran out of keys (it was waiting for one), so the
    // screen shows what it showed while waiting.
    bool RunsOutOfKeys(const std::string& keys, const std::function<void()>& command) {
        KeyScriptSet(keys);
        try {
            command();
        } catch (const KeyScriptExhausted&) { return true; }
        return false;
    }
    // The text of the error line that the command stopped at.
    // Runs a command and paints what it changed, as the key loop does.
    using Command = int (*)(DIR_INFO*, FilerPaint*);
    int Do(Command command) {
        FilerPaint paint;
        const int rc = command(&dir, &paint);
        PaintAfterCommand(&dir, paint);
        return rc;
    }
    std::string ErrorShownBy(const std::string& keys, Command command) {
        if (!RunsOutOfKeys(keys, [&] { Do(command); })) return "(no error line)";
        return Row(LAST_ROW);
    }
    void Run(const std::string& keys, Command command, int expect) {
        KeyScriptSet(keys);
        EXPECT_EQ(Do(command), expect);
        EXPECT_EQ(KeyScriptRemaining(), 0u) << "keys left over";
    }
    static std::string Row(int row, int col = 0, int n = 0) { return HeadlessRowText(row, col, n); }
    // An error line as the message functions draw it across the last row.
    static std::string ErrorLine(const std::string& msg) {
        return "Error: " + msg + std::string(80 - 7 - msg.size() - 10, ' ') + "ESC cancel";
    }
    static bool StartsWith(const std::string& s, const std::string& prefix) {
        return s.rfind(prefix, 0) == 0;
    }

    std::string root;
    char savedCwd[4096];
    DIR_INFO dir;
    bool opened = false;
    std::string mounted;
};

// --- rename ---

TEST_F(FilemanScreen, RenameWithWildcardKeepsTheNamePart) {
    Write("FOO.TXT", "data");
    Open("FOO.TXT");
    Run("*.BAK\r", RenameFile, 0);
    EXPECT_FALSE(Exists("FOO.TXT"));
    EXPECT_EQ(Read("FOO.BAK"), "data");
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "file renamed"));
}

TEST_F(FilemanScreen, RenameThatChangesOnlyLetterCaseWorksWhereNamesDiffer) {
    Write("README", "text");
    Open("README");
    Run("readme\r", RenameFile, 0);
    EXPECT_FALSE(Exists("README"));
    EXPECT_EQ(Read("readme"), "text");
}

TEST_F(FilemanScreen, RenamePromptLayout) {
    Write("FOO.TXT", "data");
    Open("FOO.TXT");
    ASSERT_TRUE(RunsOutOfKeys("ab", [&] { Do(RenameFile); }));
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "Rename file: FOO.TXT"));
    EXPECT_EQ(CellAttr(HeadlessCell(MSG_ROW, 13)), test_colors[COLOR_HI_INTENSITY]);
    EXPECT_TRUE(StartsWith(Row(LAST_ROW), "         to:[ab"));
    EXPECT_EQ(Row(LAST_ROW, 71), "ESC Abort");
}

TEST_F(FilemanScreen, CopyPromptLayout) {
    Write("FOO.TXT", "data");
    Open("FOO.TXT");
    ASSERT_TRUE(RunsOutOfKeys("ab", [&] { Do(CopyFileCommand); }));
    EXPECT_EQ(Row(MSG_ROW, 0, 26), "Copy file: FOO.TXT as [ab ");
    EXPECT_EQ(CellAttr(HeadlessCell(MSG_ROW, 11)), test_colors[COLOR_HI_INTENSITY]);
    EXPECT_EQ(CellAttr(HeadlessCell(MSG_ROW, 19)), test_colors[COLOR_TOP_BOTTOM]);
    EXPECT_EQ(Row(MSG_ROW, 68, 1), "]");
    EXPECT_EQ(Row(MSG_ROW, 71), "ESC Abort");
    ASSERT_TRUE(RunsOutOfKeys("\rsu", [&] { Do(CopyFileCommand); }));
    EXPECT_EQ(Row(MSG_ROW), "Copy file: FOO.TXT as FOO.TXT" + std::string(51, ' '));
    EXPECT_EQ(Row(LAST_ROW, 0, 14), "       to:[su ");
    EXPECT_EQ(Row(LAST_ROW, 68, 1), "]");
    EXPECT_EQ(Row(LAST_ROW, 71), "ESC Abort");
}

struct RenameRefusal {
    const char* cursor;
    const char* keys;
    const char* error;
    const char* status;   // message row after the error line is closed, or null
};

TEST_F(FilemanScreen, RenameRefusalsLeaveFilesAsTheyWere) {
    const RenameRefusal cases[] = {
        {"README", "README\r", "You cannot rename the file to itself", nullptr},
        {"README", "LINK\r", "You cannot rename the file to itself", nullptr},   // a hard link
        {"README", "OTHER\r", "File exists", "unable to rename file"},           // never replaced
        {"..", "", "You can't rename that directory!", nullptr},
    };
    Write("README", "readme");
    Write("OTHER", "other");
    ASSERT_EQ(link(Path("README").c_str(), Path("LINK").c_str()), 0);
    for (const RenameRefusal& c : cases) {
        Open(c.cursor);
        EXPECT_EQ(ErrorShownBy(c.keys, RenameFile), ErrorLine(c.error)) << c.keys;
        Open(c.cursor);
        Run(std::string(c.keys) + "\x1b", RenameFile, 1);
        if (c.status) { EXPECT_TRUE(StartsWith(Row(MSG_ROW), c.status)) << Row(MSG_ROW); }
        EXPECT_EQ(Read("README"), "readme");
        EXPECT_EQ(Read("OTHER"), "other");
        EXPECT_EQ(Read("LINK"), "readme");
    }
}

TEST_F(FilemanScreen, RenameEscLeavesTheFile) {
    Write("FOO", "x");
    Open("FOO");
    Run("BAR\x1b", RenameFile, 1);
    EXPECT_TRUE(Exists("FOO"));
    EXPECT_FALSE(Exists("BAR"));
}

// --- copy: names and paths ---

struct CopyTarget {
    const char* nameKeys;   // typed at "as"
    const char* pathKeys;   // typed at "to:"
    const char* result;     // where the copy lands, relative to the directory
};

TEST_F(FilemanScreen, CopyNameAndPathDefaults) {
    const CopyTarget cases[] = {
        {"\r", "sub\r", "sub/FOO.TXT"},    // empty name: the source's name
        {"bar\r", "\r", "bar"},            // empty path: the current directory
        {"*.BAK\r", "\r", "FOO.BAK"},      // wildcard name
        {"\r", "sub/\r", "sub/FOO.TXT"},   // a path ending in "/" gets no second one
        {"foo.txt\r", "\r", "foo.txt"},    // other letter case is another file here
    };
    Write("FOO.TXT", "contents");
    fs::create_directory(Path("sub"));
    for (const CopyTarget& c : cases) {
        fs::remove(Path(c.result));
        Open("FOO.TXT");
        Run(std::string(c.nameKeys) + c.pathKeys, CopyFileCommand, 0);
        EXPECT_EQ(Read(c.result), "contents") << c.result;
        EXPECT_TRUE(StartsWith(Row(MSG_ROW), "File copied")) << Row(MSG_ROW);
    }
    EXPECT_EQ(Read("FOO.TXT"), "contents");
    EXPECT_EQ(Leftovers(), 0);
}

// The current directory may be longer than the path field holds: an empty path still names it.
TEST_F(FilemanScreen, CopyWithEmptyPathInADirectoryDeeperThanTheField) {
    std::string deep = "d";
    while (Path(deep).size() < 2 * FILENAME_BUF)
        deep += "/" + std::string(40, 'x') + std::to_string(deep.size());
    fs::create_directories(Path(deep));
    Write(deep + "/FOO.TXT", "contents");
    InitDir(&dir, Path(deep).c_str(), nullptr);
    opened = true;
    ChangePath(&dir, Path(deep).c_str(), CHDIR_RESET_CURSOR);
    Select("FOO.TXT");
    Run("bar\r\r", CopyFileCommand, 0);
    EXPECT_EQ(Read(deep + "/bar"), "contents");
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "File copied")) << Row(MSG_ROW);
}

TEST_F(FilemanScreen, CopyOntoItselfThroughOtherSpellingsIsRefused) {
    Write("FOO.TXT", "contents");
    fs::create_directory(Path("sub"));
    ASSERT_EQ(link(Path("FOO.TXT").c_str(), Path("LINK").c_str()), 0);
    const std::string base = root.substr(root.rfind('/') + 1);
    const std::string cases[][2] = {
        {"\r", "\r"},       {"\r", root + "\r"},         {"\r", "./\r"},
        {"\r", "sub/..\r"}, {"\r", "../" + base + "\r"}, {"LINK\r", "\r"},
    };
    const std::string error = "Error: Source and destination must be different.";
    for (const auto& c : cases) {
        Open("FOO.TXT");
        EXPECT_TRUE(StartsWith(ErrorShownBy(c[0] + c[1], CopyFileCommand), error)) << c[1];
        Open("FOO.TXT");
        Run(c[0] + c[1] + "\x1b", CopyFileCommand, 0);
        EXPECT_EQ(Read("FOO.TXT"), "contents");
        EXPECT_EQ(Read("LINK"), "contents");
    }
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(FilemanScreen, CopyOfDirectoryIsRefused) {
    fs::create_directory(Path("sub"));
    Open("sub");
    EXPECT_TRUE(StartsWith(ErrorShownBy("", CopyFileCommand), "Error: You can't copy a directory!"));
}

// --- copy: overwriting ---

class FilemanOverwrite : public FilemanScreen {
protected:
    void SetUp() override {
        FilemanScreen::SetUp();
        Write("FOO", "new contents");
        Write("bar", std::string(1234, 'o'));
        struct tm when = {};
        when.tm_year = 124;   // 2024-01-02 10:20:30 local time
        when.tm_mon = 0;
        when.tm_mday = 2;
        when.tm_hour = 10;
        when.tm_min = 20;
        when.tm_sec = 30;
        when.tm_isdst = -1;
        struct timespec times[2] = {{mktime(&when), 0}, {mktime(&when), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path("bar").c_str(), times, 0), 0);
    }
};

TEST_F(FilemanOverwrite, QuestionNamesSizeDateAndTime) {
    Open("FOO");
    ASSERT_TRUE(RunsOutOfKeys("bar\r\r", [&] { Do(CopyFileCommand); }));
    const std::string question = Row(MSG_ROW);
    EXPECT_NE(question.find("Overwrite '"), std::string::npos) << question;
    EXPECT_NE(question.find("/bar' [ 1,234  01/02/24 10:20:30]?  (y/n)"), std::string::npos) << question;
    EXPECT_EQ(question.substr(71), "ESC Abort");
    EXPECT_EQ(Read("bar"), std::string(1234, 'o'));
}

TEST_F(FilemanOverwrite, QuestionFollowsDayFirstAndTwelveHour) {
    Open("FOO");
    dir.cfg.fDayFirst = 1;
    dir.cfg.fTwelveHour = 1;
    ASSERT_TRUE(RunsOutOfKeys("bar\r\r", [&] { Do(CopyFileCommand); }));
    EXPECT_NE(Row(MSG_ROW).find("[ 1,234  02/01/24 10:20:30am]?"), std::string::npos) << Row(MSG_ROW);
}

TEST_F(FilemanOverwrite, OnlyYesReplacesTheFile) {
    const struct {
        const char* answer;
        bool replaced;
    } cases[] = {{"n", false}, {"N", false}, {"\x1b", false}, {"y", true}};
    for (const auto& c : cases) {
        Write("bar", std::string(1234, 'o'));
        Open("FOO");
        Run(std::string("bar\r\r") + c.answer, CopyFileCommand, 0);
        EXPECT_EQ(Read("bar"), c.replaced ? "new contents" : std::string(1234, 'o')) << c.answer;
        EXPECT_EQ(Leftovers(), 0);
    }
}

TEST_F(FilemanOverwrite, QuestionBeepsAtOtherKeys) {
    Open("FOO");
    Run("bar\r\rx" + Ext(SC_UP) + "q" + "y", CopyFileCommand, 0);
    EXPECT_EQ(HeadlessBellCount(), 3u);
    EXPECT_EQ(Read("bar"), "new contents");
}

TEST_F(FilemanScreen, LongNamesAreCrunchedInTheQuestion) {
    const std::string longName(70, 'L');
    Write("FOO", "x");
    Write(longName, "y");
    Open("FOO");
    ASSERT_TRUE(RunsOutOfKeys(longName + "\r\r", [&] { Do(CopyFileCommand); }));
    // Room for 25 characters: "/tmp/yew-fms-XXXXXX/" becomes "/t.../", the name is cut to 18
    // characters and ended with the arrow.
    EXPECT_NE(Row(MSG_ROW).find("Overwrite '/t.../" + longName.substr(0, 18) + "\x1A' ["), std::string::npos)
        << Row(MSG_ROW);
}

// --- copy: the engine ---

TEST_F(FilemanScreen, EscDuringCopyRemovesThePartialFile) {
    Write("big", std::string(8 * COPY_BUF_SIZE, 'b'));
    Open("big");
    Run("copy\r\r\x1b", CopyFileCommand, 0);
    EXPECT_FALSE(Exists("copy"));
    EXPECT_EQ(Leftovers(), 0);
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "Copy Canceled"));
}

TEST_F(FilemanScreen, EscDuringOverwriteKeepsTheOldFile) {
    Write("big", std::string(8 * COPY_BUF_SIZE, 'b'));
    Write("old", "keep me");
    Open("big");
    Run("old\r\ry\x1b", CopyFileCommand, 0);
    EXPECT_EQ(Read("old"), "keep me");
    EXPECT_EQ(Leftovers(), 0);
}

// A read-only destination is never replaced; a writable one in a folder that takes no new file
// (the temporary file refused) is written in place once the user has said yes.
TEST_F(FilemanOverwrite, ReadOnlyDestinationsAndFoldersThatTakeNoNewFile) {
    const struct {
        const char* name;
        mode_t mode;         // of the existing bar; 0: no bar
        int tempErr;         // the folder's refusal of a new file
        const char* keys;    // after the name and path
        const char* error;   // the error line, or null
        const char* after;   // bar afterwards, or null when it must not exist
    } cases[] = {
        {"read-only", 0444, 0, "", "creating dest file: Permission denied", "old"},
        {"read-only, folder refuses", 0444, EACCES, "", "creating dest file: Permission denied", "old"},
        {"writable, folder refuses", 0644, EACCES, "y", nullptr, "new contents"},
        {"writable, read-only file system", 0644, EROFS, "y", nullptr, "new contents"},
        {"declined in place", 0644, EACCES, "n", nullptr, "old"},
        {"new file, folder refuses", 0, EACCES, "", "creating dest file: Permission denied", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(Path("bar").c_str());
        if (c.mode) {
            Write("bar", "old");
            ASSERT_EQ(chmod(Path("bar").c_str(), c.mode), 0);
        }
        FaultTempCreate(c.tempErr);
        Open("FOO");
        if (c.error) {
            EXPECT_EQ(ErrorShownBy(std::string("bar\r\r") + c.keys, CopyFileCommand), ErrorLine(c.error));
        } else {
            Run(std::string("bar\r\r") + c.keys, CopyFileCommand, 0);
        }
        FaultTempCreate(0);
        if (c.after) {
            EXPECT_EQ(Read("bar"), c.after);
        } else {
            EXPECT_FALSE(Exists("bar"));
        }
        EXPECT_EQ(Leftovers(), 0);
    }
}

// A named pipe with a writer is read as a stream until the writer closes, however slowly it
// writes; ESC stops the wait for data.
TEST_F(FilemanScreen, NamedPipeWithAWriterIsCopiedAsAStream) {
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);
    int writer = open(Path("pipe").c_str(), O_RDWR);   // a writer that never blocks
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "first ", 6), 6);
    std::thread later([writer] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(write(writer, "second", 6), 6);
        close(writer);
    });
    Open("pipe");
    KeyScriptSet("");
    EXPECT_EQ(FileCopy(&dir, Cursor(), "pipe", "copy"), COPY_OK);
    later.join();
    EXPECT_EQ(Read("copy"), "first second");

    writer = open(Path("pipe").c_str(), O_RDWR);   // a writer that writes nothing
    ASSERT_GE(writer, 0);
    Open("pipe");
    KeyScriptSet("\x1b");
    EXPECT_EQ(FileCopy(&dir, Cursor(), "pipe", "copy2"), COPY_CANCELED);
    close(writer);
    EXPECT_FALSE(Exists("copy2"));
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(FilemanScreen, ProgressBarAndPercentage) {
    Write("big", std::string(4 * COPY_CHUNK, 'b'));
    Open("big");
    KeyScriptSet("\x1b");   // cancels after the first chunk
    EXPECT_EQ(FileCopy(&dir, Cursor(), "big", "copy"), COPY_CANCELED);
    EXPECT_EQ(Row(LAST_ROW, 10, 27), "[#####               ]  25%");
    EXPECT_EQ(CellAttr(HeadlessCell(LAST_ROW, 11)), test_colors[COLOR_HI_INTENSITY]);
    EXPECT_EQ(CellAttr(HeadlessCell(LAST_ROW, 10)), test_colors[COLOR_TOP_BOTTOM]);
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "Copy Canceled"));
    EXPECT_FALSE(Exists("copy"));
}

// The copy itself draws nothing and reads no keys: without an observer the screen stays as it
// was and a waiting ESC is left for whoever reads next.
TEST_F(FilemanScreen, WithoutAnObserverTheCopyIsSilent) {
    Write("big", std::string(2 * COPY_CHUNK + 5, 'b'));
    Open("big");
    std::vector<std::string> before;
    for (int r = 0; r <= LAST_ROW; ++r) before.push_back(Row(r));
    KeyScriptSet("\x1b");
    EXPECT_EQ(FileCopy(&dir, Cursor(), "big", "copy", nullptr), COPY_OK);
    EXPECT_EQ(KeyScriptRemaining(), 1u);
    for (int r = 0; r <= LAST_ROW; ++r) EXPECT_EQ(Row(r), before[std::size_t(r)]) << "row " << r;
    EXPECT_EQ(Read("copy"), Read("big"));
}

// After the percentage: the speed and the time left, once half a second has passed. The clock
// moves a second at each reading.
TEST_F(FilemanScreen, ProgressShowsSpeedAndTimeLeft) {
    static std::uint64_t now;
    now = 0;
    const auto saved = progress_clock;
    progress_clock = [] { return now += 1000; };
    Write("big", std::string(4 * COPY_CHUNK, 'b'));
    Open("big");
    KeyScriptSet("\x1b");   // cancels after the first chunk: a quarter done in a second
    EXPECT_EQ(FileCopy(&dir, Cursor(), "big", "copy"), COPY_CANCELED);
    progress_clock = saved;
    EXPECT_EQ(Row(LAST_ROW, 10), "[#####               ]  25%  8.4 MB/s  0:03 left" + std::string(22, ' '));
    // The figures: units and times at their edges.
    const struct {
        std::uint64_t perSecond;
        const char* text;
    } rates[] = {
        {0, "0 B/s"},         {999, "999 B/s"},          {1000, "1.0 kB/s"},      {999949, "999.9 kB/s"},
        {999950, "1.0 MB/s"}, {123456789, "123.5 MB/s"}, {5000000000, "5.0 GB/s"}};
    for (const auto& r : rates) EXPECT_EQ(FormatRate(r.perSecond), r.text) << r.perSecond;
    const struct {
        std::uint64_t seconds;
        const char* text;
    } times[] = {{0, "0:00"},     {59, "0:59"},      {61, "1:01"},
                 {3599, "59:59"}, {3600, "1:00:00"}, {90061, "25:01:01"}};
    for (const auto& t : times) EXPECT_EQ(FormatDuration(t.seconds), t.text) << t.seconds;
}

TEST_F(FilemanScreen, FileThatGrewShowsOverflow) {
    Write("grown", "small");
    Open("grown");
    Write("grown", std::string(3 * COPY_BUF_SIZE, 'g'));   // bigger than when it was listed
    KeyScriptSet("\x1b");
    EXPECT_EQ(FileCopy(&dir, Cursor(), "grown", "copy"), COPY_CANCELED);
    EXPECT_EQ(Row(LAST_ROW, 10, 22), "[     "
                                     " Overflow "
                                     "     ]");
    KeyScriptSet("");
    Write("grown", "small");
    Open("grown");
    Write("grown", std::string(3 * COPY_BUF_SIZE, 'g'));
    EXPECT_EQ(FileCopy(&dir, Cursor(), "grown", "copy"), COPY_OK);   // the whole file, not the listed size
    EXPECT_EQ(fs::file_size(Path("copy")), 3 * COPY_BUF_SIZE);
}

TEST_F(FilemanScreen, EmptySourceGivesEmptyCopyAndFullBar) {
    Write("empty", "");
    Open("empty");
    KeyScriptSet("");
    EXPECT_EQ(FileCopy(&dir, Cursor(), "empty", "copy"), COPY_OK);
    EXPECT_EQ(Row(LAST_ROW, 10, 22), "[####################]");
    ASSERT_TRUE(Exists("copy"));
    EXPECT_EQ(fs::file_size(Path("copy")), 0u);
}

TEST_F(FilemanScreen, CopyKeepsPermissionBitsAndTimes) {
    Write("src", "data");
    ASSERT_EQ(chmod(Path("src").c_str(), 0640), 0);
    struct timespec times[2] = {{1300000000, 0}, {1400000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("src").c_str(), times, 0), 0);
    Open("src");
    KeyScriptSet("");
    ASSERT_EQ(FileCopy(&dir, Cursor(), "src", "copy"), COPY_OK);
    struct stat st;
    ASSERT_EQ(stat(Path("copy").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1400000000);
}

TEST_F(FilemanScreen, ExtendedAttributesAreCopiedAndShown) {
    Write("src", "data");
    if (setxattr(Path("src").c_str(), "user.comment", "hello", 5, 0) != 0)
        GTEST_SKIP() << "the temporary file system keeps no user extended attributes: "
                     << std::strerror(errno);
    Write("plain", "data");
    Open("plain");
    KeyScriptSet("");
    ASSERT_EQ(FileCopy(&dir, Cursor(), "plain", "plaincopy"), COPY_OK);
    EXPECT_EQ(Row(LAST_ROW, 33, 4), "100%");   // no attributes: the percentage stays

    Open("src");
    ASSERT_EQ(FileCopy(&dir, Cursor(), "src", "copy"), COPY_OK);
    EXPECT_EQ(Row(LAST_ROW, 33, 4), " EAs");
    char value[16];
    ASSERT_EQ(getxattr(Path("copy").c_str(), "user.comment", value, sizeof value), 5);
    EXPECT_EQ(std::string(value, 5), "hello");
}

// File capabilities grant privileges the way set-id bits do, and a copy keeps neither.
TEST_F(FilemanScreen, FileCapabilitiesAreNotCopied) {
    Write("prog", "#!/bin/sh\n");
    // struct vfs_cap_data, revision 2: CAP_NET_RAW (13) permitted and effective.
    const std::uint32_t cap[5] = {0x02000001, 1u << 13, 0, 0, 0};
    if (setxattr(Path("prog").c_str(), "security.capability", cap, sizeof cap, 0) != 0)
        GTEST_SKIP() << "file capabilities cannot be set here: " << std::strerror(errno);
    const bool userEa = setxattr(Path("prog").c_str(), "user.comment", "hello", 5, 0) == 0;
    Open("prog");
    KeyScriptSet("");
    ASSERT_EQ(FileCopy(&dir, Cursor(), "prog", "copy"), COPY_OK);
    EXPECT_LT(getxattr(Path("copy").c_str(), "security.capability", nullptr, 0), 0);
    if (userEa) { EXPECT_EQ(getxattr(Path("copy").c_str(), "user.comment", nullptr, 0), 5); }
}

TEST_F(FilemanScreen, FailedAttributeWriteFailsTheCopy) {
    Write("src", "data");
    if (setxattr(Path("src").c_str(), "user.comment", "hello", 5, 0) != 0)
        GTEST_SKIP() << "the temporary file system keeps no user extended attributes: "
                     << std::strerror(errno);
    FaultEaWrite(ENOTSUP);
    Open("src");
    Run("copy\r\r"
        "\r"
        "\r",
        CopyFileCommand, 0);   // the copy loop reads (and ignores) one key per block
    EXPECT_FALSE(Exists("copy"));
    EXPECT_EQ(Leftovers(), 0);
    // Stopped while the error line waits (before the clean-up): the text shown.
    Open("src");
    EXPECT_EQ(ErrorShownBy("copy\r\r", CopyFileCommand),
              ErrorLine("writing EAs: " + std::string(std::strerror(ENOTSUP))));
}

TEST_F(FilemanScreen, FailingWriteIsReportedAndThePartialFileRemoved) {
    Write("big", std::string(2 * COPY_CHUNK, 'b'));
    Open("big");
    FaultWriteAfter(COPY_CHUNK + 100, ENOSPC);
    Run("copy\r\r"
        "\r"
        "\r",
        CopyFileCommand, 0);   // one key read by the loop after the first chunk
    EXPECT_FALSE(Exists("copy"));
    EXPECT_EQ(Leftovers(), 0);
    Open("big");
    FaultWriteAfter(COPY_CHUNK + 100, ENOSPC);
    EXPECT_EQ(ErrorShownBy("copy\r\r", CopyFileCommand),
              ErrorLine("writing dest file: No space left on device"));
}

TEST_F(FilemanScreen, CopyToAFullDeviceLeavesNothingBehind) {
    fs::create_directory(Path("small"));
    if (mount("tmpfs", Path("small").c_str(), "tmpfs", 0, "size=16k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); the write-failing seam covers the full device";
    mounted = Path("small");
    Write("big", std::string(2 * COPY_BUF_SIZE, 'b'));
    Open("big");
    // The kernel fills the device before it fails, so the bar has looked at the keyboard: no key
    // is typed ahead for the error line.
    EXPECT_TRUE(StartsWith(ErrorShownBy("\rsmall\r", CopyFileCommand),
                           "Error: writing dest file: No space left on device"));
    EXPECT_FALSE(Exists("small/big"));
    EXPECT_EQ(Leftovers("small"), 0);
}

// --- delete ---

TEST_F(FilemanScreen, DeleteAsksAndOnlyYesDeletes) {
    Write("a~b", "x");   // a name with a markup character is shown as it is
    Open("a~b");
    ASSERT_TRUE(RunsOutOfKeys("", [&] { Do(DeleteFileCommand); }));
    EXPECT_EQ(Row(MSG_ROW), "Delete 'a~b'?  (y/n)" + std::string(80 - 20 - 9, ' ') + "ESC Abort");
    unsigned row, col;
    HeadlessCursorPos(&row, &col);
    EXPECT_EQ(row, unsigned(MSG_ROW));
    EXPECT_EQ(col, 13u);

    for (const char* no : {"n", "\x1b"}) {
        Open("a~b");
        Run(no, DeleteFileCommand, 1);
        EXPECT_TRUE(Exists("a~b"));
    }
    Open("a~b");
    Run("y", DeleteFileCommand, 0);
    EXPECT_FALSE(Exists("a~b"));
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "file deleted"));
}

TEST_F(FilemanScreen, DeleteDirectories) {
    fs::create_directory(Path("empty"));
    fs::create_directory(Path("full"));
    Write("full/x", "x");
    Open("empty");
    Run("y", DeleteFileCommand, 0);
    EXPECT_FALSE(Exists("empty"));
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "directory removed"));

    Open("full");
    EXPECT_TRUE(
        StartsWith(ErrorShownBy("y", DeleteFileCommand), "Error: " + std::string(std::strerror(ENOTEMPTY))));
    Open("full");
    Run("y\x1b", DeleteFileCommand, 1);
    EXPECT_TRUE(StartsWith(Row(MSG_ROW), "unable to removing directory"));
    EXPECT_EQ(Read("full/x"), "x");

    Open("..");
    EXPECT_TRUE(StartsWith(ErrorShownBy("", DeleteFileCommand), "Error: You can't delete that directory!"));
}

// --- the keys of the key loop ---

TEST(FilemanKeys, RenameCopyAndDeleteFromTheKeyLoop) {
    filertest::TempDir t;
    filertest::CwdGuard cwd;
    t.File("alpha", 10);
    t.File("beta", 20);
    const std::string down = Ext(SC_DOWN), quit = Ext(SC_ALT_Q);
    // Listed as "..", alpha, beta.
    filertest::RunYew({t.path}, down + "r" + "gamma\r" + quit);
    EXPECT_FALSE(fs::exists(t / "alpha"));
    EXPECT_TRUE(fs::exists(t / "gamma"));
    // The copy loop reads (and drops) the key waiting after its one block: give it one.
    filertest::RunYew({t.path}, down + "c" + "copy\r\r" + Ext(SC_F5) + quit);
    EXPECT_EQ(fs::file_size(t / "copy"), 20u);   // beta: the first file now
    filertest::RunYew({t.path}, down + "d" + "y" + quit);
    EXPECT_FALSE(fs::exists(t / "beta"));
    filertest::RunYew({t.path}, down + Ext(SC_DELETE) + "y" + quit);
    EXPECT_FALSE(fs::exists(t / "copy"));
    EXPECT_TRUE(fs::exists(t / "gamma"));
}

}   // namespace
