# Terminal test of the viewer from the file panel: Enter views the file under the cursor, ESC
# returns to the list, an unreadable file is reported, AutoView follows the cursor.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewpanel.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
printf 'alpha first line\nalpha second line\n' >"$work/alpha.txt"
printf 'beta first line\n' >"$work/beta.txt"
cd "$work"

term_start "$yew"
term_wait "alpha.txt"
term_type "A"                       # jump to the first name starting with A
term_send Enter
term_wait "alpha second line"
term_row 0 | grep -q "alpha.txt" || term_fail "the viewer's top line names the file"
term_send Escape
term_wait_gone "alpha second line"
term_wait "beta.txt"

# A file that cannot be opened: "Error #4 viewing file!". (A removed file leaves the live panel;
# a link to nothing stays listed.)
ln -sfn "$work/nothing-here" beta.txt
term_type "B"
term_send Enter
term_wait "Error #4 viewing file!"
term_send Escape
term_wait_gone "Error #4"

# AutoView: the quick view shows the file under the cursor and follows it.
term_send F7
term_type "A"
term_wait "│alpha first line"          # beside the one-column list, after its separator
term_expect "│alpha second line"
term_send Down                      # beta.txt is gone: the pane says so
term_wait "Unable to view file!"
term_expect_not "alpha first line"
term_send M-x
term_wait_exit 0
