#!/usr/bin/python3
"""Writes tests/data/geodesy/far_from_meridian.csv: places far from a zone's meridian with
their plane coordinates by the exact transverse Mercator, for the geodesy tests.

The witness shares nothing with the program's series: the projection is the analytic
continuation of the meridian arc, x + i y = k0 (M(phi) - M(phi0)) at the complex latitude
phi whose isometric latitude is psi + i (lon - lon0), with
    M(phi) = a (1 - e^2) * integral_0^phi du / (1 - e^2 sin^2 u)^1.5
integrated by Gauss-Legendre along the straight path in the complex plane. It agrees with
PROJ to a few nanometres near the meridian.

Run with /usr/bin/python3 (numpy); the output is written with CR LF.
"""
import math
import os

import numpy as np

NODES, WEIGHTS = np.polynomial.legendre.leggauss(40)
ELLIPSOIDS = {19: (6378137.0, 298.257222101), 4: (6377397.155, 299.152813)}
ZONES = {9: (36.0, 139.833333333333), 1: (33.0, 129.5), 13: (44.0, 144.25), 18: (20.0, 136.0)}


def arc(a, e2, phi, panels=400):
    total = 0j
    for p in range(panels):
        u0, u1 = phi * p / panels, phi * (p + 1) / panels
        u = (u0 + u1) / 2 + (u1 - u0) / 2 * NODES
        total += np.sum(WEIGHTS * a * (1 - e2) / (1 - e2 * np.sin(u) ** 2) ** 1.5) * (u1 - u0) / 2
    return total


def complex_latitude(w, e):
    """sin(phi) of the latitude whose isometric latitude is w, by Newton's method."""
    s = np.tanh(w)
    for _ in range(100):
        step = (np.arctanh(s) - e * np.arctanh(e * s) - w) / ((1 - e * e) / ((1 - s * s) * (1 - e * e * s * s)))
        s -= step
        if abs(step) < 1e-17:
            break
    return np.arcsin(s)


def plane(key, lat0, lon0, lat, lon, k0=0.9999):
    a, rf = ELLIPSOIDS[key]
    f = 1 / rf
    e2 = f * (2 - f)
    e = math.sqrt(e2)
    sp = math.sin(math.radians(lat))
    psi = math.atanh(sp) - e * math.atanh(e * sp)
    phi = complex_latitude(complex(psi, math.radians(lon - lon0)), e)
    z = k0 * (arc(a, e2, phi) - arc(a, e2, complex(math.radians(lat0), 0)))
    return z.real, z.imag


def main():
    rows = []
    for key in (19, 4):
        for zone, (lat0, lon0) in ZONES.items():
            for off in (10.0, 20.0, 30.0, 45.0, 60.0, 89.9):
                for lat in (-60.0, -25.0, 0.0, 0.000001, 35.0, 50.0, 75.0, 89.9):
                    # Within a millimetre's reach of the series only: far out on the
                    # equator the tests expect a refusal instead.
                    if off > 60 and abs(lat) < 30:
                        continue
                    side = 1 if (len(rows) % 2 == 0) else -1
                    lon = lon0 + side * off
                    x, y = plane(key, lat0, lon0, lat, lon)
                    rows.append(f"{key},{zone},{lat!r},{lon!r},{x:.6f},{y:.6f}")
    path = os.path.join(os.path.dirname(__file__), "..", "tests", "data", "geodesy", "far_from_meridian.csv")
    with open(path, "w", newline="") as out:
        out.write("ellipsoid,zone,latitude,longitude,x,y\r\n")
        for r in rows:
            out.write(r + "\r\n")


if __name__ == "__main__":
    main()
