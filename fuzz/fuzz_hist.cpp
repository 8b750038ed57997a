// Fuzz target of hist_read: any record body leaves a sound list, and a list read back after
// hist_write is the list that was written.
//
// Input: one byte choosing the list's max_len and type, then the record body as on disk.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "common/hist.h"
#include "fuzz/fuzz_check.h"

namespace {

const int kMaxLens[] = {0, 1, 5, 40, 80, 255, HIST_MAX_LEN};

int MemFile(const void* data, std::size_t n) {
    int fd = memfd_create("fuzz_hist", MFD_CLOEXEC);
    if (fd < 0 || (n && write(fd, data, n) != (ssize_t)n) || lseek(fd, 0, SEEK_SET) != 0) std::abort();
    return fd;
}

struct Stream {
    CfgStream s;
    std::vector<char> buf;
    Stream(int fd, unsigned len) : buf(len) {
        s.hFile = fd;
        s.pBuf = buf.data();
        s.iMaxBufLen = len;
    }
};

std::vector<std::string> Texts(const HIST* h) {
    std::vector<std::string> out;
    for (int i = 0; i < HIST_MAX_ENTRIES; i++) out.push_back(h->entries[i]);
    return out;
}

void CheckSound(const HIST* h) {
    FUZZ_CHECK(h->type == HIST_TEXT || h->type == HIST_NOCASE);
    FUZZ_CHECK(h->next >= 0 && h->next <= HIST_MAX_ENTRIES);
    for (int i = 0; i < HIST_MAX_ENTRIES; i++)
        FUZZ_CHECK(std::strlen(h->entries[i]) <= (std::size_t)h->max_len);
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int max_len = kMaxLens[(data[0] & 0x7F) % 7];
    const int type = (data[0] & 0x80) ? HIST_NOCASE : HIST_TEXT;
    HIST* h = hist_create(max_len, type);
    FUZZ_CHECK(h != nullptr);
    hist_add(h, "before");
    const std::vector<std::string> before = Texts(h);
    const int before_next = h->next;

    int fd = MemFile(data + 1, size - 1);
    // A small work buffer makes records cross buffer refills.
    Stream in(fd, 1 + data[0] % 61);
    int rc = hist_read(&in.s, h);
    close(fd);
    CheckSound(h);
    if (rc != 0) {
        // A refused record leaves the list as it was.
        FUZZ_CHECK(Texts(h) == before);
        FUZZ_CHECK(h->next == before_next);
    } else {
        // Round trip: what is written reads back the same.
        int out = memfd_create("fuzz_hist_out", MFD_CLOEXEC);
        Stream w(out, 100);
        FUZZ_CHECK(hist_write(&w.s, HIST_TEXT, h) == 0);
        FUZZ_CHECK(cfg_flush(&w.s) == 0);
        FUZZ_CHECK(lseek(out, 0, SEEK_SET) == 0);
        Stream r(out, 100);
        int code = 0;
        FUZZ_CHECK(cfg_read_int(&r.s, &code) == 0 && code == HIST_TEXT);
        HIST* back = hist_create(max_len, HIST_TEXT);
        FUZZ_CHECK(hist_read(&r.s, back) == 0);
        FUZZ_CHECK(Texts(back) == Texts(h));
        FUZZ_CHECK(back->next == h->next && back->type == h->type);
        hist_free(back);
        close(out);
    }
    // Whatever was read, adding still keeps the list sound.
    hist_add(h, "after");
    hist_add(h, "AFTER");
    CheckSound(h);
    hist_free(h);
    return 0;
}
