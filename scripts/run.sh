#!/usr/bin/env bash
# run.sh: builds Kiv (release), makes a fresh kiv.rep in build/release/run with the bundled
# term (screen and keyboard) and timer add-ons registered, and starts the engine there, in
# this terminal. Keys: see the README; q ends the run.
# run.sh --window: the same with the window add-on (an OpenGL window on the desktop's display)
# registered in place of term.
# run.sh --reload (with or without --window): kiv --reload, which takes each add-on build the
# moment it lands: rebuild in another terminal (cmake --build --preset release) and watch.
set -euo pipefail
cd "$(dirname "$0")/.."
screen=term
reload=()
for arg in "$@"; do
    case "$arg" in
        --window) screen=window ;;
        --reload) reload=(--reload) ;;
        *) echo "usage: bash scripts/run.sh [--window] [--reload]" >&2; exit 2 ;;
    esac
done
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}"

cmake --preset release >/dev/null
# Everything, so that the README's install step can follow this one.
cmake --build --preset release -j "$(nproc 2>/dev/null || echo 2)"

build=$PWD/build/release
run=$build/run
kivrep=$build/tools/kivrep/kivrep
mkdir -p "$run"
rm -f "$run/kiv.rep"
"$kivrep" init "$run/kiv.rep" >/dev/null
"$kivrep" register "$run/kiv.rep" "$build/addons/$screen/$screen.so" "$build/addons/timer/timer.so" >/dev/null
cd "$run"
exec "$build/host/kiv" "${reload[@]}"
