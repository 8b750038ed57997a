// Terminal back-end over ncursesw (first cut: not available yet, VIDSTART reports an error).
#include "cons32/backend.h"
#include "cons32/terminal.h"

namespace {
int Attach() { return VID_ERROR_TERMINAL; }
int GetMode(VidMode*) { return VID_ERROR_TERMINAL; }
int GetBuf(Cell**, unsigned*) { return VID_ERROR_TERMINAL; }
int WrtNCell(const Cell*, unsigned, unsigned, unsigned) { return VID_ERROR_TERMINAL; }
int WrtCharStrAtt(const char*, unsigned, unsigned, unsigned, const unsigned char*) { return VID_ERROR_TERMINAL; }
int WrtCellStr(const Cell*, unsigned, unsigned, unsigned) { return VID_ERROR_TERMINAL; }
int ReadCellStr(Cell*, unsigned*, unsigned, unsigned) { return VID_ERROR_TERMINAL; }
int WrtNAttr(const unsigned char*, unsigned, unsigned, unsigned) { return VID_ERROR_TERMINAL; }
int GetCurType(VidCursorInfo*) { return VID_ERROR_TERMINAL; }
int SetCurType(const VidCursorInfo*) { return VID_ERROR_TERMINAL; }
int GetCurPos(unsigned*, unsigned*) { return VID_ERROR_TERMINAL; }
int SetCurPos(unsigned, unsigned) { return VID_ERROR_TERMINAL; }
int Scroll(std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, const Cell*) { return VID_ERROR_TERMINAL; }
void Detach(int) {}
void Flush() {}
void Bell() {}
const VidBackend Terminal = {"terminal", GetMode, GetBuf, WrtNCell, WrtCharStrAtt, WrtCellStr, ReadCellStr,
                             WrtNAttr, GetCurType, SetCurType, GetCurPos, SetCurPos, Scroll, Scroll,
                             Attach, Detach, Flush, Bell, nullptr, nullptr, nullptr};
}  // namespace

const VidBackend* VidTerminalBackend() { return &Terminal; }
int TermInputFd() { return -1; }
