# Terminal test of resizing the pane with `tmux resize-window`: the panel and the viewer lay
# themselves out again as a fresh start at the new size does, keeping the cursor's entry and the
# view's top line; an open prompt is drawn again over the new layout; below 80 x 24 only a notice shows.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewresize.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
mkdir "$work/list"
for i in $(seq -w 1 300); do : >"$work/list/file$i.txt"; done
seq -f "numbered line %g" 1 3000 >"$work/list/file001.txt"
cp "$YEW_BIN/yew.cfg" "$work/yew.cfg"
export YEW_CONFIG="$work/yew.cfg"
cd "$work/list"

resize() { _tmux resize-window -t yew -x "$1" -y "$2"; }

# Waits until the pane's screen stops changing, then prints it.
settled() {
  local a b i
  a="$(term_capture)"
  for ((i = 0; i < 40; i++)); do
    sleep 0.1
    b="$(term_capture)"
    [ "$a" = "$b" ] && break
    a="$b"
  done
  printf '%s\n' "$b" | sed 's/Avail:[0-9,]*/Avail:N/'   # free space moves with other work
}

# The screen after KEYS at 132 x 43 from the start, and after the same KEYS at 80 x 25 and a grow.
fresh_and_grown() {
  local ready="$1" keys=("${@:2}")
  TERM_COLS=132 TERM_ROWS=43 term_start "$yew"
  term_wait "$ready"
  [ ${#keys[@]} -gt 0 ] && term_send "${keys[@]}"
  fresh="$(settled)"
  term_start "$yew"
  term_wait "$ready"
  [ ${#keys[@]} -gt 0 ] && term_send "${keys[@]}"
  settled >/dev/null
  resize 132 43
  term_wait "$(printf '%s\n' "$fresh" | sed -n 1p | cut -c1-20)"
  [ "$(term_capture | wc -l)" = 43 ] || term_fail "the pane did not grow"
  grown="$(settled)"
  [ "$fresh" = "$grown" ] || {
    diff <(printf '%s\n' "$fresh") <(printf '%s\n' "$grown") >&2 || true
    term_fail "the grown screen differs from a fresh start at 132 x 43 ($*)"
  }
}

# --- The panel, with the cursor moved off the first entry.
fresh_and_grown "file001.txt" Down Down Down Down Down Down Down
printf '%s\n' "$grown" | grep -q "file008.txt" || term_fail "the panel shows the cursor's entry"

# --- The viewer, scrolled by lines: the same top line.
fresh_and_grown "file001.txt" Down Enter Down Down Down Down Down
printf '%s\n' "$grown" | sed -n 2p | grep -q "numbered line 6$" || term_fail "the view keeps its top line"

# --- Shrinking below 80 x 24 shows only the notice; growing back shows the panel again.
term_start "$yew"
term_wait "file001.txt"
before="$(settled)"
resize 60 20
term_wait "YEW needs at least 80 x 24"
term_expect "(this terminal is 60 x 20)"
term_expect_not "file001.txt"
resize 80 25
term_wait "file001.txt"
[ "$(settled)" = "$before" ] || term_fail "the panel at 80 x 25 again is not as it was"

# --- A prompt open during a resize is drawn again at once on the new message row, keeping its
# text, over the panel laid out for the new size; keys go on editing it.
term_type "p"
term_wait "New path:"
term_type "xyz"
term_wait "New path:[xyz"
resize 132 43
term_wait "file155.txt"   # four columns of 39 rows
settled >/dev/null
term_row 41 | grep -q "^New path:\[xyz" || term_fail "the prompt is not on the new message row"
[ "$(term_capture | grep -c "New path:")" = 1 ] || term_fail "the old prompt stayed on the screen"
term_type "ab"
term_wait "New path:[xyzab"
term_send Escape
term_wait_gone "New path:"
settled >/dev/null
term_capture | sed -n 42p | grep -q "F1-Help" || term_fail "the panel's bottom lines are not at the new bottom"
term_send M-x
term_wait_exit 0
