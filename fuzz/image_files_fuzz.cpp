// The background image readers (BMP, TIFF, PNG, JPEG) on one input: a picture that is
// taken has a block holding every row its record states, in the record's own row length;
// a refused one leaves the image that was there, its block and its path as they were.
#include <cstring>

#include "fuzz_support.h"
#include "image/image_readers.h"
#include "image/image_slot.h"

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
        ResetImageSlots();
    }
    return 0;
}
