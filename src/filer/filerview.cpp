// The file manager's calls into the viewer library. Until the library is bound, viewing is refused.
#include "filer/filerview.h"

int ViewerAvailable() { return 0; }

void ViewerInitialize(int* colors) {}

void ViewerTerminate() {}

int ViewFileAlone(const char* name) { return 2; }

int QuickViewFile(const char* name, int left, int top, int right, int bottom) { return 1; }
