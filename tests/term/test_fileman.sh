# Terminal test of the file operations: a copy with its progress bar in the pane, then deleting the copy.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfm.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
# A large sparse source: reading it costs nothing, and the copy takes long enough to watch.
truncate -s 1G "$work/big.bin"
echo hello >"$work/small.txt"

term_start "$YEW_BIN/yew" "$work"
term_wait "small.txt"
term_send Down            # .. -> big.bin
term_send c
term_wait "Copy file: big.bin as"
term_expect "ESC Abort"
term_type "copy.bin"
term_send Enter
term_wait "to:["
term_send Enter           # empty path: the directory shown

# Watch the pane until the copy ends: the bar must have been seen part-way.
seen=""
for ((i = 0; i < 2000; i++)); do
  pane="$(term_capture)"
  if grep -qE '\[#+ +\] +[0-9]+%' <<<"$pane"; then
    seen="$(grep -E '\[#+ +\] +[0-9]+%' <<<"$pane")"
  fi
  grep -qF "File copied" <<<"$pane" && break
  sleep 0.005
done
term_wait "File copied" 60
[ -n "$seen" ] || term_fail "the progress bar was never seen part-way"
[ "$(stat -c %s "$work/copy.bin")" = 1073741824 ] || term_fail "copy.bin has the wrong size"
[ -z "$(ls -A "$work" | grep yewcopy || true)" ] || term_fail "a temporary file was left"

# The copy is listed after big.bin; delete it.
term_send Down
term_send d
term_wait "Delete 'copy.bin'?  (y/n)"
term_send y
term_wait "file deleted"
[ ! -e "$work/copy.bin" ] || term_fail "copy.bin was not deleted"
[ -e "$work/big.bin" ] || term_fail "the source went away"

term_send M-x
term_wait_exit 0
echo "progress seen: $seen"
