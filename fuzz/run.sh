#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) in build-fuzz
# and runs each of them from its seed corpus for a few seconds.
#   fuzz/run.sh [SECONDS]        default 5 seconds per target
# Longer runs: build-fuzz/fuzz/fuzz_NAME -runs=10000000 fuzz/corpus/NAME
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${1:-5}
BUILD=${MAZEREC_FUZZ_BUILD:-$ROOT/build-fuzz}

CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMAZEREC_FUZZ=ON \
    -DMAZEREC_TESTS=OFF -DMAZEREC_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target fuzz_all

status=0
for corpus in "$ROOT"/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    target="$BUILD/fuzz/fuzz_$name"
    [ -x "$target" ] || { echo "no fuzz target for corpus $name" >&2; status=1; continue; }
    # New inputs go to a scratch copy, so the committed corpus stays as it is.
    work=$(mktemp -d)
    cp "$corpus"/* "$work"/
    # A save state is a few KB; every other input is small.
    max_len=4096
    [ "$name" = state ] && max_len=16384
    echo "fuzz_$name: ${SECONDS_EACH}s"
    if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$SECONDS_EACH" \
            -max_len=$max_len -timeout=10 -print_final_stats=1 -artifact_prefix="$work/" "$work" >"$work/log" 2>&1); then
        tail -40 "$work/log" >&2
        echo "fuzz_$name FAILED (crash input kept in $work)" >&2
        status=1
        continue
    fi
    grep -E 'stat::number_of_executed_units' "$work/log" || true
    rm -rf "$work"
done
exit $status
