// The engine behind copy, move and delete of many entries and whole folders: one job walks the
// entries through folder handles (any depth, never into another mount or a folder it made
// itself), copies files with their holes, links as links and hard links as hard links, reports
// its progress through an observer, and asks whether to go on after a failure.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "filer/filer.h"
#include "filer/progress.h"
#include "platform/filecopy.h"

class FolderChain;

class TreeJob {
public:
    enum Result { OK, INCOMPLETE, STOP };   // whole; something left out (go on); stop the job

    TreeJob(DIR_INFO* dir, JobProgress* progress);
    ~TreeJob();
    // Sets the bar's total from the sources (folders measured whole). With destFolder, only the
    // sources on another file system count: a move within one is a rename, without a bar.
    void Measure(const std::vector<std::string>& sources, const std::string& destFolder = "");

    // One entry each: src and dst are full names. followTop copies what a link at src points
    // to (a file or a whole folder); links inside a folder stay links.
    Result Copy(const std::string& src, const std::string& dst, bool followTop);
    // A rename where src and dst share a file system (asking before replacing a file), else a copy
    // after which the source is removed, only what was copied; an unfinished copy is removed
    // again (also when a signal ends the program at a question) and the source stays.
    Result Move(const std::string& src, const std::string& dst);
    // Removes src, a folder with everything in it (another mount inside is left alone).
    Result Remove(const std::string& src);

    bool Stopped() const { return stopped; }
    int Skipped() const { return skipped; }
    const std::vector<std::string>& Mounts() const { return mounts; }   // mounts left alone
    std::uint64_t Kept() const { return kept; }   // source entries a move left (made meanwhile)

    // Told of the bytes done in the entry name of the folders from and to (to may be null): the
    // progress is shown when due, and true stops the job.
    bool Moved(const char* verb, const FolderChain* from, const FolderChain* to, const char* name,
               std::uint64_t done);

    // Shows "reason: text path" (text alone when err is -1) as an error line, the path shortened
    // to fit: true goes on (Enter), false stops (ESC).
    bool Ask(const std::string& text, const std::string& path, int err);

private:
    struct Frame;   // one folder of a copy
    Result CopyNode(const std::string& src, const std::string& dst, bool followTop);
    Result CopyOneFile(const std::string& src, const std::string& dst, std::uint64_t size);
    Result CopyFileAt(int srcDir, const char* name, int dstDir, const char* dstName, const struct stat& st,
                      const FolderChain* from, const FolderChain* to);
    Result CopyLinkAt(int srcDir, const char* name, int dstDir, const char* dstName, const struct stat& st,
                      const std::string& shown);
    Result CopyTree(const std::string& src, const std::string& dst, bool follow);
    Result EnterFolder(FolderChain& from, FolderChain& to, std::vector<Frame>& frames, int parent,
                       const char* name, const struct stat& st);
    void LeaveFolder(FolderChain& from, FolderChain& to, std::vector<Frame>& frames, Result* result);
    Result Fail(const std::string& text, const std::string& path, int err);
    bool Due();
    void UndoMove(const std::string& dst);

    DIR_INFO* dir;
    JobProgress* progress;
    std::uint64_t ulDone = 0, ulTotal = 0;
    std::uint64_t filesDone = 0, filesTotal = 0;
    ProgressRate rate;
    std::set<std::pair<dev_t, ino_t>> made;                  // folders this job made
    std::map<std::pair<dev_t, ino_t>, std::string> linked;   // hard-linked files: their first copy
    std::vector<std::string> mounts;
    CopyMethods methods;
    std::unique_ptr<FolderChain> fromCache, toCache;   // the folders of the last single file
    std::string fromKey, toKey;                        // and their paths
    std::uint64_t kept = 0;
    std::uint64_t lastTick = 0;   // steady-clock milliseconds of the last progress shown
    int skipped = 0;              // special files left out
    int declined = 0;             // overwrites the user refused
    bool stopped = false;
    bool moving = false;    // a failure ends the entry at once (it will be undone)
    bool madeTop = false;   // the copy of the entry in hand made its destination folder
};

// 1 when path is a folder (not a link to one) holding at least one entry.
int FolderHasEntries(const char* path);
// "N marked, S bytes": the prompt's description of the marked entries.
std::string MarkedSummary(const DIR_INFO* dir);
// Re-reads the directory keeping the marks, then clears those of the entries handled; the PAINT_
// flags of what is left to draw.
int RereadAfterJob(DIR_INFO* dir, const std::vector<std::string>& handled);
