"""Several environments stepped together, one worker process each (the
machine is process-wide, so each Env needs a process of its own).

A step costs the parent little per worker: the observations and the step's
results (reward, flags, info) are written by the workers into shared
memory, and the step itself is one byte each way through a pipe (the
action, then "done" or "failed"), each reader polling its pipe for a moment
before it sleeps (spin_us). Other commands (reset, call, close) and errors
go through a second pipe, pickled."""

import multiprocessing as _mp
import os
import select
import time
import traceback
from multiprocessing import shared_memory

import numpy as np

PHASES = ("TEST", "DEMO", "START", "READY", "PLAY", "DIE", "WIN", "???")
_PHASE_INDEX = {p: i for i, p in enumerate(PHASES)}
_PHASE_NAMES = np.array(PHASES, dtype=object)
_COMMAND = 0xFF  # on the step pipe: a pickled command waits on the other pipe
_DONE, _FAILED = b"\x00", b"\x01"

_INT_INFOS = ("lives", "level", "score", "frame", "episode_step")
_INFO_FIELDS = [("lives", "<i4"), ("level", "<i4"), ("score", "<i4"), ("phase", "u1"), ("frame", "<i8"),
                ("episode_step", "<i8")]
# One worker's results of a step: its info, and the info of an episode that
# ended in it (has_final).
RESULT = np.dtype([("reward", "<f8"), ("terminated", "?"), ("truncated", "?"), ("has_final", "?")]
                  + _INFO_FIELDS + [("final_" + n, t) for n, t in _INFO_FIELDS])


try:  # optional: with gymnasium, VectorEnv is one of its vector environments
    import gymnasium.vector as _gym_vector
except ImportError:  # pragma: no cover - not installed here
    _gym_vector = None
_BASES = (_gym_vector.VectorEnv,) if _gym_vector is not None and hasattr(_gym_vector, "VectorEnv") else ()


def _read_byte(fd, spin_ns):
    """One byte from a non-blocking pipe (b"" at its end): polled for
    spin_ns nanoseconds, then waited for. A step's answer (and, in a tight
    loop, the next action) usually comes within tens of microseconds, and
    waking a process that sleeps in a pipe costs more than a step."""
    end = time.perf_counter_ns() + spin_ns
    while True:
        try:
            return os.read(fd, 1)
        except BlockingIOError:
            if time.perf_counter_ns() > end:
                select.select([fd], [], [])
            else:
                os.sched_yield()  # a process this one waits for may want the core


def _same_step():
    """Gymnasium's name for autoreset in the step that ends an episode."""
    mode = getattr(_gym_vector, "AutoresetMode", None)
    return mode.SAME_STEP if mode is not None else "SameStep"


def _put_info(record, info, prefix=""):
    record[prefix + "lives"] = info["lives"]
    record[prefix + "level"] = info["level"]
    record[prefix + "score"] = info["score"]
    record[prefix + "phase"] = _PHASE_INDEX.get(info["phase"], len(PHASES) - 1)
    record[prefix + "frame"] = info["frame"]
    record[prefix + "episode_step"] = info["episode_step"]


def _blocks(shm, n, shape):
    """The observation slots (n, 2, *shape) and the results (n,) in one block."""
    obs_bytes = n * 2 * int(np.prod(shape))
    obs = np.ndarray((n, 2) + tuple(shape), dtype=np.uint8, buffer=shm.buf)
    results = np.ndarray((n,), dtype=RESULT, buffer=shm.buf, offset=obs_bytes)
    return obs, results


def _block_size(n, shape):
    return n * 2 * int(np.prod(shape)) + n * RESULT.itemsize


def _worker(conn, act, done, kwargs, shm_name, index, n, shape, spin_ns):
    import mazerec

    env = None
    shm = None
    try:
        env = mazerec.Env(**kwargs)
        # The parent owns the block and unlinks it (a spawned worker shares
        # the parent's resource tracker).
        shm = shared_memory.SharedMemory(name=shm_name)
        all_obs, all_results = _blocks(shm, n, shape)
        conn.send(("ok", None))
    except BaseException as e:  # the parent raises it
        conn.send(("error", "%s: %s" % (type(e).__name__, e)))
        conn.close()
        if shm is not None:
            shm.close()
        return
    obs_out, final_out, result = all_obs[index, 0], all_obs[index, 1], all_results[index:index + 1]
    act_fd, done_fd = act.fileno(), done.fileno()
    os.set_blocking(act_fd, False)
    try:
        while True:
            byte = _read_byte(act_fd, spin_ns)
            if not byte:
                break  # the parent is gone
            if byte[0] != _COMMAND:
                try:
                    obs, reward, terminated, truncated, info = env.step(byte[0])
                    result["reward"], result["terminated"], result["truncated"] = reward, terminated, truncated
                    result["has_final"] = terminated or truncated
                    if terminated or truncated:
                        # The next episode starts at once; the last one's end
                        # goes along.
                        final_out[...] = obs
                        _put_info(result, info, "final_")
                        obs, info = env.reset()
                    obs_out[...] = obs
                    _put_info(result, info)
                    os.write(done_fd, _DONE)
                except Exception as e:
                    os.write(done_fd, _FAILED)
                    conn.send("%s: %s" % (type(e).__name__, e))
                continue
            command, arg = conn.recv()
            try:
                if command == "reset":
                    obs, info = env.reset(seed=arg[0], options=arg[1])
                    obs_out[...] = obs
                    conn.send(("ok", info))
                elif command == "call":
                    name, args = arg
                    conn.send(("ok", getattr(env, name)(*args)))
                elif command == "close":
                    conn.send(("ok", None))
                    break
                else:
                    conn.send(("error", "unknown command %r" % (command,)))
            except Exception as e:
                conn.send(("error", "%s: %s\n%s" % (type(e).__name__, e, traceback.format_exc())))
    except (EOFError, OSError, KeyboardInterrupt):
        pass
    finally:
        del obs_out, final_out, result, all_obs, all_results
        env.close()
        shm.close()
        conn.close()


class VectorEnv(*_BASES):
    """n environments, each in a worker process, stepped together, with the
    conventions of Gymnasium's vector environments (and one of them when the
    gymnasium package can be imported).

    VectorEnv(n, **kwargs): kwargs are mazerec.Env's. step(actions) takes n
    actions and returns batched arrays: obs (n, ...), rewards (n,),
    terminated (n,), truncated (n,), and infos as one dict of arrays, each
    key with a boolean mask "_key" of the environments that have it:
    infos["score"][i] is environment i's score ("lives", "level", "score",
    "frame", "episode_step" int64, "phase" strings; every environment has
    them). reset() returns the observations and infos the same way.

    Autoreset in the same step (metadata["autoreset_mode"], Gymnasium's
    SAME_STEP): an environment whose episode ended in a step is reset at
    once, so its obs is the new episode's first; the end goes along in
    infos["final_obs"] (an object array, the last observation where
    infos["_final_obs"] is true, None elsewhere) and infos["final_info"]
    (a dict of arrays of the ended episodes' last infos, masks
    "_final_info"). Its reward, terminated and truncated are those of the
    step that ended the episode. reset(seed=s) seeds environment i with
    s + i.

    spin_us: how long a worker waiting for its next action, and the parent
    waiting for the workers' answers, poll before they sleep (0: never).
    Polling saves the wake-up of a sleeping process at every step (two to
    three times the steps a second here) at the price of up to spin_us of
    CPU time a step in each worker when the caller takes longer than that
    between steps.
    """

    def __init__(self, n, context="spawn", spin_us=50, **kwargs):
        if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or n < 1:
            raise ValueError("VectorEnv needs a number of environments >= 1")
        if isinstance(spin_us, bool) or not isinstance(spin_us, (int, float, np.integer)) or not 0 <= spin_us <= 1e6:
            raise ValueError("spin_us is a time in microseconds from 0 to 1000000")
        self._spin_ns = int(spin_us * 1000)
        import mazerec

        self.num_envs = int(n)
        obs_type = kwargs.get("obs_type", "rgb")
        shape = {"rgb": mazerec.SCREEN_SHAPE, "indices": mazerec.SCREEN_SHAPE[:2]}.get(obs_type, (mazerec.RAM_SIZE,))
        self.single_action_space = mazerec._discrete(mazerec._core.ACTIONS)
        self.single_observation_space = mazerec._box(tuple(shape))
        self.observation_space = mazerec._box((self.num_envs,) + tuple(shape))
        self.action_space = mazerec._multi_discrete([mazerec._core.ACTIONS] * self.num_envs)
        self._shape = tuple(shape)
        self._conns, self._act, self._done, self._procs = [], [], [], []
        self.closed = False
        self.metadata = {"autoreset_mode": _same_step()}
        self._shm = shared_memory.SharedMemory(create=True, size=_block_size(self.num_envs, self._shape))
        self._obs, self._results = _blocks(self._shm, self.num_envs, self._shape)
        ctx = _mp.get_context(context)
        try:
            for i in range(self.num_envs):
                conn, child_conn = ctx.Pipe()
                act_r, act_w = ctx.Pipe(duplex=False)
                done_r, done_w = ctx.Pipe(duplex=False)
                p = ctx.Process(target=_worker, args=(child_conn, act_r, done_w, dict(kwargs), self._shm.name, i,
                                                      self.num_envs, self._shape, self._spin_ns), daemon=True)
                p.start()
                for c in (child_conn, act_r, done_w):
                    c.close()
                self._conns.append(conn)
                self._act.append(act_w)
                self._done.append(done_r)
                self._procs.append(p)
            self._answers()
        except BaseException:
            self.close()
            raise
        self._act_fds = [c.fileno() for c in self._act]
        self._done_fds = [c.fileno() for c in self._done]
        for fd in self._done_fds:
            os.set_blocking(fd, False)

    def _answers(self):
        """Every worker's answer (all are read, so none is left in a pipe),
        or the first worker's error."""
        answers, error = [], None
        for i, conn in enumerate(self._conns):
            try:
                status, value = conn.recv()
            except EOFError:
                status, value = "error", "the process ended unexpectedly"
            if status != "ok" and error is None:
                error = "mazerec worker %d: %s" % (i, value)
            answers.append(value)
        if error:
            raise RuntimeError(error)
        return answers

    def _command(self, messages):
        for act, conn, message in zip(self._act, self._conns, messages):
            os.write(act.fileno(), bytes((_COMMAND,)))
            conn.send(message)
        return self._answers()

    def reset(self, seed=None, options=None):
        infos = self._command([("reset", (None if seed is None else int(seed) + i, options))
                               for i in range(self.num_envs)])
        for i, info in enumerate(infos):
            _put_info(self._results[i:i + 1], info)
        return self._obs[:, 0].copy(), self._infos(self._results, "")

    def step(self, actions):
        if len(actions) != self.num_envs:
            raise ValueError("step needs %d actions, got %d" % (self.num_envs, len(actions)))
        codes = bytearray(self.num_envs)
        for i, a in enumerate(actions):
            if isinstance(a, (bool, np.bool_)) or not isinstance(a, (int, np.integer)):
                raise TypeError("an action is a whole number 0-4 (none, up, left, right, down), not %s"
                                % type(a).__name__)
            if not 0 <= a <= 4:
                raise ValueError("an action is 0-4 (none, up, left, right, down), not %d" % int(a))
            codes[i] = a
        for fd, code in zip(self._act_fds, codes):
            os.write(fd, bytes((code,)))
        error = None
        for i, fd in enumerate(self._done_fds):
            answer = _read_byte(fd, self._spin_ns)
            if answer != _DONE:
                text = self._conns[i].recv() if answer == _FAILED else "the process ended unexpectedly"
                error = error or "mazerec worker %d: %s" % (i, text)
        if error:
            raise RuntimeError(error)
        results = self._results
        infos = self._infos(results, "")
        ended = results["has_final"].copy()
        if ended.any():
            final_obs = np.full(self.num_envs, None, dtype=object)
            for i in np.flatnonzero(ended):
                final_obs[i] = self._obs[i, 1].copy()
            infos["final_obs"], infos["_final_obs"] = final_obs, ended
            infos["final_info"], infos["_final_info"] = self._infos(results, "final_", ended), ended
        return (self._obs[:, 0].copy(), results["reward"].copy(), results["terminated"].copy(),
                results["truncated"].copy(), infos)

    def _infos(self, results, prefix, mask=None):
        """The infos in the results' fields `prefix`+name as a dict of arrays
        with their masks (everyone's, or `mask`)."""
        everyone = mask is None
        mask = np.ones(self.num_envs, dtype=bool) if everyone else mask
        infos = {}
        for name in _INT_INFOS:
            values = results[prefix + name].astype(np.int64)
            if not everyone:
                values[~mask] = 0
            infos[name] = values
            infos["_" + name] = mask.copy()
        phases = _PHASE_NAMES[results[prefix + "phase"]]
        if not everyone:
            phases[~mask] = None
        infos["phase"], infos["_phase"] = phases, mask.copy()
        return infos

    def call(self, name, *args):
        """Calls a method of every environment; their results as a list."""
        return self._command([("call", (name, args))] * self.num_envs)

    def close(self):
        if self.closed:
            return
        self.closed = True
        for act, conn in zip(self._act, self._conns):
            try:
                os.write(act.fileno(), bytes((_COMMAND,)))
                conn.send(("close", None))
                conn.recv()
            except (EOFError, OSError, BrokenPipeError):
                pass
        for c in self._conns + self._act + self._done:
            c.close()
        for p in self._procs:
            p.join(timeout=10)
            if p.is_alive():
                p.terminate()
                p.join(timeout=5)
        self._obs = self._results = None
        try:
            self._shm.close()
            self._shm.unlink()
        except (FileNotFoundError, OSError):
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass
