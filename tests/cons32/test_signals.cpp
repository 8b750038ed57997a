// The signal owner and the program's one wait: what ends a wait, signals that come just before
// it, watched descriptors and timers, the fatal path and a child that must leave the terminal
// alone.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/eventwait.h"
#include "cons32/signals.h"
#include "cons32/yassert.h"

namespace {

// A long limit for waits that must end sooner: a wrong result shows as EV_TIMEOUT, not as a hang.
constexpr int LONG_MS = 20000;

struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        r = fds[0];
        w = fds[1];
    }
    ~Pipe() {
        close(r);
        close(w);
    }
};

class SignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SigInstall();
        while (EvWait(-1, 0) != EV_TIMEOUT) {}   // nothing left from earlier tests
    }
    void TearDown() override {
        SigTakeResize();
        SigTakeStop();
        SigTakeContinued();
        SigRemove();
    }
};

// What happens just before the wait (after the caller's last look at the flags), and what the
// wait must say at once.
TEST_F(SignalsTest, WhatComesBeforeTheWaitEndsItAtOnce) {
    const struct {
        const char* what;
        void (*before)(int writeFd);
        EvResult want;
    } cases[] = {
        {"resize signal", [](int) { raise(SIGWINCH); }, EV_SIGNAL},
        {"stop signal (not stopped: the loop takes it)", [](int) { raise(SIGTSTP); }, EV_SIGNAL},
        {"continue signal", [](int) { raise(SIGCONT); }, EV_SIGNAL},
        {"a key", [](int w) { ASSERT_EQ(write(w, "k", 1), 1); }, EV_INPUT},
        {"a wake from elsewhere", [](int) { EvWakeUp(); }, EV_WAKE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pipe keys;
        c.before(keys.w);
        EXPECT_EQ(EvWait(keys.r, LONG_MS), c.want);
        EXPECT_EQ(EvWait(keys.r, 0), c.want == EV_INPUT ? EV_INPUT : EV_TIMEOUT) << "seen once only";
    }
    EXPECT_TRUE(SigTakeStop());
    EXPECT_FALSE(SigTakeStop());
    EXPECT_TRUE(SigTakeContinued());
    EXPECT_TRUE(SigTakeResize());
}

TEST_F(SignalsTest, WatchedDescriptorsAndTimersRunInsideTheWait) {
    Pipe keys, data;
    std::string got;
    int calls = 0;
    EvHandle watch = 0;
    watch = EvWatch(data.r, POLLIN, [&](short) {
        char buf[16];
        ssize_t n = read(data.r, buf, sizeof buf);
        if (n > 0) got.append(buf, std::size_t(n));
        if (++calls == 2) EvCancel(watch);   // a watch may end itself
        return got.size() >= 4;              // a look only once the record is whole
    });
    ASSERT_EQ(write(data.w, "ab", 2), 2);
    EXPECT_EQ(EvWait(keys.r, 0), EV_TIMEOUT) << "half a record: served, no look asked";
    EXPECT_EQ(got, "ab");
    ASSERT_EQ(write(data.w, "cd", 2), 2);
    EXPECT_EQ(EvWait(keys.r, LONG_MS), EV_WAKE);
    EXPECT_EQ(got, "abcd");
    ASSERT_EQ(write(data.w, "ef", 2), 2);
    EXPECT_EQ(EvWait(keys.r, 0), EV_TIMEOUT) << "the watch ended itself";
    EXPECT_EQ(calls, 2);

    int fired = 0;
    EvTimer(std::chrono::milliseconds(1), [&] { return ++fired > 0; });
    const EvHandle cancelled = EvTimer(std::chrono::milliseconds(1), [&] { return ++fired > 0; });
    EvCancel(cancelled);
    EXPECT_EQ(EvWait(keys.r, LONG_MS), EV_WAKE);
    EXPECT_EQ(EvWait(keys.r, 0), EV_TIMEOUT);
    EXPECT_EQ(fired, 1);
    EvCancel(watch);   // ended already: ignored
}

// A key that is there wins over a callback's look, so typed keys are never held back.
TEST_F(SignalsTest, KeysComeBeforeALook) {
    Pipe keys, data;
    const EvHandle watch = EvWatch(data.r, POLLIN, [&](short) {
        char c;
        return read(data.r, &c, 1) == 1;
    });
    ASSERT_EQ(write(data.w, "x", 1), 1);
    ASSERT_EQ(write(keys.w, "k", 1), 1);
    EXPECT_EQ(EvWait(keys.r, LONG_MS), EV_INPUT);
    EvCancel(watch);
}

// ---- In a child process: the fatal path, quit requests, and a child that detached.

// A back-end whose only hook writes 'R' to a pipe when the terminal would be restored.
int RestoreFd = -1;
void RecordRestore() { (void)!write(RestoreFd, "R", 1); }
VidBackend RecordingBackend() {
    VidBackend be{};
    be.name = "recording";
    be.emergencyRestore = RecordRestore;
    return be;
}

int CleanupFd = -1;
void RecordCleanup() { (void)!write(CleanupFd, "C", 1); }

struct ChildEnd {
    int status;
    std::string written;   // what the hooks wrote
};

// Runs body in a child with the handlers installed and the recording back-end.
template <typename Body>
ChildEnd InChild(Body body) {
    Pipe hooks;
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDERR_FILENO);   // the fatal line is not part of the test's output
        static VidBackend be = RecordingBackend();
        VidUseBackend(&be);
        RestoreFd = CleanupFd = hooks.w;
        SigInstall();
        SigAddFatalCleanup(RecordCleanup);
        body();
        _exit(0);
    }
    close(hooks.w);
    hooks.w = -1;
    ChildEnd end{};
    waitpid(pid, &end.status, 0);
    char buf[16];
    ssize_t n;
    while ((n = read(hooks.r, buf, sizeof buf)) > 0) end.written.append(buf, std::size_t(n));
    return end;
}

TEST(SignalsChild, FatalPathAndDetachedChild) {
    const struct {
        const char* what;
        void (*body)();
        int diesOf;            // 0: exits normally
        const char* written;   // clean-up 'C', then terminal restore 'R'
    } cases[] = {
        {"crash", [] { raise(SIGSEGV); }, SIGSEGV, "CR"},
        {"SIGTERM, quitting not unwinding", [] { raise(SIGTERM); }, SIGTERM, "CR"},
        {"SIGINT", [] { raise(SIGINT); }, SIGINT, "CR"},
        {"SIGINT while a child program owns the keyboard",
         [] {
             SigInterruptsIgnored ignored;
             raise(SIGINT);
         },
         0, ""},
        {"SIGTERM with quitting unwinding: recorded, then thrown at a quit point",
         [] {
             SigSetQuitUnwinds(true);
             raise(SIGTERM);
             if (SigQuitPending() != SIGTERM) _exit(2);
             try {
                 SigQuitPoint();
             } catch (const KeyQuit& q) { _exit(q.sig == SIGTERM ? 0 : 3); }
             _exit(4);
         },
         0, ""},
        {"detached child that crashes",
         [] {
             SigDetachChild();
             raise(SIGSEGV);
         },
         SIGSEGV, ""},
        {"detached child whose assertion fails",
         [] {
             SigDetachChild();
             YASSERT(1 + 1 == 3);
         },
         SIGABRT, ""},
        {"assertion that fails in the program itself", [] { YASSERT(1 + 1 == 3); }, SIGABRT, "R"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildEnd end = InChild(c.body);
        if (c.diesOf) {
            ASSERT_TRUE(WIFSIGNALED(end.status));
            EXPECT_EQ(WTERMSIG(end.status), c.diesOf);
        } else {
            ASSERT_TRUE(WIFEXITED(end.status));
            EXPECT_EQ(WEXITSTATUS(end.status), 0);
        }
        EXPECT_EQ(end.written, c.written);
    }
}

}   // namespace
