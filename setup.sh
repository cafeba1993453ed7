#!/usr/bin/env bash
# Set up, build and run Mazerec on Debian 12.
#   ./setup.sh run    install what is missing, build, and play the demo program
#   ./setup.sh test   install what is missing, build, and run every test
#   ./setup.sh pgo    install what is missing and build the programs tuned by a
#                     profile of a training run (in build-pgo)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES="build-essential clang cmake ninja-build pkg-config liballegro4-dev googletest libgtest-dev libgmock-dev libbenchmark-dev z80asm xvfb xdotool x11-utils imagemagick gnuplot-nox parallel libclang-rt-14-dev python3-dev python3-pybind11 python3-numpy python3-pytest ffmpeg"

install_missing() {
    local missing=""
    for p in $PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    echo "Installing:$missing"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

build() {  # build DIR [cmake options...]; TARGETS (when set): only those
    local dir=$1; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" ${TARGETS:+--target $TARGETS}
}

JOBS=$(nproc 2>/dev/null || echo 2)

case "${1:-run}" in
    run)
        install_missing
        # What the demo needs: the program, its small tools (the README's tape
        # and learner sections use them) and the demo game's ROM set (the
        # tests and benchmarks are built by "./setup.sh test").
        TARGETS="mazerec mazerec-tape mazerec-lore mazerec-state demo_roms" build build -DCMAKE_BUILD_TYPE=Release
        exec "$ROOT/tools/run-demo.sh" "$ROOT/build"
        ;;
    test)
        install_missing
        build build -DCMAKE_BUILD_TYPE=Release
        (cd build && ctest --output-on-failure -j "$JOBS")
        # The same tests built by clang, whose warnings differ from GCC's (the
        # Python module and its tests run in the GCC build only, and the
        # sanitizer build leaves them out).
        CXX=clang++ build build-clang -DCMAKE_BUILD_TYPE=Release -DMAZEREC_BENCH=OFF -DMAZEREC_PYTHON=OFF
        (cd build-clang && ctest --output-on-failure -j "$JOBS")
        build build-asan -DCMAKE_BUILD_TYPE=Debug -DMAZEREC_SANITIZE=ON -DMAZEREC_BENCH=OFF
        (cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$JOBS")
        # A few seconds of each fuzz target from its seed corpus.
        "$ROOT/fuzz/run.sh" 5
        ;;
    pgo)
        # Programs only, built to record a profile, trained on the CP/M
        # instruction mix and the demo game's scripted game, then built again
        # with the profile.
        install_missing
        PGO="build-pgo"
        build "$PGO" -DCMAKE_BUILD_TYPE=Release -DMAZEREC_TESTS=OFF -DMAZEREC_PGO=generate
        rm -rf "$PGO/pgo-profile" "$PGO/train"
        mkdir -p "$PGO/train/pacman"
        z80asm -i bench/cpm/mix.asm -o "$PGO/train/mix.com"
        "$PGO/mazerec-cpm" "$PGO/train/mix.com" >/dev/null
        cp "$PGO"/demo/pacman/pacman.* "$PGO/train/pacman/"
        FRAMES=$(awk '$1 == "#" && $2 == "frames" { print $3 }' demo/demo-keys.txt)
        (cd "$PGO/train" && env -u DISPLAY ../mazerec pacman -headless -nothrottle -frames "$FRAMES" \
            -keys "$ROOT/demo/demo-keys.txt" </dev/null >/dev/null)
        build "$PGO" -DCMAKE_BUILD_TYPE=Release -DMAZEREC_TESTS=OFF -DMAZEREC_PGO=use
        echo "Profile-tuned programs are in $ROOT/$PGO (play: tools/run-demo.sh $PGO)."
        ;;
    *)
        echo "usage: $0 run|test|pgo" >&2
        exit 2
        ;;
esac
