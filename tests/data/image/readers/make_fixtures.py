"""Makes the reader fixtures in the folder given: BMP and PNG files written here byte by
byte, TIFF and JPEG variants made by GDAL and libtiff's tools, and for each file GDAL's
reading of it as raw band-sequential rows (<file>.raw), the oracle of the reader tests."""
import os, struct, subprocess, sys, zlib

out = sys.argv[1]
W, H = 37, 23


def rgb(x, y):
    return ((x * 7 + y * 3) % 256, (x * x + y * 11) % 256, ((x * 13) ^ (y * 5)) % 256)


def grey(x, y):
    return (x * 9 + y * 5) % 256


def idx8(x, y):
    return (x * 3 + y * 7) % 256


def idx4(x, y):
    return (x + 2 * y) % 16


def bit(x, y):
    return 1 if (x * x + y) % 3 == 0 else 0


PAL8 = [(i, 255 - i, (i * 37) % 256) for i in range(256)]
PAL4 = [(i * 16, 255 - i * 15, (i * 77) % 256) for i in range(16)]


def pack(values, depth):
    if depth == 8:
        return bytes(values)
    per = 8 // depth
    data = bytearray()
    for i in range(0, len(values), per):
        byte = 0
        for k in range(per):
            v = values[i + k] if i + k < len(values) else 0
            byte |= v << (8 - depth * (k + 1))
        data.append(byte)
    return bytes(data)


def path(name):
    return os.path.join(out, name)


def write_bmp(name, bits, pixel, palette=None, top_down=False):
    row = ((W * bits + 31) // 32) * 4
    pal = b''.join(bytes((b, g, r, 0)) for r, g, b in palette) if palette else b''
    rows = []
    for y in range(H - 1, -1, -1):
        if bits == 24:
            data = b''.join(bytes(pixel(x, y)[::-1]) for x in range(W))
        elif bits == 32:  # the fourth byte holds nothing: filled to show it is passed over
            data = b''.join(bytes(pixel(x, y)[::-1]) + b'\x55' for x in range(W))
        else:
            data = pack([pixel(x, y) for x in range(W)], bits)
        rows.append(data + b'\0' * (row - len(data)))
    if top_down:
        rows.reverse()
    offset = 54 + len(pal)
    size = offset + row * H
    header = b'BM' + struct.pack('<IHHI', size, 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, W, -H if top_down else H, 1, bits, 0, 0, 0, 0,
                       len(palette) if palette else 0, 0)
    open(path(name), 'wb').write(header + info + pal + b''.join(rows))


def write_bmp_rle8(name, pixel, palette):
    # Run-length coded 8-bit rows: one run a pixel, each row ended, then the picture.
    data = b''
    for y in range(H - 1, -1, -1):
        data += b''.join(bytes((1, pixel(x, y))) for x in range(W)) + b'\0\0'
    data += b'\0\1'
    pal = b''.join(bytes((b, g, r, 0)) for r, g, b in palette)
    offset = 54 + len(pal)
    header = b'BM' + struct.pack('<IHHI', offset + len(data), 0, 0, offset)
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 8, 1, len(data), 0, 0, len(palette), 0)
    open(path(name), 'wb').write(header + info + pal + data)


def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def grey2(x, y):
    return (x + 3 * y) % 4


def grey16(x, y):
    return (x * 1777 + y * 3001) % 65536


def rgb16(x, y):
    return (x * 1777 + y * 3001) % 65536, (x * 911 * y + 128) % 65536, (65535 - x * 1500 - y * 7) % 65536


def alpha(x, y):
    # Opaque, clear and every step between, on both sides of the middle.
    return (0, 255, 1, 254, 127, 128, 64, 200)[(x + 2 * y) % 8] if (x * y) % 5 else (x * 29 + y * 41) % 256


def grey_alpha(x, y):
    return grey(x, y), alpha(x, y)


def rgba(x, y):
    return rgb(x, y) + (alpha(x, y),)


def rgba16(x, y):
    return rgb16(x, y) + ((alpha(x, y) * 257 + x * 13 - y * 11) % 65536,)


PAL2 = [(200, 30, 40), (0, 0, 0), (255, 255, 255), (12, 190, 250)]
TRNS8 = bytes(alpha(i, 3) for i in range(200))  # 56 entries past it opaque


def write_png(name, color_type, depth, pixel, palette=None, interlaced=False, trns=None):
    def rows_of(xs, ys):
        data = b''
        for y in ys:
            if color_type in (2, 4, 6):
                samples = [v for x in xs for v in pixel(x, y)]
            else:
                samples = [pixel(x, y) for x in xs]
            if depth == 16:
                line = b''.join(struct.pack('>H', v) for v in samples)
            else:
                line = pack(samples, depth)
            data += b'\0' + line
        return data

    if interlaced:
        raw = b''
        for x0, y0, dx, dy in ADAM7:
            xs, ys = list(range(x0, W, dx)), list(range(y0, H, dy))
            if xs and ys:
                raw += rows_of(xs, ys)
    else:
        raw = rows_of(list(range(W)), list(range(H)))
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, depth, color_type, 0, 0,
                                                               1 if interlaced else 0))
    if palette:
        data += chunk(b'PLTE', b''.join(bytes(c) for c in palette))
    if trns:
        data += chunk(b'tRNS', trns)
    data += chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')
    open(path(name), 'wb').write(data)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def gdal(src, dst, *options):
    run('gdal_translate', '-q', *options, path(src), path(dst))


write_bmp('bmp24.bmp', 24, rgb)
write_bmp('bmp24_top_down.bmp', 24, rgb, top_down=True)
write_bmp('bmp32.bmp', 32, rgb)
write_bmp_rle8('bmp8_rle.bmp', idx8, PAL8)
write_bmp('bmp8.bmp', 8, idx8, PAL8)
write_bmp('bmp4.bmp', 4, idx4, PAL4)
write_bmp('bmp1.bmp', 1, bit, [(255, 255, 255), (0, 0, 0)])
write_bmp('bmp1_black_white.bmp', 1, bit, [(0, 0, 0), (255, 255, 255)])

write_png('png24.png', 2, 8, rgb)
write_png('png24_interlaced.png', 2, 8, rgb, interlaced=True)
write_png('png8_palette.png', 3, 8, idx8, PAL8)
write_png('png8_grey.png', 0, 8, grey)
write_png('png4_palette.png', 3, 4, idx4, PAL4)
write_png('png4_interlaced.png', 3, 4, idx4, PAL4, interlaced=True)
write_png('png1_grey.png', 0, 1, bit)
write_png('png1_interlaced.png', 0, 1, bit, interlaced=True)
write_png('png1_palette.png', 3, 1, bit, [(255, 255, 255), (0, 0, 0)])
write_png('png1_palette_black_white.png', 3, 1, bit, [(0, 0, 0), (255, 255, 255)])
write_png('png1_palette_interlaced.png', 3, 1, bit, [(255, 255, 255), (0, 0, 0)], interlaced=True)
write_png('png2_grey.png', 0, 2, grey2)
write_png('png2_palette.png', 3, 2, grey2, PAL2)
write_png('png2_palette_interlaced.png', 3, 2, grey2, PAL2, interlaced=True)
write_png('png16_grey.png', 0, 16, grey16)
write_png('png48.png', 2, 16, rgb16)
write_png('png_grey_alpha.png', 4, 8, grey_alpha)
write_png('png_rgba.png', 6, 8, rgba)
write_png('png_rgba64.png', 6, 16, rgba16)
write_png('png_rgba64_interlaced.png', 6, 16, rgba16, interlaced=True)
write_png('png_grey_alpha_interlaced.png', 4, 8, grey_alpha, interlaced=True)
write_png('png8_palette_trns.png', 3, 8, idx8, PAL8, trns=TRNS8)
write_png('bin8.png', 0, 8, bit)
write_png('white_black.png', 3, 8, bit, [(255, 255, 255), (0, 0, 0)])

gdal('png24.png', 'tif_rgb.tif')
gdal('png24.png', 'tif_rgb_lzw.tif', '-co', 'COMPRESS=LZW')
gdal('png24.png', 'tif_rgb_deflate.tif', '-co', 'COMPRESS=DEFLATE')
gdal('png24.png', 'tif_rgb_tiled.tif', '-co', 'TILED=YES', '-co', 'BLOCKXSIZE=16', '-co', 'BLOCKYSIZE=16')
gdal('png24.png', 'tif_rgb_separate.tif', '-co', 'INTERLEAVE=BAND', '-co', 'COMPRESS=LZW')
run('tiffcp', '-c', 'packbits', path('tif_rgb.tif'), path('tif_rgb_packbits.tif'))
run('tiffcp', '-p', 'separate', '-t', '-w', '16', '-l', '16', '-c', 'zip', path('tif_rgb.tif'),
    path('tif_rgb_separate_tiled.tif'))
run('tiffcp', '-s', '-r', '5', path('tif_rgb_separate.tif'), path('tif_rgb_separate_strips.tif'))
gdal('png_rgba.png', 'tif_rgba.tif')
gdal('png_grey_alpha.png', 'tif_grey_alpha.tif', '-co', 'PHOTOMETRIC=MINISBLACK', '-co', 'ALPHA=YES')
gdal('png24.png', 'tif_ycbcr_jpeg.tif', '-co', 'COMPRESS=JPEG', '-co', 'PHOTOMETRIC=YCBCR')
gdal('png48.png', 'tif_rgb16_lzw_predictor.tif', '-co', 'COMPRESS=LZW', '-co', 'PREDICTOR=2')
gdal('png24.png', 'tif_rgb_deflate_predictor.tif', '-co', 'COMPRESS=DEFLATE', '-co', 'PREDICTOR=2')
# Ink (CMYK), which GDAL reads as colours; well-formed pictures the reader does not take,
# refused naming why.
gdal('png_rgba.png', 'tif_cmyk.tif', '-co', 'PHOTOMETRIC=CMYK')
run('tiffcp', '-p', 'separate', '-c', 'lzw', path('tif_cmyk.tif'), path('tif_cmyk_separate.tif'))
run('tiffcp', '-t', '-w', '16', '-l', '16', '-c', 'zip', path('tif_cmyk.tif'), path('tif_cmyk_tiled.tif'))
gdal('png_rgba.png', 'tif_cmyk16.tif', '-ot', 'UInt16', '-co', 'PHOTOMETRIC=CMYK')
gdal('png8_grey.png', 'tif_float.tif', '-ot', 'Float32')
gdal('png8_grey.png', 'tif_int16.tif', '-ot', 'Int16')
gdal('png8_grey.png', 'tif_grey8.tif')
gdal('png8_grey.png', 'tif_grey16.tif', '-ot', 'UInt16', '-scale', '0', '255', '0', '65535')
gdal('png8_palette.png', 'tif_palette8.tif', '-co', 'COMPRESS=PACKBITS')
gdal('png4_palette.png', 'tif_palette4.tif', '-co', 'NBITS=4')


def with_byte_colour_map(src, dst):
    """A copy of a palette TIFF whose colour map holds 8-bit values, as some writers store it."""
    data = bytearray(open(path(src), 'rb').read())
    assert data[:4] == b'II*\0'
    ifd = struct.unpack_from('<I', data, 4)[0]
    for i in range(struct.unpack_from('<H', data, ifd)[0]):
        tag, kind, count, at = struct.unpack_from('<HHII', data, ifd + 2 + 12 * i)
        if tag == 320:
            assert kind == 3
            for k in range(count):
                struct.pack_into('<H', data, at + 2 * k, struct.unpack_from('<H', data, at + 2 * k)[0] >> 8)
    open(path(dst), 'wb').write(bytes(data))


with_byte_colour_map('tif_palette8.tif', 'tif_palette8_byte_map.tif')
gdal('bin8.png', 'tif_bit_black.tif', '-co', 'NBITS=1')
gdal('bin8.png', 'tif_bit_white.tif', '-co', 'NBITS=1', '-co', 'PHOTOMETRIC=MINISWHITE')
gdal('white_black.png', 'tif_bit_palette.tif', '-co', 'NBITS=1')
run('tiffcp', '-t', '-w', '16', '-l', '16', '-c', 'lzw', path('tif_bit_black.tif'), path('tif_bit_tiled.tif'))
run('tiffcp', '-c', 'packbits', path('tif_bit_white.tif'), path('tif_bit_white_packbits.tif'))
gdal('png24.png', 'jpeg_rgb.jpg', '-of', 'JPEG', '-co', 'QUALITY=90')
gdal('png8_grey.png', 'jpeg_grey.jpg', '-of', 'JPEG', '-co', 'QUALITY=90')
gdal('png24.png', 'jpeg_rgb_progressive.jpg', '-of', 'JPEG', '-co', 'QUALITY=90', '-co', 'PROGRESSIVE=ON')
# Four bands are written as ink (CMYK, Adobe's inverted bytes); GDAL reads them back as colours.
gdal('png_rgba.png', 'jpeg_cmyk.jpg', '-of', 'JPEG', '-co', 'QUALITY=90')

# GDAL's pixels of every file: palettes expanded to colours where the reader makes colours.
expand = {'bmp8.bmp', 'bmp4.bmp', 'bmp1.bmp', 'bmp1_black_white.bmp', 'png1_palette.png',
          'png1_palette_black_white.png', 'png1_palette_interlaced.png', 'png8_palette.png', 'png4_palette.png', 'png4_interlaced.png',
          'png2_palette.png', 'png2_palette_interlaced.png',
          'tif_palette8.tif', 'tif_palette8_byte_map.tif', 'tif_palette4.tif', 'tif_bit_palette.tif'}
for name in sorted(os.listdir(out)):
    if name.endswith(('.bmp', '.png', '.tif', '.jpg')):
        options = ['-of', 'ENVI', '-co', 'INTERLEAVE=BSQ'] + (['-expand', 'rgb'] if name in expand else [])
        if name == 'png8_palette_trns.png':
            options += ['-expand', 'rgba']
        gdal(name, name + '.raw', *options)
