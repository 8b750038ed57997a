# Terminal test of the viewer's search, hex layout and writing out: a word is found and shown in
# the found colours, F3 runs out of matches, the hex layout shows its rows, ALT-m and ALT-w write
# the top line to a file.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewsearch.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
for i in $(seq 1 300); do
  if [ "$i" = 120 ]; then echo "line $i with a needle here"; else echo "line $i"; fi
done >"$work/lines.txt"
cd "$work"

term_start "$yew" lines.txt
term_wait "YEW/2 v0.04"

# --- s: the prompt, the text, the match a third of the way down in the found colours.
term_type "s"
term_wait "Scan for case sensitive text"
term_type "needle"
term_send Enter
term_wait "* Pattern Found! *"
row=$(term_capture | grep -n "line 120 with a needle here" | cut -d: -f1) || term_fail "the match is not shown"
[ "$row" = 9 ] || term_fail "the matched line is on pane row $row, not 9"
colored=$(term_capture -e | sed -n "${row}p")
esc=$'\e'
case "$colored" in
  *"${esc}[37m${esc}[41mline 120 with a ${esc}[91m${esc}[40mneedle${esc}[37m${esc}[41m here"*) ;;
  *) term_fail "found line and found text colours: $(printf '%q' "$colored")" ;;
esac
above=$(term_capture -e | sed -n "$((row - 1))p")
case "$above" in *"${esc}[41m"*) term_fail "the line above the match has the found colour" ;; esac

# --- F3: no other match.
term_send F3
term_wait "* Pattern not found *"

# --- h: the hex layout from the top line, then back.
term_send Home
for ((i = 0; i < 40; i++)); do [ "$(term_row 1)" = "line 1" ] && break; sleep 0.05; done
term_type "h"
term_wait "0000:0000  6C 69 6E 65 20 31 0A 6C-69 6E 65 20 32 0A 6C 69"
term_type "h"
for ((i = 0; i < 40; i++)); do [ "$(term_row 1)" = "line 1" ] && break; sleep 0.05; done
[ "$(term_row 1)" = "line 1" ] || term_fail "h twice returns to the text layout"

# --- ALT-m marks the top line, ALT-w writes it to a new file.
term_send M-m
term_send M-w
term_wait "Enter filename to write 7 bytes to:"
term_type "top line.txt"
term_send Enter
term_wait "* Marked text written (7 bytes) *"
[ "$(cat "$work/top line.txt")" = "line 1" ] || term_fail "the written file holds $(cat "$work/top line.txt")"

term_send Escape
term_wait_exit 0
