// Raw byte input from the controlling terminal, for console key input.
#pragma once
#include <cstddef>

#include "cons32/eventwait.h"

// Reads up to max bytes that the terminal has sent, waiting at most timeout_ms (-1: without
// limit) in the program's one wait (eventwait.h). Returns the count, 0 when nothing came in time
// or the wait ended for something else (*why says what), -1 when the terminal is gone.
// Outside a terminal session the terminal is put in raw mode just for the read.
int ConReadTerminal(unsigned char* buf, std::size_t max, int timeout_ms, EvResult* why = nullptr);
