# Shared by tools/learn-run.sh and tools/learn-sweep.sh (sourced, not run).

# learn_one BUILD_DIR FOLDER FRAMES SEED: one headless learner run from empty
# tables in FOLDER (made anew): L pressed in the attract mode, FRAMES frames,
# the learner's CSV in FOLDER/learn.csv, the peak resident memory (KB) and the
# seconds in FOLDER/time.txt, the program's output in FOLDER/output.txt.
learn_one() {
    local build=$1 dir=$2 frames=$3 seed=$4
    rm -rf "$dir"
    mkdir -p "$dir/pacman"
    cp "$build"/demo/pacman/pacman.[56][efhj] "$dir/pacman/"  # the ROM files only, never a player's files
    printf '0 ENTER\n0 ENTER\n200 L 2\n' > "$dir/keys.txt"
    (cd "$dir" && /usr/bin/time -f "%M %e" -o time.txt "$build/mazerec" pacman -headless -nothrottle \
        -frames "$frames" -keys keys.txt -seed "$seed" -learnlog learn.csv </dev/null >output.txt)
}

# learn_figures CSV: one line "games first most level best recent" from a
# learner CSV: games played, the game of the first cleared level (0: none),
# the most levels cleared in one game, the highest level reached, the best
# score, and the levels cleared per game over the last 100 games.
learn_figures() {
    awk -F, 'NR > 1 {
            games = $1
            if ($2 > 0 && !first) first = $1
            if ($2 > most) most = $2
            if ($5 > level) level = $5
            best = $4
            cleared[games % 100] = $2
        }
        END {
            n = games < 100 ? games : 100
            for (i in cleared) sum += cleared[i]
            printf "%d %d %d %d %d %.2f\n", games, first, most, level, best, n ? sum / n : 0
        }' "$1"
}
