// Linux stand-ins for the services behind rename and copy: the same-file test, renames that
// never replace, data writes with a test seam, file information and extended attributes through handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/uniquefd.h"

// 1 when the two names are one file: the same device and inode, or, when either does not exist,
// the same full path. Letter case alone never makes two names one file.
int SameFile(const char* a, const char* b);

// Renames from to to, failing with EEXIST when to exists. Returns 0 or an errno value.
int RenameNoReplace(const char* from, const char* to);

// A new file that takes its real name only when it is complete. It is created without a name
// (O_TMPFILE) in the directory of its destination; where the file system refuses that, under a
// hidden temporary name that is removed when the program ends on a signal first. Until Commit
// succeeds, the owner's end removes every trace of it.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { Discard(); }

    // Creates the file beside dest with the permission bits mode (less the umask); hiddenPrefix
    // starts the temporary name where one is needed (".yewcopy-"). 0 or an errno value.
    [[nodiscard]] int Create(const std::string& dest, unsigned mode, const char* hiddenPrefix);
    int Fd() const { return fd_.Get(); }
    // Gives the file the name dest: over an existing file when replace is set, else failing with
    // EEXIST when dest exists. The descriptor stays open (CloseFd). 0 or an errno value.
    [[nodiscard]] int Commit(const std::string& dest, bool replace);
    // Closes the descriptor: 0 or the errno of the failed close.
    [[nodiscard]] int CloseFd() { return fd_.Close(); }
    // Removes the file unless committed.
    void Discard();

private:
    UniqueFd fd_;
    std::string named_;   // the temporary name, when the file has one
    bool committed_ = false;
};

// Removes the temporary file of an uncommitted TempFile that has a name, and the unfinished file
// of MarkUnfinished; safe in a signal handler.
void RemoveTempFilesOnSignal();
// Names the file being written under its own name inside the folder dirFd, to be removed if a
// signal ends the program first; a null name says it is complete.
void MarkUnfinished(int dirFd, const char* name);

// Blocks every signal that can be caught while it lives, so a few steps (a link and a rename)
// are never cut apart by a handler that ends the program.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    unsigned long saved_[16];   // room for a sigset_t
};

// Told how far a copy of data has got, after each chunk and while it waits for a slow pipe.
class CopyObserver {
public:
    // `bytes` moved so far. True stops the copy (ESC).
    virtual bool Moved(std::uint64_t bytes) = 0;

protected:
    ~CopyObserver() = default;
};

// What the kernel can do between two file systems, learnt once and kept for a whole job: a
// method that one pair of files refused is not tried again.
struct CopyMethods {
    bool clone = true;      // FICLONE: the copy shares the source's extents
    bool kernel = true;     // copy_file_range
    bool sendfile = true;   // sendfile, for file systems between which copy_file_range refuses
};

// The bytes a copy of a file moves between two looks of its observer (the last chunk may be less).
inline constexpr std::size_t COPY_CHUNK = std::size_t(8) << 20;

// Where a copy of data failed.
enum CopyFailure { COPY_READ_FAILED = 1, COPY_WRITE_FAILED = 2 };

// Copies the data of src, read from its start, into dst, a new empty file: by sharing extents
// where the file system can, else in the kernel in chunks, else through buf; holes stay holes.
// The observer hears of every chunk and may stop the copy. 0, ECANCELED when stopped, or the errno
// of the failed step, with *failed telling which side failed.
[[nodiscard]] int CopyData(int src, int dst, char* buf, std::size_t bufSize, CopyMethods* methods,
                           CopyObserver* observer, CopyFailure* failed);

// Writes all n bytes (retrying short and interrupted writes). Returns 0, or the errno value of the
// failed write (ENOSPC when the system writes nothing).
[[nodiscard]] int WriteAll(int fd, const void* buf, std::size_t n);

// Copies the permission bits and the access and write times of src to dst. 0 or an errno value.
int CopyFileTimes(int src, int dst);

// Extended attributes. The list size counts each name with its terminator and each value.
int EaQuerySize(int fd, std::uint64_t* size);                          // 0 (size 0 without any) or errno
int EaEnumerate(int fd, std::string* names);                           // names, each NUL-terminated
int EaReadList(int fd, const std::string& names, std::string* list);   // packed names and values
int EaWriteList(int fd, const std::string& list);                      // sets every attribute of list
// Walks a packed list: each call yields the next name and value; returns 0 at the end.
int EaNext(const std::string& list, std::size_t* pos, std::string* name, std::string* value);

// Test seams: make data writes fail with err once `bytes` more bytes have been written, make the
// next attribute writes fail with err, or make every new temporary file fail with err (a folder
// the user cannot write). Zero err switches a seam off.
void FaultWriteAfter(std::uint64_t bytes, int err);
void FaultEaWrite(int err);
void FaultTempCreate(int err);
