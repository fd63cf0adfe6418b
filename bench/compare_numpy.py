#!/usr/bin/python3
"""Times numpy on grdcalc's relative humidity (its heaviest computation) over
the fields of bench_grdcalc (200 x 200 x 100), in the same run as the
project's benchmark, and prints the ratio.

    bench/compare_numpy.py [path/to/bench_grdcalc]

The formula is evaluated as grdcalc does: single precision, the power in
double. Needs Debian's python3-numpy.
"""
import json
import os
import subprocess
import sys
import time

import numpy as np

NR, NC, NL = 200, 200, 100
N = NR * NC * NL


def fields():
    i = np.arange(N, dtype=np.int64)
    level = (i // (NR * NC)).astype(np.float32)
    q = np.float32(12.0) - np.float32(0.1) * level + np.float32(0.001) * (i % 1013).astype(np.float32)
    t = np.float32(295.0) - np.float32(0.6) * level + np.float32(0.002) * (i % 997).astype(np.float32)
    p = np.float32(1000.0) - np.float32(9.0) * level + np.float32(0.01) * (i % 389).astype(np.float32)
    return q, t, p


def humidity(q, t, p):
    r = np.float32(273.16) / t
    e = (np.float32(6.11) * np.power(r.astype(np.float64), 5.31)
         * np.exp(np.float32(25.22) * (np.float32(1.0) - r))).astype(np.float32)
    w = np.float32(1000.0) * np.float32(0.62197) * e / (p - e)
    return np.float32(100.0) * q / w


def best_ms(f, runs=7):
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - start)
    return best * 1000


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "build", "bench", "bench_grdcalc")
    q, t, p = fields()
    numpy_ms = best_ms(lambda: humidity(q, t, p))
    out = subprocess.run([bench, "--benchmark_filter=BM_RelativeHumidity", "--benchmark_format=json",
                          "--benchmark_repetitions=5"], check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    ours_ms = min(b["real_time"] for b in runs)
    print(f"relative humidity, 200 x 200 x 100: grdcalc {ours_ms:.1f} ms, numpy {numpy_ms:.1f} ms, "
          f"numpy / grdcalc = {numpy_ms / ours_ms:.2f}")


if __name__ == "__main__":
    main()
