# Terminal test of the live panel: another shell creates, renames, writes and deletes files while
# the panel shows their folder, and no key is pressed; a prompt open meanwhile is left alone
# until it closes, and the folder's removal moves the panel to its parent.
set -euo pipefail
source "$YEW_TESTS/support/term.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/yewlive.XXXXXX")"
trap '_term_cleanup; rm -rf "$work"' EXIT
mkdir -p "$work/shown"
for f in alpha.txt beta.txt gamma.txt; do echo "$f" >"$work/shown/$f"; done

term_start "$YEW_BIN/yew" "$work/shown"
term_wait "gamma.txt"

# ---- Created, renamed, deleted: each shows with no key pressed.
touch "$work/shown/created.txt"
term_wait "created.txt"
mv "$work/shown/created.txt" "$work/shown/renamed.txt"
term_wait "renamed.txt"
term_wait_gone "created.txt"
rm "$work/shown/beta.txt"
term_wait_gone "beta.txt"

# ---- The cursor stays on its name while entries arrive before it.
term_send Down Down   # .. alpha.txt gamma.txt: the cursor on gamma.txt
term_wait "      3 of"
touch "$work/shown/aaa.txt" "$work/shown/abc.txt"
term_wait "abc.txt"
term_wait "      5 of       6"

# ---- A burst of files is merged into a few redraws and ends whole.
for i in $(seq 1 500); do : >"$work/shown/burst$i"; done
term_wait "    505 of     506"

# ---- An open prompt is left alone; its close shows what changed meanwhile.
term_send p
term_wait "New path:"
touch "$work/shown/during.txt"
sleep 0.5
term_expect "New path:"
term_expect_not "during.txt"
term_send Escape
term_send Home
term_wait "      1 of     507"

# ---- The folder removed: the panel goes to its parent and says so.
rm -rf "$work/shown"
term_wait "is gone"
term_wait "$work/*"
term_send M-x
term_wait_exit 0
