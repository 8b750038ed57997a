// Speed and time left of copies and jobs, and the bars that show their progress.
#include "filer/progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "common/numfmt.h"
#include "cons32/cons32.h"
#include "cons32/console_keys.h"
#include "filer/fileman.h"

namespace {

std::uint64_t SteadyMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

const std::uint64_t SETTLE_MS = 500;   // a rate over less time says little
const int RATE_COL = 39;               // after the bar and its percentage

}   // namespace

// Every ProgressRate reads this pointer, both at construction and in Text, so replacing it changes
// the start time and the elapsed time together.
std::uint64_t (*progress_clock)() = SteadyMs;

ProgressRate::ProgressRate() : startMs(progress_clock()) {}

std::string ProgressRate::Text(std::uint64_t done, std::uint64_t total) const {
    const std::uint64_t elapsed = progress_clock() - startMs;
    // The text stays empty for the first 500 ms and while nothing is done.
    if (elapsed < SETTLE_MS || done == 0) return "";
    // The 128-bit product keeps done*1000 from overflowing. For example, done=3,000,000 over 1500
    // ms gives 2,000,000 B/s.
    const std::uint64_t perSecond = std::uint64_t((unsigned __int128)done * 1000 / elapsed);
    std::string text = FormatRate(perSecond);
    if (total > done && perSecond > 0)
        text += "  " + FormatDuration((total - done + perSecond - 1) / perSecond) + " left";
    return text;
}

std::string FormatRate(std::uint64_t bytesPerSecond) {
    char buf[32];
    if (bytesPerSecond < 1000) {
        std::snprintf(buf, sizeof buf, "%u B/s", unsigned(bytesPerSecond));
        return buf;
    }
    static const char* const units[] = {"kB/s", "MB/s", "GB/s", "TB/s"};
    double value = double(bytesPerSecond) / 1000;
    int unit = 0;
    // 999.95 is the point at which %.1f would print "1000.0", so such values move up a unit. For
    // example, 999,960 B/s prints as "1.0 MB/s". TB/s is the largest unit.
    while (value >= 999.95 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

std::string FormatDuration(std::uint64_t seconds) {
    char buf[32];
    // Hours are unbounded, while minutes and seconds are kept to two digits. For example, 3725
    // gives "1:02:05" and 42 gives "0:42".
    const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%llu:%02u:%02u", (unsigned long long)h, unsigned(m), unsigned(s));
    else std::snprintf(buf, sizeof buf, "%u:%02u", unsigned(m), unsigned(s));
    return buf;
}

void DrawRate(int row, const ProgressRate& rate, std::uint64_t done, std::uint64_t total) {
    // The leading space fills the column just before RATE_COL.
    const std::string text = " " + rate.Text(done, total);
    VIDWRITESTRINGEOL(text.c_str(), row, RATE_COL - 1, COLOR_TOP_BOTTOM, VIDGETWIDTH() - 1);
}

namespace {

// The progress line below the message row: a 20-cell bar at columns 11-30, percentage at 33-35.
const int BAR_COL = 11;
const int BAR_CELLS = 20;
const int PERCENT_COL = 33;

void DrawProgressFrame(int row) {
    VIDWRITESTRING("[                    ]   0%", row, BAR_COL - 1, COLOR_TOP_BOTTOM);
}

void DrawProgress(int row, std::uint64_t copied, std::uint64_t size) {
    if (size == 0) {
        // Nothing was listed, yet data arrived: more than listed, without a percentage to show.
        VIDWRITESTRING(" Overflow ", row, 16, COLOR_HI_INTENSITY);
        return;
    }
    // 128-bit products: no overflow for any 64-bit size.
    unsigned __int128 pct = (unsigned __int128)copied * 100 / size;
    unsigned __int128 cells = (unsigned __int128)copied * BAR_CELLS / size;
    char text[16];
    snprintf(text, sizeof text, "%3u", unsigned(pct > 999 ? 999 : pct));
    VIDWRITESTRING(text, row, PERCENT_COL, COLOR_TOP_BOTTOM);
    // More cells than the bar holds means more bytes arrived than were listed.
    if (cells > BAR_CELLS) VIDWRITESTRING(" Overflow ", row, 16, COLOR_HI_INTENSITY);
    else if (cells > 0) VIDWRITECHARN('#', row, BAR_COL, COLOR_HI_INTENSITY, cells);
}

// After each block: ESC cancels, an extended key is read whole, other keys are ignored.
bool EscPressed() {
    // The key wait is non-blocking. Any waiting key is consumed, and only Esc cancels.
    if (!con_kbhit()) return false;
    return con_getkey() == KEY_ESC;
}

// "Done: 3 of 12 files, 1,234,567 of 9,876,543 bytes  0:42 left" on row, with the Esc text.
void ShowJobFigures(DIR_INFO* dir, int row, const JobFigures& f) {
    char done[NUM_COMMAS_LEN], total[NUM_COMMAS_LEN];
    std::string text = "Done: " + std::to_string(f.filesDone) + " of " + std::to_string(f.filesTotal) +
                       " files, " + num_commas(done, f.bytesDone) + " of " + num_commas(total, f.bytesTotal) +
                       " bytes";
    const std::string pace = f.rate->Text(f.bytesDone, f.bytesTotal);
    const std::size_t left = pace.find("  ");
    // Only the time-left part is kept here: the speed is dropped and the text starts at the two
    // spaces.
    if (left != std::string::npos) text += pace.substr(left);
    const int W = dir->lay.iScreenWidth;
    // Stops at W-11 so the text never reaches the Esc hint.
    VIDWRITESTRINGEOL(text.c_str(), row, 0, COLOR_TOP_BOTTOM, W - 11);
    VIDWRITECSTRINGJUSTIFYRIGHT("~ESC~ Abort", row, W - 1, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
}

}   // namespace

void DrawCopyBar(int row, std::uint64_t done, std::uint64_t total) {
    DrawProgressFrame(row);
    if (total > 0) DrawProgress(row, done, total);
}

void ShowDeleting(DIR_INFO* dir, const std::string& name) {
    const int W = dir->lay.iScreenWidth;
    char shown[FILENAME_BUF];
    // The width is at least 6 and fits the buffer. W-22 leaves room for the "Deleting: " label in
    // columns 0-9 and for the Esc hint.
    CrunchFileName(shown, std::max(6, std::min(W - 22, FILENAME_BUF - 1)), name.c_str());
    VIDWRITESTRING("Deleting: ", dir->lay.iMsgRow, 0, COLOR_TOP_BOTTOM);
    VIDWRITETEXTEOL(shown, dir->lay.iMsgRow, 10, COLOR_HI_INTENSITY, W - 11);
    VIDWRITECSTRINGJUSTIFYRIGHT("~ESC~ Abort", dir->lay.iMsgRow, W - 1, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
}

void FileCopyBar::SetJob(const JobFigures& figures) {
    // From now on Draw shows the whole job's bytes and rate rather than this file's.
    inJob_ = true;
    job_ = figures;
}

void FileCopyBar::Named(const char* source, const char* dest, bool running) {
    source_ = source;
    dest_ = dest;
    ShowFileOperation(dir_, source, dest, "Copying", running);
}

// Begin must come before Moved outside a job, because Draw reads rate_. End drops the resize layer
// again.
void FileCopyBar::Begin() {
    DrawProgressFrame(dir_->lay.iMsgRow + 1);
    rate_.emplace();
    // A resize during the copy draws the operation's line and the bar again on the new rows.
    layer_.emplace([this] { Draw(true); });
    layer_->SetPollSafe();
}

void FileCopyBar::End() { layer_.reset(); }

// bytes is this file's running count. A true return asks the copy to cancel.
bool FileCopyBar::Moved(std::uint64_t bytes) {
    bytes_ = bytes;
    Draw(false);
    return EscPressed();
}

void FileCopyBar::Canceled() {
    VIDWRITESTRINGEOL("Copy Canceled", dir_->lay.iMsgRow, 0, COLOR_TOP_BOTTOM, dir_->lay.iScreenWidth - 1);
}

void FileCopyBar::Copied() {
    // In a job, the bar keeps showing the job's share rather than a full bar for one file.
    if (!inJob_) VIDWRITECHARN('#', dir_->lay.iMsgRow + 1, BAR_COL, COLOR_HI_INTENSITY, BAR_CELLS);
}

void FileCopyBar::Attributes() {
    VIDWRITESTRING(" EAs", dir_->lay.iMsgRow + 1, PERCENT_COL, COLOR_TOP_BOTTOM);
}

void FileCopyBar::Draw(bool whole) {
    const int row = dir_->lay.iMsgRow + 1;
    if (whole) {
        ShowFileOperation(dir_, source_.c_str(), dest_.c_str(), "Copying", 1);
        DrawProgressFrame(row);
    }
    if (inJob_) {
        // The job's bytes done so far plus this file's count make the position on the job's bar.
        const std::uint64_t done = job_.bytesDone + bytes_;
        DrawProgress(row, done, job_.bytesTotal);
        DrawRate(row, *job_.rate, done, job_.bytesTotal);
    } else {
        DrawProgress(row, bytes_, size_);
        DrawRate(row, *rate_, bytes_, size_);
    }
}

// A delete shows only the name. A job of several files uses the row above the message row for the
// operation and the message row for the figures. A single file uses ShowFileOperation.
void JobBar::Show(const char* verb, const std::string& src, const std::string& dst, const JobFigures& f) {
    const int R = dir_->lay.iMsgRow;
    if (dst.empty()) {
        ShowDeleting(dir_, src);
    } else if (f.filesTotal > 1) {
        ShowFileOperationAt(dir_, R - 1, src.c_str(), dst.c_str(), verb, 0);
        ShowJobFigures(dir_, R, f);
    } else {
        ShowFileOperation(dir_, src.c_str(), dst.c_str(), verb, 1);
    }
    // The bar is skipped only for a delete with no bytes to count.
    if (dst.empty() && f.bytesTotal == 0) return;
    DrawCopyBar(R + 1, f.bytesDone, f.bytesTotal);
    DrawRate(R + 1, *f.rate, f.bytesDone, f.bytesTotal);
}

bool JobBar::Stop() { return EscPressed(); }

// Each call clears the bar row and replaces the previous FileCopyBar. The returned pointer is
// valid until the next OneFile call.
FileCopyObserver* JobBar::OneFile(std::uint64_t size, const JobFigures& figures) {
    VIDCLEARLINE(dir_->lay.iMsgRow + 1, COLOR_TOP_BOTTOM);
    file_.emplace(dir_, size);
    file_->SetJob(figures);
    return &*file_;
}
