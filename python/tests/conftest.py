# What the tests of the Python module share: where the ROM set and the
# program are, a runner for code in a process of its own (one machine per
# process), and readers of the demo's key script and of our PCX pictures.
import os
import subprocess
import sys

import pytest

ROM_DIR = os.environ.get("MAZEREC_ROM_DIR", "")
PROGRAM = os.environ.get("MAZEREC_BIN", "")
SOURCE_DIR = os.environ.get("MAZEREC_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))

# The demo program's own variables (white-box checks).
VAR_LEVEL = 0x4C0A
VAR_LIVES = 0x4C0B
VAR_SCORE = 0x4C0C  # 4 bytes BCD, lowest first
PHASE_CELL = 0x4252
PHASE_GAME_OVER = 0x4D

STICK = {"UP": 1, "LEFT": 2, "RIGHT": 3, "DOWN": 4}


@pytest.fixture
def rom_dir():
    if not ROM_DIR or not os.path.isfile(os.path.join(ROM_DIR, "pacman.6e")):
        pytest.skip("the demo game's ROM set is not built")
    return ROM_DIR


def run_python(code, *args, timeout=300):
    """Starts `code` in a new interpreter; returns the Popen (stdout piped)."""
    return subprocess.Popen([sys.executable, "-c", code, *map(str, args)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=dict(os.environ))


def finish(proc, timeout=300):
    out, err = proc.communicate(timeout=timeout)
    assert proc.returncode == 0, err
    return out


def bcd(ram, index, size):
    value = 0
    for b in reversed(ram[index:index + size]):
        value = value * 100 + (b >> 4) * 10 + (b & 15)
    return value


def stick_presses(script_text):
    """The joystick presses of a key script: (frame, action, hold)."""
    out = []
    for line in script_text.splitlines():
        words = line.split()
        if not words or words[0].startswith("#") or words[1].upper() not in STICK:
            continue
        out.append((int(words[0]), STICK[words[1].upper()], int(words[2]) if len(words) > 2 else 1))
    return out


def read_pcx(path):
    """Pens of an 8-bit run-length PCX picture, as rows."""
    import numpy as np

    data = open(path, "rb").read()
    xmin, ymin, xmax, ymax = (int.from_bytes(data[i:i + 2], "little") for i in (4, 6, 8, 10))
    per_line = int.from_bytes(data[66:68], "little")
    width, height = xmax - xmin + 1, ymax - ymin + 1
    body, out, i = data[128:], bytearray(), 0
    while len(out) < per_line * height:
        c = body[i]
        i += 1
        if c & 0xC0 == 0xC0:
            out += bytes([body[i]]) * (c & 0x3F)
            i += 1
        else:
            out.append(c)
    return np.frombuffer(bytes(out[:per_line * height]), dtype=np.uint8).reshape(height, per_line)[:, :width]
