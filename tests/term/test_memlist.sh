# Terminal test of the allocation list in yew: ALT-m in the file manager and M in the viewer
# print it on the normal terminal, wait for a key and bring the full screen back.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewmemlist.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
# A copy of the program and its libraries, so that its YEW.CFG is private to this test.
mkdir "$work/bin" "$work/files"
cp "$YEW_BIN/yew" "$YEW_BIN"/lib*.so "$work/bin/"
export YEW_CONFIG="$work/bin/yew.cfg"
printf 'alpha first line\nalpha second line\n' >"$work/files/alpha.txt"
printf 'beta first line\n' >"$work/files/beta.txt"
cd "$work/files"

term_start "$work/bin/yew"
term_wait "Press any key to continue..."   # no YEW.CFG yet
term_send Enter
term_wait "alpha.txt"

# The list: one line per live block with its source position, then the totals.
term_send M-m
term_wait "Press any key to continue..."
[ "$(term_flag alternate_on)" = 0 ] || term_fail "the list is printed on the normal screen"
term_expect "ulRealSize:"
# The whole list, with the rows that scrolled away and wrapped lines joined.
term_capture -J -S - | grep -qE '^ *[0-9]+: .*ulRealSize: *[0-9]+ .*ulFakeSize:[0-9]+.*\[filer\.cpp:[0-9]+\]$' ||
  term_fail "the colour table's block, obtained in filer.cpp, is listed with its source line"
term_capture | grep -qE '^Total:.*ulRealSize: *[1-9][0-9]* .*ulFakeSize:[1-9]' || term_fail "the totals line"
term_send Escape
term_wait "alpha.txt"
[ "$(term_flag alternate_on)" = 1 ] || term_fail "the full screen comes back"
term_expect_not "ulRealSize"
term_row 0 | grep -q "^YEW/2" || term_fail "the top line is drawn again"

# The viewer's M: the same list, then the view as it was.
term_type "A"
term_send Enter
term_wait "alpha second line"
term_type "M"
term_wait "Press any key to continue..."
term_expect "ulRealSize:"
term_send Enter
term_wait "alpha second line"
term_expect_not "ulRealSize"
term_send Escape
term_wait "beta.txt"
term_send M-x
term_wait_exit 0
