# Terminal test of the file manager: top line and panel, cursor keys, ALT-f, ESC restoring the
# shell's screen and ALT-q leaving the panel on it.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfiler.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir "$work/subdir"
for i in $(seq -w 1 119); do printf '%s' "$i" >"$work/file$i.txt"; done

top() { term_row 0; }
expect_top() { top | grep -qE -- "$1" || term_fail "top line does not match /$1/"; }

term_start_shell "echo SHELL-MARKER; $(printf '%q' "$YEW_BIN/yew") $(printf '%q' "$work")"
term_wait "file001.txt"
expect_top "^YEW/2 +1 of +121 +$work/\*"
term_expect "Avail:"
term_expect "F1-Help"
term_row 1 | grep -q "^Name" || term_fail "no headings row"
term_row 2 | grep -qF "↑.." || term_fail "the parent entry is not first"
term_row 3 | grep -qF "↓subdir" || term_fail "the directory does not follow the parent"
[ "$(term_flag alternate_on)" = 1 ] || term_fail "not on the alternate screen"

term_send Down
term_wait " 2 of"
expect_top "^YEW/2 +2 of +121"
term_send End
term_wait "121 of"
term_send Home
term_wait " 1 of"
term_send PageDown
term_wait "84 of"            # the window's last cell: 21 rows x 4 columns

term_send M-f
term_wait "rash"
term_row 1 | grep -qE "^Name +Size +rash +Name" || term_fail "ALT-f did not give sizes and attributes"
term_capture | grep -qE "file0[0-9]{2}\.txt +3 \.\.\.\." || term_fail "no size and attribute fields"
expect_top "^YEW/2 +84 of"   # the cursor stays on its entry

term_send Escape
term_wait_exit 0
term_expect "SHELL-MARKER"
term_expect_not "YEW/2"
[ "$(term_flag alternate_on)" = 0 ] || term_fail "still on the alternate screen"

# ALT-q leaves the last screen on the terminal.
term_start_shell "echo SHELL-MARKER; $(printf '%q' "$YEW_BIN/yew") $(printf '%q' "$work")"
term_wait "file001.txt"
term_send Down
term_wait " 2 of"
term_send M-q
term_wait_exit 0
# The whole last screen was printed; its top line may have scrolled into the pane's history.
term_capture -S -60 | grep -qE "^YEW/2 +2 of +121" || term_fail "the panel's top line was not left"
term_expect "file001.txt"
term_expect "F1-Help"
# Names with control characters and bytes that are not UTF-8 show as glyphs, never act on the terminal.
odd="$work/odd"
mkdir "$odd"
touch "$odd/$(printf '\033[2Jevil\a')" "$odd/$(printf '\376bad')"
term_start "$YEW_BIN/yew" "$odd"
term_wait "evil"
term_expect "←[2Jevil•"
term_expect "■bad"
expect_top "^YEW/2 +1 of +3 "
# A status message stays until the first key pressed two seconds or more after it appeared.
term_send M-d
term_wait "Defaults updated"
sleep 3
term_send Down
term_wait " 2 of"
term_expect_not "Defaults updated"
term_send M-x
term_wait_exit 0
echo "ok"
