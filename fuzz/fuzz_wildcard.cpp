// Fuzz target of the file-name wildcard matcher against a naive table-driven matcher.
//
// Input: pattern and name separated by the first NUL byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/wildcard.h"

namespace {

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// match[i][j]: the first i pattern characters match the first j name characters.
bool Naive(const std::string& p, const std::string& n) {
    std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(n.size() + 1, 0));
    m[0][0] = 1;
    for (std::size_t i = 1; i <= p.size(); i++)
        for (std::size_t j = 0; j <= n.size(); j++) {
            char c = p[i - 1];
            if (c == '*') m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
            else if (j > 0) m[i][j] = m[i - 1][j - 1] && (c == '?' || Fold(c) == Fold(n[j - 1]));
        }
    return m[p.size()][n.size()];
}

// The extension rules: "x.*" and "x." also take a name without a dot that x matches.
bool Reference(const std::string& p, const std::string& n) {
    if (Naive(p, n)) return true;
    if (n.find('.') != std::string::npos) return false;
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, ".*") == 0) return Naive(p.substr(0, p.size() - 2), n);
    if (!p.empty() && p.back() == '.') return Naive(p.substr(0, p.size() - 1), n);
    return false;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 600) return 0;   // the reference is quadratic
    std::string all(reinterpret_cast<const char*>(data), size);
    std::size_t cut = all.find('\0');
    std::string pattern = all.substr(0, cut);
    std::string name = cut == std::string::npos ? std::string() : all.substr(cut + 1);
    name = name.substr(0, name.find('\0'));
    FUZZ_CHECK(WildMatch(pattern.c_str(), name.c_str()) == (Reference(pattern, name) ? 1 : 0));
    // Every name matches itself and "*"; letter case never matters.
    FUZZ_CHECK(WildMatch(name.c_str(), name.c_str()) == 1);
    FUZZ_CHECK(WildMatch("*", name.c_str()) == 1);
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    FUZZ_CHECK(WildMatch(pattern.c_str(), upper.c_str()) == WildMatch(pattern.c_str(), name.c_str()));
    return 0;
}
