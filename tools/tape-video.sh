#!/usr/bin/env bash
# Renders a tape as a video: tools/tape-video.sh TAPE OUT [FRAMES]
#   TAPE    a tape the deck recorded (GAME.Tnn); the tapes of the same game
#           beside it (GAME.T01, GAME.T02, ...) play too, level by level
#   OUT     the video: .mkv (lossless), .mp4 (for the web) or .gif
#   FRAMES  how many emulated frames to render (default 10800, 3 minutes)
# Run it from the folder that holds the game's ROM folder (GAME/), as the
# program itself is run. The game plays headless from power-on: past the
# start screens, in the attract mode A arms playback, a coin and start begin
# a game, and at each level's "READY!" the deck plays that level's tape.
# Nothing in the current folder changes but OUT: the run happens in a
# folder of its own (a copy of GAME/ with its settings, and of the tapes).
# The program is $MAZEREC, else build/mazerec beside this script's folder.
set -euo pipefail

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
    echo "usage: $0 TAPE OUT [FRAMES]" >&2
    exit 2
fi
TAPE=$1
OUT=$2
FRAMES=${3:-10800}
HERE=$(cd "$(dirname "$0")" && pwd)
PROGRAM=${MAZEREC:-$HERE/../build/mazerec}

case $FRAMES in
'' | *[!0-9]*)
    echo "tape-video: FRAMES must be a number of frames, not '$FRAMES'" >&2
    exit 2
    ;;
esac
if [ ! -f "$TAPE" ]; then
    echo "tape-video: no tape $TAPE" >&2
    exit 1
fi
name=$(basename -- "$TAPE")
GAME=${name%.T[0-9][0-9]}
if [ "$GAME" = "$name" ] || [ -z "$GAME" ]; then
    echo "tape-video: $TAPE is not named like a tape (GAME.T01)" >&2
    exit 1
fi
if [ ! -d "$GAME" ]; then
    echo "tape-video: no ROM folder $GAME/ here (run this where you run mazerec $GAME)" >&2
    exit 1
fi
if [ ! -x "$PROGRAM" ]; then
    echo "tape-video: $PROGRAM is missing: build the project first (or set MAZEREC)" >&2
    exit 1
fi

# OUT as seen from the run's own folder.
case $OUT in
/*) OUT_ABS=$OUT ;;
*) OUT_ABS=$PWD/$OUT ;;
esac

WORK=$(mktemp -d "${TMPDIR:-/tmp}/mazerec-tape-video-XXXXXX")
trap 'rm -rf -- "$WORK"' EXIT
cp -R -- "$GAME" "$WORK/$GAME"
TAPES=$(cd "$(dirname -- "$TAPE")" && pwd)
for t in "$TAPES/$GAME".T[0-9][0-9]; do
    [ -f "$t" ] && cp -- "$t" "$WORK/"
done
cp -- "$TAPE" "$WORK/$name"

# Power-on to play: the notice and the credits, then in the attract mode A
# (playback), a coin (3) and start (1).
cat >"$WORK/keys.txt" <<'KEYS'
0 ENTER
0 ENTER
200 A 2
300 3 2
320 1 2
KEYS

cd "$WORK"
"$PROGRAM" "$GAME" -headless -nothrottle -frames "$FRAMES" -keys keys.txt -video "$OUT_ABS" </dev/null
