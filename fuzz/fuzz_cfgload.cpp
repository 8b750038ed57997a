// Fuzz target of the YEW.CFG loader: any file leaves settings later code can live with, and what
// was kept saves and loads back without a message, to the same bytes.
//
// Input: the file's bytes as they would sit beside the program.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "common/hist.h"
#include "cons32/cons32.h"
#include "filer/config.h"
#include "filer/filer.h"
#include "fuzz/fuzz_check.h"
#include "lister/textview.h"

namespace {

const int (&kDefaultColors)[NUM_COLORS] = DEFAULT_COLORS;
int table[NUM_COLORS];
std::string dirPath, cfgPath;

void FreeHistories() {
    FILER_INST_DATA& d = filer_inst_data;
    for (HIST** h : {&d.hists.hstFileSpec, &d.hists.hstRename, &d.hists.hstCopyFile, &d.hists.hstCopyPath,
                     &d.hists.hstMoveFile, &d.hists.hstMovePath, &d.hists.hstPaths}) {
        hist_free(*h);
        *h = nullptr;
    }
}

// A fresh start: built-in defaults in the file manager and the viewer library.
void Start() {
    std::memcpy(table, kDefaultColors, sizeof table);
    colors_attr = table;
    TEXTVIEWINITIALIZE(table);
    InitDefaults();
}

void Stop() {
    TEXTVIEWTERMINATE();
    FreeHistories();
}

void WriteAll(const std::string& path, const void* data, std::size_t n) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || (n && write(fd, data, n) != (ssize_t)n) || close(fd) != 0) std::abort();
}

std::string ReadAll(const std::string& path) {
    std::string out;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, (std::size_t)n);
    close(fd);
    return out;
}

void CheckSound() {
    const FILER_INST_DATA& d = filer_inst_data;
    FUZZ_CHECK(d.cfg.iSortType >= SORT_NONE && d.cfg.iSortType <= SORT_EXT);
    FUZZ_CHECK(d.cfg.iSortOrder == SORT_ASCEND || d.cfg.iSortOrder == SORT_DESCEND);
    FUZZ_CHECK(d.cfg.iNumCols >= 1 && d.cfg.iNumCols <= 9);
    FUZZ_CHECK(d.cfg.iChosenCols >= 1 && d.cfg.iChosenCols <= 9);
    FUZZ_CHECK(d.cfg.iInfoMode >= 0 && d.cfg.iInfoMode <= 3);
    FUZZ_CHECK(d.cfg.flOS2EditorFlags >= 0 && d.cfg.flOS2EditorFlags <= 3);
    FUZZ_CHECK((d.cfg.flDisplay & ~0x7FF) == 0 && (d.cfg.flChosenDisplay & ~0x7FF) == 0);
    for (int f : {d.cfg.fInverted, d.cfg.fInfoHelp, d.cfg.fExtendedInfo, d.cfg.fTwelveHour, d.cfg.fDayFirst,
                  d.cfg.fSaveOnExit})
        FUZZ_CHECK(f == 0 || f == 1);
    FUZZ_CHECK(memchr(d.cfg.szOS2Editor, 0, sizeof d.cfg.szOS2Editor) != nullptr);
    FUZZ_CHECK(memchr(d.cfg.szDOSEditor, 0, sizeof d.cfg.szDOSEditor) != nullptr);
    for (int i = 0; i < NUM_COLORS; i++) {
        FUZZ_CHECK(d.colors[i] >= 0 && d.colors[i] <= 0xFF);
        FUZZ_CHECK(colors_attr[i] == d.colors[i]);
    }
}

}   // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory where there is such a place: every save syncs its file and directory.
    char shm[] = "/dev/shm/fuzz_cfgload.XXXXXX", tmp[] = "/tmp/fuzz_cfgload.XXXXXX";
    char* tmpl = mkdtemp(shm);
    if (!tmpl) tmpl = mkdtemp(tmp);
    if (!tmpl) std::abort();
    dirPath = tmpl;
    cfgPath = dirPath + "/yew.cfg";
    ConfigUseDirectory(dirPath.c_str());
    std::atexit([] {
        unlink(cfgPath.c_str());
        rmdir(dirPath.c_str());
    });
    return 0;
}

namespace {

// The settings one load leaves, apart from the histories (compared through the saved bytes).
struct Kept {
    FILER_INST_DATA d;
    Kept() : d(filer_inst_data) {}
    bool SameAs(const Kept& o) const {
        auto nameKept = [](const char* a, const char* b) {
            // An empty name is written with count 0, which keeps the built-in name at the next load.
            return *a == 0 || std::strcmp(a, b) == 0;
        };
        return d.cfg.iSortType == o.d.cfg.iSortType && d.cfg.iSortOrder == o.d.cfg.iSortOrder &&
               d.cfg.iNumCols == o.d.cfg.iNumCols && d.cfg.iChosenCols == o.d.cfg.iChosenCols &&
               d.cfg.iInfoMode == o.d.cfg.iInfoMode && d.cfg.flDisplay == o.d.cfg.flDisplay &&
               d.cfg.flChosenDisplay == o.d.cfg.flChosenDisplay && d.cfg.fInverted == o.d.cfg.fInverted &&
               d.cfg.fInfoHelp == o.d.cfg.fInfoHelp && d.cfg.fExtendedInfo == o.d.cfg.fExtendedInfo &&
               d.cfg.fTwelveHour == o.d.cfg.fTwelveHour && d.cfg.fDayFirst == o.d.cfg.fDayFirst &&
               d.cfg.fSaveOnExit == o.d.cfg.fSaveOnExit &&
               d.cfg.flOS2EditorFlags == o.d.cfg.flOS2EditorFlags &&
               nameKept(d.cfg.szOS2Editor, o.d.cfg.szOS2Editor) &&
               nameKept(d.cfg.szDOSEditor, o.d.cfg.szDOSEditor) &&
               std::memcmp(d.colors, o.d.colors, sizeof d.colors) == 0;
    }
};

// Saves, starts afresh and loads what was saved: the loader must take it whole.
std::string SaveAndReload() {
    FUZZ_CHECK(SaveConfig("yew") == nullptr);
    const std::string saved = ReadAll(cfgPath);
    Stop();
    Start();
    FUZZ_CHECK(LoadConfig("yew") == nullptr);
    CheckSound();
    return saved;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Start();
    WriteAll(cfgPath, data, size);
    LoadConfig("yew");
    CheckSound();
    const Kept loaded;

    // Whatever was kept saves into a file the loader accepts whole, and from then on a save and a
    // load change nothing.
    SaveAndReload();
    FUZZ_CHECK(loaded.SameAs(Kept()));
    const std::string second = SaveAndReload();
    FUZZ_CHECK(SaveConfig("yew") == nullptr);
    FUZZ_CHECK(ReadAll(cfgPath) == second);
    Stop();
    return 0;
}
