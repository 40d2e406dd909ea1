#!/usr/bin/env bash
# example_addon.sh BUILD_DIR SOURCE_DIR RUNNER: installs the SDK from BUILD_DIR into a temporary
# prefix, builds examples/hello-addon there with find_package(Kiv) and again with pkg-config,
# and lets RUNNER register and load the add-on.
set -euo pipefail
build=$1 src=$2 runner=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
cmake -S "$src/examples/hello-addon" -B "$tmp/example" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tmp/example" >/dev/null

# The pkg-config file must give a working build too.
export PKG_CONFIG_PATH="$tmp/prefix/lib/pkgconfig"
g++ -shared -fPIC -o "$tmp/hello-pc.so" "$src/examples/hello-addon/HelloAddon.cpp" \
    $(pkg-config --cflags --libs kiv)

KIV_EXAMPLE_ADDON="$tmp/example/hello.so" "$runner"
KIV_EXAMPLE_ADDON="$tmp/hello-pc.so" "$runner"
