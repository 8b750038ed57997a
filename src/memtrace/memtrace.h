// Debug allocator: every block in pages of its own before a guard page, tracked in a fixed list.
#pragma once
#include <cstdint>
#include <cstdio>

// Capacity of the list of live blocks; one more live block than this dumps the list and stops.
#define MALLOC_LIST_SIZE 3072

// The library's seven entry points, in their ordinal order. The public ones take the caller's
// source file and line first; the program passes them at every call site (see common/yewalloc.h).
// Sizes are 64-bit; a size of 0 or less is a fatal error, and no call ever returns null.
extern "C" {
__attribute__((visibility("default"))) int DEBUG_ADD_TO_LIST(void* base, void* data, std::uint64_t ulRealSize,
                                                             std::uint64_t ulFakeSize, const char* file,
                                                             int line);
__attribute__((visibility("default"))) void* DEBUG_MALLOC(const char* file, int line, std::int64_t size);
__attribute__((visibility("default"))) int DEBUG_FREE(const char* file, int line, void* blk);
__attribute__((visibility("default"))) void* DEBUG_REALLOC(const char* file, int line, void* blk,
                                                           std::int64_t size);
__attribute__((visibility("default"))) int DEBUG_MEMORY_DUMP_FILE(std::FILE* out);
__attribute__((visibility("default"))) int DEBUG_MEMORY_DUMP(void);
__attribute__((visibility("default"))) char* DEBUG_STRDUP(const char* file, int line, const char* text);
}
