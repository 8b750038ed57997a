// The settings and history files beside YEW.CFG: reading, writing back, merging with another
// running copy under the lock, and what never gets replaced.
#include "common/settings.h"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/hist.h"

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/yew-settings-XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class SettingsTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::string cfg, conf, hist;
    void SetUp() override {
        settings_reset();
        cfg = tmp / "yew.cfg";
        conf = tmp / "yew.conf";
        hist = tmp / "yew.hist";
    }
    void TearDown() override { settings_reset(); }
    std::string Load() {
        std::string report;
        settings_load(cfg, &report);
        return report;
    }
    void RegisterSample() {
        settings_register_bool("panel.live", true);
        settings_register_int("copy.buffer", 64);
        settings_register_string("shell", "/bin/sh");
    }
};

TEST(SettingsNames, TheTwoFilesAreNamedAfterYewCfg) {
    const struct {
        const char *cfg, *conf;
    } cases[] = {
        {"/home/u/.config/yew/yew.cfg", "/home/u/.config/yew/yew.conf"},
        {"/x/my.cfg", "/x/my.conf"},
        {"/x/settings", "/x/settings.conf"},
        {"/x.d/settings", "/x.d/settings.conf"},   // a dot in a folder is no extension
        {"/x/.yewrc", "/x/.yewrc.conf"},           // nor one that starts the name
        {"yew.cfg", "yew.conf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cfg);
        EXPECT_EQ(settings_file_name(c.cfg, "conf"), c.conf);
    }
    EXPECT_EQ(settings_file_name("/x/my.cfg", "hist"), "/x/my.hist");
}

// Comments and names this program does not know survive a save; a bad line is reported once and
// then kept as a comment; only values that differ from their default are written.
TEST_F(SettingsTest, TheSettingsFileIsReadAndWrittenBack) {
    RegisterSample();
    WriteFile(conf, "# my settings\n"
                    "panel.live = no\n"
                    "future.thing = 7\n"
                    "this is no setting\n"
                    "copy.buffer = lots\n"
                    "  shell  =  \" /bin/my sh \"  \n");
    const std::string report = Load();
    EXPECT_NE(report.find(conf + ", line 4: not understood: this is no setting\n"), std::string::npos)
        << report;
    EXPECT_NE(report.find(conf + ", line 5: not understood: copy.buffer = lots\n"), std::string::npos)
        << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 2);
    EXPECT_FALSE(settings_get_bool("panel.live"));
    EXPECT_EQ(settings_get_int("copy.buffer"), 64);   // the bad value left the default
    EXPECT_EQ(settings_get_string("shell"), " /bin/my sh ");

    settings_set_bool("panel.live", true);   // back to the default: its line goes
    settings_set_int("copy.buffer", -12);
    ASSERT_EQ(settings_save(), 0);
    EXPECT_EQ(ReadFile(conf), "# my settings\n"
                              "future.thing = 7\n"
                              "# this is no setting\n"
                              "# copy.buffer = lots\n"
                              "  shell  =  \" /bin/my sh \"  \n"
                              "copy.buffer = -12\n");

    // Read again, nothing is reported and every value is back.
    settings_reset();
    RegisterSample();
    EXPECT_EQ(Load(), "");
    EXPECT_TRUE(settings_get_bool("panel.live"));
    EXPECT_EQ(settings_get_int("copy.buffer"), -12);
    EXPECT_EQ(settings_get_string("shell"), " /bin/my sh ");
}

TEST_F(SettingsTest, ASettingRegisteredAfterTheLoadTakesTheLoadedValue) {
    WriteFile(conf, "late.flag = on\nlate.count = 12\n");
    EXPECT_EQ(Load(), "");
    settings_register_bool("late.flag", false);
    settings_register_int("late.count", 3);
    EXPECT_TRUE(settings_get_bool("late.flag"));
    EXPECT_EQ(settings_get_int("late.count"), 12);
}

// Nothing that differs from the defaults: no file is made.
TEST_F(SettingsTest, NoFilesAreMadeForDefaults) {
    RegisterSample();
    Load();
    settings_set_int("copy.buffer", 64);
    settings_set_history("find", {});
    ASSERT_EQ(settings_save(), 0);
    EXPECT_FALSE(Exists(conf));
    EXPECT_FALSE(Exists(hist));
}

TEST_F(SettingsTest, HistoriesAreReadAndWrittenNewestFirst) {
    WriteFile(hist,
              "[find]\nnewest\n\\[not a section]\nolder\nnewest\n[bad name!]\nlost\n[other]\n\\#hash\n");
    Load();
    EXPECT_EQ(settings_history("find"), (std::vector<std::string>{"newest", "[not a section]", "older"}));
    EXPECT_EQ(settings_history("other"), std::vector<std::string>{"#hash"});

    // 45 texts: 40 stay. A long text is cut to 255 bytes, never inside a character; line ends
    // and empty texts are left out.
    std::vector<std::string> texts;
    for (int i = 0; i < 45; ++i) texts.push_back("t" + std::to_string(i));
    const std::string longText = std::string(254, 'a') + "\xC3\xA9" + "tail";
    texts.insert(texts.begin(), {longText, "", "two\nlines", "\\back"});
    settings_set_history("find", texts);
    const std::vector<std::string> h = settings_history("find");
    ASSERT_EQ(h.size(), 40u);
    EXPECT_EQ(h[0], std::string(254, 'a'));
    EXPECT_EQ(h[1], "\\back");
    EXPECT_EQ(h[39], "t37");
    ASSERT_EQ(settings_save(), 0);

    settings_reset();
    Load();
    EXPECT_EQ(settings_history("find"), h);
    EXPECT_EQ(settings_history("other"), std::vector<std::string>{"#hash"});   // kept though not used
}

// The line editor's lists: the texts they can hold, oldest first as they keep them.
TEST_F(SettingsTest, HistoriesGoToAndComeFromTheLineEditorsLists) {
    settings_set_history("search", {"short", std::string(50, 'x'), "old"});
    HIST* h = hist_create(40, HIST_TEXT);
    ASSERT_EQ(settings_get_history("search", h), 2);
    EXPECT_STREQ(h->entries[0], "old");
    EXPECT_STREQ(h->entries[1], "short");
    EXPECT_STREQ(h->entries[2], "");
    hist_add(h, "new");
    settings_put_history("search", h);
    EXPECT_EQ(settings_history("search"), (std::vector<std::string>{"new", "short", "old"}));
    hist_free(h);
}

TEST(SettingsMerge, TextsOfBothRunsAreKept) {
    using V = std::vector<std::string>;
    const struct {
        const char* what;
        V loaded, now, disk, want;
        std::size_t max;
    } cases[] = {
        {"nothing new here: the disk's list",
         {"c", "b", "a"},
         {"c", "b", "a"},
         {"x", "c", "b", "a"},
         {"x", "c", "b", "a"},
         40},
        {"new and moved texts first, then the other run's",
         {"c", "b", "a"},
         {"a", "n", "c", "b"},
         {"o", "c", "b", "a"},
         {"a", "n", "o", "c", "b"},
         40},
        {"no file on disk", {}, {"n"}, {}, {"n"}, 40},
        {"the file vanished: this run's list", {"b", "a"}, {"n", "b", "a"}, {}, {"n", "b", "a"}, 40},
        {"a full list: the oldest go",
         {"c", "b", "a"},
         {"n", "c", "b"},
         {"o", "c", "b", "a"},
         {"n", "o", "c"},
         3},
        {"old texts pushed out by this run",
         {"c", "b", "a"},
         {"n2", "n1", "c"},
         {"c", "b", "a"},
         {"n2", "n1", "c", "b", "a"},
         40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(settings_merge_history(c.loaded, c.now, c.disk, c.max), c.want);
    }
}

// Another copy saved while this one ran: its new texts and its changed settings stay, this run's
// are added.
TEST_F(SettingsTest, ASaveKeepsWhatAnotherCopySavedMeanwhile) {
    RegisterSample();
    WriteFile(conf, "copy.buffer = 8\n");
    WriteFile(hist, "[paths]\n/b\n/a\n");
    Load();
    WriteFile(conf, "copy.buffer = 16\npanel.live = no\n");   // the other copy's save
    WriteFile(hist, "[paths]\n/var/log\n/b\n/a\n[find]\ntheirs\n");
    settings_set_string("shell", "/bin/zsh");
    settings_add_history("paths", "/mine");
    ASSERT_EQ(settings_save(), 0);
    EXPECT_EQ(ReadFile(conf), "copy.buffer = 16\npanel.live = no\nshell = /bin/zsh\n");
    EXPECT_EQ(ReadFile(hist), "[paths]\n/mine\n/var/log\n/b\n/a\n[find]\ntheirs\n");
}

// The save reads the files on disk only once it holds the lock: a copy in the middle of its own
// save (holding the lock) is waited for, and what it wrote is merged.
TEST_F(SettingsTest, TheSaveWaitsForTheLockAndMergesWhatTheHolderWrote) {
    WriteFile(hist, "[paths]\n/a\n");
    Load();
    settings_add_history("paths", "/mine");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = open(tmp.path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        usleep(300000);
        WriteFile(hist, "[paths]\n/theirs\n/a\n");
        _exit(0);   // the lock goes with the process
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(settings_save(), 0);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(hist), "[paths]\n/mine\n/theirs\n/a\n");
    close(ready[0]);
    close(ready[1]);
}

// A named pipe or a folder where a file should be: read as empty without waiting, never replaced.
// Without files (YEW_CONFIG=/dev/null) nothing is read or written.
TEST_F(SettingsTest, OnlyPlainFilesAreReadOrReplaced) {
    RegisterSample();
    ASSERT_EQ(mkfifo(conf.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(hist.c_str(), 0700), 0);
    EXPECT_EQ(Load(), "");
    settings_set_int("copy.buffer", 1);
    settings_add_history("find", "x");
    EXPECT_NE(settings_save(), 0);
    struct stat st;
    ASSERT_EQ(lstat(conf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(lstat(hist.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    unlink(conf.c_str());
    settings_use_none();
    EXPECT_EQ(settings_save(), 0);
    EXPECT_FALSE(Exists(conf));
}

// A folder that takes no new file: the existing file the user may write is rewritten in place.
TEST_F(SettingsTest, AFolderThatTakesNoNewFileIsWrittenInPlace) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes any folder";
    RegisterSample();
    WriteFile(conf, "shell = /bin/old\n");
    Load();
    settings_set_string("shell", "/bin/new");
    ASSERT_EQ(chmod(tmp.path.c_str(), 0500), 0);
    const int rc = settings_save();
    chmod(tmp.path.c_str(), 0700);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(conf), "shell = /bin/new\n");
}

}   // namespace
