#!/usr/bin/env bash
# Many learner runs at once, one per seed, with GNU parallel:
#   tools/learn-sweep.sh BUILD_DIR OUT_DIR SEEDS FRAMES [PARALLEL_OPTION...]
# SEEDS is a list of seeds and ranges ("1-8", "1,2,5", "1-4,9"). Each seed
# learns from empty tables for FRAMES frames, headless at full speed, in a
# folder of its own (OUT_DIR/seed-N, as tools/learn-run.sh runs one). By
# default as many runs go at once as the machine has cores; options after
# FRAMES go to parallel as they are, for example "--jobs 4", or
# "--sshlogin 8/host1,8/host2,:" to run on more machines (BUILD_DIR and
# OUT_DIR must then be the same shared folder on all of them).
# OUT_DIR gets summary.txt (and summary.csv): per seed the games until the
# first cleared level, the most levels cleared in one game, the highest
# level reached, the best score and the minutes taken; and learn-sweep.png,
# the levels cleared so far by game of every seed (with gnuplot).
# OUT_DIR must be new or empty.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/learn-common.sh"

if [ "${1:-}" = "--one" ]; then  # one seed's run, as parallel starts it
    learn_one "$2" "$3" "$4" "$5"
    exit 0
fi
if [ $# -lt 4 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR SEEDS FRAMES [PARALLEL_OPTION...]" >&2
    exit 2
fi
BUILD=$(cd "$1" && pwd)
OUT_ARG=$2
SEED_LIST=$3
FRAMES=$4
shift 4
case "$FRAMES" in
    "" | *[!0-9]*) echo "learn-sweep: FRAMES is a decimal number" >&2; exit 2 ;;
esac
SEEDS=()
IFS=, read -r -a parts <<< "$SEED_LIST"
for p in "${parts[@]}"; do
    case "$p" in
        [0-9]*-[0-9]*)
            from=${p%-*} to=${p#*-}
            case "$from$to" in *[!0-9]*) echo "learn-sweep: bad seed range '$p'" >&2; exit 2 ;; esac
            for ((s = 10#$from; s <= 10#$to; s++)); do SEEDS+=("$s"); done ;;
        *[!0-9]* | "") echo "learn-sweep: bad seed '$p'" >&2; exit 2 ;;
        *) SEEDS+=("$((10#$p))") ;;
    esac
done
[ ${#SEEDS[@]} -gt 0 ] || { echo "learn-sweep: no seeds" >&2; exit 2; }
if [ -e "$OUT_ARG" ] && { [ ! -d "$OUT_ARG" ] || [ -n "$(ls -A "$OUT_ARG")" ]; }; then
    echo "learn-sweep: $OUT_ARG is not an empty folder: give a new or empty OUT_DIR" >&2
    exit 2
fi
if ! command -v parallel >/dev/null; then
    echo "learn-sweep: GNU parallel is not installed (Debian package parallel)" >&2
    exit 1
fi
[ -x "$BUILD/mazerec" ] || { echo "learn-sweep: $BUILD/mazerec is missing: build first" >&2; exit 1; }
mkdir -p "$OUT_ARG"
OUT=$(cd "$OUT_ARG" && pwd)

parallel --will-cite --halt never "$@" "$HERE/learn-sweep.sh" --one "$BUILD" "$OUT/seed-{}" "$FRAMES" {} \
    ::: "${SEEDS[@]}"

{
    echo "seed,games_until_first_clear,most_levels_in_a_game,best_level,best_score,minutes,games,levels_per_game_last_100"
    for s in "${SEEDS[@]}"; do
        d="$OUT/seed-$s"
        [ -s "$d/learn.csv" ] || { echo "$s,,,,,,,"; continue; }
        read -r games first most level best recent <<< "$(learn_figures "$d/learn.csv")"
        read -r _ seconds < "$d/time.txt" || seconds=0
        minutes=$(awk -v s="$seconds" 'BEGIN { printf "%.1f", s / 60 }')
        [ "$first" -gt 0 ] || first=""
        echo "$s,$first,$most,$level,$best,$minutes,$games,$recent"
    done
} > "$OUT/summary.csv"

{
    echo "learner sweep: ${#SEEDS[@]} seeds, $FRAMES frames each"
    printf "%6s %12s %10s %6s %8s %8s %6s %10s\n" seed first-clear most-lvls level best minutes games last-100
    awk -F, 'NR > 1 { printf "%6s %12s %10s %6s %8s %8s %6s %10s\n", $1, $2 == "" ? "-" : $2, $3, $4, $5, $6, $7, $8 }' \
        "$OUT/summary.csv"
    awk -F, 'NR > 1 { n++; if ($2 != "") { c++; g[c] = $2 } }
        END {
            if (c) {
                for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (g[j] < g[i]) { t = g[i]; g[i] = g[j]; g[j] = t }
                median = c % 2 ? g[(c + 1) / 2] : (g[c / 2] + g[c / 2 + 1]) / 2
                printf "%d of %d seeds cleared a level; median games until the first clear (of those): %s\n", c, n, median
            } else printf "no seed cleared a level (%d seeds)\n", n
        }' "$OUT/summary.csv"
} | tee "$OUT/summary.txt"

# The plot names only files inside OUT_DIR by seed numbers: nothing of the
# folder's name reaches gnuplot's commands.
if command -v gnuplot >/dev/null; then
    plot="plot"
    for s in "${SEEDS[@]}"; do
        [ -s "$OUT/seed-$s/learn.csv" ] || continue
        awk -F, 'NR > 1 { total += $2; print $1, total }' "$OUT/seed-$s/learn.csv" > "$OUT/seed-$s/cleared.dat"
        plot="$plot 'seed-$s/cleared.dat' using 1:2 with lines lw 2 title 'seed $s',"
    done
    if [ "$plot" != "plot" ]; then
        (cd "$OUT" && gnuplot) <<GNUPLOT || true
set terminal pngcairo size 1000,560 noenhanced
set output 'learn-sweep.png'
set key outside right top
set title "Learner sweep: levels cleared so far, by game ($FRAMES frames a seed)"
set xlabel "game"
set ylabel "levels cleared so far"
set grid
${plot%,}
GNUPLOT
        echo "learn-sweep: wrote $OUT/learn-sweep.png"
    fi
fi
