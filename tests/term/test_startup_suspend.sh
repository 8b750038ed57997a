# Terminal test of starting on terminals that cannot hold the screen (one plain line, then the
# fatal report), of leaving a terminal with padded capabilities, and of suspending to the shell
# with Ctrl-Z or a stop from outside: `fg` paints the whole screen again, glyphs and colours.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewstart.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
mkdir "$work/dir"
: >"$work/dir/a.txt"
cp "$YEW_BIN/yew.cfg" "$work/yew.cfg"
export YEW_CONFIG="$work/yew.cfg"
cd "$work/dir"

# --- Terminals the screen cannot start on: the reason in one line, then the fatal report.
for size in "79 24" "80 23" "70 20"; do
  set -- $size
  TERM_COLS=$1 TERM_ROWS=$2 term_start "$yew"
  term_wait_exit 1
  term_expect "yew: this terminal is $1 x $2; YEW needs at least 80 x 24"
  term_expect "Unable to start Vio"
done
term_start_shell "TERM=no-such-terminal $(printf '%q' "$yew")"
term_wait_exit 1
term_expect 'yew: the terminal type "no-such-terminal" is not known'
term_start_shell "TERM=dumb $(printf '%q' "$yew")"
term_wait_exit 1
term_expect "yew: this terminal (TERM=dumb) cannot address the cursor"
[ "$(term_capture | grep -c .)" = 3 ] || term_fail "more than the line, the report and the exit status"

# --- A terminal whose capabilities carry padding (vt100's clear is "\E[H\E[J$<50>"): none of it
# is left on the screen, whether the screen is restored (ESC) or left (ALT-q).
for key in Escape M-q; do
  term_start_shell "TERM=vt100 $(printf '%q' "$yew")"
  term_wait "F1-Help"
  term_send "$key"
  term_wait_exit 0
  term_expect_not '$<'
done

# --- Ctrl-Z suspends to the shell; fg brings the whole screen back with glyphs and colours.
shell="env PS1='shell> ' bash --norc --noprofile -i"
term_start_shell "$shell"
term_wait "shell>"
term_type "sh -c 'echo \$\$ >$work/pid; exec $yew'"
term_send Enter
term_wait "F1-Help"
term_send Down
for stop in ctrl-z signal; do
  if [ $stop = ctrl-z ]; then
    term_send C-z
  else
    kill -TSTP "$(cat "$work/pid")"
  fi
  term_wait "Stopped"
  [ "$(term_flag alternate_on)" = 0 ] || term_fail "stopped ($stop) on the full screen"
  term_type "fg"
  term_send Enter
  term_wait "F1-Help"
  [ "$(term_flag alternate_on)" = 1 ] || term_fail "fg ($stop) did not return to the full screen"
  term_wait "↑..                ▒"
  term_capture -e | grep -q $'\e\\[97m\e\\[44mYEW/2' || term_fail "the top line lost its colours ($stop)"
  term_capture -e | grep -q 'a\.txt' || term_fail "the panel is not painted again ($stop)"
done
term_send Up   # keys still work: the cursor goes back to ".."
term_send M-x
term_wait "shell>"
term_wait_gone "F1-Help"
