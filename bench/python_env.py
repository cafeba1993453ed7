#!/usr/bin/env python3
"""Speed of the Python environment: steps a second of one Env (frameskip 4,
rgb and ram observations) and of VectorEnv with 1, 4 and 8 workers, random
actions, episodes reset as they end.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_env.py --rom-dir build/demo/pacman

--vector measures VectorEnv alone (ram); --repeat N runs each figure N times
and prints the best (on a shared machine the best run is the least
disturbed one).
"""
import argparse
import time

import numpy as np

import mazerec


def one_env(rom_dir, obs_type, steps, frameskip):
    rng = np.random.default_rng(0)
    actions = rng.integers(5, size=steps).tolist()
    with mazerec.Env(rom_dir=rom_dir, obs_type=obs_type, frameskip=frameskip, seed=1) as env:
        env.reset()
        t = time.perf_counter()
        resets = 0
        for a in actions:
            if env.step(a)[2]:
                env.reset()
                resets += 1
        return steps / (time.perf_counter() - t), resets


def vector_env(rom_dir, n, obs_type, steps, frameskip, spin_us=50):
    rng = np.random.default_rng(0)
    with mazerec.VectorEnv(n, rom_dir=rom_dir, obs_type=obs_type, frameskip=frameskip, spin_us=spin_us) as venv:
        venv.reset(seed=1)
        t = time.perf_counter()
        for _ in range(steps):
            venv.step(rng.integers(5, size=n).tolist())
        return n * steps / (time.perf_counter() - t)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rom-dir", default=None)
    ap.add_argument("--steps", type=int, default=20000)
    ap.add_argument("--frameskip", type=int, default=4)
    ap.add_argument("--vector", action="store_true", help="VectorEnv with ram observations only")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--spin-us", type=float, default=50, help="VectorEnv's spin_us")
    args = ap.parse_args()

    def best(f):
        return max(f() for _ in range(max(1, args.repeat)))

    if not args.vector:
        for obs_type in ("ram", "rgb", "indices"):
            rate, resets = max(one_env(args.rom_dir, obs_type, args.steps, args.frameskip)
                               for _ in range(max(1, args.repeat)))
            print("Env obs_type=%-7s frameskip %d: %8.0f steps/s (%8.0f frames/s, %d resets in the run)"
                  % (obs_type, args.frameskip, rate, rate * args.frameskip, resets))
    for obs_type in ("ram",) if args.vector else ("ram", "rgb"):
        for n in (1, 4, 8):
            steps = args.steps // n if obs_type == "ram" else 2000
            rate = best(lambda: vector_env(args.rom_dir, n, obs_type, steps, args.frameskip, args.spin_us))
            print("VectorEnv(%d) obs_type=%-4s spin_us %g: %8.0f steps/s in all" % (n, obs_type, args.spin_us, rate),
                  flush=True)

if __name__ == "__main__":
    main()
