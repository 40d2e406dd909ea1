#!/usr/bin/env bash
# test.sh: checks the floors and the formatting of the tree, then builds Kiv and runs every
# test, first in the normal build, then under the sanitizers. Every build fails on a warning;
# clang-tidy checks the sources of the normal build once it is built. Then it holds the core to
# its ABI baseline (scripts/abi.sh), packs and tries the release (scripts/package.sh) and runs
# the fuzz targets.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" "${KIV_TEST_PACKAGES[@]}"

echo "== layering"
python3 scripts/layers.py
echo "== formatting"
bash scripts/format.sh --check

jobs=$(nproc 2>/dev/null || echo 2)

# The tests make their files under a temporary folder of this run's own, which must be empty
# after each build's tests: whatever is left there, a test left behind. Other users may pass
# through it (not list it), since a test run as root hands its own folder to one.
outer_tmp=${TMPDIR:-/tmp}
test_tmp=$(mktemp -d "$outer_tmp/kiv-test.XXXXXX")
trap 'rm -rf "$test_tmp"' EXIT
chmod 711 "$test_tmp"

for preset in debug asan tsan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    TMPDIR=$test_tmp ctest --preset "$preset" -j "$jobs" </dev/null
    if [ -n "$(ls -A "$test_tmp")" ]; then
        echo "test: the $preset tests left these in the temporary folder:" >&2
        ls -A "$test_tmp" | head -n 20 >&2
        exit 1
    fi
    if [ "$preset" = debug ]; then
        echo "== tidy"
        bash scripts/tidy.sh build/debug
    fi
done
echo "== ABI"
bash scripts/abi.sh check
echo "== package"
bash scripts/package.sh
# Failed inputs are kept for a look: the fuzz runs keep their own folder.
TMPDIR=$outer_tmp bash scripts/fuzz.sh
echo "== all tests passed"
