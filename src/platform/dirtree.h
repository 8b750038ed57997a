// Whole folder trees, walked without ever following a symbolic link: their size, and removing them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TreeSize {
    std::uint64_t ulBytes = 0;   // bytes of the regular files
    std::uint64_t ulFiles = 0;   // regular files
    std::uint64_t ulOther = 0;   // entries that are neither files, folders nor links
};

// Adds what lies under path (path itself included) to size; a link counts as itself. 0, or
// the errno value of the first entry that could not be read (the rest is still counted).
int TreeMeasure(const char* path, TreeSize* size);

// Called for an entry that cannot be removed, with its path and the errno value: true goes on
// with the rest, false stops.
using TreeErrorFn = std::function<bool(const std::string& path, int err)>;
// Asked between entries: true stops the removal (ESC).
using TreeStopFn = std::function<bool()>;

// Removes path and, when it is a folder, everything in it. A symbolic link is removed itself,
// never what it points to; every step works through the handle of the folder it is in, so a
// folder swapped for a link meanwhile is not followed. Returns 0 when everything went, else
// the errno value of the first failure (ECANCELED when stopped).
int RemoveTree(const char* path, const TreeErrorFn& onError, const TreeStopFn& stop);

// The names in a folder, sorted, without "." and ".."; 0 or errno.
int FolderNames(const char* path, std::vector<std::string>* names);

// 1 when inner is outer or lies inside it (both must exist; links resolved).
int PathInside(const char* inner, const char* outer);
