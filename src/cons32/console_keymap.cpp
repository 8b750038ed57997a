// The key table: terminal escape sequences and terminfo key names -> PC scan codes, and its decoder.
#include "cons32/console_keymap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cons32/cp437.h"
#include "cons32/console_keys.h"
#include "cons32/textcells.h"

namespace {

// One extended key: its scan code, the terminfo capability that names it, and the sequences
// common terminals send for it (xterm and its modifier forms, vt220, rxvt, linux console, tmux).
struct KeyRow {
    unsigned char scan;
    const char* capname;
    const char* seqs[5];
};

const KeyRow KEY_TABLE[] = {
    {SC_UP, "kcuu1", {"\033[A", "\033OA"}},
    {SC_DOWN, "kcud1", {"\033[B", "\033OB"}},
    {SC_RIGHT, "kcuf1", {"\033[C", "\033OC"}},
    {SC_LEFT, "kcub1", {"\033[D", "\033OD"}},
    {SC_HOME, "khome", {"\033[H", "\033OH", "\033[1~", "\033[7~"}},
    {SC_END, "kend", {"\033[F", "\033OF", "\033[4~", "\033[8~"}},
    {SC_PGUP, "kpp", {"\033[5~"}},
    {SC_PGDN, "knp", {"\033[6~"}},
    {SC_INSERT, "kich1", {"\033[2~"}},
    {SC_DELETE, "kdch1", {"\033[3~"}},
    {SC_F1, "kf1", {"\033OP", "\033[11~", "\033[[A"}},
    {SC_F2, "kf2", {"\033OQ", "\033[12~", "\033[[B"}},
    {SC_F3, "kf3", {"\033OR", "\033[13~", "\033[[C"}},
    {SC_F4, "kf4", {"\033OS", "\033[14~", "\033[[D"}},
    {SC_F5, "kf5", {"\033[15~", "\033[[E"}},
    {SC_F6, "kf6", {"\033[17~"}},
    {SC_F7, "kf7", {"\033[18~"}},
    {SC_F8, "kf8", {"\033[19~"}},
    {SC_F9, "kf9", {"\033[20~"}},
    {SC_F10, "kf10", {"\033[21~"}},
    {0x85, "kf11", {"\033[23~"}},   // F11
    {0x86, "kf12", {"\033[24~"}},   // F12
    {SC_SHIFT_F1, "kf13", {"\033[1;2P", "\033O2P"}},
    {SC_SHIFT_F2, "kf14", {"\033[1;2Q", "\033O2Q"}},
    {SC_SHIFT_F3, "kf15", {"\033[1;2R", "\033O2R"}},
    {0x57, "kf16", {"\033[1;2S", "\033O2S"}},   // Shift-F4
    {0x58, "kf17", {"\033[15;2~"}},             // Shift-F5
    {0x59, "kf18", {"\033[17;2~"}},
    {0x5A, "kf19", {"\033[18;2~"}},
    {0x5B, "kf20", {"\033[19;2~"}},
    {0x5C, "kf21", {"\033[20;2~"}},
    {SC_SHIFT_F10, "kf22", {"\033[21;2~"}},
    {SC_CTRL_LEFT, "kLFT5", {"\033[1;5D", "\033[5D", "\033Od"}},
    {SC_CTRL_RIGHT, "kRIT5", {"\033[1;5C", "\033[5C", "\033Oc"}},
    {0x77, "kHOM5", {"\033[1;5H", "\033[7^"}},   // Ctrl-Home
    {0x75, "kEND5", {"\033[1;5F", "\033[8^"}},   // Ctrl-End
    {0x84, "kPRV5", {"\033[5;5~", "\033[5^"}},   // Ctrl-PgUp
    {0x76, "kNXT5", {"\033[6;5~", "\033[6^"}},   // Ctrl-PgDn
    {0x0F, "kcbt", {"\033[Z"}},                  // Shift-Tab
};

// ALT with a key that the terminal sends as ESC followed by the key: the PC scan codes.
struct AltRow {
    const char* keys;     // consecutive keys of one keyboard row
    unsigned char scan;   // scan code of the first
};
const AltRow ALT_TABLE[] = {
    {"qwertyuiop", SC_ALT_Q}, {"asdfghjkl", SC_ALT_A}, {"zxcvbnm", SC_ALT_Z},
    {"123456789", SC_ALT_1},  {"0", SC_ALT_0},         {"-=", 0x82},
};

struct Seq {
    std::string bytes;
    unsigned char scan;
};

std::vector<Seq> Seqs;   // sorted by bytes; built on first use

void AddSeq(const std::string& bytes, unsigned char scan, bool replace) {
    for (Seq& s : Seqs)
        if (s.bytes == bytes) {
            if (replace) s.scan = scan;
            return;
        }
    Seqs.push_back({bytes, scan});
}

void SortSeqs() {
    std::sort(Seqs.begin(), Seqs.end(), [](const Seq& a, const Seq& b) { return a.bytes < b.bytes; });
}

void BuildBuiltin() {
    Seqs.clear();
    for (const KeyRow& row : KEY_TABLE)
        for (const char* seq : row.seqs)
            if (seq) AddSeq(seq, row.scan, false);
    for (const AltRow& row : ALT_TABLE)
        for (std::size_t i = 0; row.keys[i]; ++i) {
            unsigned char scan = (unsigned char)(row.scan + i);
            char key = row.keys[i];
            AddSeq(std::string("\033") + key, scan, false);
            if (key >= 'a' && key <= 'z') AddSeq(std::string("\033") + char(key - 'a' + 'A'), scan, false);
        }
    SortSeqs();
}

void EnsureTable() {
    if (Seqs.empty()) BuildBuiltin();
}

// Control bytes with a PC meaning of their own; the rest of 0x01-0x1F pass through.
unsigned char PlainByte(unsigned char b, bool* drop) {
    *drop = false;
    switch (b) {
        case 0x7F: return KEY_BACKSPACE;     // ^? is Backspace on most terminals
        case 0x00: *drop = true; return 0;   // a lone 0 would read as an extended-key prefix
        default: return b;
    }
}

// Length of a UTF-8 sequence from its lead byte (0 for a byte that cannot start one).
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

std::size_t DecodeUtf8(const unsigned char* buf, std::size_t len, bool final, std::vector<Key>& out) {
    std::size_t n = Utf8Length(buf[0]);
    if (n == 0) return 1;   // stray byte: dropped
    if (len < n) return final ? 1 : 0;
    char32_t ch = buf[0] & (0x7F >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((buf[i] & 0xC0) != 0x80) return i;   // broken sequence: drop what was read
        ch = (ch << 6) | (buf[i] & 0x3F);
    }
    if (TextUtf8()) {
        // Typed text stays UTF-8: the character is one key holding its bytes. One that is not a
        // printable character (an overlong form, a C1 control) has no key.
        TextChar c = TextDecode((const char*)buf, n);
        if (!c.glyph && c.len == n) {
            Key k;
            k.kind = Key::CHAR;
            k.len = (unsigned char)n;
            std::memcpy(k.text, buf, n);
            out.push_back(k);
        }
        return n;
    }
    // A glyph of the control range (a pasted arrow would read as ESC, a note as Enter) or 0xE0
    // (alpha, which would announce an extended key in the byte stream) has no PC form.
    unsigned char b = UnicodeToCp437(ch);
    if (b >= 0x20 && b != 0xE0) out.push_back(Key::Byte(b));
    return n;
}

// A mouse report: xterm's SGR form ESC [ < b ; x ; y M (press) or m (release), or the older
// ESC [ M b x y with each value plus 32. Columns and rows count from 1. The left button's press
// is a click, buttons 64 and 65 the wheel; other buttons, releases and motion give no key.
// Returns the bytes used, or 0 while the report is not complete.
std::size_t DecodeMouse(const unsigned char* buf, std::size_t len, bool final, std::vector<Key>& out) {
    unsigned v[3] = {0, 0, 0};
    std::size_t used = 0;
    bool press = true;
    if (buf[2] == '<') {
        int field = 0;
        std::size_t i = 3;
        for (; i < len; ++i) {
            const unsigned char c = buf[i];
            if (c >= '0' && c <= '9') {
                if (v[field] < 100000) v[field] = v[field] * 10 + (c - '0');
            } else if (c == ';' && field < 2) {
                ++field;
            } else if ((c == 'M' || c == 'm') && field == 2) {
                press = c == 'M';
                break;
            } else {
                return i;   // not a report after all: dropped up to here
            }
        }
        if (i == len) return final ? len : 0;
        used = i + 1;
    } else {
        if (len < 6) return final ? len : 0;
        for (int k = 0; k < 3; ++k) v[k] = buf[3 + k] >= 32 ? buf[3 + k] - 32u : 0;
        press = (v[0] & 3) != 3;
        used = 6;
    }
    if (!press || (v[0] & 32) || v[1] == 0 || v[2] == 0) return used;   // release, motion
    Key k;
    k.kind = Key::MOUSE;
    k.mouse.col = int(v[1]) - 1;
    k.mouse.row = int(v[2]) - 1;
    const unsigned button = v[0] & ~28u;   // without Shift, Meta and Ctrl
    if (button == 0) k.mouse.kind = MouseEvent::CLICK;
    else if (button == 64) k.mouse.kind = MouseEvent::WHEEL_UP;
    else if (button == 65) k.mouse.kind = MouseEvent::WHEEL_DOWN;
    else return used;
    out.push_back(k);
    return used;
}

// An escape sequence that is in no table: skip it whole so its tail is not read as keys.
std::size_t SkipUnknownEscape(const unsigned char* buf, std::size_t len, bool final) {
    if (buf[1] == '[') {
        for (std::size_t i = 2; i < len; ++i)
            if (buf[i] >= 0x40 && buf[i] <= 0x7E) return i + 1;
            else if (buf[i] < 0x20) return i;   // not a sequence after all
        return (final || len > 32) ? len : 0;
    }
    if (buf[1] == 'O') return len >= 3 ? 3 : (final ? len : 0);
    return 2;   // ALT with a key that has no PC form
}

}   // namespace

std::size_t KeyDecodeKeys(const unsigned char* buf, std::size_t len, bool final, std::vector<Key>& out) {
    if (len == 0) return 0;
    EnsureTable();
    if (buf[0] != 0x1B) {
        if (buf[0] >= 0x80) return DecodeUtf8(buf, len, final, out);
        bool drop;
        unsigned char b = PlainByte(buf[0], &drop);
        if (!drop) out.push_back(Key::Byte(b));
        return 1;
    }
    if (len >= 3 && buf[1] == '[' && (buf[2] == '<' || buf[2] == 'M'))
        return DecodeMouse(buf, len, final, out);
    if (len == 2 && buf[1] == '[' && !final) return 0;   // may still become a mouse report
    // Longest sequence of the table that the input starts with; wait while a longer one may come.
    std::string_view in((const char*)buf, len);
    auto it = std::lower_bound(Seqs.begin(), Seqs.end(), in.substr(0, 1),
                               [](const Seq& s, std::string_view v) { return s.bytes < v; });
    const Seq* best = nullptr;
    bool longer = false;
    for (; it != Seqs.end() && it->bytes[0] == 0x1B; ++it) {
        const std::string& b = it->bytes;
        if (b.size() <= len && in.compare(0, b.size(), b) == 0) {
            if (!best || b.size() > best->bytes.size()) best = &*it;
        } else if (b.size() > len && b.compare(0, len, in) == 0) {
            longer = true;
        }
    }
    if (longer && !final) return 0;
    if (best) {
        out.push_back(Key::Ext(best->scan));
        return best->bytes.size();
    }
    if (len == 1 && !final) return 0;
    if (len == 1 || buf[1] == 0x1B) {   // a lone ESC, or ESC ESC: the first is a key
        out.push_back(Key::Byte(KEY_ESC));
        return 1;
    }
    return SkipUnknownEscape(buf, len, final);
}

std::size_t KeyDecode(const unsigned char* buf, std::size_t len, bool final, std::string& out) {
    std::vector<Key> keys;
    const std::size_t used = KeyDecodeKeys(buf, len, final, keys);
    for (const Key& k : keys) switch (k.kind) {
            case Key::BYTE: out += char(k.code); break;
            case Key::EXT: out += Ext(k.code); break;
            case Key::CHAR: out.append(k.text, k.len); break;
            default: break;   // no PC bytes
        }
    return used;
}

void KeyMapLoadTerminfo(const char* (*lookup)(const char*)) {
    EnsureTable();
    for (const KeyRow& row : KEY_TABLE) {
        const char* seq = lookup(row.capname);
        if (seq && seq[0] == 0x1B && seq[1]) AddSeq(seq, row.scan, true);
    }
    SortSeqs();
}

void KeyMapReset() { BuildBuiltin(); }
