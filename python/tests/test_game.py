# Rewards, lives, levels and the end of a game as the environment reports
# them, against what the game itself keeps and shows.
import numpy as np
import pytest

import mazerec
from conftest import PHASE_CELL, PHASE_GAME_OVER, VAR_LEVEL, VAR_LIVES, VAR_SCORE, bcd

R = mazerec.ram_address


def test_rewards_lives_and_the_end_follow_the_game(rom_dir):
    # Frame by frame, so that "terminated" can be held to the game-over frame.
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram", frameskip=1, seed=11) as env:
        rng = np.random.default_rng(4)
        for episode in range(2):
            obs, info = env.reset()
            assert info["phase"] == "PLAY" and info["score"] == 0 and info["level"] == 1
            assert info["lives"] == obs[R(VAR_LIVES)] > 0
            total, lives_seen, action = 0.0, [info["lives"]], 0
            for step in range(100000):
                if step % 12 == 0:
                    action = int(rng.integers(5))
                obs, reward, terminated, truncated, info = env.step(action)
                assert not truncated
                total += reward
                if terminated:
                    break
                assert obs[R(PHASE_CELL)] != PHASE_GAME_OVER, "the game is over but the episode not"
                if info["phase"] == "PLAY":
                    assert info["lives"] == obs[R(VAR_LIVES)]
                    assert info["level"] == obs[R(VAR_LEVEL)]
                lives_seen.append(info["lives"])
            assert terminated
            # the step that ends the episode is the frame the game says so
            assert obs[R(PHASE_CELL)] == PHASE_GAME_OVER
            assert info["lives"] == 0 and info["phase"] == "DEMO"
            # the rewards add up to the score on screen and in the game's count
            assert total == info["score"] == bcd(obs, R(VAR_SCORE), 4) > 0
            # lives go down one at a time
            drops = np.diff(lives_seen)
            assert set(drops) <= {0, -1} and -1 in drops


def test_episodes_are_cut_at_max_episode_steps(rom_dir):
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram", frameskip=4, max_episode_steps=25, seed=2) as env:
        for _ in range(2):
            env.reset()
            flags = [env.step(mazerec.LEFT)[2:4] for _ in range(25)]
            assert flags[-1] == (False, True) and all(f == (False, False) for f in flags[:-1])


def test_the_level_follows_the_game_through_a_cleared_level(rom_dir):
    # The example's look-ahead player clears the first level.
    import importlib.util
    import os

    from conftest import SOURCE_DIR

    spec = importlib.util.spec_from_file_location("search_player",
                                                  os.path.join(SOURCE_DIR, "examples", "search_player.py"))
    search = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(search)
    rng = np.random.default_rng(0)
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram", frameskip=4, seed=0) as env:
        obs, info = env.reset()
        phases, previous = [], mazerec.LEFT
        for _ in range(6000):
            root = env.clone_state()
            best, best_value = previous, None
            for d in sorted(search.DIRECTIONS, key=lambda d: d != previous):
                value = search.look_ahead(env, d, 6, int(rng.choice(search.DIRECTIONS)))
                env.restore_state(root)
                if best_value is None or value > best_value:
                    best, best_value = d, value
            previous = best
            obs, reward, terminated, truncated, info = env.step(best)
            assert not terminated
            if not phases or phases[-1] != info["phase"]:
                phases.append(info["phase"])
            if info["level"] == 2 and info["phase"] == "PLAY":
                break
        assert info["level"] == 2 == obs[R(VAR_LEVEL)]
        # the level was won, then the next one began with its "READY!"
        assert phases[-3:] == ["WIN", "READY", "PLAY"]
        assert info["lives"] == obs[R(VAR_LIVES)]


def test_a_reset_until_ready_hands_over_the_first_ready_to_the_player(rom_dir):
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram", frameskip=1, seed=3) as env:
        _, play = env.reset(seed=3, options={"until": "play"})
        at_play = env.ram().copy()
        for stick, same in [(mazerec.NOOP, True), (mazerec.RIGHT, False)]:
            obs, info = env.reset(seed=3, options={"until": "ready"})
            assert info["phase"] == "READY" and info["frame"] < play["frame"] and info["score"] == 0
            while info["phase"] == "READY":
                obs, reward, terminated, truncated, info = env.step(stick)
                assert reward == 0 and not terminated
            # let go through it, the game is where a plain reset leaves it;
            # a stick held through it is one the game reads
            assert info["phase"] == "PLAY" and info["frame"] == play["frame"]
            assert np.array_equal(env.ram(), at_play) == same
        for options, error in [({"until": "later"}, ValueError), ({"untill": "ready"}, ValueError),
                               ({"until": 1}, ValueError), ("ready", TypeError)]:
            with pytest.raises(error, match="until|options"):
                env.reset(options=options)
    with mazerec.VectorEnv(2, rom_dir=rom_dir, obs_type="ram") as venv:
        _, infos = venv.reset(seed=3, options={"until": "ready"})
        assert list(infos["phase"]) == ["READY", "READY"]
