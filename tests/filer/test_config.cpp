// YEW.CFG: the saved bytes, a save read back, hostile and broken files, failed saves, and the start-up messages.
#include "filer_harness.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include "common/cfgstream.h"
#include "common/hist.h"
#include "filer/config.h"
#include "filer/editor.h"
#include "lister/textview.h"
#include "platform/filecopy.h"

using namespace filertest;

namespace {

// Tests how the filer loads and saves YEW.CFG, calling LoadConfig and SaveConfig through a fixture
// that points them at a temporary directory. Bytes builds file images from 32-bit little-endian
// integers and length-prefixed texts, and Decode parses a saved file back into its records so
// tests can check what was written. Every ConfigTest starts from the defaults set in SetUp, and
// Restart stands for a fresh process before a reload. Later tests cover the file's path from the
// environment, failed saves, devices and pipes, history merging with another running copy under a
// directory lock, and the whole program's start-up messages through RunYew. These constants are
// the exact texts the loader and saver return.
const char* const kLocate = "Warning: Unable to locate YEW.CFG. Using defaults.\n";
const char* const kBadFormat = "Bad format in YEW.CFG. Using defaults.\n";
const char* const kCorrupt = "\aCorrupt YEW.CFG file.  Using defaults...\n";
const char* const kCreate = "Warning: Unable to create YEW.CFG.\n";
const char* const kWriteError = "ERROR while writing YEW.CFG.\n";

// Builds file contents: 32-bit little-endian integers and raw bytes.
struct Bytes {
    std::string b;
    // Each value goes out as four bytes, lowest first: 300 (0x12C) gives 2C 01 00 00, and -1 gives
    // FF FF FF FF because the shift is done on the unsigned value.
    Bytes& I(std::initializer_list<int> values) {
        for (int v : values)
            for (int i = 0; i < 4; ++i) b += char(unsigned(v) >> (8 * i));
        return *this;
    }
    // The length comes first, then the raw bytes with no terminator: S("ab") gives 02 00 00 00 'a'
    // 'b'.
    Bytes& S(const std::string& text) {
        I({int(text.size())});
        b += text;
        return *this;
    }
    // A history record: code, longest text, type, entries in use, then the 40 entries.
    Bytes& H(int code, int maxLen, int type, const std::vector<std::string>& texts) {
        // The code comes first here; Decode reads it in its main loop and its hist lambda reads
        // the four integers after it.
        I({code, maxLen, type, int(texts.size()), HIST_MAX_ENTRIES});
        // Slots past the given texts are written as empty texts, so the record always holds
        // HIST_MAX_ENTRIES texts.
        for (int i = 0; i < HIST_MAX_ENTRIES; ++i) S(i < int(texts.size()) ? texts[i] : "");
        return *this;
    }
};

// A saved file taken apart by the record layout: integer records by code (the last one wins),
// texts, histories and the viewer's integers, and the codes in the order met.
struct Decoded {
    // Every record code in file order, the end code included, so the record order of a save can be
    // checked.
    std::vector<int> codes;
    // ints holds plain integer records, where a later record of the same code overwrites an
    // earlier one; viewerInts holds the integer items of the viewer section, keyed by item type.
    std::map<int, int> ints, viewerInts;
    std::map<int, std::string> texts;
    std::map<int, std::vector<int>> colors;
    std::map<int, std::vector<std::string>> hists;
    // Set only when the end record is read and no bytes follow it.
    bool complete = false;
};

// Walks the records as the loader's layout has them; a wrong magic or data that runs out stops the
// walk and returns what was parsed so far, with complete left false.
Decoded Decode(const std::string& b) {
    Decoded d;
    std::size_t at = 0;
    // True when n more bytes are available from the current position.
    auto ok = [&](std::size_t n) { return at + n <= b.size(); };
    auto in = [&]() {
        if (!ok(4)) throw std::runtime_error("short");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) v |= unsigned((unsigned char)b[at + i]) << (8 * i);
        at += 4;
        return int(v);
    };
    auto text = [&]() {
        int n = in();
        // A negative length, or one past the end of the data, ends the walk like short data.
        if (n < 0 || !ok(std::size_t(n))) throw std::runtime_error("short");
        std::string s = b.substr(at, std::size_t(n));
        at += std::size_t(n);
        return s;
    };
    auto hist = [&](int code) {
        // The longest-text and type fields are read and dropped.
        in();
        in();
        int next = in(), count = in();
        std::vector<std::string> entries;
        for (int i = 0; i < count; ++i) {
            std::string s = text();
            // Only the first next texts are in use, but all count texts are read so the position
            // lands on the next record.
            if (i < next) entries.push_back(s);
        }
        d.hists[code] = entries;
    };
    try {
        // Wrong magic gives an empty result: no codes and complete false.
        if (in() != CFG_MAGIC) return d;
        for (;;) {
            int code = in();
            d.codes.push_back(code);
            if (code == CFG_END) {
                // Trailing bytes after the end record leave complete false.
                d.complete = at == b.size();
                return d;
            }
            if (code == CFG_COLORS) {
                // A count, then that many colour values, all kept under CFG_COLORS.
                int n = in();
                for (int i = 0; i < n; ++i) d.colors[code].push_back(in());
            } else if (code == CFG_OS2_EDITOR || code == CFG_DOS_EDITOR) {
                d.texts[code] = text();
            } else if (code == CFG_HST_FILESPEC || code == CFG_HST_RENAME || code == CFG_HST_PATHS ||
                       (code >= CFG_HST_COPYPATH && code <= CFG_HST_MOVEFILE)) {
                // Three single codes plus the contiguous range from CFG_HST_COPYPATH to
                // CFG_HST_MOVEFILE are history records.
                hist(code);
            } else if (code == CFG_VIEWER) {
                // The viewer section is a list of typed items ended by -1; types 0x2003 to 0x2007
                // carry a history record, any other type carries one integer.
                for (int v = in(); v != -1; v = in()) {
                    if (v >= 0x2003 && v <= 0x2007) hist(v);
                    else d.viewerInts[v] = in();
                }
            } else {
                // Any other code, unknown ones included, is taken as one integer value.
                d.ints[code] = in();
            }
        }
    } catch (const std::runtime_error&) {}
    return d;
}

std::string ReadFile(const std::string& path) {
    // Read in binary mode so the bytes are compared exactly as they were saved.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Truncates, so a shorter image fully replaces a longer file.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

std::vector<std::string> Entries(const HIST* h) {
    std::vector<std::string> out;
    // Only the entries in use, as a history's next counts them.
    for (int i = 0; i < h->next; ++i) out.push_back(h->entries[i]);
    return out;
}

// Names without "." and "..", sorted so comparisons do not depend on readdir's order; a directory
// that cannot be opened gives an empty list.
std::vector<std::string> DirNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every test starts from the built-in defaults with the viewer library initialised, and keeps
// YEW.CFG in a directory of its own.
class ConfigTest : public ::testing::Test {
protected:
    TempDir tmp;
    // The viewer's colour array; colors_attr points at it for the whole test.
    int colors[NUM_COLORS];
    std::string cfg;

    // Colours are copied from kColors before TEXTVIEWINITIALIZE takes them, then the defaults are
    // set and LoadConfig and SaveConfig are sent to tmp, so every test reads and writes
    // tmp/yew.cfg.
    void SetUp() override {
        std::memcpy(colors, kColors, sizeof colors);
        colors_attr = colors;
        TEXTVIEWINITIALIZE(colors);
        InitDefaults();
        ConfigUseDirectory(tmp.path.c_str());
        cfg = tmp / "yew.cfg";
    }
    // Undoes SetUp in reverse; colors_attr is cleared because the array it points at belongs to
    // this fixture.
    void TearDown() override {
        ConfigUseNone();
        TEXTVIEWTERMINATE();
        FreeHistories();
        colors_attr = nullptr;
    }
    // Frees the file manager's seven histories and nulls each pointer so it is never freed twice.
    void FreeHistories() {
        FILER_INST_DATA& d = filer_inst_data;
        for (HIST** h : {&d.hists.hstFileSpec, &d.hists.hstRename, &d.hists.hstCopyFile, &d.hists.hstCopyPath,
                         &d.hists.hstMoveFile, &d.hists.hstMovePath, &d.hists.hstPaths}) {
            hist_free(*h);
            *h = nullptr;
        }
    }
    // A fresh process's state: defaults everywhere.
    void Restart() {
        // The viewer is ended before the histories are freed and restarted with fresh default
        // colours; the config directory set in SetUp is kept.
        TEXTVIEWTERMINATE();
        FreeHistories();
        std::memcpy(colors, kColors, sizeof colors);
        TEXTVIEWINITIALIZE(colors);
        InitDefaults();
    }
    // Loads and returns the message ("" for none); the standard error stream goes to *err.
    std::string Load(std::string* err = nullptr) {
        ::testing::internal::CaptureStderr();
        // The program path leads nowhere on purpose: the file comes from the directory set with
        // ConfigUseDirectory, not from the program's location.
        const char* msg = LoadConfig("/nowhere/yew");
        std::string e = ::testing::internal::GetCapturedStderr();
        // Some complaints, such as an unknown record code, go to the standard error stream while
        // the returned text is the user message, so the two are kept apart.
        if (err) *err = e;
        return msg ? msg : "";
    }
    std::string Save() {
        const char* msg = SaveConfig("/nowhere/yew");
        return msg ? msg : "";
    }
    // The viewer's integer settings as the next save writes them.
    std::map<int, int> ViewerInts() {
        // Reads the values back from a real save, so what is checked is what the loader kept after
        // any correction.
        EXPECT_EQ(Save(), "");
        return Decode(ReadFile(cfg)).viewerInts;
    }
};

TEST_F(ConfigTest, DefaultSaveIsTheCheckedInFileByteForByte) {
    ASSERT_EQ(Save(), "");
    const char* data = std::getenv("YEW_TEST_DATA");
    ASSERT_NE(data, nullptr);
    // The expected bytes come from a file in the directory named by YEW_TEST_DATA; an empty read
    // fails the test rather than compare against nothing.
    const std::string fixture = ReadFile(std::string(data) + "/default_yew.cfg");
    ASSERT_FALSE(fixture.empty());
    EXPECT_EQ(ReadFile(cfg), fixture);
    EXPECT_EQ(DirNames(tmp.path), std::vector<std::string>{"yew.cfg"});   // no temporary file is left
}

TEST_F(ConfigTest, SavedFileReadBackRestoresEveryFieldHistoryAndColour) {
    // The viewer's settings and histories come from a section of its own.
    WriteFile(cfg, Bytes{}
                       .I({CFG_MAGIC, CFG_VIEWER, 0x2001, 8, 0x2002, 321, 0x2008, 1, 0x2009, 1, 0x200A, 3,
                           0x200B, 1})
                       .H(0x2003, 40, HIST_TEXT, {"Needle", "needle"})
                       .H(0x2004, 20, HIST_NOCASE, {"0x1234"})
                       .H(0x2005, 120, HIST_NOCASE, {"de ad be ef"})
                       .H(0x2006, 15, HIST_NOCASE, {"42", "1000"})
                       .H(0x2007, 260, HIST_NOCASE, {"/tmp/marked.txt"})
                       .I({-1, CFG_END})
                       .b);
    // Loaded before any field is changed, so the viewer's values come from this file while the
    // file manager's values are set below.
    ASSERT_EQ(Load(), "");

    FILER_INST_DATA& d = filer_inst_data;
    d.cfg.iSortType = SORT_SIZE;
    d.cfg.iSortOrder = SORT_DESCEND;
    d.cfg.iNumCols = 2;
    d.cfg.iChosenCols = 3;
    d.cfg.iInfoMode = 2;
    d.cfg.flDisplay = 0x08B;
    d.cfg.flChosenDisplay = 0x48B;
    d.cfg.fInverted = 1;
    d.cfg.fInfoHelp = 0;
    d.cfg.fExtendedInfo = 1;
    d.cfg.fTwelveHour = 1;
    d.cfg.fDayFirst = 1;
    d.cfg.fSaveOnExit = 1;
    d.cfg.flOS2EditorFlags = 3;
    std::strcpy(d.cfg.szOS2Editor, "/usr/bin/vi");
    // A 260-byte name, the longest the loader accepts (a 300-byte one is reported corrupt).
    std::strcpy(d.cfg.szDOSEditor, std::string(260, 'n').c_str());
    const int saved[NUM_COLORS] = {0x1F, 0x2E, 0x4C, 0x07, 0x70, 0x0F, 0x3B};
    std::memcpy(d.colors, saved, sizeof saved);
    // Full lists of long texts overflow the 32756-byte buffer several times.
    for (HIST* h : {d.hists.hstRename, d.hists.hstCopyFile, d.hists.hstCopyPath, d.hists.hstMoveFile,
                    d.hists.hstMovePath, d.hists.hstPaths})
        for (int i = 0; i < 45; ++i) hist_add(h, (std::to_string(i) + std::string(250, 'x')).c_str());
    // Only two entries here, so this list is checked for 2 while the other six are checked for 40.
    hist_add(d.hists.hstFileSpec, "*.c");
    hist_add(d.hists.hstFileSpec, "*.h");

    // Six histories of 40 entries of about 252 bytes each come to roughly 60 KB, more than
    // CFG_BUF_LEN, so the save has to flush its buffer along the way.
    ASSERT_EQ(Save(), "");
    const std::string first = ReadFile(cfg);
    ASSERT_GT(first.size(), std::size_t(CFG_BUF_LEN));
    // The struct copy keeps the plain fields for comparison; the history entries are copied into
    // lists as strings because the copy only holds history pointers, which Restart frees.
    const FILER_INST_DATA before = filer_inst_data;
    std::vector<std::pair<HIST * FILER_HISTS::*, std::vector<std::string>>> lists;
    for (auto m : {&FILER_HISTS::hstFileSpec, &FILER_HISTS::hstRename, &FILER_HISTS::hstCopyFile,
                   &FILER_HISTS::hstCopyPath, &FILER_HISTS::hstMoveFile, &FILER_HISTS::hstMovePath,
                   &FILER_HISTS::hstPaths})
        lists.emplace_back(m, Entries(filer_inst_data.hists.*m));

    // Drops all state held in memory, so everything checked next comes from the file.
    Restart();
    ASSERT_EQ(Load(), "");
    const FILER_INST_DATA& a = filer_inst_data;
    EXPECT_EQ(a.cfg.iSortType, before.cfg.iSortType);
    EXPECT_EQ(a.cfg.iSortOrder, before.cfg.iSortOrder);
    EXPECT_EQ(a.cfg.iNumCols, before.cfg.iNumCols);
    EXPECT_EQ(a.cfg.iChosenCols, before.cfg.iChosenCols);
    EXPECT_EQ(a.cfg.iInfoMode, before.cfg.iInfoMode);
    EXPECT_EQ(a.cfg.flDisplay, before.cfg.flDisplay);
    EXPECT_EQ(a.cfg.flChosenDisplay, before.cfg.flChosenDisplay);
    EXPECT_EQ(a.cfg.fInverted, 1);
    EXPECT_EQ(a.cfg.fInfoHelp, 0);
    EXPECT_EQ(a.cfg.fExtendedInfo, 1);
    EXPECT_EQ(a.cfg.fTwelveHour, 1);
    EXPECT_EQ(a.cfg.fDayFirst, 1);
    EXPECT_EQ(a.cfg.fSaveOnExit, 1);
    EXPECT_EQ(a.cfg.flOS2EditorFlags, 3);
    EXPECT_STREQ(a.cfg.szOS2Editor, "/usr/bin/vi");
    EXPECT_EQ(std::string(a.cfg.szDOSEditor), std::string(260, 'n'));
    for (int i = 0; i < NUM_COLORS; ++i) {
        EXPECT_EQ(a.colors[i], saved[i]) << i;
        // colors_attr is checked as well: a load puts the colours into the viewer's array too.
        EXPECT_EQ(colors_attr[i], saved[i]) << i;
    }
    for (const auto& [member, entries] : lists) {
        EXPECT_EQ(Entries(filer_inst_data.hists.*member), entries);
        // 45 texts were added to each of the six lists but only 40 are kept.
        EXPECT_EQ(entries.size(), member == &FILER_HISTS::hstFileSpec ? 2u : 40u);
    }
    // The viewer's part: saving again gives the same bytes, and they hold what was loaded.
    ASSERT_EQ(Save(), "");
    const std::string second = ReadFile(cfg);
    // Equal bytes show that a load followed by a save reproduces the file exactly.
    EXPECT_EQ(second, first);
    const Decoded dec = Decode(second);
    EXPECT_TRUE(dec.complete);
    // These are the values of the hand-written file, so they survived a save and a reload.
    EXPECT_EQ(
        dec.viewerInts,
        (std::map<int, int>{{0x2001, 8}, {0x2002, 321}, {0x2008, 1}, {0x2009, 1}, {0x200A, 3}, {0x200B, 1}}));
    EXPECT_EQ(dec.hists.at(0x2003), (std::vector<std::string>{"Needle", "needle"}));
    EXPECT_EQ(dec.hists.at(0x2006), (std::vector<std::string>{"42", "1000"}));
    EXPECT_EQ(dec.hists.at(0x2007), (std::vector<std::string>{"/tmp/marked.txt"}));
}

TEST_F(ConfigTest, SaveWritesTheRecordsInTheirFixedOrder) {
    ASSERT_EQ(Save(), "");
    // The record codes as the default save writes them, ending with the end record.
    const std::vector<int> order = {275, 273, 276, 274, 266, 260, 267, 265, 277, 270, 271, 272, 264,
                                    263, 278, 279, 262, 280, 261, 259, 258, 268, 269, 256, 257, -2};
    EXPECT_EQ(Decode(ReadFile(cfg)).codes, order);
}

// One file that loads, what the loader says, and what must hold afterwards.
struct LoadCase {
    const char* name;
    std::string bytes;
    // The message LoadConfig returns; stderrText is the exact text it writes to the standard error
    // stream.
    const char* message;   // "" for none
    const char* stderrText;
    std::function<void()> check;
};

TEST_F(ConfigTest, BrokenAndHostileFilesGiveTheirMessageAndLeaveSoundValues) {
    const FILER_INST_DATA& d = filer_inst_data;
    auto colorsAre = [&](std::vector<int> want) {
        for (int i = 0; i < NUM_COLORS; ++i) {
            EXPECT_EQ(d.colors[i], want[i]) << i;
            EXPECT_EQ(colors_attr[i], want[i]) << i;
        }
    };
    const std::vector<int> def(kColors, kColors + NUM_COLORS);
    // A history claiming 0x7FFFFFFF texts with none following: the load must be reported corrupt
    // and leave the list empty.
    auto hugeHist = Bytes{}.I({CFG_MAGIC, CFG_HST_PATHS, 260, HIST_NOCASE, 40, 0x7FFFFFFF}).b;
    // A valid slot count of 40, but the first text claims 0x7FFFFFF0 bytes while only three
    // follow.
    auto longText = Bytes{}.I({CFG_MAGIC, CFG_HST_PATHS, 260, HIST_NOCASE, 1, 40, 0x7FFFFFF0}).b + "abc";
    const LoadCase cases[] = {
        {"magic and end only", Bytes{}.I({CFG_MAGIC, CFG_END}).b, "", "",
         [&] {
             // The defaults stay: four columns and the built-in colours.
             EXPECT_EQ(d.cfg.iNumCols, 4);
             colorsAre(def);
         }},
        {"empty file", "", kBadFormat, "", [] {}},
        {"three bytes", "\xBE\xBA\0", kBadFormat, "", [] {}},
        {"wrong magic", Bytes{}.I({47807, CFG_END}).b, kBadFormat, "", [] {}},
        {"no end record", Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS, 2}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iNumCols, 2); }},
        {"value cut short", Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS}).b + "\x02", kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iNumCols, 4); }},
        {"unknown code 300", Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS, 3, 300, 0, CFG_END}).b, kCorrupt,
         "Encounted bad CFG_TYPE: 0x12C or 300 (F)\n", [&] { EXPECT_EQ(d.cfg.iNumCols, 3); }},
        {"negative unknown code", Bytes{}.I({CFG_MAGIC, -5, CFG_END}).b, kCorrupt,
         "Encounted bad CFG_TYPE: 0xFFFFFFFB or -5 (F)\n", [] {}},
        {"records in any order, the last wins",
         Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS, 2, CFG_SORT_TYPE, SORT_EXT, CFG_NUM_COLS, 3, CFG_END}).b, "", "",
         [&] {
             // The later CFG_NUM_COLS record wins, and a record between them is still applied.
             EXPECT_EQ(d.cfg.iNumCols, 3);
             EXPECT_EQ(d.cfg.iSortType, SORT_EXT);
         }},
        {"three colours", Bytes{}.I({CFG_MAGIC, CFG_COLORS, 3, 1, 2, 3, CFG_END}).b, "", "",
         [&] {
             // Three colours replace the first three; the remaining slots keep their defaults.
             colorsAre({1, 2, 3, 7, 31, 15, 30});
         }},
        {"eight colours", Bytes{}.I({CFG_MAGIC, CFG_COLORS, 8, 1, 2, 3, 4, 5, 6, 7, 8, CFG_END}).b, kCorrupt,
         "", [&] { colorsAre(def); }},
        {"negative colour count", Bytes{}.I({CFG_MAGIC, CFG_COLORS, -1, CFG_END}).b, kCorrupt, "",
         [&] { colorsAre(def); }},
        {"colour beyond one byte", Bytes{}.I({CFG_MAGIC, CFG_COLORS, 2, 0x1F, 0x1FF, CFG_END}).b, kCorrupt,
         "",
         [&] {
             // The first colour is applied before the out-of-range one stops the load; the rest
             // keep their defaults (71, 12, 7, 31, 15, 30).
             colorsAre({0x1F, 71, 12, 7, 31, 15, 30});
         }},
        {"editor count 0 keeps the name", Bytes{}.I({CFG_MAGIC, CFG_OS2_EDITOR, 0, CFG_END}).b, "", "",
         [&] { EXPECT_STREQ(d.cfg.szOS2Editor, "epm.exe"); }},
        {"editor name of 260 bytes",
         Bytes{}.I({CFG_MAGIC, CFG_OS2_EDITOR}).S(std::string(260, 'e')).I({CFG_END}).b, "", "",
         [&] { EXPECT_EQ(std::string(d.cfg.szOS2Editor), std::string(260, 'e')); }},
        {"editor name of 300 bytes",
         Bytes{}.I({CFG_MAGIC, CFG_DOS_EDITOR}).S(std::string(300, 'z')).I({CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_STREQ(d.cfg.szDOSEditor, "ted.exe"); }},
        {"editor name of 2^31-1 bytes", Bytes{}.I({CFG_MAGIC, CFG_OS2_EDITOR, 0x7FFFFFFF}).b, kCorrupt, "",
         [&] { EXPECT_STREQ(d.cfg.szOS2Editor, "epm.exe"); }},
        {"sort type 5", Bytes{}.I({CFG_MAGIC, CFG_SORT_TYPE, 5, CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iSortType, SORT_NAME); }},
        {"sort order 97", Bytes{}.I({CFG_MAGIC, CFG_SORT_ORDER, 97, CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iSortOrder, SORT_ASCEND); }},
        {"column count 0", Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS, 0, CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iNumCols, 4); }},
        {"column count 2^31-1", Bytes{}.I({CFG_MAGIC, CFG_CHOSEN_COLS, 0x7FFFFFFF, CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iChosenCols, 4); }},
        {"info mode -1", Bytes{}.I({CFG_MAGIC, CFG_INFO_MODE, -1, CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.iInfoMode, 0); }},
        {"display flags beyond the known ones", Bytes{}.I({CFG_MAGIC, CFG_DISPLAY, 0x800, CFG_END}).b,
         kCorrupt, "", [&] { EXPECT_EQ(d.cfg.flDisplay, 0); }},
        {"editor type 4", Bytes{}.I({CFG_MAGIC, CFG_EDITOR_TYPE, 4, CFG_END}).b, kCorrupt, "",
         [&] { EXPECT_EQ(d.cfg.flOS2EditorFlags, EDITOR_SAME_SCREEN); }},   // the default stays
        {"a flag of 7 is on", Bytes{}.I({CFG_MAGIC, CFG_DAY_FIRST, 7, CFG_INFO_HELP, 0, CFG_END}).b, "", "",
         [&] {
             // Any non-zero value turns a flag on and is stored as 1; zero turns it off.
             EXPECT_EQ(d.cfg.fDayFirst, 1);
             EXPECT_EQ(d.cfg.fInfoHelp, 0);
         }},
        {"history with a huge count", hugeHist, kCorrupt, "", [&] { EXPECT_EQ(d.hists.hstPaths->next, 0); }},
        {"history text of 2^31 bytes", longText, kCorrupt, "", [&] { EXPECT_EQ(d.hists.hstPaths->next, 0); }},
        {"viewer section with an unknown type",
         Bytes{}.I({CFG_MAGIC, CFG_VIEWER, 0x2001, 2, 0x1234, 0, -1, CFG_END}).b, kCorrupt, "", [] {}},
        {"viewer section without its end", Bytes{}.I({CFG_MAGIC, CFG_VIEWER, 0x2001, 2}).b, kCorrupt, "",
         [] {}},
        {"viewer section with a bad history",
         Bytes{}.I({CFG_MAGIC, CFG_VIEWER, 0x2003, 9999, HIST_TEXT, 0, 0, -1, CFG_END}).b, kCorrupt, "",
         [] {}},
    };
    // Restart before each case so values from an earlier case cannot leak into the next.
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        WriteFile(cfg, c.bytes);
        std::string err;
        EXPECT_EQ(Load(&err), c.message);
        EXPECT_EQ(err, c.stderrText);
        c.check();
    }
}

TEST_F(ConfigTest, ViewerWidthsOutsideTheirRangeAreMadeSound) {
    // Widths are brought into 1 to 1000: 0 and -5 become 1, 1000000 becomes 1000, and 80 is kept.
    const struct { int width, kept; } cases[] = {{0, 1}, {1000000, 1000}, {-5, 1}, {80, 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Restart();
        WriteFile(cfg, Bytes{}.I({CFG_MAGIC, CFG_VIEWER, 0x2002, c.width, -1, CFG_END}).b);
        // Correcting a width is silent: no message.
        EXPECT_EQ(Load(), "");
        EXPECT_EQ(ViewerInts().at(0x2002), c.kept);
    }
}

TEST_F(ConfigTest, ThingsThatAreNotAFileAreNotFound) {
    EXPECT_EQ(Load(), kLocate);   // nothing there
    // A directory named yew.cfg counts as no file at all.
    ASSERT_EQ(mkdir(cfg.c_str(), 0755), 0);
    EXPECT_EQ(Load(), kLocate);
    ASSERT_EQ(rmdir(cfg.c_str()), 0);
    ASSERT_EQ(mkfifo(cfg.c_str(), 0644), 0);   // a pipe without a writer must not hang the start
    EXPECT_EQ(Load(), kLocate);
}

// On Linux two spellings are two names: every history of the file manager keeps both.
TEST_F(ConfigTest, HistoriesOfPathsNamesAndSpecificationsCompareExactly) {
    const FILER_INST_DATA& d = filer_inst_data;
    for (HIST* h : {d.hists.hstFileSpec, d.hists.hstRename, d.hists.hstCopyFile, d.hists.hstCopyPath,
                    d.hists.hstMoveFile, d.hists.hstMovePath, d.hists.hstPaths}) {
        hist_add(h, "/tmp/Case");
        hist_add(h, "/tmp/case");
        // Both spellings stay as two entries: no history of the file manager folds case.
        EXPECT_EQ(h->next, 2);
        EXPECT_STREQ(h->entries[0], "/tmp/Case");
        EXPECT_STREQ(h->entries[1], "/tmp/case");
    }
}

// YEW_CONFIG wins when non-empty; otherwise an absolute XDG_CONFIG_HOME gives <xdg>/yew/yew.cfg,
// then HOME gives <home>/.config/yew/yew.cfg, and with none of them the path is empty.
TEST(ConfigPathTest, TheUsersFileComesFromTheEnvironment) {
    const struct {
        const char *yewConfig, *xdg, *home;
        std::string want;
    } cases[] = {
        {"/my/settings", "/xdg", "/home/u", "/my/settings"},
        {nullptr, "/xdg", "/home/u", "/xdg/yew/yew.cfg"},
        {"", "/xdg", "/home/u", "/xdg/yew/yew.cfg"},
        {nullptr, "relative/xdg", "/home/u", "/home/u/.config/yew/yew.cfg"},   // not absolute: ignored
        {nullptr, "", "/home/u", "/home/u/.config/yew/yew.cfg"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/yew/yew.cfg"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(UserConfigPath(c.yewConfig, c.xdg, c.home), c.want);
    }
}

// Neither the program's name nor the current directory has a say; the first save makes the
// folders, for the owner only, and writes the file whole.
TEST_F(ConfigTest, TheUsersFileIsUnderXdgConfigHomeAndItsFolderIsMadeAtTheFirstSave) {
    // Drops the test directory so the path is worked out from the environment.
    ConfigUseDirectory(nullptr);
    EnvGuard noChosen("YEW_CONFIG", nullptr);
    EnvGuard xdg("XDG_CONFIG_HOME", (tmp / "xdg").c_str());
    const std::string want = tmp / "xdg/yew/yew.cfg";
    EXPECT_EQ(ConfigFileName("/somewhere/else/yew"), want);
    CwdGuard cwd;
    ASSERT_EQ(chdir(tmp.path.c_str()), 0);
    // Even with the current directory changed, a relative program path has no effect.
    EXPECT_EQ(ConfigFileName("./yew"), want);
    ASSERT_EQ(Save(), "");
    struct stat st;
    ASSERT_EQ(stat((tmp / "xdg/yew").c_str(), &st), 0);
    // The folder made by the save is for the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(Decode(ReadFile(want)).complete);
    // Only the file is left, so no temporary file remains after the save.
    EXPECT_EQ(DirNames(tmp / "xdg/yew"), std::vector<std::string>{"yew.cfg"});
    Restart();
    EXPECT_EQ(Load(), "");
    // $YEW_CONFIG names the file itself; its folder is not made.
    EnvGuard chosen("YEW_CONFIG", (tmp / "none/my.cfg").c_str());
    EXPECT_EQ(ConfigFileName("yew"), tmp / "none/my.cfg");
    // The folder of a file named by YEW_CONFIG is not made, so the save cannot create the file.
    EXPECT_EQ(Save(), kCreate);
    EXPECT_NE(access((tmp / "none").c_str(), F_OK), 0);
}

TEST_F(ConfigTest, ASaveThatCannotCreateItsFileSaysSo) {
    // A directory that does not exist cannot take the file.
    ConfigUseDirectory((tmp / "missing").c_str());
    EXPECT_EQ(Save(), kCreate);
    // A directory where the file should be is left as it is.
    ConfigUseDirectory(tmp.path.c_str());
    ASSERT_EQ(mkdir(cfg.c_str(), 0755), 0);
    // A directory in the file's place is neither replaced nor written into.
    EXPECT_EQ(Save(), kCreate);
    EXPECT_EQ(DirNames(tmp.path), std::vector<std::string>{"yew.cfg"});
    EXPECT_TRUE(DirNames(cfg).empty());
}

// A folder that takes no new file (the user may not write it): a file the user may write is
// saved in place, whole; without a file there is nothing to write in place.
TEST_F(ConfigTest, AFolderThatTakesNoNewFileIsSavedInPlace) {
    WriteFile(cfg, Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS, 2, CFG_END}).b);
    // Stands for a folder that takes no new file; it is reset to 0 right after the save so later
    // saves are unaffected.
    FaultTempCreate(EACCES);
    filer_inst_data.cfg.iNumCols = 7;
    const std::string msg = Save();
    FaultTempCreate(0);
    EXPECT_EQ(msg, "");
    const Decoded d = Decode(ReadFile(cfg));
    EXPECT_TRUE(d.complete);
    // The new value reached the existing file, written in place.
    EXPECT_EQ(d.ints.at(CFG_NUM_COLS), 7);
    EXPECT_EQ(DirNames(tmp.path), std::vector<std::string>{"yew.cfg"});

    ASSERT_EQ(unlink(cfg.c_str()), 0);
    FaultTempCreate(EACCES);
    // Without a file to write in place, the save fails with the create message and nothing is
    // made.
    EXPECT_EQ(Save(), kCreate);
    FaultTempCreate(0);
    EXPECT_TRUE(DirNames(tmp.path).empty());
}

TEST_F(ConfigTest, AFailedWriteLeavesTheOldFileWhole) {
    WriteFile(cfg, Bytes{}.I({CFG_MAGIC, CFG_NUM_COLS, 2, CFG_END}).b);
    const std::string old = ReadFile(cfg);
    // Beyond one buffer: the save writes whole buffers on the way and the rest at the end.
    FILER_INST_DATA& d = filer_inst_data;
    for (HIST* h : {d.hists.hstRename, d.hists.hstCopyFile, d.hists.hstCopyPath, d.hists.hstMoveFile,
                    d.hists.hstMovePath, d.hists.hstPaths})
        for (int i = 0; i < 45; ++i) hist_add(h, (std::to_string(i) + std::string(250, 'p')).c_str());

    // A file size limit stands for a full disk: the first buffer, or a later one, is written short.
    for (rlim_t limit : {rlim_t(1000), rlim_t(CFG_BUF_LEN + 100)}) {
        SCOPED_TRACE(limit);
        rlimit saved{}, small{limit, limit};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit is lowered; keeping the hard limit lets the old soft limit be
        // restored without privilege.
        small.rlim_max = saved.rlim_max;
        // Ignoring SIGXFSZ turns an oversized write into a write error instead of ending the test
        // process.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const std::string msg = Save();
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(msg, kWriteError);
        // The old file is untouched and no partial temporary file is left beside it.
        EXPECT_TRUE(ReadFile(cfg) == old);
        EXPECT_EQ(DirNames(tmp.path), std::vector<std::string>{"yew.cfg"});
    }
}

TEST_F(ConfigTest, SaveKeepsTheFilesModeAndFollowsALink) {
    TempDir elsewhere;
    const std::string real = elsewhere / "my.cfg";
    WriteFile(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    // yew.cfg is a link to a 0600 file in another directory.
    ASSERT_EQ(symlink(real.c_str(), cfg.c_str()), 0);
    ASSERT_EQ(Save(), "");
    struct stat st;
    ASSERT_EQ(lstat(cfg.c_str(), &st), 0);
    // The link itself is still in place, not replaced by a plain file.
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    // The target keeps its 0600 mode and holds the complete new contents.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(Decode(ReadFile(real)).complete);
}

// Only a plain file is ever replaced: a device or a named pipe named as YEW.CFG (or reached
// through a link) counts as missing when loading, never blocks, and is left as it is.
TEST_F(ConfigTest, ADeviceOrAPipeIsNeverReplaced) {
    const std::string real = tmp / "real";
    const struct {
        const char* what;
        std::function<int()> make;
        mode_t kind;
    } cases[] = {
        {"named pipe", [&] { return mkfifo(cfg.c_str(), 0644); }, S_IFIFO},
        {"link to a named pipe",
         [&] { return mkfifo(real.c_str(), 0644) || symlink(real.c_str(), cfg.c_str()); }, S_IFIFO},
        {"character device", [&] { return mknod(cfg.c_str(), S_IFCHR | 0644, makedev(1, 5)); }, S_IFCHR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink(cfg.c_str());
        unlink(real.c_str());
        // Making a character device needs privilege; only an EPERM refusal skips a case.
        if (c.make() != 0) {
            EXPECT_EQ(errno, EPERM) << "only a device may be refused (not root)";
            continue;
        }
        // A pipe or device counts as no file, and loading from it does not block.
        EXPECT_EQ(Load(), kLocate);
        hist_add(filer_inst_data.hists.hstPaths, "/var/log");
        // The save refuses to replace it, even with a history entry to write.
        EXPECT_EQ(Save(), kCreate);
        struct stat st;
        ASSERT_EQ(stat(cfg.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind);
        // Size 0: nothing was written to it.
        EXPECT_EQ(st.st_size, 0);
        // No temporary file is left in the directory.
        for (const std::string& name : DirNames(tmp.path))
            EXPECT_TRUE(name == "yew.cfg" || name == "real") << name;
    }
}

// YEW_CONFIG naming the null device keeps nothing: no message, no system defaults, nothing
// written and no settings files beside it. An empty YEW_CONFIG counts as unset.
TEST_F(ConfigTest, YewConfigOnTheNullDeviceKeepsNothingAndEmptyIsUnset) {
    // Drops the test directory so YEW_CONFIG and XDG_CONFIG_HOME decide the path.
    ConfigUseDirectory(nullptr);
    EnvGuard xdg("XDG_CONFIG_HOME", (tmp / "xdg").c_str());
    // A null device of the test's own: the system's /dev/null is never at stake.
    const std::string null = tmp / "null";
    // The test skips when it may not make its own null device.
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "mknod needs root";
    {
        EnvGuard chosen("YEW_CONFIG", null.c_str());
        Restart();
        // Reading the null device gives no message, not the missing-file one.
        EXPECT_EQ(Load(), "");
        hist_add(filer_inst_data.hists.hstPaths, "/var/log");
        filer_inst_data.cfg.iNumCols = 2;
        // Saving to it succeeds silently, with changed values and a history entry to write.
        EXPECT_EQ(Save(), "");
        struct stat st;
        ASSERT_EQ(stat(null.c_str(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    // Only the device is in the directory: no xdg folder and no settings file was made.
    EXPECT_EQ(DirNames(tmp.path), std::vector<std::string>{"null"});

    // An empty YEW_CONFIG is treated as unset, so the save goes under XDG_CONFIG_HOME.
    EnvGuard empty("YEW_CONFIG", "");
    EXPECT_EQ(Save(), "");
    EXPECT_TRUE(Decode(ReadFile(tmp / "xdg/yew/yew.cfg")).complete);
}

// Two copies running at once: the one that saves last keeps the entries the other one saved
// meanwhile, its own new ones first, the viewer's histories as well as the file manager's.
TEST_F(ConfigTest, ASaveMergesTheHistoriesAnotherCopySavedMeanwhile) {
    WriteFile(cfg, Bytes{}
                       .I({CFG_MAGIC})
                       .H(CFG_HST_PATHS, 260, HIST_NOCASE, {"/b", "/a"})
                       .I({CFG_VIEWER})
                       .H(0x2003, 40, HIST_TEXT, {"needle"})
                       .I({-1, CFG_END})
                       .b);
    // This copy now holds /b and /a in its path history and "needle" in the viewer's search
    // history.
    ASSERT_EQ(Load(), "");
    // The other copy adds /var/log and a search text, and saves.
    WriteFile(cfg, Bytes{}
                       .I({CFG_MAGIC})
                       .H(CFG_HST_PATHS, 260, HIST_NOCASE, {"/b", "/a", "/var/log"})
                       .I({CFG_VIEWER})
                       .H(0x2003, 40, HIST_TEXT, {"needle", "theirs"})
                       .I({-1, CFG_END})
                       .b);
    hist_add(filer_inst_data.hists.hstPaths, "/mine");
    hist_add(filer_inst_data.hists.hstPaths, "/a");
    ASSERT_EQ(Save(), "");
    const Decoded d = Decode(ReadFile(cfg));
    ASSERT_TRUE(d.complete);
    // The other copy's /var/log is kept; this copy's additions, /mine and the re-added /a, come
    // after it.
    EXPECT_EQ(d.hists.at(CFG_HST_PATHS), (std::vector<std::string>{"/b", "/var/log", "/mine", "/a"}));
    // This copy added no search text, so the other copy's "theirs" is kept beside "needle".
    EXPECT_EQ(d.hists.at(0x2003), (std::vector<std::string>{"needle", "theirs"}));

    // The same under the lock: a copy in the middle of its save is waited for.
    Restart();
    ASSERT_EQ(Load(), "");
    hist_add(filer_inst_data.hists.hstPaths, "/later");
    int ready[2];
    // The pipe makes the parent save only once the child holds the lock.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child takes an exclusive flock on the directory; the expected result below holds
        // only if the parent's save waits for that lock.
        const int fd = open(tmp.path.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        (void)!write(ready[1], "x", 1);
        // Holds the lock for 0.3 seconds before writing, so a save that did not wait would miss
        // /other.
        usleep(300000);
        WriteFile(cfg, Bytes{}.I({CFG_MAGIC}).H(CFG_HST_PATHS, 260, HIST_NOCASE, {"/other"}).I({CFG_END}).b);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(Save(), "");
    int status = 0;
    waitpid(child, &status, 0);
    // Zero means the child got the lock and wrote its file.
    EXPECT_EQ(status, 0);
    close(ready[0]);
    close(ready[1]);
    // The child's /other is merged in ahead of this copy's own new /later.
    EXPECT_EQ(Decode(ReadFile(cfg)).hists.at(CFG_HST_PATHS),
              (std::vector<std::string>{"/b", "/var/log", "/mine", "/a", "/other", "/later"}));
}

// The whole program: messages on the standard error stream at start, a key to go on, the save at the end.
class ConfigStartTest : public ::testing::Test {
protected:
    // tmp is the directory the program is started on; cfgDir holds the settings files through
    // runConfigDir.
    TempDir tmp, cfgDir;
    void SetUp() override { runConfigDir = cfgDir.path; }
    void TearDown() override { runConfigDir.clear(); }
    std::string Run(const std::string& keys) {
        // CwdGuard keeps the current directory of the test process through the run.
        CwdGuard cwd;
        ::testing::internal::CaptureStderr();
        RunYew({tmp.path}, keys);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(ConfigStartTest, MessagesWaitForAKeyAndTheSaveFollowsAtTheEnd) {
    const struct {
        const char* name;
        // When "-", any file from an earlier case is removed and none is written.
        std::string bytes;   // "-" for no file
        std::string err;
    } cases[] = {
        {"no file", "-", std::string(kLocate) + "Press any key to continue...\n"},
        {"bad format", "junk", std::string(kBadFormat) + "Press any key to continue...\n"},
        {"unknown code", Bytes{}.I({CFG_MAGIC, 300}).b,
         "Encounted bad CFG_TYPE: 0x12C or 300 (F)\n" + std::string(kCorrupt) +
             "Press any key to continue...\n"},
        {"good file", Bytes{}.I({CFG_MAGIC, CFG_END}).b, ""},
    };
    const std::string cfg = cfgDir / "yew.cfg";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(cfg.c_str());
        if (c.bytes != "-") WriteFile(cfg, c.bytes);
        // The first key answers the message (an extended key is read whole); ESC then ends the program.
        const std::string keys = c.err.empty() ? "\x1b" : Ext(SC_F1) + "\x1b";
        EXPECT_EQ(Run(keys), c.err);
        // The save at the end happens after every start, even after a message, and writes a
        // complete file.
        const Decoded saved = Decode(ReadFile(cfg));
        EXPECT_TRUE(saved.complete);
        // The saved file-spec history holds the default "*".
        EXPECT_EQ(saved.hists.at(CFG_HST_FILESPEC), std::vector<std::string>{"*"});
    }
}

// A line of the settings file that cannot be read is shown with the start-up messages, once: the
// save at the end keeps it as a comment.
TEST_F(ConfigStartTest, ABadSettingsLineIsReportedOnce) {
    WriteFile(cfgDir / "yew.cfg", Bytes{}.I({CFG_MAGIC, CFG_END}).b);
    WriteFile(cfgDir / "yew.conf", "no setting here\n");
    // The file's path and line number lead the message, and one key answers it.
    EXPECT_EQ(Run(Ext(SC_F1) + "\x1b"),
              cfgDir / "yew.conf" +
                  ", line 1: not understood: no setting here\nPress any key to continue...\n");
    // The unreadable line is kept as a comment.
    EXPECT_EQ(ReadFile(cfgDir / "yew.conf"), "# no setting here\n");
    // The second run finds only a comment and shows no message.
    EXPECT_EQ(Run("\x1b"), "");
}

}   // namespace
