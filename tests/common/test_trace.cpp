// Debug trace: line assembly (tabs, bells, control characters, full lines), threads, the queue.
#include <gtest/gtest.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "common/trace.h"
#include "platform/tracequeue.h"

namespace {

struct Sent {
    std::string text;
    std::int32_t lLength;
    std::int64_t lRequest;
};
std::vector<Sent> g_sent;
int g_sinkResult = 0;

int Capture(std::int64_t lRequest, std::int32_t lLength, const char* text) {
    g_sent.push_back({text, lLength, lRequest});
    return g_sinkResult;
}

std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const Sent& s : g_sent) out.push_back(s.text);
    return out;
}

std::string UniqueQueueName(const char* what) {
    return "/yew-test-" + std::string(what) + "-" + std::to_string(getpid());
}

// Every test starts with the sink in place and the main thread's line empty.
class TraceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TraceSetSink(Capture);
        trace_printf("\n");
        g_sent.clear();
        g_sinkResult = 0;
    }
    void TearDown() override {
        trace_printf("\n");
        TraceSetSink(nullptr);
        TraceSetQueueName(nullptr);
    }
};

struct LineCase {
    const char* input;
    std::vector<std::string> lines;
};

TEST_F(TraceTest, LineAssembly) {
    const std::string a99(99, 'a');
    const LineCase cases[] = {
        {"abc\n", {"abc"}},
        {"\n", {""}},
        {"a\tb\n", {"a    b"}},
        {"\t\t\tx\n", {"               x"}},
        {"abcdef\tg\n", {"abcdef    g"}},
        {"abc\rX\n", {"Xbc"}},
        {"abc\r\tZ\n", {"abc  Z"}},   // the tab passes written columns untouched
        {"a\vb\n", {"ab"}},
        {"a\fb\nc", {"a", "b"}},   // "c" stays pending
        {"d\n", {"cd"}},
        {"ab\bc\n", {"ac"}},
    };
    for (const LineCase& c : cases) {
        g_sent.clear();
        trace_printf("%s", c.input);
        EXPECT_EQ(Texts(), c.lines) << "input: " << c.input;
    }
}

TEST_F(TraceTest, LengthCountsTheTerminatorAndTurnsNegativeWithABell) {
    trace_printf("hello\n");
    trace_printf("\n");
    trace_printf("ring\a me\n");
    trace_printf("quiet again\n");
    ASSERT_EQ(g_sent.size(), 4u);
    EXPECT_EQ(g_sent[0].lLength, 6);
    EXPECT_EQ(g_sent[1].lLength, 1);
    EXPECT_EQ(g_sent[2].text, "ring me");
    EXPECT_EQ(g_sent[2].lLength, -8);
    EXPECT_EQ(g_sent[3].lLength, 12);   // the bell flag went with its line
}

TEST_F(TraceTest, RequestValueIsTheTimeInSeconds) {
    std::int64_t before = std::time(nullptr);
    trace_printf("x\n");
    std::int64_t after = std::time(nullptr);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_GE(g_sent[0].lRequest, before);
    EXPECT_LE(g_sent[0].lRequest, after + 1);   // rounded to the nearest second
}

TEST_F(TraceTest, LongTextIsSentIn101ColumnLinesAndTheRestWaits) {
    std::string text;
    for (int i = 0; i < 250; i++) text += char('A' + i % 26);
    EXPECT_EQ(trace_printf("%s", text.c_str()), 250);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].text, text.substr(0, 101));
    EXPECT_EQ(g_sent[0].lLength, 102);
    EXPECT_EQ(g_sent[1].text, text.substr(101, 101));
    trace_printf("\n");
    ASSERT_EQ(g_sent.size(), 3u);
    EXPECT_EQ(g_sent[2].text, text.substr(202));
}

TEST_F(TraceTest, TabsStopAtColumn101) {
    std::string a99(99, 'a');
    trace_printf("%s\t\tz\n", a99.c_str());   // the second tab reaches column 101: sent at once
    EXPECT_EQ(Texts(), (std::vector<std::string>{a99, "z"}));
}

TEST_F(TraceTest, FormattedTextIsCutAt2048) {
    std::string big(3000, 'q');
    EXPECT_EQ(trace_printf("%s\n", big.c_str()), TRACE_FMT_LEN);
    EXPECT_EQ(g_sent.size(), std::size_t(TRACE_FMT_LEN / 101));   // full lines only; the rest waits
    trace_printf("\n");
    std::size_t total = 0;
    for (const Sent& s : g_sent) total += s.text.size();
    EXPECT_EQ(total, std::size_t(TRACE_FMT_LEN));   // the line feed beyond the cut was dropped
}

TEST_F(TraceTest, ReturnsTheFormattedLength) {
    EXPECT_EQ(trace_printf("%d items\n", 12345), 12);
    EXPECT_EQ(trace_printf("%s", ""), 0);
}

TEST_F(TraceTest, SendingFailureIsReturnedAndTheLineStartsAfresh) {
    g_sinkResult = 1;
    EXPECT_EQ(trace_printf("first\nnever"), TRACE_ERR_WRITE);
    g_sinkResult = 0;
    trace_printf("second\n");
    EXPECT_EQ(g_sent.back().text, "second");
}

TEST_F(TraceTest, ThreadsKeepTheirOwnLines) {
    EXPECT_EQ(trace_thread_number(), 1);
    trace_printf("main ");
    std::thread([] { trace_printf("other\n"); }).join();
    trace_printf("done\n");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"other", "main done"}));
}

TEST_F(TraceTest, ThreadsNumberedAbove54AreNotTraced) {
    // Each new thread takes the next number, so enough of them pass the limit.
    int traced = 0, skipped = 0;
    for (int i = 0; i < TRACE_MAX_THREAD + 5; i++) {
        int number = 0, rc = -99;
        std::thread([&] {
            number = trace_thread_number();
            rc = trace_printf("t\n");
        }).join();
        if (number <= TRACE_MAX_THREAD) {
            EXPECT_EQ(rc, 2) << "thread " << number;
            traced++;
        } else {
            EXPECT_EQ(rc, 0) << "thread " << number;
            skipped++;
        }
    }
    EXPECT_GT(skipped, 0);
    EXPECT_EQ(g_sent.size(), std::size_t(traced));
}

TEST(TraceQueue, NoQueueMeansZeroAndNothingKept) {
    std::string name = UniqueQueueName("none");
    TraceSetSink(nullptr);
    TraceSetQueueName(name.c_str());
    EXPECT_EQ(trace_printf("lost text without a line end"), 0);
    mqd_t q;
    EXPECT_EQ(TraceQueueOpen(name.c_str(), &q), TRACEQ_NO_QUEUE);   // nothing was created

    // The unsent text did not reach the line: a later line starts empty.
    g_sent.clear();
    TraceSetSink(Capture);
    trace_printf("\n");
    TraceSetSink(nullptr);
    TraceSetQueueName(nullptr);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].text, "");
}

// Creates a private queue, or skips when the system offers none.
class RealQueue : public ::testing::Test {
protected:
    void SetUp() override {
        name = UniqueQueueName("queue");
        int rc = TraceQueueCreate(name.c_str(), &q);
        if (rc == ENOSYS || rc == EACCES || rc == EPERM) GTEST_SKIP() << "no POSIX message queues here";
        ASSERT_EQ(rc, 0);
        created = true;
        TraceSetSink(nullptr);
        TraceSetQueueName(name.c_str());
    }
    void TearDown() override {
        TraceSetQueueName(nullptr);
        if (created) {
            TraceQueueClose(q);
            TraceQueueRemove(name.c_str());
        }
    }
    std::string name;
    mqd_t q{};
    bool created = false;
};

TEST_F(RealQueue, LinesTravelWithTimeLengthAndText) {
    EXPECT_EQ(trace_printf("col\t%d\a\n", 7), 7);
    TraceElement el;
    ASSERT_EQ(TraceQueueRead(q, &el), 0);
    EXPECT_STREQ(el.szText, "col  7");
    EXPECT_EQ(el.lLength, -7);
    EXPECT_GT(el.lRequest, 0);
}

TEST_F(RealQueue, FullQueueDropsLinesWithoutFailing) {
    mq_attr attr{};
    ASSERT_EQ(mq_getattr(q, &attr), 0);
    for (long i = 0; i < attr.mq_maxmsg + 5; i++) EXPECT_EQ(trace_printf("line %ld\n", i % 10), 7);
    ASSERT_EQ(mq_getattr(q, &attr), 0);
    EXPECT_EQ(attr.mq_curmsgs, attr.mq_maxmsg);
    TraceElement el;
    ASSERT_EQ(TraceQueueRead(q, &el), 0);
    EXPECT_STREQ(el.szText, "line 0");   // the oldest lines stay, the overflow was dropped

    // The next line that finds room follows a note of the five lost, and the count starts afresh.
    for (long i = 1; i < attr.mq_maxmsg; i++) ASSERT_EQ(TraceQueueRead(q, &el), 0);
    trace_printf("after\n");
    trace_printf("next\n");
    ASSERT_EQ(TraceQueueRead(q, &el), 0);
    EXPECT_EQ(el.lLength, 0);
    EXPECT_STREQ(el.szText, "5");
    for (const char* want : {"after", "next"}) {
        ASSERT_EQ(TraceQueueRead(q, &el), 0);
        EXPECT_STREQ(el.szText, want);
    }
}

// The trace viewer program: prints what arrives with control characters escaped, marks a bell
// line, says how many lines were lost, keeps its queue to its user and to itself (a second viewer
// refuses to start), removes it on SIGTERM.
TEST(YewTrace, PrintsLinesAndRemovesTheQueueOnTerm) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = '\0';
    std::string viewer = std::string(exe).substr(0, std::string(exe).rfind('/')) + "/yewtrace";
    if (access(viewer.c_str(), X_OK) != 0) GTEST_SKIP() << "yewtrace not built";

    std::string name = UniqueQueueName("viewer");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 2);
        umask(0);   // the queue's mode comes from the viewer alone
        execl(viewer.c_str(), "yewtrace", name.c_str(), (char*)nullptr);
        _exit(127);
    }
    close(out[1]);

    // Wait until the viewer owns its queue (it prints nothing before a line arrives).
    mqd_t probe;
    bool up = false;
    for (int i = 0; i < 500 && !up; i++) {
        up = TraceQueueOpen(name.c_str(), &probe) == TRACEQ_OK;
        if (up) {
            struct stat st {};
            EXPECT_EQ(fstat(probe, &st), 0);   // a queue descriptor is a file descriptor here
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            TraceQueueClose(probe);
        } else usleep(10000);
    }
    if (!up) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        GTEST_SKIP() << "the viewer could not create its queue";
    }

    // A second viewer of the same queue refuses to start and leaves the queue to the first.
    const std::string second = "'" + viewer + "' " + name + " 2>&1";
    FILE* p = popen(second.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char said[256] = "";
    const std::size_t saidLen = std::fread(said, 1, sizeof said - 1, p);
    said[saidLen] = '\0';
    const int secondStatus = pclose(p);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 1) << secondStatus;
    EXPECT_EQ(std::string(said), "yewtrace: another yewtrace is listening on " + name + "\n");

    TraceSetSink(nullptr);
    TraceSetQueueName(name.c_str());
    trace_printf("plain line\n");
    mqd_t sender;
    ASSERT_EQ(TraceQueueOpen(name.c_str(), &sender), TRACEQ_OK);
    ASSERT_EQ(TraceQueueWrite(sender, std::time(nullptr), 0, "12", 3), TRACEQ_OK);   // a note of lines lost
    TraceQueueClose(sender);
    // A title-setting sequence, DEL, C1 encoded and raw, and text that stays as it is.
    trace_printf("esc \x1b]0;title\x1b\\ del \x7f c1 \xc2\x9b raw \x9b ok \xc3\xa9 end\n");
    trace_printf("bell\a line\n");
    TraceSetQueueName(nullptr);

    std::string text;
    char buf[256];
    while (text.find("bell line") == std::string::npos) {
        pollfd pfd{out[0], POLLIN, 0};
        if (poll(&pfd, 1, 10000) <= 0) break;
        ssize_t got = read(out[0], buf, sizeof buf);
        if (got <= 0) break;
        text.append(buf, std::size_t(got));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);

    EXPECT_NE(text.find("  plain line\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" !bell line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  (12 lines dropped: the queue was full)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  esc \\x1B]0;title\\x1B\\ del \\x7F c1 \\u009B raw \\x9B ok \xc3\xa9 end\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TraceQueueOpen(name.c_str(), &probe), TRACEQ_NO_QUEUE);
}

}   // namespace
