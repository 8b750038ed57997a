// Console key input: the terminal's keys (or a test's key script) as key values, and the int
// readers over them.
#include "cons32/console_keys.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <vector>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "cons32/console_keymap.h"
#include "cons32/console_tty.h"
#include "cons32/screenlayers.h"
#include "cons32/signals.h"
#include "cons32/textcells.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of an escape sequence.
const int ESC_DELAY_MS = 80;
// Screen painting while the work polls the keyboard: at most this often.
const auto KBHIT_PAINT_INTERVAL = std::chrono::milliseconds(50);
// A terminal that is gone reads as ESC this many times (so key loops can end), then we stop.
const int LOST_TERMINAL_ESCAPES = 64;
// Ctrl-Z, which suspends the program to the shell (the terminal runs without its own signals).
const int CTRL_Z = 0x1A;
// A resize in a key script: this byte after 0, then the width and height in two bytes each.
const unsigned char SCRIPT_RESIZE = 0xFF;

// A mouse event in a key script: this byte after 0, then its kind, column and row (two bytes each).
const unsigned char SCRIPT_MOUSE = 0xFE;
// Two clicks on one cell within this time make a double click.
const auto DOUBLE_CLICK = std::chrono::milliseconds(400);

std::string Script;
std::size_t ScriptPos = 0;
bool ScriptOn = false;

std::deque<Key> Pending;      // decoded keys not delivered yet
std::string Raw;              // terminal bytes not decoded yet
Clock::time_point RawSince;   // when the oldest undecoded byte arrived
Clock::time_point LastPaint;
int LostReads = 0;
std::deque<unsigned char> Unread;   // bytes of a key that the byte reader has not given out yet
bool QuitEscOwed = false;           // a poll reported the ESC that stops the work under way
bool WakeOwed = false;              // a watched descriptor or a timer asked the screen's owner to look
MouseEvent LastMouse;
MouseEvent LastClick;
Clock::time_point LastClickAt;

// After a quit request: the ESC a poll promised, else the end of every key loop.
Key QuitKey() {
    if (QuitEscOwed) {
        QuitEscOwed = false;
        return Key::Byte(KEY_ESC);
    }
    throw KeyQuit{SigQuitPending()};
}

bool Headless() { return VidCurrentBackend() == VidHeadlessBackend(); }

bool IsCtrlZ(const Key& k) { return k.kind == Key::BYTE && k.code == CTRL_Z; }

// Decodes what Raw holds; final when no more bytes will join the sequence at its start.
void DecodeRaw(bool final) {
    std::vector<Key> keys;
    while (!Raw.empty()) {
        keys.clear();
        std::size_t used = KeyDecodeKeys((const unsigned char*)Raw.data(), Raw.size(), final, keys);
        if (used == 0) return;
        Raw.erase(0, used);
        Pending.insert(Pending.end(), keys.begin(), keys.end());
        RawSince = Clock::now();
    }
}

// Reads what the terminal sends within timeout_ms into Raw; false when nothing came.
bool ReadRaw(int timeout_ms) {
    unsigned char buf[256];
    EvResult why = EV_TIMEOUT;
    int n = ConReadTerminal(buf, sizeof buf, timeout_ms, &why);
    if (why == EV_WAKE) WakeOwed = true;
    if (n < 0) {
        if (++LostReads > LOST_TERMINAL_ESCAPES) {
            ConEmergencyRestore();
            std::fputs("yew: the terminal is gone\n", stderr);
            std::exit(1);
        }
        Pending.push_back(Key::Byte(KEY_ESC));
        return true;
    }
    if (n == 0) return false;
    if (Raw.empty()) RawSince = Clock::now();
    Raw.append((const char*)buf, std::size_t(n));
    return true;
}

Key PopPending() {
    Key k = Pending.front();
    Pending.pop_front();
    return k;
}

// Ctrl-Z (group: the whole process group, as the shell's own Ctrl-Z) or a stop signal from
// outside: the terminal back in its normal mode, the process stopped; `fg` comes back here and the
// whole screen is painted again. Runs between two key reads, so never in the middle of a paint.
void SuspendToShell(bool group) {
    VIDSUSPEND();
    SigStopProcess(group);
    VIDRESUME();
}

// A Ctrl-Z at the head of the decoded keys, or a stop signal, suspends now.
void TakeStops() {
    while (!Pending.empty() && IsCtrlZ(Pending.front())) {
        Pending.pop_front();
        SuspendToShell(true);
    }
    if (SigTakeStop()) SuspendToShell(false);
}

unsigned ScriptByte(std::size_t i) { return (unsigned char)Script[ScriptPos + i]; }
unsigned ScriptWord(std::size_t i) { return ScriptByte(i) | ScriptByte(i + 1) << 8; }

// Takes a resize that the script holds at its current place.
bool ScriptResize() {
    if (Script.size() - ScriptPos < 6 || ScriptByte(0) != 0 || ScriptByte(1) != SCRIPT_RESIZE) return false;
    HeadlessResize(ScriptWord(2), ScriptWord(4));
    ScriptPos += 6;
    return true;
}

// The next key of the script, a PC byte stream: 0 or 0xE0 and a scan code for an extended key
// (0xE0 before a continuation byte is typed UTF-8 in the UTF-8 form), a character's UTF-8 bytes,
// mouse events in their own form.
Key ScriptKey() {
    auto take = [] {
        if (ScriptPos >= Script.size()) throw KeyScriptExhausted{};
        return (unsigned char)Script[ScriptPos++];
    };
    const unsigned char b = take();
    if (b == 0 && Script.size() - ScriptPos >= 6 && ScriptByte(0) == SCRIPT_MOUSE) {
        Key k;
        k.kind = Key::MOUSE;
        k.mouse.kind = MouseEvent::Kind(ScriptByte(1));
        k.mouse.col = int(ScriptWord(2));
        k.mouse.row = int(ScriptWord(4));
        ScriptPos += 6;
        return k;
    }
    const bool typed = b == 0xE0 && TextUtf8() && ScriptPos < Script.size() && ScriptByte(0) >= 0xA0 &&
                       ScriptByte(0) <= 0xBF;
    if ((b == 0 || b == 0xE0) && !typed) return Key::Ext(take());
    const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
    if (n == 1 || !TextUtf8()) return Key::Byte(b);
    Key k;
    k.kind = Key::CHAR;
    k.text[0] = char(b);
    k.len = 1;
    while (k.len < n && ScriptPos < Script.size() && (ScriptByte(0) & 0xC0) == 0x80)
        k.text[k.len++] = char(take());
    return k;
}

// A click on the cell of the click before, soon after it, is a double click.
Key TakeMouse(Key k) {
    if (k.mouse.kind == MouseEvent::CLICK) {
        const auto now = Clock::now();
        if (LastClick.kind == MouseEvent::CLICK && LastClick.row == k.mouse.row &&
            LastClick.col == k.mouse.col && now - LastClickAt < DOUBLE_CLICK) {
            k.mouse.kind = MouseEvent::DOUBLE;
            LastClick.kind = MouseEvent::DOUBLE;   // a third click starts again
        } else {
            LastClick = k.mouse;
        }
        LastClickAt = now;
    }
    LastMouse = k.mouse;
    return k;
}

// What a read takes beside the keys.
enum : unsigned { WANT_RESIZE = 1, WANT_WAKE = 2, WANT_MOUSE = 4, WANT_ALL = 7 };

// The next key; RESIZE when the screen's size can change, WAKE when a watch or a timer asked for
// a look and MOUSE keys, where want asks for them (mouse keys not asked for are passed over).
Key NextKey(unsigned want) {
    if (ScriptOn) {
        for (;;) {
            VIDFLUSH();
            while (ScriptResize()) {}
            if ((want & WANT_RESIZE) && VIDRESIZEPENDING()) return Key::Of(Key::RESIZE);
            Key k = ScriptKey();
            if (k.kind != Key::MOUSE) return k;
            k = TakeMouse(k);
            if (want & WANT_MOUSE) return k;
        }
    }
    for (;;) {
        if (SigQuitPending()) return QuitKey();
        if (SigTakeStop()) SuspendToShell(false);
        if (!Pending.empty()) {
            Key k = PopPending();
            if (IsCtrlZ(k)) {
                SuspendToShell(true);
                continue;
            }
            if (k.kind != Key::MOUSE) return k;
            k = TakeMouse(k);
            if (want & WANT_MOUSE) return k;
            continue;
        }
        VIDFLUSH();
        LastPaint = Clock::now();
        if ((want & WANT_RESIZE) && VIDRESIZEPENDING()) return Key::Of(Key::RESIZE);
        if ((want & WANT_WAKE) && WakeOwed) {
            WakeOwed = false;
            return Key::Of(Key::WAKE);
        }
        if (Headless()) throw KeyScriptExhausted{};
        DecodeRaw(false);
        if (!Pending.empty()) continue;
        if (!ReadRaw(Raw.empty() ? -1 : ESC_DELAY_MS) && !Raw.empty() &&
            Clock::now() - RawSince >= std::chrono::milliseconds(ESC_DELAY_MS))
            DecodeRaw(true);   // the sequence ended
    }
}

// The int value of a key; the rest of a character's bytes (or an extended key's scan code for
// the byte reader) wait in Unread.
int Deliver(const Key& k, bool bytes) {
    switch (k.kind) {
        case Key::EXT:
            if (!bytes) return KEY_EXT | k.code;
            Unread.push_back(k.code);
            return 0;
        case Key::CHAR:
            for (int i = 1; i < k.len; ++i) Unread.push_back((unsigned char)k.text[i]);
            return (unsigned char)k.text[0];
        default: return k.Value();
    }
}

int TakeUnread() {
    int b = Unread.front();
    Unread.pop_front();
    return b;
}

// A key for an open element: bytes given back first; a resize while screen layers are registered
// is taken here; mouse keys only where mouse is set.
Key ReadElementKey(bool mouse) {
    if (!Unread.empty()) return Key::Byte((unsigned char)TakeUnread());
    for (;;) {
        unsigned want = mouse ? unsigned(WANT_MOUSE) : 0u;
        if (VidLayersActive()) want |= WANT_RESIZE;
        Key k = NextKey(want);
        if (k.kind != Key::RESIZE) return k;
        if (!VidTakeResize()) return NextKey(want & ~WANT_RESIZE);
    }
}

// The int readers: KEY_MOUSE where mouse is set; a resize while screen layers are registered is
// taken here, or handed on to the screen's owner (with its wakes).
int ReadInt(bool mouse, bool owner) {
    if (!Unread.empty()) return TakeUnread();
    for (;;) {
        unsigned want = owner ? unsigned(WANT_ALL) : mouse ? unsigned(WANT_MOUSE) : 0u;
        if (VidLayersActive()) want |= WANT_RESIZE;
        Key k = NextKey(want);
        switch (k.kind) {
            case Key::RESIZE:
                if (owner) return KEY_RESIZE;
                if (!VidTakeResize()) return Deliver(NextKey(want & ~WANT_RESIZE), false);
                continue;
            default: return Deliver(k, false);
        }
    }
}

}   // namespace

int Key::Value() const {
    switch (kind) {
        case BYTE: return code;
        case EXT: return KEY_EXT | code;
        case CHAR: return (unsigned char)text[0];
        case MOUSE: return KEY_MOUSE;
        case RESIZE: return KEY_RESIZE;
        case WAKE: return KEY_WAKE;
    }
    return 0;
}

Key con_getkeyvalue(bool mouse) { return ReadElementKey(mouse); }

Key con_readkey(bool want_events) {
    if (!Unread.empty()) return Key::Byte((unsigned char)TakeUnread());
    return NextKey(want_events ? unsigned(WANT_ALL) : 0u);
}

int con_getch() {
    if (!Unread.empty()) return TakeUnread();
    if (ScriptOn) {   // a script is a byte stream already
        VIDFLUSH();
        while (ScriptResize()) {}
        if (ScriptPos >= Script.size()) throw KeyScriptExhausted{};
        return (unsigned char)Script[ScriptPos++];
    }
    return Deliver(NextKey(0), true);
}

int con_getkey() { return ReadInt(false, false); }
int con_getkey_mouse() { return ReadInt(true, false); }
int con_getevent() { return ReadInt(true, true); }
const MouseEvent& con_mouse() { return LastMouse; }

Key con_readkey_or_wake(int fd, int timeout_ms) {
    if (!Unread.empty()) return Key::Byte((unsigned char)TakeUnread());
    const EvHandle watch = fd >= 0 ? EvWatch(fd, POLLIN, [](short) { return true; }) : 0;
    const EvHandle timer =
        timeout_ms >= 0 ? EvTimer(std::chrono::milliseconds(timeout_ms), [] { return true; }) : 0;
    struct Cancel {
        EvHandle a, b;
        ~Cancel() {
            EvCancel(a);
            EvCancel(b);
        }
    } cancel{watch, timer};
    return con_readkey(true);
}

int con_kbhit() {
    if (!Unread.empty()) return 1;
    if (ScriptOn) {
        while (ScriptResize()) {}
        VidTakeResize(true);
        return ScriptPos < Script.size();
    }
    if (SigQuitPending()) {
        QuitEscOwed = true;
        return 1;
    }
    TakeStops();
    if (!Pending.empty()) return 1;
    auto now = Clock::now();
    if (now - LastPaint >= KBHIT_PAINT_INTERVAL) {
        VidTakeResize(true);
        VIDFLUSH();
        LastPaint = now;
    }
    if (Headless()) return 0;
    while (ReadRaw(0)) {
        if (!Pending.empty()) break;
    }
    DecodeRaw(false);
    if (Pending.empty() && !Raw.empty() && Clock::now() - RawSince >= std::chrono::milliseconds(ESC_DELAY_MS))
        DecodeRaw(true);
    TakeStops();
    return !Pending.empty();
}

void KeyScriptSet(std::string_view bytes) {
    Unread.clear();
    Script.assign(bytes);
    ScriptPos = 0;
    ScriptOn = true;
}

void KeyScriptAppend(std::string_view bytes) {
    if (!ScriptOn) {
        KeyScriptSet(bytes);
        return;
    }
    Script.append(bytes);
}

void KeyScriptClear() {
    Script.clear();
    ScriptPos = 0;
    ScriptOn = false;
}

bool KeyScriptActive() { return ScriptOn; }

std::size_t KeyScriptRemaining() { return ScriptOn ? Script.size() - ScriptPos : 0; }

std::string KeyScriptResize(unsigned cols, unsigned rows) {
    return std::string{
        '\0', char(SCRIPT_RESIZE), char(cols & 0xFF), char(cols >> 8), char(rows & 0xFF), char(rows >> 8)};
}

std::string KeyScriptMouse(MouseEvent::Kind kind, int row, int col) {
    const unsigned c = unsigned(col), r = unsigned(row);
    return std::string{'\0',         char(SCRIPT_MOUSE), char(kind),  char(c & 0xFF),
                       char(c >> 8), char(r & 0xFF),     char(r >> 8)};
}
