// Messages: the fatal report, the file manager's message row and error lines, centred text.
#pragma once
#include <cstdarg>
#include <ctime>

// Where the file manager's messages go. iMsgRow is its message row; error lines use the row
// below it. ptMessage (may be null) is the refresh timer that status_message sets to the time
// the message appeared, so the key loop can take it down after two seconds. The file manager
// builds one from its directory record: MsgArea{dir->lay.iMsgRow, &dir->lay.tMessage}.
struct MsgArea {
    int iMsgRow;
    std::time_t* ptMessage;
};

inline constexpr int MSG_BUF_LEN = 512;   // formatted messages are cut to fit

// Puts the terminal back, writes "\r\n<module> - <line>:\a\t<message>\n" on stderr and exits 1
// (the source file's module, as assertions name it).
[[noreturn]] void report_fatal(const char* source, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// Writes the message on the message row (at most screen width - 15 characters), clears the row
// below and stamps the refresh timer.
void status_message(const MsgArea* area, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void status_message_v(const MsgArea* area, const char* fmt, std::va_list ap);

// Error lines on the row below the message row, with the error tone; they wait for their keys and
// then put the row and the cursor shape back as they were.
int error_ask(const MsgArea* area, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));   // 0 Enter, 1 ESC
void error_wait(const MsgArea* area, const char* fmt, ...) __attribute__((format(printf, 2, 3)));   // Enter
void error_notify(const MsgArea* area, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));   // ESC or Enter
int error_ask_v(const MsgArea* area, const char* fmt, std::va_list ap);
void error_wait_v(const MsgArea* area, const char* fmt, std::va_list ap);
void error_notify_v(const MsgArea* area, const char* fmt, std::va_list ap);

// Writes text centred on row in COLOR_DEFAULT; the text must fit the screen width.
void write_centered(const char* text, int row);

// One row of a help screen: a key and its text at columns 2 and 12, and a second pair (when key2
// is not null) at columns 42 and 52, in COLOR_DEFAULT.
void write_help_row(int row, const char* key1, const char* text1, const char* key2, const char* text2);

// Leaves the full screen, lets print write to the normal terminal (the standard error stream),
// waits for a key after "Press any key to continue..." and comes back (the debug allocator's list).
void show_on_normal_terminal(void (*print)());
