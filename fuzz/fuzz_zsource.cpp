// Fuzz target of the compressed source: any data in any of the four formats ends its first pass
// without a crash or a hang, and every read afterwards gives back exactly the bytes the first
// pass gave, also through restart points and the temporary file.
//
// Input: one byte choosing the format (0 gzip, 1 xz, 2 zstd, 3 bzip2; its magic number is put in
// front of the rest), then the compressed data after the magic number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "fuzz/fuzz_check.h"
#include "lister/zsource.h"

namespace {

constexpr std::size_t OUT_MAX = 1 << 20;   // a small input may stand for much more: stop there

struct Collect final : ZScanSink {
    std::string got;
    bool Data(unsigned char* p, std::size_t n) override {
        got.append((const char*)p, n);
        return got.size() < OUT_MAX;
    }
    bool Progress(std::int64_t done, std::int64_t total) override {
        FUZZ_CHECK(done >= 0 && done <= total);
        return true;
    }
};

const std::string kMagic[] = {
    std::string("\x1F\x8B\x08", 3),
    std::string("\xFD"
                "7zXZ\0",
                6),
    std::string("\x28\xB5\x2F\xFD", 4),
    std::string("BZh", 3),
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Short segments and restart points, so that a small input has several.
    ZSource::SetLimitsForTest(8192, 4096, nullptr);
    const std::string file = kMagic[data[0] % 4] + std::string((const char*)data + 1, size - 1);
    int fd = memfd_create("fuzz_zsource", MFD_CLOEXEC);
    if (fd < 0 || write(fd, file.data(), file.size()) != (ssize_t)file.size()) std::abort();
    {
        auto z = ZSource::Open(fd, (std::int64_t)file.size());
        if (z) {
            Collect sink;
            const ZSource::ScanResult r = z->Scan(&sink);
            FUZZ_CHECK(z->Size() == (std::int64_t)sink.got.size());
            FUZZ_CHECK((r == ZSource::SCAN_CUT) == (z->Problem() != nullptr));
            const std::int64_t n = z->Size();
            std::string back((size_t)n + 16, '\0');
            // Backwards in small pieces (each from a restart point), then all at once.
            for (std::int64_t off = n / 1000 * 1000; off >= 0; off -= 1000) {
                const std::int64_t k = z->Read(off, back.data(), 1000);
                FUZZ_CHECK(k == std::min<std::int64_t>(1000, n - off));
                FUZZ_CHECK(std::memcmp(back.data(), sink.got.data() + off, (size_t)k) == 0);
            }
            FUZZ_CHECK(z->Read(0, back.data(), n + 16) == n);
            FUZZ_CHECK(std::memcmp(back.data(), sink.got.data(), (size_t)n) == 0);
        }
    }
    close(fd);
    return 0;
}
