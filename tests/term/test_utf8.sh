# Terminal test of UTF-8 names and typing: the panel shows café.txt and 日本語.md with every column
# separator in line, a rename typed as né.txt creates exactly that UTF-8 name, and a search for
# café in the viewer finds it.
set -euo pipefail
export YEW_CHARSET=utf-8
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewutf8.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
printf 'un café noir\n' >"$work/café.txt"
printf 'x\n' >"$work/日本語.md"
printf 'y\n' >"$work/plain.txt"
printf 'z\n' >"$work/zeta.txt"

# The display column of the first shade glyph of a pane row (wc -L counts wide characters as 2).
shade_col() {
  local row prefix
  row="$(term_capture | grep -F -- "$1" | head -1)" || return 1
  prefix="${row%%▒*}"
  printf '%s' "$prefix" | wc -L
}

term_start "$YEW_BIN/yew" "$work"
term_wait "café.txt"
term_expect "日本語.md"
term_expect_not "caf├"
c1="$(shade_col "café.txt")"
c2="$(shade_col "日本語.md")"
c3="$(shade_col "plain.txt")"
[ "$c1" = "$c2" ] && [ "$c2" = "$c3" ] ||
  term_fail "column separators out of line: café $c1, 日本語 $c2, plain $c3"
# The name is followed by its blanks, then the next column's entry starts right after the shade.
term_capture | grep -qE "日本語\.md +▒" || term_fail "the wide name's cell is not padded to its column"

# Rename plain.txt (third entry after ..) to né.txt, typed on the keyboard.
term_send Down Down
term_send r
term_wait "Rename file:"
term_type "né.txt"
term_send Enter
term_wait "né.txt"
[ -e "$work/n$(printf '\xc3\xa9').txt" ] || term_fail "né.txt was not created as UTF-8: $(ls "$work" | od -c | head -5)"
[ ! -e "$work/plain.txt" ] || term_fail "plain.txt is still there"
[ "$(ls "$work" | wc -l)" = 4 ] || term_fail "unexpected names: $(ls "$work")"
term_send M-x
term_wait_exit 0

# The viewer finds text typed in UTF-8.
cd "$work"
term_start "$YEW_BIN/yew" café.txt
term_wait "YEW/2 v0.04"
term_type "s"
term_wait "Scan for case sensitive text"
term_type "café"
term_send Enter
term_wait "* Pattern Found! *"
term_send Escape
term_wait_exit 0
echo "ok"
