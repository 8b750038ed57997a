// The file manager's key table: one line per binding (key range, conditions, command, help row).
#include <algorithm>
#include <string>

#include "cons32/cons32.h"
#include "filer/cfgdialog.h"
#include "filer/cursor.h"
#include "filer/editor.h"
#include "filer/fileman.h"
#include "filer/filer.h"
#include "filer/form.h"
#include "filer/foundlist.h"
#include "filer/fileman_move.h"
#include "filer/marking.h"
#include "filer/renames.h"
#include "filer/scr.h"
#include "filer/sort.h"
#include "filer/viewcalls.h"
#include "cons32/console_keys.h"

// Commands of the key table. Each takes the directory, the loop state and the key pressed, and
// returns what the loop paints.

// A command that draws what it changes itself (the cursor keys draw only the cells that changed).
template <void (*Command)(DIR_INFO*)>
static FilerPaint Drawn(DIR_INFO* dir, FILER_LOOP*, int) {
    Command(dir);
    return {};
}
// A command of the directory alone that returns what the loop paints.
template <FilerPaint (*Command)(DIR_INFO*)>
static FilerPaint Painted(DIR_INFO* dir, FILER_LOOP*, int) {
    return Command(dir);
}

static FilerPaint KeyQuitLeave(DIR_INFO*, FILER_LOOP* loop, int) {
    loop->fQuit = 1;
    loop->fRestore = 0;
    return {};
}
static FilerPaint KeyQuitRestore(DIR_INFO*, FILER_LOOP* loop, int) {
    loop->fQuit = 1;
    loop->fRestore = 1;
    return {};
}
static FilerPaint KeyUpdateDefaults(DIR_INFO* dir, FILER_LOOP*, int) {
    UpdateDefaults(dir);
    return {PAINT_NONE, "Defaults updated"};
}
static FilerPaint KeyHelp(DIR_INFO* dir, FILER_LOOP*, int) {
    ShowHelp(dir);
    return {PAINT_ALL};
}
static FilerPaint KeyColumns(DIR_INFO* dir, FILER_LOOP*, int key) { return SetColumns(dir, key - '0'); }
static FilerPaint KeyJump(DIR_INFO* dir, FILER_LOOP*, int key) {
    JumpToLetter(dir, key);
    return {};
}
static FilerPaint KeyEnterDir(DIR_INFO* dir, FILER_LOOP*, int) {
    // The name is copied: changing the path releases the entries.
    const std::string name = dir->list.pFiles[dir->lay.iCursorFile]->sName;
    return ReadPath(dir, name.c_str(), CHDIR_RESET_CURSOR);
}
static FilerPaint KeyReread(DIR_INFO* dir, FILER_LOOP*, int) {
    const std::string path = dir->list.szPath;
    return ReadPath(dir, path.c_str(), CHDIR_SAVE_CURSOR);
}
static FilerPaint KeyInfoHelp(DIR_INFO* dir, FILER_LOOP*, int) {
    dir->cfg.fInfoHelp = !dir->cfg.fInfoHelp;
    return {PAINT_ALL};
}

#define EXT(scan) (KEY_EXT | (scan))
#define NEEDS KF_NEEDS_FILES
#define FULL KF_HELP_FULL

// Searched from the top; the first line whose key range holds the key and whose conditions hold
// runs. Commands of other modules bind here by a line of their own (their handlers live in their
// files). The help places 1 to 20 are the file manager's own keys, in the order its help has always
// shown them; keys added later follow.
const FILER_KEY filer_keys[] = {
    {EXT(SC_ALT_Q), EXT(SC_ALT_Q), 0, KeyQuitLeave, 20, "ALT-q", "Quit w/o restoring screen"},
    {EXT(SC_ALT_S), EXT(SC_ALT_S), NEEDS, Painted<PromptSort>},
    {EXT(SC_ALT_D), EXT(SC_ALT_D), 0, KeyUpdateDefaults, 18, "ALT-d", "Update saved defaults"},
    {EXT(SC_ALT_F), EXT(SC_ALT_F), 0, Painted<CycleDisplayMode>, 2, "ALT-f", "Cycle file display info"},
    {EXT(SC_ALT_X), EXT(SC_ALT_X), 0, KeyQuitRestore, 19, "ALT-x", "Exit and restore screen"},
    {EXT(SC_F1), EXT(SC_F1), 0, KeyHelp},
    {EXT(SC_HOME), EXT(SC_HOME), NEEDS, Drawn<CursorHome>},
    {EXT(SC_UP), EXT(SC_UP), NEEDS, Drawn<CursorUp>},
    {EXT(SC_PGUP), EXT(SC_PGUP), NEEDS, Drawn<PageUp>},
    {EXT(SC_LEFT), EXT(SC_LEFT), NEEDS, Drawn<CursorLeft>},
    {EXT(SC_RIGHT), EXT(SC_RIGHT), NEEDS, Drawn<CursorRight>},
    {EXT(SC_END), EXT(SC_END), NEEDS, Drawn<CursorEnd>},
    {EXT(SC_DOWN), EXT(SC_DOWN), NEEDS, Drawn<CursorDown>},
    {EXT(SC_PGDN), EXT(SC_PGDN), NEEDS, Drawn<PageDown>},
    {'1', '9', NEEDS | KF_FALL_THROUGH, KeyColumns, 1, "1 - 9", "Set number of columns"},
    {'A', 'Z', NEEDS | KF_FALL_THROUGH, KeyJump},
    {KEY_ENTER, KEY_ENTER, NEEDS | KF_ON_DIR, KeyEnterDir},
    {KEY_ESC, KEY_ESC, 0, FoundEscKey},   // stops a running search, else as ALT-x
    {'*', '*', 0, KeyReread, 14, "*", "Reread directory"},
    {'\\', '\\', 0, Painted<PromptPath>, 13},
    {'p', 'p', 0, Painted<PromptPath>, 13, "p or \\", "Change path"},
    {'f', 'f', 0, Painted<PromptFileSpec>, 4, "f", "Set filespec"},
    {'h', 'h', 0, KeyInfoHelp, 7, "h", "Toggle information help"},
    {'i', 'i', 0, Painted<InvertSpecs>, 6, "i", "Invert filespec"},
    {'s', 's', NEEDS, Painted<PromptSort>, 3, "s", "Set sort type"},
    {'x', 'x', NEEDS, Painted<ToggleExtendedInfo>, 5, "x", "Toggle Extended Info"},
    // Bindings of other modules follow.
    {KEY_ENTER, KEY_ENTER, NEEDS | KF_ON_FILE, ViewCursorFileKey, 9, "<return>", "View file"},
    {'v', 'v', NEEDS, AutoViewKey, 8, "v or F7", "Toggle AutoView"},
    {EXT(SC_F7), EXT(SC_F7), NEEDS, AutoViewKey, 8},
    {'c', 'c', NEEDS | FULL, CopyKey, 12, "c", "Copy file"},
    {'d', 'd', NEEDS, DeleteKey, 10, "d or DEL", "Delete file"},
    {'r', 'r', NEEDS, RenameKey, 11, "r", "Rename file"},   // marked: by a pattern; found list: in its folder
    {EXT(SC_DELETE), EXT(SC_DELETE), NEEDS, DeleteKey, 10},
    {EXT(SC_INSERT), EXT(SC_INSERT), NEEDS, ToggleMarkKey, 21, "Ins/Space", "Mark or unmark entry"},
    {' ', ' ', NEEDS, ToggleMarkKey, 21},
    {'+', '+', NEEDS, MarkBySpecKey, 22, "+ or -", "Mark/unmark by filespec"},
    {'-', '-', NEEDS, MarkBySpecKey, 22},
    {'m', 'm', NEEDS, MoveKey, 23, "m", "Move file or marked"},
    {'n', 'n', 0, NewFolderKey, 24, "n", "Make new folder"},
    {'/', '/', 0, FindKey, 25, "/", "Find files"},
    {'b', 'b', NEEDS, RenameInEditorKey, 27, "b", "Rename names in editor"},
    {KEY_BACKSPACE, KEY_BACKSPACE, 0, FoundBackKey, 26, "Backspace", "Parent folder"},
    {EXT(SC_ALT_M), EXT(SC_ALT_M), FULL, FormMemoryListKey, 16, "ALT-m", "Display Memory Debug"},
    {EXT(SC_ALT_C), EXT(SC_ALT_C), 0, ConfigDialogKey, 17, "ALT-c", "Set Configuration"},
    {'e', 'e', NEEDS, EditFileKey, 15, "e", "Edit file"},
};
const int filer_num_keys = int(sizeof filer_keys / sizeof filer_keys[0]);

int FilerDispatch(DIR_INFO* dir, FILER_LOOP* loop, int key) {
    const bool empty = dir->list.iNumFile == 0;
    for (int i = 0; i < filer_num_keys; ++i) {
        const FILER_KEY& k = filer_keys[i];
        if (key < k.iKeyFirst || key > k.iKeyLast) continue;
        if (k.flKey & (KF_ON_DIR | KF_ON_FILE)) {
            if (empty) {
                if (k.flKey & KF_NEEDS_FILES) return 1;
                continue;
            }
            const bool onDir = dir->list.pFiles[dir->lay.iCursorFile]->fDir;
            if ((k.flKey & KF_ON_DIR) && !onDir) continue;
            if ((k.flKey & KF_ON_FILE) && onDir) continue;
        }
        if ((k.flKey & KF_NEEDS_FILES) && empty) {
            if (k.flKey & KF_FALL_THROUGH) continue;
            return 1;
        }
        PaintAfterCommand(dir, k.pfnHandler(dir, loop, key));
        return 1;
    }
    return 0;
}

int FilerDispatchKey(DIR_INFO* dir, FILER_LOOP* loop, const Key& key) {
    if (key.kind != Key::CHAR) return FilerDispatch(dir, loop, key.Value());
    JumpToText(dir, std::string(key.text, key.len));
    return 1;
}

std::vector<HELP_ROW> FilerHelpRows(bool full) {
    std::vector<std::pair<int, HELP_ROW>> placed;
    for (int i = 0; i < filer_num_keys; ++i) {
        const FILER_KEY& k = filer_keys[i];
        if (k.szHelpText == nullptr || ((k.flKey & KF_HELP_FULL) && !full)) continue;
        placed.push_back({k.iHelpPlace, {k.szHelpKey, k.szHelpText}});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HELP_ROW> rows;
    for (const auto& p : placed) rows.push_back(p.second);
    return rows;
}
