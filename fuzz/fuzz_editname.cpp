// Fuzz target of the wildcard name transformation (EditName) and of its use on a typed target
// with a directory (TranslateFileName): no write past the buffers, and the plain cases hold.
//
// Input: one byte for the output size, then source and pattern separated by the first NUL.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "filer/fileman.h"
#include "fuzz/fuzz_check.h"
#include "platform/editname.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 2000) return 0;
    const std::size_t out_len = 1 + data[0];
    std::string all(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t cut = all.find('\0');
    std::string source = all.substr(0, cut);
    std::string pattern = cut == std::string::npos ? std::string() : all.substr(cut + 1);
    pattern = pattern.substr(0, pattern.find('\0'));

    // An exact-size heap buffer, so a write past its end is caught.
    std::vector<char>* out = new std::vector<char>(out_len, 'x');
    int rc = EditName(out->data(), out_len, source.c_str(), pattern.c_str());
    FUZZ_CHECK(rc == 0 || rc == ENAMETOOLONG);
    if (rc == 0) {
        std::size_t n = strnlen(out->data(), out_len);
        FUZZ_CHECK(n < out_len);
        // A pattern without wildcards is the result; "*" gives the source.
        if (pattern.find_first_of("?*") == std::string::npos) FUZZ_CHECK(std::string(out->data()) == pattern);
        FUZZ_CHECK(n <= pattern.size() + source.size());
    }
    delete out;
    rc = EditName(nullptr, 0, source.c_str(), pattern.c_str());
    FUZZ_CHECK(rc == ENAMETOOLONG);
    std::vector<char> big(source.size() + pattern.size() + 1);
    FUZZ_CHECK(EditName(big.data(), big.size(), source.c_str(), "*") == 0);
    FUZZ_CHECK(std::string(big.data()) == source);

    // The typed target with its directory, edited in its FILENAME_BUF buffer.
    if (pattern.size() < (std::size_t)FILENAME_BUF) {
        std::vector<char> target(FILENAME_BUF, 'y');
        std::memcpy(target.data(), pattern.c_str(), pattern.size() + 1);
        const std::string before(target.data());
        rc = TranslateFileName(target.data(), source.c_str());
        FUZZ_CHECK(rc == 0 || rc == ENAMETOOLONG);
        FUZZ_CHECK(strnlen(target.data(), FILENAME_BUF) < (std::size_t)FILENAME_BUF);
        const std::size_t dir_len = before.rfind('/') == std::string::npos ? 0 : before.rfind('/') + 1;
        if (rc != 0) FUZZ_CHECK(std::string(target.data()) == before);
        else FUZZ_CHECK(std::string(target.data()).compare(0, dir_len, before, 0, dir_len) == 0);
    }
    return 0;
}
