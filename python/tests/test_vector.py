# Several environments in worker processes, stepped together.
import numpy as np
import pytest

import mazerec


def test_each_worker_plays_as_a_lone_env_with_its_seed(rom_dir):
    actions = np.random.default_rng(8).integers(5, size=(1500, 2))
    kwargs = dict(rom_dir=rom_dir, obs_type="ram", frameskip=4, repeat_action_probability=0.25)
    with mazerec.VectorEnv(2, **kwargs) as venv:
        obs, infos = venv.reset(seed=40)
        assert obs.shape == (2, mazerec.RAM_SIZE) and list(infos["phase"]) == ["PLAY", "PLAY"]
        assert infos["_phase"].all() and infos["lives"].dtype == np.int64
        assert venv.action_space.sample().shape == (2,) and venv.observation_space.shape == obs.shape
        batches = [venv.step(a) for a in actions]
        with pytest.raises(ValueError, match="2 actions"):
            venv.step([0])
        for bad, error in [([0, 9], ValueError), ([0, 1.5], TypeError)]:
            with pytest.raises(error, match="0-4"):
                venv.step(bad)
        with pytest.raises(RuntimeError, match="clone_state"):
            venv.call("restore_state", b"not a state")
        # the workers go on after refused actions and calls
        assert venv.step([0, 0])[0].shape == (2, mazerec.RAM_SIZE)
        assert [len(r) for r in venv.call("ram")] == [mazerec.RAM_SIZE] * 2
    ends = 0
    for i in range(2):
        with mazerec.Env(seed=40 + i, **kwargs) as env:
            env.reset()
            for a, (obs, rewards, terminated, truncated, infos) in zip(actions[:, i], batches):
                o, r, t, tr, info = env.step(int(a))
                assert r == rewards[i] and t == terminated[i] and tr == truncated[i]
                assert all(infos["_" + k][i] for k in info)
                assert infos["_final_obs"][i] == t if "final_obs" in infos else not t
                if t:
                    # the worker started the next episode; the end is in the infos
                    ends += 1
                    final = infos["final_info"]
                    assert np.array_equal(infos["final_obs"][i], o)
                    assert {k: final[k][i] for k in info} == info and final["_score"][i]
                    assert infos["_final_info"][i]
                    o, info = env.reset()
                    assert info == {k: infos[k][i] for k in info}
                else:
                    assert info == {k: infos[k][i] for k in info}
                    if "final_obs" in infos:
                        assert infos["final_obs"][i] is None and not infos["final_info"]["_score"][i]
                assert np.array_equal(o, obs[i])
    assert ends > 0
    mode = venv.metadata["autoreset_mode"]
    assert getattr(mode, "value", mode) == "SameStep"


def test_a_worker_that_cannot_start_is_an_error(tmp_path):
    with pytest.raises(RuntimeError, match="no ROM folder"):
        mazerec.VectorEnv(2, rom_dir=str(tmp_path / "nowhere"))


def test_workers_that_sleep_at_once_step_as_the_polling_ones(rom_dir):
    actions = np.random.default_rng(9).integers(5, size=(300, 2))
    runs = []
    for spin_us in (0, 50):
        with mazerec.VectorEnv(2, spin_us=spin_us, rom_dir=rom_dir, obs_type="ram") as venv:
            venv.reset(seed=5)
            runs.append([venv.step(a)[:4] for a in actions])
    for a, b in zip(*runs):
        assert all(np.array_equal(x, y) for x, y in zip(a, b))
    for bad in (-1, "50", True):
        with pytest.raises(ValueError, match="spin_us"):
            mazerec.VectorEnv(1, spin_us=bad, rom_dir=rom_dir)
