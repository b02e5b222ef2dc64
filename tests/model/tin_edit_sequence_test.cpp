// Random TINs (with an outline, holes and flip marks) under random TIN edits: after every
// edit the records must still make a whole TIN, the hole set must be what the edit defines,
// and the holes-only area must be the plan area of the hole triangles.
//
// The long sequence test mixes in point edits (invalid points and 未使用点三角網削除, 未使用点
// 削除, added points, 移動・回転 taken back), 分水界 searches, cuts across TIN lines, the
// keep-existing rebuild and saving and reopening the document, on TINs with points
// millimetres apart and beside the outline, and on windows of the real surveys; after every
// step the TIN's plan area must be what the step means it to be, and the datum volume and
// the volume against a plane base TIN must be the test's own prism sums.
//
// NOSTREL_RANDOM_COUNT raises the number of TINs (sequences) each test runs.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "hole_test_support.h"
#include "model/flat_points.h"
#include "model/hole_commands.h"
#include "model/holes.h"
#include "model/outline_hole_files.h"
#include "model/pick_reset.h"
#include "model/progress.h"
#include "model/ridge_valley.h"
#include "model/tin_edit.h"
#include "model/tin_keep_existing.h"
#include "model/bnd_file.h"
#include "model/rnd_file.h"
#include "model/tri_file.h"
#include "model/watershed.h"
#include "pointedit/move_rotate.h"
#include "pointedit/unused_points.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/tool_mode.h"
#include "tin_consistency_support.h"
#include "view/projection.h"
#include "view/view_picking.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "volume/datum_volume.h"
#include "volume/tin_area.h"
#include "volume/tin_to_tin.h"
#include "../support/convex_hull.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

using namespace holetest;
using tincheck::CheckTinRecords;

namespace {

using testsupport::RandomCaseCount;

class TinEditSequenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        SetLongLoopPollInterval(0);
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_birdsEyeOn = 0;
        g_showTin = -1;
    }
    void TearDown() override {
        SetLongLoopPollInterval(100);
        SetHoleKindChooser(nullptr);
        g_toolMode = MODE_NONE;
        g_outlineEditState = 0;
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

// Coordinates on the 0.1 mm grid and heights in whole millimetres, as the document file
// keeps them, so that saving and reopening gives the same numbers back.
double OnFileGrid(double v) { return std::round(v * 1e4) / 1e4; }

// Where the sequence steps look: the centre of the survey and its scale (metres of the
// generated surveys' frame, whose outline lies 70 to 100 units from the centre).
struct Frame {
    double x = 1100.0, y = 2100.0, unit = 1.0;
};
Frame g_frame;

double FromCentre(int32_t p) { return std::hypot(g_points[p].x - g_frame.x, g_points[p].y - g_frame.y); }

void ShowFrame() {
    g_viewCenterX = g_frame.x;
    g_viewCenterY = g_frame.y;
    g_viewScale = 2.5 / g_frame.unit;
    g_projectionValid = 0;
    ProjectAllData(0);
}
int32_t AddFilePoint(double x, double y, double z) {
    return AddPoint(OnFileGrid(x), OnFileGrid(y), std::round(z * 1e3) / 1e3);
}

// A random polygon outline of 12 to 28 corners around (1100, 2100) with about `count`
// points inside, at least 4 m apart; elevations in whole-metre terraces on a wavy surface
// so that level triangles lie across ridges and valleys; some names carry surface prefixes.
// With `near`, some points get partners 1 to 9 mm away and some lie 1 mm to 0.3 m inside
// an outline side.
void BuildRandomTin(std::mt19937_64& rng, int32_t count, bool near = false) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    g_frame = Frame{};
    const int32_t corners = 12 + static_cast<int32_t>(rng() % 17);
    std::vector<int32_t> ring;
    std::vector<double> radius;
    for (int32_t i = 0; i < corners; ++i) {
        const double angle = 2 * M_PI * i / corners, r = 70.0 + 30.0 * u(rng);
        radius.push_back(r);
        ring.push_back(AddFilePoint(1100.0 + r * std::cos(angle), 2100.0 + r * std::sin(angle), 50.0));
    }
    SetOutline(ring);
    const double fx = 15.0 + 30.0 * u(rng), fy = 15.0 + 30.0 * u(rng), lift = u(rng);
    auto height = [&](double x, double y) {
        return std::floor(50.0 + 4.0 * std::sin(x / fx) * std::cos(y / fy) + lift) + 0.5;
    };
    static const char* const prefixes[] = {"_C", "_F", "_N", "_W", "_H"};
    for (int32_t tries = 0, made = 0; made < count && tries < 50 * count; ++tries) {
        const double angle = 2 * M_PI * u(rng), r = 95.0 * std::sqrt(u(rng));
        const double x = 1100.0 + r * std::cos(angle), y = 2100.0 + r * std::sin(angle);
        // Inside the outline's smallest radius, clear of its sides.
        if (r > 0.92 * *std::min_element(radius.begin(), radius.end())) continue;
        bool apart = true;
        for (int32_t p = 1; p <= g_pointCount && apart; ++p)
            apart = std::hypot(g_points[p].x - x, g_points[p].y - y) >= 4.0;
        if (!apart) continue;
        const int32_t p = AddFilePoint(x, y, height(x, y));
        if (u(rng) < 0.3) std::snprintf(WritePoints()[p].name, sizeof WritePoints()[p].name, "%s%d", prefixes[rng() % 5], p);
        ++made;
    }
    if (near) {
        const int32_t inner = g_pointCount;
        for (int32_t k = 0; k < count / 10; ++k) {
            const RandomPoint& q = g_points[corners + 1 + static_cast<int32_t>(rng() % (inner - corners))];
            const double d = 0.001 * (1 + rng() % 9), a = 2 * M_PI * u(rng);
            AddFilePoint(q.x + d * std::cos(a), q.y + d * std::sin(a), q.z + (rng() % 2 ? 0.0 : 0.2));
        }
        static const double kInside[] = {0.001, 0.005, 0.05, 0.3};
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t i = static_cast<int32_t>(rng() % corners);
            const RandomPoint &a = g_points[ring[i]], &b = g_points[ring[(i + 1) % corners]];
            const double t = 0.2 + 0.6 * u(rng), e = kInside[rng() % 4];
            const double x = a.x + t * (b.x - a.x), y = a.y + t * (b.y - a.y);
            const double len = std::hypot(x - 1100.0, y - 2100.0);
            AddFilePoint(x - e * (x - 1100.0) / len, y - e * (y - 2100.0) / len, height(x, y));
        }
    }
    BuildTinInOutline();
    ShowFrame();
}

// Registers every record holding the triangle on its search side.
void MakeHole(const Triangle& t) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (SortedTriangle(r.a, r.b, r.apexSearch) != t) continue;
        for (int32_t* v : {&r.a, &r.b, &r.apexBack, &r.apexSearch})
            if (*v != kNoApex) *v = -std::abs(*v);
    }
}

// Flip marks, as a run of 尾根・谷 補正 leaves them, on about one ground record in `every`.
void MarkSomeFlips(std::mt19937_64& rng, int32_t every) {
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (r.apexSearch > 0 && r.a > 0 && rng() % every == 0) {
            r.a = -r.a;
            r.b = -r.b;
        }
    }
}

std::pair<int32_t, int32_t> Client(double x, double y) {
    return {static_cast<int32_t>(std::lround(g_viewportCenterX + (y - g_viewCenterY) * g_viewScale)),
            static_cast<int32_t>(std::lround(g_viewportCenterY - (x - g_viewCenterX) * g_viewScale))};
}

// Two clicks of 三角網編集 on the middle of the line a-b.
void SwapAt(int32_t a, int32_t b) {
    g_toolMode = MODE_OUTLINE_EDIT;
    g_outlineEditState = OUTLINE_EDIT_TIN_EDGE;
    ProjectAllData(0);
    const RandomPoint &pa = g_points[std::abs(a)], &pb = g_points[std::abs(b)];
    const auto [x, y] = Client(0.5 * (pa.x + pb.x), 0.5 * (pa.y + pb.y));
    SwapTinDiagonal(0, x, y);
    SwapTinDiagonal(0, 5, 5);
    g_toolMode = MODE_NONE;
    g_outlineEditState = 0;
}

double HolesOnlyArea() {
    double total = -1;
    EXPECT_EQ(CalcTinArea(1, 3, 0, 0, "", &total), 0);
    return total;
}

std::set<Triangle> Minus(const std::set<Triangle>& a, const std::set<Triangle>& b) {
    std::set<Triangle> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}
std::set<Triangle> Both(const std::set<Triangle>& a, const std::set<Triangle>& b) {
    std::set<Triangle> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// A random star of triangles around an interior point: what 中抜登録 面積体積 on the star of
// a point makes.
std::set<Triangle> StarOf(int32_t p) {
    std::set<Triangle> star;
    for (const Triangle& t : CheckTinRecords().triangles)
        if (t[0] == p || t[1] == p || t[2] == p) star.insert(t);
    return star;
}

int32_t InteriorPoint(std::mt19937_64& rng) {
    for (;;) {
        const int32_t p = 1 + static_cast<int32_t>(rng() % g_pointCount);
        if (FromCentre(p) < 50.0 * g_frame.unit) return p;
    }
}

}  // namespace

TEST_F(TinEditSequenceTest, SwapsBesideHolesAndFlipMarksKeepTheTinWholeAndTheHoles) {
    // Stars of interior points made holes, flip marks on some records; every line of the
    // TIN near the stars is clicked twice. A swap that would cut a hole triangle is refused
    // with a message; any other keeps the hole triangles.
    std::mt19937_64 rng(57001);
    const int32_t tins = RandomCaseCount(4);
    int32_t swaps = 0, refused = 0;
    for (int32_t k = 0; k < tins; ++k) {
        InitDataModel();
        BuildRandomTin(rng, 300);
        for (int32_t s = 0; s < 3; ++s)
            for (const Triangle& t : StarOf(InteriorPoint(rng))) MakeHole(t);
        MarkSomeFlips(rng, 6);
        ASSERT_TRUE(CheckTinRecords().Ok()) << "TIN " << k << "\n" << CheckTinRecords().Text();
        std::vector<std::pair<int32_t, int32_t>> lines;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) lines.push_back({g_tinEdges[i].a, g_tinEdges[i].b});
        std::shuffle(lines.begin(), lines.end(), rng);
        lines.resize(std::min<size_t>(lines.size(), 150));
        for (const auto& [a, b] : lines) {
            const tincheck::Report before = CheckTinRecords();
            const std::vector<TinEdge> records = RecordsCopy();
            ClearRecordedMessages();
            SwapAt(a, b);
            const tincheck::Report after = CheckTinRecords();
            ASSERT_TRUE(after.Ok()) << "TIN " << k << ", click on " << a << "-" << b << "\n" << after.Text();
            ASSERT_EQ(after.holes, before.holes) << "TIN " << k << ", click on " << a << "-" << b;
            if (!RecordedMessages().empty()) {
                ++refused;
                EXPECT_TRUE(SameBytes(records)) << "a refused swap changes nothing";
            } else if (!SameBytes(records)) {
                ++swaps;
            }
        }
    }
    EXPECT_GT(swaps, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(TinEditSequenceTest, InversionExchangesHolesAndGroundFlippedLinesIncluded) {
    std::mt19937_64 rng(57002);
    const int32_t tins = RandomCaseCount(6);
    for (int32_t k = 0; k < tins; ++k) {
        InitDataModel();
        BuildRandomTin(rng, 150 + static_cast<int32_t>(rng() % 200));
        if (k % 2 == 0)
            for (const Triangle& t : StarOf(InteriorPoint(rng))) MakeHole(t);
        if (k % 3 != 2) CorrectRidgesValleys(0, 1, 2);
        MarkSomeFlips(rng, 5);
        const tincheck::Report first = CheckTinRecords();
        ASSERT_TRUE(first.Ok()) << first.Text();
        QueueMessageAnswer(msg::kIdOk);
        InvertHoles();
        const tincheck::Report inverted = CheckTinRecords();
        ASSERT_TRUE(inverted.Ok()) << "TIN " << k << "\n" << inverted.Text();
        EXPECT_EQ(inverted.holes, Minus(first.triangles, first.holes)) << "TIN " << k;
        EXPECT_NEAR(HolesOnlyArea(), tincheck::PlanArea(inverted.holes), 1e-6) << "TIN " << k;
        QueueMessageAnswer(msg::kIdOk);
        InvertHoles();
        const tincheck::Report back = CheckTinRecords();
        ASSERT_TRUE(back.Ok()) << back.Text();
        EXPECT_EQ(back.holes, first.holes) << "TIN " << k;
        EXPECT_EQ(g_holesInverted, 0);
    }
}

namespace {

// Client rectangle of a ground box.
int32_t RectangleAt(double x0, double y0, double x1, double y1) {
    ProjectAllData(0);
    const auto [cx0, cy0] = Client(x0, y0);
    const auto [cx1, cy1] = Client(x1, y1);
    return ApplyRectangleSelection(cx0, cy0, cx1, cy1);
}

void PutBack(const std::vector<TinEdge>& records) {
    ASSERT_EQ(EnsureTinEdgeCapacity(static_cast<int32_t>(records.size())), 0);
    std::copy(records.begin(), records.end(), WriteTinEdges().Data() + 1);
    g_tinEdgeCount = static_cast<int32_t>(records.size());
    SetTinEndRecord();
}

}  // namespace

TEST_F(TinEditSequenceTest, PartialRecalculationByRectangleKeepsTheHolesItDoesNotReplace) {
    // Rectangles across part of a registered hole (a patch of triangles), answered はい: the
    // hole triangles that are still there afterwards are still holes, and no triangle became
    // one.
    std::mt19937_64 rng(57003);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t tins = RandomCaseCount(3);
    int32_t rebuilt = 0;
    for (int32_t k = 0; k < tins; ++k) {
        InitDataModel();
        BuildRandomTin(rng, 300);
        std::set<Triangle> patch;
        const std::vector<int32_t> ring = RandomPatchRing(
            rng, 40, [](int32_t p) { return std::hypot(g_points[p].x - 1100.0, g_points[p].y - 2100.0) < 60.0; },
            &patch);
        ApplyHolePolygon(kHoleAreaVolume, SetPickPolygon(ring));
        ClearPicks();
        const std::vector<TinEdge> start = RecordsCopy();
        for (int32_t j = 0; j < 20; ++j) {
            PutBack(start);
            const tincheck::Report before = CheckTinRecords();
            ASSERT_TRUE(before.Ok()) << before.Text();
            const RandomPoint& c = g_points[ring[rng() % ring.size()]];
            const double w = 10.0 + 40.0 * u(rng), h = 10.0 + 40.0 * u(rng);
            const double x0 = c.x - w * u(rng), y0 = c.y - h * u(rng);
            ClearRecordedMessages();
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
            QueueMessageAnswer(msg::kIdYes);
            RectangleAt(x0, y0, x0 + w, y0 + h);
            rebuilt += !RecordedMessages().empty();
            const tincheck::Report after = CheckTinRecords();
            ASSERT_TRUE(after.Ok()) << "TIN " << k << " rectangle " << j << "\n" << after.Text();
            EXPECT_EQ(after.holes, Both(before.holes, after.triangles)) << "TIN " << k << " rectangle " << j;
            EXPECT_NEAR(HolesOnlyArea(), tincheck::PlanArea(after.holes), 1e-6);
        }
    }
    EXPECT_GT(rebuilt, 0);
}

TEST_F(TinEditSequenceTest, RidgeValleyCorrectionLeavesHolesAsTheyWere) {
    // One triangle of each quad the correction would flip made a hole (or the star of a
    // point, or nothing), flip marks of an earlier run: the correction keeps the hole set.
    std::mt19937_64 rng(57004);
    const int32_t tins = RandomCaseCount(6);
    int32_t flipsBeside = 0;
    for (int32_t k = 0; k < tins; ++k) {
        InitDataModel();
        BuildRandomTin(rng, 200 + static_cast<int32_t>(rng() % 150));
        const std::vector<TinEdge> start = RecordsCopy();
        const std::set<Triangle> plain = CheckTinRecords().triangles;
        CorrectRidgesValleys(0, 1, 2);
        const std::set<Triangle> gone = Minus(plain, CheckTinRecords().triangles);
        PutBack(start);
        for (const Triangle& t : gone)
            if (rng() % 2) {
                MakeHole(t);
                ++flipsBeside;
            }
        if (k % 3 == 1)
            for (const Triangle& t : StarOf(InteriorPoint(rng))) MakeHole(t);
        if (k % 2) MarkSomeFlips(rng, 7);
        const tincheck::Report before = CheckTinRecords();
        ASSERT_TRUE(before.Ok()) << before.Text();
        CorrectRidgesValleys(0, 1, 2);
        const tincheck::Report after = CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << "TIN " << k << "\n" << after.Text();
        EXPECT_EQ(after.holes, before.holes) << "TIN " << k;
        EXPECT_NEAR(HolesOnlyArea(), tincheck::PlanArea(after.holes), 1e-6);
    }
    EXPECT_GT(flipsBeside, 0);
}

namespace {

void PolygonClick(int32_t p) {
    ProjectAllData(0);
    const auto [x, y] = Client(g_points[p].x, g_points[p].y);
    PickTinPolygonAtCursor(0, x, y);
}

// The triangles of the surface kinds switched on, by their corners' names.
std::set<Triangle> OfKinds(const std::set<Triangle>& triangles, const HoleTypeValues& v) {
    std::set<Triangle> out;
    for (const Triangle& t : triangles) {
        auto cls = [](int32_t p) { return SurfaceClassOfName(g_points[p].name); };
        int32_t on = 0;
        switch (TriangleSurfaceOf(cls(t[0]), cls(t[1]), cls(t[2]))) {
            case kTriangleCurrent: on = v.current; break;
            case kTrianglePlan: on = v.plan; break;
            case kTriangleSlope: on = v.slope; break;
            case kTriangleWater: on = v.water; break;
            default: on = v.building; break;
        }
        if (on) out.insert(t);
    }
    return out;
}

std::set<Triangle> Union(const std::set<Triangle>& a, const std::set<Triangle>& b) {
    std::set<Triangle> out = a;
    out.insert(b.begin(), b.end());
    return out;
}

bool Told(const char* text) {
    for (const RecordedMessage& m : RecordedMessages())
        if (m.text == text) return true;
    return false;
}

bool PointNearCentre(int32_t p) {
    return FromCentre(p) < 75.0 * g_frame.unit && g_points[p].invalid == 0;
}

// Whether a patch can be grown: some ground triangle with its corners near the centre.
bool CanPatch() {
    for (const Triangle& t : Triangles(false, true))
        if (PointNearCentre(t[0]) && PointNearCentre(t[1]) && PointNearCentre(t[2])) return true;
    return false;
}

// Whether a corner of the triangle lies within 1 mm of a side of the ring, not at its ends.
bool NearARingSide(const Triangle& t, const std::vector<int32_t>& ring) {
    for (size_t i = 0; i < ring.size(); ++i) {
        const RandomPoint &a = g_points[ring[i]], &b = g_points[ring[(i + 1) % ring.size()]];
        for (int32_t p : t) {
            const RandomPoint& c = g_points[p];
            const double dx = b.x - a.x, dy = b.y - a.y, s = ((c.x - a.x) * dx + (c.y - a.y) * dy) / (dx * dx + dy * dy);
            if (s > 0 && s < 1 && std::hypot(a.x + s * dx - c.x, a.y + s * dy - c.y) < 0.001 &&
                std::hypot(c.x - a.x, c.y - a.y) > 0.001 && std::hypot(c.x - b.x, c.y - b.y) > 0.001)
                return true;
        }
    }
    return false;
}

// The points of a real survey under data/, read once by the program's reader.
const std::vector<std::array<double, 3>>& SurveyPoints(const std::string& name) {
    static std::map<std::string, std::vector<std::array<double, 3>>> read;
    std::vector<std::array<double, 3>>& points = read[name];
    if (!points.empty()) return points;
    InitDataModel();
    tintest::LoadRndPoints(tintest::JacksboroFile(name));
    for (int32_t p = 1; p <= g_pointCount; ++p) points.push_back({g_points[p].x, g_points[p].y, g_points[p].z});
    InitDataModel();
    EXPECT_GT(points.size(), 1000u) << name;
    return points;
}

// A window of a real survey: the `count` points nearest a random point of it (away from the
// survey's edges) inside their convex hull as the outline; with `near`, a tenth of them
// measured again 1 to 9 mm away. The frame is centred on the window, its unit a whole metre
// count so the plane base below keeps its heights on the millimetre.
struct SurveyWindow {
    std::vector<std::array<double, 3>> points;
    Frame frame;
};

SurveyWindow ChooseSurveyWindow(std::mt19937_64& rng, const std::string& name, size_t count) {
    const std::vector<std::array<double, 3>>& all = SurveyPoints(name);
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (const auto& p : all) {
        lowX = std::min(lowX, p[0]);
        highX = std::max(highX, p[0]);
        lowY = std::min(lowY, p[1]);
        highY = std::max(highY, p[1]);
    }
    SurveyWindow w;
    for (;;) {
        const std::array<double, 3>& c = all[rng() % all.size()];
        const double mx = 0.2 * (highX - lowX), my = 0.2 * (highY - lowY);
        if (c[0] < lowX + mx || c[0] > highX - mx || c[1] < lowY + my || c[1] > highY - my) continue;
        std::vector<std::pair<double, size_t>> by;
        for (size_t k = 0; k < all.size(); ++k) by.push_back({std::hypot(all[k][0] - c[0], all[k][1] - c[1]), k});
        std::nth_element(by.begin(), by.begin() + count, by.end());
        const double radius = by[count].first;
        for (size_t k = 0; k < count; ++k) w.points.push_back(all[by[k].second]);
        w.frame = Frame{std::round(c[0]), std::round(c[1]), std::ceil(radius / 95.0)};
        return w;
    }
}

void BuildSurveyWindowTin(std::mt19937_64& rng, const SurveyWindow& w, bool near) {
    InitDataModel();
    g_frame = w.frame;
    std::vector<int32_t> order;
    for (const auto& p : w.points) order.push_back(AddFilePoint(p[0], p[1], p[2]));
    SetOutline(ConvexHullOf(order));
    if (near) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const int32_t inner = g_pointCount;
        for (int32_t k = 0; k < inner / 10; ++k) {
            const RandomPoint q = g_points[1 + static_cast<int32_t>(rng() % inner)];
            const double d = 0.001 * (1 + rng() % 9), a = 2 * M_PI * u(rng);
            AddFilePoint(q.x + d * std::cos(a), q.y + d * std::sin(a), q.z + (rng() % 2 ? 0.0 : 0.2));
        }
    }
    BuildTinInOutline();
    ShowFrame();
}

// The volumes of a triangle's prism above and below a level, by the closed form: its heights
// over the level vary linearly, and the part on the side of a lone corner is the triangle cut
// off at the zero points of its two sides, a share h0^2 / ((h1 - h0)(h2 - h0)) of the plan
// area with mean height h0 / 3.
struct PrismParts {
    double above = 0, below = 0;
};

PrismParts SplitPrism(double area, std::array<double, 3> h) {
    std::sort(h.begin(), h.end());
    const double total = area * (h[0] + h[1] + h[2]) / 3;
    if (h[0] >= 0) return {total, 0};
    if (h[2] <= 0) return {0, total};
    if (h[1] >= 0) {
        const double below = area * h[0] * h[0] * h[0] / (3 * (h[1] - h[0]) * (h[2] - h[0]));
        return {total - below, below};
    }
    const double above = area * h[2] * h[2] * h[2] / (3 * (h[2] - h[0]) * (h[2] - h[1]));
    return {above, total - above};
}

// A tilted plane, the base surface of the TIN against TIN check.
struct Plane {
    double x0 = 0, y0 = 0, z0 = 0, slopeX = 0, slopeY = 0;
    double At(double x, double y) const { return z0 + slopeX * (x - x0) + slopeY * (y - y0); }
};

// Writes a 7 x 7 grid TIN of the plane over the frame (150 units each way) as <path>.RND and
// .TRI, from a fresh data model. Nodes on whole metres and heights on whole millimetres, so
// the files hold the plane exactly.
void WritePlaneBase(const Plane& plane, const std::filesystem::path& path) {
    InitDataModel();
    std::vector<int32_t> ring;
    std::vector<std::vector<int32_t>> node(7, std::vector<int32_t>(7));
    for (int32_t i = 0; i < 7; ++i)
        for (int32_t j = 0; j < 7; ++j) {
            const double x = g_frame.x + (i - 3) * 50.0 * g_frame.unit, y = g_frame.y + (j - 3) * 50.0 * g_frame.unit;
            node[i][j] = AddPoint(x, y, std::round(plane.At(x, y) * 1e3) / 1e3);
        }
    for (int32_t k = 0; k < 6; ++k) ring.push_back(node[k][0]);
    for (int32_t k = 0; k < 6; ++k) ring.push_back(node[6][k]);
    for (int32_t k = 6; k > 0; --k) ring.push_back(node[k][6]);
    for (int32_t k = 6; k > 0; --k) ring.push_back(node[0][k]);
    SetOutline(ring);
    BuildTinInOutline();
    ASSERT_TRUE(WriteRndFile(path.string(), nullptr));
    ASSERT_EQ(WriteTriFile(path), 0);
    InitDataModel();
}

// The datum volume (all triangles and holes only, at a level through corners, a hair beside
// one or between) and the TIN against the plane base (hole triangles left out) against the
// prisms of the checker's triangles.
void CheckVolumes(std::mt19937_64& rng, const tincheck::Report& now, const Plane& plane,
                  const std::filesystem::path& base, const std::string& where) {
    if (now.triangles.empty()) return;
    static const double kHair[] = {0.0, 0.0, 1e-15, -1e-12, 1e-9, -1e-6, 1e-3};
    const Triangle& some = *std::next(now.triangles.begin(), static_cast<long>(rng() % now.triangles.size()));
    const double level = g_points[some[rng() % 3]].z + kHair[rng() % 7];
    struct Sum {
        PrismParts parts;
        double slack = 0;  // a triangle too thin to measure (under a micrometre across) may be passed over
    };
    auto sum = [&](const std::set<Triangle>& ts, const std::function<double(const RandomPoint&)>& height) {
        Sum s;
        for (const Triangle& t : ts) {
            const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
            const double area = tincheck::PlanArea(t);
            const PrismParts part = SplitPrism(area, {height(a), height(b), height(c)});
            s.parts.above += part.above;
            s.parts.below += part.below;
            const double longest = std::max({std::hypot(a.x - b.x, a.y - b.y), std::hypot(b.x - c.x, b.y - c.y),
                                             std::hypot(c.x - a.x, c.y - a.y)});
            const double bound = 1e-9 * (std::fabs(part.above) + std::fabs(part.below) + area);
            s.slack += area < 1e-6 * longest ? std::fabs(part.above) + std::fabs(part.below) + bound : bound;
        }
        return s;
    };
    auto overLevel = [level](const RandomPoint& p) { return p.z - level; };
    for (const int32_t holesOnly : {0, 1}) {
        const Sum own = sum(holesOnly ? now.holes : now.triangles, overLevel);
        double ca = 0, ba = 0;
        ASSERT_EQ(CalcDatumVolume(holesOnly, 3, 0, "", level, &ca, &ba), 0) << where;
        EXPECT_NEAR(ca, own.parts.above, own.slack + 1e-9) << where << ", datum volume at " << level << " holes only " << holesOnly;
        EXPECT_NEAR(ba, own.parts.below, own.slack + 1e-9) << where << ", datum volume at " << level << " holes only " << holesOnly;
    }
    const Sum own = sum(Minus(now.triangles, now.holes), [&plane](const RandomPoint& p) { return p.z - plane.At(p.x, p.y); });
    if (own.parts.above == 0 && own.parts.below == 0 && Minus(now.triangles, now.holes).empty()) return;
    TinVolumeRequest q;
    q.baseHoleOption = 0;
    q.currentHoleOption = 1;
    CalcTinToTinVolume(base, &q);
    EXPECT_NEAR(q.plusVolume, own.parts.above, own.slack + 1e-9) << where << ", TIN against TIN";
    EXPECT_NEAR(q.minusVolume, own.parts.below, own.slack + 1e-9) << where << ", TIN against TIN";
}

}  // namespace

TEST_F(TinEditSequenceTest, RandomEditSequencesKeepTheTinWholeAndTheHolesTheEditsDefine) {
    // Every kind of step comes kRounds times in each generated sequence, in random order; a
    // patch step on a TIN with no ground left near the centre becomes a whole-TIN hole step.
    // The generated surveys come first, then windows of the real surveys (scattered points,
    // then grid nodes, whose quads lie on circles).
    std::mt19937_64 rng(57005);
    // The volume checks draw their levels and bases from a stream of their own.
    std::mt19937_64 volumeRng(57006);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t generated = RandomCaseCount(4), windows = RandomCaseCount(2);
    const int32_t sequences = generated + windows;
    constexpr int32_t kKinds = 23, kRounds = 6;
    const std::string base = "tin_edit_sequence_" + std::to_string(getpid());
    const std::filesystem::path holeFile = std::filesystem::temp_directory_path() / (base + ".HOL");
    const std::filesystem::path document = std::filesystem::temp_directory_path() / (base + ".RND");
    const std::filesystem::path planeBase = std::filesystem::temp_directory_path() / (base + "_plane.RND");
    int32_t stepsRun = 0, partialRefused = 0;
    std::map<std::string, int32_t> ran;
    std::map<int32_t, int32_t> perKind;
    for (int32_t q = 0; q < sequences; ++q) {
        SurveyWindow window;
        if (q >= generated) {
            const bool grid = (q - generated) % 2 == 1;
            window = ChooseSurveyWindow(rng, grid ? "jacksboro_grid.RND" : "jacksboro_scatter20k.RND",
                                        120 + rng() % 80);
        }
        g_frame = window.frame;
        Plane plane{g_frame.x, g_frame.y, 0, 0.001 * (1 + volumeRng() % 20), -0.001 * (1 + volumeRng() % 20)};
        plane.z0 = q >= generated ? std::round(window.points[0][2]) : 50.5;
        WritePlaneBase(plane, planeBase);
        if (q < generated) {
            InitDataModel();
            BuildRandomTin(rng, 120 + static_cast<int32_t>(rng() % 200), q % 4 != 3);
        } else {
            BuildSurveyWindowTin(rng, window, q % 2 == 0);
        }
        if (q % 2 == 0)
            for (const Triangle& t : StarOf(InteriorPoint(rng))) MakeHole(t);
        if (q % 3 != 1) CorrectRidgesValleys(0, 1, 2);
        std::vector<int32_t> deck;
        // The real windows take every kind half as often, to keep the run short.
        const int32_t rounds = q < generated ? kRounds : kRounds / 2;
        for (int32_t k = 0; k < kKinds * rounds; ++k) deck.push_back(k % kKinds);
        std::shuffle(deck.begin(), deck.end(), rng);
        for (int32_t step = 0; step < static_cast<int32_t>(deck.size()); ++step) {
            const tincheck::Report before = CheckTinRecords();
            ASSERT_TRUE(before.Ok()) << before.Text();
            const double areaBefore = tincheck::PlanArea(before.triangles);
            const std::vector<TinEdge> records = RecordsCopy();
            ClearRecordedMessages();
            ClearPicks();
            std::string what;
            // The expected hole set from the triangles after the step; unset: holes unchanged.
            std::function<std::set<Triangle>(const tincheck::Report&)> expected;
            // The plan area the step adds (negative: cuts).
            double areaChange = 0;
            // Set by a step that renumbers the points: the triangles compare by coordinates.
            bool renumbered = false;
            std::set<std::array<double, 6>> placesBefore, holePlacesBefore;
            bool unchangedRecords = false;
            int32_t op = deck[step];
            const bool patchOp = op == 1 || op == 2 || op == 9 || op == 12 || op == 16 || op == 17 || op == 21;
            if (patchOp && !CanPatch()) op = 3 + static_cast<int32_t>(rng() % 2);
            switch (op) {
                case 0: {
                    HoleTypeValues v;
                    v.current = rng() % 2;
                    v.plan = rng() % 2;
                    v.slope = rng() % 2;
                    v.water = rng() % 2;
                    v.building = rng() % 2;
                    const bool reg = rng() % 3 != 0;
                    what = reg ? "中抜登録 by kind" : "中抜登録 解除 by kind";
                    ApplyHoleTypes(v, reg);
                    const std::set<Triangle> sel = OfKinds(before.triangles, v);
                    expected = [=](const tincheck::Report&) {
                        return reg ? Union(before.holes, sel) : Minus(before.holes, sel);
                    };
                    break;
                }
                case 1:
                case 2: {
                    const int32_t kind = op == 1 ? kHoleAreaVolume : kHoleCutTin;
                    what = op == 1 ? "中抜登録 面積体積" : "中抜登録 三角網削除";
                    std::set<Triangle> patch;
                    const std::vector<int32_t> ring =
                        RandomPatchRing(rng, 1 + rng() % 30, PointNearCentre, &patch);
                    ApplyHolePolygon(kind, SetPickPolygon(ring));
                    ClearPicks();
                    if (kind == kHoleCutTin) areaChange = -tincheck::PlanArea(patch);
                    expected = [=](const tincheck::Report& after) {
                        if (kind == kHoleCutTin) {
                            EXPECT_EQ(after.triangles, Minus(before.triangles, patch)) << "cut";
                            return Minus(before.holes, patch);
                        }
                        return Union(before.holes, patch);
                    };
                    break;
                }
                case 3:
                    what = "中抜解除";
                    QueueMessageAnswer(msg::kIdOk);
                    ReleaseAllHoles();
                    expected = [](const tincheck::Report&) { return std::set<Triangle>{}; };
                    break;
                case 4:
                    what = "中抜反転";
                    QueueMessageAnswer(msg::kIdOk);
                    InvertHoles();
                    expected = [=](const tincheck::Report&) { return Minus(before.triangles, before.holes); };
                    break;
                case 5: {
                    // Lines of hole triangles and lines beside them as often as any other.
                    what = "三角網編集";
                    std::vector<std::pair<int32_t, int32_t>> lines;
                    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                        const TinEdge& r = g_tinEdges[i];
                        const bool nearHole = before.holes.count(SortedTriangle(r.a, r.b, r.apexSearch)) ||
                                              (r.apexBack != kNoApex &&
                                               before.holes.count(SortedTriangle(r.a, r.b, r.apexBack)));
                        if (nearHole || rng() % 4 == 0) lines.push_back({r.a, r.b});
                    }
                    for (int32_t n = 0; n < 5 && !lines.empty(); ++n) {
                        const auto [a, b] = lines[rng() % lines.size()];
                        SwapAt(a, b);
                        ASSERT_TRUE(CheckTinRecords().Ok()) << "swap " << a << "-" << b << "\n"
                                                            << CheckTinRecords().Text();
                    }
                    break;
                }
                case 6:
                    what = "尾根・谷 補正";
                    CorrectRidgesValleys(0, 1, 2);
                    break;
                case 7:
                case 8: {
                    const bool yes = rng() % 3 != 0;
                    what = std::string("三角網部分計算 rectangle ") + (yes ? "はい" : "いいえ");
                    const double w = (10.0 + 60.0 * u(rng)) * g_frame.unit, h = (10.0 + 60.0 * u(rng)) * g_frame.unit;
                    const double x0 = g_frame.x + (100.0 * u(rng) - 60.0) * g_frame.unit;
                    const double y0 = g_frame.y + (100.0 * u(rng) - 60.0) * g_frame.unit;
                    g_toolMode = MODE_OUTLINE_EDIT;
                    g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
                    QueueMessageAnswer(yes ? msg::kIdYes : msg::kIdNo);
                    RectangleAt(x0, y0, x0 + w, y0 + h);
                    unchangedRecords = !yes;
                    expected = [=](const tincheck::Report& after) { return Both(before.holes, after.triangles); };
                    break;
                }
                case 9: {
                    const bool yes = rng() % 3 != 0;
                    what = std::string("三角網部分計算 polygon ") + (yes ? "はい" : "いいえ");
                    // Corners a click can tell from their neighbours: of points millimetres
                    // apart the view picks one, as it would for the user.
                    auto clickable = [](int32_t p) {
                        if (!PointNearCentre(p)) return false;
                        for (int32_t o = 1; o <= g_pointCount; ++o)
                            if (o != p && std::hypot(g_points[o].x - g_points[p].x, g_points[o].y - g_points[p].y) < g_frame.unit)
                                return false;
                        return true;
                    };
                    bool any = false;
                    for (const Triangle& t : Triangles(false, true))
                        any = any || (clickable(t[0]) && clickable(t[1]) && clickable(t[2]));
                    if (!any) {
                        what = "三角網部分計算 polygon, no corners to click";
                        unchangedRecords = true;
                        break;
                    }
                    const std::vector<int32_t> ring = RandomPatchRing(rng, 2 + rng() % 40, clickable);
                    g_toolMode = MODE_OUTLINE_EDIT;
                    g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
                    for (int32_t p : ring) PolygonClick(p);
                    QueueMessageAnswer(yes ? msg::kIdOk : msg::kIdCancel);
                    PolygonClick(ring[0]);
                    g_toolMode = MODE_NONE;
                    g_outlineEditState = 0;
                    unchangedRecords = !yes;
                    expected = [=](const tincheck::Report& after) { return Both(before.holes, after.triangles); };
                    break;
                }
                case 10:
                    what = "平坦点削除";
                    DeleteFlatPoints(1.0 + 10.0 * u(rng));
                    FlatPointCommitMarks();
                    unchangedRecords = true;
                    break;
                case 11: {
                    what = "中抜保存 then 中抜読込";
                    const int32_t saved = SaveHoleFile(holeFile);
                    if (saved != 0) {
                        EXPECT_TRUE(before.holes.empty()) << "saved " << saved;
                        break;
                    }
                    const int32_t kind = rng() % 2 ? kHoleAreaVolume : kHoleContour;
                    ASSERT_EQ(LoadHoleFile(holeFile, [kind] { return kind; }), 1);
                    ClearPicks();
                    // The hole regions' boundaries give the holes back (regions with ground
                    // islands inside come back whole).
                    expected = [=](const tincheck::Report& after) {
                        EXPECT_TRUE(std::includes(after.holes.begin(), after.holes.end(), before.holes.begin(),
                                                  before.holes.end()));
                        return after.holes;
                    };
                    break;
                }
                case 13: {
                    // Points beside the holes and elsewhere made invalid, then 未使用点三角網削除.
                    what = "無効点 then 未使用点三角網削除";
                    std::set<int32_t> invalid;
                    for (const Triangle& t : before.holes)
                        if (rng() % 8 == 0) invalid.insert(t[rng() % 3]);
                    invalid.insert(InteriorPoint(rng));
                    for (int32_t p : invalid) WritePoints()[p].invalid = 1;
                    // Points made invalid earlier (平坦点削除) go with them; the outline's
                    // vertices stay corners whatever their marks.
                    std::set<int32_t> outline;
                    for (int32_t k = 1; k <= g_outline.Count(); ++k) outline.insert(g_outline[k]);
                    auto isInvalid = [&outline](int32_t p) {
                        return g_points[p].invalid == 1 && !outline.count(p);
                    };
                    std::set<Triangle> gone;
                    for (const Triangle& t : before.triangles)
                        if (isInvalid(t[0]) || isInvalid(t[1]) || isInvalid(t[2])) gone.insert(t);
                    DeleteUnusedPointTriangles();
                    areaChange = -tincheck::PlanArea(gone);
                    expected = [=](const tincheck::Report& after) {
                        EXPECT_EQ(after.triangles, Minus(before.triangles, gone)) << what;
                        return Minus(before.holes, gone);
                    };
                    break;
                }
                case 14: {
                    what = rng() % 4 == 0 || g_tinEdgeCount == 0 ? "分水界 clear" : "分水界 search";
                    if (what == "分水界 clear")
                        ToggleEdgeMark(-1, -1);
                    else
                        ToggleEdgeMark(1 + static_cast<int32_t>(rng() % g_tinEdgeCount), 0);
                    expected = [=](const tincheck::Report& after) {
                        EXPECT_EQ(after.triangles, before.triangles) << what;
                        return before.holes;
                    };
                    break;
                }
                case 15: {
                    // Commits of moves, turns and tilts, 戻す on the last, then 全取消: the
                    // coordinates come back exactly. A tilt that would turn a steep sliver
                    // over in plan is refused with a message and moves nothing.
                    what = "移動・回転 戻す 全取消";
                    std::vector<std::array<double, 3>> xyz;
                    for (int32_t p = 1; p <= g_pointCount; ++p) xyz.push_back({g_points[p].x, g_points[p].y, g_points[p].z});
                    {
                        CMoveRotateDlg dlg;
                        const int32_t commits = 1 + static_cast<int32_t>(rng() % 3);
                        std::vector<std::array<double, 3>> beforeLast = xyz;
                        for (int32_t c = 0; c < commits; ++c) {
                            std::vector<std::array<double, 3>> now;
                            for (int32_t p = 1; p <= g_pointCount; ++p)
                                now.push_back({g_points[p].x, g_points[p].y, g_points[p].z});
                            dlg.SetBasePoint(InteriorPoint(rng));
                            dlg.SetPending(20 * u(rng) - 10, 20 * u(rng) - 10, u(rng), 360 * u(rng) - 180,
                                           10 * u(rng) - 5, 360 * u(rng));
                            ClearRecordedMessages();
                            dlg.OnCommit();
                            if (RecordedMessages().empty()) {
                                beforeLast = now;
                                continue;
                            }
                            EXPECT_NE(RecordedMessages()[0].text.find("三角網の三角形が裏返るかつぶれる"), std::string::npos);
                            for (int32_t p = 1; p <= g_pointCount; ++p) {
                                const std::array<double, 3> at{g_points[p].x, g_points[p].y, g_points[p].z};
                                ASSERT_EQ(at, now[p - 1]) << what << ": refused, point " << p;
                            }
                        }
                        ClearRecordedMessages();
                        dlg.OnUndo();
                        for (int32_t p = 1; p <= g_pointCount; ++p) {
                            const std::array<double, 3> now{g_points[p].x, g_points[p].y, g_points[p].z};
                            ASSERT_EQ(now, beforeLast[p - 1]) << what << ": 戻す, point " << p;
                        }
                        dlg.OnCancelAll();
                    }
                    for (int32_t p = 1; p <= g_pointCount; ++p) {
                        const std::array<double, 3> now{g_points[p].x, g_points[p].y, g_points[p].z};
                        ASSERT_EQ(now, xyz[p - 1]) << what << ": 全取消, point " << p;
                    }
                    unchangedRecords = true;
                    break;
                }
                case 16: {
                    // 中抜登録 三角網削除 by a polygon across TIN lines: points near the centre
                    // in turn around their middle.
                    what = "中抜登録 三角網削除 across lines";
                    std::vector<int32_t> ring;
                    for (int32_t n = 3 + static_cast<int32_t>(rng() % 4), tries = 0;
                         static_cast<int32_t>(ring.size()) < n && tries < 100; ++tries) {
                        const int32_t p = InteriorPoint(rng);
                        if (std::find(ring.begin(), ring.end(), p) == ring.end() && g_points[p].invalid == 0)
                            ring.push_back(p);
                    }
                    double mx = 0, my = 0;
                    for (int32_t p : ring) {
                        mx += g_points[p].x / ring.size();
                        my += g_points[p].y / ring.size();
                    }
                    std::sort(ring.begin(), ring.end(), [&](int32_t a, int32_t b) {
                        return std::atan2(g_points[a].y - my, g_points[a].x - mx) <
                               std::atan2(g_points[b].y - my, g_points[b].x - mx);
                    });
                    std::vector<double> xs, ys;
                    for (int32_t p : ring) {
                        xs.push_back(g_points[p].x);
                        ys.push_back(g_points[p].y);
                    }
                    std::set<Triangle> gone;
                    for (const Triangle& t : before.triangles) {
                        const double cx = (g_points[t[0]].x + g_points[t[1]].x + g_points[t[2]].x) / 3.0;
                        const double cy = (g_points[t[0]].y + g_points[t[1]].y + g_points[t[2]].y) / 3.0;
                        if (InsideOrNearRing(xs, ys, cx, cy)) gone.insert(t);
                    }
                    ApplyHolePolygon(kHoleCutTin, SetPickPolygon(ring));
                    ClearPicks();
                    areaChange = -tincheck::PlanArea(gone);
                    expected = [=](const tincheck::Report& after) {
                        EXPECT_EQ(after.triangles, Minus(before.triangles, gone)) << what;
                        return Minus(before.holes, gone);
                    };
                    break;
                }
                case 17: {
                    // 三角網計算 answered いいえ with a patch as the outline: the TIN outside it
                    // stays, the patch is rebuilt, and the hole triangles still there stay
                    // holes. (A point within the duplicate tolerance of a side joins the
                    // outline, so the triangle it makes with that side is rebuilt too.)
                    what = "三角網計算 いいえ (keep existing)";
                    std::set<Triangle> patch;
                    const std::vector<int32_t> ring = RandomPatchRing(rng, 2 + rng() % 30, PointNearCentre, &patch);
                    std::vector<int32_t> outline;
                    for (int32_t i = 1; i <= g_outline.Count(); ++i) outline.push_back(g_outline[i]);
                    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].flags &= static_cast<uint8_t>(~kPointFlagOutline);
                    SetOutline(ring);
                    BuildTinKeepingExisting(0);
                    // The patch runs along TIN lines: the join is never refused.
                    EXPECT_FALSE(Told("既存三角網を残すと三角網が整合しないため、三角網は元のままです。"))
                        << "sequence " << q << " step " << step << " " << what;
                    for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].flags &= static_cast<uint8_t>(~kPointFlagOutline);
                    SetOutline(outline);
                    expected = [=](const tincheck::Report& after) {
                        std::set<Triangle> outside;
                        for (const Triangle& t : Minus(before.triangles, patch))
                            if (!NearARingSide(t, ring)) outside.insert(t);
                        EXPECT_TRUE(std::includes(after.triangles.begin(), after.triangles.end(), outside.begin(),
                                                  outside.end()))
                            << what;
                        return Both(before.holes, after.triangles);
                    };
                    break;
                }
                case 18: {
                    // The document saved (points, TIN, outline) and opened again.
                    what = "save and reopen";
                    std::vector<std::array<double, 3>> xyz;
                    std::vector<int16_t> validity;
                    for (int32_t p = 1; p <= g_pointCount; ++p) {
                        xyz.push_back({g_points[p].x, g_points[p].y, g_points[p].z});
                        validity.push_back(g_points[p].invalid);
                    }
                    const int32_t inverted = g_holesInverted;
                    ASSERT_TRUE(WriteRndFile(document.string(), nullptr));
                    // A sequence may have cut its whole TIN away: then there is no .TRI to keep.
                    ASSERT_EQ(WriteTriFile(document), g_tinEdgeCount > 0 ? 0 : -1) << "sequence " << q << " step " << step;
                    WriteBndFile(document);
                    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(document).replace_extension(".BND")));
                    const double cx = g_viewCenterX, cy = g_viewCenterY, scale = g_viewScale;
                    g_currentDataPath = document.string();
                    ASSERT_EQ(ReadRndDocument(), -1);
                    g_viewCenterX = cx;
                    g_viewCenterY = cy;
                    g_viewScale = scale;
                    ASSERT_EQ(g_pointCount, static_cast<int32_t>(xyz.size()));
                    for (int32_t p = 1; p <= g_pointCount; ++p) {
                        const std::array<double, 3> now{g_points[p].x, g_points[p].y, g_points[p].z};
                        ASSERT_EQ(now, xyz[p - 1]) << what << " point " << p;
                        ASSERT_EQ(g_points[p].invalid != 0, validity[p - 1] != 0) << what << " point " << p;
                    }
                    ASSERT_EQ(g_tinEdgeCount, static_cast<int32_t>(records.size()));
                    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                        const TinEdge &r = g_tinEdges[i], &o = records[i - 1];
                        ASSERT_TRUE(r.a == o.a && r.b == o.b && r.apexBack == o.apexBack && r.apexSearch == o.apexSearch)
                            << what << " record " << i;
                    }
                    EXPECT_EQ(g_holesInverted, inverted);
                    g_projectionValid = 0;
                    ProjectAllData(0);
                    break;
                }
                case 19: {
                    what = "未使用点削除";
                    for (const Triangle& t : before.triangles) {
                        const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
                        (before.holes.count(t) ? holePlacesBefore : placesBefore).insert({a.x, a.y, b.x, b.y, c.x, c.y});
                    }
                    QueueMessageAnswer(msg::kIdNo);
                    DeleteUnusedPoints();
                    renumbered = true;
                    break;
                }
                case 20: {
                    // A point added, at times millimetres from a TIN vertex: the TIN stays as
                    // it is until a later recalculation takes the point in.
                    what = "点追加";
                    const RandomPoint& q = g_points[InteriorPoint(rng)];
                    const double d = rng() % 2 ? 0.001 * (1 + rng() % 9) : (1.0 + 3.0 * u(rng)) * g_frame.unit, a = 2 * M_PI * u(rng);
                    AddFilePoint(q.x + d * std::cos(a), q.y + d * std::sin(a), q.z + u(rng));
                    unchangedRecords = true;
                    break;
                }
                case 21: {
                    // A patch cut out by 中抜登録 三角網削除, then a rectangle around it
                    // answered はい: the opening stays open.
                    what = "三角網削除 then 三角網部分計算 around the opening";
                    std::set<Triangle> patch;
                    const std::vector<int32_t> ring = RandomPatchRing(rng, 1 + rng() % 12, PointNearCentre, &patch);
                    ApplyHolePolygon(kHoleCutTin, SetPickPolygon(ring));
                    ClearPicks();
                    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
                    for (int32_t p : ring) {
                        x0 = std::min(x0, g_points[p].x);
                        y0 = std::min(y0, g_points[p].y);
                        x1 = std::max(x1, g_points[p].x);
                        y1 = std::max(y1, g_points[p].y);
                    }
                    const double margin = (2.0 + 10.0 * u(rng)) * g_frame.unit;
                    g_toolMode = MODE_OUTLINE_EDIT;
                    g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
                    QueueMessageAnswer(msg::kIdYes);
                    RectangleAt(x0 - margin, y0 - margin, x1 + margin, y1 + margin);
                    areaChange = -tincheck::PlanArea(patch);
                    expected = [=](const tincheck::Report& after) {
                        EXPECT_TRUE(Both(after.triangles, patch).empty()) << what;
                        return Both(before.holes, after.triangles);
                    };
                    break;
                }
                case 22: {
                    // 中抜登録 / 中抜解除 by a rectangle: the triangles with all three corners
                    // selected change, a line whose triangle reaches out of the selection stays.
                    const bool reg = rng() % 2 != 0, yes = rng() % 4 != 0;
                    what = std::string(reg ? "中抜登録" : "中抜解除") + " rectangle " + (yes ? "はい" : "いいえ");
                    const double w = (5.0 + 60.0 * u(rng)) * g_frame.unit, h = (5.0 + 60.0 * u(rng)) * g_frame.unit;
                    const double x0 = g_frame.x + (100.0 * u(rng) - 60.0) * g_frame.unit;
                    const double y0 = g_frame.y + (100.0 * u(rng) - 60.0) * g_frame.unit;
                    g_toolMode = MODE_OUTLINE_EDIT;
                    g_outlineEditState = reg ? OUTLINE_EDIT_HOLE_REGISTER : OUTLINE_EDIT_HOLE_DELETE;
                    // The selection as the view makes it, read before the command clears its marks.
                    ProjectAllData(0);
                    const auto [cx0, cy0] = Client(x0, y0);
                    const auto [cx1, cy1] = Client(x0 + w, y0 + h);
                    MarkPointsInClientRect(cx0, cy0, cx1, cy1);
                    std::set<int32_t> selected;
                    for (int32_t p = 1; p <= g_pointCount; ++p)
                        if (g_points[p].flags & kPointFlagRectSelected) selected.insert(p);
                    std::set<Triangle> inside;
                    for (const Triangle& t : before.triangles)
                        if (selected.count(t[0]) && selected.count(t[1]) && selected.count(t[2])) inside.insert(t);
                    QueueMessageAnswer(yes ? msg::kIdYes : msg::kIdNo);
                    RectangleAt(x0, y0, x0 + w, y0 + h);
                    unchangedRecords = !yes || inside.empty();
                    if (!yes) break;
                    expected = [=](const tincheck::Report&) {
                        return reg ? Union(before.holes, inside) : Minus(before.holes, inside);
                    };
                    break;
                }
                default: {
                    what = "中抜登録 等高線";
                    std::set<Triangle> patch;
                    const std::vector<int32_t> ring = RandomPatchRing(rng, 1 + rng() % 30, PointNearCentre, &patch);
                    ApplyHolePolygon(kHoleContour, SetPickPolygon(ring));
                    ClearPicks();
                    expected = [=](const tincheck::Report&) { return Union(before.holes, patch); };
                    break;
                }
            }
            g_toolMode = MODE_NONE;
            g_outlineEditState = 0;
            ++ran[what];
            // A rebuild given up as less than whole (a last defence; into a cut opening it is
            // the answer) is counted for the summary.
            partialRefused += Told("この範囲の三角網部分計算では三角網が整合しないため、三角網は元のままです。");
            ++perKind[op];
            ++stepsRun;
            const tincheck::Report after = CheckTinRecords();
            ASSERT_TRUE(after.Ok()) << "sequence " << q << " step " << step << " " << what << "\n" << after.Text();
            if (unchangedRecords) {
                EXPECT_TRUE(SameBytes(records)) << "sequence " << q << " step " << step << " " << what;
            }
            ASSERT_NEAR(tincheck::PlanArea(after.triangles), areaBefore + areaChange, 1e-9 * areaBefore)
                << "sequence " << q << " step " << step << " " << what;
            if (renumbered) {
                std::set<std::array<double, 6>> places, holePlaces;
                for (const Triangle& t : after.triangles) {
                    const RandomPoint &a = g_points[t[0]], &b = g_points[t[1]], &c = g_points[t[2]];
                    (after.holes.count(t) ? holePlaces : places).insert({a.x, a.y, b.x, b.y, c.x, c.y});
                }
                ASSERT_EQ(places, placesBefore) << "sequence " << q << " step " << step << " " << what;
                ASSERT_EQ(holePlaces, holePlacesBefore) << "sequence " << q << " step " << step << " " << what;
                expected = [](const tincheck::Report& now) { return now.holes; };
            }
            const std::set<Triangle> want = expected ? expected(after) : before.holes;
            ASSERT_EQ(after.holes, want) << "sequence " << q << " step " << step << " " << what;
            ASSERT_NEAR(HolesOnlyArea(), tincheck::PlanArea(after.holes), 1e-6 * (1 + tincheck::PlanArea(after.holes)))
                << "sequence " << q << " step " << step << " " << what;
            CheckVolumes(volumeRng, after, plane, planeBase, "sequence " + std::to_string(q) + " step " + std::to_string(step) + " " + what);
        }
    }
    std::filesystem::remove(holeFile);
    for (const char* ext : {".RND", ".TRI", ".BND"}) {
        std::filesystem::remove(std::filesystem::path(document).replace_extension(ext));
        std::filesystem::remove(std::filesystem::path(planeBase).replace_extension(ext));
    }
    std::string summary;
    for (const auto& [w, n] : ran) summary += " " + w + " " + std::to_string(n) + ";";
    std::printf("%d sequences, %d steps ran clean (partial recalculations given up: %d):%s\n", sequences, stepsRun,
                partialRefused, summary.c_str());
    for (int32_t k = 0; k < kKinds; ++k) EXPECT_GE(perKind[k], 20) << "step kind " << k;
}

TEST_F(TinEditSequenceTest, PartialRecalculationByRectangleAmongPointsAFractionOfAMillimetreApart) {
    // Points 0.25 to 0.3 mm beside TIN lines (the region's border runs along them) and beside
    // other points, in the TIN: rectangles answered はい rebuild their region, never refusing
    // it for a TIN left less than whole, and the TIN stays whole with its plan area.
    std::mt19937_64 rng(57007);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t tins = RandomCaseCount(2);
    int32_t refused = 0, runs = 0;
    for (int32_t k = 0; k < tins; ++k) {
        InitDataModel();
        BuildRandomTin(rng, 250, true);
        std::vector<std::pair<int32_t, int32_t>> lines;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) lines.push_back({std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)});
        for (int32_t n = 0; n < 60; ++n) {
            const auto [a, b] = lines[rng() % lines.size()];
            const RandomPoint pa = g_points[a], pb = g_points[b];
            const double t = 0.2 + 0.6 * u(rng), d = (0.00025 + 0.00005 * u(rng)) * (rng() % 2 ? 1 : -1);
            const double len = std::hypot(pb.x - pa.x, pb.y - pa.y);
            AddFilePoint(pa.x + t * (pb.x - pa.x) - d * (pb.y - pa.y) / len,
                         pa.y + t * (pb.y - pa.y) + d * (pb.x - pa.x) / len, pa.z + u(rng));
        }
        for (int32_t n = 0; n < 30; ++n) {
            const RandomPoint q = g_points[InteriorPoint(rng)];
            const double d = 0.00025 + 0.00005 * u(rng), a = 2 * M_PI * u(rng);
            AddFilePoint(q.x + d * std::cos(a), q.y + d * std::sin(a), q.z + u(rng));
        }
        g_tinEdgeCount = 0;
        BuildTinInOutline();
        ShowFrame();
        const std::vector<TinEdge> start = RecordsCopy();
        const double area = tincheck::PlanArea(CheckTinRecords().triangles);
        for (int32_t j = 0; j < 15; ++j) {
            PutBack(start);
            ClearRecordedMessages();
            const double w = 10.0 + 60.0 * u(rng), h = 10.0 + 60.0 * u(rng);
            const double x0 = 1040.0 + 100.0 * u(rng), y0 = 2040.0 + 100.0 * u(rng);
            g_toolMode = MODE_OUTLINE_EDIT;
            g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
            QueueMessageAnswer(msg::kIdYes);
            RectangleAt(x0, y0, x0 + w, y0 + h);
            g_toolMode = MODE_NONE;
            g_outlineEditState = 0;
            ++runs;
            const bool no = Told("この範囲の三角網部分計算では三角網が整合しないため、三角網は元のままです。");
            refused += no;
            EXPECT_FALSE(no) << "TIN " << k << " rectangle " << j;
            const tincheck::Report after = CheckTinRecords();
            ASSERT_TRUE(after.Ok()) << "TIN " << k << " rectangle " << j << "\n" << after.Text();
            EXPECT_NEAR(tincheck::PlanArea(after.triangles), area, 1e-9 * area) << "TIN " << k << " rectangle " << j;
        }
    }
    EXPECT_EQ(refused, 0) << "of " << runs;
}

TEST_F(TinEditSequenceTest, PartialRecalculationByRectangleKeepsTheSidesThatAreTinLines) {
    // Saved TINs (tests/data/tin_edit) where a point lies within the 1 mm side tolerance of a
    // TIN line on the rectangle's region border, beside another point that the TIN has beside
    // that line: set on the side, it bent it over the triangles there and the rebuild was
    // refused. The rebuild keeps the TIN whole and its plan area.
    struct Case {
        const char* name;
        double x0, y0, w, h;
    };
    static const Case kCases[] = {
        {"tin_edit/partial_rectangle_near_side_a.RND", 1126.662, 2049.788, 17.054, 60.005},
        {"tin_edit/partial_rectangle_near_side_b.RND", 1115.601, 2096.449, 55.857, 63.025},
    };
    for (const Case& c : kCases) {
        InitDataModel();
        g_currentDataPath = TestData(c.name).string();
        ASSERT_EQ(ReadRndDocument(), -1) << c.name;
        g_frame = Frame{};
        ShowFrame();
        const tincheck::Report before = CheckTinRecords();
        ASSERT_TRUE(before.Ok()) << c.name << "\n" << before.Text();
        ClearRecordedMessages();
        g_toolMode = MODE_OUTLINE_EDIT;
        g_outlineEditState = OUTLINE_EDIT_PARTIAL_TIN;
        QueueMessageAnswer(msg::kIdYes);
        RectangleAt(c.x0, c.y0, c.x0 + c.w, c.y0 + c.h);
        g_toolMode = MODE_NONE;
        g_outlineEditState = 0;
        EXPECT_FALSE(Told("この範囲の三角網部分計算では三角網が整合しないため、三角網は元のままです。")) << c.name;
        const tincheck::Report after = CheckTinRecords();
        ASSERT_TRUE(after.Ok()) << c.name << "\n" << after.Text();
        EXPECT_NEAR(tincheck::PlanArea(after.triangles), tincheck::PlanArea(before.triangles), 1e-9 * tincheck::PlanArea(before.triangles))
            << c.name;
    }
}

TEST_F(TinEditSequenceTest, HolePolygonsThroughClustersOfPointsMillimetresApartTakeTheirWholePatch) {
    // Clusters of three points 0.7 to 1.5 mm apart; patches of the TIN beside them registered
    // by 中抜登録 等高線 and 面積体積 along their ring: the holes are the patch, whatever
    // lines a millimetre long the ring or the patch holds.
    std::mt19937_64 rng(57008);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const int32_t tins = RandomCaseCount(1);
    int32_t patches = 0;
    for (int32_t k = 0; k < tins; ++k) {
        InitDataModel();
        BuildRandomTin(rng, 200);
        std::vector<int32_t> clusters;
        for (int32_t n = 0; n < 15; ++n) {
            const int32_t p = InteriorPoint(rng);
            clusters.push_back(p);
            const RandomPoint q = g_points[p];
            for (int32_t m = 0; m < 2; ++m) {
                const double d = 0.0007 + 0.0008 * u(rng), a = 2 * M_PI * u(rng);
                AddFilePoint(q.x + d * std::cos(a), q.y + d * std::sin(a), q.z + u(rng));
            }
        }
        g_tinEdgeCount = 0;
        BuildTinInOutline();
        ShowFrame();
        const std::vector<TinEdge> start = RecordsCopy();
        for (int32_t j = 0; j < 30; ++j) {
            PutBack(start);
            const RandomPoint c = g_points[clusters[rng() % clusters.size()]];
            std::set<Triangle> patch;
            const std::vector<int32_t> ring = RandomPatchRing(
                rng, 1 + rng() % 12,
                [&c](int32_t p) { return std::hypot(g_points[p].x - c.x, g_points[p].y - c.y) < 8.0; }, &patch);
            const int32_t kind = j % 2 ? kHoleAreaVolume : kHoleContour;
            ApplyHolePolygon(kind, SetPickPolygon(ring));
            ClearPicks();
            const tincheck::Report after = CheckTinRecords();
            ASSERT_TRUE(after.Ok()) << "TIN " << k << " patch " << j << "\n" << after.Text();
            EXPECT_EQ(after.holes, patch) << "TIN " << k << " patch " << j << " kind " << kind;
            ++patches;
        }
    }
    EXPECT_GT(patches, 0);
}
