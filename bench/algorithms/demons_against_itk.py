#!/usr/bin/python3
"""Holds the host's demons registration against ITK's demons filters.

Two pairs of the textured phantom (64³ voxels of 1 mm, centred on the origin) go through both:
one moved by (2.5, −1.5, 1.0) mm, one warped by a smooth sine field of 3 mm. For each pair and
each side the script prints, over the voxels of the phantom's body, the RMS and largest distance
of the field from the true one (the largest also over the body's voxels well inside the grid's
edge) and the median time of the rounds, which run every side in turn, each in a fresh process
(all cold). The runs with the same settings on both sides (symmetric forces, 3 levels of 10 and
of 30 iterations) are compared by the median of their per-round ratios, each pairing the two
sides' times of one round (../peer_rounds.py); the processor and the load are printed. ITK's
side is the small C++ program in itk_oracle/ (ITK's C++ library, Debian's
libinsighttoolkit5-dev, with libfftw3-dev for the FFTW libraries ITK's package links), which the
script builds with cmake in a cache folder outside the project's build; where that fails it says
why and stops. Run by hand, outside CI.
Each side runs as many threads as the script may use cores, so that

    taskset -c 7 bench/algorithms/demons_against_itk.py build-test/bin/algorithms_oracle_dump

times one thread a side.
"""
import hashlib
import math
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
import peer_rounds  # noqa: E402

N = 64
SPACING = 1.0
SHIFT = (2.5, -1.5, 1.0)
ROUNDS = 5
INNER = 5
# The host's runs: iterations per level, border rule; otherwise its defaults: symmetric forces,
# 3 levels, update and field smoothed by 1 voxel. The defaults are 10 and a field held at zero on
# the grid's outermost voxels; ITK's smoothing leaves the border free.
OUR_RUNS = [(10, "zero"), (30, "zero"), (30, "free")]
# ITK's runs: filter, pyramid levels, iterations per level, smoothing as the host's.
ITK_RUNS = [("symmetric", 3, 10), ("symmetric", 3, 30), ("classic", 3, 30), ("diffeomorphic", 3, 30)]
# The runs timed against each other: the same forces, levels and iterations on both sides.
SAME_SETTINGS = [("ours symmetric 3x10 zero", "ITK symmetric 3x10"), ("ours symmetric 3x30 zero", "ITK symmetric 3x30")]
ORACLE_SOURCE = Path(__file__).resolve().parent / "itk_oracle"


def build_oracle():
    """DemonsItkOracle built in a cache folder of this checkout's own, or, when cmake cannot
    configure or build it (no ITK, or none of the libraries ITK's package links, such as
    FFTW's), None and cmake's first error line."""
    checkout = hashlib.sha1(str(ORACLE_SOURCE).encode()).hexdigest()[:12]
    folder = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / f"rivized-demons-itk-oracle-{checkout}"
    for step in (["cmake", "-S", ORACLE_SOURCE, "-B", folder, "-DCMAKE_BUILD_TYPE=Release"],
                 ["cmake", "--build", folder, "-j2"]):
        done = subprocess.run(step, capture_output=True, text=True)
        if done.returncode != 0:
            errors = [line for line in (done.stderr + done.stdout).splitlines() if "error" in line.lower()]
            return None, errors[0].strip() if errors else f"{' '.join(map(str, step))} failed"
    return folder / "DemonsItkOracle", None


def phantom(x, y, z):
    """The textured phantom of tools/phantoms/Phantoms.cpp at world points (mm)."""
    radius = np.sqrt((x / 34.0) ** 2 + (y / 26.0) ** 2 + (z / 20.0) ** 2)
    value = 100.0 / (1.0 + np.exp((radius - 1.0) * 12.0))
    blobs = [((12, 8, -5), (5, 3, 4), 80.0), ((-10, -6, 6), (4, 6, 3), -60.0), ((3, -14, -8), (3, 3, 3), 120.0),
             ((-15, 10, -2), (6, 2.5, 3), 50.0), ((0, 4, 12), (3, 5, 2.5), -40.0)]
    for (cx, cy, cz), (sx, sy, sz), amplitude in blobs:
        value = value + amplitude * np.exp(-0.5 * (((x - cx) / sx) ** 2 + ((y - cy) / sy) ** 2 + ((z - cz) / sz) ** 2))
    k = 2.0 * math.pi / 9.0
    return value + 20.0 * np.sin(k * x) * np.sin(k / 1.13 * y + 0.7) * np.sin(k / 0.91 * z + 1.3)


def translation(x, y, z):
    return SHIFT[0] + 0 * x, SHIFT[1] + 0 * y, SHIFT[2] + 0 * z


def sine_warp(x, y, z):
    """The warp s of the moving image, moving(p) = fixed(p − s(p)): 3 mm at most, one period per crop."""
    w = 2.0 * math.pi / (N * SPACING)
    return 3.0 * np.sin(w * z), 2.0 * np.cos(w * x), 1.5 * np.sin(w * y)


def true_field(warp, x, y, z):
    """u with moving(p + u(p)) = fixed(p), that is u = s(p + u): a fixed point, the warp being gentle."""
    u = [np.zeros_like(x) for _ in range(3)]
    for _ in range(50):
        u = list(warp(x + u[0], y + u[1], z + u[2]))
    return np.stack(u, axis=-1)


def run(command, field_path):
    """Runs one side; its first printed word is its seconds, the rest says what ran."""
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split(None, 1)
    field = np.fromfile(field_path, dtype=np.float32).reshape(N, N, N, 3)
    return field, float(out[0]), out[1].strip() if len(out) > 1 else ""


def main():
    oracle, error = build_oracle()
    if oracle is None:
        print(f"skipped: ITK's side does not build ({error}); "
              "it needs Debian's libinsighttoolkit5-dev and libfftw3-dev")
        return 0
    ours = sys.argv[1]
    threads = str(len(os.sched_getaffinity(0)))
    os.environ["OMP_NUM_THREADS"] = threads
    os.environ["ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS"] = threads

    # Index order z, y, x (x fastest in memory); voxel i at spacing · (i − n/2 + 0.5).
    axis = (np.arange(N) - N / 2 + 0.5) * SPACING
    z, y, x = np.meshgrid(axis, axis, axis, indexing="ij")
    fixed = phantom(x, y, z)
    body = (x / 30.0) ** 2 + (y / 22.0) ** 2 + (z / 16.0) ** 2 < 1.0
    # The body reaches within two voxels of the grid's edge, where both sides hold the field near
    # zero; its voxels at least INNER voxels inside the edge tell the registration from that rule.
    to_edge = (N / 2 - 0.5) * SPACING - np.maximum.reduce([np.abs(x), np.abs(y), np.abs(z)])
    inner = (to_edge >= INNER * SPACING)[body]
    grid = [str(N)] * 3 + [str(SPACING)] * 3
    print(f"{peer_rounds.cpu_model()}; {threads} thread{'s' if int(threads) > 1 else ''} a side, medians of "
          f"{ROUNDS} rounds; errors over the body's {body.sum()} voxels; load before: {peer_rounds.load()}")
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        fixed_path, moving_path, field_path = folder / "fixed.f32", folder / "moving.f32", folder / "field.f32"
        fixed.astype(np.float32).tofile(fixed_path)
        sides = {f"ours symmetric 3x{n} {border}": [ours, "demons", fixed_path, *grid, moving_path, field_path, str(n),
                                                     *(["free"] if border == "free" else [])]
                 for n, border in OUR_RUNS}
        for name, levels, iterations in ITK_RUNS:
            sides[f"ITK {name} {levels}x{iterations}"] = [oracle, fixed_path, moving_path, *grid, name, str(levels),
                                                           str(iterations), field_path]
        for pair, warp in (("translation", translation), ("sine warp", sine_warp)):
            s = warp(x, y, z)
            phantom(x - s[0], y - s[1], z - s[2]).astype(np.float32).tofile(moving_path)
            truth = true_field(warp, x, y, z)
            times, results = {side: [] for side in sides}, {}
            for _ in range(ROUNDS):
                for side, command in sides.items():
                    field, seconds, what = run(command, field_path)
                    times[side].append(seconds)
                    error = np.linalg.norm(field - truth, axis=-1)[body]
                    results[side] = (np.sqrt((error ** 2).mean()), error.max(), error[inner].max(), what)
            for side in sides:
                rms, largest, largest_inner, what = results[side]
                print(f"{pair:11s} {side:29s} RMS {rms:.3f} mm, largest {largest:.3f} mm ({largest_inner:.3f} mm "
                      f"{INNER} voxels inside the edge), median {statistics.median(times[side]):.3f} s, "
                      f"load {' '.join(f'{v:.2f}' for v in os.getloadavg())}  {what}")
            for mine, theirs in SAME_SETTINGS:
                ratios = [t / m for m, t in zip(times[mine], times[theirs])]
                print(f"{pair:11s} {theirs} over {mine}: median of the per-round ratios {statistics.median(ratios):.2f} "
                      f"({' '.join(f'{r:.2f}' for r in ratios)})")
    print(f"load after: {peer_rounds.load()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
