#!/usr/bin/python3
"""Compares our shape-model decomposition with sklearn's PCA(svd_solver='full') on the same
matrix, and times sklearn's fit on one thread and on all.

    shapemodel_pca_dump <folder> [vertices [shapes]]
    OMP_NUM_THREADS=1 OPENBLAS_NUM_THREADS=1 python3 pca_against_sklearn.py <folder>   # one thread
    python3 pca_against_sklearn.py <folder>                                             # all threads

Checks: singular_values_ equal our σ to 1e-9 relative, and σ_i·components_[i], reshaped to
(n, 3), equals our component i up to its sign. Needs python3-sklearn (not in CI).
"""
import sys
import time

import numpy as np
from sklearn.decomposition import PCA


def blas_name():
    """The BLAS numpy was built against and the library the system's alternative points at."""
    import os
    resolved = os.path.realpath("/usr/lib/x86_64-linux-gnu/libblas.so.3")
    config = getattr(np, "__config__", None)
    for name in ("blas_opt_info", "openblas_info", "blas_info"):
        info = getattr(config, name, None) if config else None
        if info:
            return f"{info.get('libraries')} -> {resolved}"
    return f"unknown -> {resolved}"


def main():
    folder = sys.argv[1]
    rows, cols = (int(v) for v in open(f"{folder}/shape.txt").read().split())
    samples = np.fromfile(f"{folder}/samples.f64").reshape((cols, rows)).T  # column-major
    sigma = np.fromfile(f"{folder}/sigma.f64")
    ours = np.fromfile(f"{folder}/components.f64").reshape((-1, rows)).T
    data = np.ascontiguousarray(samples.T)  # one shape per row, as sklearn wants

    wall, cpu = [], []
    for _ in range(3):
        start, start_cpu = time.perf_counter(), time.process_time()
        pca = PCA(svd_solver="full").fit(data)
        wall.append(time.perf_counter() - start)
        cpu.append(time.process_time() - start_cpu)
    print(f"sklearn PCA(svd_solver='full').fit on {cols} x {rows}: best {min(wall):.3f} s wall, "
          f"{min(cpu):.3f} s CPU; numpy BLAS {blas_name()}")

    ok = True
    relative = np.max(np.abs(pca.singular_values_[: len(sigma)] - sigma) / sigma[0])
    print(f"singular values: largest relative difference {relative:.2e}")
    ok &= relative < 1e-9
    for i in range(ours.shape[1]):
        theirs = (pca.singular_values_[i] * pca.components_[i]).reshape((-1, 3))
        mine = ours[:, i].reshape((-1, 3))
        sign = 1.0 if np.sum(theirs * mine) >= 0 else -1.0
        difference = np.max(np.linalg.norm(theirs - sign * mine, axis=1)) / sigma[0]
        print(f"component {i}: largest vertex difference {difference:.2e} (relative to sigma_0)")
        ok &= difference < 1e-9
    print("agree" if ok else "DISAGREE")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
