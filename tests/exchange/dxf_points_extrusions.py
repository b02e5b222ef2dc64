# Random entities of every kind the DXF point import reads, each with a random extrusion
# direction, written by ezdxf; prints, entity by entity in the drawing's order, the world
# points ezdxf's own object coordinate system gives their defining vertices (entity, x, y,
# z, name or -).
# Usage: dxf_points_extrusions.py <drawing> <seed> <entities>
import math
import random
import re
import sys

import ezdxf
from ezdxf import path
from ezdxf.math import OCS, Y_AXIS, Z_AXIS, Matrix44, Vec3

# ezdxf takes a direction within 1e-12 of straight up for straight up; the arbitrary axis
# algorithm turns by that hair, a micrometre at 1e6, and so does the import.
_ocs_init = OCS.__init__


def _ocs_turning_by_every_hair(self, extrusion=Z_AXIS):
    _ocs_init(self, extrusion)
    az = Vec3(extrusion).normalize()
    if not self.transform and (az.x, az.y, az.z) != (0.0, 0.0, 1.0):
        ax = (Y_AXIS if abs(az.x) < 1 / 64 and abs(az.y) < 1 / 64 else Z_AXIS).cross(az).normalize()
        self.matrix = Matrix44.ucs(ax, az.cross(ax).normalize(), az)
        self.transform = True


OCS.__init__ = _ocs_turning_by_every_hair

drawing, seed, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(seed)


def hair():
    return 10 ** rnd.uniform(-15, -3) * rnd.choice((-1, 1))


def extrusion():
    k = rnd.randrange(9)
    if k == 0:
        return None  # none written
    if k == 1:
        v = [0.0, 0.0, 0.0]
        v[rnd.randrange(3)] = rnd.choice((-1.0, 1.0))
        return tuple(v)
    if k == 2:
        return (0.0, 0.0, -1.0)
    if k == 3:
        # A hair off straight up or down.
        return (hair(), hair(), rnd.choice((-1.0, 1.0)))
    if k == 4:
        # A hair beside the 1/64 that chooses the provisional axis.
        nx = 1 / 64 + hair() * 1e-3 if rnd.random() < 0.5 else 1 / 64 + hair()
        ny = rnd.uniform(-1, 1) / 64 * 0.9
        return (nx * rnd.choice((-1, 1)), ny, rnd.choice((-1, 1)) * math.sqrt(1 - nx * nx - ny * ny))
    v = Vec3(rnd.gauss(0, 1), rnd.gauss(0, 1), rnd.gauss(0, 1)).normalize()
    if k >= 7:
        v = v * 10 ** rnd.uniform(-3, 3)  # any length: the same direction
    return (v.x, v.y, v.z)


def number():
    k = rnd.randrange(4)
    if k == 0:
        return rnd.uniform(-100, 100)
    if k == 1:
        return rnd.choice((-1, 1)) * 1e6 + rnd.uniform(-1000, 1000)
    if k == 2:
        return float(rnd.randrange(-5, 6))
    return rnd.uniform(-2e6, 2e6)


def point():
    return (number(), number(), number())


doc = ezdxf.new("R2000")
msp = doc.modelspace()
expected = []  # per entity: its world points
lw_count = 0
stray = []
names = {}
for i in range(count):
    ext = extrusion()
    attribs = {"extrusion": ext} if ext else {}
    ocs = OCS(ext) if ext else OCS()
    kind = rnd.choice(("LWPOLYLINE", "TEXT", "ARC", "CIRCLE", "SOLID", "POLYLINE2D", "POLYLINE3D", "LINE",
                       "POINT", "3DFACE"))
    if kind == "LWPOLYLINE":
        pts = [(number(), number()) for _ in range(rnd.randrange(1, 5))]
        elevation = number()
        e = msp.add_lwpolyline(pts, dxfattribs={"elevation": elevation, **attribs})
        expected.append(list(e.vertices_in_wcs()))
        lw_count += 1
    elif kind == "TEXT":
        e = msp.add_text("T%d" % i, dxfattribs={"insert": point(), **attribs})
        if rnd.random() < 0.5:
            # Set other than left: its first point is only where a writer last laid it out.
            e.dxf.halign = rnd.choice((0, 1, 2, 3, 4, 5))
            e.dxf.valign = rnd.choice((0, 1, 2, 3))
            if rnd.random() < 0.8:
                e.dxf.align_point = point()
        expected.append([ocs.to_wcs(e.get_placement()[1])])
        names[i] = e.dxf.text
    elif kind in ("ARC", "CIRCLE"):
        if kind == "ARC":
            e = msp.add_arc(point(), rnd.uniform(0.001, 100), rnd.uniform(0, 360), rnd.uniform(0, 360),
                            dxfattribs=attribs)
        else:
            e = msp.add_circle(point(), rnd.uniform(0.001, 100), dxfattribs=attribs)
        expected.append([ocs.to_wcs(e.dxf.center)])
    elif kind == "SOLID":
        corners = [point() for _ in range(3)]
        # A triangle repeats its third corner as stored, a quadrilateral's fourth is far off.
        triangle = rnd.random() < 0.5
        corners.append(corners[2] if triangle else tuple(c + rnd.uniform(1, 10) for c in corners[2]))
        e = msp.add_solid(corners, dxfattribs=attribs)
        expected.append([ocs.to_wcs(Vec3(e.dxf.get("vtx%d" % k))) for k in range(3 if triangle else 4)])
    elif kind == "POLYLINE2D":
        pts = [(number(), number()) for _ in range(rnd.randrange(1, 4))]
        h = rnd.choice((0.0, number()))
        e = msp.add_polyline2d(pts, dxfattribs={"elevation": (0, 0, h), **attribs})
        # The header's height stands for the vertices' when it is not 0.
        expected.append([ocs.to_wcs(Vec3(v.dxf.location).replace(z=h) if h != 0 else Vec3(v.dxf.location))
                         for v in e.vertices])
    elif kind == "POLYLINE3D":
        e = msp.add_polyline3d([point() for _ in range(rnd.randrange(1, 4))], dxfattribs=attribs)
        # ezdxf's path of a 3D polyline: its vertices stand in world coordinates.
        expected.append(list(path.make_path(e).control_vertices()) if len(e) > 1 else
                        [Vec3(e.vertices[0].dxf.location)])
    elif kind == "LINE":
        e = msp.add_line(point(), point(), dxfattribs=attribs)
        expected.append([e.dxf.start, e.dxf.end])
    elif kind == "POINT":
        e = msp.add_point(point(), dxfattribs=attribs)
        expected.append([e.dxf.location])
    else:
        corners = [point() for _ in range(3)]
        triangle = rnd.random() < 0.5
        corners.append(corners[2] if triangle else tuple(c + rnd.uniform(1, 10) for c in corners[2]))
        e = msp.add_3dface(corners)
        if ext:
            stray.append((e.dxf.handle, ext))  # no direction of its own: written by hand
        expected.append([Vec3(c) for c in corners[:3 if triangle else 4]])
doc.saveas(drawing)

# The elevation (38) of each lightweight polyline moved to a random place among its
# vertices: it holds for the whole entity wherever it stands.
text = open(drawing, encoding="cp1252").read()
parts = re.split(r"(\n  0\nLWPOLYLINE\n)", text)
for k in range(2, len(parts), 2):
    end = parts[k].find("\n  0\n")
    if end < 0:
        end = len(parts[k])  # the next entity is a lightweight polyline too: its start split it off
    body, rest = parts[k][:end], parts[k][end:]
    lines = body.split("\n")
    assert len(lines) % 2 == 0
    pairs = [lines[j:j + 2] for j in range(0, len(lines), 2)]
    at = [j for j, p in enumerate(pairs) if p[0].strip() == "38"]
    if not at:
        continue  # an elevation of 0 is not written
    moved = pairs.pop(at[0])
    first = next(j for j, p in enumerate(pairs) if p[0].strip() == "10")
    pairs.insert(rnd.randint(first, len(pairs)), moved)
    parts[k] = "\n".join("\n".join(p) for p in pairs) + rest
text = "".join(parts)
for handle, ext in stray:
    at = text.index("\n  5\n%s\n" % handle) + len("\n  5\n%s\n" % handle)
    text = text[:at] + "".join("%d\n%r\n" % (210 + 10 * k, ext[k]) for k in range(3)) + text[at:]
open(drawing, "w", encoding="cp1252").write(text)

for i, pts in enumerate(expected):
    for p in pts:
        print(i, repr(p[0]), repr(p[1]), repr(p[2]), names.get(i, "-"))
