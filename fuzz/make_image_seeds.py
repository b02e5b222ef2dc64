#!/usr/bin/env python3
"""Writes the layout seeds of image_files_fuzz into the folder given (fuzz/corpus/
image_files_fuzz): TIFF with separate planes at every RowsPerStrip, strips and tiles
that share their bytes, and PNG and JPEG files padded before, between and after their
image data. Byte by byte, so that each layout is exactly as named."""
import struct
import sys
import zlib
from pathlib import Path

W, H = 6, 4


def sample(band, x, y):
    return (band * 80 + x * 13 + y * 29) & 0xFF


def tiff(width, height, samples, planar, rows_per_strip, data, striles, compression=1, tile=None):
    """Little-endian TIFF: data after the header, striles (offset into data, count)."""
    entries = [(256, 4, [width]), (257, 4, [height]), (258, 3, [8] * samples), (259, 3, [compression]),
               (262, 3, [2 if samples == 3 else 1])]
    offsets = [8 + o for o, _ in striles]
    counts = [c for _, c in striles]
    if tile is None:
        entries += [(273, 4, offsets), (277, 3, [samples]), (278, 4, [rows_per_strip]), (279, 4, counts),
                    (284, 3, [planar])]
    else:
        entries += [(277, 3, [samples]), (284, 3, [planar]), (322, 4, [tile]), (323, 4, [tile]),
                    (324, 4, offsets), (325, 4, counts)]
    data = data + (b'\0' if len(data) % 2 else b'')
    ifd = 8 + len(data)
    out = b'II*\0' + struct.pack('<I', ifd) + data + struct.pack('<H', len(entries))
    arrays = ifd + 2 + 12 * len(entries) + 4
    tail = b''
    for tag, kind, values in entries:
        raw = b''.join(struct.pack('<H' if kind == 3 else '<I', v) for v in values)
        out += struct.pack('<HHI', tag, kind, len(values))
        if len(raw) <= 4:
            out += raw.ljust(4, b'\0')
        else:
            out += struct.pack('<I', arrays)
            arrays += len(raw)
            tail += raw
    return out + b'\0\0\0\0' + tail


def planar(rows_per_strip, deflate=False):
    data, striles = b'', []
    for band in range(3):
        for first in range(0, H, rows_per_strip):
            strip = bytes(sample(band, x, y) for y in range(first, min(first + rows_per_strip, H)) for x in range(W))
            if deflate:
                strip = zlib.compress(strip)
            striles.append((len(data), len(strip)))
            data += strip
    return tiff(W, H, 3, 2, rows_per_strip, data, striles, 8 if deflate else 1)


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))


def main(folder):
    out = Path(folder)
    for rps in (1, 2, 3, H, H + 1):
        (out / f'tif_planar_rps{rps}.tif').write_bytes(planar(rps))
    (out / 'tif_planar_rps1_deflate.tif').write_bytes(planar(1, True))
    # A one-row picture with eight rows a strip.
    one = b''.join(bytes(sample(b, x, 0) for x in range(W)) for b in range(3))
    (out / 'tif_planar_one_row.tif').write_bytes(tiff(W, 1, 3, 2, 8, one, [(i * W, W) for i in range(3)]))
    # Four grey strips on one deflated row, and four 16 x 16 tiles on one tile.
    row = zlib.compress(bytes(range(0, 8 * 16, 16)))
    (out / 'tif_strips_share_one_frame.tif').write_bytes(tiff(8, 4, 1, 1, 1, row, [(0, len(row))] * 4, 8))
    # The same with each strip a byte further in: a chain of overlapping strips.
    (out / 'tif_strips_overlap_chain.tif').write_bytes(
        tiff(8, 4, 1, 1, 1, row + b'\0' * 4, [(i, len(row)) for i in range(4)], 8))
    tile = bytes((x * 9 + y * 5) & 0xFF for y in range(16) for x in range(16))
    (out / 'tif_tiles_share_one_tile.tif').write_bytes(tiff(32, 32, 1, 1, 0, tile, [(0, 256)] * 4, 1, 16))
    # PNG: grey 8 x 4 with private chunks before and after the image data.
    raw = b''.join(b'\0' + bytes((x * 30 + y * 7) & 0xFF for x in range(8)) for y in range(4))
    pad = chunk(b'prVt', b'\0' * 64)
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 4, 8, 0, 0, 0, 0)) + pad +
           chunk(b'IDAT', zlib.compress(raw)) + pad + chunk(b'IEND', b''))
    (out / 'png8_padded.png').write_bytes(png)
    # JPEG: the grey seed with an APP9 segment after the start, a comment before the end and
    # zero bytes after it; and the progressive seed with a comment between its scans.
    grey = (out / 'jpeg_grey.jpg').read_bytes()
    app9 = b'\xff\xe9' + struct.pack('>H', 66) + b'\0' * 64
    com = b'\xff\xfe' + struct.pack('>H', 10) + b'padding!'
    (out / 'jpeg_grey_padded.jpg').write_bytes(grey[:2] + app9 + grey[2:-2] + com + grey[-2:] + b'\0' * 64)
    prog = (out / 'jpeg_rgb_progressive.jpg').read_bytes()
    second = prog.find(b'\xff\xda', prog.find(b'\xff\xda') + 2)
    (out / 'jpeg_progressive_padded_between_scans.jpg').write_bytes(prog[:second] + com + app9 + prog[second:])


if __name__ == '__main__':
    main(sys.argv[1])
