#!/usr/bin/python3
"""Holds our shape-model decomposition against sklearn's PCA(svd_solver='full') and times both in
the same run (python3-sklearn; not part of CI).

shapemodel_pca_dump writes the data matrix (100,000 vertices and 50 shapes: 300,000 x 50) and our
decomposition of it. Agreement: sklearn's singular_values_ equal our σ to 1e-9 relative, and
σ_i·components_[i], reshaped to (n, 3), equals our component i up to its sign, for the
components whose singular value stands apart from its neighbours (the planted modes; the noise's
components, among near-equal values, are defined only up to a rotation among them and are not
compared).

Speed: both sides fit the same file, keep every component (50: sklearn's full solver computes
them all, so ours is asked for all of them too), centre a copy in place made outside the timing
(sklearn with copy=False), and are timed warm (one untimed fit first), each in a process of its
own pinned to the same cores with the same thread count (OMP_NUM_THREADS, which OpenBLAS heeds
too), on one thread and on all, interleaved round by round (../peer_rounds.py). sklearn computes
with the BLAS and LAPACK numpy loads, which the script names (threadpoolctl): Debian's numpy
takes whichever libblas.so.3 the system's alternatives choose, OpenBLAS once libopenblas0 is
installed.

    bench/shapemodel/pca_against_sklearn.py BUILD_DIR [rounds]
"""
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

# The relative gap to the neighbouring singular values above which a component is unique
# enough to be compared vertex by vertex.
APART = 0.05

SKLEARN_SIDE = """
import sys, time, numpy as np
from sklearn.decomposition import PCA
folder = sys.argv[1]
rows, cols = (int(v) for v in open(folder + "/shape.txt").read().split())
samples = np.ascontiguousarray(np.fromfile(folder + "/samples.f64").reshape((cols, rows)))
PCA(svd_solver="full", copy=False).fit(samples.copy())
data = samples.copy()
start = time.perf_counter()
pca = PCA(svd_solver="full", copy=False).fit(data)
print(time.perf_counter() - start, len(pca.components_))
"""


def blas():
    """The BLAS numpy calls, as threadpoolctl finds it in a process pinned like the timed ones."""
    code = ("import numpy, threadpoolctl\n"
            "for i in threadpoolctl.threadpool_info():\n"
            "    print(i.get('internal_api'), i.get('version'), i.get('architecture'), i.get('num_threads'), "
            "i.get('filepath'))")
    found = peer_rounds.run_pinned([sys.executable, "-c", code], 1).strip()
    resolved = os.path.realpath("/usr/lib/x86_64-linux-gnu/libblas.so.3")
    return found or f"not one threadpoolctl knows: {resolved} (Debian's reference BLAS)"


def seconds(command, components):
    words = peer_rounds.run_pinned(command[0], command[1]).split()
    if int(words[1]) != components:
        raise RuntimeError(f"{command[0][0]} kept {words[1]} components, not {components}")
    return float(words[0])


def agreement(folder):
    from sklearn.decomposition import PCA
    rows, cols = (int(v) for v in open(os.path.join(folder, "shape.txt")).read().split())
    data = np.fromfile(os.path.join(folder, "samples.f64")).reshape((cols, rows))  # one shape per row
    sigma = np.fromfile(os.path.join(folder, "sigma.f64"))
    ours = np.fromfile(os.path.join(folder, "components.f64")).reshape((-1, rows)).T
    pca = PCA(svd_solver="full").fit(data)
    relative = np.max(np.abs(pca.singular_values_ - sigma) / sigma[0])
    print(f"{cols} shapes x {rows} rows; singular values: largest relative difference {relative:.2e}")
    ok = relative < 1e-9 and ours.shape[1] == len(pca.components_) == cols
    compared = 0
    for i in range(ours.shape[1]):
        gaps = [abs(sigma[i] - sigma[j]) for j in (i - 1, i + 1) if 0 <= j < len(sigma)]
        apart = sigma[i] > 1e-9 * sigma[0] and min(gaps) > APART * sigma[i]
        theirs = (pca.singular_values_[i] * pca.components_[i]).reshape((-1, 3))
        mine = ours[:, i].reshape((-1, 3))
        sign = 1.0 if np.sum(theirs * mine) >= 0 else -1.0
        difference = np.max(np.linalg.norm(theirs - sign * mine, axis=1)) / sigma[0]
        if apart:
            compared += 1
            ok &= difference < 1e-9
            print(f"component {i}: largest vertex difference {difference:.2e} of sigma_0")
    print(f"{ours.shape[1] - compared} components lie among near-equal singular values: not compared")
    return ok


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-test"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    dump = os.path.join(build, "bin", "shapemodel_pca_dump")
    with tempfile.TemporaryDirectory() as folder:
        peer_rounds.run_pinned([dump, "write", folder], len(peer_rounds.cores()))
        ok = agreement(folder)
        print("agree" if ok else "DISAGREE")
        components = int(open(os.path.join(folder, "shape.txt")).read().split()[1])
        print(f"sklearn's BLAS: {blas()}")
        cases = []
        for threads in sorted({1, len(peer_rounds.cores())}):
            ours = ([dump, "time", folder], threads)
            theirs = ([sys.executable, "-c", SKLEARN_SIDE, folder], threads)
            cases.append((f"{components} components, {threads} thread{'s' if threads > 1 else ''}",
                          lambda ours=ours: seconds(ours, components),
                          lambda theirs=theirs: seconds(theirs, components)))
        peer_rounds.interleave(cases, rounds)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
