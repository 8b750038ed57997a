// The engine behind copy, move and delete of many entries and whole folders: one job walks the
// entries, copies each file with the copy engine (the bar counting the bytes of the whole job),
// copies links as links, and asks whether to go on after a failure.
#pragma once
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "filer/filer.h"

class TreeJob {
public:
    enum Result { OK, INCOMPLETE, STOP };   // whole; something left out (go on); stop the job

    explicit TreeJob(DIR_INFO* dir);
    ~TreeJob();
    // Sets the bar's total from the sources (folders measured whole). With destFolder, only the
    // sources on another file system count: a move within one is a rename, without a bar.
    void Measure(const std::vector<std::string>& sources, const std::string& destFolder = "");

    // One entry each: src and dst are full names. A link at src is copied as a link, except that
    // followLink copies the file a top-level link names (as the single-file copy does).
    Result Copy(const std::string& src, const std::string& dst, bool followLink);
    // A rename where src and dst share a file system (asking before replacing a file), else a copy
    // after which the source is removed; an unfinished copy is removed again and the source stays.
    Result Move(const std::string& src, const std::string& dst);
    // Removes src, a folder with everything in it.
    Result Remove(const std::string& src);

    bool Stopped() const { return stopped; }
    int Skipped() const { return skipped; }

    // Shows "text: strerror(err)" (text alone when err is -1) as an error line: true goes on
    // (Enter), false stops (ESC).
    bool Ask(const std::string& text, int err);

private:
    Result CopyNode(const std::string& src, const std::string& dst, bool followLink);
    Result CopyFile(const std::string& src, const std::string& dst, std::uint64_t size);
    Result CopyLink(const std::string& src, const std::string& dst, const struct stat& st);
    Result CopyFolder(const std::string& src, const std::string& dst, const struct stat& st);
    Result Fail(const std::string& text, int err);
    bool EscWaiting();
    void Undo(std::size_t from);   // removes what was created since created[from]

    DIR_INFO* dir;
    std::uint64_t ulDone = 0, ulTotal = 0;
    std::vector<std::string> created;   // files, links and folders this job made, in order
    int skipped = 0;                    // special files left out
    int declined = 0;                   // overwrites the user refused
    bool stopped = false;
    bool moving = false;   // a failure ends the entry at once (it will be undone)
};

// 1 when path is a folder (not a link to one) holding at least one entry.
int FolderHasEntries(const char* path);
// "N marked, S bytes": the prompt's description of the marked entries.
std::string MarkedSummary(const DIR_INFO* dir);
// Re-reads the directory keeping the marks, then clears those of the entries handled.
void RereadAfterJob(DIR_INFO* dir, const std::vector<std::string>& handled);
