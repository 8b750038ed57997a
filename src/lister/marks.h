// Marks, bookmarks, writing marked text out and saving redirected input, in the viewer.
#pragma once
#include <cstdint>
#include "lister/lister.h"

// Answers of CheckForExistance.
inline constexpr int EXIST_NEW = 0;   // no such file: create it
inline constexpr int EXIST_APPEND = 1;
inline constexpr int EXIST_OVERWRITE = 2;
inline constexpr int EXIST_CANCEL = -1;

// Grow or start the mark with the line (text) or byte row (hex) in the top or bottom text row.
// 0 or VIEW_ABORT.
[[nodiscard]] int MarkTopLine(VIEW_INFO* fi);
[[nodiscard]] int MarkBottomLine(VIEW_INFO* fi);

// Asks about an existing output file (ask 1). EXIST_NEW when it does not exist, else the answer.
int CheckForExistance(VIEW_INFO* fi, const char* name, int ask);

// ALT-w and ALT-s: 0, 1 (cancelled or failed, with a message) or VIEW_ABORT.
[[nodiscard]] int WriteMarkedText(VIEW_INFO* fi);
[[nodiscard]] int SaveRedirectionBuffer(VIEW_INFO* fi);

// Bookmark n (0..9): set it at the first byte shown, or move the view to it. 0 or VIEW_ABORT.
[[nodiscard]] int SetBookmark(VIEW_INFO* fi, int num);
[[nodiscard]] int JumpToBookmark(VIEW_INFO* fi, int num);

// Key commands of the loop: the mark keys redraw afterwards; ALT-s refuses anything but
// standard input.
[[nodiscard]] int CmdMarkTop(VIEW_INFO* fi);
[[nodiscard]] int CmdMarkBottom(VIEW_INFO* fi);
[[nodiscard]] int CmdUnmark(VIEW_INFO* fi);
[[nodiscard]] int CmdSaveRedirection(VIEW_INFO* fi);
template <int N>
int CmdSetBookmark(VIEW_INFO* fi) {
    return SetBookmark(fi, N);
}
template <int N>
int CmdJumpToBookmark(VIEW_INFO* fi) {
    return JumpToBookmark(fi, N);
}
