# Terminal test of the single-file program yew-single: its titles, browsing, viewing a file,
# viewing redirected input, and the keys it does not have (ALT-m, the viewer's M).
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewsingle.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
# A copy of its own, with a settings file that starts absent and stays private.
mkdir "$work/bin"
cp "$YEW_BIN/yew-single" "$work/bin/"
single="$work/bin/yew-single"
export YEW_CONFIG="$work/bin/yew.cfg"
printf 'alpha first line\nalpha second line\n' >"$work/alpha.txt"
printf 'beta first line\n' >"$work/beta.txt"
mkdir "$work/sub"
printf 'inner text\n' >"$work/sub/inner.txt"
cd "$work"

# One program with nothing loaded at run time.
if ldd "$single" >/dev/null 2>&1; then
  echo "FAIL: yew-single is dynamically linked" >&2
  exit 1
fi

term_start "$single"
term_wait "Press any key to continue..."   # no YEW.CFG yet
term_send Enter
term_wait "alpha.txt"
[[ "$(term_row 0)" == "YEW    "* ]] || term_fail "the top line starts with \"YEW  \""
term_expect_not "YEW/2"

# ALT-m is an unknown extended key here: it only beeps. The q after it (an unknown key that
# shows its code) proves ALT-m has been read by then.
term_send M-m
term_type "q"
term_wait "113  "
term_expect_not "ulRealSize"
[ "$(term_flag alternate_on)" = 1 ] || term_fail "ALT-m leaves the full screen as it is"

# Browse: into the subdirectory and back.
term_type "S"
term_send Enter
term_wait "inner.txt"
term_row 0 | grep -qF "$work/sub/*" || term_fail "the top line shows the subdirectory"
term_send Home Enter
term_wait "alpha.txt"

# The help screen of this form: 18 rows, no "Copy file", no "Display Memory Debug".
term_send F1
term_wait "YEW   version 0.04"
term_expect "Quit w/o restoring screen"
term_expect_not "Copy file"
term_expect_not "Display Memory Debug"
term_send Escape
term_wait_gone "Press any key to quit help"

# View a file: its text, the viewer's own titles; M is an unknown key.
term_type "A"
term_send Enter
term_wait "alpha second line"
[[ "$(term_row 0)" == "YEW    "* ]] || term_fail "the viewer's top line starts with \"YEW  \""
term_row 0 | grep -q "alpha.txt" || term_fail "the viewer's top line names the file"
term_row 24 | grep -qF "YEW   v0.04 (Alpha Sep 12 1995 - 21:25:54 )" || term_fail "the viewer's banner"
term_type "M"
term_wait "* 77 *"
term_send F1
term_wait "YEW   version 0.04"
term_send Enter
term_send Escape
term_wait_gone "alpha second line"
term_wait "beta.txt"
term_send M-x
term_wait_exit 0
[ -s "$work/bin/yew.cfg" ] || term_fail "YEW.CFG was not written"

# Redirected input is viewed; keys come from the terminal.
term_start_shell "printf 'piped one\\npiped two\\n' | $(printf '%q' "$single")"
term_wait "piped two"
term_send M-q
term_wait_exit 0
term_expect "piped two"

# A terminal wider than 80 columns: an 80-column text mode, so one-line scrolls of the viewer
# and of a long panel work (they once ended with "Assertion failed: VidWidth == 80").
seq -f "wide line %g" 1 200 >"$work/long.txt"
for i in $(seq 1 120); do : >"$work/sub/f$i"; done
TERM_COLS=100 TERM_ROWS=30 term_start "$single"
term_wait "long.txt"
term_type "L"
term_send Enter
term_wait "wide line 27"
term_send Down Down
term_wait "wide line 29"
term_send Escape
term_wait_gone "wide line 29"
term_type "S"
term_send Enter
term_wait "of     122"
term_send End Down Up Up
term_wait "120 of     122"
term_send M-x
term_wait_exit 0
term_expect_not "Assertion failed"

# Resizing the terminal lays the text memory out again for the new rows, as yew does: shrunk
# from 40 to 25 rows the message row and the free-space line are at the new bottom; grown, the
# panel fills the new rows; an open prompt moves to the new message row with its text.
TERM_COLS=80 TERM_ROWS=40 term_start "$single"
term_wait "long.txt"
term_row 38 | grep -q "F1-Help" || term_fail "the message row at 80 x 40"
_tmux resize-window -t yew -x 80 -y 25
for ((i = 0; i < 40; i++)); do term_row 23 | grep -q "F1-Help" && break; sleep 0.1; done
term_row 23 | grep -q "F1-Help" || term_fail "the message row did not move to the bottom of 80 x 25"
term_row 24 | grep -q "Avail:" || term_fail "the free-space line is not on the last row"
term_type "p"
term_wait "New path:"
term_type "xyz"
term_wait "New path:[xyz"
_tmux resize-window -t yew -x 80 -y 35
for ((i = 0; i < 40; i++)); do term_row 33 | grep -q "^New path:\[xyz" && break; sleep 0.1; done
term_row 33 | grep -q "^New path:\[xyz" || term_fail "the prompt is not on the message row of 80 x 35"
term_send Escape
term_wait "F1-Help"
term_send M-x
term_wait_exit 0
