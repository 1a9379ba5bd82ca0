"""Reads the truth file of the synthetic spine pair and checks the motions it states: the whole
spine 8 degrees about (1, 2, 2)/3 and shifted by (6, -4, 10) mm, each vertebra 3 degrees about
its own body centre, and every matrix a proper rigid motion equal to the composition."""
import json
import math
import sys


def product(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]


def rotation_angle(m):
    trace = m[0][0] + m[1][1] + m[2][2]
    return math.degrees(math.acos(max(-1.0, min(1.0, (trace - 1.0) / 2.0))))


def determinant(m):
    return (m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
            + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]))


def turn_about(centre, axis, degrees):
    x, y, z = axis
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    r = [[c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s],
         [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s],
         [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)]]
    t = [centre[i] - sum(r[i][k] * centre[k] for k in range(3)) for i in range(3)]
    return [r[0] + [t[0]], r[1] + [t[1]], r[2] + [t[2]], [0, 0, 0, 1]]


def close(a, b, tolerance=1e-9):
    return all(abs(a[i][j] - b[i][j]) < tolerance for i in range(4) for j in range(4))


truth = json.load(open(sys.argv[1]))
g = truth["global"]
assert g["angleDegrees"] == 8.0 and g["translation"] == [6.0, -4.0, 10.0], g
assert all(abs(a - b) < 1e-12 for a, b in zip(g["axis"], [1 / 3, 2 / 3, 2 / 3])), g["axis"]
expected_global = turn_about(g["centre"], g["axis"], 8.0)
for i in range(3):
    expected_global[i][3] += g["translation"][i]
assert close(g["matrix"], expected_global), g["matrix"]

structures = truth["structures"]
assert sorted(structures) == ["L1", "L2", "L3", "L4", "L5"], sorted(structures)
for name, s in structures.items():
    assert abs(abs(s["angleDegrees"]) - 3.0) < 1e-12, (name, s["angleDegrees"])
    own = turn_about(s["centre"], s["axis"], s["angleDegrees"])
    m = s["fixedToMoving"]
    assert close(m, product(g["matrix"], own)), name
    assert abs(determinant(m) - 1.0) < 1e-9, name
    assert rotation_angle(m) > 4.0, (name, rotation_angle(m))
print("truth holds")
