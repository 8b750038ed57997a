// Raw byte input from the controlling terminal, for console key input.
#pragma once
#include <cstddef>

// Reads up to max bytes that the terminal has sent, waiting at most timeout_ms (-1: without
// limit). Returns the count, 0 when nothing came in time or a signal ended the wait, -1 when the
// terminal is gone.
// Outside a terminal session the terminal is put in raw mode just for the read.
int ConReadTerminal(unsigned char* buf, std::size_t max, int timeout_ms);
// As ConReadTerminal, also ending the wait when otherFd (when >= 0) becomes readable; *otherReady
// says whether it is.
int ConReadTerminalOr(unsigned char* buf, std::size_t max, int timeout_ms, int otherFd, bool* otherReady);
