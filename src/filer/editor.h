// The edit command: the file under the cursor opened in the external editor of the configuration.
#pragma once
#include <string>
#include <vector>

#include "filer/filer.h"

// Session types of the editor (flOS2EditorFlags), as the configuration dialog names them.
enum {
    EDITOR_DEFAULT = 0,       // "Default or PM": started as it is, beside the file manager
    EDITOR_FULL_SCREEN = 1,   // "Full Screen Always": in a terminal window of its own
    EDITOR_WINDOW = 2,        // "VIO Window Always": in a terminal window of its own
    EDITOR_SAME_SCREEN = 3,   // "Same screen as YEW": on this terminal; the file manager waits
};

// The file's full path: the directory, a separator unless it already ends with one, the name.
std::string EditPath(const char* szPath, const char* sName);
// The program and arguments that start editor on path in the session type; no shell is involved.
// insideTmux: a new window of the running tmux rather than a new terminal emulator.
std::vector<std::string> EditorCommand(int type, const char* editor, const std::string& path,
                                       bool insideTmux);
// Starts the command; type EDITOR_SAME_SCREEN hands it the terminal and waits for it. 0 when started
// (and, for that type, ended), else the errno of the failed start.
int StartEditor(int type, const std::vector<std::string>& command);

// `e`: 0 when the editor was started, 1 when a check refused, else the errno of the failed start.
// The panel is redrawn in every case that started something.
int EditFile(DIR_INFO* dir);
void EditFileKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
