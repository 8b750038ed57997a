// Compressed source: every format and its multi-member, multi-block and multi-frame forms read
// back as the plain text at random offsets; damage keeps what came before it; a stopped first
// pass and a temporary file that cannot be written keep what was read.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <random>
#include <sys/resource.h>

#include "lister/zsource.h"
#include "zfixtures.h"

namespace {

using zfix::TempFile;

// SetUp installs this limit, and the spills column of the format cases follows from it: the 200
// KiB xz block stays under it, while a single 700 KiB block or frame goes over.
constexpr std::int64_t SPILL_OVER = 256 << 10;   // segments longer than this go to the temporary file
// Passed to SetLimitsForTest as its second limit, next to SPILL_OVER, in every test here.
constexpr std::int64_t GZIP_SPAN = 64 << 10;

// Collects what the first pass gives; stops after `stop_after` bytes when that is set.
struct Collect final : ZScanSink {
    std::string got;
    std::size_t stop_after = 0;
    // Returns false once the collected text reaches stop_after. The check runs after the append,
    // so the chunk that crosses the limit is kept, and got can end up longer than stop_after.
    bool Data(unsigned char* p, std::size_t n) override {
        got.append((const char*)p, n);
        return stop_after == 0 || got.size() < stop_after;
    }
    // Checks that progress never runs past its total, and never asks the scan to stop.
    bool Progress(std::int64_t done, std::int64_t total) override {
        EXPECT_LE(done, total);
        return true;
    }
};

class ZSourceTest : public ::testing::Test {
protected:
    // The limits are set again for each test, and TearDown resets them to zeros and no folder, so
    // a folder or limit set inside a test does not carry into the next one.
    void SetUp() override { ZSource::SetLimitsForTest(SPILL_OVER, GZIP_SPAN, nullptr); }
    void TearDown() override { ZSource::SetLimitsForTest(0, 0, nullptr); }
};

// A failed read becomes a marker string so the comparison shows it; a short read is trimmed, so
// reads past the end compare equal to substr, which clips the same way.
std::string ReadAll(ZSource& z, std::int64_t off, std::int64_t len) {
    std::string s((size_t)len, '\0');
    std::int64_t n = z.Read(off, s.data(), len);
    if (n < 0) return "<read failed>";
    s.resize((size_t)n);
    return s;
}

// Reads the whole text forward and backward in 8 KiB blocks and at random offsets and lengths.
void ExpectReadsEqual(ZSource& z, const std::string& plain, unsigned seed) {
    const std::int64_t size = (std::int64_t)plain.size();
    constexpr std::int64_t B = 8192;
    for (std::int64_t off = 0; off < size; off += B)
        ASSERT_EQ(ReadAll(z, off, B), plain.substr((size_t)off, B)) << "forward at " << off;
    // Starts at the last block's start: for 716800 bytes, (716799 / 8192) * 8192 = 712704.
    for (std::int64_t off = (size - 1) / B * B; off >= 0; off -= B)
        ASSERT_EQ(ReadAll(z, off, B), plain.substr((size_t)off, B)) << "backward at " << off;
    std::mt19937 rng(seed);
    for (int i = 0; i < 300; i++) {
        // Offsets run up to size itself, so some reads start at the end and must return nothing.
        const std::int64_t off = (std::int64_t)(rng() % (size + 1));
        // Every tenth read may be up to 200000 bytes long and cross many 8 KiB blocks; the others
        // stay under 5000.
        const std::int64_t len = (std::int64_t)(rng() % (i % 10 == 0 ? 200000 : 5000));
        ASSERT_EQ(ReadAll(z, off, len), plain.substr((size_t)off, (size_t)len))
            << "at " << off << " len " << len;
    }
}

struct FormatCase {
    const char* name;
    ZFormat format;
    std::function<std::string(const std::string&)> make;
    // A lower bound checked against Points() after the first pass.
    std::int64_t min_points;
    // Whether SpilledBytes() must be above zero after the first pass.
    bool spills;
};

TEST_F(ZSourceTest, EveryFormReadsBackAsThePlainTextAnywhere) {
    using namespace zfix;
    // 700 KiB is 716800 bytes, so third is 238933 and the last member takes the remaining 238934.
    const std::string plain = Text(700 << 10);
    const std::size_t third = plain.size() / 3;
    const FormatCase cases[] = {
        {"gzip", ZFormat::GZIP, [](const std::string& p) { return Gzip(p); }, 6, false},
        {"gzip, three members, one empty", ZFormat::GZIP,
         [&](const std::string& p) {
             return Gzip(p.substr(0, third)) + Gzip("") + Gzip(p.substr(third, third), 1) +
                    Gzip(p.substr(2 * third), 9);
         },
         6, false},
        {"xz, one short block", ZFormat::XZ, [](const std::string& p) { return Xz(p.substr(0, 200 << 10)); },
         1, false},
        {"xz, one long block", ZFormat::XZ, [](const std::string& p) { return Xz(p); }, 1, true},
        {"xz, blocks, two streams", ZFormat::XZ,
         [&](const std::string& p) {
             return Xz(p.substr(0, third), 100 << 10) + Xz(p.substr(third), 64 << 10);
         },
         9, false},
        {"zstd, one long frame", ZFormat::ZSTD, [](const std::string& p) { return Zstd(p); }, 1, true},
        {"zstd, frames and a skippable frame", ZFormat::ZSTD,
         [&](const std::string& p) {
             // The skippable frame and the empty frame must add no text, so the expected text is
             // still the whole plain text.
             return Zstd(p.substr(0, third)) + ZstdSkippable(100) + Zstd(p.substr(third, third)) + Zstd("") +
                    Zstd(p.substr(2 * third));
         },
         3, false},
        {"zstd, a frame without its length", ZFormat::ZSTD,
         [](const std::string& p) { return Zstd(p, true); }, 1, true},
        {"bzip2, blocks of 100k", ZFormat::BZIP2, [](const std::string& p) { return Bzip2(p); }, 7, true},
        {"bzip2, two streams", ZFormat::BZIP2,
         [&](const std::string& p) { return Bzip2(p.substr(0, third), 9) + Bzip2(p.substr(third), 2); }, 3,
         true},
    };
    // Each case gets its own seed, so the random reads differ between cases but repeat from run to
    // run.
    unsigned seed = 1;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string want = plain;
        // Only this case compresses a prefix, so its expected text is that 200 KiB prefix.
        if (std::string(c.name) == "xz, one short block") want = plain.substr(0, 200 << 10);
        const std::string bytes = c.make(plain);
        TempFile f(bytes);
        auto z = ZSource::Open(f.fd, (std::int64_t)bytes.size());
        ASSERT_TRUE(z != nullptr);
        EXPECT_EQ(z->Format(), c.format);
        // The size is unknown (-1) until the first pass has run.
        EXPECT_EQ(z->Size(), -1);
        Collect sink;
        EXPECT_EQ(z->Scan(&sink), ZSource::SCAN_DONE);
        EXPECT_EQ(z->Problem(), nullptr);
        ASSERT_EQ(z->Size(), (std::int64_t)want.size());
        ASSERT_TRUE(sink.got == want);
        EXPECT_GE(z->Points(), c.min_points);
        EXPECT_EQ(z->SpilledBytes() > 0, c.spills);
        ExpectReadsEqual(*z, want, seed++);
    }
}

TEST_F(ZSourceTest, DetectsByContentOnly) {
    using namespace zfix;
    const struct {
        std::string head;
        ZFormat want;
    } cases[] = {
        {Gzip("x"), ZFormat::GZIP},
        {Xz("x"), ZFormat::XZ},
        {Zstd("x"), ZFormat::ZSTD},
        {Bzip2("x"), ZFormat::BZIP2},
        {Bzip2(""), ZFormat::BZIP2},
        {"\x1F\x8B", ZFormat::NONE},             // too short to tell
        {"BZh9 is plain text", ZFormat::NONE},   // no block after the header
        {"plain text", ZFormat::NONE},
        {"", ZFormat::NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZDetect((const unsigned char*)c.head.data(), c.head.size()), c.want) << ZFormatName(c.want);
        TempFile f(c.head);
        // Open gives a source exactly when the content is detected as a format.
        EXPECT_EQ(ZSource::Open(f.fd, (std::int64_t)c.head.size()) != nullptr, c.want != ZFormat::NONE);
    }
}

// Damage: the first pass ends with a message saying where; what it gave is what reads give;
// the text before the damage is the plain text.
TEST_F(ZSourceTest, DamageKeepsWhatCameBeforeIt) {
    using namespace zfix;
    const std::string plain = Text(600 << 10, 7);
    const struct {
        const char* name;
        std::string data;
    } forms[] = {
        {"gzip", Gzip(plain)},
        {"xz", Xz(plain, 128 << 10)},
        {"xz one block", Xz(plain)},
        {"zstd", Zstd(plain.substr(0, 300 << 10)) + Zstd(plain.substr(300 << 10))},
        {"bzip2", Bzip2(plain)},
    };
    enum Damage { TRUNCATE, FLIP, GARBAGE_AFTER };
    for (const auto& form : forms) {
        for (Damage d : {TRUNCATE, FLIP, GARBAGE_AFTER}) {
            SCOPED_TRACE(std::string(form.name) + (d == TRUNCATE ? " truncated"
                                                   : d == FLIP   ? " flipped"
                                                                 : " garbage"));
            std::string bytes = form.data;
            // Truncation keeps 60% of the compressed bytes: 1000 bytes become 600.
            if (d == TRUNCATE) bytes.resize(bytes.size() * 6 / 10);
            // Flips several bits of the single byte in the middle of the compressed data.
            if (d == FLIP) bytes[bytes.size() / 2] ^= 0x55;
            if (d == GARBAGE_AFTER) bytes += "garbage!";
            TempFile f(bytes);
            auto z = ZSource::Open(f.fd, (std::int64_t)bytes.size());
            ASSERT_TRUE(z != nullptr);
            Collect sink;
            // Each of the three kinds of damage, the trailing garbage included, ends the first
            // pass as cut, with a message that names the byte.
            EXPECT_EQ(z->Scan(&sink), ZSource::SCAN_CUT);
            ASSERT_NE(z->Problem(), nullptr);
            EXPECT_NE(std::string(z->Problem()).find("at byte"), std::string::npos) << z->Problem();
            const std::int64_t size = z->Size();
            ASSERT_EQ(size, (std::int64_t)sink.got.size());
            // Asking for 100 bytes past the end returns exactly what the first pass gave, no more.
            EXPECT_EQ(ReadAll(*z, 0, size + 100), sink.got);
            if (d == GARBAGE_AFTER) {
                // Garbage after complete data still cuts the pass, but the whole text has already
                // come through.
                EXPECT_TRUE(sink.got == plain);
                continue;
            }
            EXPECT_LT(size, (std::int64_t)plain.size() + 1);
            // At least the part before the middle of the compressed data (or the truncation)
            // came through intact.
            const std::size_t same =
                std::mismatch(sink.got.begin(), sink.got.end(), plain.begin()).first - sink.got.begin();
            EXPECT_GE(same, plain.size() / 5) << z->Problem();
            // A flipped byte may yield wrong text after it, so only a truncation must give a pure
            // prefix of the plain text.
            if (d == TRUNCATE) { EXPECT_TRUE(plain.compare(0, (size_t)size, sink.got) == 0); }
        }
    }
}

TEST_F(ZSourceTest, AStoppedFirstPassKeepsWhatCame) {
    using namespace zfix;
    const std::string plain = Text(2 << 20, 3);
    for (const std::string& bytes : {Gzip(plain), Xz(plain), Zstd(plain), Bzip2(plain)}) {
        TempFile f(bytes);
        auto z = ZSource::Open(f.fd, (std::int64_t)bytes.size());
        Collect sink;
        // With 2 MiB of text, stopping at 300 KiB leaves the pass well short of the end.
        sink.stop_after = 300 << 10;
        EXPECT_EQ(z->Scan(&sink), ZSource::SCAN_STOPPED) << ZFormatName(z->Format());
        EXPECT_EQ(z->Size(), (std::int64_t)sink.got.size());
        // At least stop_after, because the chunk that crossed the limit is kept.
        EXPECT_GE(z->Size(), (std::int64_t)sink.stop_after);
        EXPECT_LT(z->Size(), (std::int64_t)plain.size());
        EXPECT_TRUE(ReadAll(*z, 0, z->Size()) == plain.substr(0, (size_t)z->Size()));
    }
}

// A segment that must go to the temporary file ends the readable text where it cannot: no
// temporary file at all, or a file system that fills up (a file size limit here).
TEST_F(ZSourceTest, ATemporaryFileThatFailsKeepsWhatWasRead) {
    using namespace zfix;
    const std::string plain = Text(1 << 20, 5);
    const std::size_t small = 100 << 10;
    // A short frame, a long one (to the temporary file), a short one.
    const std::string bytes = Zstd(plain.substr(0, small)) + Zstd(plain.substr(small)) + Zstd("tail\n");
    TempFile f(bytes);
    {
        // A folder that does not exist: the temporary file cannot be made, so the readable text
        // ends after the first frame, at exactly 102400 bytes.
        ZSource::SetLimitsForTest(SPILL_OVER, GZIP_SPAN, "/nonexistent-folder");
        auto z = ZSource::Open(f.fd, (std::int64_t)bytes.size());
        Collect sink;
        EXPECT_EQ(z->Scan(&sink), ZSource::SCAN_CUT);
        ASSERT_NE(z->Problem(), nullptr);
        EXPECT_NE(std::string(z->Problem()).find("temporary file"), std::string::npos) << z->Problem();
        EXPECT_EQ(z->Size(), (std::int64_t)small);
        EXPECT_TRUE(ReadAll(*z, 0, z->Size() + 10) == plain.substr(0, small));
    }
    {
        ZSource::SetLimitsForTest(SPILL_OVER, GZIP_SPAN, nullptr);
        struct rlimit old;
        getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending
        // the process.
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = old;
        // The temporary file can take at most 600 KiB of the second frame's text.
        lim.rlim_cur = 600 << 10;
        setrlimit(RLIMIT_FSIZE, &lim);
        auto z = ZSource::Open(f.fd, (std::int64_t)bytes.size());
        Collect sink;
        const auto r = z->Scan(&sink);
        // Both are restored before any ASSERT can return from the test, so the limit never
        // outlives this block.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(r, ZSource::SCAN_CUT);
        ASSERT_NE(z->Problem(), nullptr);
        // The capital letter tells this message apart from the one for a temporary file that
        // cannot be made.
        EXPECT_NE(std::string(z->Problem()).find("Temporary file"), std::string::npos) << z->Problem();
        EXPECT_GT(z->Size(), (std::int64_t)small);
        // Above the first frame, since part of the long frame was written before the limit hit;
        // below 102400 + 614400 = 716800, what the limit allows.
        EXPECT_LT(z->Size(), (std::int64_t)(small + (600 << 10)));
        EXPECT_TRUE(ReadAll(*z, 0, z->Size()) == plain.substr(0, (size_t)z->Size()));
    }
}

}   // namespace
