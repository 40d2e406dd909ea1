#!/usr/bin/env bash
# format.sh [--check | --fix]: clang-format over every C++ file git tracks. --check (the
# default, run by the test command) changes nothing and fails, naming the places, when a file
# differs from .clang-format; --fix rewrites the files in place.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need clang-format

mode=${1:---check}
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp')
[ ${#files[@]} -gt 0 ] || exit 0
case "$mode" in
--check)
    if ! printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc 2>/dev/null || echo 2)" \
        clang-format --dry-run --Werror --style=file; then
        echo "format: files above differ from .clang-format; bash scripts/format.sh --fix" >&2
        exit 1
    fi
    echo "format: ${#files[@]} files as .clang-format says"
    ;;
--fix)
    printf '%s\0' "${files[@]}" | xargs -0 -n 40 -P "$(nproc 2>/dev/null || echo 2)" \
        clang-format -i --style=file
    ;;
*)
    echo "usage: bash scripts/format.sh [--check | --fix]" >&2
    exit 2
    ;;
esac
