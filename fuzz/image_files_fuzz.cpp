// The background image readers (BMP, TIFF, PNG, JPEG) on one input: a picture that is
// taken has a block holding every row its record states, in the record's own row length,
// and every row came from the file: the library decodes each row again on its own and
// meets no early end (libjpeg would fill the rows after one with grey, warning only; a
// lone Huffman scan lacking only its end of image had every bit it needed). A
// refused one leaves the image that was there, its block and its path as they were.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "fuzz_support.h"
#include "image/image_readers.h"
#include "image/image_slot.h"

namespace {

struct JpegWitness {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool hitMarker = false;  // a scan ran out of coded data
    bool endOfFile = false;
    bool resync = false;
};
void WitnessError(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegWitness*>(c->err)->jump, 1); }
void WitnessQuiet(j_common_ptr) {}
void WitnessMessage(j_common_ptr c, int level) {
    if (level >= 0) return;
    JpegWitness* w = reinterpret_cast<JpegWitness*>(c->err);
    const int code = c->err->msg_code;
    if (code == JWRN_HIT_MARKER) w->hitMarker = true;
    if (code == JWRN_JPEG_EOF) w->endOfFile = true;
    if (code == JWRN_MUST_RESYNC) w->resync = true;
}

bool JpegRowsAllCoded(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    jpeg_decompress_struct c;
    JpegWitness w;
    c.err = jpeg_std_error(&w.manager);
    w.manager.error_exit = WitnessError;
    w.manager.output_message = WitnessQuiet;
    w.manager.emit_message = WitnessMessage;
    volatile bool whole = false;
    if (setjmp(w.jump) == 0) {
        jpeg_create_decompress(&c);
        jpeg_stdio_src(&c, f);
        jpeg_read_header(&c, TRUE);
        c.out_color_space = c.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_start_decompress(&c);
        const bool oneScan = !jpeg_has_multiple_scans(&c);
        JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE,
                                                c.output_width * c.output_components, 1);
        while (c.output_scanline < c.output_height) jpeg_read_scanlines(&c, row, 1);
        jpeg_finish_decompress(&c);
        // A file that lacks only its end of image is whole when its one Huffman-coded scan
        // had every bit it needed: the library says when it runs short.
        const bool cut = w.hitMarker ||
                         (w.endOfFile && (c.arith_code || !oneScan || w.resync));
        whole = !cut;
    }
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return whole;
}

bool PngRowsAllCoded(const char* path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format &= ~uint32_t{PNG_FORMAT_FLAG_COLORMAP};  // palette images as colours
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    const bool whole = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return whole;
}

// Every strip or tile decodes to its whole size.
bool TiffRowsAllCoded(const char* path) {
    TIFF* t = TIFFOpen(path, "r");
    if (!t) return false;
    const bool tiled = TIFFIsTiled(t);
    const uint32_t count = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
    std::vector<uint8_t> buffer(size_t(tiled ? TIFFTileSize64(t) : TIFFStripSize64(t)));
    bool whole = !buffer.empty();
    for (uint32_t i = 0; whole && i < count; ++i) {
        const tmsize_t got = tiled ? TIFFReadEncodedTile(t, i, buffer.data(), tmsize_t(buffer.size()))
                                   : TIFFReadEncodedStrip(t, i, buffer.data(), tmsize_t(buffer.size()));
        whole = got > 0;
    }
    TIFFClose(t);
    return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (ResetImageSlots(), true);
    (void)ready;
    const bool keepIndexed = size % 2 != 0;
    const struct {
        ImageFileKind kind;
        const char* name;
    } readers[] = {{kImageBmp, "in.bmp"}, {kImageTiff, "in.tif"}, {kImagePng, "in.png"}, {kImageJpeg, "in.jpg"}};
    for (const auto& r : readers) {
        const std::filesystem::path path = fuzz::WriteInput(r.name, data, size);
        const ImageHandle before = g_bgImageHandle;
        const ImageSlot record = g_bgImage;
        const std::string beforePath = g_bgImagePath;
        if (!ReadImageFile(path.string(), r.kind, keepIndexed)) {
            FUZZ_CHECK(g_bgImageHandle == before && g_bgImagePath == beforePath);
            FUZZ_CHECK(std::memcmp(&record, &g_bgImage, sizeof record) == 0);
            continue;
        }
        const ImageSlot& image = g_bgImage;
        FUZZ_CHECK(image.width > 0 && image.height > 0 && image.width <= kMaxImageSide &&
                   image.height <= kMaxImageSide);
        FUZZ_CHECK(image.stride == ImageRowStride(image));
        FUZZ_CHECK(uint64_t(image.stride) * uint64_t(image.height) <= g_bgImageHandle.Size());
        FUZZ_CHECK(image.pixels == g_bgImageHandle.Lock());
        FUZZ_CHECK(g_bgImagePath == path.string());
        if (r.kind == kImageJpeg) FUZZ_CHECK(JpegRowsAllCoded(path.c_str()));
        if (r.kind == kImagePng) FUZZ_CHECK(PngRowsAllCoded(path.c_str()));
        if (r.kind == kImageTiff) FUZZ_CHECK(TiffRowsAllCoded(path.c_str()));
        ResetImageSlots();
    }
    return 0;
}
