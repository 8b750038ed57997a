// Console key input: the key table's decoding of terminal input and the scripted key queue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keymap.h"
#include "cons32/console_keys.h"
#include "cons32/console_tone.h"
#include "cons32/textcells.h"

namespace {

struct DecodeCase {
    const char* name;
    std::string in;
    bool final;
    std::string out;    // PC bytes
    std::size_t used;   // 0: waits for more
};

std::string X(unsigned char scan) { return Ext(scan); }

TEST(KeyDecode, TerminalSequencesBecomePcBytes) {
    // Clears any sequences a terminal description loaded, since the
    // TerminalDescriptionAddsAndOverridesSequences test swaps the built-in Up sequence for shift
    // F1 until reset.
    KeyMapReset();
    // The code page 437 cases below depend on this mode, such as e acute becoming 0x82 and a typed
    // box corner becoming 0xDA.
    TextSetUtf8(false);   // YEW_CHARSET=cp437: typed characters become code page 437 bytes
    // Each call decodes one key from the front of the input, and the used count covers only that
    // key: "delete then key" consumes 4 of 5 bytes and leaves the x, and "ESC ESC" gives a bare
    // ESC for 1 byte because the second ESC starts a new sequence. An unknown CSI is consumed
    // whole with no output. Characters whose code page 437 byte would read as an extended-key
    // prefix, ESC or Enter are dropped, not passed on.
    const DecodeCase cases[] = {
        {"up", "\033[A", false, X(SC_UP), 3},
        {"up app mode", "\033OA", false, X(SC_UP), 3},
        {"home tmux", "\033[1~", false, X(SC_HOME), 4},
        {"home xterm", "\033[H", false, X(SC_HOME), 3},
        {"end tmux", "\033[4~", false, X(SC_END), 4},
        {"pgup", "\033[5~", false, X(SC_PGUP), 4},
        {"pgdn", "\033[6~", false, X(SC_PGDN), 4},
        {"insert", "\033[2~", false, X(SC_INSERT), 4},
        {"delete then key", "\033[3~x", false, X(SC_DELETE), 4},
        {"F1", "\033OP", false, X(SC_F1), 3},
        {"F1 linux", "\033[[A", false, X(SC_F1), 4},
        {"F10", "\033[21~", false, X(SC_F10), 5},
        {"shift F1", "\033[1;2P", false, X(SC_SHIFT_F1), 6},
        {"shift F3", "\033[1;2R", false, X(SC_SHIFT_F3), 6},
        {"shift F10", "\033[21;2~", false, X(SC_SHIFT_F10), 7},
        {"ctrl left", "\033[1;5D", false, X(SC_CTRL_LEFT), 6},
        {"ctrl right", "\033[1;5C", false, X(SC_CTRL_RIGHT), 6},
        {"alt x", "\033x", false, X(SC_ALT_X), 2},
        {"alt X", "\033X", false, X(SC_ALT_X), 2},
        {"alt q", "\033q", false, X(SC_ALT_Q), 2},
        {"alt m", "\033m", false, X(SC_ALT_M), 2},
        {"alt 1", "\0331", false, X(SC_ALT_1), 2},
        {"alt 0", "\0330", false, X(SC_ALT_0), 2},
        {"alt O after the delay", "\033O", true, X(SC_ALT_O), 2},
        {"lone ESC waits", "\033", false, "", 0},
        {"lone ESC after the delay", "\033", true, "\033", 1},
        {"ESC ESC", "\033\033[A", false, "\033", 1},
        {"partial CSI waits", "\033[1;", false, "", 0},
        {"alt [ after the delay: no PC form", "\033[", true, "", 2},
        {"unknown CSI dropped whole", "\033[1;3Ax", false, "", 6},
        {"alt with no PC form", "\033,", false, "", 2},
        {"enter", "\r", false, "\r", 1},
        {"backspace DEL", "\x7f", false, "\b", 1},
        {"backspace ^H", "\b", false, "\b", 1},
        {"tab", "\t", false, "\t", 1},
        {"ctrl a", "\x01", false, "\x01", 1},
        {"NUL dropped", std::string(1, '\0'), false, "", 1},
        {"letter", "a", false, "a", 1},
        {"e acute -> 0x82", "\xC3\xA9", false, "\x82", 2},
        {"box char typed", "\xE2\x94\x8C", false, "\xDA", 3},
        {"no CP437 form", "\xE2\x82\xAC", false, "", 3},
        {"alpha: would read as an extended-key prefix", "\xCE\xB1", false, "", 2},
        {"left arrow glyph: would read as ESC", "\xE2\x86\x90", false, "", 3},
        {"note glyph: would read as Enter", "\xE2\x99\xAA", false, "", 3},
        {"partial UTF-8 waits", "\xC3", false, "", 0},
        {"partial UTF-8 dropped at the end", "\xC3", true, "", 1},
        {"stray continuation byte", "\xA9", false, "", 1},
    };
    // The out string is fresh for each case, so it holds only what this one call appended.
    for (const DecodeCase& c : cases) {
        std::string out;
        // KeyDecode appends the PC bytes to out and returns how many input bytes it consumed, or 0
        // if a sequence is incomplete and final is false.
        std::size_t used = KeyDecode((const unsigned char*)c.in.data(), c.in.size(), c.final, out);
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
    // Turns UTF-8 back on. Each KeyDecode test also sets the mode itself rather than relying on
    // this.
    TextSetUtf8(true);
}

// In UTF-8 mode a complete character passes through as its own bytes. Lead byte 0xE0 must not be
// taken for an extended-key prefix here. C1 controls and overlong forms are consumed but give no
// key.
TEST(KeyDecode, TypedCharactersStayUtf8) {
    KeyMapReset();
    TextSetUtf8(true);
    const DecodeCase cases[] = {
        {"e acute", "\xC3\xA9x", false, "\xC3\xA9", 2},
        {"CJK", "\xE6\x97\xA5", false, "\xE6\x97\xA5", 3},
        {"emoji", "\xF0\x9F\x8E\x89", false, "\xF0\x9F\x8E\x89", 4},
        {"Thai: lead byte 0xE0", "\xE0\xB8\x81", false, "\xE0\xB8\x81", 3},
        {"partial waits", "\xE6\x97", false, "", 0},
        {"partial dropped at the end", "\xE6\x97", true, "", 1},
        {"C1 control has no key", "\xC2\x85", false, "", 2},
        {"overlong form has no key", "\xE0\x80\xAF", false, "", 3},
        {"stray continuation byte", "\xA9", false, "", 1},
        {"plain letter", "a", false, "a", 1},
    };
    for (const DecodeCase& c : cases) {
        std::string out;
        std::size_t used = KeyDecode((const unsigned char*)c.in.data(), c.in.size(), c.final, out);
        EXPECT_EQ(used, c.used) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// The lookup maps a capability name to its sequence, and nullptr means the terminal has none. Here
// kf1 adds a new F1 sequence and kf13 takes over "\033OA" as shift F1, which leaves Up without
// that form.
TEST(KeyDecode, TerminalDescriptionAddsAndOverridesSequences) {
    KeyMapLoadTerminfo([](const char* cap) -> const char* {
        if (std::string(cap) == "kf1") return "\033[99~";
        if (std::string(cap) == "kf13") return "\033OA";   // overrides Up for this terminal
        if (std::string(cap) == "kbs") return "\b";
        return nullptr;
    });
    std::string out;
    // The added sequence is consumed whole, all 5 bytes.
    EXPECT_EQ(KeyDecode((const unsigned char*)"\033[99~", 5, false, out), 5u);
    EXPECT_EQ(out, X(SC_F1));
    out.clear();
    KeyDecode((const unsigned char*)"\033OA", 3, false, out);
    EXPECT_EQ(out, X(SC_SHIFT_F1));
    out.clear();
    KeyDecode((const unsigned char*)"\033OP", 3, false, out);   // built-in form still known
    EXPECT_EQ(out, X(SC_F1));
    // Reset drops every loaded sequence, so "\033OA" decodes as Up again.
    KeyMapReset();
    out.clear();
    KeyDecode((const unsigned char*)"\033OA", 3, false, out);
    EXPECT_EQ(out, X(SC_UP));
}

// Keys as values: each key once, of its kind; mouse reports in both of xterm's forms.
TEST(KeyDecode, KeysAsValuesAndMouseReports) {
    KeyMapReset();
    TextSetUtf8(true);
    // What a decode gives, one word a key: b27, x48 (scan code), c<bytes>, click/double/up/down@row,col.
    auto decode = [](const std::string& in, bool final, std::size_t* used) {
        std::vector<Key> keys;
        *used = KeyDecodeKeys((const unsigned char*)in.data(), in.size(), final, keys);
        std::string out;
        for (const Key& k : keys) {
            char word[40];
            switch (k.kind) {
                case Key::BYTE: std::snprintf(word, sizeof word, "b%d ", k.code); break;
                case Key::EXT: std::snprintf(word, sizeof word, "x%02X ", k.code); break;
                // Prints exactly len bytes of the character's text.
                case Key::CHAR: std::snprintf(word, sizeof word, "c%.*s ", int(k.len), k.text); break;
                case Key::MOUSE: {
                    // This table assumes that mouse.kind values 0 to 3 come in this order.
                    const char* kinds[] = {"click", "double", "up", "down"};
                    // Reports are 1-based but keys are 0-based. "\033[<0;12;5M" (column 12, row 5)
                    // becomes click@4,11.
                    std::snprintf(word, sizeof word, "%s@%d,%d ", kinds[k.mouse.kind], k.mouse.row,
                                  k.mouse.col);
                    break;
                }
                default: std::snprintf(word, sizeof word, "? "); break;
            }
            out += word;
        }
        return out;
    };
    // In the older form, the three bytes after "\033[M" are button, column and row, each plus 32.
    // For " !&", space gives button 0, '!' gives column 0 and '&' gives row 5, which is click@5,0.
    // '#' gives button 3, a release, and 'a' gives 65, a wheel-down. In SGR form, 81 is the
    // wheel-down value 65 plus 16 (Ctrl), and it still decodes as down.
    const struct {
        const char* name;
        std::string in;
        bool final;
        const char* keys;
        std::size_t used;
    } cases[] = {
        {"Thai character: one key, not an extended key", "\xE0\xB8\x81", false, "c\xE0\xB8\x81 ", 3},
        {"extended key", "\033[A", false, "x48 ", 3},
        {"Enter", "\r", false, "b13 ", 1},
        {"left press, SGR form", "\033[<0;12;5M", false, "click@4,11 ", 10},
        {"its release gives no key", "\033[<0;12;5m", false, "", 10},
        {"wheel up", "\033[<64;1;1M", false, "up@0,0 ", 10},
        {"wheel down", "\033[<65;80;25M", false, "down@24,79 ", 12},
        {"Ctrl with the wheel is the wheel", "\033[<81;3;4M", false, "down@3,2 ", 10},
        {"right button: no key", "\033[<2;3;4M", false, "", 9},
        {"motion: no key", "\033[<32;3;4M", false, "", 10},
        {"a report not complete waits", "\033[<0;12", false, "", 0},
        {"then a key after it", "\033[<0;3;4Mq", false, "click@3,2 ", 9},
        {"older form: press", "\033[M !&", false, "click@5,0 ", 6},
        {"older form: release", "\033[M#!&", false, "", 6},
        {"older form: wheel", "\033[Ma!!", false, "down@0,0 ", 6},
        {"ESC [ alone waits for more", "\033[", false, "", 0},
        {"ESC [ at the end is skipped", "\033[", true, "", 2},
    };
    for (const auto& c : cases) {
        // The used count is reset before every case so that a decode that fails to set it shows up
        // as 0.
        std::size_t used = 0;
        EXPECT_EQ(decode(c.in, c.final, &used), c.keys) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
    // Ends with UTF-8 off. The KeyDecode tests above set the mode themselves.
    TextSetUtf8(false);
}

// Each test runs on the headless back-end from a reset state. TearDown clears the script so that
// unread bytes cannot reach the next test.
class KeyScript : public ::testing::Test {
protected:
    void SetUp() override {
        VidUseBackend(VidHeadlessBackend());
        HeadlessReset();
    }
    void TearDown() override { KeyScriptClear(); }
};

TEST_F(KeyScript, DeliversBytesThenThrowsInsteadOfBlocking) {
    // Ext gives two bytes, so "a", Ext(SC_F1) and "\r" add up to the 4 bytes counted below.
    KeyScriptSet("a" + Ext(SC_F1));
    KeyScriptAppend("\r");
    EXPECT_TRUE(KeyScriptActive());
    EXPECT_EQ(KeyScriptRemaining(), 4u);
    EXPECT_TRUE(con_kbhit());
    EXPECT_EQ(con_getch(), 'a');
    // An extended key arrives in two reads, first 0 and then its scan code.
    EXPECT_EQ(con_getch(), 0);
    EXPECT_EQ(con_getch(), SC_F1);
    EXPECT_EQ(con_getch(), '\r');
    EXPECT_FALSE(con_kbhit());
    EXPECT_EQ(KeyScriptRemaining(), 0u);
    // An empty script throws instead of blocking for a real key.
    EXPECT_THROW(con_getch(), KeyScriptExhausted);
    // KeyScriptSet replaces the queue. The byte comes back as 0xE0, not as a negative char.
    KeyScriptSet("\xE0");   // bytes above 0x7F come back unsigned
    EXPECT_EQ(con_getch(), 0xE0);
}

// With the headless back-end and no script, kbhit and getch still never reach a terminal.
TEST_F(KeyScript, HeadlessWithoutScriptNeverWaitsForATerminal) {
    KeyScriptClear();
    EXPECT_FALSE(KeyScriptActive());
    EXPECT_FALSE(con_kbhit());
    EXPECT_THROW(con_getch(), KeyScriptExhausted);
}

TEST_F(KeyScript, TonesCountAsBellsOnTheHeadlessScreen) {
    const int colors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
    // A session must be started before tones are counted, and VIDSTART returns 0 on success.
    ASSERT_EQ(VIDSTART(0), 0);
    VIDSETCOLORS(colors, NUM_COLORS);
    EXPECT_EQ(HeadlessBellCount(), 0u);
    // Each tone counts as one bell, whatever its frequency and length.
    con_tone(250, 75);
    con_tone(50, 250);
    EXPECT_EQ(HeadlessBellCount(), 2u);
    VIDFINISH(0);
}

}   // namespace
