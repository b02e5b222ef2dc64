"""Second opinion on a DXF file we wrote: what ezdxf's recover and audit report, and the
modelspace entities as ezdxf reads them, decoding by the file's own code page; texts are
shown as their bytes in the given encoding.

Several files at once: --files <encoding> <path>..., each file's records after FILE|<path>.

Output, one record a line, fields separated by '|':
  RECOVER|<errors, text decoding included>|<fixes>
  AUDIT|<errors>|<fixes>
  <kind>|<layer>|<colour>|<numbers separated by spaces>|<text as hex bytes in the encoding>
and for TEXT after these |<horizontal justification (72)> <vertical (73)>, as ezdxf reads them;
for MTEXT its insertion point, rotation and height, and after the text the TEXT justification
ezdxf gives its attachment point (71)
Numbers: LINE 2 points, POINT 1, 3DFACE 4, POLYLINE and LWPOLYLINE every vertex (x y z;
for LWPOLYLINE z is the elevation), TEXT the point it stands on (ezdxf's placement), rotation and height.
"""
import sys

import ezdxf
from ezdxf import recover
from ezdxf.enums import MAP_MTEXT_ALIGN_TO_FLAGS


def numbers(values):
    return " ".join("%.6f" % v for v in values)


def main():
    # "--files <encoding> <path>...": each file in turn, its records after a line FILE|<path>.
    if sys.argv[1] == "--files":
        for path in sys.argv[3:]:
            print("FILE|%s" % path)
            dump(path, sys.argv[2])
        return
    dump(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else "cp932")


def dump(path, encoding):
    doc, auditor = recover.readfile(path)
    errors = list(auditor.errors)
    print("RECOVER|%d|%d" % (len(errors), len(auditor.fixes)))
    for e in errors + auditor.fixes:
        print("#", e.code, e.message, file=sys.stderr)
    audit = doc.audit()
    print("AUDIT|%d|%d" % (len(audit.errors), len(audit.fixes)))
    for e in audit.errors + audit.fixes:
        print("#", e.code, e.message, file=sys.stderr)
    doc = ezdxf.readfile(path)
    for e in doc.modelspace():
        kind = e.dxftype()
        values = []
        text = b""
        if kind == "LINE":
            values = list(e.dxf.start) + list(e.dxf.end)
        elif kind == "POINT":
            values = list(e.dxf.location)
        elif kind == "3DFACE":
            for v in (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3):
                values += list(v)
        elif kind == "POLYLINE":
            kind += "3D" if e.is_3d_polyline else "2D"
            for v in e.vertices:
                values += list(v.dxf.location)
        elif kind == "LWPOLYLINE":
            for x, y in e.vertices():
                values += [x, y, e.dxf.elevation]
        elif kind == "TEXT":
            values = list(e.get_placement()[1]) + [e.dxf.rotation, e.dxf.height]
            text = e.dxf.text.encode(encoding)
        elif kind == "MTEXT":
            values = list(e.dxf.insert) + [e.get_rotation(), e.dxf.char_height]
            text = e.plain_text().encode(encoding)
        line = "%s|%s|%d|%s|%s" % (kind, e.dxf.layer, e.dxf.color, numbers(values), text.hex())
        if kind == "TEXT":
            line += "|%d %d" % (e.dxf.halign, e.dxf.valign)
        elif kind == "MTEXT":
            line += "|%d %d" % MAP_MTEXT_ALIGN_TO_FLAGS.get(e.dxf.attachment_point, (-1, -1))
        print(line)


main()
