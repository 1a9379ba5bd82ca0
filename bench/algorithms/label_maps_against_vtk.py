#!/usr/bin/python3
"""Times the host's scan conversion, label painting and label surfaces against VTK 9, side by side
in the same run, on one thread and on four on both sides:

- scan conversion, cold: algorithms_bench's BM_ScanConvertFiveMeshesOnce against
  vtkPolyDataToImageStencil and vtkImageStencilToImage over the whole grid, once per mesh, for
  the five meshes of the benchmarks (FiveMeshes.h: five bumpy bodies stacked through a 256³
  grid of 1 mm centred on the origin);
- label map, cold: processing_bench's BM_ConvertFiveMeshesToLabelMapOnce against the same
  stencils with their voxels set to the mesh's label (1 to 5) in one 8-bit map;
- label surfaces, warm, of two maps: the five meshes' (sparse: five small labels in a mostly
  empty grid) and a trunk's (dense: TrunkLabels.h, 384 × 320 × 120 voxels of 0.8 × 0.8 × 2.5 mm
  whose eight labels fill the body): algorithms_bench's BM_SurfacesOfFiveLabels and
  BM_SurfacesOfTrunkLabels against vtkDiscreteFlyingEdges3D with every label value (no normals,
  no scalars) on the same map, which algorithms_oracle_dump writes for VTK.

Cold is the first run in a fresh process on each side: a user converts a collection once, and
that run pays for the memory it touches. Warm is the mean of the runs after the first, Google
Benchmark's on our side, VTK's after one Update() in its process. Neither side's time includes
files. VTK's SMP tools (TBB in Debian's build) and its multithreader get as many threads as ours
and run pinned to the same cores. compare_with_vtk.py checks that the results agree.

Both sides run interleaved, case by case and round by round, with the load beside every ratio;
a figure is the median of the per-round ratios (../peer_rounds.py). The run ends with a table for
docs/performance.md. Needs python3-vtk9 and numpy, algorithms_bench, processing_bench and
algorithms_oracle_dump in the build's bin/, and four cores; run outside CI:

    /usr/bin/python3 bench/algorithms/label_maps_against_vtk.py build-test/bin [rounds]
"""
import os
import subprocess
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

N = 256
THREADS = (1, 4)
# A warm side is timed over at least this many runs and this many seconds.
WARM_RUNS, WARM_SECONDS = 3, 0.5


def five_meshes(n):
    """The benchmarks' five meshes as (vertices, triangles), placed in the world."""
    rings = 120
    segments = 2 * rings
    radius = n * 0.09
    theta = np.pi * np.arange(rings + 1) / rings
    phi = 2.0 * np.pi * np.arange(segments) / segments
    theta, phi = np.meshgrid(theta, phi, indexing="ij")
    r = radius * (1.0 + 0.15 * np.sin(5 * phi) * np.sin(theta))
    body = np.stack([r * np.sin(theta) * np.cos(phi) * 1.3, r * np.sin(theta) * np.sin(phi),
                     0.7 * r * np.cos(theta)], -1).reshape(-1, 3)
    i, j = np.meshgrid(np.arange(rings), np.arange(segments), indexing="ij")
    i, j = i.ravel(), j.ravel()
    index = lambda a, b: a * segments + b % segments  # noqa: E731
    triangles = np.concatenate([np.stack([index(i, j), index(i + 1, j), index(i + 1, j + 1)], -1),
                                np.stack([index(i, j), index(i + 1, j + 1), index(i, j + 1)], -1)])
    return [(body + [0.0, 0.0, (k - 2) * n * 0.19], triangles) for k in range(5)]


def vtk_with_threads(threads):
    import vtk
    vtk.vtkSMPTools.Initialize(threads)
    vtk.vtkMultiThreader.SetGlobalMaximumNumberOfThreads(threads)
    vtk.vtkMultiThreader.SetGlobalDefaultNumberOfThreads(threads)
    return vtk


def vtk_cold(what, threads):
    """Seconds of VTK's first `what` in this process: the stencils of the five meshes, or the
    label map painted from them."""
    vtk = vtk_with_threads(threads)
    from compare_with_vtk import vtk_stencil
    from vtk.util import numpy_support

    def polydata(vertices, triangles):
        mesh = vtk.vtkPolyData()
        points = vtk.vtkPoints()
        points.SetData(numpy_support.numpy_to_vtk(np.ascontiguousarray(vertices), deep=True))
        mesh.SetPoints(points)
        cells = np.hstack([np.full((len(triangles), 1), 3), triangles]).astype(np.int64).ravel()
        polys = vtk.vtkCellArray()
        polys.SetCells(len(triangles), numpy_support.numpy_to_vtkIdTypeArray(cells, deep=True))
        mesh.SetPolys(polys)
        return mesh

    meshes = [polydata(v, t) for v, t in five_meshes(N)]
    start = time.perf_counter()
    if what == "stencils":
        for mesh in meshes:
            vtk_stencil(mesh, (N, N, N), (1.0, 1.0, 1.0))
    else:
        labels = np.zeros((N, N, N), dtype=np.uint8)
        for k, mesh in enumerate(meshes):
            labels[vtk_stencil(mesh, (N, N, N), (1.0, 1.0, 1.0)) != 0] = k + 1
    return time.perf_counter() - start


def vtk_warm_surfaces(path, dims, spacing, values, threads):
    """VTK's mean seconds for the surfaces of `values` on the map in `path`, after a first run."""
    vtk = vtk_with_threads(threads)
    from compare_with_vtk import origin
    from vtk.util import numpy_support

    image = vtk.vtkImageData()
    image.SetDimensions(dims)
    image.SetSpacing(spacing)
    image.SetOrigin(origin(dims, spacing))
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(np.fromfile(path, dtype=np.uint8), deep=True))
    flying = vtk.vtkDiscreteFlyingEdges3D()
    flying.SetInputData(image)
    flying.ComputeNormalsOff()
    flying.ComputeScalarsOff()
    for k, value in enumerate(values):
        flying.SetValue(k, value)
    flying.Update()
    runs, start = 0, time.perf_counter()
    while runs < WARM_RUNS or time.perf_counter() - start < WARM_SECONDS:
        flying.Modified()
        flying.Update()
        runs += 1
    return (time.perf_counter() - start) / runs


def vtk_seconds(call, threads):
    """VTK's seconds for `call` (an expression of this module) in a process of its own, on
    `threads` threads pinned to as many cores, as ours run."""
    code = (f"import sys; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import label_maps_against_vtk as s\n"
            f"print(s.{call})")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], threads).strip().splitlines()[-1])


def case(label, threads):
    return f"{label}, {threads} thread{'s' if threads > 1 else ''}"


def benchmark_map(dump, folder, name):
    """The path of a map of the benchmarks written by the dump tool, its dimensions and spacing."""
    path = os.path.join(folder, f"{name}.u8")
    grid = subprocess.run([dump, name, path], check=True, capture_output=True, text=True).stdout.split()
    return path, tuple(map(int, grid[:3])), tuple(map(float, grid[3:]))


def main():
    binaries = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if len(peer_rounds.cores()) < max(THREADS):
        sys.exit(f"needs {max(THREADS)} cores, has {len(peer_rounds.cores())}")
    with tempfile.TemporaryDirectory() as folder:
        dump = os.path.join(binaries, "algorithms_oracle_dump")
        five = benchmark_map(dump, folder, "five")
        trunk = benchmark_map(dump, folder, "trunk")
        comparisons = [
            ("scan conversion, cold", "algorithms_bench", "BM_ScanConvertFiveMeshesOnce", "vtk_cold('stencils', {})"),
            ("label map, cold", "processing_bench", "BM_ConvertFiveMeshesToLabelMapOnce", "vtk_cold('painting', {})"),
            ("surfaces of five labels (sparse), warm", "algorithms_bench", "BM_SurfacesOfFiveLabels",
             f"vtk_warm_surfaces(*{five!r}, {list(range(1, 6))}, {{}})"),
            ("surfaces of a trunk (dense), warm", "algorithms_bench", "BM_SurfacesOfTrunkLabels",
             f"vtk_warm_surfaces(*{trunk!r}, {list(range(1, 9))}, {{}})"),
        ]
        cases = []
        for label, program, benchmark, call in comparisons:
            for threads in THREADS:
                cases.append((case(label, threads),
                              lambda p=program, b=benchmark, t=threads:
                                  peer_rounds.benchmark_seconds(os.path.join(binaries, p), b, t, t),
                              lambda c=call, t=threads: vtk_seconds(c.format(t), t)))
        summary = peer_rounds.interleave(cases, rounds)
    print(f"\n{peer_rounds.cpu_model()}; load after: {peer_rounds.load()}")
    print(f"| what | threads | ours ms | VTK ms | VTK / ours (median of {rounds} rounds) |")
    print("|---|---|---|---|---|")
    for label, _, _, _ in comparisons:
        for threads in THREADS:
            mine, peer, ratio = summary[case(label, threads)]
            print(f"| {label} | {threads} | {1000 * mine:.1f} | {1000 * peer:.1f} | {ratio:.2f} |")


if __name__ == "__main__":
    main()
