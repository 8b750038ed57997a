# Helpers for terminal tests: run a program in a detached tmux pane of 80 x 25 and read the pane.
#
#   source "$YEW_TESTS/support/term.sh"
#   term_start "$YEW_BIN/yew" /some/dir     # starts the program (the pane stays after it ends)
#   term_wait "Help"                         # waits until the pane shows the text, else fails
#   term_send Down Enter M-x                 # tmux key names
#   term_type "some text"                    # literal text
#   term_wait_exit 0                         # waits for the program to end with that status
#   term_capture                             # prints the pane (term_capture -e: with colours)
#   term_fail "message"                      # prints the message and the pane, ends the test
#
# Each test script gets its own tmux server (socket yewtest<pid>), killed when the script exits.
# The pane's TERM is tmux-256color and its locale C.UTF-8; YEW_CHARSET is cp437 unless the script
# set it before (YEW_CHARSET=utf-8 for the UTF-8 behaviour).

TERM_SOCKET="yewtest$$"
TERM_TARGET="yew:0.0"
TERM_TIMEOUT="${TERM_TIMEOUT:-10}"
TERM_COLS="${TERM_COLS:-80}"   # pane size for the next term_start
TERM_ROWS="${TERM_ROWS:-25}"
TERM_CONF="$(mktemp "${TMPDIR:-/tmp}/yewtmux.XXXXXX")"

unset TMUX TMUX_PANE
# The panel's own colours unless a test sets LS_COLORS for its run.
unset LS_COLORS
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The one-byte code page 437 behaviour, unless the test script chose a character set first.
export YEW_CHARSET="${YEW_CHARSET-cp437}"

cat >"$TERM_CONF" <<'CONF'
set -g default-terminal tmux-256color
set -g status off
set -g escape-time 0
set -g history-limit 2000
CONF

_tmux() { tmux -u -L "$TERM_SOCKET" -f "$TERM_CONF" "$@"; }

# term_kill: ends the tmux server and waits until it is gone (a new one on the same socket
# would otherwise race with its shutdown).
term_kill() {
  local i
  _tmux kill-server >/dev/null 2>&1 || true
  for ((i = 0; i < 100; i++)); do
    _tmux has-session >/dev/null 2>&1 || break
    sleep 0.05
  done
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$TERM_SOCKET"
}

# Starts the session running the shell command line $1, retrying once if the server fails.
_term_new() {
  local try
  for try in 1 2 3; do
    _tmux new-session -d -s yew -x "$TERM_COLS" -y "$TERM_ROWS" \
      "cd $(printf '%q' "$PWD") && { $1; }; echo \"[exit \$?]\"; exec sleep 86400" && return 0
    term_kill
    sleep 0.2
  done
  echo "term: tmux could not start" >&2
  exit 1
}

# Every test script runs its own copy of the programs with a default yew.cfg, which is also its
# settings file ($YEW_CONFIG), so no test reads or rewrites the user's settings or the yew.cfg
# beside the build's programs.
TERM_BIN=""
if [ -n "${YEW_BIN:-}" ] && [ -d "$YEW_BIN" ]; then
  TERM_BIN="$(mktemp -d "${TMPDIR:-/tmp}/yewbin.XXXXXX")"
  for f in "$YEW_BIN"/yew "$YEW_BIN"/yew-single "$YEW_BIN"/conprobe "$YEW_BIN"/yewtrace "$YEW_BIN"/lib*.so; do
    [ -e "$f" ] && cp "$f" "$TERM_BIN/"
  done
  [ -n "${YEW_TESTS:-}" ] && [ -f "$YEW_TESTS/data/default_yew.cfg" ] &&
    cp "$YEW_TESTS/data/default_yew.cfg" "$TERM_BIN/yew.cfg"
  YEW_BIN="$TERM_BIN"
  YEW_CONFIG="$TERM_BIN/yew.cfg"
  export YEW_BIN YEW_CONFIG
fi

_term_cleanup() {
  term_kill
  rm -f "$TERM_CONF"
  [ -n "$TERM_BIN" ] && rm -rf "$TERM_BIN"
}
trap _term_cleanup EXIT

# term_start PROGRAM [ARGS...]: starts the program in a fresh pane (80 x 25 unless TERM_COLS and
# TERM_ROWS say otherwise). When it ends, the pane
# shows "[exit N]" and stays open so its last screen can still be read.
term_start() {
  term_kill
  local cmd="" arg
  for arg in "$@"; do cmd+=" $(printf '%q' "$arg")"; done
  _term_new "$cmd"
}

# term_start_shell COMMAND-LINE: like term_start, but the command line is run by bash (pipes,
# redirections).
term_start_shell() {
  term_kill
  _term_new "$1"
}

# term_send KEY...: tmux key names (Up, F1, S-F3, M-x, C-Left, Escape, Enter, BSpace, DC, ...).
term_send() { _tmux send-keys -t "$TERM_TARGET" "$@"; }

# term_type TEXT: the text as typed, character by character.
term_type() { _tmux send-keys -t "$TERM_TARGET" -l "$1"; }

# term_capture [-e]: the pane's rows (with -e, colours as SGR sequences).
term_capture() { _tmux capture-pane -t "$TERM_TARGET" -p "$@"; }

# term_row N: row N (0-based) of the pane.
term_row() { term_capture | sed -n "$(($1 + 1))p"; }

term_fail() {
  echo "FAIL: $*" >&2
  echo "---- pane ----" >&2
  term_capture >&2 || true
  echo "--------------" >&2
  exit 1
}

# term_wait TEXT [SECONDS]: waits until the pane shows TEXT (a fixed string).
term_wait() {
  local text="$1" limit="${2:-$TERM_TIMEOUT}" i
  for ((i = 0; i < limit * 20; i++)); do
    term_capture | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  term_fail "the pane did not show \"$text\" within ${limit}s"
}

# term_wait_gone TEXT [SECONDS]: waits until the pane no longer shows TEXT.
term_wait_gone() {
  local text="$1" limit="${2:-$TERM_TIMEOUT}" i
  for ((i = 0; i < limit * 20; i++)); do
    term_capture | grep -qF -- "$text" || return 0
    sleep 0.05
  done
  term_fail "the pane still shows \"$text\" after ${limit}s"
}

# term_wait_exit [STATUS] [SECONDS]: waits until the program has ended (with STATUS when given).
term_wait_exit() {
  local status="${1:-}" limit="${2:-$TERM_TIMEOUT}"
  if [ -n "$status" ]; then
    term_wait "[exit $status]" "$limit"
  else
    term_wait "[exit " "$limit"
  fi
}

# term_flag NAME: a tmux format flag of the pane, e.g. alternate_on, cursor_flag, cursor_x.
term_flag() { _tmux display-message -t "$TERM_TARGET" -p "#{$1}"; }

# term_expect TEXT: the pane shows TEXT now; term_expect_not TEXT: it does not.
term_expect() { term_capture | grep -qF -- "$1" || term_fail "the pane does not show \"$1\""; }
term_expect_not() { ! term_capture | grep -qF -- "$1" || term_fail "the pane shows \"$1\""; }
