// Fuzz target of CrunchFileName: the shortened path fits its columns, keeps what it promises, and
// nothing is written past the caller's buffer of FILENAME_BUF bytes.
//
// Input: one byte for the width, then the path.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cons32/textcells.h"
#include "filer/fileman.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 5000) return 0;
    const int max_len = 6 + data[0] % 250;
    std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    path = path.substr(0, path.find('\0'));

    std::vector<char>* out = new std::vector<char>((std::size_t)FILENAME_BUF);
    int n = CrunchFileName(out->data(), max_len, path.c_str());
    const std::string got(out->data());
    // The length counts display columns; the bytes stay within the buffer.
    FUZZ_CHECK(n == (int)TextColumns(got));
    FUZZ_CHECK(n <= max_len);
    FUZZ_CHECK(got.size() < (std::size_t)FILENAME_BUF);
    if ((int)TextColumns(path) <= max_len && path.size() < (std::size_t)FILENAME_BUF) {
        FUZZ_CHECK(got == path);
    } else {
        const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
        // Either the whole name ends the result, or the name was cut and ends in the arrow.
        const bool whole =
            got.size() >= name.size() && got.compare(got.size() - name.size(), name.size(), name) == 0;
        // A result of multi-byte characters may also end where the buffer's bytes run out.
        const bool buffer_full = got.size() + 4 >= (std::size_t)FILENAME_BUF;
        FUZZ_CHECK(whole || (n == max_len && got.back() == '\x1A') || buffer_full);
    }
    delete out;
    return 0;
}
