// Piped input (and files without a size) read whole into the one block of the view, in pieces
// that a reader of input as it arrives can reuse: the mapping that holds the data, one read, the
// look for ESC, and the block made from what came.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/signals.h"
#include "cons32/yassert.h"
#include "lister/blockcount.h"
#include "lister/pipespill.h"

#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

namespace {

constexpr std::int64_t STDIN_CHUNK = 8192;           // block size steps of standard input
constexpr std::int64_t STDIN_CACHE_STEP = 4096;      // bytes per line-start cache entry of standard input
constexpr std::int64_t STDIN_READ_MAX = 16 << 20;    // largest single read of standard input
constexpr std::int64_t STDIN_POPULATE = 8 << 20;     // bytes of standard input's mapping made ready at once
constexpr std::int64_t STDIN_KEY_CHECK = 64 << 20;   // bytes of a steady flow between looks for ESC

// Standard input's data lives in a private mapping of its own instead of the allocator: it
// grows in place (mremap moves page tables, never bytes) and asks for large pages, so reading
// hundreds of megabytes costs about what copying them does. `mapped` is the mapping's size.
constexpr std::int64_t STDIN_MAP_FIRST = 1 << 20;

// True when standard input has data or its end within ms milliseconds.
bool StdinReady(int fd, int ms) {
    struct pollfd p = {fd, POLLIN, 0};
    int n = poll(&p, 1, ms);
    return n != 0 || (n < 0 && errno != EINTR);   // a failing poll lets read() report it
}

unsigned char* MapGrow(unsigned char* old, std::int64_t old_size, std::int64_t size) {
    void* p = old ? mremap(old, (size_t)old_size, (size_t)size, MREMAP_MAYMOVE)
                  : mmap(nullptr, (size_t)size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // (No MADV_HUGEPAGE: with defrag on madvise each fault may compact memory first, many times slower.)
    return (unsigned char*)p;
}

// The data of the one block, in its mapping, and how far it has been filled.
struct StdinBuffer {
    VIEW_INFO* fi;
    BLK_BUFFER* bb;
    std::int64_t capacity = 0;    // bytes the data may take (the slack stays inside the mapping)
    std::int64_t populated = 0;   // bytes of the mapping made ready for writing
    std::int64_t next_key_check = STDIN_KEY_CHECK;

    // Moves the block's data into a mapping of its own.
    void Map() {
        if (bb->mapped == 0) {
            unsigned char* data = MapGrow(nullptr, 0, STDIN_MAP_FIRST);
            YASSERT(data != NULL);
            YEW_FREE(bb->data);
            bb->data = data;
            bb->mapped = STDIN_MAP_FIRST;
        }
        capacity = bb->mapped - BLK_SLACK;
    }

    // Stopping keeps what has come so far: a writer that never ends (tail -f) would otherwise
    // hold the viewer for ever. The reader is asked only while the pipe is idle, and now and then
    // during a steady flow, so typed-ahead keys survive. True when the user stopped.
    bool AskToStop() {
        VIEW_FILE& f = fi->file;
        if (f.reader == nullptr) return false;
        bool ask = false;
        if (f.l_len >= next_key_check) {
            next_key_check = f.l_len + STDIN_KEY_CHECK;
            ask = true;
        }
        bool stop = f.reader->Piped(f.l_len, ask);
        while (!stop && !StdinReady(f.fh, 100)) stop = f.reader->Piped(f.l_len, true);
        return stop;
    }

    // Always room for at least one chunk, so that a pipe that delivers less than asked can never
    // overrun the data. False when out of memory (the data is cut to leave that room).
    bool MakeRoom() {
        if (capacity - fi->file.l_len >= STDIN_CHUNK) return true;
        const std::int64_t grown = bb->mapped * 2;
        unsigned char* data = MapGrow(bb->data, bb->mapped, grown);
        if (data == NULL) {
            fi->file.l_len = std::min(fi->file.l_len, capacity - STDIN_CHUNK);
            return false;
        }
        bb->data = data;
        bb->mapped = grown;
        capacity = grown - BLK_SLACK;
        return true;
    }

    // Pages are made ready a few megabytes ahead of the reads, in one call each time: a fault per
    // page as read() first writes it costs more than the copy itself.
    void Populate(std::int64_t room) {
        if (populated >= fi->file.l_len + room) return;
        const std::int64_t page = sysconf(_SC_PAGESIZE);
        const std::int64_t from = std::max(populated, fi->file.l_len / page * page);
        const std::int64_t to = std::min(bb->mapped, from + STDIN_POPULATE);
        if (to > from) (void)madvise(bb->data + from, (size_t)(to - from), MADV_POPULATE_WRITE);
        populated = to;
    }

    // One read as large as the room allows (capped): the bytes read, 0 at the end, -1 on an
    // error or a signal (errno tells which).
    ssize_t ReadSome() {
        const std::int64_t room = std::min(capacity - fi->file.l_len, STDIN_READ_MAX);
        Populate(room);
        const ssize_t got = read(fi->file.fh, bb->data + fi->file.l_len, (size_t)room);
        if (got > 0) fi->file.l_len += got;
        return got;
    }
};

// Standard input is one block of any size: a cache as small as a file block's would make every
// line lookup rescan l_len / cache_max bytes, and a search over all lines quadratic.
void WidenCache(BLK_BUFFER* bb, std::int64_t blk_size) {
    const std::int64_t want = blk_size / STDIN_CACHE_STEP;
    if (want > bb->cache_max) {
        // A denser cache only speeds lookups up: without memory the old one serves.
        auto* lines = (std::int64_t*)YEW_REALLOC(bb->l_cache_line, sizeof(std::int64_t) * (size_t)want);
        if (lines != NULL) bb->l_cache_line = lines;
        auto* pos =
            lines ? (std::int64_t*)YEW_REALLOC(bb->cache_pos, sizeof(std::int64_t) * (size_t)want) : nullptr;
        if (pos != NULL) {
            bb->cache_pos = pos;
            bb->cache_max = (int)want;
        }
    }
    bb->cache_step = (blk_size + bb->cache_max - 1) / bb->cache_max;
}

// Makes the one block of what came: it grows in whole chunks and always keeps one more than the
// data needs (the last read left at least one chunk of room, so the data holds blk_size bytes).
void MakeBlock(StdinBuffer* in) {
    VIEW_FILE& f = in->fi->file;
    f.blk_size = (f.l_len / STDIN_CHUNK + 1) * STDIN_CHUNK;
    YASSERT(in->capacity >= f.blk_size);
    f.n_file_blks = 1;
    f.file_blks[0].valid = 0;
    WidenCache(in->bb, f.blk_size);
    in->bb->blk_num = 0;
    in->bb->datalen = f.l_len;
    in->bb->ext = 0;
    if (f.l_len == 0) f.l_n_lines = 0;
}

}   // namespace

int ReadStdin(VIEW_INFO* fi, const char** cut_out, const unsigned char* head, std::int64_t head_len) {
    YASSERT(fi->file.file_buffer->n_blk_buffers == 1);
    StdinBuffer in{fi, &fi->file.file_buffer->blk_buffers[0]};
    in.Map();
    WidenPipe(fi->file.fh);
    fi->file.l_len = 0;
    // Bytes read before (to see what kind of input it is) come first.
    YASSERT(head_len >= 0 && head_len <= in.capacity - STDIN_CHUNK);
    if (head_len > 0) std::memcpy(in.bb->data, head, (size_t)head_len);
    fi->file.l_len = head_len;
    const char* cut = nullptr;   // why reading stopped before the end of the input
    for (;;) {
        SigQuitPoint();   // a hang-up or SIGTERM ends the program now, not after the input
        if (in.AskToStop()) {
            cut = "stopped";
            break;
        }
        if (!in.MakeRoom()) {
            cut = "out of memory";   // view what fits
            break;
        }
        const ssize_t got = in.ReadSome();
        if (got < 0 && errno == EINTR) continue;
        if (got == 0) break;
        if (got < 0) {
            trace_printf("manip: reading standard input failed: %s\n", std::strerror(errno));
            // A file without a size that refuses to be read (/proc/self/mem) shows as it did
            // before it was read: empty.
            if (fi->file.fh != STDIN_FILENO && fi->file.l_len == 0) break;
            return VIEW_ABORT;
        }
    }
    SigQuitPoint();   // the writer may have ended with the same hang-up
    MakeBlock(&in);
    if (cut_out) *cut_out = cut;
    return 0;
}
