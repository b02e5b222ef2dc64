// A point of the TIN moved in the point edit dialog or the point list: onto a neighbour, a hair beside it,
// onto or across the line of two neighbours, or anywhere in the grid, near the origin and
// near 1e6. The move is taken exactly when every triangle of the TIN still turns
// counterclockwise on the map, else refused with nothing moved. Witness: CGAL's exact
// orientation of every triangle the records hold, with the point where it was asked to go.
#include <gtest/gtest.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "../support/appended_points.h"
#include "../support/hair_offsets.h"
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
        g_outline.Reset();
        for (int v : {node(0, 0), node(0, 1), node(0, 2), node(0, 3), node(1, 3), node(2, 3), node(3, 3),
                      node(3, 2), node(3, 1), node(3, 0), node(2, 0), node(1, 0)}) {
            g_outline.Append(v);
            WritePoints()[v].flags |= kPointFlagOutline;
        }
        g_outline.Close();
        OrientPolygonClockwise(g_outline);
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
        g_tinPresent = -1;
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
        ClearRecordedMessages();
        bool registered = false;
        if (c % 4 < 2) {
            g_pickedPoint = p;
            g_editPoint = g_points[p];
            g_editPoint.x = x;
            g_editPoint.y = y;
            PointEditSession session;
            registered = session.Register();
            PointEditSession::Close();
        } else {
            const PointListEdit edit{std::to_string(p), FormatString("%.17g", x), FormatString("%.17g", y),
                                     FormatString("%.17g", before.z), "P"};
            const PointRegisterResult r = RegisterListedPoint(edit, {1, g_pointCount}, nullptr);
            registered = r == PointRegisterResult::kStored;
            if (!registered) {
                EXPECT_EQ(r, PointRegisterResult::kFoldsTin);
            }
        }
        EXPECT_EQ(registered, keeps);
        EXPECT_TRUE(AllTurnLeft(0, 0, 0)) << "a triangle folded or flattened";
        if (keeps) {
            ++taken;
            EXPECT_EQ(g_points[p].x, x);
            EXPECT_EQ(g_points[p].y, y);
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ++refused;
            EXPECT_EQ(g_points[p].x, before.x);
            EXPECT_EQ(g_points[p].y, before.y);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (!RecordedMessages().empty()) {
                EXPECT_NE(RecordedMessages()[0].text.find("三角網の三角形が裏返るかつぶれる"), std::string::npos);
            }
        }
    }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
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
