// Debug allocator: guarded page blocks, the list of live blocks, its dumps and fatal reports.
#include "memtrace/memtrace.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

// The console library restores the terminal before a report; it is only there when the process
// loaded it, so the reference is weak and this library stands on its own.
void ConEmergencyRestore() __attribute__((weak));

namespace {

constexpr int FILE_NAME_LEN = 20;
// Sizes are raised to a multiple of 4, so a write even a few bytes past a block reaches its
// guard page. A block starts 4-aligned; callers whose records need more (the directory's entry
// chunks) ask for sizes that are multiples of that alignment, which keeps the start aligned too.
constexpr std::uint64_t MEM_GRAIN = 4;
constexpr int KEY_ESC = 27;

struct MemEntry {
    int fInUse;
    void* pBase;
    void* pData;
    std::uint64_t ulRealSize;
    std::uint64_t ulFakeSize;
    char szFile[FILE_NAME_LEN + 1];
    int iLine;
};

// Process-wide and zero before any constructor runs, so allocation works before main.
MemEntry mem_list[MALLOC_LIST_SIZE];
int mem_list_init;

std::uint64_t PageSize() {
    static std::uint64_t page;
    if (page == 0) {
        long n = sysconf(_SC_PAGESIZE);
        page = n > 0 ? std::uint64_t(n) : 4096;
    }
    return page;
}

// A request raised to the allocation grain.
std::uint64_t Raised(std::uint64_t size) { return (size + MEM_GRAIN - 1) / MEM_GRAIN * MEM_GRAIN; }

// The file name without its directories.
const char* BaseName(const char* path) {
    if (path == nullptr) return "?";
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void RestoreTerminal() {
    if (ConEmergencyRestore) ConEmergencyRestore();
}

[[noreturn]] void AssertFail(const char* expr, int line) {
    RestoreTerminal();
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, "memtrace", line);
    std::fflush(stderr);
    // The report above is the message: no second one from a signal handler, and no core file.
    std::signal(SIGABRT, SIG_DFL);
    struct rlimit nocore = {0, 0};
    setrlimit(RLIMIT_CORE, &nocore);
    std::abort();
}

#define MT_ASSERT(expr) ((expr) ? (void)0 : AssertFail(#expr, __LINE__))

// The fatal report: the caller's module (file name without extension), its line, the message.
[[noreturn]] void Fatal(const char* file, int line, const char* msg) {
    char module[FILE_NAME_LEN * 4];
    std::snprintf(module, sizeof module, "%s", BaseName(file));
    if (char* dot = std::strrchr(module, '.')) *dot = '\0';
    RestoreTerminal();
    std::fprintf(stderr, "\r\n%s - %d:\a\t%s\n", module, line, msg);
    std::fflush(stderr);
    std::exit(1);
}

// One key from the controlling terminal, unbuffered; -1 when there is none to read from.
int ReadKey() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    termios saved;
    bool raw = tcgetattr(fd, &saved) == 0;
    if (raw) {
        termios t = saved;
        t.c_lflag &= ~(ICANON | ECHO);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(fd, TCSANOW, &t);
    }
    unsigned char c = 0;
    ssize_t n;
    do n = read(fd, &c, 1);
    while (n < 0 && errno == EINTR);
    if (raw) tcsetattr(fd, TCSANOW, &saved);
    close(fd);
    return n == 1 ? c : -1;
}

// Index of the live entry handing out this address, or MALLOC_LIST_SIZE.
int FindLive(const void* blk) {
    for (int i = 0; i < MALLOC_LIST_SIZE; i++)
        if (mem_list[i].fInUse && mem_list[i].pData == blk) return i;
    return MALLOC_LIST_SIZE;
}

// Index of a released entry that once handed out this address, or MALLOC_LIST_SIZE.
int FindReleased(const void* blk) {
    for (int i = 0; i < MALLOC_LIST_SIZE; i++)
        if (!mem_list[i].fInUse && mem_list[i].pData == blk) return i;
    return MALLOC_LIST_SIZE;
}

// A full list cannot track the block: dump the list where someone will see it and stop, rather
// than hand out a block whose later release would be reported as never allocated.
[[noreturn]] void ListFull() {
    RestoreTerminal();
    std::fprintf(stderr, "\aMEM_LIST reached capacity of %d!\n", MALLOC_LIST_SIZE);
    if (std::FILE* f = std::fopen("memtrace.err", "w")) {
        DEBUG_MEMORY_DUMP_FILE(f);
        std::fclose(f);
        std::fprintf(stderr, "Memory list dumped to memtrace.err\n");
    } else {
        std::fprintf(stderr, "Unable to dump current memory list to memtrace.err.\n");
        std::fprintf(stderr, "Press any key to dump list to stderr, ESC to abort");
        std::fflush(stderr);
        int key = ReadKey();
        std::fprintf(stderr, "\n");
        if (key != KEY_ESC) DEBUG_MEMORY_DUMP();
    }
    std::fprintf(stderr, "Press any key to stop");
    std::fflush(stderr);
    ReadKey();
    std::fprintf(stderr, "\n");
    std::exit(1);
}

}   // namespace

int DEBUG_ADD_TO_LIST(void* base, void* data, std::uint64_t ulRealSize, std::uint64_t ulFakeSize,
                      const char* file, int line) {
    MT_ASSERT(mem_list_init == 1);
    int i = 0;
    while (i < MALLOC_LIST_SIZE && mem_list[i].fInUse) i++;
    if (i == MALLOC_LIST_SIZE) ListFull();
    MemEntry& e = mem_list[i];
    e.fInUse = 1;
    e.pBase = base;
    e.pData = data;
    e.ulRealSize = ulRealSize;
    e.ulFakeSize = ulFakeSize;
    std::snprintf(e.szFile, sizeof e.szFile, "%s", BaseName(file));
    e.iLine = line;
    return 0;
}

void* DEBUG_MALLOC(const char* file, int line, std::int64_t size) {
    if (!mem_list_init) {
        for (MemEntry& e : mem_list) e.fInUse = 0;
        mem_list_init = 1;
    }
    if (size <= 0) {
        char msg[64];
        std::snprintf(msg, sizeof msg, "attempt to alloc size = %" PRId64, size);
        Fatal(file, line, msg);
    }
    const std::uint64_t page = PageSize();
    // A request no reservation can hold is refused the way a failed reservation is.
    int rc = std::uint64_t(size) > (UINT64_MAX >> 2) ? ENOMEM : 0;
    MT_ASSERT(rc == 0);
    const std::uint64_t s = Raised(std::uint64_t(size));
    const std::uint64_t blocks = (s + 2 * page - 1) / page;   // the pages needed plus the guard page
    MT_ASSERT(blocks > 1);

    // Reserve every page without access, then open all but the last one.
    void* base = mmap(nullptr, blocks * page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    rc = base == MAP_FAILED ? errno : 0;
    MT_ASSERT(rc == 0);
    rc = mprotect(base, (blocks - 1) * page, PROT_READ | PROT_WRITE) == 0 ? 0 : errno;
    MT_ASSERT(rc == 0);

    char* data = static_cast<char*>(base) + (blocks - 1) * page - s;
    DEBUG_ADD_TO_LIST(base, data, blocks * page, s, file, line);
    return data;
}

// Releasing a null address does nothing, as the plain allocator's release does.
int DEBUG_FREE(const char* file, int line, void* blk) {
    if (blk == nullptr) return 0;
    int i = FindLive(blk);
    int rc = 0;
    if (i == MALLOC_LIST_SIZE) {
        // A block released twice still has its old entry: its region is gone, so the release
        // fails. Unmapping it again could take away a region handed out since.
        if (FindReleased(blk) == MALLOC_LIST_SIZE) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "Attempt to free nonexistant block of %" PRIXPTR,
                          std::uintptr_t(blk));
            Fatal(file, line, msg);
        }
        rc = EINVAL;
        MT_ASSERT(rc == 0);
    }
    MemEntry& e = mem_list[i];
    rc = munmap(e.pBase, e.ulRealSize) == 0 ? 0 : errno;
    MT_ASSERT(rc == 0);
    e.fInUse = 0;
    return 0;
}

// Blocks only grow: the new size, raised as every request is, holds at least the old one.
void* DEBUG_REALLOC(const char* file, int line, void* blk, std::int64_t request) {
    MT_ASSERT(blk != NULL);
    MT_ASSERT(mem_list_init == 1);
    void* new_alloc = DEBUG_MALLOC(file, line, request);
    MT_ASSERT(new_alloc != NULL);
    int i = FindLive(blk);
    MT_ASSERT(i < MALLOC_LIST_SIZE);
    const std::uint64_t size = Raised(std::uint64_t(request));
    MT_ASSERT(size >= mem_list[i].ulFakeSize);
    std::memcpy(new_alloc, blk, mem_list[i].ulFakeSize);
    DEBUG_FREE(file, line, blk);
    return new_alloc;
}

int DEBUG_MEMORY_DUMP_FILE(std::FILE* out) {
    std::uint64_t real = 0, fake = 0;
    for (int i = 0; i < MALLOC_LIST_SIZE; i++) {
        const MemEntry& e = mem_list[i];
        if (!e.fInUse) continue;
        std::fprintf(out,
                     "%3d: \tulRealSize:%7" PRIu64 " \tulFakeSize:%" PRIu64 "\t(%8" PRIXPTR ")  [%s:%d]\n", i,
                     e.ulRealSize, e.ulFakeSize, std::uintptr_t(e.pBase), e.szFile, e.iLine);
        real += e.ulRealSize;
        fake += e.ulFakeSize;
    }
    return std::fprintf(out, "Total:\tulRealSize:%7" PRIu64 " \tulFakeSize:%" PRIu64 "\n", real, fake);
}

int DEBUG_MEMORY_DUMP(void) {
    int rc = DEBUG_MEMORY_DUMP_FILE(stderr);
    std::fflush(stderr);
    return rc;
}

char* DEBUG_STRDUP(const char* file, int line, const char* text) {
    MT_ASSERT(text != NULL);
    std::size_t n = std::strlen(text) + 1;
    char* s = static_cast<char*>(DEBUG_MALLOC(file, line, std::int64_t(n)));
    MT_ASSERT(s != NULL);
    std::memcpy(s, text, n);
    return s;
}
