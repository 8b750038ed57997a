// The mouse in the panel: the wheel, clicks on entries and on the top line's path.
#pragma once
#include "cons32/console_keys.h"
#include "filer/filer.h"

// The setting in yew.conf that turns mouse reporting off ("mouse = no"); sent to the terminal.
void PanelMouseSetting();

// A notch of the wheel moves the cursor three entries; a click puts it on the entry clicked, a
// double click then acts as Enter; a click on the top line's path opens the path prompt (as p).
void PanelMouse(DIR_INFO* dir, FILER_LOOP* loop, const MouseEvent& m);
