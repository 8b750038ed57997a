// Copy benchmark: a large file through the copy engine (with its progress line) beside
// `cp --reflink=never`; many small files copied as marked entries and as a tree beside `cp -a`,
// and deleted beside `rm -rf`.
//
//   bench_copy [size-in-MiB] [directory]         (defaults: 1024 MiB, /tmp)
//   bench_copy small FILES [directory] [runs]    (each row the best of runs, default 3)
//
// Both copies read the same source from the page cache and write into the same directory; each
// runs four times, alternating which goes first, and the best time of each counts.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "filer/fileman.h"
#include "filer/filer.h"
#include "filer/treejob.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A source of varied bytes (not sparse, so both copies really move data).
bool MakeSource(const std::string& path, std::uint64_t bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = char((i * 2654435761u) >> 13);
    for (std::uint64_t done = 0; done < bytes; done += block.size()) {
        block[0] = char(done >> 20);
        if (write(fd, block.data(), block.size()) != ssize_t(block.size())) {
            close(fd);
            return false;
        }
    }
    return close(fd) == 0;
}

void FlushDirty() { sync(); }

// Processor seconds (user and system) of this process, or of its waited-for children.
double Cpu(int who) {
    struct rusage r;
    getrusage(who, &r);
    auto sec = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return sec(r.ru_utime) + sec(r.ru_stime);
}

// Elapsed and processor seconds of one run; the best of several keeps the least of each.
struct Took {
    double wall = 1e9, cpu = 1e9;
    void Keep(const Took& t) {
        wall = std::min(wall, t.wall);
        cpu = std::min(cpu, t.cpu);
    }
};

Took Shell(const std::string& cmd) {
    FlushDirty();
    auto t = Clock::now();
    const double c = Cpu(RUSAGE_CHILDREN);
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::exit(1);
    }
    return Took{Seconds(t), Cpu(RUSAGE_CHILDREN) - c};
}

// The headless screen the copy engine draws on, and a panel record with its message rows.
DIR_INFO StartScreen() {
    static int colors[NUM_COLORS] = {112, 71, 12, 7, 31, 15, 30};
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    VIDSTART(0);
    VIDSETCOLORS(colors, NUM_COLORS);
    DIR_INFO info{};
    info.lay.iMsgRow = 23;
    info.lay.iScreenWidth = 80;
    return info;
}

// Many small files: a folder of n files of 0 to 99 bytes.
int SmallFiles(int argc, char** argv) {
    const int n = argc > 2 ? std::atoi(argv[2]) : 100000;
    const std::string where = argc > 3 ? argv[3] : "/tmp";
    const int runs = argc > 4 ? std::atoi(argv[4]) : 3;
    char tmpl[4096];
    snprintf(tmpl, sizeof tmpl, "%s/yew-bench-small-XXXXXX", where.c_str());
    if (!mkdtemp(tmpl)) return 1;
    const std::string dir = tmpl;
    if (chdir(dir.c_str()) != 0 || mkdir("src", 0755) != 0) return 1;
    std::vector<std::string> names;
    std::string text(100, 'x');
    for (int i = 0; i < n; ++i) {
        names.push_back("f" + std::to_string(i));
        int fd = open(("src/" + names.back()).c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0 || write(fd, text.data(), std::size_t(i % 100)) < 0) return 1;
        close(fd);
    }
    DIR_INFO info = StartScreen();
    struct NoBar final : JobProgress {
        void Show(const char*, const std::string&, const std::string&, const JobFigures&) override {}
        bool Stop() override { return false; }
    } bar;
    auto job = [&](auto body) {
        FlushDirty();
        auto t = Clock::now();
        const double c = Cpu(RUSAGE_SELF);
        TreeJob j(&info, &bar);
        body(j);
        return Took{Seconds(t), Cpu(RUSAGE_SELF) - c};
    };
    Took marked, cpMarked, tree, cpTree, del, rm;
    for (int r = 0; r < runs; ++r) {
        // Marked: the files of src copied into an existing folder, named one by one.
        mkdir("dst", 0755);
        if (chdir("src") != 0) return 1;
        marked.Keep(job([&](TreeJob& j) {
            for (const std::string& name : names) j.Copy(name, "../dst/" + name, true);
        }));
        if (chdir("..") != 0) return 1;
        mkdir("cpdst", 0755);
        cpMarked.Keep(Shell("cd src && cp -a -- * ../cpdst/"));
        Shell("rm -rf dst cpdst");
        tree.Keep(job([&](TreeJob& j) { j.Copy("src", "dst", true); }));
        cpTree.Keep(Shell("cp -a src cpdst"));
        del.Keep(job([&](TreeJob& j) { j.Remove("dst"); }));
        rm.Keep(Shell("rm -rf cpdst"));
    }
    VIDFINISH(0);
    // Elapsed time first; processor time after it, which a busy machine disturbs less.
    auto line = [n](const char* what, const char* tool, const Took& y, const Took& t) {
        std::printf("small %s %d: yew %.3f s, %s %.3f s; processor: yew %.3f s, %s %.3f s\n", what, n, y.wall,
                    tool, t.wall, y.cpu, tool, t.cpu);
    };
    line("marked", "cp -a", marked, cpMarked);
    line("tree", "cp -a", tree, cpTree);
    line("delete", "rm -rf", del, rm);
    if (chdir("/") != 0) return 1;
    return std::system(("rm -rf '" + dir + "'").c_str()) == 0 ? 0 : 1;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "small") == 0) return SmallFiles(argc, argv);
    const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const std::string where = argc > 2 ? argv[2] : "/tmp";
    char tmpl[4096];
    snprintf(tmpl, sizeof tmpl, "%s/yew-bench-copy-XXXXXX", where.c_str());
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string dir = tmpl;
    const std::string src = dir + "/source", engineDst = dir + "/engine", cpDst = dir + "/cp";
    if (!MakeSource(src, mib << 20)) {
        perror("writing the source");
        return 1;
    }
    FlushDirty();

    // The engine runs with its screen on the headless back-end, so it draws its progress line.
    DIR_INFO info = StartScreen();
    FILE_INFO* file = static_cast<FILE_INFO*>(std::calloc(1, sizeof(FILE_INFO) + 8));
    std::strcpy(file->sName, "source");
    file->ulSize = mib << 20;
    if (chdir(dir.c_str()) != 0) return 1;

    double bestEngine = 1e9, bestCp = 1e9;
    const std::string cpCommand = "cp --reflink=never source cp";
    auto runEngine = [&]() {
        FlushDirty();
        auto t = Clock::now();
        int rc = FileCopy(&info, file, "source", "engine");
        double s = Seconds(t);
        if (rc != COPY_OK) {
            std::fprintf(stderr, "copy engine failed: %d\n", rc);
            std::exit(1);
        }
        return s;
    };
    auto runCp = [&]() {
        FlushDirty();
        auto t = Clock::now();
        if (std::system(cpCommand.c_str()) != 0) {
            std::fprintf(stderr, "cp failed\n");
            std::exit(1);
        }
        return Seconds(t);
    };
    for (int round = 0; round < 4; ++round) {
        unlink(engineDst.c_str());
        unlink(cpDst.c_str());
        double engine, cp;
        if (round % 2 == 0) {   // alternate which one goes first
            engine = runEngine();
            cp = runCp();
        } else {
            cp = runCp();
            engine = runEngine();
        }
        std::printf("round %d: engine %.3f s, cp %.3f s\n", round + 1, engine, cp);
        bestEngine = std::min(bestEngine, engine);
        bestCp = std::min(bestCp, cp);
    }
    VIDFINISH(0);
    std::printf("copy of %llu MiB in %s: engine %.3f s (%.0f MiB/s), cp --reflink=never %.3f s (%.0f MiB/s), "
                "ratio %.2f (bar 1.5)\n",
                (unsigned long long)mib, where.c_str(), bestEngine, mib / bestEngine, bestCp, mib / bestCp,
                bestEngine / bestCp);
    unlink(engineDst.c_str());
    unlink(cpDst.c_str());
    unlink(src.c_str());
    rmdir(dir.c_str());
    std::free(file);
    return 0;
}
