// Shared set-up of the viewer's fuzz targets: a headless screen for the messages, a memory file,
// and a text view over it with the fields the viewer sets before AllocBlocks.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "lister/lister.h"

inline void FuzzStartScreen() {
    VidUseBackend(VidHeadlessBackend());
    HeadlessSetSize(80, 25);
    if (VIDSTART(0) != 0) std::abort();
    VIDSETCOLORS(DEFAULT_COLORS, NUM_COLORS);
}

// A memory file holding the bytes; aborts when none can be made.
inline int FuzzMemFile(const char* name, const std::string& bytes) {
    int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != (ssize_t)bytes.size()) std::abort();
    return fd;
}

// A text view of len bytes over fd: tab size 8, lines up to 1,000 columns, an 80 x 25 screen,
// every block apart however small the file, nothing found, marked or bookmarked yet.
inline void FuzzTextView(VIEW_INFO* vi, int fd, std::int64_t len) {
    *vi = VIEW_INFO{};
    vi->port.mode = MODE_TEXT;
    vi->file.fh = fd;
    vi->file.l_len = len;
    vi->file.l_blk_limit = 0;
    vi->file.name = const_cast<char*>("fuzz");
    vi->file.l_n_lines = -1;
    vi->opts.tab_size = 8;
    vi->opts.max_width = 1000;
    vi->port.Disp_Start_Row = 1;
    vi->port.Disp_Width = 80;
    vi->port.Disp_Height = 23;
    vi->port.Status_Row = 24;
    vi->search.l_search_line = vi->search.l_search_pos = -1;
    vi->marks.lMarkStart = vi->marks.lMarkEnd = -1;
    for (auto& b : vi->marks.bookmarks) b = -1;
}
