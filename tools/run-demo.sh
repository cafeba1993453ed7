#!/usr/bin/env bash
# Plays the demo game the build made: tools/run-demo.sh BUILD_DIR
#   with a display ($DISPLAY set): in a window, you play, in BUILD_DIR/demo-run;
#   without one: headless, a scripted game on the default settings that
#   writes snapshots into a new folder BUILD_DIR/demo-script/<date-time>.
# It builds nothing: the ROM set is BUILD_DIR/demo/pacman. It copies the six
# ROM files and nothing else, and deletes nothing: the settings (pacman.cfg),
# high scores (pacman.hi) and snapshots a player made stay as they are.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SET="$BUILD/demo/pacman"
PROGRAM="$BUILD/mazerec"
ROMS="pacman.6e pacman.6f pacman.6h pacman.6j pacman.5e pacman.5f"
for f in $ROMS; do
    if [ ! -f "$SET/$f" ]; then
        echo "run-demo: $SET/$f is missing: build the project first" >&2
        exit 1
    fi
done
if [ ! -x "$PROGRAM" ]; then
    echo "run-demo: $PROGRAM is missing: build the project first" >&2
    exit 1
fi

# The six ROM files into FOLDER/pacman; whatever else is there stays.
copy_roms() {
    mkdir -p "$1/pacman"
    for f in $ROMS; do cp "$SET/$f" "$1/pacman/$f"; done
}

if [ -n "${DISPLAY:-}" ]; then
    # A folder of its own, so the game's settings, high score and snapshots
    # stay out of the build's ROM set and are kept from one run to the next.
    RUN="$BUILD/demo-run"
    copy_roms "$RUN"
    cd "$RUN"
    echo "Mazerec: the demo game in a window, in $RUN"
    echo "(keys: 3 coin, 1 start, arrows move, P pause, Tab setup, F12 snapshot, Esc quit)."
    echo "Press Return when Mazerec reports the checksums: the set is our own."
    exec "$PROGRAM" pacman
fi

# Headless: a scripted game in a new folder, so it plays on the default
# settings and its snapshots are its own (the first two presses of the
# script pass the start screens).
STAMP=$(date +%Y%m%d-%H%M%S)
OUT="$BUILD/demo-script/$STAMP"
n=1
while [ -e "$OUT" ]; do
    n=$((n + 1))
    OUT="$BUILD/demo-script/$STAMP-$n"
done
copy_roms "$OUT"
cd "$OUT"
# (a copy beside the run, so the run folder holds all it used)
KEYS=demo-keys.txt
cp "$HERE/../demo/demo-keys.txt" "$KEYS"
FRAMES=$(awk '$1 == "#" && $2 == "frames" { print $3 }' "$KEYS")
echo "Mazerec: no display, so the demo game plays a scripted game headless ($FRAMES frames)."
"$PROGRAM" pacman -headless -nothrottle -frames "$FRAMES" -keys "$KEYS" </dev/null
shopt -s nullglob
SNAPS=(snap*.pcx)
if [ ${#SNAPS[@]} -eq 0 ]; then
    echo "run-demo: no snapshots were written" >&2
    exit 1
fi
if command -v convert >/dev/null 2>&1; then
    for s in "${SNAPS[@]}"; do convert "$s" "${s%.pcx}.png"; done
fi
echo "Snapshots of the scripted game are in $OUT:"
for s in "${SNAPS[@]}"; do echo "  $OUT/$s"; done
