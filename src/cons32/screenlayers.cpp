// The stack of screen layers and the redraw after a resize.
#include "cons32/screenlayers.h"

#include <algorithm>
#include <vector>

#include "cons32/cons32.h"

namespace {

std::vector<VidLayer*> Layers;
unsigned Resizes = 0;

// A row of cells as it was before the resize.
struct OldRow {
    int row;
    std::vector<Cell> cells;
};

bool Blank(Cell c) { return (c & CELL_CONTENT) == ' '; }

// Where a row without a layer's split gives or takes columns: the end of its longest run of
// blanks (the space between a left-hand text and a right-hand hint), else its end.
int BlankRunEnd(const std::vector<Cell>& cells) {
    int best = 0, bestEnd = int(cells.size());
    for (int i = 0, n = int(cells.size()); i < n;) {
        if (!Blank(cells[i])) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && Blank(cells[j]) && cells[j] == cells[i]) ++j;
        if (j - i >= best) best = j - i, bestEnd = j;
        i = j;
    }
    return bestEnd;
}

// The row for a new width: cells before split stay, the rest keep their distance to the right
// edge; columns taken come from just before split, columns given are blanks like the one there.
std::vector<Cell> Refit(std::vector<Cell> cells, int split, int width) {
    const int old = int(cells.size());
    split = std::clamp(split, 0, old);
    if (width > old) {
        const Cell fill = MakeCell(' ', CellAttr(cells[std::max(split - 1, 0)]));
        cells.insert(cells.begin() + split, std::size_t(width - old), fill);
    } else if (width < old) {
        const int cut = old - width, from = std::max(split - cut, 0);
        cells.erase(cells.begin() + from, cells.begin() + from + cut);
    }
    cells.resize(std::size_t(width), MakeCell(' ', 0x07));
    return cells;
}

}   // namespace

VidLayer::VidLayer(std::function<void()> draw, std::function<void()> hide)
    : draw_(std::move(draw)), hide_(std::move(hide)) {
    Layers.push_back(this);
}

VidLayer::~VidLayer() { Layers.erase(std::find(Layers.begin(), Layers.end(), this)); }

void VidLayer::SetOwner(int rows) { bandRows_ = std::max(rows, 0); }
void VidLayer::SetSplit(std::function<int(int)> split) { split_ = std::move(split); }
void VidLayer::SetPollSafe() { pollSafe_ = true; }

bool VidLayersActive() { return !Layers.empty(); }
unsigned VidResizeCount() { return Resizes; }

bool VidTakeResize(bool polling) {
    if (Layers.empty() || (polling && !Layers.back()->pollSafe_) || !VIDRESIZEPENDING()) return false;
    std::size_t owner = 0;
    for (std::size_t i = Layers.size(); i-- > 0;)
        if (Layers[i]->bandRows_ >= 0) {
            owner = i;
            break;
        }
    const std::vector<VidLayer*> stack(Layers.begin() + std::ptrdiff_t(owner), Layers.end());
    for (std::size_t i = stack.size(); i-- > 1;)
        if (stack[i]->hide_) stack[i]->hide_();

    // The owner's message rows and the cursor, as they are now.
    const int oldW = VIDGETWIDTH(), oldH = VIDGETHEIGHT();
    const int band = std::min(std::max(stack[0]->bandRows_, 0), oldH);
    std::vector<OldRow> rows;
    for (int r = oldH - band; r < oldH; ++r) {
        OldRow o{r, std::vector<Cell>(std::size_t(oldW))};
        unsigned len = unsigned(oldW) * CELL_SIZE;
        VIDREADCELLSTR(o.cells.data(), &len, r, 0);
        rows.push_back(std::move(o));
    }
    auto splitOf = [&](const OldRow& o) {
        for (std::size_t i = stack.size(); i-- > 1;)
            if (stack[i]->split_) {
                const int s = stack[i]->split_(o.row);
                if (s >= 0) return s;
            }
        return BlankRunEnd(o.cells);
    };
    std::vector<int> splits;
    for (const OldRow& o : rows) splits.push_back(splitOf(o));
    VidCursorInfo cursor{};
    VIDGETCURTYPE(&cursor);
    int curRow = 0, curCol = 0;
    VIDGETCURPOS(&curRow, &curCol);

    if (!VIDRESIZE()) return false;
    ++Resizes;
    const int newW = VIDGETWIDTH(), newH = VIDGETHEIGHT();
    if (stack[0]->draw_) stack[0]->draw_();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<Cell> cells = Refit(rows[i].cells, splits[i], newW);
        VIDWRTCELLSTR(cells.data(), unsigned(newW) * CELL_SIZE, newH - band + int(i), 0);
    }
    // The cursor of an element on the message rows moves with its row.
    if (curRow >= oldH - band) {
        const int i = curRow - (oldH - band);
        if (curCol >= splits[std::size_t(i)]) curCol += newW - oldW;
        curRow += newH - oldH;
    }
    VIDSETCURPOS(std::clamp(curRow, 0, newH - 1), std::clamp(curCol, 0, newW - 1));
    VIDSETCURTYPE(&cursor);
    for (std::size_t i = 1; i < stack.size(); ++i)
        if (stack[i]->draw_) stack[i]->draw_();
    return true;
}
