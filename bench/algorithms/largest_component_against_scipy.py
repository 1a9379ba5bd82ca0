#!/usr/bin/python3
"""Holds the host's largest connected component against scipy's labelling.

Two masks go through both: smoothed noise above its median in a 256³ grid (half the voxels,
hundreds of components), and a thresholded CT, the bone of the trunk phantom
(../trunk_phantom.py) with noise, on a 384 x 320 x 120 grid (spine, sternum and ribs among tens
of thousands of specks). Ours is the host's ConnectedComponentsAlgorithm (6-connected, the
largest kept), or the plug-in's setZeroOutsideOfLargestConnectedComponent (labelling and
masking product); scipy's is scipy.ndimage.label with numpy.bincount. The kept voxels must agree
exactly. Then both are timed in interleaved rounds on one thread, the same work on both sides
(labelling, counting and the mask of the largest, no file I/O, each the first run in a fresh
process: both cold): scipy's labelling has no threads of its own, so ours runs on one thread
too, both pinned to one core, with the processor and the load printed (../peer_rounds.py).
Needs python3-scipy; run outside CI:

    bench/algorithms/largest_component_against_scipy.py build-test/bin/algorithms_oracle_dump [rounds]
    bench/algorithms/largest_component_against_scipy.py build-test/bin/largest_component_oracle_dump [rounds]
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
import trunk_phantom  # noqa: E402

# name: dims (x, y, z), spacing (x, y, z) mm
MASKS = {"smoothed noise": ((256, 256, 256), (1.0, 1.0, 1.0)),
         "thresholded trunk CT": ((384, 320, 120), (0.6, 0.6, 2.5))}


def mask(name):
    dims, spacing = MASKS[name]
    rng = np.random.default_rng(7)
    if name == "smoothed noise":
        smoothed = ndimage.gaussian_filter(rng.random(tuple(reversed(dims)), dtype=np.float32), sigma=2.0)
        return (smoothed > np.median(smoothed)).astype(np.uint8)
    values = trunk_phantom.trunk(dims, spacing)[0]
    noisy = values + rng.normal(0.0, 0.004, values.shape).astype(np.float32)
    return (noisy > (trunk_phantom.SOFT_TISSUE + trunk_phantom.BONE) / 2).astype(np.uint8)


def scipy_largest(mask):
    """scipy's largest component, the number of components and the seconds it took."""
    start = time.perf_counter()
    labels, count = ndimage.label(mask)
    sizes = np.bincount(labels.ravel())
    sizes[0] = 0
    largest = labels == sizes.argmax()
    return largest, count, time.perf_counter() - start


def peer_seconds(path, dims):
    """scipy's time in a process of its own, pinned like ours, on the mask in `path`."""
    code = (f"import sys, numpy as np; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import largest_component_against_scipy as c\n"
            f"mask = np.fromfile({str(path)!r}, dtype=np.uint8).reshape({tuple(reversed(dims))})\n"
            "print(c.scipy_largest(mask)[2])")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip())


def main():
    tool = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    differing = 0
    cases = []
    with tempfile.TemporaryDirectory() as folder:
        for index, name in enumerate(MASKS):
            dims, spacing = MASKS[name]
            voxels = mask(name)
            path = Path(folder) / f"mask{index}.u8"
            voxels.tofile(path)
            command = [tool, "largest", str(path), *map(str, dims), *map(str, spacing), str(Path(folder) / "kept.u8")]
            peer_rounds.run_pinned(command, 1)
            kept = np.fromfile(Path(folder) / "kept.u8", dtype=np.uint8).reshape(voxels.shape)
            largest, count, _ = scipy_largest(voxels)
            wrong = int(np.count_nonzero(kept.astype(bool) != largest))
            differing += wrong
            print(f"{name}: {'x'.join(map(str, dims))} voxels, {voxels.mean():.0%} set, {count} components, "
                  f"the largest {np.count_nonzero(largest)} voxels; {wrong} voxels differ")
            cases.append((f"{name}, 1 thread",
                          lambda command=command: float(peer_rounds.run_pinned(command, 1).strip()),
                          lambda path=path, dims=dims: peer_seconds(path, dims)))
        peer_rounds.interleave(cases, rounds)
    sys.exit(0 if differing == 0 else 1)


if __name__ == "__main__":
    main()
