#!/usr/bin/env bash
# abi.sh check|update: holds libkivcore to the ABI add-ons were built against.
#   check   builds the core with debug information (build/abi), installs it into a scratch
#           prefix and compares the library and its installed headers with the committed
#           baseline (tests/sdk/abi/libkivcore.abi) through abidiff. Fails on any change of
#           what add-ons see (a removed or changed function or variable, a class whose size,
#           members or virtual table moved) unless the soname was raised; added functions
#           are fine. Run by the test command.
#   update  writes the baseline from the tree as it is (after a release, or with the soname
#           raised); commit it with the change.
# The engine's internal exports (KIV_INTERNAL, the OS layer) are no interface: they are left
# out through tests/sdk/abi/internal.suppr.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" abigail-tools

mode=${1:-check}
case "$mode" in
check | update) ;;
*) echo "usage: bash scripts/abi.sh check|update" >&2; exit 2 ;;
esac
baseline=tests/sdk/abi/libkivcore.abi
suppressions=tests/sdk/abi/internal.suppr
build=build/abi
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" >"$build/abi-build.log" 2>&1 ||
    { cat "$build/abi-build.log" >&2; echo "abi: the build failed" >&2; exit 1; }
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
lib=$(readlink -f "$prefix"/lib*/libkivcore.so)
soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')

if [ "$mode" = update ]; then
    mkdir -p "$(dirname "$baseline")"
    abidw --headers-dir "$prefix/include" --drop-private-types --no-show-locs --no-corpus-path \
        "$lib" >"$baseline"
    echo "abi: $baseline now holds the ABI of $soname ($(grep -c '<elf-symbol' "$baseline") symbols)"
    exit 0
fi

[ -f "$baseline" ] || { echo "abi: no baseline $baseline (bash scripts/abi.sh update)" >&2; exit 1; }
known=$(sed -n "s/.*soname='\([^']*\)'.*/\1/p" "$baseline" | head -n 1)
status=0
abidiff --no-added-syms --suppressions "$suppressions" --headers-dir2 "$prefix/include" \
    --drop-private-types "$baseline" "$lib" >"$prefix/report" || status=$?
# abidiff's status is a set of bits: 1 a failure of the tool, 2 a bad command line, 4 a change
# of the ABI, 8 a change known to be incompatible.
if [ $((status & 3)) -ne 0 ]; then
    cat "$prefix/report" >&2
    echo "abi: abidiff could not compare (status $status)" >&2
    exit 1
fi
if [ "$status" -eq 0 ]; then
    echo "abi: $soname keeps the ABI of the baseline ($known)"
    exit 0
fi
cat "$prefix/report"
if [ "$soname" != "$known" ]; then
    echo "abi: the ABI changed with the soname raised ($known -> $soname): allowed; record it" \
        "with bash scripts/abi.sh update"
    exit 0
fi
echo "abi: $soname changed what add-ons built against it see (above). Keep the layouts and" \
    "functions, or raise the version's major number and the soname and run" \
    "bash scripts/abi.sh update (CONTRIBUTING.md, The ABI)" >&2
exit 1
