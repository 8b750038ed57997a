# Terminal test of compressed files: a Debian changelog made as changelog.Debian.gz is made
# (gzip -9n) is viewed as its text from the command line, from piped input and from the panel;
# End counts its lines, a search finds text near its end, `z` shows the compressed bytes and
# back; a cut-off xz file shows its text up to the cut with where and why.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"
yew="$YEW_BIN/yew"
work="$(mktemp -d "${TMPDIR:-/tmp}/yewz.XXXXXX")"
trap 'rm -rf "$work"; _term_cleanup' EXIT
cd "$work"
for ((v = 400; v >= 1; v--)); do
  printf 'yew (1.%d-1) unstable; urgency=medium\n\n  * Release %d: fixes\n\n -- Maint <m@example.org>  Sun, 13 Dec 2026 10:00:00 +0000\n\n' "$v" "$v"
done >changelog.Debian
lines=$(wc -l <changelog.Debian | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')   # as the top line writes it
gzip -9n <changelog.Debian >changelog.Debian.gz

# --- yew FILE.gz: the text, its line count on the top line, the name as it is.
term_start "$yew" changelog.Debian.gz
term_wait "yew (1.400-1) unstable"
term_row 0 | grep -q "changelog.Debian.gz" || term_fail "the top line shows the name"
term_row 0 | grep -q " $lines " || term_fail "the top line counts the text's lines ($lines)"
term_send End
term_wait "* End of File *"
[ "$(term_row 22)" = " -- Maint <m@example.org>  Sun, 13 Dec 2026 10:00:00 +0000" ] || term_fail "End"
term_send Home
term_wait "yew (1.400-1) unstable"
term_type "s"
term_wait "Scan"
term_type "Release 2:"
term_send Enter
term_wait "Pattern Found!"
term_expect "Release 2: fixes"
# The compressed bytes and back to the text.
term_type "z"
term_wait "Compressed bytes"
term_expect_not "yew (1.400-1)"
term_type "z"
term_wait "Decompressed text"
term_wait "yew (1.400-1) unstable"
term_send Escape
term_wait_exit 0

# --- cat FILE.gz | yew: piped compressed input is its text too.
term_start_shell "cat changelog.Debian.gz | $(printf '%q' "$yew")"
term_wait "yew (1.400-1) unstable"
term_row 0 | grep -q "<STDIN>" || term_fail "piped input keeps its name"
term_send End
term_wait "* End of File *"
term_row 0 | grep -q " $lines " || term_fail "piped: the line count"
term_send Escape
term_wait_exit 0

# --- A cut-off xz file: the text before the cut, and where and why it ends.
xz -c changelog.Debian >full.xz
head -c $(($(stat -c %s full.xz) / 2)) full.xz >cut.xz
term_start "$yew" cut.xz
term_wait "ends early at byte"
term_expect "yew (1.400-1) unstable"
term_send Escape
term_wait_exit 0

# --- The panel: Enter views the text; AutoView's quick view shows it too.
mkdir panel
cp changelog.Debian.gz panel/
term_start "$yew" panel
term_wait " changelog.Debian"
term_type "C"
term_send Enter
term_wait "yew (1.400-1) unstable"
term_send Escape
term_wait_gone "yew (1.400-1) unstable"
term_send F7
term_type "C"
term_wait "│yew (1.400-1) unstable"
term_send M-x
term_wait_exit 0
