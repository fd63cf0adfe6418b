"""What the bench/compare_*.py scripts share: the peers' Python packages, a
display to draw on, running one of the project's benchmark programs and
reading its figures, and timing a peer in this process.

The peers' packages come from Debian (python3-numpy, python3-vtk9,
python3-scipy), installed by scripts/setup --bench; the scripts run with
/usr/bin/python3.
"""
import importlib
import json
import os
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_BUILD = os.path.normpath(os.path.join(HERE, "..", "build"))


def need_modules(script, *modules):
    """Imports the modules a script needs, or ends it with what to install."""
    for m in modules:
        try:
            importlib.import_module(m)
        except ImportError:
            sys.exit("%s: needs the Python module %s (run scripts/setup --bench as root, "
                     "then /usr/bin/python3 bench/%s.py)" % (script, m, script))


def bench_path(build, program):
    """The path of a benchmark program in a build folder."""
    return os.path.join(build, "bench", program)


def program_argument(program):
    """The benchmark program named by the script's one optional argument, else
    the default build's."""
    return sys.argv[1] if len(sys.argv) > 1 else bench_path(DEFAULT_BUILD, program)


class Display:
    """$DISPLAY when it opens, else a private Xvfb stopped by close() (or on
    leaving a with block)."""

    def __init__(self, script):
        self.proc = None
        if os.environ.get("DISPLAY") and subprocess.run(
                ["xdpyinfo"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return
        r, w = os.pipe()
        proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp"], pass_fds=(w,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(r, 16)
            if not chunk:
                break
            number += chunk
        os.close(r)
        if not number.strip():
            proc.kill()
            proc.wait()
            sys.exit("%s: no display, and Xvfb did not start" % script)
        self.proc = proc
        os.environ["DISPLAY"] = ":" + number.decode().strip()

    def close(self):
        if self.proc:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait()
            self.proc = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def run_benchmark(script, path, pattern, min_time=None, repetitions=None, env=None):
    """Runs a benchmark program on the benchmarks matching pattern; {name:
    [real time in ms, one a repetition]}, the name without "/real_time". The
    figures go through a file: the libraries may write on standard output."""
    args = [path, "--benchmark_filter=" + pattern]
    if min_time is not None:
        args.append("--benchmark_min_time=%g" % min_time)
    if repetitions is not None:
        args.append("--benchmark_repetitions=%d" % repetitions)
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        done = subprocess.run(args + ["--benchmark_out=" + out.name, "--benchmark_out_format=json"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        if done.returncode != 0:
            sys.exit("%s: %s failed: %s" % (script, os.path.basename(path),
                                            done.stderr.decode(errors="replace")[-400:]))
        with open(out.name) as f:
            data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        if b.get("error_occurred"):
            sys.exit("%s: %s %s: %s" % (script, os.path.basename(path), b["name"],
                                        b.get("error_message")))
        if b.get("run_type", "iteration") != "iteration":
            continue
        unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        times.setdefault(name, []).append(b["real_time"] * unit)
    return times


def best_ms(f, runs=7):
    """The fastest of runs calls of f, in milliseconds (after one call to warm up)."""
    f()
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best * 1000.0


def mean_ms(f, min_time):
    """Mean milliseconds of f over at least min_time seconds and two calls
    (after one call to warm up)."""
    f()
    n, start = 0, time.perf_counter()
    while True:
        f()
        n += 1
        elapsed = time.perf_counter() - start
        if elapsed >= min_time and n >= 2:
            return elapsed / n * 1000.0

