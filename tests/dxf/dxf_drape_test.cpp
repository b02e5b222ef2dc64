// Laying the background drawing onto the TIN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <string>
#include <vector>

#include "../support/hair_offsets.h"
#include "../support/jacksboro_grid.h"
#include "../support/appended_points.h"
#include "dxf/dxf_drape.h"
#include "dxf/dxf_store.h"
#include "dxf_test_support.h"
#include "model/terrain_data.h"
#include "pointedit/edit_point.h"
#include "shell/status_text.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {

// Each test starts from a fresh data model, and every status text that draping sends is collected,
// in order, into m_texts; the handler is cleared before the model is released.
class DxfDrape : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        SetStatusTextHandler([this](const std::string& text) { m_texts.push_back(text); });
    }
    void TearDown() override {
        SetStatusTextHandler(nullptr);
        ReleaseDataModel();
    }
    // Appends one element with the given pen and position, zeroing the record first so no field
    // keeps older contents, and gives the source coordinates the same north and east. The returned
    // count is the new element's index, since records are read from Data()[1] on.
    static int32_t Add(uint8_t pen, double north, double east, double z) {
        DxfTarget target = DXF_TARGET_ENTITIES;
        EXPECT_EQ(EnsureDxfCapacity(target, 1), 1);
        DxfElement& e = AppendDxfRecord(target);
        std::memset(&e, 0, sizeof e);
        e.pen = pen;
        e.x = e.sourceX = north;
        e.y = e.sourceY = east;
        e.z = z;
        return g_dxfElementCount;
    }
    std::vector<std::string> m_texts;
};

// Progress appears at elements 202 and 403, each 201 after the first, and "完了" at the end. For
// example, 500 elements give 202/500, 403/500 and then done; 150 give only done; none gives no
// text at all.
TEST_F(DxfDrape, ProgressEveryTwoHundredAndOneElements) {
    struct Row {
        int32_t count;
        std::vector<std::string> texts;
    };
    const Row rows[] = {
        {0, {}},
        {150, {"完了"}},
        {202, {"計算中・・・     202/     202", "完了"}},
        {500, {"計算中・・・     202/     500", "計算中・・・     403/     500", "完了"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.count);
        // Resetting per row keeps earlier elements and texts from carrying over.
        InitDataModel();
        m_texts.clear();
        // With no TIN, each element's z of 99 must come back as this base height.
        g_dataBaseZ = -7.25;  // no TIN: every element is off it
        for (int32_t i = 0; i < r.count; ++i) Add(i % 2 ? DXF_PEN_DRAW : DXF_PEN_MOVE, i, -i, 99);
        DrapeDxfOnTin(true);
        EXPECT_EQ(m_texts, r.texts);
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) ASSERT_EQ(g_dxfElementsBlock.Data()[i].z, -7.25);
    }
    m_texts.clear();
    // The 500 elements of the last row are still loaded, yet passing false sends nothing.
    DrapeDxfOnTin(false);
    EXPECT_TRUE(m_texts.empty()) << "no status bar, no text";
}

using namespace jacksboro_grid;

// A polyline written by ezdxf through 200 grid nodes, read and draped: each vertex takes
// its node's surveyed elevation; a line outside the grid takes the lowest one.
TEST_F(DxfDrape, JacksboroPolylineTakesTheNodeElevations) {
    if (!dxftest::HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    LoadWithTin();
    std::vector<int32_t> nodes;
    // Two hundred nodes, the first argument stepping by one and the second spread by 37 modulo 380
    // across 10 to 389.
    for (int32_t k = 0; k < 200; ++k) nodes.push_back(Node(5 + k, 10 + (k * 37) % 380));
    double lowest = g_points[1].z;
    double minNorth = g_points[1].x, minEast = g_points[1].y;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        lowest = std::min(lowest, g_points[i].z);
        minNorth = std::min(minNorth, g_points[i].x);
        minEast = std::min(minEast, g_points[i].y);
    }

    const auto dir = dxftest::ScratchDir("drape");
    const auto script = dir / "polyline.py";
    const auto drawing = dir / "polyline.dxf";
    std::string py = "import sys, ezdxf\ndoc = ezdxf.new('R2000')\nmsp = doc.modelspace()\npts = [";
    char buffer[96];
    for (int32_t n : nodes) {
        // Each pair is written east first, at full double precision; the checks below expect it to
        // come back with x as north.
        std::snprintf(buffer, sizeof buffer, "(%.17g, %.17g),", g_points[n].y, g_points[n].x);
        py += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "%.17g, %.17g", minEast - 50, minNorth - 50);
    // The line stands at one map spot from height 4 to 9; both of its ends must drape to the
    // lowest elevation.
    py += "]\nmsp.add_lwpolyline(pts)\nmsp.add_line((" + std::string(buffer) + ", 4), (" +
          std::string(buffer) + ", 9))\ndoc.saveas(sys.argv[1])\n";
    dxftest::WriteBytes(script, py);
    ASSERT_TRUE(dxftest::RunCommand("/usr/bin/python3 " + script.string() + " " + drawing.string()));
    ASSERT_EQ(ReadBackgroundDxf(drawing.string()), kDxfReadDone);
    std::filesystem::remove_all(dir);
    // The 200 polyline vertices plus the line's two ends make 202 elements.
    ASSERT_EQ(g_dxfElementCount, 202);

    ComputeDataExtents(0);
    ASSERT_EQ(g_dataBaseZ, lowest);
    // The edit point gets marker values so the test can show that draping leaves it alone.
    g_editPoint.z = 123.5;
    std::strcpy(g_editPoint.name, "keep");
    m_texts.clear();
    DrapeDxfOnTin(true);
    const DxfElement* e = g_dxfElementsBlock.Data();
    for (int32_t k = 0; k < 200; ++k) {
        SCOPED_TRACE(k);
        const RandomPoint& p = g_points[nodes[k]];
        ASSERT_NEAR(e[k + 1].x, p.x, 1e-6);
        ASSERT_NEAR(e[k + 1].y, p.y, 1e-6);
        EXPECT_NEAR(e[k + 1].z, p.z, 0.0005);
    }
    EXPECT_EQ(e[201].z, lowest);
    EXPECT_EQ(e[202].z, lowest);
    EXPECT_EQ(g_editPoint.z, 123.5);
    EXPECT_STREQ(g_editPoint.name, "keep");
    // With 202 elements, progress shows once, at 202/202.
    EXPECT_EQ(m_texts, (std::vector<std::string>{"計算中・・・     202/     202", "完了"}));
}

// A bridge deck merged as hole triangles, its records ahead of the ground's (as after a
// partial recalculation of the ground), over a ground TIN near 1e6 and past it on two
// sides: an element over the ground takes the ground's height, one beyond it the deck's,
// one past both the lowest of the data; on the sides and a hair to either side as well.
TEST_F(DxfDrape, AHoleOverTheGroundGivesNoElementTheHoleHeight) {
    // Coordinates near 1e6 check that the lookups hold up at large magnitudes.
    constexpr double kO = 1e6;
    auto ground = [](double x, double y) { return 10 + 0.01 * (x - kO) - 0.02 * (y - kO); };
    auto deck = [](double x) { return 50 + 0.001 * (x - kO); };
    // The deck spans 20 to 80 in x and -20 to 120 in y, so it overhangs the ground square (0 to
    // 100 on both axes) at its two y ends.
    const double dx[4] = {kO + 20, kO + 80, kO + 80, kO + 20}, dy[4] = {kO - 20, kO - 20, kO + 120, kO + 120};
    const double gx[4] = {kO, kO + 100, kO + 100, kO}, gy[4] = {kO, kO, kO + 100, kO + 100};
    int32_t d[4], g[4];
    for (int i = 0; i < 4; ++i) d[i] = testsupport::AppendPoint(dx[i], dy[i], deck(dx[i]));
    for (int i = 0; i < 4; ++i) g[i] = testsupport::AppendPoint(gx[i], gy[i], ground(gx[i], gy[i]));
    // Each square as two triangles counterclockwise on the map (east right, north up), one
    // record per triangle is enough for the lookups.
    const TinEdge records[] = {{-d[0], -d[3], kNoApex, -d[2], 0}, {-d[0], -d[2], kNoApex, -d[1], 0},
                               {g[0], g[3], kNoApex, g[2], 0}, {g[0], g[2], kNoApex, g[1], 0}};
    ASSERT_EQ(EnsureTinEdgeCapacity(4), 0);
    // Pre-increment writes the records at indices 1 to 4, with the deck's negated-index triangles
    // first.
    for (const TinEdge& r : records) WriteTinEdges()[++g_tinEdgeCount] = r;
    SetTinEndRecord();
    g_tinPresent = -1;
    ComputeDataExtents(0);
    const double lowest = g_dataBaseZ;
    std::vector<std::pair<double, double>> places;
    // Places lie on the deck's x edges, on the ground's y edges, across the deck ends beyond the
    // ground, and at x 10 past both, each shifted by every hair offset.
    for (double off : testsupport::HairOffsets())
        for (double along : {0.0, 10.0, 20.0, 50.0, 80.0, 100.0}) {
            places.insert(places.end(), {{kO + 20 + off, kO + along}, {kO + 80 + off, kO + along},
                                         {kO + along, kO + off}, {kO + along, kO + 100 + off},
                                         {kO + 50 + off, kO - 20 + along / 10}, {kO + 50 + off, kO + 110 + along / 10},
                                         {kO + 10 + off, kO + 105 + along / 10}});
        }
    for (const auto& [x, y] : places) Add(2, x, y, -1);
    DrapeDxfOnTin(false);
    const DxfElement* e = g_dxfElementsBlock.Data();
    for (size_t k = 0; k < places.size(); ++k) {
        const auto [x, y] = places[k];
        double want = lowest;
        // The ground wins wherever it covers a place, its boundary included, and the deck counts
        // only off the ground. For example, (kO+50, kO+110) is off the ground and on the deck, so
        // want is 50 + 0.001·50 = 50.05.
        if (x >= kO && x <= kO + 100 && y >= kO && y <= kO + 100)
            want = ground(x, y);
        else if (x >= kO + 20 && x <= kO + 80 && y >= kO - 20 && y <= kO + 120)
            want = deck(x);
        // Seventeen digits show which place failed.
        EXPECT_NEAR(e[k + 1].z, want, 1e-9) << std::setprecision(17) << x << ", " << y;
    }
}

}  // namespace
