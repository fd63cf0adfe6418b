#!/usr/bin/python3
"""Times the importer's resampling passes against numpy and scipy doing the
same work on the same 200 x 200 x 100 grid, in the same run, and prints the
ratios:
  - horizontal: bilinear interpolation of every level at the output points
    of bench_import_resample's shifted mapping (input row 0.37 + 0.99 i,
    column 0.61 + 0.99 j), by scipy.ndimage.map_coordinates (order 1, one
    call a level) and by numpy gathering the four neighbours of all levels;
  - vertical: linear interpolation between the two input levels around each
    of 100 output levels, by numpy a level at a time.

    bench/compare_scipy_resample.py [path/to/bench_import_resample]

Needs Debian's python3-numpy and python3-scipy (scripts/setup --bench).
"""
from peer_bench import best_ms, need_modules, program_argument, run_benchmark

need_modules("compare_scipy_resample", "numpy", "scipy.ndimage")
import numpy as np  # noqa: E402
from scipy import ndimage  # noqa: E402

NR, NC, NL = 200, 200, 100


def field():
    # The benchmark's values, in its memory order: rows fastest, then columns, levels.
    i = np.arange(NR * NC * NL, dtype=np.float32)
    return (np.sin(np.float32(0.001) * i) * np.float32(50.0) + np.float32(250.0)).reshape(NL, NC, NR)


def horizontal(values):
    i, j = np.meshgrid(np.arange(NR, dtype=np.float32), np.arange(NC, dtype=np.float32), indexing="xy")
    rows = (np.float32(0.37) + np.float32(0.99) * i).astype(np.float32)  # shape (NC, NR): [col, row]
    cols = (np.float32(0.61) + np.float32(0.99) * j).astype(np.float32)
    coords = np.stack([cols, rows])
    out = np.empty_like(values)

    def scipy_pass():
        for k in range(NL):
            ndimage.map_coordinates(values[k], coords, output=out[k], order=1, mode="constant",
                                    cval=1.0e35, prefilter=False)

    ir, ic = rows.astype(np.int64), cols.astype(np.int64)
    dr, dc = rows - ir, cols - ic
    inside = (ir <= NR - 1) & (ic <= NC - 1)
    ir1 = np.minimum(ir + 1, NR - 1)
    ic1 = np.minimum(ic + 1, NC - 1)
    irc, icc = np.minimum(ir, NR - 1), np.minimum(ic, NC - 1)

    def numpy_pass():
        a = values[:, icc, irc]
        b = values[:, ic1, irc]
        c = values[:, icc, ir1]
        d = values[:, ic1, ir1]
        top = (1 - dc) * a + dc * b
        bottom = (1 - dc) * c + dc * d
        o = (1 - dr) * top + dr * bottom
        o[(a >= 1e30) | (b >= 1e30) | (c >= 1e30) | (d >= 1e30) | ~inside] = 1.0e35
        return o

    return best_ms(scipy_pass), best_ms(numpy_pass)


def vertical(values):
    heights = np.array([0.01 * k * k + 0.05 * k for k in range(NL)], dtype=np.float32)
    want = np.float32(0.15) * np.arange(NL, dtype=np.float32)
    table = np.interp(want, heights, np.arange(NL, dtype=np.float32), right=-1.0).astype(np.float32)
    out = np.empty_like(values)

    def numpy_pass():
        for k in range(NL):
            t = table[k]
            if t < 0:
                out[k] = 1.0e35
                continue
            lo = int(t)
            f = np.float32(t - lo)
            if f == 0 or lo + 1 >= NL:
                out[k] = values[lo]
            else:
                a, b = values[lo], values[lo + 1]
                o = (1 - f) * a + f * b
                o[(a >= 1e30) | (b >= 1e30)] = 1.0e35
                out[k] = o

    return best_ms(numpy_pass)


def ours(bench):
    times = run_benchmark("compare_scipy_resample", bench,
                          "BM_ApplyHorizontalShifted|BM_ApplyVertical", min_time=1)
    return times["BM_ApplyHorizontalShifted"][0], times["BM_ApplyVertical"][0]


def main():
    bench = program_argument("bench_import_resample")
    values = field()
    h_ours, v_ours = ours(bench)
    h_scipy, h_numpy = horizontal(values)
    v_numpy = vertical(values)
    print(f"horizontal 200x200x100: ours {h_ours:.1f} ms, scipy map_coordinates {h_scipy:.1f} ms "
          f"(x{h_scipy / h_ours:.2f}), numpy gather {h_numpy:.1f} ms (x{h_numpy / h_ours:.2f})")
    print(f"vertical 200x200x100: ours {v_ours:.1f} ms, numpy {v_numpy:.1f} ms (x{v_numpy / v_ours:.2f})")


if __name__ == "__main__":
    main()
