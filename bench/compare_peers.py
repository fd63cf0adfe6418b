#!/usr/bin/python3
"""Times the project's hot paths against well-known peers on the same data, in
one run, and prints a table of ratios.

    bench/compare_peers.py [--build DIR] [--rounds N] [--min-time S] [--only WORD]

What is compared (the project's benchmark programs on one side, VTK 9 or numpy
in this process on the other, single-threaded like the visualizer):

  isosurface extraction   bench_isosurface BM_march (whole surface with normals
                          and strips) against vtkFlyingEdges3D (with normals) and
                          vtkMarchingCubes, on both 200 x 200 x 100 fields
  isosurface frames       bench_iso_frame (about 20000 and 200000 triangles, a
                          whole frame at 800 x 600) against a VTK render window
                          drawing the same triangles under the same view
  volume rendering        bench_volume_frame (the sample's T and a 200 x 200 x
                          100 field with the default volume table, and that
                          field with the lower half of its range transparent;
                          the demo's view) against
                          vtkFixedPointVolumeRayCastMapper on one thread, same
                          window, view and transfer table; and the 200 x 200 x
                          100 field drawn in bands by several threads against
                          the same drawn in one GL context (BM_VolumeFrame/3)
  contour lines           bench_slices BM_contour (one 200 x 200 level) against
                          vtkFlyingEdges2D at the same levels
  wind speed              bench_expr BM_ExprWindSpeed ("SPD = SQRT(U*U + V*V)",
                          the whole computation) against numpy on the decoded
                          U and V
  grid decode and encode  bench_tlg_decode against memcpy of the floats, and
                          each mode's encoding against its decoding

Each benchmark program first writes the data it works on (TALVOR_PEER_DATA), so
the peers get the same fields, meshes, tables and views. Then every round runs
ours and the peer's once each, alternating which goes first, and the table shows
the median of the rounds: both times and "peer / ours" (above 1: ours is
faster). Frames are drawn into the back buffer and waited for; the swap that
shows them is left out on both sides; our frames also draw the overlay
(clock and labels), which the covered-pixel notes count on our side only. It
needs a display: $DISPLAY when it opens, else a private Xvfb that is stopped
at the end.

Needs Debian's python3 with python3-vtk9 and python3-numpy: scripts/setup --bench.
"""
import argparse
import math
import os
import statistics
import sys
import tempfile

from peer_bench import DEFAULT_BUILD, Display, bench_path, mean_ms, need_modules, run_benchmark

SCRIPT = "compare_peers"


def run_ours(build, program, pattern, min_time, env=None):
    """Runs one of the project's benchmark programs; {name: real time in ms}."""
    return {name: times[0] for name, times in
            run_benchmark(SCRIPT, bench_path(build, program), pattern, min_time, env=env).items()}


# ---- The peers --------------------------------------------------------------

def peers(data, wanted, windows):
    """Builds the peers whose keys begin with a word of wanted, on the data the
    benchmarks wrote; {key: (label, f)}, and notes under key + "_note". The
    render windows made are added to windows, to be closed before the
    display."""
    import numpy as np
    from vtkmodules.util import numpy_support
    from vtkmodules.vtkCommonCore import vtkPoints, vtkSMPTools
    from vtkmodules.vtkCommonDataModel import vtkCellArray, vtkImageData, vtkPolyData
    from vtkmodules.vtkCommonMath import vtkMatrix4x4
    from vtkmodules.vtkFiltersCore import vtkFlyingEdges3D, vtkMarchingCubes
    from vtkmodules.vtkRenderingCore import (vtkActor, vtkColorTransferFunction,
                                             vtkPolyDataMapper, vtkRenderer, vtkRenderWindow,
                                             vtkVolume, vtkVolumeProperty,
                                             vtkWindowToImageFilter)
    from vtkmodules.vtkCommonDataModel import vtkPiecewiseFunction
    from vtkmodules.vtkRenderingVolume import vtkFixedPointVolumeRayCastMapper
    import vtkmodules.vtkRenderingOpenGL2  # noqa: F401
    import vtkmodules.vtkRenderingVolumeOpenGL2  # noqa: F401

    vtkSMPTools.Initialize(1)  # one thread, like the visualizer
    read = lambda name: open(os.path.join(data, name), "rb").read()
    out = {}

    want = lambda prefix: any(w.startswith(prefix) for w in wanted)

    # Isosurface extraction.
    NR, NC, NL = 200, 200, 100
    for i, (name, level) in enumerate((("sphere", 40.0), ("busy", 0.1))):
        if not want("iso_" + name):
            continue
        img = vtkImageData()
        img.SetDimensions(NR, NC, NL)  # x = row index, fastest
        arr = numpy_support.numpy_to_vtk(np.frombuffer(read("iso_field_%d.bin" % i),
                                                       dtype=np.float32), deep=1)
        img.GetPointData().SetScalars(arr)
        for cls, label in ((vtkFlyingEdges3D, "vtkFlyingEdges3D"),
                           (vtkMarchingCubes, "vtkMarchingCubes")):
            def extract(cls=cls, img=img, level=level):
                f = cls()
                f.SetInputData(img)
                f.SetValue(0, level)
                f.ComputeNormalsOn()
                f.ComputeScalarsOff()
                f.Update()
            out["iso_%s_%s" % (name, label)] = (label, extract)

    def matrix(m):
        x = vtkMatrix4x4()
        for r in range(4):
            for c in range(4):
                x.SetElement(r, c, m[r, c])
        return x

    def window(view_file):
        """A render window of the view the program drew with; the view's
        model-view matrix for the actor, and our covered pixel count."""
        v = read(view_file)
        w, h, bg, covered = np.frombuffer(v[:16], dtype=np.int32)
        proj = np.frombuffer(v[16:144], dtype=np.float64).reshape(4, 4).T
        model = np.frombuffer(v[144:272], dtype=np.float64).reshape(4, 4).T
        rw = vtkRenderWindow()
        windows.append(rw)
        rw.SetMultiSamples(0)
        rw.SetSize(int(w), int(h))
        rw.SwapBuffersOff()
        ren = vtkRenderer()
        rw.AddRenderer(ren)
        bg = int(bg) & 0xffffffff
        ren.SetBackground((bg & 255) / 255, ((bg >> 8) & 255) / 255, ((bg >> 16) & 255) / 255)
        ren.TwoSidedLightingOff()
        cam = ren.GetActiveCamera()
        cam.SetPosition(0, 0, 0)
        cam.SetFocalPoint(0, 0, -1)
        cam.SetViewUp(0, 1, 0)
        if proj[3, 3] == 1:  # orthographic
            cam.ParallelProjectionOn()
            cam.SetParallelScale(1 / proj[1, 1])
            depth = -2 / proj[2, 2]
            near = (-proj[2, 3] * depth - depth) / 2
            far = near + depth
        else:
            cam.SetViewAngle(2 * math.degrees(math.atan(1 / proj[1, 1])))
            near = proj[2, 3] / (proj[2, 2] - 1)
            far = proj[2, 3] / (proj[2, 2] + 1)
        cam.SetClippingRange(max(near, 1e-3), far)
        return rw, ren, matrix(model), int(covered), bg

    def coverage(rw, bg):
        grab = vtkWindowToImageFilter()
        grab.SetInput(rw)
        grab.ReadFrontBufferOff()
        grab.Update()
        px = numpy_support.vtk_to_numpy(grab.GetOutput().GetPointData().GetScalars())
        rgb = np.array([bg & 255, (bg >> 8) & 255, (bg >> 16) & 255])
        return int(np.any(px[:, :3] != rgb, axis=1).sum())

    def render(rw):
        def f():
            rw.Render()
            rw.WaitForCompletion()
        return f

    # Isosurface frames: the program's triangles, each turned to face along
    # its vertices' normals (VTK shades a triangle's back with the normal
    # reversed), without the strips' degenerate joins.
    for case in (0, 1):
        if not want("iso_frame_%d" % case):
            continue
        rw, ren, model, ours_covered, bg = window("iso_frame_%d_view.bin" % case)
        raw, at, triangles = read("iso_frame_%d.bin" % case), 0, 0
        while at < len(raw):
            nv, ni = np.frombuffer(raw[at:at + 8], dtype=np.int32)
            color = int(np.frombuffer(raw[at + 8:at + 12], dtype=np.uint32)[0])
            at += 12
            verts = np.frombuffer(raw[at:at + nv * 6], dtype=np.int16).reshape(nv, 3)
            at += nv * 6
            norms = np.frombuffer(raw[at:at + nv * 3], dtype=np.int8).reshape(nv, 3)
            at += nv * 3
            strip = np.frombuffer(raw[at:at + ni * 4], dtype=np.int32).astype(np.int64)
            at += ni * 4
            t = np.stack([strip[:-2], strip[1:-1], strip[2:]], axis=1)
            t = t[(t[:, 0] != t[:, 1]) & (t[:, 1] != t[:, 2]) & (t[:, 0] != t[:, 2])]
            p = verts.astype(np.float64)
            n = (2 * norms.astype(np.float64) + 1) / 255
            face = np.cross(p[t[:, 1]] - p[t[:, 0]], p[t[:, 2]] - p[t[:, 0]])
            back = (face * (n[t[:, 0]] + n[t[:, 1]] + n[t[:, 2]])).sum(axis=1) < 0
            t[back] = t[back][:, [1, 0, 2]]
            triangles += len(t)
            pd = vtkPolyData()
            points = vtkPoints()
            points.SetData(numpy_support.numpy_to_vtk(verts.astype(np.float32) * np.float32(1e-4),
                                                      deep=1))
            pd.SetPoints(points)
            normals = numpy_support.numpy_to_vtk(n.astype(np.float32), deep=1)
            normals.SetName("Normals")
            pd.GetPointData().SetNormals(normals)
            cells = vtkCellArray()
            cells.SetData(numpy_support.numpy_to_vtkIdTypeArray(
                np.arange(0, 3 * len(t) + 1, 3, dtype=np.int64), deep=1),
                numpy_support.numpy_to_vtkIdTypeArray(t.ravel(), deep=1))
            pd.SetPolys(cells)
            mapper = vtkPolyDataMapper()
            mapper.SetInputData(pd)
            mapper.ScalarVisibilityOff()
            actor = vtkActor()
            actor.SetMapper(mapper)
            actor.GetProperty().SetColor((color & 255) / 255, ((color >> 8) & 255) / 255,
                                         ((color >> 16) & 255) / 255)
            actor.SetUserMatrix(model)
            ren.AddActor(actor)
        rw.Render()
        out["iso_frame_%d" % case] = ("VTK render window", render(rw))
        out["iso_frame_%d_note" % case] = "%d triangles; covered pixels: ours %d, VTK %d" % (
            triangles, ours_covered, coverage(rw, bg))

    # Volume rendering with the program's table as the transfer functions.
    for case in (0, 1, 2):
        if not want("volume_%d" % case):
            continue
        rw, ren, model, ours_covered, bg = window("volume_%d_view.bin" % case)
        raw = read("volume_%d.bin" % case)
        nr, nc, nl = np.frombuffer(raw[:12], dtype=np.int32)
        xmin, xmax, ymin, ymax, vmin, vmax = np.frombuffer(raw[12:36], dtype=np.float32)
        at = 36
        z = np.frombuffer(raw[at:at + 4 * nl], dtype=np.float32)
        at += 4 * nl
        table = np.frombuffer(raw[at:at + 1024], dtype=np.uint32)
        at += 1024
        g = np.frombuffer(raw[at:at + 4 * nr * nc * nl], dtype=np.float32).reshape(nl, nc, nr)
        # VTK's x along the columns (east), y along the rows from the south.
        g = np.ascontiguousarray(g.transpose(0, 2, 1)[:, ::-1, :]).copy()
        g[g >= 1e30] = vmin - (vmax - vmin)  # missing: below the table, transparent
        dx, dy = (xmax - xmin) / (nc - 1), (ymax - ymin) / (nr - 1)
        dz = (z[-1] - z[0]) / (nl - 1)
        img = vtkImageData()
        img.SetDimensions(int(nc), int(nr), int(nl))
        img.SetSpacing(float(dx), float(dy), float(dz))
        img.SetOrigin(float(xmin), float(ymin), float(z[0]))
        img.GetPointData().SetScalars(numpy_support.numpy_to_vtk(g.ravel(), deep=1))
        colors, opacity = vtkColorTransferFunction(), vtkPiecewiseFunction()
        opacity.AddPoint(float(vmin - (vmax - vmin)), 0.0)
        for i in range(255):
            k = int(table[i])
            value = float(vmin + i * (vmax - vmin) / 254)
            colors.AddRGBPoint(value, (k & 255) / 255, ((k >> 8) & 255) / 255,
                               ((k >> 16) & 255) / 255)
            opacity.AddPoint(value, (k >> 24) / 255)
        step = float(min(dx, dy, dz))
        prop = vtkVolumeProperty()
        prop.SetColor(colors)
        prop.SetScalarOpacity(opacity)
        prop.SetScalarOpacityUnitDistance(step)
        prop.SetInterpolationTypeToLinear()
        prop.ShadeOff()
        mapper = vtkFixedPointVolumeRayCastMapper()
        mapper.SetInputData(img)
        mapper.SetNumberOfThreads(1)
        mapper.AutoAdjustSampleDistancesOff()
        mapper.SetSampleDistance(step)
        mapper.SetImageSampleDistance(1.0)
        volume = vtkVolume()
        volume.SetMapper(mapper)
        volume.SetProperty(prop)
        volume.SetUserMatrix(model)
        ren.AddVolume(volume)
        rw.Render()
        out["volume_%d" % case] = ("vtkFixedPointVolumeRayCastMapper, 1 thread", render(rw))
        out["volume_%d_note" % case] = "%d x %d x %d samples; covered pixels: ours %d, VTK %d" % (
            nr, nc, nl, ours_covered, coverage(rw, bg))

    if want("contour"):
        contour_peer(read, out)
    if want("wind"):
        u = np.frombuffer(read("wind_u.bin"), dtype=np.float32)
        v = np.frombuffer(read("wind_v.bin"), dtype=np.float32)
        out["wind"] = ("numpy sqrt(u*u + v*v)", lambda: np.sqrt(u * u + v * v))
    return out


def contour_peer(read, out):
    """The contour lines of one level, at the levels the program draws."""
    import numpy as np
    from vtkmodules.util import numpy_support
    from vtkmodules.vtkCommonDataModel import vtkImageData
    from vtkmodules.vtkFiltersCore import vtkFlyingEdges2D
    raw = read("contour_field.bin")
    nr, nc = np.frombuffer(raw[:8], dtype=np.int32)
    interval, low, high, base = np.frombuffer(raw[8:24], dtype=np.float32)
    field = np.frombuffer(raw[24:], dtype=np.float32)
    img = vtkImageData()
    img.SetDimensions(int(nr), int(nc), 1)
    img.GetPointData().SetScalars(numpy_support.numpy_to_vtk(field, deep=1))
    levels = [float(base + k * interval) for k in range(int(math.ceil((field.min() - base) / interval)),
                                                        int(math.floor((field.max() - base) / interval)) + 1)
              if low <= base + k * interval <= high]

    def contours():
        f = vtkFlyingEdges2D()
        f.SetInputData(img)
        f.SetNumberOfContours(len(levels))
        for i, v in enumerate(levels):
            f.SetValue(i, v)
        f.Update()
    out["contour"] = ("vtkFlyingEdges2D", contours)
    out["contour_note"] = "%d levels" % len(levels)


# ---- The table --------------------------------------------------------------

# key, our program, our benchmark, what, peer key (None: the peer is another
# benchmark of ours, named in the last field), target on peer / ours.
ROWS = [
    ("iso_sphere_fe", "bench_isosurface", "BM_march/0", "isosurface extraction, sphere field",
     "iso_sphere_vtkFlyingEdges3D", None),
    ("iso_sphere_mc", "bench_isosurface", "BM_march/0", "isosurface extraction, sphere field",
     "iso_sphere_vtkMarchingCubes", None),
    ("iso_busy_fe", "bench_isosurface", "BM_march/1", "isosurface extraction, busy field",
     "iso_busy_vtkFlyingEdges3D", None),
    ("iso_busy_mc", "bench_isosurface", "BM_march/1", "isosurface extraction, busy field",
     "iso_busy_vtkMarchingCubes", None),
    ("iso_frame_0", "bench_iso_frame", "BM_IsoFrame/0", "isosurface frame, ~20k triangles",
     "iso_frame_0", 1.0),
    ("iso_frame_1", "bench_iso_frame", "BM_IsoFrame/1", "isosurface frame, ~200k triangles",
     "iso_frame_1", 1.0),
    ("volume_0", "bench_volume_frame", "BM_VolumeFrame/0", "volume frame, sample 60x80x20",
     "volume_0", None),
    ("volume_1", "bench_volume_frame", "BM_VolumeFrame/1", "volume frame, 200x200x100",
     "volume_1", None),
    ("volume_2", "bench_volume_frame", "BM_VolumeFrame/2", "volume frame, 200x200x100, half clear",
     "volume_2", None),
    ("volume_bands", "bench_volume_frame", "BM_VolumeFrame/1", "volume frame, 200x200x100, bands",
     ":BM_VolumeFrame/3", 2.0),
    ("contour", "bench_slices", "BM_contour", "contour lines, 200x200 level", "contour", None),
    ("wind", "bench_expr", "BM_ExprWindSpeed", "SPD = SQRT(U*U+V*V), 200x200x100", "wind",
     1 / 1.5),
] + [
    ("decode_%d" % m, "bench_tlg_decode", "BM_Decode/%d" % m,
     "grid decode, mode %d, 200x200x100" % m, ":BM_MemcpyFloats", None) for m in (1, 2, 4)
] + [
    ("encode_%d" % m, "bench_tlg_decode", "BM_Encode/%d" % m,
     "grid encode, mode %d, 200x200x100" % m, ":BM_Decode/%d" % m, 0.5) for m in (1, 2, 4)
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=DEFAULT_BUILD,
                        help="the optimised build folder (default: build beside bench/)")
    parser.add_argument("--rounds", type=int, default=5, help="interleaved rounds (default 5)")
    parser.add_argument("--min-time", type=float, default=0.5,
                        help="seconds each side runs a measurement for (default 0.5)")
    parser.add_argument("--only", default="", help="only the rows whose key contains this")
    args = parser.parse_args()
    need_modules(SCRIPT, "numpy", "vtkmodules")
    rows = [r for r in ROWS if args.only in r[0]]
    if not rows:
        sys.exit("compare_peers: no row matches %r" % args.only)
    display = Display(SCRIPT)
    windows = []
    try:
        with tempfile.TemporaryDirectory(prefix="compare_peers_") as data:
            # Every program writes its data once; the peers are built on it.
            programs = {}
            for key, program, bench, *_ in rows:
                programs.setdefault(program, set()).add(bench)
            for r in rows:
                if r[4].startswith(":"):
                    programs[r[1]].add(r[4][1:])
            patterns = {p: "^(" + "|".join(sorted(b)) + ")(/real_time)?$" for p, b in programs.items()}
            env = dict(os.environ, TALVOR_PEER_DATA=data)
            for program, pattern in patterns.items():
                run_ours(args.build, program, pattern, 0.01, env)
            theirs_all = peers(data, [r[4] for r in rows if not r[4].startswith(":")], windows)
            ours_t = {r[0]: [] for r in rows}
            theirs_t = {r[0]: [] for r in rows}
            for rnd in range(args.rounds):
                for program, pattern in patterns.items():
                    keys = [r for r in rows if r[1] == program]
                    # Ours first in even rounds, the peers first in odd ones.
                    steps = ["ours", "peers"] if rnd % 2 == 0 else ["peers", "ours"]
                    for step in steps:
                        if step == "ours":
                            times = run_ours(args.build, program, pattern, args.min_time)
                            for r in keys:
                                ours_t[r[0]].append(times[r[2]])
                                if r[4].startswith(":"):
                                    theirs_t[r[0]].append(times[r[4][1:]])
                        else:
                            for r in keys:
                                if not r[4].startswith(":"):
                                    theirs_t[r[0]].append(mean_ms(theirs_all[r[4]][1], args.min_time))
                print("round %d of %d done" % (rnd + 1, args.rounds), file=sys.stderr)
    finally:
        # VTK's windows go before their display does.
        for rw in windows:
            rw.Finalize()
        del windows[:]
        display.close()

    print("%-36s %-44s %10s %10s %11s  %s" % ("what", "against", "ours ms", "peer ms",
                                             "peer/ours", "target"))
    for key, program, bench, what, peer, target in rows:
        mine = statistics.median(ours_t[key])
        theirs = statistics.median(theirs_t[key])
        label = peer[1:] + " (ours)" if peer.startswith(":") else theirs_all[peer][0]
        ratio = theirs / mine
        goal = "" if target is None else ("%s %.2f: %s" % (">=", target,
                                                           "met" if ratio >= target else "NOT met"))
        print("%-36s %-44s %10.3f %10.3f %11.2f  %s" % (what, label, mine, theirs, ratio, goal))
    for note in ("iso_frame_0", "iso_frame_1", "volume_0", "volume_1", "volume_2", "contour"):
        if note + "_note" in theirs_all and any(r[4] == note for r in rows):
            print("  %s: %s" % (note, theirs_all[note + "_note"]))
    print("(medians of %d rounds of %.2f s a side; peer/ours above 1: ours is faster)" % (
        args.rounds, args.min_time))


if __name__ == "__main__":
    main()
