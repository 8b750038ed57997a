// The live view: piped input shown as it arrives, files that grow, shrink or are replaced, and
// follow mode. The callbacks of the program's wait take bytes in and ask for a look; LiveUpdate,
// called by the view loop, applies what came and draws.
#include "lister/liveview.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/trace.h"
#include "common/yewalloc.h"
#include "cons32/console_keys.h"
#include "cons32/eventwait.h"
#include "cons32/signals.h"
#include "common/lineinput.h"
#include "lister/manip.h"
#include "lister/pipecount.h"
#include "lister/pipespill.h"
#include "lister/viewcmds.h"
#include "lister/viewstatus.h"
#include "lister/writefcn.h"
#include "lister/zsource.h"

struct LiveState {
    // Piped input.
    EvHandle watch = 0;          // the watch on the input; 0 while paused or after its end
    bool ended = false;          // the input ended, failed or could not be held any more
    bool end_told = false;       // ... and the view has taken that in
    const char* cut = nullptr;   // why it ended before its end, or null
    int spin = 0;                // turn of the reading spinner
    // Follow mode.
    bool follow = false;      // the view follows the end
    bool suspended = false;   // ... but the user moved up: End or `t` resumes
    bool jump = false;        // go to the end at the next update
    int ino_fd = -1;          // inotify on the followed file, -1 without
    int ino_wd = -1;
    EvHandle ino_watch = 0;
    EvHandle timer = 0;   // the look at the file's size and name every FOLLOW_POLL
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int64_t PIPE_READ = 1 << 20;     // largest single read of piped input
constexpr std::int64_t PULL_BYTES = 32 << 20;   // bytes one look at the input takes at most
constexpr auto PULL_TIME = std::chrono::milliseconds(30);
constexpr auto FIRST_SCREEN = std::chrono::milliseconds(30);   // the first screen waits no longer
constexpr auto FOLLOW_POLL = std::chrono::milliseconds(250);
constexpr std::size_t DETECT_BYTES = 16;   // enough to tell a compressed stream
constexpr std::int64_t HEAD_MAX = 64 << 10;

NewLinesHook new_lines_hook = nullptr;

bool Following(const LiveState* s) { return s != nullptr && s->follow && !s->suspended; }

int Buffers(const VIEW_INFO* fi) { return fi->port.quick_mode ? BLK_BUFFERS_QUICK : BLK_BUFFERS_VIEW; }

LiveState* StateOf(VIEW_INFO* fi) {
    if (fi->file.live == nullptr) fi->file.live = new LiveState;
    return fi->file.live;
}

void StopWatch(EvHandle* h) {
    EvCancel(*h);
    *h = 0;
}

// ---- Piped input

// Where reading pauses: PIPE_AHEAD past the start of the furthest block the view has read.
std::int64_t AheadLimit(const VIEW_FILE& f) {
    return std::max<std::int64_t>(f.l_reach - f.blk_size, 0) + PIPE_AHEAD;
}

// Takes in what the input has ready, within a budget, up to PIPE_AHEAD beyond the view's reach
// (without limit while following). True when bytes came or the input ended.
bool PullPipe(VIEW_INFO* fi) {
    VIEW_FILE& f = fi->file;
    LiveState* s = f.live;
    if (s == nullptr || f.pipe == nullptr || s->ended) return false;
    const auto start = Clock::now();
    std::int64_t got = 0;
    bool changed = false;
    for (;;) {
        if (!Following(s) && f.pipe->Size() >= AheadLimit(f)) {
            StopWatch(&s->watch);   // paused until the view needs more
            changed = true;         // (the spinner gives way to the banner)
            break;
        }
        struct pollfd p = {f.fh, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        const std::int64_t r = f.pipe->ReadFrom(f.fh, PIPE_READ);
        if (r == PipeStore::FAILED && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) {
            s->ended = true;
            if (r == PipeStore::FULL) s->cut = f.pipe->Problem();
            else if (r == PipeStore::FAILED) s->cut = std::strerror(errno);
            StopWatch(&s->watch);
            changed = true;
            break;
        }
        got += r;
        changed = true;
        if (got >= PULL_BYTES || Clock::now() - start >= PULL_TIME) break;
    }
    return changed;
}

// Reading goes on (again) when the input is open and the view may need more.
void ResumePipe(VIEW_INFO* fi) {
    VIEW_FILE& f = fi->file;
    LiveState* s = f.live;
    if (s == nullptr || f.pipe == nullptr || s->ended || s->watch != 0) return;
    if (!Following(s) && f.pipe->Size() >= AheadLimit(f)) return;
    s->watch = EvWatch(f.fh, POLLIN, [fi](short) { return PullPipe(fi); });
}

// Lines in n bytes, counting up to `enough`.
int CountLines(const unsigned char* p, std::int64_t n, int enough) {
    int lines = 0;
    for (const unsigned char* end = p + n;
         lines < enough && (p = (const unsigned char*)std::memchr(p, '\n', end - p)); p++)
        lines++;
    return lines;
}

// ---- Files

// Reads the data again from its start at len bytes: the old lines are gone, and every place
// that pointed into them.
int Restart(VIEW_INFO* fi, std::int64_t len) {
    FreeBlocks(fi);
    fi->file.l_len = len;
    fi->file.l_n_lines = len == 0 ? 0 : -1;
    fi->file.l_reach = 0;
    if (AllocBlocks(fi, Buffers(fi)) != 0) return VIEW_ABORT;
    ForgetPlaces(fi);
    if (new_lines_hook) new_lines_hook(fi, 0, -1, true);
    return 0;
}

// A file whose size can be looked at: not piped, not compressed, not read whole.
bool SizedFile(const VIEW_INFO* fi) {
    const VIEW_FILE& f = fi->file;
    return f.fh >= 0 && f.pipe == nullptr && f.zview == nullptr && !HeldWhole(f) && !fi->port.quick_mode;
}

void ArmFileWatch(VIEW_INFO* fi);

// The followed name now names another file (rotated): that one is opened. True when it was.
bool Reopen(VIEW_INFO* fi) {
    VIEW_FILE& f = fi->file;
    struct stat now, ours;
    if (stat(f.name, &now) != 0 || fstat(f.fh, &ours) != 0) return false;
    if (now.st_dev == ours.st_dev && now.st_ino == ours.st_ino) return false;
    const int fd = open(f.name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;   // not readable (yet): the old file goes on being shown
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    close(f.fh);
    f.fh = fd;
    if (f.live != nullptr && f.live->ino_fd >= 0) ArmFileWatch(fi);
    return true;
}

// What the file is now: *grown when it is longer, *restarted (with the message to show) when
// it was truncated, replaced (by_name) or changed. 0 or VIEW_ABORT.
int LookAtFile(VIEW_INFO* fi, bool by_name, bool* grown, const char** restarted) {
    VIEW_FILE& f = fi->file;
    *grown = false;
    *restarted = nullptr;
    if (!SizedFile(fi)) return 0;
    const bool replaced = by_name && Reopen(fi);
    struct stat st;
    if (fstat(f.fh, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (replaced || st.st_size < f.l_len) {
        *restarted = replaced ? "File replaced: the new file is shown from its start"
                              : "File truncated: read again from its start";
        localtime_r(&st.st_mtime, &f.file_time);
        return Restart(fi, st.st_size);
    }
    // (A size that is only a hint, as in /sys, says more than there is: a byte at the old end
    // must be there.)
    unsigned char byte;
    if (st.st_size > f.l_len && pread(f.fh, &byte, 1, (off_t)f.l_len) == 1) {
        localtime_r(&st.st_mtime, &f.file_time);
        // Without room for a larger table the old length stays.
        if (GrowData(fi, st.st_size, Buffers(fi)) != 0) return f.file_blks ? 0 : VIEW_ABORT;
        *grown = true;
    }
    return 0;
}

void DrainInotify(int fd) {
    alignas(inotify_event) char buf[4096];
    while (read(fd, buf, sizeof buf) > 0) {}
}

// The timer of follow mode: a look at the file's size and name (where inotify is missing it is
// the only way to see changes; with it, it sees a rotation).
void ArmTimer(VIEW_INFO* fi) {
    LiveState* s = fi->file.live;
    s->timer = EvTimer(FOLLOW_POLL, [fi] {
        LiveState* st = fi->file.live;
        st->timer = 0;
        ArmTimer(fi);
        // A message that has had its time gives way to the bottom line that says it follows.
        if (fi->port.msg_expiry != 0 && ViewNow() >= fi->port.msg_expiry) return true;
        struct stat now, ours;
        if (fstat(fi->file.fh, &ours) != 0) return false;
        if (ours.st_size != fi->file.l_len) return true;
        return stat(fi->file.name, &now) == 0 && (now.st_ino != ours.st_ino || now.st_dev != ours.st_dev);
    });
}

// inotify on the open file (again, after a reopen).
void ArmFileWatch(VIEW_INFO* fi) {
    LiveState* s = fi->file.live;
    if (s->ino_fd < 0) s->ino_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (s->ino_fd < 0) return;
    if (s->ino_wd >= 0) inotify_rm_watch(s->ino_fd, s->ino_wd);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fi->file.fh);
    s->ino_wd = inotify_add_watch(s->ino_fd, path,
                                  IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF);
    if (s->ino_wd < 0) {
        trace_printf("live: no inotify watch on %s: %s\n", fi->file.name, std::strerror(errno));
        return;
    }
    if (s->ino_watch == 0) {
        const int fd = s->ino_fd;
        s->ino_watch = EvWatch(fd, POLLIN, [fd](short) {
            DrainInotify(fd);
            return true;
        });
    }
}

void StopFileWatch(LiveState* s) {
    StopWatch(&s->ino_watch);
    StopWatch(&s->timer);
    if (s->ino_fd >= 0) close(s->ino_fd);
    s->ino_fd = s->ino_wd = -1;
}

// ---- Drawing

// The view goes to the last screenful (the last byte rows in the byte layouts).
void ToEnd(VIEW_INFO* fi) {
    if (fi->file.l_len <= 0) return;
    if (fi->port.mode == MODE_HEX) {
        const std::int64_t n = fi->port.hex_num;
        const std::int64_t pos = fi->file.l_len - n * (fi->port.Disp_Height - 1);
        fi->port.l_hex_pos = std::max<std::int64_t>(pos / n * n, 0);
    } else {
        fi->port.l_top_start = LINE_PAST_END;
        ClampTop(fi);
    }
}

// Indexes the data to its end without the reading notice. 0 or VIEW_ABORT.
int CountSilently(VIEW_INFO* fi) {
    if (fi->file.l_len <= 0) return 0;
    BLK_BUFFER* bb = nullptr;
    const int rc = FindBlk(fi, LINE_PAST_END, -1, 1, &bb);
    return rc == VIEW_ABORT ? rc : 0;
}

void Tell(VIEW_INFO* fi, std::int64_t first, std::int64_t last) {
    if (new_lines_hook) new_lines_hook(fi, first, last, false);
}

}   // namespace

void LiveSetNewLinesHook(NewLinesHook hook) { new_lines_hook = hook; }

bool LiveFollowing(const VIEW_INFO* fi) { return Following(fi->file.live); }

const char* LiveBanner(const VIEW_INFO* fi) {
    const LiveState* s = fi->file.live;
    if (s == nullptr) return nullptr;
    static char text[64];
    if (Following(s)) {
        std::snprintf(text, sizeof text, "* Following * (t stops)");
        return text;
    }
    if (s->follow && s->suspended) return "* Following paused * (End or t resumes)";
    if (fi->file.pipe != nullptr && !s->ended && s->watch != 0) {
        static const char spin[] = "/-\\|";
        std::snprintf(text, sizeof text, "* Reading from STDIN * (%c)", spin[s->spin & 3]);
        return text;
    }
    return nullptr;
}

namespace {

// "Read N characters." at the end of the input, with what cut it short.
void TellRead(VIEW_INFO* fi, std::int64_t len, const char* cut) {
    if (cut) ShowMessageF(fi, "Read %lld characters (%s).", (long long)len, cut);
    else ShowMessageF(fi, "Read %lld characters.", (long long)len);
}

// The first bytes of the input, with the spinner until they come: head[0, *got), *ended when the
// input ended (*err its errno). LIVE_LEFT when ESC left before any came, else 0.
int ReadHead(VIEW_INFO* fi, unsigned char* head, std::int64_t* got, bool* ended, int* err,
             Clock::time_point* first) {
    VIEW_FILE& f = fi->file;
    *first = Clock::now();
    while (!*ended && *got < (std::int64_t)DETECT_BYTES) {
        SigQuitPoint();
        struct pollfd p = {f.fh, POLLIN, 0};
        const int wait =
            *got == 0 ? 100
                      : int(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       *first + FIRST_SCREEN - Clock::now())
                                                       .count()));
        if (*got > 0 && wait == 0) break;
        if (poll(&p, 1, wait) <= 0) {
            if (*got == 0 && f.reader != nullptr && f.reader->Piped(0, true)) return LIVE_LEFT;
            continue;
        }
        const ssize_t r = read(f.fh, head + *got, (size_t)(HEAD_MAX - *got));
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) {
            *ended = true;
            *err = r < 0 ? errno : 0;
            break;
        }
        if (*got == 0) *first = Clock::now();
        *got += r;
    }
    return 0;
}

// Reads on until a screenful has come (and the rest of that read), or FIRST_SCREEN has passed
// since the first bytes, or the input ended.
void FillFirstScreen(VIEW_INFO* fi, PipeStore* store, const unsigned char* head, std::int64_t got,
                     Clock::time_point first) {
    VIEW_FILE& f = fi->file;
    LiveState* s = f.live;
    int lines = CountLines(head, got, fi->port.Disp_Height);
    std::int64_t after_screen = 0;
    while (!s->ended && got > 0 && store->Size() < PIPE_AHEAD) {
        const auto left = first + FIRST_SCREEN - Clock::now();
        if (lines >= fi->port.Disp_Height && after_screen > 0) break;
        const int wait = lines >= fi->port.Disp_Height
                             ? 0
                             : int(std::max<long long>(
                                   0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
        struct pollfd p = {f.fh, POLLIN, 0};
        if (poll(&p, 1, wait) <= 0) break;
        const std::int64_t before = store->Size();
        const std::int64_t r = store->ReadFrom(f.fh, PIPE_READ);
        if (r == PipeStore::FAILED && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) {
            s->ended = true;
            if (r == PipeStore::FULL) s->cut = store->Problem();
            else if (r == PipeStore::FAILED) s->cut = std::strerror(errno);
            break;
        }
        if (lines >= fi->port.Disp_Height) after_screen += r;
        else if (before < PIPE_MEM_LIMIT) {
            const std::int64_t n = std::min(r, PIPE_MEM_LIMIT - before);
            auto buf = std::make_unique<unsigned char[]>((size_t)n);
            if (store->Read(before, buf.get(), n)) lines += CountLines(buf.get(), n, fi->port.Disp_Height);
        }
    }
}

}   // namespace

int LiveStartPipe(VIEW_INFO* fi) {
    VIEW_FILE& f = fi->file;
    WidenPipe(f.fh);
    unsigned char head[HEAD_MAX];
    std::int64_t got = 0;
    bool ended = false;
    int err = 0;
    Clock::time_point first;
    if (ReadHead(fi, head, &got, &ended, &err, &first) == LIVE_LEFT) return LIVE_LEFT;
    // Compressed input, or no store for the data: read whole (then viewed as its text).
    const bool packed =
        got > 0 && ZDetect(head, (std::size_t)std::min<std::int64_t>(got, DETECT_BYTES)) != ZFormat::NONE;
    auto store = packed ? nullptr : std::make_unique<PipeStore>();
    if (store == nullptr || !store->Valid()) {
        const char* cut = nullptr;
        if (ReadStdin(fi, &cut, head, got) != 0) return VIEW_ABORT;
        TellRead(fi, f.l_len, cut);
        return 0;
    }
    CountAsItArrives(fi, store.get());
    if (got > 0) (void)store->Append(head, got);
    f.pipe = store.release();
    LiveState* s = StateOf(fi);
    s->ended = ended;
    if (err != 0) s->cut = std::strerror(err);
    FillFirstScreen(fi, f.pipe, head, got, first);
    const std::int64_t len = f.pipe->Size();
    f.l_len = 0;
    f.l_n_lines = 0;
    if (len > 0 && GrowData(fi, len, Buffers(fi)) != 0) return VIEW_ABORT;
    if (CountSilently(fi) == VIEW_ABORT) return VIEW_ABORT;   // the line count
    f.l_reach = 0;
    s->end_told = s->ended;
    if (!s->ended) {
        ResumePipe(fi);
        WriteBanner(fi);
    } else {
        TellRead(fi, len, s->cut);
    }
    return 0;
}

int LiveUpdate(VIEW_INFO* fi) {
    VIEW_FILE& f = fi->file;
    LiveState* s = f.live;
    if (s == nullptr) return 0;
    const std::int64_t old_lines = f.l_n_lines;
    bool grown = false;
    const char* restarted = nullptr;
    if (f.pipe != nullptr) {
        PullPipe(fi);
        if (f.pipe->Size() > f.l_len) {
            if (GrowData(fi, f.pipe->Size(), Buffers(fi)) != 0) return f.file_blks ? 0 : VIEW_ABORT;
            grown = true;
            s->spin++;
        }
    } else if (s->follow) {
        if (int rc = LookAtFile(fi, true, &grown, &restarted)) return rc;
    }
    const bool just_ended = f.pipe != nullptr && s->ended && !s->end_told;
    if (just_ended) s->end_told = true;
    if (!grown && !restarted && !s->jump && !just_ended) {
        ResumePipe(fi);
        if (fi->port.msg_expiry == 0) WriteBanner(fi);   // reading paused or resumed
        return 0;
    }
    // The line count grows on the top line: the new lines are counted now.
    if (f.l_len > 0 && fi->port.mode == MODE_TEXT) {
        // (Counting reads the last block: that is not where the view looks.)
        // Piped input comes in bounded steps, counted without the notice (which would take the
        // keys typed meanwhile); a followed file may have grown by any amount.
        const std::int64_t reach = f.l_reach;
        int rc = f.pipe != nullptr ? CountSilently(fi) : ScanAhead(fi, LINE_PAST_END, -1);
        f.l_reach = reach;
        if (rc == VIEW_STOPPED) {
            s->suspended = s->follow;
            StoppedScan(fi);
        } else if (rc != 0) {
            return rc;
        }
    }
    if (Following(s) || s->jump) ToEnd(fi);
    s->jump = false;
    WriteTopLine(fi);
    if (int rc = Redraw(fi)) return rc;
    if (restarted) ShowMessage(fi, restarted);
    else if (just_ended && fi->port.msg_expiry == 0)
        ShowMessageF(fi, "Read %lld characters%s%s%s.", (long long)f.l_len, s->cut ? " (" : "",
                     s->cut ? s->cut : "", s->cut ? ")" : "");
    else if (fi->port.msg_expiry == 0) WriteBanner(fi);
    ResumePipe(fi);
    if (!restarted) Tell(fi, std::max<std::int64_t>(old_lines - 1, 0), f.l_n_lines - 1);
    return 0;
}

int LiveBeforeKey(VIEW_INFO* fi, int key) {
    // (ALT-s saves all piped input read so far.)
    const bool looks = key == (KEY_EXT | SC_END) || key == (KEY_EXT | SC_PGDN) ||
                       key == (KEY_EXT | SC_DOWN) || key == ' ' || key == 'g' ||
                       (key == (KEY_EXT | SC_ALT_S) && fi->file.pipe != nullptr);
    if (!looks) return 0;
    VIEW_FILE& f = fi->file;
    LiveState* s = f.live;
    if (key == (KEY_EXT | SC_END) && s != nullptr && s->follow && s->suspended) {
        s->suspended = false;
        ResumePipe(fi);
    }
    if (f.pipe != nullptr) {
        PullPipe(fi);
        if (f.pipe->Size() > f.l_len) {
            if (GrowData(fi, f.pipe->Size(), Buffers(fi)) != 0) return f.file_blks ? 0 : VIEW_ABORT;
            if (s != nullptr) s->spin++;
            Tell(fi, std::max<std::int64_t>(f.l_n_lines - 1, 0), -1);
        }
        return 0;
    }
    bool grown = false;
    const char* restarted = nullptr;
    const std::int64_t old_lines = f.l_n_lines;
    if (int rc = LookAtFile(fi, Following(s), &grown, &restarted)) return rc;
    if (grown) {
        WriteTopLine(fi);
        Tell(fi, std::max<std::int64_t>(old_lines - 1, 0), -1);
    }
    if (restarted) {
        WriteTopLine(fi);
        if (int rc = Redraw(fi)) return rc;
        ShowMessage(fi, restarted);
        return LIVE_KEY_TAKEN;
    }
    return 0;
}

void LiveAfterCommand(VIEW_INFO* fi, std::int64_t top_before, std::int64_t hex_before) {
    LiveState* s = fi->file.live;
    if (s == nullptr) return;
    const bool up =
        fi->port.mode == MODE_HEX ? fi->port.l_hex_pos < hex_before : fi->port.l_top_start < top_before;
    if (Following(s) && up) {
        s->suspended = true;
        if (fi->port.msg_expiry == 0) WriteBanner(fi);
    }
    ResumePipe(fi);
}

int LiveRecover(VIEW_INFO* fi) {
    if (!SizedFile(fi)) return VIEW_ABORT;
    struct stat st;
    // (A read error of a file that kept its size still ends the view.)
    if (fstat(fi->file.fh, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= fi->file.l_len)
        return VIEW_ABORT;
    localtime_r(&st.st_mtime, &fi->file.file_time);
    if (Restart(fi, st.st_size) != 0) return VIEW_ABORT;
    WriteTopLine(fi);
    if (Redraw(fi) != 0) return VIEW_ABORT;
    ShowMessage(fi, "File truncated: read again from its start");
    return 0;
}

int LiveFollow(VIEW_INFO* fi, bool on) {
    VIEW_FILE& f = fi->file;
    if (!on) {
        if (LiveState* s = f.live) {
            s->follow = s->suspended = false;
            StopFileWatch(s);
            if (f.pipe == nullptr) {
                delete s;
                f.live = nullptr;
            }
        }
        return 0;
    }
    LiveState* s = StateOf(fi);
    s->follow = true;
    s->suspended = false;
    s->jump = true;
    if (f.pipe == nullptr && SizedFile(fi) && s->timer == 0) {
        ArmFileWatch(fi);
        ArmTimer(fi);
    }
    ResumePipe(fi);
    return 0;
}

int CmdFollow(VIEW_INFO* fi) {
    VIEW_FILE& f = fi->file;
    if (f.pipe == nullptr && f.zview != nullptr) {
        ShowMessage(fi, "A compressed file cannot be followed");
        beep();
        return 0;
    }
    if (f.pipe == nullptr && !SizedFile(fi)) {
        ShowMessage(fi, "Only a file or piped input can be followed");
        beep();
        return 0;
    }
    if (Following(f.live)) {
        (void)LiveFollow(fi, false);
        ShowMessage(fi, "Following stopped");
        return 0;
    }
    if (f.live != nullptr && f.live->follow) {   // paused by a move up
        f.live->suspended = false;
        f.live->jump = true;
    } else if (int rc = LiveFollow(fi, true)) {
        return rc;
    }
    // Lines written since the view last looked are taken in now.
    bool grown = false;
    const char* restarted = nullptr;
    if (int rc = LookAtFile(fi, true, &grown, &restarted)) return rc;
    if (restarted) f.live->jump = true;
    if (int rc = LiveUpdate(fi)) return rc;
    if (restarted) {
        ShowMessage(fi, restarted);
    } else {
        fi->port.msg_expiry = 0;   // the bottom line says it follows now
        WriteBanner(fi);
    }
    return 0;
}

void LiveClose(VIEW_FILE* f) {
    if (LiveState* s = f->live) {
        StopWatch(&s->watch);
        StopFileWatch(s);
        delete s;
        f->live = nullptr;
    }
    delete f->pipe;
    f->pipe = nullptr;
}
