# Helpers for fault-injection terminal tests (source after term.sh):
#
#   fault_setup DIR          private copy of yew and its libraries in DIR/bin, with its settings
#                            file DIR/bin/yew.cfg ($YEW_CONFIG, none yet), the fault library built
#                            into DIR/faultshim.so
#   fault_cmd VAR=VALUE...   prints a command line running DIR/bin/yew under the fault library
#                            with those YEWFAULT_ settings; append the program's arguments
#
# The fault library (faultshim.c) makes reads, writes or opens of chosen files fail.

fault_setup() {
  FAULT_DIR="$1"
  mkdir -p "$FAULT_DIR/bin"
  cp "$YEW_BIN/yew" "$FAULT_DIR/bin/"
  cp "$YEW_BIN"/lib*.so "$FAULT_DIR/bin/"
  export YEW_CONFIG="$FAULT_DIR/bin/yew.cfg"
  cc -shared -fPIC -O1 -o "$FAULT_DIR/faultshim.so" "$YEW_TESTS/support/faultshim.c" -ldl ||
    { echo "fault: cannot build faultshim.so" >&2; exit 1; }
  # A program built with AddressSanitizer needs its runtime loaded before anything else.
  FAULT_PRELOAD="$FAULT_DIR/faultshim.so"
  local asan
  asan="$(ldd "$FAULT_DIR/bin/yew" | awk '/libasan/ { print $3; exit }')"
  [ -n "$asan" ] && FAULT_PRELOAD="$asan:$FAULT_PRELOAD"
  FAULT_LOG="$FAULT_DIR/faults.log"
  : >"$FAULT_LOG"
}

fault_cmd() {
  local cmd="env LD_PRELOAD=$(printf '%q' "$FAULT_PRELOAD") YEWFAULT_LOG=$(printf '%q' "$FAULT_LOG")"
  local a
  for a in "$@"; do cmd+=" $(printf '%q' "$a")"; done
  echo "$cmd $(printf '%q' "$FAULT_DIR/bin/yew")"
}

# fault_seen WHAT: the fault library injected a fault of that kind (read, write, open).
fault_seen() { grep -q "^$1 " "$FAULT_LOG" || term_fail "no $1 fault was injected"; }

# fault_restored: the program has ended and the terminal is back to normal (main screen,
# cursor shown).
fault_restored() {
  [ "$(term_flag alternate_on)" = 0 ] || term_fail "the terminal was left on the alternate screen"
  [ "$(term_flag cursor_flag)" = 1 ] || term_fail "the cursor was left hidden"
}

# fault_wait_start TEXT: waits for the program's first screen showing TEXT, answering the pause
# that a missing YEW.CFG causes on the way.
fault_wait_start() {
  local i pane
  for ((i = 0; i < TERM_TIMEOUT * 20; i++)); do
    pane="$(term_capture)"
    if grep -qF "Press any key" <<<"$pane"; then
      term_send Enter
      sleep 0.1
    elif grep -qF -- "$1" <<<"$pane"; then
      return 0
    fi
    sleep 0.05
  done
  term_fail "the program did not start showing \"$1\""
}
