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
        if (!testsupport::kAddressLimitUsable) GTEST_SKIP() << "no address-space limit under the sanitizers";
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
        ExpectRead(std::string("tests/data/damaged/") + name, 0, 0, 0, name);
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
        while (padding.size() < padded) padding += std::string("\xFF\xE9\xFF\xF0", 4) + std::string(0xFFF0 - 2, char(n));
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
