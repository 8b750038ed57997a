// Speed and time left of copies and jobs.
#include "filer/progress.h"

#include <chrono>
#include <cstdio>

#include "cons32/cons32.h"

namespace {

std::uint64_t SteadyMs() {
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

const std::uint64_t SETTLE_MS = 500;   // a rate over less time says little
const int RATE_COL = 39;               // after the bar and its percentage

}   // namespace

std::uint64_t (*progress_clock)() = SteadyMs;

ProgressRate::ProgressRate() : startMs(progress_clock()) {}

std::string ProgressRate::Text(std::uint64_t done, std::uint64_t total) const {
    const std::uint64_t elapsed = progress_clock() - startMs;
    if (elapsed < SETTLE_MS || done == 0) return "";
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
    while (value >= 999.95 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
    return buf;
}

std::string FormatDuration(std::uint64_t seconds) {
    char buf[32];
    const std::uint64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%llu:%02u:%02u", (unsigned long long)h, unsigned(m), unsigned(s));
    else std::snprintf(buf, sizeof buf, "%u:%02u", unsigned(m), unsigned(s));
    return buf;
}

void DrawRate(int row, const ProgressRate& rate, std::uint64_t done, std::uint64_t total) {
    const std::string text = " " + rate.Text(done, total);
    VIDWRITESTRINGEOL(text.c_str(), row, RATE_COL - 1, COLOR_TOP_BOTTOM, VIDGETWIDTH() - 1);
}
