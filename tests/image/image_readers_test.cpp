#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include "image/image_readers.h"
#include "image_test_support.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

using imagetest::ReadBytes;
using imagetest::SetTiffValue;
using imagetest::ScratchDir;
using imagetest::WriteBytes;


// How the reader's pixels relate to GDAL's reading of the same file.
enum class Compare {
    Rgb,         // colours equal GDAL's red, green, blue
    Grey,        // red = green = blue = GDAL's single band
    Grey16,      // red = green = blue = value * 255 / 65535, truncated
    Grey16Round, // red = green = blue = value * 255 / 65535, rounded
    Rgb16Round,  // each colour value * 255 / 65535, rounded
    Grey2,       // red = green = blue = GDAL's 2-bit value * 85
    Mono,        // a set bit where GDAL reads 1 (the dark value is the clear bit)
    MonoBright,  // a set bit where GDAL's colour is light
    MonoWhite,   // min-is-white: GDAL gives the stored sample (1 black), the reader a set bit for white
};

struct ReaderCase {
    const char* file;
    bool keepIndexed;
    int32_t bits;  // 1, 8 or 32 per pixel expected
    Compare compare;
    int tolerance = 0;
    const char* oracle = nullptr;  // another file's GDAL reading, when GDAL has none of its own
};

const ReaderCase kCases[] = {
    {"bmp24.bmp", true, 32, Compare::Rgb},
    {"bmp24_top_down.bmp", true, 32, Compare::Rgb, 0, "bmp24.bmp"},
    {"bmp32.bmp", true, 32, Compare::Rgb},
    {"bmp8.bmp", true, 8, Compare::Rgb},
    {"bmp8.bmp", false, 32, Compare::Rgb},
    {"bmp4.bmp", true, 8, Compare::Rgb},
    {"bmp4.bmp", false, 32, Compare::Rgb},
    // 1-bit palettes in either order: the entry GDAL draws light is the set bit.
    {"bmp1.bmp", true, 1, Compare::MonoBright},
    {"bmp1_black_white.bmp", true, 1, Compare::MonoBright},
    // Pixels under colour masks: PIL's reading, which drops the fraction where ours rounds.
    {"bmp16_565.bmp", true, 32, Compare::Rgb, 1},
    {"bmp16_555.bmp", true, 32, Compare::Rgb, 1},
    {"bmp16.bmp", true, 32, Compare::Rgb, 1},
    {"bmp32_xbgr_v4.bmp", true, 32, Compare::Rgb},
    {"bmp32_bgra_v5.bmp", true, 32, Compare::Rgb},
    {"png24.png", true, 32, Compare::Rgb},
    {"png24_interlaced.png", true, 32, Compare::Rgb},
    {"png8_palette.png", true, 8, Compare::Rgb},
    {"png8_grey.png", true, 8, Compare::Grey},
    {"png4_palette.png", true, 8, Compare::Rgb},
    {"png4_interlaced.png", true, 8, Compare::Rgb},
    {"png1_grey.png", true, 1, Compare::Mono},
    {"png1_interlaced.png", true, 1, Compare::Mono},
    {"png1_palette.png", true, 1, Compare::MonoBright},
    {"png1_palette_black_white.png", true, 1, Compare::MonoBright},
    {"png1_palette_interlaced.png", true, 1, Compare::MonoBright},
    // Two bits, sixteen bits, and transparency: what GDAL reads, laid over white.
    {"png2_grey.png", true, 8, Compare::Grey2},
    {"png2_palette.png", true, 8, Compare::Rgb},
    {"png2_palette_interlaced.png", true, 8, Compare::Rgb},
    {"png16_grey.png", true, 8, Compare::Grey16Round},
    {"png48.png", true, 32, Compare::Rgb16Round},
    {"png_grey_alpha.png", true, 32, Compare::Grey},
    {"png_rgba.png", true, 32, Compare::Rgb},
    {"png_grey_alpha_interlaced.png", true, 32, Compare::Grey},
    {"png_rgba64.png", true, 32, Compare::Rgb16Round},
    {"png_rgba64_interlaced.png", true, 32, Compare::Rgb16Round, 0, "png_rgba64.png"},
    {"png8_palette_trns.png", true, 8, Compare::Rgb},
    {"tif_rgb.tif", true, 32, Compare::Rgb},
    {"tif_rgb_lzw.tif", true, 32, Compare::Rgb},
    {"tif_rgb_deflate.tif", true, 32, Compare::Rgb},
    {"tif_rgb_packbits.tif", true, 32, Compare::Rgb},
    {"tif_rgb_tiled.tif", true, 32, Compare::Rgb},
    {"tif_rgb_separate.tif", true, 32, Compare::Rgb},
    {"tif_rgb_separate_strips.tif", true, 32, Compare::Rgb},
    {"tif_rgb_separate_tiled.tif", true, 32, Compare::Rgb},
    // Transparency laid over white; JPEG in YCbCr; differences predicted.
    {"tif_rgba.tif", true, 32, Compare::Rgb},
    {"tif_grey_alpha.tif", true, 32, Compare::Grey},
    {"tif_ycbcr_jpeg.tif", true, 32, Compare::Rgb, 1},
    {"tif_rgb16_lzw_predictor.tif", true, 32, Compare::Rgb16Round, 1},
    {"tif_rgb_deflate_predictor.tif", true, 32, Compare::Rgb},
    {"tif_grey8.tif", true, 32, Compare::Grey},
    {"tif_grey16.tif", true, 32, Compare::Grey16},
    {"tif_palette8.tif", true, 32, Compare::Rgb},
    {"tif_palette8_byte_map.tif", true, 32, Compare::Rgb},  // colour map of 8-bit values
    {"tif_palette4.tif", true, 32, Compare::Rgb},
    {"tif_bit_black.tif", true, 1, Compare::Mono},
    {"tif_bit_white.tif", true, 1, Compare::MonoWhite},
    {"tif_bit_white_packbits.tif", true, 1, Compare::MonoWhite},
    {"tif_bit_tiled.tif", true, 1, Compare::Mono},
    {"tif_bit_palette.tif", true, 1, Compare::MonoBright},  // entry 0 white: complemented
    {"jpeg_rgb.jpg", true, 32, Compare::Rgb, 1},
    {"jpeg_grey.jpg", true, 8, Compare::Grey, 1},
    {"jpeg_rgb_progressive.jpg", true, 32, Compare::Rgb, 1},
    // Ink: GDAL gives colours (and for the TIFF an opaque alpha band).
    {"tif_cmyk.tif", true, 32, Compare::Rgb},
    {"tif_cmyk_separate.tif", true, 32, Compare::Rgb},
    {"tif_cmyk_tiled.tif", true, 32, Compare::Rgb},
    {"jpeg_cmyk.jpg", true, 32, Compare::Rgb, 1},
};

constexpr int kW = 37, kH = 23;

class ImageReaders : public imagetest::CleanImageTest {};

// Red, green, blue of the active image's pixel at column x, row y counted from the top.
void PixelAt(int x, int y, int& r, int& g, int& b, int& bitValue) {
    const uint8_t* row = g_bgImage.pixels + size_t(g_bgImage.height - 1 - y) * g_bgImage.stride;
    bitValue = -1;
    uint32_t c;
    if (g_bgImage.isMono) {
        bitValue = (row[x / 8] >> (7 - x % 8)) & 1;
        c = bitValue ? 0xFFFFFF : 0;
    } else if (g_bgImage.isIndexed8) {
        c = g_bgImagePalette[row[x]];
    } else {
        std::memcpy(&c, row + 4 * x, 4);
        EXPECT_EQ(c >> 24, 0u);
    }
    r = (c >> 16) & 0xFF;
    g = (c >> 8) & 0xFF;
    b = c & 0xFF;
}

// A TIFF opened for writing w x h pixels of `samples` samples of `bits` each.
TIFF* OpenTiffToWrite(const std::string& path, uint32_t w, uint32_t h, uint16_t bits, uint16_t samples,
                      uint16_t photometric, uint16_t planar) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, planar);
    return t;
}

// Reads the TIFF at `path` and compares every pixel's red, green, blue with `want`.
void ExpectTiffReadsAs(const std::string& path, uint32_t w, uint32_t h,
                       const std::function<int(uint32_t band, uint32_t x, uint32_t y)>& want) {
    ASSERT_TRUE(ReadImageFile(path, kImageTiff, true));
    ASSERT_EQ(g_bgImage.width, int32_t(w));
    ASSERT_EQ(g_bgImage.height, int32_t(h));
    int mismatches = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            int rgb[3], bit;
            PixelAt(int(x), int(y), rgb[0], rgb[1], rgb[2], bit);
            for (uint32_t k = 0; k < 3; ++k)
                if (rgb[k] != want(k, x, y) && mismatches++ < 5)
                    ADD_FAILURE() << x << "," << y << " band " << k << ": " << rgb[k] << " want " << want(k, x, y);
        }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(ImageReaders, EveryVariantDecodesToGdalsPixels) {
    for (const ReaderCase& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + (c.keepIndexed ? " kept indexed" : ""));
        const std::string path = imagetest::kReadersDir + c.file;
        if (!ReadImageFile(path, ImageFileKindOf(path), c.keepIndexed)) {
            ADD_FAILURE() << "refused";
            continue;
        }
        ASSERT_EQ(g_bgImage.width, kW);
        ASSERT_EQ(g_bgImage.height, kH);
        EXPECT_EQ(g_bgImage.loaded, 1);
        EXPECT_EQ(g_bgImage.blendMode, 1);
        EXPECT_EQ(g_bgImagePath, path);
        EXPECT_EQ(g_bgImage.isMono ? 1 : g_bgImage.isIndexed8 ? 8 : 32, c.bits);
        EXPECT_EQ(g_bgImage.stride, ImageRowStride(g_bgImage));
        ASSERT_GE(g_bgImageHandle.Size(), size_t(g_bgImage.stride) * kH);
        const std::string raw = ReadBytes(imagetest::kReadersDir + (c.oracle ? c.oracle : c.file) + ".raw");
        const bool rounded = c.compare == Compare::Grey16Round || c.compare == Compare::Rgb16Round;
        const bool sixteen = c.compare == Compare::Grey16 || rounded;
        const int bands = int(raw.size()) / (kW * kH * (sixteen ? 2 : 1));
        ASSERT_TRUE(bands >= 1 && bands <= 4) << raw.size();
        auto oracle = [&](int band, int x, int y) -> int {
            const size_t i = (size_t(band) * kH + y) * kW + x;
            if (sixteen) {
                const int v = uint8_t(raw[2 * i]) | (uint8_t(raw[2 * i + 1]) << 8);
                return rounded ? (v * 255 + 32767) / 65535 : v;
            }
            return uint8_t(raw[i]);
        };
        // A last band of grey and alpha or of red, green, blue and alpha: the picture laid
        // over white.
        const bool alpha = bands == 2 || bands == 4;
        int mismatches = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                int r, g, b, bit;
                PixelAt(x, y, r, g, b, bit);
                int want[3];
                switch (c.compare) {
                    case Compare::Rgb:
                        for (int k = 0; k < 3; ++k) want[k] = oracle(k, x, y);
                        break;
                    case Compare::Grey: want[0] = want[1] = want[2] = oracle(0, x, y); break;
                    case Compare::Grey16: want[0] = want[1] = want[2] = oracle(0, x, y) * 255 / 65535; break;
                    case Compare::Grey16Round: want[0] = want[1] = want[2] = oracle(0, x, y); break;
                    case Compare::Rgb16Round:
                        for (int k = 0; k < 3; ++k) want[k] = oracle(k, x, y);
                        break;
                    case Compare::Grey2: want[0] = want[1] = want[2] = oracle(0, x, y) * 85; break;
                    case Compare::Mono: want[0] = want[1] = want[2] = oracle(0, x, y) ? 255 : 0; break;
                    case Compare::MonoWhite: want[0] = want[1] = want[2] = oracle(0, x, y) ? 0 : 255; break;
                    case Compare::MonoBright: want[0] = want[1] = want[2] = oracle(0, x, y) > 127 ? 255 : 0; break;
                }
                if (alpha) {
                    const int a = oracle(bands - 1, x, y);
                    for (int& v : want) v = (v * a + 255 * (255 - a) + 127) / 255;
                }
                const int got[3] = {r, g, b};
                for (int k = 0; k < 3; ++k)
                    if (std::abs(got[k] - want[k]) > c.tolerance && mismatches++ < 5)
                        ADD_FAILURE() << "pixel " << x << "," << y << " band " << k << ": " << got[k] << " want " << want[k];
            }
        EXPECT_EQ(mismatches, 0);
    }
}

// Separate planes are read plane by plane whatever the strips hold: the two files found
// by fuzzing (one row per strip; a one-row picture with eight rows a strip) against
// GDAL's reading, and pictures written by libtiff at every RowsPerStrip, in strips and
// tiles, plain and deflated, against the samples written.
TEST_F(ImageReaders, SeparatePlanesAtEveryRowsPerStrip) {
    for (const char* name : {"image_tiff-planar-rgb-4x2-rps1.tif", "image_tiff-planar-rgb-4x1-rps8.tif"}) {
        SCOPED_TRACE(name);
        const std::string path = imagetest::kReadersDir + name;
        ASSERT_TRUE(ReadImageFile(path, kImageTiff, true));
        const int w = g_bgImage.width, h = g_bgImage.height;
        const std::string raw = ReadBytes(path + ".raw");
        ASSERT_EQ(raw.size(), size_t(3 * w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int rgb[3], bit;
                PixelAt(x, y, rgb[0], rgb[1], rgb[2], bit);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(rgb[k], uint8_t(raw[(size_t(k) * h + y) * w + x])) << x << "," << y;
            }
    }
    ScratchDir dir;
    const uint32_t w = 19, h = 7;
    auto sample = [](int band, uint32_t x, uint32_t y) { return uint8_t(band * 80 + x * 13 + y * 29); };
    const std::string path = (dir / "planes.tif").string();
    for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_ADOBE_DEFLATE}) {
        for (uint32_t rows = 0; rows <= h + 1; ++rows) {  // 0: tiles of 16 x 16
            SCOPED_TRACE(std::to_string(compression) + (rows ? ", rows per strip " + std::to_string(rows) : ", tiled"));
            TIFF* t = OpenTiffToWrite(path, w, h, 8, 3, PHOTOMETRIC_RGB, PLANARCONFIG_SEPARATE);
            ASSERT_TRUE(t);
            TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
            if (rows) {
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
                for (int band = 0; band < 3; ++band)
                    for (uint32_t y = 0; y < h; ++y) {
                        std::vector<uint8_t> row(w);
                        for (uint32_t x = 0; x < w; ++x) row[x] = sample(band, x, y);
                        ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, uint16_t(band)), 1);
                    }
            } else {
                TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
                TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
                for (int band = 0; band < 3; ++band)
                    for (uint32_t tx = 0; tx < w; tx += 16) {
                        std::vector<uint8_t> tile(256);
                        for (uint32_t r = 0; r < 16; ++r)
                            for (uint32_t c = 0; c < 16; ++c) tile[r * 16 + c] = sample(band, tx + c, r);
                        ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, 0, 0, uint16_t(band)), 0);
                    }
            }
            TIFFClose(t);
            ExpectTiffReadsAs(path, w, h, [&](uint32_t k, uint32_t x, uint32_t y) { return int(sample(int(k), x, y)); });
        }
    }
}

// PackBits runs that go on past the end of a row, as some writers pack a whole strip:
// read as libtiff decodes the strip, every pixel where the runs put it. The found file's
// last literal runs past its strip's bytes: libtiff's strip reader refuses it, and so do we.
TEST_F(ImageReaders, PackBitsRunsAcrossRowsReadAsTheirStrip) {
    ScratchDir dir;
    const std::string path = (dir / "packbits.tif").string();
    // 4 x 3 grey, min-is-black: a literal of six bytes (row 0 and half of row 1), then a
    // run of six bytes of 90.
    const std::vector<uint8_t> packed = {0x05, 10, 20, 30, 40, 50, 60, 0xFB, 90};
    const uint8_t want[3][4] = {{10, 20, 30, 40}, {50, 60, 90, 90}, {90, 90, 90, 90}};
    for (const uint32_t rowsPerStrip : {3u, 8u}) {
        SCOPED_TRACE(rowsPerStrip);
        TIFF* t = OpenTiffToWrite(path, 4, 3, 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG);
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        ASSERT_EQ(TIFFWriteRawStrip(t, 0, const_cast<uint8_t*>(packed.data()), tmsize_t(packed.size())),
                  tmsize_t(packed.size()));
        TIFFClose(t);
        ExpectTiffReadsAs(path, 4, 3, [&](uint32_t, uint32_t x, uint32_t y) { return int(want[y][x]); });
    }
    const std::string found = TestData("damaged/image_tiff-packbits-run-past-its-row.tif").string();
    TIFF* t = TIFFOpen(found.c_str(), "r");
    ASSERT_TRUE(t);
    std::vector<uint8_t> strip(size_t(TIFFStripSize(t)));
    EXPECT_LT(TIFFReadEncodedStrip(t, 0, strip.data(), tmsize_t(strip.size())), tmsize_t(strip.size()));
    TIFFClose(t);
    EXPECT_FALSE(ReadImageFile(found, kImageTiff, true));
}

// Random grey pictures in PackBits strips whose runs and literals run on across rows (the
// encoder choosing each piece's length at random, runs of equal bytes drawn over row ends),
// one to many rows a strip: every pixel as libtiff's own strip decoder gives it. A strip cut
// short, which libtiff reads short too, refuses the file.
TEST_F(ImageReaders, RandomPackBitsStripsReadAsLibtiffDecodesThem) {
    ScratchDir dir;
    const std::string path = (dir / "packbits.tif").string();
    std::mt19937 rng(20261215);
    const auto below = [&rng](uint32_t n) { return uint32_t(rng() % n); };
    const int32_t n = testsupport::RandomCaseCount(40);
    int32_t crossing = 0;
    for (int32_t c = 0; c < n; ++c) {
        const uint32_t w = 1 + below(40), h = 1 + below(12), rps = 1 + below(h + 2);
        const bool cut = c % 5 == 4;
        SCOPED_TRACE(testing::Message() << "case " << c << ": " << w << " x " << h << ", " << rps
                                        << " rows a strip" << (cut ? ", cut" : ""));
        // Runs of one value drawn over the rows' ends.
        std::vector<uint8_t> pixels;
        while (pixels.size() < size_t(w) * h) pixels.insert(pixels.end(), 1 + below(2 * w + 3), uint8_t(rng()));
        pixels.resize(size_t(w) * h);
        TIFF* t = OpenTiffToWrite(path, w, h, 8, 1, PHOTOMETRIC_MINISBLACK, PLANARCONFIG_CONTIG);
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rps);
        const uint32_t strips = (h + rps - 1) / rps;
        for (uint32_t s = 0; s < strips; ++s) {
            const size_t from = size_t(s) * rps * w, to = std::min(pixels.size(), from + size_t(rps) * w);
            std::vector<uint8_t> packed;
            for (size_t i = from; i < to;) {
                size_t same = 1;
                while (i + same < to && same < 128 && pixels[i + same] == pixels[i]) ++same;
                const size_t left = to - i;
                size_t len = 0;
                if (same >= 2 && below(3) != 0) {
                    len = 2 + below(uint32_t(same - 1));
                    packed.push_back(uint8_t(257 - len));
                    packed.push_back(pixels[i]);
                } else {
                    len = 1 + below(uint32_t(std::min<size_t>(left, 128)));
                    packed.push_back(uint8_t(len - 1));
                    packed.insert(packed.end(), pixels.begin() + long(i), pixels.begin() + long(i + len));
                }
                if ((i % w) + len > w) ++crossing;
                i += len;
            }
            if (cut && s + 1 == strips) packed.resize(packed.size() - 1 - below(uint32_t(std::min<size_t>(packed.size() - 1, 3))));
            ASSERT_EQ(TIFFWriteRawStrip(t, s, packed.data(), tmsize_t(packed.size())), tmsize_t(packed.size()));
        }
        TIFFClose(t);
        // The witness: libtiff's decoding of each strip.
        TIFF* r = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(r);
        std::vector<uint8_t> decoded(size_t(w) * h);
        bool whole = true;
        for (uint32_t s = 0; s < strips; ++s) {
            const size_t from = size_t(s) * rps * w, size = std::min(decoded.size() - from, size_t(rps) * w);
            whole &= TIFFReadEncodedStrip(r, s, decoded.data() + from, tmsize_t(size)) == tmsize_t(size);
        }
        TIFFClose(r);
        if (!whole) {
            EXPECT_TRUE(cut);
            EXPECT_FALSE(ReadImageFile(path, kImageTiff, true));
            continue;
        }
        ASSERT_EQ(decoded, pixels);
        ExpectTiffReadsAs(path, w, h, [&](uint32_t, uint32_t x, uint32_t y) { return int(decoded[size_t(y) * w + x]); });
        if (HasFailure()) break;
    }
    // Pieces ran on across rows.
    EXPECT_GT(crossing, n);
}

// A palette picture of 16-bit indexes (GDAL writes them for a colour table of more than 256
// entries) is drawn in the colours of its 65536-entry map, as GDAL expands it: indexes 0,
// 65535 and between, in strips and in tiles.
TEST_F(ImageReaders, SixteenBitPaletteIndexesTakeTheirColours) {
    ScratchDir dir;
    const uint32_t w = 37, h = 5;
    const std::string path = (dir / "palette16.tif").string();
    auto index = [](uint32_t x, uint32_t y) { return uint16_t(x == 0 && y == 0 ? 0 : x == 1 && y == 0 ? 65535 : x * 1777 + y * 12011); };
    auto level = [](uint32_t band, uint32_t i) {
        return int(band == 0 ? (i * 7) % 256 : band == 1 ? i >> 8 : i % 251);
    };
    std::vector<uint16_t> map[3];
    for (uint32_t k = 0; k < 3; ++k)
        for (uint32_t i = 0; i < 65536; ++i) map[k].push_back(uint16_t(level(k, i) * 257));
    for (const bool tiled : {false, true}) {
        SCOPED_TRACE(tiled ? "tiled" : "strips");
        TIFF* t = OpenTiffToWrite(path, w, h, 16, 1, PHOTOMETRIC_PALETTE, PLANARCONFIG_CONTIG);
        ASSERT_TRUE(t);
        TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
        if (tiled) {
            TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(t, TIFFTAG_TILELENGTH, 16u);
            for (uint32_t tx = 0; tx < w; tx += 16) {
                std::vector<uint16_t> tile(256);
                for (uint32_t r = 0; r < 16; ++r)
                    for (uint32_t c = 0; c < 16; ++c) tile[r * 16 + c] = index(tx + c, r);
                ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, 0, 0, 0), 0);
            }
        } else {
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2u);
            for (uint32_t y = 0; y < h; ++y) {
                std::vector<uint16_t> row(w);
                for (uint32_t x = 0; x < w; ++x) row[x] = index(x, y);
                ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
            }
        }
        TIFFClose(t);
        ExpectTiffReadsAs(path, w, h, [&](uint32_t k, uint32_t x, uint32_t y) { return level(k, index(x, y)); });
        if (!imagetest::HaveGdal()) continue;
        // GDAL keeps the indexes' type: its colours come as 16-bit samples of 0 to 255.
        const std::string raw = imagetest::GdalPixels(dir, path, true);
        ASSERT_EQ(raw.size(), size_t(2 * 3 * w * h));
        ExpectTiffReadsAs(path, w, h, [&](uint32_t k, uint32_t x, uint32_t y) {
            const size_t i = 2 * ((k * h + y) * w + x);
            return int(uint8_t(raw[i]) | uint8_t(raw[i + 1]) << 8);
        });
    }
}

// RGB samples narrower than a byte, side by side and in separate planes, over an odd row
// length: the largest sample is full intensity (255), each level v * 255 / (2^bits - 1).
TEST_F(ImageReaders, NarrowRgbSamplesSpanTheWholeRange) {
    ScratchDir dir;
    const uint32_t w = 7, h = 3;
    const std::string path = (dir / "narrow.tif").string();
    for (const uint16_t bits : {2, 4})
        for (const uint16_t planar : {PLANARCONFIG_CONTIG, PLANARCONFIG_SEPARATE}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, planar " + std::to_string(planar));
            const uint32_t top = (1u << bits) - 1;
            // Every level, 0 and the largest among them, in each band.
            auto sample = [&](uint32_t band, uint32_t x, uint32_t y) { return (band * 3 + x * 5 + y * 7) % (top + 1); };
            TIFF* t = OpenTiffToWrite(path, w, h, bits, 3, PHOTOMETRIC_RGB, planar);
            ASSERT_TRUE(t);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1u);
            const bool separate = planar == PLANARCONFIG_SEPARATE;
            for (uint32_t band = 0; band < (separate ? 3u : 1u); ++band)
                for (uint32_t y = 0; y < h; ++y) {
                    std::vector<uint8_t> row(size_t(TIFFScanlineSize(t)), 0);
                    const uint32_t perPixel = separate ? 1 : 3;
                    for (uint32_t x = 0; x < w; ++x)
                        for (uint32_t k = 0; k < perPixel; ++k) {
                            const uint32_t at = (x * perPixel + k) * bits;
                            row[at / 8] |= uint8_t(sample(separate ? band : k, x, y) << (8 - bits - at % 8));
                        }
                    ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, uint16_t(band)), 1);
                }
            TIFFClose(t);
            ExpectTiffReadsAs(path, w, h, [&](uint32_t k, uint32_t x, uint32_t y) { return int(sample(k, x, y) * 255 / top); });
        }
}

// Names that are no regular file are refused at once by every reader: a FIFO without a
// writer (opening it would wait for one), a device that never ends, a folder. Each read
// runs in a child that the clock stops after five seconds.
// The active image's colours, row by row from the top.
std::vector<uint32_t> ActivePixels() {
    std::vector<uint32_t> v;
    for (int y = 0; y < g_bgImage.height; ++y)
        for (int x = 0; x < g_bgImage.width; ++x) {
            int r, g, b, bit;
            PixelAt(x, y, r, g, b, bit);
            v.push_back(uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
        }
    return v;
}

// A JPEG that lacks only its end-of-image marker (or its last byte) holds every coded bit:
// read whole, as GDAL reads it. Cut further it is refused, or (where the bytes cut were
// the scan's padding) read to the very same pixels; a progressive one stays refused, as
// its end may have taken later scans with it.
TEST_F(ImageReaders, JpegWithoutItsEndMarkerReadsWhole) {
    ScratchDir dir;
    int read = 0, refused = 0;
    for (const char* name : {"jpeg_rgb.jpg", "jpeg_grey.jpg", "jpeg_rgb_progressive.jpg"}) {
        const std::string whole = ReadBytes(imagetest::kReadersDir + name);
        ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + name, kImageJpeg, true));
        const std::vector<uint32_t> want = ActivePixels();
        const bool progressive = std::string(name).find("progressive") != std::string::npos;
        for (size_t cut = 1; cut <= 40; ++cut) {
            SCOPED_TRACE(std::string(name) + " less its last " + std::to_string(cut) + " bytes");
            const auto path = dir / "cut.jpg";
            WriteBytes(path, whole.substr(0, whole.size() - cut));
            ResetImageSlots();
            const bool ok = ReadImageFile(path.string(), kImageJpeg, true);
            if (cut <= 2) {
                EXPECT_EQ(ok, !progressive);
            }
            if (!ok) {
                ++refused;
                continue;
            }
            ++read;
            EXPECT_EQ(g_bgImage.width, kW);
            EXPECT_EQ(g_bgImage.height, kH);
            EXPECT_TRUE(ActivePixels() == want);
        }
    }
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

// A PNG whose IEND is missing, cut or damaged, or with a damaged text chunk after its
// image data, has every row and the checksums of its image data: read whole, as GDAL reads
// it without an error. Cut into its image data's checksum or further it is refused, as
// GDAL reports an error.
TEST_F(ImageReaders, PngDamagedAfterItsImageDataReadsWhole) {
    ScratchDir dir;
    for (const char* name : {"png24.png", "png24_interlaced.png", "png8_palette.png", "png1_grey.png"}) {
        const std::string whole = ReadBytes(imagetest::kReadersDir + name);
        ASSERT_EQ(whole.substr(whole.size() - 12, 8), std::string("\0\0\0\0IEND", 8));
        ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + name, kImagePng, true));
        const std::vector<uint32_t> want = ActivePixels();
        std::vector<std::pair<std::string, bool>> variants;  // bytes, whether read
        for (size_t cut = 1; cut <= 30; ++cut) variants.emplace_back(whole.substr(0, whole.size() - cut), cut <= 12);
        std::string badEnd = whole;
        badEnd.back() = char(badEnd.back() ^ 0x21);
        variants.emplace_back(badEnd, true);
        // A text chunk whose checksum is wrong, between the image data and the IEND.
        const std::string badText = std::string("\0\0\0\x03tEXtk\0v", 11) + std::string("\x12\x34\x56\x78", 4);
        variants.emplace_back(whole.substr(0, whole.size() - 12) + badText + whole.substr(whole.size() - 12), true);
        for (size_t i = 0; i < variants.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " variant " + std::to_string(i));
            const auto path = dir / "v.png";
            WriteBytes(path, variants[i].first);
            ResetImageSlots();
            const bool ok = ReadImageFile(path.string(), kImagePng, true);
            EXPECT_EQ(ok, variants[i].second);
            if (ok) {
                EXPECT_TRUE(ActivePixels() == want);
            }
        }
    }
}

TEST_F(ImageReaders, InputsThatAreNoFilesAreRefusedAtOnce) {
    ScratchDir dir;
    for (const char* ext : {".bmp", ".tif", ".png", ".jpg"}) {
        const std::string fifo = (dir / (std::string("fifo") + ext)).string();
        const std::string device = (dir / (std::string("zero") + ext)).string();
        const std::string folder = (dir / (std::string("folder") + ext)).string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::filesystem::create_symlink("/dev/zero", device);
        std::filesystem::create_directories(folder);
        for (const std::string& path : {fifo, device, folder}) {
            SCOPED_TRACE(path);
            std::fflush(nullptr);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::alarm(5);
                ::_exit(ReadImageFile(path, ImageFileKindOf(path), true) ? 1 : 0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status)) << "no answer";
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
        }
    }
}

TEST_F(ImageReaders, IndexedReadersSetTheSharedPalette) {
    // A grey JPEG overwrites the palette with the grey ramp.
    for (uint32_t& e : g_bgImagePalette) e = 0x123456;
    ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "jpeg_grey.jpg", kImageJpeg, true));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(g_bgImagePalette[i], uint32_t(i * 0x010101)) << i;
    // A 4-bit BMP kept indexed brings 16 entries and leaves the others.
    for (uint32_t& e : g_bgImagePalette) e = 0x123456;
    ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "bmp4.bmp", kImageBmp, true));
    EXPECT_EQ(g_bgImagePalette[1], uint32_t((16 << 16) | (240 << 8) | 77));
    EXPECT_EQ(g_bgImagePalette[16], 0x123456u);
    // Its pixels follow the nibbles of each byte, high nibble first.
    EXPECT_EQ(g_bgImage.pixels[size_t(kH - 1) * g_bgImage.stride + 0], 0);
    EXPECT_EQ(g_bgImage.pixels[size_t(kH - 1) * g_bgImage.stride + 1], 1);
    EXPECT_EQ(g_bgImage.pixels[size_t(kH - 2) * g_bgImage.stride + 1], 3);
}

// Pictures stored turned or mirrored, as scanners and cameras leave them, come as a viewer
// shows them: every orientation, in colour, grey (indexed) and 1 bit, the Exif block in
// both byte orders. Oracles: GDAL's stored rows turned by PIL (TIFF), PIL's decoding
// turned by its own Exif handling (JPEG).
TEST_F(ImageReaders, TurnedPicturesReadAsShown) {
    const struct {
        const char* file;
        int32_t width, height, bits;
        int tolerance;
    } cases[] = {
        {"tif_orient1.tif", 7, 5, 32, 0},       {"tif_orient2.tif", 7, 5, 32, 0},       {"tif_orient3.tif", 7, 5, 32, 0},
        {"tif_orient4.tif", 7, 5, 32, 0},       {"tif_orient5.tif", 5, 7, 32, 0},       {"tif_orient6.tif", 5, 7, 32, 0},
        {"tif_orient7.tif", 5, 7, 32, 0},       {"tif_orient8.tif", 5, 7, 32, 0},       {"tif_bit_orient6.tif", 5, 11, 1, 0},
        {"tif_bit_orient7.tif", 5, 11, 1, 0},   {"jpeg_orient1.jpg", 16, 8, 32, 2},     {"jpeg_orient2.jpg", 16, 8, 32, 2},
        {"jpeg_orient3.jpg", 16, 8, 32, 2},     {"jpeg_orient4.jpg", 16, 8, 32, 2},     {"jpeg_orient5.jpg", 8, 16, 32, 2},
        {"jpeg_orient6.jpg", 8, 16, 32, 2},     {"jpeg_orient7.jpg", 8, 16, 32, 2},     {"jpeg_orient8.jpg", 8, 16, 32, 2},
        {"jpeg_grey_orient3.jpg", 16, 8, 8, 2}, {"jpeg_grey_orient8.jpg", 8, 16, 8, 2},
    };
    // Each case on its own: a size that is wrong stops that case only.
    for (const auto& c : cases) [&] {
        SCOPED_TRACE(c.file);
        const std::string path = imagetest::kReadersDir + c.file;
        ASSERT_TRUE(ReadImageFile(path, ImageFileKindOf(path), true));
        ASSERT_EQ(g_bgImage.width, c.width);
        ASSERT_EQ(g_bgImage.height, c.height);
        EXPECT_EQ(g_bgImage.isMono ? 1 : g_bgImage.isIndexed8 ? 8 : 32, c.bits);
        EXPECT_EQ(g_bgImage.stride, ImageRowStride(g_bgImage));
        ASSERT_GE(g_bgImageHandle.Size(), size_t(g_bgImage.stride) * size_t(c.height));
        const std::string raw = ReadBytes(path + ".raw");
        ASSERT_EQ(raw.size(), size_t(3 * c.width * c.height));
        int mismatches = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                int got[3], bit;
                PixelAt(x, y, got[0], got[1], got[2], bit);
                for (int k = 0; k < 3; ++k) {
                    const int want = uint8_t(raw[size_t(3 * (y * c.width + x) + k)]);
                    if (std::abs(got[k] - want) > c.tolerance && mismatches++ < 5)
                        ADD_FAILURE() << x << "," << y << " band " << k << ": " << got[k] << " want " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }();
}

TEST_F(ImageReaders, ReaderChoiceByExtension) {
    const struct {
        const char* path;
        ImageFileKind kind;
    } cases[] = {{"a.bmp", kImageBmp}, {"/x.y/A.BMP", kImageBmp}, {"a.tif", kImageTiff}, {"a.Tiff", kImageTiff},
                 {"a.png", kImagePng},  {"a.jpg", kImageJpeg},        {"a.JpEg", kImageJpeg}, {"a.jfif", kImageNone},
                 {"a.gif", kImageNone}, {"/x.tif/a", kImageNone},     {"noext", kImageNone}};
    for (const auto& c : cases) EXPECT_EQ(ImageFileKindOf(c.path), c.kind) << c.path;
}

// A little-endian BMP header and information header with the given fields, then `tail`.
std::string Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t offset,
                const std::string& tail, uint32_t infoSize = 40) {
    std::string s = "BM";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        s += char(v & 0xFF);
        s += char(v >> 8);
    };
    u32(uint32_t(54 + tail.size()));
    u32(0);
    u32(offset);
    u32(infoSize);
    u32(uint32_t(width));
    u32(uint32_t(height));
    u16(1);
    u16(bits);
    u32(compression);
    for (int i = 0; i < 5; ++i) u32(0);
    return s + tail;
}

// A BMP of a bit count the reader does not take is refused naming the counts it takes.
TEST_F(ImageReaders, BmpOfOtherBitCountsNamesTheCountsTaken) {
    ScratchDir dir;
    for (const uint16_t bits : {2, 12, 48}) {
        SCOPED_TRACE(bits);
        const std::string path = (dir / "a.bmp").string();
        WriteBytes(path, Bmp(2, 2, bits, 0, 54, std::string(64, '\0')));
        ASSERT_FALSE(ReadImageFile(path, kImageBmp, true));
        EXPECT_EQ(ImageReadFailureMessage(),
                  "画像ファイルを読み込めません\nこのBMPの画素のビット数には対応していません(1, 4, 8, 16, 24, 32 ビットのみ)。");
    }
}

// Masks whose bits are not one run, or that reach past a 16-bit pixel, are refused by name;
// masks that do not fit before the pixels make a damaged file.
TEST_F(ImageReaders, BmpColourMasksItCannotTakeAreRefused) {
    ScratchDir dir;
    auto masks = [](uint32_t r, uint32_t g, uint32_t b) {
        std::string s;
        for (uint32_t v : {r, g, b})
            for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    const std::string pixels(16, '\x5A');
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"gap.bmp", Bmp(2, 2, 16, 3, 66, masks(0xF0F0, 0x0F00, 0x000F) + pixels), "このBMPの色のマスクには対応していません。"},
        {"wide.bmp", Bmp(2, 2, 16, 3, 66, masks(0x1F0000, 0x07E0, 0x001F) + pixels), "このBMPの色のマスクには対応していません。"},
        {"masks_in_pixels.bmp", Bmp(2, 2, 16, 3, 54, pixels), nullptr},
        {"masks24.bmp", Bmp(2, 2, 24, 3, 66, masks(0xFF0000, 0xFF00, 0xFF) + pixels), "圧縮されたBMPには対応していません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(ReadImageFile(path, kImageBmp, true));
        if (c.message) {
            EXPECT_EQ(ImageReadFailureMessage(), std::string("画像ファイルを読み込めません\n") + c.message);
        }
    }
}

TEST_F(ImageReaders, DamagedFilesFailAndKeepTheImageThatWasThere) {
    ScratchDir dir;
    const std::string pngBytes = ReadBytes(imagetest::kReadersDir + "png24.png");
    const std::string jpegBytes = ReadBytes(imagetest::kReadersDir + "jpeg_rgb.jpg");
    const std::string tiffBytes = ReadBytes(imagetest::kReadersDir + "tif_rgb_lzw.tif");
    std::string corruptPng = pngBytes;
    corruptPng[60] ^= 0x55;  // inside the image data: its checksum no longer matches
    std::string corruptJpeg = jpegBytes;
    for (size_t i = 2; i < 40; ++i) corruptJpeg[i] = char(0xFF);
    std::string tiffBadOffset = tiffBytes;
    tiffBadOffset[4] = char(0xF0);  // the first directory far beyond the end
    const std::string row24(12, '\x7F');
    // A TIFF that claims 60000 x 60000 grey pixels.
    std::string hugeTiff("II*\0\x08\0\0\0", 8);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        hugeTiff += char(tag & 0xFF);
        hugeTiff += char(tag >> 8);
        hugeTiff += char(type);
        hugeTiff += '\0';
        hugeTiff += std::string("\x01\0\0\0", 4);
        for (int i = 0; i < 4; ++i) hugeTiff += char((value >> (8 * i)) & 0xFF);
    };
    hugeTiff += std::string("\x07\0", 2);
    entry(256, 4, 60000);
    entry(257, 4, 60000);
    entry(258, 3, 8);
    entry(262, 3, 1);
    entry(273, 4, 8);
    entry(278, 4, 60000);
    entry(279, 4, 16);
    hugeTiff += std::string(4, '\0');
    std::string hugePng = pngBytes;  // width 1 000 000 in its header (checksum mended)
    hugePng[16] = 0;
    hugePng[17] = 0x0F;
    hugePng[18] = 0x42;
    hugePng[19] = 0x40;

    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"truncated.png", pngBytes.substr(0, pngBytes.size() / 2)},
        {"corrupt.png", corruptPng},
        {"not_a.png", "GIF89a........"},
        {"huge.png", hugePng},
        {"truncated.jpg", jpegBytes.substr(0, jpegBytes.size() / 3)},
        {"corrupt.jpg", corruptJpeg},
        {"empty.jpg", ""},
        {"truncated.tif", tiffBytes.substr(0, tiffBytes.size() - 200)},
        {"bad_offset.tif", tiffBadOffset},
        {"huge.tif", hugeTiff},
        {"zero_width.bmp", Bmp(0, 1, 24, 0, 54, row24)},
        {"negative_width.bmp", Bmp(-4, 1, 24, 0, 54, row24)},
        {"zero_height.bmp", Bmp(4, 0, 24, 0, 54, row24)},
        {"huge.bmp", Bmp(100000, 100000, 24, 0, 54, row24)},
        {"offset_past_end.bmp", Bmp(4, 1, 24, 0, 5000, row24)},
        {"rows_cut_short.bmp", Bmp(4, 3, 24, 0, 54, row24)},
        {"bits16_rows_cut_short.bmp", Bmp(4, 2, 16, 0, 54, row24)},
        {"bits32_rows_cut_short.bmp", Bmp(4, 1, 32, 0, 54, row24)},
        {"rle8.bmp", Bmp(4, 1, 8, 1, 54 + 1024, std::string(1024, '\0') + row24)},
        {"short_header.bmp", Bmp(4, 1, 24, 0, 54, row24, 12)},
        {"not_a.bmp", "XX" + std::string(60, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetImageSlots();
        ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "png8_palette.png", kImagePng, true));
        const ImageSlot before = g_bgImage;
        const ImageHandle handle = g_bgImageHandle;
        const uint32_t palette5 = g_bgImagePalette[5];
        const auto path = dir / c.name;
        WriteBytes(path, c.bytes);
        EXPECT_FALSE(ReadImageFile(path.string(), ImageFileKindOf(path.string()), true));
        EXPECT_EQ(std::memcmp(&g_bgImage, &before, sizeof before), 0);
        EXPECT_TRUE(g_bgImageHandle == handle);
        EXPECT_EQ(g_bgImagePalette[5], palette5);
        EXPECT_EQ(g_bgImagePath, imagetest::kReadersDir + "png8_palette.png");
    }
    EXPECT_FALSE(ReadImageFile((dir / "missing.png").string(), kImagePng, true));
}

// Work bounded by the file: a JPEG declaring more pixels than its bytes can code (one bit
// per 8 x 8 block at the least) is refused before decoding, and a progressive file of more
// scans than any encoder writes is stopped. The most compressible ordinary file, a uniform
// 1024 x 1024 grey image from gdal_translate (QUALITY=90, optimised tables), still reads.
TEST_F(ImageReaders, JpegWorkIsBoundedByTheFile) {
    ScratchDir dir;
    DecodedImage image;
    EXPECT_FALSE(DecodeJpegImage(TestData("damaged/background-hang.jpg").string(), image));
    ASSERT_TRUE(DecodeJpegImage(TestData("image/white_1024.jpg").string(), image));
    EXPECT_EQ(image.width, 1024);
    EXPECT_EQ(image.height, 1024);
    {
        const uint8_t* pixels = image.handle.Lock();
        const int32_t stride = (image.width + 3) & ~3;
        for (int32_t y = 0; y < image.height; y += 97)
            for (int32_t x = 0; x < image.width; x += 89) ASSERT_EQ(pixels[size_t(y) * stride + x], 255) << x << " " << y;
        image.handle.Unlock();
    }
    FreeImageBlock(image.handle);

    // The progressive fixture with its last scan repeated: libjpeg takes a repeat with a
    // warning, so only the count stops it.
    const std::string progressive = ReadBytes(imagetest::kReadersDir + "jpeg_rgb_progressive.jpg");
    const size_t lastScan = progressive.rfind("\xFF\xDA");
    const size_t end = progressive.rfind("\xFF\xD9");
    ASSERT_NE(lastScan, std::string::npos);
    ASSERT_EQ(end, progressive.size() - 2);
    const std::string scan = progressive.substr(lastScan, end - lastScan);
    for (const auto& [repeats, reads] : {std::pair{0, true}, {100, true}, {480, true}, {520, false}, {3000, false}}) {
        SCOPED_TRACE(repeats);
        std::string bytes = progressive.substr(0, end);
        for (int i = 0; i < repeats; ++i) bytes += scan;
        bytes += "\xFF\xD9";
        const auto path = dir / "scans.jpg";
        WriteBytes(path, bytes);
        DecodedImage decoded;
        EXPECT_EQ(DecodeJpegImage(path.string(), decoded), reads);
        FreeImageBlock(decoded.handle);
    }
}

// Files written by gdal_translate and tiffcp, damaged by hand: a strip or tile that lies
// beyond the file, and an uncompressed image whose strips hold fewer bytes than its size
// asks, are refused before any block is sized by the header's claim.
TEST_F(ImageReaders, TiffStripsBeyondTheFileAreRefusedBeforeAnyBlock) {
    ScratchDir dir;
    const std::string rgb = ReadBytes(imagetest::kReadersDir + "tif_rgb.tif");        // one strip, 158 + 2553 = 2711 bytes
    const std::string lzw = ReadBytes(imagetest::kReadersDir + "tif_rgb_lzw.tif");    // one strip, 170 + 3418 bytes
    const std::string tiled = ReadBytes(imagetest::kReadersDir + "tif_rgb_tiled.tif");  // six 16 x 16 tiles, uncompressed
    ASSERT_EQ(rgb.size(), 2711u);
    ASSERT_EQ(lzw.size(), 3588u);
    const struct {
        const char* name;
        std::string base;
        std::vector<std::array<uint32_t, 3>> changes;  // tag, index, value
        size_t cut = 0;                                // bytes cut off the end
    } cases[] = {
        {"offset_past_end.tif", rgb, {{273, 0, 0x7FFFFF00}}},
        // 30000 x 30000 RGB claimed (a 3.6 GB block) over the same 2553 bytes.
        {"claims_30000_square.tif", rgb, {{256, 0, 30000}, {257, 0, 30000}, {278, 0, 30000}}},
        {"lzw_strip_past_end.tif", lzw, {{279, 0, 3419}}},
        {"tile_past_end.tif", tiled, {{324, 5, 0x7FFFFF00}}},
        {"tiles_cut_short.tif", tiled, {}, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = c.base;
        for (const auto& [tag, index, value] : c.changes) SetTiffValue(bytes, uint16_t(tag), index, value);
        bytes.resize(bytes.size() - c.cut);
        ResetImageSlots();
        ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "png8_palette.png", kImagePng, true));
        const ImageHandle handle = g_bgImageHandle;
        const auto path = dir / c.name;
        WriteBytes(path, bytes);
        g_imageBlockLargestAsked = 0;
        EXPECT_FALSE(ReadImageFile(path.string(), kImageTiff, true));
        EXPECT_EQ(g_imageBlockLargestAsked, 0u);
        EXPECT_TRUE(g_bgImageHandle == handle);
        EXPECT_EQ(g_bgImagePath, imagetest::kReadersDir + "png8_palette.png");
    }
    // The files as written read, whole; so does a single uncompressed strip whose byte
    // count overshoots the file: libtiff takes the bytes there, which hold the image.
    std::string overshoot = rgb;
    SetTiffValue(overshoot, 279, 0, 0x40000000);
    WriteBytes(dir / "byte_count_past_end.tif", overshoot);
    for (const std::string& file : {imagetest::kReadersDir + "tif_rgb.tif", imagetest::kReadersDir + "tif_rgb_lzw.tif", imagetest::kReadersDir + "tif_rgb_tiled.tif",
                                   (dir / "byte_count_past_end.tif").string()}) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(ReadImageFile(file, kImageTiff, true));
    }
}

// An uncompressed tiled TIFF, min-is-black, one sample of `bits` per pixel: each tile row
// starts on a byte and holds Sample(x, y) packed most significant bit first.
uint32_t Sample(int32_t x, int32_t y, int bits) { return uint32_t(x * 7 + y * 3 + x * y) & ((1u << bits) - 1); }

std::string TiledTiff(int32_t width, int32_t height, int bits, int32_t tileWidth, int32_t tileLength) {
    const int32_t across = (width + tileWidth - 1) / tileWidth, down = (height + tileLength - 1) / tileLength;
    const uint32_t tiles = uint32_t(across * down);
    const uint32_t rowBytes = (uint32_t(tileWidth) * bits + 7) / 8, tileBytes = rowBytes * tileLength;
    std::string pixels;
    for (int32_t ty = 0; ty < down; ++ty)
        for (int32_t tx = 0; tx < across; ++tx)
            for (int32_t r = 0; r < tileLength; ++r) {
                std::string row(rowBytes, '\0');
                for (int32_t c = 0; c < tileWidth; ++c) {
                    const int32_t x = tx * tileWidth + c, y = ty * tileLength + r;
                    const uint32_t v = x < width && y < height ? Sample(x, y, bits) : 0;
                    const uint32_t bit = uint32_t(c) * bits;
                    row[bit / 8] = char(uint8_t(row[bit / 8]) | v << (8 - bits - bit % 8));
                }
                pixels += row;
            }
    std::string out("II*\0", 4);
    auto u16 = [&](uint32_t v) { out += char(v & 0xFF), out += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    const uint32_t ifd = 8 + uint32_t(pixels.size()), arrays = ifd + 2 + 10 * 12 + 4;
    u32(ifd);
    out += pixels;
    u16(10);
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { u16(tag), u16(type), u32(count), u32(value); };
    entry(256, 4, 1, uint32_t(width));
    entry(257, 4, 1, uint32_t(height));
    entry(258, 3, 1, uint32_t(bits));
    entry(259, 3, 1, 1);
    entry(262, 3, 1, 1);
    entry(277, 3, 1, 1);
    entry(322, 4, 1, uint32_t(tileWidth));
    entry(323, 4, 1, uint32_t(tileLength));
    entry(324, 4, tiles, tiles == 1 ? 8 : arrays);
    entry(325, 4, tiles, tiles == 1 ? tileBytes : arrays + 4 * tiles);
    u32(0);
    for (uint32_t i = 0; tiles > 1 && i < tiles; ++i) u32(8 + i * tileBytes);
    for (uint32_t i = 0; tiles > 1 && i < tiles; ++i) u32(tileBytes);
    return out;
}

// Tiles are copied into the rows bytewise. Tiles narrower than the standard 16 pixels
// read as long as each starts on a byte; one that starts inside a byte is refused (it
// wrote past the row buffer) and leaves the image that was there.
TEST_F(ImageReaders, TiffTilesThatStartInsideAByteAreRefused) {
    ScratchDir dir;
    const struct {
        int32_t width, height;
        int bits;
        int32_t tileWidth, tileLength;
        bool reads;
        const char* file = nullptr;  // else written here
    } cases[] = {
        {12, 1, 1, 1, 1, false, "damaged/background-tile-width-1.tif"},
        {12, 1, 1, 1, 1, false},
        {37, 23, 1, 12, 16, false},
        {37, 23, 1, 4, 4, false},
        {37, 23, 4, 1, 16, false},
        {37, 23, 4, 3, 5, false},
        {37, 23, 2, 2, 2, false},
        {37, 23, 1, 16, 16, true},
        {37, 23, 1, 8, 3, true},
        {37, 23, 2, 4, 7, true},
        {37, 23, 4, 2, 16, true},
        {37, 23, 8, 1, 1, true},
        {37, 23, 8, 5, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, tiles " << c.tileWidth << " x " << c.tileLength);
        ResetImageSlots();
        ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "png8_palette.png", kImagePng, true));
        const ImageSlot before = g_bgImage;
        const ImageHandle handle = g_bgImageHandle;
        std::filesystem::path path = dir / "tiles.tif";
        if (c.file)
            path = TestData(c.file).string();
        else
            WriteBytes(path, TiledTiff(c.width, c.height, c.bits, c.tileWidth, c.tileLength));
        if (!c.reads) {
            EXPECT_FALSE(ReadImageFile(path.string(), kImageTiff, true));
            EXPECT_EQ(std::memcmp(&g_bgImage, &before, sizeof before), 0);
            EXPECT_TRUE(g_bgImageHandle == handle);
            EXPECT_EQ(g_bgImagePath, imagetest::kReadersDir + "png8_palette.png");
            continue;
        }
        ASSERT_TRUE(ReadImageFile(path.string(), kImageTiff, true));
        ASSERT_EQ(g_bgImage.width, c.width);
        ASSERT_EQ(g_bgImage.height, c.height);
        ASSERT_EQ(g_bgImage.isMono, c.bits == 1);
        const uint32_t top = (1u << c.bits) - 1;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                int r, g, b, bit;
                PixelAt(x, y, r, g, b, bit);
                const uint32_t v = Sample(x, y, c.bits);
                if (c.bits == 1)
                    ASSERT_EQ(uint32_t(bit), v) << x << " " << y;
                else
                    ASSERT_TRUE(r == g && g == b && uint32_t(r) == v * 255 / top) << x << " " << y << " " << r;
            }
    }
}

TEST_F(ImageReaders, NamedReadersReportThroughTheirHandles) {
    ImageHandle handle;
    int32_t w = 0, h = 0, mono = 0;
    ASSERT_EQ(LoadTiffImage(imagetest::kReadersDir + "tif_bit_black.tif", handle, w, h, mono), 1);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(mono, 1);
    const ImageHandle first = handle;
    EXPECT_EQ(LoadPngImage(imagetest::kReadersDir + "missing.png", handle, w, h, mono), 0);
    EXPECT_TRUE(handle == first);
    ASSERT_EQ(LoadJpegImage(imagetest::kReadersDir + "jpeg_rgb.jpg", handle, w, h), 1);
    EXPECT_FALSE(handle == first);
    FreeImageBlock(handle);

    g_bgImage.keepIndexed = 0;
    ASSERT_EQ(LoadBmpImage(imagetest::kReadersDir + "bmp8.bmp"), 1);
    EXPECT_EQ(g_bgImage.isIndexed8, 0);
    EXPECT_EQ(g_bgImage.stride, 4 * kW);
    EXPECT_EQ(g_bgImage.loaded, 1);
}

// Random damage to every fixture: each read either fails cleanly or gives a block that
// holds the rows its record states (the sanitized program checks the memory use).
TEST_F(ImageReaders, MutatedFilesNeverBreakTheReader) {
    ScratchDir dir;
    std::mt19937 rng(11102);
    const char* sources[] = {"bmp8.bmp", "bmp24.bmp", "png4_interlaced.png", "png24.png", "tif_rgb_lzw.tif",
                             "tif_rgb_separate_tiled.tif", "tif_bit_tiled.tif", "tif_palette4.tif", "jpeg_rgb.jpg",
                             "jpeg_grey.jpg", "tif_cmyk_separate.tif", "jpeg_cmyk.jpg"};
    for (const char* name : sources) {
        const std::string original = ReadBytes(imagetest::kReadersDir + name);
        const std::string ext = std::string(name).substr(std::string(name).rfind('.'));
        for (int trial = 0; trial < 30; ++trial) {
            std::string bytes = original;
            const int flips = 1 + int(rng() % 8);
            for (int i = 0; i < flips; ++i) bytes[rng() % bytes.size()] = char(rng());
            if (trial % 5 == 0) bytes.resize(rng() % bytes.size());
            const auto path = dir / ("m" + ext);
            WriteBytes(path, bytes);
            if (ReadImageFile(path.string(), ImageFileKindOf(path.string()), trial % 2 == 0)) {
                ASSERT_GT(g_bgImage.width, 0);
                ASSERT_GT(g_bgImage.height, 0);
                ASSERT_GE(g_bgImageHandle.Size(), size_t(g_bgImage.stride) * size_t(g_bgImage.height)) << name;
            }
        }
    }
}

}  // namespace
