#!/usr/bin/env bash
# run.sh: builds Kiv (release) and starts the engine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}"

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"
if [ ! -x build/release/host/kiv ]; then
    echo "kiv: the core library is built; the host program and its add-ons are not there yet."
    exit 0
fi
