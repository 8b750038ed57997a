# Terminal test of the shell functions: `y` runs yew with --cwd-file and changes to the folder the
# panel showed when a key ended it (ESC, ALT-q), also for names with a blank or a newline; a file
# viewed, a failed start or a killed yew leave the shell where it was and no temporary file.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewshell.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
shells="$YEW_TESTS/../shell"
mkdir -p "$work/a/b c" "$work/a/d"$'\n' "$work/tmp"
printf 'viewed text\n' >"$work/a/f.txt"

# run_y SHELL ARGS...: in a pane, SHELL loads its function, starts in $work/a, runs `y ARGS`, then
# writes its status and its folder to $work/rc and $work/pwd.
run_y() {
  local sh="$1" script
  shift
  rm -f "$work/rc" "$work/pwd"
  case "$sh" in
    bash | zsh)
      script="$work/run.$sh"
      cat >"$script" <<SCRIPT
source $(printf '%q' "$shells/y.$sh")
cd $(printf '%q' "$work/a")
y $(printf '%q ' "$@")
echo \$? >$(printf '%q' "$work/rc")
printf '%s' "\$PWD" >$(printf '%q' "$work/pwd")
SCRIPT
      ;;
    fish)
      script="$work/run.fish"
      cat >"$script" <<SCRIPT
source $(printf '%q' "$shells/y.fish")
cd $(printf '%q' "$work/a")
y $(printf '%q ' "$@")
echo \$status >$(printf '%q' "$work/rc")
printf '%s' "\$PWD" >$(printf '%q' "$work/pwd")
SCRIPT
      ;;
  esac
  local norc=()
  [ "$sh" = bash ] && norc=(--norc --noprofile)
  [ "$sh" = zsh ] && norc=(-f)
  [ "$sh" = fish ] && norc=(--no-config)
  term_start_shell "TMPDIR=$(printf '%q' "$work/tmp") PATH=$(printf '%q' "$YEW_BIN"):\$PATH $sh ${norc[*]} $(printf '%q' "$script")"
}

# expect_after WANT_RC WANT_DIR: the shell ended with that status in that folder, and no
# temporary file is left behind.
expect_after() {
  term_wait_exit 0
  [ "$(cat "$work/rc")" = "$1" ] || term_fail "y returned $(cat "$work/rc"), not $1"
  local pwd
  pwd="$(cat "$work/pwd" && printf x)"   # the x keeps a trailing newline of the name
  [ "${pwd%x}" = "$2" ] || term_fail "the shell is in [${pwd%x}], not [$2]"
  [ -z "$(ls -A "$work/tmp")" ] || term_fail "left behind: $(ls -A "$work/tmp")"
}

# child_named PID NAME: the process id of the descendant of PID whose command is NAME.
child_named() {
  local p found
  for p in $(pgrep -P "$1"); do
    [ "$(cat "/proc/$p/comm" 2>/dev/null)" = "$2" ] && { echo "$p"; return 0; }
    found="$(child_named "$p" "$2")" && { echo "$found"; return 0; }
  done
  return 1
}

# ESC in a folder with a blank in its name.
run_y bash
term_wait "b c"
term_send Down Enter
term_wait "$work/a/b c/"
term_send Escape
expect_after 0 "$work/a/b c"

# ALT-q in a folder whose name ends in a newline.
run_y bash
term_wait "b c"
term_send Down Down Enter
term_wait "$work/a/d◙/"
term_send M-q
expect_after 0 "$work/a/d"$'\n'

# ALT-x after moving up to the parent: the argument is the starting folder.
run_y bash "$work/a/b c"
term_wait " 1 of"
term_send Enter
term_wait "$work/a/"
term_send M-x
expect_after 0 "$work/a"

# A file viewed alone: no panel, so the shell stays.
run_y bash f.txt
term_wait "viewed text"
term_send Escape
expect_after 0 "$work/a"

# A start that fails leaves the shell where it was, with yew's status.
run_y bash /no/such/folder
expect_after 1 "$work/a"

# A yew that is ended by a signal writes nothing.
run_y bash
term_wait "b c"
term_send Down Enter
term_wait "$work/a/b c/"
kill -TERM "$(child_named "$(term_flag pane_pid)" yew)"
expect_after 0 "$work/a"

# A folder file that cannot be written is reported, and the status says so.
term_start "$YEW_BIN/yew" --cwd-file "$work/none/cwd" "$work/a"
term_wait "b c"
term_send Escape
term_wait_exit 1
term_expect "yew: $work/none/cwd: No such file or directory"

# The other shells, where installed.
for sh in zsh fish; do
  command -v "$sh" >/dev/null || { echo "skip: $sh is not installed"; continue; }
  run_y "$sh"
  term_wait "b c"
  term_send Down Enter
  term_wait "$work/a/b c/"
  term_send Escape
  expect_after 0 "$work/a/b c"
done
echo "ok"
