#!/usr/bin/env bash
# package.sh: builds the release, packs it (cpack: build/release/kiv_<version>_<arch>.deb and
# kiv-<version>-Linux.tar.gz), checks the .deb with lintian (no errors allowed), and tries it
# without touching this machine's system: extracts it into a scratch root and follows the
# README's steps from there (kivrep init, register the bundled add-ons, kiv with keys from a
# pipe), then builds the example add-on against the SDK in that root and registers it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" dpkg-dev fakeroot lintian file

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
build=build/release
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" >/dev/null
rm -f "$build"/kiv_*.deb "$build"/kiv-*.tar.gz
(cd "$build" && cpack -G "DEB;TGZ" >cpack.log 2>&1) || { cat "$build/cpack.log" >&2; exit 1; }
deb=$(ls "$build"/kiv_*.deb)
tarball=$(ls "$build"/kiv-*.tar.gz)
echo "package: $deb, $tarball"

fail() { echo "package: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Lintian's errors fail the run; its warnings are shown. Its caches go in our own folder, which
# goes at the end.
mkdir "$tmp/lintian"
TMPDIR=$tmp/lintian lintian --fail-on error --suppress-tags no-manual-page "$deb" 2>/dev/null ||
    fail "lintian found errors in $deb"
root=$tmp/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/kiv usr/bin/kivrep usr/lib/libkivcore.so usr/lib/kiv/addons/term.so \
    usr/lib/kiv/addons/timer.so usr/lib/kiv/addons/window.so usr/include/kiv/kiv.h \
    usr/lib/cmake/Kiv/KivConfig.cmake usr/lib/pkgconfig/kiv.pc usr/share/doc/kiv/ADDONS.md \
    usr/share/doc/kiv/examples/hello-addon/HelloAddon.cpp usr/share/doc/kiv/copyright; do
    [ -e "$root/$f" ] || fail "$deb lacks /$f"
done
tar -tzf "$tarball" >"$tmp/tarball"
for f in bin/kiv bin/kivrep lib/libkivcore.so lib/kiv/addons/term.so include/kiv/kiv.h; do
    grep -q "/$f\$" "$tmp/tarball" || fail "$tarball lacks $f"
done

# The README's steps, from the scratch root: every bundled add-on, then the terminal again, as
# the window's classes come last in name order.
addons=$root/usr/lib/kiv/addons
mkdir "$tmp/run"
cd "$tmp/run"
"$root/usr/bin/kivrep" init kiv.rep >log 2>&1 || { cat log >&2; fail "kivrep init failed"; }
"$root/usr/bin/kivrep" register kiv.rep "$addons" >log 2>&1 || { cat log >&2; fail "register failed"; }
for image in term timer window; do
    grep -q "^registered $addons/$image.so: " log || { cat log >&2; fail "$image.so not registered"; }
done
"$root/usr/bin/kivrep" register kiv.rep "$addons/term.so" >log 2>&1 ||
    { cat log >&2; fail "register term.so failed"; }
status=0
printf 'lq' | timeout 120 "$root/usr/bin/kiv" >out.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] || { cat out.txt err.txt >&2; fail "kiv from the package ended with $status"; }
grep -qx 'Listing modes.' out.txt || { cat out.txt err.txt >&2; fail "kiv listed no modes"; }
grep -q '^Name: ' out.txt || { cat out.txt >&2; fail "kiv listed no mode names"; }

# The SDK in the package: the example, built with pkg-config from the root, registers.
export PKG_CONFIG_PATH="$root/usr/lib/pkgconfig"
g++ -shared -fPIC -Wl,-z,defs -o hello.so "$root/usr/share/doc/kiv/examples/hello-addon/HelloAddon.cpp" \
    $(pkg-config --cflags --libs kiv)
"$root/usr/bin/kivrep" register kiv.rep hello.so >log 2>&1 || { cat log >&2; fail "hello.so did not register"; }
echo "package: installs into a scratch root, runs, and builds an add-on there"
