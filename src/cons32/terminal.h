// What the terminal back-end offers console input: the descriptor keys are read from.
#pragma once

// The terminal descriptor of the running terminal session (/dev/tty when standard input is not
// a terminal), or -1 when no terminal session runs or it is suspended.
int TermInputFd();
