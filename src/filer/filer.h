// File manager records (DIR_INFO, FILE_INFO, saved defaults), constants and the filer module's operations.
#pragma once
#include <vector>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

struct HIST;

// Sort keys and orders.
enum {
    SORT_NONE = 89,
    SORT_CREATE = 90,
    SORT_ACCESS = 91,
    SORT_MODIFY = 92,
    SORT_NAME = 93,
    SORT_EASIZE = 94,
    SORT_SIZE = 95,
    SORT_EXT = 96,
    SORT_NULL = 97,
    SORT_ASCEND = 98,
    SORT_DESCEND = 99,
};

// Change-path modes.
enum { CHDIR_RESET_CURSOR = 0x555, CHDIR_SAVE_CURSOR = 0x666 };

// File system types.
enum { FS_FAT = 4000, FS_OTHER = 4001 };

// Display flags of the panel.
enum {
    SHOW_SIZE = 0x001,
    SHOW_ATTR = 0x002,
    SHOW_CREATED = 0x004,
    SHOW_MODIFIED = 0x008,
    SHOW_ACCESSED = 0x010,
    SHOW_EASIZE = 0x020,
    DATE_ONLY = 0x040,
    DATE_COMPACT = 0x080,
    TIME_NO_SECONDS = 0x100,
    SIZE_NARROW = 0x200,
    SIZE_WIDE = 0x400,
};

// Attribute bits of an entry.
enum {
    FILE_READONLY = 0x01,
    FILE_HIDDEN = 0x02,
    FILE_SYSTEM = 0x04,
    FILE_DIRECTORY = 0x10,
    FILE_ARCHIVED = 0x20,
};

inline constexpr int MAX_FILESPECS = 32;   // slots of szFileSpecs, including the null end
inline constexpr int MAX_PATH_LEN = 260;

// One directory entry: the fixed fields followed by the name in the same block.
// Dates and times are packed the OS/2 way (date: day 0-4, month 5-8, years since 1980 9-15;
// time: two-second count 0-4, minutes 5-10, hours 11-15); a zero date means "not kept".
struct FILE_INFO {
    std::uint64_t ulSize;
    std::uint32_t ulAttr;
    std::uint64_t ulEASize;
    std::uint16_t fdateWrite, ftimeWrite;
    std::uint16_t fdateCreate, ftimeCreate;
    std::uint16_t fdateAccess, ftimeAccess;
    std::uint32_t ulReadIndex;   // position in the directory's reading order (the unsorted order)
    std::uint16_t usMode;        // st_mode of what is shown (a working link's target)
    unsigned char fMarked : 1;
    unsigned char fDir : 1;
    unsigned char fLink : 1;       // a symbolic link
    unsigned char fDangling : 1;   // a symbolic link that points nowhere
    char sName[];
};

struct WINRECT {
    int top, left, bottom, right, width, rows;
};

struct FileChunk;   // entry blocks are carved from chunks owned by the directory record

// The panel's settings: what YEW.CFG stores, the configuration dialog changes and a new
// directory record starts from. Flags are 0 or 1.
struct FILER_SETTINGS {
    int iSortType;
    int iSortOrder;
    int iNumCols;
    int iChosenCols;
    int iInfoMode;
    int flDisplay;
    int flChosenDisplay;
    int fInverted;
    int fInfoHelp;
    int fExtendedInfo;
    int fTwelveHour;
    int fDayFirst;
    int fSaveOnExit;
    int flOS2EditorFlags;
    char szOS2Editor[MAX_PATH_LEN + 1];   // empty: the user's editor
    char szDOSEditor[MAX_PATH_LEN + 1];
};

// The file manager's history lists (made once, shared by the records).
struct FILER_HISTS {
    HIST* hstFileSpec;
    HIST* hstRename;
    HIST* hstCopyFile;
    HIST* hstCopyPath;
    HIST* hstMoveFile;
    HIST* hstMovePath;
    HIST* hstPaths;
    bool operator==(const FILER_HISTS&) const = default;
};

// The entries of the directory shown, and where they come from.
struct DIR_LIST {
    int iNumFile;
    int iMaxFile;
    char* szPath;
    char* szFileSpecs[MAX_FILESPECS];
    FILE_INFO** pFiles;
    FileChunk* pChunks;   // storage of the entries; kept across reads and reused
    std::uint64_t ulAvail, ulTotal;
    int iFSType;
};

// The panel's layout on the screen and the cursor.
struct PANEL_LAYOUT {
    WINRECT win_file;
    int iMsgRow;
    int iScreenWidth;
    int iStartFile;
    int iCursorFile;
    int iColWidth;
    int iInfoWidth;
    int fAutoView;
    std::time_t tMessage;
};

// The one directory record of the run.
struct DIR_INFO {
    DIR_LIST list;
    PANEL_LAYOUT lay;
    FILER_SETTINGS cfg;
    FILER_HISTS hists;
};

// The saved defaults: what YEW.CFG stores and what a new directory record starts from.
struct FILER_INST_DATA {
    FILER_SETTINGS cfg;
    FILER_HISTS hists;
    int colors[7];
};

extern FILER_INST_DATA filer_inst_data;
extern int* colors_attr;   // the colour table of the run (7 entries)

// State of the key loop that commands may change.
struct FILER_LOOP {
    int fQuit;
    int fRestore;
};

// Start-up and key loop.
int FilerMain(int argc, char** argv);   // the whole program: returns the exit status
// What the command line asks for: the argument (or null), and the file that gets the panel's
// folder when the program ends by a key (or null).
struct COMMAND_LINE {
    const char* szArg = nullptr;
    const char* szCwdFile = nullptr;
    bool fFollow = false;   // --follow: the viewed file (or input) is followed as it grows
};
// Options of the command line: -h/--help and --version print to out and give 0; an unknown
// option, an option without its value or a second argument is reported on err and gives 1;
// otherwise -1, with what was asked in *cl. "--" ends the options.
int ParseCommandLine(int argc, char** argv, COMMAND_LINE* cl, std::FILE* out, std::FILE* err);
// Writes the folder path (no line end) to file for the shell that started the program: "" when
// done, else the line "yew: FILE: reason" for the standard error stream.
std::string WriteCwdFile(const char* file, const std::string& folder);
// "" when the argument names something that exists or a pattern in an existing directory, else
// the line "yew: ARG: reason" for the standard error stream.
std::string CheckArgument(const char* arg);
void InitDefaults();
void UpdateDefaults(DIR_INFO* dir);
int FilerLoop(DIR_INFO* dir);   // 1: leave the last screen, 0: restore the screen found at start
void ShowHelp(DIR_INFO* dir);
void UnknownKey(DIR_INFO* dir, int key);   // shows an ordinary key's code; beeps for every key
void FilerStatus(DIR_INFO* dir, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Key table: one line per binding, searched from the top; the first line that applies runs.
enum {
    KF_NEEDS_FILES = 0x01,    // does nothing while the list is empty
    KF_FALL_THROUGH = 0x02,   // with an empty list the search goes on to the next lines
    KF_ON_DIR = 0x04,         // applies only when the cursor is on a directory
    KF_ON_FILE = 0x08,        // applies only when the cursor is on a file
    KF_HELP_FULL = 0x10,      // its help row only in the form with the full help table (yew)
};
// What a command changed, painted by the key loop once the command returns (PaintAfterCommand,
// scr.h): the whole panel or only its bottom lines, then a status message. Questions and error
// lines that must be seen before the command goes on are still shown by the command itself.
enum { PAINT_NONE = 0, PAINT_BOTTOM = 1, PAINT_ALL = 2 };
struct FilerPaint {
    FilerPaint() = default;
    FilerPaint(int paint, std::string text = "") : what(paint), message(std::move(text)) {}
    int what = PAINT_NONE;   // PAINT_ flags
    std::string message;     // shown on the message row after the painting; "" none
};
struct Key;
using FilerKeyHandler = FilerPaint (*)(DIR_INFO* dir, FILER_LOOP* loop, int key);
struct FILER_KEY {
    int iKeyFirst;
    int iKeyLast;
    int flKey;
    FilerKeyHandler pfnHandler;
    // Its row on the help screen: the place (1 first, 0 none), the keys and what they do. Other
    // lines of the same command give no text and share that row.
    int iHelpPlace = 0;
    const char* szHelpKey = nullptr;
    const char* szHelpText = nullptr;
};
extern const FILER_KEY filer_keys[];
extern const int filer_num_keys;
// The help screen's rows made from the key table, in their places; full for yew's table.
struct HELP_ROW {
    const char* szKey;
    const char* szText;
};
std::vector<HELP_ROW> FilerHelpRows(bool full);
// Runs one key through the table and paints what its command changed; returns 1 when a line
// handled it (else it was unknown).
int FilerDispatch(DIR_INFO* dir, FILER_LOOP* loop, int key);
// The same for a key value: a typed character (UTF-8) jumps to the next name starting with it;
// every other key goes through the table by its int value.
int FilerDispatchKey(DIR_INFO* dir, FILER_LOOP* loop, const Key& key);

// YEW.CFG next to the program (progPath is argv[0]): null, or a message for the standard error stream.
const char* LoadConfig(const char* progPath);
const char* SaveConfig(const char* progPath);

// Directory model and reading.
void InitDir(DIR_INFO* dir, const char* path, const char* spec);
void SetPath(DIR_INFO* dir, const char* path);
// What reading a folder tells the screen; the panel's reading line (PanelReading, scr.h) shows
// it. The reading itself draws nothing; without an observer it works silently.
class DirReadObserver {
public:
    virtual void Opened() = 0;               // a folder is entered: its path set, nothing read yet
    virtual void Reading() = 0;              // before the first entry
    virtual void Counted(int entries) = 0;   // the entries kept so far, after each batch
    virtual void Done() = 0;                 // all read and sorted

protected:
    ~DirReadObserver() = default;
};
// Enters newPath (CHDIR_ keeps or resets the cursor) and reads it, telling obs; returns the PAINT_
// flags of what is left to draw (the whole panel).
int EnterPath(DIR_INFO* dir, const char* newPath, int iPreserveDir, DirReadObserver* obs);
// EnterPath with the panel's reading line, then the panel drawn.
void ChangePath(DIR_INFO* dir, const char* newPath, int iPreserveDir);
int ReadDir(DIR_INFO* dir, DirReadObserver* obs = nullptr);
int ReadEntries(DIR_INFO* dir, const char* searchPath, char* const* specs, DirReadObserver* obs = nullptr);
int GetFSInfo(DIR_INFO* dir);
int MatchSpecs(char* const* specs, const char* name, int inverted);
FILE_INFO* NewFile(DIR_INFO* dir, const char* name);
void FreeFile(DIR_INFO* dir, FILE_INFO* file);
void RemoveFile(DIR_INFO* dir, int iNum);
// Makes path (of any length) current, or else its directory part; out gets the current
// directory's path. 0, or the errno value of the last change that failed.
int GoToPath(std::string* out, const char* path);
int LastComponent(char* buffer, const char* path);
void FreeDir(DIR_INFO* dir);   // releases everything the record owns (end of run, tests)

// Prompts of the directory model.
FilerPaint PromptPath(DIR_INFO* dir);
FilerPaint PromptFileSpec(DIR_INFO* dir);
FilerPaint InvertSpecs(DIR_INFO* dir);
void SetFileSpecs(DIR_INFO* dir, const char* text);   // splits a comma-separated list into szFileSpecs
