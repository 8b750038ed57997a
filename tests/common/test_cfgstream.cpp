// Configuration record stream: refills, exact capacity, flush rules, framing, failures.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "common/cfgstream.h"
#include "common/trace.h"

namespace {

// Lines the stream traced in the current test, in order; SetUp clears it.
std::vector<std::string> g_trace;

// Keeps only the text; the time and length arguments are ignored.
int CaptureTrace(std::int64_t, std::int32_t, const char* text) {
    g_trace.emplace_back(text);
    return 0;
}

// A scratch file per test; the trace lines of the stream are captured instead of sent.
class CfgStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp creates the file empty. It is closed so each test can reopen it with the flags
        // it needs.
        char tmpl[] = "/tmp/yew-cfgstream-XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
        g_trace.clear();
        TraceSetSink(CaptureTrace);
    }
    void TearDown() override {
        TraceSetSink(nullptr);
        unlink(path.c_str());
    }

    void WriteFile(const std::string& bytes) {
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        close(fd);
    }
    std::string ReadFile() {
        std::string out;
        int fd = open(path.c_str(), O_RDONLY);
        char b[4096];
        ssize_t n;
        while ((n = read(fd, b, sizeof b)) > 0) out.append(b, std::size_t(n));
        close(fd);
        return out;
    }
    off_t FileSize() {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_size;
    }
    // rfind(prefix, 0) == 0 is a starts-with test, so only lines beginning with prefix count.
    int CountTrace(const std::string& prefix) {
        int n = 0;
        for (const std::string& t : g_trace) n += t.rfind(prefix, 0) == 0;
        return n;
    }

    std::string path;
};

TEST_F(CfgStreamTest, ValueStraddlingTwoRefillsArrivesWhole) {
    // Capacity 6: the second int's first two bytes end the first load, the other two begin the next.
    WriteFile(std::string("\x11\x22\x33\x44\x01\x02\x03\x04", 8));
    int fd = open(path.c_str(), O_RDONLY);
    char buf[6];
    unsigned valid = 0, pos = 0;
    unsigned char a[4], b[4];
    // The first call loads 6 bytes and takes 4, which leaves the first two bytes of the second int
    // in the buffer.
    ASSERT_EQ(cfg_read(fd, a, 4, buf, &valid, &pos, 6), 0);
    ASSERT_EQ(cfg_read(fd, b, 4, buf, &valid, &pos, 6), 0);
    close(fd);
    EXPECT_EQ(std::string((char*)b, 4), std::string("\x01\x02\x03\x04", 4));
    // The second call took those two bytes, loaded the last 2 and took both. The buffer now holds
    // 2 bytes and all of them are consumed.
    EXPECT_EQ(valid, 2u);
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Read 6 bytes", "Read 2 bytes"}));
}

TEST_F(CfgStreamTest, FileOfExactCapacityIsOneLoadThenEnd) {
    WriteFile(std::string(16, 'x'));
    int fd = open(path.c_str(), O_RDONLY);
    char buf[16];
    char out[16];
    unsigned valid = 0, pos = 0;
    EXPECT_EQ(cfg_read(fd, out, 16, buf, &valid, &pos, 16), 0);
    EXPECT_EQ(valid, 16u);
    // The second load finds no bytes. It is traced as end of file, not as a read of 0, and it
    // returns 1 with the buffer emptied.
    EXPECT_EQ(cfg_read(fd, out, 1, buf, &valid, &pos, 16), 1);
    EXPECT_EQ(valid, 0u);
    close(fd);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Read 16 bytes", "EOF reading data"}));
}

TEST_F(CfgStreamTest, ReadOfNothingNeedsNoFile) {
    char buf[8];
    unsigned valid = 0, pos = 0;
    // A length of 0 returns without any load, so even the invalid handle -1 is never read and
    // nothing is traced.
    EXPECT_EQ(cfg_read(-1, buf, 0, buf, &valid, &pos, 8), 0);
    EXPECT_TRUE(g_trace.empty());
}

TEST_F(CfgStreamTest, FailingReadEndsLikeEndOfFile) {
    int fd = open(path.c_str(), O_WRONLY);   // reading a write-only handle fails
    char buf[8];
    // valid and pos are equal, so the buffer is used up and the read must load. The failed load
    // ends with 1 and valid 0, just as end of file does.
    unsigned valid = 5, pos = 5;
    char out[4];
    EXPECT_EQ(cfg_read(fd, out, 4, buf, &valid, &pos, 8), 1);
    EXPECT_EQ(valid, 0u);
    close(fd);
}

TEST_F(CfgStreamTest, WritingExactCapacityWritesOnceAndLeavesNothingToFlush) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    char buf[8];
    unsigned used = 0;
    // Filling the buffer exactly writes it at once, which leaves used at 0.
    EXPECT_EQ(cfg_write(fd, "abcdefgh", 8, buf, &used, 8), 0);
    EXPECT_EQ(used, 0u);
    EXPECT_EQ(FileSize(), 8);
    // A null source of length 0 is a flush; with nothing waiting, it writes and traces nothing.
    EXPECT_EQ(cfg_write(fd, nullptr, 0, buf, &used, 8), 0);
    EXPECT_EQ(FileSize(), 8);
    close(fd);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"Writing 8 bytes to disk"}));
}

TEST_F(CfgStreamTest, FlushWritesOnlyWhatIsWaiting) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    char buf[8];
    unsigned used = 0;
    EXPECT_EQ(cfg_write(fd, nullptr, 0, buf, &used, 8), 0);   // nothing waiting
    EXPECT_EQ(FileSize(), 0);
    EXPECT_TRUE(g_trace.empty());

    // Of the 13 bytes sent through an 8-byte buffer, the first 8 fill the buffer and go out, and
    // the last 5 wait.
    EXPECT_EQ(cfg_write(fd, "0123456789abc", 13, buf, &used, 8), 0);
    EXPECT_EQ(used, 5u);
    EXPECT_EQ(FileSize(), 8);   // only the full buffer so far
    EXPECT_EQ(cfg_write(fd, nullptr, 0, buf, &used, 8), 0);
    EXPECT_EQ(used, 0u);
    close(fd);
    EXPECT_EQ(ReadFile(), "0123456789abc");
    EXPECT_EQ(CountTrace("Flushing remaining 5 bytes to disk"), 1);
}

TEST_F(CfgStreamTest, WriteFailureIsReported) {
    int fd = open("/dev/full", O_WRONLY);
    // Writes to /dev/full fail for lack of space.
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    char buf[8];
    unsigned used = 0;
    EXPECT_EQ(cfg_write(fd, "abc", 3, buf, &used, 8), 0);   // still only buffered
    EXPECT_EQ(cfg_write(fd, nullptr, 0, buf, &used, 8), 1);
    // This call fills the buffer to 8 bytes, and the failed write of those 8 is the one error line
    // counted below.
    EXPECT_EQ(cfg_write(fd, "0123456789", 10, buf, &used, 8), 1);
    close(fd);
    EXPECT_EQ(CountTrace("Error writing 8 bytes (0 written)"), 1);
}

// A whole save and load over several buffer sizes, the smallest forcing a refill on every byte.
TEST_F(CfgStreamTest, RecordsRoundTripAcrossRefills) {
    const int values[] = {CFG_MAGIC, 256, 1, 257, 0x7FFFFFFF, 258, -123456, -2};
    const std::string text = "C:\\some path\\with a long name.txt";
    // Capacity 1 loads one byte at a time. Capacities 3 and 7 do not divide 4, so integers
    // straddle loads at changing offsets.
    for (unsigned cap : {1u, 3u, 7u, CFG_BUF_LEN}) {
        std::vector<char> work(cap);
        int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        CfgStream out{fd, work.data(), cap};
        for (int v : values) ASSERT_EQ(cfg_write_int(&out, v), 0);
        ASSERT_EQ(cfg_write_int(&out, int(text.size())), 0);
        ASSERT_EQ(cfg_write(&out, text.data(), unsigned(text.size())), 0);
        ASSERT_EQ(cfg_flush(&out), 0);
        close(fd);
        // With 4-byte ints, the 8 values, the length and the 33 text bytes give 32 + 4 + 33 = 69
        // bytes, so records carry no framing beyond their own bytes.
        ASSERT_EQ(FileSize(), off_t(sizeof values + 4 + text.size())) << cap;

        fd = open(path.c_str(), O_RDONLY);
        CfgStream in{fd, work.data(), cap};
        for (int v : values) {
            int got = 0;
            ASSERT_EQ(cfg_read_int(&in, &got), 0);
            EXPECT_EQ(got, v) << "capacity " << cap;
        }
        int len = 0;
        ASSERT_EQ(cfg_read_int(&in, &len), 0);
        std::string back(std::size_t(len), '\0');
        ASSERT_EQ(cfg_read(&in, back.data(), unsigned(len)), 0);
        EXPECT_EQ(back, text);
        int extra;
        // Reading past the last record returns 1.
        EXPECT_EQ(cfg_read_int(&in, &extra), 1);
        close(fd);
    }
}

TEST_F(CfgStreamTest, IntegersAreLittleEndian32Bit) {
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    char work[64];
    CfgStream s{fd, work, sizeof work};
    cfg_write_int(&s, CFG_MAGIC);
    cfg_write_int(&s, -2);
    cfg_write_int(&s, 0x01020304);
    cfg_flush(&s);
    close(fd);
    // -2 is stored as FE FF FF FF and 0x01020304 as 04 03 02 01, lowest byte first.
    EXPECT_EQ(ReadFile(), std::string("\xBE\xBA\0\0\xFE\xFF\xFF\xFF\x04\x03\x02\x01", 12));
}

// A loader's view: magic, then type codes with integer bodies until -2; a stream cut short is
// incomplete.
int LoadIntRecords(const std::string& path, std::vector<int>* codes) {
    int fd = open(path.c_str(), O_RDONLY);
    // 5 bytes is not a multiple of 4, so records straddle loads here too.
    char work[5];
    CfgStream s{fd, work, sizeof work};
    // rc stays 1 unless the end code -2 is read. A bad magic, a failed read or a missing body
    // therefore all report the load as incomplete.
    int magic = 0, rc = 1;
    if (cfg_read_int(&s, &magic) == 0 && magic == CFG_MAGIC) {
        for (;;) {
            int code, body;
            if (cfg_read_int(&s, &code)) break;
            // The end record is the code alone, with no body.
            if (code == -2) {
                rc = 0;
                break;
            }
            if (cfg_read_int(&s, &body)) break;
            codes->push_back(code);
        }
    }
    close(fd);
    return rc;
}

TEST_F(CfgStreamTest, StreamWithoutEndRecordLoadsAsIncomplete) {
    // The magic, then code 256 with body 5, then code 257 with body 6.
    const std::string head("\xBE\xBA\0\0"
                           "\x00\x01\0\0"
                           "\x05\0\0\0"
                           "\x01\x01\0\0"
                           "\x06\0\0\0",
                           20);
    std::vector<int> codes;
    WriteFile(head + std::string("\xFE\xFF\xFF\xFF", 4));
    EXPECT_EQ(LoadIntRecords(path, &codes), 0);
    EXPECT_EQ(codes, (std::vector<int>{256, 257}));

    // A cut at 2 falls inside the magic, 20 drops the end record, and 22 leaves half of it; each
    // loads as incomplete.
    for (std::size_t cut : {std::size_t(2), std::size_t(20), std::size_t(22)}) {
        codes.clear();
        WriteFile((head + std::string("\xFE\xFF\xFF\xFF", 4)).substr(0, cut));
        EXPECT_EQ(LoadIntRecords(path, &codes), 1) << "cut at " << cut;
    }
}

TEST(CfgStreamDeath, OverfullBufferIsAnAssertionOfHelper) {
    char buf[8];
    unsigned used = 9;
    // A used count of 9 above a capacity of 8 breaks the helper's precondition and aborts with
    // that assertion text, which EXPECT_DEATH matches.
    EXPECT_DEATH(cfg_write(-1, "x", 1, buf, &used, 8), "uBufLen <= iMaxBufLen, file helper");
}

}   // namespace
