// YEW.CFG: the file manager's record codes, where the file lives, and the test seams of loading and saving.
#pragma once
#include <string>

// Record codes of the file manager's level (the viewer's records sit inside CFG_VIEWER).
enum {
    CFG_COLORS = 256,
    CFG_VIEWER = 257,
    CFG_SORT_TYPE = 258,
    CFG_SORT_ORDER = 259,
    CFG_HST_FILESPEC = 260,
    CFG_NUM_COLS = 261,
    CFG_DISPLAY = 262,
    CFG_INFO_HELP = 263,
    CFG_EXT_INFO = 264,
    CFG_TWELVE_HOUR = 265,
    CFG_HST_RENAME = 266,
    CFG_HST_PATHS = 267,
    CFG_OS2_EDITOR = 268,
    CFG_DOS_EDITOR = 269,
    CFG_DAY_FIRST = 270,
    CFG_SAVE_ON_EXIT = 271,
    CFG_EDITOR_TYPE = 272,
    CFG_HST_COPYPATH = 273,
    CFG_HST_MOVEPATH = 274,
    CFG_HST_COPYFILE = 275,
    CFG_HST_MOVEFILE = 276,
    CFG_INVERTED = 277,
    CFG_INFO_MODE = 278,
    CFG_CHOSEN_DISPLAY = 279,
    CFG_CHOSEN_COLS = 280,
    CFG_END = -2,
};

inline constexpr int CFG_MAX_EDITOR_LEN = 260;   // longest editor name a record may carry

// The user's settings file: yewConfig when set, else XDG_CONFIG_HOME/yew/yew.cfg (an absolute
// XDG_CONFIG_HOME only), else HOME/.config/yew/yew.cfg; empty when none of them is given.
std::string UserConfigPath(const char* yewConfig, const char* xdgConfigHome, const char* home);
// The full name of YEW.CFG: the user's file from the environment ($YEW_CONFIG, $XDG_CONFIG_HOME,
// $HOME), or the one in the directory a test chose. A user without a file of his own is started
// from yew.cfg beside the running program (/proc/self/exe), the system's defaults; the save
// always goes to the user's file, creating its folders (0700) when they are missing.
std::string ConfigFileName(const char* progPath);

// Test seams. ConfigUseDirectory(dir) keeps the file in dir instead of the user's file, with no
// system defaults (null: the user's file again). ConfigUseNone() turns loading and saving off: both return
// null and touch nothing, for tests of other commands that must start from the built-in defaults.
void ConfigUseDirectory(const char* dir);
void ConfigUseNone();
