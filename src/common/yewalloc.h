// One switch for every allocation of the file manager and the viewer: tracked or plain.
// Tracked (the normal build) goes through the debug allocator with the caller's file and line;
// a build that defines YEW_PLAIN_ALLOC (the single-file program) allocates plainly.
//
// The tracked allocator has two rules the plain one does not enforce: YEW_REALLOC only grows a
// block and needs a block to grow (never null), and a size of 0 ends the program. Write code
// that keeps both rules so the two builds behave alike. YEW_FREE(nullptr) does nothing in both.
#pragma once
#include <cstdlib>
#include <cstring>

#ifdef YEW_PLAIN_ALLOC
#define YEW_MALLOC(n) std::malloc(n)
#define YEW_REALLOC(p, n) std::realloc((p), (n))
#define YEW_STRDUP(s) ::strdup(s)
#define YEW_FREE(p) std::free(p)
#else
#include "memtrace/memtrace.h"
#ifdef __FILE_NAME__
#define YEW_ALLOC_FILE __FILE_NAME__
#else
#define YEW_ALLOC_FILE __FILE__
#endif
#define YEW_MALLOC(n) DEBUG_MALLOC(YEW_ALLOC_FILE, __LINE__, static_cast<std::int64_t>(n))
#define YEW_REALLOC(p, n) DEBUG_REALLOC(YEW_ALLOC_FILE, __LINE__, (p), static_cast<std::int64_t>(n))
#define YEW_STRDUP(s) DEBUG_STRDUP(YEW_ALLOC_FILE, __LINE__, (s))
#define YEW_FREE(p) DEBUG_FREE(YEW_ALLOC_FILE, __LINE__, (p))
#endif
