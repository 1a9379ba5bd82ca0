#!/usr/bin/env python3
"""Prints what nibabel reads from a NIfTI file, as JSON: shape, dtype, affine, the header fields a
reader must keep, and the scaled values in the host's order (channels of a voxel together, x
fastest, then y, z, frame; the fields of a colour voxel are its channels). Values that are not
numbers are given as the texts "nan", "inf" and "-inf", which JSON cannot hold otherwise."""
import json
import logging
import math
import sys

import nibabel
import numpy

# What nibabel repairs in a header (voxel sizes of 0 read as 1) it reports on standard error,
# which would mix with the JSON.
logging.getLogger("nibabel").setLevel(logging.ERROR)
image = nibabel.load(sys.argv[1])
header = image.header
shape = list(image.shape)
names = image.get_data_dtype().names
if names:
    # RGB24 and RGBA32: one field per channel of a voxel, unscaled.
    fields = numpy.asarray(image.dataobj)
    values = numpy.stack([fields[name] for name in names], axis=-1).astype(numpy.float64)
    full = values.reshape(shape + [1] * (4 - len(shape)) + [len(names)])
else:
    values = numpy.asarray(image.dataobj, dtype=numpy.float64)  # applies scl_slope and scl_inter
    full = values.reshape(shape + [1] * (5 - len(shape)))
# x, y, z, frame, channel -> frame, z, y, x, channel
ordered = numpy.transpose(full, (3, 2, 1, 0, 4))
print(json.dumps({
    "shape": shape,
    "dtype": str(image.get_data_dtype()),
    "affine": image.affine.tolist(),
    "sformCode": int(header["sform_code"]),
    "qformCode": int(header["qform_code"]),
    "qformAffine": image.get_qform().tolist(),
    "intent": int(header["intent_code"]),
    "pixdim": [float(p) for p in header["pixdim"]],
    "xyztUnits": int(header["xyzt_units"]),
    "descrip": header["descrip"].tobytes().split(b"\0")[0].decode("latin-1"),
    "dimInfo": int(header["dim_info"]),
    "sliceEnd": int(header["slice_end"]),
    "calMax": float(header["cal_max"]),
    "values": [v if math.isfinite(v) else str(v) for v in ordered.ravel().tolist()],
}))
