#!/usr/bin/env python3
"""A player that moves the stick at random: a baseline for the others.

    PYTHONPATH=build/python python3 examples/random_player.py --rom-dir build/demo/pacman
"""
import argparse

import numpy as np

import mazerec


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rom-dir", default=None, help="the folder of the ROM set (default $MAZEREC_ROM_DIR)")
    ap.add_argument("--episodes", type=int, default=20)
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--hold", type=int, default=4, help="steps each random direction is held")
    args = ap.parse_args()

    rng = np.random.default_rng(args.seed)
    scores = []
    with mazerec.Env(rom_dir=args.rom_dir, obs_type="ram", frameskip=4, seed=args.seed) as env:
        for episode in range(args.episodes):
            env.reset()
            total, steps, action, done = 0.0, 0, 0, False
            while not done:
                if steps % args.hold == 0:
                    action = int(rng.integers(5))
                _, reward, terminated, truncated, info = env.step(action)
                total += reward
                steps += 1
                done = terminated or truncated
            scores.append(total)
            print("episode %d: score %d (level %d, %d steps)" % (episode + 1, total, info["level"], steps), flush=True)
    print("mean score %.1f over %d episodes" % (np.mean(scores), len(scores)))


if __name__ == "__main__":
    main()
