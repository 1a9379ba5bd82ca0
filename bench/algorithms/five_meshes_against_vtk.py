#!/usr/bin/python3
"""Times the host's scan conversion, label painting and label surfaces against VTK 9 on the five
meshes of the benchmarks (FiveMeshes.h: five bumpy bodies of 120 rings stacked through a 256³
grid of 1 mm centred on the origin), side by side in the same run:

- scan conversion: algorithms_bench's BM_ScanConvertFiveMeshes against vtkPolyDataToImageStencil
  and vtkImageStencilToImage over the whole grid, once per mesh;
- painting a label map: processing_bench's BM_ConvertFiveMeshesToLabelMap against the same
  stencils with their voxels set to the mesh's label (1 to 5) in one 8-bit map;
- label surfaces: algorithms_bench's BM_SurfacesOfFiveLabels against vtkDiscreteFlyingEdges3D
  with the values 1 to 5 (no normals) on that map.

Ours are the benchmarks' own times (real time per iteration) on one thread and on all; VTK's run
in a process pinned to one core. Both sides run interleaved with the load beside every ratio
(../peer_rounds.py). compare_with_vtk.py checks that the results agree. Needs python3-vtk9 and
numpy; run outside CI:

    taskset -c 2-7 bench/algorithms/five_meshes_against_vtk.py build-test/bin [rounds]
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

N = 256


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


def vtk_timings(what):
    """Seconds VTK takes for `what` (stencils, painting or surfaces) on the five meshes."""
    import vtk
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

    def stencil_image(mesh):
        return vtk_stencil(mesh, (N, N, N), (1.0, 1.0, 1.0)).ravel()

    def painted():
        labels = np.zeros(N**3, dtype=np.uint8)
        for k, mesh in enumerate(meshes):
            labels[stencil_image(mesh) != 0] = k + 1
        return labels

    start = time.perf_counter()
    if what == "stencils":
        for mesh in meshes:
            stencil_image(mesh)
        return time.perf_counter() - start
    if what == "painting":
        painted()
        return time.perf_counter() - start
    labels = vtk.vtkImageData()
    labels.SetDimensions(N, N, N)
    labels.SetOrigin([0.5 - N / 2.0] * 3)
    labels.GetPointData().SetScalars(numpy_support.numpy_to_vtk(painted(), deep=True))
    flying = vtk.vtkDiscreteFlyingEdges3D()
    flying.SetInputData(labels)
    flying.ComputeNormalsOff()
    for k in range(5):
        flying.SetValue(k, k + 1)
    start = time.perf_counter()
    flying.Update()
    return time.perf_counter() - start


def peer_seconds(what):
    """VTK's time for `what` in a process of its own, pinned to one core."""
    code = (f"import sys; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import five_meshes_against_vtk as f\n"
            f"print(f.vtk_timings({what!r}))")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip().splitlines()[-1])


def main():
    binaries = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    comparisons = [("scan conversion", "algorithms_bench", "BM_ScanConvertFiveMeshes", "stencils"),
                   ("label map", "processing_bench", "BM_ConvertFiveMeshesToLabelMap", "painting"),
                   ("label surfaces", "algorithms_bench", "BM_SurfacesOfFiveLabels", "surfaces")]
    cases = []
    for label, program, benchmark, what in comparisons:
        for threads in sorted({1, len(peer_rounds.cores())}):
            # Argument 0 asks the benchmark for every core it may use.
            argument = 1 if threads == 1 else 0
            cases.append((f"{label}, {threads} thread{'s' if threads > 1 else ''}",
                          lambda p=program, b=benchmark, a=argument, t=threads:
                              peer_rounds.benchmark_seconds(os.path.join(binaries, p), b, a, t),
                          lambda what=what: peer_seconds(what)))
    peer_rounds.interleave(cases, rounds)


if __name__ == "__main__":
    main()
