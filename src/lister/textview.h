// The viewer library's six exported entry points.
#pragma once

#define TEXTVIEW_EXPORT __attribute__((visibility("default")))

// Flags of TEXTVIEW and TEXTVIEWQUICK.
inline constexpr int TV_KEEP_SCREEN = 0x01;   // TEXTVIEW: bring back the screen found at the start
inline constexpr int TV_START_HEX = 0x08;     // start in the hex layout (16 bytes a row)
inline constexpr int TV_START_DUMP = 0x10;    // start in the dump layout (64 bytes a row)
// TEXTVIEW: the view opens at the first match of a search, which becomes its last search. The name
// is followed, after its NUL, by 't' and a text or 'r' and a regular expression, NUL-terminated.
inline constexpr int TV_AT_MATCH = 0x20;
// TEXTVIEW: the view follows the file's end as it grows (by name: a rotated file is reopened).
inline constexpr int TV_FOLLOW = 0x40;

// A block could not be read (the file shrank, vanished or failed): passed up unchanged and
// returned from the view as it is.
inline constexpr int VIEW_ABORT = 0x7FFFFFFE;

// Results of TEXTVIEW besides the abort value.
inline constexpr int VIEW_RC_RETURN = 0;
inline constexpr int VIEW_RC_QUIT_LEAVE = 1;
inline constexpr int VIEW_RC_EXIT_RESTORE = 2;
inline constexpr int VIEW_RC_OPEN_FAILED = 4;
inline constexpr int VIEW_RC_STAT_FAILED = 5;
inline constexpr int VIEW_RC_FIRST_DRAW = 6;
inline constexpr int VIEW_RC_NO_CONSOLE = 7;
inline constexpr int VIEW_RC_NO_MEMORY = 8;   // the file is too large for the memory the view may take
inline constexpr int VIEW_RC_DEFAULTS_UPDATED = 0x100;

// Keeps the caller's colour table (seven attributes) and creates the five histories. Returns 0.
TEXTVIEW_EXPORT int TEXTVIEWINITIALIZE(int* colors);
// Releases the five histories. Returns 0.
TEXTVIEW_EXPORT int TEXTVIEWTERMINATE();
// Reads the viewer's section of the configuration stream (positioned after the caller's section
// record) up to its end record. 0, or the stream reader's failure code.
TEXTVIEW_EXPORT int TEXTVIEWLOADCONFIG(int hFile, char* buf, unsigned* uBufLen, unsigned* uBufPos,
                                       unsigned iMaxBufLen);
// Writes the viewer's section; the caller flushes. The result of the last write (0 for success).
TEXTVIEW_EXPORT int TEXTVIEWSAVECONFIG(int hFile, char* buf, unsigned* uBufLen, unsigned iMaxBufLen);
// Views a file, or redirected standard input when name is null, until the user leaves.
// 0 back to the list, 1 quit leaving the screen, 2 quit restoring it, 4 to 8 errors, 0x7FFFFFFE a
// failed read; 0x100 added when the saved defaults were updated.
TEXTVIEW_EXPORT int TEXTVIEW(const char* name, int flags);
// Draws the top of a file once into the rectangle (inclusive columns l..r, rows t..b).
// 0 when drawn, else an error code as TEXTVIEW's.
TEXTVIEW_EXPORT int TEXTVIEWQUICK(const char* name, int flags, int l, int t, int r, int b);
