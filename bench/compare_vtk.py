#!/usr/bin/python3
"""Times VTK's vtkFlyingEdges3D and vtkMarchingCubes on the fields and levels
of bench_isosurface (200 x 200 x 100, sphere and busy), single-threaded, in
the same run as the project's benchmark, and prints the ratios.

    bench/compare_vtk.py [path/to/bench_isosurface]

Installs Debian's python3-vtk9 and python3-numpy when they are missing (as root).
"""
import json
import os
import subprocess
import sys
import tempfile
import time


def ensure_vtk():
    try:
        import vtkmodules  # noqa: F401
        import numpy  # noqa: F401
    except ImportError:
        subprocess.run(["apt-get", "install", "-y", "--no-install-recommends",
                        "python3-vtk9", "python3-numpy"], check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


ensure_vtk()

import numpy as np  # noqa: E402
from vtkmodules.util import numpy_support  # noqa: E402
from vtkmodules.vtkCommonCore import vtkSMPTools  # noqa: E402
from vtkmodules.vtkCommonDataModel import vtkImageData  # noqa: E402
from vtkmodules.vtkFiltersCore import vtkFlyingEdges3D, vtkMarchingCubes  # noqa: E402

NR, NC, NL = 200, 200, 100
LEVEL = {"sphere": 40.0, "busy": 0.1}


def field(name):
    # Memory order of the project's grids: rows fastest, then columns, levels.
    k, j, i = np.meshgrid(np.arange(NL, dtype=np.float32), np.arange(NC, dtype=np.float32),
                          np.arange(NR, dtype=np.float32), indexing="ij")
    x, y, z = j, i, k
    if name == "sphere":
        v = np.sqrt((x - 99.7) ** 2 + (y - 100.2) ** 2 + (z - 49.6) ** 2)
    else:
        v = (np.sin(np.float32(0.31) * x) + np.sin(np.float32(0.27) * y + np.float32(0.5)) +
             np.sin(np.float32(0.37) * z + np.float32(0.11) * x))
    return v.astype(np.float32)


def image(values):
    img = vtkImageData()
    img.SetDimensions(NR, NC, NL)  # x = row index, fastest
    arr = numpy_support.numpy_to_vtk(values.ravel(order="C"), deep=1)
    arr.SetName("f")
    img.GetPointData().SetScalars(arr)
    return img


def best_time(make, repeats=5):
    best = None
    out = None
    for _ in range(repeats):
        f = make()
        t0 = time.perf_counter()
        f.Update()
        dt = time.perf_counter() - t0
        best = dt if best is None else min(best, dt)
        out = f.GetOutput()
    return best, out


def vtk_times(name):
    img = image(field(name))
    res = {}
    for label, cls in (("flying_edges", vtkFlyingEdges3D), ("marching_cubes", vtkMarchingCubes)):
        def make(cls=cls):
            f = cls()
            f.SetInputData(img)
            f.SetValue(0, LEVEL[name])
            f.ComputeNormalsOn()
            f.ComputeScalarsOff()
            return f
        dt, out = best_time(make)
        res[label] = (dt, out.GetNumberOfPoints(), out.GetNumberOfCells())
    return res


def ours(binary):
    if not binary or not os.path.exists(binary):
        return {}
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([binary, "--benchmark_out=" + out.name, "--benchmark_out_format=json",
                        "--benchmark_min_time=1"], capture_output=True, check=True)
        data = json.load(open(out.name))
    return {b["name"]: b["real_time"] / 1000.0 for b in data["benchmarks"]}  # ms -> s


def main():
    vtkSMPTools.Initialize(1)  # one thread, like the visualizer
    binary = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(__file__), "..", "build", "bench", "bench_isosurface")
    mine = ours(binary)
    cells = (NR - 1) * (NC - 1) * (NL - 1)
    for idx, name in enumerate(("sphere", "busy")):
        v = vtk_times(name)
        print(f"{name}:")
        for label, (dt, npts, ncells) in v.items():
            print(f"  vtk {label:15s} {dt * 1000:8.1f} ms  {cells / dt / 1e6:7.1f} Mcells/s"
                  f"  {npts} points {ncells} triangles")
        for key in (f"BM_march/{idx}", f"BM_main_march_pool/{idx}", f"BM_march_task_limits/{idx}",
                    f"BM_task/{idx}"):
            if key in mine:
                dt = mine[key]
                fe = v["flying_edges"][0]
                mc = v["marching_cubes"][0]
                print(f"  ours {key:22s} {dt * 1000:8.1f} ms  {cells / dt / 1e6:7.1f} Mcells/s"
                      f"  vs flying edges x{fe / dt:.2f}, vs marching cubes x{mc / dt:.2f}")


if __name__ == "__main__":
    main()
