#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang in build-fuzz/ and runs each for a bounded time from its seed
# corpus in fuzz/corpus/, all at once. Prints the inputs each target ran; a crash, a sanitizer
# report, a broken invariant or a hang fails the script with the target's log and its input.
#   scripts/fuzz.sh [seconds per target, default 25]
#   scripts/fuzz.sh --configure   only configures build-fuzz/ (its compile commands, for clang-tidy)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
configure_only=0
if [ "${1:-}" = "--configure" ]; then
    configure_only=1
    shift
fi
seconds="${1:-25}"
build="$here/build-fuzz"

# The fuzz build is the project's own list with SUITE_FUZZ. A build folder configured from another
# source folder (the fuzz folder on its own, once) is configured afresh; its corpus stays.
cache="$build/CMakeCache.txt"
if [ -f "$cache" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache"; then
    rm -rf "$cache" "$build/CMakeFiles"
fi
cmake -S "$here" -B "$build" -DSUITE_FUZZ=ON -DSUITE_WERROR=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
((configure_only)) && exit 0
jobs="$(nproc)"
((jobs > 8)) && jobs=8
cmake --build "$build" -j"$jobs" >/dev/null
# The targets are those that fuzz/CMakeLists.txt defines, one a line.
mapfile -t targets <"$build/fuzz/targets.txt"
if ((${#targets[@]} == 0)); then
    echo "no fuzz targets in $build/fuzz/targets.txt" >&2
    exit 1
fi

# The targets' scratch files, in memory when the machine allows; gone at the end whatever happens.
scratch="$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/suite-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

pids=()
for target in "${targets[@]}"; do
    # New inputs go to the build folder's corpus; the seeds in the repository are only read.
    corpus="$build/corpus/$target"
    mkdir -p "$corpus"
    "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$build/$target-" "$corpus" "$here/fuzz/corpus/$target" \
        >"$build/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    target="${targets[$i]}"
    log="$build/$target.log"
    ok=1
    wait "${pids[$i]}" || ok=0
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    if ((ok)); then
        printf '%-13s %10s inputs, no crash\n' "$target" "${runs:-?}"
    else
        printf '%-13s FAILED after %s inputs; its log:\n' "$target" "${runs:-?}"
        tail -n 60 "$log"
        status=1
    fi
done
exit "$status"
