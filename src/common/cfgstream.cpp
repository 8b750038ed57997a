// Configuration record stream: buffered reader and writer over an open file, 32-bit little-endian records.
#include "common/cfgstream.h"
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include "common/trace.h"
#include "cons32/yassert.h"

// The stream's checks report under the common services' module name, wherever they are compiled.
#define HELPER_ASSERT(expr, text) ((expr) ? (void)0 : YAssertFailed(text, "helper", __LINE__))

namespace {

// One read of up to n bytes; -1 on failure.
long ReadOnce(int hFile, char* buf, unsigned n) {
    // Retries only reads cut short by a signal; a return of 0 means end of file and, like -1, is
    // passed through.
    for (;;) {
        ssize_t got = ::read(hFile, buf, n);
        if (got >= 0 || errno != EINTR) return long(got);
    }
}

// Writes all n bytes unless the file refuses; returns how many were transferred.
unsigned WriteAll(int hFile, const char* buf, unsigned n) {
    // A write may move fewer bytes than asked, so this loops until all n are out; a return of 0
    // stops it so a file that takes nothing cannot spin forever.
    unsigned done = 0;
    while (done < n) {
        ssize_t put = ::write(hFile, buf + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += unsigned(put);
    }
    return done;
}

}   // namespace

int cfg_read(int hFile, void* dest, unsigned n, char* buf, unsigned* uBufLen, unsigned* uBufPos,
             unsigned iMaxBufLen) {
    char* out = static_cast<char*>(dest);
    while (n > 0) {
        // The buffer is refilled only once every buffered byte has been handed out, and a single
        // read may return fewer than iMaxBufLen bytes.
        if (*uBufPos >= *uBufLen) {
            *uBufPos = 0;
            long got = ReadOnce(hFile, buf, iMaxBufLen);
            // End of file and a failed read both end with 1; uBufLen is zeroed so the next call
            // reads afresh, and any bytes already copied to dest stay there.
            if (got <= 0) {
                *uBufLen = 0;
                trace_printf("EOF reading data\n");
                return 1;
            }
            *uBufLen = unsigned(got);
            trace_printf("Read %d bytes\n", int(got));
        }
        HELPER_ASSERT(*uBufLen > 0, "uBufLen > 0");
        // Takes the lesser of what is buffered and what is still wanted: with 100 buffered,
        // position 90 and n = 30, 10 bytes come from here and 20 from the next refill.
        unsigned take = *uBufLen - *uBufPos;
        if (take > n) take = n;
        std::memcpy(out, buf + *uBufPos, take);
        *uBufPos += take;
        out += take;
        n -= take;
    }
    return 0;
}

int cfg_write(int hFile, const void* src, unsigned n, char* buf, unsigned* uBufLen, unsigned iMaxBufLen) {
    HELPER_ASSERT(*uBufLen <= iMaxBufLen, "uBufLen <= iMaxBufLen");
    // A null src is the flush request: it writes only the bytes waiting, and zeroes the count
    // first, so the buffer is empty afterwards whether or not the write succeeds.
    if (!src) {
        if (*uBufLen == 0) return 0;
        unsigned waiting = *uBufLen;
        *uBufLen = 0;
        trace_printf("Flushing remaining %u bytes to disk\n", waiting);
        return WriteAll(hFile, buf, waiting) == waiting ? 0 : 1;
    }

    // A buffer of no size could never fill up: the loop below would not end.
    HELPER_ASSERT(n == 0 || iMaxBufLen > 0, "iMaxBufLen > 0");
    const char* in = static_cast<const char*>(src);
    while (n > 0) {
        // Fills the room left: with iMaxBufLen 8, 6 used and n = 5, 2 bytes fill and write the
        // buffer, then 3 start it again.
        unsigned take = iMaxBufLen - *uBufLen;
        if (take > n) take = n;
        std::memcpy(buf + *uBufLen, in, take);
        *uBufLen += take;
        in += take;
        n -= take;
        // Only a full buffer goes to the file here; a partly filled one waits for the next write
        // or cfg_flush.
        if (*uBufLen == iMaxBufLen) {
            trace_printf("Writing %u bytes to disk\n", iMaxBufLen);
            *uBufLen = 0;
            unsigned written = WriteAll(hFile, buf, iMaxBufLen);
            if (written != iMaxBufLen) {
                trace_printf("Error writing %u bytes (%u written)\n", iMaxBufLen, written);
                return 1;
            }
        }
    }
    return 0;
}

// The record's counts are passed by address, so consecutive calls continue one stream.
int cfg_read(CfgStream* s, void* dest, unsigned n) {
    return cfg_read(s->hFile, dest, n, s->pBuf, &s->uBufLen, &s->uBufPos, s->iMaxBufLen);
}

int cfg_write(CfgStream* s, const void* src, unsigned n) {
    return cfg_write(s->hFile, src, n, s->pBuf, &s->uBufLen, s->iMaxBufLen);
}

int cfg_read_int(CfgStream* s, int* value) {
    unsigned char b[4];
    // Byte 0 is the lowest: bytes 01 02 00 00 give 513.
    if (cfg_read(s, b, 4) != 0) return 1;
    *value = int(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                 std::uint32_t(b[3]) << 24);
    return 0;
}

int cfg_write_int(CfgStream* s, int value) {
    // Converting to unsigned makes the shifts defined for negative values: -1 is stored as four
    // 0xFF bytes.
    std::uint32_t v = std::uint32_t(value);
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    return cfg_write(s, b, 4);
}

int cfg_flush(CfgStream* s) { return cfg_write(s, nullptr, 0); }
