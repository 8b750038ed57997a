// The regular-expression search in a child process: glibc's engine with back references may
// take longer than anyone waits and may exhaust its stack; ESC or its death never harms the viewer.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/lineinput.h"
#include "cons32/cons32.h"
#include "cons32/signals.h"
#include "lister/search_regexp.h"
#include "lister/viewstatus.h"

namespace searchimpl {

namespace {

constexpr int CHILD_POLL_MS = 50;   // longest wait between two looks at the keyboard

// What the child writes to the pipe: progress, or the outcome at the end.
struct ChildRecord {
    int final;
    int pct;
    RegexpOutcome out;
};

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = (const char*)data;
    while (n > 0) {
        ssize_t put = write(fd, p, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= (size_t)put;
    }
    return true;
}

// In the child: progress goes to the parent, which reads the keys.
class PipeSink final : public RegexpSink {
public:
    explicit PipeSink(int fd) : fd_(fd) {}
    bool Abort() override { return false; }
    void Progress(int pct) override {
        ChildRecord r{};
        r.pct = pct;
        if (!WriteAll(fd_, &r, sizeof r)) _exit(1);
    }

private:
    int fd_;
};

}   // namespace

void ScanInChild(VIEW_INFO* fi, RegexpScan* scan, RegexpOutcome* out) {
    *out = RegexpOutcome{};
    out->kind = RegexpOutcome::CHILD_FAILED;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out->at = -errno;
        return;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        out->at = -errno;
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        SigDetachChild();
        // The child never touches the screen, the keyboard or the settings; it ends with the
        // viewer and on the signals that end the viewer.
        close(fds[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);   // the viewer ended before that took hold
        PipeSink sink(fds[1]);
        ChildRecord r{};
        r.final = 1;
        r.out = scan->Go(&sink);
        _exit(WriteAll(fds[1], &r, sizeof r) ? 0 : 1);
    }
    close(fds[1]);
    ChildRecord r{};
    size_t have = 0;
    bool finished = false, aborted = false;
    while (!finished) {
        pollfd pfd{fds[0], POLLIN, 0};
        int ready = poll(&pfd, 1, CHILD_POLL_MS);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            ssize_t got = read(fds[0], (char*)&r + have, sizeof r - have);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;   // the child ended without an outcome
            have += (size_t)got;
            if (have == sizeof r) {
                have = 0;
                if (r.final) finished = true;
                else ShowMessageF(fi, MSG_RE_SEARCHING_PCT, r.pct);
            }
        }
        if (!finished && AbortRequested()) {
            aborted = true;
            kill(pid, SIGKILL);
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    if (aborted) out->kind = RegexpOutcome::ABORTED;
    else if (finished) *out = r.out;
    else out->at = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int ChildFailed(VIEW_INFO* fi, const RegexpOutcome& out) {
    if (out.at < 0)
        ShowMessageF(fi, "Search stopped: cannot start the search process (%s)", std::strerror(-out.at));
    else if (out.at > 0) ShowMessageF(fi, "Search stopped: the search process died (%s)", strsignal(out.at));
    else ShowMessage(fi, "Search stopped: the search process died");
    beep();
    return 1;
}

}   // namespace searchimpl
