// Tones of the console: the refused-key beep and the error tone become the terminal bell.
#pragma once

// Sounds a tone of the given frequency (Hz) and length (ms) as well as the console can:
// the terminal bell in a terminal session; the headless back-end counts it.
void con_tone(unsigned frequency, unsigned duration_ms);
