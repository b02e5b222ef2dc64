"""Makes the fixtures of pictures stored turned or mirrored, with an Orientation tag (TIFF)
or an Exif orientation (JPEG), in the folder given, and for each <file>.raw: the picture as
a viewer shows it, red, green, blue a pixel, top-down rows. The oracle of a TIFF is GDAL's
reading of the stored rows (GDAL does not turn them) turned by PIL's transposition for its
orientation; of a JPEG, PIL's decoding turned the same way. Run with the system python3
(PIL 9, GDAL 3.6)."""
import os, struct, sys
from PIL import Image, ImageOps
from osgeo import gdal

out = sys.argv[1]
TURN = {2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM, 5: Image.TRANSPOSE,
        6: Image.ROTATE_270, 7: Image.TRANSVERSE, 8: Image.ROTATE_90}


def turned(im, o):
    return im.transpose(TURN[o]) if o in TURN else im


def write_raw(name, im):
    with open(os.path.join(out, name + '.raw'), 'wb') as f:
        f.write(im.convert('RGB').tobytes())


def gdal_picture(name):
    ds = gdal.Open(os.path.join(out, name))
    bands = [ds.GetRasterBand(b + 1).ReadAsArray() for b in range(ds.RasterCount)]
    w, h = ds.RasterXSize, ds.RasterYSize
    if len(bands) == 1:
        im = Image.frombytes('L', (w, h), bands[0].astype('uint8').tobytes())
        # 1-bit samples come as 0 and 1
        return im.point(lambda v: 255 if v else 0) if bands[0].max() <= 1 else im
    return Image.merge('RGB', [Image.frombytes('L', (w, h), b.astype('uint8').tobytes()) for b in bands[:3]])


def exif(o, big_endian=False):
    e = '>' if big_endian else '<'
    return b'Exif\x00\x00' + (b'MM' if big_endian else b'II') + struct.pack(e + 'HIH', 42, 8, 1) + \
        struct.pack(e + 'HHIHH', 274, 3, 1, o, 0) + struct.pack(e + 'I', 0)


rgb = Image.new('RGB', (7, 5))
rgb.putdata([((x * 40) % 256, y * 60, (x * 17 + y * 90) % 256) for y in range(5) for x in range(7)])
bit = Image.new('1', (11, 5))
bit.putdata([255 if (x * x + 3 * y) % 5 < 2 else 0 for y in range(5) for x in range(11)])
colour = Image.new('RGB', (16, 8))
colour.putdata([(x * 16, y * 32, 255 - x * 8) for y in range(8) for x in range(16)])
grey = colour.convert('L')

for o in range(1, 9):
    name = 'tif_orient%d.tif' % o
    rgb.save(os.path.join(out, name), tiffinfo={274: o})
    write_raw(name, turned(gdal_picture(name), o))
for o in (6, 7):
    name = 'tif_bit_orient%d.tif' % o
    bit.save(os.path.join(out, name), tiffinfo={274: o})
    write_raw(name, turned(gdal_picture(name), o))
for o in range(1, 9):
    name = 'jpeg_orient%d.jpg' % o
    colour.save(os.path.join(out, name), quality=95, exif=exif(o, big_endian=o == 5))
for o in (3, 8):
    name = 'jpeg_grey_orient%d.jpg' % o
    grey.save(os.path.join(out, name), quality=95, exif=exif(o))
for name in os.listdir(out):
    if name.endswith('.jpg'):
        write_raw(name, ImageOps.exif_transpose(Image.open(os.path.join(out, name))))
