// Full-path normalisation for POSIX paths, without resolving links.
#include "platform/fullpath.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// "a/b/c.txt" gives 4, "name" gives 0 and "/x" gives 1.
std::size_t PathNameStart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? std::size_t(slash - path) + 1 : 0;
}

int FullPath(char* out, std::size_t outLen, const char* path) {
    std::string whole;
    if (path[0] != '/') {
        char cwd[4096];
        // A current directory longer than the 4096-byte buffer fails with 1.
        if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
        whole = cwd;
        whole += '/';
    }
    whole += path;
    std::vector<std::string> parts;
    std::size_t i = 0;
    // "/a/./b/../c//" splits into a, ., b, .., c and empty parts, and folds to "/a/c". A ".." at
    // the root is dropped, so "/.." gives "/".
    while (i < whole.size()) {
        std::size_t j = whole.find('/', i);
        if (j == std::string::npos) j = whole.size();
        std::string part = whole.substr(i, j - i);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    std::string result;
    for (const std::string& p : parts) {
        result += '/';
        result += p;
    }
    if (result.empty()) result = "/";
    // The terminator needs room too, so a result of 4 characters needs an outLen of 5.
    if (result.size() + 1 > outLen) return 1;
    std::memcpy(out, result.c_str(), result.size() + 1);
    return 0;
}
