#!/usr/bin/env bash
# test.sh: checks the floors of the tree, then builds Kiv and runs every test, first in the
# normal build, then under the sanitizers.
# Exits non-zero on the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" "${KIV_TEST_PACKAGES[@]}"

echo "== layering"
python3 scripts/layers.py

jobs=$(nproc 2>/dev/null || echo 2)
for preset in debug asan tsan; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "== $preset tests"
    ctest --preset "$preset" -j "$jobs" </dev/null
done
bash scripts/fuzz.sh
echo "== all tests passed"
