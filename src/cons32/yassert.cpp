// Failed assertions: restore the terminal, report the expression, module and line, abort.
#include "cons32/yassert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "cons32/backend.h"
#include "cons32/signals.h"

namespace {

// Files split off a module report the module they belong to.
const struct {
    const char* file;
    const char* module;
} MODULE_OF[] = {
    {"cfgstream", "helper"},    {"hist", "helper"},
    {"lineinput", "helper"},    {"numfmt", "helper"},
    {"picklist", "helper"},     {"cellscreen", "cons32"},
    {"backend_term", "cons32"}, {"backend_headless", "cons32"},
    {"console_keys", "cons32"}, {"console_keymap", "cons32"},
    {"console_tty", "cons32"},  {"cp437", "cons32"},
    {"textcells", "cons32"},    {"signals", "cons32"},
    {"eventwait", "cons32"},    {"filerdir", "filer"},
    {"filerkeys", "filer"},     {"filerprompt", "filer"},
    {"filerview", "filer"},     {"config", "filer"},
    {"cfgdialog", "filer"},     {"editor", "filer"},
    {"viewcalls", "filer"},     {"fileman_copy", "fileman"},
    {"fileman_ea", "fileman"},  {"fileman_move", "fileman"},
    {"viewloop", "lister"},     {"viewcmds", "lister"},
    {"viewstatus", "lister"},   {"marks", "lister"},
    {"hexfcn", "writefcn"},     {"linescan", "manip"},
    {"reliteral", "search"},
};

}   // namespace

// "src/cons32/cons32.cpp" -> "cons32", "src/common/numfmt.cpp" -> "helper"
void ModuleName(const char* file, char* out, std::size_t size) {
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    std::size_t n = std::strlen(base);
    if (const char* dot = std::strrchr(base, '.')) n = std::size_t(dot - base);
    for (const auto& m : MODULE_OF) {
        if (std::strlen(m.file) == n && std::strncmp(m.file, base, n) == 0) {
            base = m.module;
            n = std::strlen(base);
            break;
        }
    }
    if (n >= size) n = size - 1;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

void ConEmergencyRestore() {
    if (SigDetached()) return;   // a child's terminal is its parent's
    const VidBackend* be = VidCurrentBackend();
    if (be && be->emergencyRestore) be->emergencyRestore();
}

void YAssertFailed(const char* expr, const char* file, int line) {
    ConEmergencyRestore();
    char module[256];
    ModuleName(file, module, sizeof module);
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expr, module, line);
    std::fflush(stderr);
    // The report above is the message; no second one from the abort handler and no core file.
    std::signal(SIGABRT, SIG_DFL);
    struct rlimit nocore = {0, 0};
    setrlimit(RLIMIT_CORE, &nocore);
    std::abort();
}
