// A point of the TIN moved in the point edit dialog or the point list: onto a neighbour, a hair beside it,
// onto or across the line of two neighbours, or anywhere in the grid, near the origin and
// near 1e6. The move is taken exactly when every triangle of the TIN still turns
// counterclockwise on the map, else refused with nothing moved. Witness: CGAL's exact
// orientation of every triangle the records hold, with the point where it was asked to go.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/intersections.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <random>
#include <vector>

#include "../support/appended_points.h"
#include "../support/hair_offsets.h"
#include "../support/outline_tin.h"
#include "../support/random_count.h"
#include "model/point_in_outline.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_edit.h"
#include "pointedit/point_list.h"
#include "shell/tool_mode.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

// The triangles as the records hold them, each turned to run counterclockwise on the map
// when the TIN is whole: the search side (A, B, S), the back side (B, A, K).
std::vector<std::array<int32_t, 3>> RecordTriangles() {
    std::vector<std::array<int32_t, 3>> out;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        if (r.apexSearch != 0 && r.apexSearch != kNoApex) out.push_back({a, b, std::abs(r.apexSearch)});
        if (r.apexBack != 0 && r.apexBack != kNoApex) out.push_back({b, a, std::abs(r.apexBack)});
    }
    return out;
}

// Whether every triangle turns left on the map (east, north) with point p at (x, y).
bool AllTurnLeft(int32_t p, double x, double y) {
    auto at = [&](int32_t v) {
        return v == p ? Kernel::Point_2(y, x) : Kernel::Point_2(g_points[v].y, g_points[v].x);
    };
    for (const auto& t : RecordTriangles())
        if (CGAL::orientation(at(t[0]), at(t[1]), at(t[2])) != CGAL::LEFT_TURN) return false;
    return true;
}

// Whether two triangles of the TIN share inner area with point p at (x, y): CGAL's exact
// intersection of every pair is a triangle or polygon of area. Pairs that only touch
// along a side or at a corner do not.
bool AnyTrianglesOverlap(int32_t p, double x, double y) {
    using Exact = CGAL::Exact_predicates_exact_constructions_kernel;
    auto at = [&](int32_t v) {
        return v == p ? Exact::Point_2(y, x) : Exact::Point_2(g_points[v].y, g_points[v].x);
    };
    std::vector<Exact::Triangle_2> all;
    std::set<std::array<int32_t, 3>> seen;
    for (auto t : RecordTriangles()) {
        std::array<int32_t, 3> key = t;
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) continue;
        all.emplace_back(at(t[0]), at(t[1]), at(t[2]));
    }
    // Boxes that at most touch hold no shared inner area.
    std::vector<CGAL::Bbox_2> boxes;
    for (const auto& t : all) boxes.push_back(t.bbox());
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j) {
            const CGAL::Bbox_2 &a = boxes[i], &b = boxes[j];
            if (a.xmax() <= b.xmin() || b.xmax() <= a.xmin() || a.ymax() <= b.ymin() || b.ymax() <= a.ymin())
                continue;
            if (all[i].is_degenerate() || all[j].is_degenerate()) continue;
            const auto meet = CGAL::intersection(all[i], all[j]);
            if (!meet) continue;
            if (const auto* t = boost::get<Exact::Triangle_2>(&*meet); t && !t->is_degenerate()) return true;
            if (const auto* v = boost::get<std::vector<Exact::Point_2>>(&*meet); v && v->size() >= 3) return true;
        }
    return false;
}

class TinPointMove : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        g_pointEditState = POINT_EDIT_MODIFY;
    }
    void TearDown() override { ReleaseDataModel(); }

    // A 4 x 4 grid of 10 m at `origin`, its inner nodes nudged, triangulated inside its border.
    void GridTin(double origin, std::mt19937_64& rng) {
        std::uniform_real_distribution<double> nudge(-2, 2);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                const bool inner = r > 0 && r < 3 && c > 0 && c < 3;
                testsupport::AppendPoint(origin + 10 * r + (inner ? nudge(rng) : 0),
                                         origin + 10 * c + (inner ? nudge(rng) : 0), r + c);
            }
        auto node = [](int r, int c) { return 1 + 4 * r + c; };
        testsupport::BuildTinInsideRing({node(0, 0), node(0, 1), node(0, 2), node(0, 3), node(1, 3), node(2, 3),
                                         node(3, 3), node(3, 2), node(3, 1), node(3, 0), node(2, 0), node(1, 0)});
    }

    // Moves point p to (x, y) in the point edit dialog (even cases) or the point list; whether
    // it was stored. A refusal must come with one message, the one about the TIN.
    static bool RegisterMove(int c, int32_t p, double x, double y) {
        ClearRecordedMessages();
        bool registered = false;
        if (c % 2 == 0) {
            g_pickedPoint = p;
            g_editPoint = g_points[p];
            g_editPoint.x = x;
            g_editPoint.y = y;
            PointEditSession session;
            registered = session.Register();
            PointEditSession::Close();
        } else {
            const PointListEdit edit{std::to_string(p), FormatString("%.17g", x), FormatString("%.17g", y),
                                     FormatString("%.17g", g_points[p].z), "P"};
            const PointRegisterResult r = RegisterListedPoint(edit, {1, g_pointCount}, nullptr);
            registered = r == PointRegisterResult::kStored;
            if (!registered) {
                EXPECT_EQ(r, PointRegisterResult::kFoldsTin);
            }
        }
        if (registered) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else if (RecordedMessages().size() == 1u) {
            EXPECT_NE(RecordedMessages()[0].text.find("三角網の三角形が裏返るかつぶれる"), std::string::npos);
        } else {
            ADD_FAILURE() << RecordedMessages().size() << " messages";
        }
        return registered;
    }
};

TEST_F(TinPointMove, MoveIsTakenExactlyWhenNoTriangleFoldsOrFlattens) {
    std::mt19937_64 rng(0x71A5);
    const std::vector<double> hairs = testsupport::HairOffsets();
    std::uniform_real_distribution<double> unit(0, 1);
    const int n = testsupport::RandomCaseCount(60);
    int taken = 0, refused = 0;
    for (int c = 0; c < n; ++c) {
        TearDown();
        SetUp();
        const double origin = c % 2 ? 0.0 : 999983.5;
        GridTin(origin, rng);
        ASSERT_GT(g_tinEdgeCount, 0);
        ASSERT_TRUE(AllTurnLeft(0, 0, 0)) << "the built TIN itself";
        // An inner node moved.
        const int32_t inner[] = {6, 7, 10, 11};
        const int32_t p = inner[rng() % 4];
        const int32_t q = 1 + static_cast<int32_t>(rng() % 16), s = 1 + static_cast<int32_t>(rng() % 16);
        double x = 0, y = 0;
        switch (c % 3) {
            case 0:  // onto another node, or a hair beside it
                x = g_points[q].x;
                y = g_points[q].y;
                break;
            case 1: {  // onto the line of two nodes, or a hair beside it
                const double f = unit(rng);
                x = g_points[q].x + f * (g_points[s].x - g_points[q].x);
                y = g_points[q].y + f * (g_points[s].y - g_points[q].y);
                break;
            }
            default:  // anywhere in the grid
                x = origin + 30 * unit(rng);
                y = origin + 30 * unit(rng);
        }
        x += hairs[rng() % hairs.size()];
        y += hairs[rng() % hairs.size()];
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << ": point " << p << " to " << x
                                        << ", " << y);
        const bool keeps = AllTurnLeft(p, x, y);
        const RandomPoint before = g_points[p];
        const bool registered = RegisterMove(c / 2, p, x, y);
        EXPECT_EQ(registered, keeps);
        EXPECT_TRUE(AllTurnLeft(0, 0, 0)) << "a triangle folded or flattened";
        ++(keeps ? taken : refused);
        EXPECT_EQ(g_points[p].x, keeps ? x : before.x);
        EXPECT_EQ(g_points[p].y, keeps ? y : before.y);
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
}

// A point of a U-shaped TIN's border moved: its own triangles may all still turn
// counterclockwise and yet swing over the other arm or the bottom (a border point taken
// across the notch, or far out). The move is taken exactly when every triangle turns
// counterclockwise and no two share inner area; witness: CGAL's exact intersection of every
// pair of triangles with the point where it was asked to go.
TEST_F(TinPointMove, BorderPointMovedOverOtherTrianglesIsRefused) {
    std::mt19937_64 rng(0xB0DE);
    const std::vector<double> hairs = testsupport::HairOffsets();
    std::uniform_real_distribution<double> unit(0, 1);
    auto node = [](int r, int c) { return 1 + 5 * r + c; };
    const int n = testsupport::RandomCaseCount(60);
    int taken = 0, refused = 0, overlapsOnly = 0;
    for (int c = 0; c < n; ++c) {
        TearDown();
        SetUp();
        const double origin = c % 2 ? 0.0 : 999983.5;
        // Rows north 10 m apart, columns east; the notch takes rows 2 and 3 of columns 1..3.
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 5; ++k) testsupport::AppendPoint(origin + 10 * r, origin + 10 * k, r + k);
        const std::vector<int32_t> ring = {node(0, 0), node(0, 1), node(0, 2), node(0, 3), node(0, 4),
                                           node(1, 4), node(2, 4), node(3, 4), node(3, 3), node(2, 3),
                                           node(1, 3), node(1, 2), node(1, 1), node(2, 1), node(3, 1),
                                           node(3, 0), node(2, 0), node(1, 0)};
        testsupport::BuildTinInsideRing(ring);
        ASSERT_GT(g_tinEdgeCount, 0);
        ASSERT_TRUE(AllTurnLeft(0, 0, 0) && !AnyTrianglesOverlap(0, 0, 0)) << "the built TIN itself";
        // Every other pair of cases a point of the notch's walls, which can swing across it.
        const int32_t walls[] = {node(3, 1), node(2, 1), node(1, 1), node(1, 2), node(1, 3), node(2, 3), node(3, 3)};
        const int32_t p = (c / 2) % 2 ? walls[rng() % 7] : ring[rng() % ring.size()];
        const int32_t q = ring[rng() % ring.size()], s = ring[rng() % ring.size()];
        double x = 0, y = 0;
        switch (c % 4) {
            case 0:  // onto another border node, or a hair beside it
                x = g_points[q].x;
                y = g_points[q].y;
                break;
            case 1: {  // onto the line of two, or a hair beside it
                const double f = unit(rng);
                x = g_points[q].x + f * (g_points[s].x - g_points[q].x);
                y = g_points[q].y + f * (g_points[s].y - g_points[q].y);
                break;
            }
            case 2:  // anywhere about the U
                x = origin - 10 + 50 * unit(rng);
                y = origin - 10 + 60 * unit(rng);
                break;
            default:  // far out
                x = origin + (unit(rng) - 0.5) * 2000;
                y = origin + (unit(rng) - 0.5) * 2000;
        }
        x += hairs[rng() % hairs.size()];
        y += hairs[rng() % hairs.size()];
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << c << ": point " << p << " to " << x
                                        << ", " << y);
        const bool turns = AllTurnLeft(p, x, y);
        const bool keeps = turns && !AnyTrianglesOverlap(p, x, y);
        overlapsOnly += turns && !keeps;
        const RandomPoint before = g_points[p];
        const bool registered = RegisterMove(c / 4, p, x, y);
        EXPECT_EQ(registered, keeps);
        ++(keeps ? taken : refused);
        EXPECT_EQ(g_points[p].x, keeps ? x : before.x);
        EXPECT_EQ(g_points[p].y, keeps ? y : before.y);
        if (keeps) {
            EXPECT_TRUE(AllTurnLeft(0, 0, 0) && !AnyTrianglesOverlap(0, 0, 0)) << "the TIN no longer whole";
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(overlapsOnly, 0);
}

// A height alone, or a point the TIN does not hold, moves freely.
TEST_F(TinPointMove, HeightsAndLoosePointsAreNotHeldByTheTin) {
    std::mt19937_64 rng(7);
    GridTin(0, rng);
    const int32_t loose = testsupport::AppendPoint(15, 15, 3);
    WritePoints()[loose].invalid = 1;
    ClearRecordedMessages();
    g_pickedPoint = loose;
    g_editPoint = g_points[loose];
    g_editPoint.x = g_points[6].x;  // onto a node of the TIN
    g_editPoint.y = g_points[6].y;
    PointEditSession s;
    EXPECT_TRUE(s.Register());
    g_pickedPoint = 6;
    g_editPoint = g_points[6];
    g_editPoint.z = 100;
    EXPECT_TRUE(s.Register());
    EXPECT_EQ(g_points[6].z, 100);
    EXPECT_TRUE(RecordedMessages().empty());
}

}  // namespace
