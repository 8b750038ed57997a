// The process's signal handlers: one owner for the hang-up, end, interrupt, resize, stop and
// continue signals and the fatal ones.
//
// Handlers only record what came (the wait of eventwait.h ends at once); the work is done by the
// main loop at a safe point: the key reader stops the program for Ctrl-Z and brings the screen
// back, the back-end takes a new size, a quit request unwinds the program to its shut-down.
// Only the fatal signals (a crash, an abort, SIGINT, SIGQUIT) act inside the handler: they run
// the registered fatal clean-ups, put the terminal back, say what happened and end the process.
#pragma once
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <utility>

// Puts the handlers in place (nested calls count); SigRemove with the last count puts back what
// was there before. The console installs them when a terminal session starts (before ncurses, so
// it keeps its own out); a program installs them for its whole run.
void SigInstall();
void SigRemove();

// How a hang-up or SIGTERM is taken. Unwinding (set by a program that catches KeyQuit around
// its parts): the request is recorded and the key reads end the program as ALT-x does. Otherwise
// they are fatal: the terminal is restored and the process ends at once.
void SigSetQuitUnwinds(bool unwinds);

// A hang-up or SIGTERM that asked the program to end: its number, or 0. SigRequestQuit records
// one (safe in a handler).
int SigQuitPending();
void SigRequestQuit(int sig);

// Thrown where a quit request ends the work under way; caught by the program's shut-down.
struct KeyQuit {
    int sig;
};
// For long loops that read or scan without looking at the keyboard: throws KeyQuit when a quit
// request came.
void SigQuitPoint();

// The terminal may have another size: true once per resize signal.
bool SigTakeResize();
// A stop (SIGTSTP from outside) waits for the main loop: true once per stop.
bool SigTakeStop();
// Continued after a stop the program did not make itself (SIGSTOP): true once.
bool SigTakeContinued();

// Stops the process as a shell's Ctrl-Z does (the whole process group when group is set) and
// returns once continued. The caller leaves the full screen before and comes back after.
void SigStopProcess(bool group);

// Counts every signal handled; the wait compares it with what it saw last.
unsigned SigCount();
// The signals the main loop takes, which the wait lets in only while it waits.
void SigHandled(sigset_t* set);

// Work for the fatal path, run inside the handler in the reverse order of registration: it must
// be safe there (unlink, write, close). At most a few; false when there is no room.
bool SigAddFatalCleanup(void (*cleanup)());
void SigRemoveFatalCleanup(void (*cleanup)());

// While one lives, SIGINT and SIGQUIT are ignored (a child program on this terminal owns the
// keyboard's interrupt and quit keys, as system() does).
class SigInterruptsIgnored {
public:
    SigInterruptsIgnored();
    ~SigInterruptsIgnored();
    SigInterruptsIgnored(const SigInterruptsIgnored&) = delete;
    SigInterruptsIgnored& operator=(const SigInterruptsIgnored&) = delete;
};

// For a forked child, right after the fork: every handler back to its default, no clean-up,
// the console left alone and standard streams that are the terminal pointed at /dev/null, so a
// crash or failed assertion in the child never touches the terminal the parent is drawing on.
void SigDetachChild();
// True in a child that detached.
bool SigDetached();

// A helper thread that blocks every signal, so that they all reach the thread that waits for
// them; not joinable when no thread could start (the caller then does the work itself).
template <class Body>
std::thread SigFreeThread(Body&& body) {
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);
    std::thread t;
    try {
        t = std::thread(std::forward<Body>(body));
    } catch (...) {}
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
}
