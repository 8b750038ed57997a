// Finding files below a folder by name and content: the tree walked and the files searched on
// worker threads (one per core, at least two), results handed over as they are found.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dirsearch.h"
#include "platform/uniquefd.h"

// Worker threads of a walk by default: one per core, at least two, at most this.
inline constexpr int FIND_THREADS_MAX = 8;
// The worker threads a walk takes by default, and the engines a regular expression compiles for
// them (a walk given more threads shares them).
int FindThreads();

// Whether a file's bytes hold what the search looks for.
class ContentMatcher {
public:
    virtual ~ContentMatcher() = default;
    // True when data[0..n) holds a match. Called on whole files or on pieces of them that overlap
    // by Overlap() bytes, from several threads at once.
    virtual bool Matches(const unsigned char* data, std::size_t n) const = 0;
    // Bytes a match may span across two pieces; with LineBased, pieces end after a line end
    // instead (a match never holds one).
    virtual std::size_t Overlap() const = 0;
    virtual bool LineBased() const { return false; }
};

// A plain text, searched byte for byte (null for an empty text).
std::unique_ptr<ContentMatcher> MakeTextMatcher(const std::string& text);
// A regular expression of the viewer's syntax matched within lines; null with *error set (the
// viewer's message) when it cannot be compiled or holds a back reference.
std::unique_ptr<ContentMatcher> MakeRegexMatcher(const std::string& re, std::string* error);

struct FindOptions {
    std::vector<std::string> specs;   // wildcard specifications of the names; empty: every name
    std::shared_ptr<const ContentMatcher> content;   // null: by name only
    bool crossFileSystems = false;                   // enter folders on other file systems
    bool followLinks = false;                        // enter linked folders and search linked files
};

// One result: its path relative to the start folder and what a folder search tells of it (the
// fixed fields; the name is the path).
struct FoundFile {
    std::string path;
    DirFindEntry info;
};

// One walk. Folders are results only of a search by name.
class FindWalk {
public:
    FindWalk() = default;
    ~FindWalk();
    FindWalk(const FindWalk&) = delete;
    FindWalk& operator=(const FindWalk&) = delete;

    // Starts below root (an absolute or current-relative folder). False when root cannot be read.
    bool Start(const std::string& root, FindOptions options, int threads = 0);
    // Asks the walk to stop; results found so far stay to be taken.
    void Stop();
    // Moves the results found since the last call into out; false once the walk has ended and
    // everything has been taken.
    bool Take(std::vector<FoundFile>* out);
    // Readable while results wait to be taken or the walk has just ended (for the key wait).
    int Fd() const { return event_.Get(); }
    bool Running() const { return !done_.load(); }
    // Waits until the walk has ended.
    void Wait();
    // Folders that could not be read, relative to root (after the walk).
    std::vector<std::string> Unreadable() const;

private:
    struct Item {
        std::string path;   // relative to root ("" is root itself)
        bool isDir;
    };
    void Worker();
    void ReadFolder(const std::string& rel, std::vector<unsigned char>* buf);
    bool SearchFile(int dirFd, const char* name, std::vector<unsigned char>* buf);
    void Deliver(std::vector<FoundFile>* found, std::vector<Item>* dirs);
    std::string Full(const std::string& rel) const;
    void Signal();

    std::string root_;
    FindOptions opt_;
    std::uint64_t rootDev_ = 0;
    std::vector<std::thread> threads_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Item> dirs_;   // folders to read, the last first (depth first)
    int busy_ = 0;
    int workers_ = 0;
    std::vector<FoundFile> results_;
    std::vector<std::string> unreadable_;
    std::set<std::pair<std::uint64_t, std::uint64_t>> visited_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{true};
    std::atomic<bool> delivered_{false};   // a result has been handed over
    UniqueFd event_;
};
