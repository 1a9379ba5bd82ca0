#!/usr/bin/python3
"""Holds the host's scan conversion and surface extraction against VTK 9.

- Scan conversion: an icosphere (r = 20 mm) turned by 30° and a torus (R = 20, r = 6) must give
  the voxels of vtkPolyDataToImageStencil, except at voxel centres within 1e-6 mm of the
  surface.
- Label surfaces: on label maps that do not touch the image border, a small blob and the dense
  trunk-like map of the benchmarks (eight labels filling the body; TrunkLabels.h), every vertex
  of each label's surface must be a vertex of vtkDiscreteFlyingEdges3D's for that label and the
  other way round, and neither surface may hold a vertex twice.

Needs python3-vtk9 and numpy; run outside CI:

    bench/algorithms/compare_with_vtk.py build-test/bin/algorithms_oracle_dump
"""
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np
import vtk
from vtk.util import numpy_support


def triangulated(source):
    triangles = vtk.vtkTriangleFilter()
    triangles.SetInputConnection(source.GetOutputPort())
    clean = vtk.vtkCleanPolyData()
    clean.SetInputConnection(triangles.GetOutputPort())
    clean.Update()
    return clean.GetOutput()


def icosphere(radius, levels, turn_degrees):
    solid = vtk.vtkPlatonicSolidSource()
    solid.SetSolidTypeToIcosahedron()
    finer = vtk.vtkLinearSubdivisionFilter()
    finer.SetInputConnection(solid.GetOutputPort())
    finer.SetNumberOfSubdivisions(levels)
    mesh = triangulated(finer)
    points = numpy_support.vtk_to_numpy(mesh.GetPoints().GetData()).astype(float)
    points = radius * points / np.linalg.norm(points, axis=1, keepdims=True)
    axis = np.array([1.0, 2.0, 2.0]) / 3.0
    angle = np.radians(turn_degrees)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    rotation = np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k
    mesh.GetPoints().SetData(numpy_support.numpy_to_vtk(points @ rotation.T + [0.3, -0.2, 0.1], deep=True))
    return mesh


def torus(major, minor):
    function = vtk.vtkParametricTorus()
    function.SetRingRadius(major)
    function.SetCrossSectionRadius(minor)
    source = vtk.vtkParametricFunctionSource()
    source.SetParametricFunction(function)
    source.SetUResolution(96)
    source.SetVResolution(48)
    return triangulated(source)


def write_mesh(mesh, path):
    points = numpy_support.vtk_to_numpy(mesh.GetPoints().GetData())
    cells = numpy_support.vtk_to_numpy(mesh.GetPolys().GetData()).reshape(-1, 4)[:, 1:]
    with open(path, "w") as out:
        out.writelines(f"v {p[0]!r} {p[1]!r} {p[2]!r}\n" for p in points.astype(float))
        out.writelines(f"f {c[0]} {c[1]} {c[2]}\n" for c in cells)


def origin(dims, spacing):
    return [s * (0.5 - n / 2.0) for n, s in zip(dims, spacing)]


def vtk_stencil(mesh, dims, spacing):
    stencil = vtk.vtkPolyDataToImageStencil()
    stencil.SetInputData(mesh)
    stencil.SetOutputOrigin(origin(dims, spacing))
    stencil.SetOutputSpacing(spacing)
    stencil.SetOutputWholeExtent(0, dims[0] - 1, 0, dims[1] - 1, 0, dims[2] - 1)
    image = vtk.vtkImageStencilToImage()
    image.SetInputConnection(stencil.GetOutputPort())
    image.SetInsideValue(1)
    image.SetOutsideValue(0)
    image.SetOutputScalarTypeToUnsignedChar()
    image.Update()
    scalars = numpy_support.vtk_to_numpy(image.GetOutput().GetPointData().GetScalars())
    return scalars.reshape(dims[2], dims[1], dims[0])


def compare_scan(tool, folder, name, mesh, dims, spacing):
    write_mesh(mesh, folder / "mesh.txt")
    subprocess.run([tool, "scan", str(folder / "mesh.txt"), *map(str, dims), *map(str, spacing),
                    str(folder / "labels.u8")], check=True)
    ours = np.fromfile(folder / "labels.u8", dtype=np.uint8).reshape(dims[2], dims[1], dims[0])
    theirs = vtk_stencil(mesh, dims, spacing)
    distance = vtk.vtkImplicitPolyDataDistance()
    distance.SetInput(mesh)
    o = origin(dims, spacing)
    near_surface = 0
    for z, y, x in np.argwhere(ours != theirs):
        centre = [o[0] + x * spacing[0], o[1] + y * spacing[1], o[2] + z * spacing[2]]
        if abs(distance.EvaluateFunction(centre)) <= 1e-6:
            near_surface += 1
        else:
            print(f"{name}: voxel {x} {y} {z} differs {abs(distance.EvaluateFunction(centre)):.3g} mm from the surface")
            return False
    volume = ours.sum() * np.prod(spacing)
    print(f"{name}: {ours.sum()} voxels ({volume:.0f} mm³), {near_surface} differ at centres on the surface")
    return True


def surface_vertices(tool, folder, labels, dims, spacing, values):
    """Per label value, the vertices of our surface and of vtkDiscreteFlyingEdges3D's, each as the
    set of their positions in half voxels (from the grid's first voxel) and their count."""
    labels.tofile(folder / "labels.u8")
    subprocess.run([tool, "surface", str(folder / "labels.u8"), *map(str, dims), *map(str, spacing),
                    ",".join(map(str, values)), str(folder / "vertices.f64")], check=True)
    ours = np.fromfile(folder / "vertices.f64").reshape(-1, 4)
    image = vtk.vtkImageData()
    image.SetDimensions(dims)
    image.SetSpacing(spacing)
    image.SetOrigin(origin(dims, spacing))
    image.GetPointData().SetScalars(numpy_support.numpy_to_vtk(labels.ravel(), deep=True))
    flying = vtk.vtkDiscreteFlyingEdges3D()
    flying.SetInputData(image)
    flying.ComputeNormalsOff()
    for k, value in enumerate(values):
        flying.SetValue(k, value)
    flying.Update()
    output = flying.GetOutput()
    theirs = numpy_support.vtk_to_numpy(output.GetPoints().GetData()).astype(float)
    their_labels = numpy_support.vtk_to_numpy(output.GetPointData().GetScalars()).astype(float)
    grid = lambda points: np.round((points - origin(dims, spacing)) / spacing * 2).astype(int)  # noqa: E731
    key = lambda points: (set(map(tuple, grid(points))), len(points))  # noqa: E731
    return {value: (key(ours[ours[:, 0] == value, 1:]), key(theirs[their_labels == value])) for value in values}


def compare_surfaces(tool, folder, name, labels, dims, spacing, values):
    """Every label's vertices must be VTK's, none more, none fewer."""
    same = True
    for value, ((ours, count), (theirs, their_count)) in surface_vertices(tool, folder, labels, dims, spacing,
                                                                           values).items():
        agree = ours == theirs and count == len(ours) and their_count == len(theirs)
        same &= agree
        print(f"{name}, label {value}: {count} vertices, VTK {their_count}, {'the same' if agree else 'DIFFERENT'}")
    return same


def blob_labels(dims):
    """An ellipsoid and a plate as label 3, clear of the border."""
    z, y, x = np.meshgrid(*(np.arange(n) for n in reversed(dims)), indexing="ij")
    centre = np.array(dims) / 2.0
    labels = (((x - centre[0]) / 14) ** 2 + ((y - centre[1]) / 10) ** 2 + ((z - centre[2]) / 8) ** 2 <= 1)
    labels |= (np.abs(x - centre[0] - 3) < 5) & (np.abs(y - centre[1]) < 13) & (np.abs(z - centre[2]) < 3)
    return labels.astype(np.uint8) * 3


def benchmark_map(tool, folder, name):
    """A map of the benchmarks ("trunk": dense, its labels 1 to 8 filling the body; "five": five
    small labels), its dimensions and spacing, as the dump tool writes them."""
    path = folder / f"{name}.u8"
    grid = subprocess.run([tool, name, str(path)], check=True, capture_output=True, text=True).stdout.split()
    dims, spacing = tuple(map(int, grid[:3])), tuple(map(float, grid[3:]))
    return np.fromfile(path, dtype=np.uint8).reshape(dims[2], dims[1], dims[0]), dims, spacing


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        ok = compare_scan(tool, folder, "icosphere", icosphere(20.0, 3, 30.0), (56, 52, 60), (1.0, 0.9, 0.8))
        ok &= compare_scan(tool, folder, "torus", torus(20.0, 6.0), (64, 64, 20), (0.8, 0.8, 1.0))
        ok &= compare_surfaces(tool, folder, "blob", blob_labels((48, 44, 40)), (48, 44, 40), (1.0, 1.0, 1.0), [3])
        ok &= compare_surfaces(tool, folder, "trunk", *benchmark_map(tool, folder, "trunk"), list(range(1, 9)))
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
