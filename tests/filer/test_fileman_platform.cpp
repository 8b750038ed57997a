// Tests of the pieces under the file commands: name editing, crunched names, same-file test, renames, EAs, writes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "cons32/textcells.h"
#include "filer/fileman.h"
#include "platform/editname.h"
#include "platform/filecopy.h"

namespace fs = std::filesystem;

namespace {

// One row of the EditName table: the existing name, the pattern typed for the new name, and the
// name expected back.
struct EditCase {
    const char* source;
    const char* pattern;
    const char* result;
};

// Each row becomes its own parameterised test through ValuesIn below, so a failing row is reported
// alone, with its source and pattern.
const EditCase kEditCases[] = {
    {"FOO.TXT", "*.BAK", "FOO.BAK"},
    {"FOO.TXT", "*", "FOO.TXT"},
    {"FOO.TXT", "*.*", "FOO.TXT"},
    {"FOO.TXT", "bar", "bar"},
    {"FOO.TXT", "?X*", "FXO.TXT"},   // no dot: the whole name is edited
    {"FOO.TXT", "????", "FOO."},
    {"FOO.TXT", "*.?", "FOO.T"},
    {"FOO.TXT", "new.*", "new.TXT"},
    {"AB", "????", "AB"},                // '?' ends the result once the source is used up
    {"README", "*.BAK", "README.BAK"},   // no extension to edit against: the typed one stays
    {"a.tar.gz", "*.*", "a.tar.gz"},     // the extension is after the last dot
    {"a.tar.gz", "*.zip", "a.tar.zip"},
    {".bashrc", "*.bak", ".bashrc.bak"},   // a leading dot belongs to the name
    {"report", "averyveryverylongname.text", "averyveryverylongname.text"},   // no 8.3 cut
};

class EditNameTable : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditNameTable, EditsNameAgainstSource) {
    const EditCase& c = GetParam();
    char out[264];
    // EditName reports success as 0 and writes a NUL-terminated result into out; a row that gets
    // an error code fails here, before the strings are compared.
    ASSERT_EQ(EditName(out, sizeof out, c.source, c.pattern), 0);
    EXPECT_STREQ(out, c.result) << c.source << " with " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(Cases, EditNameTable, ::testing::ValuesIn(kEditCases));

TEST(EditName, ResultThatDoesNotFitIsRefused) {
    // "keep" is preset so the check below proves that a refused edit leaves the buffer as it was.
    // The result "longname.txt" needs 13 bytes with its NUL but the buffer has 8, so ENAMETOOLONG
    // is expected.
    char out[8] = "keep";
    EXPECT_EQ(EditName(out, sizeof out, "longname.txt", "*"), ENAMETOOLONG);
    EXPECT_STREQ(out, "keep");
}

TEST(TranslateFileName, KeepsTheTypedDirectory) {
    // target is both the typed pattern and the output. The directory "sub/dir/" stays, only the
    // last component is edited against the source's name "foo.txt", and the source's own directory
    // "other/" is dropped.
    char target[FILENAME_BUF] = "sub/dir/*.bak";
    ASSERT_EQ(TranslateFileName(target, "other/foo.txt"), 0);
    EXPECT_STREQ(target, "sub/dir/foo.bak");
}

struct CrunchCase {
    const char* path;
    int maxLen;
    const char* result;
};

// Each row gives the path, the column budget and the expected text. For example,
// "/usr/share/somedir/file.txt" is 27 columns, so with a budget of 20 the head becomes "/u..." (5)
// and the tail "omedir/file.txt" (15) is kept, exactly 20.
const CrunchCase kCrunchCases[] = {
    {"/short/name.txt", 20, "/short/name.txt"},
    {"/usr/share/somedir/file.txt", 20, "/u...omedir/file.txt"},
    {"/home/user/averyveryverylongfilename.txt", 20, "/h.../averyveryvery\x1A"},
    {"/tmp/averyveryverylongname", 10, "/tmp/aver\x1A"},
    {"/a/b/c/d/e/f/g/h", 6, "/a...\x1A"},   // no room for the name at all
    {"averyveryverylongname", 8, "averyve\x1A"},
};

TEST(CrunchFileName, ShortensDirectoryAndName) {
    for (const CrunchCase& c : kCrunchCases) {
        char out[300];
        // The return value is the length written; it is checked against the expected string and
        // against the budget.
        int n = CrunchFileName(out, c.maxLen, c.path);
        std::string expect = c.result;
        EXPECT_EQ(std::string(out), expect) << c.path;
        EXPECT_EQ(n, int(expect.size()));
        EXPECT_LE(n, c.maxLen);
    }
}

// UTF-8 paths are crunched by display columns and cut between characters.
const CrunchCase kCrunchUtf8Cases[] = {
    {"/tmp/caf\xC3\xA9.txt", 13, "/tmp/caf\xC3\xA9.txt"},   // 13 columns, 14 bytes: fits
    {"/home/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE6\x96\x87\xE6\x9B\xB8.md", 14,
     "/h.../\xE6\x96\x87\xE6\x9B\xB8.md"},   // the wide character across the cut goes
    {"/tmp/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87\xE6\x9B\xB8", 11,
     "/tmp/\xE6\x97\xA5\xE6\x9C\xAC \x1A"},   // the wide character at the edge leaves a blank
    {"/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87/x", 8, "/...\xE6\x96\x87/x"},
};

TEST(CrunchFileName, CountsColumnsOfUtf8Names) {
    for (const CrunchCase& c : kCrunchUtf8Cases) {
        char out[300];
        int n = CrunchFileName(out, c.maxLen, c.path);
        EXPECT_EQ(std::string(out), c.result) << c.path;
        // For UTF-8 rows the return is compared with the display columns of the expected text, not
        // its byte count; the first row is 13 columns in 14 bytes.
        EXPECT_EQ(n, int(TextColumns(c.result, std::strlen(c.result)))) << c.path;
        EXPECT_LE(n, c.maxLen);
    }
}

// A fresh directory under /tmp, removed with everything in it.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so tmpl then holds the path of the
        // directory it created.
        char tmpl[] = "/tmp/yew-fm-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // Both fault seams are reset before removal, so a test that ends early with a fault still
        // armed cannot make later tests' writes fail.
        FaultWriteAfter(0, 0);
        FaultEaWrite(0);
        fs::remove_all(dir);
    }
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void Write(const std::string& name, const std::string& data) const {
        std::ofstream(Path(name), std::ios::binary) << data;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir;
};

using SameFileTest = TempDir;

TEST_F(SameFileTest, OtherSpellingsOfOneFileAreTheSame) {
    Write("foo", "x");
    fs::create_directory(Path("sub"));
    ASSERT_EQ(link(Path("foo").c_str(), Path("hard").c_str()), 0);
    ASSERT_EQ(symlink("foo", Path("soft").c_str()), 0);
    // base is the temporary directory's own name, so dir + "/../" + base climbs out of the
    // directory and back into it.
    const std::string base = dir.substr(dir.rfind('/') + 1);
    EXPECT_TRUE(SameFile(Path("foo").c_str(), (dir + "/./foo").c_str()));
    EXPECT_TRUE(SameFile(Path("foo").c_str(), (dir + "/sub/../foo").c_str()));
    EXPECT_TRUE(SameFile(Path("foo").c_str(), (dir + "/../" + base + "//foo").c_str()));
    EXPECT_TRUE(SameFile(Path("foo").c_str(), Path("hard").c_str()));
    EXPECT_TRUE(SameFile(Path("foo").c_str(), Path("soft").c_str()));
}

TEST_F(SameFileTest, LetterCaseAndMissingTargetsAreApart) {
    Write("foo", "x");
    Write("FOO", "y");
    EXPECT_FALSE(SameFile(Path("foo").c_str(), Path("FOO").c_str()));
    EXPECT_FALSE(SameFile(Path("foo").c_str(), Path("missing").c_str()));
    // Neither spelling exists, yet the two are expected to count as the same; an existing file and
    // a missing one, above, are expected to differ.
    EXPECT_TRUE(SameFile(Path("gone").c_str(), (dir + "/sub/../gone").c_str()));
}

using RenameTest = TempDir;

TEST_F(RenameTest, NeverReplacesAnExistingFile) {
    Write("a", "first");
    Write("b", "second");
    // A refused rename returns the errno value itself, EEXIST, and both files keep their contents.
    EXPECT_EQ(RenameNoReplace(Path("a").c_str(), Path("b").c_str()), EEXIST);
    EXPECT_EQ(Read("a"), "first");
    EXPECT_EQ(Read("b"), "second");
    EXPECT_EQ(RenameNoReplace(Path("a").c_str(), Path("c").c_str()), 0);
    EXPECT_FALSE(fs::exists(Path("a")));
    EXPECT_EQ(Read("c"), "first");
}

using WriteSeamTest = TempDir;

TEST_F(WriteSeamTest, FailingWriteReportsItsErrorAfterTheAllowedBytes) {
    int fd = open(Path("out").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // The seam lets 10 bytes through and then fails with ENOSPC, so WriteAll must return that code
    // and the file ends at exactly 10 bytes.
    FaultWriteAfter(10, ENOSPC);
    std::string data(100, 'z');
    EXPECT_EQ(WriteAll(fd, data.data(), data.size()), ENOSPC);
    close(fd);
    EXPECT_EQ(fs::file_size(Path("out")), 10u);
}

// Records what a copy told its observer; stops it once `stopAt` bytes have moved.
struct Recorder final : CopyObserver {
    // The all-ones default is the largest count, so Moved never asks to stop unless a test lowers
    // stopAt.
    std::uint64_t stopAt = ~std::uint64_t(0);
    std::vector<std::uint64_t> seen;
    bool Moved(std::uint64_t bytes) override {
        seen.push_back(bytes);
        // Returning true tells the copy to stop; with stopAt = 1, the first report of any moved
        // bytes does so.
        return bytes >= stopAt;
    }
};

using CopyDataTest = TempDir;

// Every way the data moves (extents shared, kernel copy, sendfile, the buffer) gives the same
// bytes and keeps the holes; the observer hears a rising count that ends at the size.
TEST_F(CopyDataTest, EveryMethodGivesTheSameBytesAndKeepsHoles) {
    // The file is 8 MiB with only three 5-byte writes, at 0, at 4 MiB and over the last five
    // bytes; everything else stays a hole.
    const off_t size = off_t(8) << 20;
    {
        int fd = open(Path("sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        for (off_t at : {off_t(0), off_t(4) << 20, size - 5}) ASSERT_EQ(pwrite(fd, "data!", 5, at), 5);
        close(fd);
    }
    struct stat srcSt;
    ASSERT_EQ(stat(Path("sparse").c_str(), &srcSt), 0);
    // If the 512-byte blocks allocated cover the whole 8 MiB, the source has no holes, and the
    // hole check below would prove nothing.
    if (srcSt.st_blocks * 512 >= size) GTEST_SKIP() << "the file system of /tmp keeps no holes";
    const std::string want = Read("sparse");
    // The fields are, in order, clone, kernel and sendfile, as the trace prints them. The rows go
    // from all three allowed down to none, which leaves only the buffer.
    const CopyMethods kinds[] = {
        {true, true, true}, {false, true, true}, {false, false, true}, {false, false, false}};
    std::vector<char> buf(32768);
    for (const CopyMethods& kind : kinds) {
        SCOPED_TRACE(testing::Message()
                     << "clone " << kind.clone << " kernel " << kind.kernel << " sendfile " << kind.sendfile);
        // Each run gets a fresh copy, since CopyData receives a pointer to it and every run must
        // start from its own row.
        CopyMethods m = kind;
        int s = open(Path("sparse").c_str(), O_RDONLY);
        int d = open(Path("copy").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        Recorder r;
        CopyFailure side;
        EXPECT_EQ(CopyData(s, d, buf.data(), buf.size(), &m, &r, &side), 0);
        close(s);
        close(d);
        EXPECT_EQ(Read("copy"), want);
        struct stat st;
        ASSERT_EQ(stat(Path("copy").c_str(), &st), 0);
        // Under 1 MiB allocated for an 8 MiB copy means the holes were kept, not written out as
        // zeros.
        EXPECT_LT(st.st_blocks * 512, off_t(1) << 20) << "holes filled";
        ASSERT_FALSE(r.seen.empty());
        EXPECT_TRUE(std::is_sorted(r.seen.begin(), r.seen.end()));
        EXPECT_LE(r.seen.back(), std::uint64_t(size));
    }
}

// A pipe is read to its end; the observer can stop a copy; a failing write names the write side;
// a file whose size is a guess (procfs) is read to its real end.
TEST_F(CopyDataTest, StreamsStopsFailuresAndGuessedSizes) {
    std::vector<char> buf(32768);
    CopyMethods m;
    CopyFailure side;
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "piped", 5), 5);
    close(p[1]);
    int d = open(Path("fromPipe").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    // A null observer is allowed. A pipe has no size, so the copy has to read until the write end,
    // closed above, gives end of file.
    EXPECT_EQ(CopyData(p[0], d, buf.data(), buf.size(), &m, nullptr, &side), 0);
    close(p[0]);
    close(d);
    EXPECT_EQ(Read("fromPipe"), "piped");

    Write("big", std::string(std::size_t(20) << 20, 'b'));
    for (const CopyMethods& kind : {CopyMethods{false, true, true}, CopyMethods{false, false, false}}) {
        m = kind;
        Recorder stop;
        // The first Moved call returns true, so the 20 MiB copy ends with ECANCELED after exactly
        // one report.
        stop.stopAt = 1;
        int s = open(Path("big").c_str(), O_RDONLY);
        d = open(Path("stopped").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(CopyData(s, d, buf.data(), buf.size(), &m, &stop, &side), ECANCELED);
        EXPECT_EQ(stop.seen.size(), 1u);
        // The same descriptors are reused and the source is rewound. The seam fails writes after
        // 1000 bytes, so the copy returns ENOSPC and sets side to COPY_WRITE_FAILED.
        ASSERT_EQ(lseek(s, 0, SEEK_SET), 0);
        FaultWriteAfter(1000, ENOSPC);
        EXPECT_EQ(CopyData(s, d, buf.data(), buf.size(), &m, nullptr, &side), ENOSPC);
        // The seam is turned off at once, so the next loop pass and the copy after the loop write
        // normally.
        FaultWriteAfter(0, 0);
        EXPECT_EQ(side, COPY_WRITE_FAILED);
        close(s);
        close(d);
    }

    m = CopyMethods{};
    // A file under /proc reports a size that does not match what reading it returns, so the copy
    // must keep reading to the real end; the result is checked for its "Name:" line.
    int s = open("/proc/self/status", O_RDONLY);
    d = open(Path("status").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(CopyData(s, d, buf.data(), buf.size(), &m, nullptr, &side), 0);
    close(s);
    close(d);
    EXPECT_NE(Read("status").find("Name:"), std::string::npos);
}

using FileInfoTest = TempDir;

TEST_F(FileInfoTest, PermissionBitsAndTimesGoThroughTheHandles) {
    Write("src", "data");
    Write("dst", "data");
    // The mode 04751 includes the set-user-ID bit; the destination is expected to end up with 0751
    // only.
    ASSERT_EQ(chmod(Path("src").c_str(), 04751), 0);
    // utimensat takes the access time first and the modification time second. Here that is an
    // atime of 1000000000 s and an mtime of 1200000000 s plus 500 ns.
    struct timespec times[2] = {{1000000000, 0}, {1200000000, 500}};
    ASSERT_EQ(utimensat(AT_FDCWD, Path("src").c_str(), times, 0), 0);
    int s = open(Path("src").c_str(), O_RDONLY), d = open(Path("dst").c_str(), O_RDWR);
    // CopyFileTimes works on open descriptors, not paths, and is expected to carry the permission
    // bits as well as the times.
    ASSERT_EQ(CopyFileTimes(s, d), 0);
    close(s);
    close(d);
    struct stat st;
    ASSERT_EQ(stat(Path("dst").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);   // set-id bits are not carried over
    EXPECT_EQ(st.st_mtim.tv_sec, 1200000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

using EaTest = TempDir;

TEST_F(EaTest, AttributesRoundTripThroughPackedList) {
    Write("src", "data");
    Write("dst", "data");
    // The value is built with an explicit length of 5, so the embedded NUL and the 0xff byte stay
    // part of it; the round trip checks that values are handled as bytes, not C strings.
    const std::string value("v\0al\xff", 5);
    if (setxattr(Path("src").c_str(), "user.comment", value.data(), value.size(), 0) != 0)
        GTEST_SKIP() << "the file system of /tmp keeps no user extended attributes: " << std::strerror(errno);
    // A zero-length value must survive too; getxattr then returns 0 for it.
    ASSERT_EQ(setxattr(Path("src").c_str(), "user.empty", "", 0, 0), 0);
    int s = open(Path("src").c_str(), O_RDONLY), d = open(Path("dst").c_str(), O_RDWR);
    std::uint64_t size = 0;
    ASSERT_EQ(EaQuerySize(s, &size), 0);
    // The size counts each name with its NUL plus each value: 13 + 5 + 11 = 29 bytes.
    EXPECT_EQ(size, sizeof("user.comment") + value.size() + sizeof("user.empty"));
    std::string names, list;
    // The calls go in this order: the names are listed first, then their values are read into one
    // packed list, and then that list is written to the destination.
    ASSERT_EQ(EaEnumerate(s, &names), 0);
    ASSERT_EQ(EaReadList(s, names, &list), 0);
    ASSERT_EQ(EaWriteList(d, list), 0);
    close(s);
    close(d);
    char got[16];
    ssize_t n = getxattr(Path("dst").c_str(), "user.comment", got, sizeof got);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(std::string(got, 5), value);
    EXPECT_EQ(getxattr(Path("dst").c_str(), "user.empty", got, sizeof got), 0);
}

TEST_F(EaTest, FileWithoutAttributesHasSizeZero) {
    Write("plain", "data");
    int fd = open(Path("plain").c_str(), O_RDONLY);
    // The variable is preset to 99, so the check proves EaQuerySize wrote 0 and did not leave it
    // untouched.
    std::uint64_t size = 99;
    EXPECT_EQ(EaQuerySize(fd, &size), 0);
    EXPECT_EQ(size, 0u);
    close(fd);
}

}   // namespace
