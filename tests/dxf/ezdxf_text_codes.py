"""Writes tests/data/dxf_text_codes: a drawing of TEXTs and MTEXTs full of codes, and what
ezdxf shows of each.

texts.dxf  written by ezdxf (R2000, ANSI_932)
texts.exp  one line per text, in the file's order:  <TEXT|MTEXT> <hex>  with the CP932
           bytes of the line shown, as many whole characters as 31 bytes (what a text
           element holds) take: a TEXT's plain text, an MTEXT's first line that holds more
           than blanks (ezdxf's thorough reading). ezdxf reads the drawing as other readers
           do, "\\U+XXXX" decoded; a character CP932 lacks is '?', but for the diameter of
           %%c, which Japanese drawings write as a phi.
long_utf8.dxf, long_utf8.exp  the same for long Japanese texts of a UTF-8 drawing (R2018),
           lines of several hundred bytes.

Run:  /usr/bin/python3 tests/dxf/ezdxf_text_codes.py tests/data/dxf_text_codes
With  --shown <file>  it prints those lines for another drawing.
"""
import os
import sys

import ezdxf
from ezdxf import recover

TEXTS = [
    "%%d%%p%%c", "%%D%%P%%C", "50%%%d", "a%%ub%%o", "A%%", "%%176", "a^ b", "x\\U+2103y;z",
    "\\U+00E9t", "C:\\DATA{1}", "a;b\\Pc",
]
MTEXTS = [
    "a\\~b", "a\\~b;c", "\\PAB", "\\P\\PAB\\PCD", "{\\C1;}\\PAB", "AB\\P", "%%d%%p%%c", "50%%%d",
    "%%", "A\\XB;C", "\\S1/2;x", "\\S1^ 2;x", "\\S3#4;", "x\\U+2103y;z", "\\U+00E9w", "a\\qb", "1;2",
    "a^ b", "A%%176", "a%%ub", "\\P\\~\\PAB", "\\U+2103" + "A" * 300,
]
LONG_TEXTS = ["\u6e2c\u70b9" * 60, "A" + "\u57fa\u6e96\u70b9" * 50 + "%%d", "\\U+2103" + "\u6e2c" * 200]
LONG_MTEXTS = ["\u57fa\u6e96\u70b9" * 40 + "\\P\u4e8c\u884c\u76ee", "\\P" + "\u6e2c" * 300, "%%c" + "\u70b9" * 400]


def shown(e):
    if e.dxftype() == "TEXT":
        return e.plain_text()
    for line in e.plain_text(split=True, fast=False):
        if line.strip(" "):
            return line
    return ""


def write_shown(path, out):
    read, _ = recover.readfile(path)
    for e in read.modelspace():
        if e.dxftype() in ("TEXT", "MTEXT"):
            text = b""
            for c in shown(e).replace("\u00d8", "\u03c6"):
                b = c.encode("cp932", errors="replace")
                if len(text) + len(b) > 31:
                    break
                text += b
            out.write("%s %s\n" % (e.dxftype(), text.hex()))


def main():
    if sys.argv[1] == "--shown":
        write_shown(sys.argv[2], sys.stdout)
        return
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, version, texts, mtexts in (("texts", "R2000", TEXTS, MTEXTS),
                                         ("long_utf8", "R2018", LONG_TEXTS, LONG_MTEXTS)):
        doc = ezdxf.new(version)
        doc.header["$DWGCODEPAGE"] = "ANSI_932"
        msp = doc.modelspace()
        for i, t in enumerate(texts):
            msp.add_text(t, dxfattribs={"insert": (10, 5 * i), "height": 2.5})
        for i, t in enumerate(mtexts):
            msp.add_mtext(t, dxfattribs={"insert": (100, 5 * i), "char_height": 2.5})
        path = os.path.join(folder, name + ".dxf")
        doc.saveas(path)
        with open(os.path.join(folder, name + ".exp"), "w") as out:
            write_shown(path, out)


main()
