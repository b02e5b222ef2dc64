#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "../support/typed_field_check.h"
#include "image/image_position.h"
#include "image/image_readers.h"
#include "image/image_slot.h"
#include "image/view_image_export.h"
#include "image_test_support.h"
#include "model/backup_file.h"
#include "model/terrain_data.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/back_buffer.h"
#include "view/display_flags.h"
#include "view/palette.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {

namespace fs = std::filesystem;
using imagetest::ReadBytes;
using imagetest::ScratchDir;

uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

TEST(ImageSaveDialogValues, SizeListsAndTypedSizes) {
    EXPECT_EQ(ImageSaveSizeList(1000), (std::vector<int32_t>{256, 512, 1000}));
    EXPECT_EQ(ImageSaveSizeList(9999), (std::vector<int32_t>{256, 512, 1024, 2048, 4096}));
    EXPECT_EQ(ImageSaveSizeList(200), (std::vector<int32_t>{200}));
    struct Case {
        const char* text;
        int32_t maximum, want;
    };
    const Case cases[] = {{"10", 4096, 64}, {"5000", 4096, 4096}, {" 800", 4096, 800}, {"1500", 1000, 1000},
                          {"-3", 4096, 64}};
    for (const Case& c : cases) {
        int32_t size = 0;
        EXPECT_TRUE(ImageSaveSizeFromText(c.text, "横", c.maximum, &size)) << c.text;
        EXPECT_EQ(size, c.want) << c.text;
    }
    // A text that is no whole number ("800x" was once 800, "abc" 64) is told and keeps
    // the size.
    int32_t size = 512;
    testsupport::ExpectBadFieldsRefused({"横", [&size] { return std::to_string(size); }, [&size](const std::string& t) {
                                             EXPECT_FALSE(ImageSaveSizeFromText(t, "横", 4096, &size));
                                         }});
    EXPECT_EQ(ImageSaveQualityLabel(7), "品質：  7");
}

TEST(ViewImageExport, WriterByExtension) {
    struct Case {
        const char* path;
        bool jpeg, png;
    };
    const Case cases[] = {{"a.jpg", true, false},         {"a.JPEG", true, false}, {"a.Jpe", true, false},
                          {"a.bmp", false, false},        {"a.png", false, true},  {"a.PnG", false, true},
                          {"a.pngx", false, false},       {"dir.png/a.bmp", false, false},
                          {"dir.jpg/a.bmp", false, false}, {"a", false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsJpegExportPath(c.path), c.jpeg) << c.path;
        EXPECT_EQ(IsPngExportPath(c.path), c.png) << c.path;
    }
}

class ViewExport : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ResetImageSlots();
        ClearRecordedMessages();
        AllocateBackBuffer(1000 + 1, 500 + 1);
        SetViewport(0, 0, 1000, 499);
        g_viewCenterX = 3000;  // north
        g_viewCenterY = 7000;  // east
        g_viewScale = 2;
        g_birdsEyeOn = 0;
    }
    void TearDown() override {
        FreeRasterBlocks();
        ClearRecordedMessages();
        ReleaseDataModel();
    }
    // One point at the view centre: the view has data to draw.
    void PutOnePointAtTheCentre() {
        ASSERT_EQ(GrowPointBlock(16), 0);
        g_pointCount = 1;
        WritePoints()[1].x = 3000;
        WritePoints()[1].y = 7000;
        g_pointsPresent = -1;
    }
    ScratchDir m_dir;
};

// The picture's outer edges, half a pixel beyond the outer pixels' ground points: row U
// and column R show the view centre.
TEST_F(ViewExport, CornersOfThePlanView) {
    const PlacementCorners c = ViewExportCorners(2);
    // P 1000, S 500, R 500, U 250; pixel 0.5 m.
    const double top = 3000 + 0.5 * 250 + 0.25, bottom = 3000 - 0.5 * 250 + 0.25;
    const double left = 7000 - 0.5 * 500 - 0.25, right = 7000 + 0.5 * 500 - 0.25;
    const double want[8] = {top, left, top, right, bottom, left, bottom, right};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(c.values[i], want[i]) << i;
    // A small view worked by hand: centre (1000, 2000), 200 x 100 pixels at 2 per metre.
    g_bufferMaxX = 200;
    g_bufferMaxY = 100;
    g_viewCenterX = 1000;
    g_viewCenterY = 2000;
    const PlacementCorners s = ViewExportCorners(2);
    const double hand[8] = {1025.25, 1949.75, 1025.25, 2049.75, 975.25, 1949.75, 975.25, 2049.75};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(s.values[i], hand[i]) << i;
}

// GDAL's geotransform of an image (origin east, pixel width, row rotation, origin north,
// column rotation, pixel height) and its pixels as RGB triplets, rows from the top.
struct GdalPicture {
    double transform[6] = {};
    int32_t width = 0, height = 0;
    std::string rgb;
    uint32_t At(int32_t column, int32_t row) const {
        const size_t plane = size_t(width) * height, i = size_t(row) * width + column;
        return uint32_t(uint8_t(rgb[i])) << 16 | uint32_t(uint8_t(rgb[plane + i])) << 8 | uint8_t(rgb[2 * plane + i]);
    }
};

bool ReadWithGdal(const fs::path& image, const fs::path& scratch, GdalPicture& out) {
    if (!imagetest::ReadGdalGeoTransform(image, out.transform, out.width, out.height)) return false;
    const fs::path raw = scratch / "bands.raw";
    if (!imagetest::RunCommand("gdal_translate -q -of ENVI -co INTERLEAVE=BSQ -b 1 -b 2 -b 3 '" + image.string() +
                               "' '" + raw.string() + "' >/dev/null 2>&1"))
        return false;
    out.rgb = ReadBytes(raw);
    return out.rgb.size() == size_t(3) * out.width * out.height;
}

// A TIN line along X = 1000 and one along Y = 1900 drawn into an 800 x 600 plan export; GDAL
// reads the picture and its world file, and each line's pixels lie where the world file puts
// its ground coordinate, to a tenth of a pixel.
TEST_F(ViewExport, WorldFilePutsTheDrawnLinesWhereTheyAre) {
    ASSERT_TRUE(imagetest::HaveGdal());
    AllocateBackBuffer(800 + 1, 600 + 1);
    SetViewport(0, 0, 800, 599);
    g_viewCenterX = 1050;
    g_viewCenterY = 2000;
    g_viewScale = 2;
    ASSERT_EQ(GrowPointBlock(16), 0);
    const double ends[4][2] = {{1000, 1500}, {1000, 2500}, {800, 1900}, {1300, 1900}};
    g_pointCount = 4;
    for (int i = 1; i <= 4; ++i) {
        WritePoints()[i] = RandomPoint{};
        WritePoints()[i].x = ends[i - 1][0];
        WritePoints()[i].y = ends[i - 1][1];
    }
    SetPointEndMarker();
    g_pointsPresent = -1;
    g_showPoints = 0;
    ASSERT_EQ(EnsureTinEdgeCapacity(3), 0);
    WriteTinEdges()[1] = {1, 2, kNoApex, 3, 0};
    WriteTinEdges()[2] = {3, 4, kNoApex, 1, 0};
    g_tinEdgeCount = 2;
    SetTinEndRecord();
    g_tinPresent = -1;
    g_showTin = -1;
    for (const char* name : {"plan.png", "plan.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SaveViewImageAs((m_dir / name).string(), 800, 600, 90));
        GdalPicture picture;
        ASSERT_TRUE(ReadWithGdal(m_dir / name, m_dir.path(), picture));
        ASSERT_EQ(picture.width, 800);
        ASSERT_EQ(picture.height, 600);
        const double* t = picture.transform;
        EXPECT_DOUBLE_EQ(t[1], 0.5);
        EXPECT_DOUBLE_EQ(t[5], -0.5);
        EXPECT_EQ(t[2], 0);
        EXPECT_EQ(t[4], 0);
        const uint32_t background = picture.At(700, 20);
        // The rows drawn in a column clear of the other line, and the columns drawn in a row.
        double rows = 0, columns = 0;
        int nRows = 0, nColumns = 0;
        for (int32_t r = 0; r < 600; ++r)
            if (picture.At(600, r) != background) rows += r, ++nRows;
        for (int32_t c = 0; c < 800; ++c)
            if (picture.At(c, 500) != background) columns += c, ++nColumns;
        ASSERT_GT(nRows, 0);
        ASSERT_GT(nColumns, 0);
        // The ground under the centre of the drawn pixels.
        const double north = t[3] + (rows / nRows + 0.5) * t[5];
        const double east = t[0] + (columns / nColumns + 0.5) * t[1];
        EXPECT_NEAR(north, 1000, 0.1 * 0.5) << "line X = 1000 on row " << rows / nRows;
        EXPECT_NEAR(east, 1900, 0.1 * 0.5) << "line Y = 1900 in column " << columns / nColumns;
    }
    // The program's own reader finds the placement of what it wrote.
    for (const char* name : {"plan.png", "plan.bmp"}) {
        SCOPED_TRACE(name);
        const PlacementCorners view = ViewExportCorners(g_viewScale);
        ResetImageSlots();
        g_bgImagePath = (m_dir / name).string();
        ASSERT_TRUE(ReadImageFile(g_bgImagePath, ImageFileKindOf(g_bgImagePath), true));
        ASSERT_EQ(ReadImagePositionFiles(1), 1);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(g_bgImage.corners[k][1], view.values[2 * k], 0.001) << k;
            EXPECT_NEAR(g_bgImage.corners[k][0], view.values[2 * k + 1], 0.001) << k;
        }
    }
}

// The view at twice its size: the scale doubles for the rendering, the files carry the
// chosen size and the same ground, and the view is as it was afterwards.
TEST_F(ViewExport, BiggerImageShowsTheSameGroundAndTheViewIsRestored) {
    const PlacementCorners view = ViewExportCorners(g_viewScale);
    const std::string path = (m_dir / "plan.bmp").string();
    // A point so that the painter has something to draw.
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    ASSERT_TRUE(SaveViewImageAs(path, 2000, 1000, 90));
    EXPECT_EQ(g_viewScale, 2);
    EXPECT_EQ(g_bufferMaxX, 1000);
    const std::string bmp = ReadBytes(path);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(U32(bmp, 18), 2000u);
    EXPECT_EQ(U32(bmp, 22), 1000u);
    EXPECT_EQ(U32(bmp, 2), 54u + 6000u * 1000u);
    ASSERT_TRUE(fs::exists(m_dir / "plan.MPI"));
    ASSERT_TRUE(fs::exists(m_dir / "plan.BPW"));
    // Read back as a background image: its corners are the view's, to a pixel of the export.
    ResetImageSlots();
    g_bgImagePath = path;
    ASSERT_TRUE(ReadImageFile(path, ImageFileKindOf(path), true));
    ASSERT_EQ(ReadImagePositionFiles(1), 1);
    const double pixel = 0.25;
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(g_bgImage.corners[k][1], view.values[2 * k], pixel) << k;
        EXPECT_NEAR(g_bgImage.corners[k][0], view.values[2 * k + 1], pixel) << k;
    }
}

TEST_F(ViewExport, JpegGetsNoPlacementAndBirdsEyeBmpDropsStaleOnes) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    ASSERT_TRUE(SaveViewImageAs((m_dir / "v.JPG").string(), 300, 200, 80));
    EXPECT_FALSE(fs::exists(m_dir / "v.MPI"));
    const std::string jpeg = ReadBytes(m_dir / "v.JPG");
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    g_birdsEyeOn = 1;
    struct Case {
        const char* image;
        const char* world;
    };
    for (const Case& c : {Case{"b.bmp", "b.BPW"}, Case{"c.png", "c.pgw"}}) {
        const std::string position = std::string(c.image, 1) + ".MPI";
        imagetest::WriteBytes(m_dir / position, "stale");
        imagetest::WriteBytes(m_dir / c.world, "stale");
        SaveViewImageAs((m_dir / c.image).string(), 300, 200, 80);
        EXPECT_FALSE(fs::exists(m_dir / position)) << c.image;
        EXPECT_FALSE(fs::exists(m_dir / c.world)) << c.image;
    }
}

// An export whose placement files cannot be written is told which, by its name as it
// reads; the picture stands.
TEST_F(ViewExport, PlacementFilesNotWrittenAreTold) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    const fs::path folder = m_dir / "測量図";
    const struct {
        const char* image;
        const char* blocked;  // a folder where the placement file would go
    } cases[] = {{"v.bmp", "v.BPW"}, {"p.png", "p.MPI"}, {"t.tif", "t.TFW"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        fs::create_directories(folder / c.blocked / "keep");
        ClearRecordedMessages();
        ASSERT_TRUE(SaveViewImageAs((folder / c.image).string(), 300, 200, 80));
        EXPECT_TRUE(fs::exists(folder / c.image));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "位置情報ファイルを保存できません。\n" + (folder / c.blocked).string());
    }
}

// A picture of the same name beside the export (map.bmp beside map.jpg) is placed by the
// same position file, and by the same world file where the first letters agree: those are
// that picture's and stay as they were; only the export's own world files go.
TEST_F(ViewExport, ExportsWithoutPlacementKeepTheFilesOfAnotherPictureOfTheirName) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    const std::string world = "0.5\r\n0\r\n0\r\n-0.5\r\n123456.25\r\n987654.75\r\n";
    struct Case {
        const char* other;                // the picture beside, with its placement files
        std::vector<const char*> kept;
        const char* image;                // the export
        std::vector<const char*> removed;  // its own stale world files
        bool birdsEye;
    } cases[] = {
        {"map.bmp", {"map.MPI", "map.BPW", "map.wld"}, "map.jpg", {"map.jgw", "map.jpgw"}, false},
        {"map.BMP", {"map.mpi", "map.bmpw"}, "map.JPEG", {"map.JGW", "map.jpegw"}, false},
        {"site.tif", {"site.MPI", "site.tfw", "site.tifw"}, "site.png", {"site.pgw", "site.pngw"}, true},
        {"site.jpg", {"site.MPI", "site.JGW"}, "site.jpeg", {"site.jpegw"}, false},
        {"plan.png", {"plan.MPI", "plan.pgw"}, "plan.bmp", {"plan.BPW", "plan.bmpw"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        g_birdsEyeOn = c.birdsEye ? 1 : 0;
        imagetest::WriteBytes(m_dir / c.other, "the other picture");
        for (const char* name : c.kept) imagetest::WriteBytes(m_dir / name, world);
        for (const char* name : c.removed) imagetest::WriteBytes(m_dir / name, world);
        ASSERT_TRUE(SaveViewImageAs((m_dir / c.image).string(), 300, 200, 80));
        for (const char* name : c.kept) EXPECT_EQ(ReadBytes(m_dir / name), world) << name;
        for (const char* name : c.removed) EXPECT_FALSE(fs::exists(m_dir / name)) << name;
        EXPECT_EQ(ReadBytes(m_dir / c.other), "the other picture");
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(m_dir.path())) left.push_back(entry.path());
        for (const fs::path& p : left) fs::remove(p);
    }
}

// A JPEG goes out without a placement: an older position or world file of its name, in any
// spelling a reader looks for, would put it where the old picture was, so none is left.
// GDAL finds no placement for the new picture, nor does the program's own reader.
TEST_F(ViewExport, JpegLeavesNoStalePlacementBesideIt) {
    ASSERT_TRUE(imagetest::HaveGdal());
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    const std::string world = "0.5\r\n0\r\n0\r\n-0.5\r\n123456.25\r\n987654.75\r\n";
    struct Case {
        const char* image;
        std::vector<const char*> stale;
    } cases[] = {{"v.JPG", {"v.MPI", "v.JGW", "v.jgw", "v.jpgw", "v.wld"}},
                 {"v.jpg", {"v.mpi", "v.jgw", "v.JPGW", "v.WLD"}},
                 {"w.jpeg", {"w.MPI", "w.jgw", "w.jpegw", "w.wld"}},
                 {"x.JPE", {"x.MPI", "x.JEW", "x.jpew"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        for (const char* name : c.stale) imagetest::WriteBytes(m_dir / name, name == c.stale[0] ? "stale" : world);
        ASSERT_TRUE(SaveViewImageAs((m_dir / c.image).string(), 300, 200, 80));
        for (const char* name : c.stale) EXPECT_FALSE(fs::exists(m_dir / name)) << name;
        double t[6];
        int32_t width = 0, height = 0;
        EXPECT_FALSE(imagetest::ReadGdalGeoTransform(m_dir / c.image, t, width, height))
            << "GDAL places the picture at " << t[0] << " " << t[3];
        // The program opens .jpg and .jpeg as backgrounds, not .jpe.
        ResetImageSlots();
        g_bgImagePath = (m_dir / c.image).string();
        if (ImageFileKindOf(g_bgImagePath) != kImageJpeg) continue;
        ASSERT_TRUE(ReadImageFile(g_bgImagePath, kImageJpeg, true));
        EXPECT_EQ(ReadImagePositionFiles(1), 0);
    }
}

// A .png file holds a PNG with the very pixels of the BMP of the same view, and the same
// placement files.
TEST_F(ViewExport, PngHoldsTheSamePictureAsTheBmp) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    ASSERT_TRUE(SaveViewImageAs((m_dir / "v.bmp").string(), 300, 200, 80));
    ASSERT_TRUE(SaveViewImageAs((m_dir / "p.PNG").string(), 300, 200, 80));
    EXPECT_EQ(ReadBytes(m_dir / "p.PNG").substr(0, 4), "\x89PNG");
    EXPECT_EQ(ReadBytes(m_dir / "p.MPI"), ReadBytes(m_dir / "v.MPI"));
    EXPECT_EQ(ReadBytes(m_dir / "p.pgw"), ReadBytes(m_dir / "v.BPW"));
    EXPECT_FALSE(fs::exists(m_dir / "p.BPW"));
    ResetImageSlots();
    ASSERT_TRUE(ReadImageFile((m_dir / "v.bmp").string(), kImageBmp, false));
    const std::vector<uint8_t> bmp(g_bgImage.pixels, g_bgImage.pixels + size_t(g_bgImage.stride) * 200);
    ASSERT_TRUE(ReadImageFile((m_dir / "p.PNG").string(), kImagePng, false));
    ASSERT_EQ(g_bgImage.width, 300);
    ASSERT_EQ(g_bgImage.height, 200);
    const std::vector<uint8_t> png(g_bgImage.pixels, g_bgImage.pixels + size_t(g_bgImage.stride) * 200);
    EXPECT_TRUE(bmp == png);
}

// A .tif or .tiff file holds a TIFF (a BMP under that name was refused by TIFF readers)
// with the pixels GDAL reads from the BMP of the same view, placed by the same files.
TEST_F(ViewExport, TiffHoldsTheSamePictureAsTheBmp) {
    ASSERT_TRUE(imagetest::HaveGdal());
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    ASSERT_TRUE(SaveViewImageAs((m_dir / "v.bmp").string(), 300, 200, 80));
    GdalPicture bmp;
    ASSERT_TRUE(ReadWithGdal(m_dir / "v.bmp", m_dir.path(), bmp));
    for (const char* name : {"t.tif", "u.TIFF", "w.Tif"}) {
        SCOPED_TRACE(name);
        const fs::path file = m_dir / name;
        ASSERT_TRUE(SaveViewImageAs(file.string(), 300, 200, 80));
        const std::string magic = ReadBytes(file).substr(0, 4);
        EXPECT_TRUE(magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4));
        EXPECT_EQ(ReadBytes(fs::path(file).replace_extension(".MPI")), ReadBytes(m_dir / "v.MPI"));
        EXPECT_EQ(ReadBytes(fs::path(file).replace_extension(".TFW")), ReadBytes(m_dir / "v.BPW"));
        GdalPicture tiff;
        ASSERT_TRUE(ReadWithGdal(file, m_dir.path(), tiff));
        ASSERT_EQ(tiff.width, 300);
        ASSERT_EQ(tiff.height, 200);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(tiff.transform[i], bmp.transform[i]) << i;
        EXPECT_TRUE(tiff.rgb == bmp.rgb);
    }
    EXPECT_TRUE(IsTiffExportPath("a.tiff"));
    EXPECT_FALSE(IsTiffExportPath("a.tiffx"));
    EXPECT_FALSE(IsTiffExportPath("dir.tif/a.bmp"));
}

// A full disk under either writer: told, no placement files, the view as it was.
TEST_F(ViewExport, FullDiskIsToldAndTheViewRestored) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    for (const char* name : {"full.png", "full.jpg", "full.bmp", "full.tif"}) {
        const fs::path link = m_dir / name;
        fs::create_symlink("/dev/full", link);
        ClearRecordedMessages();
        EXPECT_FALSE(SaveViewImageAs(link.string(), 300, 200, 80)) << name;
        ASSERT_EQ(RecordedMessages().size(), 1u) << name;
        EXPECT_EQ(RecordedMessages()[0].text, "Failed in WriteFile!!") << name;
        EXPECT_FALSE(fs::exists(m_dir / "full.MPI")) << name;
        EXPECT_EQ(g_viewScale, 2) << name;
        EXPECT_EQ(g_bufferMaxX, 1000) << name;
        EXPECT_TRUE(fs::exists("/dev/full"));
    }
}

TEST_F(ViewExport, ReadOnlyFileIsReportedAndKept) {
    const fs::path path = m_dir / "locked.bmp";
    imagetest::WriteBytes(path, "old");
    ::chmod(path.c_str(), 0444);
    LockBackBuffer();
    EXPECT_EQ(SaveBackBufferBmp(path.string(), 100, 100), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "Read Only File!");
    EXPECT_EQ(ReadBytes(path), "old");
    ClearRecordedMessages();
    EXPECT_EQ(SaveBackBufferBmp((m_dir / "no" / "such.bmp").string(), 100, 100), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "Failed in OpenFile!");
    UnlockBackBuffer();
}


// A read-only picture is refused under every type, not only the BMP: the others are put
// in place by a rename, which the file's mode does not stop. The old picture stays, and
// no placement files are written for a picture that was not.
TEST_F(ViewExport, ReadOnlyPictureOfEveryTypeIsRefusedAndKept) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    for (const char* name : {"locked.png", "locked.jpg", "locked.tif", "locked.bmp"}) {
        SCOPED_TRACE(name);
        const fs::path path = m_dir / name;
        imagetest::WriteBytes(path, "old");
        ::chmod(path.c_str(), 0444);
        ClearRecordedMessages();
        EXPECT_FALSE(SaveViewImageAs(path.string(), 300, 200, 80));
        EXPECT_EQ(RecordedMessages().size(), 1u);
        if (!RecordedMessages().empty()) {
            EXPECT_EQ(RecordedMessages()[0].text, "Read Only File!");
        }
        EXPECT_EQ(ReadBytes(path), "old");
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::none);
        EXPECT_FALSE(fs::exists(m_dir / "locked.MPI"));
        EXPECT_EQ(g_viewScale, 2);
        EXPECT_EQ(g_bufferMaxX, 1000);
    }
}
}  // namespace

namespace {
// The dialog's values are remembered; a name with NOSTREL_DATA1 stores the start-up data
// set beside it instead of an image.
TEST_F(ViewExport, DialogValuesAreRememberedAndTheStartUpSetIsStored) {
    ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
    ImageSaveValues shown;
    SetImageSaveDialogRunner([&](ImageSaveValues& v) {
        shown = v;
        v.path = (m_dir / "NOSTREL_DATA1.BMP").string();
        v.quality = 55;
        v.filterIndex = 2;
        return true;
    });
    EXPECT_FALSE(OnSaveViewImage());
    SetImageSaveDialogRunner({});
    EXPECT_EQ(shown.saveWidth, 1000);
    EXPECT_EQ(shown.saveHeight, 500);
    EXPECT_EQ(shown.maxWidth, 4096);
    EXPECT_EQ(shown.title, "画像ファイルの保存");
    EXPECT_EQ(g_jpegQuality, 55);
    EXPECT_EQ(g_viewImageFilterIndex, 2);
    EXPECT_TRUE(fs::exists(m_dir / "data1.VEW"));
    EXPECT_FALSE(fs::exists(m_dir / "NOSTREL_DATA1.BMP"));
    g_jpegQuality = 90;
    g_viewImageFilterIndex = 1;
    // The set reads back as the data it was made of.
    ReleaseDataModel();
    InitDataModel();
    ASSERT_EQ(ReadBackupFile(m_dir / "data1.VEW"), 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(g_points[1].x, 3000);
    EXPECT_EQ(g_points[1].y, 7000);
}

// A set stored into a folder that holds one already, under names in any case: a new
// document, which looks the names up regardless of case and takes the exact one first,
// reads the set just stored, and no text flags of the set before.
TEST_F(ViewExport, StartUpSetStoredOverAnOlderOneIsTheOneANewDocumentReads) {
    const std::vector<std::vector<std::string>> before = {
        {}, {"DATA1.VEW", "DATA1.TFG"}, {"data1.VEW", "data1.TFG"}, {"Data1.vew", "data1.tfg"},
        {"DATA1.VEW", "data1.VEW", "DATA1.TFG", "data1.TFG"},
    };
    for (const std::vector<std::string>& names : before) {
        SCOPED_TRACE(names.empty() ? std::string("none") : names[0] + " ...");
        for (const auto& entry : fs::directory_iterator(m_dir.path())) fs::remove(entry.path());
        ReleaseDataModel();
        InitDataModel();
        ASSERT_EQ(GrowPointBlock(16), 0);
        g_pointCount = 3;
        g_pointsPresent = -1;
        for (const std::string& name : names) {
            if (name.find("VEW") != std::string::npos || name.find("vew") != std::string::npos) {
                ASSERT_EQ(WriteBackupFile(m_dir / name), 0);
            } else {
                ASSERT_TRUE(WriteFileBytes(m_dir / name, "flags of the set before\r\n"));
            }
        }
        ReleaseDataModel();
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_NO_FATAL_FAILURE(PutOnePointAtTheCentre());
        SetImageSaveDialogRunner([&](ImageSaveValues& v) {
            v.path = (m_dir / "NOSTREL_DATA1.BMP").string();
            return true;
        });
        EXPECT_FALSE(OnSaveViewImage());
        SetImageSaveDialogRunner({});
        EXPECT_TRUE(RecordedMessages().empty());

        const fs::path read = FindFileNoCase(m_dir / "DATA1.VEW");
        ASSERT_FALSE(read.empty());
        ReleaseDataModel();
        InitDataModel();
        ASSERT_EQ(ReadBackupFile(read), 0);
        EXPECT_EQ(g_pointCount, 1);
        EXPECT_EQ(g_points[1].x, 3000);
        EXPECT_TRUE(FindFileNoCase(m_dir / "DATA1.TFG").empty());
    }
    g_jpegQuality = 90;
    g_viewImageFilterIndex = 1;
}

TEST_F(ViewExport, StartUpSetThatCannotBeWrittenIsTold) {
    ASSERT_EQ(GrowPointBlock(16), 0);
    g_pointCount = 1;
    g_pointsPresent = -1;
    fs::create_directory(m_dir / "data1.VEW");  // in the way of the file
    SetImageSaveDialogRunner([&](ImageSaveValues& v) {
        v.path = (m_dir / "NOSTREL_DATA1.BMP").string();
        return true;
    });
    EXPECT_FALSE(OnSaveViewImage());
    SetImageSaveDialogRunner({});
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "data1.VEW を保存できません");
    EXPECT_TRUE(fs::is_directory(m_dir / "data1.VEW"));
    g_jpegQuality = 90;
    g_viewImageFilterIndex = 1;
}
}  // namespace
