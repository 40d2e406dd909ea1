#!/usr/bin/env bash
# example_addon.sh BUILD_DIR SOURCE_DIR RUNNER: installs the SDK from BUILD_DIR into a temporary
# prefix, checks that the prefix carries the guide and the example add-on (share/doc/kiv/) and
# that the example is the one the README shows, builds it from there with g++ and clang++, each
# with find_package(Kiv) and with pkg-config, and lets RUNNER register and load each image.
set -euo pipefail
build=$1 src=$2 runner=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
example="$tmp/prefix/share/doc/kiv/examples/hello-addon"
for f in "$example/CMakeLists.txt" "$example/HelloAddon.cpp" "$tmp/prefix/share/doc/kiv/ADDONS.md"; do
    [ -f "$f" ] || { echo "not installed: ${f#"$tmp/prefix/"}" >&2; exit 1; }
done
cmp -s "$example/HelloAddon.cpp" "$src/examples/hello-addon/HelloAddon.cpp" ||
    { echo "the installed example differs from examples/hello-addon" >&2; exit 1; }

# The README's add-on section shows the example with its comments shortened: without comments
# and blank lines the two are the same code, so what is built below is what the README teaches.
code() { sed -e 's|[[:space:]]*//.*$||' -e '/^[[:space:]]*$/d' "$@"; }
shown=$(awk '/^## Writing an add-on/ { in_section = 1 }
             in_section && /^```cpp$/ { in_block = 1; next }
             in_block && /^```$/ { exit }
             in_block' "$src/README.md" | code)
[ -n "$shown" ] || { echo "README.md: no C++ example in the add-on section" >&2; exit 1; }
if [ "$shown" != "$(code "$example/HelloAddon.cpp")" ]; then
    echo "README.md: the add-on section's example is not examples/hello-addon/HelloAddon.cpp:" >&2
    diff <(echo "$shown") <(code "$example/HelloAddon.cpp") >&2 || true
    exit 1
fi

# The SDK's only include folder is include/, holding kiv/ alone.
[ "$(ls "$tmp/prefix/include")" = kiv ] || { echo "include/ holds more than kiv/" >&2; exit 1; }
export PKG_CONFIG_PATH="$tmp/prefix/lib/pkgconfig"
roots=1
[ "$(pkg-config --cflags-only-I kiv | wc -w)" -eq "$roots" ] ||
    { echo "kiv.pc gives more than one include folder: $(pkg-config --cflags-only-I kiv)" >&2; exit 1; }
[ "$(pkg-config --variable=addondir kiv)" -ef "$tmp/prefix/lib/kiv/addons" ] ||
    { echo "kiv.pc: addondir is not lib/kiv/addons" >&2; exit 1; }

# With each compiler, through the CMake package and through pkg-config; -z defs makes a
# library the SDK failed to name a link error here rather than a load error in the engine.
images=()
for cxx in g++ clang++; do
    cmake -S "$example" -B "$tmp/example-$cxx" -DCMAKE_PREFIX_PATH="$tmp/prefix" \
        -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_MODULE_LINKER_FLAGS=-Wl,-z,defs \
        -DCMAKE_BUILD_TYPE=Release >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log" >&2; exit 1; }
    cmake --build "$tmp/example-$cxx" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; exit 1; }
    "$cxx" -shared -fPIC -Wl,-z,defs -o "$tmp/hello-pc-$cxx.so" "$example/HelloAddon.cpp" \
        $(pkg-config --cflags --libs kiv)
    images+=("$tmp/example-$cxx/hello.so" "$tmp/hello-pc-$cxx.so")
done

for image in "${images[@]}"; do
    # The four exports are visible; the SDK's factory and counting object stay the image's own.
    exported=$(nm -D --defined-only "$image" | awk '{print $3}')
    for name in WCEntryPoint WCGetClassObject WCRegisterServer WCUnregisterServer; do
        grep -qx "$name" <<<"$exported" || { echo "$image does not export $name" >&2; exit 1; }
    done
    if grep -E 'GAddon|GCountingInterface' <<<"$exported"; then
        echo "$image exports the SDK's add-on classes" >&2
        exit 1
    fi
    KIV_EXAMPLE_ADDON="$image" "$runner"
done
