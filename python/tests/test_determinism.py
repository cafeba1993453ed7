# Same seed, same actions: the same episode, byte for byte, in any process;
# a restored clone replays what followed it.
import hashlib
import json

import numpy as np
import pytest

import mazerec
from conftest import finish, run_python

# Steps `steps` random actions (their own generator) on an Env of `seed` and
# prints a digest of every step: observation, reward, flags and info.
EPISODES = r"""
import hashlib, json, sys
import numpy as np
import mazerec
rom_dir, seed, steps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
env = mazerec.Env(rom_dir=rom_dir, obs_type="rgb", frameskip=4, repeat_action_probability=0.25, seed=seed)
env.reset()
actions = np.random.default_rng(99).integers(5, size=steps)
out = []
for a in actions:
    obs, reward, terminated, truncated, info = env.step(int(a))
    h = hashlib.sha256(obs.tobytes())
    h.update(repr((reward, terminated, truncated, sorted(info.items()))).encode())
    out.append(h.hexdigest()[:16])
    if terminated:
        env.reset()
        out.append("reset")
print(json.dumps(out))
"""


def test_two_processes_with_one_seed_play_the_same_steps(rom_dir):
    runs = [run_python(EPISODES, rom_dir, seed, 5000) for seed in (123, 123, 124)]
    first, second, other = (json.loads(finish(p)) for p in runs)
    assert first.count("reset") >= 2, "the run should span several episodes"
    assert first == second
    # the seed is what decides the sticky actions
    assert first != other


def digest(step_result):
    obs, reward, terminated, truncated, info = step_result
    return hashlib.sha256(obs.tobytes()).hexdigest(), reward, terminated, truncated, sorted(info.items())


@pytest.mark.skipif(not mazerec.HAVE_STATES, reason="this build has no save states")
def test_a_restored_clone_replays_the_steps_after_it(rom_dir):
    actions = [int(a) for a in np.random.default_rng(5).integers(5, size=2000)]
    with mazerec.Env(rom_dir=rom_dir, obs_type="rgb", frameskip=4, repeat_action_probability=0.25, seed=3) as env:
        env.reset()

        def play(part):
            out = []
            for a in part:
                r = env.step(a)
                out.append(digest(r))
                if r[2]:
                    env.reset()
                    out.append("reset")
            return out

        play(actions[:1000])
        state = env.clone_state()
        first = play(actions[1000:])
        env.restore_state(state)
        again = play(actions[1000:])
        assert first == again
        # and a clone can be restored more than once
        env.restore_state(state)
        part = play(actions[1000:1100])
        assert part == again[:len(part)]


def test_an_env_after_a_closed_one_plays_as_the_first(rom_dir):
    actions = [int(a) for a in np.random.default_rng(6).integers(5, size=800)]
    runs = []
    for _ in range(2):
        with mazerec.Env(rom_dir=rom_dir, obs_type="rgb", frameskip=4, seed=9) as env:
            env.reset()
            runs.append([digest(env.step(a)) for a in actions[:300]])
    assert runs[0] == runs[1]


def test_the_observation_types_see_one_game(rom_dir):
    # A "ram" environment draws no pictures; its game, its rewards and the
    # picture render() paints on demand are those of an "rgb" one.
    actions = [int(a) for a in np.random.default_rng(7).integers(5, size=400)]
    runs = {}
    for obs_type in ("rgb", "indices", "ram"):
        with mazerec.Env(rom_dir=rom_dir, obs_type=obs_type, frameskip=3, seed=4) as env:
            env.reset()
            run = []
            for k, a in enumerate(actions):
                obs, reward, terminated, truncated, info = env.step(a)
                picture = obs if obs_type != "ram" else (env.render() if k % 25 == 0 else None)
                run.append((env.ram().tobytes(), reward, terminated, sorted(info.items()), picture))
                if terminated:
                    env.reset()
            runs[obs_type] = run
    for rgb, pens, ram in zip(runs["rgb"], runs["indices"], runs["ram"]):
        assert rgb[:4] == pens[:4] == ram[:4]
        if ram[4] is not None:
            assert np.array_equal(ram[4], rgb[4])
    # the picture's colours are the pens' colours, one colour a pen
    rgb, pens = runs["rgb"][-1][4], runs["indices"][-1][4]
    colour_of = {}
    for pen, colour in zip(pens.ravel(), rgb.reshape(-1, 3).tolist()):
        assert colour_of.setdefault(pen, colour) == colour
    assert len(colour_of) > 3
