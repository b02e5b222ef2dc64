#include "model/flat_points.h"

#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"
#include "../support/random_count.h"

#include <cmath>
#include <cstring>

#include "model/outline_edit.h"
#include "model/tin_calc_command.h"
#include "model/tin_region_builder.h"
#include "platform/message_box.h"
#include "tin_test_support.h"
#include "view/display_flags.h"

namespace {

class FlatPointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
    }
};

struct Around {
    int32_t triangles = 0;
    bool higher = false, lower = false;
    // The widest angle (as its cosine) between a steepest triangle's normal and the others,
    // the least over the equally steep ones.
    double smallestCos = 1;
};

using Triangle = std::array<int32_t, 3>;

// Every triangle of the TIN once, from both sides of every record, listed at each corner.
std::vector<std::vector<Triangle>> TrianglesAtPoints() {
    std::set<Triangle> all;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        for (const int32_t apex : {e.apexSearch, e.apexBack}) {
            if (apex == kNoApex || apex == 0) continue;
            Triangle t{std::abs(e.a), std::abs(e.b), std::abs(apex)};
            std::sort(t.begin(), t.end());
            all.insert(t);
        }
    }
    std::vector<std::vector<Triangle>> at(g_pointCount + 1);
    for (const Triangle& t : all)
        for (int32_t p : t) at[p].push_back(t);
    return at;
}

// The triangles around point k judged by the test's own sums: the upward unit normal of each,
// the steepest, and the widest angle from it.
Around LookAround(int32_t k, const std::vector<Triangle>& triangles) {
    Around r;
    std::vector<std::array<double, 3>> normals;
    for (const Triangle& t : triangles) {
        ++r.triangles;
        for (int32_t p : t) {
            if (p == k) continue;
            r.higher = r.higher || g_points[p].z >= g_points[k].z;
            r.lower = r.lower || g_points[p].z <= g_points[k].z;
        }
        const RandomPoint &pa = g_points[t[0]], &pb = g_points[t[1]], &ps = g_points[t[2]];
        const double u[3] = {pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
        const double v[3] = {ps.x - pa.x, ps.y - pa.y, ps.z - pa.z};
        std::array<double, 3> n = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                   u[0] * v[1] - u[1] * v[0]};
        const double length = std::hypot(n[0], n[1], n[2]);
        const double sign = n[2] < 0 ? -1 : 1;
        for (double& c : n) c *= sign / length;
        normals.push_back(n);
    }
    if (normals.empty()) return r;
    double lowest = 1;
    for (const auto& n : normals) lowest = std::min(lowest, n[2]);
    // Rounding apart, two triangles of a regular grid are often equally steep.
    r.smallestCos = 1;
    for (const auto& steepest : normals) {
        if (steepest[2] > lowest + 1e-12) continue;
        double c = 1;
        for (const auto& n : normals)
            c = std::min(c, n[0] * steepest[0] + n[1] * steepest[1] + n[2] * steepest[2]);
        r.smallestCos = std::min(r.smallestCos, c);
    }
    return r;
}

std::set<int32_t> Marked() {
    std::set<int32_t> m;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (g_points[i].invalid == kFlatPointMark) m.insert(i);
    return m;
}

std::vector<RandomPoint> PointBytes() { return {g_points + 1, g_points + 1 + g_pointCount}; }

bool SameBytes(const std::vector<RandomPoint>& saved) {
    return std::memcmp(saved.data(), g_points + 1, saved.size() * sizeof(RandomPoint)) == 0;
}

}  // namespace

TEST_F(FlatPointsTest, JacksboroGridMarksExactlyThePointsWithinTheAngle) {
    constexpr int32_t rows = 344, columns = 403;
    ASSERT_EQ(tintest::LoadRndPoints(tintest::JacksboroFile("jacksboro_grid.RND")), rows * columns);
    auto node = [&](int32_t r, int32_t c) { return r * columns + c + 1; };
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < columns; ++c) ring.push_back(node(0, c));
    for (int32_t r = 1; r < rows; ++r) ring.push_back(node(r, columns - 1));
    for (int32_t c = columns - 2; c >= 0; --c) ring.push_back(node(rows - 1, c));
    for (int32_t r = rows - 2; r >= 1; --r) ring.push_back(node(r, 0));
    tintest::SetOutline(ring);
    for (int32_t c = 100; c < 110; ++c) WritePoints()[node(200, c)].name[0] = '_';
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    const std::vector<RandomPoint> saved = PointBytes();

    FlatPointDeleteValues values;
    values.angle = 2;
    const int32_t at2 = FlatPointExecute(values);
    EXPECT_EQ(values.title, "平坦点削除 [ " + std::to_string(at2) + " ]点削除");
    const std::set<int32_t> marked2 = Marked();
    EXPECT_EQ(static_cast<int32_t>(marked2.size()), at2);
    EXPECT_GT(at2, 1000);
    // Each point's verdict from every triangle of the TIN that has it as a corner.
    const auto trianglesAt = TrianglesAtPoints();
    auto expectMarks = [&](double angle, const std::set<int32_t>& marked) {
        const double limit = std::cos(angle * M_PI / 180);
        int32_t judged = 0;
        for (int32_t k = 1; k <= g_pointCount; ++k) {
            const RandomPoint& p = saved[k - 1];
            if ((p.flags & kPointFlagOutline) || p.invalid != 0 || p.name[0] == '_') {
                ASSERT_FALSE(marked.count(k)) << k;
                continue;
            }
            const Around a = LookAround(k, trianglesAt[k]);
            const bool peakOrPit = a.higher != a.lower;
            const bool flat = a.triangles > 0 && !peakOrPit && a.smallestCos > limit;
            // Within a rounding of the boundary the two sums may differ.
            if (std::fabs(a.smallestCos - limit) < 1e-12) continue;
            ++judged;
            ASSERT_EQ(marked.count(k) != 0, flat) << angle << " degrees, point " << k << " cos " << a.smallestCos;
        }
        EXPECT_GT(judged, 130000) << angle;
    };
    expectMarks(2, marked2);

    // A second 実行 adds its marks; キャンセル takes both back, byte for byte.
    values.angle = 5;
    FlatPointExecute(values);
    EXPECT_TRUE(std::includes(Marked().begin(), Marked().end(), marked2.begin(), marked2.end()));
    FlatPointCancelMarks(values);
    EXPECT_EQ(values.title, "平坦点削除");
    EXPECT_TRUE(SameBytes(saved));

    // The marks at 2 degrees are among those at 5.
    const int32_t at5 = FlatPointExecute(values);
    const std::set<int32_t> marked5 = Marked();
    EXPECT_GT(at5, at2);
    EXPECT_TRUE(std::includes(marked5.begin(), marked5.end(), marked2.begin(), marked2.end()));
    expectMarks(5, marked5);

    // 閉じる makes exactly the marked points invalid.
    FlatPointCommitMarks();
    for (int32_t k = 1; k <= g_pointCount; ++k)
        ASSERT_EQ(g_points[k].invalid, marked5.count(k) ? 1 : saved[k - 1].invalid) << k;
}

TEST_F(FlatPointsTest, OnlyValidTerrainPointsAmongTheirNeighboursAreMarked) {
    // A 7 x 7 grid on a uniform slope with a peak and a pit, and a point outside the outline.
    int32_t id[7][7];
    for (int32_t r = 0; r < 7; ++r)
        for (int32_t c = 0; c < 7; ++c) id[r][c] = tintest::AddPoint(10 * r, 10 * c, 0.1 * r + 0.2 * c);
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < 7; ++c) ring.push_back(id[0][c]);
    for (int32_t r = 1; r < 7; ++r) ring.push_back(id[r][6]);
    for (int32_t c = 5; c >= 0; --c) ring.push_back(id[6][c]);
    for (int32_t r = 5; r >= 1; --r) ring.push_back(id[r][0]);
    tintest::SetOutline(ring);
    WritePoints()[id[4][4]].z += 5;  // a peak
    WritePoints()[id[1][4]].z -= 5;  // a pit
    std::strcpy(WritePoints()[id[2][1]].name, "_KEEP");
    const int32_t outside = tintest::AddPoint(500, 500, 3);
    WritePoints()[id[1][1]].invalid = 1;
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);

    EXPECT_GT(DeleteFlatPoints(1.0 / 3600), 0);
    struct Case {
        int32_t point;
        bool marked;
        const char* why;
    };
    const Case cases[] = {
        {id[3][1], true, "on the slope, far from the peak and the pit"},
        {id[4][4], false, "peak"},
        {id[1][4], false, "pit"},
        {id[2][1], false, "name beginning with _"},
        {id[1][1], false, "invalid"},
        {id[0][3], false, "outline vertex"},
        {outside, false, "no TIN record"},
        {id[3][4], false, "next to the peak"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g_points[c.point].invalid == kFlatPointMark, c.marked) << c.why;
    EXPECT_EQ(g_points[id[1][1]].invalid, 1);
}

// With the outline cleared (or a walk that failed), the TIN's border points carry no
// outline mark; on flat ground they were marked, and made invalid they took the TIN's
// corners away. Level and tilted grids, near the origin and near 1e6. Witness: the grid's
// own rows and columns (its border ring is the TIN's border; everything inside is flat).
TEST_F(FlatPointsTest, TheTinBorderIsKeptWithoutOutlineMarks) {
    struct Case {
        int32_t size;
        double origin, slopeX, slopeY;
    };
    const Case cases[] = {{5, 0, 0, 0}, {6, 1e6, 0, 0}, {7, 0, 0.01, 0.02}, {5, 999999.999, -0.3, 0.001}};
    for (const Case& c : cases) {
        InitDataModel();
        std::vector<std::vector<int32_t>> id(c.size, std::vector<int32_t>(c.size));
        for (int32_t r = 0; r < c.size; ++r)
            for (int32_t k = 0; k < c.size; ++k)
                id[r][k] = tintest::AddPoint(c.origin + 10 * r, c.origin + 10 * k, 5 + c.slopeX * 10 * r + c.slopeY * 10 * k);
        std::vector<int32_t> ring;
        const int32_t m = c.size - 1;
        for (int32_t k = 0; k <= m; ++k) ring.push_back(id[0][k]);
        for (int32_t r = 1; r <= m; ++r) ring.push_back(id[r][m]);
        for (int32_t k = m - 1; k >= 0; --k) ring.push_back(id[m][k]);
        for (int32_t r = m - 1; r >= 1; --r) ring.push_back(id[r][0]);
        tintest::SetOutline(ring);
        OnTinCalc();
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        ClearOutline();
        const int32_t marked = DeleteFlatPoints(1);
        for (int32_t r = 0; r <= m; ++r)
            for (int32_t k = 0; k <= m; ++k) {
                const bool border = r == 0 || k == 0 || r == m || k == m;
                EXPECT_EQ(g_points[id[r][k]].invalid == kFlatPointMark, !border)
                    << c.size << " at " << c.origin << ", row " << r << " column " << k;
            }
        EXPECT_EQ(marked, (c.size - 2) * (c.size - 2)) << c.size << " at " << c.origin;
    }
}

TEST_F(FlatPointsTest, EveryTriangleAroundThePointCountsWhicheverWayItsRecordsFace) {
    // A centre C at height 0 with six neighbours 10 m away at 0, 80, 100, 180, 240 and 300
    // degrees; the two at 80 and 100 degrees are h up and h down, the rest at 0. The spokes
    // face in pairs, so their search sides are only the triangles 1-2, 3-4 and 5-6. With
    // h = 0.35 the triangle C-2-3 rises 0.35 / (10 sin 10 deg) = 0.2016 (11.4 deg), C-1-2
    // and C-3-4 rise 0.0355 (2.03 deg) in opposite directions, the rest is level.
    struct Case {
        double h, angle;
        bool marked;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 5, true, "all level"},
        {0.35, 5, false, "C-2-3 is 11.4 degrees from level"},
        {0.35, 15, true, "every pair within 11.6 degrees"},
    };
    const double degrees[6] = {0, 80, 100, 180, 240, 300};
    for (const Case& c : cases) {
        InitDataModel();
        const int32_t centre = tintest::AddPoint(0, 0, 0);
        int32_t p[7];
        for (int32_t i = 1; i <= 6; ++i) {
            const double t = degrees[i - 1] * M_PI / 180;
            p[i] = tintest::AddPoint(10 * std::cos(t), 10 * std::sin(t), i == 2 ? c.h : i == 3 ? -c.h : 0);
        }
        auto next = [&](int32_t i) { return p[i % 6 + 1]; };
        auto previous = [&](int32_t i) { return p[(i + 4) % 6 + 1]; };
        // Every record turned the same way round, as a build leaves them: its search apex on
        // the same hand of A to B.
        auto add = [](TinEdge r) {
            const RandomPoint &a = g_points[r.a], &b = g_points[r.b], &s = g_points[r.apexSearch];
            if ((s.x - a.x) * (b.y - a.y) - (s.y - a.y) * (b.x - a.x) < 0) std::swap(r.a, r.b);
            WriteTinEdges()[++g_tinEdgeCount] = r;
        };
        g_tinEdgeCount = 0;
        for (int32_t i = 1; i <= 6; ++i) {
            // Spokes 1 and 2 both face the triangle 1-2, 3 and 4 the triangle 3-4, ...
            const bool forward = i % 2 == 1;
            add(TinEdge{centre, p[i], forward ? previous(i) : next(i), forward ? next(i) : previous(i), 0});
            add(TinEdge{p[i], next(i), kNoApex, centre, 0});
        }
        SetTinEndRecord();
        g_tinPresent = -1;
        DeleteFlatPoints(c.angle);
        EXPECT_EQ(g_points[centre].invalid == kFlatPointMark, c.marked) << c.why;
    }
}

TEST_F(FlatPointsTest, TypedAnglesAreBoundedAndGarbageKeepsTheAngle) {
    struct Case {
        const char* typed;
        double angle;
        const char* shown;
    };
    const Case cases[] = {
        {"0", 1.0 / 3600, " 0.00028"}, {"-3", 1.0 / 3600, " 0.00028"}, {"90", 85, " 85.000"},
        {" 2.5 ", 2.5, " 2.500"},      {"abc", 5, " 5.000"},            {"", 5, " 5.000"},
        {"3度", 5, " 5.000"},          {"1e999", 5, " 5.000"},         {"0.0004", 0.0004, " 0.00040"},
    };
    for (const Case& c : cases) {
        FlatPointDeleteValues v;
        v.angleText = c.typed;
        FlatPointAngleLeft(v);
        EXPECT_DOUBLE_EQ(v.angle, c.angle) << c.typed;
        EXPECT_EQ(v.angleText, c.shown) << c.typed;
    }
    // Read whole: a long text that ends in something else keeps the angle.
    for (const std::string& typed : testsupport::LongTextsThatAreNoNumbers()) {
        FlatPointDeleteValues v;
        v.angleText = typed;
        FlatPointAngleLeft(v);
        EXPECT_DOUBLE_EQ(v.angle, 5) << typed;
    }
}

TEST_F(FlatPointsTest, WithoutATinTheCommandSaysSoAndOpensNothing) {
    tintest::AddPoint(0, 0, 1);
    bool opened = false;
    OnFlatPointDelete([&](FlatPointDeleteValues&) { opened = true; });
    EXPECT_FALSE(opened);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "三角網が計算されていません");
    EXPECT_EQ(g_points[1].invalid, 0);
}

// On a grid of whole metres with heights in whole steps many triangles are equally steep
// but face other ways; which of them the angles were taken from followed the order of the
// records, so the same survey read in another order lost other points. Each TIN is judged in
// three record orders (as built, reversed, from the middle on) against the test's own sums:
// marked when every triangle lies within the angle of each steepest one. Grids near the
// origin and near 1e6, steps of a metre and a millimetre, angles drawn across the range.
TEST_F(FlatPointsTest, EquallySteepTrianglesJudgeAPointWhateverTheRecordOrder) {
    std::mt19937 random(1221);
    const int32_t cases = testsupport::RandomCaseCount(12);
    int32_t judged = 0;
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        const int32_t size = 6 + n % 4;
        const double origin = n % 2 ? 1e6 : 0;
        const double step = n % 3 == 2 ? 0.001 : 1;
        std::uniform_int_distribution<int> level(0, 2);
        std::vector<int32_t> id(static_cast<size_t>(size) * size);
        auto node = [&](int32_t r, int32_t k) { return id[r * size + k]; };
        for (int32_t r = 0; r < size; ++r)
            for (int32_t k = 0; k < size; ++k)
                id[r * size + k] = tintest::AddPoint(origin + 10 * r, origin + 10 * k, 5 + step * level(random));
        tintest::SetOutline(tintest::GridBoundaryRing(size, size, node));
        OnTinCalc();
        ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
        const auto trianglesAt = TrianglesAtPoints();
        // Up to twice the steepest slope of the grid, as an angle.
        const double widest = 2 * std::atan(std::sqrt(2.0) * step / 10) * 180 / M_PI;
        const double angle = std::uniform_real_distribution<double>(widest / 50, widest)(random);
        const double limit = std::cos(angle * M_PI / 180);
        const std::vector<TinEdge> built(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
        std::set<int32_t> first;
        for (int32_t order = 0; order < 3; ++order) {
            std::vector<TinEdge> records = built;
            if (order == 1) std::reverse(records.begin(), records.end());
            if (order == 2) std::rotate(records.begin(), records.begin() + records.size() / 2, records.end());
            for (size_t i = 0; i < records.size(); ++i) WriteTinEdges()[static_cast<int32_t>(i) + 1] = records[i];
            SetTinEndRecord();
            for (int32_t k = 1; k <= g_pointCount; ++k)
                if (g_points[k].invalid == kFlatPointMark) WritePoints()[k].invalid = 0;
            DeleteFlatPoints(angle);
            const std::set<int32_t> marked = Marked();
            if (order == 0) first = marked;
            EXPECT_EQ(marked, first) << "case " << n << ", order " << order << ", " << angle << " degrees";
            int32_t wrong = 0;
            for (int32_t k = 1; k <= g_pointCount; ++k) {
                if (g_points[k].flags & kPointFlagOutline) continue;
                const Around a = LookAround(k, trianglesAt[k]);
                if (std::fabs(a.smallestCos - limit) < 1e-12) continue;
                ++judged;
                wrong += (marked.count(k) != 0) != (a.higher == a.lower && a.smallestCos > limit);
            }
            EXPECT_EQ(wrong, 0) << "case " << n << ", order " << order << ", " << angle << " degrees";
        }
    }
    EXPECT_GT(judged, cases * 50);
}

// Marks taken back leave the document as it was: closing the program after 実行 and
// キャンセル asked to save a survey nothing had changed. Marks kept (閉じる) change it; an
// angle that marks nothing changes nothing; a survey changed before keeps its flag.
TEST_F(FlatPointsTest, MarksTakenBackLeaveTheDocumentUnchanged) {
    int32_t id[5][5];
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 5; ++c) id[r][c] = tintest::AddPoint(10 * r, 10 * c, 0.1 * r);
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < 5; ++c) ring.push_back(id[0][c]);
    for (int32_t r = 1; r < 5; ++r) ring.push_back(id[r][4]);
    for (int32_t c = 3; c >= 0; --c) ring.push_back(id[4][c]);
    for (int32_t r = 3; r >= 1; --r) ring.push_back(id[r][0]);
    tintest::SetOutline(ring);
    OnTinCalc();
    ASSERT_EQ(LastTinBuildResult(), TinBuildResult::kComplete);
    struct Case {
        int32_t before;
        bool cancel;
        double angle;
        int32_t after;
    };
    const Case cases[] = {
        {0, true, 5, 0},           {-1, true, 5, -1},  {0, false, 5, -1},
        {0, false, 1.0 / 3600, -1}, {0, true, 1.0 / 3600, 0},
    };
    for (const Case& c : cases) {
        for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].invalid = 0;
        g_dataChanged = c.before;
        int32_t marked = 0;
        OnFlatPointDelete([&](FlatPointDeleteValues& v) {
            v.angle = c.angle;
            marked = FlatPointExecute(v);
            FlatPointExecute(v);  // a second run marks nothing more
            if (c.cancel)
                FlatPointCancelMarks(v);
            else
                FlatPointCommitMarks();
        });
        ASSERT_GT(marked, 0);
        EXPECT_EQ(g_dataChanged, c.after) << c.before << " " << c.cancel << " " << c.angle;
    }
    // Nothing flat enough: nothing marked, nothing changed.
    for (int32_t r = 0; r < 5; ++r)
        for (int32_t c = 0; c < 5; ++c) WritePoints()[id[r][c]].z += (r + c) % 2;
    OnTinCalc();
    for (int32_t k = 1; k <= g_pointCount; ++k) WritePoints()[k].invalid = 0;
    g_dataChanged = 0;
    OnFlatPointDelete([&](FlatPointDeleteValues& v) {
        v.angle = 1.0 / 3600;
        FlatPointExecute(v);
        FlatPointCommitMarks();
    });
    EXPECT_EQ(Marked().size(), 0u);
    EXPECT_EQ(g_dataChanged, 0);
}
