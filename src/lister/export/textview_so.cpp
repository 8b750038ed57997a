// The viewer library's exported entry points: the only symbols the shared object shows.
#include "lister/textview.h"
#include "lister/viewinst.h"

// Exported entry points of the viewer library, each passing its arguments unchanged to the
// matching View function and returning that function's result, so any change in behaviour belongs
// in those functions.
int TEXTVIEWINITIALIZE(int* colors) { return ViewInitialize(colors); }
int TEXTVIEWTERMINATE() { return ViewTerminate(); }
int TEXTVIEWLOADCONFIG(int hFile, char* buf, unsigned* uBufLen, unsigned* uBufPos, unsigned iMaxBufLen) {
    return ViewLoadConfig(hFile, buf, uBufLen, uBufPos, iMaxBufLen);
}
int TEXTVIEWSAVECONFIG(int hFile, char* buf, unsigned* uBufLen, unsigned iMaxBufLen) {
    return ViewSaveConfig(hFile, buf, uBufLen, iMaxBufLen);
}
int TEXTVIEW(const char* name, int flags) { return ViewFile(name, flags); }
// ViewQuick gets the four extra ints in the same l, t, r, b order.
int TEXTVIEWQUICK(const char* name, int flags, int l, int t, int r, int b) {
    return ViewQuick(name, flags, l, t, r, b);
}
