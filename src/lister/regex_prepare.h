// The regular-expression syntax of the viewer's searches: glibc's syntax bits, the escapes turned
// into bytes before the engine sees the pattern, and the viewer's texts for the engine's messages.
#pragma once

// Syntax given to re_set_syntax.
unsigned long SearchRegexpSyntax();
// Turns the escapes \a \f \n \r \t (either case) and \xHH into bytes, keeping them literal.
// out needs room for 2 * len bytes. Returns the length, or -1 for a bad \x.
int RegexpPrepare(const char* text, int len, char* out);
// The viewer's text for a message of the regular-expression engine.
const char* RegexpMessage(const char* engine_msg);
