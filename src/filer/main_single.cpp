// The program yew-single: the file manager on the direct text-video back-end.
#include "cons32/backend.h"
#include "cons32/cons32dos.h"
#include "filer/filer.h"

int main(int argc, char** argv) {
    // The virtual console's own text memory when it may be written, else a copy on the terminal.
    DosSelectScreen(DosScreen::Auto);
    VidUseBackend(VidDosBackend());
    return FilerMain(argc, argv);
}
