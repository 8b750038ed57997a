/* Fault injection for terminal tests: an LD_PRELOAD library that makes reads, writes or opens of
 * chosen files fail, so the real program meets I/O errors it cannot be made to meet otherwise.
 *
 *   YEWFAULT_PATH=text      the faults touch only files whose full path contains text
 *   YEWFAULT_READ_AT=N      a read reaching byte N of such a file fails (a read that crosses
 *                           N first returns the bytes before it)
 *   YEWFAULT_WRITE_AT=N     likewise for writes: the bytes before N are written, then it fails
 *   YEWFAULT_OPEN_WRITE=1   opening such a file for writing fails
 *   YEWFAULT_ERRNO=n        the error given (default EIO; 28 is ENOSPC, a full disk)
 *   YEWFAULT_SIGNAL_AT=N    a write reaching byte N of such a file first sends the program the
 *   YEWFAULT_SIGNAL=n       signal n (default SIGTERM), once; the write then goes on
 *   YEWFAULT_WRITE_DELAY_US=n  each write to such a file waits n microseconds first (a slow disk)
 *   YEWFAULT_LOG=file       each injected fault appends one line to file
 *
 * Data moved in the kernel (copy_file_range, sendfile) meets the same read and write faults, and
 * sharing extents (FICLONE) is refused for such files, so the copy moves their bytes.
 *
 * Build: cc -shared -fPIC -o faultshim.so faultshim.c -ldl
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int Ready;
static const char* Path;
static long long ReadAt = -1, WriteAt = -1, SignalAt = -1, WriteDelay = 0;
static int Sig = SIGTERM, Signalled;
static int OpenWrite, Err = EIO;
static const char* Log;

static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static int (*real_open)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static ssize_t (*real_copy_file_range)(int, off64_t*, int, off64_t*, size_t, unsigned);
static ssize_t (*real_sendfile)(int, int, off_t*, size_t);
static int (*real_ioctl)(int, unsigned long, void*);

static long long EnvNum(const char* name, long long dflt) {
    const char* v = getenv(name);
    return v && *v ? atoll(v) : dflt;
}

static void Setup(void) {
    if (Ready) return;
    real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    real_write = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    real_pread = (ssize_t(*)(int, void*, size_t, off_t))dlsym(RTLD_NEXT, "pread64");
    real_pwrite = (ssize_t(*)(int, const void*, size_t, off_t))dlsym(RTLD_NEXT, "pwrite64");
    real_open = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
    real_openat = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, "openat64");
    real_copy_file_range =
        (ssize_t(*)(int, off64_t*, int, off64_t*, size_t, unsigned))dlsym(RTLD_NEXT, "copy_file_range");
    real_sendfile = (ssize_t(*)(int, int, off_t*, size_t))dlsym(RTLD_NEXT, "sendfile64");
    real_ioctl = (int (*)(int, unsigned long, void*))dlsym(RTLD_NEXT, "ioctl");
    Path = getenv("YEWFAULT_PATH");
    ReadAt = EnvNum("YEWFAULT_READ_AT", -1);
    WriteAt = EnvNum("YEWFAULT_WRITE_AT", -1);
    OpenWrite = (int)EnvNum("YEWFAULT_OPEN_WRITE", 0);
    Err = (int)EnvNum("YEWFAULT_ERRNO", EIO);
    SignalAt = EnvNum("YEWFAULT_SIGNAL_AT", -1);
    Sig = (int)EnvNum("YEWFAULT_SIGNAL", SIGTERM);
    WriteDelay = EnvNum("YEWFAULT_WRITE_DELAY_US", 0);
    Log = getenv("YEWFAULT_LOG");
    Ready = 1;
}

static void Note(const char* what, const char* path) {
    if (!Log) return;
    char line[4200];
    int n = snprintf(line, sizeof line, "%s %s\n", what, path);
    int fd = real_open(Log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (n > (int)sizeof line - 1) n = (int)sizeof line - 1;
        (void)!real_write(fd, line, (size_t)n);
        close(fd);
    }
}

/* 1 when fd is a file the faults touch; its path goes to path. */
static int Chosen(int fd, char* path, size_t len) {
    if (!Path || !*Path || fd < 0) return 0;
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, len - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return strstr(path, Path) != NULL;
}

/* How many of the n bytes at offset pos may pass before the limit; -1: fail now. */
static ssize_t Allowed(long long limit, long long pos, size_t n) {
    if (limit < 0 || n == 0) return (ssize_t)n;
    if (pos >= limit) return -1;
    return (long long)n > limit - pos ? (ssize_t)(limit - pos) : (ssize_t)n;
}

static ssize_t Transfer(int fd, void* buf, size_t n, long long pos, int writing, int positioned) {
    char path[4096];
    long long limit = writing ? WriteAt : ReadAt;
    size_t pass = n;
    if (writing && (SignalAt >= 0 || WriteDelay > 0) && Chosen(fd, path, sizeof path)) {
        long long at = positioned ? pos : lseek(fd, 0, SEEK_CUR);
        if (WriteDelay > 0) usleep((useconds_t)WriteDelay);
        if (SignalAt >= 0 && !Signalled && at + (long long)n > SignalAt) {
            Signalled = 1;
            Note("signal", path);
            kill(getpid(), Sig);
        }
    }
    if (limit >= 0 && Chosen(fd, path, sizeof path)) {
        if (!positioned) pos = lseek(fd, 0, SEEK_CUR);
        ssize_t ok = pos < 0 ? (ssize_t)n : Allowed(limit, pos, n);
        if (ok < 0) {
            Note(writing ? "write" : "read", path);
            errno = Err;
            return -1;
        }
        pass = (size_t)ok;
    }
    if (writing) return positioned ? real_pwrite(fd, buf, pass, pos) : real_write(fd, buf, pass);
    return positioned ? real_pread(fd, buf, pass, pos) : real_read(fd, buf, pass);
}

ssize_t read(int fd, void* buf, size_t n) {
    Setup();
    return Transfer(fd, buf, n, 0, 0, 0);
}
ssize_t write(int fd, const void* buf, size_t n) {
    Setup();
    return Transfer(fd, (void*)buf, n, 0, 1, 0);
}
ssize_t pread(int fd, void* buf, size_t n, off_t pos) {
    Setup();
    return Transfer(fd, buf, n, pos, 0, 1);
}
ssize_t pread64(int fd, void* buf, size_t n, off_t pos) {
    Setup();
    return Transfer(fd, buf, n, pos, 0, 1);
}
ssize_t pwrite(int fd, const void* buf, size_t n, off_t pos) {
    Setup();
    return Transfer(fd, (void*)buf, n, pos, 1, 1);
}
ssize_t pwrite64(int fd, const void* buf, size_t n, off_t pos) {
    Setup();
    return Transfer(fd, (void*)buf, n, pos, 1, 1);
}

/* The bytes of n a kernel transfer from in (at inPos) to out (at outPos) may move; -1: fail now. */
static ssize_t KernelAllowed(int in, long long inPos, int out, long long outPos, size_t n) {
    char path[4096];
    ssize_t pass = (ssize_t)n;
    if (ReadAt >= 0 && Chosen(in, path, sizeof path)) {
        if (inPos < 0) inPos = lseek(in, 0, SEEK_CUR);
        ssize_t ok = Allowed(ReadAt, inPos, n);
        if (ok < 0) {
            Note("read", path);
            return -1;
        }
        if (ok < pass) pass = ok;
    }
    if ((WriteAt >= 0 || SignalAt >= 0 || WriteDelay > 0) && Chosen(out, path, sizeof path)) {
        if (outPos < 0) outPos = lseek(out, 0, SEEK_CUR);
        if (WriteDelay > 0) usleep((useconds_t)WriteDelay);
        if (SignalAt >= 0 && !Signalled && outPos + (long long)n > SignalAt) {
            Signalled = 1;
            Note("signal", path);
            kill(getpid(), Sig);
        }
        ssize_t ok = Allowed(WriteAt, outPos, n);
        if (ok < 0) {
            Note("write", path);
            return -1;
        }
        if (ok < pass) pass = ok;
    }
    return pass;
}

ssize_t copy_file_range(int in, off64_t* inPos, int out, off64_t* outPos, size_t n, unsigned flags) {
    Setup();
    ssize_t pass = KernelAllowed(in, inPos ? *inPos : -1, out, outPos ? *outPos : -1, n);
    if (pass < 0) {
        errno = Err;
        return -1;
    }
    return real_copy_file_range(in, inPos, out, outPos, (size_t)pass, flags);
}

ssize_t sendfile(int out, int in, off_t* inPos, size_t n) {
    Setup();
    ssize_t pass = KernelAllowed(in, inPos ? *inPos : -1, out, -1, n);
    if (pass < 0) {
        errno = Err;
        return -1;
    }
    return real_sendfile(out, in, inPos, (size_t)pass);
}
ssize_t sendfile64(int out, int in, off_t* inPos, size_t n) { return sendfile(out, in, inPos, n); }

int ioctl(int fd, unsigned long request, ...) {
    Setup();
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    char path[4096];
    if (request == 0x40049409ul /* FICLONE */ && Path && *Path &&
        (Chosen(fd, path, sizeof path) || Chosen((int)(long)arg, path, sizeof path))) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real_ioctl(fd, request, arg);
}

static int RefuseOpen(const char* path, int flags) {
    if (!OpenWrite || !Path || !*Path || !(flags & (O_WRONLY | O_RDWR))) return 0;
    if (!strstr(path, Path)) return 0;
    Note("open", path);
    errno = Err;
    return 1;
}

int open(const char* path, int flags, ...) {
    Setup();
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (RefuseOpen(path, flags)) return -1;
    return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    Setup();
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (RefuseOpen(path, flags)) return -1;
    return real_open(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    Setup();
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = va_arg(ap, mode_t);
        va_end(ap);
    }
    if (RefuseOpen(path, flags)) return -1;
    return real_openat(dirfd, path, flags, mode);
}
