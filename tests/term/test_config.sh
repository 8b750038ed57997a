# Terminal test of YEW.CFG: the first start says the file is missing and waits for a key; settings
# changed with ALT-c are kept for the next start (found beside the program even when it is started
# through PATH); a corrupt file is reported and the program goes on. The program runs from a
# private copy, so the build's own yew.cfg is never touched.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewcfg.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
prog="$work/prog"
mkdir "$prog" "$work/files"
cp "$YEW_BIN/yew" "$YEW_BIN"/lib*.so "$prog/"
for i in 1 2 3 4 5 6; do : >"$work/files/file$i.txt"; done
cfg="$prog/yew.cfg"

# First start: no file yet.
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
[ -s "$cfg" ] || term_fail "no yew.cfg beside the program"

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

# A corrupt file: its message with a key to go on, then the program runs on the defaults.
printf '\276\272\000\000\054\001\000\000' >"$cfg"   # the magic number, then record code 300
term_start "$prog/yew" "$work/files"
term_wait "Encounted bad CFG_TYPE: 0x12C or 300 (F)"
term_expect "Corrupt YEW.CFG file.  Using defaults..."
term_send Enter
term_wait "file1.txt"
term_row 1 | grep -qE "^Name +Name +Name +Name" || term_fail "not back to the four default columns"
term_send Escape
term_wait_exit 0
echo "ok"
