// Debug allocator speed: small blocks against a nearly full list, large blocks, growing blocks,
// and a directory of 100,000 entries carved from tracked chunks; plain malloc alongside.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "memtrace/memtrace.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

struct Allocator {
    const char* name;
    void* (*alloc)(std::size_t);
    void* (*grow)(void*, std::size_t);
    void (*release)(void*);
};

const Allocator kTracked = {
    "memtrace",
    [](std::size_t n) { return DEBUG_MALLOC("bench.cpp", __LINE__, std::int64_t(n)); },
    [](void* p, std::size_t n) { return DEBUG_REALLOC("bench.cpp", __LINE__, p, std::int64_t(n)); },
    [](void* p) { DEBUG_FREE("bench.cpp", __LINE__, p); },
};
const Allocator kPlain = {"malloc", std::malloc, std::realloc, std::free};

// Small blocks up to 3000 live at once: every allocation and release scans the list.
double SmallBlocks(const Allocator& a, int rounds) {
    std::vector<void*> live(3000);
    auto t = Clock::now();
    for (int r = 0; r < rounds; r++) {
        for (void*& p : live) p = a.alloc(40);
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            a.release(*it);   // worst case: last entries first
    }
    return Ms(t) / (rounds * 3000.0) * 1000.0;   // microseconds per allocation and release
}

// One large block, written through once, then released.
double LargeBlock(const Allocator& a, std::size_t size) {
    auto t = Clock::now();
    char* p = static_cast<char*>(a.alloc(size));
    std::memset(p, 1, size);
    a.release(p);
    return Ms(t);
}

// A directory of n entries the way the file manager keeps it: entries carved from 256 KiB chunks,
// their pointers in an array that doubles as it fills.
double Directory(const Allocator& a, int n) {
    constexpr std::size_t CHUNK = 256 * 1024;
    auto t = Clock::now();
    std::vector<void*> chunks;
    std::size_t used = CHUNK;
    char* chunk = nullptr;
    std::size_t cap = 64;
    void** files = static_cast<void**>(a.alloc(cap * sizeof(void*)));
    char name[64];
    for (int i = 0; i < n; i++) {
        int len = std::snprintf(name, sizeof name, "file-%07d.dat", i);
        std::size_t need = (48 + std::size_t(len) + 1 + 15) & ~std::size_t(15);
        if (used + need > CHUNK) {
            chunk = static_cast<char*>(a.alloc(CHUNK));
            chunks.push_back(chunk);
            used = 0;
        }
        char* entry = chunk + used;
        used += need;
        std::memset(entry, 0, 48);
        std::memcpy(entry + 48, name, std::size_t(len) + 1);
        if (std::size_t(i) == cap) {
            cap *= 2;
            files = static_cast<void**>(a.grow(files, cap * sizeof(void*)));
        }
        files[i] = entry;
    }
    double ms = Ms(t);
    std::printf("  directory of %d entries: %zu chunks and 1 pointer array", n, chunks.size());
    for (void* c : chunks) a.release(c);
    a.release(files);
    return ms;
}

}   // namespace

int main() {
    std::printf("bench_memtrace: times per run on this machine\n");
    for (const Allocator* a : {&kPlain, &kTracked}) {
        std::printf("%s\n", a->name);
        std::printf("  small blocks, 3000 live: %.2f us per allocation and release\n", SmallBlocks(*a, 5));
        for (std::size_t mb : {1, 64, 512})
            std::printf("  large block of %zu MiB, written once: %.2f ms\n", mb, LargeBlock(*a, mb << 20));
        for (int n : {100000, 1000000}) std::printf(": %.1f ms\n", Directory(*a, n));
    }
    return 0;
}
