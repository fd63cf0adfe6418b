#!/usr/bin/python3
"""Times the importer's GrADS grid read against numpy doing the same work on
the same 200 x 200 x 100 grid, in the same run, and prints the ratio: read
the big-endian floats, turn each level north-first with the row fastest
(the importer's order) and mark the UNDEF values missing.

    bench/compare_numpy_grads.py [path/to/bench_import_readers]

Needs Debian's python3-numpy (scripts/setup --bench).
"""
import os
import tempfile

from peer_bench import best_ms, need_modules, program_argument, run_benchmark

need_modules("compare_numpy_grads", "numpy")
import numpy as np  # noqa: E402

NR, NC, NL = 200, 200, 100
N = NR * NC * NL
UNDEF = np.float32(-9.99e8)


def main():
    bench = program_argument("bench_import_readers")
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

        numpy_ms = best_ms(numpy_read, runs=15)

    # The best of ten repetitions, as numpy gets the best of fifteen runs.
    ours = {name: min(times) for name, times in run_benchmark(
        "compare_numpy_grads", bench, "BM_Grads", min_time=0.3, repetitions=10).items()}
    grads_ms = ours["BM_GradsGrid"]
    print(f"GrADS grid read, 200 x 200 x 100: importer {grads_ms:.2f} ms, numpy {numpy_ms:.2f} ms, "
          f"numpy / importer = {numpy_ms / grads_ms:.2f}")
    print(f"(reading the bytes alone: {ours['BM_GradsBytesOnly']:.2f} ms)")


main()
