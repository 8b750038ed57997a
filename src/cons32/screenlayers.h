// What is on the screen, bottom first, so that a resize can draw all of it again at once: the
// owner of the layout (the panel, the viewer) and above it whatever is open over it (a prompt, a
// question, a pick list, a help screen, a progress line).
//
//     VidLayer panel([&] { DrawAll(dir); });
//     panel.SetOwner(2);                       // its two bottom rows hold the message row
//     ...
//     VidLayer box([&] { DrawBox(); }, [&] { PutBackWhatWasUnder(); });
//
// A resize taken while keys are read for an open element (con_getkey) draws the topmost owner
// again for the new size, carries the owner's bottom rows (its message rows, where prompts and
// questions stand) over to the new bottom rows, their right-hand parts kept against the right
// edge, then draws every layer above the owner again, lowest first. Before the size changes,
// every layer above the owner is hidden (topmost first), so what a box saved under it is put
// back on the screen it was saved from.
#pragma once
#include <functional>

class VidLayer {
public:
    explicit VidLayer(std::function<void()> draw, std::function<void()> hide = {});
    ~VidLayer();
    VidLayer(const VidLayer&) = delete;
    VidLayer& operator=(const VidLayer&) = delete;

    // This layer owns the layout: drawing again starts with it; the rows bottom rows of the
    // screen are its message rows, carried over to the new size.
    void SetOwner(int rows);
    // The column of a row (in the layout before the resize, -1: none) where the row's cells that
    // keep their place end and the ones that stay against the right edge begin.
    void SetSplit(std::function<int(int row)> split);
    // Long work may take a resize while it polls the keyboard (con_kbhit) when this layer is on
    // top: it draws a progress line that does not depend on the work's half-made state.
    void SetPollSafe();

private:
    friend bool VidTakeResize(bool polling);
    std::function<void()> draw_, hide_;
    std::function<int(int)> split_;
    int bandRows_ = -1;   // owner: its message rows; -1 not an owner
    bool pollSafe_ = false;
};

// True when some layer is registered (keys read for an open element may take a resize).
bool VidLayersActive();
// Takes a pending resize and draws the layers again (polling: only when the top layer is poll
// safe). False when nothing was taken.
bool VidTakeResize(bool polling = false);
// Counts the resizes taken, so an element can tell that the screen changed under it.
unsigned VidResizeCount();
