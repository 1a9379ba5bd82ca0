#!/usr/bin/python3
"""Holds the host's exact distance transform against scipy's.

A 256³ mask of a ball and a box at spacing (2.5, 1, 0.8) mm (the mask of the distance transform
benchmark) goes through both, to the object and to the background: the distances must agree to
1e-6 mm everywhere. Then both are timed in interleaved rounds, ours (the dump tool's own time of
the two transforms, without file I/O) on one thread and on all, scipy's (single-threaded) pinned
to one core, with the load beside every ratio (../peer_rounds.py). Needs python3-scipy; run
outside CI:

    taskset -c 2-7 bench/algorithms/edt_against_scipy.py build-test/bin/algorithms_oracle_dump [rounds]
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
SPACING = (2.5, 1.0, 0.8)  # x, y, z


def ball_and_box(n):
    # Index order z, y, x (x fastest in memory), as the dump tool reads it.
    z, y, x = np.meshgrid(*(np.arange(n) / n,) * 3, indexing="ij")
    ball = (x - 0.35) ** 2 + (y - 0.4) ** 2 + (z - 0.45) ** 2 < 0.2**2
    box = (x > 0.6) & (y > 0.55) & (z > 0.5) & (x < 0.85) & (y < 0.85) & (z < 0.85)
    return (ball | box).astype(np.uint8)


def scipy_both_sides(mask):
    """scipy's distances to the object and to the background, and their seconds."""
    sampling = (SPACING[2], SPACING[1], SPACING[0])
    start = time.perf_counter()
    # scipy measures to the nearest zero: the object's complement gives the distance to it.
    to_object = ndimage.distance_transform_edt(1 - mask, sampling=sampling)
    to_background = ndimage.distance_transform_edt(mask, sampling=sampling)
    return to_object, to_background, time.perf_counter() - start


def peer_seconds():
    """scipy's time in a process of its own, pinned like ours."""
    code = (f"import sys; sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})\n"
            "import edt_against_scipy as e\n"
            "print(e.scipy_both_sides(e.ball_and_box(e.N))[2])")
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip())


def main():
    tool = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    mask = ball_and_box(N)
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        mask.tofile(folder / "mask.u8")
        command = [tool, "edt", str(folder / "mask.u8"), str(N), str(N), str(N), *map(str, SPACING),
                   str(folder / "object.f64"), str(folder / "background.f64")]
        peer_rounds.run_pinned(command, 1)
        to_object = np.fromfile(folder / "object.f64").reshape(mask.shape)
        to_background = np.fromfile(folder / "background.f64").reshape(mask.shape)
        scipy_object, scipy_background, _ = scipy_both_sides(mask)
        worst = max(np.abs(to_object - scipy_object).max(), np.abs(to_background - scipy_background).max())
        print(f"largest difference {worst:.3g} mm")
        cases = [(f"{threads} thread{'s' if threads > 1 else ''} against scipy",
                  lambda threads=threads: float(peer_rounds.run_pinned(command, threads).strip()), peer_seconds)
                 for threads in sorted({1, len(peer_rounds.cores())})]
        peer_rounds.interleave(cases, rounds)
    sys.exit(0 if worst <= 1e-6 else 1)


if __name__ == "__main__":
    main()
