# Terminal test of the console library: glyphs, colours, key translation and terminal restore.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
probe="$YEW_BIN/conprobe"

# --- Glyphs and colours
term_start "$probe"
term_wait "ready"
[ "$(term_flag alternate_on)" = 1 ] || term_fail "the session does not use the alternate screen"
for glyph in ┌ ┐ └ ┘ │ ─ ╔ ╗ ╚ ╝ ║ ═ "↑ ↓ → ←" "░▒▓ ◄─┘"; do
  term_expect "$glyph"
done
term_expect "F1:Default F2:Cursor"
# No byte of the drawing reached the terminal raw: the pane holds no control characters.
if term_capture | LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]'; then term_fail "raw control bytes on screen"; fi
# Top line white on blue (bright foreground 97, background 44); highlight yellow (93) on blue.
term_capture -e | head -1 | grep -q $'\e\\[97m\e\\[44m conprobe' || term_fail "top line colours"
term_capture -e | grep -q $'\e\\[93m\e\\[44mF1' || term_fail "highlight colour"

# --- Keys: tmux key name -> PC bytes.
n=0
check_key() {
  n=$((n + 1))
  if [ "$1" = -l ]; then term_type "$2"; shift; else term_send "$1"; fi
  term_wait "$n KEY $2"
}
while read -r key bytes; do
  check_key "$key" "$bytes"
done <<'KEYS'
Up 00 48
Down 00 50
Left 00 4B
Right 00 4D
Home 00 47
End 00 4F
PPage 00 49
NPage 00 51
IC 00 52
DC 00 53
F1 00 3B
F5 00 3F
F10 00 44
S-F1 00 54
S-F3 00 56
S-F10 00 5D
C-Left 00 73
C-Right 00 74
M-x 00 2D
M-q 00 10
M-X 00 2D
M-1 00 78
M-0 00 81
Escape 1B
Enter 0D
BSpace 08
C-h 08
Tab 09
a 61
KEYS
check_key -l é 82
# A lone ESC followed later by a key stays two keys.
check_key Escape 1B
check_key x 78

# --- A terminal shrunk and grown again during the session shows the whole screen again.
_tmux resize-window -t yew -x 40 -y 10
term_send Down   # painted on the small terminal (its key line lies outside it)
n=$((n + 1))
sleep 0.5
_tmux resize-window -t yew -x 100 -y 30
check_key Up "00 48"
term_expect "┌──────────────────┐  ╔══════════════════╗"
term_expect "F1:Default F2:Cursor"

# --- Leaving normally restores the shell's screen.
term_send q
term_wait_exit 0
[ "$(term_flag alternate_on)" = 0 ] || term_fail "still on the alternate screen after the session"
term_expect_not "┌"

# --- A failed assertion puts the terminal back before reporting.
term_start "$probe"
term_wait "ready"
term_send A
term_wait "Assertion failed: key != 'A', file conprobe, line"
term_wait_exit 134
[ "$(term_flag alternate_on)" = 0 ] || term_fail "assertion left the alternate screen on"
[ "$(term_flag cursor_flag)" = 1 ] || term_fail "assertion left the cursor hidden"
term_expect_not "ready"

# --- Leave 1: the last screen stays visible on the normal screen, in its colours.
term_start "$probe"
term_wait "ready"
term_send L
term_wait_exit 0
[ "$(term_flag alternate_on)" = 0 ] || term_fail "still on the alternate screen after leaving"
term_expect "┌──────────────────┐  ╔══════════════════╗"
term_expect "arrows: ↑ ↓ → ←"
term_capture -e | grep -q $'93m.*44mF1' || term_fail "the left screen lost its colours"

# --- Suspend and resume: the normal screen in between, keys read there, then a full repaint.
term_start "$probe"
term_wait "ready"
term_send S
term_wait "suspended: press a key"
[ "$(term_flag alternate_on)" = 0 ] || term_fail "suspend did not leave the alternate screen"
term_send Right
term_wait "resumed after 00"
term_expect "╔══════════════════╗"
[ "$(term_flag alternate_on)" = 1 ] || term_fail "resume did not return to the alternate screen"
term_send x
term_wait "1 KEY 4D"   # the scan code byte of Right was still pending
term_wait "2 KEY 78"
term_send q
term_wait_exit 0

# --- A fatal signal restores the terminal, says what happened and ends the program by it.
term_start "$probe"
term_wait "ready"
pid=$(pgrep -P "$(term_flag pane_pid)" -x conprobe)
kill -TERM "$pid"
term_wait "conprobe: Terminated"
term_wait_exit 143
[ "$(term_flag alternate_on)" = 0 ] || term_fail "the signal left the alternate screen on"
[ "$(term_flag cursor_flag)" = 1 ] || term_fail "the signal left the cursor hidden"

# --- Redirected standard input: keys still come from the terminal.
term_start_shell "echo piped | $(printf '%q' "$probe")"
term_wait "ready"
term_send Up
term_wait "1 KEY 00 48"
term_send q
term_wait_exit 0

# --- A terminal smaller than 80 x 24 cannot start the session.
TERM_COLS=60 TERM_ROWS=20 term_start "$probe"
term_wait_exit 1
term_expect "cannot start the console session"

echo "conprobe terminal test passed"
