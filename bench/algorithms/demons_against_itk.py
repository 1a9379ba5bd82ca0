#!/usr/bin/python3
"""Holds the host's demons registration against ITK's symmetric-forces demons.

Two pairs of the textured phantom (64³ voxels of 1 mm, centred on the origin) go through both:
one moved by (2.5, −1.5, 1.0) mm, one warped by a smooth sine field of 3 mm. For each pair the
script prints, over the voxels of the phantom's body, the RMS and largest distance of each
field from the true one, and both timings. ITK's Python wrapping (python3-itk) or SimpleITK is
needed; Debian 12 packages neither, so without them the script says so and stops. Run outside
CI:

    bench/algorithms/demons_against_itk.py build-test/bin/algorithms_oracle_dump
"""
import math
import subprocess
import sys
import tempfile
import time
from pathlib import Path

N = 64
SPACING = 1.0
SHIFT = (2.5, -1.5, 1.0)


def load_itk():
    try:
        import itk  # noqa: F401
        return "itk"
    except ImportError:
        pass
    try:
        import SimpleITK  # noqa: F401
        return "SimpleITK"
    except ImportError:
        return None


def phantom(np, x, y, z):
    """The textured phantom of tools/sampledata/Phantoms.cpp at world points (mm)."""
    radius = np.sqrt((x / 34.0) ** 2 + (y / 26.0) ** 2 + (z / 20.0) ** 2)
    value = 100.0 / (1.0 + np.exp((radius - 1.0) * 12.0))
    blobs = [((12, 8, -5), (5, 3, 4), 80.0), ((-10, -6, 6), (4, 6, 3), -60.0), ((3, -14, -8), (3, 3, 3), 120.0),
             ((-15, 10, -2), (6, 2.5, 3), 50.0), ((0, 4, 12), (3, 5, 2.5), -40.0)]
    for (cx, cy, cz), (sx, sy, sz), amplitude in blobs:
        value = value + amplitude * np.exp(-0.5 * (((x - cx) / sx) ** 2 + ((y - cy) / sy) ** 2 + ((z - cz) / sz) ** 2))
    k = 2.0 * math.pi / 9.0
    return value + 20.0 * np.sin(k * x) * np.sin(k / 1.13 * y + 0.7) * np.sin(k / 0.91 * z + 1.3)


def sine_warp(np, x, y, z):
    """The warp s of the moving image, moving(p) = fixed(p − s(p)): 3 mm at most, one period per crop."""
    w = 2.0 * math.pi / (N * SPACING)
    return 3.0 * np.sin(w * z), 2.0 * np.cos(w * x), 1.5 * np.sin(w * y)


def true_field(np, warp, x, y, z):
    """u with moving(p + u(p)) = fixed(p), that is u = s(p + u): a fixed point, the warp being gentle."""
    u = [np.zeros_like(x) for _ in range(3)]
    for _ in range(50):
        u = list(warp(np, x + u[0], y + u[1], z + u[2]))
    return u


def run_itk(library, np, fixed, moving):
    """ITK's symmetric-forces demons, single level, 200 iterations, field smoothed by σ = 1 voxel;
    returns the field as (z, y, x, 3) in mm."""
    start = time.perf_counter()
    if library == "itk":
        import itk
        images = [itk.image_view_from_array(a.astype(np.float32)) for a in (fixed, moving)]
        for image in images:
            image.SetSpacing([SPACING] * 3)
        demons = itk.SymmetricForcesDemonsRegistrationFilter[type(images[0]), type(images[0]),
                                                             itk.Image[itk.Vector[itk.F, 3], 3]].New()
        demons.SetFixedImage(images[0])
        demons.SetMovingImage(images[1])
        demons.SetNumberOfIterations(200)
        demons.SetStandardDeviations(1.0)
        demons.Update()
        field = itk.array_from_image(demons.GetOutput())
    else:
        import SimpleITK as sitk
        images = [sitk.GetImageFromArray(a.astype(np.float32)) for a in (fixed, moving)]
        for image in images:
            image.SetSpacing([SPACING] * 3)
        demons = sitk.SymmetricForcesDemonsRegistrationFilter()
        demons.SetNumberOfIterations(200)
        demons.SetStandardDeviations(1.0)
        field = sitk.GetArrayFromImage(demons.Execute(images[0], images[1]))
    return field, time.perf_counter() - start


def run_ours(tool, np, fixed, moving):
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        fixed.astype(np.float32).tofile(folder / "fixed.f32")
        moving.astype(np.float32).tofile(folder / "moving.f32")
        out = subprocess.run([tool, "demons", str(folder / "fixed.f32"), str(N), str(N), str(N), *[str(SPACING)] * 3,
                              str(folder / "moving.f32"), str(folder / "field.f32")],
                             check=True, capture_output=True, text=True)
        field = np.fromfile(folder / "field.f32", dtype=np.float32).reshape(N, N, N, 3)
    return field, float(out.stdout.split()[0])


def main():
    library = load_itk()
    if library is None:
        print("skipped: neither ITK's Python wrapping (itk) nor SimpleITK can be imported; Debian 12 packages "
              "neither (its ITK is libinsighttoolkit5-dev, C++ only)")
        return 0
    import numpy as np

    tool = sys.argv[1]
    # Index order z, y, x (x fastest in memory); voxel i at spacing · (i − n/2 + 0.5).
    axis = (np.arange(N) - N / 2 + 0.5) * SPACING
    z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
    fixed = phantom(np, x, y, z)
    body = (x / 30.0) ** 2 + (y / 22.0) ** 2 + (z / 16.0) ** 2 < 1.0
    cases = {"translation": lambda np_, a, b, c: (SHIFT[0] + 0 * a, SHIFT[1] + 0 * b, SHIFT[2] + 0 * c),
             "sine warp": sine_warp}
    for name, warp in cases.items():
        s = warp(np, x, y, z)
        moving = phantom(np, x - s[0], y - s[1], z - s[2])
        truth = np.stack(true_field(np, warp, x, y, z), axis=-1)
        for who, (field, seconds) in (("ours", run_ours(tool, np, fixed, moving)),
                                      (library, run_itk(library, np, fixed, moving))):
            error = np.linalg.norm(field - truth, axis=-1)[body]
            print(f"{name:12s} {who:10s} RMS {np.sqrt((error ** 2).mean()):.3f} mm, largest {error.max():.3f} mm, "
                  f"{seconds:.2f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
