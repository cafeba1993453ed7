"""Several environments stepped together, one worker process each (the
machine is process-wide, so each Env needs a process of its own)."""

import multiprocessing as _mp
import traceback

import numpy as np


def _worker(conn, kwargs):
    import mazerec

    env = None
    try:
        env = mazerec.Env(**kwargs)
        conn.send(("ok", None))
    except BaseException as e:  # the parent raises it
        conn.send(("error", "%s: %s" % (type(e).__name__, e)))
        conn.close()
        return
    try:
        while True:
            command, arg = conn.recv()
            try:
                if command == "reset":
                    conn.send(("ok", env.reset(seed=arg)))
                elif command == "step":
                    obs, reward, terminated, truncated, info = env.step(arg)
                    if terminated or truncated:
                        # The next episode starts at once; the last one's
                        # end goes along in the info.
                        final_obs, final_info = obs, info
                        obs, info = env.reset()
                        info = dict(info, final_observation=final_obs, final_info=final_info)
                    conn.send(("ok", (obs, reward, terminated, truncated, info)))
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
    except (EOFError, KeyboardInterrupt):
        pass
    finally:
        env.close()
        conn.close()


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
        ctx = _mp.get_context(context)
        self._conns = []
        self._procs = []
        self.closed = False
        try:
            for _ in range(self.num_envs):
                parent, child = ctx.Pipe()
                p = ctx.Process(target=_worker, args=(child, dict(kwargs)), daemon=True)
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

    def reset(self, seed=None, options=None):
        for i, c in enumerate(self._conns):
            c.send(("reset", None if seed is None else int(seed) + i))
        results = self._answers()
        return np.stack([r[0] for r in results]), [r[1] for r in results]

    def step(self, actions):
        actions = list(actions)
        if len(actions) != self.num_envs:
            raise ValueError("step needs %d actions, got %d" % (self.num_envs, len(actions)))
        for c, a in zip(self._conns, actions):
            c.send(("step", a))
        results = self._answers()
        obs = np.stack([r[0] for r in results])
        rewards = np.array([r[1] for r in results], dtype=np.float64)
        terminated = np.array([r[2] for r in results], dtype=bool)
        truncated = np.array([r[3] for r in results], dtype=bool)
        return obs, rewards, terminated, truncated, [r[4] for r in results]

    def call(self, name, *args):
        """Calls a method of every environment; their results as a list."""
        for c in self._conns:
            c.send(("call", (name, args)))
        return self._answers()

    def close(self):
        if self.closed:
            return
        self.closed = True
        for c in self._conns:
            try:
                c.send(("close", None))
                c.recv()
            except (EOFError, OSError, BrokenPipeError):
                pass
            c.close()
        for p in self._procs:
            p.join(timeout=10)
            if p.is_alive():
                p.terminate()
                p.join(timeout=5)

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
