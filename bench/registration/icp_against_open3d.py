#!/usr/bin/python3
"""Holds our rigid ICP against Open3D's registration_icp (python3-open3d 0.16; not part of CI).

1. Agreement: on the same clouds, k iterations of ours (initCaches, then k x singleIteration;
   ProjectOntoFixed, Rigid, no robust weighting) and Open3D's point-to-point ICP without scaling
   (relative criteria 0, so exactly k iterations run; a correspondence distance that keeps
   fitness at 1.0) must give the same matrix to 1e-9 for every k up to 30, as long as no fixed
   point was chosen twice in iterations 1..k. The condition is checked on Open3D's own
   correspondences: a point chosen c times weighs c^-1.5 in ours by design.
2. Speed: the time per iteration of both at 10k, 50k and 200k points, on 1 thread and on all,
   timed alike on the same clouds (icp_iteration_time beside ours: (run of 12 - run of 2) / 10,
   best of three) and run interleaved, ours then Open3D's, in `rounds` rounds, so that both see
   the same load; the load is printed beside every figure, since a shared machine moves them
   (peer_rounds.py). One thread runs pinned to the first core the script may use, all threads
   to all of them. Target: ours at least 1.5x faster everywhere.

    taskset -c 2-7 icp_against_open3d.py BUILD_DIR [rounds]
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-test"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
DUMP = os.path.join(BUILD, "bin", "icp_oracle_dump")
TIMER = os.path.join(BUILD, "bin", "icp_iteration_time")


def clouds(n, noise):
    """The benchmark's clouds: a non-symmetric box cloud and its noisy rotated copy."""
    rng = np.random.default_rng(3)
    moving = rng.uniform(-1, 1, (n, 3)) * np.array([80.0, 50.0, 30.0])
    axis = np.array([1.0, 2.0, 3.0]) / np.sqrt(14.0)
    angle = 0.17
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    r = np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k
    fixed = moving @ r.T + np.array([4.0, -3.0, 2.0]) + rng.normal(0, noise, (n, 3))
    return moving, fixed


def lattice():
    """20k points on a jittered 6 mm lattice and their noisy copy moved by 0.5 degrees and half a
    millimetre: every point's nearest neighbour is its own counterpart, so no fixed point is
    chosen twice and both sides must agree."""
    rng = np.random.default_rng(5)
    grid = np.stack(np.meshgrid(np.arange(40), np.arange(25), np.arange(20), indexing="ij"), -1).reshape(-1, 3)
    moving = (grid - grid.mean(0)) * 6.0 + rng.uniform(-0.5, 0.5, grid.shape)
    axis = np.array([1.0, -2.0, 2.0]) / 3.0
    angle = np.radians(0.5)
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    r = np.eye(3) + np.sin(angle) * k + (1 - np.cos(angle)) * k @ k
    fixed = moving @ r.T + np.array([0.5, -0.3, 0.2]) + rng.normal(0, 0.05, moving.shape)
    return moving, fixed


def agreement(o3d, moving, fixed):
    with tempfile.TemporaryDirectory() as tmp:
        mpath, fpath = os.path.join(tmp, "m.f64"), os.path.join(tmp, "f.f64")
        moving.astype("<f8").tofile(mpath)
        fixed.astype("<f8").tofile(fpath)
        out = subprocess.run([DUMP, mpath, fpath, str(len(moving)), "30"], check=True, capture_output=True, text=True)
    ours = [np.array([float(v) for v in line.split()]).reshape(4, 4) for line in out.stdout.splitlines()]
    source = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(moving))
    target = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(fixed))
    estimation = o3d.pipelines.registration.TransformationEstimationPointToPoint(False)
    distance = 1e6
    unique_so_far = True
    compared = 0
    failures = 0
    for k in range(1, 31):
        before = o3d.pipelines.registration.registration_icp(
            source, target, distance, np.eye(4), estimation,
            o3d.pipelines.registration.ICPConvergenceCriteria(0.0, 0.0, k - 1))
        chosen = np.asarray(before.correspondence_set)[:, 1]
        unique_so_far = unique_so_far and len(np.unique(chosen)) == len(chosen)
        result = o3d.pipelines.registration.registration_icp(
            source, target, distance, np.eye(4), estimation,
            o3d.pipelines.registration.ICPConvergenceCriteria(0.0, 0.0, k))
        assert result.fitness == 1.0
        difference = np.abs(result.transformation - ours[k - 1]).max()
        if unique_so_far:
            compared += 1
            failures += difference > 1e-9
        print(f"k={k:2d} unique={unique_so_far!s:5} max|ours - open3d| = {difference:.3e}")
    print(f"agreement: {compared} iterations compared, {failures} beyond 1e-9")
    return failures == 0


def open3d_per_iteration(n, threads):
    """Seconds per iteration of Open3D's ICP on `threads` threads pinned to as many cores."""
    code = f"""
import sys, time, numpy as np
sys.path.insert(0, {os.path.dirname(os.path.abspath(__file__))!r})
import open3d as o3d
from icp_against_open3d import clouds
m, f = clouds({n}, 0.2)
s = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(m))
t = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(f))
e = o3d.pipelines.registration.TransformationEstimationPointToPoint(False)
def run(k):
    start = time.perf_counter()
    o3d.pipelines.registration.registration_icp(s, t, 1e6, np.eye(4), e,
        o3d.pipelines.registration.ICPConvergenceCriteria(0.0, 0.0, k))
    return time.perf_counter() - start
run(2)
best = min((run(12) - run(2)) / 10 for _ in range(3))
print(best)
"""
    return float(peer_rounds.run_pinned([sys.executable, "-c", code], threads).strip().splitlines()[-1])


def ours_per_iteration(n, threads, tmp):
    """Seconds per iteration of ours on the same clouds, on `threads` threads pinned to as many cores."""
    moving, fixed = clouds(n, 0.2)
    mpath, fpath = os.path.join(tmp, f"m{n}.f64"), os.path.join(tmp, f"f{n}.f64")
    if not os.path.exists(mpath):
        moving.astype("<f8").tofile(mpath)
        fixed.astype("<f8").tofile(fpath)
    return float(peer_rounds.run_pinned([TIMER, mpath, fpath, str(n)], threads).strip())


def main():
    import open3d as o3d
    print("lattice: no fixed point chosen twice")
    ok = agreement(o3d, *lattice())
    print("dense box cloud: points chosen several times weigh c^-1.5 in ours, so the two differ by design")
    agreement(o3d, *clouds(20000, 0.2))
    print("speed: seconds per iteration, ours against Open3D's")
    with tempfile.TemporaryDirectory() as tmp:
        cases = [(f"{n:6d} points, {threads} thread{'s' if threads > 1 else ''}",
                  lambda n=n, threads=threads: ours_per_iteration(n, threads, tmp),
                  lambda n=n, threads=threads: open3d_per_iteration(n, threads))
                 for n in (10000, 50000, 200000) for threads in sorted({1, len(peer_rounds.cores())})]
        peer_rounds.interleave(cases, ROUNDS)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
