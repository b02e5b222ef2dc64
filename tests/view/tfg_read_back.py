# Witness for the text flag file: pairs of a flag file as another program wrote it (CR LF, LF
# or CR ends) and the file our program wrote after reading it. Each written flag must be what
# Python's cp932 codec makes of the read one: its text and link the longest start of at most
# 257 and 256 bytes the codec decodes whole, its numbers "%.3f" of float() (a zero without
# its sign). The written file must decode whole, with CR LF ends. Prints one line per
# difference, then "done".
import re
import sys


def longest_start(raw, limit):
    k = min(len(raw), limit)
    while k > 0:
        try:
            raw[:k].decode("cp932")
            return raw[:k]
        except UnicodeDecodeError:
            k -= 1
    return b""


def three(field):
    s = "%.3f" % float(field)
    return "0.000" if float(s) == 0 else s


args = sys.argv[1:]
for read_path, written_path in zip(args[0::2], args[1::2]):
    read = open(read_path, "rb").read()
    written = open(written_path, "rb").read()
    try:
        written.decode("cp932")
    except UnicodeDecodeError as e:
        print(written_path, "does not decode:", e)
    if re.search(rb"(?<!\r)\n|\r(?!\n)", written) or not written.endswith(b"\r\n"):
        print(written_path, "has ends other than CR LF")
    src = [l for l in re.split(rb"\r\n|\r|\n", read)[1:] if l.strip()]
    out = written.split(b"\r\n")[1:-1]
    if len(src) != len(out):
        print(written_path, "holds", len(out), "flags of", len(src))
    for n, (s, o) in enumerate(zip(src, out), 1):
        f = s.split(b",")
        g = o.split(b",")
        want = [three(f[0]).encode(), three(f[1]).encode(), three(f[2]).encode(),
                b"%d" % int(f[3]), b"%d" % int(f[4]), b"%d" % int(f[5]),
                longest_start(f[6] if len(f) > 6 else b"", 257),
                longest_start(f[7] if len(f) > 7 else b"", 256)]
        if g != want:
            print(written_path, "flag", n, "wrote", g, "for", want)
print("done")
