// Console key input: the PC byte stream from the terminal (or from a test's key script).
#include "cons32/console_keys.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <poll.h>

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

std::string Script;
std::size_t ScriptPos = 0;
bool ScriptOn = false;

std::deque<unsigned char> Pending;   // decoded PC bytes not delivered yet
std::string Raw;                     // terminal bytes not decoded yet
Clock::time_point RawSince;          // when the oldest undecoded byte arrived
Clock::time_point LastPaint;
int LostReads = 0;
int Unread = -1;            // a byte con_getkey read ahead and gave back
bool QuitEscOwed = false;   // a poll reported the ESC that stops the work under way
bool WakeOwed = false;      // a watched descriptor or a timer asked the screen's owner to look

// After a quit request: the ESC a poll promised, else the end of every key loop.
int QuitKey() {
    if (QuitEscOwed) {
        QuitEscOwed = false;
        return KEY_ESC;
    }
    throw KeyQuit{SigQuitPending()};
}

bool Headless() { return VidCurrentBackend() == VidHeadlessBackend(); }

// Decodes what Raw holds; final when no more bytes will join the sequence at its start.
void DecodeRaw(bool final) {
    while (!Raw.empty()) {
        std::string out;
        std::size_t used = KeyDecode((const unsigned char*)Raw.data(), Raw.size(), final, out);
        if (used == 0) return;
        Raw.erase(0, used);
        for (char c : out) Pending.push_back((unsigned char)c);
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
        Pending.push_back(KEY_ESC);
        return true;
    }
    if (n == 0) return false;
    if (Raw.empty()) RawSince = Clock::now();
    Raw.append((const char*)buf, std::size_t(n));
    return true;
}

int PopPending() {
    int b = Pending.front();
    Pending.pop_front();
    return b;
}

// Ctrl-Z (group: the whole process group, as the shell's own Ctrl-Z) or a stop signal from
// outside: the terminal back in its normal mode, the process stopped; `fg` comes back here and the
// whole screen is painted again. Runs between two key reads, so never in the middle of a paint.
void SuspendToShell(bool group) {
    VIDSUSPEND();
    SigStopProcess(group);
    VIDRESUME();
}

// A Ctrl-Z at the head of the decoded bytes, or a stop signal, suspends now.
void TakeStops() {
    while (!Pending.empty() && Pending.front() == CTRL_Z) {
        Pending.pop_front();
        SuspendToShell(true);
    }
    if (SigTakeStop()) SuspendToShell(false);
}

// Takes a resize that the script holds at its current place.
bool ScriptResize() {
    if (Script.size() - ScriptPos < 6 || Script[ScriptPos] != 0 ||
        (unsigned char)Script[ScriptPos + 1] != SCRIPT_RESIZE)
        return false;
    auto at = [&](std::size_t i) { return unsigned((unsigned char)Script[ScriptPos + i]); };
    HeadlessResize(at(2) | at(3) << 8, at(4) | at(5) << 8);
    ScriptPos += 6;
    return true;
}

// What a read may return beside the bytes of the stream.
enum : int { WANT_RESIZE = 1, WANT_WAKE = 2 };

// The next byte of the stream; KEY_RESIZE when the screen's size can change and KEY_WAKE when a
// watch or a timer asked for a look, where want asks for them.
int NextByte(int want) {
    if (ScriptOn) {
        VIDFLUSH();
        while (ScriptResize()) {}
        if ((want & WANT_RESIZE) && VIDRESIZEPENDING()) return KEY_RESIZE;
        if (ScriptPos >= Script.size()) throw KeyScriptExhausted{};
        return (unsigned char)Script[ScriptPos++];
    }
    for (;;) {
        if (SigQuitPending()) return QuitKey();
        if (SigTakeStop()) SuspendToShell(false);
        if (!Pending.empty()) {
            int b = PopPending();
            if (b != CTRL_Z) return b;
            SuspendToShell(true);
            continue;
        }
        VIDFLUSH();
        LastPaint = Clock::now();
        if ((want & WANT_RESIZE) && VIDRESIZEPENDING()) return KEY_RESIZE;
        if ((want & WANT_WAKE) && WakeOwed) {
            WakeOwed = false;
            return KEY_WAKE;
        }
        if (Headless()) throw KeyScriptExhausted{};
        DecodeRaw(false);
        if (!Pending.empty()) continue;
        if (!ReadRaw(Raw.empty() ? -1 : ESC_DELAY_MS) && !Raw.empty() &&
            Clock::now() - RawSince >= std::chrono::milliseconds(ESC_DELAY_MS))
            DecodeRaw(true);   // the sequence ended
    }
}

// The byte read ahead and given back, if any.
int TakeUnread() {
    int key = Unread;
    Unread = -1;
    return key;
}

// A key from its first byte: an extended key's scan code joins its prefix.
int Compose(int key) {
    if (key == 0 || key == 0xE0) {
        int next = NextByte(0);
        // Typed UTF-8 (Thai, Devanagari...) starts with 0xE0 too; no scan code reaches 0xA0.
        if (key == 0xE0 && next >= 0xA0 && next <= 0xBF && TextUtf8()) {
            Unread = next;
            return key;
        }
        key = KEY_EXT | next;
    }
    return key;
}

}   // namespace

int con_getch() { return Unread >= 0 ? TakeUnread() : NextByte(0); }

// A resize while an element is open lays the screen out again and draws the element over it.
int con_getkey() {
    if (Unread >= 0) return TakeUnread();
    for (;;) {
        const int key = NextByte(VidLayersActive() ? WANT_RESIZE : 0);
        if (key != KEY_RESIZE) return Compose(key);
        if (!VidTakeResize()) return Compose(NextByte(0));
    }
}

int con_getevent() {
    if (Unread >= 0) return TakeUnread();
    int key = NextByte(WANT_RESIZE | WANT_WAKE);
    return key == KEY_RESIZE ? key : Compose(key);
}

int con_getevent_or_wake(int fd, int timeout_ms) {
    if (Unread >= 0) return TakeUnread();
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
    return con_getevent();
}

int con_kbhit() {
    if (Unread >= 0) return 1;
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
    Unread = -1;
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
