"""Timing and peak memory of child processes.

A step is one command line with optional stdin/stdout files; a run is a list
of steps run one after the other (a tool, then `sync` of its output). The
wall time covers the whole list; the peak memory is the largest max RSS of
any step, as /usr/bin/time reports it. A child's max RSS includes the
resident size of the process that forked it, so a small C program starts the
commands rather than this (much larger) Python process.
"""

import shlex
import subprocess
import tempfile
import time
from dataclasses import dataclass, field


@dataclass
class Step:
    argv: list
    stdin: str | None = None
    stdout: str | None = None

    def text(self) -> str:
        line = shlex.join(self.argv)
        if self.stdin:
            line += " < " + shlex.quote(self.stdin)
        if self.stdout:
            line += " > " + shlex.quote(self.stdout)
        return line


@dataclass
class Result:
    seconds: float = float("inf")
    max_rss_kib: int = 0
    samples: list = field(default_factory=list)


class StepFailed(RuntimeError):
    pass


def describe(steps: list) -> str:
    return " && ".join(step.text() for step in steps)


def _run_step(step: Step, env: dict, log) -> int:
    stdin = open(step.stdin, "rb") if step.stdin else subprocess.DEVNULL
    stdout = open(step.stdout, "wb") if step.stdout else subprocess.DEVNULL
    with tempfile.NamedTemporaryFile("r", prefix="rss.") as rss, tempfile.TemporaryFile() as errors:
        try:
            status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", rss.name, *step.argv], stdin=stdin,
                                     stdout=stdout, stderr=errors, env=env)
        finally:
            for handle in (stdin, stdout):
                if handle is not subprocess.DEVNULL:
                    handle.close()
        errors.seek(0)
        text = errors.read()
        if log:
            log.write(text)
        if status != 0:
            last = text.decode(errors="replace").strip().splitlines()[-1:] or [""]
            raise StepFailed(f"exit status {status}: {step.text()}: {last[0]}")
        return int(rss.read().split()[-1])  # KiB


def run_once(steps: list, env: dict, log) -> tuple:
    """Runs the steps in order; returns (seconds, max RSS in KiB)."""
    peak = 0
    start = time.perf_counter()
    for step in steps:
        peak = max(peak, _run_step(step, env, log))
    return time.perf_counter() - start, peak


def warm(paths: list) -> None:
    """Reads the files once so both sides start with them in the page cache."""
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.read(1 << 20):
                pass


def best_of(reps: int, steps: list, env: dict, log, prepare=None, inputs=()) -> Result:
    """Fastest of `reps` runs; `prepare` (untimed) runs before each one."""
    result = Result()
    for _ in range(reps):
        if prepare:
            prepare()
        warm(list(inputs))
        seconds, rss = run_once(steps, env, log)
        result.samples.append(seconds)
        result.seconds = min(result.seconds, seconds)
        result.max_rss_kib = max(result.max_rss_kib, rss)
    return result
