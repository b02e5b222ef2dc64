/*
 * Tests the background-image commands through the globals they change: choosing a file, reading
 * its world or MPI position file, refusing damaged or unsupported pictures, and saving. File
 * dialogs and message boxes are replaced by recorders. Each test queues answers before a command
 * and then checks RecordedFileDialogs and RecordedMessages. The fixture resets the data model, the
 * image slots and both recorders before each test, and afterwards frees the document images, so
 * every test starts with an empty g_bgImage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "dxf/dxf_store.h"
#include "image/image_command.h"
#include "image/image_readers.h"
#include "image_test_support.h"
#include "model/document.h"
#include "model/document_services.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "../support/test_data.h"

namespace {

namespace fs = std::filesystem;
using imagetest::ReadBytes;
using imagetest::ScratchDir;
using imagetest::WriteBytes;


class ImageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ResetImageSlots();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    void TearDown() override {
        FreeDocumentImages();
        ResetImageSlots();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    // Copies a reader fixture into the scratch directory under a new name, so that companion files
    // can be written beside it. Overwriting lets tests reuse a name.
    fs::path Copy(const std::string& fixture, const std::string& name) {
        const fs::path path = m_dir / name;
        fs::copy_file(imagetest::kReadersDir + fixture, path, fs::copy_options::overwrite_existing);
        return path;
    }
    ScratchDir m_dir;
};

TEST_F(ImageCommands, ChoosingAnImageLoadsPlacesAndCentresTheView) {
    ASSERT_EQ(g_pointCount, 0);
    const fs::path image = Copy("tif_palette8.tif", "map.tif");
    // World file: pixel size 2, no rotation, y step -2, and an upper-left pixel centre of (10001,
    // 20045). Stepping half a pixel, 1 unit, outward gives the corner (10000, 20046).
    WriteBytes(m_dir / "map.tfw", "2\r\n0\r\n0\r\n-2\r\n10001\r\n20045\r\n");
    QueueFileDialogAnswer(image.string());
    EXPECT_EQ(OnBackgroundImageSelect({}), BackgroundImageSelectResult::Loaded);
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].title, "背景画像ファイルの選択");
    EXPECT_EQ(g_bgImage.loaded, 1);
    EXPECT_EQ(g_bgImage.blendMode, 1);
    EXPECT_EQ(g_bgImage.keepIndexed, 1);
    EXPECT_EQ(g_bgImage.positionKnown, 1);
    EXPECT_EQ(g_bgImagePath, image.string());
    // 37 x 23 pixels of 2 m from (10000, 20046) at the upper-left corner.
    EXPECT_DOUBLE_EQ(g_extentCenterY, 10000 + 37.0);
    // The first world coordinate lands in g_extentCenterY and the second in g_extentCenterX. The
    // 23 rows of 2 give 46, the extent size.
    EXPECT_DOUBLE_EQ(g_extentCenterX, 20046 - 23.0);
    EXPECT_DOUBLE_EQ(g_extentSize, 46.0);
    EXPECT_TRUE(RecordedMessages().empty());

    // With an image loaded the command hands over to the image list.
    ClearRecordedFileDialogs();
    // A second call finds the image loaded and returns OpenImageList without opening a file
    // dialog.
    EXPECT_EQ(OnBackgroundImageSelect({}), BackgroundImageSelectResult::OpenImageList);
    EXPECT_TRUE(RecordedFileDialogs().empty());
}

TEST_F(ImageCommands, AnUnreadableFileIsReported) {
    const fs::path bad = m_dir / "broken.png";
    // The first 100 bytes of a valid PNG, saved under a .png name, so reading fails and only the
    // generic message is shown.
    WriteBytes(bad, ReadBytes(imagetest::kReadersDir + "png24.png").substr(0, 100));
    QueueFileDialogAnswer(bad.string());
    EXPECT_EQ(OnBackgroundImageSelect({}), BackgroundImageSelectResult::Failed);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "画像ファイルを読み込めません");
    EXPECT_EQ(g_bgImage.loaded, 0);
    EXPECT_TRUE(g_bgImageHandle.Empty());

    // Another kind of file, or no choice: nothing happens.
    ClearRecordedMessages();
    WriteBytes(m_dir / "a.gif", "GIF89a");
    QueueFileDialogAnswer((m_dir / "a.gif").string());
    // Neither a .gif file nor an empty answer, which the recorder returns as a cancelled dialog,
    // gives a message.
    EXPECT_EQ(OnBackgroundImageSelect({}), BackgroundImageSelectResult::Cancelled);
    QueueFileDialogAnswer("");
    EXPECT_EQ(OnBackgroundImageSelect({}), BackgroundImageSelectResult::Cancelled);
    EXPECT_TRUE(RecordedMessages().empty());
}

// A well-formed picture of a kind the readers do not take is refused saying which kind
// (gdalinfo lists them as CMYK of 16-bit samples, Float32, Int16 and run-length coded); the
// image that was there stays.
TEST_F(ImageCommands, PicturesOfKindsNotReadAreRefusedNamingTheKind) {
    struct Case {
        fs::path file;
        const char* reason;
    };
    const Case cases[] = {
        {Copy("tif_cmyk16.tif", "cmyk.tif"), "CMYK(印刷用の色)の画像には対応していません。"},
        {Copy("tif_float.tif", "float.tif"), "画素値が符号なし整数でない画像(浮動小数点など)には対応していません。"},
        {Copy("tif_int16.tif", "int16.tif"), "画素値が符号なし整数でない画像(浮動小数点など)には対応していません。"},
        {Copy("bmp8_rle.bmp", "rle.bmp"), "圧縮されたBMPには対応していません。"},  // GDAL reads its indices
    };
    // A PNG is loaded first so that each refusal can be shown to leave g_bgImageHandle as it was.
    ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "png24.png", kImagePng, true));
    const ImageHandle kept = g_bgImageHandle;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        ClearRecordedMessages();
        EXPECT_EQ(SelectBackgroundImageFile(c.file.string(), {}), BackgroundImageSelectResult::Failed);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        // The text is the generic line, a newline, and then the reason for that kind.
        EXPECT_EQ(RecordedMessages()[0].text, std::string("画像ファイルを読み込めません\n") + c.reason);
        EXPECT_TRUE(g_bgImageHandle == kept);
    }
    // A damaged file after them names no kind.
    ClearRecordedMessages();
    const fs::path bad = m_dir / "broken.tif";
    // A TIFF cut to 60 bytes gets the generic line alone, with no reason appended.
    WriteBytes(bad, ReadBytes(imagetest::kReadersDir + "tif_rgb.tif").substr(0, 60));
    EXPECT_EQ(SelectBackgroundImageFile(bad.string(), {}), BackgroundImageSelectResult::Failed);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "画像ファイルを読み込めません");
    EXPECT_TRUE(g_bgImageHandle == kept);
}

// Scans in ink, as JPEG in CMYK and in YCCK with every sample drawn from its ends and
// middle: taken without a word, each pixel the colour GDAL reads.
TEST_F(ImageCommands, InkPicturesAreTakenAsGdalReadsThem) {
    // gdal_translate provides the reference pixels. Without it there is nothing to compare
    // against.
    if (!imagetest::HaveGdal()) GTEST_SKIP() << "gdal-bin is missing";
    constexpr int kWidth = 16, kHeight = 9;
    const uint8_t levels[] = {0, 1, 2, 127, 128, 253, 254, 255};
    for (const J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
        SCOPED_TRACE(stored == JCS_CMYK ? "CMYK" : "YCCK");
        const fs::path file = m_dir / "ink.jpg";
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_TRUE(f);
        jpeg_stdio_dest(&c, f);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 4;
        // The input is always four CMYK samples. jpeg_set_colorspace decides whether the file
        // stores them as CMYK or as YCCK.
        c.in_color_space = JCS_CMYK;
        jpeg_set_defaults(&c);
        jpeg_set_colorspace(&c, stored);
        jpeg_set_quality(&c, 100, TRUE);
        jpeg_start_compress(&c, TRUE);
        std::vector<uint8_t> row(kWidth * 4);
        while (c.next_scanline < c.image_height) {
            for (int x = 0; x < kWidth; ++x)
                for (int k = 0; k < 4; ++k) row[4 * x + k] = levels[(x * (k + 1) + c.next_scanline * (3 - k)) % 8];
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::fclose(f);
        const fs::path raw = m_dir / "ink.raw";
        // ENVI with BSQ writes one band after another, each kHeight rows of kWidth bytes. That is
        // why want holds 3 * w * h bytes and is indexed (k * kHeight + y) * kWidth + x.
        ASSERT_TRUE(imagetest::RunCommand("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ '" + file.string() + "' '" +
                                          raw.string() + "' 2>/dev/null"));
        const std::string want = ReadBytes(raw);
        ASSERT_EQ(want.size(), size_t(3 * kWidth * kHeight));
        ClearRecordedMessages();
        ASSERT_EQ(SelectBackgroundImageFile(file.string(), {}), BackgroundImageSelectResult::Loaded);
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_bgImage.width, kWidth);
        ASSERT_EQ(g_bgImage.height, kHeight);
        ASSERT_FALSE(g_bgImage.isMono || g_bgImage.isIndexed8);
        int mismatches = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint32_t pixel;
                // g_bgImage stores rows bottom-up, so picture row y sits at stored row kHeight - 1
                // - y. Each pixel is four bytes, at 4 * x within the stride.
                std::memcpy(&pixel, g_bgImage.pixels + size_t(kHeight - 1 - y) * g_bgImage.stride + 4 * x, 4);
                for (int k = 0; k < 3; ++k) {
                    // Band k comes from bits 16 - 8k of the 32-bit pixel: band 0 from bits 16 to
                    // 23, band 1 from 8 to 15, band 2 from 0 to 7.
                    const int got = int(pixel >> (16 - 8 * k)) & 0xFF;
                    const int expected = uint8_t(want[(size_t(k) * kHeight + y) * kWidth + x]);
                    // Every mismatch is counted, but only the first five are reported.
                    if (got != expected && mismatches++ < 5)
                        ADD_FAILURE() << x << "," << y << " band " << k << ": " << got << " want " << expected;
                }
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(ImageCommands, ADamagedPositionFileIsReported) {
    const fs::path image = Copy("jpeg_rgb.jpg", "map.jpg");
    WriteBytes(m_dir / "map.MPI", "*****\r\nnot a corner\r\n");
    EXPECT_EQ(SelectBackgroundImageFile(image.string(), {}), BackgroundImageSelectResult::Loaded);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "位置情報ファイル(MPI)が異常です");
    EXPECT_EQ(g_bgImage.positionKnown, 0);
    // With the MPI refused, the position stays unknown and the extent size is 500.
    EXPECT_DOUBLE_EQ(g_extentSize, 500.0);

    FreeDocumentImages();
    ClearRecordedMessages();
    fs::remove(m_dir / "map.MPI");
    // Only five lines are given, so the world file is reported as damaged and its position is
    // ignored.
    WriteBytes(m_dir / "map.jgw", "1\r\n0\r\n0\r\n-1\r\n5000\r\n");
    EXPECT_EQ(SelectBackgroundImageFile(image.string(), {}), BackgroundImageSelectResult::Loaded);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ワールドファイルが異常です\n位置情報を無視します");

    // A value that is no number is told by its line, blank lines counted.
    FreeDocumentImages();
    ClearRecordedMessages();
    WriteBytes(m_dir / "map.jgw", "1\r\n\r\n0\r\n0\r\n-1\r\n1.0D+03\r\n6000\r\n");
    EXPECT_EQ(SelectBackgroundImageFile(image.string(), {}), BackgroundImageSelectResult::Loaded);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ワールドファイルの 6 行目が数値ではありません\n位置情報を無視します");
    EXPECT_EQ(g_bgImage.positionKnown, 0);
}

TEST_F(ImageCommands, TheDocumentsCompanionImage) {
    // An empty site.RND gives the document path. The loader reads site.bmp and site.bpw beside it.
    const fs::path data = m_dir / "site.RND";
    WriteBytes(data, "");
    Copy("bmp8.bmp", "site.bmp");
    // An upper-left pixel centre of (100.5, 299.5) with 1-unit pixels gives the corner (100, 300)
    // checked in corners[0].
    WriteBytes(m_dir / "site.bpw", "1\r\n0\r\n0\r\n-1\r\n100.5\r\n299.5\r\n");
    LoadDocumentBackgroundImage(data);
    ASSERT_EQ(g_bgImage.loaded, 1);
    // Read as found: an 8-bit BMP becomes a 32-bit image.
    EXPECT_EQ(g_bgImage.isIndexed8, 0);
    // The stride is four bytes for each of the 37 pixels, with no padding.
    EXPECT_EQ(g_bgImage.stride, 4 * 37);
    EXPECT_EQ(g_bgImage.positionKnown, 1);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][0], 100.0);
    EXPECT_DOUBLE_EQ(g_bgImage.corners[0][1], 300.0);

    FreeDocumentImages();
    EXPECT_TRUE(g_bgImageHandle.Empty());
    EXPECT_EQ(g_bgImage.pixels, nullptr);
    EXPECT_EQ(g_bgImage.loaded, 0);
    EXPECT_EQ(UsedImageSlotCount(), 0);
}

TEST_F(ImageCommands, SavingTheImageAsksToComposeOnlyWithTwoMonoImages) {
    // One colour image: no question; the proposed name is the document's.
    ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + "png24.png", kImagePng, true));
    const fs::path out = m_dir / "saved.bmp";
    QueueFileDialogAnswer(out.string());
    EXPECT_TRUE(OnBackgroundImageSave("site"));
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    // The proposed name comes from the "site" argument with .TIF. The answer ends in .bmp, and the
    // file written there starts with "BM".
    EXPECT_EQ(RecordedFileDialogs()[0].fileName, "site.TIF");
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(ReadBytes(out).substr(0, 2), "BM");

    // Two 1-bit images: the question, and No writes the main image alone.
    FreeDocumentImages();
    for (const char* name : {"tif_bit_black.tif", "png1_grey.png"}) {
        // The order matters: the current main image is stored in its slot before the next file
        // replaces it, and the one just read is then added to the slots.
        SaveMainImageSlot();
        ASSERT_TRUE(ReadImageFile(imagetest::kReadersDir + name, ImageFileKindOf(name), true));
        g_bgImage.positionKnown = 1;
        // Both images are given the same known corners over 37 by 23, so they share one position.
        const double c[4][2] = {{0, 23}, {37, 23}, {0, 0}, {37, 0}};
        std::copy(&c[0][0], &c[0][0] + 8, &g_bgImage.corners[0][0]);
        AddImageToSlots();
    }
    ASSERT_EQ(UsedImageSlotCount(), 2);
    // The answer No is queued for the compose question. The saved main.tif then reads back at the
    // main image's width, 37.
    QueueMessageAnswer(msg::kIdNo);
    QueueFileDialogAnswer((m_dir / "main.tif").string());
    EXPECT_TRUE(OnBackgroundImageSave("site"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "モノクロ画像を合成しますか");
    ASSERT_TRUE(ReadImageFile((m_dir / "main.tif").string(), kImageTiff, true));
    EXPECT_EQ(g_bgImage.width, 37);
}

}  // namespace

namespace {
TEST_F(ImageCommands, ShowCommandTogglesALoadedImageOnly) {
    // With no image loaded, the command returns false and changes nothing.
    EXPECT_FALSE(OnBackgroundImageShow());
    const fs::path image = Copy("tif_palette8.tif", "map.tif");
    QueueFileDialogAnswer(image.string());
    ASSERT_EQ(OnBackgroundImageSelect({}), BackgroundImageSelectResult::Loaded);
    EXPECT_NE(g_showBackgroundImage, 0);  // a chosen image is shown
    ASSERT_TRUE(OnBackgroundImageShow());
    EXPECT_EQ(g_showBackgroundImage, 0);
    EXPECT_EQ(g_bgImage.blendMode, BLEND_HIDDEN);
    // Each call flips g_showBackgroundImage and switches blendMode between BLEND_HIDDEN and
    // BLEND_OVERWRITE.
    ASSERT_TRUE(OnBackgroundImageShow());
    EXPECT_NE(g_showBackgroundImage, 0);
    EXPECT_EQ(g_bgImage.blendMode, BLEND_OVERWRITE);
}
}  // namespace
