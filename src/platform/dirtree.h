// Whole folder trees walked through folder handles, never following a symbolic link and never
// entering another mount: a chain of open folders of any depth, measuring trees and removing them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/uniquefd.h"

// One folder of a walk: its handle, identity and the names in it still to visit.
struct FolderFrame {
    UniqueFd fd;   // closed for outer folders of a deep walk, opened again through ".."
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;                   // its name in the folder above (the root: as given)
    std::vector<std::string> names;     // its entries, without "." and ".."
    std::vector<unsigned char> types;   // their d_type (DT_UNKNOWN where the system gives none)
    std::size_t next = 0;               // the next entry to visit
    bool whole = true;                  // everything in it went (a removal)
};

// The folders from a walk's root down to the one in hand. Only the innermost few keep their
// handles, so a tree of any depth is walked with a bounded number of open descriptors.
class FolderChain {
public:
    // Opens the folder name inside parent (refusing a link) as the new innermost; with list, reads
    // its entries. 0 or errno.
    [[nodiscard]] int Push(int parent, const char* name, bool list);
    // Leaves the innermost folder; the one above gets its handle back if it had given it up.
    // 0, or ESTALE when that folder was moved away meanwhile.
    [[nodiscard]] int Pop();
    bool Empty() const { return frames_.empty(); }
    std::size_t Depth() const { return frames_.size(); }
    FolderFrame& Top() { return frames_.back(); }
    int TopFd() const { return frames_.back().fd.Get(); }
    // The path of the innermost folder (or of name inside it), from the root as it was given.
    std::string Path(const std::string& name = "") const;
    // The path of the innermost folder relative to the root ("" for the root itself).
    std::string Relative() const;

private:
    std::vector<FolderFrame> frames_;
};

// The names and d_types in the open folder fd (which stays open); 0 or errno.
int ListFolder(int fd, std::vector<std::string>* names, std::vector<unsigned char>* types);

// The mount a name inside parent belongs to (statx), or 0 where the system cannot tell.
std::uint64_t MountOf(int parent, const char* name);

struct TreeSize {
    std::uint64_t ulBytes = 0;   // bytes of the regular files
    std::uint64_t ulFiles = 0;   // regular files
    std::uint64_t ulOther = 0;   // entries that are neither files, folders nor links
};

// Adds what lies under path (path itself included) to size; a link counts as itself, another
// mount is not entered. 0, or the errno value of the first entry that could not be read (the
// rest is still counted).
int TreeMeasure(const char* path, TreeSize* size);

// Called for an entry that cannot be removed, with its path and the errno value: true goes on
// with the rest, false stops.
using TreeErrorFn = std::function<bool(const std::string& path, int err)>;
// Asked between entries: true stops the removal (ESC).
using TreeStopFn = std::function<bool()>;
// Told of a folder that is another mount: it is left alone, and so are the folders above it.
using TreeMountFn = std::function<void(const std::string& path)>;

struct TreeRemoval {
    TreeErrorFn onError;
    TreeStopFn stop;
    TreeMountFn onMount;
    // With a twin (the copy of a move), an entry goes only when its twin holds the same: a
    // folder, a link, or a file of the same size and modification time. What the copy did not
    // take (an entry made meanwhile) stays and is counted in kept.
    std::string twin;
    std::uint64_t kept = 0;
};

// Removes path and, when it is a folder, everything in it. A symbolic link is removed itself,
// never what it points to; every step works through the handle of the folder it is in, so a
// folder swapped for a link meanwhile is not followed. Returns 0 when everything went, else the
// errno value of the first failure (ECANCELED when stopped, EBUSY when a mount or a kept entry
// held a folder).
int RemoveTree(const char* path, TreeRemoval& how);
// The same without a twin, asking onError and stop.
int RemoveTree(const char* path, const TreeErrorFn& onError, const TreeStopFn& stop);

// 1 when inner is outer or lies inside it (both must exist; links resolved), judged by device
// and inode while climbing from inner through "..".
int PathInside(const char* inner, const char* outer);
