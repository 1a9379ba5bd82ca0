#!/usr/bin/python3
"""Holds the host's exact distance transform against scipy's.

Two masks go through both, each to the object and to the background: a sparse one, a ball and a
box in a mostly empty 256³ grid at spacing (2.5, 1, 0.8) mm (the mask of the distance transform
benchmark), and a dense one, the body of the trunk phantom (../trunk_phantom.py) filling most of
a 384 x 320 x 120 grid of 0.6 x 0.6 x 2.5 mm. The distances must agree to 1e-6 mm everywhere.
Then both are timed in interleaved rounds on one thread, the same work on both sides (the mask's
complement, both transforms and their square roots, no file I/O, each the first run in a fresh
process: both cold): scipy's transform has no threads of its own, so ours runs on one thread too,
both pinned to one core, with the processor and the load printed (../peer_rounds.py). Needs
python3-scipy; run outside CI:

    bench/algorithms/edt_against_scipy.py build-test/bin/algorithms_oracle_dump [rounds]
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
MASKS = {"ball and box, sparse": ((256, 256, 256), (2.5, 1.0, 0.8)),
         "trunk, dense": ((384, 320, 120), (0.6, 0.6, 2.5))}


def ball_and_box(dims):
    # Index order z, y, x (x fastest in memory), as the dump tool reads it.
    z, y, x = np.meshgrid(*(np.arange(n) / n for n in reversed(dims)), indexing="ij")
    ball = (x - 0.35) ** 2 + (y - 0.4) ** 2 + (z - 0.45) ** 2 < 0.2**2
    box = (x > 0.6) & (y > 0.55) & (z > 0.5) & (x < 0.85) & (y < 0.85) & (z < 0.85)
    return (ball | box).astype(np.uint8)


def mask(name):
    dims, spacing = MASKS[name]
    if name.startswith("trunk"):
        return (trunk_phantom.trunk(dims, spacing)[0] > 0).astype(np.uint8)
    return ball_and_box(dims)


def scipy_both_sides(mask, spacing):
    """scipy's distances to the object and to the background, and their seconds."""
    sampling = tuple(reversed(spacing))
    start = time.perf_counter()
    # scipy measures to the nearest zero: the object's complement gives the distance to it.
    to_object = ndimage.distance_transform_edt(1 - mask, sampling=sampling)
    to_background = ndimage.distance_transform_edt(mask, sampling=sampling)
    return to_object, to_background, time.perf_counter() - start


def peer_seconds(path, name):
    """scipy's time in a process of its own, pinned like ours, on the mask in `path`."""
    dims, spacing = MASKS[name]
    code = (f"import sys, numpy as np; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import edt_against_scipy as e\n"
            f"mask = np.fromfile({str(path)!r}, dtype=np.uint8).reshape({tuple(reversed(dims))})\n"
            f"print(e.scipy_both_sides(mask, {spacing})[2])")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip())


def main():
    tool = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    worst = 0.0
    cases = []
    with tempfile.TemporaryDirectory() as folder:
        for index, name in enumerate(MASKS):
            dims, spacing = MASKS[name]
            voxels = mask(name)
            path = Path(folder) / f"mask{index}.u8"
            voxels.tofile(path)
            command = [tool, "edt", str(path), *map(str, dims), *map(str, spacing),
                       str(Path(folder) / "object.f64"), str(Path(folder) / "background.f64")]
            peer_rounds.run_pinned(command, 1)
            to_object = np.fromfile(Path(folder) / "object.f64").reshape(voxels.shape)
            to_background = np.fromfile(Path(folder) / "background.f64").reshape(voxels.shape)
            scipy_object, scipy_background, _ = scipy_both_sides(voxels, spacing)
            difference = max(np.abs(to_object - scipy_object).max(), np.abs(to_background - scipy_background).max())
            worst = max(worst, difference)
            print(f"{name}: {'x'.join(map(str, dims))} voxels, {voxels.mean():.0%} inside; "
                  f"largest difference {difference:.3g} mm")
            cases.append((f"{name}, 1 thread",
                          lambda command=command: float(peer_rounds.run_pinned(command, 1).strip()),
                          lambda path=path, name=name: peer_seconds(path, name)))
        peer_rounds.interleave(cases, rounds)
    sys.exit(0 if worst <= 1e-6 else 1)


if __name__ == "__main__":
    main()
