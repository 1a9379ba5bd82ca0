#!/usr/bin/python3
"""Times our digitally reconstructed radiographs against plastimatch's drr with its exact caster
(Debian's plastimatch 1.9.4 at /usr/bin/plastimatch; not part of CI) on a body whose trunk the
volume cuts at its top and bottom slices, and holds the two radiographs against each other.

The script writes a body-like phantom, 256 x 256 x 200 voxels of 0.9 x 0.9 x 1.25 mm (values per
mm: soft tissue with a fat layer under the skin, two lungs, a spine with a spinal canal, ribs and
a sternum), the trunk running through the whole volume so that the volume's top and bottom faces
cut it. One oblique perspective view sees the whole volume from 30 degrees above the axial plane
(source to isocenter 1000 mm, to detector 1500 mm, detector 614 mm wide), at 256^2 and 1024^2
pixels. plastimatch renders the MetaImage of the phantom (-P none: the values as given; no -e:
line integrals; -i exact: exact path lengths through the voxels as boxes); its projection
matrix, which it writes beside its image, gives our frame matrix, so both cast the same rays.

Each round runs, for each size, drr_cast (our caster, timing its render inside the process) and
plastimatch (its own "Total time" less its "I/O time" for the image it writes; neither counts
reading the volume), one after the other: the two share whatever load the machine has. Both run
pinned as bench/peer_rounds.py pins (OMP_NUM_THREADS threads on as many of the cores the script
may use), once with one thread and once with all. The script prints the median and best times, the NCC over the whole frame
and over the body's support, our sum over theirs, and `uptime` before and after; it fails when
an NCC over the whole frame falls below 0.9999.

    drr_body_against_plastimatch.py BUILD_DIR [ROUNDS]
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

import numpy as np

from drr_against_plastimatch import PLASTIMATCH, ncc, read_pfm, read_plastimatch_geometry, vector

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
CAST = os.path.join(BUILD, "bin", "drr_cast")
THRESHOLD = 0.9999
DIMS = (256, 256, 200)
SPACING = (0.9, 0.9, 1.25)
SIZES = (256, 1024)
DETECTOR_MM = 614.0
SAD, SID = 1000.0, 1500.0
# From the isocenter towards the source: 30 degrees above the axial plane, 35 degrees round it.
NORMAL = (np.cos(np.radians(30)) * np.cos(np.radians(35)), np.cos(np.radians(30)) * np.sin(np.radians(35)),
          np.sin(np.radians(30)))
THREADS = sorted({1, len(peer_rounds.cores())})


def trunk_semi_axes(z):
    """The skin's semi-axes in x and y (mm) at height z: the trunk widens towards the top and
    breathes a little along its length."""
    return 100 + 8 * (z / 125) + 3 * np.sin(z / 17), 72 + 4 * np.cos(z / 23)


def body_phantom():
    """Values per mm at the voxel centres, (z, y, x) indexed, and the world position of voxel 0
    (the volume centred on the world origin)."""
    axes = [(np.arange(n) - (n - 1) / 2) * s for n, s in zip(DIMS, SPACING)]
    z, y, x = np.meshgrid(axes[2], axes[1], axes[0], indexing="ij")
    width, depth = trunk_semi_axes(z)
    skin = (x / width) ** 2 + (y / depth) ** 2
    values = np.where(skin < 1, 0.018, 0.0)
    values = np.where(skin < 0.8, 0.021, values)
    for side in (-1, 1):
        lung = ((x - side * 48) / 38) ** 2 + ((y + 5) / 45) ** 2 + ((z - 40) / 130) ** 2
        values = np.where(lung < 1, 0.004, values)
    spine = (x / 17) ** 2 + ((y - 45) / 15) ** 2
    values = np.where(spine < 1, 0.045, values)
    values = np.where((x / 6) ** 2 + ((y - 48) / 6) ** 2 < 1, 0.021, values)
    values = np.where((x / 14) ** 2 + ((y + 64) / 5) ** 2 < 1, 0.04, values)
    rib_ring = np.abs(np.sqrt((x / (width - 10)) ** 2 + (y / (depth - 8)) ** 2) - 1) < 0.05
    rib_rows = np.abs(((z + 200) % 26) - 13) < 4
    values = np.where(rib_ring & rib_rows & (y < 40), 0.04, values)
    return values.astype("<f4"), [float(a[0]) for a in axes]


def write_phantom(out):
    values, origin = body_phantom()
    values.tofile(os.path.join(out, "body.raw"))
    with open(os.path.join(out, "body.mhd"), "w") as f:
        f.write("ObjectType = Image\nNDims = 3\nBinaryData = True\nBinaryDataByteOrderMSB = False\n"
                f"TransformMatrix = 1 0 0 0 1 0 0 0 1\nOffset = {vector(origin)}\n"
                f"ElementSpacing = {vector(SPACING)}\nDimSize = {vector(DIMS)}\n"
                "ElementType = MET_FLOAT\nElementDataFile = body.raw\n")
    return {"file": "body.raw", "dims": list(DIMS), "spacing": list(SPACING), "origin": origin}


def plastimatch(out, size, threads):
    """Plastimatch's radiograph (rows, file order), its render time in ms and its geometry."""
    prefix = os.path.join(out, f"pm-{size}-")
    log = peer_rounds.run_pinned([
        PLASTIMATCH, "drr", "-t", "pfm", "-P", "none", "-i", "exact", "-O", prefix, "-r", f"{size} {size}",
        "-z", f"{DETECTOR_MM} {DETECTOR_MM}", "--sad", f"{SAD}", "--sid", f"{SID}", "-n", vector(NORMAL),
        "--vup", "0 0 1", "-o", "0 0 0", os.path.join(out, "body.mhd")], threads)
    total = float(re.search(r"Total time: ([0-9.eE+-]+)", log).group(1))
    writing = float(re.search(r"I/O time: ([0-9.eE+-]+)", log).group(1))
    return read_pfm(prefix + "0000.pfm"), 1000 * (total - writing), read_plastimatch_geometry(prefix + "0000.txt")


def our_matrix(image_centre, matrix):
    """Our world-to-pixel matrix from plastimatch's: its pixel is image_centre + (M0.X, M1.X)/(M2.X);
    ours puts the points before the source at a positive depth."""
    ours = matrix.copy()
    ours[0] += image_centre[0] * matrix[2]
    ours[1] += image_centre[1] * matrix[2]
    isocenter = np.array([0.0, 0.0, 0.0, 1.0])
    return ours if ours[2] @ isocenter > 0 else -ours


def ours(out, size, threads):
    """Our radiograph and its render time in ms."""
    log = peer_rounds.run_pinned([CAST, os.path.join(out, f"geometry-{size}.json"),
                                  os.path.join(out, f"ours-{size}-"), "1"], threads)
    milliseconds = float(log.split()[3])
    return np.fromfile(os.path.join(out, f"ours-{size}-0.f32"), dtype="<f4").reshape(size, size), milliseconds


def face_rays(matrix, size):
    """The pixels whose rays pass through the volume's top or bottom face within the trunk."""
    inverse = np.linalg.inv(matrix[:, :3])
    source = -inverse @ matrix[:, 3]
    rows, columns = np.indices((size, size))
    directions = np.stack([columns.ravel(), rows.ravel(), np.ones(size * size)]).T @ inverse.T
    half_height = DIMS[2] * SPACING[2] / 2
    crossing = np.zeros(size * size, dtype=bool)
    for face in (-half_height, half_height):
        at = source + ((face - source[2]) / directions[:, 2])[:, None] * directions
        width, depth = trunk_semi_axes(face)
        crossing |= (at[:, 0] / width) ** 2 + (at[:, 1] / depth) ** 2 < 1
    return crossing.reshape(size, size)


def main():
    ok = True
    print(f"before: {peer_rounds.load()}")
    with tempfile.TemporaryDirectory() as out:
        volume = write_phantom(out)
        matrices = {}
        for size in SIZES:
            _, _, (image_centre, matrix) = plastimatch(out, size, 1)
            matrices[size] = our_matrix(image_centre, matrix)
            frame = {"width": size, "height": size, "matrix": matrices[size].tolist()}
            with open(os.path.join(out, f"geometry-{size}.json"), "w") as f:
                json.dump({"volume": volume, "frames": [frame]}, f)
        print(f"{'threads':>7} {'size':>5} {'ours ms (median, best)':>23} {'plastimatch ms':>16} {'theirs/ours':>11} "
              f"{'NCC':>9} {'NCC support':>11} {'NCC faces':>9} {'ours/theirs sum':>15}")
        for threads in THREADS:
            for size in SIZES:
                our_times, their_times = [], []
                for _ in range(ROUNDS):
                    our_image, milliseconds = ours(out, size, threads)
                    our_times.append(milliseconds)
                    their_image, milliseconds, _ = plastimatch(out, size, threads)
                    their_times.append(milliseconds)
                support = (our_image > 0.01 * our_image.max()) | (their_image > 0.01 * their_image.max())
                faces = face_rays(matrices[size], size)
                whole = ncc(our_image, their_image)
                passed = whole >= THRESHOLD
                ok &= passed
                our_median, their_median = statistics.median(our_times), statistics.median(their_times)
                print(f"{threads:7d} {size:5d} {our_median:14.1f} {min(our_times):8.1f} {their_median:9.1f} "
                      f"{min(their_times):6.1f} {their_median / our_median:11.2f} {whole:9.6f} "
                      f"{ncc(our_image[support], their_image[support]):11.6f} "
                      f"{ncc(our_image[faces], their_image[faces]):9.6f} "
                      f"{our_image.sum() / their_image.sum():15.4f}{'' if passed else '  FAIL'}")
    print(f"after: {peer_rounds.load()}")
    print("times: median and best of the rounds; plastimatch: its Total time less its I/O time")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
