// The store of piped input: bytes that cross the memory limit into the temporary file read back
// whole at any place, from a pipe, from other inputs and by Append; the input cut where the
// temporary file cannot take more; the tap sees exactly the bytes kept, in order.
#include "lister/pipespill.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

unsigned char ByteAt(std::int64_t i) { return (unsigned char)(i * 131 + i / 4099); }

std::vector<unsigned char> Pattern(std::int64_t from, std::int64_t n) {
    std::vector<unsigned char> v((size_t)n);
    for (std::int64_t i = 0; i < n; i++) v[(size_t)i] = ByteAt(from + i);
    return v;
}

// Reads fd to its end into the store; the last result (END, or FULL).
std::int64_t ReadAll(PipeStore* st, int fd) {
    for (;;) {
        const std::int64_t r = st->ReadFrom(fd, 1 << 20);
        if (r <= 0) return r;
    }
}

// A tap that keeps what it sees.
struct Recorder : PipeTap {
    std::vector<unsigned char>* seen;
    explicit Recorder(std::vector<unsigned char>* s) : seen(s) {}
    void Arrived(const unsigned char* p, std::int64_t n) override { seen->insert(seen->end(), p, p + n); }
};

// Every range of the table reads back as written.
void ExpectRanges(const PipeStore& st, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) {
    for (auto [pos, n] : ranges) {
        std::vector<unsigned char> got((size_t)n);
        ASSERT_TRUE(st.Read(pos, got.data(), n)) << "at " << pos;
        EXPECT_EQ(got, Pattern(pos, n)) << "at " << pos << " length " << n;
    }
}

TEST(PipeStore, DataAcrossTheMemoryLimitFromAPipe) {
    const std::int64_t total = PIPE_MEM_LIMIT + (300 << 10) + 17;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    std::thread writer([&] {
        const std::int64_t step = 1 << 16;
        for (std::int64_t at = 0; at < total; at += step) {
            const auto chunk = Pattern(at, std::min(step, total - at));
            for (size_t done = 0; done < chunk.size();) {
                const ssize_t w = write(p[1], chunk.data() + done, chunk.size() - done);
                if (w <= 0) return;
                done += (size_t)w;
            }
        }
        close(p[1]);
    });
    PipeStore st;
    ASSERT_TRUE(st.Valid());
    std::vector<unsigned char> seen;
    st.SetTap(std::make_unique<Recorder>(&seen));
    EXPECT_EQ(ReadAll(&st, p[0]), PipeStore::END);
    writer.join();
    close(p[0]);
    EXPECT_EQ(st.Size(), total);
    EXPECT_EQ(st.Spilled(), total - PIPE_MEM_LIMIT);
    EXPECT_EQ(st.Problem(), nullptr);
    const std::int64_t edge = PIPE_MEM_LIMIT;
    ExpectRanges(st, {{0, 4096},
                      {edge - 1, 1},
                      {edge, 1},
                      {edge - 5000, 10000},
                      {edge + 12345, 70000},
                      {total - 3, 3},
                      {edge - (1 << 20), total - edge + (1 << 20)}});
    unsigned char b;
    EXPECT_FALSE(st.Read(total, &b, 1));   // nothing past what came
    EXPECT_TRUE(seen == Pattern(0, total));
}

// A temporary file at a small limit, filled from a regular file and by Append.
class SmallStore : public testing::Test {
protected:
    static constexpr std::int64_t LIMIT = 64 << 10;
    std::string src = std::string(::testing::TempDir()) + "pipespill_src";

    int Source(std::int64_t n) {
        const auto data = Pattern(0, n);
        FILE* f = std::fopen(src.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        return open(src.c_str(), O_RDONLY);
    }
    void TearDown() override { unlink(src.c_str()); }
};

TEST_F(SmallStore, OtherInputsAreCopiedIntoTheFile) {
    const std::int64_t total = 5 * LIMIT + 999;
    const int fd = Source(total);
    PipeStore st(LIMIT);
    EXPECT_EQ(ReadAll(&st, fd), PipeStore::END);
    close(fd);
    EXPECT_EQ(st.Size(), total);
    ExpectRanges(st, {{0, total}, {LIMIT - 10, 20}, {3 * LIMIT + 5, LIMIT}});

    // Append crossing the limit in one call.
    PipeStore ap(LIMIT);
    const auto data = Pattern(0, 3 * LIMIT);
    EXPECT_EQ(ap.Append(data.data(), LIMIT - 100), LIMIT - 100);
    EXPECT_EQ(ap.Append(data.data() + LIMIT - 100, 2 * LIMIT + 100), 2 * LIMIT + 100);
    ExpectRanges(ap, {{0, 3 * LIMIT}});
}

TEST_F(SmallStore, AFullFileSystemEndsTheInputKeepingWhatCame) {
    // The file-size limit stands in for a full disk: the write fails as it would there.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const int fd = Source(4 * LIMIT);   // written before the limit
    auto* was = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = LIMIT + 1000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    PipeStore st(LIMIT);
    std::vector<unsigned char> seen;
    st.SetTap(std::make_unique<Recorder>(&seen));
    const std::int64_t last = ReadAll(&st, fd);
    const auto more = Pattern(0, 10);
    const std::int64_t again = st.Append(more.data(), 10);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, was);
    close(fd);
    EXPECT_EQ(last, PipeStore::FULL);
    EXPECT_EQ(again, PipeStore::FULL);
    ASSERT_NE(st.Problem(), nullptr);
    EXPECT_STREQ(st.Problem(), "the temporary file's file system is full");
    EXPECT_EQ(st.Size(), LIMIT + LIMIT + 1000);   // the memory, and the file up to its limit
    ExpectRanges(st, {{0, st.Size()}});
    EXPECT_EQ(seen, Pattern(0, st.Size()));
}

TEST_F(SmallStore, NoTemporaryFileEndsTheInputAtTheLimit) {
    const char* old = std::getenv("TMPDIR");
    const std::string keep = old ? old : "";
    setenv("TMPDIR", "/nonexistent-yew-dir", 1);
    const int fd = Source(2 * LIMIT);
    PipeStore st(LIMIT);
    const std::int64_t last = ReadAll(&st, fd);
    if (old) setenv("TMPDIR", keep.c_str(), 1);
    else unsetenv("TMPDIR");
    close(fd);
    EXPECT_EQ(last, PipeStore::FULL);
    EXPECT_STREQ(st.Problem(), "no temporary file for more input");
    EXPECT_EQ(st.Size(), LIMIT);
    ExpectRanges(st, {{0, LIMIT}});
}

}   // namespace
