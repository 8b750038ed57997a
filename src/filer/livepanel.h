// The live panel: the folder on show is watched, and what changes in it is applied to the list
// and drawn without a key, in merged bursts.
#pragma once
#include "filer/filer.h"

// Watches the record's folder (moving the watch when the folder changed; none on a found list).
void LivePanelFollow(DIR_INFO* dir);
void LivePanelStop();
// What the key wait also waits for: a descriptor (-1: none) and a time-out in ms (-1: none).
int LivePanelFd();
int LivePanelTimeout();
// Takes the watch's news and applies it, unless the last redraw was too recent (the time-out
// then says when). Returns true when the panel changed.
bool LivePanelService(DIR_INFO* dir);
// Applies every change the watch holds at once, however recent the last one (tests, and the
// moment after a prompt closes).
bool LivePanelFlush(DIR_INFO* dir);
