// History lists: the last 40 distinct texts entered at one kind of prompt, saved in YEW.CFG.
#pragma once
#include "common/cfgstream.h"

inline constexpr int HIST_MAX_ENTRIES = 40;
inline constexpr int HIST_MAX_LEN = 511;   // adding works on a 512-byte scratch copy

enum { HIST_TEXT = 256, HIST_NOCASE = 257 };

// One list. entries[i] points into one block of 40 x (max_len + 1) bytes; entry 0 is the oldest
// in use, entry next-1 the newest, slots from next on hold empty strings.
struct HIST {
    int type;      // HIST_TEXT compares exactly, HIST_NOCASE folds ASCII A-Z
    int max_len;   // longest text one entry holds
    int next;      // entries in use, 0..40
    char* entries[HIST_MAX_ENTRIES];
    bool exact;   // compares exactly whatever its type says (not saved)
};

// A new empty list, or null when memory is short. type is HIST_TEXT or HIST_NOCASE.
HIST* hist_create(int max_len, int type);
// Makes the list compare its texts exactly while keeping the type it saves: file names, paths and
// file specifications, of which two spellings are two names on Linux.
void hist_compare_exactly(HIST* hst);
// Releases the text block and the record; null is ignored.
void hist_free(HIST* hst);
// Records text as the newest entry: an existing equal entry moves to the newest place keeping
// its stored letter case; a new text on a full list drops the oldest. Empty text changes nothing.
void hist_add(HIST* hst, const char* text);
// Writes the list as one configuration record with type code `code`; 0 on success. Null writes nothing.
int hist_write(CfgStream* s, int code, HIST* hst);
// Reads a record body (after its type code) into the list; 0 on success, 1 on a short or bad record.
int hist_read(CfgStream* s, HIST* hst);
