"""Where ezdxf sets the first line of each MTEXT of a DXF file, in the file's order.

Prints per MTEXT a line  <x> <y>  : the baseline start of the first line ezdxf's MText
explosion gives (a left-set TEXT), or  none  when it gives no line. With --height as the
second argument also that line's height:  <x> <y> <height>.
"""
import sys

from ezdxf import recover
from ezdxf.addons import MTextExplode


def main():
    doc, _ = recover.readfile(sys.argv[1])
    msp = doc.modelspace()
    mtexts = list(msp.query("MTEXT"))
    for m in mtexts:
        before = set(e.dxf.handle for e in msp.query("TEXT"))
        with MTextExplode(msp) as xpl:
            xpl.explode(m)
        lines = [e for e in msp.query("TEXT") if e.dxf.handle not in before]
        if not lines:
            print("none")
            continue
        p = lines[0].dxf.insert
        if sys.argv[2:] == ["--height"]:
            print("%.9f %.9f %.9f" % (p.x, p.y, lines[0].dxf.height))
        else:
            print("%.9f %.9f" % (p.x, p.y))


main()
