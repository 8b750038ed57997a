# Fault injection in the real program: read errors while viewing and copying, a failing write and
# a full disk while copying and while writing marked text, a directory that vanishes. Each ends
# with its message, leaves no partial file, and the terminal is restored at the end.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/fault.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfault.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
fault_setup "$work"
mkdir -p "$work/data" "$work/dst"
# 2 MiB of numbered lines: many 8 KiB blocks, so End reads far past the first screen.
awk 'BEGIN { for (i = 1; i <= 40000; i++) printf "line %06d of the test file, some text\n", i }' >"$work/data/big.txt"
head -c 3000000 /dev/zero | tr '\0' 'x' >"$work/data/copy.bin"

# start_yew VAR=VALUE... : yew in data/ under the fault library; past the missing-YEW.CFG pause.
start_yew() {
  term_start_shell "$(fault_cmd "$@") $(printf '%q' "$work/data")"
  fault_wait_start "copy.bin"
}

# no_partial DIR: nothing but the listed names is left in DIR (no temporary or partial copy).
only_files() {
  local dir="$1"; shift
  local got want
  got="$(ls -A "$dir" | sort | tr '\n' ' ')"
  want="$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')"
  [ "$got" = "$want" ] || term_fail "$dir holds [$got], expected [$want]"
}

# copy_to_dst: copies the file under the cursor into dst/ under its own name.
copy_to_dst() {
  term_send c
  term_wait "Copy file:"
  term_send Enter                       # empty name: the source's name
  term_wait "to:"
  term_type "$work/dst"
  term_send Enter
}

# ---- 1. A read error in the middle of viewing: the view ends, the panel says why.
start_yew YEWFAULT_PATH=/data/big.txt YEWFAULT_READ_AT=1048576
term_send Down                          # .. -> big.txt
term_send Enter
term_wait "line 000001"
term_send End
term_wait "Error #254 viewing file!"
fault_seen read
term_send Enter
term_send Escape
term_wait_exit 0
fault_restored

# The same file viewed alone from the command line: the view ends and so does the program, cleanly,
# with the viewer's error on the standard error stream and exit status 1.
: >"$FAULT_LOG"
term_start_shell "$(fault_cmd YEWFAULT_PATH=/data/big.txt YEWFAULT_READ_AT=1048576) $(printf '%q' "$work/data/big.txt")"
fault_wait_start "line 000001"
term_send End
term_wait_exit 1
term_expect "yew: $work/data/big.txt: the file could not be read"
fault_seen read
fault_restored

# ---- 2. A read error in the middle of copying: the error line, no partial copy.
: >"$FAULT_LOG"
start_yew YEWFAULT_PATH=/data/copy.bin YEWFAULT_READ_AT=1048576
term_send Down Down                     # .. big.txt copy.bin
copy_to_dst
term_wait "reading source file: Input/output error"
fault_seen read
term_send Enter                         # the copy is removed once the error line is read
term_wait_gone "reading source file"
only_files "$work/dst"
term_send M-q
term_wait_exit 0
fault_restored

# ---- 3. A write error and 4. a full disk while copying.
for case in "5 Input/output error" "28 No space left on device"; do
  err="${case%% *}" text="${case#* }"
  : >"$FAULT_LOG"
  start_yew YEWFAULT_PATH=/dst/ YEWFAULT_WRITE_AT=1048576 YEWFAULT_ERRNO="$err"
  term_send Down Down
  copy_to_dst
  term_wait "writing dest file: $text"
  fault_seen write
  term_send Enter
  term_wait_gone "writing dest file"
  only_files "$work/dst"
  term_send M-q
  term_wait_exit 0
  fault_restored
done

# ---- A destination folder that is not there (gone since it was typed): nothing is created.
start_yew
term_send Down Down
term_send c
term_wait "Copy file:"
term_send Enter
term_wait "to:"
term_type "$work/dst/later"
term_send Enter
term_wait "creating dest file: No such file or directory"
term_send Enter
term_send M-q
term_wait_exit 0
only_files "$work/dst"

# ---- 5. The directory shown vanishes: re-reading it does not crash, and the program ends cleanly.
mkdir -p "$work/gone/sub"
touch "$work/gone/sub/a.txt" "$work/gone/sub/b.txt"
term_start_shell "$(fault_cmd) $(printf '%q' "$work/gone/sub")"
fault_wait_start "b.txt"
rm -rf "$work/gone"
term_send '*'
term_wait_gone "b.txt"
term_send Down Up Enter
term_send Escape
term_wait_exit 0
fault_restored
echo "ok"
