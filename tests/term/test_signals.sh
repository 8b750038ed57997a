# Terminal test of the signals that end the program: SIGTERM in the middle of a copy (sent by the
# fault library when the copy has written 1 MiB) and a hang-up (the tmux pane killed while a slow
# copy runs) each end the program as ALT-x does: the unfinished copy leaves nothing behind, and
# YEW.CFG is saved whole, with what was typed in this run. A hang-up while endless piped input is
# read ends the program as soon. A regular-expression child that crashes leaves the terminal alone.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/fault.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewsig.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
fault_setup "$work"
mkdir "$work/data" "$work/dest"
head -c 67108864 < <(yes "signal test data") >"$work/data/big.bin"
cp "$YEW_TESTS/data/default_yew.cfg" "$YEW_CONFIG"

# cfg_whole: YEW.CFG starts with the magic number, ends with the end record, and holds TEXT.
cfg_whole() {
  [ "$(head -c 4 "$YEW_CONFIG" | od -An -tx1 | tr -d ' \n')" = "beba0000" ] ||
    term_fail "YEW.CFG does not start with the magic number"
  [ "$(tail -c 4 "$YEW_CONFIG" | od -An -tx1 | tr -d ' \n')" = "feffffff" ] ||
    term_fail "YEW.CFG does not end with the end record"
  grep -qaF -- "$1" "$YEW_CONFIG" || term_fail "YEW.CFG was not saved at the end ($1 missing)"
}

# start_copy DESTNAME VAR=VALUE...: yew under the fault library, copying big.bin into dest/ as
# DESTNAME; the program's process id goes to $pid.
start_copy() {
  local name="$1"
  shift
  term_start_shell "cd $(printf '%q' "$work/data") && $(fault_cmd "$@")"
  fault_wait_start "big.bin"
  pid="$(pgrep -P "$(term_flag pane_pid)")"
  term_send End c
  term_wait "Copy file: big.bin as"
  term_type "$name"
  term_send Enter
  term_wait "to:["
  term_type "$work/dest"
  term_send Enter
}

# ---- SIGTERM during the copy.
: >"$FAULT_LOG"
start_copy term-copy.bin YEWFAULT_PATH=/dest/ YEWFAULT_SIGNAL_AT=1048576 YEWFAULT_SIGNAL=15
term_wait_exit 0
fault_seen signal
[ -z "$(ls -A "$work/dest")" ] || term_fail "the unfinished copy left [$(ls -A "$work/dest")]"
cfg_whole "$work/dest"
fault_restored
[ "$(ls -A "$(dirname "$YEW_CONFIG")" | grep -v '\.so$' | sort | tr '\n' ' ')" = "yew yew.cfg " ] ||
  term_fail "a temporary file was left beside YEW.CFG"

# ---- Hang-up: the pane is killed while a slow copy runs.
rm -f "$YEW_CONFIG"
cp "$YEW_TESTS/data/default_yew.cfg" "$YEW_CONFIG"
start_copy hup-copy.bin YEWFAULT_PATH=/dest/ YEWFAULT_WRITE_DELAY_US=500000
term_wait "Copying"
_tmux kill-pane -t "$TERM_TARGET"
for ((i = 0; i < 200; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
! kill -0 "$pid" 2>/dev/null || { echo "FAIL: the hang-up did not end the program" >&2; exit 1; }
[ -z "$(ls -A "$work/dest")" ] || { echo "FAIL: the unfinished copy left [$(ls -A "$work/dest")]" >&2; exit 1; }
cfg_whole "$work/dest"
[ "$(ls -A "$(dirname "$YEW_CONFIG")" | grep -v '\.so$' | sort | tr '\n' ' ')" = "yew yew.cfg " ] ||
  { echo "FAIL: a temporary file was left beside YEW.CFG" >&2; exit 1; }

# ---- Hang-up or SIGTERM while piped input without end is read (a writer that outlives the
# terminal): the program ends at once, not after the input or a scan of what came.
for signal in hangup term; do
  term_start_shell "(trap '' HUP TERM; exec yes) | $(printf '%q' "$YEW_BIN/yew")"
  term_wait "Reading from STDIN"
  pid="$(pgrep -x -P "$(term_flag pane_pid)" yew)"
  writer="$(pgrep -x -P "$(term_flag pane_pid)" yes)"
  # Half a gigabyte read first: scanning that takes the old way long enough to be seen.
  for ((i = 0; i < 400; i++)); do
    [ "$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")" -gt 500000 ] && break
    sleep 0.05
  done
  if [ $signal = hangup ]; then _tmux kill-pane -t "$TERM_TARGET"; else kill -TERM "$pid"; fi
  for ((i = 0; i < 100; i++)); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -KILL "$writer" 2>/dev/null || true
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "FAIL: yew still runs after the $signal while reading piped input" >&2
    exit 1
  fi
done
# ---- The regular-expression search's child crashes: the viewer stays on the full screen.
{ printf 'a%.0s' $(seq 150); echo "rb"; } >"$work/runaway.txt"
term_start "$YEW_BIN/yew" "$work/runaway.txt"
term_wait "YEW/2 v0.04"
pid="$(pgrep -x -P "$(term_flag pane_pid)" yew)"
term_type "r"
term_wait "Search for regular expression"
term_type '(.*)(.*)(.*)\3\2\1b'
term_send Enter
term_wait "Searching for regular expression"
for ((i = 0; i < 100; i++)); do child="$(pgrep -P "$pid" || true)"; [ -n "$child" ] && break; sleep 0.05; done
[ -n "$child" ] || term_fail "no child runs the search"
kill -SEGV "$child"
sleep 0.5
[ "$(term_flag alternate_on)" = 1 ] || term_fail "the child's crash left the full screen"
term_expect "YEW/2"
kill -KILL "$pid"   # what the viewer does next is the search's business
echo "ok"
