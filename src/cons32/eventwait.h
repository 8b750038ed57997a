// The program's one wait: the keyboard, signals, descriptors other modules watch, and timers,
// in one ppoll with the signal mask.
//
// The key reader is the only caller of EvWait: every blocking key read (and every keyboard poll
// of long work, with a zero timeout) goes through it, so whatever a module registers here is
// served while the program waits for a key, in any key loop, prompt or question.
//
// Watching a descriptor (an inotify descriptor of a live panel or a followed file, a pipe whose
// data is read as it arrives):
//
//     EvHandle h = EvWatch(fd, POLLIN, [](short revents) {
//         ReadWhatCame();      // on the main thread, from inside the wait
//         return true;         // the screen's owner should look again (see below)
//     });
//     ...
//     EvCancel(h);             // before the descriptor is closed (also from its own callback)
//
// A timer: EvTimer(std::chrono::milliseconds(500), [] { return CheckFollowedFile(); }) runs
// its callback once, 500 ms from now; a repeating job sets the next one from its callback.
//
// Callbacks run on the main thread from inside the wait (never from a signal handler or another
// thread). They may read, change state and draw; they must not read keys or wait themselves.
// A callback returns true when the owner of the screen should look again: the key loops that
// read with con_getevent then get a KEY_WAKE, prompts and questions go on waiting. During long
// work a keyboard poll may run them too, so they should be short.
//
// Threads: EvWakeUp may be called from any thread (and from a signal handler); the wait then
// returns EV_WAKE. Everything else belongs to the main thread.
#pragma once
#include <chrono>
#include <functional>

using EvHandle = int;   // 0 is never a handle

EvHandle EvWatch(int fd, short events, std::function<bool(short revents)> ready);
EvHandle EvTimer(std::chrono::milliseconds after, std::function<bool()> due);
// Ends a watch or a timer that has not run yet; an unknown or finished handle is ignored.
void EvCancel(EvHandle handle);

enum EvResult {
    EV_INPUT,     // the descriptor given to EvWait is readable (or at its end, or failed)
    EV_SIGNAL,    // a signal came since the last wait: quit, stop, resize... (see signals.h)
    EV_WAKE,      // a callback asked the screen's owner to look again, or EvWakeUp was called
    EV_TIMEOUT,   // none of these within the timeout
};

// Waits until fd is readable (fd -1: no such descriptor), a signal came since the previous
// call returned, a callback asked for a look, EvWakeUp was called, or timeout_ms passed (-1:
// without limit). A signal that arrives at any moment before the wait (after the caller's last
// look at the flags) ends it at once: the handled signals are blocked while it checks, and
// ppoll lets them in only while it waits.
EvResult EvWait(int fd, int timeout_ms);

// Ends the current or the next wait with EV_WAKE; safe in a signal handler and other threads.
void EvWakeUp();
