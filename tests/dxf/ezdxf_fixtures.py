# Writes the DXF fixtures of the reader tests with ezdxf and, beside each, what ezdxf's own
# geometry says the reader must produce. Usage: ezdxf_fixtures.py <folder>
import math
import sys

import ezdxf
from ezdxf.math import OCS, Vec3, bulge_to_arc

if sys.argv[1] == "--bspline":
    # ezdxf_fixtures.py --bspline <expectation file> <parameter file>: the curve's points.
    from ezdxf.math import BSpline
    order, knots, control, weights = 0, [], [], None
    for line in open(sys.argv[2]):
        w = line.split()
        if w[0] == "SPLINE":
            order = int(w[1])
        elif w[0] == "K":
            knots = [float(x) for x in w[1:]]
        elif w[0] == "C":
            control.append(tuple(float(x) for x in w[1:]))
        elif w[0] == "W":
            weights = [float(x) for x in w[1:]]
    curve = BSpline(control, order, knots, weights)
    # ezdxf moves a knot vector that does not start at 0 onto [0, 1]: the same curve, the
    # parameters moved alike.
    k0, k1 = knots[0], knots[-1]
    for line in open(sys.argv[3]):
        t = float(line)
        p = curve.point((t - k0) / (k1 - k0) if k0 != 0 else t)
        print(repr(p.x), repr(p.y), repr(p.z))
    sys.exit(0)

out = sys.argv[1]
EXT = ((-1.0e5, -1.0e5, -1.0e3), (1.0e5, 1.0e5, 1.0e3))


def new(version):
    doc = ezdxf.new(version)
    doc.header["$EXTMIN"] = EXT[0]
    doc.header["$EXTMAX"] = EXT[1]
    doc.layers.add("CIVIL", color=3)
    return doc


def f(v):
    return repr(float(v))


def element(lines, pen, p):
    # The reader's axes: north is the drawing's y, east its x.
    lines.append("E %d %s %s %s" % (pen, f(p[1]), f(p[0]), f(p[2])))


def polyline(lines, pts):
    for i, p in enumerate(pts):
        element(lines, 0 if i == 0 else 1, p)


def lines_and_points(lines, entities):
    for e in entities:
        if e.dxftype() == "LINE":
            polyline(lines, [e.dxf.start, e.dxf.end])
        else:
            element(lines, 2, e.dxf.location)


def save(doc, name, version, lines):
    doc.saveas("%s/%s_%s.dxf" % (out, name, version))
    with open("%s/%s_%s.exp" % (out, name, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def case_line(version):
    doc = new(version)
    e = doc.modelspace().add_line((1.5, 2.25, 3), (101.125, -7.5, 4), dxfattribs={"layer": "CIVIL"})
    lines = []
    polyline(lines, [e.dxf.start, e.dxf.end])
    save(doc, "line", version, lines)


def case_line_mirrored(version):
    doc = new(version)
    # A line's and a point's coordinates are world ones whatever their extrusion.
    e = doc.modelspace().add_line((1.5, 2.25, 3), (11.0, -7.5, 4), dxfattribs={"extrusion": (0, 0, -1)})
    p = doc.modelspace().add_point((12.5, -3.75, 8.0), dxfattribs={"extrusion": (0.6, 0, 0.8)})
    lines = []
    polyline(lines, [e.dxf.start, e.dxf.end])
    element(lines, 2, p.dxf.location)
    save(doc, "line_mirrored", version, lines)


def case_point(version):
    doc = new(version)
    e = doc.modelspace().add_point((12.5, -3.75, 8.0))
    lines = []
    element(lines, 2, e.dxf.location)
    save(doc, "point", version, lines)


def case_3dface(version):
    doc = new(version)
    # A quadrangle, and a triangle (its fourth corner on the third): outlines closed.
    e = doc.modelspace().add_3dface([(0, 0, 1), (10, 0, 2), (10, 5, 3), (0, 5, 4)])
    t = doc.modelspace().add_3dface([(512345.25, 1000000.5, 1), (512355.25, 1000000.5, 2), (512350.25, 1000008.5, 3),
                                     (512350.25, 1000008.5, 3)])
    lines = []
    polyline(lines, e.wcs_vertices(close=True))
    polyline(lines, t.wcs_vertices(close=True))
    save(doc, "3dface", version, lines)


def case_solid(version):
    doc = new(version)
    # Filled 1-2-4-3 in the entity's own system, the outline closed; a triangle too.
    e = doc.modelspace().add_solid([(0, 0), (10, 0), (0, 5), (10, 5)], dxfattribs={"extrusion": (0, 0, -1)})
    t = doc.modelspace().add_solid([(20, 0, 2), (30, 0, 2), (25, 7, 2)])
    lines = []
    for s in (e, t):
        ocs = OCS(s.dxf.extrusion)
        polyline(lines, [ocs.to_wcs(v) for v in s.vertices(close=True)])
    save(doc, "solid", version, lines)


def case_arc(version):
    doc = new(version)
    e = doc.modelspace().add_arc((5, 7, 2), 12.5, 30, 250)
    lines = ["CIRCLE %s %s %s" % (f(e.dxf.center.x), f(e.dxf.center.y), f(e.dxf.radius))]
    lines.append("START %s %s" % (f(e.start_point.x), f(e.start_point.y)))
    lines.append("END %s %s" % (f(e.end_point.x), f(e.end_point.y)))
    save(doc, "arc", version, lines)


def case_arc_mirrored(version):
    doc = new(version)
    e = doc.modelspace().add_arc((5, 7, 0), 3.0, 350, 20, dxfattribs={"extrusion": (0, 0, -1)})
    c = e.construction_tool()
    ocs = OCS(e.dxf.extrusion)
    centre = ocs.to_wcs(e.dxf.center)
    s = ocs.to_wcs(Vec3(c.start_point))
    t = ocs.to_wcs(Vec3(c.end_point))
    lines = ["CIRCLE %s %s %s" % (f(centre.x), f(centre.y), f(e.dxf.radius))]
    lines.append("START %s %s" % (f(s.x), f(s.y)))
    lines.append("END %s %s" % (f(t.x), f(t.y)))
    save(doc, "arc_mirrored", version, lines)


ARC_EDGES = [((5.0e5, 1.0e6, 0), 2.5, -10, -350, (0, 0, 1)), ((5.0e5, 1.0e6, 0), 2.5, 350, 10, (0, 0, 1)),
             ((5.0e5, 1.0e6, 0), 2.5, 10, 350, (0, 0, 1)), ((5.0e5, 1.0e6, 0), 2.5, 0, 360, (0, 0, 1)),
             ((3, 4, 0), 7, 0, 1e-9, (0, 0, 1)), ((0, 0, 0), 1.0e6, 30, 250, (0, 0, 1)),
             ((1, 2, 0), 1e-6, 100, 80, (0, 0, 1)), ((5.0e5, 1.0e6, 3), 2.5, 350, 20, (0, 0, -1)),
             ((5, 7, 0), 4, 0, 360, (0, 0, -1))]


def case_arc_edges():
    # Angles on and around 0 and 360, both ways round, radii from a micrometre to 1000 km,
    # far from the origin, upside down: the angle swept as ezdxf's own arc has it.
    for i, (centre, radius, start, end, extrusion) in enumerate(ARC_EDGES):
        doc = new("R2000")
        e = doc.modelspace().add_arc(centre, radius, start, end, dxfattribs={"extrusion": extrusion})
        c = e.construction_tool()
        ocs = OCS(e.dxf.extrusion)
        m = ocs.to_wcs(e.dxf.center)
        s = ocs.to_wcs(Vec3(c.start_point))
        t = ocs.to_wcs(Vec3(c.end_point))
        span = c.angle_span if extrusion[2] > 0 else -c.angle_span
        save(doc, "arc_edge%d" % i, "R2000", ["CIRCLE %s %s %s" % (f(m.x), f(m.y), f(radius)),
                                             "START %s %s" % (f(s.x), f(s.y)), "END %s %s" % (f(t.x), f(t.y)),
                                             "SPAN %s" % f(span)])


def case_circle(version):
    doc = new(version)
    e = doc.modelspace().add_circle((-4, 9, 0), 15)
    start = Vec3(-4 + 15, 9, 0)
    lines = ["CIRCLE %s %s %s" % (f(-4), f(9), f(15)), "START %s %s" % (f(start.x), f(start.y)),
             "END %s %s" % (f(start.x), f(start.y)), "COUNT 19"]
    save(doc, "circle", version, lines)


def bulge_lines(points, closed, ocs=None, sweeps=False):
    # points: (x, y, z, bulge) in world coordinates, or in the coordinates of `ocs`. With
    # `sweeps` each arc also gives the angle it sweeps in world coordinates (radians,
    # counter-clockwise positive), as ezdxf's own arc construction has it.
    lines = []
    pts = list(points)
    if closed:
        pts.append(pts[0])
    world = ocs.to_wcs if ocs else (lambda v: v)
    for i, p in enumerate(pts):
        w = world(Vec3(p[0], p[1], p[2]))
        lines.append("V %s %s %s" % (f(w.x), f(w.y), f(w.z)))
        if i + 1 < len(pts) and p[3] != 0:
            c, a0, a1, r = bulge_to_arc(Vec3(p[0], p[1]), Vec3(pts[i + 1][0], pts[i + 1][1]), p[3])
            c = world(Vec3(c.x, c.y, p[2]))
            if sweeps:
                # ezdxf gives every arc counter-clockwise: a negative bulge swaps its ends.
                sweep = (a1 - a0) % math.tau
                if p[3] < 0:
                    sweep = -sweep
                if ocs and ocs.uz.z < 0:
                    sweep = -sweep
                lines.append("A %s %s %s %s" % (f(c.x), f(c.y), f(r), f(sweep)))
            else:
                lines.append("A %s %s %s" % (f(c.x), f(c.y), f(r)))
    return lines


def case_lwpolyline(version, flags):
    doc = new(version)
    pts = [(0, 0, 0.5), (20, 0, -1), (20, 15, 0), (0, 15, 0.25)]
    e = doc.modelspace().add_lwpolyline(pts, format="xyb", dxfattribs={"elevation": 3.5})
    e.dxf.flags = flags
    wcs = list(e.vertices_in_wcs())
    bulges = [p[2] for p in pts]
    lines = bulge_lines([(v.x, v.y, v.z, b) for v, b in zip(wcs, bulges)], e.closed)
    save(doc, "lwpolyline%d" % flags, version, lines)


def case_polyline(version):
    doc = new(version)
    e = doc.modelspace().add_polyline2d([(0, 0), (30, 0), (30, 10)], close=True)
    e.vertices[1].dxf.bulge = -0.4
    save(doc, "polyline", version, bulge_lines([(v.dxf.location.x, v.dxf.location.y, 0, v.dxf.bulge)
                                                 for v in e.vertices], True))


def case_polyline_elevated(version, name, extrusion):
    # A 2D polyline's height stands in its header only; ezdxf writes its vertices at 0.
    doc = new(version)
    e = doc.modelspace().add_polyline2d([(0, 0), (30, 0), (30, 10), (5, 12)], dxfattribs={
        "elevation": (0, 0, 5.25), "extrusion": extrusion})
    e.vertices[1].dxf.bulge = 0.4
    assert all(v.dxf.location.z == 0 for v in e.vertices)
    h = e.dxf.elevation.z
    save(doc, name, version, bulge_lines([(v.dxf.location.x, v.dxf.location.y, h, v.dxf.bulge)
                                          for v in e.vertices], False, OCS(e.dxf.extrusion)))


def case_lwpolyline_edges(name, extrusion):
    # Half circles both ways, a bulge next to nothing, near full circles both ways, a
    # bulge a hair below 1, and a straight span, far from the origin.
    doc = new("R2000")
    x0, y0 = 512345.678, 1000000.25
    pts = [(0, 0, 1), (10, 0, -1), (20, 0, 1e-7), (30, 0.5, 1e3), (40, 0, -1e3), (50, 3, 0.001), (60, 3, -0.999999),
           (70, 0, 0), (80, 1, 0)]
    e = doc.modelspace().add_lwpolyline([(x0 + x, y0 + y, b) for x, y, b in pts], format="xyb",
                                        dxfattribs={"elevation": 2.5, "extrusion": extrusion})
    ocs = OCS(e.dxf.extrusion)
    save(doc, name, "R2000", bulge_lines([(x, y, e.dxf.elevation, b) for x, y, s, w, b in e.get_points()], False,
                                         ocs, True))


def case_polyline_fitted(version):
    # Spline-fitted polylines, 2D and 3D, far from the origin: the fitted vertices (bit 8)
    # are the line; the frame of control points (bit 16) is kept in the file, before and
    # after them, and not drawn, as GDAL leaves it out.
    doc = new(version)
    msp = doc.modelspace()
    lines = []
    for three_d, origin in ((False, (0, 0)), (True, (512345.5, 1000000.25))):
        fit = [(origin[0] + x, origin[1] + y, z if three_d else 0) for x, y, z in
               ((0, 0, 1), (1, 0.5, 2), (2, 0.75, 2.5), (3, 0.5, 2), (4, 0, 1))]
        frame = [(origin[0] + x, origin[1] + y, 0) for x, y in ((0, 0), (2, 2), (4, 0))]
        add = msp.add_polyline3d if three_d else msp.add_polyline2d
        e = add(frame[:2] + fit + frame[2:])
        e.dxf.flags |= 4
        for i, v in enumerate(e.vertices):
            spline = 8 | (32 if three_d else 0)
            v.dxf.flags = (16 | (32 if three_d else 0)) if i < 2 or i >= 2 + len(fit) else spline
        polyline(lines, [v.dxf.location for v in e.vertices if not v.dxf.flags & 16])
    save(doc, "polyline_fitted", version, lines)


def case_polyline3d(version):
    doc = new(version)
    e = doc.modelspace().add_polyline3d([(0, 0, 1), (30, 0, 2), (30, 10, 3), (5, 10, 4)])
    lines = []
    polyline(lines, [v.dxf.location for v in e.vertices])
    save(doc, "polyline3d", version, lines)


def case_polyface(version):
    # Near a million: a triangle, a quad with the edge from its second vertex hidden, and a
    # face of two vertices. The face records stand at the origin; ezdxf reads which vertices
    # each face joins, and a vertex number below 0 hides the edge that starts there.
    doc = new(version)
    x0, y0 = 512345.25, 1000000.5
    e = doc.modelspace().add_polyface(dxfattribs={"layer": "CIVIL"})
    e.append_face([(x0, y0, 1), (x0 + 10, y0, 2), (x0 + 10, y0 + 10, 3)])
    e.append_face([(x0, y0, 1), (x0 + 10, y0 + 10, 3), (x0, y0 + 10, 4), (x0 - 5, y0 + 5, 2.5)])
    e.append_face([(x0 + 10, y0, 2), (x0 + 20, y0 + 1, 0.5)])
    faces = list(e.faces())
    faces[1][-1].dxf.vtx1 = -abs(faces[1][-1].dxf.vtx1)
    path = "%s/polyface_%s.dxf" % (out, version)
    doc.saveas(path)
    lines = []
    for face in ezdxf.readfile(path).modelspace().query("POLYLINE")[0].faces():
        *vertices, record = face
        numbers = [record.dxf.get(k, 0) for k in ("vtx0", "vtx1", "vtx2", "vtx3")]
        for i, v in enumerate(vertices):
            if numbers[i] > 0:
                a, b = v.dxf.location, vertices[(i + 1) % len(vertices)].dxf.location
                lines.append("S %s %s %s %s %s %s" % (f(a.y), f(a.x), f(a.z), f(b.y), f(b.x), f(b.z)))
    with open("%s/polyface_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def case_polymesh(version):
    # Near a million, 3 vertices down by 4 across, the columns closed; the rows are not.
    doc = new(version)
    x0, y0 = 512345.25, 1000000.5
    e = doc.modelspace().add_polymesh(size=(3, 4), dxfattribs={"layer": "CIVIL"})
    for m in range(3):
        for n in range(4):
            e.set_mesh_vertex((m, n), (x0 + 10 * n + m, y0 + 7 * m, 0.25 * m * n + 1))
    e.close(True, False)
    path = "%s/polymesh_%s.dxf" % (out, version)
    doc.saveas(path)
    mesh = ezdxf.readfile(path).modelspace().query("POLYLINE")[0]
    m_count, n_count = mesh.dxf.m_count, mesh.dxf.n_count
    lines = []

    def edge(a, b):
        a, b = mesh.get_mesh_vertex(a).dxf.location, mesh.get_mesh_vertex(b).dxf.location
        lines.append("S %s %s %s %s %s %s" % (f(a.y), f(a.x), f(a.z), f(b.y), f(b.x), f(b.z)))

    for m in range(m_count):
        for n in range(n_count - 1 + mesh.is_n_closed):
            edge((m, n), (m, (n + 1) % n_count))
    for n in range(n_count):
        for m in range(m_count - 1 + mesh.is_m_closed):
            edge((m, n), ((m + 1) % m_count, n))
    with open("%s/polymesh_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def text_line(x, y, z, height, angle, text):
    return "T %s %s %s %s %s %s" % (f(y), f(x), f(z), f(height), f(angle), text.encode(doc_encoding).hex())


def case_text(version):
    doc = new(version)
    e = doc.modelspace().add_text("SURVEY-7", dxfattribs={"insert": (10, 20, 1.5), "height": 2.5, "rotation": 30})
    save(doc, "text", version, [text_line(10, 20, 1.5, 2.5, 30, "SURVEY-7")])


def case_text_mirrored(version):
    # Texts in their own coordinate systems: the place ezdxf gives, the angle of the
    # baseline as the drawing shows it.
    doc = new(version)
    msp = doc.modelspace()
    lines = []
    for insert, rotation, extrusion in (((10, 20, 1.5), 30, (0, 0, -1)), ((512345.5, 1000000.25, 0), 350, (0, 0, -2)),
                                        ((3, 4, 0), 0, (0, 0, 1))):
        e = msp.add_text("SURVEY-7", dxfattribs={"insert": insert, "height": 2.5, "rotation": rotation,
                                                 "extrusion": extrusion})
        ocs = OCS(e.dxf.extrusion)
        p = ocs.to_wcs(e.dxf.insert)
        d = ocs.to_wcs(Vec3.from_deg_angle(rotation))
        lines.append(text_line(p.x, p.y, p.z, 2.5, math.degrees(math.atan2(d.y, d.x)) % 360, "SURVEY-7"))
    save(doc, "text_mirrored", version, lines)


# Justifications (72, 73): every one ezdxf knows, values it takes for left-set, and one
# right-set text without an alignment point.
TEXT_JUSTIFICATIONS = [(0, 0), (1, 0), (2, 0), (3, 0), (4, 0), (5, 0), (0, 1), (0, 2), (0, 3), (1, 1), (1, 2),
                       (1, 3), (2, 1), (2, 2), (2, 3), (3, 2), (4, 3), (5, 1), (6, 0), (0, 4), (2, 7), (-1, 0)]


def case_text_justified(version):
    # Where the text stands as ezdxf places it: on its alignment point but when left-set,
    # aligned or fitted. The first point lies far off, as writers that lay out no text leave it.
    doc = new(version)
    msp = doc.modelspace()
    lines = []
    for i, (h, v) in enumerate(TEXT_JUSTIFICATIONS):
        attribs = {"insert": (0.0, 0.0, 0.0), "height": 2.5, "rotation": 15, "halign": h, "valign": v,
                   "align_point": (51234.5 + i, 99999.25 - i, 1.5)}
        if i % 2:
            attribs["extrusion"] = (0, 0, -1)
        e = msp.add_text("T%d" % i, dxfattribs=attribs)
        ocs = OCS(e.dxf.extrusion)
        p = ocs.to_wcs(e.get_placement()[1])
        d = ocs.to_wcs(Vec3.from_deg_angle(15))
        lines.append(text_line(p.x, p.y, p.z, 2.5, math.degrees(math.atan2(d.y, d.x)) % 360, "T%d" % i))
    e = msp.add_text("NOPOINT", dxfattribs={"insert": (7.0, 8.0, 0.5), "height": 1.0, "halign": 2})
    p = e.get_placement()[1]
    lines.append(text_line(p.x, p.y, p.z, 1.0, 0, "NOPOINT"))
    save(doc, "text_justified", version, lines)


def case_mtext(version):
    doc = new(version)
    doc.modelspace().add_mtext("\\fArial|b1;Bench{\\C1;mark}", dxfattribs={"insert": (3, 4, 0), "char_height": 1.75})
    save(doc, "mtext", version, [text_line(3, 4, 0, 1.75, 0, "Benchmark")])


def case_mtext_long(version):
    # Longer than one group: ezdxf writes 250-character chunks (group 3) before the last
    # part (group 1). The store keeps the text's start, 31 bytes, as ezdxf reads it.
    doc = new(version)
    words = "{\\C1;" + " ".join("W%03d" % i for i in range(120)) + "}"
    e = doc.modelspace().add_mtext(words, dxfattribs={"insert": (3, 4, 0), "char_height": 1.75})
    save(doc, "mtext_long", version, [text_line(3, 4, 0, 1.75, 0, e.plain_text()[:31])])


def case_spline(version):
    doc = new(version)
    e = doc.modelspace().add_spline()
    e.dxf.degree = 3
    e.control_points = [(0, 0, 0), (10, 5, 1), (20, -5, 2), (30, 10, 3), (40, 0, 4), (50, 8, 5), (60, 2, 6),
                        (70, 9, 7)]
    e.knots = [0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5]
    save(doc, "spline", version, ["SPLINE 4", "K " + " ".join(f(k) for k in e.knots)] +
         ["C %s %s %s" % (f(p[0]), f(p[1]), f(p[2])) for p in e.control_points])


def spline_lines(e):
    # The stored curve, and its ends as ezdxf's own approximation gives them.
    curve = list(e.construction_tool().approximate(64))
    weights = ["W " + " ".join(f(w) for w in e.weights)] if len(e.weights) else []
    return (["SPLINE %d" % (e.dxf.degree + 1), "K " + " ".join(f(k) for k in e.knots)] +
            ["C %s %s %s" % (f(p[0]), f(p[1]), f(p[2])) for p in e.control_points] + weights +
            ["ENDS %s %s %s %s %s %s" % tuple(f(v) for v in (*curve[0], *curve[-1]))])


def case_spline_open(version, name, control):
    doc = new(version)
    e = doc.modelspace().add_open_spline(control)
    save(doc, name, version, spline_lines(e))


def case_spline_fit(version):
    doc = new(version)
    fit = [(0, 0, 0), (10, 10, 1), (20, 0, 2), (30, 10, 1), (50, 5, 0)]
    e = doc.modelspace().add_spline(fit)
    # As a CAD program stores it: the fit points with the control points and knots of
    # the curve through them.
    e.apply_construction_tool(e.construction_tool())
    e.fit_points = fit
    save(doc, "spline_fit", version, spline_lines(e))


def case_spline_unit(version):
    doc = new(version)
    e = doc.modelspace().add_spline()
    e.dxf.degree = 2
    e.control_points = [(0, 0, 0), (4, 6, 0), (9, -2, 0), (12, 3, 0), (15, 0, 0)]
    e.knots = [0, 0, 0, 0.3, 0.7, 1, 1, 1]
    save(doc, "spline_unit", version, ["SPLINE 3", "K " + " ".join(f(k) for k in e.knots)] +
         ["C %s %s %s" % (f(p[0]), f(p[1]), f(p[2])) for p in e.control_points])


def case_spline_knots(name, degree, knots, control):
    doc = new("R2000")
    e = doc.modelspace().add_spline()
    e.dxf.degree = degree
    e.control_points = control
    e.knots = knots
    lines = spline_lines(e)
    if degree == 1:
        # A polyline: its corners are ezdxf's points at the distinct knots.
        curve = e.construction_tool()
        lines += ["P %s %s %s" % tuple(f(v) for v in curve.point(t)) for t in sorted(set(curve.knots()))]
    save(doc, name, "R2000", lines)


def case_spline_rational(name, curve, circle=None):
    # A curve with weights as ezdxf builds it; a circle's centre and radius beside it.
    doc = new("R2000")
    e = doc.modelspace().add_spline()
    e.apply_construction_tool(curve)
    lines = spline_lines(e)
    if circle:
        lines.append("CIRCLE %s %s %s" % tuple(f(v) for v in circle))
    save(doc, name, "R2000", lines)


def case_insert(version):
    doc = new(version)
    blk = doc.blocks.new("MARK", base_point=(1, 2, 0.5))
    blk.add_line((1, 2, 0.5), (4, 2, 1.5))
    blk.add_line((1, 2, 0.5), (1, 6, 0.5))
    blk.add_point((3, 3, 2))
    ref = doc.modelspace().add_blockref("MARK", (100, 200, 5), dxfattribs={
        "xscale": 2, "yscale": 3, "zscale": 0.5, "rotation": 30, "layer": "CIVIL"})
    lines = []
    lines_and_points(lines, ref.virtual_entities())
    save(doc, "insert", version, lines)


def case_insert_mirrored(version):
    # References in their own coordinate systems: upside down, tilted, and one mirrored by
    # a negative scale instead.
    doc = new(version)
    blk = doc.blocks.new("MARK", base_point=(1, 2, 0.5))
    blk.add_line((1, 2, 0.5), (4, 2, 1.5))
    blk.add_line((1, 2, 0.5), (1, 6, 0.5))
    blk.add_point((3, 3, 2))
    msp = doc.modelspace()
    refs = [msp.add_blockref("MARK", (100, 200, 5), dxfattribs={
                "xscale": 2, "yscale": 3, "zscale": 0.5, "rotation": 30, "extrusion": (0, 0, -1)}),
            msp.add_blockref("MARK", (512345.5, 1000000.25, 0), dxfattribs={"rotation": 350, "extrusion": (0, 0, -2)}),
            msp.add_blockref("MARK", (10, 20, 3), dxfattribs={"rotation": 45, "extrusion": (0.6, 0, 0.8)}),
            msp.add_blockref("MARK", (-40, 60, 1), dxfattribs={"xscale": -1.5, "rotation": 200})]
    lines = []
    for ref in refs:
        for v in ref.virtual_entities():
            if v.dxftype() == "LINE":
                polyline(lines, [v.dxf.start, v.dxf.end])
            else:
                element(lines, 2, v.dxf.location)
    save(doc, "insert_mirrored", version, lines)


def case_insert_text(version):
    # Texts in references turned, mirrored by a negative scale or upside down, scaled
    # unequally and tilted: placed where ezdxf's own transform puts them, their angle that
    # of the baseline ezdxf gives, their height the one ezdxf gives (the distance from the
    # baseline to the top, the same for TEXT and MTEXT).
    doc = new(version)
    blk = doc.blocks.new("MARK", base_point=(1, 2, 0.5))
    blk.add_text("SURVEY-7", dxfattribs={"insert": (3, 4, 0.5), "height": 2, "rotation": 30})
    blk.add_mtext("BM", dxfattribs={"insert": (5, 6, 0.5), "char_height": 1.5})
    msp = doc.modelspace()
    lines = []
    for insert, attrs in (((100, 200, 5), {"rotation": 100}), ((100, 200, 5), {"xscale": -1.5, "rotation": 200}),
                          ((512345.5, 1000000.25, 0), {"yscale": -2, "rotation": 10}),
                          ((100, 200, 5), {"rotation": 30, "extrusion": (0, 0, -1)}),
                          ((-40, 60, 1), {"xscale": -1, "yscale": -1}),
                          ((100, 200, 5), {"xscale": 2, "yscale": 3, "rotation": 30}),
                          ((100, 200, 5), {"xscale": 0.25, "yscale": 0.25, "zscale": 0.25}),
                          ((10, 20, 3), {"rotation": 45, "extrusion": (0.6, 0, 0.8)})):
        ref = msp.add_blockref("MARK", insert, dxfattribs=attrs)
        for v in ref.virtual_entities():
            if v.dxftype() == "MTEXT":
                p, d = v.dxf.insert, v.dxf.text_direction
                lines.append(text_line(p.x, p.y, p.z, v.dxf.char_height, math.degrees(math.atan2(d.y, d.x)) % 360, "BM"))
                continue
            ocs = OCS(v.dxf.extrusion)
            p = ocs.to_wcs(v.dxf.insert)
            d = ocs.to_wcs(Vec3.from_deg_angle(v.dxf.rotation))
            lines.append(text_line(p.x, p.y, p.z, v.dxf.height, math.degrees(math.atan2(d.y, d.x)) % 360, "SURVEY-7"))
    save(doc, "insert_text", version, lines)


def case_insert_edges(version):
    # References at the edges of their numbers: a whole turn, a turn a hair short of it,
    # mirrored across one axis or both, a zero scale, upside down and a hair off it, far
    # from the origin; the block's members in their own coordinate systems.
    doc = new(version)
    blk = doc.blocks.new("EDGE", base_point=(1, 2, 0.5))
    blk.add_line((1, 2, 0.5), (4, 2, 1.5))
    blk.add_point((3, 3, 2))
    if version != "R12":
        blk.add_lwpolyline([(0, 0), (2, 0), (2, 3)], dxfattribs={"elevation": 1.5, "extrusion": (0, 0, -1)})
    blk.add_polyline2d([(5, 5), (6, 8), (9, 8)], dxfattribs={"elevation": (0, 0, 2.5), "extrusion": (0.6, 0, 0.8)})
    msp = doc.modelspace()
    refs = [({"rotation": 360}, (10, 20, 1)), ({"rotation": 360 - 1e-9}, (10, 20, 1)),
            ({"rotation": -720.5}, (512345.5, 1000000.25, 0)),
            ({"xscale": 1, "yscale": -1}, (10, 20, 1)), ({"xscale": -2, "yscale": -3, "zscale": -1}, (10, 20, 1)),
            ({"xscale": 0}, (10, 20, 1)), ({"extrusion": (1e-9, 0, -1)}, (512345.5, 1000000.25, 3)),
            ({"extrusion": (0, 1e-12, -1), "rotation": 90}, (10, 20, 1)),
            ({"extrusion": (0, 0, -1e-3), "rotation": 15}, (10, 20, 1))]
    lines = []
    for attrs, at in refs:
        ref = msp.add_blockref("EDGE", at, dxfattribs=attrs)
        for v in ref.virtual_entities():
            t = v.dxftype()
            if t == "LINE":
                polyline(lines, [v.dxf.start, v.dxf.end])
            elif t == "POINT":
                element(lines, 2, v.dxf.location)
            elif t == "LWPOLYLINE":
                polyline(lines, list(v.vertices_in_wcs()))
            elif t == "POLYLINE":
                ocs, h = OCS(v.dxf.extrusion), v.dxf.elevation.z
                polyline(lines, [ocs.to_wcs(Vec3(p.dxf.location.x, p.dxf.location.y, h)) for p in v.vertices])
    save(doc, "insert_edges", version, lines)


def expand_reference(lines, e, outer=None):
    # The block's members through ezdxf's matrix of each reference, chained from the inner
    # one out: exact where a reference inside a sheared block is no reference ezdxf can
    # write. An array's copies row by row, columns within a row; in each copy the block's
    # own members first, then what the references it holds place.
    from ezdxf.math import Matrix44
    copies = list(e.multi_insert()) if e.mcount > 1 else [e]
    for c in copies:
        m = c.matrix44() if outer is None else Matrix44.chain(c.matrix44(), outer)
        members = list(e.doc.blocks.get(c.dxf.name))
        for b in [b for b in members if b.dxftype() != "INSERT"] + [b for b in members if b.dxftype() == "INSERT"]:
            if b.dxftype() == "INSERT":
                expand_reference(lines, b, m)
            elif b.dxftype() == "LINE":
                polyline(lines, [m.transform(b.dxf.start), m.transform(b.dxf.end)])
            else:
                element(lines, 2, m.transform(b.dxf.location))


def case_insert_nested(version):
    # Blocks that place blocks, three deep, each reference turned, scaled (unequally too),
    # mirrored or upside down; the inner blocks defined after the ones that place them; a
    # block that places itself, and two that place each other, placed once round.
    doc = new(version)
    outer = doc.blocks.new("OUTER", base_point=(1, 2, 0.5))
    outer.add_blockref("MID", (4, -3, 1), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 0.5, "zscale": 3})
    outer.add_line((1, 2, 0.5), (7, 2, 0.5))
    outer.add_blockref("INNER", (-2, 5, 0), dxfattribs={"xscale": -1, "rotation": 15, "extrusion": (0, 0, -1)})
    mid = doc.blocks.new("MID", base_point=(0, 1, 0))
    mid.add_point((3, 3, 2))
    mid.add_blockref("INNER", (6, 1, 0.25), dxfattribs={"rotation": -40, "xscale": 1.5, "yscale": 1.5})
    inner = doc.blocks.new("INNER", base_point=(0.5, 0, 0))
    inner.add_line((0.5, 0, 0), (3.5, 1, 2))
    inner.add_point((2, 2, 0))
    selfish = doc.blocks.new("SELF", base_point=(0, 0, 0))
    selfish.add_line((0, 0, 0), (1, 1, 0))
    selfish.add_blockref("SELF", (5, 0, 0))
    msp = doc.modelspace()
    refs = [msp.add_blockref("OUTER", (100, 200, 5), dxfattribs={"rotation": 30, "xscale": 0.75, "yscale": 0.75}),
            msp.add_blockref("OUTER", (512345.5, 1000000.25, 2), dxfattribs={"rotation": 200, "extrusion": (0, 0, -1)}),
            msp.add_blockref("MID", (-40, 60, 1), dxfattribs={"xscale": 3, "yscale": -2})]
    lines = []
    for ref in refs:
        expand_reference(lines, ref)
    # SELF places itself: the reader goes round once, its line and then the reference's copy
    # of it, turned a quarter about (10, 20) (closed form).
    ref = msp.add_blockref("SELF", (10, 20, 0), dxfattribs={"rotation": 90})
    polyline(lines, [Vec3(10, 20, 0), Vec3(9, 21, 0)])
    polyline(lines, [Vec3(10, 25, 0), Vec3(9, 26, 0)])
    save(doc, "insert_nested", version, lines)


def case_insert_array(version):
    # Arrays of references: columns and rows along the turned axes, spacings negative, one
    # row, upside down, far from the origin, and an array inside a block placed as an array.
    doc = new(version)
    blk = doc.blocks.new("MARK", base_point=(1, 2, 0.5))
    blk.add_line((1, 2, 0.5), (4, 2, 1.5))
    blk.add_point((3, 3, 2))
    grid = doc.blocks.new("GRID", base_point=(0, 0, 0))
    grid.add_blockref("MARK", (2, 3, 0), dxfattribs={"column_count": 2, "row_count": 3, "column_spacing": 4,
                                                     "row_spacing": -2.5, "rotation": 10})
    msp = doc.modelspace()
    refs = [msp.add_blockref("MARK", (100, 200, 5), dxfattribs={"column_count": 3, "row_count": 2, "column_spacing": 5,
                                                                "row_spacing": 7, "rotation": 30, "xscale": 2}),
            msp.add_blockref("MARK", (512345.5, 1000000.25, 0), dxfattribs={"column_count": 4, "column_spacing": -12.5,
                                                                             "rotation": 350, "extrusion": (0, 0, -1)}),
            msp.add_blockref("GRID", (-40, 60, 1), dxfattribs={"column_count": 2, "row_count": 2, "column_spacing": 100,
                                                               "row_spacing": 50, "rotation": 90})]
    lines = []
    for ref in refs:
        expand_reference(lines, ref)
    save(doc, "insert_array", version, lines)


def case_cp932(version):
    global doc_encoding
    doc = new(version)
    doc.header["$DWGCODEPAGE"] = "ANSI_932"
    doc.encoding = "cp932"
    doc.layers.add("基準点", color=5)
    doc.modelspace().add_text("基準点", dxfattribs={"insert": (1, 2, 0), "height": 2, "layer": "基準点"})
    doc_encoding = "cp932"
    save(doc, "cp932", version, [text_line(1, 2, 0, 2, 0, "基準点"), "L " + "基準点".encode("cp932").hex()])
    doc_encoding = "ascii"


def case_unicode(version):
    # ezdxf's own choice of encoding: "\\U+XXXX" escapes before 2007, UTF-8 from 2007 on.
    # CP932 lacks the last character: it becomes "?".
    doc = new(version)
    doc.layers.add("基準点", color=5)
    msp = doc.modelspace()
    msp.add_text("基準点①é", dxfattribs={"insert": (1, 2, 0), "height": 2, "layer": "基準点"})
    lines = ["T %s %s %s %s %s %s" % (f(2), f(1), f(0), f(2), f(0), "基準点①?".encode("cp932").hex())]
    if version != "R12":
        msp.add_mtext("{\\C1;①}基準点", dxfattribs={"insert": (3, 4, 0), "char_height": 1.5, "layer": "基準点"})
        lines.append("T %s %s %s %s %s %s" % (f(4), f(3), f(0), f(1.5), f(0), "①基準点".encode("cp932").hex()))
    save(doc, "unicode", version, lines + ["L " + "基準点".encode("cp932").hex()])


def case_western_header(version):
    # ezdxf's default Western header ($DWGCODEPAGE ANSI_1252) over Japanese texts in CP932
    # bytes, as programs that always write their default header do: a drawing's texts come
    # from one writer, so the whole drawing is Japanese. The Japanese texts are expected as
    # their CP932 bytes, the ASCII ones as ezdxf reads them back.
    doc = new(version)
    assert doc.header["$DWGCODEPAGE"] == "ANSI_1252"
    japanese = {"JAPANESE-LAYER": "基準点", "JAPANESE-TEXT-1": "基準点①", "JAPANESE-TEXT-2": "ソフト表示",
                "JAPANESE-TEXT-3": "ｶﾞｰﾄﾞﾚｰﾙ186", "JAPANESE-TEXT-4": "No.5杭"}
    doc.layers.add("JAPANESE-LAYER", color=5)
    msp = doc.modelspace()
    texts = ["KBM12", "JAPANESE-TEXT-3", "JAPANESE-TEXT-1", "P-3", "JAPANESE-TEXT-2", "JAPANESE-TEXT-4"]
    for i, t in enumerate(texts):
        msp.add_text(t, dxfattribs={"insert": (i, 2 * i, 0), "height": 2, "layer": "JAPANESE-LAYER"})
    path = "%s/western_header_%s.dxf" % (out, version)
    doc.saveas(path)
    back = [e.dxf.text for e in ezdxf.readfile(path).modelspace().query("TEXT")]
    data = open(path, "rb").read()
    for mark, text in japanese.items():
        data = data.replace(mark.encode("ascii"), text.encode("cp932"))
    open(path, "wb").write(data)
    lines = []
    for i, (t, read) in enumerate(zip(texts, back)):
        cp = japanese[t].encode("cp932") if t in japanese else read.encode("cp932", errors="replace")
        lines.append("T %s %s %s %s %s %s" % (f(2 * i), f(i), f(0), f(2), f(0), cp.hex()))
    lines.append("L " + japanese["JAPANESE-LAYER"].encode("cp932").hex())
    with open("%s/western_header_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")



def case_western_words(version):
    # Accented Western words under ezdxf's default Western header, written by ezdxf in that
    # code page: expected as ezdxf reads them back, a letter CP932 lacks as "?".
    doc = new(version)
    assert doc.header["$DWGCODEPAGE"] == "ANSI_1252"
    doc.layers.add("Flächen", color=3)
    msp = doc.modelspace()
    texts = ["Höhe 12", "très", "Böschung", "élève 3", "café", "±20°", "§3 ×2", "©"]
    for i, t in enumerate(texts):
        msp.add_text(t, dxfattribs={"insert": (i, 2 * i, 0), "height": 2, "layer": "Flächen"})
    path = "%s/western_words_%s.dxf" % (out, version)
    doc.saveas(path)
    back = ezdxf.readfile(path)
    lines = []
    for i, e in enumerate(back.modelspace().query("TEXT")):
        cp = e.dxf.text.encode("cp932", errors="replace")
        lines.append("T %s %s %s %s %s %s" % (f(2 * i), f(i), f(0), f(2), f(0), cp.hex()))
    lines.append("L " + back.layers.get("Flächen").dxf.name.encode("cp932", errors="replace").hex())
    with open("%s/western_words_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def case_widths(version):
    # Widths everywhere: the lightweight polyline's constant width and each vertex's start
    # and end widths between its position and its bulge; a 2D polyline's default and vertex
    # widths. Widths are drawn as the centre line.
    doc = new(version)
    msp = doc.modelspace()
    if version != "R12":
        pts = [(0, 0, 0.5, 2.5, 0.5), (20, 0, 0, 1.5, -1), (20, 15, 3, 0, 0), (0, 15, 0.25, 0.75, 0.25)]
        e = msp.add_lwpolyline(pts, format="xyseb", dxfattribs={"elevation": 3.5, "const_width": 0.125})
        lines = bulge_lines([(x, y, e.dxf.elevation, b) for x, y, s, w, b in e.get_points()], False)
    else:
        e = msp.add_polyline2d([(0, 0), (30, 0), (30, 10)], dxfattribs={"default_start_width": 1.25,
                                                                        "default_end_width": 0.5})
        e.vertices[0].dxf.start_width = 2
        e.vertices[0].dxf.end_width = 3
        e.vertices[1].dxf.bulge = -0.4
        e.vertices[1].dxf.start_width = 0.5
        lines = bulge_lines([(v.dxf.location.x, v.dxf.location.y, 0, v.dxf.bulge) for v in e.vertices], False)
    save(doc, "widths", version, lines)


def case_sheet(version):
    # The sheet (paper space) holds one entity of each kind the reader takes, a reference
    # to a block the model places too, and (R2000) a second sheet kept as a block. They
    # stand at sheet coordinates: what is drawn is what ezdxf reads back as the model.
    doc = new(version)
    blk = doc.blocks.new("MARK", base_point=(1, 2, 0))
    blk.add_line((1, 2, 0), (4, 2, 1))
    blk.add_point((3, 3, 2))
    msp = doc.modelspace()
    msp.add_point((512345.5, 1000000.25, 7.5))
    msp.add_line((512340, 1000001, 1), (512350, 1000005, 2))
    msp.add_blockref("MARK", (512300, 1000010, 3), dxfattribs={"rotation": 30})
    sheets = [doc.layout()]
    if version != "R12":
        sheets.append(doc.layouts.new("SHEET2"))
    for sheet in sheets:
        sheet.add_line((0, 0), (420, 297))
        sheet.add_point((7, 7, 1))
        sheet.add_3dface([(0, 0, 1), (420, 0, 1), (420, 297, 1), (0, 297, 1)])
        sheet.add_solid([(1, 1), (2, 1), (1, 2)])
        sheet.add_arc((5, 5), 2, 0, 90)
        sheet.add_circle((6, 6), 1)
        sheet.add_text("TITLE", dxfattribs={"insert": (10, 10), "height": 2.5})
        sheet.add_polyline2d([(11, 11), (12, 12)])
        sheet.add_polyline3d([(9, 9, 1), (10, 10, 1)])
        sheet.add_blockref("MARK", (100, 100))
        if version != "R12":
            sheet.add_mtext("NOTE", dxfattribs={"insert": (20, 20), "char_height": 2})
            sheet.add_lwpolyline([(13, 13), (14, 14)])
            sheet.add_spline([(0, 0), (10, 5), (20, -5), (30, 10)])
    name = "%s/sheet_%s.dxf" % (out, version)
    doc.saveas(name)
    back = ezdxf.readfile(name)
    assert len(back.layout()) == (10 if version == "R12" else 13)
    lines = []
    for e in back.modelspace():
        for v in (e.virtual_entities() if e.dxftype() == "INSERT" else [e]):
            if v.dxftype() == "LINE":
                polyline(lines, [v.dxf.start, v.dxf.end])
            else:
                element(lines, 2, v.dxf.location)
    save(doc, "sheet", version, lines)


def case_keyword_names(version):
    # Layers and blocks named like the records and sections the reader looks for,
    # the current layer among them: a LINE on each layer and a reference to each block
    # (holding one line) beside it. Expected: the lines as ezdxf reads the file back, each
    # reference's line placed by ezdxf, and every layer name.
    names = ["EOF", "ENTITIES", "BLOCKS", "LAYER", "BLOCK", "ENDBLK", "SEQEND", "TEXT", "MTEXT", "POLYLINE",
             "VERTEX", "LWPOLYLINE", "3DFACE", "ARC", "CIRCLE", "LINE", "POINT", "SOLID", "SPLINE", "INSERT",
             "SECTION", "ENDSEC", "TABLE", "ENDTAB", "$EXTMIN", "$EXTMAX", "$ACADVER", "$DWGCODEPAGE"]
    doc = new(version)
    msp = doc.modelspace()
    for i, name in enumerate(names):
        doc.layers.add(name, color=1 + i % 7)
        doc.blocks.new(name).add_line((0, 0, 0), (1, 2, 0.5), dxfattribs={"layer": name})
        msp.add_line((i, 0, 0), (i, 1, 0.25), dxfattribs={"layer": name})
        msp.add_blockref(name, (100 + i, 10, 0), dxfattribs={"layer": name})
    doc.header["$CLAYER"] = "EOF"
    path = "%s/keyword_names_%s.dxf" % (out, version)
    doc.saveas(path)
    lines = []
    for e in ezdxf.readfile(path).modelspace():
        parts = [e] if e.dxftype() == "LINE" else list(e.virtual_entities()) if e.dxftype() == "INSERT" else []
        for p in parts:
            polyline(lines, [p.dxf.start, p.dxf.end])
    lines += ["L " + name.encode("cp932").hex() for name in names]
    with open("%s/keyword_names_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")

def case_stale_extents(version):
    # Header extents smaller than what the entities span, as writers leave them stale: ezdxf
    # and GDAL draw every entity, the drawing as wide as ezdxf's bounding box of them.
    from ezdxf import bbox
    doc = new(version)
    msp = doc.modelspace()
    msp.add_line((1, 1, 0), (20, 1, 0.5))
    for p in [(5, 5, 0), (10.00005, 5, 1), (-0.001, 5, 2), (512345.5, 1000000.25, 3)]:
        msp.add_point(p)
    msp.dxf.extmin = (0, 0, 0)
    msp.dxf.extmax = (10, 10, 0)
    path = "%s/stale_extents_%s.dxf" % (out, version)
    doc.saveas(path)
    back = ezdxf.readfile(path)
    lines = []
    lines_and_points(lines, back.modelspace())
    box = bbox.extents(back.modelspace())
    lines.append("B %s %s %s %s" % (f(box.extmin.y), f(box.extmin.x), f(box.extmax.y), f(box.extmax.x)))
    with open("%s/stale_extents_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def case_earlier_blocks(version):
    # A first drawing defines blocks that place blocks and places none of them; a later one
    # only references them. Appended, the later one places them whole, as ezdxf expands the
    # same references in a drawing that holds the blocks.
    doc = new(version)
    outer = doc.blocks.new("OUTER", base_point=(1, 2, 0.5))
    outer.add_line((1, 2, 0.5), (7, 2, 0.5))
    outer.add_blockref("MID", (4, -3, 1), dxfattribs={"rotation": 90, "xscale": 2, "yscale": 0.5})
    mid = doc.blocks.new("MID", base_point=(0, 1, 0))
    mid.add_point((3, 3, 2))
    mid.add_blockref("INNER", (6, 1, 0.25), dxfattribs={"rotation": -40})
    inner = doc.blocks.new("INNER", base_point=(0.5, 0, 0))
    inner.add_line((0.5, 0, 0), (3.5, 1, 2))
    first = doc.modelspace().add_point((7, 8, 9))
    doc.saveas("%s/earlier_blocks_first_%s.dxf" % (out, version))
    later = new(version)
    where = [("OUTER", (512345.5, 1000000.25, 2), 30), ("MID", (-40, 60, 1), 200)]
    lines = []
    element(lines, 2, first.dxf.location)
    for name, at, turn in where:
        later.modelspace().add_blockref(name, at, dxfattribs={"rotation": turn})
        expand_reference(lines, doc.modelspace().add_blockref(name, at, dxfattribs={"rotation": turn}))
    later.saveas("%s/earlier_blocks_later_%s.dxf" % (out, version))
    with open("%s/earlier_blocks_later_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def case_many_layers(version):
    # More layers than the reader's table holds, some off, a point on each of many of them
    # by layer and one with its own colour: "E north east z colour" for each point ezdxf
    # shows (a layer off draws nothing), with its layer's colour; "N count" of the layers.
    doc = new(version)
    msp = doc.modelspace()
    for i in range(1040):
        layer = doc.layers.add("L%04d" % i, color=1 + i % 15)
        if i % 3 == 0:
            layer.off()
        if i % 5 == 0 or i >= 1015:
            msp.add_point((i, 2 * i, 0.5), dxfattribs={"layer": "l%04d" % i if i % 2 else "L%04d" % i})
    msp.add_point((-1, -2, 0), dxfattribs={"layer": "L1039", "color": 4})
    path = "%s/many_layers_%s.dxf" % (out, version)
    doc.saveas(path)
    back = ezdxf.readfile(path)
    lines = []
    for e in back.modelspace():
        layer = back.layers.get(e.dxf.layer)
        if layer.is_off():
            continue
        p = e.dxf.location
        colour = e.dxf.color if e.dxf.hasattr("color") and e.dxf.color != 256 else layer.color
        lines.append("E 2 %s %s %s %d" % (f(p.y), f(p.x), f(p.z), colour))
    lines.append("N %d" % len(back.layers))
    with open("%s/many_layers_%s.exp" % (out, version), "w") as e:
        e.write("\n".join(lines) + "\n")


def case_binary(version):
    # The line drawing written in ezdxf's binary form.
    doc = new(version)
    doc.modelspace().add_line((1.5, 2.25, 3), (101.125, -7.5, 4))
    doc.saveas("%s/binary_%s.dxf" % (out, version), fmt="bin")


def case_not_drawn():
    # Kinds the reader does not read, and splines it cannot draw, beside what it draws: in
    # the model, inside a block the model places, on the sheet, and an attribute out of
    # sight. The expectation is what is drawn as ezdxf reads it back; what is told is the
    # test's.
    doc = new("R2000")
    blk = doc.blocks.new("STATION", base_point=(0, 0, 0))
    blk.add_point((0, 0, 0))
    blk.add_ellipse((0, 0), major_axis=(2, 0), ratio=0.5)
    blk.add_attdef("NO", (0.5, 0.5), dxfattribs={"height": 0.5})
    msp = doc.modelspace()
    ref = msp.add_blockref("STATION", (512345.5, 1000000.25, 7.5))
    ref.add_attrib("NO", "P12", (512346, 1000000.75))
    hidden = ref.add_attrib("H", "7.50", (512346, 1000000.25))
    hidden.dxf.flags = 1
    msp.add_ellipse((10, 10), major_axis=(5, 1), ratio=0.25)
    msp.add_hatch().paths.add_polyline_path([(0, 0), (4, 0), (4, 4)])
    falling = msp.add_spline()
    falling.dxf.degree = 2
    falling.control_points = [(0, 0, 0), (4, 6, 0), (9, -2, 0), (12, 3, 0)]
    falling.knots = [0, 0, 0, 2, 1, 1, 1]
    msp.add_spline([(0, 0), (10, 5), (20, -5), (30, 10)])  # fit points alone
    line = msp.add_line((1, 2, 3), (4, 5, 6))
    doc.layout().add_ellipse((1, 1), major_axis=(1, 0), ratio=0.5)
    path = "%s/not_drawn_R2000.dxf" % out
    doc.saveas(path)
    lines = []
    for e in ezdxf.readfile(path).modelspace():
        parts = list(e.virtual_entities()) if e.dxftype() == "INSERT" else [e]
        lines_and_points(lines, [p for p in parts if p.dxftype() in ("LINE", "POINT")])
    with open("%s/not_drawn_R2000.exp" % out, "w") as e:
        e.write("\n".join(lines) + "\n")
    # Nothing the reader reads: an ellipse alone.
    alone = new("R2000")
    alone.modelspace().add_ellipse((3, 4), major_axis=(2, 2), ratio=0.5)
    alone.saveas("%s/ellipse_alone_R2000.dxf" % out)


doc_encoding = "ascii"
case_not_drawn()
for v in ("R12", "R2000"):
    case_stale_extents(v)
    case_earlier_blocks(v)
    case_many_layers(v)
    case_binary(v)
for v in ("R12", "R2000"):
    case_western_header(v)
    case_western_words(v)
for v in ("R12", "R2000", "R2010"):
    case_unicode(v)
for v in ("R12", "R2000"):
    case_line(v)
    case_line_mirrored(v)
    case_point(v)
    case_3dface(v)
    case_solid(v)
    case_arc(v)
    case_arc_mirrored(v)
    case_circle(v)
    case_polyline(v)
    case_polyline3d(v)
    case_polyline_fitted(v)
    case_polyline_elevated(v, "polyline_elevated", (0, 0, 1))
    case_polyline_elevated(v, "polyline_elevated_mirrored", (0, 0, -1))
    case_text(v)
    case_text_mirrored(v)
    case_text_justified(v)
    case_insert(v)
    case_insert_mirrored(v)
    case_insert_edges(v)
    case_insert_nested(v)
    case_insert_array(v)
    case_cp932(v)
    case_keyword_names(v)
    case_sheet(v)
    case_widths(v)
    case_polyface(v)
    case_polymesh(v)
case_lwpolyline("R2000", 1)
case_lwpolyline("R2000", 129)
case_lwpolyline("R2000", 128)
case_lwpolyline_edges("lwpolyline_edges", (0, 0, 1))
case_lwpolyline_edges("lwpolyline_edges_mirrored", (0, 0, -1))
case_mtext("R2000")
case_mtext_long("R2000")
case_insert_text("R2000")
case_arc_edges()
case_spline("R2000")
case_spline_unit("R2000")
case_spline_open("R2000", "spline_open8", [(0, 0), (10, 5), (20, -5), (30, 10), (40, 0), (50, 8), (60, 2), (70, 20)])
case_spline_open("R2000", "spline_open6", [(0, 0), (10, 5), (20, -5), (30, 10), (40, 0), (50, 8)])
case_spline_fit("R2000")
# Knots of full multiplicity inside (a corner), an unclamped run, a range far from 0, the
# highest order with control points far from the origin.
case_spline_knots("spline_corner", 3, [0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2],
                  [(0, 0, 0), (10, 5, 1), (20, -5, 2), (30, 10, 3), (40, 0, 4), (50, 8, 5), (60, 2, 6)])
case_spline_knots("spline_uniform", 3, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9],
                  [(0, 0, 0), (10, 5, 1), (20, -5, 2), (30, 10, 3), (40, 0, 4), (50, 8, 5)])
case_spline_knots("spline_shifted", 2, [1000.5, 1000.5, 1000.5, 1000.75, 1001, 1001, 1001],
                  [(0, 0, 0), (4, 6, 0), (9, -2, 0), (12, 3, 0)])
# Degree 1: the polyline through the control points, knots = control points + 2.
case_spline_knots("spline_degree1", 1, [0, 0, 1, 2, 3, 3], [(0, 0, 0), (10, 5, 1), (20, -5, 2), (30, 10, 3)])
case_spline_knots("spline_degree1_far", 1, [10, 10, 10.25, 12, 12],
                  [(512345.5, 1000000.25, 3), (512350.125, 1000004.5, 4), (512361.75, 999998.0, 2.5)])
# Weights: whole circles and an arc near 1e6 (quadratic, weights 1 and cos(a/2)), a cubic
# with uneven weights, and weights all 1 written out.
from ezdxf.math import BSpline, rational_bspline_from_arc
for n, (c, r, a0, a1, segs) in enumerate([((512345.5, 1000000.25), 12.5, 0, 360, 1),
                                          ((0.0, 0.0), 1e-3, 10, 370, 4),
                                          ((-40000.0, 7000.0), 2500.0, 33, 151, 2)]):
    case_spline_rational("spline_circle%d" % n, rational_bspline_from_arc(c, r, a0, a1, segs),
                         (c[0], c[1], r))
case_spline_rational("spline_weighted", BSpline([(0, 0, 0), (10, 5, 1), (20, -5, 2), (30, 10, 3), (40, 0, 4)], 4,
                                                [0, 0, 0, 0, 1, 2, 2, 2, 2], [1, 3.5, 0.25, 7, 1]))
case_spline_rational("spline_weights_one", BSpline([(0, 0, 0), (10, 5, 1), (20, -5, 2), (30, 10, 3), (40, 0, 4)], 4,
                                                   [0, 0, 0, 0, 1, 2, 2, 2, 2], [1, 1, 1, 1, 1]))
case_spline_knots("spline_order10", 9, [0] * 10 + [1] * 10, [(512345 + 3 * i, 1000000 + (i % 3), i) for i in range(10)])
