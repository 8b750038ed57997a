// Speed and time left of copies and jobs, measured on a clock that tests may replace.
#pragma once
#include <cstdint>
#include <string>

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
