// The colour-band settings file: what is written comes back, the lines have their fixed
// layout, and damaged or foreign lines are skipped without harm.
#include "view/color_band_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "contour/contour_files.h"
#include "contour/slice_store.h"
#include "image/image_slot.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/palette.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "view/view_transform.h"
#include "../support/bad_number_fields.h"
#include "../support/file_size_limit.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {
class ColorBandFile : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_dir = fs::temp_directory_path() /
                ("nostrel_" + std::to_string(::getpid()) + "_cdf_" + info->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        g_bgImage.loaded = 0;
        fs::remove_all(m_dir);
        ReleaseDataModel();
    }
    fs::path Path(const std::string& name) const { return m_dir / name; }

    // The file's lines without their CR LF; fails the test when a line lacks the CR.
    static std::vector<std::string> Lines(const fs::path& path) {
        std::string bytes;
        EXPECT_TRUE(ReadFileBytes(path, bytes));
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < bytes.size()) {
            const size_t end = bytes.find('\n', start);
            EXPECT_NE(end, std::string::npos) << "last line without its end";
            if (end == std::string::npos) break;
            EXPECT_TRUE(end > start && bytes[end - 1] == '\r') << "line " << lines.size() + 1;
            lines.push_back(bytes.substr(start, end - 1 - start));
            start = end + 1;
        }
        return lines;
    }

    fs::path m_dir;
};

RgbQuad& PaletteEntry(int index) { return g_drawBitmapInfo->colors[index]; }
}  // namespace

TEST_F(ColorBandFile, WrittenFileReadsBackEveryValue) {
    ColorBandParams& p = g_colorBandParams;
    struct IntField {
        const char* key;
        int32_t* field;
        int32_t value;
        int32_t back;  // what reading gives
    };
    const IntField ints[] = {
        {"d001", &p.mode, 3, 3},
        {"d002", &p.textColourChange, 1, 1},
        {"d003", &p.shading, 1, 1},
        {"d004", &p.waterShown, -1, -1},
        {"d005", &p.waterTransparent, 0, 0},
        {"d013", &p.twoColourSlope, 1, 1},
        {"d014", &p.planOnly, 1, 1},
        {"d015", &p.useVertexColours, 3, 1},  // any nonzero word comes back as 1
        {"d021", &p.refInclined, 1, 1},
        {"v006", &g_birdsEyeOn, 1, 1},
        {"v007", &g_showTin, -1, -1},
        {"v008", &g_showPoints, 0, 0},
        {"v009", &g_penSize, 3, 3},
        {"v010", &g_pointColorMode, 1, 1},
        {"v011", &g_showBackgroundImage, -1, -1},
        {"v012", &g_colorBandOn, -1, -1},
        {"v013", &g_showDrawingContours, -1, -1},
        {"v014", &g_showSliceContours, -1, -1},
        {"v015", &g_showBackgroundDxf, -1, -1},
        // Colours, 0xRRGGBB.
        {"c101", &p.stripeColours[0], 0x123456, 0x123456},
        {"c110", &p.stripeColours[9], 0xABCDEF, 0xABCDEF},
        {"c120", &p.stripeColours[19], 0x000001, 0x000001},
        {"c121", &p.waterColour, 0x204060, 0x204060},
        {"c201", &p.gradientColours[0], 0x0A0B0C, 0x0A0B0C},
        {"c204", &p.gradientColours[3], 0xF0E0D0, 0xF0E0D0},
        {"c301", &p.birdsEyeColours[0], 0x111111, 0x111111},
        {"c304", &p.birdsEyeColours[3], 0x444444, 0x444444},
        {"c305", &p.birdsEyeColours[4], 0x555555, 0x555555},
        {"c401", &p.slopeColours[0], 0x0000FF, 0x0000FF},
        {"c412", &p.slopeColours[11], 0xFF0000, 0xFF0000},
    };
    struct NumberField {
        const char* key;
        double* field;
        double value;
        double tolerance;
    };
    const NumberField numbers[] = {
        {"d006", &p.centre, 123.456, 0},
        {"d007", &p.highest, 456.789, 0},
        {"d008", &p.lowest, -12.5, 0},
        {"d009", &p.step, 2.25, 0},
        {"d010", &p.waterLevel, 99.125, 0},
        {"d011", &p.lightAzimuth, 315.5, 0},
        {"d012", &p.lightElevation, 12.25, 0},
        {"d022", &p.refX, -123456.78901, 0},
        {"d023", &p.refY, 98765.4321, 0},
        {"d024", &p.refH, 234.5678, 0},
        {"d025", &p.refDirection, 45.5, 0},
        {"d026", &p.refInclination, 3.125, 0},
        {"v001", &g_viewCenterX, 3712345.6789, 1e-9},
        {"v002", &g_viewCenterY, -98765.4321, 1e-9},
        {"v003", &g_viewScale, 0.12345, 1e-12},
        {"v004", &g_birdsEyeAzimuth, 0.5, 1e-7},  // degrees with six decimals
        {"v005", &g_birdsEyeTilt, -0.35, 1e-7},
    };
    for (int k = 1; k < 19; ++k) p.stripeColours[k] = 0x010101 * k;
    for (const IntField& f : ints) *f.field = f.value;
    for (const NumberField& f : numbers) *f.field = f.value;
    PaletteEntry(20) = {0x01, 0x02, 0x03, 0};  // p001: blue, green, red
    PaletteEntry(48) = {0xC0, 0xB0, 0xA0, 0};  // p040
    PaletteEntry(240) = {0x40, 0x50, 0x60, 0};
    g_bgImage.loaded = 1;  // the image display needs an image to stay on

    const fs::path path = Path("all.CDF");
    ASSERT_NE(WriteColorBandFile(path), 0);

    InitDataModel();
    g_bgImage.loaded = 1;
    for (const IntField& f : ints) *f.field = f.back ^ 0x5A5A;
    for (const NumberField& f : numbers) *f.field = -777;
    for (int k = 1; k < 19; ++k) p.stripeColours[k] = -1;
    int32_t found = -1;
    ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView | kColorBandReadPalette, &found), 1);
    for (const IntField& f : ints) EXPECT_EQ(*f.field, f.back) << f.key;
    for (const NumberField& f : numbers) EXPECT_NEAR(*f.field, f.value, f.tolerance) << f.key;
    for (int k = 1; k < 19; ++k) {
        if (k == 9) continue;  // c110 above
        EXPECT_EQ(p.stripeColours[k], 0x010101 * k) << k;
    }
    const RgbQuad first = PaletteEntry(20), last = PaletteEntry(48), grey = PaletteEntry(240);
    EXPECT_EQ((std::vector<int>{first.blue, first.green, first.red}),
              (std::vector<int>{0x01, 0x02, 0x03}));
    EXPECT_EQ((std::vector<int>{last.blue, last.green, last.red}),
              (std::vector<int>{0xC0, 0xB0, 0xA0}));
    EXPECT_EQ((std::vector<int>{grey.blue, grey.green, grey.red}),
              (std::vector<int>{0x40, 0x50, 0x60}));
    // Every view line found; v011 and v012 share a bit, the palette lines that of v009.
    EXPECT_EQ(found, 0x3FFF);
}

TEST_F(ColorBandFile, WriterLaysOutItsLinesInOrder) {
    ColorBandParams& p = g_colorBandParams;
    p.mode = 2;
    p.textColourChange = 0;
    p.shading = 1;
    p.waterShown = -1;
    p.waterTransparent = 1;
    p.centre = 123.4567;
    p.highest = 1234567.891;
    p.lowest = -5;
    p.step = 0;
    p.waterLevel = 100;
    p.lightAzimuth = 120;
    p.lightElevation = 47;
    p.twoColourSlope = 12;
    p.planOnly = 0;
    p.useVertexColours = 2;
    p.refInclined = 1;
    p.refX = 1.5;
    p.refY = -2.25;
    p.refH = 3.14159;
    p.refDirection = 359.9999;
    p.refInclination = 0.0005;
    g_viewCenterX = 1234.56789;
    g_viewCenterY = -7.5;
    g_viewScale = 0.5;
    g_birdsEyeAzimuth = 3.141592653589793;
    g_birdsEyeTilt = -0.2;
    g_birdsEyeOn = 1;
    g_showTin = 0;
    g_showPoints = -1;
    g_penSize = 1;
    g_pointColorMode = 0;
    g_showBackgroundImage = 0;
    g_colorBandOn = -1;
    g_showDrawingContours = 0;
    g_showSliceContours = 0;
    g_showBackgroundDxf = -1;

    const fs::path path = Path("layout.CDF");
    ASSERT_EQ(WriteColorBandFile(path), 1);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 2u + 21 + 1 + 22 + 1 + 4 + 1 + 5 + 1 + 12 + 1 + 15 + 1 + 40);

    const std::vector<std::string> head = {
        Utf8ToCp932(";段彩パラメータ"),
        "ver1.2",
        "d001, 2",
        "d002, 0",
        "d003, 1",
        "d004,-1",
        "d005, 1",
        "d006,   123.457",
        "d007,1234567.891",
        "d008,    -5.000",
        "d009,     0.000",
        "d010,   100.000",
        "d011,120.000",
        "d012, 47.000",
        "d013,12",
        "d014, 0",
        "d015, 1",
        "d021, 1",
        "d022,     1.50000",
        "d023,    -2.25000",
        "d024,  3.1416",
        "d025,360.000",
        "d026,  0.001",
        Utf8ToCp932(";縞段彩配色"),
        "c101,FF0000",
        "c102,FF8080",
    };
    for (size_t i = 0; i < head.size(); ++i) EXPECT_EQ(lines[i], head[i]) << "line " << i + 1;
    // The comment lines are Shift-JIS bytes.
    EXPECT_EQ(lines[0], "\x3b\x92\x69\x8d\xca\x83\x70\x83\x89\x83\x81\x81\x5b\x83\x5e");

    // Every later line by its place: the comments, the keys in order and their values.
    auto at = [&](const std::string& key) -> std::string {
        for (const std::string& l : lines)
            if (l.compare(0, key.size() + 1, key + ",") == 0) return l;
        return "(missing " + key + ")";
    };
    EXPECT_EQ(lines[46], Utf8ToCp932(";グラデーション配色"));
    EXPECT_EQ(lines[51], Utf8ToCp932(";鳥瞰図配色"));
    EXPECT_EQ(lines[57], Utf8ToCp932(";傾斜段彩配色"));
    EXPECT_EQ(lines[70], ";ViewParametars");
    EXPECT_EQ(lines[86], ";PaletteData");
    EXPECT_EQ(lines[44], "c121,008080");  // the water colour
    EXPECT_EQ(lines[45], "c122,000000");
    EXPECT_EQ(lines[47], "c201,0000FF");  // c-values: blue in the low byte
    EXPECT_EQ(lines[56], "c305,008080");
    EXPECT_EQ(lines[69], "c412,FF0000");
    const std::vector<std::string> view = {
        "v001,     1234.5679",
        "v002,       -7.5000",
        "v003,     0.50000",
        "v004,180.000000",
        "v005,-11.459156",
        "v006, 1",
        "v007, 0",
        "v008,-1",
        "v009, 1",
        "v010, 0",
        "v011, 0",
        "v012,-1",
        "v013, 0",
        "v014, 0",
        "v015,-1",
    };
    for (size_t i = 0; i < view.size(); ++i) EXPECT_EQ(lines[71 + i], view[i]);
    // p-values: the palette's blue in the high byte; entry 22 is red, 25 olive, 30 green.
    EXPECT_EQ(at("p001"), "p001,FFFFFF");
    EXPECT_EQ(at("p003"), "p003,00C8C8");
    EXPECT_EQ(at("p004"), "p004,0000FF");
    EXPECT_EQ(at("p007"), "p007,329600");
    EXPECT_EQ(lines.back(), "p040,FF0000");  // entry 48 is blue
    for (int k = 1; k <= 40; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "p%03d", k);
        EXPECT_EQ(lines[86 + k].substr(0, 5), std::string(key) + ",");
    }
}

TEST_F(ColorBandFile, ReaderSkipsDamagedLinesAndReadsTheRest) {
    const char* const lines[] = {
        ";comment, d001,7",
        "ver1.2\n"  // LF alone ends a line too
        "d001, 1",
        "d1,3",        // four characters: skipped
        "d003",        // no comma
        "d,,,9",       // no key
        "d002,,1",     // the comma before the value counts
        "d006,abc",    // no number
        "d007,1e400",  // no finite number
        "d005,4e9",    // beyond an integer
        "d099,5",      // no such key
        "",
        "c101,00ff00",  // lower case counts
        "c102,00FF00",
        "c103,1 2x45",  // other characters count as 0
        "c104,FF",      // cut short
        "c122,123456",  // not read
        "c306,ABCDEF",  // the words after the fifth colour
        "x101,FFFFFF",
        "v003,0",  // a scale of zero
        "v004,90",
        "v011, 1",  // no image is loaded
        "p001,0000FF",
    };
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    text += "d008," + std::string(120, ' ') + "55.5\r\n";  // a long line
    text += "d012,33.5";                                   // the last line without its end
    const fs::path path = Path("damaged.CDF");
    ASSERT_TRUE(WriteFileBytes(path, text));
    const ColorBandParams before = g_colorBandParams;
    const double scale = g_viewScale;
    g_showBackgroundImage = -1;
    int32_t found = -1;
    ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView | kColorBandReadPalette, &found), 1);
    const ColorBandParams& p = g_colorBandParams;
    EXPECT_EQ(p.mode, 1);
    EXPECT_EQ(p.shading, before.shading);
    EXPECT_EQ(p.textColourChange, 1);
    EXPECT_EQ(p.centre, before.centre);
    EXPECT_EQ(p.highest, before.highest);
    EXPECT_EQ(p.waterTransparent, before.waterTransparent);
    EXPECT_EQ(p.lowest, 55.5);
    EXPECT_EQ(p.lightElevation, 33.5);
    EXPECT_EQ(p.stripeColours[0], 0x00FF00);
    EXPECT_EQ(p.stripeColours[1], 0x00FF00);
    EXPECT_EQ(p.stripeColours[2], 0x102045);
    EXPECT_EQ(p.stripeColours[3], before.stripeColours[3]);
    EXPECT_EQ(p.spareColour, before.spareColour);
    EXPECT_EQ(p.birdsEyeColours[5], 0xABCDEF);
    EXPECT_EQ(g_viewScale, scale);
    EXPECT_NEAR(g_birdsEyeAzimuth, 1.5707963267948966, 1e-15);
    EXPECT_EQ(g_showBackgroundImage, 0);
    EXPECT_EQ(PaletteEntry(20).red, 0xFF);
    EXPECT_EQ(PaletteEntry(20).blue, 0);
    EXPECT_EQ(found, 8 | 1024 | kColorBandFoundPalette);
}

TEST_F(ColorBandFile, ViewAndPaletteLinesOnlyWhenAskedFor) {
    const fs::path path = Path("parts.CDF");
    ASSERT_TRUE(WriteFileBytes(path, "d001, 3\r\nv006, 1\r\nv003,2.5\r\np004,00FF00\r\n"));
    struct Case {
        int32_t what;
        int32_t birdsEye;
        double scale;
        int green;  // palette entry 22
        int32_t found;
    };
    const Case cases[] = {
        {0, 0, 1.0, 0, 0},
        {kColorBandReadView, 1, 2.5, 0, 32 | 4},
        {kColorBandReadPalette, 0, 1.0, 0xFF, kColorBandFoundPalette},
        {kColorBandReadView | kColorBandReadPalette, 1, 2.5, 0xFF, 32 | 4 | kColorBandFoundPalette},
    };
    for (const Case& c : cases) {
        InitDataModel();
        g_birdsEyeOn = 0;
        g_viewScale = 1.0;
        int32_t found = -1;
        ASSERT_EQ(ReadColorBandFile(path, c.what, &found), 1);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(g_colorBandParams.mode, 3);
        EXPECT_EQ(g_birdsEyeOn, c.birdsEye);
        EXPECT_EQ(g_viewScale, c.scale);
        EXPECT_EQ(PaletteEntry(22).green, c.green);
        EXPECT_EQ(found, c.found);
    }
    // Without a mask the result alone tells.
    EXPECT_EQ(ReadColorBandFile(path, 0), 1);
}

TEST_F(ColorBandFile, MissingFileAndFailedWriteAreReportedByTheResult) {
    int32_t found = -1;
    g_viewScale = 0.25;
    EXPECT_EQ(ReadColorBandFile(Path("none.CDF"), 3, &found), 0);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(ReadColorBandFile(m_dir, 3, &found), 0);  // a folder
    EXPECT_EQ(g_viewScale, 0.25);

    EXPECT_EQ(WriteColorBandFile(Path("no/such/folder/x.CDF")), 0);
    // A full disk: every byte is refused when the buffer goes out.
    if (fs::exists("/dev/full")) {
        EXPECT_EQ(WriteColorBandFile("/dev/full"), 0);
    }
    // A file the writer cannot replace.
    fs::create_directories(Path("taken.CDF"));
    EXPECT_EQ(WriteColorBandFile(Path("taken.CDF")), 0);
    EXPECT_TRUE(fs::is_directory(Path("taken.CDF")));
    // A write failing half way keeps the file that was there.
    const fs::path kept = Path("kept.CDF");
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(kept, [&] { EXPECT_EQ(WriteColorBandFile(kept), 0); }));
}

TEST_F(ColorBandFile, SaveCommandProposesTheDataNameAndReportsAFailure) {
    ClearRecordedFileDialogs();
    ClearRecordedMessages();
    g_dataFolder = m_dir.string();
    g_documentTitle = "site";
    g_colorBandParams.mode = 1;
    const fs::path chosen = Path("site.CDF");
    QueueFileDialogAnswer(chosen.string());
    OnDisplayParameterSave();
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    const FileDialogRequest& asked = RecordedFileDialogs()[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.title, "段彩設定ファイルの選択");
    EXPECT_EQ(asked.fileName, "site.CDF");
    EXPECT_EQ(asked.defaultExtension, "CDF");
    EXPECT_EQ(asked.folder, m_dir.string());
    EXPECT_TRUE(RecordedMessages().empty());
    g_colorBandParams.mode = 0;
    ASSERT_EQ(ReadColorBandFile(chosen, 0), 1);
    EXPECT_EQ(g_colorBandParams.mode, 1);

    // Cancelled: nothing written, nothing said.
    QueueFileDialogAnswer("");
    OnDisplayParameterSave();
    EXPECT_TRUE(RecordedMessages().empty());

    // A place where the file cannot be made is told.
    const fs::path nowhere = Path("missing/site.CDF");
    QueueFileDialogAnswer(nowhere.string());
    OnDisplayParameterSave();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find(nowhere.string()), std::string::npos);
    EXPECT_FALSE(fs::exists(nowhere));
}

// Values that are no finite numbers, or beyond what the value can mean, are not taken:
// they would reach the drawing. One message names their lines; the other lines are read.
TEST_F(ColorBandFile, ValuesOutOfTheirRangeAreRefusedAndTold) {
    ClearRecordedMessages();
    ColorBandParams& p = g_colorBandParams;
    struct Case {
        const char* line;
        double* number;  // the field that keeps its value, or
        int32_t* integer;
    };
    const Case cases[] = {
        {"d012,1e308", &p.lightElevation, nullptr},
        {"d012,91", &p.lightElevation, nullptr},
        {"d011,inf", &p.lightAzimuth, nullptr},
        {"d006,nan", &p.centre, nullptr},
        {"d007,1e400", &p.highest, nullptr},
        {"d010,-1e6", &p.waterLevel, nullptr},  // an elevation no RND file can hold
        {"d022,1e15", &p.refX, nullptr},
        {"d026,90", &p.refInclination, nullptr},  // a vertical plane has no tangent
        {"d001,7", nullptr, &p.mode},
        {"d005,4e9", nullptr, &p.waterTransparent},
        {"v001,1e42", &g_viewCenterX, nullptr},
        {"v003,1e308", &g_viewScale, nullptr},
        {"v004,-inf", &g_birdsEyeAzimuth, nullptr},
        {"v009,5", nullptr, &g_penSize},
    };
    std::string text;
    std::vector<double> numbers;
    std::vector<int32_t> integers;
    for (const Case& c : cases) {
        text += std::string(c.line) + "\r\n";
        numbers.push_back(c.number ? *c.number : 0);
        integers.push_back(c.integer ? *c.integer : 0);
    }
    text += "d008,12.5\r\nv002,7.5\r\n";  // read around them
    const fs::path path = Path("range.CDF");
    ASSERT_TRUE(WriteFileBytes(path, text));
    int32_t found = 0;
    ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView | kColorBandReadPalette, &found), 1);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        if (c.number) {
            EXPECT_EQ(*c.number, numbers[k]) << c.line;
        } else {
            EXPECT_EQ(*c.integer, integers[k]) << c.line;
        }
    }
    EXPECT_EQ(p.lowest, 12.5);
    EXPECT_EQ(g_viewCenterY, 7.5);
    EXPECT_EQ(found, 2);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const std::string& message = RecordedMessages()[0].text;
    EXPECT_NE(message.find("range.CDF"), std::string::npos);
    EXPECT_NE(message.find("行: 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 ほか 4 行"), std::string::npos)
        << message;

    // Values at the ends of their ranges are taken.
    ClearRecordedMessages();
    ASSERT_TRUE(WriteFileBytes(path, "d012,-90\r\nd011,360\r\nd010,-99999.999\r\nd001,3\r\n"
                                     "v001,999999999.9999\r\nv009,0\r\n"));
    ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView, &found), 1);
    EXPECT_EQ(p.lightElevation, -90);
    EXPECT_EQ(p.lightAzimuth, 360);
    EXPECT_EQ(p.waterLevel, -99999.999);
    EXPECT_EQ(p.mode, 3);
    EXPECT_EQ(g_viewCenterX, 999999999.9999);
    EXPECT_EQ(g_penSize, 0);
    EXPECT_TRUE(RecordedMessages().empty());
}

// Every scale the view can be zoomed to is written so that it reads back without a word:
// the largest as it is, one below the five decimals' reach at the smallest they show.
TEST_F(ColorBandFile, EveryViewScaleReadsBack) {
    struct Case {
        double scale, back;
    };
    const Case cases[] = {
        {kMaxViewScale, kMaxViewScale}, {std::nextafter(kMaxViewScale, 0), kMaxViewScale},
        {2e6, 2e6}, {1e6 + 0.5, 1e6 + 0.5}, {25.6, 25.6}, {0.00001, 0.00001},
        {0.000015, 0.00002}, {0.0000049, 0.00001}, {0.000002, 0.00001}, {kMinViewScale, 0.00001},
    };
    const fs::path path = Path("scale.CDF");
    for (const Case& c : cases) {
        ClearRecordedMessages();
        g_viewScale = c.scale;
        ASSERT_NE(WriteColorBandFile(path), 0);
        g_viewScale = 7;
        int32_t found = 0;
        ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView, &found), 1);
        EXPECT_EQ(g_viewScale, c.back) << c.scale;
        EXPECT_NE(found & 4, 0) << c.scale;
        EXPECT_TRUE(RecordedMessages().empty()) << c.scale << ": " << RecordedMessages().front().text;
    }
    // Beyond the view's reach the line is still refused and told.
    for (const char* line : {"v003,10000001", "v003,0.0000009"}) {
        ClearRecordedMessages();
        ASSERT_TRUE(WriteFileBytes(path, std::string(line) + "\r\n"));
        g_viewScale = 7;
        ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView), 1);
        EXPECT_EQ(g_viewScale, 7) << line;
        EXPECT_EQ(RecordedMessages().size(), 1u) << line;
    }
}

// A view centre panned far at the smallest scale: the saved view reads back, the centre
// held at the end of its fourteen columns (judged by printing, not by the program's check).
TEST_F(ColorBandFile, EveryViewCentreReadsBack) {
    auto columnHolds = [](double v) {
        char text[400];
        return std::snprintf(text, sizeof text, "%14.4f", v) <= 14;
    };
    const double edges[] = {999999999.9999, 999999999.99994, 999999999.99995, 1e9, 1e12, 1e300,
                            -99999999.9999, -99999999.99994, -99999999.99995, -1e8, -1e12, -1e300,
                            -0.0, 0.00005, 123456.78905, 899999999.99, -89999999.99};
    std::vector<std::pair<double, double>> centres;
    for (double x : edges)
        for (double y : {x, 5.0}) centres.push_back({x, y});
    // And where panning by whole screens at the smallest scale takes it.
    SetViewScale(kMinViewScale);
    g_birdsEyeOn = 0;
    g_viewCenterX = g_viewCenterY = 0;
    for (int k = 0; k < 3; ++k) PanByPixels(-1000, 1000);
    centres.push_back({g_viewCenterX, g_viewCenterY});
    EXPECT_FALSE(columnHolds(g_viewCenterX) && columnHolds(g_viewCenterY));
    const fs::path path = Path("centre.CDF");
    for (const auto& [x, y] : centres) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        ClearRecordedMessages();
        g_viewScale = kMinViewScale;
        g_viewCenterX = x;
        g_viewCenterY = y;
        ASSERT_NE(WriteColorBandFile(path), 0);
        g_viewCenterX = g_viewCenterY = 7;
        int32_t found = 0;
        ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView, &found), 1);
        EXPECT_EQ(found & 3, 3);
        EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
        const double read[2] = {g_viewCenterX, g_viewCenterY}, saved[2] = {x, y};
        for (int k = 0; k < 2; ++k) {
            if (columnHolds(saved[k]))
                EXPECT_NEAR(read[k], saved[k], 0.00005 + 1e-6) << k;
            else
                EXPECT_EQ(read[k], saved[k] > 0 ? 999999999.9999 : -99999999.9999) << k;
        }
    }
}

// A reference point taken from the ground (a point height the document holds, at the ends
// of its columns) reads back, within the column's last decimal; one inside stays exact.
TEST_F(ColorBandFile, ReferencePointAtTheColumnEndsReadsBack) {
    struct Case {
        double x, y, h;
        bool exact;
    };
    const Case cases[] = {
        {999999999.999949, -99999999.999949, 999999.99949, false},
        {-99999999.99994999, 999999999.99994999, -99999.99949, false},
        {999999999.99994, -99999999.99994, 999999.9994, true},
        {1234.56789, -2500.25, -99999.999, true},
    };
    const fs::path path = Path("reference.CDF");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.h);
        ASSERT_TRUE(FitsRndPoint(c.x, c.y, c.h));
        ClearRecordedMessages();
        ColorBandParams& p = g_colorBandParams;
        p = DefaultColorBandParams();
        p.refInclined = 1;
        p.refX = c.x, p.refY = c.y, p.refH = c.h;
        ASSERT_NE(WriteColorBandFile(path), 0);
        p = DefaultColorBandParams();
        if (ReadColorBandFile(path, 0) != 1 || !RecordedMessages().empty()) {
            ADD_FAILURE() << "the reference written is refused when read again";
            continue;
        }
        EXPECT_EQ(p.refInclined, 1);
        EXPECT_NEAR(p.refX, c.x, c.exact ? 0.000005 + 1e-6 : 0.00005 + 1e-6);
        EXPECT_NEAR(p.refY, c.y, c.exact ? 0.000005 + 1e-6 : 0.00005 + 1e-6);
        EXPECT_NEAR(p.refH, c.h, c.exact ? 0.00005 + 1e-9 : 0.0005 + 1e-9);
    }
    g_colorBandParams = DefaultColorBandParams();
}

// An input the fuzz target found while the reader took any band mode: refused and told.
TEST_F(ColorBandFile, BandModeFoundByFuzzingIsRefused) {
    ClearRecordedMessages();
    g_colorBandParams.mode = 2;
    ASSERT_EQ(ReadColorBandFile(TestData("band_mode.CDF").c_str(), 0), 1);
    EXPECT_EQ(g_colorBandParams.mode, 2);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("行: 1"), std::string::npos);
}

// A value that is no number is not taken, never read as its first digits ("12abc" was 12),
// and its line is told; a number beyond the doubles is told as out of range, as before.
// The lines around it are read.
TEST_F(ColorBandFile, ValuesThatAreNoNumbersAreNotTakenAndTold) {
    ColorBandParams& p = g_colorBandParams;
    struct Key {
        const char* key;
        double* number;
        int32_t* integer;
    };
    const Key keys[] = {{"d006", &p.centre, nullptr}, {"d001", nullptr, &p.mode}, {"v001", &g_viewCenterX, nullptr}};
    const fs::path path = Path("bad.CDF");
    for (const Key& k : keys) {
        for (const std::string& bad : testsupport::AllBadNumberFields()) {
            SCOPED_TRACE(std::string(k.key) + " [" + bad + "]");
            InitDataModel();
            ClearRecordedMessages();
            p.centre = 77.5;
            p.mode = 2;
            g_viewCenterX = 1234.5;
            ASSERT_TRUE(WriteFileBytes(path, std::string(k.key) + "," + bad + "\r\nd008,12.5\r\n"));
            ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView), 1);
            if (k.number) {
                EXPECT_EQ(*k.number, k.number == &p.centre ? 77.5 : 1234.5);
            } else {
                EXPECT_EQ(*k.integer, 2);
            }
            EXPECT_EQ(p.lowest, 12.5);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            const std::string& told = RecordedMessages()[0].text;
            EXPECT_NE(told.find(path.string()), std::string::npos) << told;
            EXPECT_NE(told.find("行: 1"), std::string::npos) << told;
            double overflow = 0;
            const bool outOfRange = ReadNumberField(bad, &overflow) == FieldRead::kOutOfRange;
            EXPECT_EQ(told.find("範囲外の値") != std::string::npos, outOfRange) << told;
            EXPECT_EQ(told.find("数値として読めない値") != std::string::npos, !outOfRange) << told;
        }
    }
    // Both kinds in one file: one message tells each.
    ClearRecordedMessages();
    ASSERT_TRUE(WriteFileBytes(path, "d006,1e400\r\nd007,12abc\r\nd008,1,5\r\n"));
    ASSERT_EQ(ReadColorBandFile(path, 0), 1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("範囲外の値があるため読み込まなかった行があります。\n" + path.string() +
                                                  "\n行: 1\n\n数値として読めない値があるため読み込まなかった行があります。\n" +
                                                  path.string() + "\n行: 2, 3"),
              std::string::npos)
        << RecordedMessages()[0].text;
}

// A colour or palette line cut anywhere in its six digits (a file cut short, or one
// damaged) keeps the colour there was and is told with the lines that are no numbers; the
// lines after it are read. Whole lines, lower case among them, are taken without a word.
TEST_F(ColorBandFile, ColourLinesCutShortAreToldAndKeepTheirColour) {
    ColorBandParams& p = g_colorBandParams;
    const fs::path path = Path("cut.CDF");
    struct Case {
        std::string whole;
        int32_t* colour;  // or the palette's entry 20 (p001)
    };
    const Case cases[] = {{"c101,12AB3F", &p.stripeColours[0]}, {"c121,abcdef", &p.waterColour},
                          {"c204,0A0B0C", &p.gradientColours[3]}, {"c412,FFFFFF", &p.slopeColours[11]},
                          {"p001,0000FF", nullptr}};
    for (const Case& c : cases) {
        for (size_t length = 5; length <= c.whole.size(); ++length) {
            const std::string line = c.whole.substr(0, length);
            SCOPED_TRACE(line);
            InitDataModel();
            ClearRecordedMessages();
            if (c.colour) *c.colour = 0x777777;
            RgbQuad& entry = g_drawBitmapInfo->colors[20];
            entry = RgbQuad{0x77, 0x77, 0x77, 0};
            ASSERT_TRUE(WriteFileBytes(path, line + "\r\nd008,12.5\r\n"));
            int32_t found = 0;
            ASSERT_EQ(ReadColorBandFile(path, kColorBandReadPalette, &found), 1);
            EXPECT_EQ(p.lowest, 12.5);
            const bool whole = length == c.whole.size();
            if (c.colour) {
                EXPECT_EQ(*c.colour, whole ? std::stoi(c.whole.substr(5), nullptr, 16) : 0x777777);
            } else {
                EXPECT_EQ(entry.red, whole ? 0xFF : 0x77);
                EXPECT_EQ(found, whole ? kColorBandFoundPalette : 0);
            }
            if (whole) {
                EXPECT_TRUE(RecordedMessages().empty());
            } else {
                EXPECT_EQ(RecordedMessages().size(), 1u);
                if (!RecordedMessages().empty()) {
                    EXPECT_NE(RecordedMessages()[0].text.find("数値として読めない値があるため読み込まなかった行があります。\n" +
                                                          path.string() + "\n行: 1"),
                          std::string::npos)
                    << RecordedMessages()[0].text;
                }
            }
        }
    }
}

// A level, angle or centre a hair below zero is written "0.000", never "-0.000", which
// some readers take for a value of its own; Python's float() judges the file.
TEST_F(ColorBandFile, ValuesThatPrintAsZeroTakeNoSign) {
    ColorBandParams& p = g_colorBandParams;
    struct Field {
        double* field;
        int decimals;
        double perWritten;  // what the field holds per unit written
    };
    const double radiansPerDegree = std::acos(-1.0) / 180;
    const Field fields[] = {
        {&p.centre, 3, 1},        {&p.highest, 3, 1},      {&p.lowest, 3, 1},
        {&p.step, 3, 1},          {&p.waterLevel, 3, 1},   {&p.lightAzimuth, 3, 1},
        {&p.lightElevation, 3, 1}, {&p.refX, 5, 1},        {&p.refY, 5, 1},
        {&p.refH, 4, 1},          {&p.refDirection, 3, 1}, {&p.refInclination, 3, 1},
        {&g_viewCenterX, 4, 1},   {&g_viewCenterY, 4, 1},  {&g_birdsEyeAzimuth, 6, radiansPerDegree},
        {&g_birdsEyeTilt, 6, radiansPerDegree},
    };
    std::mt19937_64 rng(0xCDF0);
    std::vector<std::string> texts;
    const int n = testsupport::RandomCaseCount(40);
    for (int c = 0; c < n; ++c) {
        for (const Field& f : fields) {
            // The first case has every field a hair below zero.
            const double v = c == 0 ? -1e-9 : testsupport::DrawNearPrintedZeroAt(rng, f.decimals);
            *f.field = v * f.perWritten;
        }
        const fs::path path = Path("zero.CDF");
        ASSERT_NE(WriteColorBandFile(path), 0);
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(path, bytes));
        texts.push_back(bytes);
    }
    const std::vector<std::string> signedZeros = testsupport::SignedZeroFields(texts, m_dir);
    EXPECT_TRUE(signedZeros.empty()) << signedZeros.size() << " fields, first " << signedZeros.front();
}

// A file cut short inside a number line (its last line then has no end), at every byte of
// the band, reference and view lines: the lines before are read, and a cut that leaves a
// number is told with its line, whatever it took; a whole number without its line end too.
// Cut in "d022, -123456.78901", the reference point read -12345 without a word.
TEST_F(ColorBandFile, FileCutInsideANumberLineIsTold) {
    ColorBandParams& p = g_colorBandParams;
    p.mode = 1;
    p.centre = 123.456;
    p.refX = -123456.78901;
    p.refH = 234.5678;
    p.refInclination = -12.125;
    g_viewCenterY = 3712345.6789;
    g_viewScale = 0.12345;
    g_colorBandOn = 1;
    const fs::path whole = Path("whole.CDF");
    ASSERT_NE(WriteColorBandFile(whole), 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(whole, bytes));
    const fs::path path = Path("cut.CDF");
    int32_t told = 0;
    for (const char* key : {"d006", "d022", "d024", "d026", "v002", "v003", "v012"}) {
        const size_t start = bytes.find(std::string("\n") + key) + 1;
        ASSERT_NE(start, std::string::npos + 1) << key;
        const size_t end = bytes.find("\r\n", start);
        const std::string lineText = "\n行: " + std::to_string(std::count(bytes.begin(), bytes.begin() + start, '\n') + 1);
        for (size_t cut = start + 1; cut <= end; ++cut) {
            const std::string text = bytes.substr(0, cut);
            SCOPED_TRACE(text.substr(start));
            InitDataModel();
            ClearRecordedMessages();
            ASSERT_TRUE(WriteFileBytes(path, text));
            ASSERT_EQ(ReadColorBandFile(path, kColorBandReadView | kColorBandReadPalette), 1);
            EXPECT_EQ(g_colorBandParams.mode, 1);  // d001, read before the cut
            double number;
            if (!(text.size() - start > 5 && ParseNumberField(text.substr(start + 5), &number))) continue;
            // A number the field takes is told as cut; one it refuses, as refused.
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (RecordedMessages().size() != 1u) continue;
            const std::string& message = RecordedMessages()[0].text;
            EXPECT_NE(message.find(path.string() + lineText), std::string::npos) << message;
            if (message.find("範囲外") == std::string::npos) {
                EXPECT_NE(message.find("最終行が途中で切れている"), std::string::npos) << message;
                ++told;
            }
        }
    }
    EXPECT_GT(told, 40);
    // The whole file reads without a word.
    ClearRecordedMessages();
    ASSERT_EQ(ReadColorBandFile(whole, kColorBandReadView | kColorBandReadPalette), 1);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_colorBandParams.refX, -123456.78901);
}
