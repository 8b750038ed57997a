// The file panel: window and layout, top line, headings, file cells, bottom lines and side panes.
#pragma once
#include <string>

#include "filer/filer.h"

// Display modes of the ALT-f cycle.
struct DISPLAY_MODE {
    int iCols;
    int flFat;
    int flOther;
};
extern const DISPLAY_MODE display_modes[4];

void SetWindow(DIR_INFO* dir);
int InfoWidth(const DIR_INFO* dir, int flags);
void SetLayout(DIR_INFO* dir, int flags, int n);
void DrawAll(DIR_INFO* dir);
// The entries of the window brought to the cursor, the cursor and its information.
void DrawEntries(DIR_INFO* dir);
// True when the screen changed size since the panel was laid out (DrawAll lays it out again).
bool PanelLayoutStale(const DIR_INFO* dir);
void DrawTopLine(DIR_INFO* dir);
void DrawBottomLines(DIR_INFO* dir);
// Paints what a command changed, as the key loop does after each command.
void PaintAfterCommand(DIR_INFO* dir, const FilerPaint& paint);
// The panel while a folder is read: the top line and an empty window, "Reading directory..." and
// the count of entries on the message row, then the bottom lines.
class PanelReading final : public DirReadObserver {
public:
    explicit PanelReading(DIR_INFO* dir) : dir_(dir) {}
    void Opened() override;
    void Reading() override;
    void Counted(int entries) override;
    void Done() override;

private:
    DIR_INFO* dir_;
};
// EnterPath with the panel's reading line; the PAINT_ flags of what is left to draw.
int ReadPath(DIR_INFO* dir, const char* newPath, int iPreserveDir);
void DrawHeadings(DIR_INFO* dir);
void ClearWindow(const WINRECT* rect, int color);
void DrawFiles(DIR_INFO* dir);
void DrawFile(DIR_INFO* dir, int iFileNum);
// Writes the cell of file (width characters and a terminator) into buffer.
char* FormatCell(char* buffer, const FILE_INFO* file, const DIR_INFO* dir, int width);
void HighlightCursor(DIR_INFO* dir);
void UnhighlightCursor(DIR_INFO* dir);
void ShowCursorInfo(DIR_INFO* dir);

// Layout commands: the panel is left to draw.
FilerPaint SetColumns(DIR_INFO* dir, int n);
FilerPaint CycleDisplayMode(DIR_INFO* dir);
FilerPaint ToggleExtendedInfo(DIR_INFO* dir);
FilerPaint ToggleAutoView(DIR_INFO* dir);

// A mode as ls shows it ("-rw-r--r--", "drwxrwxrwt").
std::string ModeText(unsigned mode);

// Attribute byte of a colour number in the run's colour table.
unsigned char ColorAttr(int color);
