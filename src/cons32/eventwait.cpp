// The program's one wait: ppoll on the keyboard, the wake pipe and watched descriptors, with the
// signal mask, and the timers.
#include "cons32/eventwait.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <vector>

#include "cons32/signals.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Watch {
    EvHandle handle;
    int fd;
    short events;
    std::function<bool(short)> ready;
};

struct Timer {
    EvHandle handle;
    Clock::time_point when;
    std::function<bool()> due;
};

std::vector<Watch> Watches;
std::vector<Timer> Timers;
EvHandle LastHandle = 0;
unsigned SeenCount = 0;   // SigCount() when the last wait looked

// Written by EvWakeUp (any thread, a handler); read end in every wait. Made at the first wait;
// the flag covers a wake that comes before there is a pipe.
std::atomic<int> WakeWrite{-1};
int WakeRead = -1;
std::atomic<bool> Woken{false};

void MakeWakePipe() {
    if (WakeRead >= 0) return;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    WakeRead = fds[0];
    WakeWrite.store(fds[1]);
}

void DrainWakePipe() {
    char buf[64];
    while (read(WakeRead, buf, sizeof buf) > 0) {}
}

// Runs the timers that are due; true when one asked for a look.
bool RunDueTimers() {
    bool look = false;
    const auto now = Clock::now();
    for (;;) {
        auto it = std::find_if(Timers.begin(), Timers.end(), [&](const Timer& t) { return t.when <= now; });
        if (it == Timers.end()) return look;
        auto due = std::move(it->due);
        Timers.erase(it);
        look |= due();
    }
}

// Serves the watches poll reported (entries from index first of fds); true when one asked.
bool ServeWatches(const std::vector<pollfd>& fds, std::size_t first, const std::vector<EvHandle>& handles) {
    bool look = false;
    for (std::size_t i = first; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        auto it = std::find_if(Watches.begin(), Watches.end(),
                               [&](const Watch& w) { return w.handle == handles[i - first]; });
        if (it == Watches.end()) continue;   // cancelled by an earlier callback
        auto ready = it->ready;              // the callback may cancel its own watch
        look |= ready(fds[i].revents);
    }
    return look;
}

// Milliseconds until the deadline (-1 for none), shortened to the next timer.
int WaitMs(Clock::time_point deadline, bool limited) {
    Clock::time_point until = deadline;
    bool any = limited;
    for (const Timer& t : Timers) {
        if (!any || t.when < until) until = t.when;
        any = true;
    }
    if (!any) return -1;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return int(std::clamp<long long>(ms + 1, 0, 1 << 30));
}

}   // namespace

EvHandle EvWatch(int fd, short events, std::function<bool(short)> ready) {
    Watches.push_back({++LastHandle, fd, events, std::move(ready)});
    return LastHandle;
}

EvHandle EvTimer(std::chrono::milliseconds after, std::function<bool()> due) {
    Timers.push_back({++LastHandle, Clock::now() + after, std::move(due)});
    return LastHandle;
}

void EvCancel(EvHandle handle) {
    std::erase_if(Watches, [&](const Watch& w) { return w.handle == handle; });
    std::erase_if(Timers, [&](const Timer& t) { return t.handle == handle; });
}

void EvWakeUp() {
    Woken.store(true);
    const int fd = WakeWrite.load();
    if (fd >= 0) (void)!write(fd, "w", 1);
}

EvResult EvWait(int fd, int timeout_ms) {
    MakeWakePipe();
    const bool limited = timeout_ms >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeout_ms : 0);
    sigset_t handled, open;
    SigHandled(&handled);
    for (;;) {
        if (RunDueTimers()) return EV_WAKE;
        // Blocked from the look at the count to the wait: one that comes in between is held,
        // and ppoll lets it in, so the wait ends at once.
        sigprocmask(SIG_BLOCK, &handled, &open);
        if (SigCount() != SeenCount) {
            SeenCount = SigCount();
            sigprocmask(SIG_SETMASK, &open, nullptr);
            return EV_SIGNAL;
        }
        if (Woken.exchange(false)) {
            sigprocmask(SIG_SETMASK, &open, nullptr);
            if (WakeRead >= 0) DrainWakePipe();
            return EV_WAKE;
        }
        static std::vector<pollfd> fds;   // kept between waits: a keyboard poll allocates nothing
        static std::vector<EvHandle> handles;
        fds.clear();
        handles.clear();
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        const std::size_t wakeAt = fds.size();
        if (WakeRead >= 0) fds.push_back({WakeRead, POLLIN, 0});
        const std::size_t first = fds.size();
        for (const Watch& w : Watches) {
            fds.push_back({w.fd, w.events, 0});
            handles.push_back(w.handle);
        }
        const int ms = WaitMs(deadline, limited);
        struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
        const int rc = ppoll(fds.data(), fds.size(), ms < 0 ? nullptr : &ts, &open);
        const int err = errno;
        sigprocmask(SIG_SETMASK, &open, nullptr);
        if (rc < 0) {
            if (err == EINTR) continue;   // the count has moved: seen above
            return EV_INPUT;              // let the read report what failed
        }
        if (rc > 0 && wakeAt < fds.size() && wakeAt < first && fds[wakeAt].revents) {
            DrainWakePipe();
            if (Woken.exchange(false)) return EV_WAKE;
        }
        const bool look = rc > 0 && ServeWatches(fds, first, handles);
        if (fd >= 0 && fds[0].revents) return EV_INPUT;
        if (look) return EV_WAKE;
        if (limited && Clock::now() >= deadline) return EV_TIMEOUT;
    }
}
