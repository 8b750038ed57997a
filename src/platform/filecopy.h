// Linux stand-ins for the services behind rename and copy: the same-file test, renames that
// never replace, data writes with a test seam, file information and extended attributes through handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// 1 when the two names are one file: the same device and inode, or, when either does not exist,
// the same full path. Letter case alone never makes two names one file.
int SameFile(const char* a, const char* b);

// Renames from to to, failing with EEXIST when to exists. Returns 0 or an errno value.
int RenameNoReplace(const char* from, const char* to);

// Creates a new empty file, readable and writable by the owner only, beside dest (same directory)
// under a temporary name written to tmpOut. Returns the open read-write handle, or -1 with errno.
int CreateBeside(const char* dest, char* tmpOut, std::size_t tmpLen);
// Gives the finished temporary file its real name: over an existing dest when replace is set,
// else failing with EEXIST when dest has appeared meanwhile. Returns 0 or an errno value.
int CommitBeside(const char* tmp, const char* dest, int replace);

// Writes all n bytes (retrying short writes). Returns 0, or the errno value of the failed write.
int WriteAll(int fd, const void* buf, std::size_t n);

// Copies the permission bits and the access and write times of src to dst. 0 or an errno value.
int CopyFileTimes(int src, int dst);

// Extended attributes. The list size counts each name with its terminator and each value.
int EaQuerySize(int fd, std::uint64_t* size);                          // 0 (size 0 without any) or errno
int EaEnumerate(int fd, std::string* names);                           // names, each NUL-terminated
int EaReadList(int fd, const std::string& names, std::string* list);   // packed names and values
int EaWriteList(int fd, const std::string& list);                      // sets every attribute of list
// Walks a packed list: each call yields the next name and value; returns 0 at the end.
int EaNext(const std::string& list, std::size_t* pos, std::string* name, std::string* value);

// Test seams: make data writes fail with err once `bytes` more bytes have been written, or make
// the next attribute writes fail with err. Zero err switches a seam off.
void FaultWriteAfter(std::uint64_t bytes, int err);
void FaultEaWrite(int err);
