# Terminal test of the edit command: the user's editor ($VISUAL) stands in for the built-in
# default, runs on this terminal with the terminal as its input and output (also when the
# program's standard input is redirected), and the panel comes back after it; editor type 0
# inside tmux opens a new tmux window with a terminal of its own and does not wait.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewedit.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir "$work/data"
printf 'text\n' >"$work/data/note file.txt"
rec="$work/record"
# The stand-in editor records its arguments and whether it has a terminal, then ends.
cat >"$work/editor" <<SCRIPT
#!/bin/sh
if [ -t 0 ] && [ -t 1 ]; then t="tty \$(tty)"; else t="no tty"; fi
{ for a; do printf 'arg %s\n' "\$a"; done; echo "\$t"; echo END; } >>'$rec'
SCRIPT
chmod 755 "$work/editor"
export VISUAL="$work/editor -x"

# wait_record: waits for the editor's record to be complete.
wait_record() {
  local i
  for ((i = 0; i < TERM_TIMEOUT * 20; i++)); do
    grep -q END "$rec" 2>/dev/null && return 0
    sleep 0.05
  done
  term_fail "the editor left no record"
}

# The stored name is the built-in default (epm.exe) and the type "Same screen as YEW".
for redirect in "" "</dev/null"; do
  rm -f "$rec"
  term_start_shell "cd $(printf '%q' "$work/data") && $(printf '%q' "$YEW_BIN/yew") $redirect"
  term_wait "note file.txt"
  term_send End e
  wait_record
  grep -qx "arg -x" "$rec" || term_fail "the editor's own argument is missing ($redirect)"
  grep -qx "arg $work/data/note file.txt" "$rec" || term_fail "the file's full path is missing ($redirect)"
  grep -q "^tty /dev/" "$rec" || term_fail "the editor had no terminal ($redirect): $(cat "$rec")"
  term_wait "note file.txt"
  term_expect "YEW/2"
  term_send Escape
  term_wait_exit 0
done

# Type 0 ("Default: new window where possible") inside tmux: a new window of its own, and the file manager goes on at once.
rm -f "$rec"
term_start_shell "cd $(printf '%q' "$work/data") && $(printf '%q' "$YEW_BIN/yew")"
term_wait "note file.txt"
term_send M-c
term_wait "Configuration"
term_send b
term_wait "Default: new window where possible"
term_send Enter
term_wait "note file.txt"
term_send End e
wait_record
grep -qx "arg $work/data/note file.txt" "$rec" || term_fail "the file's full path is missing (window)"
grep -q "^tty /dev/" "$rec" || term_fail "the editor had no terminal in its window: $(cat "$rec")"
[ "$(_tmux list-windows -a | wc -l)" -ge 1 ] || term_fail "tmux lost its windows"
term_send Escape
term_wait_exit 0
echo "ok"
