// The file manager's calls into the viewer library.
#include "filer/filerview.h"

#include "lister/textview.h"

void ViewerInitialize(int* colors) { TEXTVIEWINITIALIZE(colors); }

void ViewerTerminate() { TEXTVIEWTERMINATE(); }

// The boolean follow becomes the TV_FOLLOW flag; false passes no flags.
int ViewFileAlone(const char* name, bool follow) { return TEXTVIEW(name, follow ? TV_FOLLOW : 0); }

int QuickViewFile(const char* name, int left, int top, int right, int bottom) {
    // The rectangle is passed on unchanged, in left, top, right, bottom order.
    return TEXTVIEWQUICK(name, 0, left, top, right, bottom);
}
