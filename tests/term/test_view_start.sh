# Terminal test of the viewer started by the program: a file named on the command line, and
# redirected standard input with the keys read from the terminal.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewview.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
for i in $(seq 1 300); do echo "line $i"; done >"$work/lines.txt"
cd "$work"

# --- yew FILE: the view runs alone; ESC ends the program and restores the screen.
term_start "$yew" lines.txt
term_wait "YEW/2 v0.04"
[ "$(term_row 1)" = "line 1" ] || term_fail "first text row"
term_row 0 | grep -q "^YEW/2 .* 1 .* 300 .*lines.txt" || term_fail "top line"
term_send Down
for ((i = 0; i < 40; i++)); do [ "$(term_row 1)" = "line 2" ] && break; sleep 0.05; done
[ "$(term_row 1)" = "line 2" ] || term_fail "Down did not scroll"
term_send End
term_wait "* End of File *"
[ "$(term_row 23)" = "line 300" ] || term_fail "End shows the last line at the bottom"
term_type "g"
term_wait "Goto: "
term_type "150"
term_send Enter
for ((i = 0; i < 40; i++)); do [ "$(term_row 1)" = "line 150" ] && break; sleep 0.05; done
[ "$(term_row 1)" = "line 150" ] || term_fail "Goto 150"
term_send Escape
term_wait_exit 0
[ "$(term_flag alternate_on)" = 0 ] || term_fail "the alternate screen is still on"
term_expect_not "YEW/2 v0.04"

# --- cat FILE | yew: standard input is viewed, keys come from the terminal; ALT-q leaves it shown.
term_start_shell "cat $(printf '%q' "$work/lines.txt") | $(printf '%q' "$yew")"
term_wait "<STDIN>"
term_wait "Read $(wc -c <"$work/lines.txt") characters."
[ "$(term_row 1)" = "line 1" ] || term_fail "first row of standard input"
term_send PageDown
for ((i = 0; i < 40; i++)); do [ "$(term_row 1)" = "line 23" ] && break; sleep 0.05; done
[ "$(term_row 1)" = "line 23" ] || term_fail "PgDn over standard input"
term_send M-q
term_wait_exit 0
term_expect "line 45"    # the last screen stays in the terminal


# --- a writer that never ends (tail -f): what came is shown at once while the input stays open
# (the spinner where the banner stands); ESC leaves the view as always.
term_start_shell "$(printf '%q' "$yew") < <(echo first; echo second; sleep 60)"
term_wait "Reading from STDIN"
[ "$(term_row 2)" = "second" ] || term_fail "the input read so far is shown"
term_send Escape
term_wait_exit 0

# --- endless input under a memory limit: reading stops 64 MiB ahead of the view, which stays
# usable; End goes to the end read so far. (Sanitizer builds reserve more address space than the
# limit allows.)
# (grep -q would end the pipe early and, with pipefail, ldd's broken pipe would read as no match.)
if [[ "$(ldd "$yew")" != *libasan* ]]; then
  term_start_shell "ulimit -v 300000; cat /dev/zero | $(printf '%q' "$yew")"
  term_wait "<STDIN>"
  term_send End
  term_wait "* End of File *"
  term_row 0 | grep -q "<STDIN>" || term_fail "top line of the endless input"
  term_send Escape
  term_wait_exit 0
fi
