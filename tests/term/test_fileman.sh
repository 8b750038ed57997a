# Terminal test of the file operations: a copy with its progress bar in the pane (on a slow disk),
# then deleting the copy; a sparse file is copied with its holes.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/fault.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfm.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
fault_setup "$work/run"
mkdir "$work/data"
# 64 MiB of data written to a disk that takes 0.1 s a write: long enough to watch the bar. (The
# slow disk is the whole folder: the copy is written to an unnamed file there before it is named.)
head -c 67108864 < <(yes "some text for the copy") >"$work/data/big.bin"
echo hello >"$work/data/small.txt"
# A sparse file of 1 GiB holding one block of data in the middle.
truncate -s 1G "$work/data/sparse.bin"
printf 'middle' | dd of="$work/data/sparse.bin" bs=1 seek=536870912 conv=notrunc status=none

term_start_shell "$(fault_cmd YEWFAULT_PATH=/data/ YEWFAULT_WRITE_DELAY_US=100000) $(printf '%q' "$work/data")"
fault_wait_start "small.txt"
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
cmp -s "$work/data/big.bin" "$work/data/copy.bin" || term_fail "copy.bin differs from big.bin"
[ -z "$(ls -A "$work/data" | grep yewcopy || true)" ] || term_fail "a temporary file was left"

# The copy is listed after big.bin; delete it.
term_send Down
term_send d
term_wait "Delete 'copy.bin'?  (y/n)"
term_send y
term_wait "file deleted"
[ ! -e "$work/data/copy.bin" ] || term_fail "copy.bin was not deleted"
[ -e "$work/data/big.bin" ] || term_fail "the source went away"

# The sparse file (last in the list) keeps its holes: the same bytes in a few blocks.
term_send End
term_send c
term_wait "Copy file: sparse.bin as"
term_type "holes.bin"
term_send Enter
term_wait "to:["
term_send Enter
term_wait "File copied" 30
cmp -s "$work/data/sparse.bin" "$work/data/holes.bin" || term_fail "holes.bin differs from sparse.bin"
blocks="$(stat -c %b "$work/data/holes.bin")"
[ "$blocks" -lt 1024 ] || term_fail "the holes were filled: $blocks blocks"

term_send M-x
term_wait_exit 0
echo "progress seen: $seen"
