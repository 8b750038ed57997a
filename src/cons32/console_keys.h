// Console key input: the terminal's keys (escape sequences decoded) as a stream of PC key bytes.
// An ordinary key is one byte; an extended key is 0 (or 0xE0) followed by its PC scan code.
#pragma once
#include <string>
#include <string_view>

#include "cons32/signals.h"

// PC scan codes of the extended keys the system uses (second byte after 0 or 0xE0).
enum PcScan : unsigned char {
    SC_F1 = 0x3B,
    SC_F2 = 0x3C,
    SC_F3 = 0x3D,
    SC_F4 = 0x3E,
    SC_F5 = 0x3F,
    SC_F6 = 0x40,
    SC_F7 = 0x41,
    SC_F8 = 0x42,
    SC_F9 = 0x43,
    SC_F10 = 0x44,
    SC_SHIFT_F1 = 0x54,
    SC_SHIFT_F2 = 0x55,
    SC_SHIFT_F3 = 0x56,
    SC_SHIFT_F10 = 0x5D,
    SC_HOME = 0x47,
    SC_UP = 0x48,
    SC_PGUP = 0x49,
    SC_LEFT = 0x4B,
    SC_RIGHT = 0x4D,
    SC_END = 0x4F,
    SC_DOWN = 0x50,
    SC_PGDN = 0x51,
    SC_INSERT = 0x52,
    SC_DELETE = 0x53,
    SC_CTRL_LEFT = 0x73,
    SC_CTRL_RIGHT = 0x74,
    SC_ALT_1 = 0x78,
    SC_ALT_0 = 0x81,
    // ALT with a letter: the PC scan code of the letter's key.
    SC_ALT_Q = 0x10,
    SC_ALT_W = 0x11,
    SC_ALT_E = 0x12,
    SC_ALT_R = 0x13,
    SC_ALT_T = 0x14,
    SC_ALT_Y = 0x15,
    SC_ALT_U = 0x16,
    SC_ALT_I = 0x17,
    SC_ALT_O = 0x18,
    SC_ALT_P = 0x19,
    SC_ALT_A = 0x1E,
    SC_ALT_S = 0x1F,
    SC_ALT_D = 0x20,
    SC_ALT_F = 0x21,
    SC_ALT_G = 0x22,
    SC_ALT_H = 0x23,
    SC_ALT_J = 0x24,
    SC_ALT_K = 0x25,
    SC_ALT_L = 0x26,
    SC_ALT_Z = 0x2C,
    SC_ALT_X = 0x2D,
    SC_ALT_C = 0x2E,
    SC_ALT_V = 0x2F,
    SC_ALT_B = 0x30,
    SC_ALT_N = 0x31,
    SC_ALT_M = 0x32,
};

enum { KEY_ENTER = 13, KEY_ESC = 27, KEY_BACKSPACE = 8, KEY_TAB = 9 };

// Keys as one value: an ordinary key is its byte, an extended key is KEY_EXT | its scan code.
inline constexpr int KEY_EXT = 0x100;

// A mouse event (xterm's reporting): a click of the left button (two on the same cell in quick
// succession make a double click) or a notch of the wheel, at a screen cell.
struct MouseEvent {
    enum Kind : unsigned char { CLICK, DOUBLE, WHEEL_UP, WHEEL_DOWN } kind = CLICK;
    int row = 0, col = 0;
};

// One key as the reader delivers it: what kind of key it is, with its own fields, so a PC
// extended key, a byte and a typed character are never told apart by guessing in one byte stream.
struct Key {
    enum Kind : unsigned char {
        BYTE,     // an ordinary key: code is its byte (Enter 13, ESC 27, a code page 437 character)
        EXT,      // a PC extended key: code is its scan code
        CHAR,     // a typed character: text holds its UTF-8 bytes, len of them
        MOUSE,    // mouse holds the event
        RESIZE,   // the display has a new usable size
        WAKE,     // a watch or a timer of eventwait.h asked the screen's owner to look again
    } kind = BYTE;
    unsigned char code = 0;
    unsigned char len = 0;
    char text[4] = {};
    MouseEvent mouse;

    static Key Of(Kind kind, unsigned char code = 0) {
        Key k;
        k.kind = kind;
        k.code = code;
        return k;
    }
    static Key Byte(unsigned char b) { return Of(BYTE, b); }
    static Key Ext(unsigned char scan) { return Of(EXT, scan); }
    // The value of the int readers: the byte, KEY_EXT | scan code, a character's first byte,
    // KEY_MOUSE, KEY_RESIZE or KEY_WAKE.
    int Value() const;
};

// Blocking read of one key as one value (both bytes of an extended key); paints pending screen
// changes first. Every key loop, prompt and question reads keys through it. A resize while
// screen layers are registered (screenlayers.h) is taken here: the screen is laid out again and
// the open elements drawn over it, and the read goes on.
int con_getkey();
// As con_getkey, for the loops that own the screen's layout (the file manager's and the viewer's):
// KEY_RESIZE when the display has a new usable size, which the caller takes with VIDRESIZE and
// lays itself out for.
// KEY_WAKE when a descriptor or timer of eventwait.h asked the screen's owner to look again.
inline constexpr int KEY_RESIZE = 0x200;
inline constexpr int KEY_WAKE = 0x400;
int con_getevent();
// A mouse event as one value (con_getevent and con_getkey_mouse); con_mouse() tells which.
inline constexpr int KEY_MOUSE = 0x800;
// As con_getkey, and mouse events as KEY_MOUSE (the elements that take the mouse); con_getkey
// passes over them.
int con_getkey_mouse();
const MouseEvent& con_mouse();
// As con_getkey (and con_getkey_mouse with mouse set), the key as a value: a typed character
// whole, an extended key by its scan code.
Key con_getkeyvalue(bool mouse = false);
// The key reader under the int readers: the next key as a value. With want_events, resizes (as
// con_getkey takes them), wakes and mouse events come too.
Key con_readkey(bool want_events);
// As con_readkey(true), for the file manager's loop, which also watches its folder: a WAKE key when
// fd (when >= 0) is readable or timeout_ms (-1: none) has passed with no key (a watch and a timer
// of eventwait.h for this one read). Keys from a test's script never wait, so they never wake.
Key con_readkey_or_wake(int fd, int timeout_ms);
// Blocking read of the next byte of the PC stream (an extended key is two bytes).
int con_getch();
// Non-zero when a byte is waiting (paints at most every 50 ms during long work, and takes a
// resize when the top screen layer allows it).
int con_kbhit();

// Ending on a signal (a hang-up, SIGTERM; see signals.h). From then on a keyboard poll finds an
// ESC waiting, so long work stops through its own ESC path (a copy removes its unfinished file),
// and every other key read throws KeyQuit, so the program unwinds to its shut-down and ends as
// ALT-x does. A key script in tests is not affected.

// Scripted key queue for tests: while a script is set, keys come from it and never from the
// terminal. Reading past its end throws KeyScriptExhausted, so a test that runs out of keys fails
// instead of hanging.
struct KeyScriptExhausted {};
void KeyScriptSet(std::string_view bytes);
void KeyScriptAppend(std::string_view bytes);
void KeyScriptClear();   // back to the terminal
bool KeyScriptActive();
std::size_t KeyScriptRemaining();
// A resize of the headless screen, between two keys of a script.
std::string KeyScriptResize(unsigned cols, unsigned rows);

// A mouse event between two keys of a script (a CLICK makes a DOUBLE as the terminal's would).
std::string KeyScriptMouse(MouseEvent::Kind kind, int row, int col);

// The two bytes of an extended key, for building scripts: Ext(SC_F1).
inline std::string Ext(unsigned char scan) { return std::string{'\0', char(scan)}; }
