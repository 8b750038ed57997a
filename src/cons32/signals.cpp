// The process's signal handlers: flags for the main loop, the fatal path, clean-ups.
#include "cons32/signals.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "cons32/yassert.h"

namespace {

// Signals that end the process inside the handler (after the clean-ups and the terminal).
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Signals the main loop takes; SIGHUP and SIGTERM are fatal too unless quitting unwinds.
const int LOOP_SIGNALS[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT};
constexpr int N_FATAL = int(sizeof FATAL_SIGNALS / sizeof FATAL_SIGNALS[0]);
constexpr int N_LOOP = int(sizeof LOOP_SIGNALS / sizeof LOOP_SIGNALS[0]);
constexpr int MAX_CLEANUPS = 8;

// The fatal signals' previous actions sit first and the loop signals' after them, at N_FATAL + i;
// SigRemove reads them back in the same layout.
struct sigaction Saved[N_FATAL + N_LOOP];   // what was there before SigInstall
// Counts nested SigInstall calls: only the first one installs, and only the SigRemove that brings
// the count back to zero restores.
int Installs = 0;
bool QuitUnwinds = false;
bool Detached = false;

// Holds the first quit signal only; a later SIGHUP or SIGTERM never replaces it.
volatile sig_atomic_t QuitSig = 0;
volatile sig_atomic_t ResizeSeen = 0;
volatile sig_atomic_t StopSeen = 0;
volatile sig_atomic_t ContinuedSeen = 0;
volatile sig_atomic_t OwnStop = 0;   // the program is stopping itself: its SIGCONT is expected
volatile sig_atomic_t IgnoreInterrupts = 0;
std::atomic<unsigned> Count{0};

// Eight slots; a removed clean-up leaves a null hole that a later registration may fill, and the
// handler skips nulls.
void (*volatile Cleanups[MAX_CLEANUPS])() = {};

// Uses write, not stdio, because it runs inside a signal handler.
void Put(const char* s) { (void)!write(STDERR_FILENO, s, std::strlen(s)); }

const char* SignalWhat(int sig) {
    switch (sig) {
        case SIGSEGV: return "Segmentation fault";
        case SIGBUS: return "Bus error";
        case SIGFPE: return "Floating point exception";
        case SIGILL: return "Illegal instruction";
        case SIGABRT: return "Aborted";
        case SIGTERM: return "Terminated";
        case SIGHUP: return "Hangup";
        case SIGINT: return "Interrupted";
        case SIGQUIT: return "Quit";
    }
    return "fatal signal";
}

// The clean-ups, the terminal back, one line saying why, then the signal's default action.
void Fatal(int sig) {
    // Runs the highest slot first, so when the slots were filled in order, the last registered
    // runs first.
    for (int i = MAX_CLEANUPS - 1; i >= 0; --i)
        if (auto* cleanup = Cleanups[i]) cleanup();
    ConEmergencyRestore();
    Put(program_invocation_short_name);
    Put(": ");
    Put(SignalWhat(sig));
    Put("\n");
    // The default action is put back and the signal unblocked before raise. The loop signals'
    // handler runs with its own signal blocked, so without these steps the raised signal would
    // stay pending and never end the process.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    sigprocmask(SIG_UNBLOCK, &one, nullptr);
    raise(sig);
}

void OnSignal(int sig) {
    // errno is restored on every return path, because the handler may interrupt code between a
    // failing call and its read of errno.
    const int saved = errno;
    switch (sig) {
        case SIGHUP:
        case SIGTERM:
            // Fatal does not come back when quitting does not unwind. With unwinding, a second
            // SIGTERM after a SIGHUP keeps SIGHUP as the pending quit.
            if (!QuitUnwinds) Fatal(sig);
            if (!QuitSig) QuitSig = sig;
            break;
        case SIGINT:
        case SIGQUIT:
            // This return skips the Count increment, so an ignored Ctrl-C does not end the wait.
            if (IgnoreInterrupts) {
                errno = saved;
                return;
            }
            Fatal(sig);
            break;
        case SIGWINCH: ResizeSeen = 1; break;
        case SIGTSTP: StopSeen = 1; break;
        case SIGCONT:
            // A SIGCONT after SigStopProcess's own stop is expected, so only a resize is recorded.
            if (!OwnStop) ContinuedSeen = 1;
            ResizeSeen = 1;   // the size may have changed while stopped
            break;
        default: Fatal(sig); break;
    }
    Count.fetch_add(1, std::memory_order_relaxed);
    errno = saved;
}

struct sigaction Action(void (*handler)(int), int flags) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    return sa;
}

}   // namespace

void SigInstall() {
    if (Installs++ > 0) return;
    // The fatal ones reset to the default on entry, so a fault inside the clean-ups ends it.
    // No SA_RESTART for the others: a blocking call returns to let the loop hear them.
    const struct sigaction fatal = Action(OnSignal, SA_RESETHAND | SA_NODEFER);
    const struct sigaction loop = Action(OnSignal, 0);
    for (int i = 0; i < N_FATAL; ++i) sigaction(FATAL_SIGNALS[i], &fatal, &Saved[i]);
    for (int i = 0; i < N_LOOP; ++i) sigaction(LOOP_SIGNALS[i], &loop, &Saved[N_FATAL + i]);
}

void SigRemove() {
    // Guards against an unmatched SigRemove driving the count below zero.
    if (Installs == 0 || --Installs > 0) return;
    for (int i = 0; i < N_FATAL; ++i) sigaction(FATAL_SIGNALS[i], &Saved[i], nullptr);
    for (int i = 0; i < N_LOOP; ++i) sigaction(LOOP_SIGNALS[i], &Saved[N_FATAL + i], nullptr);
}

void SigSetQuitUnwinds(bool unwinds) { QuitUnwinds = unwinds; }

int SigQuitPending() { return QuitSig; }

void SigRequestQuit(int sig) {
    // A zero sig is recorded as SIGTERM. Count is raised as the handler does, so a wait notices
    // the request.
    if (!QuitSig) QuitSig = sig ? sig : SIGTERM;
    Count.fetch_add(1, std::memory_order_relaxed);
}

void SigQuitPoint() {
    // QuitSig is never cleared, so every later quit point throws again.
    if (QuitSig) throw KeyQuit{int(QuitSig)};
}

bool SigTakeResize() {
    // Two signals before one take count as one: the flag is a single bit.
    if (!ResizeSeen) return false;
    ResizeSeen = 0;
    return true;
}

bool SigTakeStop() {
    if (!StopSeen) return false;
    StopSeen = 0;
    return true;
}

bool SigTakeContinued() {
    if (!ContinuedSeen) return false;
    ContinuedSeen = 0;
    return true;
}

void SigStopProcess(bool group) {
    // Set before the stop so that the SIGCONT that resumes the process does not report an outside
    // continue.
    OwnStop = 1;
    struct sigaction dfl = Action(SIG_DFL, 0), ours;
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, SIGTSTP);
    sigset_t old;
    // SIGTSTP gets the default action and is unblocked, so that raise or kill stops the process
    // rather than reaching OnSignal.
    sigprocmask(SIG_UNBLOCK, &one, &old);
    if (group) kill(0, SIGTSTP);
    else raise(SIGTSTP);   // stopped here until continued
    sigprocmask(SIG_SETMASK, &old, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    // The stop was the program's own, so any stop or continue recorded around it is dropped.
    StopSeen = 0;
    ContinuedSeen = 0;
    OwnStop = 0;
}

unsigned SigCount() { return Count.load(std::memory_order_relaxed); }

void SigHandled(sigset_t* set) {
    sigemptyset(set);
    // Only the loop signals: the wait lets these in while it waits, and the fatal ones are never
    // held back.
    for (int sig : LOOP_SIGNALS) sigaddset(set, sig);
}

bool SigAddFatalCleanup(void (*cleanup)()) {
    for (auto& slot : Cleanups) {
        // Registering the same function twice keeps one slot and still reports success.
        if (slot == cleanup) return true;
    }
    for (auto& slot : Cleanups) {
        if (slot == nullptr) {
            slot = cleanup;
            return true;
        }
    }
    return false;
}

void SigRemoveFatalCleanup(void (*cleanup)()) {
    for (auto& slot : Cleanups)
        if (slot == cleanup) slot = nullptr;
}

// A counter rather than a flag, so nested guards work: with two alive and one destroyed,
// interrupts are still ignored.
SigInterruptsIgnored::SigInterruptsIgnored() { IgnoreInterrupts = IgnoreInterrupts + 1; }
SigInterruptsIgnored::~SigInterruptsIgnored() { IgnoreInterrupts = IgnoreInterrupts - 1; }

void SigDetachChild() {
    Detached = true;
    const struct sigaction dfl = Action(SIG_DFL, 0);
    for (int sig : FATAL_SIGNALS) sigaction(sig, &dfl, nullptr);
    for (int sig : LOOP_SIGNALS) sigaction(sig, &dfl, nullptr);
    sigaction(SIGPIPE, &dfl, nullptr);
    for (auto& slot : Cleanups) slot = nullptr;
    // Zeroed so that a later SigRemove in the child restores nothing.
    Installs = 0;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2; ++fd)
        if (null >= 0 && isatty(fd)) dup2(null, fd);
    // When open returned 0, 1 or 2, that descriptor is itself a standard stream and stays open.
    if (null > 2) close(null);
}

bool SigDetached() { return Detached; }
