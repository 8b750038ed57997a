# Terminal test of ESC during a regular-expression search that the engine would take practically
# for ever to finish (back references over a long line): the search ends at once with its message
# and the viewer goes on working.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewsearchabort.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
{ printf 'a%.0s' $(seq 150); echo "rb"; echo "line 2"; } >"$work/runaway.txt"
cd "$work"

term_start "$yew" runaway.txt
term_wait "YEW/2 v0.04"

term_type "r"
term_wait "Search for regular expression"
term_type '(.*)(.*)(.*)\3\2\1b'
term_send Enter
term_wait "Searching for regular expression"
sleep 0.5
term_send Escape
term_wait "* Search Aborted *" 2

# The viewer answers keys again: a text search finds the second line.
term_type "s"
term_wait "Scan for case sensitive text"
term_type "line 2"
term_send Enter
term_wait "* Pattern Found! *"

term_send Escape
term_wait_exit 0
