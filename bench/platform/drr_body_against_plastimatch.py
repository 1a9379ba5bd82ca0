#!/usr/bin/python3
"""Times our digitally reconstructed radiographs against plastimatch's drr with its exact caster
(Debian's plastimatch 1.9.4 at /usr/bin/plastimatch; not part of CI) on a body whose trunk the
volume cuts at its top and bottom slices, and holds the two radiographs against each other.

The script writes the trunk phantom of ../trunk_phantom.py, 256 x 256 x 200 voxels of
0.9 x 0.9 x 1.25 mm, the trunk running through the whole volume so that the volume's top and
bottom faces cut it. One oblique perspective view sees the whole volume from 30 degrees above
the axial plane (source to isocenter 1000 mm, to detector 1500 mm, detector 614 mm wide), at
256^2 and 1024^2 pixels. plastimatch renders the MetaImage of the phantom (-P none: the values as given; no -e:
line integrals; -i exact: exact path lengths through the voxels as boxes); its projection
matrix, which it writes beside its image, gives our frame matrix, so both cast the same rays.

Each round runs, for each size, drr_cast (our caster, timing its render inside the process) and
plastimatch (its own "Total time" less its "I/O time" for the image it writes; neither counts
reading the volume), one after the other, each rendering once in a fresh process (both cold), on
one thread pinned to one core as ../peer_rounds.py pins: plastimatch's caster runs on one thread
whatever OMP_NUM_THREADS allows (its CPU time is its wall time), so ours does too. It prints each
round's pair with the load, the medians and the median of the per-round ratios, then the NCC
over the whole frame, over the body's support and over the rays through the cut faces, and our
sum over theirs; it fails when an NCC over the whole frame falls below 0.9999.

    bench/platform/drr_body_against_plastimatch.py BUILD_DIR [ROUNDS]
"""
import json
import os
import re
import sys
import tempfile

import numpy as np

from drr_against_plastimatch import PLASTIMATCH, ncc, read_pfm, read_plastimatch_geometry, vector

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import peer_rounds  # noqa: E402
import trunk_phantom  # noqa: E402

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-test"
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


def write_phantom(out):
    values, origin = trunk_phantom.trunk(DIMS, SPACING)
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
        width, depth = trunk_phantom.semi_axes(face)
        crossing |= (at[:, 0] / width) ** 2 + (at[:, 1] / depth) ** 2 < 1
    return crossing.reshape(size, size)


def main():
    with tempfile.TemporaryDirectory() as out:
        volume = write_phantom(out)
        matrices = {}
        for size in SIZES:
            _, _, (image_centre, matrix) = plastimatch(out, size, 1)
            matrices[size] = our_matrix(image_centre, matrix)
            frame = {"width": size, "height": size, "matrix": matrices[size].tolist()}
            with open(os.path.join(out, f"geometry-{size}.json"), "w") as f:
                json.dump({"volume": volume, "frames": [frame]}, f)
        # Each side's last radiograph of a case, held against the other's once the rounds are done.
        images = {}

        def side(key, render):
            def seconds():
                images[key], milliseconds = render()[:2]
                return milliseconds / 1000
            return seconds

        cases = [(f"{size}^2, 1 thread",
                  side((size, "ours"), lambda size=size: ours(out, size, 1)),
                  side((size, "theirs"), lambda size=size: plastimatch(out, size, 1)))
                 for size in SIZES]
        peer_rounds.interleave(cases, ROUNDS)
        print("plastimatch's time: its Total time less its I/O time; ours: drr_cast's render")
        width = max(len(label) for label, _, _ in cases)
        print(f"{'case':>{width}} {'NCC':>9} {'NCC support':>11} {'NCC faces':>9} {'ours/theirs sum':>15}")
        ok = True
        for (label, _, _), size in zip(cases, SIZES):
            our_image, their_image = images[(size, "ours")], images[(size, "theirs")]
            support = (our_image > 0.01 * our_image.max()) | (their_image > 0.01 * their_image.max())
            faces = face_rays(matrices[size], size)
            whole = ncc(our_image, their_image)
            ok &= whole >= THRESHOLD
            print(f"{label:>{width}} {whole:9.6f} {ncc(our_image[support], their_image[support]):11.6f} "
                  f"{ncc(our_image[faces], their_image[faces]):9.6f} "
                  f"{our_image.sum() / their_image.sum():15.4f}{'' if whole >= THRESHOLD else '  FAIL'}")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
