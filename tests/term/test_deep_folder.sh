# Terminal test of a folder whose full path is longer than PATH_MAX: entered from the folder above
# it, listed, a file viewed and shown by AutoView, a folder further down entered, and ".." back up.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewdeep.XXXXXX")"
# rm -rf may refuse paths this long; find removes bottom up, relative to each folder.
trap '_term_cleanup; find "$work" -delete' EXIT

# above: made one component at a time (mkdir -p takes the whole path) up to 3,896 bytes; deep,
# below it, goes past PATH_MAX (4,096).
above="$work"
cd "$work"
while [ ${#above} -lt 3896 ]; do
  room=$((3896 - ${#above} - 1))
  [ $room -gt 200 ] && room=200
  name="$(printf '%*s' $room '' | tr ' ' d)"
  mkdir "$name"
  cd "$name"
  above="$above/$name"
done
deep="Deep$(printf '%*s' 246 '' | tr ' ' x)"
mkdir "$deep" "$deep/inner"
printf 'deep note text\n' >"$deep/note.txt"
printf 'more\n' >"$deep/inner/more.txt"
cd "$work"
[ $((${#above} + 1 + ${#deep})) -gt 4096 ] || { echo "the tree is not deep enough" >&2; exit 1; }

top() { term_row 0; }
expect_top() { top | grep -qE -- "$1" || term_fail "top line does not match /$1/"; }

term_start "$YEW_BIN/yew" "$above"
term_wait "Deepxxx"
term_send Down Enter
term_wait "note.txt"
expect_top "^YEW/2 +1 of +3 "
term_row 3 | grep -qF "inner" || term_fail "the folder inside is not listed"

# The file viewed, then back in the folder.
term_send Down Down Enter
term_wait "deep note text"
term_send Escape
term_wait "Avail:"
expect_top "^YEW/2 +3 of +3 "

# AutoView shows the file under the cursor beside the names.
term_send v
term_wait "deep note text"
term_send v
term_wait_gone "deep note text"

# One folder further down, then ".." twice back to the folder above.
term_send Up Enter
term_wait "more.txt"
expect_top "^YEW/2 +1 of +2 "
term_send Enter
term_wait "note.txt"
expect_top "^YEW/2 +2 of +3 " # the cursor on the folder left
term_send Home Enter
term_wait "Deepxxx"
expect_top "^YEW/2 +2 of +2 +$(printf '%s' "$above" | cut -c1-40)"

term_send Escape
term_wait_exit 0
