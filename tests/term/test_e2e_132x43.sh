# A user's day with the real program in a terminal of 132 x 43.
set -euo pipefail
TERM_COLS=132 TERM_ROWS=43
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/e2e_day.sh"
