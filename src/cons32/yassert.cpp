// Failed assertions: restore the terminal, report the expression, module and line, abort.
#include "cons32/yassert.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include "cons32/backend.h"

namespace {

// "src/cons32/cons32.cpp" -> "cons32"
void ModuleName(const char* file, char* out, std::size_t size) {
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    std::size_t n = std::strlen(base);
    if (const char* dot = std::strrchr(base, '.')) n = std::size_t(dot - base);
    if (n >= size) n = size - 1;
    std::memcpy(out, base, n);
    out[n] = '\0';
}

}   // namespace

void ConEmergencyRestore() {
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
