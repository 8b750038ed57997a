// Watching one folder for changes: inotify, or a poll of the folder's time stamps where inotify
// cannot serve (none, out of watches, a network file system whose changes it does not see).
#pragma once
#include <string>
#include <unordered_set>

#include "platform/uniquefd.h"

// What a read of the watch found besides the names that changed.
enum {
    WATCH_RESCAN = 0x01,   // the queue overflowed or the poll saw a change: read the folder whole
    WATCH_GONE = 0x02,     // the folder itself was removed, moved away or unmounted
};

class DirWatch {
public:
    static constexpr int POLL_MS = 2000;

    // Starts watching the folder at path, ending any earlier watch. False when the folder cannot
    // be watched at all (it cannot be read).
    bool Watch(const char* path);
    void Stop();
    bool Watching() const { return watching_; }
    const std::string& Path() const { return path_; }
    // True when changes are found by polling rather than by inotify.
    bool Polling() const { return watching_ && !fd_.Valid(); }
    // The descriptor to wait on (readable when events are queued), or -1 while polling.
    int Fd() const { return fd_.Get(); }
    // Takes what happened since the last read: the names of the entries created, removed, moved
    // in or out, written or changed go into names; returns WATCH_ flags. While polling, a read
    // compares the folder's time stamps with the last ones seen.
    int Read(std::unordered_set<std::string>* names);

    // Tests: watch by polling even where inotify works.
    static void ForcePolling(bool on);

private:
    bool StampChanged();

    UniqueFd fd_;
    int selfWd_ = -1, parentWd_ = -1;   // the folder's watch and its parent's
    std::string path_;
    std::string name_;   // the folder's name in its parent
    bool watching_ = false;
    // The folder as last seen by the poll: device, inode and the change and write times.
    unsigned long dev_ = 0, ino_ = 0;
    long long mtimeNs_ = 0, ctimeNs_ = 0;
};

// True when the file system holding path is one whose changes by other machines inotify misses.
bool FsIsNetwork(const char* path);
