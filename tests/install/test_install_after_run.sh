#!/usr/bin/env bash
# The README's two steps on a fresh tree: `scripts/run` (here with --version, so the yew it starts
# answers and ends), then `cmake --install build --prefix PREFIX`. The install must not want what
# scripts/run did not build, and the installed yew must run with every library from the prefix.
#   test_install_after_run.sh BUILD_DIR
set -euo pipefail
src="$(cd "$(dirname "$0")/../.." && pwd)"
# A fixed place inside the build tree: the compiler cache finds the same paths on the next run.
work="$1/install-after-run"
rm -rf "$work"
mkdir -p "$work/src"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tar -C "$src" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$work/src" -xf -
out="$(cd / && "$work/src/scripts/run" --version </dev/null 2>&1)" || fail "scripts/run --version: $out"
# Its progress line is rewritten with carriage returns; the version follows it.
grep -Eq '^yew [0-9]' <<<"$(tr '\r' '\n' <<<"$out")" || fail "scripts/run --version printed: $out"

prefix="$work/prefix"
cmake --install "$work/src/build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "install: $(cat "$work/install.log")"
for f in bin/yew bin/yewtrace bin/yew.cfg lib/libcons32.so lib/libmemtrace.so lib/libtextview.so lib/libyewsettings.so; do
  [ -e "$prefix/$f" ] || fail "$f was not installed"
done
[ ! -e "$prefix/bin/yew-single" ] || fail "yew-single was installed though it was not built"

unset LD_LIBRARY_PATH
deps="$(ldd "$prefix/bin/yew")"
if grep -q 'not found' <<<"$deps"; then fail "yew: $(grep 'not found' <<<"$deps")"; fi
out="$(cd / && "$prefix/bin/yew" --version </dev/null 2>&1)" || fail "the installed yew --version: $out"
grep -Eq '^yew [0-9]' <<<"$out" || fail "the installed yew --version printed: $out"
echo "PASS: scripts/run, then cmake --install, gives a yew that runs: $out"
