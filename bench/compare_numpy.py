#!/usr/bin/python3
"""Times numpy on grdcalc's relative humidity (its heaviest computation) over
the fields of bench_grdcalc (200 x 200 x 100), in the same run as the
project's benchmark, and prints the ratio.

    bench/compare_numpy.py [path/to/bench_grdcalc]

The formula is evaluated as grdcalc does: single precision, the power in
double. Needs Debian's python3-numpy (scripts/setup --bench).
"""
from peer_bench import best_ms, need_modules, program_argument, run_benchmark

need_modules("compare_numpy", "numpy")
import numpy as np  # noqa: E402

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


def main():
    bench = program_argument("bench_grdcalc")
    q, t, p = fields()
    numpy_ms = best_ms(lambda: humidity(q, t, p))
    ours_ms = min(run_benchmark("compare_numpy", bench, "BM_RelativeHumidity",
                                repetitions=5)["BM_RelativeHumidity"])
    print(f"relative humidity, 200 x 200 x 100: grdcalc {ours_ms:.1f} ms, numpy {numpy_ms:.1f} ms, "
          f"numpy / grdcalc = {numpy_ms / ours_ms:.2f}")


if __name__ == "__main__":
    main()
