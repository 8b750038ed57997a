// Screen tests of compressed files in the viewer: every command shows the same screen over a
// compressed file as over its plain text, in each format; piped compressed input; `z`; damage.
#include <fstream>
#include <sstream>

#include "view_harness.h"
#include "lister/zsource.h"
#include "zfixtures.h"

namespace {

using namespace viewtest;

const std::string kEsc = Esc();

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ViewCompressedTest : public ViewTest {
protected:
    // The screen without the top line's count, name and time (the count of compressed text is
    // known from the start): the top line's line number, the text rows and the bottom line.
    static std::string Screen(bool top_line = true) {
        std::string s = top_line ? Row(0, 0, 16) + "\n" : "";
        for (unsigned r = 1; r < ROWS; r++) s += Row(r) + "\n";
        return s;
    }
};

TEST_F(ViewCompressedTest, CommandsShowWhatTheyShowOverThePlainText) {
    using namespace zfix;
    ZSource::SetLimitsForTest(64 << 10, 32 << 10, nullptr);   // several restart points and a spill
    const std::string plain = Text(400 << 10, 11);
    const std::string third1 = plain.substr(0, 100 << 10), rest = plain.substr(100 << 10);
    const struct {
        const char* name;
        std::string bytes;
    } forms[] = {
        {"gzip members", Gzip(third1) + Gzip(rest)},
        {"xz blocks", Xz(plain, 48 << 10)},
        {"xz one block", Xz(plain)},
        {"zstd frames", Zstd(third1) + Zstd(rest)},
        {"bzip2", Bzip2(plain)},
    };
    const std::string end = Ext(SC_END), home = Ext(SC_HOME), pgdn = Ext(SC_PGDN), f3 = Ext(SC_F3);
    const struct {
        const char* what;
        std::string keys;
        bool writes;            // writes out.txt with ALT-w
        bool top_line = true;   // the line number on the top line (the byte layouts show it
                                // where the lines are counted, as they are in compressed text)
    } scripts[] = {
        {"End", end, false},
        {"End, then Home", end + home, false},
        {"Goto", "g1234\r", false},
        {"search forwards twice", "s9000:\r" + f3, false},
        {"search backwards from the end", end + "?2000:\r", false},
        {"regular expression", "r^77[0-9]*:.*delta\r", false},
        {"hex, then far down", "h" + end + Ext(SC_PGUP), false, false},
        {"dump", "d" + pgdn + pgdn, false},
        {"wrap, then End", "w" + end, false},
        {"filter", "&^7[0-9]*:\r", false},
        {"filter, then End", "&delta\r" + end, false},
        {"bookmark", "g3000\r" + Ext(SC_ALT_1) + home + "1", false},
        {"marks written out",
         "g500\r" + Ext(SC_ALT_M) + pgdn + pgdn + Ext(SC_ALT_B) + Ext(SC_ALT_W) + "out.txt\r", true},
    };
    const std::string plain_path = File(plain, "plain.txt");
    for (const auto& form : forms) {
        const std::string z_path = File(form.bytes, "packed.z");
        for (const auto& s : scripts) {
            SCOPED_TRACE(std::string(form.name) + ": " + s.what);
            ::unlink((dir + "/out.txt").c_str());
            chdir(dir.c_str());
            // Each script runs until the view waits for the next key (a key waiting while a
            // search runs would stop it).
            RunUntilKeysRunOut(s.keys, [&] { (void)ViewFile(plain_path.c_str(), 0); });
            const std::string want = Screen(s.top_line);
            const std::string want_out = s.writes ? Slurp(dir + "/out.txt") : "";
            ::unlink((dir + "/out.txt").c_str());
            RunUntilKeysRunOut(s.keys, [&] { (void)ViewFile(z_path.c_str(), 0); });
            EXPECT_EQ(Screen(s.top_line), want);
            if (s.writes) {
                EXPECT_FALSE(want_out.empty());
                EXPECT_EQ(Slurp(dir + "/out.txt"), want_out);
            }
        }
    }
    ZSource::SetLimitsForTest(0, 0, nullptr);
    chdir("/");
}

TEST_F(ViewCompressedTest, ZShowsTheCompressedBytesAndBack) {
    const std::string lines = NumberedLines(5000);
    const std::string path = File(zfix::Gzip(lines), "lines.gz");
    EXPECT_EQ(View(path, "z" + kEsc), 0);
    EXPECT_EQ(Char(1, 0), 0x1F);   // the gzip magic number
    EXPECT_EQ(Char(1, 1), 0x8B);
    EXPECT_EQ(Message(), "Compressed bytes (z: the text)");
    EXPECT_EQ(View(path, Ext(SC_END) + "z" + "z" + Ext(SC_END) + kEsc), 0);
    EXPECT_EQ(Trimmed(23), "line 5000");
    EXPECT_EQ(Message(), "End of File");
    EXPECT_EQ(View(File(lines), "z" + kEsc), 0);
    EXPECT_EQ(Message(), "Not a compressed file");
    EXPECT_EQ(View(path, "t" + kEsc), 0);   // a compressed file does not grow at its end
    EXPECT_EQ(Message(), "A compressed file cannot be followed");
}

TEST_F(ViewCompressedTest, PipedQuickAndDamaged) {
    const std::string lines = NumberedLines(5000);
    const std::string packed = zfix::Xz(lines);
    // Piped input: read whole, found compressed, viewed as its text.
    int fd = open(File(packed, "piped.xz").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    dup2(fd, 0);
    close(fd);
    KeyScriptSet(Ext(SC_END) + kEsc);
    EXPECT_EQ(ViewFile(nullptr, 0), 0);
    KeyScriptClear();
    EXPECT_EQ(Trimmed(0, 51), "<STDIN>");
    EXPECT_EQ(Trimmed(23), "line 5000");
    // The quick view: the top of the text.
    VIDCLEARSCREEN(COLOR_DEFAULT);
    EXPECT_EQ(ViewQuick(File(zfix::Zstd(lines), "quick.zst").c_str(), 0, 40, 2, 79, 10), 0);
    EXPECT_EQ(Trimmed(2, 40), "line 1");
    EXPECT_EQ(Trimmed(10, 40), "line 9");
    // Cut short: the text up to the cut, and where and why it ends.
    const std::string gz = zfix::Gzip(lines);
    const std::string cut = File(gz.substr(0, gz.size() / 2), "cut.gz");
    EXPECT_EQ(View(cut, kEsc), 0);
    EXPECT_NE(Message().find("ends early at byte"), std::string::npos) << Message();
    EXPECT_EQ(Trimmed(1), "line 1");
    EXPECT_EQ(View(cut, Ext(SC_END) + kEsc), 0);
    EXPECT_EQ(Trimmed(23).rfind("line ", 0), 0u);
    EXPECT_NE(Trimmed(23), "line 5000");
}

}   // namespace
