# Terminal test of the command line: options, "--", arguments that name nothing, and a file named
# on the command line that cannot be read. The cases that end before the screen starts run as a
# table without a terminal; the rest run in a tmux pane.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/fault.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewcmd.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
fault_setup "$work"
mkdir "$work/data"
printf 'plain text\n' >"$work/data/file.txt"
printf 'dash text\n' >"$work/data/-dash.txt"
yew="$work/bin/yew"

# args; exit status; text on standard output; text on the standard error stream ("" none)
cases=(
  "-h;0;Usage: yew [OPTION]... [DIRECTORY | PATTERN | FILE];"
  "--help;0;  -h, --help     show this help and exit;"
  "--version;0;yew 0.04;"
  "/no/such/dir;1;;yew: /no/such/dir: No such file or directory"
  "/no/such/dir/*.c;1;;yew: /no/such/dir/*.c: No such file or directory"
  "$work/data/file.txt/x;1;;yew: $work/data/file.txt/x: Not a directory"
  "$work/data/nowhere/;1;;yew: $work/data/nowhere/: No such file or directory"
  "-- /no/such/-h;1;;yew: /no/such/-h: No such file or directory"
  "-x;1;;yew: unknown option '-x'"
  "--verbose;1;;yew: unknown option '--verbose'"
  "--cwd-file;1;;yew: option '--cwd-file' needs a file name"
  "--cwd-file=;1;;yew: option '--cwd-file' needs a file name"
  "$work/data $work/data;1;;yew: one argument at most"
)
for c in "${cases[@]}"; do
  IFS=';' read -r args want_rc want_out want_err <<<"$c"
  set +e
  # shellcheck disable=SC2086
  (cd "$work/data" && "$yew" $args </dev/null >"$work/out" 2>"$work/err")
  rc=$?
  set -e
  [ "$rc" = "$want_rc" ] || { echo "FAIL: yew $args: exit $rc, not $want_rc" >&2; cat "$work/err" >&2; exit 1; }
  if [ -n "$want_out" ]; then
    grep -qF -- "$want_out" "$work/out" || { echo "FAIL: yew $args: stdout lacks [$want_out]" >&2; exit 1; }
  else
    [ ! -s "$work/out" ] || { echo "FAIL: yew $args: wrote to stdout" >&2; exit 1; }
  fi
  if [ -n "$want_err" ]; then
    grep -qF -- "$want_err" "$work/err" || { echo "FAIL: yew $args: stderr [$(cat "$work/err")]" >&2; exit 1; }
  else
    [ ! -s "$work/err" ] || { echo "FAIL: yew $args: stderr [$(cat "$work/err")]" >&2; exit 1; }
  fi
done
[ ! -e "$YEW_CONFIG" ] || { echo "FAIL: a run that ended before the screen wrote YEW.CFG" >&2; exit 1; }

# "--" lets a name that starts with "-" be viewed.
cd "$work/data"
term_start_shell "$(printf '%q' "$yew") -- -dash.txt"
fault_wait_start "dash text"
term_send Escape
term_wait_exit 0

# A file named on the command line whose read fails: the viewer's error on the standard error
# stream after the screen is handed back, exit status 1.
term_start_shell "$(fault_cmd YEWFAULT_PATH=/data/file.txt YEWFAULT_READ_AT=0) $(printf '%q' "$work/data/file.txt")"
term_wait_exit 1
term_expect "yew: $work/data/file.txt: "
fault_seen read
fault_restored
echo "ok"
