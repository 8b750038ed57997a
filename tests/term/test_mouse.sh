# Terminal test of the mouse: the pane's terminal is told to report it (tmux's mouse flags), the
# escape sequences a terminal sends for a click, a double click and the wheel act in the panel
# and the viewer, and "mouse = no" in yew.conf leaves the terminal's mouse alone.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewmouse.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir "$work/list"
cd "$work/list"
seq -f "line %g" 1 60 >alpha.txt
touch beta.txt delta.txt gamma.txt
cp "$YEW_BIN/yew.cfg" "$work/yew.cfg"
export YEW_CONFIG="$work/yew.cfg"

# What a terminal sends in xterm's SGR form: press and release of the left button, a wheel notch
# (columns and rows from 1).
click() { term_type $'\e'"[<0;$2;$1M"$'\e'"[<0;$2;$1m"; }
wheel_down() { term_type $'\e'"[<65;$2;$1M"; }

term_start "$yew"
term_wait "gamma.txt"
[ "$(term_flag mouse_any_flag)" = 1 ] || term_fail "the terminal was not asked to report the mouse"
[ "$(term_flag mouse_sgr_flag)" = 1 ] || term_fail "the reports are not asked for in the SGR form"

# A click on beta.txt (row 5 of the pane) puts the cursor there.
click 5 4
term_wait "3 of       5"
# A notch of the wheel moves three entries (to the last, gamma.txt).
wheel_down 10 10
term_wait "5 of       5"
# A double click on alpha.txt views it; the wheel scrolls the view three lines.
click 4 4
click 4 4
term_wait "line 1"
wheel_down 10 10
for ((i = 0; i < 40; i++)); do [ "$(term_row 1)" = "line 4" ] && break; sleep 0.05; done
[ "$(term_row 1)" = "line 4" ] || term_fail "the wheel did not scroll the view by three lines"
term_send Escape
term_wait "gamma.txt"
# A click on the top line's path opens the path prompt.
click 1 40
term_wait "New path:"
term_send Escape
term_send M-x
term_wait_exit 0

# With the setting off the terminal keeps its own mouse (selection with a plain drag).
printf 'mouse = no\n' >"$work/yew.conf"
term_start "$yew"
term_wait "gamma.txt"
[ "$(term_flag mouse_any_flag)" = 0 ] || term_fail "mouse reporting was asked for although the setting is off"
term_send M-x
term_wait_exit 0
