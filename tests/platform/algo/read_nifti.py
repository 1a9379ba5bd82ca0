#!/usr/bin/env python3
"""Prints what nibabel reads from a NIfTI file, as JSON: shape, dtype, affine and the scaled
values in the host's order (channels of a voxel together, x fastest, then y, z, frame)."""
import json
import sys

import nibabel
import numpy

image = nibabel.load(sys.argv[1])
values = numpy.asarray(image.dataobj, dtype=numpy.float64)  # applies scl_slope and scl_inter
shape = list(image.shape)
full = values.reshape(shape + [1] * (5 - len(shape)))
# x, y, z, frame, channel -> frame, z, y, x, channel
ordered = numpy.transpose(full, (3, 2, 1, 0, 4))
print(json.dumps({
    "shape": shape,
    "dtype": str(image.get_data_dtype()),
    "affine": image.affine.tolist(),
    "sformCode": int(image.header["sform_code"]),
    "qformCode": int(image.header["qform_code"]),
    "qformAffine": image.get_qform().tolist(),
    "intent": int(image.header["intent_code"]),
    "values": ordered.ravel().tolist(),
}))
