// The find walk: workers take folders from one queue (depth first); a folder is read with its
// entries' types, names matched with the wildcard rules, and its files searched in pieces by the
// same worker through the folder's handle. Results go to the main thread in batches.
#include "filer/findwalk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lister/bytescan.h"
#include "lister/regex_engine.h"
#include "lister/regex_prepare.h"
#include "platform/wildcard.h"

namespace {

constexpr std::size_t PIECE = 256 * 1024;   // bytes of a file searched at a time
constexpr std::size_t BATCH = 256;          // results and entries handed over at a time

// A plain text, through the viewer's byte scanner.
class TextMatcher final : public ContentMatcher {
public:
    explicit TextMatcher(std::string text) : text_(std::move(text)) {}
    bool Matches(const unsigned char* data, std::size_t n) const override {
        const SearchPattern p{reinterpret_cast<const unsigned char*>(text_.data()), (int)text_.size(), false};
        int partial = 0;
        return ScanForward(p, data, (std::int64_t)n, &partial) >= 0;
    }
    std::size_t Overlap() const override { return text_.size() - 1; }

private:
    std::string text_;
};

// Lines with a match of the expression, in the viewer's syntax and through its engine: the
// engine's filter finds where a match may start, the engine itself decides on that line. Each
// thread borrows an engine of its own (glibc's side of one is not shared); all are compiled up
// front on the calling thread, as compiling sets glibc's global syntax bits.
class RegexMatcher final : public ContentMatcher {
public:
    // glibc's message for a pattern it refuses; null when the pattern is taken.
    const char* Compile(const std::string& prepared, int engines, bool* backref) {
        for (int i = 0; i < engines; i++) {
            auto e = std::make_unique<RegexEngine>();
            if (const char* msg = e->Compile(prepared.data(), (int)prepared.size())) return msg;
            *backref = e->NeedsGlibc();
            lineLocal_ = e->LineLocal();
            pool_.push_back(std::move(e));
        }
        return nullptr;
    }
    bool Matches(const unsigned char* data, std::size_t n) const override {
        std::unique_ptr<RegexEngine> e;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [this] { return !pool_.empty(); });
            e = std::move(pool_.back());
            pool_.pop_back();
        }
        const bool found = Search(*e, data, (std::int64_t)n);
        {
            std::lock_guard<std::mutex> lock(mu_);
            pool_.push_back(std::move(e));
        }
        cv_.notify_one();
        return found;
    }
    std::size_t Overlap() const override { return 0; }
    bool LineBased() const override { return true; }

private:
    bool Search(RegexEngine& e, const unsigned char* data, std::int64_t n) const {
        int len = 0;
        if (n > INT32_MAX) return false;
        if (!lineLocal_ || !e.HasFilter()) return e.Find(data, (int)n, 0, &len) >= 0;
        for (std::int64_t from = 0; from < n;) {
            const std::int64_t at = e.FilterFirst(data + from, n - from);
            if (at < 0) return false;
            const unsigned char* p = data + from + at;
            const unsigned char* ls = p;
            while (ls > data && ls[-1] != '\n') ls--;
            const auto* lf =
                static_cast<const unsigned char*>(std::memchr(p, '\n', (std::size_t)(data + n - p)));
            const unsigned char* le = lf != nullptr ? lf : data + n;
            if (e.Find(ls, (int)(le - ls), 0, &len) >= 0) return true;
            from = le - data + 1;
        }
        return false;
    }

    bool lineLocal_ = false;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    mutable std::vector<std::unique_ptr<RegexEngine>> pool_;
};

bool NameMatches(const std::vector<std::string>& specs, const char* name) {
    if (specs.empty()) return true;
    for (const std::string& s : specs)
        if (WildMatch(s.c_str(), name)) return true;
    return false;
}

std::string Join(const std::string& rel, const char* name) { return rel.empty() ? name : rel + "/" + name; }

}   // namespace

int FindThreads() { return std::clamp(int(std::thread::hardware_concurrency()), 2, FIND_THREADS_MAX); }

std::unique_ptr<ContentMatcher> MakeTextMatcher(const std::string& text) {
    if (text.empty()) return nullptr;
    return std::make_unique<TextMatcher>(text);
}

std::unique_ptr<ContentMatcher> MakeRegexMatcher(const std::string& re, std::string* error) {
    std::string prepared(2 * re.size(), '\0');
    const int len = RegexpPrepare(re.data(), (int)re.size(), prepared.data());
    if (len < 0) {
        *error = "Bad hexadecimal number";
        return nullptr;
    }
    prepared.resize((std::size_t)len);
    auto m = std::make_unique<RegexMatcher>();
    bool backref = false;
    if (const char* msg = m->Compile(prepared, FindThreads(), &backref)) {
        *error = RegexpMessage(msg);
        return nullptr;
    }
    if (backref) {
        // Only glibc matches back references, in time that can grow without bound: never on the
        // find's threads.
        *error = "Back references are not searched for in files";
        return nullptr;
    }
    return m;
}

FindWalk::~FindWalk() {
    Stop();
    Wait();
}

std::string FindWalk::Full(const std::string& rel) const {
    if (rel.empty()) return root_;
    return root_ == "/" ? "/" + rel : root_ + "/" + rel;
}

void FindWalk::Signal() {
    const std::uint64_t one = 1;
    if (write(event_.Get(), &one, sizeof one) < 0) {}
}

bool FindWalk::Start(const std::string& root, FindOptions options, int threads) {
    Stop();
    Wait();
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    root_ = root;
    opt_ = std::move(options);
    rootDev_ = st.st_dev;
    stop_ = false;
    delivered_ = false;
    results_.clear();
    unreadable_.clear();
    visited_.clear();
    dirs_.assign(1, Item{"", true});
    busy_ = 0;
    event_ = UniqueFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (threads <= 0) threads = FindThreads();
    done_ = false;
    workers_ = threads;
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Worker(); });
    return true;
}

void FindWalk::Stop() {
    stop_ = true;
    cv_.notify_all();
}

void FindWalk::Wait() {
    for (std::thread& t : threads_) t.join();
    threads_.clear();
}

bool FindWalk::Take(std::vector<FoundFile>* out) {
    std::uint64_t count;
    if (event_.Valid() && read(event_.Get(), &count, sizeof count) < 0) {}
    std::lock_guard<std::mutex> lock(mu_);
    for (FoundFile& f : results_) out->push_back(std::move(f));
    results_.clear();
    return !done_.load();
}

std::vector<std::string> FindWalk::Unreadable() const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> v = unreadable_;
    std::sort(v.begin(), v.end());
    return v;
}

void FindWalk::Worker() {
    std::vector<unsigned char> buf;
    for (;;) {
        Item it;
        {
            std::unique_lock<std::mutex> lock(mu_);
            cv_.wait(lock, [&] { return stop_ || !dirs_.empty() || busy_ == 0; });
            if (stop_ || dirs_.empty()) break;
            it = std::move(dirs_.back());
            dirs_.pop_back();
            ++busy_;
        }
        ReadFolder(it.path, &buf);
        std::lock_guard<std::mutex> lock(mu_);
        if (--busy_ == 0 && dirs_.empty()) cv_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mu_);
    if (--workers_ == 0) {
        done_ = true;
        Signal();
    }
    cv_.notify_all();
}

// Hands results and new work over under one lock.
void FindWalk::Deliver(std::vector<FoundFile>* found, std::vector<Item>* dirs) {
    if (found->empty() && dirs->empty()) return;
    {
        std::lock_guard<std::mutex> lock(mu_);
        const bool wake = results_.empty() && !found->empty();
        if (!found->empty()) delivered_ = true;
        for (FoundFile& f : *found) results_.push_back(std::move(f));
        for (Item& d : *dirs) dirs_.push_back(std::move(d));
        if (wake) Signal();
    }
    const bool work = !dirs->empty();
    found->clear();
    dirs->clear();
    if (work) cv_.notify_all();
}

void FindWalk::ReadFolder(const std::string& rel, std::vector<unsigned char>* buf) {
    const std::string full = Full(rel);
    int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        std::lock_guard<std::mutex> lock(mu_);
        unreadable_.push_back(rel.empty() ? "." : rel);
        return;
    }
    {
        // Another file system stays closed unless asked; a folder seen before (a link back up
        // the tree, a bind mount) is never read twice.
        std::lock_guard<std::mutex> lock(mu_);
        if ((!opt_.crossFileSystems && std::uint64_t(st.st_dev) != rootDev_) ||
            !visited_.emplace(std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)).second) {
            close(fd);
            return;
        }
    }
    DIR* d = fdopendir(fd);
    if (d == nullptr) {
        close(fd);
        return;
    }
    const bool content = opt_.content != nullptr;
    std::vector<FoundFile> found;
    std::vector<Item> dirs;
    while (!stop_) {
        errno = 0;
        const dirent* de = readdir(d);
        if (de == nullptr) break;
        const char* name = de->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        unsigned char type = de->d_type;
        if (type == DT_UNKNOWN || (type == DT_LNK && opt_.followLinks)) {
            struct stat es;
            const int how = opt_.followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
            if (fstatat(fd, name, &es, how) == 0) type = IFTODT(es.st_mode);
            else if (type == DT_UNKNOWN) continue;   // gone meanwhile
        }
        const bool isDir = type == DT_DIR;
        const bool matches = NameMatches(opt_.specs, name);
        if (isDir) dirs.push_back(Item{Join(rel, name), true});
        if (matches && (!content || (type == DT_REG && SearchFile(fd, name, buf)))) {
            DirFindEntry e{};
            const std::string path = Join(rel, name);
            const std::string fullName = Full(path);
            if (DirStatEntry(fd, name, fullName.c_str(), 0, &e)) found.push_back({path, e});
        }
        // The first result goes at once (it is on screen soonest); later ones in batches.
        if (found.size() >= BATCH || dirs.size() >= BATCH || (!found.empty() && !delivered_.load()))
            Deliver(&found, &dirs);
    }
    closedir(d);
    // Folders go on in name order, the first read first.
    std::reverse(dirs.begin(), dirs.end());
    Deliver(&found, &dirs);
}

bool FindWalk::SearchFile(int dirFd, const char* name, std::vector<unsigned char>* buf) {
    UniqueFd fd(openat(dirFd, name,
                       O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (opt_.followLinks ? 0 : O_NOFOLLOW)));
    if (!fd.Valid()) return false;
    const ContentMatcher& m = *opt_.content;
    const bool lines = m.LineBased();
    const std::size_t overlap = lines ? PIECE : m.Overlap();
    buf->resize(PIECE + overlap);
    std::size_t kept = 0;
    while (!stop_) {
        const ssize_t n = read(fd.Get(), buf->data() + kept, PIECE);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        const std::size_t have = kept + std::size_t(n);
        if (n == 0) return lines && kept > 0 && m.Matches(buf->data(), kept);   // the last line
        std::size_t upto = have;
        if (lines) {
            // Whole lines only; the rest waits for the next piece (a line longer than a piece
            // is searched in pieces).
            const void* nl = memrchr(buf->data() + kept, '\n', std::size_t(n));
            if (nl) upto = std::size_t(static_cast<const unsigned char*>(nl) - buf->data()) + 1;
            else if (have < PIECE) upto = 0;
        }
        if (upto > 0 && m.Matches(buf->data(), upto)) return true;
        kept = lines ? have - upto : std::min(overlap, have);
        std::memmove(buf->data(), buf->data() + have - kept, kept);
    }
    return false;
}
