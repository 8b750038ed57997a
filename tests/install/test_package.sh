#!/usr/bin/env bash
# The Debian package made by CPack from the build tree: its name, its dependencies (from
# dpkg-shlibdeps), its files; extracted with dpkg-deb -x into a temporary folder, the yew there
# answers --version and runs a panel in tmux with every library taken from the extracted tree.
#   test_package.sh BUILD_DIR
set -euo pipefail
build="$1"
source "$YEW_TESTS/support/term.sh"
work="$(mktemp -d "${TMPDIR:-/tmp}/yew-package.XXXXXX")"
trap '_term_cleanup || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=("$work"/out/yew_*_amd64.deb)
[ -f "${deb[0]}" ] || fail "no yew_VERSION_amd64.deb in: $(ls "$work/out")"
deb="${deb[0]}"
[[ "$(basename "$deb")" =~ ^yew_[0-9][0-9.]*_amd64\.deb$ ]] || fail "package named $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libncursesw6 libtinfo6 libstdc++6; do
  grep -q "\b$lib\b" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
grep -Eq 'cons32|textview|memtrace|yewsettings' <<<"$depends" && fail "Depends names the package's own libraries: $depends"

files="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
outside="$(grep -v '^\./\(usr/.*\)\?$' <<<"$files" || true)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
for f in usr/bin/yew usr/bin/yew-single usr/bin/yewtrace usr/bin/yew.cfg usr/lib/libcons32.so \
  usr/lib/libtextview.so usr/lib/libmemtrace.so usr/lib/libyewsettings.so usr/share/man/man1/yew.1.gz \
  usr/share/man/man1/yewtrace.1.gz usr/share/yew/shell/y.bash usr/share/yew/shell/y.zsh \
  usr/share/yew/shell/y.fish; do
  grep -qx "\./$f" <<<"$files" || fail "$f is not in the package"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
unset LD_LIBRARY_PATH
yew="$root/usr/bin/yew"
deps="$(ldd "$yew")"
for lib in libcons32.so libmemtrace.so libtextview.so; do
  grep -q "$lib => $root/usr/\(bin/\.\./\)\?lib/$lib " <<<"$deps" || fail "yew does not take $lib from the package: $deps"
done
out="$("$yew" --version </dev/null 2>&1)" || fail "yew --version exited $?: $out"
grep -Eq '^yew [0-9]' <<<"$out" || fail "yew --version printed: $out"
zcat "$root/usr/share/man/man1/yew.1.gz" | grep -qF 'cwd\-file' || fail "the man page lacks --cwd-file"

mkdir "$work/folder"
touch "$work/folder/from-the-package"
export YEW_CONFIG="$work/yew.cfg"
term_start "$yew" "$work/folder"
term_wait "from-the-package"
term_send Escape
term_wait_exit 0
echo "PASS: $(basename "$deb") runs from $root"
