# Terminal test of the panel's prompts: a path typed at "New path:" and recalled with Up from the
# pick list, then filtering with "*.c,*.h" and inverting it.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewprompt.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir "$work/src" "$work/docs"
touch "$work/src/main.c" "$work/src/util.h" "$work/src/notes.txt" "$work/src/Makefile"

top() { term_row 0; }

term_start "$YEW_BIN/yew" "$work"
term_wait "docs"
term_send p
term_wait "New path:["
term_type "$work/src"
term_send Enter
term_wait "main.c"
top | grep -qF "$work/src/*" || term_fail "the typed path was not entered"

term_send p
term_wait "New path:["
term_type "$work/docs"
term_send Enter
term_wait "$work/docs/*"

# Up opens the pick list on the newest path; one more Up reaches the one typed first.
term_send p
term_wait "New path:["
term_send Up
term_wait "$work/src"
term_send Up Enter
term_wait "New path:[$work/src"
term_send Enter
term_wait "main.c"
top | grep -qF "$work/src/*" || term_fail "the recalled path was not entered"

term_send f
term_wait "New filespec:["
term_expect "Seperate multiple file specs with commas"
term_type "*.c,*.h"
term_send Enter
term_wait "$work/src/*.c,*.h"
term_expect "main.c"
term_expect "util.h"
term_expect_not "notes.txt"
top | grep -qE "^YEW/2 +1 of +3 " || term_fail "expected .., main.c and util.h"

term_send i
term_wait "File specs inverted"
term_wait "<INVERTED>*.c,*.h"
term_expect "notes.txt"
term_expect "Makefile"
term_expect_not "main.c"

term_send M-x
term_wait_exit 0
echo "ok"
