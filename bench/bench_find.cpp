// Benchmarks of find and the live panel.
//   bench_find gen DIR FILES       a tree of FILES small text files (a rare literal in one in 1,000)
//   bench_find name DIR SPEC       the walk by name; prints the count (timed by bench/report)
//   bench_find text DIR TEXT       by content, a plain text
//   bench_find re DIR REGEX        by content, a regular expression
//   bench_find first DIR SPEC      milliseconds from the start of a search to its first result drawn
//   bench_find live DIR ROUNDS     milliseconds from a file created to the panel drawn with it
//   bench_find change DIR N        one file added to and one removed from a folder of N entries
//                                  (made when missing), beside a whole re-read
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "filer/dirupdate.h"
#include "filer/filer.h"
#include "filer/findwalk.h"
#include "filer/foundlist.h"
#include "filer/livepanel.h"
#include "filer/scr.h"

using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

const char* const RARE = "yew-rare-needle-4711x";

int Generate(const std::string& root, int files) {
    mkdir(root.c_str(), 0755);
    std::string text;
    for (int i = 0; i < 24; ++i)
        text += "the quick brown fox jumps over the lazy dog, line " + std::to_string(i) + "\n";
    const char* exts[] = {".c", ".h", ".txt", ".md"};
    for (int i = 0; i < files; ++i) {
        const int top = i % 20, sub = (i / 20) % 10;
        const std::string d1 = root + "/dir" + std::to_string(top);
        const std::string d2 = d1 + "/sub" + std::to_string(sub);
        if (i < 200) {
            mkdir(d1.c_str(), 0755);
            mkdir(d2.c_str(), 0755);
        }
        char name[64];
        std::snprintf(name, sizeof name, "/f%06d%s", i, exts[i % 4]);
        const int fd = open((d2 + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd < 0) return 1;
        std::string data = text;
        if (i % 1000 == 999) data += std::string("here is the ") + RARE + "\n";
        if (write(fd, data.data(), data.size()) < 0) return 1;
        close(fd);
    }
    return 0;
}

int Walk(const std::string& root, const std::string& spec, std::unique_ptr<ContentMatcher> content) {
    FindOptions o;
    if (!spec.empty()) o.specs = {spec};
    o.content = std::move(content);
    FindWalk w;
    if (!w.Start(root, std::move(o))) return 1;
    std::vector<FoundFile> got;
    while (w.Take(&got)) {
        pollfd p{w.Fd(), POLLIN, 0};
        poll(&p, 1, 1000);
    }
    w.Take(&got);
    std::printf("%zu found\n", got.size());
    return 0;
}

void StartSession() {
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    VIDSTART(0);
    static int colors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
    colors_attr = colors;
    VIDSETCOLORS(colors, NUM_COLORS);
    InitDefaults();
}

void OpenPanel(DIR_INFO* dir, const std::string& path) {
    if (chdir(path.c_str()) != 0) std::exit(1);
    InitDir(dir, path.c_str(), nullptr);
    SetWindow(dir);
    ReadDir(dir);
    SetLayout(dir, dir->cfg.flDisplay, dir->cfg.iNumCols);
    DrawAll(dir);
}

int First(const std::string& root, const std::string& spec) {
    StartSession();
    DIR_INFO dir;
    OpenPanel(&dir, root);
    const auto t0 = Clock::now();
    if (FindStart(&dir, spec, "") != 0) return 1;
    const double started = Ms(t0, Clock::now());
    while (dir.list.iNumFile <= 1) {
        pollfd p{FoundFd(), POLLIN, 0};
        poll(&p, 1, std::max(FoundTimeout(), 1));
        FoundService(&dir);
    }
    const double ms = Ms(t0, Clock::now());
    FoundForget();
    std::printf("first result drawn: %.1f ms (search started after %.1f ms)\n", ms, started);
    return 0;
}

int Live(const std::string& folder, int rounds) {
    mkdir(folder.c_str(), 0755);
    StartSession();
    DIR_INFO dir;
    OpenPanel(&dir, folder);
    LivePanelFollow(&dir);
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        usleep(150000);   // a quiet moment before each change: no burst to merge with
        const std::string name = "new" + std::to_string(i);
        const auto t0 = Clock::now();
        close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
        while (FindEntryByName(&dir, name.c_str()) < 0) {
            pollfd p{LivePanelFd(), POLLIN, 0};
            poll(&p, 1, std::max(LivePanelTimeout(), 1));
            LivePanelService(&dir);
        }
        ms.push_back(Ms(t0, Clock::now()));
    }
    std::sort(ms.begin(), ms.end());
    std::printf("file created to panel drawn: median %.2f ms, worst %.2f ms (%d files)\n", ms[ms.size() / 2],
                ms.back(), rounds);
    LivePanelStop();
    return 0;
}

int Change(const std::string& folder, int n) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        mkdir(folder.c_str(), 0755);
        for (int i = 0; i < n; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s/file-%07d.txt", folder.c_str(),
                          int((long long)i * 7919 % n));
            close(open(name, O_CREAT | O_WRONLY, 0644));
        }
    }
    StartSession();
    DIR_INFO dir;
    const auto r0 = Clock::now();
    OpenPanel(&dir, folder);
    const double reread = Ms(r0, Clock::now());
    LivePanelFollow(&dir);
    double add = 1e9, del = 1e9;
    for (int round = 0; round < 5; ++round) {
        // A name in the middle of the list: half the pointers move.
        const std::string name = "file-0500000-new" + std::to_string(round) + ".txt";
        close(open(name.c_str(), O_CREAT | O_WRONLY, 0644));
        usleep(120000);   // the event is queued and the merge window passed
        auto t0 = Clock::now();
        LivePanelFlush(&dir);
        add = std::min(add, Ms(t0, Clock::now()));
        if (FindEntryByName(&dir, name.c_str()) < 0)
            return std::fprintf(stderr, "the new file is not listed\n"), 1;
        unlink(name.c_str());
        usleep(120000);
        t0 = Clock::now();
        LivePanelFlush(&dir);
        del = std::min(del, Ms(t0, Clock::now()));
        if (FindEntryByName(&dir, name.c_str()) >= 0)
            return std::fprintf(stderr, "the removed file is listed\n"), 1;
    }
    std::printf(
        "one change in %d entries: added %.2f ms, removed %.2f ms (applied and drawn); whole re-read %.0f ms\n",
        dir.list.iNumFile, add, del, reread);
    LivePanelStop();
    return 0;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_find gen|name|text|re|first|live|change DIR [ARG]\n");
        return 2;
    }
    const std::string mode = argv[1], dir = argv[2], arg = argc > 3 ? argv[3] : "";
    if (mode == "gen") return Generate(dir, std::atoi(arg.c_str()));
    if (mode == "name") return Walk(dir, arg, nullptr);
    if (mode == "text") return Walk(dir, "", MakeTextMatcher(arg));
    if (mode == "re") {
        std::string error;
        auto m = MakeRegexMatcher(arg, &error);
        if (!m) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
        return Walk(dir, "", std::move(m));
    }
    if (mode == "first") return First(dir, arg);
    if (mode == "live") return Live(dir, std::atoi(arg.c_str()));
    if (mode == "change") return Change(dir, std::atoi(arg.c_str()));
    return 2;
}
