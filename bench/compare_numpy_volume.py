#!/usr/bin/python3
"""Times numpy filling the same volume buffers as compute_volume (color
indexes in drawing order and box positions, float32, 200 x 200 x 100, every
direction) in the same run as bench_volume's BM_ComputeVolumeNewDirection,
and prints the ratios.

    bench/compare_numpy_volume.py [path/to/bench_volume]

Needs Debian's python3-numpy (scripts/setup --bench).
"""
import statistics

from peer_bench import best_ms, need_modules, program_argument, run_benchmark

need_modules("compare_numpy_volume", "numpy")
import numpy as np  # noqa: E402

NR, NC, NL = 200, 200, 100


def field():
    i = np.arange(NR, dtype=np.float32)
    j = np.arange(NC, dtype=np.float32)
    k = np.arange(NL, dtype=np.float32)
    # g[k, c, r]: rows fastest, as the grid is stored.
    return (np.float32(20.0) * np.sin(np.float32(0.05) * j)[None, :, None]
            + np.float32(15.0) * np.cos(np.float32(0.07) * i)[None, None, :]
            + np.float32(0.3) * k[:, None, None]).astype(np.float32)


def buffers(g, lo, hi, x, y, z, d):
    t = (g - lo) * np.float32(254.0) / np.float32(hi - lo)
    idx = np.where(g < 1e30, np.clip(t, 0, 254).astype(np.uint8), np.uint8(255))
    if d in (0, 1):  # slices k, rows r, columns c
        o = idx.transpose(0, 2, 1)[::1 if d == 0 else -1]
        shape, xs, ys, zs = (NL, NR, NC), x[None, None, :], y[None, :, None], z[::1 if d == 0 else -1, None, None]
    elif d in (2, 3):  # slices c, rows k from the top, columns r from the last
        o = idx.transpose(1, 0, 2)[::-1 if d == 2 else 1, ::-1, ::-1]
        shape = (NC, NL, NR)
        xs, ys, zs = x[::-1 if d == 2 else 1, None, None], y[None, None, ::-1], z[None, ::-1, None]
    else:  # slices r, rows k from the top, columns c
        o = idx.transpose(2, 0, 1)[::1 if d == 4 else -1, ::-1, :]
        shape = (NR, NL, NC)
        xs, ys, zs = x[None, None, :], y[::1 if d == 4 else -1, None, None], z[None, ::-1, None]
    index = np.ascontiguousarray(o)
    vert = np.empty(shape + (3,), dtype=np.float32)
    vert[..., 0] = xs
    vert[..., 1] = ys
    vert[..., 2] = zs
    return index, vert


def numpy_ms(d, reps=10):
    g = field()
    lo, hi = float(g.min()), float(g.max())
    x = np.linspace(-1, 1, NC, dtype=np.float32)
    y = np.linspace(1, -1, NR, dtype=np.float32)
    z = np.linspace(-0.5, 0.5, NL, dtype=np.float32)
    return best_ms(lambda: buffers(g, lo, hi, x, y, z, d), runs=reps)


def main():
    bench = program_argument("bench_volume")
    ours = {int(name.split("/")[1]): statistics.median(times) for name, times in run_benchmark(
        "compare_numpy_volume", bench, "NewDirection", repetitions=5).items()}
    for d in range(6):
        theirs = numpy_ms(d)
        print(f"direction {d}: compute_volume {ours[d]:.2f} ms, numpy {theirs:.2f} ms, "
              f"numpy / ours {theirs / ours[d]:.2f}")


if __name__ == "__main__":
    main()
