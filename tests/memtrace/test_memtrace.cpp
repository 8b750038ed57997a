// Debug allocator: block layout and guard page, the list and its dumps, fatal reports, full list.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "memtrace/memtrace.h"

namespace {

// The tests expect every reserved region to be whole pages, with one extra page after the data as
// the guard.
const std::uint64_t kPage = std::uint64_t(sysconf(_SC_PAGESIZE));
const std::uint64_t kGrain = 4;   // requests are raised to a multiple of 4

// A block obtained by a constructor before main: the list must work that early.
void* g_before_main = DEBUG_MALLOC("early.cpp", 1, 100);

// Rounds up to the next multiple of kGrain: 5 gives (5+3)/4*4 = 8, 4 stays 4, 20 stays 20.
std::uint64_t Raised(std::uint64_t n) { return (n + kGrain - 1) / kGrain * kGrain; }

// Sends the allocator's dump to an anonymous temporary file, rewinds it and reads it back whole,
// so the tests parse exactly the text the allocator prints.
std::string Dump() {
    std::FILE* f = std::tmpfile();
    DEBUG_MEMORY_DUMP_FILE(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// One parsed entry: its slot in the list, real (bytes reserved, guard page included), fake (the
// request after rounding), the region's start address, and the recorded file and line.
struct DumpLine {
    int index;
    std::uint64_t real, fake;
    std::uintptr_t base;
    std::string file;
    int line;
};

// The entry lines of a dump (the "Total:" line is left out).
std::vector<DumpLine> Entries() {
    std::vector<DumpLine> out;
    std::istringstream in(Dump());
    std::string s;
    while (std::getline(in, s)) {
        if (s.rfind("Total:", 0) == 0) continue;
        DumpLine d{};
        unsigned long long real, fake;
        unsigned long base;
        char file[64];
        // All six fields must match; any other line is dropped. The file name stops at the first
        // colon and at 63 characters.
        if (std::sscanf(s.c_str(), "%d: \tulRealSize:%llu \tulFakeSize:%llu\t(%lX)  [%63[^:]:%d]", &d.index,
                        &real, &fake, &base, file, &d.line) == 6) {
            d.real = real, d.fake = fake, d.base = base, d.file = file;
            out.push_back(d);
        }
    }
    return out;
}

// The entry whose region holds this address.
std::optional<DumpLine> EntryOf(const std::vector<DumpLine>& list, const void* p) {
    // Linear search over [base, base + real). That range includes the guard page, so a pointer
    // into the guard also finds its entry. A freed block yields nullopt.
    auto a = std::uintptr_t(p);
    for (const DumpLine& d : list)
        if (a >= d.base && a < d.base + d.real) return d;
    return std::nullopt;
}

TEST(MemtraceLayout, BlockEndsAtTheGuardPageAndIsRecorded) {
    struct Case {
        std::int64_t size;
        std::uint64_t pages;   // reserved, guard page included
    };
    // pages counts the data pages plus the guard. kPage - 1 rounds to kPage, which is one page
    // plus the guard. kPage + 1 rounds to kPage + 4, which needs two pages plus the guard. For
    // 1000000 with 4096-byte pages: 245 data pages plus the guard gives 246.
    const Case cases[] = {
        {1, 2},
        {16, 2},
        {std::int64_t(kPage) - 1, 2},
        {std::int64_t(kPage), 2},
        {std::int64_t(kPage) + 1, 3},
        {3 * std::int64_t(kPage), 4},
        {1000000, (Raised(1000000) + kPage - 1) / kPage + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto* p = static_cast<unsigned char*>(DEBUG_MALLOC("src/filer/filer.cpp", 321, c.size));
        auto list = Entries();
        auto d = EntryOf(list, p);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->real, c.pages * kPage);
        EXPECT_EQ(d->fake, Raised(c.size));
        // The block is placed so that its rounded end falls exactly on a page boundary, which is
        // where the guard begins.
        EXPECT_EQ((reinterpret_cast<std::uintptr_t>(p) + Raised(c.size)) % kPage, 0u);   // ends at the guard
        // The recorded name keeps no directories, even though the caller passed a full path.
        EXPECT_EQ(d->file, "filer.cpp");
        EXPECT_EQ(d->line, 321);
        // The block's last byte is the last byte before the guard page, and it keeps malloc's alignment.
        EXPECT_EQ(std::uintptr_t(p) + d->fake, d->base + d->real - kPage);
        EXPECT_EQ(std::uintptr_t(p) % kGrain, 0u);
        // Writing all fake bytes shows that the whole rounded block is usable, not just the
        // requested size.
        std::memset(p, 0xA5, d->fake);
        EXPECT_EQ(p[d->fake - 1], 0xA5);
        // A successful free returns 0, and the entry then drops out of the dump.
        EXPECT_EQ(DEBUG_FREE("filer.cpp", 322, p), 0);
        EXPECT_FALSE(EntryOf(Entries(), p));
    }
}

// A request of exactly one page fills the data page, so no slack is left before the block.
TEST(MemtraceLayout, OnePageRequestStartsAtTheBase) {
    void* p = DEBUG_MALLOC("t.cpp", 1, std::int64_t(kPage));
    auto d = EntryOf(Entries(), p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->base, std::uintptr_t(p));
    DEBUG_FREE("t.cpp", 2, p);
}

// The write faults at once: the process dies of SIGSEGV (under AddressSanitizer, which catches the
// signal, with its SEGV report).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAsan = true;
// Under AddressSanitizer the death output must contain its SEGV report. Otherwise the empty
// pattern accepts any output.
const char* const kFaultText = "SEGV";
#else
constexpr bool kAsan = false;
const char* const kFaultText = "";
#endif

// Under AddressSanitizer the child exits with a nonzero code after the report. Otherwise it must
// be killed by SIGSEGV itself.
bool Faulted(int status) {
    if (kAsan) return WIFEXITED(status) && WEXITSTATUS(status) != 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

TEST(MemtraceGuard, WriteOneBytePastABlockFaults) {
    for (std::int64_t size :
         {std::int64_t(1), std::int64_t(5), std::int64_t(kGrain), std::int64_t(kPage), std::int64_t(5000)}) {
        SCOPED_TRACE(size);
        // Each size checks the same boundary. Size 1 rounds to 4, so p[3] is the block's last byte
        // and p[4] is the guard's first. Reaching std::exit(0) means no fault happened, which
        // Faulted rejects.
        EXPECT_EXIT(
            {
                auto* p = static_cast<volatile unsigned char*>(DEBUG_MALLOC("t.cpp", 1, size));
                std::uint64_t end = Raised(size);
                p[end - 1] = 1;   // the last byte is the block's
                p[end] = 1;       // the next one is the guard page's
                std::exit(0);
            },
            Faulted, kFaultText);
    }
}

TEST(MemtraceList, EarlyBlockIsTrackedAndUsable) {
    auto d = EntryOf(Entries(), g_before_main);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->file, "early.cpp");
    // Writing all 100 bytes shows that the block made before main is fully backed.
    std::memset(g_before_main, 1, 100);
}

TEST(MemtraceList, FileNameLosesItsDirectoriesAndIsCutTo20Characters) {
    // The directories are dropped, then the name is cut to 20 characters.
    void* p = DEBUG_MALLOC("/a/b/a_very_long_source_file_name.cpp", 9, 8);
    auto d = EntryOf(Entries(), p);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->file, "a_very_long_source_f");
    // The free succeeds although its file name differs from the one given to the allocation.
    DEBUG_FREE("x.cpp", 1, p);
}

TEST(MemtraceList, EntriesAreReusedFirstFreeFirst) {
    void* a = DEBUG_MALLOC("a.cpp", 1, 8);
    void* b = DEBUG_MALLOC("b.cpp", 2, 8);
    int ia = EntryOf(Entries(), a)->index;
    int ib = EntryOf(Entries(), b)->index;
    EXPECT_LT(ia, ib);
    DEBUG_FREE("a.cpp", 3, a);
    // Once a is freed, the next allocation takes a's slot rather than a new one.
    void* c = DEBUG_MALLOC("c.cpp", 4, 8);
    EXPECT_EQ(EntryOf(Entries(), c)->index, ia);
    DEBUG_FREE("b.cpp", 5, b);
    DEBUG_FREE("c.cpp", 6, c);
}

TEST(MemtraceDump, FormatOfEntryAndTotalLines) {
    void* keep = g_before_main;
    void* p = DEBUG_MALLOC("scr.cpp", 42, 20);
    auto list = Entries();
    auto d = EntryOf(list, p);
    auto e = EntryOf(list, keep);
    ASSERT_TRUE(d);
    ASSERT_TRUE(e);
    char line[200];
    // The expected line uses the allocator's field widths. A 20-byte block takes one data page
    // plus the guard, so real is 2 * kPage.
    std::snprintf(line, sizeof line, "%3d: \tulRealSize:%7llu \tulFakeSize:%llu\t(%8lX)  [scr.cpp:42]\n",
                  d->index, (unsigned long long)(2 * kPage), (unsigned long long)Raised(20),
                  (unsigned long)d->base);
    std::string dump = Dump();
    EXPECT_NE(dump.find(line), std::string::npos) << dump;
    char total[200];
    // The total must be the dump's last line. It sums the only two blocks expected to be live: p
    // and the block made before main.
    std::snprintf(total, sizeof total, "Total:\tulRealSize:%7llu \tulFakeSize:%llu\n",
                  (unsigned long long)(d->real + e->real), (unsigned long long)(d->fake + e->fake));
    ASSERT_GE(dump.size(), std::strlen(total));
    EXPECT_EQ(dump.substr(dump.size() - std::strlen(total)), total);
    DEBUG_FREE("scr.cpp", 43, p);
}

TEST(MemtraceDump, ReleasedBlocksLeaveOnlyTheTotal) {
    // The early block is the only other live one: release it here, in a child, to see an empty list.
    EXPECT_EXIT(
        {
            DEBUG_FREE("t.cpp", 1, DEBUG_MALLOC("t.cpp", 1, 64));
            DEBUG_FREE("t.cpp", 1, g_before_main);
            std::string dump = Dump();
            std::exit(dump == "Total:\tulRealSize:      0 \tulFakeSize:0\n" ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MemtraceFree, NullDoesNothing) { EXPECT_EQ(DEBUG_FREE("t.cpp", 1, nullptr), 0); }

// Reports begin "\r\n<name without directories or extension> - <line>:\a\t" and exit with code 1.
// A pointer 16 bytes into a block is not a block start, so it counts as nonexistent.
TEST(MemtraceFatal, ReportsNameTheCallerModuleAndLine) {
    void* p = DEBUG_MALLOC("t.cpp", 1, 64);
    char* middle = static_cast<char*>(p) + 16;
    char hex[32];
    std::snprintf(hex, sizeof hex, "%lX", (unsigned long)middle);
    EXPECT_EXIT(DEBUG_FREE("src/lister/lister.cpp", 77, middle), ::testing::ExitedWithCode(1),
                std::string("\r\nlister - 77:\a\tAttempt to free nonexistant block of ") + hex + "\n");
    int local;
    EXPECT_EXIT(DEBUG_FREE("scr.cpp", 5, &local), ::testing::ExitedWithCode(1),
                "scr - 5:.*nonexistant block");
    EXPECT_EXIT(DEBUG_MALLOC("filer.cpp", 12, 0), ::testing::ExitedWithCode(1),
                "\r\nfiler - 12:\a\tattempt to alloc size = 0\n");
    EXPECT_EXIT(DEBUG_MALLOC("filer.cpp", 13, -5), ::testing::ExitedWithCode(1),
                "attempt to alloc size = -5");
    DEBUG_FREE("t.cpp", 2, p);
}

TEST(MemtraceFatal, DoubleFreeFailsItsAssertion) {
    void* p = DEBUG_MALLOC("t.cpp", 1, 64);
    DEBUG_FREE("t.cpp", 2, p);
    // The second free of the same pointer trips the allocator's own assertion on the free's return
    // code, rather than producing a report.
    EXPECT_DEATH(DEBUG_FREE("t.cpp", 3, p), "Assertion failed: rc == 0, file memtrace, line [0-9]+\n");
}

TEST(MemtraceRealloc, GrowsKeepingTheContents) {
    auto* p = static_cast<char*>(DEBUG_MALLOC("t.cpp", 1, 10));
    std::memcpy(p, "abcdefghi", 10);
    // Growing copies the old contents, drops the old entry and records the realloc's own line. The
    // 10 copied bytes include the NUL.
    auto* q = static_cast<char*>(DEBUG_REALLOC("viewer.cpp", 7, p, 100000));
    EXPECT_STREQ(q, "abcdefghi");
    auto list = Entries();
    EXPECT_FALSE(EntryOf(list, p));   // the old block is gone
    auto d = EntryOf(list, q);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->fake, Raised(100000));
    EXPECT_EQ(d->line, 7);
    q[99999] = 'z';
    // The same odd size again is not a shrink.
    auto* r = static_cast<char*>(DEBUG_REALLOC("viewer.cpp", 8, q, 100000));
    EXPECT_EQ(r[99999], 'z');
    DEBUG_FREE("t.cpp", 9, r);
}

TEST(MemtraceRealloc, ShrinkingOrNullFailsItsAssertion) {
    void* p = DEBUG_MALLOC("t.cpp", 1, 100);
    // 50 is below the block's recorded size of 100, so the assertion fails. A null block fails a
    // separate assertion.
    EXPECT_DEATH(DEBUG_REALLOC("t.cpp", 2, p, 50),
                 "Assertion failed: size >= mem_list\\[i\\]\\.ulFakeSize, file memtrace");
    EXPECT_DEATH(DEBUG_REALLOC("t.cpp", 3, nullptr, 50), "Assertion failed: blk != NULL, file memtrace");
    DEBUG_FREE("t.cpp", 4, p);
}

TEST(MemtraceStrdup, TrackedCopy) {
    for (const char* text : {"", "x", "fifteen chars..", "sixteen chars..."}) {
        SCOPED_TRACE(text);
        char* s = DEBUG_STRDUP("hist.cpp", 31, text);
        EXPECT_STREQ(s, text);
        auto d = EntryOf(Entries(), s);
        ASSERT_TRUE(d);
        // The size is strlen + 1, rounded: "" and "x" both give 4, fifteen characters give 16, and
        // sixteen give 20.
        EXPECT_EQ(d->fake, Raised(std::strlen(text) + 1));
        EXPECT_EQ(d->file, "hist.cpp");
        DEBUG_FREE("hist.cpp", 32, s);
    }
}

// Fills the list in a child process without a controlling terminal (so the prompts read no key),
// working in dir, and asks for one block more.
void FillListIn(const std::filesystem::path& dir) {
    // The list is filled up to its capacity and then one more block is asked for, which trips the
    // full-list handler. The chdir puts memtrace.err in dir. Reaching std::exit(0) means the
    // handler never ended the process.
    setsid();
    if (chdir(dir.c_str()) != 0) std::exit(3);
    int live = int(Entries().size());
    for (int i = live; i < MALLOC_LIST_SIZE; i++) DEBUG_MALLOC("fill.cpp", i, 16);
    DEBUG_MALLOC("over.cpp", 99, 16);
    std::exit(0);
}

std::filesystem::path FreshDir(const char* name) {
    // The process id is in the name so concurrent runs don't share a directory. Leftovers from an
    // earlier run are removed first.
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(MemtraceFull, ListIsDumpedToMemtraceErr) {
    auto dir = FreshDir("memtrace_full");
    EXPECT_EXIT(
        FillListIn(dir), ::testing::ExitedWithCode(1),
        "\aMEM_LIST reached capacity of 3072!\nMemory list dumped to memtrace.err\nPress any key to stop");
    std::ifstream in(dir / "memtrace.err");
    std::vector<std::string> lines;
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    // The file holds one line per slot plus the total. The literal 8192 is two pages when the page
    // is 4096 bytes: the 100-byte block in slot 0 plus its guard.
    ASSERT_EQ(lines.size(), std::size_t(MALLOC_LIST_SIZE) + 1);
    EXPECT_EQ(lines[0].rfind("  0: \tulRealSize:   8192 \tulFakeSize:", 0), 0u) << lines[0];
    EXPECT_NE(lines[3071].find("3071: \tulRealSize:"), std::string::npos);
    char total[100];
    std::snprintf(total, sizeof total,
                  "Total:\tulRealSize:%7llu \tulFakeSize:", (unsigned long long)(3072 * 2 * kPage));
    EXPECT_EQ(lines.back().rfind(total, 0), 0u) << lines.back();
    std::filesystem::remove_all(dir);
}

TEST(MemtraceFull, UnwritableDumpFileFallsBackToStderr) {
    auto dir = FreshDir("memtrace_full_nofile");
    // A directory with the dump's file name makes the open for writing fail. The handler then
    // prompts and prints the list, up to slot 3071 and its total, to stderr instead.
    std::filesystem::create_directory(dir / "memtrace.err");   // cannot be opened for writing
    EXPECT_EXIT(
        FillListIn(dir), ::testing::ExitedWithCode(1),
        "Unable to dump current memory list to memtrace.err.\nPress any key to dump list to stderr, ESC to "
        "abort\n.*3071: \tulRealSize:.*Total:\tulRealSize:.*Press any key to stop");
    std::filesystem::remove_all(dir);
}

}   // namespace
