"""Several environments stepped together, one worker process each (the
machine is process-wide, so each Env needs a process of its own).

The workers write their observations into shared memory; a step sends each
worker one byte and gets back a few numbers, so the parent's work per
worker and step stays small."""

import multiprocessing as _mp
import struct
import traceback
from multiprocessing import shared_memory

import numpy as np

# A step's answer: reward, terminated, truncated, whether a final
# observation was written, lives, level, score, phase, frame, episode step
# (and the same five of the final info).
_ANSWER = struct.Struct("<d???xiiii16sqq")
_FINAL = struct.Struct("<iiii16sqq")
_PHASE_BYTES = 16


def _pack_info(info):
    return (info["lives"], info["level"], info["score"], 0, info["phase"].encode()[:_PHASE_BYTES],
            info["frame"], info["episode_step"])


def _unpack_info(lives, level, score, _pad, phase, frame, step):
    return {"lives": lives, "level": level, "score": score, "phase": phase.rstrip(b"\0").decode(),
            "frame": frame, "episode_step": step}


def _worker(conn, kwargs, shm_name, index, shape):
    import mazerec

    env = None
    shm = None
    try:
        env = mazerec.Env(**kwargs)
        # The parent owns the block and unlinks it (a spawned worker shares
        # the parent's resource tracker).
        shm = shared_memory.SharedMemory(name=shm_name)
        buffers = np.ndarray((2,) + tuple(shape), dtype=np.uint8, buffer=shm.buf,
                             offset=index * 2 * int(np.prod(shape)))
        conn.send(("ok", None))
    except BaseException as e:  # the parent raises it
        conn.send(("error", "%s: %s" % (type(e).__name__, e)))
        conn.close()
        if shm is not None:
            shm.close()
        return
    obs_out, final_out = buffers[0], buffers[1]
    try:
        while True:
            message = conn.recv_bytes()
            try:
                if len(message) == 1:  # a step
                    obs, reward, terminated, truncated, info = env.step(message[0])
                    final = b""
                    if terminated or truncated:
                        # The next episode starts at once; the last one's end
                        # goes along.
                        final_out[...] = obs
                        final = _FINAL.pack(*_pack_info(info))
                        obs, info = env.reset()
                    obs_out[...] = obs
                    conn.send_bytes(_ANSWER.pack(reward, terminated, truncated, bool(final), *_pack_info(info))
                                    + final)
                    continue
                command, arg = _loads(message)
                if command == "reset":
                    obs, info = env.reset(seed=arg)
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
                error = "%s: %s\n%s" % (type(e).__name__, e, traceback.format_exc())
                if len(message) == 1:
                    conn.send_bytes(b"E" + error.encode())
                else:
                    conn.send(("error", error))
    except (EOFError, KeyboardInterrupt):
        pass
    finally:
        del obs_out, final_out, buffers
        env.close()
        shm.close()
        conn.close()


def _loads(message):
    import pickle

    return pickle.loads(message)


class VectorEnv:
    """n environments, each in a worker process, stepped together.

    VectorEnv(n, **kwargs): kwargs are mazerec.Env's. step(actions) takes n
    actions and returns batched arrays (obs (n, ...), rewards (n,),
    terminated (n,), truncated (n,)) and a list of n info dicts. An
    environment whose episode ended is reset at once: its obs is the new
    episode's first, and its info holds "final_observation" and "final_info".
    reset(seed=s) seeds environment i with s + i.
    """

    def __init__(self, n, context="spawn", **kwargs):
        if isinstance(n, bool) or not isinstance(n, (int, np.integer)) or n < 1:
            raise ValueError("VectorEnv needs a number of environments >= 1")
        import mazerec

        self.num_envs = int(n)
        obs_type = kwargs.get("obs_type", "rgb")
        shape = {"rgb": mazerec.SCREEN_SHAPE, "indices": mazerec.SCREEN_SHAPE[:2]}.get(obs_type, (mazerec.RAM_SIZE,))
        self.single_action_space = mazerec._discrete(mazerec._core.ACTIONS)
        self.single_observation_space = mazerec._box(tuple(shape))
        self.observation_space = mazerec._box((self.num_envs,) + tuple(shape))
        self.action_space = mazerec._multi_discrete([mazerec._core.ACTIONS] * self.num_envs)
        self._shape = tuple(shape)
        self._conns = []
        self._procs = []
        self.closed = False
        self._shm = shared_memory.SharedMemory(create=True, size=self.num_envs * 2 * int(np.prod(shape)))
        self._buffers = np.ndarray((self.num_envs, 2) + self._shape, dtype=np.uint8, buffer=self._shm.buf)
        ctx = _mp.get_context(context)
        try:
            for i in range(self.num_envs):
                parent, child = ctx.Pipe()
                p = ctx.Process(target=_worker, args=(child, dict(kwargs), self._shm.name, i, self._shape),
                                daemon=True)
                p.start()
                child.close()
                self._conns.append(parent)
                self._procs.append(p)
            self._answers()
        except BaseException:
            self.close()
            raise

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

    def _send(self, command, arg):
        import pickle

        message = pickle.dumps((command, arg))
        for c in self._conns:
            c.send_bytes(message)

    def reset(self, seed=None, options=None):
        import pickle

        for i, c in enumerate(self._conns):
            c.send_bytes(pickle.dumps(("reset", None if seed is None else int(seed) + i)))
        infos = self._answers()
        return self._buffers[:, 0].copy(), infos

    def step(self, actions):
        actions = list(actions)
        if len(actions) != self.num_envs:
            raise ValueError("step needs %d actions, got %d" % (self.num_envs, len(actions)))
        codes = []
        for a in actions:
            if isinstance(a, (bool, np.bool_)) or not isinstance(a, (int, np.integer)):
                raise TypeError("an action is a whole number 0-4 (none, up, left, right, down), not %s"
                                % type(a).__name__)
            if not 0 <= int(a) <= 4:
                raise ValueError("an action is 0-4 (none, up, left, right, down), not %d" % int(a))
            codes.append(int(a))
        for c, a in zip(self._conns, codes):
            c.send_bytes(bytes((a,)))
        rewards = np.empty(self.num_envs, dtype=np.float64)
        terminated = np.empty(self.num_envs, dtype=bool)
        truncated = np.empty(self.num_envs, dtype=bool)
        infos, error = [], None
        for i, c in enumerate(self._conns):
            try:
                message = c.recv_bytes()
            except EOFError:
                message = b"Ethe process ended unexpectedly"
            if message[:1] == b"E":
                error = error or "mazerec worker %d: %s" % (i, message[1:].decode())
                infos.append(None)
                continue
            r, t, tr, has_final, *rest = _ANSWER.unpack_from(message)
            rewards[i], terminated[i], truncated[i] = r, t, tr
            info = _unpack_info(*rest)
            if has_final:
                info["final_observation"] = self._buffers[i, 1].copy()
                info["final_info"] = _unpack_info(*_FINAL.unpack_from(message, _ANSWER.size))
            infos.append(info)
        if error:
            raise RuntimeError(error)
        return self._buffers[:, 0].copy(), rewards, terminated, truncated, infos

    def call(self, name, *args):
        """Calls a method of every environment; their results as a list."""
        self._send("call", (name, args))
        return self._answers()

    def close(self):
        if self.closed:
            return
        self.closed = True
        for c in self._conns:
            try:
                c.send_bytes(__import__("pickle").dumps(("close", None)))
                c.recv()
            except (EOFError, OSError, BrokenPipeError):
                pass
            c.close()
        for p in self._procs:
            p.join(timeout=10)
            if p.is_alive():
                p.terminate()
                p.join(timeout=5)
        self._buffers = None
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
