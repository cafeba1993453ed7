# The example players run and play as they should: the search beats chance,
# and a tape the program recorded replays through step() as the stick it was
# recorded from.
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import mazerec
from conftest import PROGRAM, SOURCE_DIR, stick_presses

EXAMPLES = os.path.join(SOURCE_DIR, "examples")


def play(example, *args):
    out = subprocess.run([sys.executable, os.path.join(EXAMPLES, example), *args], capture_output=True, text=True,
                         timeout=300, env=dict(os.environ), check=True).stdout
    return [int(s) for s in re.findall(r"^episode \d+: score (\d+)", out, re.M)]


def test_the_search_player_beats_the_random_player(rom_dir):
    chance = play("random_player.py", "--rom-dir", rom_dir, "--episodes", "3")
    search = play("search_player.py", "--rom-dir", rom_dir, "--episodes", "1", "--max-steps", "600")
    assert len(chance) == 3 and len(search) == 1
    assert search[0] > 2 * max(chance)


def test_a_recorded_tape_replays_the_game_it_was_recorded_from(rom_dir, tmp_path):
    if not PROGRAM or not os.path.exists(PROGRAM):
        pytest.skip("the program is not built")
    presses = stick_presses(open(os.path.join(SOURCE_DIR, "demo", "demo-keys.txt")).read())
    # The game of the script's stick from the first "READY!" on, through
    # step(), with a stick held through that "READY!" (the tape carries it:
    # the deck plays it back then).
    with mazerec.Env(rom_dir=rom_dir, obs_type="ram", frameskip=1) as env:
        start = env.reset()[1]["frame"]
        _, info = env.reset(options={"until": "ready"})
        ready = info["frame"]
        assert info["phase"] == "READY" and ready < start
        actions = {}
        for f, a, h in presses:
            for k in range(max(f, ready), f + h):
                actions[k] = a
        for k in range(ready, start):
            actions[k] = mazerec.RIGHT
        total, terminated = 0.0, False
        while not terminated:
            _, r, terminated, _, info = env.step(actions.get(info["frame"], 0))
            total += r
    # The program records the same game on tape (R in the attract mode).
    work = tmp_path / "run"
    shutil.copytree(rom_dir, work / "pacman", ignore=shutil.ignore_patterns("*.hi", "*.cfg"))
    keys = ["0 ENTER", "0 ENTER", "250 R", "%d 3 %d" % (mazerec.COIN_FRAME, mazerec.PRESS_FRAMES),
            "%d 1 %d" % (mazerec.START_FRAME, mazerec.PRESS_FRAMES)]
    keys += ["%d %s 1" % (f, mazerec.ACTION_NAMES[a]) for f, a in sorted(actions.items())]
    (work / "keys.txt").write_text("\n".join(keys) + "\n")
    subprocess.run([PROGRAM, "pacman", "-headless", "-nothrottle", "-frames", str(info["frame"] + 600), "-keys",
                    "keys.txt"], cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True,
                   timeout=120)
    assert (work / "pacman.T01").exists()
    replayed = play("tape_player.py", "--rom-dir", rom_dir, "--tapes", str(work), "--episodes", "2")
    assert replayed == [total, total] and total > 0
