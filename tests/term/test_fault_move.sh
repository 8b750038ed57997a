# Fault injection in moves to another file system (/dev/shm): a full disk and a read error in the
# middle of moving a folder tree and a large file. The source stays whole, no partial target is
# left, and the terminal is restored at the end.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/fault.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfaultmove.XXXXXX")"
if [ ! -d /dev/shm ] || [ "$(stat -c %d /dev/shm)" = "$(stat -c %d "$work")" ]; then
  rm -rf "$work"
  echo "no second file system: nothing to test"
  exit 0
fi
shm="$(mktemp -d /dev/shm/yewfaultmove.XXXXXX)"
trap '_term_cleanup; rm -rf "$work" "$shm"' EXIT
fault_setup "$work"
mkdir -p "$work/data/tree/sub"
head -c 2000000 /dev/urandom >"$work/data/big.bin"
head -c 3000 /dev/urandom >"$work/data/tree/a.txt"
head -c 2000000 /dev/urandom >"$work/data/tree/sub/large.bin"
ln -s ../a.txt "$work/data/tree/sub/link"
cp -a "$work/data" "$work/orig"

# whole: the source is exactly what it was; the other file system holds nothing.
whole() {
  diff -r --no-dereference "$work/orig" "$work/data" >/dev/null || term_fail "the source changed"
  [ -z "$(ls -A "$shm")" ] || term_fail "a partial target was left: $(ls -AR "$shm")"
}

# move_to_shm KEYS...: moves the entry the keys reach to the other file system.
move_to_shm() {
  term_send "$@"
  term_send m
  term_wait "Move "
  term_send Enter                     # under its own name
  term_wait "to:"
  term_type "$shm"
  term_send Enter
}

for case in "28 No space left on device" "5 Input/output error"; do
  err="${case%% *}" text="${case#* }"
  # ---- The disk fills 1 MiB into the tree's large file (after a.txt, the link and sub are made).
  : >"$FAULT_LOG"
  term_start_shell "$(fault_cmd YEWFAULT_PATH="$shm/" YEWFAULT_WRITE_AT=1048576 YEWFAULT_ERRNO="$err") $(printf '%q' "$work/data")"
  fault_wait_start "big.bin"
  move_to_shm Down                    # .. tree
  term_wait "$text: writing" 30
  fault_seen write
  term_send Enter                     # go on: nothing else is marked
  term_wait "0 of 1 entries moved" 30
  whole
  # ---- The same for a file alone, stopped with ESC at the error line.
  move_to_shm End                     # big.bin is last
  term_wait "$text: writing" 30
  term_send Escape
  term_wait "Stopped: 0 of 1 entries moved" 30
  whole
  term_send M-q
  term_wait_exit 0
  fault_restored
done

# ---- A read error 1 MiB into the tree's large file.
: >"$FAULT_LOG"
term_start_shell "$(fault_cmd YEWFAULT_PATH=/data/tree/sub/large.bin YEWFAULT_READ_AT=1048576) $(printf '%q' "$work/data")"
fault_wait_start "big.bin"
move_to_shm Down
term_wait "Input/output error: reading" 30
fault_seen read
term_send Enter
term_wait "0 of 1 entries moved" 30
whole
term_send M-q
term_wait_exit 0
fault_restored

# ---- A signal in the middle of the move (the copy halted at its error line): the program ends,
# the source is whole, and nothing of the unfinished copy is left, as after ESC at that line.
: >"$FAULT_LOG"
term_start_shell "$(fault_cmd YEWFAULT_PATH="$shm/" YEWFAULT_WRITE_AT=1048576 YEWFAULT_ERRNO=28) $(printf '%q' "$work/data")"
fault_wait_start "big.bin"
move_to_shm Down
term_wait "No space left on device: writing" 30
pid="$(pgrep -P "$(term_flag pane_pid)" || true)"
[ -n "$pid" ] || term_fail "yew's process was not found"
kill -TERM $pid
term_wait_exit "" 10
fault_restored
diff -r --no-dereference "$work/orig" "$work/data" >/dev/null || term_fail "the source changed"
[ -z "$(ls -A "$shm")" ] || term_fail "the signal left the half-made copy: $(ls -AR "$shm")"

# ---- Without faults the same move goes through: the tree arrives whole and the source goes.
term_start "$FAULT_DIR/bin/yew" "$work/data"
fault_wait_start "big.bin"
move_to_shm Down
term_wait "1 entry moved" 30
diff -r --no-dereference "$work/orig/tree" "$shm/tree" >/dev/null || term_fail "the moved tree differs"
[ ! -e "$work/data/tree" ] || term_fail "the source tree is still there"
term_send M-q
term_wait_exit 0
echo "ok"
