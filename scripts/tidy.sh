#!/usr/bin/env bash
# tidy.sh [BUILD_DIR]: clang-tidy with the tree's .clang-tidy over every engine, add-on and tool
# source in the compile database of a build (build/debug by default, which the test command
# has just built), one file a job on every core (KIV_TIDY_JOBS sets the jobs). Fails on any
# diagnostic, naming the places.
# The tests are left out, as the header filter leaves out their headers: the checks are for
# the code that ships, and the analyser cannot follow the tests' early returns.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need clang-tidy python3

build=${1:-build/debug}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json; configure and build that build first" >&2
    exit 1
fi


log=$(mktemp "${TMPDIR:-/tmp}/kiv-tidy.XXXXXX")
db=$(mktemp -d "${TMPDIR:-/tmp}/kiv-tidy-db.XXXXXX")
trap 'rm -f "$log"; rm -rf "$db"' EXIT
# A copy of the database without the GCC-only flags clang does not know.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD" "$db" <<'EOF'
import json, os, re, sys
src, top, out = sys.argv[1], sys.argv[2], sys.argv[3]
shipped = re.compile(r'^(gtl|platform|persist|core|messaging|console|components|host|sdk|addons|tools)/')
gcc_only = re.compile(r'\s-fno-gnu-unique(?=\s|$)')
seen = set()
entries = json.load(open(src))
for entry in entries:
    if 'command' in entry:
        entry['command'] = gcc_only.sub('', entry['command'])
    if 'arguments' in entry:
        entry['arguments'] = [a for a in entry['arguments'] if a != '-fno-gnu-unique']
    path = os.path.relpath(os.path.join(entry['directory'], entry['file']), top)
    if shipped.match(path) and path not in seen:
        seen.add(path)
        print(path)
json.dump(entries, open(os.path.join(out, 'compile_commands.json'), 'w'))
EOF
)
[ ${#files[@]} -gt 0 ] || { echo "tidy: no sources found in $build" >&2; exit 1; }

# Every diagnostic is an error (--warnings-as-errors), so a file with one fails its job.
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "${KIV_TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
    clang-tidy -p "$db" --quiet --warnings-as-errors='*' >"$log" 2>&1; then
    grep -E '(warning|error):' "$log" | sort -u >&2 || cat "$log" >&2
    echo "tidy: clang-tidy found the above; run: clang-tidy -p $build FILE" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files clean"
