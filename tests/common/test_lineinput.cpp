// Line input editor: layout, scrolling, editing keys, restrictions, history recall, modes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/hist.h"
#include "common/lineinput.h"
#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "cons32/textcells.h"
#include "support/screen_snapshot.h"

namespace {

// Attributes for each colour number; the field's brackets use colour 4 (31) and its text colour 6
// (30), the two values checked below.
const int kColors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
const unsigned char kAttrBracket = 31;   // colour 4
const unsigned char kAttrText = 30;      // colour 6

std::string Keys(std::initializer_list<std::string> parts) {
    std::string all;
    for (const auto& p : parts) all += p;
    return all;
}

std::string RowText(unsigned row, unsigned col, unsigned n) { return HeadlessRowText(row, col, n); }

// Keys typed into a prompt holding `initial` (ENTER added), and what it gives back.
struct EditCase {
    const char* name;
    const char* initial;
    std::string keys;
    // char_width counts bytes: with 4 and "ab", a three-byte character is refused and a two-byte
    // one still fits, as a UTF-8 case shows.
    int char_width;
    int flags;
    const char* allowed;
    // result is line_input's return, 0 on Enter and 1 on ESC or a cancelled empty text; beeps
    // counts bells rung during the prompt.
    int result;
    const char* text;
    unsigned beeps;
};

class LineInput : public ::testing::Test {
protected:
    void SetUp() override {
        UseSnapshottingBackend();
        HeadlessSetSize(80, 25);
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kColors, NUM_COLORS);
        VIDCLEARSCREEN(COLOR_DEFAULT);
        EnsureInsertMode();
    }
    void TearDown() override {
        // Clearing the script keeps keys that a failed test left unread from reaching the next
        // one.
        KeyScriptClear();
        VIDFINISH(0);
    }

    // The mode outlives each prompt, so every test starts from insert mode whatever ran before.
    static void EnsureInsertMode() {
        // Home then b on "a" gives "ba" in insert mode and "b" in overtype, so the text tells
        // which mode is on; Insert then toggles it and ESC ends that prompt without changing
        // probe.
        char probe[8] = "a";
        KeyScriptSet(Keys({Ext(SC_HOME), "b\r"}));
        line_input(1, 1, probe, 10, 5, nullptr, 0, nullptr);
        if (std::strcmp(probe, "b") == 0) {   // overtype: switch back
            KeyScriptSet(Keys({Ext(SC_INSERT), "\x1b"}));
            line_input(1, 1, probe, 10, 5, nullptr, 0, nullptr);
        }
        KeyScriptClear();
    }

    struct Outcome {
        int result;
        std::string text;
        unsigned beeps;
    };
    // Runs a whole prompt to its end.
    template <std::size_t N>
    static void CheckEdits(const EditCase (&cases)[N]) {
        for (const EditCase& c : cases) {
            std::string keys = c.keys;
            // Appends Enter unless the case already ends with it, so every prompt finishes and
            // returns its text.
            if (keys.empty() || keys.back() != '\r') keys += '\r';
            Outcome o = Run(c.initial, keys, c.char_width, c.flags, c.allowed);
            EXPECT_EQ(o.result, c.result) << c.name;
            EXPECT_EQ(o.text, c.text) << c.name;
            EXPECT_EQ(o.beeps, c.beeps) << c.name;
        }
    }

    static Outcome Run(const char* initial, const std::string& keys, int char_width = 40, int flags = 0,
                       const char* allowed = nullptr, HIST* hst = nullptr, int width = 20) {
        char buf[LI_MAX_CHARS + 2];
        std::memset(buf, '#', sizeof buf - 1);   // a missing terminator shows as '#'
        buf[sizeof buf - 1] = '\0';
        std::strcpy(buf, initial);
        KeyScriptSet(keys);
        // Bells are counted as a difference since the count runs across the whole test.
        unsigned before = HeadlessBellCount();
        int rc = line_input(10, 5, buf, width, char_width, hst, flags, allowed);
        EXPECT_EQ(KeyScriptRemaining(), 0u) << "prompt ended before its keys were used";
        return {rc, buf, HeadlessBellCount() - before};
    }
    // Runs a prompt through its keys and ESC; snap holds the screen as it was before the ESC.
    static void RunUntilIdle(char* buf, const std::string& keys, int row, int col, int width, int char_width,
                             HIST* hst = nullptr) {
        // Resetting snap first means the check below fails unless this prompt took a snapshot.
        snap = ScreenSnapshot{};
        KeyScriptSet(keys + "\x1b");
        // ESC always comes last, so line_input must return 1 and buf keeps the caller's text.
        EXPECT_EQ(line_input(row, col, buf, width, char_width, hst, 0, nullptr), 1);
        ASSERT_FALSE(snap.cells.empty());
    }
};

TEST_F(LineInput, FieldLayoutWithAndWithoutHistoryArrow) {
    char buf[41] = "abc";
    // Row 3, column 10, width 20: '[' at column 10, text in 11 to 30, ']' at 31, column 32 kept
    // for the history arrow; the cursor after "abc" is at 11 + 3 = 14.
    RunUntilIdle(buf, "", 3, 10, 20, 40);
    EXPECT_EQ(CellCp437(snap.At(3, 10)), '[');
    EXPECT_EQ(CellAttr(snap.At(3, 10)), kAttrBracket);
    EXPECT_EQ(snap.Text(3, 11, 21), "abc" + std::string(17, ' ') + "]");
    EXPECT_EQ(CellAttr(snap.At(3, 11)), kAttrText);
    EXPECT_EQ(CellAttr(snap.At(3, 30)), kAttrText);
    EXPECT_EQ(CellAttr(snap.At(3, 31)), kAttrBracket);
    EXPECT_EQ(CellCp437(snap.At(3, 32)), ' ') << "no arrow without a history";
    EXPECT_EQ(snap.col, 14u);

    HIST* empty = hist_create(40, HIST_TEXT);
    RunUntilIdle(buf, "", 4, 10, 20, 40, empty);
    EXPECT_EQ(CellCp437(snap.At(4, 32)), ' ') << "no arrow for an empty history";

    HIST* hst = hist_create(40, HIST_TEXT);
    hist_add(hst, "old");
    RunUntilIdle(buf, "", 5, 10, 20, 40, hst);
    // Only a history with an entry gets the arrow in column 32, drawn in the text colour.
    EXPECT_EQ(CellCp437(snap.At(5, 32)), 24);
    EXPECT_EQ(CellAttr(snap.At(5, 32)), kAttrText);
    hist_free(empty);
    hist_free(hst);
}

TEST_F(LineInput, LongTextScrollsWithTheCursor) {
    char buf[41] = "ABCDEFGHIJKLMNO";
    RunUntilIdle(buf, "", 2, 4, 10, 40);
    // Fifteen characters in ten columns: with the cursor at the end, position 15, the view starts
    // at 15 - 10 = 5, showing F to O, and the cursor lands at 5 + 10 = 15.
    EXPECT_EQ(snap.Text(2, 5, 11), "FGHIJKLMNO]");
    EXPECT_EQ(snap.col, 15u) << "the cursor sits on the closing bracket";

    RunUntilIdle(buf, Ext(SC_HOME), 2, 4, 10, 40);
    EXPECT_EQ(snap.Text(2, 5, 10), "ABCDEFGHIJ");
    EXPECT_EQ(snap.col, 5u);

    // The view follows the cursor, not earlier offsets: from Home, End and one Left.
    RunUntilIdle(buf, Keys({Ext(SC_HOME), Ext(SC_END), Ext(SC_LEFT)}), 2, 4, 10, 40);
    // End then Left puts the cursor at position 14, so the view starts at 14 - 10 = 4 and shows E
    // to N; the cursor again sits at column 15, with O out of view.
    EXPECT_EQ(snap.Text(2, 5, 10), "EFGHIJKLMN");
    EXPECT_EQ(snap.col, 15u);
}

TEST_F(LineInput, FieldNearTheRightEdgeIsTwoColumnsNarrower) {
    char buf[41] = "";
    RunUntilIdle(buf, "", 6, 60, 18, 40);   // field 61..78 would reach column 78
    // Shortened by two, the 18-wide field keeps 16 columns, ends at 76 and puts its bracket at 77,
    // the same place as the 16-wide field below; column 79 stays blank.
    EXPECT_EQ(CellCp437(snap.At(6, 77)), ']');
    EXPECT_EQ(CellCp437(snap.At(6, 79)), ' ');

    RunUntilIdle(buf, "", 7, 60, 16, 40);   // field ends at 76: fits as asked
    EXPECT_EQ(CellCp437(snap.At(7, 77)), ']');
}

TEST_F(LineInput, EditingKeysAndRestrictions) {
    const std::string L = Ext(SC_LEFT), R = Ext(SC_RIGHT), H = Ext(SC_HOME), E = Ext(SC_END);
    const std::string INS = Ext(SC_INSERT), DEL = Ext(SC_DELETE);
    // Cases that turn on overtype press Insert again before Enter, because the mode outlives the
    // prompt and the next case must start in insert mode. Right and Delete at the end and Left and
    // Backspace at the start do nothing and ring no bell, and a full text refuses overtype
    // silently. Each refused character beeps once: no-slash refuses both / and \, two beeps, while
    // '*' breaking three rules beeps once. 0xE0 before a scan code acts like Ext.
    const EditCase cases[] = {
        {"insert in the middle", "abc", L + L + "X\r", 40, 0, nullptr, 0, "aXbc", 0},
        {"delete under cursor", "abc", H + DEL + "\r", 40, 0, nullptr, 0, "bc", 0},
        {"backspace", "abc", "\b\r", 40, 0, nullptr, 0, "ab", 0},
        {"backspace mid text", "abc", L + "\b\r", 40, 0, nullptr, 0, "ac", 0},
        {"silent boundaries", "abc", R + DEL + H + L + "\b\r", 40, 0, nullptr, 0, "abc", 0},
        {"type up to char_width", "abcd", "ef\r", 5, 0, nullptr, 0, "abcde", 0},
        {"full text refuses overtype too", "abcde", H + INS + "X" + INS + "\r", 5, 0, nullptr, 0, "abcde", 0},
        {"overtype replaces", "abc", H + INS + "XY" + INS + "\r", 10, 0, nullptr, 0, "XYc", 0},
        {"overtype extends at end", "abc", INS + "de" + INS + "\r", 10, 0, nullptr, 0, "abcde", 0},
        {"control characters ignored", "ab", "\x01\t\r", 40, 0, nullptr, 0, "ab", 0},
        {"high bytes are typed", "", "\x82\r", 40, 0, nullptr, 0, "\x82", 0},
        {"digits only", "", "1a2", 40, LI_DIGITS_ONLY, nullptr, 0, "12", 1},
        {"no slash", "", "a/b\\c", 40, LI_NO_SLASH, nullptr, 0, "abc", 2},
        {"no star", "", "*.c", 40, LI_NO_STAR, nullptr, 0, ".c", 1},
        {"hex set refuses space", "", "1f 2", 40, 0, "0123456789ABCDEFabcdef", 0, "1f2", 1},
        {"set with space", "", "1f 2", 40, 0, "0123456789ABCDEFabcdef ", 0, "1f 2", 0},
        {"one refusal beeps once", "", "*", 40, LI_NO_STAR | LI_DIGITS_ONLY, "1", 0, "", 1},
        {"other extended keys beep", "ab", Ext(SC_DOWN) + Ext(SC_PGUP) + Ext(SC_PGDN) + Ext(SC_F1), 40, 0,
         nullptr, 0, "ab", 4},
        {"E0 prefix works too", "ab", std::string("\xE0") + char(SC_HOME) + "X", 40, 0, nullptr, 0, "Xab", 0},
        {"empty enter accepts", "abc", "\b\b\b", 40, 0, nullptr, 0, "", 0},
        {"empty enter cancels with flag", "abc", "\b\b\b", 40, LI_EMPTY_CANCELS, nullptr, 1, "", 0},
        {"long initial text is cut", "abcdefgh", "", 4, 0, nullptr, 0, "abcd", 0},
    };
    CheckEdits(cases);
}

TEST_F(LineInput, Utf8CharactersAreEditedWhole) {
    const std::string L = Ext(SC_LEFT), R = Ext(SC_RIGHT), H = Ext(SC_HOME), E = Ext(SC_END);
    const std::string INS = Ext(SC_INSERT), DEL = Ext(SC_DELETE);
    const std::string CJK = "\xE6\x97\xA5\xE6\x9C\xAC";   // two wide characters, 3 bytes each
    // Bytes that form a UTF-8 character go in whole, so the Thai lead byte 0xE0 is not taken as a
    // key prefix. In the step case: Left, x, then two Lefts reach the start, so y comes first.
    // With char_width 4 and "ab", the three-byte character would need 5 bytes and is dropped
    // silently while the two-byte one fits; the 7-byte initial text is cut to 4, before the
    // character that would not fit whole. A combining mark moves and is deleted with its letter.
    const EditCase cases[] = {
        {"typed e acute is its UTF-8", "", "n\xC3\xA9.txt", 40, 0, nullptr, 0, "n\xC3\xA9.txt", 0},
        {"typed Thai: lead byte 0xE0", "", "\xE0\xB8\x81", 40, 0, nullptr, 0, "\xE0\xB8\x81", 0},
        {"backspace takes the whole character", "n\xC3\xA9", "\b", 40, 0, nullptr, 0, "n", 0},
        {"delete takes the whole character", CJK.c_str(), H + DEL, 40, 0, nullptr, 0, "\xE6\x9C\xAC", 0},
        {"left and right step over characters", CJK.c_str(), L + "x" + L + L + "y", 40, 0, nullptr, 0,
         "y\xE6\x97\xA5x\xE6\x9C\xAC", 0},
        {"a mark goes with its letter", "e\xCC\x81x", H + DEL, 40, 0, nullptr, 0, "x", 0},
        {"backspace over a mark", "xe\xCC\x81", "\b", 40, 0, nullptr, 0, "x", 0},
        {"right over a mark", "e\xCC\x81x", H + R + DEL, 40, 0, nullptr, 0, "e\xCC\x81", 0},
        {"overtype replaces the whole character", CJK.c_str(), H + INS + "x" + INS, 40, 0, nullptr, 0,
         "x\xE6\x9C\xAC", 0},
        {"no room for all its bytes: ignored", "ab", "\xE6\x97\xA5\xC3\xA9", 4, 0, nullptr, 0, "ab\xC3\xA9",
         0},
        {"initial text cut between characters", "a\xE6\x97\xA5\xE6\x9C\xAC", E, 5, 0, nullptr, 0,
         "a\xE6\x97\xA5", 0},
        {"a set of allowed keys refuses it", "", "\xC3\xA9", 40, 0, "ab", 0, "", 1},
    };
    CheckEdits(cases);
}

// On a screen of code page 437 glyphs (yew-single) a character the code page has not is refused
// with the beep and the field says why until the next key; what the code page has is typed.
TEST_F(LineInput, CharacterOutsideCodePage437IsRefusedAndSaysWhy) {
    TextSetCp437Screen(true);
    // On a code-page screen é is typed, while the two wide characters are refused with one beep
    // each.
    const Outcome o = Run("", "n\xC3\xA9\xE6\x97\xA5\xE6\x9C\xAC.txt\r");
    EXPECT_EQ(o.text, "n\xC3\xA9.txt");
    EXPECT_EQ(o.beeps, 2u);
    char buf[16] = "";
    // ESC ends the prompt, so buf keeps its empty start; the snapshot from before that ESC still
    // shows the refusal message in the field.
    RunUntilIdle(buf, "a\xE6\x97\xA5", 10, 5, 40, 40);
    EXPECT_EQ(std::string(buf), "");
    TextSetCp437Screen(false);
    EXPECT_EQ(snap.Text(10, 6, 30), "U+65E5 is not in code page 437");
}

TEST_F(LineInput, WideCharactersScrollByColumns) {
    // Ten columns of wide characters in a field of 6: the view starts at column 4.
    char buf[41] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC";
    RunUntilIdle(buf, "", 2, 4, 6, 40);
    EXPECT_EQ(HeadlessRowUtf8(2, 5, 6), "\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC");
    // The text is ten columns wide with the cursor at column 10, so the view starts at 10 - 6 = 4,
    // showing the last three characters, and the cursor lands at screen column 5 + 6 = 11.
    EXPECT_EQ(snap.col, 11u);
    // One Left: the view starts at column 2, the cursor after the second-last character.
    RunUntilIdle(buf, Ext(SC_LEFT), 2, 4, 6, 40);
    // The cursor at text column 8 gives a start of 8 - 6 = 2, the second to fourth characters, and
    // again screen column 5 + 6 = 11.
    EXPECT_EQ(HeadlessRowUtf8(2, 5, 6), "\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5");
    EXPECT_EQ(snap.col, 11u);
    // Nine columns: the view starts at column 3, inside the second character, which shows as a blank.
    char odd[41] = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5"
                   "a";
    RunUntilIdle(odd, "", 3, 4, 6, 40);
    // The start at column 3 cuts the wide character in columns 2 and 3, so its visible half is a
    // space, followed by the next two characters in columns 4 to 7 and a in column 8.
    EXPECT_EQ(HeadlessRowUtf8(3, 5, 6), " \xE8\xAA\x9E\xE6\x97\xA5"
                                        "a");
}

TEST_F(LineInput, EscKeepsCallersTextAndLeavesEditedTextVisible) {
    // Backspace and xy change the screen, but ESC returns 1 with the caller's "abc" untouched.
    Outcome o = Run("abc", "\bxy\x1b");
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, "abc");
    // From column 5 both brackets, at 5 and 26, are blanked to spaces around the edited text.
    EXPECT_EQ(RowText(10, 5, 22), " abxy" + std::string(17, ' '));
    EXPECT_EQ(CellAttr(HeadlessCell(10, 5)), kAttrText) << "bracket blanked in colour 6";
    VidCursorInfo info{};
    VIDGETCURTYPE(&info);
    EXPECT_EQ(info.attr, -1) << "cursor hidden on return";
}

TEST_F(LineInput, EnterBlanksBracketsAndArrow) {
    HIST* hst = hist_create(40, HIST_TEXT);
    hist_add(hst, "old");
    // With a history the field spans '[' at 5, text 6 to 25, ']' at 26 and the arrow at 27, all 23
    // of which Enter clears to spaces.
    Outcome o = Run("new", "\r", 40, 0, nullptr, hst);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(RowText(10, 5, 23), " new" + std::string(19, ' '));
    EXPECT_EQ(CellAttr(HeadlessCell(10, 27)), kAttrText);
    EXPECT_EQ(hst->next, 1) << "no LI_ADD_HISTORY, no adding";
    hist_free(hst);
}

TEST_F(LineInput, AcceptedTextJoinsHistoryWithFlag) {
    HIST* hst = hist_create(40, HIST_NOCASE);
    Run("first", "\r", 40, LI_ADD_HISTORY, nullptr, hst);
    Run("", "\r", 40, LI_ADD_HISTORY, nullptr, hst);           // empty adds nothing
    Run("second", "\x1b", 40, LI_ADD_HISTORY, nullptr, hst);   // ESC adds nothing
    ASSERT_EQ(hst->next, 1);
    EXPECT_STREQ(hst->entries[0], "first");
    // "FIRST" matches "first" in this HIST_NOCASE list, so no second entry is made.
    Run("FIRST", "\r", 40, LI_ADD_HISTORY | LI_EMPTY_CANCELS, nullptr, hst);
    EXPECT_EQ(hst->next, 1);
    hist_free(hst);
}

TEST_F(LineInput, UpRecallsFromHistory) {
    Outcome o = Run("abc", Ext(SC_UP) + "\r");
    EXPECT_EQ(o.beeps, 1u) << "Up without a history beeps";
    EXPECT_EQ(o.text, "abc");

    HIST* hst = hist_create(40, HIST_TEXT);
    // An empty history makes Up do nothing, so d is appended to abc.
    o = Run("abc", Ext(SC_UP) + "d\r", 40, 0, nullptr, hst);
    EXPECT_EQ(o.beeps, 0u) << "Up with an empty history is silent";
    EXPECT_EQ(o.text, "abcd");

    hist_add(hst, "older");
    hist_add(hst, "newest");
    // Up opens the list with the bar on the newest entry; Enter takes it with the cursor at its
    // end, where ! is typed, and the second Enter accepts.
    o = Run("abc", Ext(SC_UP) + "\r" + "!\r", 40, 0, nullptr, hst);
    EXPECT_EQ(o.text, "newest!") << "picked entry replaces the text, cursor at its end";
    // A second Up moves the bar to the older entry.
    o = Run("abc", Ext(SC_UP) + Ext(SC_UP) + "\r\r", 40, 0, nullptr, hst);
    EXPECT_EQ(o.text, "older");
    o = Run("abc", Ext(SC_UP) + "\x1b\r", 40, 0, nullptr, hst);
    EXPECT_EQ(o.text, "abc") << "ESC in the list keeps the text";

    // An entry longer than this prompt allows is cut to fit the caller's buffer.
    hist_add(hst, "a-long-entry");
    o = Run("", Ext(SC_UP) + "\r\r", 6, 0, nullptr, hst);
    EXPECT_EQ(o.text, "a-long");
    hist_free(hst);
}

TEST_F(LineInput, InsertModeOutlivesThePromptAndSetsCursorShape) {
    char buf[41] = "abc";
    RunUntilIdle(buf, "", 2, 2, 20, 40);
    EXPECT_EQ(snap.cursor.start, -90) << "insert mode: underline";
    EXPECT_EQ(snap.cursor.attr, 0);

    RunUntilIdle(buf, Ext(SC_INSERT), 2, 2, 20, 40);
    EXPECT_EQ(snap.cursor.start, 0) << "overtype: block";

    // The toggle above is still in force at the next prompt.
    Outcome o = Run("abc", Ext(SC_HOME) + "X\r");
    EXPECT_EQ(o.text, "Xbc");
    RunUntilIdle(buf, "", 2, 2, 20, 40);
    EXPECT_EQ(snap.cursor.start, 0) << "the next prompt opens in overtype";
}

// Tab hands the text to the prompt's completer: a certain completion goes in, a second Tab in a row
// shows the choices (the bar on the first), nothing to complete beeps.
TEST_F(LineInput, TabCompletesAndASecondTabShowsTheChoices) {
    const std::vector<std::string> words = {"apple", "apricot", "banana"};
    // Completes the text before the cursor from the words; what follows the cursor stays.
    const LineCompleter complete = [&](const std::string& text, int cursor) {
        const std::string head = text.substr(0, std::size_t(cursor)), rest = text.substr(std::size_t(cursor));
        LineCompletion c{text, cursor, {}};
        for (const std::string& w : words)
            if (w.rfind(head, 0) == 0) c.choices.push_back({w, w + rest, int(w.size())});
        if (c.choices.size() == 1) {
            c.text = c.choices[0].text;
            c.cursor = c.choices[0].cursor;
        }
        return c;
    };
    const struct {
        const char* what;
        std::string keys;
        int char_width;
        bool withCompleter;
        const char* text;
        unsigned beeps;
    } cases[] = {
        {"no completer: Tab is ignored", "b\t", 40, false, "b", 0},
        {"one match", "b\t", 40, true, "banana", 0},
        {"one match, the text after the cursor kept", "b!" + Ext(SC_LEFT) + "\t", 40, true, "banana!", 0},
        {"several: the first Tab beeps", "ap\t", 40, true, "ap", 1},
        {"several: the second Tab picks", "ap\t\t" + Ext(SC_DOWN) + "\r", 40, true, "apricot", 1},
        {"several: ESC in the list keeps the text", "ap\t\t\x1b", 40, true, "ap", 1},
        {"Tabs apart do not open the list", "ap\tx\b\t", 40, true, "ap", 2},
        {"none", "z\t\t", 40, true, "z", 2},
        {"too long for the prompt", "b\t", 4, true, "b", 1},
    };
    // Tabs count as in a row only when adjacent: in "ap Tab x Backspace Tab" each Tab beeps alone
    // and no list opens. A second Tab after "ap" opens the list, Down moves to apricot, Enter
    // picks it and the Enter added below accepts. banana needs 6 bytes, more than char_width 4, so
    // it is refused with a beep.
    for (const auto& c : cases) {
        char buf[LI_MAX_CHARS + 1] = "";
        KeyScriptSet(c.keys + "\r");
        const unsigned before = HeadlessBellCount();
        EXPECT_EQ(line_input(10, 5, buf, 20, c.char_width, nullptr, 0, nullptr,
                             c.withCompleter ? complete : LineCompleter{}),
                  0)
            << c.what;
        EXPECT_EQ(std::string(buf), c.text) << c.what;
        EXPECT_EQ(HeadlessBellCount() - before, c.beeps) << c.what;
        EXPECT_EQ(KeyScriptRemaining(), 0u) << c.what;
    }
    // The list shows the choices in a box above the bottom line, the bar on the first.
    snap = ScreenSnapshot{};
    char buf[LI_MAX_CHARS + 1] = "";
    KeyScriptSet("ap\t\t\x1b");
    // The script has no Enter to end the prompt, so it runs dry and throws; snap keeps the screen
    // from before the ESC, with the list open.
    EXPECT_THROW(line_input(10, 5, buf, 20, 40, nullptr, 0, nullptr, complete), KeyScriptExhausted);
    ASSERT_FALSE(snap.empty());
    // apple is padded with spaces as far as apricot reaches, both starting at column 6 in rows 21
    // and 22.
    EXPECT_EQ(snap.Text(21, 6, 7), "apple  ");
    EXPECT_EQ(snap.Text(22, 6, 7), "apricot");
    EXPECT_EQ(CellAttr(snap.At(21, 6)), 0x71) << "the bar: colour 4 reversed";
    EXPECT_EQ(CellAttr(snap.At(22, 6)), kAttrBracket);
}

}   // namespace
