#!/usr/bin/env python3
"""A player that looks ahead before each move: for every direction it clones
the machine, plays that direction for a few steps, and takes the one that
scored best without losing a life (then restores the clone and plays it).

    PYTHONPATH=build/python python3 examples/search_player.py --rom-dir build/demo/pacman
"""
import argparse

import numpy as np

import mazerec

DIRECTIONS = (mazerec.UP, mazerec.LEFT, mazerec.RIGHT, mazerec.DOWN)


def look_ahead(env, direction, depth, then):
    """Score of holding `direction` for `depth` steps, then `then` for as many."""
    lives = None
    gained = 0.0
    for k in range(2 * depth):
        _, reward, terminated, truncated, info = env.step(direction if k < depth else then)
        if lives is None:
            lives = info["lives"]
        gained += reward
        if terminated or info["lives"] < lives or info["phase"] == "DIE":
            return gained - 10000.0 + k  # dying later is less bad
        if truncated:
            break
    return gained


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--rom-dir", default=None, help="the folder of the ROM set (default $MAZEREC_ROM_DIR)")
    ap.add_argument("--episodes", type=int, default=20)
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--depth", type=int, default=6, help="steps looked ahead per direction")
    ap.add_argument("--max-steps", type=int, default=20000, help="steps after which an episode is cut")
    args = ap.parse_args()

    rng = np.random.default_rng(args.seed)
    scores = []
    with mazerec.Env(rom_dir=args.rom_dir, obs_type="ram", frameskip=4, seed=args.seed,
                     max_episode_steps=args.max_steps) as env:
        for episode in range(args.episodes):
            env.reset()
            total, steps, done, previous = 0.0, 0, False, mazerec.LEFT
            while not done:
                root = env.clone_state()
                best, best_value = previous, None
                # the last direction first, so that ties keep the player going
                for d in sorted(DIRECTIONS, key=lambda d: d != previous):
                    then = int(rng.choice(DIRECTIONS))
                    value = look_ahead(env, d, args.depth, then)
                    env.restore_state(root)
                    if best_value is None or value > best_value:
                        best, best_value = d, value
                _, reward, terminated, truncated, info = env.step(best)
                previous = best
                total += reward
                steps += 1
                done = terminated or truncated
            scores.append(total)
            print("episode %d: score %d (level %d, %d steps)" % (episode + 1, total, info["level"], steps), flush=True)
    print("mean score %.1f over %d episodes" % (np.mean(scores), len(scores)))


if __name__ == "__main__":
    main()
