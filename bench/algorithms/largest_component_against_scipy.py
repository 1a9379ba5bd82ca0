#!/usr/bin/python3
"""Holds the host's largest connected component against scipy's labelling.

A 256³ mask of smoothed noise above its median (hundreds of components) goes through both:
the host's ConnectedComponentsAlgorithm (6-connected, the largest kept), or the plug-in's
setZeroOutsideOfLargestConnectedComponent (labelling and masking product), and
scipy.ndimage.label with numpy.bincount. The kept voxels must agree exactly. Then both are timed
in interleaved rounds, ours (the dump tool's own time, without file I/O) on one thread and on
all, scipy's (single-threaded) pinned to one core, with the load beside every ratio
(../peer_rounds.py). Needs python3-scipy; run outside CI:

    taskset -c 2-7 bench/algorithms/largest_component_against_scipy.py build-test/bin/algorithms_oracle_dump [rounds]
    taskset -c 2-7 bench/algorithms/largest_component_against_scipy.py build-test/bin/largest_component_oracle_dump
"""
import os
import sys
import tempfile
import time
from pathlib import Path

import numpy as np
from scipy import ndimage

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

N = 256


def smoothed_noise(n):
    noise = np.random.default_rng(7).random((n, n, n), dtype=np.float32)
    smoothed = ndimage.gaussian_filter(noise, sigma=2.0)
    return (smoothed > np.median(smoothed)).astype(np.uint8)


def scipy_largest(mask):
    """scipy's largest component, the number of components and the seconds it took."""
    start = time.perf_counter()
    labels, count = ndimage.label(mask)
    sizes = np.bincount(labels.ravel())
    sizes[0] = 0
    largest = labels == sizes.argmax()
    return largest, count, time.perf_counter() - start


def peer_seconds(path):
    """scipy's time in a process of its own, pinned like ours, on the mask in `path`."""
    code = (f"import sys, numpy as np; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import largest_component_against_scipy as c\n"
            f"mask = np.fromfile({str(path)!r}, dtype=np.uint8).reshape(({N},) * 3)\n"
            "print(c.scipy_largest(mask)[2])")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip())


def main():
    tool = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    mask = smoothed_noise(N)
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        mask.tofile(folder / "mask.u8")
        command = [tool, "largest", str(folder / "mask.u8"), str(N), str(N), str(N), "1", "1", "1",
                   str(folder / "kept.u8")]
        peer_rounds.run_pinned(command, 1)
        kept = np.fromfile(folder / "kept.u8", dtype=np.uint8).reshape(mask.shape)
        largest, count, _ = scipy_largest(mask)
        differing = int(np.count_nonzero(kept.astype(bool) != largest))
        print(f"{count} components, largest {np.count_nonzero(largest)} voxels; {differing} voxels differ")
        cases = [(f"{threads} thread{'s' if threads > 1 else ''} against scipy",
                  lambda threads=threads: float(peer_rounds.run_pinned(command, threads).strip()),
                  lambda: peer_seconds(folder / "mask.u8"))
                 for threads in sorted({1, len(peer_rounds.cores())})]
        peer_rounds.interleave(cases, rounds)
    sys.exit(0 if differing == 0 else 1)


if __name__ == "__main__":
    main()
