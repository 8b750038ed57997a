# Fault injection in the real program while it saves: a failing write and a full disk while
# writing marked text (a new file is removed, an appended file keeps its old length), and YEW.CFG
# that cannot be written at exit (the old file stays, the message follows the restored screen).
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/fault.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewfaultsave.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
fault_setup "$work"
mkdir -p "$work/data" "$work/out"
awk 'BEGIN { for (i = 1; i <= 40000; i++) printf "line %06d of the test file, some text\n", i }' >"$work/data/big.txt"
size=$(stat -c %s "$work/data/big.txt")

# view_big VAR=VALUE...: the viewer on big.txt under the fault library.
view_big() {
  term_start_shell "$(fault_cmd "$@") $(printf '%q' "$work/data/big.txt")"
  fault_wait_start "line 000001"
}

# mark_all_and_write NAME: marks from the first line to the last and starts writing to NAME.
mark_all_and_write() {
  term_send M-m End
  term_wait "line 040000"
  term_send M-b M-w
  term_wait "Enter filename to write $size bytes to:"
  term_type "$1"
  term_send Enter
}

# ---- Writing marked text to a new file: a write error, then a full disk. The new file goes.
for case in "5 Input/output error" "28 No space left on device"; do
  err="${case%% *}" text="${case#* }"
  : >"$FAULT_LOG"
  view_big YEWFAULT_PATH=/out/ YEWFAULT_WRITE_AT=100000 YEWFAULT_ERRNO="$err"
  mark_all_and_write "$work/out/marked.txt"
  term_wait "Error writing file: $text"
  fault_seen write
  [ ! -e "$work/out/marked.txt" ] || term_fail "the partial marked.txt was left"
  term_send Escape
  term_wait_exit 0
  fault_restored
done

# ---- Appending to an existing file on a full disk: the file keeps its old contents.
printf 'kept\n' >"$work/out/old.txt"
: >"$FAULT_LOG"
view_big YEWFAULT_PATH=/out/old.txt YEWFAULT_WRITE_AT=1000 YEWFAULT_ERRNO=28
mark_all_and_write "$work/out/old.txt"
term_wait "Overwrite or Append"
term_send a
term_wait "Error writing file: No space left on device"
[ "$(cat "$work/out/old.txt")" = kept ] || term_fail "old.txt was changed by the failed append"
term_send Escape
term_wait_exit 0

# ---- YEW.CFG cannot be written at exit (full disk): the old file stays, no temporary is left,
# and the message is shown on the restored terminal.
term_start_shell "$(fault_cmd) $(printf '%q' "$work/data")"
fault_wait_start "big.txt"
term_send Escape
term_wait_exit 0
[ -s "$work/bin/yew.cfg" ] || term_fail "the first run wrote no yew.cfg"
before="$(md5sum <"$work/bin/yew.cfg")"

: >"$FAULT_LOG"
# The new file has no name until it is complete: /proc shows it as "DIR/#INODE (deleted)".
term_start_shell "$(fault_cmd YEWFAULT_PATH=/bin/# YEWFAULT_WRITE_AT=0 YEWFAULT_ERRNO=28) $(printf '%q' "$work/data")"
term_wait "big.txt"
term_send p                              # a new entry in the path history makes the file differ
term_wait "New path:"
term_type "$work/out"
term_send Enter
term_wait "old.txt"
term_send Escape
term_wait_exit 0
fault_seen write
term_expect "ERROR while writing YEW.CFG."
fault_restored
[ "$(md5sum <"$work/bin/yew.cfg")" = "$before" ] || term_fail "the failed save changed yew.cfg"
only="$(ls -A "$work/bin" | grep -v '\.so$' | sort | tr '\n' ' ')"
[ "$only" = "yew yew.cfg " ] || term_fail "the program folder holds [$only]"

# ---- The program's folder vanishes while it runs: nowhere to create YEW.CFG.
cp -r "$work/bin" "$work/bin2"
term_start_shell "YEW_CONFIG=$(printf '%q' "$work/bin2/yew.cfg") $(printf '%q' "$work/bin2/yew") $(printf '%q' "$work/data")"
term_wait "big.txt"
rm -rf "$work/bin2"
term_send M-q
term_wait_exit 0
term_expect "Warning: Unable to create YEW.CFG."
echo "ok"
