// The edit command: the file under the cursor opened in the external editor of the configuration.
#pragma once
#include <string>
#include <vector>

#include "filer/filer.h"

// Session types of the editor (flOS2EditorFlags), as the configuration dialog names them.
enum {
    EDITOR_DEFAULT = 0,       // "Default": in a terminal window of its own where one can be opened
    EDITOR_FULL_SCREEN = 1,   // "Full screen": the same
    EDITOR_WINDOW = 2,        // "Window": the same
    EDITOR_SAME_SCREEN = 3,   // "Same screen as YEW": on this terminal; the file manager waits
};

// The file's full path: the directory, a separator unless it already ends with one, the name
// ("./name" when that is longer than the system takes).
std::string EditPath(const char* szPath, const char* sName);

// A command line split at blanks (spaces and tabs) into the program and its arguments.
std::vector<std::string> SplitCommand(const std::string& line);
// Whether the program can be started: a name with a slash as it is, else found on PATH.
bool OnPath(const std::string& program);
// The editor to start: the stored command line, split at blanks; an empty name or the built-in
// defaults ("epm.exe", "ted.exe") stand for the user's editor: $VISUAL, else $EDITOR, else the
// first of sensible-editor, editor, nano and vi on PATH. Empty when there is none.
std::vector<std::string> EditorProgram(const char* stored);

// Where a window of its own can be opened: a new window of the running tmux, or a terminal
// emulator on a graphical display.
struct EditorPlaces {
    bool insideTmux = false;
    bool graphical = false;
};
EditorPlaces EditorPlacesNow();   // from $TMUX, $DISPLAY, $WAYLAND_DISPLAY and PATH

// What starts the editor on path: the program and its arguments (no shell is involved), and
// whether it runs on this terminal while the file manager waits. Types 0 to 2 open a window
// where there is a place for one and otherwise run as type 3.
struct EditorLaunch {
    std::vector<std::string> argv;
    bool sameScreen;
};
EditorLaunch EditorCommand(int type, const std::vector<std::string>& editor, const std::string& path,
                           const EditorPlaces& places);
// Starts it: 0 when started (and, on this terminal, ended), else the errno of the failed start.
int StartEditor(const EditorLaunch& launch);

// `e`: 0 when the editor was started, 1 when a check refused, else the errno of the failed start
// (ENOENT when no editor is found at all).
// The caller paints the panel again afterwards (the editor had the screen), as EditFileKey asks.
int EditFile(DIR_INFO* dir);
FilerPaint EditFileKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
