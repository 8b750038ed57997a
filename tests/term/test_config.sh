# Terminal test of YEW.CFG: the user's file under $XDG_CONFIG_HOME. The first start (no file, no
# system defaults) says the file is missing and waits for a key; settings changed with ALT-c are
# saved at exit into a folder made for the owner only and come back at the next start (through
# PATH, from another directory); a yew.cfg beside the program serves a user who has no file yet;
# a corrupt file is reported and the program goes on; a named pipe as YEW_CONFIG neither blocks
# the start nor is replaced. Nothing touches the user's real settings.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewcfg.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
prog="$work/prog"
mkdir "$prog" "$work/files" "$work/home"
cp "$YEW_BIN/yew" "$YEW_BIN"/lib*.so "$prog/"
for i in 1 2 3 4 5 6; do : >"$work/files/file$i.txt"; done
unset YEW_CONFIG
export HOME="$work/home" XDG_CONFIG_HOME="$work/xdg"
cfg="$work/xdg/yew/yew.cfg"

# First start: no file yet, none beside the program either.
term_start "$prog/yew" "$work/files"
term_wait "Warning: Unable to locate YEW.CFG. Using defaults."
term_expect "Press any key to continue..."
term_send Enter
term_wait "file1.txt"

# ALT-c: save on exit and the day-first date format, then two columns in the panel.
term_send M-c
term_wait "Configuration"
term_expect "mm/dd/yy (12/31/95)"
term_send d
term_wait "Yes"
term_send e
term_wait "dd/mm/yy (31/12/95)"
term_send Enter
term_wait "file1.txt"
term_send 2
term_wait_gone "Name                Name                Name"
term_send Escape
term_wait_exit 0
[ -s "$cfg" ] || term_fail "no yew.cfg under XDG_CONFIG_HOME"
[ "$(stat -c %a "$work/xdg/yew")" = 700 ] || term_fail "the settings folder is not the owner's only"
[ -z "$(ls -A "$work/home")" ] || term_fail "something was written under HOME"
[ "$(ls -A "$work/xdg/yew")" = yew.cfg ] || term_fail "the settings folder holds more than yew.cfg"

# Second start, through PATH from another directory: no message, the settings are back.
term_start_shell "cd / && PATH=$(printf '%q' "$prog"):\$PATH yew $(printf '%q' "$work/files")"
term_wait "file1.txt"
term_expect_not "Press any key"
term_row 1 | grep -qE "^Name +Name *$" || term_fail "the two columns were not kept"
term_send M-c
term_wait "Configuration"
term_expect "dd/mm/yy (31/12/95)"
term_capture | grep -qE "D: Always Save ALL parms on exit +Yes" || term_fail "save on exit was not kept"
term_send Escape
term_wait "file1.txt"
term_send M-x
term_wait_exit 0

# A new user (no file of his own) starts from the yew.cfg beside the program, without a message,
# and the exit gives him his own file; the system's file is left as it was.
cp "$cfg" "$prog/yew.cfg"
system="$(md5sum <"$prog/yew.cfg")"
export XDG_CONFIG_HOME="$work/xdg2"
term_start "$prog/yew" "$work/files"
term_wait "file1.txt"
term_expect_not "Press any key"
term_row 1 | grep -qE "^Name +Name *$" || term_fail "the system's defaults were not used"
term_send M-x
term_wait_exit 0
[ -s "$work/xdg2/yew/yew.cfg" ] || term_fail "the new user's file was not made"
[ "$(md5sum <"$prog/yew.cfg")" = "$system" ] || term_fail "the system's defaults were rewritten"

# A corrupt file: its message with a key to go on, then the program runs on the defaults.
printf '\276\272\000\000\054\001\000\000' >"$cfg"   # the magic number, then record code 300
export XDG_CONFIG_HOME="$work/xdg"
term_start "$prog/yew" "$work/files"
term_wait "Encounted bad CFG_TYPE: 0x12C or 300 (F)"
term_expect "Corrupt YEW.CFG file.  Using defaults..."
term_send Enter
term_wait "file1.txt"
term_row 1 | grep -qE "^Name +Name +Name +Name" || term_fail "not back to the four default columns"
term_send Escape
term_wait_exit 0

# YEW_CONFIG naming a named pipe: the start does not wait for a writer (the pipe counts as
# missing: the defaults beside the program serve), and the exit leaves the pipe as it is.
mkfifo "$work/pipe.cfg"
term_start_shell "YEW_CONFIG=$(printf '%q' "$work/pipe.cfg") $(printf '%q' "$prog/yew") $(printf '%q' "$work/files")"
term_wait "file1.txt"
term_send M-x
term_wait_exit 0
term_expect "Warning: Unable to create YEW.CFG."
[ -p "$work/pipe.cfg" ] || term_fail "the named pipe was replaced"
[ ! -e "$work/pipe.conf" ] && [ ! -e "$work/pipe.hist" ] || term_fail "settings files were made beside the pipe"
echo "ok"
