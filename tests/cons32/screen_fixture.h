// Shared fixture of the console library tests: a started headless session with the default colours.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "cons32/backend.h"
#include "cons32/cons32.h"

inline const int (&kDefaultColors)[NUM_COLORS] = DEFAULT_COLORS;

class Screen : public ::testing::Test {
protected:
    void SetUp() override {
        VidUseBackend(VidHeadlessBackend());
        HeadlessReset();
        ASSERT_EQ(VIDSTART(0), 0);
        VIDSETCOLORS(kDefaultColors, NUM_COLORS);
    }
    void TearDown() override {
        if (VIDISSTARTED()) VIDFINISH(0);
    }

    // Row text with a marker character filled in first, to see exactly which cells a call wrote.
    static void Fill(unsigned row, char ch, int color = COLOR_MARKED_TEXT) {
        VIDWRITECHARN((unsigned char)ch, row, 0, color, VIDGETWIDTH());
    }
    static std::string Text(unsigned row, unsigned col = 0, unsigned n = 0) {
        return HeadlessRowText(row, col, n);
    }
    // One hex digit pair per cell: the attributes of a span.
    static std::string Attrs(unsigned row, unsigned col, unsigned n) {
        std::string out;
        char buf[4];
        for (unsigned c = col; c < col + n; ++c) {
            std::snprintf(buf, sizeof buf, "%02X", CellAttr(HeadlessCell(row, c)));
            if (!out.empty()) out += ' ';
            out += buf;
        }
        return out;
    }
    static unsigned char AttrAt(unsigned row, unsigned col) { return CellAttr(HeadlessCell(row, col)); }
};
