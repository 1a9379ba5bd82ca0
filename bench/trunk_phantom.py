"""A trunk-like CT phantom for the comparison scripts: a dense input, the body filling most of
the grid, where tools that skip empty space gain nothing.

Values per mm (attenuation): soft tissue with a fat layer under the skin, two lungs, a spine with
its canal, ribs and a sternum; the trunk runs through the whole volume, so that its top and
bottom slices cut it.
"""
import numpy as np

SOFT_TISSUE = 0.021
BONE = 0.04


def semi_axes(z):
    """The skin's semi-axes in x and y (mm) at height z: the trunk widens towards the top and
    breathes a little along its length."""
    return 100 + 8 * (z / 125) + 3 * np.sin(z / 17), 72 + 4 * np.cos(z / 23)


def trunk(dims, spacing):
    """Values per mm at the voxel centres of a grid of `dims` (x, y, z) voxels of `spacing` mm,
    (z, y, x) indexed, and the world position of voxel 0 (the grid centred on the origin)."""
    axes = [(np.arange(n) - (n - 1) / 2) * s for n, s in zip(dims, spacing)]
    z, y, x = np.meshgrid(axes[2], axes[1], axes[0], indexing="ij")
    width, depth = semi_axes(z)
    skin = (x / width) ** 2 + (y / depth) ** 2
    values = np.where(skin < 1, 0.018, 0.0)
    values = np.where(skin < 0.8, SOFT_TISSUE, values)
    for side in (-1, 1):
        lung = ((x - side * 48) / 38) ** 2 + ((y + 5) / 45) ** 2 + ((z - 40) / 130) ** 2
        values = np.where(lung < 1, 0.004, values)
    spine = (x / 17) ** 2 + ((y - 45) / 15) ** 2
    values = np.where(spine < 1, 0.045, values)
    values = np.where((x / 6) ** 2 + ((y - 48) / 6) ** 2 < 1, SOFT_TISSUE, values)
    values = np.where((x / 14) ** 2 + ((y + 64) / 5) ** 2 < 1, BONE, values)
    rib_ring = np.abs(np.sqrt((x / (width - 10)) ** 2 + (y / (depth - 8)) ** 2) - 1) < 0.05
    rib_rows = np.abs(((z + 200) % 26) - 13) < 4
    values = np.where(rib_ring & rib_rows & (y < 40), BONE, values)
    return values.astype("<f4"), [float(a[0]) for a in axes]
