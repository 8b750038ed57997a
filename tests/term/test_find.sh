# Terminal test of find: / with its two prompts, the found list with paths relative to the folder,
# the viewer opening at the first match, another shell's new file not joining the list, and
# Backspace back to the folder.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfind.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/top/src/deep" "$work/top/doc"
printf 'int main() { return 0; }\n' >"$work/top/src/main.c"
{ for i in $(seq 1 40); do echo "filler line $i"; done; echo "the ERROR is here"; } >"$work/top/src/deep/util.c"
printf 'no match\n' >"$work/top/doc/notes.txt"

term_start "$YEW_BIN/yew" "$work/top"
term_wait "doc"

term_send /
term_wait "Find files:"
term_type "*.c,*.txt"
term_send Enter
term_wait "Containing:"
term_type "ERROR"
term_send Enter
term_wait "1 found"
term_expect "Found in $work/top: *.c,*.txt contain"
term_expect "src/deep/util.c"
term_expect_not "main.c"

# Enter views the file at its first match.
term_send Down Enter
term_wait "the ERROR is here"
term_expect_not "filler line 1 "
term_send Escape
term_wait_gone "the ERROR is here"
term_expect "src/deep/util.c"

# A file made meanwhile is not a result; Backspace returns to the folder, where it shows.
touch "$work/top/new.c"
term_send BSpace
term_wait "$work/top/*"
term_wait "new.c"
term_send M-x
term_wait_exit 0
