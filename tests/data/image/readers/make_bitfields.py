"""Makes the BMP fixtures whose pixels are packed under colour masks (BI_BITFIELDS, and
16-bit pixels without masks, which mean 5 bits a colour), written here byte by byte, with
PIL's reading of each as <file>.raw (band-sequential, top-down rows of red, green, blue).
GDAL reads those with the short header too: its colours, which round where PIL drops the
fraction, must lie within one of PIL's, or the script stops."""
import os, struct, sys
from osgeo import gdal
from PIL import Image

out = sys.argv[1]
W, H = 37, 23


def rgb(x, y):
    return ((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, ((x * 13) ^ (y * 5)) % 256)


def field(value, mask):
    # The 8-bit colour's top bits in the mask's place.
    shift = (mask & -mask).bit_length() - 1
    width = bin(mask).count('1')
    return ((value >> (8 - width)) << shift) & mask if width <= 8 else (value << shift) & mask


def write(name, bits, masks, info=40, compression=3, other=0):
    # masks: red, green, blue (and alpha); `other` fills the bits no colour mask holds.
    row = ((W * bits + 31) // 32) * 4
    used = 0
    for m in masks:
        used |= m
    rows = []
    for y in range(H - 1, -1, -1):
        data = b''
        for x in range(W):
            v = 0
            for value, mask in zip(rgb(x, y), masks[:3]):
                v |= field(value, mask)
            v |= other & ~used & ((1 << bits) - 1)
            if len(masks) > 3:
                v |= masks[3]  # opaque
            data += struct.pack('<H' if bits == 16 else '<I', v)
        rows.append(data + b'\0' * (row - len(data)))
    header = struct.pack('<IiiHHIIiiII', info, W, H, 1, bits, compression, row * H, 2835, 2835, 0, 0)
    extra = b''
    if info == 40:
        if compression == 3:
            extra = struct.pack('<III', *masks[:3])
    else:
        header += struct.pack('<IIII', *(list(masks) + [0] * (4 - len(masks))))
        header += b'\0' * (info - len(header))
    offset = 14 + len(header) + len(extra)
    pixels = b''.join(rows)
    with open(os.path.join(out, name), 'wb') as f:
        f.write(b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) + header + extra + pixels)


def oracle(name):
    path = os.path.join(out, name)
    pil = Image.open(path).convert('RGB')
    ds = gdal.Open(path)
    if ds is not None:
        bands = [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(3)]
        for y in range(H):
            for x in range(W):
                got = pil.getpixel((x, y))
                for b in range(3):
                    if abs(int(bands[b][y][x]) - got[b]) > 1:
                        sys.exit('%s: PIL and GDAL differ at %d,%d' % (name, x, y))
    with open(path + '.raw', 'wb') as f:
        for b in range(3):
            f.write(bytes(pil.getpixel((x, y))[b] for y in range(H) for x in range(W)))


cases = [
    ('bmp16_565.bmp', 16, (0xF800, 0x07E0, 0x001F), 40, 3, 0),
    ('bmp16_555.bmp', 16, (0x7C00, 0x03E0, 0x001F), 40, 3, 0x8000),
    ('bmp16.bmp', 16, (0x7C00, 0x03E0, 0x001F), 40, 0, 0x8000),
    ('bmp32_xbgr_v4.bmp', 32, (0xFF000000, 0x00FF0000, 0x0000FF00), 108, 3, 0x55),
    ('bmp32_bgra_v5.bmp', 32, (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000), 124, 3, 0),
]
for name, bits, masks, info, compression, other in cases:
    write(name, bits, masks, info, compression, other)
    oracle(name)
