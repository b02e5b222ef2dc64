// Points generated around a base point, beside a base line and between two points: their
// places and elevations against closed-form values, and every run that is not accepted
// leaving the array as it was with the end marker after the last point.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "../support/command_output.h"
#include "../support/dms_texts.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../view/view_fixture.h"
#include "analysis/two_point_info.h"
#include "model/geometry.h"
#include "model/record_block.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "pointedit/edit_point.h"
#include "pointedit/generated_points.h"
#include "pointedit/offset_points.h"
#include "pointedit/parallel_points.h"
#include "pointedit/point_array.h"
#include "pointedit/point_edit.h"
#include "pointedit/point_gen_dialogs.h"
#include "pointedit/point_tools.h"
#include "pointedit/polygon_offset.h"
#include "pointedit/two_point_tool.h"
#include "shell/status_text.h"
#include "shell/tool_commands.h"
#include "shell/tool_mode.h"
#include "view/view_input.h"
#include "view/view_transform.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

bool MarkerAfterLast() { return g_points[g_pointCount + 1].hidden == kEndMarker; }

// Distance of P from the infinite line A-B.
double LineDistance(double ax, double ay, double bx, double by, double px, double py) {
    return std::fabs((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / std::hypot(bx - ax, by - ay);
}

class PointGeneration : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        ClearRecordedMessages();
        PointGenDialogHooks() = PointGenDialogs{};
        PointToolWindowHooks() = PointToolWindows{};
        g_newPointName.clear();
        g_newPointInvalid = 0;
        g_newPointPlotMode = 0;
        g_toolMode = MODE_NONE;
        g_pointEditState = 0;
        g_outlineEditState = 0;
        g_pickedPoint = g_pickedPoint2 = 0;
        g_offsetPointDlg = OffsetPointValues{};
        g_parallelAddDlg = ParallelAddValues{};
    }
    void TearDown() override {
        PointGenDialogHooks() = PointGenDialogs{};
        PointToolWindowHooks() = PointToolWindows{};
        SetHeadlessKeyDown(key::kShift, false);
        ViewTest::TearDown();
    }
    // The offset dialog's base point.
    void Base(double x, double y, double z) {
        const int32_t b = AddPoint(x, y, z, "B");
        g_pickedPoint = b;
        g_editPoint = g_points[b];
    }
    void PickBaseLine(std::initializer_list<int32_t> points) {
        g_pickList.Reset();
        for (int32_t p : points) g_pickList.Append(p);
    }
};

// ---- offsets ----

TEST_F(PointGeneration, CircleOfSixAroundTheBase) {
    Base(0, 0, 5);
    OffsetPointValues v;
    InitOffsetPointDialog(v);
    v.registration = 1;
    v.bottomTop = 0;
    EXPECT_EQ(v.circleDivisions, 6);
    EXPECT_DOUBLE_EQ(v.size, 0.2);
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(ComputeOffsetPoints(v), kOffsetClosed);
    ASSERT_EQ(g_pointCount, 7);
    EXPECT_DOUBLE_EQ(g_points[2].x, 0.1);
    EXPECT_DOUBLE_EQ(g_points[2].y, 0);
    for (int32_t k = 0; k < 6; ++k) {
        const RandomPoint& p = g_points[2 + k];
        EXPECT_NEAR(std::hypot(p.x, p.y), 0.1, 0.0006) << k;
        EXPECT_NEAR(std::atan2(p.y, p.x), std::remainder(k * kPi / 3, 2 * kPi), 0.01) << k;
        EXPECT_DOUBLE_EQ(p.z, 5);  // height difference 0
    }
    EXPECT_TRUE(MarkerAfterLast());
    EXPECT_EQ(g_dataChanged, -1);
}

TEST_F(PointGeneration, SquareCornersThenSidePointsInOrder) {
    Base(0, 0, 0);
    OffsetPointValues v;
    InitOffsetPointDialog(v);
    v.registration = 1;
    v.polygonKind = 1;
    v.size = 2;
    v.direction = 0;
    v.squareDivisions = 1;
    v.bottomTop = 0;
    QueueMessageAnswer(msg::kIdYes);
    ComputeOffsetPoints(v);
    const double want[8][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1},
                               {0, 1}, {-1, 0},  {0, -1}, {1, 0}};
    ASSERT_EQ(g_pointCount, 9);
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(g_points[2 + k].x, want[k][0], 1e-9) << k;
        EXPECT_NEAR(g_points[2 + k].y, want[k][1], 1e-9) << k;
    }
}

TEST_F(PointGeneration, OnePointAtDirectionAndDistanceWithGradient) {
    Base(100, 200, 50);
    OffsetPointValues v;
    InitOffsetPointDialog(v);
    v.registration = 0;
    v.direction = 30.3000;  // 30 degrees 30 minutes
    v.distance = 10;
    v.elevationMethod = 1;
    v.elevationValue = 5;
    g_offsetDlgName = "OFS";
    EXPECT_EQ(ComputeOffsetPoints(v), kOffsetEditNewPoint);
    EXPECT_EQ(g_pointCount, 1) << "the point edit dialog registers it";
    const RandomPoint& p = g_points[2];
    EXPECT_NEAR(p.x, 100 + 10 * std::cos(30.5 * kPi / 180), 1e-9);
    EXPECT_NEAR(p.y, 200 + 10 * std::sin(30.5 * kPi / 180), 1e-9);
    EXPECT_NEAR(p.z, 50 + 5 * 10 * 0.01, 1e-12);
    EXPECT_STREQ(p.name, "OFS");
    EXPECT_EQ(g_pickedPoint, 2);
    // Gradient 5 at 20 m: one metre up.
    EXPECT_DOUBLE_EQ(OffsetElevation(1, 5, 20, 50, 0, 0), 51.0);
}

TEST_F(PointGeneration, OffsetToolLeavesNoReservedRecordBehind) {
    Base(0, 0, 0);
    AddPoint(50, 50, 0);
    g_toolMode = MODE_POINT_EDIT;
    g_pointEditState = POINT_EDIT_OFFSET;
    g_offsetPointDlg.registration = 0;
    g_offsetPointDlg.distance = 3;
    int edits = 0;
    PointGenDialogHooks().runOffsetDialog = [] { return ComputeOffsetPoints(g_offsetPointDlg); };
    PointToolWindowHooks().runPointEditDialog = [&edits] { ++edits; };  // abandons the point
    g_pickedPoint = 1;
    // Dragged 30 pixels east of the base: direction 90 degrees, 30 m (scale 1).
    OnClickOffsetMode(0, 430, 300, 1);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_TRUE(MarkerAfterLast());
    EXPECT_NEAR(g_offsetPointDlg.distance, 30, 1e-9);
    EXPECT_NEAR(g_offsetPointDlg.direction, 90, 1e-9);
    // Registered by the dialog: the point stays.
    PointToolWindowHooks().runPointEditDialog = [] { g_pointCount += 1; };
    g_pickedPoint = 1;
    OnClickOffsetMode(0, 300, 300, 0);
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_TRUE(MarkerAfterLast());
    EXPECT_NEAR(g_points[3].y, 30, 1e-9);
    // A metre east over 1300 m north is 0°02′38.7″, not north; the dialog keeps whole seconds.
    g_pickedPoint = 1;
    OnClickOffsetMode(0, 401, -1000, 1);
    EXPECT_NEAR(g_offsetPointDlg.direction, 0.0239, 1e-9);  // shown to the second
}

// A drag, plain or with Shift onto a point, lays the point where it was dragged: the
// dialog shows the direction to the second and the distance to the millimetre, and what it
// reads back of them still means the drag's own, unrounded.
TEST_F(PointGeneration, ADraggedOffsetLandsOnTheDraggedPlace) {
    PointGenDialogHooks().runOffsetDialog = [] {
        // What the dialog's fields show, read back.
        char text[64];
        std::snprintf(text, sizeof text, " %.4f", g_offsetPointDlg.direction);
        EXPECT_TRUE(ParseNumberField(text, &g_offsetPointDlg.direction));
        std::snprintf(text, sizeof text, " %.3f", g_offsetPointDlg.distance);
        EXPECT_TRUE(ParseNumberField(text, &g_offsetPointDlg.distance));
        return ComputeOffsetPoints(g_offsetPointDlg);
    };
    PointToolWindowHooks().runPointEditDialog = [] { g_pointCount += 1; };
    std::mt19937_64 rng(2406);
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t laid = 0;
    for (int32_t k = 0; k < count; ++k) {
        g_offsetPointDlg = OffsetPointValues{};
        g_offsetPointDlg.registration = 0;
        g_offsetPointDlg.distance = 1;
        g_pointCount = 0;
        SetPointEndMarker();
        Base(0.25, -0.375, 10);
        const int32_t base = g_pickedPoint;
        double tx = 0, ty = 0;
        int32_t column = 0, row = 0, flags = 0;
        if (k % 2 == 0) {
            // Onto a point, on and a hair beside the four quarters, up to 250 m out.
            const double radius = 1 + std::uniform_real_distribution<double>(0, 249)(rng);
            const double angle = (k / 2 % 4) * kPi / 2 + hairs[k / 8 % hairs.size()];
            tx = 0.25 + radius * std::cos(angle);
            ty = -0.375 + radius * std::sin(angle);
            AddPoint(tx, ty, 0, "T");
            column = 400 + static_cast<int32_t>(std::lround(ty));
            row = 300 - static_cast<int32_t>(std::lround(tx));
            flags = kMouseFlagShift;
        } else {
            // A plain drag up to some kilometres out.
            column = std::uniform_int_distribution<int32_t>(-3000, 3800)(rng);
            row = std::uniform_int_distribution<int32_t>(-3000, 3600)(rng);
            ClientToGround(column, row, tx, ty);
        }
        g_pickedPoint = base;
        g_projectionValid = 0;
        const int32_t before = g_pointCount;
        OnClickOffsetMode(flags, column, row, 1);
        if (std::hypot(tx - 0.25, ty + 0.375) < 0.001) continue;  // too short a distance: no point
        SCOPED_TRACE(testing::Message() << "case " << k << " target " << tx << ", " << ty);
        ASSERT_EQ(g_pointCount, before + 1);
        ++laid;
        const double tolerance = 1e-12 * std::max(1.0, std::hypot(tx, ty));
        EXPECT_NEAR(g_points[g_pointCount].x, tx, tolerance);
        EXPECT_NEAR(g_points[g_pointCount].y, ty, tolerance);
    }
    EXPECT_GT(laid, count / 2);
    // A direction typed over the dragged one is the one laid out.
    g_pickedPoint = 1;
    OnClickOffsetMode(0, 401, -1000, 1);
    PointGenDialogHooks().runOffsetDialog = [] {
        g_offsetPointDlg.direction = 0.0240;
        return ComputeOffsetPoints(g_offsetPointDlg);
    };
    const int32_t before = g_pointCount;
    g_pickedPoint = 1;
    OnClickOffsetMode(0, 401, -1000, 1);
    ASSERT_EQ(g_pointCount, before + 1);
    const double d = g_offsetPointDlg.distance, theta = (0.0 + 2.0 / 60 + 40.0 / 3600) * kPi / 180;
    EXPECT_NEAR(g_points[g_pointCount].x, g_points[1].x + d * std::cos(theta), 1e-9);
    EXPECT_NEAR(g_points[g_pointCount].y, g_points[1].y + d * std::sin(theta), 1e-9);
}

TEST_F(PointGeneration, NoRemovesTheWholeRunAndTheRingLiesInside) {
    Base(0, 0, 0);
    OffsetPointValues v;
    InitOffsetPointDialog(v);
    v.registration = 1;
    v.size = 2;
    v.circleDivisions = 4;
    EXPECT_EQ(v.bottomTop, 1) << "switched on at the first opening";
    EXPECT_DOUBLE_EQ(v.move, -0.01);
    v.retireBase = 1;
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(ComputeOffsetPoints(v), kOffsetClosed);
    EXPECT_EQ(g_pointCount, 1);
    EXPECT_TRUE(MarkerAfterLast());
    EXPECT_EQ(g_points[1].invalid, 0);

    g_pickedPoint = 1;
    QueueMessageAnswer(msg::kIdYes);
    ComputeOffsetPoints(v);
    ASSERT_EQ(g_pointCount, 9);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(std::hypot(g_points[2 + 2 * k].x, g_points[2 + 2 * k].y), 1, 1e-9);
        EXPECT_NEAR(std::hypot(g_points[3 + 2 * k].x, g_points[3 + 2 * k].y), 0.99, 1e-9);
    }
    EXPECT_EQ(g_points[1].invalid, 1) << "the base point retires";
}

// A division count typed a few digits too long is refused before a point is laid, and the
// point block is as it was, byte for byte; a count at the top of the int range never ended
// (its side loop counted past the largest int). Just under the limit the polygon is laid.
TEST_F(PointGeneration, PolygonOfMillionsOfPointsIsRefused) {
    struct Row {
        const char* what;
        int32_t kind, circle, square, ring;
        bool refused;
    };
    const int32_t most = std::numeric_limits<int32_t>::max();
    const Row rows[] = {
        {"circle of five million and one", 0, 5'000'001, 1, 0, true},
        {"circle of 2.5 million and one with its ring", 0, 2'500'001, 1, 1, true},
        {"circle of the most divisions", 0, most, 1, 1, true},
        {"square sides of the most divisions", 1, 6, most, 0, true},
        {"square sides of a hair over the limit with the ring", 1, 6, 625'000, 1, true},
        {"square sides of 1000 with the ring", 1, 6, 1000, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        Base(1e6, -1e6, 5);
        AddPoint(0, 0, 0, "X");
        g_pickedPoint = 1;
        g_editPoint = g_points[1];
        const std::string before(reinterpret_cast<const char*>(&g_points[0]),
                                 sizeof(RandomPoint) * static_cast<size_t>(g_pointsBlock.Size()));
        OffsetPointValues v;
        InitOffsetPointDialog(v);
        v.registration = 1;
        v.size = 20;
        v.polygonKind = r.kind;
        v.circleDivisions = r.circle;
        v.squareDivisions = r.square;
        v.bottomTop = r.ring;
        QueueMessageAnswer(msg::kIdNo);
        EXPECT_EQ(ComputeOffsetPoints(v), r.refused ? kOffsetStayOpen : kOffsetClosed);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        if (r.refused) {
            EXPECT_EQ(RecordedMessages()[0].text, "点数が上限の5000000点を超えるため作成できません。\n間隔を確認してください。");
            const std::string after(reinterpret_cast<const char*>(&g_points[0]),
                                    sizeof(RandomPoint) * static_cast<size_t>(g_pointsBlock.Size()));
            EXPECT_TRUE(before == after);
        } else {
            EXPECT_EQ(RecordedMessages()[0].text, "よろしいですか");
        }
        EXPECT_EQ(g_pointCount, 2);
        EXPECT_TRUE(MarkerAfterLast());
    }
}

// The gradient rule rises with how far a point lies from the base: a distance or diameter
// typed negative lays the points on the far side, at the same height as the positive twin
// laying them there (it gave 1.0 below the base instead of above it).
TEST_F(PointGeneration, GradientOfPointsTypedAtNegativeDistanceRises) {
    struct Row {
        int32_t registration;
        double direction, distance, size;
    };
    // Each pair lays the same points, the second by its negative.
    const Row rows[] = {{0, 30, 20, 0}, {0, 210, -20, 0}, {1, 0, 0, 2}, {1, 0, 0, -2}};
    std::vector<std::vector<std::array<double, 3>>> laid;
    for (const Row& r : rows) {
        InitDataModel();
        Base(0, 0, 100);
        OffsetPointValues v;
        InitOffsetPointDialog(v);
        v.registration = r.registration;
        v.direction = r.direction;
        v.distance = r.distance;
        v.size = r.size;
        v.circleDivisions = 4;
        v.bottomTop = 0;
        v.elevationMethod = 1;
        v.elevationValue = 5;
        QueueMessageAnswer(msg::kIdYes);
        ComputeOffsetPoints(v);
        ClearRecordedMessages();
        std::vector<std::array<double, 3>> points;
        for (int32_t i = 2; i <= g_pointCount + (r.registration == 0 ? 1 : 0); ++i)
            points.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
        std::sort(points.begin(), points.end());
        ASSERT_FALSE(points.empty());
        for (const auto& p : points) {
            EXPECT_NEAR(p[2], 100 + 0.05 * std::hypot(p[0], p[1]), 1e-9) << r.distance << " " << r.size;
        }
        laid.push_back(points);
    }
    for (size_t k = 0; k < laid.size(); k += 2) {
        ASSERT_EQ(laid[k].size(), laid[k + 1].size());
        for (size_t i = 0; i < laid[k].size(); ++i)
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(laid[k][i][j], laid[k + 1][i][j], 1e-9);
            }
    }
}

TEST_F(PointGeneration, MissingValuesKeepTheDialogOpen) {
    struct Case {
        int32_t registration, kind, circle, square, bottomTop;
        double distance, size, move;
        const char* message;
    };
    const Case cases[] = {
        {0, 0, 6, 1, 0, 0.0005, 1, 1, "距離を入力してください。"},
        {1, 0, 6, 1, 0, 0, 0.0009, 1, "半径（矩形幅）を入力してください。"},
        {1, 0, 1, 1, 0, 0, 1, 1, "分割数を入力してください。"},
        {1, 1, 6, -1, 0, 0, 1, 1, "分割数を入力してください。"},
        {1, 0, 6, 1, 1, 0, 1, 0.0005, "多角形底部移動量を入力してください。"},
    };
    Base(0, 0, 0);
    for (const Case& c : cases) {
        ClearRecordedMessages();
        OffsetPointValues v;
        v.registration = c.registration;
        v.polygonKind = c.kind;
        v.circleDivisions = c.circle;
        v.squareDivisions = c.square;
        v.bottomTop = c.bottomTop;
        v.distance = c.distance;
        v.size = c.size;
        v.move = c.move;
        EXPECT_EQ(ComputeOffsetPoints(v), kOffsetStayOpen) << c.message;
        ASSERT_EQ(RecordedMessages().size(), 1u) << c.message;
        EXPECT_EQ(RecordedMessages()[0].text, c.message);
        EXPECT_EQ(g_pointCount, 1);
        EXPECT_TRUE(MarkerAfterLast());
    }
}

// A direction typed as D.MMSS whose minutes or seconds reach 60 is no angle: told, nothing
// laid. An angle lays the point at the degrees its digits say.
TEST_F(PointGeneration, DirectionWithMinutesOrSecondsOfSixtyIsRefused) {
    const double bx = 1e6 + 0.25, by = -1e6 + 0.5;
    Base(bx, by, 10);
    const RandomPoint base = g_editPoint;
    for (const testsupport::DmsText& c : testsupport::DmsTexts(2489)) {
        SCOPED_TRACE(c.text);
        double direction = 0;
        ASSERT_TRUE(ParseNumberField(c.text, &direction));
        for (int32_t kind : {-1, 1}) {  // one point; a square turned by the direction
            if (kind > 0 && c.angle) continue;  // laying squares asks first: the point shows it
            ClearRecordedMessages();
            g_editPoint = base;  // a laid point becomes the one edited
            OffsetPointValues v;
            InitOffsetPointDialog(v);
            v.registration = kind < 0 ? 0 : 1;
            v.polygonKind = kind < 0 ? 0 : kind;
            v.bottomTop = 0;
            v.direction = direction;
            v.distance = 10;
            const int32_t result = ComputeOffsetPoints(v);
            EXPECT_EQ(g_pointCount, 1);
            if (!c.angle) {
                EXPECT_EQ(result, kOffsetStayOpen);
                ASSERT_EQ(RecordedMessages().size(), 1u);
                EXPECT_EQ(RecordedMessages()[0].text, "方向角には度.分秒を分・秒とも59までで入力してください。");
            } else if (kind < 0) {
                EXPECT_EQ(result, kOffsetEditNewPoint);
                const long double t = c.degrees * 3.14159265358979323846264338327950288L / 180;
                EXPECT_NEAR(g_points[2].x, static_cast<double>(bx + 10 * std::cos(t)), 1e-8);
                EXPECT_NEAR(g_points[2].y, static_cast<double>(by + 10 * std::sin(t)), 1e-8);
            }
        }
    }
}

// A bottom polygon moved inward by its radius or more has no size, or lies turned over on
// the main one: its points would all lie on the base point (6 twins of it for a diameter of
// 0.02 and the first opening's move of -0.01) or on main points. Refused and nothing laid;
// otherwise every bottom point lies at |h + m| from the base point (h half the size).
TEST_F(PointGeneration, BottomPolygonShrunkOntoTheBaseIsRefused) {
    const struct {
        double size, move;
        bool accepted;
    } cases[] = {{0.02, -0.01, false},  {0.2, -0.1, false},    {0.2, -0.2, false},  {0.2, -0.15, false},
                 {0.2, -0.0995, false}, {0.2, -0.099, true},   {0.2, -0.01, true},  {0.2, 0.05, true},
                 {-0.2, -0.01, true},   {-0.2, 0.1, false},    {-0.2, 0.2, false},  {-0.2, 0.099, true},
                 {2, -1.0005, false},   {2, -0.9989, true},    {2, -1 + 1e-12, false}};
    const double bx = 1e6 + 0.25, by = -1e6 + 0.5;
    for (const auto& c : cases)
        for (const int32_t kind : {0, 1})
            for (const int32_t divisions : {5, 6}) {
                SCOPED_TRACE(testing::Message() << "size " << c.size << " move " << c.move << " kind " << kind
                                                << " divisions " << divisions);
                InitDataModel();
                ClearRecordedMessages();
                Base(bx, by, 0);
                OffsetPointValues v;
                InitOffsetPointDialog(v);
                v.registration = 1;
                v.polygonKind = kind;
                v.circleDivisions = divisions;
                v.squareDivisions = 1;
                v.size = c.size;
                v.bottomTop = 1;
                v.move = c.move;
                QueueMessageAnswer(msg::kIdYes);
                const int32_t result = ComputeOffsetPoints(v);
                if (!c.accepted) {
                    EXPECT_EQ(result, kOffsetStayOpen);
                    EXPECT_EQ(RecordedMessages().size(), 1u);
                    EXPECT_EQ(g_pointCount, 1);
                    EXPECT_TRUE(MarkerAfterLast());
                    continue;
                }
                const int32_t perPolygon = kind == 0 ? divisions : 8;
                ASSERT_EQ(g_pointCount, 1 + 2 * perPolygon);
                const double h = std::fabs(c.size) / 2, ring = std::fabs(c.size / 2 + c.move);
                // The circle lays each bottom point after its main one; the square its four
                // bottom corners after the main corners, the sides' middle points last (half
                // the width from the base, the corners that times the square root of 2).
                for (int32_t k = 0; k < 2 * perPolygon; ++k) {
                    const bool bottom = kind == 0 ? k % 2 == 1 : (k >= 4 && k < 8) || k >= 12;
                    const double factor = kind == 1 && k < 8 ? std::sqrt(2.0) : 1.0;
                    const RandomPoint& p = g_points[2 + k];
                    EXPECT_NEAR(std::hypot(p.x - bx, p.y - by), (bottom ? ring : h) * factor, 0.0008) << k;
                }
            }
}

TEST_F(PointGeneration, GrowthFailureMidRunUndoesTheRun) {
    InitDataModel();
    g_pointCapacity = 60;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    for (int32_t i = 0; i < 8; ++i) AddPoint(i, 0, 0);
    g_pickedPoint = 1;
    g_editPoint = g_points[1];
    OffsetPointValues v;
    InitOffsetPointDialog(v);
    v.registration = 1;
    v.circleDivisions = 12;  // the run needs more than the two free records before growth
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(ComputeOffsetPoints(v), kOffsetStayOpen);
    EXPECT_EQ(RecordedMessages().back().text, "ランダムデータのメモリ確保に失敗しました。");
    EXPECT_EQ(g_pointCount, 8);
    EXPECT_TRUE(MarkerAfterLast());
}

// ---- parallel lines ----
// The array unable to grow half-way through a parallel run: the run is told and taken back,
// the points before it as they were byte for byte (a point was skipped and the line, with
// its gap, offered as whole). Failures at every growth of the run, and a later one only.
TEST_F(PointGeneration, ParallelGrowthFailureMidRunUndoesTheRun) {
    for (int32_t successes : {0, 1}) {
        SCOPED_TRACE(successes);
        InitDataModel();
        ClearRecordedMessages();
        g_pointCapacity = 60;
        ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
        for (int32_t i = 0; i < 8; ++i) AddPoint(1e6 + 3 * i, -1e6 + (i % 2 ? 2 : 0), i);
        PickBaseLine({1, 2, 3, 4, 5, 6, 7, 8});
        g_pickList2.Append(1);
        const auto bytes = [] {
            return std::string(reinterpret_cast<const char*>(&g_points[0]),
                               sizeof(RandomPoint) * static_cast<size_t>(g_pointCount + 2));
        };
        const std::string before = bytes();
        InjectAllocationFailures(successes, 1);
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(AddParallelPoints(1, 2, 0, 0.002, 0, 0, 0, 0, 1), 0);
        InjectAllocationFailures(-1, 0);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(RecordedMessages()[0].text, "ランダムデータのメモリ確保に失敗しました。");
        EXPECT_EQ(g_pointCount, 8);
        EXPECT_TRUE(before == bytes());
        EXPECT_EQ(g_pickList2.Count(), 0);
        EXPECT_EQ(g_pickList.Count(), 8);
    }
}


TEST_F(PointGeneration, ParallelEndPointsOneAndBothSides) {
    const int32_t a = AddPoint(0, 0, 10), b = AddPoint(0, 10, 20);
    struct Case {
        int32_t both;
        int32_t want;
    };
    for (const Case c : {Case{0, 2}, Case{1, 4}}) {
        PickBaseLine({a, b});
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(AddParallelPoints(1, 0, 0, 0, 0, 0.5, 0, 0, c.both), c.want);
        ASSERT_EQ(g_pointCount, 2 + c.want);
        for (int32_t i = 3; i <= g_pointCount; ++i) {
            EXPECT_NEAR(std::fabs(g_points[i].x), 1, 1e-9);
            EXPECT_TRUE(std::fabs(g_points[i].y) < 1e-9 || std::fabs(g_points[i].y - 10) < 1e-9);
            EXPECT_DOUBLE_EQ(g_points[i].z, g_points[i].y < 5 ? 10.5 : 20.5);
        }
        if (c.both) {
            EXPECT_LT(g_points[3].x * g_points[5].x, 0) << "one line on each side";
        }
        EXPECT_EQ(g_pickList2.Count(), c.both ? 0 : 2) << "a one-sided run can become the base";
        g_pointCount = 2;
        SetPointEndMarker();
    }
}

TEST_F(PointGeneration, ParallelDivisionsAndSpacingRunOnAcrossCorners) {
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(0, 10, 10);
    PickBaseLine({a, b});
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(AddParallelPoints(2, 1, 4, 0, 0, 0, 0, 0, 1), 12);
    std::vector<double> along;
    for (int32_t i = 3; i <= g_pointCount; ++i)
        if (g_points[i].x > 0) along.push_back(g_points[i].y);
    std::sort(along.begin(), along.end());
    EXPECT_EQ(along, (std::vector<double>{0, 2, 4, 6, 8, 10}));

    // Distance 0, spacing 3 over 4 + 6 m: 3, 6 and 9 along the line, no end points.
    InitDataModel();
    const int32_t p = AddPoint(0, 0, 0), q = AddPoint(0, 4, 4), r = AddPoint(6, 4, 10);
    PickBaseLine({p, q, r});
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(AddParallelPoints(0, 2, 0, 3, 0, 0, 0, 0, 1), 3);
    const double want[3][3] = {{0, 3, 3}, {2, 4, 6}, {5, 4, 9}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(g_points[4 + k].x, want[k][0], 1e-9) << k;
        EXPECT_NEAR(g_points[4 + k].y, want[k][1], 1e-9) << k;
        EXPECT_NEAR(g_points[4 + k].z, want[k][2], 1e-9) << k;
    }
}

// The count a spacing implies along the base line (its length over the spacing, on each
// side laid) is judged before anything is laid: past five million points it is refused with
// a message. A count of divisions at the top of its range is a spacing far under a
// millimetre: the corners alone, as any such spacing gives, and the user is told so.
TEST_F(PointGeneration, ParallelSpacingThatImpliesMillionsOfPointsIsRefused) {
    struct Row {
        const char* what;
        int32_t spacingMode, divisions;
        double spacing;
        int32_t both;
        int32_t laid;  // -1: refused
        bool toldCornersOnly;
    };
    const Row rows[] = {
        {"a hair over a millimetre along 10 km", 2, 0, 0.0011, 0, -1, false},
        {"a millimetre along 10 km, both sides", 2, 0, 0.001, 1, -1, false},
        {"2.5 mm on both sides: 8 000 000", 2, 0, 0.0025, 1, -1, false},
        {"ten million divisions", 1, 9'999'999, 0, 0, -1, false},
        {"the most divisions typed", 1, std::numeric_limits<int32_t>::max(), 0, 1, 4, true},
        {"the most divisions typed, one side", 1, std::numeric_limits<int32_t>::max(), 0, 0, 2, true},
        {"a hair under a millimetre: corners only", 2, 0, 0.000999, 0, 2, true},
        {"a kilometre's spacing", 2, 0, 1000, 1, 4 + 2 * 9, false},
        {"corners only asked", 0, 0, 0, 1, 4, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        PickBaseLine({AddPoint(1e6, 1e6, 0), AddPoint(1e6, 1e6 + 10000, 0)});
        if (r.toldCornersOnly) QueueMessageAnswer(msg::kIdOk);
        if (r.laid > 0) QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(AddParallelPoints(2, r.spacingMode, r.divisions, r.spacing, 0, 0, 0, 0, r.both),
                  std::max(r.laid, 0));
        EXPECT_EQ(g_pointCount, 2 + std::max(r.laid, 0));
        EXPECT_TRUE(MarkerAfterLast());
        if (r.laid >= 0) {
            EXPECT_EQ(RecordedMessages().size(), r.toldCornersOnly ? 2u : 1u);
            if (!RecordedMessages().empty()) {
                EXPECT_EQ(RecordedMessages()[0].text,
                          r.toldCornersOnly ? "点の間隔が1mm未満になるため、間の点は作成しません。" : "よろしいですか");
            }
            continue;
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "点数が上限の5000000点を超えるため作成できません。\n間隔を確認してください。");
        EXPECT_EQ(RecordedMessages()[0].caption, "点追加中止");
    }
}

TEST_F(PointGeneration, ParallelCornersKeepTheDistanceFromBothBaseLines) {
    const int32_t p = AddPoint(0, 0, 0), q = AddPoint(0, 20, 0), r = AddPoint(15, 20, 0),
                  s = AddPoint(15, 35, 0);
    const double bx[4] = {0, 0, 15, 15}, by[4] = {0, 20, 20, 35};
    for (double d : {2.5, -2.5}) {
        PickBaseLine({p, q, r, s});
        QueueMessageAnswer(msg::kIdYes);
        ASSERT_EQ(AddParallelPoints(d, 0, 0, 0, 3, 0, 0, 10, 0), 4);
        for (int32_t k = 0; k < 4; ++k) {
            const RandomPoint& c = g_points[5 + k];
            // The segments meeting at base vertex k.
            for (int32_t seg : {k - 1, k}) {
                if (seg < 0 || seg > 2) continue;
                EXPECT_NEAR(LineDistance(bx[seg], by[seg], bx[seg + 1], by[seg + 1], c.x, c.y), 2.5,
                            1e-9)
                    << d << " corner " << k << " segment " << seg;
            }
            EXPECT_NEAR(c.z, 0.25, 1e-12) << "gradient 10 % over 2.5 m";
        }
        g_pointCount = 4;
        SetPointEndMarker();
    }
}

// A bend of 1e-12 to 1e-3 rad between two slanted base segments near 1e6, on either side:
// the corner lies where the closed form B + d (n1 + n2) / (1 + n1·n2) puts it in long
// double (n the unit left normals) to a tenth of the millimetre the tools work to, not slid
// along the nearly straight line.
TEST_F(PointGeneration, ParallelCornerOfANearlyStraightChainNearAMillion) {
    using L = long double;
    for (double bend : {1e-12, 1e-10, 1e-9, 1e-7, 1e-5, 1e-3}) {
        for (double d : {2.5, -2.5}) {
            for (double at : {0.0, 1e6 + 0.375}) {
                SCOPED_TRACE(testing::Message() << bend << " " << d << " " << at);
                InitDataModel();
                const double phi = 0.3, ax = at, ay = -at;
                const double bx = ax + 100 * std::cos(phi), by = ay + 100 * std::sin(phi);
                const double cx = bx + 80 * std::cos(phi + bend), cy = by + 80 * std::sin(phi + bend);
                const int32_t a = AddPoint(ax, ay, 0), b = AddPoint(bx, by, 0),
                              c = AddPoint(cx, cy, 0);
                PickBaseLine({a, b, c});
                QueueMessageAnswer(msg::kIdYes);
                ASSERT_EQ(AddParallelPoints(d, 0, 0, 0, 0, 0, 0, 0, 0), 3);
                const L l1 = std::hypot(L(bx) - ax, L(by) - ay), l2 = std::hypot(L(cx) - bx, L(cy) - by);
                const L n1x = -(L(by) - ay) / l1, n1y = (L(bx) - ax) / l1;
                const L n2x = -(L(cy) - by) / l2, n2y = (L(cx) - bx) / l2;
                const L k = d / (1 + n1x * n2x + n1y * n2y);
                const RandomPoint& corner = g_points[5];
                EXPECT_NEAR(corner.x, static_cast<double>(bx + k * (n1x + n2x)), 1e-4);
                EXPECT_NEAR(corner.y, static_cast<double>(by + k * (n1y + n2y)), 1e-4);
            }
        }
    }
}

// A base chain with a twin a micrometre to a millimetre after a corner (picked twice or
// left by a moved line), near 1e6: the run is the one of the chain without the twin, the
// start, corner and end where the closed form puts them in long double (to within the
// twin's gap), none doubled and none stray.
TEST_F(PointGeneration, ParallelChainWithTwinsLaysNoStrayOrDoubledPoint) {
    using L = long double;
    for (double gap : {1e-6, 1e-4, 9.99e-4}) {
        for (double turn : {0.0, 2.0, -2.5}) {
            SCOPED_TRACE(testing::Message() << gap << " " << turn);
            InitDataModel();
            const double ax = 1e6, ay = 2e5, bx = ax + 30, by = ay + 40, cx = bx + 50, cy = by - 10;
            const int32_t a = AddPoint(ax, ay, 0), b = AddPoint(bx, by, 0),
                          t = AddPoint(bx + gap * std::cos(turn), by + gap * std::sin(turn), 0),
                          c = AddPoint(cx, cy, 0);
            PickBaseLine({a, b, t, c});
            QueueMessageAnswer(msg::kIdYes);
            const double d = 3;
            ASSERT_EQ(AddParallelPoints(d, 0, 0, 0, 0, 0, 0, 0, 0), 3);
            ASSERT_EQ(g_pointCount, 7);
            const L n1x = -(L(by) - ay) / 50, n1y = (L(bx) - ax) / 50;
            const L l2 = std::hypot(L(cx) - bx, L(cy) - by);
            const L n2x = -(L(cy) - by) / l2, n2y = (L(cx) - bx) / l2;
            const L k = d / (1 + n1x * n2x + n1y * n2y);
            const L want[3][2] = {{ax + d * n1x, ay + d * n1y},
                                  {bx + k * (n1x + n2x), by + k * (n1y + n2y)},
                                  {cx + d * n2x, cy + d * n2y}};
            for (int32_t i = 0; i < 3; ++i) {
                EXPECT_NEAR(g_points[5 + i].x, static_cast<double>(want[i][0]), 2 * gap + 1e-6) << i;
                EXPECT_NEAR(g_points[5 + i].y, static_cast<double>(want[i][1]), 2 * gap + 1e-6) << i;
            }
        }
    }
}

// A base line whose points all lie within a millimetre of the first has no direction to
// move along: 追加 tells so and lays nothing, near the origin and near 1e6, for twins a
// hair, a micrometre, half a millimetre and a millimetre apart; beyond the millimetre the
// two ends are laid.
TEST_F(PointGeneration, ParallelBaseLineShorterThanAMillimetreIsTold) {
    for (const double at : {0.0, 1e6 + 0.375})
        for (const double gap : {0.0, 1e-15, 1e-6, 5e-4, 1e-3, 1.001e-3})
            for (const int32_t picks : {2, 3}) {
                SCOPED_TRACE(testing::Message() << "at " << at << " gap " << gap << ", " << picks << " picks");
                InitDataModel();
                ClearRecordedMessages();
                g_pickList.Reset();
                g_pickList.Append(AddPoint(at, -at, 0));
                for (int32_t k = 1; k < picks; ++k) g_pickList.Append(AddPoint(at + gap, -at, 0));
                // Near 1e6 a millimetre is stored a hair longer: judged as stored.
                const bool apart = g_points[2].x - g_points[1].x > 0.001;
                if (apart) QueueMessageAnswer(msg::kIdYes);
                const int32_t laid = AddParallelPoints(2, 0, 0, 0, 0, 0, 0, 0, 0);
                EXPECT_EQ(laid, apart ? 2 : 0);
                EXPECT_EQ(g_pointCount, picks + laid);
                if (apart) continue;
                ASSERT_EQ(RecordedMessages().size(), 1u);
                EXPECT_EQ(RecordedMessages()[0].caption, "点追加中止");
                EXPECT_TRUE(MarkerAfterLast());
            }
}

// From a millimetre on the line is moved, and with both sides asked it is laid on both: at
// exactly 0.001 both sides once laid it on one side only. Distances on and a hair either side
// of the millimetre, both signs, at the origin and near 1e6; witness: the distance from the
// base line and its side, from the cross product in long double.
TEST_F(PointGeneration, ParallelBothSidesFromTheFirstMillimetre) {
    for (const double at : {0.0, 1e6 + 0.375})
        for (const double hair : testsupport::HairOffsets())
            for (const double sign : {1.0, -1.0})
                for (const int32_t both : {0, 1}) {
                    const double distance = sign * (0.001 + hair);
                    SCOPED_TRACE(testing::Message() << "at " << at << " distance " << distance << " both " << both);
                    InitDataModel();
                    ClearRecordedMessages();
                    const int32_t a = AddPoint(at, at, 0), b = AddPoint(at + 30, at + 40, 0);
                    PickBaseLine({a, b});
                    const bool moved = std::fabs(distance) >= 0.001;
                    if (moved) QueueMessageAnswer(msg::kIdYes);
                    const int32_t want = moved ? (both ? 4 : 2) : 0;
                    EXPECT_EQ(AddParallelPoints(distance, 0, 0, 0, 0, 0, 0, 0, both), want);
                    ASSERT_EQ(g_pointCount, 2 + want);
                    int32_t left = 0, right = 0;
                    for (int32_t i = 3; i <= g_pointCount; ++i) {
                        using L = long double;
                        const L cross = L(30) * (L(g_points[i].y) - at) - L(40) * (L(g_points[i].x) - at);
                        EXPECT_NEAR(static_cast<double>(std::fabs(cross) / 50), std::fabs(distance), 1e-9) << i;
                        (cross > 0 ? left : right) += 1;
                    }
                    if (both) {
                        EXPECT_EQ(left, want / 2);
                        EXPECT_EQ(right, want / 2);
                    }
                }
}

TEST_F(PointGeneration, ParallelNoTakesTheRunAwayAndKeepsTheBaseLine) {
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(0, 10, 0);
    PickBaseLine({a, b});
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(AddParallelPoints(1, 1, 4, 0, 0, 0, 0, 0, 1), 12);
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_TRUE(MarkerAfterLast());
    EXPECT_EQ(g_pickList.Count(), 2);
}

TEST_F(PointGeneration, ParallelAddRefusesNothingToLay) {
    struct Case {
        double distance;
        int32_t mode, divisions;
        double spacing;
        bool accepted;
    };
    // A negative count or spacing would lay nothing between the corners: nothing at all
    // without a distance, the corners alone with one.
    const Case cases[] = {{0, 0, 0, 0, false},   {0, 1, 0, 0, false},     {0, 2, 0, 0.0009, false},
                          {0, 1, 2, 0, true},    {0, 2, 0, 0.001, true},  {0.001, 0, 0, 0, true},
                          {0, 1, -1, 0, false},  {0, 1, -2, 0, false},    {2, 1, -3, 0, false},
                          {0, 2, 0, -5, false},  {2, 2, 0, -5, false},    {2, 2, 0, -1e-15, false},
                          {-2, 1, -1, 0, false}, {2, 1, 3, -5, true},     {2, 2, -1, 5, true}};
    for (const Case& c : cases) {
        ClearRecordedMessages();
        ParallelAddValues v;
        v.distance = c.distance;
        v.spacingMode = c.mode;
        v.divisions = c.divisions;
        v.spacing = c.spacing;
        EXPECT_EQ(CheckParallelAdd(v), c.accepted) << c.distance << " " << c.mode;
        EXPECT_EQ(RecordedMessages().size(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(RecordedMessages()[0].caption, "点追加中止");
        }
    }
}

TEST_F(PointGeneration, MovedBaseLineTakesTheNextParallel) {
    const int32_t a = AddPoint(0, 0, 0), b = AddPoint(0, 10, 0);
    PickBaseLine({a, b});
    QueueMessageAnswer(msg::kIdYes);
    AddParallelPoints(1, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(MoveParallelBaseLine());
    EXPECT_EQ(g_pickList.Count(), 2);
    EXPECT_EQ(g_pickList[1], 3);
    QueueMessageAnswer(msg::kIdYes);
    AddParallelPoints(1, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_NEAR(std::fabs(g_points[5].x), 2, 1e-9) << "two lines out from the first base";
}

// A random chain near 1e6 drawn edge by edge: headings on and a hair beside the axes or
// anywhere, bends of 1e-12 rad to a hundredth short of turning back (either way, or none),
// sides of a few millimetres to 150 m, and twins a micrometre to just under a millimetre
// after a vertex. The witness is the chain without its twins in long double.
struct DrawnChain {
    std::vector<std::array<double, 2>> picked;  // as picked, twins included
    std::vector<std::array<double, 2>> base;    // without the twins
};

DrawnChain DrawChain(std::mt19937_64& rng, int32_t vertices) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto logUniform = [&](double low, double high) { return low * std::pow(high / low, u(rng)); };
    const auto sign = [&] { return u(rng) < 0.5 ? -1.0 : 1.0; };
    DrawnChain c;
    double x = (u(rng) < 0.5 ? 1e6 : -1e6) + u(rng), y = (u(rng) < 0.5 ? 1e6 : 2e5) + u(rng);
    double heading = u(rng) < 0.4 ? std::floor(4 * u(rng)) * kPi / 2 + (u(rng) < 0.5 ? 0.0 : sign() * logUniform(1e-15, 1e-3))
                                  : 2 * kPi * u(rng);
    for (int32_t k = 0; k < vertices; ++k) {
        c.picked.push_back({x, y});
        c.base.push_back({x, y});
        if (k > 0 && k + 1 < vertices && u(rng) < 0.3) {
            const double gap = logUniform(1e-6, 9.99e-4), a = 2 * kPi * u(rng);
            c.picked.push_back({x + gap * std::cos(a), y + gap * std::sin(a)});
        }
        const double r = u(rng);
        if (k > 0) {
            const double bend = r < 0.1 ? 0.0 : r < 0.45 ? logUniform(1e-12, 1e-3) : r < 0.85 ? kPi * u(rng)
                                                                                         : kPi - logUniform(1e-2, 0.3);
            heading += sign() * bend;
        }
        const double length = u(rng) < 0.15 ? logUniform(3e-3, 1.0) : 5 + 145 * u(rng);
        x += length * std::cos(heading);
        y += length * std::sin(heading);
    }
    return c;
}

// The corner of the chain moved d to its left at base vertex k, in long double: the moved
// end at the chain's ends, B + d (n1 + n2) / (1 + n1·n2) between (n the unit left normals).
std::array<long double, 2> ParallelCorner(const std::vector<std::array<double, 2>>& base, size_t k, double d) {
    using L = long double;
    const auto normal = [&](size_t i) {
        const L dx = L(base[i + 1][0]) - base[i][0], dy = L(base[i + 1][1]) - base[i][1];
        const L l = std::hypot(dx, dy);
        return std::array<L, 2>{-dy / l, dx / l};
    };
    const L bx = base[k][0], by = base[k][1];
    if (k == 0 || k + 1 == base.size()) {
        const std::array<L, 2> n = normal(k == 0 ? 0 : k - 1);
        return {bx + d * n[0], by + d * n[1]};
    }
    const std::array<L, 2> n1 = normal(k - 1), n2 = normal(k);
    const L f = d / (1 + n1[0] * n2[0] + n1[1] * n2[1]);
    return {bx + f * (n1[0] + n2[0]), by + f * (n1[1] + n2[1])};
}

// The corners the parallel tool lays at base vertex k: ParallelCorner while that lies within
// 250 distances of the vertex; beyond (a line folding back) the moved lines' ends square at
// the vertex, B + d n1 and B + d n2.
std::vector<std::array<long double, 2>> MovedCorners(const std::vector<std::array<double, 2>>& base, size_t k,
                                                     double d) {
    using L = long double;
    const std::array<L, 2> mitre = ParallelCorner(base, k, d);
    const L bx = base[k][0], by = base[k][1];
    if (std::hypot(mitre[0] - bx, mitre[1] - by) <= 250 * std::fabs(d)) return {mitre};
    std::vector<std::array<L, 2>> ends;
    for (size_t i : {k - 1, k}) {
        const L dx = L(base[i + 1][0]) - base[i][0], dy = L(base[i + 1][1]) - base[i][1];
        const L l = std::hypot(dx, dy);
        ends.push_back({bx - d * dy / l, by + d * dx / l});
    }
    return ends;
}

// The corner the polygon offset lays at a vertex: the mitre, cut back to 250 widths.
std::array<long double, 2> PolygonCorner(const std::vector<std::array<double, 2>>& about, double w) {
    using L = long double;
    const std::array<L, 2> mitre = ParallelCorner(about, 1, w);
    const L ox = mitre[0] - about[1][0], oy = mitre[1] - about[1][1];
    const L cut = std::min<L>(1, 250 * std::fabs(w) / std::hypot(ox, oy));
    return {about[1][0] + ox * cut, about[1][1] + oy * cut};
}

// A base line folding back at its middle vertex B by an angle eps (0 to a hundredth), near
// the origin and near 1e6, moved either way. While the moved lines cross within 250
// distances of B (eps above 2 asin(1/250) = 8.0e-3 rad) the corner is their crossing, the
// closed form B + d (n1 + n2) / (1 + n1·n2) in long double; beyond, the two moved lines end
// square at B: two corners B + d n1 and B + d n2 (as a bevel join lays them). The corner
// was laid 2 d / eps away: 1,818 km at eps = 1.1e-6 and d = 1.
TEST_F(PointGeneration, ParallelCornerOfALineFoldingBackStaysNearItsVertex) {
    for (double eps : {0.0, 1.1e-6, 1e-4, 1e-3, 7.9e-3, 8.1e-3, 1e-2}) {
        for (double d : {1.0, -1.0, 2.5}) {
            for (double at : {0.0, 1e6 + 0.375}) {
                SCOPED_TRACE(testing::Message() << "fold " << eps << " distance " << d << " at " << at);
                InitDataModel();
                const double phi = 0.7, ax = at, ay = -at;
                const double bx = ax + 100 * std::cos(phi), by = ay + 100 * std::sin(phi);
                const double cx = bx + 80 * std::cos(phi + kPi - eps), cy = by + 80 * std::sin(phi + kPi - eps);
                const int32_t a = AddPoint(ax, ay, 0), b = AddPoint(bx, by, 0), c = AddPoint(cx, cy, 0);
                PickBaseLine({a, b, c});
                QueueMessageAnswer(msg::kIdYes);
                const std::vector<std::array<double, 2>> base{{ax, ay}, {bx, by}, {cx, cy}};
                std::vector<std::array<long double, 2>> want;
                for (size_t k = 0; k < 3; ++k)
                    for (const auto& p : MovedCorners(base, k, d)) want.push_back(p);
                ASSERT_EQ(want.size(), eps < 8e-3 ? 4u : 3u);
                ASSERT_EQ(AddParallelPoints(d, 0, 0, 0, 0, 0, 0, 0, 0), static_cast<int32_t>(want.size()));
                for (size_t i = 0; i < want.size(); ++i) {
                    const RandomPoint& got = g_points[4 + i];
                    EXPECT_NEAR(got.x, static_cast<double>(want[i][0]), 1e-6) << i;
                    EXPECT_NEAR(got.y, static_cast<double>(want[i][1]), 1e-6) << i;
                    EXPECT_LE(std::hypot(got.x - bx, got.y - by), 250 * std::fabs(d) + 100) << i;
                }
            }
        }
    }
}

// Random chains with one side or both: every corner where the closed form puts it (two
// where a fold sends it beyond the limit, MovedCorners), to a
// tenth of a millimetre (more where a sharp corner runs far out), none doubled or left out.
TEST_F(PointGeneration, RandomParallelChainsLayEveryCornerWhereTheClosedFormPutsIt) {
    const int32_t count = testsupport::RandomCaseCount(300);
    std::mt19937_64 rng(8403);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t failures = 0;
    for (int32_t n = 0; n < count && failures < 5; ++n) {
        InitDataModel();
        const DrawnChain chain = DrawChain(rng, 3 + n % 4);
        g_pickList.Reset();
        for (const auto& p : chain.picked) g_pickList.Append(AddPoint(p[0], p[1], 0));
        const double d = (u(rng) < 0.5 ? -1 : 1) * (0.01 + 5 * u(rng));
        const int32_t both = n % 3 == 0 ? 1 : 0;
        const int32_t before = g_pointCount;
        QueueMessageAnswer(msg::kIdYes);
        AddParallelPoints(d, 0, 0, 0, 0, 0, 0, 0, both);
        SCOPED_TRACE(testing::Message() << "chain " << n << " of " << chain.picked.size() << " points, distance " << d
                                        << (both ? " both sides" : ""));
        // Per side the corners of each base vertex, one or (a fold beyond the limit) two.
        std::vector<std::vector<std::array<long double, 2>>> wanted(both + 1);
        std::vector<std::array<double, 2>> vertexOf;
        for (int32_t side = 0; side <= both; ++side) {
            const double dd = both ? (side == 0 ? std::fabs(d) : -std::fabs(d)) : d;
            for (size_t k = 0; k < chain.base.size(); ++k)
                for (const auto& p : MovedCorners(chain.base, k, dd)) {
                    wanted[side].push_back(p);
                    if (side == 0) vertexOf.push_back(chain.base[k]);
                }
        }
        const size_t corners = wanted[0].size();
        if (g_pointCount - before != static_cast<int32_t>((both + 1) * corners)) {
            ADD_FAILURE() << g_pointCount - before << " points laid for " << corners << " corners a side";
            ++failures;
            continue;
        }
        for (int32_t side = 0; side <= both; ++side) {
            for (size_t k = 0; k < corners; ++k) {
                const std::array<long double, 2>& want = wanted[side][k];
                const RandomPoint& got = g_points[before + 1 + side * corners + k];
                const long double out = std::hypot(want[0] - vertexOf[k][0], want[1] - vertexOf[k][1]);
                const double slack = 1e-4 + static_cast<double>(1e-13L * out * out / std::fabs(d));
                const double off = static_cast<double>(std::hypot(got.x - want[0], got.y - want[1]));
                if (!(off <= slack)) {
                    ADD_FAILURE() << "side " << side << " corner " << k << " lies " << off << " m from the closed form";
                    ++failures;
                }
            }
        }
    }
}

// Random chains (DrawChain) moved to one side or both with a division count or a spacing:
// each side's line, from the closed-form corners in long double, is divided into count + 1
// equal parts along its legs (a fold's two corners are no leg), or stepped by the spacing
// across its corners, and every point lies there, in the order laid, except one within a
// millimetre of a corner, which is already there.
// Beside a bend the moved line is longer or shorter than the base line: divided by the base
// line's length, the outer side got more points than asked and the inner one fewer.
TEST_F(PointGeneration, RandomParallelChainsLayTheirPointsAlongTheMovedLine) {
    using L = long double;
    using P = std::array<L, 2>;
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(1106);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t divisionsDrawn[] = {0, 1, 2, 3, 7, 20};
    int32_t failures = 0, checked = 0;
    for (int32_t c = 0; c < count && failures < 5; ++c) {
        InitDataModel();
        const DrawnChain chain = DrawChain(rng, 3 + c % 3);
        g_pickList.Reset();
        for (const auto& p : chain.picked) g_pickList.Append(AddPoint(p[0], p[1], 0));
        const double d = (u(rng) < 0.5 ? -1 : 1) * (0.01 + 10 * u(rng));
        const int32_t both = c % 3 == 0 ? 1 : 0;
        const int32_t divisions = divisionsDrawn[rng() % 6];
        const bool bySpacing = c % 2 == 1;
        const double spacing = std::array<double, 5>{0.5, 1, 2.5, 7, 33}[rng() % 5] + testsupport::DrawHairOffset(rng);
        SCOPED_TRACE(testing::Message() << "chain " << c << ", distance " << d << ", "
                                        << (bySpacing ? spacing : divisions) << (bySpacing ? " spacing" : " divisions")
                                        << (both ? ", both sides" : ""));
        // Per side, the points in the order laid: the corners of each vertex, then the
        // division points of the leg before it.
        std::vector<P> want;
        bool unsure = false;
        for (int32_t side = 0; side <= both; ++side) {
            const double dd = both ? (side == 0 ? std::fabs(d) : -std::fabs(d)) : d;
            std::vector<std::vector<P>> corners;
            for (size_t k = 0; k < chain.base.size(); ++k) corners.push_back(MovedCorners(chain.base, k, dd));
            L along = 0;
            for (size_t k = 0; k + 1 < corners.size(); ++k) {
                const P& s = corners[k].back();
                const P& e = corners[k + 1].front();
                along += std::hypot(e[0] - s[0], e[1] - s[1]);
            }
            const L step = bySpacing ? L(spacing) : along / (divisions + 1);
            L start = 0;
            for (const P& p : corners[0]) want.push_back(p);
            for (size_t k = 0; k + 1 < corners.size(); ++k) {
                for (const P& p : corners[k + 1]) want.push_back(p);
                const P& s = corners[k].back();
                const P& e = corners[k + 1].front();
                const L l = std::hypot(e[0] - s[0], e[1] - s[1]);
                for (int32_t j = 1; bySpacing ? j * step < along + 1 : j <= divisions; ++j) {
                    const L t = j * step - start;
                    if (t < 0 || t >= l) continue;
                    if (std::fabs(t - 1e-3L) < 2e-4L || std::fabs(l - t - 1e-3L) < 2e-4L) unsure = true;
                    if (t < 1e-3L || l - t < 1e-3L) continue;
                    want.push_back({s[0] + t / l * (e[0] - s[0]), s[1] + t / l * (e[1] - s[1])});
                }
                start += l;
            }
        }
        const int32_t before = g_pointCount;
        QueueMessageAnswer(msg::kIdYes);
        AddParallelPoints(d, bySpacing ? 2 : 1, divisions, spacing, 0, 0, 0, 0, both);
        ClearRecordedMessages();
        if (unsure) continue;
        ++checked;
        if (g_pointCount - before != static_cast<int32_t>(want.size())) {
            ADD_FAILURE() << g_pointCount - before << " points laid, " << want.size() << " wanted";
            ++failures;
            continue;
        }
        for (size_t i = 0; i < want.size(); ++i) {
            const RandomPoint& got = g_points[before + 1 + static_cast<int32_t>(i)];
            const double off = static_cast<double>(std::hypot(got.x - want[i][0], got.y - want[i][1]));
            if (!(off <= 1e-4)) {
                ADD_FAILURE() << "point " << i << " lies " << off << " m from the closed form";
                ++failures;
                break;
            }
        }
    }
    EXPECT_GT(checked, count / 2);
}

// ---- polygon offset ----

TEST_F(PointGeneration, PolygonOffsetOfASquare) {
    // Clockwise in the X-Y axes, as the outline is kept.
    const int32_t p1 = AddPoint(0, 0, 0), p2 = AddPoint(10, 0, 0), p3 = AddPoint(10, 10, 0),
                  p4 = AddPoint(0, 10, 0);
    const int32_t list[] = {4, p1, p2, p3, p4, p1};
    std::vector<RandomPoint> out(8), negative(8);
    ASSERT_EQ(OffsetPointPolygon(1, list, out.data()), 4);
    ASSERT_EQ(OffsetPointPolygon(-1, list, negative.data()), 4);
    EXPECT_EQ(out[4].hidden, kEndMarker);
    const int32_t corner[4] = {p2, p3, p4, p1};
    const double sx[5] = {0, 10, 10, 0, 0}, sy[5] = {0, 0, 10, 10, 0};
    for (int k = 0; k < 4; ++k) {
        const RandomPoint& c = out[k];
        EXPECT_EQ(c.hidden, 0);
        EXPECT_NEAR(std::hypot(c.x - g_points[corner[k]].x, c.y - g_points[corner[k]].y),
                    std::sqrt(2.0), 1e-9)
            << k;
        int near = 0;
        for (int e = 0; e < 4; ++e)
            if (std::fabs(LineDistance(sx[e], sy[e], sx[e + 1], sy[e + 1], c.x, c.y) - 1) < 1e-9)
                ++near;
        EXPECT_EQ(near, 2) << k;
        EXPECT_DOUBLE_EQ(negative[k].x, c.x);
        EXPECT_DOUBLE_EQ(negative[k].y, c.y);
    }
}

TEST_F(PointGeneration, PolygonOffsetRefusesBadLists) {
    AddPoint(0, 0, 0);
    AddPoint(1, 0, 0);
    std::vector<RandomPoint> out(10);
    const int32_t two[] = {2, 1, 2};
    EXPECT_EQ(OffsetPointPolygon(1, two, out.data()), -1);
    std::vector<int32_t> big(200003, 1);
    big[0] = 200001;
    EXPECT_EQ(OffsetPointPolygon(1, big.data(), out.data()), -1);
    EXPECT_EQ(OffsetPointPolygon(1, nullptr, out.data()), -1);
}

TEST_F(PointGeneration, PolygonOffsetCollinearVertexTakesTheMovedEdgeEnd) {
    const int32_t p1 = AddPoint(0, 0, 0), p2 = AddPoint(5, 0, 0), p3 = AddPoint(10, 0, 0),
                  p4 = AddPoint(10, 10, 0), p5 = AddPoint(0, 10, 0);
    const int32_t list[] = {5, p1, p2, p3, p4, p5};
    std::vector<RandomPoint> out(8);
    ASSERT_EQ(OffsetPointPolygon(1, list, out.data()), 5);
    EXPECT_NEAR(out[0].x, 5, 1e-9) << "the corner at P2 is the moved P2";
    EXPECT_NEAR(std::fabs(out[0].y), 1, 1e-9);
}

// A polygon near 1e6 with a vertex bent by 1e-12 to 1e-3 rad: its moved corner lies where
// the closed form B + w (n1 + n2) / (1 + n1·n2) puts it in long double (n the unit left
// normals of the sides), to a tenth of a millimetre.
TEST_F(PointGeneration, PolygonOffsetNearlyStraightVertexNearAMillion) {
    using L = long double;
    for (double bend : {1e-12, 1e-10, 1e-9, 1e-7, 1e-5, 1e-3}) {
        for (double at : {0.0, 1e6 + 0.375}) {
            SCOPED_TRACE(testing::Message() << bend << " " << at);
            InitDataModel();
            const double phi = 0.3, w = 1.5, ax = at, ay = -at;
            const double bx = ax + 100 * std::cos(phi), by = ay + 100 * std::sin(phi);
            const double cx = bx + 80 * std::cos(phi + bend), cy = by + 80 * std::sin(phi + bend);
            const double dx = ax + 60 * std::sin(phi), dy = ay - 60 * std::cos(phi);
            const int32_t list[] = {4, AddPoint(ax, ay, 0), AddPoint(bx, by, 0),
                                    AddPoint(cx, cy, 0), AddPoint(dx, dy, 0)};
            std::vector<RandomPoint> out(8);
            ASSERT_EQ(OffsetPointPolygon(w, list, out.data()), 4);
            const L l1 = std::hypot(L(bx) - ax, L(by) - ay), l2 = std::hypot(L(cx) - bx, L(cy) - by);
            const L n1x = -(L(by) - ay) / l1, n1y = (L(bx) - ax) / l1;
            const L n2x = -(L(cy) - by) / l2, n2y = (L(cx) - bx) / l2;
            const L k = w / (1 + n1x * n2x + n1y * n2y);
            EXPECT_NEAR(out[0].x, static_cast<double>(bx + k * (n1x + n2x)), 1e-4);
            EXPECT_NEAR(out[0].y, static_cast<double>(by + k * (n1y + n2y)), 1e-4);
        }
    }
}

// A polygon with a spike folding back at its vertex B by an angle eps (1e-6 to a hundredth),
// near the origin and near 1e6, listed either way round so that the spike's corner moves
// out of it and into it. The corner is the closed form B + w (n1 + n2) / (1 + n1·n2) in
// long double while that lies within 250 widths of B, else that mitre cut back to 250
// widths. The corner was laid 2 w / eps away: 1,818 km at eps = 1.1e-6 and w = 1.
TEST_F(PointGeneration, PolygonOffsetCornerOfASpikeStaysWithinTheMitreLimit) {
    for (double eps : {1.1e-6, 1e-4, 1e-3, 7.9e-3, 8.1e-3, 1e-2}) {
        for (double w : {1.0, 0.25}) {
            for (double at : {0.0, 1e6 + 0.375}) {
                for (bool reversed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "fold " << eps << " width " << w << " at " << at
                                                    << (reversed ? " reversed" : ""));
                    InitDataModel();
                    const double phi = 0.7, ax = at, ay = -at;
                    const double bx = ax + 100 * std::cos(phi), by = ay + 100 * std::sin(phi);
                    const double cx = bx + 80 * std::cos(phi + kPi - eps), cy = by + 80 * std::sin(phi + kPi - eps);
                    const double dx = ax + 50 * std::cos(phi + kPi / 2), dy = ay + 50 * std::sin(phi + kPi / 2);
                    std::vector<std::array<double, 2>> ring{{ax, ay}, {bx, by}, {cx, cy}, {dx, dy}};
                    if (reversed) std::reverse(ring.begin(), ring.end());
                    std::vector<int32_t> list{4};
                    for (const auto& p : ring) list.push_back(AddPoint(p[0], p[1], 0));
                    std::vector<RandomPoint> out(8);
                    ASSERT_EQ(OffsetPointPolygon(w, list.data(), out.data()), 4);
                    // The corner at B; the corners start at the second vertex.
                    const size_t k = reversed ? 2 : 1;
                    const RandomPoint& got = out[(k + 3) % 4];
                    const std::array<long double, 2> want = PolygonCorner({ring[k - 1], ring[k], ring[k + 1]}, w);
                    EXPECT_NEAR(got.x, static_cast<double>(want[0]), 1e-6);
                    EXPECT_NEAR(got.y, static_cast<double>(want[1]), 1e-6);
                    EXPECT_LE(std::hypot(got.x - bx, got.y - by), 250 * w + 1e-6);
                }
            }
        }
    }
}

// Random polygons near 1e6 drawn as the chains above and closed, offset either way: every
// moved corner where the closed form puts it about its vertex and its two sides.
TEST_F(PointGeneration, RandomPolygonOffsetsPutEveryCornerWhereTheClosedFormPutsIt) {
    const int32_t count = testsupport::RandomCaseCount(300);
    std::mt19937_64 rng(8404);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t failures = 0;
    for (int32_t n = 0; n < count && failures < 5; ++n) {
        InitDataModel();
        const double w = (u(rng) < 0.5 ? -1 : 1) * (0.01 + 5 * u(rng));
        // The closing side gets the bends it happens to make, unless they turn back within a
        // hundredth (drawn on purpose only) or the side is shorter than those drawn. Two
        // corners in a row that coincide are merged by a rule of their own: none here.
        std::vector<std::array<double, 2>> ring;
        const auto corner = [&ring, w](size_t k) {
            const size_t m = ring.size();
            return PolygonCorner({ring[(k + m - 1) % m], ring[k], ring[(k + 1) % m]}, std::fabs(w));
        };
        const auto drawnLike = [&ring, &corner] {
            const size_t m = ring.size();
            const auto side = [&](size_t i) {
                const auto& a = ring[i % m];
                const auto& b = ring[(i + 1) % m];
                return std::array<double, 2>{b[0] - a[0], b[1] - a[1]};
            };
            const std::array<double, 2> closing = side(m - 1);
            if (std::hypot(closing[0], closing[1]) < 3e-3) return false;
            for (size_t i : {m - 2, m - 1}) {
                const std::array<double, 2> p = side(i), q = side(i + 1);
                const double bend = std::atan2(p[0] * q[1] - p[1] * q[0], p[0] * q[0] + p[1] * q[1]);
                if (kPi - std::fabs(bend) < 1e-2) return false;
            }
            for (size_t k = 0; k < m; ++k) {
                const std::array<long double, 2> p = corner(k), q = corner((k + 1) % m);
                if (std::hypot(p[0] - q[0], p[1] - q[1]) < 1e-4) return false;
            }
            return true;
        };
        do ring = DrawChain(rng, 4 + n % 4).base;
        while (!drawnLike());
        const size_t m = ring.size();
        std::vector<int32_t> list{static_cast<int32_t>(m)};
        for (const auto& p : ring) list.push_back(AddPoint(p[0], p[1], 0));
        std::vector<RandomPoint> out(m + 4);
        const int32_t laid = OffsetPointPolygon(w, list.data(), out.data());
        SCOPED_TRACE(testing::Message() << "polygon " << n << " of " << m << " vertices, distance " << w);
        if (laid != static_cast<int32_t>(m)) {
            ADD_FAILURE() << laid << " corners for " << m << " vertices";
            ++failures;
            continue;
        }
        // The closed form about vertex k with its sides from k - 1 and to k + 1, as a chain.
        for (size_t k = 0; k < m; ++k) {
            const std::array<long double, 2> want = corner(k);
            const RandomPoint& got = out[(k + m - 1) % m];
            const long double far = std::hypot(want[0] - ring[k][0], want[1] - ring[k][1]);
            const double slack = 1e-4 + static_cast<double>(1e-13L * far * far / std::fabs(w));
            const double off = static_cast<double>(std::hypot(got.x - want[0], got.y - want[1]));
            if (!(off <= slack)) {
                ADD_FAILURE() << "corner at vertex " << k << " lies " << off << " m from the closed form";
                ++failures;
            }
        }
    }
}

// A square with a twin of its corner (10, 0) at every place of the list: one corner for each
// vertex, every one on the moved square (1, 1)-(9, 9), its corner (9, 1) among them. The
// corner was laid on the square itself or 2 m off beside it; with the twin third in the
// list a fifth corner was added.
TEST_F(PointGeneration, PolygonOffsetTwinOfACornerGivesItsMovedCorner) {
    const double square[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const double moved[5][2] = {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}};
    for (double at : {0.0, 1e6 + 0.375}) {
        for (double gap : {0.0, 1e-12, 1e-9, 5e-6}) {
            for (int32_t shift = 0; shift < 5; ++shift) {
                SCOPED_TRACE(testing::Message()
                             << gap << " at " << at << ", list shifted by " << shift);
                InitDataModel();
                std::vector<int32_t> ring;
                for (const auto& c : square) ring.push_back(AddPoint(at + c[0], at + c[1], 0));
                ring.insert(ring.begin() + 2, AddPoint(at + 10 + gap, at + gap / 2, 0));
                std::rotate(ring.begin(), ring.begin() + shift, ring.end());
                std::vector<int32_t> list{5};
                list.insert(list.end(), ring.begin(), ring.end());
                std::vector<RandomPoint> out(8);
                ASSERT_EQ(OffsetPointPolygon(1, list.data(), out.data()), 5);
                EXPECT_EQ(out[5].hidden, kEndMarker);
                double nearest = 1e300;
                for (int32_t i = 0; i < 5; ++i) {
                    double side = 1e300;
                    for (int32_t e = 0; e < 4; ++e)
                        side =
                            std::min(side, LineDistance(at + moved[e][0], at + moved[e][1],
                                                        at + moved[e + 1][0], at + moved[e + 1][1],
                                                        out[i].x, out[i].y));
                    EXPECT_LT(side, 1e-5) << i;
                    EXPECT_LT(out[i].x - at, 9 + 1e-5) << i;
                    EXPECT_GT(out[i].x - at, 1 - 1e-5) << i;
                    EXPECT_LT(out[i].y - at, 9 + 1e-5) << i;
                    EXPECT_GT(out[i].y - at, 1 - 1e-5) << i;
                    nearest = std::min(nearest, std::hypot(out[i].x - at - 9, out[i].y - at - 1));
                }
                EXPECT_LT(nearest, 1e-5);
            }
        }
    }
}

// Star-shaped polygons near 0 and 1e6 with twins of their vertices in the list (the same
// point again, a point on it, or one 1e-15 m to a micrometre beside it), offset either way:
// the moved polygon is the one of the polygon without its twins, each of its closed-form
// corners laid and every corner laid on its sides.
TEST_F(PointGeneration, RandomPolygonsWithTwinVerticesOffsetAsWithoutTheirTwins) {
    using L = long double;
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(8405);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t failures = 0;
    for (int32_t n = 0; n < count && failures < 5; ++n) {
        InitDataModel();
        const double w = (u(rng) < 0.5 ? -1 : 1) * (0.01 + 5 * u(rng));
        const double cx = u(rng) < 0.5 ? 0.0 : 1e6 + u(rng), cy = u(rng) < 0.5 ? 0.0 : -1e6 + u(rng);
        const int32_t m = 4 + n % 5;
        std::vector<std::array<double, 2>> ring;
        for (int32_t k = 0; k < m; ++k) {
            const double a = 2 * kPi * (k + 0.2 + 0.6 * u(rng)) / m, r = 20 + 80 * u(rng);
            ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        std::vector<int32_t> list{0};
        for (int32_t k = 0; k < m; ++k) {
            list.push_back(AddPoint(ring[k][0], ring[k][1], 0));
            if (u(rng) < 0.4) {
                const double kind = u(rng);
                if (kind < 0.25) {
                    list.push_back(list.back());
                } else {
                    const double gap = kind < 0.5 ? 0.0 : testsupport::LogUniformHair(u(rng) * 0.75);
                    const double a = 2 * kPi * u(rng);
                    list.push_back(AddPoint(ring[k][0] + gap * std::cos(a), ring[k][1] + gap * std::sin(a), 0));
                }
            }
        }
        list[0] = static_cast<int32_t>(list.size()) - 1;
        std::vector<std::array<L, 2>> want;
        for (int32_t k = 0; k < m; ++k)
            want.push_back(PolygonCorner({ring[(k + m - 1) % m], ring[k], ring[(k + 1) % m]}, std::fabs(w)));
        std::vector<RandomPoint> out(list.size() + 2);
        const int32_t laid = OffsetPointPolygon(w, list.data(), out.data());
        SCOPED_TRACE(testing::Message() << "polygon " << n << " of " << m << " vertices in " << list[0]
                                        << ", distance " << w << " at " << cx);
        ASSERT_EQ(laid, list[0]);
        constexpr double kSlack = 1e-4;
        const auto onSides = [&](const RandomPoint& p) {
            L best = std::numeric_limits<L>::infinity();
            for (int32_t k = 0; k < m; ++k) {
                const std::array<L, 2>& a = want[k];
                const std::array<L, 2>& b = want[(k + 1) % m];
                const L dx = b[0] - a[0], dy = b[1] - a[1];
                const L t = std::clamp(((p.x - a[0]) * dx + (p.y - a[1]) * dy) / (dx * dx + dy * dy), L(0), L(1));
                best = std::min(best, std::hypot(p.x - a[0] - t * dx, p.y - a[1] - t * dy));
            }
            return static_cast<double>(best);
        };
        for (int32_t i = 0; i < laid; ++i) {
            const double off = onSides(out[i]);
            if (!(off <= kSlack)) {
                ADD_FAILURE() << "corner " << i << " lies " << off << " m off the moved sides";
                ++failures;
            }
        }
        for (int32_t k = 0; k < m; ++k) {
            double nearest = std::numeric_limits<double>::infinity();
            for (int32_t i = 0; i < laid; ++i)
                nearest = std::min(nearest, static_cast<double>(std::hypot(out[i].x - want[k][0], out[i].y - want[k][1])));
            if (!(nearest <= kSlack)) {
                ADD_FAILURE() << "no corner within " << nearest << " m of the moved vertex " << k;
                ++failures;
            }
        }
    }
}

// Polygons near 0 and 1e6 that touch themselves, offset either way: a star with a vertex
// moved onto another side (exactly, or a hair to either side of it), and a ring joined to
// a ring inside it by a cut, whose two sides run along each other and whose two ends are
// each listed twice (the same point again or its twin). Every corner lies where the closed
// form puts it about its own vertex and sides, whatever other sides lie there.
TEST_F(PointGeneration, RandomSelfTouchingPolygonsOffsetEveryCornerAsTheClosedFormPutsIt) {
    using L = long double;
    const int32_t count = testsupport::RandomCaseCount(60);
    std::mt19937_64 rng(8406);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int32_t failures = 0, drawn = 0;
    for (int32_t n = 0; drawn < count && failures < 5; ++n) {
        InitDataModel();
        const double w = (u(rng) < 0.5 ? -1 : 1) * (0.01 + 3 * u(rng));
        const double cx = u(rng) < 0.5 ? 0.0 : 1e6 + u(rng),
                     cy = u(rng) < 0.5 ? 0.0 : -1e6 + u(rng);
        const auto star = [&](int32_t m, double r0, double r1, bool turned) {
            std::vector<std::array<double, 2>> ring;
            for (int32_t k = 0; k < m; ++k) {
                const double a = (turned ? -1 : 1) * 2 * kPi * (k + 0.2 + 0.6 * u(rng)) / m,
                             r = r0 + (r1 - r0) * u(rng);
                ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
            }
            return ring;
        };
        std::vector<std::array<double, 2>> ring;
        std::vector<int32_t> twinOf;  // the earlier place listed again, or -1
        if (n % 2 == 0) {
            ring = star(5 + n % 4, 20, 100, false);
            const size_t m = ring.size(), k = rng() % m, j = (k + 2 + rng() % (m - 3)) % m;
            const auto& a = ring[j];
            const auto& b = ring[(j + 1) % m];
            const double t = 0.1 + 0.8 * u(rng), len = std::hypot(b[0] - a[0], b[1] - a[1]);
            const double side =
                u(rng) < 0.4 ? 0.0 : (u(rng) < 0.5 ? -1 : 1) * testsupport::LogUniformHair(u(rng));
            ring[k] = {a[0] + t * (b[0] - a[0]) - side * (b[1] - a[1]) / len,
                       a[1] + t * (b[1] - a[1]) + side * (b[0] - a[0]) / len};
            twinOf.assign(m, -1);
        } else {
            ring = star(4 + n % 3, 60, 100, false);
            const std::vector<std::array<double, 2>> inner = star(3 + n % 4, 10, 30, true);
            // Outer ring, back to its first vertex, the inner ring turned the other way from
            // its first vertex round to it again, and the cut back.
            const size_t outer = ring.size();
            twinOf.assign(outer, -1);
            ring.push_back(ring[0]);
            twinOf.push_back(0);
            for (const auto& p : inner) {
                ring.push_back(p);
                twinOf.push_back(-1);
            }
            ring.push_back(inner[0]);
            twinOf.push_back(static_cast<int32_t>(outer) + 1);
        }
        const size_t m = ring.size();
        // The closed form is the moved corner only where no corner turns back on itself and
        // no two corners in a row coincide (merged by a rule of their own).
        const auto corner = [&ring, w](size_t k) {
            const size_t q = ring.size();
            return PolygonCorner({ring[(k + q - 1) % q], ring[k], ring[(k + 1) % q]}, std::fabs(w));
        };
        bool usable = true;
        for (size_t k = 0; k < m && usable; ++k) {
            const auto& a = ring[(k + m - 1) % m];
            const auto& b = ring[k];
            const auto& c = ring[(k + 1) % m];
            const double p0 = b[0] - a[0], p1 = b[1] - a[1], q0 = c[0] - b[0], q1 = c[1] - b[1];
            const double bend = std::atan2(p0 * q1 - p1 * q0, p0 * q0 + p1 * q1);
            const std::array<L, 2> here = corner(k), next = corner((k + 1) % m);
            usable = kPi - std::fabs(bend) > 1e-2 && std::hypot(p0, p1) > 1e-2 &&
                     std::hypot(here[0] - next[0], here[1] - next[1]) > 1e-4;
        }
        if (!usable) continue;
        ++drawn;
        std::vector<int32_t> list{static_cast<int32_t>(m)};
        for (size_t k = 0; k < m; ++k) {
            if (twinOf[k] >= 0 && u(rng) < 0.5) {
                list.push_back(list[1 + twinOf[k]]);
            } else {
                list.push_back(AddPoint(ring[k][0], ring[k][1], 0));
            }
        }
        std::vector<RandomPoint> out(m + 2);
        const int32_t laid = OffsetPointPolygon(w, list.data(), out.data());
        SCOPED_TRACE(testing::Message()
                     << "polygon " << n << (n % 2 == 0 ? " pinched" : " with a cut") << " of " << m
                     << " vertices, distance " << w << " at " << cx);
        if (laid != static_cast<int32_t>(m)) {
            ADD_FAILURE() << laid << " corners for " << m << " vertices";
            ++failures;
            continue;
        }
        for (size_t k = 0; k < m; ++k) {
            const std::array<L, 2> want = corner(k);
            const RandomPoint& got = out[(k + m - 1) % m];
            const L far = std::hypot(want[0] - ring[k][0], want[1] - ring[k][1]);
            const double slack = 1e-4 + static_cast<double>(1e-13L * far * far / std::fabs(w));
            const double off = static_cast<double>(std::hypot(got.x - want[0], got.y - want[1]));
            if (!(off <= slack)) {
                ADD_FAILURE() << "corner at vertex " << k << " lies " << off
                              << " m from the closed form";
                ++failures;
            }
        }
    }
}

// ---- two points ----

class TwoPointTool : public PointGeneration {
protected:
    void SetUp() override {
        PointGeneration::SetUp();
        g_viewScale = 5;  // 10 m = 50 pixels; the points lie along the row y = 300
        a = AddPoint(0, 0, 10, "A");
        b = AddPoint(0, 40, 20, "B");
        ProjectAllData(0);
        OnPointAddBetweenTwo();
        ASSERT_EQ(g_pointEditState, POINT_EDIT_BETWEEN);
    }
    static void Click(int32_t east, int32_t flags = 0) {
        OnClickTwoPointMode(flags, 400 + east * 5, 300);
    }
    int32_t a = 0, b = 0;
};

TEST_F(TwoPointTool, ThreeEquallySpacedPointsInterpolated) {
    int infos = 0;
    PointGenDialogHooks().runTwoPointInfo = [&infos] {
        ++infos;
        return kTwoPointInfoCancel;
    };
    Click(0);
    EXPECT_EQ(g_pickedPoint, a);
    Click(40);
    EXPECT_EQ(infos, 1);
    EXPECT_EQ(g_outlineEditState, kTwoPointCreate);
    Click(40);  // the end point before anything was made: nothing
    EXPECT_EQ(g_outlineEditState, kTwoPointCreate);
    for (int32_t e : {10, 20, 30}) Click(e);
    ASSERT_EQ(g_pointCount, 5);
    EXPECT_EQ(g_addedPointsInMode, -3);
    EXPECT_TRUE(MarkerAfterLast());
    Click(20);  // an earlier created point
    EXPECT_EQ(StatusText(), "既存ランダム点に近すぎます");
    QueueMessageAnswer(msg::kIdYes);
    Click(40);
    EXPECT_EQ(g_pointCount, 5);
    EXPECT_NEAR(g_points[3].z, 12.5, 1e-9);
    EXPECT_NEAR(g_points[4].z, 15, 1e-9);
    EXPECT_NEAR(g_points[5].z, 17.5, 1e-9);
    EXPECT_EQ(g_outlineEditState, kTwoPointPick);
    EXPECT_EQ(g_dataChanged, -1);
}

TEST_F(TwoPointTool, NoAndDeleteTakeCreatedPointsAway) {
    PointGenDialogHooks().runTwoPointInfo = [] { return kTwoPointInfoCancel; };
    Click(0);
    Click(40);
    for (int32_t e : {10, 20, 30}) Click(e);
    Click(30);  // the last created point goes again
    EXPECT_EQ(g_pointCount, 4);
    UndoTwoPointStep();
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_TRUE(MarkerAfterLast());
    QueueMessageAnswer(msg::kIdNo);
    Click(40);
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_TRUE(MarkerAfterLast());
}

TEST_F(TwoPointTool, OkEndsTheToolEscStartsCreating) {
    PointGenDialogHooks().runTwoPointInfo = [] {
        TwoPointInfoOk();
        return kTwoPointInfoOk;
    };
    Click(0);
    Click(0);  // the first point again: the selection is cleared
    EXPECT_EQ(g_pickedPoint, 0);
    Click(0);
    Click(40);
    EXPECT_EQ(g_toolMode, MODE_NONE);
    EXPECT_EQ(g_pickedPoint, 0);
    EXPECT_EQ(g_dataChanged, 0);
}

TEST_F(TwoPointTool, ShiftChainThenPlainClickEndsIt) {
    const int32_t c = AddPoint(0, 60, 30, "C"), d = AddPoint(0, 70, 40, "D");
    ProjectAllData(0);
    PointGenDialogHooks().runTwoPointInfo = [] { return kTwoPointInfoCancel; };
    Click(0);
    SetHeadlessKeyDown(key::kShift, true);
    Click(40);
    EXPECT_EQ(g_outlineEditState, kTwoPointChain);
    Click(60);
    EXPECT_EQ(g_pickList.Count(), 3);
    Click(60);  // the last chain point again: dropped
    EXPECT_EQ(g_pickList.Count(), 2);
    Click(60);
    SetHeadlessKeyDown(key::kShift, false);
    Click(70);
    EXPECT_EQ(g_outlineEditState, kTwoPointChainCreate);
    EXPECT_EQ(g_pickedPoint, a);
    EXPECT_EQ(g_pickedPoint2, d);
    EXPECT_EQ(g_pickList.Count(), 4);
    (void)c;
    // Points on the second and third legs, 5 m after B and 5 m after C.
    Click(45);
    Click(65);
    QueueMessageAnswer(msg::kIdYes);
    Click(70);
    EXPECT_NEAR(g_points[5].z, 22.5, 1e-9);
    EXPECT_NEAR(g_points[6].z, 35, 1e-9);
}

TEST_F(TwoPointTool, EnterEndsAChainWithoutAddingDeleteStepsBack) {
    PointGenDialogHooks().runTwoPointInfo = [] { return kTwoPointInfoCancel; };
    Click(0);
    SetHeadlessKeyDown(key::kShift, true);
    Click(40);
    SetHeadlessKeyDown(key::kShift, false);
    UndoTwoPointStep();
    EXPECT_EQ(g_pickedPoint2, 0);
    EXPECT_EQ(g_outlineEditState, kTwoPointPick);
    UndoTwoPointStep();
    EXPECT_EQ(g_pickedPoint, 0);
    Click(0);
    SetHeadlessKeyDown(key::kShift, true);
    Click(40);
    SetHeadlessKeyDown(key::kShift, false);
    TwoPointEnterKey();
    EXPECT_EQ(g_outlineEditState, kTwoPointChainCreate);
    EXPECT_EQ(g_pickList.Count(), 2);
}

TEST_F(TwoPointTool, InformationTexts) {
    struct Case {
        double ex, ey;
        const char* azimuth;
    };
    const Case cases[] = {
        {0, 10, "方位角　（90.0000）"},
        {0, -10, "方位角　（270.0000）"},
        {-10, 0, "方位角　（180.0000）"},
        {0.003, 0.004, "方位角　（0.0000）"},
        {std::cos(45.5 * kPi / 180), std::sin(45.5 * kPi / 180), "方位角　（45.3000）"}};
    RandomPoint s{}, e{};
    s.z = 10;
    for (const Case& c : cases) {
        e.x = c.ex;
        e.y = c.ey;
        e.z = 12;
        EXPECT_EQ(FormatTwoPointInfo(s, e).azimuth, c.azimuth) << c.ex << " " << c.ey;
    }
    e.x = 3;
    e.y = 4;
    const TwoPointInfoTexts t = FormatTwoPointInfo(s, e);
    EXPECT_EQ(t.planeDistance, "平面距離（5.000）m");
    EXPECT_EQ(t.heightDifference, "比高差　（2.000）m");
    EXPECT_EQ(t.slope, "勾配　　（40.00）%");
    e.x = e.y = 0;
    EXPECT_EQ(FormatTwoPointInfo(s, e).slope, "勾配　　（---）%");
}
}  // namespace

namespace {
// Appends, deletions and accepted and refused runs of every generator in a random order:
// the end marker always follows the last point and no point before it is marked.
TEST_F(PointGeneration, EndMarkerFollowsTheLastPointThroughRandomRuns) {
    std::mt19937 rng(77);
    for (int32_t i = 0; i < 6; ++i) AddPoint(10.0 * i, 3.0 * i, i);
    for (int step = 0; step < 300; ++step) {
        const int answer = rng() % 2 ? msg::kIdYes : msg::kIdNo;
        switch (rng() % 5) {
            case 0:
                AppendGeneratedPoint(rng() % 100, rng() % 100, 0, "R");
                break;
            case 1:
                // Out of range too (0 and count + 1), which changes nothing.
                if (g_pointCount > 6)
                    DeletePointRecord(static_cast<int32_t>(rng() % (g_pointCount + 2)) *
                                      (rng() % 2));
                if (g_pointCount > 6)
                    DeletePointRecord(3 + static_cast<int32_t>(rng() % (g_pointCount - 1)));
                break;
            case 2: {
                g_pickedPoint = 1;
                g_editPoint = g_points[1];
                OffsetPointValues v;
                InitOffsetPointDialog(v);
                v.registration = 1;
                QueueMessageAnswer(answer);
                ComputeOffsetPoints(v);
                break;
            }
            case 3:
                g_pickList.Reset();
                g_pickList.Append(1);
                g_pickList.Append(2);
                QueueMessageAnswer(answer);
                AddParallelPoints(1, 1, 3, 0, 0, 0, 0, 0, rng() % 2);
                break;
            default:
                // The offset tool's one point, left by the edit dialog.
                g_pickedPoint = 1;
                g_offsetPointDlg.registration = 0;
                g_offsetPointDlg.distance = 5;
                PointGenDialogHooks().runOffsetDialog = [] {
                    return ComputeOffsetPoints(g_offsetPointDlg);
                };
                OnClickOffsetMode(0, 400, 300, 0);
                break;
        }
        ClearRecordedMessages();
        ASSERT_GE(g_pointCount, 2);
        ASSERT_TRUE(MarkerAfterLast()) << step;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            ASSERT_NE(g_points[i].hidden, kEndMarker) << step;
        if (g_pointCount > 400) RollBackPointsTo(6);
    }
}
// Points on a two-segment base chain (distance 0) by spacing or by divisions, with the
// segment lengths whole multiples of the spacing and a hair beside, near 1e6 and along the
// axes or slanted: every multiple of the spacing along the chain gets exactly one point,
// none within a millimetre of a base point (those are already there), judged by the
// multiples counted in long double.
TEST_F(PointGeneration, ParallelSpacingMultiplesNeitherDoubledNorLost) {
    constexpr double kPi = 3.14159265358979323846;
    std::mt19937_64 rng(5);
    const auto pick = [&rng](std::initializer_list<double> v) {
        return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng));
    };
    const int32_t n = testsupport::RandomCaseCount(100);
    for (int32_t k = 0; k < n; ++k) {
        InitDataModel();
        const double spacing = pick({0.5, 1, 2.5, 0.1, 3.3, 7});
        const double hair1 = pick({0, 1e-12, -1e-12, 1e-6, -1e-6, 9.99e-4, -9.99e-4, 1.001e-3, -1.001e-3});
        const double hair2 = pick({0, 1e-12, -1e-12, 1e-6, -1e-6, 5e-4, -5e-4});
        const double l1 = spacing * pick({1, 2, 3, 10}) + hair1;
        const double l2 = spacing * pick({1, 4, 7}) + hair2;
        const double phi1 = pick({0, kPi / 2, kPi, -kPi / 2, 0.3});
        const double phi2 = phi1 + pick({0.5, -1.2, kPi / 2});
        const double ax = pick({0, 1e6 + 0.25}), ay = pick({0, -1e6 + 0.5});
        const double bx = ax + l1 * std::cos(phi1), by = ay + l1 * std::sin(phi1);
        const double cx = bx + l2 * std::cos(phi2), cy = by + l2 * std::sin(phi2);
        const int32_t a = AddPoint(ax, ay, 0), b = AddPoint(bx, by, 0), c = AddPoint(cx, cy, 0);
        PickBaseLine({a, b, c});
        using L = long double;
        const L m1 = std::hypot(L(bx) - ax, L(by) - ay), m2 = std::hypot(L(cx) - bx, L(cy) - by);
        const bool byDivisions = pick({0, 1}) != 0;
        const int32_t divisions = static_cast<int32_t>(std::floor((m1 + m2) / spacing + 0.5L)) - 1;
        const L step = byDivisions ? (m1 + m2) / (divisions + 1) : L(spacing);
        // The multiples of the step along the chain; -1 where one lies within rounding of the
        // millimetre around a base point.
        int32_t want = 0;
        bool unsure = false;
        for (int32_t j = 1; j * step < m1 + m2 + 0.01L; ++j) {
            const L at = j * step;
            L gap = std::min({std::fabs(at), std::fabs(at - m1), std::fabs(at - m1 - m2)});
            if (at > m1 + m2) gap = -1;
            if (std::fabs(gap - 1e-3L) < 1e-9L) unsure = true;
            if (gap >= 1e-3L) ++want;
        }
        QueueMessageAnswer(msg::kIdYes);
        const int32_t got = AddParallelPoints(0, byDivisions ? 1 : 2, divisions,
                                              byDivisions ? 0 : spacing, 0, 0, 0, 0, 0);
        ClearRecordedMessages();
        if (unsure) continue;
        ASSERT_EQ(got, want) << k << " spacing " << spacing << " l1 " << l1 << " l2 " << l2
                             << " divisions " << byDivisions << " at " << ax;
    }
}

// One offset point in directions on and a hair beside the axes and at the last second
// before north, short and long distances, near 1e6: the point lies at the distance and
// bearing the closed form gives in long double.
TEST_F(PointGeneration, OnePointOnTheAxesNearAMillion) {
    struct Case {
        double direction;  // D.MMSS
        long double degrees;
        double distance;
    };
    const Case cases[] = {
        {0, 0, 10},           {90, 90, 10},          {180, 180, 0.001},
        {270, 270, 1000},     {359.5959, 359 + 59 / 60.0L + 59 / 3600.0L, 25},
        {0.0001, 1 / 3600.0L, 5000}, {45.3, 45.5L, -12.5}, {90.0001, 90 + 1 / 3600.0L, 0.0011},
    };
    for (const Case& c : cases) {
        for (auto [bx, by] : {std::array<double, 2>{0, 0}, {999999.875, -1e6 + 0.0625}}) {
            SCOPED_TRACE(testing::Message() << c.direction << " " << c.distance << " at " << bx);
            InitDataModel();
            Base(bx, by, 0);
            OffsetPointValues v;
            InitOffsetPointDialog(v);
            v.registration = 0;
            v.direction = c.direction;
            v.distance = c.distance;
            ASSERT_EQ(ComputeOffsetPoints(v), kOffsetEditNewPoint);
            const RandomPoint& p = g_points[2];
            const long double a = c.degrees * 3.14159265358979323846264338327950288L / 180;
            const long double wx = bx + c.distance * std::cos(a), wy = by + c.distance * std::sin(a);
            // The rounding of the direction's D.MMSS and of coordinates near 1e6.
            const double bound = 1e-12 * std::fabs(c.distance) + 4e-16 * (std::fabs(bx) + std::fabs(by)) + 1e-15;
            EXPECT_NEAR(p.x, static_cast<double>(wx), bound);
            EXPECT_NEAR(p.y, static_cast<double>(wy), bound);
        }
    }
}

}  // namespace

// Every way a point is made or moved (typed in the edit dialog, dragged, copied, offset ring,
// parallel line, added with the set height) at the ends of the point file's columns: a
// point that could not be written is refused at the edit with its values named and nothing
// added or moved; one that is taken saves. Witness: Python reads the saved file by its fixed
// columns, and reformats the values the refusal names to see that they are too wide.
TEST_F(PointGeneration, PointsBeyondTheFileColumnsAreRefusedAtTheEdit) {
    enum Way { kTypedX, kTypedZ, kDraggedY, kCopiedX, kRingX, kRingZ, kParallelY, kParallelZ, kAddedZ, kWays };
    const double planEnds[] = {999999999.9999, 999999999.99995, -99999999.9999, -99999999.99995, 1e6};
    const double heightEnds[] = {999999.999, 999999.9995, -99999.999, -99999.9995, 1e6};
    const std::vector<double> hairs = testsupport::HairOffsets();
    std::mt19937_64 rng(0xC01F17);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("beyond_columns_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Outcome {
        std::string what;
        bool refused;
        std::string file;     // written when taken
        std::string message;  // X=.. Y=.. Z=.. when refused
        std::vector<std::array<double, 3>> points;
    };
    std::vector<Outcome> outcomes;
    const int n = testsupport::RandomCaseCount(90);
    for (int c = 0; c < n; ++c) {
        const Way way = static_cast<Way>(c % kWays);
        const bool height = way == kTypedZ || way == kRingZ || way == kParallelZ || way == kAddedZ;
        const double target = (height ? heightEnds[rng() % 5] : planEnds[rng() % 5]) + hairs[rng() % hairs.size()];
        char what[160];
        std::snprintf(what, sizeof what, "way %d to %.17g", static_cast<int>(way), target);
        SCOPED_TRACE(what);
        TearDown();
        SetUp();
        const double inside = height ? (target > 0 ? target - 5 : target + 5) : (target > 0 ? target - 5 : target + 5);
        int32_t p = 0;
        QueueMessageAnswer(msg::kIdYes);
        switch (way) {
            case kTypedX:
            case kTypedZ: {
                p = AddPoint(height ? 10 : inside, 20, height ? inside : 30, "P");
                g_pickedPoint = p;
                g_editPoint = g_points[p];
                PointEditSession s;
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", target);
                if (way == kTypedX)
                    s.EditX(text);
                else
                    s.EditZ(text);
                s.Register();
                PointEditSession::Close();
                break;
            }
            case kDraggedY:
            case kCopiedX: {
                p = AddPoint(way == kCopiedX ? inside : 10, way == kDraggedY ? inside : 20, 30, "P");
                // The view centred where the drag ends: the press picked p.
                (way == kCopiedX ? g_viewCenterX : g_viewCenterY) = target;
                (way == kCopiedX ? g_viewCenterY : g_viewCenterX) = way == kCopiedX ? 20 : 10;
                PointToolWindowHooks().runPointEditDialog = [way] {
                    PointEditSession s;
                    if (way == kCopiedX)
                        s.Copy();
                    else
                        s.Register();
                    PointEditSession::Close();
                };
                g_pickedPoint = p;
                g_pointEditState = POINT_EDIT_MODIFY;
                OnClickModifyPoint(0, g_viewportCenterX, g_viewportCenterY, 0);
                break;
            }
            case kRingX:
            case kRingZ: {
                // The ring's east or west point lands on the target.
                Base(way == kRingX ? (target > 0 ? target - 1 : target + 1) : 0, 0, way == kRingZ ? inside : 0);
                OffsetPointValues v;
                InitOffsetPointDialog(v);
                v.registration = 1;
                v.size = 2;
                v.circleDivisions = 4;
                v.bottomTop = 0;
                v.elevationMethod = way == kRingZ ? 2 : 0;
                v.elevationValue = target;
                const bool fitsBase = FitsRndPoint(g_points[1].x, g_points[1].y, g_points[1].z);
                if (!fitsBase) continue;  // the base itself is past the column: nothing to learn
                ComputeOffsetPoints(v);
                break;
            }
            case kParallelY:
            case kParallelZ: {
                // Both sides of a line 2 m inside the target: one of them lands on it.
                const double y = way == kParallelY ? (target > 0 ? target - 2 : target + 2) : 0;
                if (!FitsRndPlanColumn(y)) continue;
                const int32_t a = AddPoint(0, y, 0), b = AddPoint(10, y, 0);
                PickBaseLine({a, b});
                AddParallelPoints(2, 0, 0, 0, way == kParallelZ ? 1 : 0, 0, target, 0, 1);
                break;
            }
            case kAddedZ: {
                g_newPointMethod = 0;
                g_newPointZ = target;
                g_toolMode = MODE_POINT_EDIT;
                g_pointEditState = POINT_EDIT_ADD;
                OnClickAddPoint(0, 100, 100);
                break;
            }
            case kWays:
                break;
        }
        Outcome o;
        o.what = what;
        bool beyond = false;
        for (const RecordedMessage& m : RecordedMessages()) {
            const size_t at = m.text.find("X=");
            if (m.text.find("桁数に収まらないため登録できません") != std::string::npos && at != std::string::npos) {
                beyond = true;
                o.message = m.text.substr(at);
            }
        }
        o.refused = beyond;
        for (int32_t i = 1; i <= g_pointCount; ++i) o.points.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
        if (!beyond) {
            o.file = (dir / ("case" + std::to_string(c) + ".RND")).string();
            const bool written = WriteRndFile(o.file, nullptr);
            EXPECT_TRUE(written) << "a point was taken that cannot be saved";
            if (!written) continue;
        } else {
            // Refused: nothing added beyond the base points, nothing moved.
            const int32_t kept = way == kParallelY || way == kParallelZ ? 2 : way == kAddedZ ? 0 : 1;
            EXPECT_EQ(g_pointCount, kept);
            EXPECT_TRUE(MarkerAfterLast());
            if (kept >= 1) {
                EXPECT_TRUE(FitsRndPoint(g_points[1].x, g_points[1].y, g_points[1].z));
            }
        }
        outcomes.push_back(o);
    }
    // Python: for a file, its points by the columns (name 0-9, X 10-23, Y 26-39, Z 42-51);
    // for a refusal, whether any of the named values is wider than its column.
    std::string script =
        "import sys, re\n"
        "for a in sys.argv[1:]:\n"
        "  if a.startswith('F'):\n"
        "    rows = open(a[1:], 'rb').read().split(b'\\r\\n')[5:]\n"
        "    rows = [r for r in rows if r.strip()]\n"
        "    print(len(rows), ' '.join('%r %r %r' % (float(r[10:24]), float(r[26:40]), float(r[42:52])) for r in rows))\n"
        "  else:\n"
        "    x, y, z = (float(v) for v in re.findall(r'=(\\S+)', a[1:]))\n"
        "    print(1 if len('%.4f' % x) > 14 or len('%.4f' % y) > 14 or len('%.3f' % z) > 10 else 0)\n";
    const std::string scriptPath = (dir / "read_back.py").string();
    {
        std::ofstream out(scriptPath);
        out << script;
    }
    std::string args;
    for (const Outcome& o : outcomes) args += " '" + (o.refused ? "M" + o.message : "F" + o.file) + "'";
    std::istringstream witness(testsupport::CommandOutput("/usr/bin/python3 " + scriptPath + args).value_or(""));
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.what);
        if (o.refused) {
            int tooWide = -1;
            ASSERT_TRUE(witness >> tooWide) << "Python's output ended early";
            EXPECT_EQ(tooWide, 1) << o.message;
            continue;
        }
        size_t count = 0;
        ASSERT_TRUE(witness >> count) << "Python's output ended early";
        ASSERT_EQ(count, o.points.size());
        for (const auto& q : o.points) {
            double x = 0, y = 0, z = 0;
            ASSERT_TRUE(witness >> x >> y >> z);
            EXPECT_NEAR(x, q[0], 0.5e-4 + 1e-6);
            EXPECT_NEAR(y, q[1], 0.5e-4 + 1e-6);
            EXPECT_NEAR(z, q[2], 0.5e-3 + 1e-6);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
