#!/usr/bin/python3
"""Times the importer's GrADS grid read against numpy doing the same work on
the same 200 x 200 x 100 grid, in the same run, and prints the ratio: read
the big-endian floats, turn each level north-first with the row fastest
(the importer's order) and mark the UNDEF values missing.

    bench/compare_numpy_grads.py [path/to/bench_import_readers]

Installs Debian's python3-numpy when it is missing (as root).
"""
import json
import os
import subprocess
import sys
import tempfile
import time


def ensure_packages():
    try:
        import numpy  # noqa: F401
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "python3-numpy"], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


ensure_packages()

import numpy as np  # noqa: E402

NR, NC, NL = 200, 200, 100
N = NR * NC * NL
UNDEF = np.float32(-9.99e8)


def best(fn, repeats=15):
    times = []
    for _ in range(repeats):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return min(times)


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/bench_import_readers"
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "grid.dat")
        i = np.arange(N, dtype=np.int64)
        v = ((i % 1000).astype(np.float32) * np.float32(0.5) - np.float32(100.0))
        v[i % 97 == 0] = UNDEF
        v.astype(">f4").tofile(path)

        def numpy_read():
            a = np.fromfile(path, dtype=">f4", count=N).reshape(NL, NR, NC)
            out = np.ascontiguousarray(a[:, ::-1, :].transpose(0, 2, 1), dtype=np.float32)
            out[out == UNDEF] = np.float32(1.0e35)
            return out

        numpy_read()
        numpy_ms = best(numpy_read) * 1000

    # The best of ten repetitions, as numpy gets the best of fifteen runs.
    run = subprocess.run([bench, "--benchmark_filter=BM_Grads", "--benchmark_format=json",
                          "--benchmark_min_time=0.3", "--benchmark_repetitions=10"],
                         check=True, capture_output=True, text=True)
    ours = {}
    for b in json.loads(run.stdout)["benchmarks"]:
        if b.get("run_type") == "iteration":
            name = b["run_name"]
            ours[name] = min(ours.get(name, float("inf")), b["real_time"])
    grads_ms = ours["BM_GradsGrid"]
    print(f"GrADS grid read, 200 x 200 x 100: importer {grads_ms:.2f} ms, numpy {numpy_ms:.2f} ms, "
          f"numpy / importer = {numpy_ms / grads_ms:.2f}")
    print(f"(reading the bytes alone: {ours['BM_GradsBytesOnly']:.2f} ms)")


main()
