// Settings and histories that YEW.CFG has no record for, kept in two text files named after it:
// yew.cfg gives yew.conf and yew.hist, /x/my.cfg gives /x/my.conf and /x/my.hist.
//
//   NAME.conf  one "name = value" a line; a line starting with '#' is a comment. Only settings
//              that differ from their default are written. Lines of names this program does not
//              know, and comments, are kept as they are. A line that cannot be read is reported
//              once, at the load, and written back as a comment.
//   NAME.hist  one section a history: a line "[name]", then its texts, newest first, one a line,
//              at most 40 of at most 255 bytes each. A text that starts with '[', '#' or '\' is
//              written with a '\' in front.
//
// There is one store for the whole program (in yew a shared library of its own, used by the file
// manager and the viewer library alike; compiled in once in yew-single). The file manager loads it
// right after YEW.CFG and saves it with YEW.CFG at the end. Every other module only registers its
// settings and reads and changes values and histories:
//
//     settings_register_bool("panel.live", true);   // at any time: a value loaded before is kept
//     if (settings_get_bool("panel.live")) ...
//     settings_set_bool("panel.live", false);        // written at the end: differs from the default
//
//     HIST* h = hist_create(SETTINGS_TEXT_MAX, HIST_TEXT);
//     settings_get_history("find", h);              // the saved texts, for the line editor's recall
//     ... line_input(..., h, ...) ...
//     settings_put_history("find", h);              // what the save at the end merges and writes
//
// Names are made of letters, digits, '.', '_' and '-'. Reading or changing a setting that is not
// registered, or as another type, is a programming error (assertion).
//
// The save runs under a lock on the folder of the files and merges with what is on disk, so two
// running copies keep each other's changes: a setting this run did not change keeps the value on
// disk; a history holds the texts this run added, then the texts on disk (another copy's new
// ones among them), then the rest of this run's, without duplicates, at most 40. Each file is
// written whole (a temporary file renamed over it) or not at all, and only a plain file is ever
// replaced.
#pragma once
#include <string>
#include <vector>

struct HIST;

#define SETTINGS_API __attribute__((visibility("default")))

inline constexpr int SETTINGS_TEXT_MAX = 255;   // longest text of a history entry or a string setting
inline constexpr int SETTINGS_HIST_MAX = 40;    // entries of one history

// --- settings
SETTINGS_API void settings_register_bool(const char* name, bool def);
SETTINGS_API void settings_register_int(const char* name, int def);
SETTINGS_API void settings_register_string(const char* name, const char* def);
SETTINGS_API bool settings_get_bool(const char* name);
SETTINGS_API int settings_get_int(const char* name);
SETTINGS_API std::string settings_get_string(const char* name);
SETTINGS_API void settings_set_bool(const char* name, bool value);
// A number that changes whenever any value may have changed (set, loaded, registered, reset): a
// loop that reads a setting often keeps the value it read while this stays the same.
SETTINGS_API unsigned settings_generation();
SETTINGS_API void settings_set_int(const char* name, int value);
// A string is kept to SETTINGS_TEXT_MAX bytes and to its first line.
SETTINGS_API void settings_set_string(const char* name, const char* value);

// --- histories, newest first
SETTINGS_API std::vector<std::string> settings_history(const char* name);
// Replaces the history: empty texts, texts holding a line end and duplicates are left out; texts
// are cut to SETTINGS_TEXT_MAX bytes (never inside a UTF-8 character) and the list to 40.
SETTINGS_API void settings_set_history(const char* name, const std::vector<std::string>& newestFirst);
// Puts text in the newest place (moving it there when it is present).
SETTINGS_API void settings_add_history(const char* name, const std::string& text);
// Fills a list of the line editor with the history (the texts its max_len holds, oldest first as
// the list keeps them); returns the number of entries.
SETTINGS_API int settings_get_history(const char* name, HIST* hst);
// Takes the history from a list of the line editor.
SETTINGS_API void settings_put_history(const char* name, const HIST* hst);

// --- the files (the file manager's part)
// The name of the settings file (ext "conf") or the history file (ext "hist") of a YEW.CFG name:
// the extension of its last part replaced, or added when it has none.
SETTINGS_API std::string settings_file_name(const std::string& cfgName, const char* ext);
// Reads both files of YEW.CFG's name (a file that is missing or not a plain file counts as
// empty), replacing every value loaded before. Each bad line adds a line to *report.
SETTINGS_API void settings_load(const std::string& cfgName, std::string* report);
// No files at all: nothing is read or written until the next load (YEW_CONFIG=/dev/null).
SETTINGS_API void settings_use_none();
// Writes both files merged with what is on disk; takes the lock unless this process holds it.
// 0, or the errno value of the first file that could not be written (its old file stays whole).
SETTINGS_API int settings_save();
// Forgets every registration, value and history, and the files (the tests start from nothing).
SETTINGS_API void settings_reset();

// The lock of the settings files of one YEW.CFG name: the folder of the files, held exclusively
// while it lives. A process holding it takes it again without waiting. A lock that another copy
// holds for more than a few seconds is given up on: the save goes ahead without it.
class SETTINGS_API SettingsLock {
public:
    explicit SettingsLock(const std::string& cfgName);
    ~SettingsLock();
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    bool Held() const { return fd_ >= 0 || nested_; }

private:
    int fd_ = -1;
    bool nested_ = false;
};

// A history merged for saving (all newest first): `now` is this run's list, `loaded` the list it
// started from, `disk` what the file holds now. The texts this run added or moved come first, then
// the disk's, then the rest of this run's; no duplicates; at most max entries.
SETTINGS_API std::vector<std::string> settings_merge_history(const std::vector<std::string>& loaded,
                                                             const std::vector<std::string>& now,
                                                             const std::vector<std::string>& disk,
                                                             std::size_t max);
