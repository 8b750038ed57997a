// The file manager's calls into the viewer library: start and end, viewing a file, the quick view.
#pragma once
#include "filer/filer.h"

void ViewerInitialize(int* colors);
void ViewerTerminate();
// Views the file name, or standard input when name is null; returns the viewer's result code.
int ViewFileAlone(const char* name, bool follow = false);
// Draws one screen of the file name into the rectangle; 0 on success.
int QuickViewFile(const char* name, int left, int top, int right, int bottom);
