# Bad use of the environment: a clear Python exception each time, no crash,
# and the process can still make an environment afterwards.
import gc
import os

import pytest

import mazerec


def test_bad_arguments_and_calls_raise_clear_errors(rom_dir, tmp_path):
    # no ROM folder, a folder without the ROMs, bad settings: no machine is
    # left behind by any of them
    with pytest.raises(FileNotFoundError, match="no ROM folder"):
        mazerec.Env(rom_dir=str(tmp_path / "nowhere"))
    (tmp_path / "empty").mkdir()
    with pytest.raises(ValueError, match="cannot start pacman"):
        mazerec.Env(rom_dir=str(tmp_path / "empty"))
    for kwargs, error in [({"obs_type": "pixels"}, ValueError), ({"frameskip": 0}, ValueError),
                          ({"frameskip": 2.5}, TypeError), ({"repeat_action_probability": 1.5}, ValueError),
                          ({"max_episode_steps": 0}, ValueError), ({"seed": -1}, TypeError),
                          ({"game": "../pacman"}, ValueError)]:
        with pytest.raises(error):
            mazerec.Env(rom_dir=rom_dir, **kwargs)

    env = mazerec.Env(rom_dir=rom_dir, obs_type="ram", frameskip=8, seed=1)
    with pytest.raises(RuntimeError, match="one Env"):
        mazerec.Env(rom_dir=rom_dir)
    for kwargs in [{}, {"obs_type": "pixels"}]:
        try:
            mazerec.Env(rom_dir=rom_dir, **kwargs)
        except (RuntimeError, ValueError):
            pass
    gc.collect()  # the refused ones are gone; the first keeps its machine
    with pytest.raises(RuntimeError, match="reset"):
        env.step(0)
    assert env.reset()[1]["phase"] == "PLAY"
    for action, error in [(5, ValueError), (-1, ValueError), (1.0, TypeError), ("up", TypeError),
                          (True, TypeError), (None, TypeError)]:
        with pytest.raises(error, match="0-4"):
            env.step(action)
    with pytest.raises(ValueError, match="clone_state"):
        env.restore_state(b"not a state")
    while not env.step(mazerec.NOOP)[2]:
        pass
    with pytest.raises(RuntimeError, match="game over"):
        env.step(0)
    env.close()
    env.close()  # twice is fine
    with pytest.raises(RuntimeError, match="closed"):
        env.reset()

    # and the machine is free again
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram") as again:
        assert again.reset()[1]["phase"] == "PLAY"


def test_register_needs_gymnasium():
    try:
        import gymnasium  # noqa: F401
    except ImportError:
        with pytest.raises(ImportError, match="gymnasium"):
            mazerec.register()
    else:
        mazerec.register()
        import gymnasium

        assert "Mazerec/pacman-v0" in gymnasium.registry


def test_a_damaged_clone_is_refused_and_the_game_goes_on(rom_dir):
    if not mazerec.HAVE_STATES:
        pytest.skip("this build has no save states")
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram", seed=1) as env:
        env.reset()
        state = env.clone_state()
        before = env.step(mazerec.LEFT)
        env.restore_state(state)
        cut = state[: len(state) // 2]
        with pytest.raises(ValueError, match="refused"):
            env.restore_state(cut)
        after = env.step(mazerec.LEFT)
        assert (before[0] == after[0]).all() and before[1:4] == after[1:4]
