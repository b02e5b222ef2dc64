#include "image/image_readers.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>


namespace {

constexpr const char* kCmykNotRead = "CMYK(印刷用の色)の画像には対応していません。";
constexpr const char* kSamplesNotRead = "画素値が符号なし整数でない画像(浮動小数点など)には対応していません。";
constexpr const char* kBitsNotRead = "この画素のビット数には対応していません(1, 2, 4, 8, 16 ビットのみ)。";
constexpr const char* kColoursNotRead = "この色の表し方の画像には対応していません。";
constexpr const char* kBmpBitsNotRead = "このBMPの画素のビット数には対応していません(1, 4, 8, 16, 24, 32 ビットのみ)。";
constexpr const char* kCompressedBmpNotRead = "圧縮されたBMPには対応していません。";
constexpr const char* kBmpMasksNotRead = "このBMPの色のマスクには対応していません。";

uint32_t Bgr(uint8_t r, uint8_t g, uint8_t b) { return b | (g << 8) | (uint32_t{r} << 16); }

// A 1-bit image keeps a clear bit dark and a set bit light; a file whose palette says the
// other way has its bits complemented.
bool FirstEntryBrighter(const uint32_t* palette) {
    auto brightness = [&](int i) {
        return 0.6 * ((palette[i] >> 8) & 0xFF) + 0.3 * (((palette[i] >> 16) & 0xFF) + (palette[i] & 0xFF));
    };
    return brightness(0) > brightness(1);
}

// A zero-filled block for `height` rows of `stride` bytes and `spare` bytes more; empty
// when the size is beyond what a reader accepts or the memory is not there.
bool AllocRows(DecodedImage& out, int32_t stride, int32_t height, uint64_t spare) {
    const uint64_t bytes = uint64_t(uint32_t(stride)) * uint64_t(uint32_t(height)) + spare;
    if (stride <= 0 || height <= 0 || bytes > kMaxImageBytes) return false;
    out.handle = AllocImageBlock(size_t(bytes));
    out.stride = stride;
    return !out.handle.Empty();
}

bool SizeAcceptable(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           uint64_t(width) * uint64_t(height) * 4 <= kMaxImageBytes;
}

bool Fail(DecodedImage& out) {
    FreeImageBlock(out.handle);
    return false;
}

// A sample of opacity `a` (0 clear, 255 opaque) laid over white, rounded.
uint8_t OverWhite(int v, int a) { return uint8_t((v * a + 255 * (255 - a) + 127) / 255); }

int32_t MonoStride(int32_t width) { return ((width + 7) / 8 + 3) & ~3; }
int32_t IndexedStride(int32_t width) { return (width + 3) & ~3; }

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// Orientation of the stored rows as TIFF and Exif record it: 1 the first row at the top
// and the first column at the left, 2 to 8 the picture mirrored or turned (5 to 8 with
// rows and columns swapped). Scanners and cameras store what they saw and leave the turn
// to the viewer: the block is made the picture as a viewer shows it. `spareRows` rows of
// room follow the last row, as the reader gives them.
bool OrientAsShown(DecodedImage& out, uint32_t orientation, uint64_t spareRows) {
    if (orientation < 2 || orientation > 8) return true;
    const int32_t w = out.width, h = out.height;
    const bool swapped = orientation >= 5;
    const int32_t shownWidth = swapped ? h : w, shownHeight = swapped ? w : h;
    const int32_t stride = out.isMono ? MonoStride(shownWidth) : out.isIndexed8 ? IndexedStride(shownWidth) : 4 * shownWidth;
    DecodedImage shown;
    if (!AllocRows(shown, stride, shownHeight, spareRows * uint64_t(stride))) return Fail(out);
    const uint8_t* from = out.handle.Lock();
    uint8_t* to = shown.handle.Lock();
    // Shown column and row of stored pixel (x, y), rows counted from the top:
    // dx = cx + xx x + xy y, dy = cy + yx x + yy y.
    int64_t xx = 1, xy = 0, yx = 0, yy = 1, cx = 0, cy = 0;
    switch (orientation) {
        case 2: xx = -1; cx = w - 1; break;
        case 3: xx = -1; cx = w - 1; yy = -1; cy = h - 1; break;
        case 4: yy = -1; cy = h - 1; break;
        case 5: xx = 0; xy = 1; yx = 1; yy = 0; break;
        case 6: xx = 0; xy = -1; cx = h - 1; yx = 1; yy = 0; break;
        case 7: xx = 0; xy = -1; cx = h - 1; yx = -1; yy = 0; cy = w - 1; break;
        case 8: xx = 0; xy = 1; yx = -1; yy = 0; cy = w - 1; break;
    }
    // In squares of stored pixels, so that a quarter turn reads and writes few rows at a time.
    constexpr int32_t kSquare = 64;
    for (int32_t y0 = 0; y0 < h; y0 += kSquare)
        for (int32_t x0 = 0; x0 < w; x0 += kSquare)
            for (int32_t y = y0; y < std::min(h, y0 + kSquare); ++y) {
                const uint8_t* src = from + size_t(h - 1 - y) * size_t(out.stride);
                const int32_t xEnd = std::min(w, x0 + kSquare);
                if (out.isMono) {
                    for (int32_t x = x0; x < xEnd; ++x) {
                        const int64_t dx = cx + xx * x + xy * y, dy = cy + yx * x + yy * y;
                        uint8_t* dst = to + size_t(shownHeight - 1 - dy) * size_t(stride);
                        if ((src[x / 8] >> (7 - x % 8)) & 1) dst[dx / 8] |= uint8_t(0x80 >> (dx % 8));
                    }
                    continue;
                }
                // Whole bytes: one step in x is a fixed step in the shown block.
                const int64_t bytes = out.isIndexed8 ? 1 : 4;
                const int64_t dx0 = cx + xx * x0 + xy * y, dy0 = cy + yx * x0 + yy * y;
                uint8_t* dst = to + (int64_t(shownHeight) - 1 - dy0) * stride + bytes * dx0;
                const int64_t step = bytes * xx - yx * stride;
                if (bytes == 1) {
                    for (int32_t x = x0; x < xEnd; ++x, dst += step) *dst = src[x];
                } else {
                    for (int32_t x = x0; x < xEnd; ++x, dst += step) std::memcpy(dst, src + 4 * size_t(x), 4);
                }
            }
    FreeImageBlock(out.handle);
    out.handle = shown.handle;
    out.stride = stride;
    out.width = shownWidth;
    out.height = shownHeight;
    return true;
}

// The orientation (tag 274) of the first directory of an Exif block, a TIFF header and
// its directories; 1 when it has none or the block is damaged.
uint32_t ExifOrientation(const uint8_t* data, size_t size) {
    if (size < 8) return 1;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M')) return 1;
    auto u16 = [&](size_t at) { return little ? uint32_t(data[at] | data[at + 1] << 8) : uint32_t(data[at] << 8 | data[at + 1]); };
    auto u32 = [&](size_t at) {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    if (u16(2) != 42) return 1;
    const uint64_t directory = u32(4);
    if (directory + 2 > size) return 1;
    const uint32_t entries = u16(size_t(directory));
    for (uint32_t i = 0; i < entries; ++i) {
        const uint64_t at = directory + 2 + 12 * uint64_t(i);
        if (at + 12 > size) break;
        if (u16(size_t(at)) == 274 && u16(size_t(at) + 2) == 3 && u32(size_t(at) + 4) >= 1) return u16(size_t(at) + 8);
    }
    return 1;
}

}  // namespace

// ---- BMP -------------------------------------------------------------------------------

bool DecodeBmpImage(std::FILE* file, bool keepIndexed, DecodedImage& out) {
    out = DecodedImage{};
    uint8_t header[54];
    if (std::fseek(file, 0, SEEK_END) != 0) return false;
    const long fileSize = std::ftell(file);
    if (fileSize < 54 || std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, 54, file) != 54) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    const uint32_t pixelOffset = U32(header + 10);
    const uint32_t infoSize = U32(header + 14);
    const int32_t width = int32_t(U32(header + 18));
    const int32_t rawHeight = int32_t(U32(header + 22));
    const uint16_t bits = U16(header + 28);
    const uint32_t compression = U32(header + 30);
    const uint32_t colorsUsed = U32(header + 46);
    if (infoSize < 40 || rawHeight == INT32_MIN) return false;
    constexpr uint32_t kBitfields = 3;
    if (compression != 0 && !(compression == kBitfields && (bits == 16 || bits == 32))) {
        out.unsupported = kCompressedBmpNotRead;
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        out.unsupported = kBmpBitsNotRead;
        return false;
    }
    // Pixels packed under colour masks: red, green and blue, right after the 40 bytes of
    // the information header (within the longer headers, after it in the short one). 16-bit
    // pixels without masks hold 5 bits a colour.
    struct Mask {
        uint32_t shift = 0, top = 0;  // the colour is (pixel >> shift) & top
    } masks[3];
    const bool masked = bits == 16 || compression == kBitfields;
    if (masked) {
        uint32_t raw[3] = {0x7C00, 0x03E0, 0x001F};
        if (compression == kBitfields) {
            uint8_t bytes[12];
            if (pixelOffset < 14 + 40 + 12 || std::fseek(file, 14 + 40, SEEK_SET) != 0 ||
                std::fread(bytes, 1, 12, file) != 12)
                return false;
            for (int k = 0; k < 3; ++k) raw[k] = U32(bytes + 4 * k);
        }
        for (int k = 0; k < 3; ++k) {
            if (raw[k] == 0) continue;
            const uint32_t shift = uint32_t(std::countr_zero(raw[k])), top = raw[k] >> shift;
            if ((top & (top + 1)) != 0 || (bits == 16 && raw[k] > 0xFFFF)) {
                out.unsupported = kBmpMasksNotRead;
                return false;
            }
            masks[k] = {shift, top};
        }
    }
    // A negative height stores the rows top-down.
    const bool topDown = rawHeight < 0;
    const int32_t height = topDown ? -rawHeight : rawHeight;
    if (!SizeAcceptable(width, height)) return false;

    const int64_t fileRow = ((int64_t(width) * bits + 7) / 8 + 3) & ~int64_t{3};
    if (pixelOffset < 14 + infoSize || int64_t(pixelOffset) + fileRow * height > fileSize) return false;

    int32_t stride;
    if (bits == 1) {
        stride = MonoStride(width);
        out.isMono = 1;
    } else if (bits == 16 || bits == 24 || bits == 32 || !keepIndexed) {
        stride = 4 * width;
    } else {
        stride = IndexedStride(width);
        out.isIndexed8 = 1;
    }
    uint32_t palette[256] = {};
    bool invert = false;
    if (bits == 1) {
        // A palette that does not fit before the pixels leaves the bits as stored.
        uint8_t raw[8];
        if (colorsUsed != 1 && 14 + uint64_t(infoSize) + 8 <= pixelOffset &&
            std::fseek(file, long(14 + infoSize), SEEK_SET) == 0 && std::fread(raw, 1, 8, file) == 8) {
            for (int i = 0; i < 2; ++i) palette[i] = Bgr(raw[4 * i + 2], raw[4 * i + 1], raw[4 * i]);
            invert = FirstEntryBrighter(palette);
        }
    } else if (bits == 4 || bits == 8) {
        const uint32_t full = 1u << bits;
        const uint32_t count = (colorsUsed > 0 && colorsUsed < full) ? colorsUsed : full;
        const uint64_t paletteEnd = 14 + uint64_t(infoSize) + 4 * uint64_t(count);
        if (paletteEnd > pixelOffset) return false;
        std::vector<uint8_t> raw(4 * count);
        if (std::fseek(file, long(14 + infoSize), SEEK_SET) != 0 || std::fread(raw.data(), 1, raw.size(), file) != raw.size())
            return false;
        for (uint32_t i = 0; i < count; ++i) palette[i] = Bgr(raw[4 * i + 2], raw[4 * i + 1], raw[4 * i]);
        std::memcpy(out.palette, palette, sizeof palette);
        out.paletteCount = int32_t(count);
    }
    out.width = width;
    out.height = height;
    if (!AllocRows(out, stride, height, 8192)) return Fail(out);
    uint8_t* block = out.handle.Lock();
    std::vector<uint8_t> row(static_cast<size_t>(fileRow));
    if (std::fseek(file, long(pixelOffset), SEEK_SET) != 0) return Fail(out);
    for (int32_t i = 0; i < height; ++i) {
        if (std::fread(row.data(), 1, row.size(), file) != row.size()) return Fail(out);
        uint8_t* dst = block + size_t(topDown ? height - 1 - i : i) * size_t(stride);
        switch (bits) {
            case 1:
                std::memcpy(dst, row.data(), size_t(width + 7) / 8);
                if (invert)
                    for (size_t k = 0; k < size_t(width + 7) / 8; ++k) dst[k] = uint8_t(~dst[k]);
                break;
            case 24:
                for (int32_t x = 0; x < width; ++x) {
                    std::memcpy(dst + 4 * x, row.data() + 3 * x, 3);
                    dst[4 * x + 3] = 0;
                }
                break;
            case 16:
            case 32:
                if (!masked) {  // blue, green, red and a byte that holds nothing
                    for (int32_t x = 0; x < width; ++x) {
                        std::memcpy(dst + 4 * x, row.data() + 4 * x, 3);
                        dst[4 * x + 3] = 0;
                    }
                    break;
                }
                for (int32_t x = 0; x < width; ++x) {
                    const uint32_t pixel = bits == 16 ? U16(row.data() + 2 * x) : U32(row.data() + 4 * x);
                    for (int k = 0; k < 3; ++k) {
                        const Mask& m = masks[k];
                        const uint64_t v = (pixel >> m.shift) & m.top;
                        dst[4 * x + 2 - k] = m.top == 0 ? 0 : uint8_t((v * 255 + m.top / 2) / m.top);
                    }
                    dst[4 * x + 3] = 0;
                }
                break;
            default:
                for (int32_t x = 0; x < width; ++x) {
                    const uint8_t index = bits == 8 ? row[x] : (x & 1 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
                    if (keepIndexed)
                        dst[x] = index;
                    else
                        std::memcpy(dst + 4 * x, &palette[index], 4);
                }
                break;
        }
    }
    return true;
}

// ---- TIFF ------------------------------------------------------------------------------

namespace {

// libtiff's own handlers print to the terminal; a damaged file is reported by the caller.
void QuietTiffHandler(const char*, const char*, va_list) {}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};

// Sample `index` of a row of packed samples, most significant bit first; 16-bit samples
// are in the machine's order as libtiff delivers them.
inline uint32_t SampleAt(const uint8_t* row, uint64_t index, int bits) {
    switch (bits) {
        case 8: return row[index];
        case 16: {
            uint16_t v;
            std::memcpy(&v, row + 2 * index, 2);
            return v;
        }
        default: {
            const uint64_t bit = index * bits;
            const uint32_t byte = row[bit / 8];
            const int shift = 8 - bits - int(bit % 8);
            return (byte >> shift) & ((1u << bits) - 1);
        }
    }
}

// Hands out the image's rows top to bottom, one buffer per plane, whatever the file's
// layout: strips row by row, separate planes strip by strip, tiles one tile row at a time.
class TiffRows {
public:
    TiffRows(TIFF* tif, uint32_t width, uint32_t height, uint16_t planes, uint16_t samples, uint16_t bits)
        : m_tif(tif), m_width(width), m_height(height), m_planes(planes == PLANARCONFIG_SEPARATE ? samples : 1),
          m_pixelBits(uint32_t(bits) * (planes == PLANARCONFIG_SEPARATE ? 1 : samples)) {}

    bool Init() {
        m_tiled = TIFFIsTiled(m_tif);
        m_rowBytes = TIFFScanlineSize64(m_tif);
        if (m_rowBytes == 0) return false;
        if (m_tiled) {
            uint32_t tw = 0, tl = 0;
            if (!TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &tw) || !TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &tl) || tw == 0 ||
                tl == 0)
                return false;
            // Tiles are copied into the rows bytewise: one that starts inside a byte (a
            // width off the standard multiple of 16) is not taken.
            if (uint64_t(tw) * m_pixelBits % 8 != 0) return false;
            m_tileWidth = tw;
            m_bandRows = tl;
            m_tileBytes = TIFFTileSize64(m_tif);
            if (m_tileBytes == 0 || m_tileBytes > kMaxImageBytes) return false;
            m_tile.resize(size_t(m_tileBytes));
        } else if (m_planes > 1 || PackBits()) {
            // PackBits read a row at a time cuts a run that goes on into the next row, and
            // the run's remaining bytes are then read as codes: whole strips decode as written.
            uint32_t rps = 0;
            if (!TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rps) || rps == 0) return false;
            m_bandRows = rps > m_height ? m_height : rps;
        } else {
            m_bandRows = 1;
        }
        const uint64_t bandBytes = uint64_t(m_bandRows) * m_rowBytes * m_planes;
        if (bandBytes > kMaxImageBytes) return false;
        m_band.resize(size_t(bandBytes));
        return true;
    }

    // The buffer of plane `plane` for row `row`; rows come in order. Null when the file
    // cannot give that row.
    bool Row(uint32_t row, const uint8_t* planes[]) {
        // Contiguous samples row by row; separate planes take every plane's strip.
        if (m_bandRows == 1 && !m_tiled && m_planes == 1) {
            if (TIFFReadScanline(m_tif, m_band.data(), row, 0) < 0) return false;
            planes[0] = m_band.data();
            return true;
        }
        const uint32_t bandStart = row - row % m_bandRows;
        if (!m_loaded || bandStart != m_bandStart) {
            if (!LoadBand(bandStart)) return false;
        }
        for (uint32_t p = 0; p < m_planes; ++p)
            planes[p] = m_band.data() + (uint64_t(p) * m_bandRows + (row - bandStart)) * m_rowBytes;
        return true;
    }

private:
    bool PackBits() const {
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(m_tif, TIFFTAG_COMPRESSION, &compression);
        return compression == COMPRESSION_PACKBITS;
    }

    bool LoadBand(uint32_t start) {
        m_loaded = false;
        m_bandStart = start;
        const uint32_t rows = std::min(m_bandRows, m_height - start);
        for (uint32_t p = 0; p < m_planes; ++p) {
            uint8_t* base = m_band.data() + uint64_t(p) * m_bandRows * m_rowBytes;
            if (!m_tiled) {
                const tstrip_t strip = TIFFComputeStrip(m_tif, start, uint16_t(p));
                const tmsize_t want = tmsize_t(uint64_t(rows) * m_rowBytes);
                if (TIFFReadEncodedStrip(m_tif, strip, base, want) < want) return false;
                continue;
            }
            const uint64_t tileRow = TIFFTileRowSize64(m_tif);
            for (uint32_t x = 0; x < m_width; x += m_tileWidth) {
                if (TIFFReadTile(m_tif, m_tile.data(), x, start, 0, uint16_t(p)) < 0) return false;
                // Bytes of the tile's columns within an image row (tiles start on whole
                // bytes, see Init).
                const uint64_t offset = tileRow * (x / m_tileWidth);
                const uint64_t span = std::min<uint64_t>(tileRow, m_rowBytes - offset);
                for (uint32_t r = 0; r < rows; ++r)
                    std::memcpy(base + uint64_t(r) * m_rowBytes + offset, m_tile.data() + uint64_t(r) * tileRow, size_t(span));
            }
        }
        m_loaded = true;
        return true;
    }

    TIFF* m_tif;
    uint32_t m_width, m_height, m_planes;
    uint32_t m_pixelBits;  // of one plane
    bool m_tiled = false;
    bool m_loaded = false;
    uint64_t m_rowBytes = 0;
    uint32_t m_bandRows = 1;
    uint32_t m_bandStart = 0;
    uint32_t m_tileWidth = 0;
    uint64_t m_tileBytes = 0;
    std::vector<uint8_t> m_band;
    std::vector<uint8_t> m_tile;
};

// The most bytes that `coded` bytes of a strip or tile can decode to, rows of `rowBytes`.
// Deflate gives at most 258 bytes for two bits, PackBits 128 bytes for two, a 9-bit or
// wider LZW code at most a 4096-byte string, a JPEG strip 512 pixels a byte (one bit for
// each 8 x 8 block) of at most 8 bytes; the fax codes spend a bit on a row at the least.
// Other codings (arithmetic, LZMA, Zstandard) are held to 65536 times.
unsigned __int128 MostDecodedBytes(uint16_t compression, uint64_t coded, uint64_t rowBytes) {
    const unsigned __int128 n = coded;
    switch (compression) {
        case COMPRESSION_NONE: return n;
        case COMPRESSION_PACKBITS: return 64 * n + 128;
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE: return 1032 * n + 1032;
        case COMPRESSION_LZW: return (n * 8 / 9 + 1) * 4096;
        case COMPRESSION_JPEG:
        case COMPRESSION_OJPEG: return 512 * 8 * n + 4096;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTRLEW:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4: return (8 * n + 1) * rowBytes;
        default: return 65536 * n + 65536;
    }
}

// Every strip or tile lies inside the file and holds bytes enough to decode to its size,
// for its compression: checked before any buffer or block is sized by what the header
// claims, so that these grow with the file and not with the header. Strips or tiles may
// point at the same bytes: each byte is counted once, so those that share bytes together
// decode no more than their shared span can give.
bool StrilesCanHoldImage(TIFF* tif, uint64_t fileBytes, uint32_t height) {
    const bool tiled = TIFFIsTiled(tif);
    // Both counts take separate planes in.
    const uint32_t count = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    if (count == 0) return false;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    uint32_t rowsPerStrip = 0;
    if (!tiled && (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || rowsPerStrip == 0)) return false;
    const uint32_t stripsPerPlane = tiled ? 0 : uint32_t((uint64_t(height) + rowsPerStrip - 1) / rowsPerStrip);
    const uint64_t rowBytes = tiled ? TIFFTileRowSize64(tif) : TIFFScanlineSize64(tif);
    const uint64_t tileBytes = tiled ? TIFFTileSize64(tif) : 0;
    if (rowBytes == 0 || (tiled && tileBytes == 0)) return false;
    struct Strile {
        uint64_t offset, end, decoded;
    };
    std::vector<Strile> striles;
    striles.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        int err = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &err);
        if (err) return false;
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tif, i, &err);
        // A strip of no bytes is no strip libtiff reads.
        if (err || bytes == 0 || offset > fileBytes || bytes > fileBytes - offset) return false;
        uint64_t decoded = tileBytes;
        if (!tiled) {
            const uint64_t first = uint64_t(i % stripsPerPlane) * rowsPerStrip;
            if (first >= height) return false;
            decoded = TIFFVStripSize64(tif, uint32_t(std::min<uint64_t>(rowsPerStrip, height - first)));
        }
        if (decoded == 0 || decoded > kMaxImageBytes) return false;
        striles.push_back({offset, offset + bytes, decoded});
    }
    // Runs of striles whose bytes overlap, in file order: each run's distinct bytes bound
    // what all of its striles decode.
    std::sort(striles.begin(), striles.end(), [](const Strile& a, const Strile& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < striles.size();) {
        const uint64_t start = striles[i].offset;
        uint64_t end = striles[i].end;
        unsigned __int128 decoded = 0;
        for (; i < striles.size() && striles[i].offset < end; ++i) {
            end = std::max(end, striles[i].end);
            decoded += striles[i].decoded;
        }
        if (decoded > MostDecodedBytes(compression, end - start, rowBytes)) return false;
    }
    return true;
}

}  // namespace

bool DecodeTiffImage(const std::string& path, DecodedImage& out) {
    out = DecodedImage{};
    TIFFSetErrorHandler(QuietTiffHandler);
    TIFFSetWarningHandler(QuietTiffHandler);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) return false;
    TIFF* t = tif.get();
    uint16_t photometric = 0, bits = 1, samples = 1, planar = 1;
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) return false;
    if (!SizeAcceptable(width, height)) return false;
    if (samples < 1 || samples > 16) return false;
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat != SAMPLEFORMAT_UINT) {
        out.unsupported = kSamplesNotRead;
        return false;
    }
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) {
        out.unsupported = kBitsNotRead;
        return false;
    }

    bool invert = false;
    std::vector<uint32_t> palette(256);
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
    // JPEG-compressed colour is mostly stored as YCbCr: libjpeg gives it back as RGB.
    if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG && bits == 8 && samples == 3 &&
        TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
        photometric = PHOTOMETRIC_RGB;
    switch (photometric) {
        case PHOTOMETRIC_MINISWHITE: invert = true; break;
        case PHOTOMETRIC_MINISBLACK: break;
        case PHOTOMETRIC_RGB:
            if (samples != 1 && samples < 3) return false;
            break;
        case PHOTOMETRIC_PALETTE: {
            // Indexes of 16 bits take a map of 65536 colours: drawn in colour like the others.
            if (samples != 1) return false;
            uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (!TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b)) return false;
            const int entries = 1 << bits;
            palette.resize(std::max<size_t>(palette.size(), size_t(entries)));
            // Some writers store 8-bit values: taken by their high bytes the whole picture
            // would be black. A map with no value above 255 is read as such.
            int shift = 0;
            for (int i = 0; i < entries; ++i)
                if (r[i] > 255 || g[i] > 255 || b[i] > 255) shift = 8;
            for (int i = 0; i < entries; ++i)
                palette[i] = Bgr(uint8_t(r[i] >> shift), uint8_t(g[i] >> shift), uint8_t(b[i] >> shift));
            invert = FirstEntryBrighter(palette.data());
            break;
        }
        case PHOTOMETRIC_SEPARATED: {
            // Scans of printed maps come in ink: cyan, magenta, yellow and black in bytes
            // are taken to colours as libtiff does; other ink sets and depths are not.
            uint16_t inkSet = INKSET_CMYK;
            TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkSet);
            if (inkSet != INKSET_CMYK || bits != 8 || samples < 4) {
                out.unsupported = kCmykNotRead;
                return false;
            }
            break;
        }
        default: out.unsupported = kColoursNotRead; return false;
    }

    std::error_code ec;
    const uintmax_t fileBytes = std::filesystem::file_size(path, ec);
    if (ec || !StrilesCanHoldImage(t, fileBytes, height)) return false;

    // The sample after the colour ones that says how opaque the pixel is, if any: the
    // picture is laid over white. Premultiplied colour has the white added.
    const uint16_t colourSamples = photometric == PHOTOMETRIC_RGB && samples >= 3 ? 3 : 1;
    int alphaSample = -1;
    bool premultiplied = false;
    uint16_t extraCount = 0;
    uint16_t* extras = nullptr;
    // Ink is drawn as printed, whatever sample follows it.
    if (photometric != PHOTOMETRIC_PALETTE && photometric != PHOTOMETRIC_SEPARATED && TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extras) && extras)
        for (uint16_t k = 0; k < extraCount && alphaSample < 0; ++k)
            if ((extras[k] == EXTRASAMPLE_ASSOCALPHA || extras[k] == EXTRASAMPLE_UNASSALPHA) &&
                samples - extraCount + k >= colourSamples && samples - extraCount + k < samples) {
                alphaSample = samples - extraCount + k;
                premultiplied = extras[k] == EXTRASAMPLE_ASSOCALPHA;
            }

    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
    out.width = int32_t(width);
    out.height = int32_t(height);
    TiffRows rows(t, width, height, planar, samples, bits);
    if (!rows.Init()) return false;
    const uint8_t* planes[16] = {};
    const bool separate = planar == PLANARCONFIG_SEPARATE && samples > 1;

    if (bits == 1 && samples == 1) {
        out.isMono = 1;
        const int32_t stride = MonoStride(out.width);
        if (!AllocRows(out, stride, out.height, 2 * uint64_t(stride))) return Fail(out);
        uint8_t* block = out.handle.Lock();
        const size_t bytes = (width + 7) / 8;
        for (uint32_t i = 0; i < height; ++i) {
            if (!rows.Row(i, planes)) return Fail(out);
            uint8_t* dst = block + size_t(height - 1 - i) * size_t(stride);
            std::memcpy(dst, planes[0], bytes);
            if (invert)
                for (size_t k = 0; k < bytes; ++k) dst[k] = uint8_t(~dst[k]);
        }
        return OrientAsShown(out, orientation, 2);
    }

    if (!AllocRows(out, 4 * out.width, out.height, 2 * 4 * uint64_t(width))) return Fail(out);
    uint8_t* block = out.handle.Lock();
    const uint32_t maxValue = (1u << bits) - 1;
    auto scale = [&](uint32_t v) -> uint8_t {
        switch (bits) {
            case 1: return v ? 255 : 0;
            // The largest sample is full intensity.
            case 2: return uint8_t(v * 85);
            case 4: return uint8_t(v * 17);
            case 16: return uint8_t(v >> 8);
            default: return uint8_t(v);
        }
    };
    for (uint32_t i = 0; i < height; ++i) {
        if (!rows.Row(i, planes)) return Fail(out);
        uint32_t* dst = reinterpret_cast<uint32_t*>(block + size_t(height - 1 - i) * size_t(4 * width));
        // The common layouts, byte samples side by side, without the general sampler.
        if (bits == 8 && !separate && photometric == PHOTOMETRIC_RGB && samples >= 3 && alphaSample < 0) {
            const uint8_t* src = planes[0];
            for (uint32_t x = 0; x < width; ++x, src += samples) dst[x] = Bgr(src[0], src[1], src[2]);
            continue;
        }
        if (bits == 8 && !separate && photometric == PHOTOMETRIC_MINISBLACK && alphaSample < 0) {
            const uint8_t* src = planes[0];
            for (uint32_t x = 0; x < width; ++x, src += samples) dst[x] = Bgr(src[0], src[0], src[0]);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            auto sample = [&](uint32_t s) {
                return separate ? SampleAt(planes[s], x, bits) : SampleAt(planes[0], uint64_t(x) * samples + s, bits);
            };
            uint32_t pixel;
            if (photometric == PHOTOMETRIC_PALETTE) {
                pixel = palette[sample(0)];
            } else if (photometric == PHOTOMETRIC_SEPARATED) {
                const uint32_t white = 255 - sample(3);
                auto ink = [&](uint32_t s) { return uint8_t(white * (255 - sample(s)) / 255); };
                pixel = Bgr(ink(0), ink(1), ink(2));
            } else if (photometric == PHOTOMETRIC_RGB) {
                if (samples >= 3)
                    pixel = Bgr(scale(sample(0)), scale(sample(1)), scale(sample(2)));
                else
                    pixel = Bgr(scale(sample(0)), scale(sample(0)), scale(sample(0)));
            } else {
                const uint32_t v = sample(0);
                const uint8_t grey = uint8_t(uint64_t(invert ? maxValue - v : v) * 255 / maxValue);
                pixel = Bgr(grey, grey, grey);
            }
            if (alphaSample >= 0) {
                const int a = int(uint64_t(sample(uint32_t(alphaSample))) * 255 / maxValue);
                auto over = [&](int shift) {
                    const int v = int(pixel >> shift) & 0xFF;
                    return premultiplied ? uint8_t(std::min(255, v + 255 - a)) : OverWhite(v, a);
                };
                pixel = Bgr(over(16), over(8), over(0));
            }
            dst[x] = pixel;
        }
    }
    return OrientAsShown(out, orientation, 2);
}

// ---- PNG -------------------------------------------------------------------------------

namespace {

struct PngFailure {
    std::jmp_buf jump;
};

void PngError(png_structp png, png_const_charp) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::longjmp(failure->jump, 1);
}
void PngWarning(png_structp, png_const_charp) {}

// The bytes of the file's IDAT chunks, as far as the file holds them: the only bytes that
// code pixels. Ancillary chunks can be padded at will.
uint64_t PngImageDataBytes(std::FILE* file, uint64_t fileBytes) {
    uint64_t at = 8, data = 0;
    uint8_t header[8];
    while (at + 8 <= fileBytes && std::fseek(file, long(at), SEEK_SET) == 0 && std::fread(header, 1, 8, file) == 8) {
        const uint64_t length = uint64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
        const uint64_t held = std::min(length, fileBytes - at - 8);
        if (std::memcmp(header + 4, "IDAT", 4) == 0) data += held;
        if (std::memcmp(header + 4, "IEND", 4) == 0) break;
        at += 8 + length + 4;
    }
    return data;
}

// What follows the image data. Every row is decoded by then and its data's checksums held:
// text chunks and the IEND add nothing to the picture, so a file damaged or cut short there
// still shows it, as other readers show it.
void ReadPngEnd(png_structp png, PngFailure& failure) {
    std::jmp_buf caller;
    std::memcpy(caller, failure.jump, sizeof caller);
    if (setjmp(failure.jump) == 0) png_read_end(png, nullptr);
    std::memcpy(failure.jump, caller, sizeof caller);
}

// The part of the PNG read that may jump back on an error: no objects with destructors.
bool ReadPng(std::FILE* file, uint64_t imageDataBytes, DecodedImage& out, png_structp png, png_infop info,
             PngFailure& failure, png_bytep* volatile& rowPointers) {
    if (setjmp(failure.jump)) return false;
    png_init_io(png, file);
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!SizeAcceptable(width, height)) return false;
    const int depth = bitDepth * png_get_channels(png, info);
    // The image data is deflated, which expands at most some 1032 times: a size beyond what
    // the file's bytes can hold is refused before its block is made.
    const uint64_t packed = (uint64_t(width) * uint64_t(depth) + 7) / 8 * height;
    if (packed > 1032 * imageDataBytes + 1032) return false;
    const bool hasPalette = colorType == PNG_COLOR_TYPE_PALETTE;
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool hasTrns = png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) & PNG_INFO_tRNS;
    // What the picture holds beyond 8-bit samples is brought to them: 16 bits rounded to 8,
    // 2 and 4 bits one index or level a byte, and transparency laid over white (palette
    // entries in the palette, the rest pixel by pixel as red, green, blue and alpha).
    if (bitDepth == 16) png_set_scale_16(png);
    if (bitDepth == 2 || bitDepth == 4) png_set_packing(png);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || (hasTrns && !hasPalette);
    if (hasTrns && !hasPalette) png_set_tRNS_to_alpha(png);
    if (alpha && !(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    const bool colour = alpha || colorType == PNG_COLOR_TYPE_RGB;
    const bool mono = !colour && bitDepth == 1;
    const int32_t stride = colour ? 4 * int32_t(width) : mono ? MonoStride(int32_t(width)) : IndexedStride(int32_t(width));
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) > size_t(stride) || png_get_bit_depth(png, info) != (mono ? 1 : 8) ||
        png_get_channels(png, info) != (alpha ? 4 : colour ? 3 : 1))
        return false;
    // Prepared palette: black and white for 1 bit, a grey ramp otherwise (a grey image of 2
    // or 4 bits brings none: its levels spread over the ramp), then the file's entries.
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = Bgr(uint8_t(i), uint8_t(i), uint8_t(i));
    if (mono) palette[1] = Bgr(255, 255, 255);
    const int levels = 1 << std::min(bitDepth, 8);
    if ((bitDepth == 2 || bitDepth == 4) && !hasPalette)
        for (int i = 0; i < levels; ++i) {
            const auto v = uint8_t(255 * i / (levels - 1));
            palette[i] = Bgr(v, v, v);
        }
    int paletteEntries = 0;
    png_colorp plte = nullptr;
    if (png_get_PLTE(png, info, &plte, &paletteEntries) & PNG_INFO_PLTE) {
        for (int i = 0; i < paletteEntries && i < 256; ++i) {
            const int a = hasTrns && hasPalette && transAlpha && i < transCount ? transAlpha[i] : 255;
            palette[i] = Bgr(OverWhite(plte[i].red, a), OverWhite(plte[i].green, a), OverWhite(plte[i].blue, a));
        }
    }
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.isMono = mono;
    out.isIndexed8 = !colour;
    if (!AllocRows(out, stride, out.height, uint64_t(stride))) return false;
    uint8_t* block = out.handle.Lock();
    rowPointers = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!rowPointers) return false;
    for (png_uint_32 i = 0; i < height; ++i) rowPointers[i] = block + size_t(height - 1 - i) * size_t(stride);
    png_read_image(png, rowPointers);
    ReadPngEnd(png, failure);
    const bool invert = mono && FirstEntryBrighter(palette);
    if (invert) std::swap(palette[0], palette[1]);
    for (png_uint_32 i = 0; i < height; ++i) {
        uint8_t* row = rowPointers[i];
        if (invert) {
            for (size_t k = 0; k < (size_t(width) + 7) / 8; ++k) row[k] = uint8_t(~row[k]);
        } else if (alpha) {
            for (int32_t x = 0; x < int32_t(width); ++x) {
                uint8_t* p = row + 4 * x;
                const uint8_t r = OverWhite(p[0], p[3]), g = OverWhite(p[1], p[3]), b = OverWhite(p[2], p[3]);
                p[0] = b;
                p[1] = g;
                p[2] = r;
                p[3] = 0;
            }
        } else if (colour) {
            for (int32_t x = int32_t(width) - 1; x >= 0; --x) {
                const uint8_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
                row[4 * x] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = 0;
            }
        }
    }
    std::memcpy(out.palette, palette, sizeof palette);
    out.paletteCount = colour ? 0 : mono ? 2 : bitDepth >= 8 ? 256 : hasPalette ? paletteEntries : levels;
    return true;
}

}  // namespace

bool DecodePngImage(const std::string& path, DecodedImage& out) {
    out = DecodedImage{};
    std::error_code ec;
    const uintmax_t fileBytes = std::filesystem::file_size(path, ec);
    if (ec) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t signature[8];
    if (std::fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::fclose(file);
        return false;
    }
    const uint64_t imageDataBytes = PngImageDataBytes(file, fileBytes);
    std::rewind(file);
    PngFailure failure;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &failure, PngError, PngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    png_bytep* volatile rowPointers = nullptr;
    const bool ok = info && ReadPng(file, imageDataBytes, out, png, info, failure, rowPointers);
    std::free(rowPointers);
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    std::fclose(file);
    if (!ok) return Fail(out);
    return true;
}

// ---- JPEG ------------------------------------------------------------------------------

namespace {

// Huffman coding spends at least one bit on every 8 x 8 block of the full-resolution
// component, so a file of n bytes holds at most 512 n pixels; a declared size beyond that
// is damage whose decoding would only fill grey, for minutes on a large declared size.
constexpr uint64_t kJpegPixelsPerByte = 512;
// Arithmetic coding spends next to nothing on a flat picture, and its decoder supplies
// zeros after the last byte by design: a few bytes code a flat picture of any size. Such
// a frame is taken up to this many pixels (a 256 MB block at 32 bits) whatever its bytes.
constexpr uint64_t kJpegArithmeticPixels = uint64_t{1} << 26;
// A progressive file is decoded scan by scan over the whole image; libjpeg's own tools
// stop at some hundreds as well.
constexpr int kMaxJpegScans = 500;
// libjpeg's working memory (the whole-image coefficient buffers of a progressive file).
constexpr uint64_t kMaxJpegWorkBytes = kMaxImageBytes / 2;

struct JpegFailure {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    bool endOfFile = false;  // the file ended before its end of image
    bool hitMarker = false;  // a scan ran out of coded data
    bool resync = false;     // a restart marker was not where it belongs
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
    std::longjmp(failure->jump, 1);
}
void JpegQuietMessage(j_common_ptr) {}
void JpegScanLimit(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
        JpegErrorExit(cinfo);
}
// Warnings go unprinted; they are noted to tell a file cut short.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* failure = reinterpret_cast<JpegFailure*>(cinfo->err);
    if (level >= 0) return;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF: failure->endOfFile = true; break;
        case JWRN_HIT_MARKER: failure->hitMarker = true; break;
        case JWRN_MUST_RESYNC: failure->resync = true; break;
        default: break;
    }
}

// A file that ends before its last row, or whose scan meets a marker before its last row,
// is a failure (the library would fill the rest with grey). One that lacks only its end of
// image marker is whole: the one Huffman-coded scan had every bit it needed (it warns when
// it runs short). Arithmetic coding supplies zeros without a word, and the file's end
// between scans may have left out later scans: those stay refused.
bool JpegCutShort(const jpeg_decompress_struct& cinfo, const JpegFailure& failure, bool oneScan) {
    if (failure.hitMarker) return true;
    return failure.endOfFile && (cinfo.arith_code || !oneScan || failure.resync);
}

// The entropy-coded bytes of the scans from `start` (just after the first scan's header)
// up to the end of image: the bytes that can code pixels. Segments between the scans
// (tables, padding) and whatever follows the end of image are not counted.
uint64_t JpegCodedBytes(std::FILE* file, uint64_t start) {
    if (std::fseek(file, long(start), SEEK_SET) != 0) return 0;
    enum { kData, kMarker, kLengthHigh, kLengthLow, kSkip, kBetween } state = kData;
    bool inScan = true;  // kMarker and the segment it opens: after coded data or not
    uint32_t length = 0;
    uint64_t coded = 0;
    std::vector<uint8_t> buffer(1 << 16);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            const uint8_t c = buffer[i];
            switch (state) {
                case kData:
                    if (c == 0xFF) state = kMarker;
                    else ++coded;
                    break;
                case kBetween:
                    if (c == 0xFF) state = kMarker;
                    break;
                case kMarker:
                    if (c == 0xFF) break;  // fill bytes
                    if (c == 0x00) {       // a coded 0xFF
                        if (inScan) ++coded;
                        state = inScan ? kData : kBetween;
                    } else if ((c >= 0xD0 && c <= 0xD7) || c == 0x01) {
                        state = inScan ? kData : kBetween;
                    } else if (c == 0xD9) {
                        return coded;
                    } else {
                        inScan = c == 0xDA;
                        state = kLengthHigh;
                    }
                    break;
                case kLengthHigh:
                    length = uint32_t(c) << 8;
                    state = kLengthLow;
                    break;
                case kLengthLow:
                    length |= c;
                    if (length < 2) return coded;
                    length -= 2;
                    state = length > 0 ? kSkip : inScan ? kData : kBetween;
                    break;
                case kSkip:
                    if (--length == 0) state = inScan ? kData : kBetween;
                    break;
            }
        }
    }
    return coded;
}

bool ReadJpeg(std::FILE* file, uint64_t fileBytes, DecodedImage& out, jpeg_decompress_struct& cinfo,
              JpegFailure& failure, uint32_t& orientation) {
    if (setjmp(failure.jump)) return false;
    failure.progress.progress_monitor = JpegScanLimit;
    cinfo.progress = &failure.progress;
    jpeg_stdio_src(&cinfo, file);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            orientation = ExifOrientation(m->data + 6, m->data_length - 6);
            break;
        }
    // Only the scans' coded bytes code pixels: segments before and between them
    // (application data, tables, comments) and bytes after the end can be padded at will.
    const long consumed = std::ftell(file);
    if (consumed < 0 || uint64_t(consumed) < cinfo.src->bytes_in_buffer) return false;
    const uint64_t scanStart = uint64_t(consumed) - cinfo.src->bytes_in_buffer;
    if (scanStart > fileBytes) return false;
    const uint64_t scanBytes = JpegCodedBytes(file, scanStart);
    if (std::fseek(file, consumed, SEEK_SET) != 0) return false;
    const uint64_t codable = std::max(scanBytes * kJpegPixelsPerByte, cinfo.arith_code ? kJpegArithmeticPixels : 0);
    if (uint64_t(cinfo.image_width) * cinfo.image_height > codable) return false;
    // A progressive or multi-scan file keeps every coefficient of the image: more than this
    // is an error of the library rather than gigabytes taken.
    cinfo.mem->max_memory_to_use = long(kMaxJpegWorkBytes);
    // Ink (CMYK, or YCCK that libjpeg turns into it) is stored inverted, as Adobe writes
    // it: each byte is the paper left, and black takes its share of every colour.
    const bool ink = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (ink && cinfo.num_components != 4) {
        out.unsupported = kCmykNotRead;
        return false;
    }
    if (ink)
        cinfo.out_color_space = JCS_CMYK;
    else if (cinfo.num_components == 1)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else
        cinfo.out_color_space = JCS_RGB;
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height)) return false;
    const bool oneScan = !jpeg_has_multiple_scans(&cinfo);
    jpeg_start_decompress(&cinfo);
    const int32_t width = int32_t(cinfo.output_width), height = int32_t(cinfo.output_height);
    const bool grey = cinfo.output_components == 1;
    if (!grey && cinfo.output_components != (ink ? 4 : 3)) return false;
    out.width = width;
    out.height = height;
    out.isIndexed8 = grey;
    const int32_t stride = grey ? IndexedStride(width) : 4 * width;
    if (!AllocRows(out, stride, height, uint64_t(stride))) return false;
    uint8_t* block = out.handle.Lock();
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* row = block + size_t(height - 1 - int32_t(cinfo.output_scanline)) * size_t(stride);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1 || JpegCutShort(cinfo, failure, oneScan)) return false;
        if (ink) {
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* p = row + 4 * x;
                const uint32_t k = p[3];
                const uint8_t r = uint8_t(p[0] * k / 255), g = uint8_t(p[1] * k / 255), b = uint8_t(p[2] * k / 255);
                p[0] = b;
                p[1] = g;
                p[2] = r;
                p[3] = 0;
            }
        } else if (!grey) {
            for (int32_t x = width - 1; x >= 0; --x) {
                const uint8_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
                row[4 * x] = b;
                row[4 * x + 1] = g;
                row[4 * x + 2] = r;
                row[4 * x + 3] = 0;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    if (JpegCutShort(cinfo, failure, oneScan)) return false;
    if (grey) {
        for (int i = 0; i < 256; ++i) out.palette[i] = Bgr(uint8_t(i), uint8_t(i), uint8_t(i));
        out.paletteCount = 256;
    }
    return true;
}

}  // namespace

bool DecodeJpegImage(const std::string& path, DecodedImage& out) {
    out = DecodedImage{};
    std::error_code ec;
    const uintmax_t fileBytes = std::filesystem::file_size(path, ec);
    if (ec) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    jpeg_decompress_struct cinfo;
    JpegFailure failure;
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JpegErrorExit;
    failure.manager.output_message = JpegQuietMessage;
    failure.manager.emit_message = JpegEmitMessage;
    bool ok = false;
    uint32_t orientation = 1;
    if (setjmp(failure.jump) == 0) {
        jpeg_create_decompress(&cinfo);
        ok = ReadJpeg(file, fileBytes, out, cinfo, failure, orientation);
    }
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    if (!ok) return Fail(out);
    return OrientAsShown(out, orientation, 1);
}

// ---- Choosing and committing -----------------------------------------------------------

ImageFileKind ImageFileKindOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return kImageNone;
    std::string ext = path.substr(dot, 5);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (ext == ".BMP") return kImageBmp;
    if (ext == ".TIF" || ext == ".TIFF") return kImageTiff;
    if (ext == ".PNG") return kImagePng;
    if (ext == ".JPG" || ext == ".JPEG") return kImageJpeg;
    return kImageNone;
}

namespace {

bool DecodeAny(const std::string& path, ImageFileKind kind, bool keepIndexed, DecodedImage& out) {
    switch (kind) {
        case kImageBmp: {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) return false;
            const bool ok = DecodeBmpImage(f, keepIndexed, out);
            std::fclose(f);
            return ok;
        }
        case kImageTiff: return DecodeTiffImage(path, out);
        case kImagePng: return DecodePngImage(path, out);
        case kImageJpeg: return DecodeJpegImage(path, out);
        default: return false;
    }
}

// Memory that cannot be had while decoding refuses the file like any other failure. Only
// regular files are read: a FIFO would wait for a writer and a device never ends.
bool Decode(const std::string& path, ImageFileKind kind, bool keepIndexed, DecodedImage& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    try {
        return DecodeAny(path, kind, keepIndexed, out);
    } catch (const std::bad_alloc&) {
        FreeImageBlock(out.handle);
        out = DecodedImage{};
        return false;
    }
}

void ReplaceBlock(ImageHandle& handle, ImageHandle fresh) {
    if (!handle.Empty() && !(handle == g_imageSlotHandles[0])) FreeImageBlock(handle);
    handle = fresh;
}

void TakePalette(const DecodedImage& d) {
    for (int32_t i = 0; i < d.paletteCount && i < 256; ++i) g_bgImagePalette[i] = d.palette[i];
}

}  // namespace

namespace {
const char* g_lastUnsupported = nullptr;
}  // namespace

std::string ImageReadFailureMessage() {
    std::string text = "画像ファイルを読み込めません";
    if (g_lastUnsupported) text += std::string("\n") + g_lastUnsupported;
    return text;
}

bool ReadImageFile(const std::string& path, ImageFileKind kind, bool keepIndexed) {
    DecodedImage d;
    g_lastUnsupported = nullptr;
    if (!Decode(path, kind, keepIndexed, d)) {
        g_lastUnsupported = d.unsupported;
        return false;
    }
    ImageHandle handle = g_bgImageHandle;
    ReplaceBlock(handle, d.handle);
    SetActiveImageBlock(handle);
    g_bgImage.width = d.width;
    g_bgImage.height = d.height;
    g_bgImage.isMono = d.isMono;
    g_bgImage.isIndexed8 = d.isIndexed8;
    g_bgImage.keepIndexed = keepIndexed ? 1 : 0;
    g_bgImage.showOnBase = 0;
    g_bgImage.positionKnown = 0;
    g_bgImage.blendMode = BLEND_OVERWRITE;
    g_bgImage.loaded = 1;
    g_bgImage.stride = ImageRowStride(g_bgImage);
    TakePalette(d);
    g_bgImagePath = path;
    return true;
}

int32_t LoadBmpImage(const std::string& path) {
    g_bgImage.positionKnown = 0;
    DecodedImage d;
    if (!Decode(path, kImageBmp, g_bgImage.keepIndexed != 0, d)) return 0;
    ImageHandle handle = g_bgImageHandle;
    ReplaceBlock(handle, d.handle);
    SetActiveImageBlock(handle);
    g_bgImage.width = d.width;
    g_bgImage.height = d.height;
    g_bgImage.isMono = d.isMono;
    g_bgImage.isIndexed8 = d.isIndexed8;
    g_bgImage.stride = d.stride;
    g_bgImage.loaded = 1;
    TakePalette(d);
    return 1;
}

namespace {
int32_t LoadInto(const std::string& path, ImageFileKind kind, ImageHandle& handle, int32_t& width, int32_t& height,
                 int32_t* isMono) {
    DecodedImage d;
    if (!Decode(path, kind, false, d)) return 0;
    ReplaceBlock(handle, d.handle);
    width = d.width;
    height = d.height;
    if (isMono) *isMono = d.isMono;
    g_bgImage.isIndexed8 = d.isIndexed8;
    if (kind != kImageTiff) g_bgImage.loaded = 1;
    TakePalette(d);
    return 1;
}
}  // namespace

int32_t LoadTiffImage(const std::string& path, ImageHandle& handle, int32_t& width, int32_t& height, int32_t& isMono) {
    return LoadInto(path, kImageTiff, handle, width, height, &isMono);
}
int32_t LoadPngImage(const std::string& path, ImageHandle& handle, int32_t& width, int32_t& height, int32_t& isMono) {
    return LoadInto(path, kImagePng, handle, width, height, &isMono);
}
int32_t LoadJpegImage(const std::string& path, ImageHandle& handle, int32_t& width, int32_t& height) {
    return LoadInto(path, kImageJpeg, handle, width, height, nullptr);
}
