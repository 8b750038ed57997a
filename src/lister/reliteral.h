// What a regular expression tells about its matches before it runs: a run of bytes every match
// holds (so lines without it need not be searched) and whether it has back references.
#pragma once

// A run of bytes that every match of the pattern (the text given to the engine, after
// RegexpPrepare) must contain, the one rarest in common text (by the frequencies of its bytes),
// copied to out (room for len bytes). Returns its
// length, 0 when no run can be named with certainty: alternation, a list with a bracket in it,
// an anchor or a repetition operator where it would be an ordinary character, an escape with a
// meaning of its own. CR and LF never belong to the run.
int RegexpLiteral(const char* re, int len, unsigned char* out);

// True when the pattern holds a back reference (\1 to \9 outside a list): the engine may then
// need time exponential in the text's length.
bool RegexpHasBackRef(const char* re, int len);
