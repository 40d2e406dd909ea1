#!/usr/bin/env bash
# installed_headers.sh BUILD_DIR SOURCE_DIR: installs BUILD_DIR into a scratch prefix and checks
# its headers: exactly the public ones are there (cmake/public_headers.txt and sdk/kiv/*.h, so
# a private header that would be installed fails here), and each compiles on its own, with
# g++ and with clang++, given nothing but the flags kiv.pc hands an add-on.
set -euo pipefail
build=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null

{
    grep -v '^#' "$src/cmake/public_headers.txt" | sed '/^$/d'
    (cd "$src/sdk/kiv" && ls -- *.h)
} | sort >"$tmp/public"
(cd "$prefix/include/kiv" && find . -type f | sed 's|^\./||') | sort >"$tmp/installed"
if ! cmp -s "$tmp/public" "$tmp/installed"; then
    echo "installed headers differ from the public ones (< public only, > installed only):" >&2
    diff "$tmp/public" "$tmp/installed" >&2 || true
    exit 1
fi

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
read -r -a flags <<<"$(pkg-config --cflags kiv)"
failed=0
for cxx in g++ clang++; do
    while read -r header; do
        if ! echo "#include <kiv/$header>" |
            "$cxx" "${flags[@]}" -Wall -Wextra -fsyntax-only -x c++ - 2>"$tmp/err"; then
            echo "$cxx: kiv/$header does not compile on its own:" >&2
            head -n 20 "$tmp/err" >&2
            failed=$((failed + 1))
        fi
    done <"$tmp/installed"
done
[ "$failed" -eq 0 ] || exit 1
echo "installed_headers: $(wc -l <"$tmp/installed") headers, each compiles alone with g++ and clang++"
