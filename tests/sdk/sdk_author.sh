#!/usr/bin/env bash
# sdk_author.sh BUILD_DIR SOURCE_DIR: a new add-on author's road, from an installed SDK only.
# Installs BUILD_DIR into a scratch prefix, builds the minimal screen in tests/sdk/author/ with
# g++ and clang++, each through find_package(Kiv) (installed to KIV_ADDON_DIR, staged) and
# through pkg-config, linked with -z defs; then registers each image with the bundled keyboard
# and timer in a fresh kiv.rep, runs the installed kiv on it with keys from a pipe ('l' lists
# the modes, 'q' ends the run) and checks what it printed.
set -euo pipefail
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
addondir=$(readlink -f "$(pkg-config --variable=addondir kiv)")
author=$src/tests/sdk/author
fail() { echo "sdk_author: $*" >&2; exit 1; }
# quiet LOG COMMAND...: runs COMMAND, showing its output only when it fails.
quiet() { local log=$1; shift; "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }; }

images=()
for cxx in g++ clang++; do
    quiet "$tmp/log" cmake -S "$author" -B "$tmp/cmake-$cxx" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_MODULE_LINKER_FLAGS=-Wl,-z,defs
    quiet "$tmp/log" cmake --build "$tmp/cmake-$cxx"
    # KIV_ADDON_DIR is the SDK's add-on folder; staged, so the prefix stays as installed.
    DESTDIR=$tmp/stage-$cxx quiet "$tmp/log" cmake --install "$tmp/cmake-$cxx"
    staged=$tmp/stage-$cxx$addondir/author_screen.so
    [ -f "$staged" ] || fail "cmake --install did not put the image in KIV_ADDON_DIR ($addondir)"
    # Kiv::core keeps GCC from making unique symbols, which would pin the image for ever.
    if readelf --dyn-syms -W "$staged" | grep -qw UNIQUE; then
        fail "$cxx: the image built through find_package has unique symbols (a reload keeps it)"
    fi
    mkdir -p "$tmp/pc-$cxx"
    quiet "$tmp/log" "$cxx" -shared -fPIC -Wl,-z,defs -o "$tmp/pc-$cxx/author_screen.so" \
        "$author/AuthorScreen.cpp" $(pkg-config --cflags --libs kiv)
    images+=("$staged" "$tmp/pc-$cxx/author_screen.so")
done

n=0
for image in "${images[@]}"; do
    n=$((n + 1))
    run=$tmp/run-$n
    mkdir "$run"
    (
        cd "$run"
        quiet log "$prefix/bin/kivrep" init kiv.rep
        quiet log "$prefix/bin/kivrep" register kiv.rep "$addondir/term.so" "$addondir/timer.so" \
            "$image"
        quiet log "$prefix/bin/kivrep" list kiv.rep
        grep -q "Author screen.*$image" log || { cat log >&2; fail "$image: not the screen in kiv.rep"; }
        status=0
        printf 'lq' | timeout 120 "$prefix/bin/kiv" >out.txt 2>err.txt || status=$?
        [ "$status" -eq 0 ] || { cat out.txt err.txt >&2; fail "$image: kiv ended with $status"; }
        # The listing of the screen's two modes, in order, and nothing on standard error.
        listing=$(grep -E '^(Listing modes\.|ScreenMode number:|Name:|Width:|Height:)' out.txt)
        expected=$'Listing modes.\nScreenMode number:0\nName: author mode 1\nWidth: 80\nHeight: 25'
        expected+=$'\nScreenMode number:1\nName: author mode 2\nWidth: 160\nHeight: 50'
        [ "$listing" = "$expected" ] || { cat out.txt >&2; fail "$image: not the screen's listing"; }
        [ ! -s err.txt ] || { cat err.txt >&2; fail "$image: kiv said something on standard error"; }
    )
done
echo "sdk_author: ${#images[@]} images built from the installed SDK ran in kiv"
