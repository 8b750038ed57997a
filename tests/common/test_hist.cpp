// History lists: adding rules, the YEW.CFG record written and read back, and rejected records.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/cfgstream.h"
#include "common/hist.h"

namespace {

// Copies only the live slots, 0 up to next - 1, so whole lists compare with one EXPECT_EQ; slots
// past next are checked separately where it matters.
std::vector<std::string> Entries(const HIST* h) {
    std::vector<std::string> out;
    for (int i = 0; i < h->next; ++i) out.push_back(h->entries[i]);
    return out;
}

// A configuration stream over an anonymous in-memory file, with a work buffer of any capacity.
class MemStream {
public:
    // memfd_create gives a file with no path that lives in memory, so each stream starts empty and
    // leaves nothing on disk; the stream gets that descriptor and buf_ as its work buffer,
    // capacity bytes long.
    explicit MemStream(unsigned capacity = CFG_BUF_LEN) : buf_(capacity) {
        fd_ = memfd_create("hist", 0);
        s.hFile = fd_;
        s.pBuf = buf_.data();
        s.iMaxBufLen = capacity;
    }
    ~MemStream() { ::close(fd_); }
    // Copying is deleted because a copy would close the same descriptor twice and its s.pBuf would
    // still point into the original's vector.
    MemStream(const MemStream&) = delete;
    MemStream& operator=(const MemStream&) = delete;

    // Zeroing the stream's buffer length and position after the seek keeps bytes buffered by an
    // earlier write or read from being taken as file content.
    void Rewind() {
        ::lseek(fd_, 0, SEEK_SET);
        s.uBufLen = s.uBufPos = 0;
    }
    // Replaces the whole file with exactly these bytes and rewinds, so hist_read sees nothing
    // else; an empty string leaves an empty file, so the first read already hits the end.
    void SetBytes(const std::string& bytes) {
        ::ftruncate(fd_, 0);
        ::lseek(fd_, 0, SEEK_SET);
        if (!bytes.empty()) { EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
        Rewind();
    }
    // The length comes from seeking to the end, which leaves the offset there; pread then reads
    // from offset 0 without moving it. Only bytes that have reached the file show, so callers
    // flush first.
    std::string Bytes() {
        off_t end = ::lseek(fd_, 0, SEEK_END);
        std::string out(std::size_t(end), '\0');
        EXPECT_EQ(::pread(fd_, out.data(), out.size(), 0), ssize_t(end));
        return out;
    }

    CfgStream s;

private:
    int fd_;
    // Backs s.pBuf for the stream's whole life; its size is the capacity, and tests pick sizes as
    // small as 5 or 7 so values and texts straddle buffer refills.
    std::vector<char> buf_;
};

// Builds record bytes: 32-bit little-endian values and raw texts.
struct Rec {
    std::string bytes;
    // Appends the four bytes lowest first: 300 gives 2C 01 00 00, and a negative value goes
    // through unsigned, so -1 gives FF FF FF FF.
    Rec& I(int v) {
        for (int k = 0; k < 4; ++k) bytes += char((unsigned(v) >> (8 * k)) & 0xFF);
        return *this;
    }
    // A text is its length as a 32-bit value followed by its bytes, with no terminator: "ab"
    // becomes 02 00 00 00 'a' 'b'.
    Rec& T(const std::string& t) {
        I(int(t.size()));
        bytes += t;
        return *this;
    }
};

// A well-formed body (after the type code) holding the given texts in slots 0.. and empty slots after.
Rec Body(int max_len, int type, int next, int count, const std::vector<std::string>& texts) {
    // The header is max_len, type, next and count in that order, then count texts; Body(12,
    // HIST_NOCASE, 2, 40, {"ab", "xyz"}) is 16 header bytes, 6 and 7 bytes for the two texts and
    // 38 empty slots of 4 bytes, 181 bytes in all.
    Rec r;
    r.I(max_len).I(type).I(next).I(count);
    for (int i = 0; i < count; ++i) r.T(i < int(texts.size()) ? texts[i] : "");
    return r;
}

struct AddCase {
    const char* name;
    int type;
    std::vector<std::string> adds;
    std::vector<std::string> expected;
};

TEST(Hist, CreateGivesEmptySlotsInOneBlock) {
    HIST* h = hist_create(80, HIST_NOCASE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->type, HIST_NOCASE);
    EXPECT_EQ(h->max_len, 80);
    EXPECT_EQ(h->next, 0);
    for (int i = 0; i < HIST_MAX_ENTRIES; ++i) {
        EXPECT_STREQ(h->entries[i], "");
        // Each slot is 81 bytes, max_len plus a terminator, and the slots lie back to back, so
        // slot i starts i * 81 bytes after slot 0.
        EXPECT_EQ(h->entries[i] - h->entries[0], i * 81);
    }
    hist_free(h);
    // hist_free must also accept a null list.
    hist_free(nullptr);
}

TEST(Hist, AddingRules) {
    // In the move case the nocase match "C:\OS2" finds the older "c:\os2", which goes to the
    // newest end spelt as first added; in the ASCII case "[" and "{" differ by the same bit as a
    // letter's two cases, yet stay two entries.
    const AddCase cases[] = {
        {"empty text changes nothing", HIST_TEXT, {"a", "", "b", ""}, {"a", "b"}},
        {"newest again changes nothing", HIST_TEXT, {"a", "b", "b"}, {"a", "b"}},
        {"newest in other case, nocase", HIST_NOCASE, {"a", "Bb", "bB"}, {"a", "Bb"}},
        {"case kept apart in text lists", HIST_TEXT, {"Abc", "abc"}, {"Abc", "abc"}},
        {"case folded in nocase lists", HIST_NOCASE, {"Abc", "abc"}, {"Abc"}},
        {"older match moves, keeps its case",
         HIST_NOCASE,
         {"c:\\os2", "x", "y", "C:\\OS2"},
         {"x", "y", "c:\\os2"}},
        {"middle match moves", HIST_TEXT, {"a", "b", "c", "d", "b"}, {"a", "c", "d", "b"}},
        {"only ASCII letters fold", HIST_NOCASE, {"\x81", "\x9a", "[", "{"}, {"\x81", "\x9a", "[", "{"}},
        {"prefix is not a match", HIST_NOCASE, {"abc", "ab", "abcd"}, {"abc", "ab", "abcd"}},
    };
    for (const AddCase& c : cases) {
        HIST* h = hist_create(20, c.type);
        for (const std::string& t : c.adds) hist_add(h, t.c_str());
        EXPECT_EQ(Entries(h), c.expected) << c.name;
        // Slots from next onward must be empty after every case, so a moved or dropped text leaves
        // no copy behind.
        for (int i = h->next; i < HIST_MAX_ENTRIES; ++i) EXPECT_STREQ(h->entries[i], "") << c.name;
        hist_free(h);
    }
}

// Lists of paths and names compare exactly and still save the type they were made with.
TEST(Hist, ExactListsKeepBothSpellingsAndTheirSavedType) {
    HIST* h = hist_create(20, HIST_NOCASE);
    // Matching becomes exact while the type stays HIST_NOCASE; the third add matches the first
    // exactly and moves it, giving /tmp/case then /tmp/Case.
    hist_compare_exactly(h);
    for (const char* t : {"/tmp/Case", "/tmp/case", "/tmp/Case"}) hist_add(h, t);
    EXPECT_EQ(Entries(h), (std::vector<std::string>{"/tmp/case", "/tmp/Case"}));
    EXPECT_EQ(h->type, HIST_NOCASE);
    hist_free(h);
}

TEST(Hist, FullListDropsTheOldest) {
    HIST* h = hist_create(10, HIST_TEXT);
    char* slot0 = h->entries[0];
    // Adds t0 to t40, 41 texts into 40 slots, so t0 is dropped and every text shifts down one
    // slot.
    for (int i = 0; i <= 40; ++i) hist_add(h, ("t" + std::to_string(i)).c_str());
    EXPECT_EQ(h->next, 40);
    EXPECT_STREQ(h->entries[0], "t1");
    EXPECT_STREQ(h->entries[39], "t40");
    EXPECT_EQ(h->entries[0], slot0) << "texts move, slots do not";

    hist_add(h, "t5");   // a match on a full list moves it and keeps the count
    EXPECT_EQ(h->next, 40);
    EXPECT_STREQ(h->entries[39], "t5");
    // t5 sat in slot 4; it is taken out, t6 to t40 shift down one and t5 goes into slot 39, so
    // slot 4 now holds t6.
    EXPECT_STREQ(h->entries[4], "t6");
    EXPECT_STREQ(h->entries[0], "t1");
    hist_free(h);
}

TEST(Hist, AddingOneOfItsOwnEntriesOrAnOverlongText) {
    HIST* h = hist_create(5, HIST_TEXT);
    for (const char* t : {"one", "two", "three"}) hist_add(h, t);
    // The text passed is slot 0 itself, which is overwritten while the list shifts; "one" must
    // still arrive whole at the newest end.
    hist_add(h, h->entries[0]);
    EXPECT_EQ(Entries(h), (std::vector<std::string>{"two", "three", "one"}));
    hist_add(h, "abcdefgh");   // never overruns the slot
    EXPECT_STREQ(h->entries[3], "abcde");
    hist_free(h);
}

TEST(Hist, WrittenRecordLayout) {
    HIST* h = hist_create(12, HIST_NOCASE);
    hist_add(h, "ab");
    hist_add(h, "xyz");
    MemStream m;
    // The flush comes before Bytes since what hist_write produced may still sit in the stream's
    // buffer; the record starts with the given type code, 300, then the body.
    ASSERT_EQ(hist_write(&m.s, 300, h), 0);
    ASSERT_EQ(cfg_flush(&m.s), 0);
    Rec expected;
    expected.I(300);
    expected.bytes += Body(12, HIST_NOCASE, 2, 40, {"ab", "xyz"}).bytes;
    EXPECT_EQ(m.Bytes(), expected.bytes);

    MemStream nothing;
    EXPECT_EQ(hist_write(&nothing.s, 300, nullptr), 0);
    EXPECT_EQ(cfg_flush(&nothing.s), 0);
    EXPECT_EQ(nothing.Bytes(), "");
    hist_free(h);
}

TEST(Hist, WriteThenReadBackAcrossBufferSizes) {
    HIST* h = hist_create(80, HIST_NOCASE);
    std::string full(80, 'F');
    for (std::string t : {std::string("c:\\os2"), full, std::string("x"), std::string(79, 'y')})
        hist_add(h, t.c_str());
    // Capacity 7 is smaller than a length prefix with most of these texts, so writing and reading
    // both cross many refills; 80 F's fill a slot exactly.
    for (unsigned capacity : {7u, 64u, 4096u, CFG_BUF_LEN}) {
        MemStream m(capacity);
        ASSERT_EQ(hist_write(&m.s, 257, h), 0);
        ASSERT_EQ(cfg_write_int(&m.s, -2), 0);
        ASSERT_EQ(cfg_flush(&m.s), 0);
        m.Rewind();

        // The reading list starts as HIST_TEXT, so the HIST_NOCASE checked below can only come
        // from the record.
        HIST* back = hist_create(80, HIST_TEXT);
        int code = 0, end = 0;
        ASSERT_EQ(cfg_read_int(&m.s, &code), 0);
        EXPECT_EQ(code, 257);
        ASSERT_EQ(hist_read(&m.s, back), 0) << capacity;
        EXPECT_EQ(back->type, HIST_NOCASE);
        EXPECT_EQ(Entries(back), Entries(h)) << capacity;
        ASSERT_EQ(cfg_read_int(&m.s, &end), 0);
        EXPECT_EQ(end, -2) << "the record is consumed exactly";
        hist_free(back);
    }
    hist_free(h);
}

TEST(Hist, FailedWriteIsReported) {
    HIST* h = hist_create(20, HIST_TEXT);
    hist_add(h, "abc");
    std::vector<char> buf(8);
    CfgStream s;
    // /dev/null opened read-only refuses writes, and the record cannot fit in 8 bytes of buffer,
    // so hist_write itself must report the failure as 1.
    s.hFile = ::open("/dev/null", O_RDONLY);
    s.pBuf = buf.data();
    s.iMaxBufLen = 8;
    EXPECT_EQ(hist_write(&s, 300, h), 1);
    ::close(s.hFile);
    hist_free(h);
}

struct ReadCase {
    const char* name;
    std::string body;
    int result;
};

TEST(Hist, ReadAcceptsOrRejectsEachField) {
    const std::vector<std::string> texts = {"one", "two", std::string(20, 'z')};
    auto body = [&](int max_len, int type, int next, int count) {
        return Body(max_len, type, next, count, texts).bytes;
    };
    // One slot whose length 21 exceeds the stored max_len of 20, with 21 bytes after it so the
    // read is not merely cut short; neg_len gives that slot length -1 with nothing after.
    std::string bad_len = Rec().I(20).I(HIST_TEXT).I(1).I(1).I(21).bytes + std::string(21, 'q');
    std::string neg_len = Rec().I(20).I(HIST_TEXT).I(1).I(1).I(-1).bytes;
    // Limits follow the receiving list's max_len of 20: stored 19 is accepted even with a
    // 20-character text, stored 21 is refused. In the count 41 case the first 12 bytes keep
    // max_len, type and next, and 4000 zero bytes supply 1000 empty slots, so the count itself is
    // what fails.
    const ReadCase cases[] = {
        {"valid", body(20, HIST_TEXT, 3, 40), 0},
        {"smaller stored max_len", body(19, HIST_NOCASE, 3, 40), 0},
        {"stored max_len too large", body(21, HIST_TEXT, 3, 40), 1},
        {"fewer slots stored", body(20, HIST_TEXT, 3, 3), 0},
        {"type 258", body(20, 258, 3, 40), 1},
        {"type 255", body(20, 255, 3, 40), 1},
        {"next 41", body(20, HIST_TEXT, 41, 40), 1},
        {"next -1", body(20, HIST_TEXT, -1, 40), 1},
        {"count 41", body(20, HIST_TEXT, 3, 40).substr(0, 12) + Rec().I(41).bytes + std::string(4000, '\0'),
         1},
        {"count -1", body(20, HIST_TEXT, 3, 40).substr(0, 12) + Rec().I(-1).bytes, 1},
        {"length above max_len", bad_len, 1},
        {"negative length", neg_len, 1},
    };
    for (const ReadCase& c : cases) {
        // Each case starts from a HIST_TEXT list holding "keep"; a refused record must leave
        // entries and type as they were, while an accepted one replaces "keep" and empties the
        // slots past the stored texts.
        HIST* h = hist_create(20, HIST_TEXT);
        hist_add(h, "keep");
        MemStream m(16);
        m.SetBytes(c.body);
        EXPECT_EQ(hist_read(&m.s, h), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(Entries(h), texts) << c.name;
            for (int i = 3; i < HIST_MAX_ENTRIES; ++i) EXPECT_STREQ(h->entries[i], "") << c.name;
        } else {
            EXPECT_EQ(Entries(h), std::vector<std::string>{"keep"})
                << c.name << ": a bad record leaves the list";
            EXPECT_EQ(h->type, HIST_TEXT) << c.name;
        }
        hist_free(h);
    }
}

TEST(Hist, EveryTruncationOfARecordFails) {
    std::string full = Body(20, HIST_NOCASE, 3, 40, {"one", "two", "three"}).bytes;
    HIST* h = hist_create(20, HIST_TEXT);
    // Every prefix, from empty to one byte short, must fail, and the list, created empty, must
    // stay empty after each.
    for (std::size_t n = 0; n < full.size(); ++n) {
        MemStream m(5);
        m.SetBytes(full.substr(0, n));
        ASSERT_EQ(hist_read(&m.s, h), 1) << "cut at " << n;
        EXPECT_EQ(h->next, 0);
    }
    hist_free(h);
}

// Whatever the bytes, reading never crashes, never overruns a slot and leaves a sound list.
TEST(Hist, RandomBytesNeverBreakTheList) {
    std::mt19937 rng(20240611);
    HIST* h = hist_create(15, HIST_NOCASE);
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        if (round % 2) {   // half start with a plausible header so the entry loop gets exercised
            std::uniform_int_distribution<int> small(-2, 42);
            // Values from -2 to 42 sit around the valid bounds; max_len modulo 16 lies near the
            // list's 15, and the type cycles through three values.
            bytes = Rec().I(small(rng) % 16).I(256 + round % 3).I(small(rng)).I(small(rng)).bytes;
            int slots = std::uniform_int_distribution<int>(0, 42)(rng);
            for (int i = 0; i < slots; ++i) {
                int len = std::uniform_int_distribution<int>(-1, 17)(rng);
                bytes += Rec().I(len).bytes;
                for (int k = 0; k < len; ++k) bytes += char(rng());
            }
        }
        int tail = std::uniform_int_distribution<int>(0, round % 2 ? 8 : 900)(rng);
        for (int k = 0; k < tail; ++k) bytes += char(rng());
        // The buffer size changes each round, from 1 to 97, and the same list is reused, so each
        // read starts from whatever earlier rounds left.
        MemStream m(1 + round % 97);
        m.SetBytes(bytes);
        accepted += hist_read(&m.s, h) == 0;
        ASSERT_TRUE(h->type == HIST_TEXT || h->type == HIST_NOCASE);
        ASSERT_GE(h->next, 0);
        ASSERT_LE(h->next, HIST_MAX_ENTRIES);
        for (int i = 0; i < HIST_MAX_ENTRIES; ++i) ASSERT_LE(std::strlen(h->entries[i]), 15u);
        hist_add(h, "still works");
    }
    EXPECT_GT(accepted, 0) << "the generator should also produce valid records";
    hist_free(h);
}

}   // namespace
