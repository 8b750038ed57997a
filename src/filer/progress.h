// Speed and time left of copies and jobs (measured on a clock that tests may replace), and the bars
// that show the progress the copy engine and the tree jobs report.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cons32/screenlayers.h"
#include "platform/filecopy.h"

// Milliseconds of a steady clock.
extern std::uint64_t (*progress_clock)();

// The pace of work that began when the rate was made.
class ProgressRate {
public:
    ProgressRate();
    // "12.3 MB/s  0:42 left" (the time left only while work remains), or "" before half a second
    // has passed or before any byte was done.
    std::string Text(std::uint64_t done, std::uint64_t total) const;

private:
    std::uint64_t startMs;
};

// "950 B/s", "12.3 kB/s", "4.0 MB/s", "1.2 GB/s".
std::string FormatRate(std::uint64_t bytesPerSecond);
// "0:42", "12:05", "1:02:03".
std::string FormatDuration(std::uint64_t seconds);
// The rate's text on the bar row, after the percentage, to the end of the row.
void DrawRate(int row, const ProgressRate& rate, std::uint64_t done, std::uint64_t total);

struct DIR_INFO;

// The whole job's figures: bytes and files done of the totals, and its pace.
struct JobFigures {
    std::uint64_t bytesDone, bytesTotal;
    std::uint64_t filesDone, filesTotal;
    const ProgressRate* rate;
};

// What the copy of one file tells while it runs; FileCopyBar draws it. The copy itself draws
// nothing and reads no keys; without an observer it works silently.
class FileCopyObserver : public CopyObserver {
public:
    // The copy of source to dest: before its checks, then with running as its data is about to
    // move (ESC is heard from then on).
    virtual void Named(const char* source, const char* dest, bool running) = 0;
    // The data begins to move: the empty bar. Until End, a resize draws the copy's lines again.
    virtual void Begin() = 0;
    virtual void End() = 0;
    // Moved (CopyObserver): the bytes of the file moved so far; true stops the copy (ESC).
    virtual void Canceled() = 0;     // ESC stopped the data
    virtual void Copied() = 0;       // all the data is there
    virtual void Attributes() = 0;   // the extended attributes follow

protected:
    ~FileCopyObserver() = default;
};

// Shows a job's progress: the job asks Stop after each file and each chunk of a large one, and
// calls Show at most every 40 ms.
class JobProgress {
public:
    // The entry in hand, its copy's name (empty for a removal) and the figures of the whole job.
    virtual void Show(const char* verb, const std::string& src, const std::string& dst,
                      const JobFigures& figures) = 0;
    // True stops the job (ESC was typed).
    virtual bool Stop() = 0;
    // The observer of a single file of size bytes that the job copies through the copy engine,
    // whose bar counts figures.bytesDone plus the file's bytes; null copies it silently.
    virtual FileCopyObserver* OneFile(std::uint64_t size, const JobFigures& figures) {
        (void)size;
        (void)figures;
        return nullptr;
    }

protected:
    ~JobProgress() = default;
};

// The bar of one copy below the message row: the bytes of the file, or within a job
// (SetJob), of the whole job, with its speed and time left; ESC stops it.
class FileCopyBar final : public FileCopyObserver {
public:
    FileCopyBar(DIR_INFO* dir, std::uint64_t size) : dir_(dir), size_(size) {}
    void SetJob(const JobFigures& figures);
    void Named(const char* source, const char* dest, bool running) override;
    void Begin() override;
    void End() override;
    bool Moved(std::uint64_t bytes) override;
    void Canceled() override;
    void Copied() override;
    void Attributes() override;

private:
    void Draw(bool whole);
    DIR_INFO* dir_;
    std::uint64_t size_;
    std::uint64_t bytes_ = 0;
    bool inJob_ = false;
    JobFigures job_{};
    std::string source_, dest_;
    std::optional<ProgressRate> rate_;   // from the moment the data begins to move
    std::optional<VidLayer> layer_;      // while the data moves
};

// The progress of a job on the bottom lines: the entry in hand, and the bar of the whole job with
// its speed and time left; a job of many files shows the entry a row higher and the job's figures
// on the row above the bar. ESC stops it.
class JobBar final : public JobProgress {
public:
    explicit JobBar(DIR_INFO* dir) : dir_(dir) {}
    void Show(const char* verb, const std::string& src, const std::string& dst, const JobFigures& f) override;
    bool Stop() override;
    FileCopyObserver* OneFile(std::uint64_t size, const JobFigures& figures) override;

private:
    DIR_INFO* dir_;
    std::optional<FileCopyBar> file_;   // the single file in hand
};

// The copy's bar at row: "[####      ]  40%" for done bytes of total.
void DrawCopyBar(int row, std::uint64_t done, std::uint64_t total);
// "Deleting: NAME" on the message row, with the Esc text.
void ShowDeleting(DIR_INFO* dir, const std::string& name);
