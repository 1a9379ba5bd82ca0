#!/usr/bin/env python3
"""Writes small NIfTI-1 files with nibabel, of kinds that other tools write and the host must
read: write_nifti.py KIND PATH [KIND PATH ...].

  2d         a 4x5 int16 image, dim[0] 2, placed by its qform alone
  one_slice  a 4x5x1 int16 image placed by its qform alone
  rgb        a 3x2x2 RGB24 image (the channels of a voxel side by side)
  rgb_4d     the same with two frames
  rgba       a 3x2x2 RGBA32 image

Every placement is a rotation with voxel sizes 2, 3 and 4 mm and an offset, so that a reader
that takes the wrong transform or axis is seen."""
import sys

import nibabel
import numpy

rotation = nibabel.eulerangles.euler2mat(0.3, -0.2, 0.1)
affine = numpy.eye(4)
affine[:3, :3] = rotation @ numpy.diag([2.0, 3.0, 4.0])
affine[:3, 3] = [10.0, -20.0, 5.5]


def colours(shape, names):
    count = int(numpy.prod(shape)) * len(names)
    channels = (numpy.arange(count) * 7 % 256).astype(numpy.uint8).reshape(shape + (len(names),))
    voxels = numpy.zeros(shape, dtype=[(name, "u1") for name in names])
    for i, name in enumerate(names):
        voxels[name] = channels[..., i]
    return voxels


def image_of(kind):
    if kind in ("2d", "one_slice"):
        shape = (4, 5) if kind == "2d" else (4, 5, 1)
        image = nibabel.Nifti1Image(numpy.arange(20, dtype=numpy.int16).reshape(shape) * 3 - 7, None)
        image.set_qform(affine, code=1)
        image.set_sform(None, code=0)
        return image
    if kind in ("rgb", "rgb_4d", "rgba"):
        shape = (3, 2, 2, 2) if kind == "rgb_4d" else (3, 2, 2)
        return nibabel.Nifti1Image(colours(shape, "RGBA" if kind == "rgba" else "RGB"), affine)
    sys.exit("unknown kind " + kind)


for kind, path in zip(sys.argv[1::2], sys.argv[2::2]):
    nibabel.save(image_of(kind), path)
