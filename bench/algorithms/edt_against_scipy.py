#!/usr/bin/python3
"""Holds the host's exact distance transform against scipy's.

A 256³ mask of a ball and a box at spacing (2.5, 1, 0.8) mm goes through both; the distances
to the object and to the background must agree to 1e-6 mm everywhere. Prints both timings.
Needs python3-scipy; run outside CI:

    bench/algorithms/edt_against_scipy.py build-test/bin/algorithms_oracle_dump
"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from scipy import ndimage

N = 256
SPACING = (2.5, 1.0, 0.8)  # x, y, z


def ball_and_box(n):
    # Index order z, y, x (x fastest in memory), as the dump tool reads it.
    z, y, x = np.meshgrid(*(np.arange(n) / n,) * 3, indexing="ij")
    ball = (x - 0.35) ** 2 + (y - 0.4) ** 2 + (z - 0.45) ** 2 < 0.2**2
    box = (x > 0.6) & (y > 0.55) & (z > 0.5) & (x < 0.85) & (y < 0.85) & (z < 0.85)
    return (ball | box).astype(np.uint8)


def main():
    tool = sys.argv[1]
    mask = ball_and_box(N)
    sampling = (SPACING[2], SPACING[1], SPACING[0])
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        mask.tofile(folder / "mask.u8")
        start = time.perf_counter()
        subprocess.run([tool, "edt", str(folder / "mask.u8"), str(N), str(N), str(N), *map(str, SPACING),
                        str(folder / "object.f64"), str(folder / "background.f64")], check=True)
        ours = time.perf_counter() - start
        to_object = np.fromfile(folder / "object.f64").reshape(mask.shape)
        to_background = np.fromfile(folder / "background.f64").reshape(mask.shape)
    start = time.perf_counter()
    # scipy measures to the nearest zero: the object's complement gives the distance to it.
    scipy_object = ndimage.distance_transform_edt(1 - mask, sampling=sampling)
    scipy_background = ndimage.distance_transform_edt(mask, sampling=sampling)
    theirs = time.perf_counter() - start
    worst = max(np.abs(to_object - scipy_object).max(), np.abs(to_background - scipy_background).max())
    print(f"largest difference {worst:.3g} mm; ours {ours:.2f} s (with file I/O), scipy {theirs:.2f} s")
    sys.exit(0 if worst <= 1e-6 else 1)


if __name__ == "__main__":
    main()
