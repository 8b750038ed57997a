# Terminal test of LS_COLORS in the panel: names take the colours of their kinds and patterns
# (basic, 256-colour and direct colours, as the pane's terminal shows them), the cursor's colour
# covers them and gives them back; without LS_COLORS the panel's own colours. Enter on a link that
# points nowhere says so.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewlsc.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/top/sub"
cd "$work/top"
touch a.tar plain pic.jpg img.png run.sh
chmod +x run.sh
ln -s a.tar good
ln -s nowhere bad
lsc='di=01;34:ln=01;36:or=40;31;01:ex=01;32:*.tar=01;31:*.jpg=38;5;208:*.png=38;2;0;175;255'

# sgr_before NAME: the SGR parameters drawn just before NAME on the pane ("1;34;" for bold blue,
# "" when the name follows without a colour change).
sgr_before() {
  local row esc=$'\e' re
  row="$(term_capture -e | grep -F -- "$1" | head -n 1)"
  re="((${esc}\[[0-9;]*m)*)$1"
  [[ $row =~ $re ]] || term_fail "no row shows $1"
  local codes="${BASH_REMATCH[1]//${esc}[/}"
  echo "${codes//m/;}"
}

# expect_sgr NAME CODE...: each code is among the parameters before NAME (none given: no colour).
expect_sgr() {
  local name="$1" got code
  shift
  got=";$(sgr_before "$name")"
  if [ $# -eq 0 ]; then
    if [[ $got =~ \;(1|3[1-8]|9[0-7])\; ]]; then term_fail "$name is drawn in [$got], not the panel's colour"; fi
    return 0
  fi
  for code in "$@"; do
    [[ $got == *";$code;"* ]] || term_fail "$name: [$got] lacks $code"
  done
}

term_start_shell "LS_COLORS='$lsc' $(printf '%q' "$YEW_BIN/yew")"
term_wait "run.sh"
expect_sgr sub 1 34
expect_sgr a.tar 1 31
expect_sgr bad 1 31 40
expect_sgr good 1 36
expect_sgr pic.jpg "38;5;208"
expect_sgr img.png "38;5;39"   # direct colour, drawn as the nearest of the pane's 256
expect_sgr run.sh 1 32
expect_sgr plain

# The cursor's colour covers the name; the name's colour is back when the cursor leaves.
term_send Down
term_wait " 2 of"
[[ ";$(sgr_before sub)" != *";34;"* ]] || term_fail "the cursor does not cover the colour of sub"
term_send Down
term_wait " 3 of"
expect_sgr sub 1 34

# Enter on the link that points nowhere.
term_send Down
term_wait " 4 of"
term_send Enter
term_wait "Error #4 viewing file! The link points nowhere"
term_send Escape
term_send Escape
term_wait_exit 0

# Without LS_COLORS the names are in the panel's colours.
term_start_shell "$(printf '%q' "$YEW_BIN/yew")"
term_wait "run.sh"
for name in sub a.tar bad good pic.jpg img.png run.sh; do expect_sgr "$name"; done
term_send Escape
term_wait_exit 0
echo "ok"
