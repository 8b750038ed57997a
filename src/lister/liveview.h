// The live view: piped input shown as it arrives, files that grow, shrink or are replaced, and
// follow mode (the view stays at the end as new lines come).
//
// Nothing here draws from inside the program's wait: the callbacks registered with eventwait.h
// only take bytes in (piped input into its store) or note that the followed file changed, and ask
// the view loop to look again (KEY_WAKE). The loop then calls LiveUpdate, which applies what came
// to the view and draws it, so a prompt, question, dialog or help screen that is open is never
// drawn over.
#pragma once
#include <cstdint>

#include "lister/lister.h"

// Reading runs at most this far ahead of the furthest block the view has read, unless the view
// follows the input.
inline constexpr std::int64_t PIPE_AHEAD = std::int64_t(64) << 20;

// Starts viewing standard input as it arrives: waits for its first bytes (with the reading
// spinner; ESC leaves), reads what comes within a moment (a screenful, or 100 ms), and goes on
// reading between keys. Compressed input is read whole as before. 0, VIEW_RC_RETURN + 1 when the
// user left before anything came, or VIEW_ABORT.
inline constexpr int LIVE_LEFT = 1;
[[nodiscard]] int LiveStartPipe(VIEW_INFO* fi);

// The view loop was woken, or a command ran: takes in what arrived (piped bytes; a followed file
// that grew, was truncated or replaced), follows the end when following, and draws. 0 or VIEW_ABORT.
[[nodiscard]] int LiveUpdate(VIEW_INFO* fi);

// Before a key's command: End, PgDn, Space and Goto look at the file's size first (lines written
// since the view opened are counted and shown; a file that shrank is read again from its start),
// and take in the piped input that is ready. 0, VIEW_ABORT, or LIVE_KEY_TAKEN when the data was
// read again from its start (shown with its message; the key's command does not run).
inline constexpr int LIVE_KEY_TAKEN = 1;
[[nodiscard]] int LiveBeforeKey(VIEW_INFO* fi, int key);

// After a command: a move up stops following; reading resumes when the view needs more.
// top_before and hex_before are the view's top before the command.
void LiveAfterCommand(VIEW_INFO* fi, std::int64_t top_before, std::int64_t hex_before);

// A block could not be read: when the file shrank (or was truncated) it is read again from its
// start with a message, and 0 is returned; else VIEW_ABORT.
[[nodiscard]] int LiveRecover(VIEW_INFO* fi);

// `t`: follow mode on or off.
int CmdFollow(VIEW_INFO* fi);
// Follow mode from the start of the view (yew --follow). 0 or VIEW_ABORT.
[[nodiscard]] int LiveFollow(VIEW_INFO* fi, bool on);
bool LiveFollowing(const VIEW_INFO* fi);

// What the bottom line shows where the banner stands while the view is live (the reading
// spinner, following), or null for the banner.
const char* LiveBanner(const VIEW_INFO* fi);

// Ends the watches and releases the live state and the piped input's store.
void LiveClose(VIEW_FILE* f);

// Told after the view took in new data: lines first..last may be new or longer (last -1 when
// the count is not known yet). With restarted, the data was read again from its start (the old
// lines are gone). The line filter keeps itself up to date through it. One hook per process.
using NewLinesHook = void (*)(VIEW_INFO* fi, std::int64_t first, std::int64_t last, bool restarted);
void LiveSetNewLinesHook(NewLinesHook hook);
