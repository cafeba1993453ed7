# The environment and the program are one code path: the demo's scripted
# joystick played through step() ends on the picture a headless run of the
# program takes with the same keys.
import os
import shutil
import subprocess

import numpy as np
import pytest

import mazerec
from conftest import PROGRAM, SOURCE_DIR, read_pcx, stick_presses


def test_the_scripted_game_through_step_ends_on_the_programs_picture(rom_dir, tmp_path):
    if not PROGRAM or not os.path.exists(PROGRAM):
        pytest.skip("the program is not built")
    script = open(os.path.join(SOURCE_DIR, "demo", "demo-keys.txt")).read()
    presses = stick_presses(script)
    assert presses

    with mazerec.Env(rom_dir=rom_dir, frameskip=1, obs_type="indices") as env:
        obs, info = env.reset()
        start = info["frame"]  # the first frame of play
        # The script's stick from the start of play on, frame by frame.
        end = max(f + h for f, _, h in presses) + 2
        actions = np.zeros(end + 1, dtype=int)
        for f, a, h in presses:
            for k in range(max(f, start), f + h):
                assert actions[k] in (0, a), "the script holds one direction at a time"
                actions[k] = a
        # The program's keys: the session's coin and start, the same stick,
        # and a snapshot on the last frame.
        keys = ["0 ENTER", "0 ENTER", "%d 3 %d" % (mazerec.COIN_FRAME, mazerec.PRESS_FRAMES),
                "%d 1 %d" % (mazerec.START_FRAME, mazerec.PRESS_FRAMES)]
        keys += ["%d %s 1" % (f, mazerec.ACTION_NAMES[a]) for f, a in enumerate(actions) if a and f >= start]
        keys.append("%d F12" % end)
        keys = [k.replace("NOOP", "") for k in keys]

        total = 0.0
        for frame in range(start, end + 1):
            obs, reward, terminated, truncated, info = env.step(int(actions[frame]))
            total += reward
            assert not terminated
        assert info["frame"] == end + 1
        assert info["score"] > 0 and total == info["score"]

    work = tmp_path / "run"
    shutil.copytree(rom_dir, work / "pacman", ignore=shutil.ignore_patterns("*.hi", "*.cfg"))
    (work / "keys.txt").write_text("\n".join(keys) + "\n")
    subprocess.run([PROGRAM, "pacman", "-headless", "-nothrottle", "-frames", str(end + 5), "-keys", "keys.txt"],
                   cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True, timeout=120)
    picture = read_pcx(work / "snap0000.pcx")
    assert picture.shape == obs.shape
    assert np.array_equal(picture, obs), "%d pixels differ" % np.count_nonzero(picture != obs)
