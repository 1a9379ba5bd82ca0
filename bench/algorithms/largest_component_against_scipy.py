#!/usr/bin/python3
"""Holds the host's largest connected component against scipy's labelling.

A 256³ mask of smoothed noise above its median (hundreds of components) goes through both:
the host's ConnectedComponentsAlgorithm (6-connected, the largest kept), or the plug-in's
setZeroOutsideOfLargestConnectedComponent (labelling and masking product), and
scipy.ndimage.label with numpy.bincount. The kept voxels must agree exactly. Prints both
timings (ours without file I/O). Needs python3-scipy; run outside CI:

    bench/algorithms/largest_component_against_scipy.py build-test/bin/algorithms_oracle_dump
    bench/algorithms/largest_component_against_scipy.py build-test/bin/largest_component_oracle_dump
"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from scipy import ndimage

N = 256


def smoothed_noise(n):
    noise = np.random.default_rng(7).random((n, n, n), dtype=np.float32)
    smoothed = ndimage.gaussian_filter(noise, sigma=2.0)
    return (smoothed > np.median(smoothed)).astype(np.uint8)


def main():
    tool = sys.argv[1]
    mask = smoothed_noise(N)
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        mask.tofile(folder / "mask.u8")
        run = subprocess.run([tool, "largest", str(folder / "mask.u8"), str(N), str(N), str(N), "1", "1", "1",
                              str(folder / "kept.u8")], check=True, capture_output=True, text=True)
        ours = float(run.stdout.strip())
        kept = np.fromfile(folder / "kept.u8", dtype=np.uint8).reshape(mask.shape)
    start = time.perf_counter()
    labels, count = ndimage.label(mask)
    sizes = np.bincount(labels.ravel())
    sizes[0] = 0
    largest = labels == sizes.argmax()
    theirs = time.perf_counter() - start
    differing = int(np.count_nonzero(kept.astype(bool) != largest))
    print(f"{count} components, largest {sizes.max()} voxels; {differing} voxels differ; "
          f"ours {ours:.3f} s, scipy {theirs:.3f} s")
    sys.exit(0 if differing == 0 else 1)


if __name__ == "__main__":
    main()
