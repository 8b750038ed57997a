// The commands that change files (rename, copy, delete) and the prompts, progress and error texts behind them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include "common/messages.h"
#include "filer/filer.h"
#include "filer/progress.h"

struct HIST;

// Name prompt option flags: bits 0-1 say what an empty name means.
enum {
    PF_DEFAULT_CANCEL = 0,
    PF_DEFAULT_SOURCE = 1,   // an empty name gives the source's name
    PF_DEFAULT_STAR = 2,     // an empty name gives "*"
    PF_DEFAULT_MASK = 3,
    PF_TRANSFORM = 0x10,   // a typed name is edited against the source's name (wildcards)
    PF_NO_SLASH = 0x20,
    PF_NO_STAR = 0x40,
    PF_PATH_EMPTY_CANCELS = 0x100,
    PF_PATH_DEFAULT_CWD = 0x200,
};

// Results of FileCopy.
enum {
    COPY_OK = 0,
    COPY_FAILED = 1,      // an error line was shown
    COPY_CANCELED = -1,   // ESC during the copy
    COPY_DECLINED = -2,   // the user would not overwrite the destination
};

inline constexpr int FILENAME_BUF = 264;   // prompt output buffers
inline constexpr int FILENAME_MAX_CHARS = 256;
inline constexpr int FULLPATH_BUF = 4096;             // absolute names of the copy engine
inline constexpr std::size_t COPY_BUF_SIZE = 32768;   // the copy buffer, kept for the run

// The message row and error line of the directory record, for the message functions:
// error_notify(MsgOf(dir), ...).
struct MsgOf {
    MsgArea area;
    explicit MsgOf(DIR_INFO* dir) : area{dir->lay.iMsgRow, &dir->lay.tMessage} {}
    operator const MsgArea*() const { return &area; }
};

// Set while many entries are handled: the error lines of the copy engine ask whether to go on
// (Enter, the result 2) or stop (ESC, 1).
extern int fileman_errors_ask;

// The commands (keys r, c, d and Delete): 0 done, 1 refused, cancelled or failed; *paint gets
// what the loop paints afterwards.
int RenameFile(DIR_INFO* dir, FilerPaint* paint);
int CopyFileCommand(DIR_INFO* dir, FilerPaint* paint);
int DeleteFileCommand(DIR_INFO* dir, FilerPaint* paint);

// Key-table handlers for the three commands.
FilerPaint FilemanRenameKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
FilerPaint FilemanCopyKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
FilerPaint FilemanDeleteKey(DIR_INFO* dir, FILER_LOOP* loop, int key);

// Asks a yes/no question on the message row: 1 yes, 0 no, -1 ESC. fmt holds one "%s" (or two
// with second) and may carry highlight markup.
int AskYesNo(DIR_INFO* dir, const char* fmt, const char* first, const char* second, int showEsc);
// The "to:" prompt below a source name; out holds FILENAME_BUF bytes. 0 accepted, 1 cancelled.
int PromptForFileName(DIR_INFO* dir, char* out, const char* prompt, const char* source, HIST* hst, int flags);
// The "as" name and "to:" path prompt of copy; both outputs hold FILENAME_BUF bytes.
int PromptForFileNameAndPath(DIR_INFO* dir, char* outName, char* outPath, const char* verb,
                             const char* source, HIST* hstName, HIST* hstPath, int flags);
// "verb: source to destination" on the message row, with "ESC Abort" when showEsc.
void ShowFileOperation(DIR_INFO* dir, const char* source, const char* dest, const char* verb, int showEsc);
// The same on another row (a job of many files shows its figures on the message row).
void ShowFileOperationAt(DIR_INFO* dir, int row, const char* source, const char* dest, const char* verb,
                         int showEsc);
// Shortens path to at most iMaxLen display columns ("..." inside the directory, 0x1A ending a cut
// name); out holds FILENAME_BUF bytes. Returns the output's width in columns.
int CrunchFileName(char* out, int iMaxLen, const char* path);
// Edits the typed target's name part against the source's name; target holds FILENAME_BUF bytes.
// 0, or an errno value (the target is then unchanged).
int TranslateFileName(char* target, const char* source);

// The copy engine and its parts. szSrcFile and szDestFile hold FULLPATH_BUF bytes.
[[nodiscard]] int FileCopyConvertNamesAndCheckSameFile(DIR_INFO* dir, char* szSrcFile, const char* source,
                                                       char* szDestFile, const char* dest);
// Copies source to dest, telling obs (null: silently) how it goes; the questions and error lines
// are its own. A COPY_ result, or 2 when an error line asked to go on and Enter answered.
[[nodiscard]] int FileCopy(DIR_INFO* dir, FILE_INFO* file, const char* source, const char* dest,
                           FileCopyObserver* obs);
// The same with the file manager's bar of the one file.
[[nodiscard]] int FileCopy(DIR_INFO* dir, FILE_INFO* file, const char* source, const char* dest);
// Shows "text" or "text: strerror(err)" as an error line; 1, or with ask 2 for continue.
int ReportFileError(DIR_INFO* dir, int ask, const char* text, int err);
void DeleteBadDestination(DIR_INFO* dir, const char* dest);

// Extended attributes of a copy, through the open handles. cbList is the size of the source's
// attribute list counted with a 4-byte header, so a file without attributes gives 4.
[[nodiscard]] int CopyEAs(DIR_INFO* dir, int hSrc, int hDest, int ask, std::uint64_t cbList);
// " 1,234  12/31/95 23:59:58": size, last-write date and time of an existing file.
std::string DescribeExisting(const DIR_INFO* dir, const struct stat& st);

[[nodiscard]] int ReadEAs(DIR_INFO* dir, int hSrc, std::string* list, std::uint64_t* size, int ask,
                          std::uint64_t cbList);
[[nodiscard]] int WriteEAs(DIR_INFO* dir, int hDest, const std::string& list, int ask);
