// Wildcard matching of file names with the OS/2 rules (editname.h builds names from such patterns).
#pragma once

// 1 when name matches pattern: "?" one character, "*" any run, ASCII case ignored; a pattern
// ending in ".*" also matches a name without a dot, and "*." matches the names without a dot.
int WildMatch(const char* pattern, const char* name);
