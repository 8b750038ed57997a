// Console key input: the PC byte stream from the terminal (or from a test's key script).
#include "cons32/console_keys.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "cons32/backend.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "cons32/console_keymap.h"
#include "cons32/console_tty.h"
#include "cons32/textcells.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a lone ESC waits for the rest of an escape sequence.
const int ESC_DELAY_MS = 80;
// Screen painting while the work polls the keyboard: at most this often.
const auto KBHIT_PAINT_INTERVAL = std::chrono::milliseconds(50);
// A terminal that is gone reads as ESC this many times (so key loops can end), then we stop.
const int LOST_TERMINAL_ESCAPES = 64;

std::string Script;
std::size_t ScriptPos = 0;
bool ScriptOn = false;

std::deque<unsigned char> Pending;   // decoded PC bytes not delivered yet
std::string Raw;                     // terminal bytes not decoded yet
Clock::time_point RawSince;          // when the oldest undecoded byte arrived
Clock::time_point LastPaint;
int LostReads = 0;
int Unread = -1;                        // a byte con_getkey read ahead and gave back
volatile sig_atomic_t QuitSignal = 0;   // set by a signal handler
bool QuitEscOwed = false;               // a poll reported the ESC that stops the work under way

// After a quit request: the ESC a poll promised, else the end of every key loop.
int QuitKey() {
    if (QuitEscOwed) {
        QuitEscOwed = false;
        return KEY_ESC;
    }
    throw KeyQuit{int(QuitSignal)};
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
    int n = ConReadTerminal(buf, sizeof buf, timeout_ms);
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

}   // namespace

int con_getch() {
    if (Unread >= 0) {
        int key = Unread;
        Unread = -1;
        return key;
    }
    if (ScriptOn) {
        VIDFLUSH();
        if (ScriptPos >= Script.size()) throw KeyScriptExhausted{};
        return (unsigned char)Script[ScriptPos++];
    }
    if (QuitSignal) return QuitKey();
    if (!Pending.empty()) return PopPending();
    VIDFLUSH();
    LastPaint = Clock::now();
    if (Headless()) throw KeyScriptExhausted{};
    for (;;) {
        DecodeRaw(false);
        if (!Pending.empty()) return PopPending();
        if (!ReadRaw(Raw.empty() ? -1 : ESC_DELAY_MS)) DecodeRaw(true);   // the sequence ended
        if (QuitSignal) return QuitKey();
        if (!Pending.empty()) return PopPending();
    }
}

int con_kbhit() {
    if (Unread >= 0) return 1;
    if (ScriptOn) return ScriptPos < Script.size();
    if (QuitSignal) {
        QuitEscOwed = true;
        return 1;
    }
    if (!Pending.empty()) return 1;
    auto now = Clock::now();
    if (now - LastPaint >= KBHIT_PAINT_INTERVAL) {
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
    return !Pending.empty();
}

void KeyQuitRequest(int sig) { QuitSignal = sig ? sig : SIGTERM; }

int KeyQuitRequested() { return QuitSignal; }

int con_getkey() {
    if (Unread >= 0) {
        int key = Unread;
        Unread = -1;
        return key;
    }
    int key = con_getch();
    if (key == 0 || key == 0xE0) {
        int next = con_getch();
        // Typed UTF-8 (Thai, Devanagari...) starts with 0xE0 too; no scan code reaches 0xA0.
        if (key == 0xE0 && next >= 0xA0 && next <= 0xBF && TextUtf8()) {
            Unread = next;
            return key;
        }
        key = KEY_EXT | next;
    }
    return key;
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
