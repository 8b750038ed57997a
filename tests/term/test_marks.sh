# Terminal test of marking and the commands on marked entries: ten files marked, copied to another
# folder and moved to another file system (/dev/shm), a new folder, a folder tree copied and deleted.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewmarks.XXXXXX")"
shm=""
if [ -d /dev/shm ] && [ "$(stat -c %d /dev/shm)" != "$(stat -c %d "$work")" ]; then
  shm="$(mktemp -d /dev/shm/yewmarks.XXXXXX)"
fi
trap '_term_cleanup; rm -rf "$work" ${shm:+"$shm"}' EXIT
mkdir -p "$work/src/tree/sub" "$work/dst"
for i in 01 02 03 04 05 06 07 08 09 10; do
  head -c "$((10#$i * 1000))" /dev/urandom >"$work/src/f$i.dat"
done
head -c 300000 /dev/urandom >"$work/src/tree/sub/big.bin"
echo "inside" >"$work/src/tree/note.txt"
ln -s ../note.txt "$work/src/tree/sub/link"
cp -a "$work/src" "$work/orig"   # what the files held, to compare with

term_start "$YEW_BIN/yew" "$work/src"
term_wait "f10.dat"

# ---- Ten files marked: + with a wildcard, then Space unmarks one and Insert marks it again.
term_send +
term_wait "Mark files:"
term_type "f*"
term_send Enter
term_wait "10 marked, 55,000 bytes"
term_send Down Down          # .. tree f01.dat
term_send Space
term_wait "9 marked, 54,000 bytes"
term_send Up
term_send IC
term_wait "10 marked, 55,000 bytes"
term_row 4 | grep -q '^\*f01.dat' || term_fail "f01.dat is shown marked"

# ---- Copied to another folder: only the destination is asked.
term_send c
term_wait "Copy marked: 10 marked, 55,000 bytes"
term_type "$work/dst"
term_send Enter
term_wait "10 entries copied"
for i in 01 02 03 04 05 06 07 08 09 10; do
  cmp -s "$work/orig/f$i.dat" "$work/dst/f$i.dat" || term_fail "dst/f$i.dat differs"
done
term_expect_not "marked,"

# ---- Moved to another file system: the copies arrive whole and the sources go.
if [ -n "$shm" ]; then
  term_send +
  term_wait "Mark files:"
  term_type "f*"
  term_send Enter
  term_wait "10 marked"
  term_send m
  term_wait "Move marked: 10 marked"
  term_type "$shm"
  term_send Enter
  term_wait "10 entries moved"
  for i in 01 02 03 04 05 06 07 08 09 10; do
    cmp -s "$work/orig/f$i.dat" "$shm/f$i.dat" || term_fail "f$i.dat was not moved whole"
    [ ! -e "$work/src/f$i.dat" ] || term_fail "f$i.dat is still in the source folder"
  done
  term_expect_not "f01.dat"
  [ -z "$(ls -A "$shm" | grep -v '^f..\.dat$' || true)" ] || term_fail "the move left other files in $shm"
else
  echo "no second file system: the move across file systems is not tried"
fi

# ---- A new folder; the cursor is placed on it.
term_send n
term_wait "New folder:"
term_type "made"
term_send Enter
term_wait "folder made"
[ -d "$work/src/made" ] || term_fail "the folder was not made"
# The cursor's colours (bright white on black) are on the new folder's row, not on "..".
term_capture -e | grep -F "made" | grep -q $'^\e\\[97m\e\\[40m' || term_fail "the cursor is not on the new folder"
term_capture -e | sed -n 3p | grep -q $'^\e\\[97m\e\\[40m' && term_fail "the cursor stayed on .."

# ---- A folder tree copied whole (the link as a link), then deleted whole.
term_send T                  # jump to tree
term_send c
term_wait "Copy folder: tree as"
term_type "tree2"
term_send Enter
term_wait "to:"
term_send Enter
term_wait "1 entry copied"
cmp -s "$work/orig/tree/sub/big.bin" "$work/src/tree2/sub/big.bin" || term_fail "big.bin was not copied whole"
[ "$(readlink "$work/src/tree2/sub/link")" = "../note.txt" ] || term_fail "the link was not copied as a link"
term_send T                  # tree -> tree2
term_send d
term_wait "Delete folder tree2 and everything in it?"
term_send y
term_wait "1 entry deleted"
[ ! -e "$work/src/tree2" ] || term_fail "tree2 was not deleted"
cmp -s "$work/orig/tree/note.txt" "$work/src/tree/note.txt" || term_fail "the link's target was touched"

# ---- The bar of a folder copy counts the bytes of the whole tree: while the second of two
# equal files is copied it never shows less than half.
mkdir -p "$work/src/halves"
truncate -s 400M "$work/src/halves/a.bin" "$work/src/halves/b.bin"
term_send '*'
term_wait "halves"
term_send Home
term_send H                  # jump to halves
term_send c
term_wait "Copy folder: halves as"
term_type "halves2"
term_send Enter
term_wait "to:"
term_send Enter
low="" seen=""
for ((i = 0; i < 4000; i++)); do
  pane="$(term_capture)"
  grep -qF "1 entry copied" <<<"$pane" && break
  if grep -qF "halves/b.bin" <<<"$pane"; then
    pct="$(grep -oE '\] +[0-9]+%' <<<"$pane" | grep -oE '[0-9]+' || true)"
    if [ -n "$pct" ]; then
      seen+=" $pct"
      [ "$pct" -lt 50 ] && low="$pct"
    fi
  fi
  sleep 0.005
done
term_wait "1 entry copied" 60
[ -z "$low" ] || term_fail "the bar fell to $low% on the second file"
[ -n "$seen" ] || echo "the second file's bar was not caught part-way"
[ "$(stat -c %s "$work/src/halves2/b.bin")" = 419430400 ] || term_fail "halves2/b.bin has the wrong size"

term_send M-x
term_wait_exit 0
echo "ok (second file's bar:${seen:0:60})"
