# A user's day with the real program in a terminal of 80 x 25.
set -euo pipefail
TERM_COLS=80 TERM_ROWS=25
source "$YEW_TESTS/support/term.sh"
source "$YEW_TESTS/support/e2e_day.sh"
