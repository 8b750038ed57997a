// One switch for every allocation of the file manager and the viewer: tracked or plain.
// The debug allocator's entry points take the caller's module and line.
#pragma once
#include <cstdlib>
#include <cstring>

#define YEW_MALLOC(n) std::malloc(n)
#define YEW_REALLOC(p, n) std::realloc((p), (n))
#define YEW_STRDUP(s) ::strdup(s)
#define YEW_FREE(p) std::free(p)
