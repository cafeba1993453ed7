#!/usr/bin/env bash
# The include graph between the folders of src/: tools/include-graph.sh [ROOT]
# Prints one line per folder edge, "from -> to  (n includes)", then every
# pair of folders that reach each other (a circle), and exits 1 if there is
# one, 0 otherwise. A folder is a file's directory under src/; the backends
# inside src/platform count as src/platform itself. Includes without a folder
# ("name.h") stay inside the including file's folder and are not edges.
set -euo pipefail

ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$ROOT/src"

find . -type f \( -name '*.cpp' -o -name '*.h' \) | sed 's|^\./||' | sort |
while read -r file; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
    while read -r target; do
        case $target in */*) echo "$file $target" ;; esac
    done
done |
awk '
function folder(path,    d) {
    d = path
    sub(/\/[^\/]*$/, "", d)
    if (d == path) d = "."
    if (d ~ /^platform(\/|$)/) d = "platform"
    return d
}
{
    from = folder($1); to = folder($2)
    if (from == to) next
    nodes[from] = 1; nodes[to] = 1
    key = from SUBSEP to
    if (!(key in count)) order[++edges] = key
    count[key]++
    reach[from, to] = 1
}
END {
    for (i = 1; i <= edges; i++) {
        split(order[i], p, SUBSEP)
        lines[i] = sprintf("%s -> %s  (%d)", p[1], p[2], count[order[i]])
    }
    # Sorted output, a plain insertion sort (the graph is small).
    for (i = 2; i <= edges; i++) {
        v = lines[i]
        for (j = i - 1; j >= 1 && lines[j] > v; j--) lines[j + 1] = lines[j]
        lines[j + 1] = v
    }
    for (i = 1; i <= edges; i++) print lines[i]
    # Transitive closure: reach[a, b] when a includes b, directly or not.
    for (k in nodes) for (a in nodes) if ((a, k) in reach)
        for (b in nodes) if ((k, b) in reach) reach[a, b] = 1
    circles = 0
    for (a in nodes) for (b in nodes)
        if (a < b && (a, b) in reach && (b, a) in reach) {
            found[++circles] = "circle: " a " <-> " b
        }
    for (i = 2; i <= circles; i++) {
        v = found[i]
        for (j = i - 1; j >= 1 && found[j] > v; j--) found[j + 1] = found[j]
        found[j + 1] = v
    }
    for (i = 1; i <= circles; i++) print found[i]
    if (circles) { print circles " circle(s) between folders"; exit 1 }
    print "no circle between folders"
}'
