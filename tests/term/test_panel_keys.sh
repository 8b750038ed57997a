# Terminal test of the panel's keys for moving about and renaming: Backspace to the parent folder,
# Tab completion and "~" at the path prompt, b renaming the names edited in the editor.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewkeys.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/top/alpha" "$work/top/beta/inner"
touch "$work/top/beta/one.txt" "$work/top/zeta.txt"

top() { term_row 0; }

# Backspace goes to the parent with the cursor on the folder left, twice over.
term_start env HOME="$work/top/beta" "$YEW_BIN/yew" "$work/top/beta/inner"
term_wait "$work/top/beta/inner/*"
term_send BSpace
term_wait "$work/top/beta/*"
top | grep -qE "^YEW/2 +2 of +3 " || term_fail "the cursor is not on inner"
term_send BSpace
term_wait "$work/top/*"
top | grep -qE "^YEW/2 +3 of +4 " || term_fail "the cursor is not on beta"

# Tab completes a folder name at "New path:", a second Tab lists the choices; ~ is $HOME.
term_send p
term_wait "New path:"
term_type "al"
term_send Tab
term_wait "New path:[alpha/ "
term_send Enter
term_wait "$work/top/alpha/*"
term_send p
term_type "$work/top/"
term_send Tab Tab
term_wait "│beta/ │"
term_expect "│alpha/│"
term_send Down Enter
term_wait "New path:[$work/top/beta/"
term_send Enter
term_wait "$work/top/beta/*"
term_send p
term_type "~/in"
term_send Tab Enter
term_wait "$work/top/beta/inner/*"
term_send M-x
term_wait_exit 0

# b: the names in the editor (a script swapping two), then the question and the renames.
cat >"$work/swap.sh" <<'SH'
#!/bin/sh
sed -i 's/^alpha$/X/; s/^beta$/alpha/; s/^X$/beta/' "$1"
SH
chmod +x "$work/swap.sh"
touch "$work/top/alpha/from-alpha"
term_start env VISUAL="$work/swap.sh" "$YEW_BIN/yew" "$work/top"
term_wait "$work/top/*"
term_send b
term_wait "(2 entries)?"
term_expect "Rename alpha -> beta, beta -> alpha"
term_send y
term_wait "2 entries renamed"
[ -e "$work/top/beta/from-alpha" ] || term_fail "alpha and beta were not swapped"
term_send M-x
term_wait_exit 0
