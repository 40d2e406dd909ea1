#!/usr/bin/env bash
# fuzz.sh: builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer)
# and runs each for a bounded time, starting from its seeds in fuzz/corpus/<target>/.
# KIV_FUZZ_SECONDS sets the time per target (default 30). The seeds are copied to a temporary
# folder, so new inputs and crash files never land in the repository.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kiv_need "${KIV_BUILD_PACKAGES[@]}" clang libclang-rt-dev

seconds=${KIV_FUZZ_SECONDS:-30}
targets=(DataMapFuzzer RepositoryFuzzer)

echo "== fuzz build"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/kiv-fuzz.XXXXXX")
keep=0
trap '[ "$keep" = 1 ] || rm -rf "$work"' EXIT
for t in "${targets[@]}"; do
    echo "== fuzz $t for ${seconds}s"
    mkdir -p "$work/$t/corpus" "$work/$t/crashes"
    cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
    # Standard output is closed for the run: damaged records make the maps print their messages.
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        "build/fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$work/$t/crashes/" \
        "$work/$t/corpus" 2>"$work/$t/log"; then
        keep=1
        tail -n 60 "$work/$t/log"
        echo "fuzz: $t failed; the input is kept in $work/$t/crashes/" >&2
        exit 1
    fi
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done' "$work/$t/log" || true
    echo "$t: $(ls "$work/$t/corpus" | wc -l) inputs in the corpus, no failure"
done
echo "== fuzzing passed"
