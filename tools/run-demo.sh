#!/usr/bin/env bash
# Plays the demo game the build made: tools/run-demo.sh BUILD_DIR
#   with a display ($DISPLAY set): in a window, you play;
#   without one: headless, a scripted game that writes snapshots.
# It builds nothing: the ROM set is BUILD_DIR/demo/pacman.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SET="$BUILD/demo/pacman"
PROGRAM="$BUILD/mazerec"
for f in pacman.6e pacman.6f pacman.6h pacman.6j pacman.5e pacman.5f; do
    if [ ! -f "$SET/$f" ]; then
        echo "run-demo: $SET/$f is missing: build the project first" >&2
        exit 1
    fi
done
if [ ! -x "$PROGRAM" ]; then
    echo "run-demo: $PROGRAM is missing: build the project first" >&2
    exit 1
fi

# A folder of its own, so the game's settings, high score and snapshots stay
# out of the build's ROM set.
RUN="$BUILD/demo-run"
mkdir -p "$RUN/pacman"
cp "$SET"/pacman.* "$RUN/pacman/"
cd "$RUN"

if [ -n "${DISPLAY:-}" ]; then
    echo "Mazerec: the demo game in a window (keys: 3 coin, 1 start, arrows move, F12 snapshot, Esc quit)."
    echo "Press Return when Mazerec reports the checksums: the set is our own."
    exec "$PROGRAM" pacman
fi

# Headless: a scripted game (the first two presses pass the start screens).
rm -f snap*.pcx snap*.png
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
echo "Snapshots of the scripted game are in $RUN:"
for s in "${SNAPS[@]}"; do echo "  $RUN/$s"; done
