"""Mazerec's Pac-Man board as an environment to train players on.

    import mazerec
    env = mazerec.Env(rom_dir="build/demo/pacman", obs_type="ram", seed=1)
    obs, info = env.reset()
    obs, reward, terminated, truncated, info = env.step(mazerec.LEFT)

The interface is Gymnasium's (reset/step/render/close, action_space and
observation_space); when the gymnasium package can be imported, the spaces
are Gymnasium's, Env is a gymnasium.Env, and register() makes
"Mazerec/pacman-v0" known to gymnasium.make.

The machine is process-wide: one Env lives in a process at a time.
VectorEnv runs several, each in a worker process of its own.
"""

import os

import numpy as np

from . import _core
from ._spaces import Box, Discrete, MultiDiscrete
from .vector import VectorEnv

try:  # optional
    import gymnasium as _gym
except ImportError:  # pragma: no cover - not installed here
    _gym = None

__all__ = ["Env", "VectorEnv", "register", "NOOP", "UP", "LEFT", "RIGHT", "DOWN", "ACTION_NAMES",
           "RAM_SIZE", "SCREEN_SHAPE", "COIN_FRAME", "START_FRAME", "PRESS_FRAMES", "ram_address"]

NOOP, UP, LEFT, RIGHT, DOWN = range(5)
ACTION_NAMES = tuple(_core.ACTION_NAMES)
RAM_SIZE = _core.RAM_SIZE
SCREEN_SHAPE = tuple(_core.SCREEN_SHAPE)
COIN_FRAME = _core.COIN_FRAME
START_FRAME = _core.START_FRAME
PRESS_FRAMES = _core.PRESS_FRAMES
HAVE_STATES = _core.HAVE_STATES

# The RAM observation is work RAM 0x4c00-0x4fff, then video and colour RAM
# 0x4000-0x47ff.
_RAM_PARTS = ((0x4C00, 0x400), (0x4000, 0x800))


def ram_address(address):
    """Index in the RAM observation of a Z80 address (0x4000-0x47ff, 0x4c00-0x4fff)."""
    offset = 0
    for start, size in _RAM_PARTS:
        if start <= address < start + size:
            return offset + address - start
        offset += size
    raise ValueError("0x%04x is not in the RAM observation" % address)


def _spaces_module():
    return _gym.spaces if _gym is not None else None


def _discrete(n):
    s = _spaces_module()
    return s.Discrete(n) if s else Discrete(n)


def _box(shape):
    s = _spaces_module()
    if s:
        return s.Box(low=0, high=255, shape=shape, dtype=np.uint8)
    return Box(0, 255, shape, np.uint8)


def _multi_discrete(nvec):
    s = _spaces_module()
    return s.MultiDiscrete(nvec) if s else MultiDiscrete(nvec)


_BASES = (_core.Env,) + ((_gym.Env,) if _gym is not None else ())


class Env(*_BASES):
    """The board running one game, stepped by joystick actions.

    game: the game's short name ("pacman").
    rom_dir: the folder with the game's ROM files; default $MAZEREC_ROM_DIR,
        else ./<game> (where the program looks).
    frameskip: frames per step, the action held through them.
    repeat_action_probability: at each frame the previous frame's action is
        kept with this probability (sticky actions).
    obs_type: "rgb" (288, 224, 3) uint8 picture, "indices" (288, 224) pens,
        "ram" the RAM (see ram_address).
    max_episode_steps: steps after which an episode is truncated (None: never).
    seed: the seed of the first reset that is given none.
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 60}
    render_mode = "rgb_array"
    spec = None
    reward_range = (0.0, float("inf"))

    def __init__(self, game="pacman", rom_dir=None, frameskip=4, repeat_action_probability=0.0, obs_type="rgb",
                 max_episode_steps=None, seed=None, render_mode="rgb_array"):
        if rom_dir is None:
            rom_dir = os.environ.get("MAZEREC_ROM_DIR") or game
        if isinstance(frameskip, bool) or not isinstance(frameskip, (int, np.integer)):
            raise TypeError("frameskip must be a whole number of frames")
        if seed is not None and (isinstance(seed, bool) or not isinstance(seed, (int, np.integer)) or seed < 0):
            raise TypeError("seed must be a whole number >= 0 or None")
        if render_mode not in (None, "rgb_array"):
            raise ValueError('render_mode must be "rgb_array"')
        _core.Env.__init__(self, str(game), os.fspath(rom_dir), int(frameskip), float(repeat_action_probability),
                           str(obs_type), None if max_episode_steps is None else int(max_episode_steps),
                           None if seed is None else int(seed))
        # Only an environment whose machine was built may be closed by
        # __del__ (a failed one has no native object to close).
        self._built = True
        self.game = game
        self.action_space = _discrete(_core.ACTIONS)
        if obs_type == "rgb":
            shape = SCREEN_SHAPE
        elif obs_type == "indices":
            shape = SCREEN_SHAPE[:2]
        else:
            shape = (RAM_SIZE,)
        self.observation_space = _box(shape)

    def reset(self, *, seed=None, options=None):
        if seed is not None:
            if isinstance(seed, bool) or not isinstance(seed, (int, np.integer)) or seed < 0:
                raise TypeError("seed must be a whole number >= 0 or None")
            seed = int(seed)
            self.action_space.seed(seed)
        return _core.Env.reset(self, seed, options)

    def get_action_meanings(self):
        return list(ACTION_NAMES)

    @property
    def unwrapped(self):
        return self

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        if self.__dict__.get("_built"):
            try:
                self.close()
            except Exception:
                pass

    def __repr__(self):
        return "<mazerec.Env %s obs_type=%s frameskip=%d>" % (self.game, self.obs_type, self.frameskip)


def register():
    """Registers "Mazerec/pacman-v0" with gymnasium (which must be importable)."""
    if _gym is None:
        raise ImportError("mazerec.register() needs the gymnasium package")
    if "Mazerec/pacman-v0" not in _gym.registry:
        _gym.register(id="Mazerec/pacman-v0", entry_point="mazerec:Env", kwargs={"game": "pacman"})
