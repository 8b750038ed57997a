# Terminal test of the viewer's filter: & with a pattern shows only the matching lines under
# their own numbers, the bottom line names the filter, ! keeps the others, an empty entry shows
# every line again, and ALT-w with nothing marked writes the shown lines; the prompt's history is
# kept in the history file.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewfilter.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
for i in $(seq 1 200); do
  if ((i % 50 == 0)); then echo "line $i ERROR disk"; else echo "line $i"; fi
done >"$work/log.txt"
cd "$work"

term_start "$yew" log.txt
term_wait "YEW/2 v0.04"

# --- &: the four matching lines, numbered, with the count on the top line.
term_type "l"
term_type "&"
term_wait "Filter lines:"
term_type "ERROR"
term_send Enter
term_wait "Filter: ERROR (4 of 200 lines)"
[ "$(term_row 1)" = " 49:line 50 ERROR disk" ] || term_fail "first shown line: $(term_row 1)"
[ "$(term_row 4)" = "199:line 200 ERROR disk" ] || term_fail "last shown line: $(term_row 4)"
[ -z "$(term_row 5 | tr -d ' ')" ] || term_fail "a hidden line is shown: $(term_row 5)"
term_row 0 | grep -q "^YEW/2 *50 *4 " || term_fail "top line: $(term_row 0)"

# --- ALT-w with nothing marked: the shown lines to a file.
term_send M-w
term_wait "lines shown to:"
term_type "errors.txt"
term_send Enter
term_wait "Shown lines written (4 lines)"
[ "$(cat errors.txt)" = "$(grep ERROR log.txt)" ] || term_fail "the written lines differ"

# --- !: the other lines; then an empty entry shows all again.
term_type "&"
term_wait "Filter lines:"
term_type "!ERROR"
term_send Enter
term_wait "Filter: !ERROR (196 of 200 lines)"
term_type "&"
term_wait "Filter lines:"
term_send Enter
term_wait "F1 help"
term_row 0 | grep -q " 200 " || term_fail "every line counted again: $(term_row 0)"

term_send Escape
term_wait_exit 0
grep -qx "!ERROR" "${YEW_CONFIG%.cfg}.hist" || term_fail "the filter history is not in yew.hist"
