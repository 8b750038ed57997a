// Cell styles: the table of interned styles, palette colours and the nearest PC attribute.
#include "cons32/cellstyle.h"

#include <algorithm>
#include <climits>
#include <utility>
#include <unordered_map>
#include <vector>

namespace {

// Styles seen in one run are few (a folder's LS_COLORS, a file's SGR colours); the table stops
// growing at this many, and later styles keep only their nearest PC colours.
constexpr std::size_t MAX_STYLES = 4096;

struct StyleKey {
    std::size_t operator()(const VidStyle& s) const {
        return std::size_t(std::uint64_t(std::uint32_t(s.fg)) * 0x9E3779B97F4A7C15ull ^
                           (std::uint64_t(std::uint32_t(s.bg)) << 8) ^ s.flags);
    }
};

std::vector<VidStyle> Styles(1);   // number 0 is the plain style
std::unordered_map<VidStyle, unsigned, StyleKey> Numbers;

// The 16 colours of xterm's default palette.
constexpr std::uint32_t BASIC_RGB[16] = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
constexpr int CUBE_STEPS[6] = {0, 95, 135, 175, 215, 255};

// xterm's colour order against the PC's (red and blue change places).
constexpr int XTERM_TO_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Distance(std::uint32_t a, std::uint32_t b) {
    const int dr = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF);
    const int dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;   // green weighs most, blue least
}

// The PC colour (0-15) nearest to a style colour.
int PcColor(std::int32_t color) {
    const int x = VidNearestColor(color, 16);
    return XTERM_TO_PC[x & 7] | (x & 8);
}

}   // namespace

unsigned VidStyleNumber(const VidStyle& style) {
    if (style.Plain()) return 0;
    if (auto it = Numbers.find(style); it != Numbers.end()) return it->second;
    if (Styles.size() >= MAX_STYLES) return 0;
    const unsigned n = unsigned(Styles.size());
    Styles.push_back(style);
    Numbers.emplace(style, n);
    return n;
}

const VidStyle* VidStyleOf(unsigned number) {
    return number == 0 || number >= Styles.size() ? nullptr : &Styles[number];
}

std::uint32_t VidColorRgb(std::int32_t color) {
    if (color & VID_RGB) return std::uint32_t(color) & 0xFFFFFF;
    if (color < 0) return 0;
    if (color < 16) return BASIC_RGB[color];
    if (color < 232) {
        const int c = color - 16;
        return std::uint32_t(CUBE_STEPS[c / 36] << 16 | CUBE_STEPS[c / 6 % 6] << 8 | CUBE_STEPS[c % 6]);
    }
    const std::uint32_t g = std::uint32_t(8 + 10 * (color - 232));
    return g << 16 | g << 8 | g;
}

int VidNearestColor(std::int32_t color, int limit) {
    if (color >= 0 && !(color & VID_RGB) && color < limit) return color;
    const std::uint32_t rgb = VidColorRgb(color);
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < limit; ++i) {
        const int d = Distance(rgb, VidColorRgb(i));
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

unsigned char VidStyleAttr(const VidStyle& style, unsigned char base) {
    int fg = base & 0x0F, bg = base >> 4;
    if (style.fg != VID_COLOR_NONE) {
        fg = PcColor(style.fg);
        // Bold with one of the eight basic colours shows its bright form, as terminals do.
        if ((style.flags & VID_BOLD) && !(style.fg & VID_RGB) && style.fg < 8) fg |= 8;
    } else if (style.flags & VID_BOLD) {
        fg |= 8;
    }
    if (style.bg != VID_COLOR_NONE) bg = PcColor(style.bg);
    if (style.flags & VID_REVERSE) std::swap(fg, bg);
    return static_cast<unsigned char>(bg << 4 | fg);
}

int VidSgrLength(const unsigned char* p, std::size_t n) {
    if (n < 3 || p[0] != 0x1B || p[1] != '[') return 0;
    for (std::size_t i = 2; i < n && i < 64; ++i) {
        const unsigned char c = p[i];
        if (c == 'm') return int(i + 1);
        if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return 0;
    }
    return 0;
}

bool VidApplySgr(VidStyle* style, const char* params, std::size_t n) {
    // Split into numbers; ':' separates the sub-parameters of 38 and 48 as ';' does.
    int values[32];
    int count = 0;
    long value = -1;   // -1: an empty parameter, which counts as 0
    for (std::size_t i = 0; i <= n; ++i) {
        const char ch = i < n ? params[i] : ';';
        if (ch >= '0' && ch <= '9') {
            value = std::min<long>((value < 0 ? 0 : value) * 10 + (ch - '0'), 0xFFFFFF);
        } else if (ch == ';' || ch == ':') {
            if (count < 32) values[count++] = value < 0 ? 0 : int(value);
            value = -1;
        } else {
            return false;
        }
    }
    VidStyle& s = *style;
    for (int i = 0; i < count; ++i) {
        const int v = values[i];
        if (v == 38 || v == 48 || v == 58) {   // 58: the underline's colour, read and not kept
            std::int32_t color = VID_COLOR_NONE;
            if (i + 2 < count && values[i + 1] == 5) {
                color = std::min(values[i + 2], 255);
                i += 2;
            } else if (i + 4 < count && values[i + 1] == 2) {
                color = VID_RGB | std::min(values[i + 2], 255) << 16 | std::min(values[i + 3], 255) << 8 |
                        std::min(values[i + 4], 255);
                i += 4;
            } else {
                break;   // a colour without its value: the rest cannot be read
            }
            if (v != 58) (v == 38 ? s.fg : s.bg) = color;
        } else if (v == 0) {
            s = VidStyle{};
        } else if (v == 1) {
            s.flags |= VID_BOLD;
        } else if (v == 2) {
            s.flags |= VID_DIM;
        } else if (v == 3) {
            s.flags |= VID_ITALIC;
        } else if (v == 4) {
            s.flags |= VID_UNDERLINE;
        } else if (v == 5 || v == 6) {
            s.flags |= VID_BLINK;
        } else if (v == 7) {
            s.flags |= VID_REVERSE;
        } else if (v == 22) {
            s.flags &= std::uint8_t(~(VID_BOLD | VID_DIM));
        } else if (v == 23) {
            s.flags &= std::uint8_t(~VID_ITALIC);
        } else if (v == 24) {
            s.flags &= std::uint8_t(~VID_UNDERLINE);
        } else if (v == 25) {
            s.flags &= std::uint8_t(~VID_BLINK);
        } else if (v == 27) {
            s.flags &= std::uint8_t(~VID_REVERSE);
        } else if (v >= 30 && v <= 37) {
            s.fg = v - 30;
        } else if (v == 39) {
            s.fg = VID_COLOR_NONE;
        } else if (v >= 40 && v <= 47) {
            s.bg = v - 40;
        } else if (v == 49) {
            s.bg = VID_COLOR_NONE;
        } else if (v >= 90 && v <= 97) {
            s.fg = v - 90 + 8;
        } else if (v >= 100 && v <= 107) {
            s.bg = v - 100 + 8;
        }
    }
    return true;
}
