// Small image files that declare huge pictures. Each coding can expand its bytes only so
// far (deflate 1032 times, PackBits 64, LZW a 4096-byte string per 9-bit code, a fax code
// a row per bit, JPEG 512 pixels per byte of its scans); a picture declared beyond four
// times that cannot come from the file and must be refused quickly and without the memory
// its header asks for, and never abort. The files are written by libtiff, libpng and
// libjpeg and then given a larger size in their headers. The same files as written read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "image/image_readers.h"
#include "image_test_support.h"
#include "../support/memory_limit.h"
#include "../support/peak_memory.h"
#include "../support/test_data.h"

namespace {

using imagetest::ReadBytes;
using imagetest::ScratchDir;
using imagetest::WriteBytes;
using testsupport::RunWithAddressLimit;

constexpr int64_t kLimitMiB = 1024;
// A refusal may cost no more than this above the test program's own memory.
constexpr int64_t kRefusalMiB = 100;

// Picture bytes: runs and noise, so that every coding has something to do.
std::vector<uint8_t> Content(std::mt19937& rng, size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes;) {
        const size_t run = 1 + rng() % 40;
        const uint8_t v = uint8_t(rng());
        const bool noise = rng() % 3 == 0;
        for (size_t k = 0; k < run && i < bytes; ++k, ++i) data[i] = noise ? uint8_t(rng()) : v;
    }
    return data;
}

struct TiffLayout {
    uint16_t compression;
    bool tiled;
    bool separate;
    uint16_t samples;  // 1 grey or 3 RGB
    uint16_t bits;     // 8, or 1 for grey
};

// Writes a width x height TIFF through libtiff.
bool WriteTiff(const std::string& path, const TiffLayout& l, uint32_t width, uint32_t height, std::mt19937& rng) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, l.separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    if (l.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16u * (1 + rng() % 3));
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16u * (1 + rng() % 3));
        for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i) {
            const std::vector<uint8_t> data = Content(rng, size_t(TIFFTileSize64(t)));
            if (TIFFWriteEncodedTile(t, i, const_cast<uint8_t*>(data.data()), tmsize_t(data.size())) < 0) break;
        }
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(1 + rng() % height));
        for (uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
            const std::vector<uint8_t> data = Content(rng, size_t(TIFFStripSize64(t)));
            if (TIFFWriteEncodedStrip(t, i, const_cast<uint8_t*>(data.data()), tmsize_t(data.size())) < 0) break;
        }
    }
    TIFFClose(t);
    return true;
}

// The most bytes `coded` bytes of the coding can give, rows of `rowBytes`.
double MostBytes(uint16_t compression, double coded, double rowBytes) {
    switch (compression) {
        case COMPRESSION_NONE: return coded;
        case COMPRESSION_PACKBITS: return 64 * coded;
        case COMPRESSION_ADOBE_DEFLATE: return 1032 * coded;
        case COMPRESSION_LZW: return 4096 * coded;
        default: return 8 * coded * rowBytes;  // fax: at least a bit a row
    }
}

// Runs the read in a child under the address limit: 0 refused, 1 read as `width` x
// `height`, 2 read at another size, 3 refused after asking for an image block of more
// than the refusal's memory (the limit would hide such a request: it fails at once).
testsupport::LimitedRun ReadLimited(const std::string& path, int64_t width = -1, int64_t height = -1) {
    return RunWithAddressLimit(kLimitMiB, [&] {
        g_imageBlockLargestAsked = 0;
        DecodedImage d;
        ImageHandle h;
        int32_t w = 0, ht = 0, mono = 0;
        int32_t ok = 0;
        switch (ImageFileKindOf(path)) {
            case kImageTiff: ok = LoadTiffImage(path, h, w, ht, mono); break;
            case kImagePng: ok = LoadPngImage(path, h, w, ht, mono); break;
            case kImageJpeg: ok = LoadJpegImage(path, h, w, ht); break;
            default:
                ok = LoadBmpImage(path);
                w = g_bgImage.width, ht = g_bgImage.height;
                break;
        }
        if (!ok) return g_imageBlockLargestAsked > size_t(kRefusalMiB) << 20 ? 3 : 0;
        return w == width && ht == height ? 1 : 2;
    });
}

class ImageDeclaredSize : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::AddressLimitUsable()) GTEST_SKIP() << "no address-space limit under the sanitizers";
        ResetImageSlots();
    }
    void TearDown() override { ResetImageSlots(); }
    // Checks a read refused within the memory bound, or read at the size it was written.
    void ExpectRead(const std::string& path, int expected, int64_t width, int64_t height, const std::string& what) {
        const testsupport::LimitedRun run = ReadLimited(path, width, height);
        ASSERT_TRUE(run.exited) << what << ": " << run.Describe();
        EXPECT_EQ(run.code, expected) << what << ": " << run.Describe();
        if (expected == 0) {
            EXPECT_LT(run.peakMiB - testsupport::PeakResidentMiB(), kRefusalMiB) << what << ": " << run.Describe();
        }
    }
};

// The files the fuzzer found, kept as they were.
TEST_F(ImageDeclaredSize, FoundFilesAreRefusedQuickly) {
    for (const char* name : {"image_tiff-deflate-tile-32768.tif", "image_tiff-planar-30000.tif",
                             "image_png-declared-32768x32767.png", "image_tiff-packbits-declared-32000x32000.tif"}) {
        ExpectRead(std::string(TestData("damaged/").string()) + name, 0, 0, 0, name);
    }
}

TEST_F(ImageDeclaredSize, TiffOfEveryLayoutAndCoding) {
    ScratchDir dir;
    std::mt19937 rng(11102);
    const uint16_t codings[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE,
                                COMPRESSION_CCITTFAX4};
    const int count = testsupport::RandomCaseCount(24);
    int refused = 0, read = 0;
    for (int n = 0; n < count; ++n) {
        TiffLayout l{codings[n % 5], rng() % 2 == 0, false, 3, 8};
        if (l.compression == COMPRESSION_CCITTFAX4) {
            l.samples = 1, l.bits = 1;
        } else {
            l.samples = rng() % 2 ? 3 : 1;
            l.separate = l.samples == 3 && rng() % 2;
        }
        // Fax pictures small: their bytes code many rows each.
        const uint32_t side = l.bits == 1 ? 24 : 80;
        const uint32_t w = 16 + rng() % side, h = 16 + rng() % side;
        const std::string path = (dir / "t.tif").string();
        ASSERT_TRUE(WriteTiff(path, l, w, h, rng));
        const std::string what = testing::PrintToString(std::vector<int>{l.compression, l.tiled, l.separate, l.samples,
                                                                         int(w), int(h)});
        ExpectRead(path, 1, w, h, "as written " + what);
        ++read;

        // One strip or tile a plane over all of a large picture, its bytes as written.
        std::string bytes = ReadBytes(path);
        const double planes = l.separate ? 3 : 1;
        const double pixelBits = double(l.bits) * l.samples / planes;
        uint32_t W = 0, H = 0;
        int tries = 0;
        do {
            W = 2000 + rng() % 63000, H = 2000 + rng() % 63000;
            if (l.tiled) W = (W + 15) & ~15u, H = (H + 15) & ~15u;
        } while (++tries < 100000 && (double(W) * H * 4 > double(kMaxImageBytes) ||
                                      double(W) * H * pixelBits / 8 <
                                          4 * MostBytes(l.compression, double(bytes.size()), W * pixelBits / 8)));
        ASSERT_LT(tries, 100000) << "no size beyond what " << bytes.size() << " bytes code: " << what;
        imagetest::SetTiffValue(bytes, TIFFTAG_IMAGEWIDTH, 0, W);
        imagetest::SetTiffValue(bytes, TIFFTAG_IMAGELENGTH, 0, H);
        if (l.tiled) {
            imagetest::SetTiffValue(bytes, TIFFTAG_TILEWIDTH, 0, W);
            imagetest::SetTiffValue(bytes, TIFFTAG_TILELENGTH, 0, H);
        } else {
            imagetest::SetTiffValue(bytes, TIFFTAG_ROWSPERSTRIP, 0, H);
        }
        WriteBytes(path, bytes);
        ExpectRead(path, 0, 0, 0, "declared " + std::to_string(W) + " x " + std::to_string(H) + " " + what);
        ++refused;
    }
    std::printf("TIFF: %d read as written, %d declared too large refused\n", read, refused);
}

// The coded bytes of a flat picture of `width` x `rows` written by libtiff as one strip,
// or as one tile of that size.
std::string CodedFrame(const std::string& path, uint16_t compression, uint16_t bits, uint32_t width, uint32_t rows,
                       bool tiled) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return {};
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
    const uint64_t bytes = uint64_t(width) * rows * bits / 8;
    std::vector<uint8_t> flat(bytes, bits == 1 ? 0x00 : 0x5A);
    if (tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, width);
        TIFFSetField(t, TIFFTAG_TILELENGTH, rows);
        TIFFWriteEncodedTile(t, 0, flat.data(), tmsize_t(bytes));
    } else {
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
        TIFFWriteEncodedStrip(t, 0, flat.data(), tmsize_t(bytes));
    }
    TIFFClose(t);
    t = TIFFOpen(path.c_str(), "r");
    if (!t) return {};
    std::string coded(size_t(TIFFGetStrileByteCount(t, 0)), '\0');
    const tmsize_t got = tiled ? TIFFReadRawTile(t, 0, coded.data(), tmsize_t(coded.size()))
                               : TIFFReadRawStrip(t, 0, coded.data(), tmsize_t(coded.size()));
    TIFFClose(t);
    return got == tmsize_t(coded.size()) ? coded : std::string();
}

struct TiffCoding {
    uint16_t compression;
    const char* name;
};
const TiffCoding kTiffCodings[] = {{COMPRESSION_NONE, "none"},           {COMPRESSION_PACKBITS, "PackBits"},
                                   {COMPRESSION_LZW, "LZW"},             {COMPRESSION_ADOBE_DEFLATE, "deflate"},
                                   {COMPRESSION_ZSTD, "Zstandard"},      {COMPRESSION_LZMA, "LZMA"},
                                   {COMPRESSION_CCITTFAX4, "CCITT G4"}};

// Strips or tiles that point at the same bytes: each file byte is counted once, so a
// picture whose strips all decode one small frame is refused before its block is made,
// for every coding. The same frames each in bytes of their own read.
TEST_F(ImageDeclaredSize, TiffStripsAndTilesSharingBytes) {
    ScratchDir dir;
    const std::string path = (dir / "shared.tif").string();
    for (const TiffCoding& c : kTiffCodings) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TIFFIsCODECConfigured(c.compression));
        const bool fax = c.compression == COMPRESSION_CCITTFAX4;
        const uint16_t bits = fax ? 1 : 8;
        const uint32_t width = fax ? 16000 : 4000, height = 20000;
        const std::string frame = CodedFrame(path, c.compression, bits, width, 1, false);
        ASSERT_FALSE(frame.empty());
        const uint32_t n = uint32_t(frame.size());
        imagetest::CraftedTiff t;
        t.width = width;
        t.compression = c.compression;
        t.bits = bits;
        t.photometric = PHOTOMETRIC_MINISBLACK;
        t.rowsPerStrip = 1;

        // Every strip on the one frame.
        t.height = height;
        t.data = frame;
        t.striles.assign(height, {0, n});
        WriteBytes(path, imagetest::BuildTiff(t));
        ExpectRead(path, 0, 0, 0, std::string(c.name) + ": " + std::to_string(height) + " strips on one frame");

        // Each strip a byte further into the one before: a chain of overlaps over few
        // bytes, for the codings whose bound over the chain's bytes is below this picture
        // (Zstandard and LZMA are held to 65536 times their bytes, fax to a row a bit).
        if (c.compression != COMPRESSION_ZSTD && c.compression != COMPRESSION_LZMA && !fax) {
            t.data = frame + std::string(height, '\0');
            for (uint32_t i = 0; i < height; ++i) t.striles[i] = {i, n};
            WriteBytes(path, imagetest::BuildTiff(t));
            ExpectRead(path, 0, 0, 0, std::string(c.name) + ": strips overlapping in a chain");
        }

        // The last strip running past the file.
        t.data = frame;
        t.striles.assign(height, {0, n});
        t.striles.back().second = 1u << 30;
        WriteBytes(path, imagetest::BuildTiff(t));
        ExpectRead(path, 0, 0, 0, std::string(c.name) + ": last strip past the file");

        // Each strip its own copy of the frame: a sound file.
        t.height = 16;
        t.data.clear();
        t.striles.clear();
        for (uint32_t i = 0; i < t.height; ++i) t.striles.push_back({uint32_t(t.data.size()), n}), t.data += frame;
        WriteBytes(path, imagetest::BuildTiff(t));
        ExpectRead(path, 1, width, t.height, std::string(c.name) + ": each strip its own bytes");

        if (fax) continue;
        // Tiles: 1024 tiles of 256 x 256 on one frame, and the same tiles each in bytes
        // of their own.
        const std::string tile = CodedFrame(path, c.compression, bits, 256, 256, true);
        ASSERT_FALSE(tile.empty());
        imagetest::CraftedTiff tiled = t;
        tiled.rowsPerStrip = 0;
        tiled.tileWidth = tiled.tileLength = 256;
        tiled.width = tiled.height = 8192;
        tiled.data = tile;
        tiled.striles.assign(1024, {0, uint32_t(tile.size())});
        WriteBytes(path, imagetest::BuildTiff(tiled));
        ExpectRead(path, 0, 0, 0, std::string(c.name) + ": 1024 tiles on one tile's bytes");
        tiled.width = tiled.height = 512;
        tiled.data = tile + tile + tile + tile;
        tiled.striles.clear();
        for (uint32_t i = 0; i < 4; ++i) tiled.striles.push_back({i * uint32_t(tile.size()), uint32_t(tile.size())});
        WriteBytes(path, imagetest::BuildTiff(tiled));
        ExpectRead(path, 1, 512, 512, std::string(c.name) + ": four tiles, each its own bytes");
    }
}

// JPEG through libjpeg: a flat picture, Huffman (baseline or progressive) or
// arithmetic coded.
void WriteFlatJpeg(const std::string& path, uint32_t side, bool progressive, bool arithmetic) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = side;
    c.image_height = side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (progressive) jpeg_simple_progression(&c);
    c.arith_code = arithmetic ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(side) * 3, 0x80);
    while (c.next_scanline < side) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

// The most compressible sound files, flat pictures written by the libraries themselves
// in every coding: each reads whole. 1024 pixels square (the codings' ratio does not grow
// with the size), the arithmetic-coded JPEG 4000.
TEST_F(ImageDeclaredSize, FlatPicturesOfEveryCodingAreRead) {
    ScratchDir dir;
    constexpr uint32_t kSide = 1024, kJpegSide = 4000;
    for (const TiffCoding& c : kTiffCodings) {
        const bool fax = c.compression == COMPRESSION_CCITTFAX4;
        for (const bool tiled : {false, true}) {
            if (fax && tiled) continue;
            const std::string path = (dir / "flat.tif").string();
            TIFF* t = TIFFOpen(path.c_str(), "w");
            ASSERT_TRUE(t);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kSide);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, kSide);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, fax ? 1 : 8);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_COMPRESSION, c.compression);
            const size_t rowBytes = fax ? kSide / 8 : kSide;
            if (tiled) {
                TIFFSetField(t, TIFFTAG_TILEWIDTH, 256u);
                TIFFSetField(t, TIFFTAG_TILELENGTH, 256u);
                const std::vector<uint8_t> flat(size_t(TIFFTileSize64(t)), 0x33);
                for (uint32_t i = 0; i < TIFFNumberOfTiles(t); ++i)
                    ASSERT_GE(TIFFWriteEncodedTile(t, i, const_cast<uint8_t*>(flat.data()), tmsize_t(flat.size())), 0);
            } else {
                TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
                std::vector<uint8_t> row(rowBytes, fax ? 0 : 0x33);
                for (uint32_t y = 0; y < kSide; ++y) ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, 0), 1);
            }
            TIFFClose(t);
            ExpectRead(path, 1, kSide, kSide, std::string("TIFF ") + c.name + (tiled ? " tiled" : " strips"));
        }
    }
    {
        const std::string path = (dir / "flat.png").string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 9);
        png_write_info(png, info);
        std::vector<uint8_t> row(3 * kSide, 0x44);
        for (uint32_t y = 0; y < kSide; ++y) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        ExpectRead(path, 1, kSide, kSide, "PNG");
    }
    const struct {
        bool progressive, arithmetic;
        const char* name;
    } jpegs[] = {{false, false, "JPEG baseline"}, {true, false, "JPEG progressive"},
                 {false, true, "JPEG arithmetic"}, {true, true, "JPEG progressive arithmetic"}};
    for (const auto& j : jpegs) {
        const std::string path = (dir / "flat.jpg").string();
        const uint32_t side = j.arithmetic && !j.progressive ? kJpegSide : kSide;
        WriteFlatJpeg(path, side, j.progressive, j.arithmetic);
        ExpectRead(path, 1, side, side, j.name + (" of " + std::to_string(ReadBytes(path).size()) + " bytes"));
    }
    // An arithmetic-coded frame beyond its own bound (64 M pixels), 20000 x 17000 over a
    // flat picture's few bytes, is refused before its block is made.
    const std::string path = (dir / "flat.jpg").string();
    WriteFlatJpeg(path, 64, false, true);
    std::string bytes = ReadBytes(path);
    const size_t frame = bytes.find("\xFF\xC9");  // SOF9: extended sequential, arithmetic
    ASSERT_NE(frame, std::string::npos);
    bytes[frame + 5] = char(17000 >> 8), bytes[frame + 6] = char(17000 & 0xFF);
    bytes[frame + 7] = char(20000 >> 8), bytes[frame + 8] = char(20000 & 0xFF);
    WriteBytes(path, bytes);
    ExpectRead(path, 0, 0, 0, "arithmetic, declared 20000 x 17000");
}

// PNG through libpng: RGB, palette or 1-bit grey, plain or interlaced.
std::string WritePng(const std::string& path, int kind, bool interlaced, uint32_t w, uint32_t h, std::mt19937& rng) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    const int type = kind == 0 ? PNG_COLOR_TYPE_RGB : kind == 1 ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_GRAY;
    const int depth = kind == 2 ? 1 : 8;
    png_set_IHDR(png, info, w, h, depth, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    if (kind == 1) png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    const size_t rowBytes = kind == 0 ? 3 * w : kind == 1 ? w : (w + 7) / 8;
    std::vector<uint8_t> data = Content(rng, rowBytes * h);
    std::vector<png_bytep> rows(h);
    for (uint32_t y = 0; y < h; ++y) rows[y] = data.data() + y * rowBytes;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return ReadBytes(path);
}

uint32_t Crc32(const char* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= uint8_t(p[i]);
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void PutBig32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (24 - 8 * i));
}

TEST_F(ImageDeclaredSize, PngPlainAndInterlaced) {
    ScratchDir dir;
    std::mt19937 rng(2110);
    const int count = testsupport::RandomCaseCount(12);
    for (int n = 0; n < count; ++n) {
        const int kind = n % 3;
        const bool interlaced = (n / 3) % 2;
        const uint32_t w = 8 + rng() % 90, h = 8 + rng() % 90;
        const std::string path = (dir / "p.png").string();
        std::string bytes = WritePng(path, kind, interlaced, w, h, rng);
        const std::string what = std::to_string(kind) + (interlaced ? " interlaced " : " plain ");
        ExpectRead(path, 1, w, h, what + "as written");
        const double pixelBits = kind == 0 ? 24 : kind == 1 ? 8 : 1;
        uint32_t W, H;
        do {
            W = 1000 + rng() % 64000, H = 1000 + rng() % 64000;
        } while (double(W) * H * 4 > double(kMaxImageBytes) || double(W) * H * pixelBits / 8 < 4 * 1032.0 * bytes.size());
        // IHDR: the chunk's data at 16, its CRC over type and data at 29.
        PutBig32(bytes, 16, W);
        PutBig32(bytes, 20, H);
        PutBig32(bytes, 29, Crc32(bytes.data() + 12, 17));
        WriteBytes(path, bytes);
        ExpectRead(path, 0, 0, 0, what + std::to_string(W) + " x " + std::to_string(H));
    }
}

// JPEG through libjpeg, baseline or progressive, 4:4:4 or 4:2:0, with APP9 segments of
// padding after the start.
std::string WriteJpeg(const std::string& path, bool progressive, bool subsampled, std::mt19937& rng,
                      uint32_t side = 64) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = side;
    c.image_height = side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    if (!subsampled) c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> data = Content(rng, size_t(side) * side * 3);
    while (c.next_scanline < side) {
        JSAMPROW row = data.data() + size_t(c.next_scanline) * side * 3;
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
    return ReadBytes(path);
}

TEST_F(ImageDeclaredSize, JpegBaselineAndProgressivePaddedBeforeTheScans) {
    ScratchDir dir;
    std::mt19937 rng(512);
    const int count = testsupport::RandomCaseCount(8);
    for (int n = 0; n < count; ++n) {
        const bool progressive = n % 2, subsampled = (n / 2) % 2;
        const std::string path = (dir / "j.jpg").string();
        const std::string plain = WriteJpeg(path, progressive, subsampled, rng);
        const size_t scans = plain.find("\xFF\xDA");
        ASSERT_NE(scans, std::string::npos);
        const size_t scanBytes = plain.size() - scans;
        // Up to 2 MB of APP9 segments after the start of image.
        std::string padding;
        const size_t padded = rng() % (2 << 20);
        while (padding.size() < padded) {
            padding.append("\xFF\xE9\xFF\xF0", 4);
            padding.append(0xFFF0 - 2, char(n));
        }
        std::string bytes = plain.substr(0, 2) + padding + plain.substr(2);
        const std::string what = std::string(progressive ? "progressive" : "baseline") + (subsampled ? " 4:2:0 " : " 4:4:4 ") +
                                 std::to_string(padding.size()) + " bytes of padding";
        WriteBytes(path, bytes);
        ExpectRead(path, 1, 64, 64, what);
        // The frame's size: a picture more than four times what the scans can code.
        uint32_t W, H;
        do {
            W = 1000 + rng() % 64000, H = 1000 + rng() % 64000;
        } while (double(W) * H * 4 > double(kMaxImageBytes) || double(W) * H < 4 * 512.0 * scanBytes);
        const size_t frame = bytes.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
        ASSERT_NE(frame, std::string::npos);
        bytes[frame + 5] = char(H >> 8), bytes[frame + 6] = char(H);
        bytes[frame + 7] = char(W >> 8), bytes[frame + 8] = char(W);
        WriteBytes(path, bytes);
        ExpectRead(path, 0, 0, 0, what + ", declared " + std::to_string(W) + " x " + std::to_string(H));
    }
}

// A progressive file whose scans could code the pixels it declares, but whose whole-image
// coefficients (20000 x 20000, 4:4:4: 2.4 GB) exceed libjpeg's working memory: refused
// before they are taken, under an address space that would hold them.
TEST_F(ImageDeclaredSize, JpegCoefficientsBeyondTheWorkingMemoryAreRefused) {
    ScratchDir dir;
    std::mt19937 rng(4096);
    const std::string path = (dir / "big.jpg").string();
    std::string bytes = WriteJpeg(path, true, false, rng, 1600);
    ASSERT_GT(double(bytes.size() - bytes.find("\xFF\xDA")) * 512, 20000.0 * 20000);
    const size_t frame = bytes.find("\xFF\xC2");
    ASSERT_NE(frame, std::string::npos);
    bytes[frame + 5] = char(20000 >> 8), bytes[frame + 6] = char(20000 & 0xFF);
    bytes[frame + 7] = char(20000 >> 8), bytes[frame + 8] = char(20000 & 0xFF);
    WriteBytes(path, bytes);
    const auto run = RunWithAddressLimit(testsupport::AddressSpaceMiB() + 3072, [&] {
        ImageHandle h;
        int32_t w = 0, ht = 0;
        return LoadJpegImage(path, h, w, ht);
    });
    ASSERT_TRUE(run.exited) << run.Describe();
    EXPECT_EQ(run.code, 0);
    EXPECT_LT(run.peakMiB - testsupport::PeakResidentMiB(), kRefusalMiB) << run.Describe();
}

// A scan that meets its end of image before the last row is refused, not shown grey
// below the coded rows: the file found by fuzzing, and sound files cut inside a scan
// with the end-of-image marker put right there. Only the scans' coded bytes bound the
// declared size: the found frame declared 20000 x 17000 with 665000 zero bytes after
// its end is refused before its block is made, while sound files padded before, between
// and after their scans read.
TEST_F(ImageDeclaredSize, JpegScansEndingEarlyOrPadded) {
    ScratchDir dir;
    const std::string foundPath = TestData("damaged/image_jpeg-600x600-no-tail.jpg").string();
    const std::string found = ReadBytes(foundPath);
    ASSERT_EQ(found.size(), 1137u);
    ExpectRead(foundPath, 0, 0, 0, "600 x 600, the scan meeting its end after a few rows");
    std::string tail = found;
    const size_t sof = tail.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    tail[sof + 5] = char(17000 >> 8), tail[sof + 6] = char(17000 & 0xFF);
    tail[sof + 7] = char(20000 >> 8), tail[sof + 8] = char(20000 & 0xFF);
    tail += std::string(665000, '\0');
    const std::string path = (dir / "j.jpg").string();
    WriteBytes(path, tail);
    ExpectRead(path, 0, 0, 0, "20000 x 17000 with 665000 zero bytes after the end");

    std::mt19937 rng(11104);
    for (const bool progressive : {false, true}) {
        const std::string plain = WriteJpeg(path, progressive, true, rng, 128);
        const size_t firstScan = plain.find("\xFF\xDA");
        const size_t scanData = firstScan + 2 + (uint8_t(plain[firstScan + 2]) << 8 | uint8_t(plain[firstScan + 3]));
        // The first marker after the scan's data: 0xFF not followed by 0 or a restart.
        size_t scanEnd = scanData;
        while (scanEnd + 1 < plain.size() &&
               !(uint8_t(plain[scanEnd]) == 0xFF && plain[scanEnd + 1] != 0 && (uint8_t(plain[scanEnd + 1]) & 0xF8) != 0xD0))
            ++scanEnd;
        ASSERT_LT(scanEnd + 1, plain.size());
        for (const double at : {0.05, 0.5, 0.9}) {
            // Cut at a byte that is no marker's second byte.
            size_t cut = scanData + size_t(at * double(scanEnd - scanData));
            while (uint8_t(plain[cut - 1]) == 0xFF) ++cut;
            WriteBytes(path, plain.substr(0, cut) + "\xFF\xD9");
            ExpectRead(path, 0, 0, 0, std::string(progressive ? "progressive" : "baseline") + " first scan cut at " +
                                          std::to_string(at));
        }
        // Padding: 1 MB of APP9 segments after the start and before the second scan, 1 MB
        // of zeros after the end.
        std::string padding;
        while (padding.size() < (1 << 20)) padding += std::string("\xFF\xE9\xFF\xF0", 4) + std::string(0xFFF0 - 2, '\x07');
        std::string padded = plain.substr(0, 2) + padding + plain.substr(2);
        if (progressive) {
            const size_t second = padded.find("\xFF\xDA", padded.find("\xFF\xDA") + 2);
            ASSERT_NE(second, std::string::npos);
            padded.insert(second, padding);
        }
        padded += std::string(1 << 20, '\0');
        WriteBytes(path, padded);
        const std::string what = std::string(progressive ? "progressive" : "baseline") + " padded";
        ExpectRead(path, 1, 128, 128, what);
        // The same declaring a frame beyond what its scans can code, padding or not.
        const size_t frame = padded.find(progressive ? "\xFF\xC2" : "\xFF\xC0");
        ASSERT_NE(frame, std::string::npos);
        const uint32_t side = 30000;
        ASSERT_GT(double(side) * side, 4 * 512.0 * double(plain.size()));
        padded[frame + 5] = char(side >> 8), padded[frame + 6] = char(side & 0xFF);
        padded[frame + 7] = char(side >> 8), padded[frame + 8] = char(side & 0xFF);
        WriteBytes(path, padded);
        ExpectRead(path, 0, 0, 0, what + ", declared 30000 x 30000");
    }
}

std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk(4, '\0');
    PutBig32(chunk, 0, uint32_t(data.size()));
    chunk += std::string(type, 4) + data + std::string(4, '\0');
    PutBig32(chunk, chunk.size() - 4, Crc32(chunk.data() + 4, data.size() + 4));
    return chunk;
}

// Only the IDAT chunks code pixels. The file found by fuzzing, a header of 20000 x 17000
// RGB, 990000 bytes of a private chunk and an IDAT of 11 bytes, built here: refused
// before its block is made. Sound files padded with private chunks before and after
// their image data read; declaring a size beyond their image data, they are refused; and
// one whose image data stops short is refused rather than shown in part.
TEST_F(ImageDeclaredSize, PngPaddedWithAncillaryChunks) {
    ScratchDir dir;
    const std::string path = (dir / "p.png").string();
    const std::string signature("\x89PNG\r\n\x1A\n", 8);
    std::string ihdr(13, '\0');
    PutBig32(ihdr, 0, 20000);
    PutBig32(ihdr, 4, 17000);
    ihdr[8] = 8, ihdr[9] = 2;
    WriteBytes(path, signature + PngChunk("IHDR", ihdr) + PngChunk("prVt", std::string(990000, '\0')) +
                         PngChunk("IDAT", std::string("\x78\x9C\x63\x60\x40\x05\x00\x00\x10\x00\x01", 11)) +
                         PngChunk("IEND", ""));
    ExpectRead(path, 0, 0, 0, "the found layout: 20000 x 17000 over 11 bytes of image data");

    std::mt19937 rng(2111);
    for (int kind = 0; kind < 3; ++kind) {
        const std::string plain = WritePng(path, kind, kind == 1, 96, 80, rng);
        const size_t iend = plain.size() - 12;
        ASSERT_EQ(plain.substr(iend + 4, 4), "IEND");
        const std::string pad = PngChunk("prVt", std::string(1 << 20, '\0'));
        std::string padded = plain.substr(0, 33) + pad + plain.substr(33, iend - 33) + pad + plain.substr(iend);
        WriteBytes(path, padded);
        const std::string what = "kind " + std::to_string(kind) + " padded";
        ExpectRead(path, 1, 96, 80, what);
        PutBig32(padded, 16, 30000);
        PutBig32(padded, 20, 30000);
        PutBig32(padded, 29, Crc32(padded.data() + 12, 17));
        WriteBytes(path, padded);
        ExpectRead(path, 0, 0, 0, what + ", declared 30000 x 30000");
        // The image data cut to half, its chunk whole.
        const size_t idat = plain.find("IDAT") - 4;
        const uint32_t length = uint32_t(uint8_t(plain[idat]) << 24 | uint8_t(plain[idat + 1]) << 16 |
                                         uint8_t(plain[idat + 2]) << 8 | uint8_t(plain[idat + 3]));
        const std::string half = plain.substr(0, idat) + PngChunk("IDAT", plain.substr(idat + 8, length / 2)) +
                                 PngChunk("IEND", "");
        WriteBytes(path, half);
        ExpectRead(path, 0, 0, 0, "kind " + std::to_string(kind) + ", image data cut to half");
    }
}

TEST_F(ImageDeclaredSize, BmpDeclaringMoreRowsThanItHolds) {
    ScratchDir dir;
    std::mt19937 rng(54);
    for (int n = 0; n < testsupport::RandomCaseCount(4); ++n) {
        const uint32_t W = 1000 + rng() % 30000, H = 1000 + rng() % 30000;
        std::string bmp(54 + 4096, '\0');
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = char(v >> (8 * i));
        };
        bmp[0] = 'B', bmp[1] = 'M';
        put32(2, uint32_t(bmp.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, W);
        put32(22, H);
        bmp[26] = 1, bmp[28] = 24;
        const std::string path = (dir / "b.bmp").string();
        WriteBytes(path, bmp);
        ExpectRead(path, 0, 0, 0, std::to_string(W) + " x " + std::to_string(H));
    }
}

}  // namespace

namespace {

// A sound file whose read needs more memory than there is: the reader refuses it like any
// other file it cannot read, and the program goes on. A 4096 x 4096 tile of 16 MB under
// an address space 8 MB larger than the process's.
TEST_F(ImageDeclaredSize, MemoryThatRunsOutRefusesTheFile) {
    ScratchDir dir;
    const std::string path = (dir / "big_tile.tif").string();
    TIFF* t = TIFFOpen(path.c_str(), "w");
    ASSERT_TRUE(t);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4096u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4096u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_TILEWIDTH, 4096u);
    TIFFSetField(t, TIFFTAG_TILELENGTH, 4096u);
    std::vector<uint8_t> tile(4096 * 4096, 7);
    ASSERT_GE(TIFFWriteEncodedTile(t, 0, tile.data(), tmsize_t(tile.size())), 0);
    TIFFClose(t);
    tile = {};
    ExpectRead(path, 1, 4096, 4096, "with memory enough");
    const auto run = RunWithAddressLimit(testsupport::AddressSpaceMiB() + 8, [&] {
        ImageHandle h;
        int32_t w = 0, ht = 0, mono = 0;
        return LoadTiffImage(path, h, w, ht, mono);
    });
    ASSERT_TRUE(run.exited) << run.Describe();
    EXPECT_EQ(run.code, 0);
}

}  // namespace
