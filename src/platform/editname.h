// Wildcard editing of a file name: turns a typed target such as *.BAK into a name built from a source.
#pragma once
#include <cstddef>

// Edits the file name `source` (no directory) with the pattern `pattern` (no directory):
// `?` takes the source character at the walking position, `*` takes the rest of the source,
// any other character is kept. A pattern with a dot edits name and extension separately.
// Writes the result to out (outLen bytes); returns 0, or ENAMETOOLONG when it does not fit.
int EditName(char* out, std::size_t outLen, const char* source, const char* pattern);
