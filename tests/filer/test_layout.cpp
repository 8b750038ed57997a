// The file panel: column layout for each display mode and file system, cell forms, the top line,
// headings, bottom lines, side panes and the empty list.
#include "filer/filer_harness.h"

#include <string>

#include "cons32/textcells.h"
#include "filer/scr.h"

using namespace filertest;

namespace {

// A headless session plus a directory record of 80 columns with the given file system, a path and
// name order ascending; the session member exists before the constructor body calls SetWindow, and
// the destructor frees the record while the session still lives.
struct PanelRecord {
    Session session;
    DIR_INFO dir{};
    explicit PanelRecord(int fs = FS_OTHER) {
        dir.lay.iScreenWidth = 80;
        dir.list.iFSType = fs;
        // FreeDir releases this copy, so a test that replaces the path frees the old one with
        // YEW_FREE first.
        dir.list.szPath = YEW_STRDUP("/home/user");
        dir.cfg.iSortType = SORT_NAME;
        dir.cfg.iSortOrder = SORT_ASCEND;
        // Window fields follow the configuration flags, so tests that change fInfoHelp,
        // fExtendedInfo or fAutoView call SetWindow again.
        SetWindow(&dir);
    }
    ~PanelRecord() { FreeDir(&dir); }
};

// flDisplay may differ from the flags asked: AutoView drops the too wide 0x51F to 0x000 and turns
// 0x008 into 0x088, and FAT mode 2 is asked with 0x08B rather than 0x48B.
TEST(Layout, ColumnsForModesAndFileSystems) {
    const struct {
        const char* what;
        int fs;
        int flags, n;
        bool autoView;
        int cols, colWidth, infoWidth, flDisplay;
    } cases[] = {
        {"mode 0", FS_OTHER, 0x000, 4, false, 4, 20, 0, 0x000},
        {"mode 0 on FAT", FS_FAT, 0x000, 4, false, 4, 20, 0, 0x000},
        {"mode 1: 3 x 27", FS_OTHER, 0x203, 3, false, 3, 27, 12, 0x203},
        {"9 columns of names: 7 x 11", FS_OTHER, 0x000, 9, false, 7, 11, 0, 0x000},
        {"9 columns of names on FAT: 5 x 16", FS_FAT, 0x000, 9, false, 5, 16, 0, 0x000},
        {"mode 2: 2 x 40", FS_OTHER, 0x48B, 2, false, 2, 40, 27, 0x48B},
        {"mode 2 on FAT", FS_FAT, 0x08B, 2, false, 2, 40, 25, 0x08B},
        {"mode 3: 1 x 81", FS_OTHER, 0x51F, 1, false, 1, 81, 60, 0x51F},
        {"mode 3 on FAT cut to 48", FS_FAT, 0x40B, 1, false, 1, 48, 33, 0x40B},
        {"AutoView: one column of 22", FS_OTHER, 0x000, 1, true, 1, 22, 0, 0x000},
        {"AutoView with too wide a mode falls back", FS_OTHER, 0x51F, 1, true, 1, 22, 0, 0x000},
        {"AutoView keeps a date in its compact form", FS_OTHER, 0x008, 1, true, 1, 22, 11, 0x088},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record per case, with fAutoView set and the window recomputed before SetLayout,
        // keeps no layout left over from the case before.
        PanelRecord p(c.fs);
        p.dir.lay.fAutoView = c.autoView;
        SetWindow(&p.dir);
        SetLayout(&p.dir, c.flags, c.n);
        EXPECT_EQ(p.dir.cfg.iNumCols, c.cols);
        EXPECT_EQ(p.dir.lay.iColWidth, c.colWidth);
        EXPECT_EQ(p.dir.lay.iInfoWidth, c.infoWidth);
        EXPECT_EQ(p.dir.cfg.flDisplay, c.flDisplay);
    }
}

// Rows count inclusively, top 1 to bottom 22 making 22; with fInfoHelp and fExtendedInfo both on,
// the top moves to row 2 and the window ends at column 58.
TEST(Layout, WindowRowsFollowHeadingsAndPanes) {
    PanelRecord p;
    p.dir.cfg.fInfoHelp = 0;
    SetWindow(&p.dir);
    EXPECT_EQ(p.dir.lay.win_file.top, 1);
    EXPECT_EQ(p.dir.lay.win_file.bottom, 22);
    EXPECT_EQ(p.dir.lay.win_file.rows, 22);
    EXPECT_EQ(p.dir.lay.iMsgRow, 23);
    p.dir.cfg.fInfoHelp = 1;
    p.dir.cfg.fExtendedInfo = 1;
    SetWindow(&p.dir);
    EXPECT_EQ(p.dir.lay.win_file.top, 2);
    EXPECT_EQ(p.dir.lay.win_file.rows, 21);
    EXPECT_EQ(p.dir.lay.win_file.right, 58);
    p.dir.lay.fAutoView = 1;
    SetWindow(&p.dir);
    EXPECT_EQ(p.dir.lay.win_file.width, 21);
}

// The name part padded to its width, then the separator.
std::string CellText(const std::string& namePart, int width) {
    // Padding counts bytes, so CellText(" readme.txt", 20) is 11 characters, 8 blanks and the
    // separator: 20 bytes and, for ASCII, 20 columns.
    std::string s = namePart;
    s.resize(std::size_t(width - 1), ' ');
    return s + "\xB1";
}

// Column 0 of a cell holds the marker, blank for files; a name too long keeps one column for the
// arrow, so 25 characters become 17 while 18 fit exactly in 20; FAT names pad the name to 8 before
// the extension, and a column of 11 cuts right after that padding.
TEST(Layout, CellForms) {
    const struct {
        const char* what;
        int fs;
        const char* name;
        bool isDir;
        int colWidth;
        std::string expected;
    } cases[] = {
        {"plain name", FS_OTHER, "readme.txt", false, 20, CellText(" readme.txt", 20)},
        {"long name cut with an arrow", FS_OTHER, "a-very-long-file-name.txt", false, 20,
         CellText(" a-very-long-file-\x1A", 20)},
        {"name that just fits", FS_OTHER, "exactly-18-chars!!", false, 20, " exactly-18-chars!!\xB1"},
        {"directory marker", FS_OTHER, "src", true, 20, CellText("\x19src", 20)},
        {"parent marker", FS_OTHER, "..", true, 20, CellText("\x18..", 20)},
        {"FAT 8.3 form", FS_FAT, "README.TXT", false, 20, CellText(" README  .TXT", 20)},
        {"FAT name without a dot", FS_FAT, "MAKEFILE", false, 20, CellText(" MAKEFILE", 20)},
        {"FAT parent", FS_FAT, "..", true, 20, CellText("\x18..", 20)},
        {"FAT narrow column cuts", FS_FAT, "README.TXT", false, 11, " README  \x1A\xB1"},
        {"control characters are kept as bytes", FS_OTHER, "a\x1b[2Jb", false, 20,
         CellText(" a\x1b[2Jb", 20)},
        // UTF-8 names take their columns: the cell stays 20 columns whatever its bytes.
        {"e acute", FS_OTHER, "caf\xC3\xA9.txt", false, 20,
         " caf\xC3\xA9.txt" + std::string(10, ' ') + "\xB1"},
        {"wide characters", FS_OTHER, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.md", false, 20,
         " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.md" + std::string(9, ' ') + "\xB1"},
        {"wide name cut: a blank before the arrow", FS_OTHER,
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5",
         false, 20,
         " \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x97\xA5\xE6\x9C\xAC \x1A\xB1"},
        {"combining mark", FS_OTHER, "ne\xCC\x81.txt", false, 20,
         " ne\xCC\x81.txt" + std::string(12, ' ') + "\xB1"},
        {"FAT 8.3 form pads by columns", FS_FAT, "CAF\xC3\x89.TXT", false, 20,
         CellText(" CAF\xC3\x89    .TXT", 21)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PanelRecord p(c.fs);
        FILE_INFO* f = AddEntry(&p.dir, c.name, c.isDir);
        char buf[128];
        FormatCell(buf, f, &p.dir, c.colWidth);
        EXPECT_EQ(std::string(buf), c.expected);
        // TextColumns counts display columns, so the multi-byte cases pass only if FormatCell pads
        // and cuts by columns; the FAT multi-byte case uses CellText(..., 21) because its bytes
        // outnumber its columns by one.
        EXPECT_EQ(TextColumns(buf, std::strlen(buf)), unsigned(c.colWidth));
    }
}

TEST(Layout, InformationFields) {
    PanelRecord p;
    FILE_INFO* f = AddEntry(&p.dir, "big.iso", false, 123456789);
    f->ulAttr = FILE_READONLY | FILE_HIDDEN;
    // FAT packed date: year since 1980 from bit 9, month from bit 5, day in the low five bits; the
    // time has hours from bit 11 and minutes from bit 5.
    f->fdateWrite = std::uint16_t(((1995 - 1980) << 9) | (12 << 5) | 31);
    f->ftimeWrite = std::uint16_t((13 << 11) | (5 << 5));
    FILE_INFO* d = AddEntry(&p.dir, "src", true);
    char buf[128];
    SetLayout(&p.dir, 0x203, 3);   // narrow size and attributes: name part 14, information 12
    FormatCell(buf, f, &p.dir, p.dir.lay.iColWidth);
    // 123456789 overflows the 7-character narrow size field; substr(0, 14) keeps the padded name
    // part without the separator, and 14 + 12 + 1 is the 27-column cell of mode 1.
    EXPECT_EQ(std::string(buf), CellText(" big.iso", 15).substr(0, 14) + "####### r..h\xB1");
    FormatCell(buf, d, &p.dir, p.dir.lay.iColWidth);
    // A directory shows <dir> for its size and dots for all four attributes.
    EXPECT_EQ(std::string(buf), CellText("\x19src", 15).substr(0, 14) + "  <dir> ....\xB1");
    SetLayout(&p.dir, 0x48B, 2);   // wide size, attributes, compact date and time: name part 12
    FormatCell(buf, f, &p.dir, p.dir.lay.iColWidth);
    // The wide field holds the whole size; the compact date is month, day and two-digit year,
    // 123195, and the time 1305; 12 + 27 + 1 is the 40-column cell of mode 2.
    EXPECT_EQ(std::string(buf), CellText(" big.iso", 13).substr(0, 12) + "123456,789 r..h 123195 1305\xB1");
}

// Row 0 carries the title, cursor position and entry count (.. included), each number
// right-aligned in 7 columns, then the path and spec; row 1 heads each column, the second at 27;
// ulTotal, above 32 bits, still prints in full on row 24.
TEST(Panel, TopLineHeadingsAndBottomLines) {
    PanelRecord p;
    p.dir.cfg.fInfoHelp = 1;
    p.dir.list.ulAvail = 1234567;
    p.dir.list.ulTotal = 5000000000ull;
    AddEntry(&p.dir, "..", true);
    AddEntry(&p.dir, "file.c");
    SetWindow(&p.dir);
    SetLayout(&p.dir, 0x203, 3);
    DrawAll(&p.dir);
    EXPECT_EQ(Text(0, 0, 5), "YEW/2");
    EXPECT_EQ(Text(0, 7, 7), "      1");
    EXPECT_EQ(Text(0, 15, 2), "of");
    EXPECT_EQ(Text(0, 18, 7), "      2");
    EXPECT_EQ(Trimmed(0, 28), "/home/user/*");
    EXPECT_EQ(Attr(0, 40), kColors[COLOR_TOP_BOTTOM]);
    EXPECT_EQ(Text(1, 0, 4), "Name");
    EXPECT_EQ(Text(1, 15, 4), "Size");
    EXPECT_EQ(Text(1, 22, 4), "rash");
    EXPECT_EQ(Text(1, 27, 4), "Name");
    EXPECT_EQ(Text(23, 73, 7), "F1-Help");
    EXPECT_EQ(Text(23, 67, 4), "\x18\x19\x1A\x1B");
    EXPECT_EQ(Attr(23, 67), kColors[COLOR_HI_INTENSITY]);
    EXPECT_EQ(Attr(23, 75), kColors[COLOR_TOP_BOTTOM]);
    EXPECT_EQ(Text(24, 15, 6), "Avail:");
    EXPECT_EQ(Trimmed(24, 21, 18), "1,234,567");
    EXPECT_EQ(Text(24, 39, 6), "Total:");
    EXPECT_EQ(Trimmed(24, 45), "5,000,000,000");
}

TEST(Panel, SpecificationsAndInversionOnTheTopLine) {
    PanelRecord p;
    p.dir.list.szFileSpecs[0] = YEW_STRDUP("*.c");
    p.dir.list.szFileSpecs[1] = YEW_STRDUP("*.h");
    p.dir.cfg.fInverted = 1;
    DrawAll(&p.dir);
    // Specs follow the path joined by commas, after <INVERTED> when fInverted is set; a root path
    // adds no second slash.
    EXPECT_EQ(Trimmed(0, 28), "/home/user/<INVERTED>*.c,*.h");
    YEW_FREE(p.dir.list.szPath);
    p.dir.list.szPath = YEW_STRDUP("/");
    p.dir.cfg.fInverted = 0;
    DrawAll(&p.dir);
    EXPECT_EQ(Trimmed(0, 28), "/*.c,*.h");
}

TEST(Panel, EmptyListShowsNoFiles) {
    PanelRecord p;
    DrawAll(&p.dir);
    EXPECT_EQ(Trimmed(1), "No files");
    EXPECT_EQ(Text(0, 7, 7), "      0");
    EXPECT_EQ(Text(0, 18, 7), "      0");
}

TEST(Panel, ExtendedInformationPane) {
    PanelRecord p;
    FILE_INFO* f = AddEntry(&p.dir, "data.bin", false, 1234567);
    f->ulEASize = 42;
    f->ulAttr = FILE_READONLY;
    f->fdateWrite = std::uint16_t(((1995 - 1980) << 9) | (12 << 5) | 31);
    // The low bits hold seconds halved, so 3 shows as 13:05:06 in the pane.
    f->ftimeWrite = std::uint16_t((13 << 11) | (5 << 5) | 3);
    p.dir.cfg.fExtendedInfo = 1;
    SetWindow(&p.dir);
    SetLayout(&p.dir, 0, 4);
    DrawAll(&p.dir);
    const int r = p.dir.lay.win_file.right;   // 58
    EXPECT_EQ(Trimmed(1, r + 2), "Information");
    EXPECT_EQ(Text(3, r + 2, 4), "Size");
    EXPECT_EQ(Text(3, r + 10, 11), "  1,234,567");
    EXPECT_EQ(Text(4, r + 14, 7), "     42");
    EXPECT_EQ(Text(5, r + 17, 4), "r...");
    EXPECT_EQ(Text(7, r + 4, 17), "12/31/95 13:05:06");
    EXPECT_EQ(Trimmed(8, r + 2), "Created");
    EXPECT_EQ(Trimmed(9, r + 4), "") << "a creation stamp the file system does not keep is blank";
    EXPECT_EQ(Trimmed(10, r + 2), "Last Accessed");
    // An EA size too large for its 7 characters overflows to "#", as every fixed-width number does.
    f->ulEASize = 12345678;
    // ShowCursorInfo redraws the pane from the changed record, with no DrawAll.
    ShowCursorInfo(&p.dir);
    EXPECT_EQ(Text(4, r + 14, 7), "#######");
}

}   // namespace
