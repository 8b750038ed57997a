// Full-path normalisation and path splitting for POSIX paths.
#pragma once
#include <cstddef>

// Writes the absolute, normalised form of path (relative to the current directory; "." and ".."
// folded, repeated "/" removed, no trailing "/" except for the root) into out. Links are not
// resolved and the path need not exist. Returns 0, or 1 when it does not fit or the current
// directory is unknown.
int FullPath(char* out, std::size_t outLen, const char* path);

// Index just past the last "/" of path (0 when there is none): the directory part is
// path[0, i), the name part path[i, end).
std::size_t PathNameStart(const char* path);
