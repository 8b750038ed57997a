# A user's day with the real program, for the end-to-end terminal tests (which set TERM_COLS and
# TERM_ROWS and source this after term.sh): start in a directory, change the display mode and
# the sort, filter, view a file, search, mark and write text, copy with progress, rename with a
# wildcard, delete, change a colour, leave with ESC, start again and find the settings and the
# histories kept, leave with ALT-q.

work="$(mktemp -d "${TMPDIR:-/tmp}/yewday.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
# A private copy of the program, so that its YEW.CFG starts absent and stays its own.
mkdir -p "$work/bin" "$work/home" "$work/dest"
cp "$YEW_BIN/yew" "$YEW_BIN"/lib*.so "$work/bin/"
export YEW_CONFIG="$work/bin/yew.cfg"
home="$work/home"
awk 'BEGIN { for (i = 1; i <= 200; i++) printf "alpha line %03d%s\n", i, (i == 120 ? " with the needle" : "") }' >"$home/alpha.txt"
printf 'int main() { return 0; }\n' >"$home/beta.c"
printf 'delta\n' >"$home/delta.txt"
# 64 MiB of data, written to dest/ by a disk that takes 0.1 s a write (the fault library's delay):
# the copy takes long enough to watch.
head -c 67108864 < <(yes "gamma data") >"$home/gamma.bin"
cc -shared -fPIC -O1 -o "$work/faultshim.so" "$YEW_TESTS/support/faultshim.c" -ldl ||
  term_fail "cannot build the fault library"
slow_disk="$work/faultshim.so"
asan="$(ldd "$work/bin/yew" | awk '/libasan/ { print $3; exit }')"
[ -n "$asan" ] && slow_disk="$asan:$slow_disk"

yew_start() {
  term_start env LD_PRELOAD="$slow_disk" YEWFAULT_PATH=/dest/ YEWFAULT_WRITE_DELAY_US=100000 "$work/bin/yew" "$home"
  local i
  for ((i = 0; i < 200; i++)); do
    if term_capture | grep -qF "Press any key"; then term_send Enter; sleep 0.1; fi
    term_capture | grep -qF "alpha" && return 0
    sleep 0.05
  done
  term_fail "the panel did not come up"
}

# esc: ESC alone (a key right after it would read as an ALT key).
esc() {
  term_send Escape
  sleep 0.3
}

# rows_in_order NAME...: the names appear in the pane in this order, top to bottom.
rows_in_order() {
  local pane prev=0 n line
  pane="$(term_capture)"
  for n in "$@"; do
    line="$(grep -nF -- " $n" <<<"$pane" | head -1 | cut -d: -f1)"
    [ -n "$line" ] || term_fail "$n is not listed"
    [ "$line" -gt "$prev" ] || term_fail "$n is not below the names before it ($*)"
    prev=$line
  done
}

# cursor_sgr: the colour sequence that starts the cursor bar's row (the entry under the cursor).
cursor_sgr() { term_capture -e | grep -F "$1" | head -1 | grep -oE $'\e\\[[0-9;]*m' | head -3 | tr -d '\n'; }

# ---- Morning: start in the directory (no YEW.CFG yet).
yew_start
rows_in_order alpha.txt beta.c delta.txt gamma.bin

# Display modes: sizes and attributes, then dates, then all three dates, then names only again.
term_send M-f
term_wait "rash"
term_send M-f
term_wait "Modified"
term_send M-f
term_wait "Accessed"
term_send M-f
term_wait_gone "rash"

# Sort by extension and keep it as the saved default.
term_send s
term_wait "Sort by:"
term_send e
term_wait_gone "Sort by:"
rows_in_order gamma.bin beta.c alpha.txt delta.txt
term_send M-d
term_wait "Defaults updated"

# Filter: only the .txt files, then everything again.
term_send f
term_wait "New filespec:"
term_type "*.txt"
term_send Enter
term_wait_gone "beta.c"
term_expect "delta.txt"
term_send f
term_wait "New filespec:"
term_send Enter
term_wait "beta.c"

# ---- View alpha.txt, search, mark two screen lines and write them out.
term_send Home A
term_send Enter
term_wait "alpha line 001"
term_send s
term_wait "Scan for"
term_type "needle"
term_send Enter
term_wait "Pattern Found!"
term_expect "alpha line 120 with the needle"
term_send M-m                           # the top line...
term_send Down M-b                      # ...to the bottom line, one row further on
term_send M-w
term_wait "Enter filename to write"
term_type "$work/marked.txt"
term_send Enter
term_wait "Marked text written"
term_expect "Marked text written ($(stat -c %s "$work/marked.txt") bytes)"
# The marked lines run from the top row to the bottom row, so they hold the match shown.
grep -q "^alpha line 120 with the needle$" "$work/marked.txt" || term_fail "marked.txt lacks the match"
[ "$(grep -c '^alpha line' "$work/marked.txt")" = "$(wc -l <"$work/marked.txt")" ] ||
  term_fail "marked.txt holds more than whole lines of alpha.txt"
term_send Escape
term_wait "gamma.bin"

# ---- Copy the large file with its progress bar.
term_send Home G
term_send c
term_wait "Copy file: gamma.bin as"
term_send Enter
term_wait "to:"
term_type "$work/dest"
term_send Enter
seen=""
for ((i = 0; i < 3000; i++)); do
  pane="$(term_capture)"
  grep -qE '\[#+ *\] +[0-9]+%' <<<"$pane" && seen=1
  grep -qF "File copied" <<<"$pane" && break
  sleep 0.005
done
term_wait "File copied" 60
[ -n "$seen" ] || term_fail "the progress bar was never seen"
cmp -s "$home/gamma.bin" "$work/dest/gamma.bin" || term_fail "the copy differs from gamma.bin"

# ---- Rename delta.txt with a wildcard, delete beta.c.
term_send Home D
term_send r
term_wait "Rename file"
term_type "*.bak"
term_send Enter
term_wait "file renamed"
[ -e "$home/delta.bak" ] && [ ! -e "$home/delta.txt" ] || term_fail "delta.txt was not renamed to delta.bak"
term_send Home B
term_send d
term_wait "Delete 'beta.c'?"
term_send y
term_wait "file deleted"
[ ! -e "$home/beta.c" ] || term_fail "beta.c is still there"

# ---- A new colour for the cursor bar: F2 cycles its foreground; accepted, saved as default.
term_send Home
before="$(cursor_sgr '..')"
term_send M-c
term_wait "Configuration"
term_send F
term_wait "F2:Cursor"
term_send F2 Enter
term_wait "Select item to change"
term_send Enter
term_wait "gamma.bin"
changed="$(cursor_sgr '..')"
[ "$changed" != "$before" ] || term_fail "the cursor bar kept its colours ($before)"
term_send M-d
term_wait "Defaults updated"

# ---- Evening: ESC ends the program and restores the terminal.
term_send Escape
term_wait_exit 0
[ "$(term_flag alternate_on)" = 0 ] || term_fail "ESC left the alternate screen on"
term_expect_not "gamma.bin"             # the screen found at start is back
[ -s "$work/bin/yew.cfg" ] || term_fail "no YEW.CFG was written"

# ---- Next day: the sort, the colour and the histories are kept.
yew_start
rows_in_order delta.bak gamma.bin alpha.txt
[ "$(cursor_sgr '..')" = "$changed" ] || term_fail "the cursor colour was not kept"
term_send f
term_wait "New filespec:"
term_send Up                            # the history's pick list
term_wait "*.txt"
esc                                     # closes the list
esc                                     # and the prompt
term_wait_gone "New filespec:"
term_send Home A Enter
term_wait "alpha line 001"
term_send s
term_wait "Scan for"
term_send Up
term_wait "needle"
esc                                     # the list
esc                                     # the prompt
term_wait_gone "Scan for"
esc                                     # the viewer
term_wait "gamma.bin"

# ---- ALT-q: the program ends leaving its last screen in the terminal.
term_send M-q
term_wait_exit 0
[ "$(term_flag alternate_on)" = 0 ] || term_fail "ALT-q left the alternate screen on"
term_expect "gamma.bin"
echo "ok"
