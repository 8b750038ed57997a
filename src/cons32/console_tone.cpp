// The console's tone: the current back-end's bell, or BEL on the terminal outside a session.
#include "cons32/console_tone.h"

#include <unistd.h>

#include "cons32/backend.h"
#include "cons32/cons32.h"

void con_tone(unsigned, unsigned) {
    const VidBackend* be = VidCurrentBackend();
    if ((VIDISSTARTED() || be == VidHeadlessBackend()) && be->bell) {
        be->bell();
        return;
    }
    if (isatty(STDERR_FILENO)) (void)!write(STDERR_FILENO, "\a", 1);
}
