// Random points from the picked background elements.
#include <gtest/gtest.h>

#include "../support/typed_field_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_points.h"
#include "dxf/dxf_store.h"
#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "shell/quiet_mode.h"
#include "../support/random_count.h"

namespace {

class DxfPoints : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        ClearDxfPick();
        g_newPointName.clear();
        ReleaseDataModel();
    }
    static void Reset() {
        InitDataModel();
        ClearDxfPick();
        g_newPointName = "NEW";
        g_newPointInvalid = 0;
        g_newPointPlotMode = 3;
    }
    static int32_t Add(uint8_t pen, double north, double east, int32_t layer = 0, const char* text = "") {
        DxfTarget target = DXF_TARGET_ENTITIES;
        EXPECT_EQ(EnsureDxfCapacity(target, 1), 1);
        DxfElement& e = AppendDxfRecord(target);
        std::memset(&e, 0, sizeof e);
        e.pen = pen;
        e.x = north;
        e.y = east;
        e.layer = layer;
        std::snprintf(e.text, sizeof e.text, "%s", text);
        return g_dxfElementCount;
    }
    // A point entered by another tool after the last one.
    static void Enter(double north, double east, const char* name = "") {
        g_editPoint = RandomPoint{};
        g_editPoint.x = north;
        g_editPoint.y = east;
        std::snprintf(g_editPoint.name, sizeof g_editPoint.name, "%s", name);
        g_pointCount = AppendEditPoint();
        g_pointsPresent = -1;
    }
    static void Pick(int32_t element, int32_t first, int32_t last) {
        g_pickedDxfElement = element;
        g_pickedDxfFirst = first;
        g_pickedDxfLast = last;
    }
    static std::vector<double> Easts(int32_t from = 1) {
        std::vector<double> v;
        for (int32_t i = from; i <= g_pointCount; ++i) v.push_back(g_points[i].y);
        return v;
    }
};

TEST_F(DxfPoints, PointsAlongAPolyline) {
    struct Row {
        const char* what;
        std::vector<double> vertices;  // east positions on the line north = 0
        int32_t method;
        double interval;
        std::vector<double> points;
    };
    const Row rows[] = {
        {"straight, 12 long, interval 5", {0, 12}, DXF_ADD_INTERVAL, 5, {0, 5, 10, 12}},
        {"a vertex at 7, interval only", {0, 7, 12}, DXF_ADD_INTERVAL, 5, {0, 5, 10, 12}},
        {"a vertex at 7, both", {0, 7, 12}, DXF_ADD_BOTH, 5, {0, 5, 7, 10, 12}},
        {"shorter than the interval", {0, 1, 4}, DXF_ADD_INTERVAL, 5, {0, 4}},
        {"shorter than the interval, both", {0, 1, 4}, DXF_ADD_BOTH, 5, {0, 4}},
        {"interval point on a vertex", {0, 5, 12}, DXF_ADD_BOTH, 5, {0, 5, 10, 12}},
        {"degenerate last segment", {0, 12, 12.0005}, DXF_ADD_INTERVAL, 5, {0, 5, 10, 12.0005}},
        {"degenerate last segment, both", {0, 12, 12.0005}, DXF_ADD_BOTH, 5, {0, 5, 10, 12, 12.0005}},
        {"interval point on a vertex, interval only", {0, 5, 12}, DXF_ADD_INTERVAL, 5, {0, 5, 10, 12}},
        {"interval points a hair before and after vertices", {0, 4.9995, 10.0006, 12}, DXF_ADD_INTERVAL, 5,
         {0, 4.9995, 10.0006, 12}},
        {"vertices only", {0, 7, 12}, DXF_ADD_VERTICES, 5, {0, 7, 12}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        for (size_t k = 0; k < r.vertices.size(); ++k) Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, 0, r.vertices[k]);
        Pick(1, 1, g_dxfElementCount);
        DxfPointSettings s;
        s.m_addMethod = r.method;
        s.m_interval = r.interval;
        s.m_elevation = 42.5;
        AddPointsFromDxf(s);
        const std::vector<double> got = Easts();
        ASSERT_EQ(got.size(), r.points.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_NEAR(got[k], r.points[k], 1e-9);
            EXPECT_EQ(g_points[k + 1].z, 42.5);
            EXPECT_EQ(g_points[k + 1].plotKind, 3);
            EXPECT_STREQ(g_points[k + 1].name, "NEW");
        }
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
    }
}

// The count an interval implies along the picked range (its length over the interval plus
// its vertices) is judged before anything is added: past five million points the addition
// is refused with a message and the points stay as they were, marked points included.
TEST_F(DxfPoints, AnIntervalThatImpliesMillionsOfPointsIsRefusedUpFront) {
    struct Row {
        const char* what;
        double length;
        int32_t method;
        double interval;
        bool refused;
    };
    const Row rows[] = {
        {"a hair over a millimetre along 10 km", 10000, DXF_ADD_INTERVAL, 0.0011, true},
        {"a hair over a millimetre along 10 km, both", 10000, DXF_ADD_BOTH, 0.0011, true},
        {"5 000 002 points, two over", 9999.998, DXF_ADD_INTERVAL, 0.002, true},
        {"10 km near 1e6 at two millimetres", 10000, DXF_ADD_INTERVAL, 0.002, true},
        {"vertices only at any interval", 10000, DXF_ADD_VERTICES, 0.0011, false},
        {"100 m at a metre", 100, DXF_ADD_INTERVAL, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        ClearRecordedMessages();
        Enter(1, 1, "OLD");
        g_dxfMarkedPoints.push_back(DxfMarkedPoint{5, 5, 0});
        Add(DXF_PEN_MOVE, 1e6, 1e6);
        Add(DXF_PEN_DRAW, 1e6, 1e6 + r.length);
        Pick(1, 1, 2);
        DxfPointSettings s;
        s.m_addMethod = r.method;
        s.m_interval = r.interval;
        AddPointsFromDxf(s);
        if (r.refused) {
            EXPECT_EQ(g_pointCount, 1);
            EXPECT_FALSE(s.m_canUndo);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (!RecordedMessages().empty()) {
                EXPECT_EQ(RecordedMessages()[0].text,
                          "点数が上限の5000000点を超えるため作成できません。\n間隔を確認してください。");
            }
        } else {
            EXPECT_TRUE(RecordedMessages().empty());
            const int32_t made = r.method == DXF_ADD_VERTICES ? 2 : static_cast<int32_t>(r.length / r.interval) + 1;
            EXPECT_EQ(g_pointCount, 1 + 1 + made);
        }
        g_dxfMarkedPoints.clear();
    }
}

// Zigzag polylines whose vertices lie on multiples of the interval along the line, exactly,
// a hair (1e-15 to 5e-4 m) before or after, or beyond the millimetre, near 0 and near 1e6,
// some ending in a twin vertex: the points are those at every multiple of the interval
// (long double), the one within a millimetre of a vertex made at the vertex, and both ends;
// none is lost and none is made twice.
TEST_F(DxfPoints, IntervalPointsOnAndBesideVerticesAreEachMadeOnce) {
    const double hairs[] = {0, 1e-15, -1e-12, 1e-9, -1e-6, 2e-4, -5e-4, 2e-3, -1e-2, 0.37};
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = testsupport::RandomCaseCount(200);
    for (int trial = 0; trial < count; ++trial) {
        Reset();
        const double interval = trial % 2 ? 5 : 0.25 + unit(rng);
        const double origin = trial % 3 ? 1e6 : 0;
        const int segments = 2 + trial % 5;
        std::vector<long double> north{origin}, east{-origin};
        std::vector<long double> cum{0};
        for (int j = 0; j < segments; ++j) {
            const double length = interval * (1 + int(unit(rng) * 3)) + hairs[(trial + j) % 10];
            const long double turn = 6.283185307179586L * unit(rng);
            north.push_back(north.back() + length * std::cos(turn));
            east.push_back(east.back() + length * std::sin(turn));
        }
        const bool twin = trial % 4 == 3;
        if (twin) {
            north.push_back(north.back() + 4e-4L);
            east.push_back(east.back());
        }
        // The line as stored, and its lengths from the stored vertices.
        for (size_t k = 0; k < north.size(); ++k) {
            Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, double(north[k]), double(east[k]));
            if (k)
                cum.push_back(cum.back() + std::hypot((long double)(double(north[k])) - (long double)(double(north[k - 1])),
                                                      (long double)(double(east[k])) - (long double)(double(east[k - 1]))));
        }
        const int32_t n = int32_t(north.size());
        const long double total = twin ? cum[n - 2] : cum[n - 1];
        struct Want {
            long double n, e;
        };
        std::vector<Want> want{{double(north[0]), double(east[0])}};
        for (int m = 1; m * (long double)interval < total - 1e-3L; ++m) {
            const long double d = m * (long double)interval;
            if (d <= 1e-3L) continue;
            int j = 1;
            while (j < n - 1 && cum[j] <= d) ++j;
            const long double f = (d - cum[j - 1]) / (cum[j] - cum[j - 1]);
            if (d - cum[j - 1] < 1e-3L)
                want.push_back({double(north[j - 1]), double(east[j - 1])});
            else if (cum[j] - d < 1e-3L)
                want.push_back({double(north[j]), double(east[j])});
            else
                want.push_back({double(north[j - 1]) + f * (double(north[j]) - double(north[j - 1])),
                                double(east[j - 1]) + f * (double(east[j]) - double(east[j - 1]))});
        }
        want.push_back({double(north[n - 1]), double(east[n - 1])});

        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", interval " << interval << ", " << segments
                                          << " segments" << (twin ? " and a twin end" : ""));
        Pick(1, 1, g_dxfElementCount);
        DxfPointSettings s;
        s.m_addMethod = DXF_ADD_INTERVAL;
        s.m_interval = interval;
        AddPointsFromDxf(s);
        ASSERT_EQ(g_pointCount, int32_t(want.size()));
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            ASSERT_NEAR(g_points[i].x, double(want[i - 1].n), 1e-6) << "point " << i;
            ASSERT_NEAR(g_points[i].y, double(want[i - 1].e), 1e-6) << "point " << i;
        }
    }
}

// Lines digitised with steps under a millimetre (a densified curve, a logged track, twins
// micrometres apart among long spans): every step's length counts towards the interval,
// against arc lengths summed in long double from the stored vertices.
TEST_F(DxfPoints, IntervalPointsKeepTheirSpacingAcrossStepsUnderAMillimetre) {
    const double steps[] = {1e-6, 1e-4, 5e-4, 9e-4, 9.99e-4, 0.5e-6, 3e-4, 7e-4};
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<double> unit(0, 1);
    const int count = testsupport::RandomCaseCount(60);
    // Each trial on its own: one bad line does not hide the others.
    for (int trial = 0; trial < count; ++trial) [&] {
        Reset();
        const double interval = trial % 3 == 0 ? 0.05 + unit(rng) * 0.2 : 0.5 + unit(rng) * 3;
        const double origin = trial % 2 ? 1e6 : 0;
        const int32_t method = trial % 4 == 1 ? DXF_ADD_BOTH : DXF_ADD_INTERVAL;
        // Long spans (the first and the last among them) with runs of short steps between.
        std::vector<long double> north{origin}, east{-origin};
        long double heading = 6.283185307179586L * unit(rng);
        auto go = [&](double length) {
            heading += (unit(rng) - 0.5) * 0.6;
            north.push_back(double(north.back() + length * std::cos(heading)));
            east.push_back(double(east.back() + length * std::sin(heading)));
        };
        const bool dense = trial % 5 == 4;  // one long curve of short steps only
        const int spans = 2 + trial % 4;
        for (int j = 0; j < spans; ++j) {
            go(0.05 + unit(rng) * 4 * interval);
            if (j + 1 == spans) break;
            const int run = dense ? 4000 : 1 + int(unit(rng) * 400);
            for (int q = 0; q < run; ++q) go(steps[(trial + q) % 8] * (q % 3 ? 1 : unit(rng)));
        }
        std::vector<long double> cum{0};
        DxfTarget target = DXF_TARGET_ENTITIES;
        ASSERT_EQ(EnsureDxfCapacity(target, int32_t(north.size()) + 100), 1);
        for (size_t k = 0; k < north.size(); ++k) {
            Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, double(north[k]), double(east[k]));
            if (k) cum.push_back(cum.back() + std::hypot(north[k] - north[k - 1], east[k] - east[k - 1]));
        }
        const int32_t n = int32_t(north.size());
        // Interval points at whole intervals along the line; each within a millimetre of
        // its place (a vertex that near is its point). With vertex points, those of the
        // vertices between the ends come too.
        struct Want {
            long double n, e;
        };
        std::vector<Want> want;
        for (int m = 1; m * (long double)interval < cum[n - 1] - 1e-3L; ++m) {
            const long double d = m * (long double)interval;
            int j = 1;
            while (j < n - 1 && cum[j] <= d) ++j;
            const long double f = (d - cum[j - 1]) / (cum[j] - cum[j - 1]);
            want.push_back({north[j - 1] + f * (north[j] - north[j - 1]), east[j - 1] + f * (east[j] - east[j - 1])});
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", interval " << interval << ", " << n
                                          << " vertices" << (method == DXF_ADD_BOTH ? ", vertex points" : ""));
        Pick(1, 1, g_dxfElementCount);
        DxfPointSettings s;
        s.m_addMethod = method;
        s.m_interval = interval;
        AddPointsFromDxf(s);
        // The points in order along the line, the vertices' own points set aside.
        std::vector<const RandomPoint*> made;
        int32_t vertex = 0;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& p = g_points[i];
            const bool isVertex = vertex < n && double(north[vertex]) == p.x && double(east[vertex]) == p.y &&
                                  (method == DXF_ADD_BOTH || vertex == 0 || vertex == n - 1);
            if (isVertex) {
                ++vertex;
                if (method != DXF_ADD_BOTH && vertex == 1) vertex = n - 1;
                continue;
            }
            made.push_back(&p);
        }
        ASSERT_EQ(vertex, n);
        // Each whole interval has its point in order; with vertex points, one within a
        // millimetre of a vertex may be that vertex's point.
        size_t next = 0;
        int32_t nearVertex = 1;
        for (size_t m = 0; m < want.size(); ++m) {
            const auto off = [&](long double pn, long double pe) { return std::hypot(pn - want[m].n, pe - want[m].e); };
            if (next < made.size() && off(made[next]->x, made[next]->y) < 1.0001e-3L) {
                ++next;
                continue;
            }
            bool atVertex = false;
            if (method == DXF_ADD_BOTH) {
                while (nearVertex < n - 1 && cum[nearVertex] < m * (long double)interval - 0.01L) ++nearVertex;
                for (int32_t v = nearVertex - 1; v < n && cum[v] < (m + 1) * (long double)interval + 0.01L; ++v)
                    atVertex = atVertex || off(north[v], east[v]) < 1.0001e-3L;
            }
            ASSERT_TRUE(atVertex) << "no point at interval " << m + 1 << " of " << want.size();
        }
        EXPECT_EQ(next, made.size());
    }();
}

TEST_F(DxfPoints, SinglesAndTexts) {
    struct Row {
        const char* what;
        uint8_t pen;
        const char* text;
        int32_t method;
        int32_t count;
        double z;
    };
    const Row rows[] = {
        {"interval on a point", DXF_PEN_POINT, "", DXF_ADD_INTERVAL, 0, 0},
        {"interval on a text", DXF_PEN_TEXT, "7", DXF_ADD_INTERVAL, 0, 0},
        {"both on a point", DXF_PEN_POINT, "", DXF_ADD_BOTH, 1, 3},
        {"text as elevation", DXF_PEN_TEXT, "12.75m", DXF_ADD_TEXT_Z, 1, 12.75},
        {"text without a number", DXF_PEN_TEXT, "abc", DXF_ADD_TEXT_Z, 0, 0},
        {"text elevation on a point", DXF_PEN_POINT, "5", DXF_ADD_TEXT_Z, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        const int32_t e = Add(r.pen, 10, 20, 0, r.text);
        Pick(e, e, e);
        DxfPointSettings s;
        s.m_addMethod = r.method;
        s.m_elevation = 3;
        AddPointsFromDxf(s);
        ASSERT_EQ(g_pointCount, r.count);
        if (r.count) {
            EXPECT_EQ(g_points[1].x, 10);
            EXPECT_EQ(g_points[1].z, r.z);
        }
    }
    // Texts that hold no number a drawing can mean: no point, and the user is told. A metre
    // unit after the number is the only thing taken beside it ("12.5x" was once 12.5).
    const std::map<std::string, double> leading = {{"12.5 m", 12.5}};
    std::vector<std::string> texts = testsupport::BadNumberFields();
    for (const std::string& more : testsupport::MoreBadNumberFields()) texts.push_back(more);
    for (const char* more : {"12.5mm", "m", "12.5 m m", "12.5km"}) texts.push_back(more);
    for (const std::string& text : texts) {
        if (text.find('\0') != std::string::npos) continue;  // a drawing's text ends at a NUL
        SCOPED_TRACE(text);
        Reset();
        ClearRecordedMessages();
        const int32_t e = Add(DXF_PEN_TEXT, 10, 20, 0, text.c_str());
        Pick(e, e, e);
        DxfPointSettings s;
        s.m_addMethod = DXF_ADD_TEXT_Z;
        AddPointsFromDxf(s);
        const auto found = leading.find(text);
        if (found == leading.end()) {
            EXPECT_EQ(g_pointCount, 0);
            EXPECT_EQ(RecordedMessages().size(), 1u);
        } else {
            ASSERT_EQ(g_pointCount, 1);
            EXPECT_EQ(g_points[1].z, found->second);
            EXPECT_TRUE(RecordedMessages().empty());
        }
        DxfPointSettings edits;
        edits.m_interval = 10;
        SetIntervalFromText(edits, text);
        EXPECT_TRUE(std::isfinite(edits.m_interval));
        SetElevationFromText(edits, text);
        EXPECT_TRUE(std::isfinite(edits.m_elevation));
    }

    // A picked vertex of a polyline with text as elevation adds nothing.
    Reset();
    Add(DXF_PEN_MOVE, 0, 0, 0, "9");
    Add(DXF_PEN_DRAW, 0, 5);
    Pick(1, 1, 2);
    DxfPointSettings s;
    s.m_addMethod = DXF_ADD_TEXT_Z;
    AddPointsFromDxf(s);
    EXPECT_EQ(g_pointCount, 0);
}

TEST_F(DxfPoints, NamesFromLayers) {
    int32_t plain = 0, longName = 0, colour = 7;
    FindOrAddDxfLayer("ROAD\n", plain, colour);
    FindOrAddDxfLayer("ABCDEFGHIJKLMNOPQRST\n", longName, colour);
    const int32_t a = Add(DXF_PEN_POINT, 0, 0, plain);
    const int32_t b = Add(DXF_PEN_POINT, 0, 1, longName);
    const int32_t c = Add(DXF_PEN_POINT, 0, 2, 0);
    DxfPointSettings s;
    s.m_nameFromLayer = 1;
    for (int32_t e : {a, b, c}) {
        Pick(e, e, e);
        AddPointsFromDxf(s);
    }
    ASSERT_EQ(g_pointCount, 3);
    EXPECT_STREQ(g_points[1].name, "ROAD");
    EXPECT_STREQ(g_points[2].name, "ABCDEFGHIJK");
    EXPECT_STREQ(g_points[3].name, "NEW") << "no layer: the new-point name";
}

TEST_F(DxfPoints, UndoTakesBackOnlyTheLastAdditionAndOnlyWhileNothingChanged) {
    Add(DXF_PEN_MOVE, 0, 0);
    Add(DXF_PEN_DRAW, 0, 10);
    Pick(1, 1, 2);
    DxfPointSettings s;
    EXPECT_FALSE(CanUndoAddedPoints(s));
    AddPointsFromDxf(s);  // 2 points
    ASSERT_TRUE(CanUndoAddedPoints(s)) << "also from an empty array";
    s.m_addMethod = DXF_ADD_INTERVAL;
    s.m_interval = 4;
    AddPointsFromDxf(s);  // 0, 4, 8, 10
    ASSERT_EQ(g_pointCount, 6);
    ASSERT_TRUE(UndoAddedPoints(s));
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_EQ(g_points[3].hidden, kEndMarker);
    EXPECT_FALSE(UndoAddedPoints(s)) << "only the last addition";

    AddPointsFromDxf(s);
    ASSERT_EQ(g_pointCount, 6);
    g_editPoint.x = 99;
    g_pointCount = AppendEditPoint();  // a point entered by another tool
    EXPECT_FALSE(CanUndoAddedPoints(s));
    EXPECT_FALSE(UndoAddedPoints(s));
    EXPECT_EQ(g_pointCount, 7);
}

// Orders of edits between an addition and its 取消 that leave the count as it was: a point
// deleted and one entered (before the added ones or among them), an added point moved.
// 取消 then would cut the wrong records (an added point kept, the entered one dropped):
// it is refused and every point stays.
TEST_F(DxfPoints, UndoIsRefusedAfterADeletionAndAnEntryThatKeepTheCount) {
    struct Case {
        const char* what;
        int32_t deleted;  // 0: none
        bool moveAdded;
    };
    const Case cases[] = {
        {"a loaded point deleted, one entered", 1, false},
        {"an added point deleted, one entered", 4, false},
        {"the last added point deleted, one entered", 6, false},
        {"an added point moved a millimetre", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        Enter(0, 100, "L100");
        Enter(0, 200, "L200");
        Add(DXF_PEN_MOVE, 0, 0);
        Add(DXF_PEN_DRAW, 0, 10);
        Pick(1, 1, 2);
        DxfPointSettings s;
        s.m_addMethod = DXF_ADD_INTERVAL;
        s.m_interval = 4;
        AddPointsFromDxf(s);  // 0, 4, 8, 10 after the two loaded
        ASSERT_EQ(g_pointCount, 6);
        if (c.deleted != 0) {
            DeletePointRecord(c.deleted);
            Enter(99, 0, "ENTERED");
        }
        if (c.moveAdded) WritePoints()[4].x += 0.001;
        ASSERT_EQ(g_pointCount, 6);
        std::vector<std::string> before;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            before.push_back(FormatString("%s %.4f %.4f", g_points[i].name, g_points[i].x, g_points[i].y));
        EXPECT_FALSE(CanUndoAddedPoints(s));
        EXPECT_FALSE(UndoAddedPoints(s));
        std::vector<std::string> after;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            after.push_back(FormatString("%s %.4f %.4f", g_points[i].name, g_points[i].x, g_points[i].y));
        EXPECT_EQ(after, before);
    }
}

// Taking the last points back is refused, with a message, once the TIN built or the
// outline drawn since holds one of them: it would name points that are gone.
TEST_F(DxfPoints, UndoKeepsPointsTheTinOrTheOutlineHolds) {
    for (const bool tin : {true, false}) {
        Reset();
        for (const auto& c : {std::pair{0.0, 0.0}, {0.0, 10.0}, {10.0, 10.0}, {10.0, 0.0}}) Enter(c.first, c.second);
        Add(DXF_PEN_MOVE, 5, 2);
        Add(DXF_PEN_DRAW, 5, 8);
        Pick(1, 1, 2);
        DxfPointSettings s;
        AddPointsFromDxf(s);
        ASSERT_EQ(g_pointCount, 6);
        g_outline.Reset();
        for (int32_t i : {1, 2, 3, 4}) g_outline.Append(i);
        if (!tin) g_outline.Append(5);  // drawn through an added point
        g_outline.Close();
        if (tin) {
            OrientPolygonClockwise(g_outline);
            MarkPointsOutsideOutline(g_outline);
            g_quietMode = 1;
            BuildTinGrid();
            g_quietMode = 0;
            ASSERT_NE(g_tinPresent, 0);
        }
        ClearRecordedMessages();
        EXPECT_FALSE(UndoAddedPoints(s)) << tin;
        EXPECT_EQ(g_pointCount, 6) << tin;
        ASSERT_EQ(RecordedMessages().size(), 1u) << tin;
        EXPECT_NE(RecordedMessages()[0].text.find("取り消せません"), std::string::npos);
        int32_t most = 0;
        for (int32_t e = 1; e <= g_tinEdgeCount; ++e)
            for (int32_t v : {g_tinEdges[e].a, g_tinEdges[e].b, g_tinEdges[e].apexSearch})
                if (v != kNoApex) most = std::max(most, std::abs(v));
        for (int32_t k = 1; k <= g_outline.Count(); ++k) most = std::max(most, std::abs(g_outline[k]));
        EXPECT_LE(most, g_pointCount) << tin;
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
    }
}

TEST_F(DxfPoints, ChangePointsNearThePick) {
    // Points 1..5 along east, the polyline from (0, 1) to (0, 4); point 5 lies far off.
    const double places[][2] = {{5, 0}, {0.05, 1}, {30, 2}, {-0.05, 3.5}, {0.02, 4}};
    for (const auto& p : places) {
        g_editPoint = RandomPoint{};
        g_editPoint.x = p[0];
        g_editPoint.y = p[1];
        g_pointCount = AppendEditPoint();
    }
    Add(DXF_PEN_MOVE, 0, 1);
    Add(DXF_PEN_DRAW, 0, 4);
    Pick(1, 1, 2);
    DxfPointSettings s;
    s.m_judgeDistance = 0.1;
    EXPECT_EQ(SetPointsNearPick(s, DXF_POINTS_UNUSED), 1);
    const int16_t unused[] = {0, 1, 0, 1, 1};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(g_points[k + 1].invalid, unused[k]) << k + 1;

    // Simple search: everything numbered between the points at the two ends, even far off.
    s.m_simpleSearch = 1;
    s.m_pointName = "EDGE";
    EXPECT_EQ(SetPointsNearPick(s, DXF_POINTS_RENAME), 1);
    const char* names[] = {"", "EDGE", "EDGE", "EDGE", "EDGE"};
    for (int k = 0; k < 5; ++k) EXPECT_STREQ(g_points[k + 1].name, names[k]) << k + 1;

    s.m_judgeDistance = 0.01;  // no point at the start any more
    EXPECT_EQ(SetPointsBetweenEnds(s, DXF_POINTS_USED, 1, 2), 0);
}

TEST_F(DxfPoints, EditRules) {
    struct Row {
        const char* text;
        double interval;  // from 10
        double judge;
    };
    const Row rows[] = {
        {"2.5", 2.5, 2.5}, {"0", 10, 0}, {"-3", 10, 3}, {"-0.5", 10, 0.5}, {" 7 ", 7, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        DxfPointSettings s;
        s.m_interval = 10;
        SetIntervalFromText(s, r.text);
        SetJudgeDistanceFromText(s, r.text);
        EXPECT_EQ(s.m_interval, r.interval);
        EXPECT_EQ(s.m_judgeDistance, r.judge);
    }
    // A text that is no number ("7m" was once 7, "abc" 0) is told and changes nothing.
    DxfPointSettings s;
    auto state = [&s] { return FormatString("%.17g %.17g %.17g", s.m_interval, s.m_elevation, s.m_judgeDistance); };
    const testsupport::TypedField fields[] = {
        {"間隔", state, [&s](const std::string& t) { SetIntervalFromText(s, t); }},
        {"標高", state, [&s](const std::string& t) { SetElevationFromText(s, t); }},
        {"判定距離", state, [&s](const std::string& t) { SetJudgeDistanceFromText(s, t); }},
    };
    for (const testsupport::TypedField& f : fields) testsupport::ExpectBadFieldsRefused(f);
}

}  // namespace
