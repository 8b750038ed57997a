// Wildcard editing of a file name: the pattern walks the source name, ? and * copying from it.
#include "platform/editname.h"
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Index of the dot that starts the extension, or npos. A leading dot belongs to the name,
// so ".bashrc" has no extension and "*.bak" on it gives ".bashrc.bak".
std::size_t ExtensionDot(std::string_view name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
    return dot;
}

// Walks the pattern over the source: '?' copies the source character at the position (and ends
// the result once the source is used up), '*' copies the rest of the source and ends the result,
// anything else is kept and moves the position on while the source lasts.
void EditPart(std::string& out, std::string_view source, std::string_view pattern) {
    std::size_t pos = 0;
    for (char c : pattern) {
        if (c == '?') {
            if (pos >= source.size()) return;
            out += source[pos++];
        } else if (c == '*') {
            if (pos < source.size()) out.append(source.substr(pos));
            return;
        } else {
            out += c;
            if (pos < source.size()) ++pos;
        }
    }
}

}   // namespace

int EditName(char* out, std::size_t outLen, const char* source, const char* pattern) {
    std::string_view src(source), pat(pattern);
    std::string result;
    std::size_t patDot = ExtensionDot(pat);
    if (patDot != std::string_view::npos) {
        // Name and extension (with its dot) are each edited against the source's parts.
        std::size_t srcDot = ExtensionDot(src);
        std::string_view srcName = src.substr(0, srcDot);
        std::string_view srcExt = srcDot == std::string_view::npos ? std::string_view{} : src.substr(srcDot);
        EditPart(result, srcName, pat.substr(0, patDot));
        EditPart(result, srcExt, pat.substr(patDot));
    } else {
        EditPart(result, src, pat);
    }
    if (result.size() + 1 > outLen) return ENAMETOOLONG;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}
