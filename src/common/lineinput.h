// The one-line input editor with history recall, and the refused-key tone.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/hist.h"

enum {
    LI_NO_SLASH = 0x01,        // backslash and slash are refused
    LI_NO_STAR = 0x02,         // asterisk is refused
    LI_EMPTY_CANCELS = 0x08,   // Enter on an empty text counts as cancelling
    LI_DIGITS_ONLY = 0x10,     // only 0-9 are accepted
    LI_ADD_HISTORY = 0x40,     // the accepted text joins the history
};

inline constexpr int LI_MAX_CHARS = 511;   // the edit buffer holds 512 bytes

// Tab completion, supplied by a prompt: given the text and the cursor (a byte offset), the text
// with what is certain put in and its cursor, and the choices when more than one completion fits.
struct LineChoice {
    std::string name;   // shown in the pick list
    std::string text;   // the whole text it gives
    int cursor = 0;
};
struct LineCompletion {
    std::string text;
    int cursor = 0;
    std::vector<LineChoice> choices;
};
using LineCompleter = std::function<LineCompletion(const std::string& text, int cursor)>;

// Edits text in a bracketed field at (row, col); the field starts at col + 1 and is width columns
// wide. text must hold char_width + 1 bytes and is written only on acceptance. hst (or null) gives
// Up-arrow recall; allowed (or null) lists the only characters that may be typed.
// Returns 0 when accepted with Enter, 1 on ESC or on an empty text under LI_EMPTY_CANCELS.
// With complete, Tab completes and a second Tab in a row shows the choices; without, Tab is ignored.
int line_input(int row, int col, char* text, int width, int char_width, HIST* hst, int flags,
               const char* allowed, const LineCompleter& complete = {});

// The refused-key tone.
void beep();
