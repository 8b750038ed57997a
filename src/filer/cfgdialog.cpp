// The configuration dialog (ALT-c): editors, editor session type, save on exit, date format, colours.
#include "filer/cfgdialog.h"

#include <cstdio>
#include <cstring>

#include "common/lineinput.h"
#include "common/messages.h"
#include "common/yewalloc.h"
#include "cons32/yassert.h"
#include "filer/scr.h"
#include "cons32/console_keys.h"
#include "cons32/screenlayers.h"

namespace {

constexpr int FIRST_ITEM = ITEM_OS2_EDITOR;
constexpr int NUM_ITEMS = 6;
constexpr int FIRST_ROW = 2;
constexpr int PROMPT_ROW = 22;

// What each editor type does on Linux: 0 to 2 open a terminal window of their own where one can
// be opened (inside tmux or on a graphical display), else share this screen.
const char* const editor_types[4] = {"Default: new window where possible",
                                     "Full screen: new window where possible",
                                     "Window: new window where possible", "Same screen as YEW"};

// Label texts and columns of the items, in item order.
struct ItemLabel {
    const char* szText;
    int iCol;
};
const ItemLabel item_labels[NUM_ITEMS] = {
    {"Editor", 2},
    {"Editor type", 5},
    {"Editor (yew-single)", 2},
    {"Always Save ALL parms on exit", 2},
    {"Date format", 2},
    {"Edit Color Scheme", 2},
};

const ItemLabel& LabelOf(int iItem) {
    if (iItem < FIRST_ITEM || iItem >= FIRST_ITEM + NUM_ITEMS)
        report_fatal(__FILE__, __LINE__, "Bad iItem = %d", iItem);
    return item_labels[iItem - FIRST_ITEM];
}

// Title, items and the prompt line of the dialog.
void DrawDialog(const CONFIG_DLG* dlg, const char* title, const char* prompt) {
    VIDCLEARSCREEN(COLOR_TOP_BOTTOM);
    VIDWRITESTRINGEOL(title, 0, 0, COLOR_HI_INTENSITY, dlg->iRight);
    for (int i = 0; i < NUM_ITEMS; ++i) {
        ShowItemLabel(FIRST_ITEM + i, FIRST_ROW + i, char('A' + i));
        ShowItemValue(dlg, FIRST_ITEM + i, FIRST_ROW + i);
    }
    VIDWRITECSTRINGEOL(prompt, PROMPT_ROW, 4, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, dlg->iRight);
}

// Settings from the directory record and the live colours into a fresh dialog record.
void FillDialog(CONFIG_DLG* dlg, const DIR_INFO* dir) {
    std::memset(dlg, 0, sizeof *dlg);
    dlg->iValueCol = 40;
    dlg->iRight = dir->lay.iScreenWidth - 1;
    std::memcpy(dlg->szOS2Editor, dir->cfg.szOS2Editor, sizeof dlg->szOS2Editor);
    std::memcpy(dlg->szDOSEditor, dir->cfg.szDOSEditor, sizeof dlg->szDOSEditor);
    for (int i = 0; i < NUM_COLORS; ++i) dlg->colors[i] = colors_attr[i];
    dlg->fDayFirst = dir->cfg.fDayFirst;
    dlg->fSaveOnExit = dir->cfg.fSaveOnExit;
    dlg->flOS2EditorFlags = dir->cfg.flOS2EditorFlags;
}

// Enter: the record's settings take effect; save on exit also for this run's shut-down.
void ApplyDialog(const CONFIG_DLG* dlg, DIR_INFO* dir) {
    std::memcpy(dir->cfg.szOS2Editor, dlg->szOS2Editor, sizeof dir->cfg.szOS2Editor);
    std::memcpy(dir->cfg.szDOSEditor, dlg->szDOSEditor, sizeof dir->cfg.szDOSEditor);
    for (int i = 0; i < NUM_COLORS; ++i) colors_attr[i] = dlg->colors[i];
    VIDSETCOLORS(colors_attr, NUM_COLORS);
    dir->cfg.fDayFirst = dlg->fDayFirst != 0;
    dir->cfg.fSaveOnExit = dlg->fSaveOnExit != 0;
    dir->cfg.flOS2EditorFlags = dlg->flOS2EditorFlags;
    filer_inst_data.cfg.fSaveOnExit = dlg->fSaveOnExit;
}

// ---- The colour scheme editor

// Function keys of the colour scheme editor and the colour each one changes.
struct ColorKey {
    int iScan;   // Fn; Shift+Fn is iScan + (SC_SHIFT_F1 - SC_F1)
    int iColor;
};
const ColorKey color_keys[] = {
    {SC_F1, COLOR_DEFAULT},      {SC_F2, COLOR_CURSOR},     {SC_F3, COLOR_TOP_BOTTOM},
    {SC_F4, COLOR_HI_INTENSITY}, {SC_F5, COLOR_FOUND_LINE}, {SC_F6, COLOR_FOUND_TEXT},
    {SC_F7, COLOR_MARKED_TEXT},
};

// One row of the sample: an imitation of the panel on the left, of the viewer on the right.
// A text drawn with one colour has high == normal.
struct SampleHalf {
    const char* szText;
    int iNormal;
    int iHigh;
};
struct SampleRow {
    SampleHalf left, right;
};
const SampleRow sample_rows[] = {
    {{"YEW/2     1 of 109   /home/user/*", COLOR_TOP_BOTTOM, COLOR_TOP_BOTTOM},
     {"textview  Line 1 of 18        12/31/95", COLOR_TOP_BOTTOM, COLOR_TOP_BOTTOM}},
    {{"Name           Size rash Name", COLOR_TOP_BOTTOM, COLOR_TOP_BOTTOM},
     {"# /etc/fstab: static file system info", COLOR_DEFAULT, COLOR_DEFAULT}},
    {{"\x18..            <DIR>      notes.txt", COLOR_DEFAULT, COLOR_DEFAULT},
     {"proc  /~proc~  proc  defaults  0 0", COLOR_FOUND_LINE, COLOR_FOUND_TEXT}},
    {{"~\x19"
      "bin           <DIR>~     readme.doc",
      COLOR_DEFAULT, COLOR_CURSOR},
     {"/dev/sda1  /      ext4  errors=ro  0 1", COLOR_DEFAULT, COLOR_DEFAULT}},
    {{"\x19"
      "etc           <DIR>      todo.lst",
      COLOR_DEFAULT, COLOR_DEFAULT},
     {"/dev/sda2  /home  ext4  defaults   0 2", COLOR_MARKED_TEXT, COLOR_MARKED_TEXT}},
    {{"\x19"
      "lib           <DIR>      yew.cfg",
      COLOR_DEFAULT, COLOR_DEFAULT},
     {"/dev/sda3  none   swap  sw         0 0", COLOR_MARKED_TEXT, COLOR_MARKED_TEXT}},
    {{"\x19"
      "src           <DIR>      zap.c",
      COLOR_DEFAULT, COLOR_DEFAULT},
     {"tmpfs      /tmp   tmpfs nosuid     0 0", COLOR_DEFAULT, COLOR_DEFAULT}},
    {{"Sort: ~N~ame ~E~xt ~S~ize ~D~ate ~U~nsorted", COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY},
     {"Options: ~T~abs ~W~idth ~C~rLf ~L~ine#", COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY}},
};
constexpr int SAMPLE_TOP = 3;
constexpr int SAMPLE_RIGHT_COL = 41;
constexpr int SAMPLE_LEFT_END = 39;

void DrawSample(int lastCol) {
    for (std::size_t i = 0; i < sizeof sample_rows / sizeof sample_rows[0]; ++i) {
        const int row = SAMPLE_TOP + int(i);
        const SampleRow& r = sample_rows[i];
        VIDWRITECSTRINGEOL(r.left.szText, row, 0, r.left.iNormal, r.left.iHigh, SAMPLE_LEFT_END);
        VIDWRITECSTRINGEOL(r.right.szText, row, SAMPLE_RIGHT_COL, r.right.iNormal, r.right.iHigh, lastCol);
    }
}

// The editor's fixed lines at the bottom of the screen.
void DrawColorKeys(int lastRow, int lastCol) {
    for (int row = 0; row <= lastRow; ++row) VIDCLEAREOL(row, 0, lastCol, COLOR_DEFAULT);
    VIDWRITESTRINGEOL(" Press Func key to cycle foreground color, Shift+Func key for background color.",
                      lastRow - 3, 0, COLOR_TOP_BOTTOM, lastCol);
    VIDWRITECSTRINGEOL("    ~F1~:Default     ~F2~:Cursor      ~F3~:Top/Bottom lines   ~F4~:Hi-Intensity",
                       lastRow - 2, 0, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, lastCol);
    VIDWRITECSTRINGEOL("    ~F5~:Found line  ~F6~:Found text  ~F7~:Marked text", lastRow - 1, 0,
                       COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY, lastCol);
    VIDCLEAREOL(lastRow, 0, lastCol, COLOR_TOP_BOTTOM);
    VIDWRITECSTRINGJUSTIFYRIGHT("~\x11\xC4\xD9~ Accept  ~ESC~ Abort", lastRow, lastCol, COLOR_TOP_BOTTOM,
                                COLOR_HI_INTENSITY);
}

// The colour an extended key changes, and whether it is the background; false for other keys.
bool ColorOfKey(int scan, int* color, bool* background) {
    for (const ColorKey& k : color_keys) {
        if (scan == k.iScan || scan == k.iScan + (SC_SHIFT_F1 - SC_F1)) {
            *color = k.iColor;
            *background = scan != k.iScan;
            return true;
        }
    }
    return false;
}

}   // namespace

void CycleForeground(int n, int* colors) {
    const int a = colors[n];
    const int f = a & 0x0F, b = (a >> 4) & 0x0F;
    int next = (f + 1) % 16;
    if (next == b) next = (b + 1) % 16;
    colors[n] = b * 16 + next;
}

void CycleBackground(int n, int* colors) {
    const int a = colors[n];
    const int f = a & 0x0F, b = (a >> 4) & 0x07;
    int next = (b + 1) % 8;
    if (next == f) next = (f + 1) % 8;
    colors[n] = next * 16 + f;
}

void ShowItemLabel(int iItem, int row, char letter) {
    const ItemLabel& label = LabelOf(iItem);
    char text[64];
    std::snprintf(text, sizeof text, "~%c~: %s", letter, label.szText);
    VIDWRITECSTRING(text, row, label.iCol, COLOR_TOP_BOTTOM, COLOR_HI_INTENSITY);
}

void ShowItemValue(const CONFIG_DLG* dlg, int iItem, int row) {
    const char* value = "";
    switch (iItem) {
        case ITEM_OS2_EDITOR: value = dlg->szOS2Editor; break;
        case ITEM_EDITOR_TYPE: value = editor_types[dlg->flOS2EditorFlags & 3]; break;
        case ITEM_DOS_EDITOR: value = dlg->szDOSEditor; break;
        case ITEM_SAVE_ON_EXIT: value = dlg->fSaveOnExit ? "Yes" : "No"; break;
        case ITEM_DATE_FORMAT: value = dlg->fDayFirst ? "dd/mm/yy (31/12/95)" : "mm/dd/yy (12/31/95)"; break;
        case ITEM_COLORS: break;
        default: report_fatal(__FILE__, __LINE__, "Bad iItem = %d", iItem);
    }
    VIDWRITESTRINGEOL(value, row, dlg->iValueCol, COLOR_HI_INTENSITY, dlg->iRight);
}

int EditItem(CONFIG_DLG* dlg, int iItem, int row) {
    switch (iItem) {
        case ITEM_OS2_EDITOR:
        case ITEM_DOS_EDITOR: {
            char* name = iItem == ITEM_OS2_EDITOR ? dlg->szOS2Editor : dlg->szDOSEditor;
            char text[MAX_PATH_LEN + 1];
            std::memcpy(text, name, sizeof text);
            if (line_input(row, dlg->iValueCol, text, dlg->iRight - dlg->iValueCol, MAX_PATH_LEN, nullptr, 0,
                           nullptr) == 0)
                std::memcpy(name, text, sizeof text);
            return 0;
        }
        case ITEM_EDITOR_TYPE: dlg->flOS2EditorFlags = (dlg->flOS2EditorFlags + 1) % 4; return 0;
        case ITEM_SAVE_ON_EXIT: dlg->fSaveOnExit = !dlg->fSaveOnExit; return 0;
        case ITEM_DATE_FORMAT: dlg->fDayFirst = !dlg->fDayFirst; return 0;
        case ITEM_COLORS: ColorEditor(dlg); return 1;
        default: report_fatal(__FILE__, __LINE__, "Bad iItem = %d", iItem);
    }
}

void ColorEditor(CONFIG_DLG* dlg) {
    int live[NUM_COLORS], work[NUM_COLORS];
    std::memcpy(live, colors_attr, sizeof live);
    std::memcpy(work, dlg->colors, sizeof work);
    auto draw = [&] {
        VIDSETCOLORS(work, NUM_COLORS);
        DrawColorKeys(VIDGETHEIGHT() - 1, VIDGETWIDTH() - 1);
        DrawSample(VIDGETWIDTH() - 1);
    };
    VidLayer layer(draw);   // a resize draws the editor again over the dialog
    for (;;) {
        // The whole screen, the editor's own lines included, shows the colours being edited:
        // cells keep the attribute they were written with, so everything is written again.
        draw();
        const int key = con_getkey();
        int color;
        bool background;
        if (key & KEY_EXT) {
            if (ColorOfKey(key & 0xFF, &color, &background)) {
                if (background) CycleBackground(color, work);
                else CycleForeground(color, work);
            } else {
                beep();
            }
        } else if (key == KEY_ENTER) {
            std::memcpy(dlg->colors, work, sizeof work);
            break;
        } else if (key == KEY_ESC) {
            break;
        } else {
            beep();
        }
    }
    VIDSETCOLORS(live, NUM_COLORS);
}

void ConfigDialog(DIR_INFO* dir) {
    CONFIG_DLG* dlg = static_cast<CONFIG_DLG*>(YEW_MALLOC(sizeof(CONFIG_DLG)));
    YASSERT(dlg != NULL);
    FillDialog(dlg, dir);
    const char* title = "Configuration";
    const char* hint = "Select item to change     <~RETURN~> to exit and save      <~ESC~> to Abort";
    DrawDialog(dlg, title, hint);
    // The dialog takes the whole screen: a resize draws it again for the new width.
    VidLayer layer([&] {
        dlg->iRight = VIDGETWIDTH() - 1;
        DrawDialog(dlg, title, hint);
    });
    layer.SetOwner(0);
    for (;;) {
        int key = con_getkey_mouse();
        if (key == KEY_MOUSE) {   // a click on an item's row chooses it as its letter does
            const MouseEvent& m = con_mouse();
            const int i = m.row - FIRST_ROW;
            if ((m.kind != MouseEvent::CLICK && m.kind != MouseEvent::DOUBLE) || i < 0 || i >= NUM_ITEMS)
                continue;
            key = 'A' + i;
        }
        if (key & KEY_EXT) continue;
        const int letter = (key >= 'a' && key <= 'z') ? key - 'a' + 'A' : key;
        if (letter >= 'A' && letter < 'A' + NUM_ITEMS) {
            const int i = letter - 'A';
            if (EditItem(dlg, FIRST_ITEM + i, FIRST_ROW + i)) {
                title = "Configuration:";
                hint = "Select item to change     <~RETURN~> to return      <~ESC~> to Abort";
                DrawDialog(dlg, title, hint);
            } else ShowItemValue(dlg, FIRST_ITEM + i, FIRST_ROW + i);
        } else if (key == KEY_ENTER) {
            ApplyDialog(dlg, dir);
            break;
        } else if (key == KEY_ESC) {
            break;
        }
    }
    YEW_FREE(dlg);
}

FilerPaint ConfigDialogKey(DIR_INFO* dir, FILER_LOOP*, int) {
    ConfigDialog(dir);
    return {PAINT_ALL};
}
