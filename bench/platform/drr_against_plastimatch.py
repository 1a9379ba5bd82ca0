#!/usr/bin/python3
"""Holds our digitally reconstructed radiographs against plastimatch's drr (Debian's plastimatch
1.9.4 at /usr/bin/plastimatch; not part of CI).

drr_peer_dump writes the synthetic CT of the CT benchmarks' vertebra (about 20,000 triangles,
1 mm voxels holding the fraction of them inside the mesh) as NIfTI, our radiographs of it in the
scene's two perspective frames at right angles (256 x 256 pixels of 1.6 mm, about 0.96 mm at the
vertebra; source to detector 1000 mm), the same two frames with pixels four times finer, and each
frame's geometry in plastimatch's terms (derived from the frame's projection matrix, see
DrrPeerDump.cpp). For each frame, plastimatch renders the same NIfTI file in that geometry:

    -P none                the volume's values integrated as given (no HU to attenuation)
    no -e                  raw line integrals, not exp(-integral); plastimatch's are per cm
                           (a scale the correlation ignores; ours/theirs prints it, 10)
    -i uniform / exact     both of its ray casters: samples at uniform steps, and exact path
                           lengths through the voxels taken as boxes of constant value
    -r "W H", -z, -c       columns first: plastimatch writes W columns of -z[0]/W mm, -c being
                           (column, row) of the foot of the source on the detector
    -t pfm                 float pixels; plastimatch writes the top row (row 0) first

Checks, each failing the run:
1. Placement: nibabel reads the NIfTI affine (RAS) as diag(-1, -1, 1, 1) times our voxel-to-world
   matrix (LPS), so plastimatch, which reads it through ITK in LPS, sees the volume where our
   world has it.
2. Geometry, for both casters: the projection matrix plastimatch writes beside its image puts the
   volume's centre and corners on the pixels our frame matrix does (within 0.01 pixel), and the
   intensity centroids of both radiographs agree within 0.1 pixel.
3. Agreement with the uniform caster, which samples the volume along the ray as ours does: the
   normalised cross-correlation exceeds 0.999 for every frame, over the whole frame and over the
   radiographs' support (pixels where either is above 1% of its maximum). Measured: 0.99999 and
   better over the whole frames, 0.99996 and better over the support.

The exact caster is printed, not held to the threshold: it integrates a different volume, the
voxels as boxes instead of the trilinear interpolation of their centres. At the scene's pixels
(0.96 mm at the vertebra, 1 mm voxels, rays almost along a grid axis) it also aliases: two rays
often fall into one voxel column, here at the thick centre of the body, so its frame sums run
3.4% and 5.5% above ours; shifting the detector by half a pixel turns that into -3.2% and -5.7%,
while trilinear sums stay within 0.3%. Its correlation with ours (0.9995 and 0.9990 over the
frames, 0.998 over the support; 0.9986 at the finer pixels, where the voxel staircase shows) is
that of its own two casters with each other (NCC exact/uniform). On a box phantom whose faces
lie on voxel boundaries the exact caster gives the analytic chord lengths to 1e-5 mm.

    drr_against_plastimatch.py BUILD_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

import nibabel
import numpy as np

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build-rel"
DUMP = os.path.join(BUILD, "bin", "drr_peer_dump")
PLASTIMATCH = "/usr/bin/plastimatch"
THRESHOLD = 0.999


def read_pfm(path):
    """A little-endian (negative scale) PFM file as rows of floats, in file order."""
    with open(path, "rb") as f:
        data = f.read()
    header = data.split(maxsplit=4)
    kind, width, height, scale = header[0], int(header[1]), int(header[2]), float(header[3])
    assert kind == b"Pf" and scale < 0, f"{path}: not a little-endian one-channel PFM file"
    pixels = np.frombuffer(data[len(data) - 4 * width * height:], dtype="<f4")
    return pixels.reshape(height, width)


def read_plastimatch_geometry(path):
    """The image centre (column, row) and the 3x4 matrix of plastimatch's geometry file: a world
    point X lands on column c0 + (M0.X)/(M2.X), row c1 + (M1.X)/(M2.X)."""
    with open(path) as f:
        numbers = [float(v) for line in f.readlines()[:4] for v in line.split()]
    return np.array(numbers[:2]), np.array(numbers[2:14]).reshape(3, 4)


def project(matrix, points):
    h = np.c_[points, np.ones(len(points))] @ matrix.T
    return h[:, :2] / h[:, 2:]


def project_plastimatch(centre, matrix, points):
    h = np.c_[points, np.ones(len(points))] @ matrix.T
    return centre + h[:, :2] / h[:, 2:]


def centroid(image):
    rows, columns = np.indices(image.shape)
    return np.array([(columns * image).sum(), (rows * image).sum()]) / image.sum()


def ncc(a, b):
    a = a - a.mean()
    b = b - b.mean()
    return float((a * b).sum() / np.sqrt((a * a).sum() * (b * b).sum()))


def vector(values):
    return " ".join(f"{v:.12g}" for v in values)


def plastimatch_drr(ct, frame, algorithm, prefix):
    width, height = frame["width"], frame["height"]
    spacing = frame["pixelSpacing"]
    subprocess.run([PLASTIMATCH, "drr", "-t", "pfm", "-P", "none", "-i", algorithm, "-O", prefix,
                    "-r", f"{width} {height}", "-z", vector([width * spacing[0], height * spacing[1]]),
                    "-c", vector(frame["imageCentre"]), "--sad", f"{frame['sad']:.12g}",
                    "--sid", f"{frame['sid']:.12g}", "-n", vector(frame["normal"]),
                    "--vup", vector(frame["viewUp"]), "-o", vector(frame["isocenter"]), ct],
                   check=True, capture_output=True)
    return read_pfm(prefix + "0000.pfm"), read_plastimatch_geometry(prefix + "0000.txt")


def placement_agrees(out, volume):
    image = nibabel.load(os.path.join(out, volume["file"]))
    ours = np.diag([-1.0, -1.0, 1.0, 1.0]) @ np.array(volume["pixelToWorld"])
    difference = np.abs(image.affine - ours).max()
    print(f"NIfTI: shape {image.shape}, max |affine - diag(-1,-1,1,1) . voxel-to-world| = {difference:.2e}")
    return image.shape == tuple(volume["dims"]) and difference < 1e-6


def main():
    ok = True
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([DUMP, out], check=True)
        with open(os.path.join(out, "geometry.json")) as f:
            geometry = json.load(f)
        volume = geometry["volume"]
        ok &= placement_agrees(out, volume)
        dims = np.array(volume["dims"])
        corners = np.array([[i, j, k] for i in (0, 1) for j in (0, 1) for k in (0, 1)]) * (dims - 1)
        to_world = np.array(volume["pixelToWorld"])
        points = np.vstack([np.array(volume["centre"]), (np.c_[corners, np.ones(8)] @ to_world.T)[:, :3]])
        ct = os.path.join(out, volume["file"])
        print(f"{'frame':>5} {'size':>4} {'caster':>7} {'centre px':>16} {'|dPx| max':>9} {'|dCentroid|':>11} "
              f"{'NCC':>9} {'NCC support':>11} {'ours/theirs':>11} {'rms diff':>9} {'NCC exact/uniform':>17}")
        for index, frame in enumerate(geometry["frames"]):
            ours = np.fromfile(os.path.join(out, frame["drr"]), dtype="<f4").reshape(frame["height"], frame["width"])
            where_ours = project(np.array(frame["matrix"]), points)
            assert np.abs(where_ours[0] - frame["volumeCentrePixel"]).max() < 1e-9
            rendered = {algorithm: plastimatch_drr(ct, frame, algorithm, os.path.join(out, f"pm-{index}-{algorithm}-"))
                        for algorithm in ("exact", "uniform")}
            for algorithm, (theirs, (image_centre, matrix)) in rendered.items():
                pixel_error = np.abs(project_plastimatch(image_centre, matrix, points) - where_ours).max()
                centroid_error = np.linalg.norm(centroid(ours) - centroid(theirs))
                support = (ours > 0.01 * ours.max()) | (theirs > 0.01 * theirs.max())
                whole, inside = ncc(ours, theirs), ncc(ours[support], theirs[support])
                scale = ours.sum() / theirs.sum()
                rms = np.sqrt(np.mean((ours - scale * theirs)[support] ** 2)) / ours.max()
                passed = pixel_error < 0.01 and centroid_error < 0.1
                if algorithm == "uniform":
                    passed = passed and whole > THRESHOLD and inside > THRESHOLD
                    own = ""
                else:
                    own = f"{ncc(theirs, rendered['uniform'][0]):17.6f}"
                ok &= passed
                print(f"{index:5d} {frame['width']:4d} {algorithm:>7} {vector(np.round(frame['volumeCentrePixel'], 3)):>16} "
                      f"{pixel_error:9.1e} {centroid_error:11.4f} {whole:9.6f} {inside:11.6f} {scale:11.4f} "
                      f"{rms:9.2e} {own:>17}{'' if passed else '  FAIL'}")
    print("rms diff: of ours - theirs (scaled to ours) over the support, relative to our maximum;")
    print("NCC exact/uniform: plastimatch's two casters against each other, over the whole frame")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
