# When gymnasium can be imported, the spaces are its own, Env is one of its
# environments and register() makes the id known. gymnasium is not
# installed here: a stand-in package with the few names the module uses
# shows that path (VectorEnv is one of its vector environments too).
import os
import subprocess
import sys
import textwrap

STAND_IN = '''
registry = {}


def register(id, entry_point, kwargs=None):
    registry[id] = (entry_point, kwargs)


class Env:
    pass
'''

VECTOR = '''
import enum


class AutoresetMode(enum.Enum):
    NEXT_STEP = "NextStep"
    SAME_STEP = "SameStep"
    DISABLED = "Disabled"


class VectorEnv:
    pass
'''

SPACES = '''
class _Space:
    def __init__(self, *args, **kwargs):
        self.args, self.kwargs = args, kwargs

    def seed(self, seed=None):
        return [seed]


class Discrete(_Space):
    pass


class Box(_Space):
    pass


class MultiDiscrete(_Space):
    pass
'''

CHECK = r'''
import sys
import gymnasium
import mazerec

env = mazerec.Env(rom_dir=sys.argv[1], obs_type="ram", seed=1)
assert isinstance(env, gymnasium.Env)
assert isinstance(env.action_space, gymnasium.spaces.Discrete) and env.action_space.args == (5,)
assert isinstance(env.observation_space, gymnasium.spaces.Box)
assert env.observation_space.kwargs["shape"] == (mazerec.RAM_SIZE,)
obs, info = env.reset(seed=3)
assert info["phase"] == "PLAY" and env.step(mazerec.LEFT)[4]["frame"] == info["frame"] + 4
env.close()
mazerec.register()
mazerec.register()  # twice is fine
entry, kwargs = gymnasium.registry["Mazerec/pacman-v0"]
assert entry == "mazerec:Env" and kwargs == {"game": "pacman"}
with mazerec.VectorEnv(2, rom_dir=sys.argv[1], obs_type="ram") as venv:
    assert isinstance(venv, gymnasium.vector.VectorEnv)
    assert venv.metadata["autoreset_mode"] is gymnasium.vector.AutoresetMode.SAME_STEP
    assert isinstance(venv.single_action_space, gymnasium.spaces.Discrete)
    obs, infos = venv.reset(seed=1)
    assert obs.shape == (2, mazerec.RAM_SIZE) and list(infos["phase"]) == ["PLAY", "PLAY"]
print("ok")
'''


def test_with_gymnasium_the_env_is_a_gymnasium_env(rom_dir, tmp_path):
    package = tmp_path / "gymnasium"
    package.mkdir()
    (package / "__init__.py").write_text(STAND_IN + "\nfrom . import spaces, vector\n")
    (package / "vector.py").write_text(textwrap.dedent(VECTOR))
    (package / "spaces.py").write_text(textwrap.dedent(SPACES))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tmp_path), os.environ.get("PYTHONPATH", "")]))
    out = subprocess.run([sys.executable, "-c", CHECK, rom_dir], capture_output=True, text=True, env=env,
                         timeout=120)
    assert out.returncode == 0, out.stderr
    assert out.stdout.strip() == "ok"
