#!/usr/bin/env bash
# `cmake --install` into a temporary prefix gives programs that run from there: every library of
# yew resolves inside the prefix (relative run path), and the installed yew answers --version.
#   test_install.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/yew-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/yew bin/yew-single bin/yewtrace bin/yew.cfg lib/libcons32.so lib/libmemtrace.so lib/libtextview.so \
  lib/libyewsettings.so share/yew/shell/y.bash share/yew/shell/y.zsh share/yew/shell/y.fish \
  share/man/man1/yew.1.gz share/man/man1/yewtrace.1.gz; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
cmp -s "$prefix/bin/yew.cfg" "$(dirname "$0")/../data/default_yew.cfg" || fail "bin/yew.cfg is not the default"

# The libraries come from the prefix, not from the build tree or a search path.
unset LD_LIBRARY_PATH
for exe in bin/yew bin/yewtrace lib/libtextview.so; do
  deps="$(ldd "$prefix/$exe")"
  if grep -q 'not found' <<<"$deps"; then fail "$exe: $(grep 'not found' <<<"$deps")"; fi
done
deps="$(ldd "$prefix/bin/yew")"
for lib in libcons32.so libmemtrace.so libtextview.so libyewsettings.so; do
  grep -q "$lib => $prefix/\(bin/\.\./\)\?lib/$lib " <<<"$deps" || fail "yew does not take $lib from $prefix/lib: $deps"
done

# A second install keeps a yew.cfg that is already there (it may hold settings).
printf 'kept' >"$prefix/bin/yew.cfg"
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(cat "$prefix/bin/yew.cfg")" = kept ] || fail "a second install replaced bin/yew.cfg"

out="$(cd / && "$prefix/bin/yew" --version </dev/null 2>&1)" || fail "yew --version exited $?: $out"
grep -Eq '^yew [0-9]' <<<"$out" || fail "yew --version printed: $out"
echo "PASS: installed yew runs from $prefix: $out"
