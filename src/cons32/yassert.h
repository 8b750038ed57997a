// Internal consistency checks: a failed YASSERT restores the terminal and ends the program.
#pragma once

// Prints "Assertion failed: <expr>, file <module>, line <n>" (module = source file name without
// directory and extension) on stderr after putting the terminal back, then aborts.
[[noreturn]] void YAssertFailed(const char* expr, const char* file, int line);

// The module a source file belongs to: its name without directory and extension, or the module
// it was split off ("src/common/numfmt.cpp" -> "helper"). Reports never show a build's path.
void ModuleName(const char* file, char* out, unsigned long size);

// Puts the terminal back into the state found before the console session (normal screen,
// cursor shown, attributes and modes reset). Safe to call at any time, also when no session runs,
// and more than once. Fatal reports call it before writing to stderr.
void ConEmergencyRestore();

#define YASSERT(expr) ((expr) ? (void)0 : YAssertFailed(#expr, __FILE__, __LINE__))
// For checks whose reported text differs from the tested expression.
#define YASSERT_TEXT(expr, text) ((expr) ? (void)0 : YAssertFailed(text, __FILE__, __LINE__))
