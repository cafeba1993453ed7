#!/usr/bin/env bash
# A long learner run on the demo game, for measuring how it learns:
#   tools/learn-run.sh BUILD_DIR OUT_DIR [FRAMES [SEED]]
# Plays headless at full speed with L pressed in the attract mode (the
# learner inserts its coins and presses start itself) for FRAMES emulated
# frames (default 2000000, a few hundred games), seeded with SEED (default 1),
# then does the same again in a second folder and checks that both runs wrote
# byte-identical learner files. OUT_DIR gets the CSV (learn.csv), the plot
# (learning.png, when gnuplot is there), the program's output and a summary:
# the games until the first cleared level, the most levels cleared in one
# game, the peak resident memory and a table of every tenth game. OUT_DIR
# must be new, empty or the folder of an earlier learn-run.sh.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR [FRAMES [SEED]]" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
# OUT is this script's own: new, empty, or made by an earlier learn-run.sh
# (it then replaces what that run wrote). Anything else is the user's, and
# nothing of it is replaced or deleted.
MARK=".learn-run"
if [ -e "$2" ] && { [ ! -d "$2" ] || { [ -n "$(ls -A "$2")" ] && [ ! -f "$2/$MARK" ]; }; }; then
    echo "learn-run: $2 is not empty and not an earlier learn-run.sh folder: give a new or empty OUT_DIR" >&2
    exit 2
fi
mkdir -p "$2"
OUT=$(cd "$2" && pwd)
echo "made by tools/learn-run.sh; a later run into this folder replaces its files" > "$OUT/$MARK"
FRAMES=${3:-2000000}
SEED=${4:-1}
HERE=$(cd "$(dirname "$0")" && pwd)
case "$FRAMES$SEED" in
    *[!0-9]*) echo "learn-run: FRAMES and SEED are decimal numbers" >&2; exit 2 ;;
esac

. "$HERE/learn-common.sh"
run() {  # run FOLDER: one learner run from empty tables
    learn_one "$BUILD" "$1" "$FRAMES" "$SEED"
}

run "$OUT/run1"
run "$OUT/run2"

same=yes
for f in "$OUT"/run1/pacman.[EB]* "$OUT/run1/learn.csv"; do
    cmp -s "$f" "$OUT/run2/$(basename "$f")" || same=no
done
[ "$(ls "$OUT"/run1/pacman.[EB]* | wc -l)" = "$(ls "$OUT"/run2/pacman.[EB]* | wc -l)" ] || same=no

cp "$OUT/run1/learn.csv" "$OUT/learn.csv"
if command -v gnuplot >/dev/null; then
    "$HERE/plot-learning.sh" "$OUT/learn.csv" "$OUT/learning.png" >/dev/null 2>&1 || true
fi

read -r rss seconds < "$OUT/run1/time.txt"
{
    echo "frames $FRAMES, seed $SEED"
    read -r games first most level best recent <<< "$(learn_figures "$OUT/learn.csv")"
    printf "games %d, best score %d\n" "$games" "$best"
    if [ "$first" -gt 0 ]; then echo "first cleared level in game $first"; else echo "no level cleared"; fi
    echo "most levels cleared in one game $most, highest level reached $level"
    echo "levels cleared per game over the last 100 games $recent"
    echo "peak resident memory ${rss} KB, ${seconds} s"
    echo "learner files:"
    (cd "$OUT/run1" && ls -l pacman.[EB]* | awk '{print "  " $9 " " $5 " bytes"}')
    echo "second run with the same seed gave byte-identical files: $same"
    echo "every tenth game (game, levels_cleared, score, best_score, level, routes):"
    awk -F, 'NR > 1 && $1 % 10 == 0 {print "  " $0}' "$OUT/learn.csv"
} | tee "$OUT/summary.txt"
[ "$same" = yes ]
