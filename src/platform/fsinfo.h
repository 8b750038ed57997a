// File-system information of a directory: FAT (msdos, 8.3 names) or not, free and total bytes.
#pragma once
#include <cstdint>

// 1 when path lies on a file system mounted as msdos, 0 otherwise (also when it cannot be told).
int FsIsMsdos(const char* path);
// 1 when path lies on a FAT file system of either kind (msdos or vfat), which keeps DOS attributes.
int FsKeepsDosAttributes(const char* path);
// Free (available to the user) and total bytes of the file system holding path; 0, or an errno value.
int FsSpace(const char* path, std::uint64_t* avail, std::uint64_t* total);
