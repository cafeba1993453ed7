#!/usr/bin/env python3
"""A player that replays tapes of the tape deck (pacman.T01, .T02, ... one a
level) through step(), frame by frame, as the deck plays them back.

The deck counts the game's reads of input port 0; the games we run read it
once a frame, so one tape read is one frame here. A level without a tape
is played with the stick let go. Each episode is reset until the first
"READY!" (options={"until": "ready"}), so the stick a tape holds through
that "READY!" is played as the deck plays it.

    PYTHONPATH=build/python python3 examples/tape_player.py --rom-dir build/demo/pacman --tapes FOLDER
"""
import argparse
import os

import numpy as np

import mazerec

MAGIC = b"MAZEREC"
HEADER = 12


def read_tape(path):
    """The entries of a tape file: (joystick nibble, further reads held)."""
    data = open(path, "rb").read()
    if len(data) < HEADER or not data.startswith(MAGIC) or not data[7:9].isdigit():
        raise ValueError("%s: not a Mazerec tape" % path)
    version = int(data[7:9])
    body = data[HEADER + (1 if version >= 2 else 0):]
    entries = []
    for i in range(0, len(body) - 1, 2):
        e = (body[i] << 8) | body[i + 1]
        if e == 0:
            break
        entries.append((e >> 12, e & 0x0FFF))
    return entries


def action_of(nibble):
    """The stick of a port-0 nibble (active low: up, left, right, down)."""
    pressed = ~nibble & 0x0F
    for bit, action in ((1, mazerec.UP), (2, mazerec.LEFT), (4, mazerec.RIGHT), (8, mazerec.DOWN)):
        if pressed & bit:
            return action
    return mazerec.NOOP


class TapeDeck:
    """The deck's playback: the entry under the cursor, run by run."""

    def __init__(self, entries):
        self.entries = entries or [(0x0F, 0)]
        self.cursor, self.run = 0, 0
        self.direction = self.entries[0][0]
        self.in_death = False
        self.over = not entries

    def action(self, phase):
        if self.over:
            return mazerec.NOOP
        if phase == "PLAY":
            self.in_death = False
            self.run += 1
            if self.run > self.entries[self.cursor][1]:
                self.cursor += 1
                self.run = 0
                if self.cursor >= len(self.entries):
                    self.over = True
                    return mazerec.NOOP
                self.direction = self.entries[self.cursor][0]
        elif phase in ("DIE", "WIN") and not self.in_death:
            self.in_death = True
            if self.cursor + 1 < len(self.entries):
                self.cursor += 1
                self.run = 0
        return action_of(self.direction)


def tape_of(folder, level):
    path = os.path.join(folder, "pacman.T%02d" % level)
    return read_tape(path) if os.path.exists(path) else []


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rom-dir", default=None, help="the folder of the ROM set (default $MAZEREC_ROM_DIR)")
    ap.add_argument("--tapes", default=".", help="the folder with the tape files")
    ap.add_argument("--episodes", type=int, default=20)
    ap.add_argument("--seed", type=int, default=0)
    args = ap.parse_args()
    if not os.path.exists(os.path.join(args.tapes, "pacman.T01")):
        ap.error("no tape pacman.T01 in %s" % args.tapes)

    scores = []
    with mazerec.Env(rom_dir=args.rom_dir, obs_type="ram", frameskip=1, seed=args.seed) as env:
        for episode in range(args.episodes):
            _, info = env.reset(options={"until": "ready"})
            level = info["level"]
            deck = TapeDeck(tape_of(args.tapes, level))
            total, done = 0.0, False
            while not done:
                if info["level"] != level:  # a new level: its own tape
                    level = info["level"]
                    deck = TapeDeck(tape_of(args.tapes, level))
                _, reward, terminated, truncated, info = env.step(deck.action(info["phase"]))
                total += reward
                done = terminated or truncated
            scores.append(total)
            print("episode %d: score %d (level %d, frame %d)" % (episode + 1, total, info["level"], info["frame"]),
                  flush=True)
    print("mean score %.1f over %d episodes" % (np.mean(scores), len(scores)))


if __name__ == "__main__":
    main()
