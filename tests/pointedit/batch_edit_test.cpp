// Batch edit: the settings applied to the points a lasso, a rectangle or a polygon
// encloses (outline vertices stay valid in all three), the elevation edit's wheel step,
// the name's cut, and the file of the points no TIN edge uses.
#include "pointedit/batch_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "../support/typed_field_check.h"
#include "../view/view_fixture.h"
#include "model/geodesy.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/area_selection.h"
#include "pointedit/point_array.h"
#include "shell/tool_mode.h"
#include "view/projection.h"
#include "view/view_input.h"
#include "../support/command_output.h"
#include "../support/random_count.h"

namespace fs = std::filesystem;

namespace {

class BatchEdit : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ResetBatchSettings();
        g_newPointZ = 0;
        g_newPointName.clear();
        g_newPointPlotMode = 0;
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
    }
    void TearDown() override {
        SetBatchEditDialogRunner(nullptr);
        SetBatchEditLassoRunner(nullptr);
        g_toolMode = MODE_NONE;
        g_pointEditState = 0;
        g_dragState = 0;
        std::error_code ignored;
        fs::remove_all(TempFolder(), ignored);
        ViewTest::TearDown();
    }
    // A 5 x 5 grid 20 m apart round the view centre: point 5r + c + 1 at north 20(r - 2),
    // east 20(c - 2); the border points are the outline.
    void Grid() {
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) {
                const int32_t i = AddPoint(20.0 * (r - 2), 20.0 * (c - 2), 50.0 + r + c);
                if (r == 0 || r == 4 || c == 0 || c == 4)
                    WritePoints()[i].flags |= POINT_FLAG_OUTLINE_VERTEX;
            }
        ProjectAllData(0);
    }
    static int32_t At(int r, int c) { return 5 * r + c + 1; }
    struct ClientPoint {
        int32_t x, y;
    };
    static ClientPoint Client(int32_t i) {
        return {PointClientColumn(g_points[i]), PointClientRow(g_points[i])};
    }
    static fs::path TempFolder() {
        return fs::temp_directory_path() / ("batch_edit_test_" + std::to_string(::getpid()));
    }
    std::string Temp(const char* name) {
        fs::create_directories(TempFolder());
        return (TempFolder() / name).string();
    }
};

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::vector<std::string> lines;
    const std::string all = s.str();
    size_t start = 0;
    while (start < all.size()) {
        const size_t end = all.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(all.substr(start));
            break;
        }
        lines.push_back(all.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

TEST_F(BatchEdit, HeightDifferenceRaisesEveryMarkedPointGivenElevationSetsThemAlike) {
    Grid();
    std::vector<double> before;
    for (int32_t i = 1; i <= g_pointCount; ++i) before.push_back(g_points[i].z);
    const int32_t marked[] = {7, 8, 13, 19};
    for (int32_t i : marked)
        WritePoints()[i].flags |= POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION;
    g_batchSetElevation = 1;
    g_batchUseHeightDiff = 1;
    g_batchHeightDiff = 0.5;
    ApplyBatchEdit(1);
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const bool isMarked =
            std::find(std::begin(marked), std::end(marked), i) != std::end(marked);
        EXPECT_DOUBLE_EQ(g_points[i].z, before[i - 1] + (isMarked ? 0.5 : 0.0)) << i;
        EXPECT_EQ(g_points[i].flags & (POINT_FLAG_AREA_SELECTED | POINT_FLAG_NEW_SELECTION), 0)
            << i;
    }
    EXPECT_EQ(g_dataChanged, -1);

    for (int32_t i : marked) WritePoints()[i].flags |= POINT_FLAG_NEW_SELECTION;
    g_batchUseHeightDiff = 0;
    g_newPointZ = 42.125;
    ApplyBatchEdit(1);
    for (int32_t i : marked) EXPECT_DOUBLE_EQ(g_points[i].z, 42.125);

    // 中止: the marks go, nothing else changes.
    for (int32_t i : marked) WritePoints()[i].flags |= POINT_FLAG_AREA_SELECTED;
    g_dataChanged = 0;
    g_newPointZ = 1.0;
    ApplyBatchEdit(0);
    for (int32_t i : marked) {
        EXPECT_DOUBLE_EQ(g_points[i].z, 42.125);
        EXPECT_EQ(g_points[i].flags & POINT_FLAG_AREA_SELECTED, 0);
    }
    EXPECT_EQ(g_dataChanged, 0);
}

TEST_F(BatchEdit, NamePlotAndValidityTogether) {
    Grid();
    WritePoints()[13].flags |= POINT_FLAG_NEW_SELECTION;
    g_batchSetName = g_batchSetPlot = g_batchSetValid = 1;
    g_batchInvalid = 1;
    g_newPointName = "#ff0000";
    g_newPointPlotMode = 3;
    ApplyBatchEdit(1);
    EXPECT_STREQ(g_points[13].name, "#ff0000");
    EXPECT_EQ(g_points[13].plotKind, 3);
    EXPECT_EQ(g_points[13].invalid, 1);
    EXPECT_EQ(g_points[12].invalid, 0);
}

// Every shape of the tool, driven through the view: 無効 leaves the outline vertices that
// the shape encloses valid.
TEST_F(BatchEdit, EveryShapeKeepsOutlineVerticesValid) {
    enum Shape { kRectangle, kPolygon, kLasso };
    for (Shape shape : {kRectangle, kPolygon, kLasso}) {
        if (shape != kRectangle) {
            TearDown();
            SetUp();
        }
        Grid();
        int32_t dialogs = 0;
        SetBatchEditDialogRunner([&] {
            ++dialogs;
            return 1;
        });
        SetBatchEditLassoRunner(RunBatchEditOnLasso);
        g_batchSetValid = 1;
        g_batchInvalid = 1;
        g_toolMode = MODE_POINT_EDIT;
        // The lower-left 3 x 3 block: rows 0..2, columns 0..2 (five of them on the outline).
        const auto corner = [&](int r, int c) { return Client(At(r, c)); };
        const int32_t left = corner(0, 0).x - 5, right = corner(0, 2).x + 5;
        const int32_t top = corner(2, 0).y - 5, bottom = corner(0, 0).y + 5;
        if (shape == kRectangle) {
            g_pointEditState = POINT_EDIT_BATCH;
            OnViewLButtonDown(kMouseFlagLeft, left, top, false);
            OnViewMouseMove(kMouseFlagLeft, (left + right) / 2, (top + bottom) / 2);
            OnViewMouseMove(kMouseFlagLeft, right, bottom);
            OnViewLButtonUp(0, right, bottom, false);
        } else if (shape == kPolygon) {
            g_pointEditState = POINT_EDIT_BATCH + 1;
            for (auto [r, c] : {std::pair{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}) {
                const auto p = corner(r, c);
                OnViewLButtonDown(kMouseFlagLeft, p.x, p.y, false);
                OnViewLButtonUp(0, p.x, p.y, false);
            }
        } else {
            g_pointEditState = POINT_EDIT_BATCH + 2;
            OnViewLButtonDown(kMouseFlagLeft, left, top, false);
            OnViewMouseMove(kMouseFlagLeft, right, top);
            OnViewMouseMove(kMouseFlagLeft, right, bottom);
            OnViewMouseMove(kMouseFlagLeft, left, bottom);
            OnViewMouseMove(kMouseFlagLeft, left, top + 1);  // the release adds no vertex
            OnViewLButtonUp(0, left, top, false);
        }
        EXPECT_EQ(dialogs, 1) << shape;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 5; ++c) {
                const RandomPoint& p = g_points[At(r, c)];
                const bool inside = r <= 2 && c <= 2;
                const bool outline = p.flags & POINT_FLAG_OUTLINE_VERTEX;
                EXPECT_EQ(p.invalid, inside && !outline ? 1 : 0) << shape << " r" << r << " c" << c;
                EXPECT_EQ(p.flags & (POINT_FLAG_NEW_SELECTION | POINT_FLAG_AREA_SELECTED |
                                     POINT_FLAG_PICKED),
                          0)
                    << shape;
            }
        EXPECT_EQ(g_pickList.Count(), 0) << shape;
    }
}

TEST_F(BatchEdit, PolygonVerticesAddDropAndCloseOnlyWithThree) {
    Grid();
    int32_t dialogs = 0;
    SetBatchEditDialogRunner([&] {
        ++dialogs;
        return 0;
    });
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_BATCH + 1;
    auto click = [&](int32_t i, int32_t flags = 0) {
        const auto p = Client(i);
        return PickSelectionPolygonPoint(flags, p.x, p.y);
    };
    EXPECT_EQ(click(At(1, 1)), At(1, 1));
    EXPECT_EQ(click(At(1, 3)), At(1, 3));
    EXPECT_EQ(g_pickedPoint, At(1, 1));
    EXPECT_EQ(g_pickedPoint3, At(1, 3));
    // Two vertices: the first one is no way to close.
    click(At(1, 1));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(g_pickList.Count(), 2);
    // The last vertex clicked again goes; the one before becomes the last.
    click(At(1, 3));
    EXPECT_EQ(g_pickList.Count(), 1);
    EXPECT_EQ(g_pickedPoint3, At(1, 1));
    EXPECT_EQ(g_points[At(1, 3)].flags & POINT_FLAG_PICKED, 0);
    EXPECT_EQ(click(At(3, 3), kMouseFlagShift), 0) << "Shift is not for this tool";
    click(At(1, 3));
    click(At(3, 3));
    EXPECT_EQ(g_pickList.Count(), 3);
    // 中止 leaves every point as it was and ends the polygon.
    g_batchSetValid = 1;
    g_batchInvalid = 1;
    click(At(1, 1));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(g_pickList.Count(), 0);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_pickedPoint3, 0);
    for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_EQ(g_points[i].invalid, 0);
}

// A point on the polygon's side counts as inside.
TEST_F(BatchEdit, PolygonEditsPointsOnItsSides) {
    Grid();
    SetBatchEditDialogRunner([] { return 1; });
    g_batchSetElevation = 1;
    g_newPointZ = 7.0;
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_BATCH + 1;
    for (int32_t i : {At(1, 1), At(1, 3), At(3, 3), At(3, 1), At(1, 1)}) {
        const auto p = Client(i);
        PickSelectionPolygonPoint(0, p.x, p.y);
    }
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) {
            const bool in = r >= 1 && r <= 3 && c >= 1 && c <= 3;
            EXPECT_EQ(g_points[At(r, c)].z == 7.0, in) << r << " " << c;
        }
}

// An elevation or height difference that would take a point past the point file's Z
// column ("%10.3f") is refused naming the point, in every shape, and no point changes;
// one that keeps every point in the column is taken. Heights land on and a hair beside
// the column's ends and the rounding past them. Witness: Python's "%.3f" and its length.
TEST_F(BatchEdit, HeightPastTheFileColumnIsRefusedAndNothingChanges) {
    enum Shape { kLasso, kRectangle, kPolygon };
    struct Case {
        Shape shape;
        bool difference;
        double start, target;
    };
    const double ends[] = {999999.999, 999999.9995, -99999.999, -99999.9995};
    const double hairs[] = {0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9, 1e-6, -1e-6, 1e-4, -1e-4, 1e-3, -1e-3};
    const double distances[] = {0.001, 0.5, 12.25, 1000};
    std::mt19937_64 rng(0xBA7C);
    std::vector<Case> cases;
    const int n = testsupport::RandomCaseCount(30);
    for (int c = 0; c < n; ++c) {
        const double target = ends[rng() % std::size(ends)] + hairs[rng() % std::size(hairs)];
        const double end = target > 0 ? 1 : -1;
        const bool difference = rng() % 2 == 0;
        // From inside towards the end; a set elevation starts where the grid is.
        const double start = difference ? target - end * distances[rng() % std::size(distances)] : 52;
        cases.push_back({static_cast<Shape>(c % 3), difference, start, difference ? start + (target - start) : target});
    }
    std::string args;
    for (const Case& c : cases) {
        char text[64];
        // The height the edit gives: start + difference, or the elevation itself.
        std::snprintf(text, sizeof text, " %.17g %.17g", c.start, c.difference ? c.start + (c.target - c.start) : c.target);
        args += text;
    }
    std::istringstream witness(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\nfor t in sys.argv[1:]: print(1 if len(\"%.3f\" % float(t)) <= 10 else 0)\n'" +
        args).value_or(""));
    for (const Case& c : cases) {
        // A point past the column already is not held to it.
        int fitsBefore = -1, fitsAfter = -1;
        ASSERT_TRUE(witness >> fitsBefore >> fitsAfter) << "Python's output ended early";
        const int fits = fitsBefore == 1 && fitsAfter == 0 ? 0 : 1;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "shape " << c.shape << (c.difference ? " by " : " to ")
                                        << (c.difference ? c.target - c.start : c.target) << " from " << c.start);
        TearDown();
        SetUp();
        Grid();
        const int32_t centre = At(2, 2);
        WritePoints()[centre].z = c.start;
        std::vector<double> before;
        for (int32_t i = 1; i <= g_pointCount; ++i) before.push_back(g_points[i].z);
        g_batchSetElevation = 1;
        g_batchUseHeightDiff = c.difference ? 1 : 0;
        g_batchHeightDiff = c.target - c.start;
        g_newPointZ = c.target;
        g_dataChanged = 0;
        SetBatchEditDialogRunner([] { return 1; });
        if (c.shape == kLasso) {
            for (int r = 1; r <= 3; ++r)
                for (int k = 1; k <= 3; ++k) WritePoints()[At(r, k)].flags |= POINT_FLAG_AREA_SELECTED;
            ApplyBatchEdit(1);
        } else if (c.shape == kRectangle) {
            for (int r = 1; r <= 3; ++r)
                for (int k = 1; k <= 3; ++k) WritePoints()[At(r, k)].flags |= POINT_FLAG_NEW_SELECTION;
            ApplyBatchEditToSelection();
        } else {
            g_toolMode = MODE_POINT_EDIT;
            g_pointEditState = POINT_EDIT_BATCH + 1;
            for (int32_t i : {At(1, 1), At(1, 3), At(3, 3), At(3, 1), At(1, 1)}) {
                const auto p = Client(i);
                PickSelectionPolygonPoint(0, p.x, p.y);
            }
        }
        if (fits == 1) {
            EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages().front().text;
            EXPECT_EQ(g_points[centre].z, c.difference ? c.start + (c.target - c.start) : c.target);
            EXPECT_EQ(g_dataChanged, -1);
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("の標高がファイルの桁数に収まらなくなるため編集しませんでした。"),
                      std::string::npos)
                << RecordedMessages()[0].text;
            for (int32_t i = 1; i <= g_pointCount; ++i) EXPECT_EQ(g_points[i].z, before[i - 1]) << i;
            EXPECT_EQ(g_dataChanged, 0);
        }
    }
}

TEST_F(BatchEdit, WheelStepSnapsOnlyWholeSteps) {
    struct Case {
        const char* stepText;
        double start;
        int32_t delta;
        double want;
    };
    const Case cases[] = {
        {"s0.25", 12.7, 120, 12.95}, {"s0.25", 12.7, -120, 12.45}, {"s1", 12.7, 120, 13.0},
        {"S1", 12.7, -120, 11.0},    {"s2", 12.7, 120, 14.0},      {"s1", -2.3, 120, -1.0},
        {"s-3", 12.7, 120, 12.701},  {"s0", 12.7, 120, 12.701},
    };
    for (const Case& c : cases) {
        g_newPointZ = c.start;
        BatchEditElevationLeft(c.stepText);
        EXPECT_DOUBLE_EQ(g_newPointZ, c.start) << "a step leaves the elevation";
        BatchEditWheel(c.delta);
        EXPECT_NEAR(g_newPointZ, c.want, 1e-9) << c.stepText << " " << c.start << " " << c.delta;
    }
    EXPECT_EQ(BatchEditElevationLeft(" 101.5"), "101.500");
    EXPECT_EQ(BatchEditElevationLeft("abc"), "101.500") << "a text that is no number is not taken";
    EXPECT_EQ(BatchEditHeightDiffLeft("-0.25"), "-0.250");
}

// The elevation and height-difference fields: a text that is no number is told naming the
// field ("1,5" kept the difference before, which 編集 then gave every point); a value finer
// than the decimals shows its own digits and leaving the field again keeps it.
TEST_F(BatchEdit, FieldsTellWhatTheyRefuseAndShowWhatTheyHold) {
    auto state = [] {
        return FormatString("%.17g %.17g %.17g", g_newPointZ, g_batchHeightDiff, g_batchElevationWheelStep);
    };
    testsupport::ExpectBadFieldsRefused({"指定標高", state, [](const std::string& t) { BatchEditElevationLeft(t); }});
    testsupport::ExpectBadFieldsRefused({"比高差", state, [](const std::string& t) { BatchEditHeightDiffLeft(t); }});
    for (const std::string& bad : testsupport::MoreBadNumberFields()) {
        SCOPED_TRACE(bad);
        const std::string before = state();
        ClearRecordedMessages();
        BatchEditElevationLeft(bad);
        BatchEditHeightDiffLeft(bad);
        BatchEditElevationLeft("s" + bad);
        EXPECT_EQ(state(), before);
        EXPECT_EQ(RecordedMessages().size(), 3u);
    }
    for (const char* typed : {"12.3456", "0.0004", "-0.0004", "123456.7891"}) {
        SCOPED_TRACE(typed);
        ClearRecordedMessages();
        auto elevation = [](const std::string& t) { return BatchEditElevationLeft(t); };
        auto difference = [](const std::string& t) { return BatchEditHeightDiffLeft(t); };
        testsupport::ExpectLeavingAgainKeeps(typed, elevation, [] { return g_newPointZ; });
        testsupport::ExpectLeavingAgainKeeps(typed, difference, [] { return g_batchHeightDiff; });
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A whole step snapping a value between -1 step and 0 lands on zero itself, never on a
// negative zero that the edit and the files would show as "-0.000": from below zero and a
// hair beside a multiple, up and down, steps 1 to 5 (the witness: the printed closed form).
TEST_F(BatchEdit, WheelSnapToZeroShowsNoMinusSign) {
    for (const char* stepText : {"s1", "s2", "s5"}) {
        BatchEditElevationLeft(stepText);
        const double step = g_batchElevationWheelStep;
        for (const double fraction : {0.5, 1e-3, 1e-9, 1e-15, 0.999}) {
            for (const int32_t delta : {120, -120}) {
                // One notch brings the elevation to -fraction of a step.
                const double start = -fraction * step - (delta > 0 ? step : -step);
                g_newPointZ = start;
                BatchEditWheel(delta);
                const long double moved = static_cast<long double>(start) + (delta > 0 ? step : -step);
                const long double want = std::trunc(moved / step) * step;
                EXPECT_EQ(static_cast<long double>(g_newPointZ), want) << stepText << " from " << start;
                EXPECT_EQ(FormatString("%.3f", g_newPointZ), FormatString("%.3f", static_cast<double>(want) + 0.0))
                    << stepText << " from " << start;
                EXPECT_FALSE(std::signbit(g_newPointZ)) << stepText << " from " << start;
            }
        }
    }
}

TEST_F(BatchEdit, NameIsCutToElevenBytesOnCharacterBoundaries) {
    EXPECT_EQ(BatchEditNameLeft("ABCDEFGHIJKLMN"), "ABCDEFGHIJK");
    EXPECT_EQ(g_newPointName, "ABCDEFGHIJK");
    // Six double-byte characters are 12 bytes: five fit.
    EXPECT_EQ(BatchEditNameLeft("あいうえおか"), "あいうえお");
    EXPECT_EQ(g_newPointName.size(), 10u);
    EXPECT_EQ(BatchEditNameLeft("A"
                                "あいうえおか"),
              "Aあいうえお");
}

// A name with a character the point file's code page lacks would rename every point with
// "?" in its place: it is told, and the name before stays and shows again.
TEST_F(BatchEdit, NameWithACharacterCp932LacksIsToldAndNotTaken) {
    const struct {
        const char* typed;
        bool taken;
    } kCases[] = {{"NEW", true},  {"A\u00e9", false}, {"\u6e2c\u70b9\u2460", true},
                  {"\U0001F600", false}, {"?", true}, {"P\u20ac1", false}, {"\u9ad9", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        BatchEditNameLeft("OLD");
        ClearRecordedMessages();
        bool refused = !c.taken;
        const std::string shown = BatchEditNameLeft(c.typed, &refused);
        EXPECT_EQ(refused, !c.taken);
        EXPECT_EQ(shown, c.taken ? std::string(c.typed) : std::string("OLD"));
        EXPECT_EQ(g_newPointName, c.taken ? Utf8ToCp932(c.typed) : std::string("OLD"));
        EXPECT_EQ(RecordedMessages().size(), c.taken ? 0u : 1u);
    }
}

TEST_F(BatchEdit, InsertAndDeleteSetTheValidityAndApply) {
    EXPECT_FALSE(BatchEditValidityKey(false, false));
    EXPECT_EQ(g_batchSetValid, 0);
    EXPECT_TRUE(BatchEditValidityKey(false, true));
    EXPECT_EQ(g_batchSetValid, 1);
    EXPECT_EQ(g_batchInvalid, 1);
    EXPECT_TRUE(BatchEditValidityKey(true, false));
    EXPECT_EQ(g_batchInvalid, 0);
}

TEST_F(BatchEdit, UnusedPointsWithoutTinWritesEveryPoint) {
    Grid();
    WritePoints()[2].invalid = 1;
    WritePoints()[3].outside = 1;
    WritePoints()[4].plotKind = 2;
    std::snprintf(WritePoints()[5].name, sizeof WritePoints()[5].name, "%s", "LONGNAME123");
    g_planeZone = 9;  // the document's zone line does not belong in this file
    const std::string path = Temp("free.RND");
    ASSERT_TRUE(WriteUnusedPointsRnd(path));
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 5u + 25u);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(lines[k], "********************");
    char want[80];
    std::snprintf(want, sizeof want, "%-10s%14.4f  %14.4f  %10.3f  %1d  %1d  %1d", "",
                  g_points[2].x, g_points[2].y, g_points[2].z, 1, 0, 0);
    EXPECT_EQ(lines[6], want);
    EXPECT_EQ(lines[7].substr(57, 1), "1") << "the outside byte";
    EXPECT_EQ(lines[8].substr(60, 1), "2") << "the plot kind";
    EXPECT_EQ(lines[9].substr(0, 10), "LONGNAME12");
    g_planeZone = 0;
}

// A window that shows the points turned gives them back before they are written.
TEST_F(BatchEdit, UnusedPointsAreWrittenInTheSurveyFrame) {
    Grid();
    const double x1 = g_points[1].x;
    WritePoints()[1].x += 1000.0;
    SetSurveyFrameRestorer([x1] {
        WritePoints()[1].x = x1;
        SetSurveyFrameRestorer(nullptr);
    });
    const std::string path = Temp("turned.RND");
    ASSERT_TRUE(WriteUnusedPointsRnd(path));
    char want[32];
    std::snprintf(want, sizeof want, "%14.4f", x1);
    EXPECT_EQ(Lines(path)[5].substr(10, 14), want);
}

TEST_F(BatchEdit, UnusedPointsAgainstTheTin) {
    Grid();
    // Triangles over the left 2 x 2 block of cells use rows 0..2, columns 0..2.
    auto edge = [](int32_t a, int32_t b) {
        EnsureTinEdgeCapacity(g_tinEdgeCount + 1);
        WriteTinEdges()[++g_tinEdgeCount] = TinEdge{a, b, kNoApex, 0, 0};
        SetTinEndRecord();
        g_tinPresent = -1;
    };
    for (int r = 0; r <= 2; ++r)
        for (int c = 0; c < 2; ++c) edge(At(r, c), -At(r, c + 1));  // a hole sign counts too
    for (int c = 0; c <= 2; ++c) edge(At(0, c), At(2, c));
    const std::string path = Temp("free2.RND");
    ASSERT_TRUE(WriteUnusedPointsRnd(path));
    EXPECT_EQ(Lines(path).size(), 5u + 25u - 9u);

    // Every point used: the message and no file.
    for (int r = 3; r < 5; ++r)
        for (int c = 0; c < 5; ++c) edge(At(r, c), At(r, c));
    for (int c = 3; c < 5; ++c)
        for (int r = 0; r < 3; ++r) edge(At(r, c), At(r, c));
    const std::string none = Temp("none.RND");
    fs::remove(none);
    EXPECT_FALSE(WriteUnusedPointsRnd(none));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "該当する点がありませんでした。");
    EXPECT_FALSE(fs::exists(none));
}

TEST_F(BatchEdit, UnusedPointsFileThatCannotBeCreatedIsReported) {
    Grid();
    QueueFileDialogAnswer("/nonexistent-folder-for-test/free");
    EXPECT_FALSE(OnWriteUnusedPoints());
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].title, "三角網未使用点ランダムデータ書き込み");
    EXPECT_EQ(RecordedFileDialogs()[0].defaultExtension, "RND");
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_NE(RecordedMessages().back().text.find("ファイル書き込みができません。"),
              std::string::npos);
    EXPECT_NE(RecordedMessages().back().text.find("/nonexistent-folder-for-test/free.RND"),
              std::string::npos);
}

}  // namespace
