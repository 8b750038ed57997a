// Directory search in batches: opendir/readdir with statx per entry; directories of any depth.
#pragma once
#include <cstdint>
#include <cstddef>
#include <string>
#include <sys/stat.h>

// One entry of a batch, packed in the caller's buffer; oNextEntryOffset is 0 on the last entry.
struct DirFindEntry {
    std::uint32_t oNextEntryOffset;
    std::uint64_t cbFile;     // size in bytes
    std::uint64_t cbEAList;   // extended attributes: names and values in bytes (0 without any)
    std::uint32_t attrFile;   // 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 directory, 0x20 archived
    std::uint16_t fdateWrite, ftimeWrite;
    std::uint16_t fdateCreate, ftimeCreate;
    std::uint16_t fdateAccess, ftimeAccess;
    std::uint16_t usMode;   // st_mode of what is shown: a working link's target, else the entry
    std::uint8_t link;      // DIRFIND_NOT_LINK, DIRFIND_LINK or DIRFIND_LINK_DANGLING
    std::uint16_t cchName;
    char achName[1];   // NUL-terminated, cchName characters
};

struct DirSearch;

enum { DIRFIND_NOT_LINK = 0, DIRFIND_LINK = 1, DIRFIND_LINK_DANGLING = 2 };

enum { DIRFIND_FAT_ATTRIBUTES = 0x01 };   // ask a FAT file system for its archive bit (one open per file)

// Starts a search of the directory dirPath (of any length) and fills buf (bufLen bytes) with the first batch.
// On success returns 0, sets *handle and *count (at least 1). Otherwise returns an errno value
// (ENOENT also when the directory holds no entries at all) and sets *handle to null.
int DirFindFirst(const char* dirPath, int flags, DirSearch** handle, void* buf, std::size_t bufLen,
                 int* count);
// Next batch; returns 0 with *count >= 1, ENOENT at the end of the directory, or an errno value.
int DirFindNext(DirSearch* handle, void* buf, std::size_t bufLen, int* count);
int DirFindClose(DirSearch* handle);
// Fills the fixed fields of e (not its name) for the entry name relative to the directory dirFd
// (AT_FDCWD: the current one), as a search would; path names it for the calls that take a path.
// False when it does not exist.
bool DirStatEntry(int dirFd, const char* name, const char* path, int flags, DirFindEntry* e);

// Packs a time in seconds since the epoch as local date and time; before 1980 gives 1980-01-01 00:00:00.
void PackDateTime(std::int64_t seconds, std::uint16_t* fdate, std::uint16_t* ftime);

// Paths longer than the system takes in one call (PATH_MAX) are walked in pieces of whole
// components, each opened relative to the one before, from "/" or the current directory.

// Opens the directory at path for reading: a descriptor, or -1 with errno set.
int OpenDirAnyLength(const char* path);
// Makes the directory at path current; 0 or an errno value (the current directory stays then).
int ChangeDirAnyLength(const char* path);
// The current directory's path, however long; 0 or an errno value.
int CurrentDirAnyLength(std::string* out);
// stat of path, however long (links followed); 0 or an errno value.
int StatAnyLength(const char* path, struct stat* st);

// A name for the directory at path that path-taking calls accept: path itself when it is short
// enough, else /proc/self/fd/N of the directory held open while the alias lives.
class DirAlias {
public:
    explicit DirAlias(const char* path);
    ~DirAlias();
    DirAlias(const DirAlias&) = delete;
    DirAlias& operator=(const DirAlias&) = delete;
    const char* Path() const { return path_; }

private:
    int fd_ = -1;
    const char* path_;
    char proc_[32];
};
