#!/usr/bin/env bash
# Draws a learner run: tools/plot-learning.sh FILE.csv OUT.png
# FILE.csv is what "-learnlog FILE.csv" wrote (game, levels_cleared, score,
# best_score, level, routes); the picture shows the score and the best score
# per game, and the levels cleared per game on a second axis. Needs gnuplot.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 FILE.csv OUT.png" >&2
    exit 2
fi
CSV=$1
OUT=$2
if [ ! -s "$CSV" ]; then
    echo "plot-learning: $CSV is missing or empty" >&2
    exit 1
fi
if ! command -v gnuplot >/dev/null; then
    echo "plot-learning: gnuplot is not installed (Debian package gnuplot-nox)" >&2
    exit 1
fi
# The levels axis gets a fixed range (at least 0 to 3), so that a run that
# cleared no level draws a flat line and gnuplot has no empty range to warn of.
Y2MAX=$(awk -F, 'NR > 1 && $2 + 0 > m { m = $2 + 0 } END { print (m < 3 ? 3 : m + 1) }' "$CSV")
# The file names go to gnuplot as data, never as commands.
CSV="$CSV" OUT="$OUT" Y2MAX="$Y2MAX" gnuplot <<'GNUPLOT'
csv = system("printf %s \"$CSV\"")
out = system("printf %s \"$OUT\"")
y2max = int(system("printf %s \"$Y2MAX\""))
set terminal pngcairo size 1000,560 noenhanced
set output out
set datafile separator ","
set key outside bottom center horizontal
set title "Learner run: score and levels cleared per game"
set xlabel "game"
set ylabel "score"
set y2label "levels cleared"
set ytics nomirror
set y2tics 1
set y2range [0:y2max]
set yrange [0:*]
set grid
plot csv every ::1 using 1:3 with points pt 7 ps 0.5 lc rgb "#3060c0" title "score", \
     csv every ::1 using 1:4 with lines lw 2 lc rgb "#c03030" title "best score", \
     csv every ::1 using 1:2 axes x1y2 with steps lw 2 lc rgb "#30a030" title "levels cleared"
GNUPLOT
echo "plot-learning: wrote $OUT"
