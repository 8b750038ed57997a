# Terminal test of the live viewer: piped input shown as it arrives from a slow writer, a file
# appended to while viewed, and follow mode through appends, a rotation (mv and a new file) and
# a truncation (: >).
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewlive.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
cd "$work"
export YEW_CONFIG="$work/yew.cfg"

# wait_row ROW TEXT: waits until the pane's row ROW is TEXT.
wait_row() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(term_row "$1")" = "$2" ] && return 0
    sleep 0.05
  done
  term_fail "row $1 is not \"$2\""
}

# --- a slow writer into a pipe: the first line at once, the next as it comes, no key pressed.
mkfifo gate
term_start_shell "(echo first; cat gate; echo third) | $(printf '%q' "$yew")"
wait_row 1 "first"
term_wait "* Reading from STDIN * ("
# A prompt that is open is never drawn over: the new lines wait until it closes.
term_type g
term_wait "Goto: "
echo second >gate
sleep 0.5
term_row 24 | grep -q "^Goto: " || term_fail "the prompt stays as it was while data comes"
[ "$(term_row 2)" = "" ] || term_fail "nothing is drawn under an open prompt"
term_send Escape
wait_row 2 "second"
wait_row 3 "third"
term_wait "Read 19 characters."
term_row 0 | grep -q "^YEW/2 .* 1 .* 3 .*<STDIN>" || term_fail "the line count grew to 3"
term_send Escape
term_wait_exit 0

# --- piped input still open: End goes to the end read so far, ALT-s saves all read so far, and
# `t` follows it as it goes on.
seq 1 50 >feed.txt
term_start_shell "tail -n +1 -f feed.txt | $(printf '%q' "$yew")"
wait_row 1 "1"
term_send End
term_wait "* End of File *"
wait_row 23 "50"
term_send M-s
term_wait "Save buffer to:"
term_type "$work/saved.txt"
term_send Enter
term_wait "Buffer written"
[ "$(cat saved.txt)" = "$(seq 1 50)" ] || term_fail "ALT-s saved what was read so far"
term_send t
term_wait "* Following * (t stops)"
seq 51 60 >>feed.txt
wait_row 23 "60"
term_send Escape
term_wait_gone "* Following *"
echo 61 >>feed.txt   # tail ends on its next write
term_wait_exit 0

# --- endless input left alone: reading stops 64 MiB ahead of the view, so memory and the
# temporary file together stay under 100 MB. (Sanitizer builds use memory of their own.)
if [[ "$(ldd "$yew")" != *libasan* ]]; then
  term_start_shell "yes | $(printf '%q' "$yew")"
  wait_row 1 "y"
  term_wait_gone "Reading from STDIN"   # paused: the banner stands again
  sleep 1
  pid="$(pgrep -P "$(term_flag pane_pid)" -x yew)"   # this pane's yew, not another test's
  kib="$(awk '/^VmRSS/ { print $2 }' "/proc/$pid/status")"
  for fd in /proc/"$pid"/fd/*; do
    if [[ "$(readlink "$fd")" == *"(deleted)" ]]; then kib=$((kib + $(stat -L -c %s "$fd") / 1024)); fi
  done
  [ "$kib" -lt 100000 ] || term_fail "yes | yew holds $kib KiB in memory and temporary file"
  term_send Escape
  term_wait_exit 0
fi

# --- a file appended to while viewed: End looks at its size first.
seq 1 100 >log.txt
term_start "$yew" log.txt
wait_row 1 "1"
seq 101 200 >>log.txt
term_send End
term_wait "* End of File *"
wait_row 23 "200"
term_row 0 | grep -q " 200 " || term_fail "the top line counts the new lines"
# Truncated and written again: read again from its start instead of an error.
: >log.txt
seq 1 5 >>log.txt
term_send PageDown
term_wait "* File truncated: read again from its start *"
wait_row 1 "1"
wait_row 5 "5"
term_send Escape
term_wait_exit 0

# --- follow mode from the command line: appends, a move up and End, a rotation, a truncation.
seq 1 30 >app.log
term_start "$yew" --follow app.log
wait_row 23 "30"
term_wait "* Following * (t stops)"
echo "line 31" >>app.log
wait_row 23 "line 31"
term_send Up
term_wait "* Following paused * (End or t resumes)"
echo "line 32" >>app.log
sleep 0.3
[ "$(term_row 23)" = "30" ] || term_fail "a paused view stays where it was"
term_send End
wait_row 23 "line 32"
term_wait "* Following * (t stops)"
# Rotated as logrotate does: the old file moved away, a new one made under the name.
mv app.log app.log.1
printf 'new 1\nnew 2\n' >app.log
term_wait "* File replaced: the new file is shown from its start *"
wait_row 2 "new 2"
echo "new 3" >>app.log
wait_row 3 "new 3"
# Truncated in place (copytruncate), then written again.
sleep 2.2
: >app.log
echo "after" >>app.log
term_wait "* File truncated: read again from its start *"
wait_row 1 "after"
term_send t
term_wait "* Following stopped *"
term_send Escape
term_wait_exit 0
