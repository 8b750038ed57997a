// The configuration dialog (ALT-c) and its colour scheme editor.
#pragma once
#include "cons32/cons32.h"
#include "filer/filer.h"

// The dialog's private copy of the settings, for one run of the dialog.
struct CONFIG_DLG {
    int iValueCol;   // column of the values
    int iRight;      // last column used
    int fSaveOnExit;
    int fDayFirst;
    int colors[NUM_COLORS];
    int flOS2EditorFlags;
    char szOS2Editor[MAX_PATH_LEN + 1];   // empty when none
    char szDOSEditor[MAX_PATH_LEN + 1];
};

// Items of the dialog, one a row from row 2, selected by the letters A to F.
enum {
    ITEM_OS2_EDITOR = 100,
    ITEM_EDITOR_TYPE = 101,
    ITEM_DOS_EDITOR = 102,
    ITEM_SAVE_ON_EXIT = 103,
    ITEM_DATE_FORMAT = 104,
    ITEM_COLORS = 105,
};

// The dialog: Enter copies the settings into the directory record and the live colours, ESC drops
// them. The caller redraws its screen afterwards.
void ConfigDialog(DIR_INFO* dir);
// Edits one item; 1 when the screen was replaced (the colour scheme editor ran), else 0.
int EditItem(CONFIG_DLG* dlg, int iItem, int row);
void ShowItemValue(const CONFIG_DLG* dlg, int iItem, int row);
void ShowItemLabel(int iItem, int row, char letter);
// The colour scheme editor over a sample screen; changes dlg->colors only on Enter.
void ColorEditor(CONFIG_DLG* dlg);
// One step of a colour's foreground (16 values) or background (8 values, bit 7 cleared); each
// skips the other's value.
void CycleForeground(int n, int* colors);
void CycleBackground(int n, int* colors);

// ALT-c in the key table: the dialog, then the panel redrawn.
FilerPaint ConfigDialogKey(DIR_INFO* dir, FILER_LOOP* loop, int key);
