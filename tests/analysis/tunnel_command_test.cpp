// The tunnel window's work without the window: the axis picked in the plan view, the
// chain kept in order, heights for new chain points, the route import, the two-sided
// TIN, the duplicate marks and every way of closing.
#include "analysis/tunnel_command.h"

#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "terrain_grid_tin.h"
#include "model/duplicate_points.h"
#include "model/holes.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/point_array.h"
#include "pointedit/point_deletion.h"
#include "route/route_files_command.h"
#include "route/station_files.h"
#include "shell/tool_mode.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "../support/damaged_text.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

int32_t Add(double x, double y, double z, const char* name = "") {
    EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
    RandomPoint p{};
    p.x = x, p.y = y, p.z = z;
    std::snprintf(p.name, sizeof p.name, "%s", name);
    WritePoints()[++g_pointCount] = p;
    SetPointEndMarker();
    g_pointsPresent = -1;
    return g_pointCount;
}

// The plan view at one pixel per metre: ground (x north, y east) at client (400 + y, 300 - x).
class TunnelCommand : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewCenterX = g_viewCenterY = 0;
        g_viewScale = 1;
        g_birdsEyeOn = 0;
        g_extentSize = 500;
        g_projectionValid = 0;
    }
    void TearDown() override {
        delete g_tunnelDlg;
        ClearRecordedMessages();
        ReleaseDataModel();
    }
    static int32_t ClientX(double y) { return 400 + static_cast<int32_t>(y); }
    static int32_t ClientY(double x) { return 300 - static_cast<int32_t>(x); }
    int32_t Click(CTunnelDevelopDlg& d, double x, double y) {
        g_projectionValid = 0;
        return d.OnViewClick(0, ClientX(y), ClientY(x));
    }
    static std::vector<double> ChainX(const CTunnelDevelopDlg& d) {
        std::vector<double> xs;
        for (int32_t i = 0; i < d.ChainCount(); ++i) xs.push_back(d.state.chain[i].x);
        return xs;
    }
};

}  // namespace

TEST_F(TunnelCommand, OpensInChainModeWithTheMarkedBasePoints) {
    Add(0, 0, 0, "@BGN");
    const int32_t begin = Add(1, 0, 0, "@BGN2");  // the last of each counts
    const int32_t end = Add(50, 0, 0, "@END");
    Add(60, 0, 0, "BGN");
    auto* d = new CTunnelDevelopDlg;
    EXPECT_EQ(g_tunnelDlg, d);
    EXPECT_EQ(d->state.basePoint1, begin);
    EXPECT_EQ(d->state.basePoint2, end);
    EXPECT_EQ(d->axisMode, CTunnelDevelopDlg::kChain);
    EXPECT_EQ(d->state.width, 30.0);
    EXPECT_FALSE(d->restoreEnabled);
    EXPECT_FALSE(d->sphereEnabled);
    EXPECT_EQ(d->ChainCount(), 0);
    // Chain mode shows the chain's last point, not the base points.
    EXPECT_EQ(d->baseText1, "");
    d->OnTwoPointMode();
    EXPECT_EQ(d->baseText1, "NO 2");
    EXPECT_EQ(d->baseText2, "NO 3");
    EXPECT_TRUE(d->sphereEnabled);
    EXPECT_FALSE(d->importEnabled);
    delete d;
    EXPECT_EQ(g_tunnelDlg, nullptr);
}

TEST_F(TunnelCommand, TwoPointPicking) {
    const int32_t a = Add(10, 10, 0), b = Add(40, -20, 0);
    CTunnelDevelopDlg d;
    d.OnTwoPointMode();
    d.OnBasePoint1(true);
    EXPECT_EQ(g_toolMode, MODE_OUTLINE_EDIT);
    EXPECT_EQ(d.state.messageText, "基点側ランダム点を指定します");
    EXPECT_EQ(Click(d, 10, 12), a);
    EXPECT_EQ(d.state.basePoint1, a);
    EXPECT_EQ(d.pickMode, 0);
    // The other base point is not taken again; the pick goes on.
    d.OnBasePoint2(true);
    EXPECT_EQ(Click(d, 10, 10), 0);
    EXPECT_EQ(d.pickMode, 2);
    EXPECT_EQ(Click(d, 200, 200), 0) << "nothing there";
    EXPECT_EQ(Click(d, 40, -20), b);
    // Clicking the pick's own base point ends the pick.
    d.OnBasePoint1(true);
    EXPECT_EQ(Click(d, 10, 10), 0);
    EXPECT_EQ(d.pickMode, 0);
    EXPECT_EQ(d.state.basePoint1, a);
    // Shift-clicks are not picks.
    d.OnBasePoint2(true);
    d.state.basePoint2 = 0;
    EXPECT_EQ(d.OnViewClick(kMouseFlagShift, ClientX(-20), ClientY(40)), 0);
    d.state.basePoint2 = b;
    // Delete takes the last axis point first.
    EXPECT_EQ(d.OnViewKey(vkey::kDelete), 1);
    EXPECT_EQ(d.state.basePoint2, 0);
    EXPECT_EQ(d.OnViewKey(vkey::kBack), 1);
    EXPECT_EQ(d.state.basePoint1, 0);
    EXPECT_EQ(d.OnViewKey(vkey::kDelete), 0);
    EXPECT_EQ(d.OnViewKey('A'), 0);
}

TEST_F(TunnelCommand, ChainPointsGoInPlaceAndClickedOnesGo) {
    // Ground points every 10 m along x = 0..100, y = 0, at height 20.
    for (int i = 0; i <= 10; ++i) Add(i * 10.0, 0, 20);
    CTunnelDevelopDlg d;
    d.OnBasePoint2(true);  // heights: the point's Z less the height difference
    EXPECT_TRUE(d.heightDifferenceShown);
    EXPECT_EQ(Click(d, 20, 3), -1);
    EXPECT_DOUBLE_EQ(d.state.chain[0].z, 17.0);
    EXPECT_DOUBLE_EQ(d.state.chain[0].y, 3.0) << "the click's ground position";
    Click(d, 60, 0);
    Click(d, 90, 0);  // beyond the end: appended
    Click(d, 0, 0);   // before the start: in front
    Click(d, 40, 0);  // between 20 and 60
    EXPECT_EQ(ChainX(d), (std::vector<double>{0, 20, 40, 60, 90}));
    EXPECT_EQ(d.baseText1, "[5] 17.0m");
    // A click on a chain point removes it.
    EXPECT_EQ(Click(d, 60, 1), -1);
    EXPECT_EQ(ChainX(d), (std::vector<double>{0, 20, 40, 90}));
    // Far from every random point nothing is added in the plan view.
    EXPECT_EQ(Click(d, 45, 50), 0);
    EXPECT_EQ(d.ChainCount(), 4);
    EXPECT_EQ(d.OnViewKey(vkey::kDelete), 1);
    EXPECT_EQ(ChainX(d), (std::vector<double>{0, 20, 40}));
    // Without a pick button down, clicks do nothing.
    d.OnBasePoint2(false);
    EXPECT_EQ(Click(d, 70, 0), 0);
}

TEST_F(TunnelCommand, HeightFromFloorAndCrown) {
    CTunnelDevelopDlg d;
    struct Case {
        const char* what;
        int floor, crown;
        double crownZ;
        bool found;
        double z;
    };
    const Case cases[] = {
        {"five and five", 5, 5, 6.0, true, 3.0},
        {"too few points", 5, 4, 6.0, false, 0},
        {"too flat for W 30", 6, 6, 1.8, false, 0},
        {"one side short", 8, 4, 6.0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pointCount = 0;
        for (int i = 0; i < c.floor; ++i) Add(0.2 * i, 1.0, 0.0);
        for (int i = 0; i < c.crown; ++i) Add(0.2 * i, -1.0, c.crownZ);
        Add(10, 10, 99);  // out of reach
        double z = 0;
        EXPECT_EQ(d.HeightFromFloorAndCrown(0.5, 0, z), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(z, c.z);
        }
    }
    // Neighbours all 2 m higher: the mean difference with one more in the divisor.
    g_pointCount = 0;
    for (int i = 0; i < 4; ++i) Add(i, 0, 12);
    EXPECT_DOUBLE_EQ(d.HeightFromNeighbours(0, 0, 10), 10 + 8.0 / 5.0);
}

TEST_F(TunnelCommand, EditsKeepTheirRanges) {
    CTunnelDevelopDlg d;
    EXPECT_EQ(d.OnWidthChanged("-5"), " 30.0");
    EXPECT_EQ(d.OnWidthChanged("12.5"), " 12.5");
    EXPECT_EQ(d.OnHeightDifferenceChanged("-1.5"), " -1.5");
    EXPECT_EQ(d.OnHeightDifferenceChanged("x"), " -1.5");
    EXPECT_EQ(d.OnDistanceChanged("0.00001"), " 0.001");
    EXPECT_EQ(d.OnDistanceChanged("0.05"), " 0.050");
}

// Each box is read again whenever it is left: what it shows must read back as the value,
// or passing through it rounds a width of 30.25 to 30.2 (another development), a height
// difference of 2.25 to 2.2 or a judgement distance of 0.0015 to 0.002 (other
// duplicates). Values with more digits than the box's decimals, on and a hair beside the
// limits, near 1e6, and drawn. Witness: strtod of the text.
TEST_F(TunnelCommand, EditsShowDigitsThatReadBack) {
    CTunnelDevelopDlg d;
    struct Box {
        const char* name;
        std::function<std::string(const std::string&)> leave;
        std::function<double()> value;
        double low;  // values below are replaced, not kept
    };
    const Box boxes[] = {
        {"width", [&d](const std::string& t) { return d.OnWidthChanged(t); }, [&d] { return d.state.width; }, 1e-300},
        {"height", [&d](const std::string& t) { return d.OnHeightDifferenceChanged(t); },
         [&d] { return d.heightDifference; }, -1e300},
        {"distance", [&d](const std::string& t) { return d.OnDistanceChanged(t); }, [&d] { return d.judgement; },
         0.0001},
    };
    std::vector<double> values = {30.25, 2.25, 0.0015, 0.00015, 12.345678, 1e6 + 0.05, 0.1 + 0.2, 1e-7};
    for (const double hair : {0.0, 1e-15, -1e-15, 1e-12, 1e-9, -1e-9, 1e-6, 1e-3, -1e-3})
        for (const double level : {0.0001, 0.001, 0.05, 3.0, 30.0, 1e6}) values.push_back(level + hair);
    std::mt19937_64 rng(0x7e1);
    const int32_t drawn = testsupport::RandomCaseCount(100);
    for (int32_t k = 0; k < drawn; ++k)
        values.push_back(std::exp(std::uniform_real_distribution<double>(std::log(1e-4), std::log(1e6))(rng)));
    char typed[64];
    for (const Box& box : boxes)
        for (const double v : values) {
            std::snprintf(typed, sizeof typed, "%.17g", v);
            const std::string shown = box.leave(typed);
            if (v < box.low) continue;
            ASSERT_EQ(box.value(), v) << box.name << " " << typed;
            EXPECT_EQ(std::strtod(shown.c_str(), nullptr), v) << box.name << " " << shown;
            EXPECT_EQ(box.leave(shown), shown) << box.name;
            EXPECT_EQ(box.value(), v) << box.name << " " << shown;
        }
}

TEST_F(TunnelCommand, EveryCloseRestoresTheDevelopment) {
    struct Case {
        const char* what;
        int how;  // 0 the view command (object deleted), 1 閉じる, 2 the close box
        int16_t flagAfter;
    };
    for (const Case& c : {Case{"view command", 0, 3}, Case{"閉じる", 1, 3}, Case{"close box", 2, 1}}) {
        SCOPED_TRACE(c.what);
        g_pointCount = 0;
        Add(0, 0, 10);
        Add(100, 0, 10);
        const int32_t wall = Add(50, 3, 10);
        auto* d = new CTunnelDevelopDlg;
        d->OnTwoPointMode();
        d->state.basePoint1 = 1, d->state.basePoint2 = 2;
        d->OnDevelopCylinder();
        ASSERT_TRUE(d->restoreEnabled);
        EXPECT_FALSE(d->cylinderEnabled);
        ASSERT_NE(g_points[wall].y, 3.0);
        EXPECT_EQ(g_points[1].invalid, kPointOnTunnelAxis);
        if (c.how == 0) delete d;
        if (c.how == 1) d->OnOK();
        if (c.how == 2) d->OnClose();
        EXPECT_EQ(g_tunnelDlg, nullptr);
        EXPECT_EQ(g_points[wall].x, 50.0);
        EXPECT_EQ(g_points[wall].y, 3.0);
        EXPECT_EQ(g_points[wall].z, 10.0);
        EXPECT_EQ(g_points[1].invalid, c.flagAfter);
    }
}

// Points deleted while the cloud is developed, through each of the program's deletion
// paths; the window is then closed. Every point that is left has its own survey
// coordinates again, as written here before the development.
TEST_F(TunnelCommand, DeletionsWhileDevelopedLeaveEveryOtherPointRestored) {
    struct Original {
        const char* name;
        double x, y, z;
    };
    // The axis runs north along (0, 0, 10); the wall points lie 3 or 6 m east of it.
    // W1 and W2 develop onto the same plan spot (same station, same side), W2 higher.
    const Original points[] = {{"A1", 0, 0, 10},   {"A2", 100, 0, 10}, {"W1", 50, 3, 10},
                               {"W2", 50, 6, 10},  {"W3", 20, 0, 13},  {"W4", 70, -3, 10},
                               {"W5", 90, 0, 7}};
    struct Case {
        const char* how;
        std::function<void()> remove;
        std::vector<const char*> gone;
    };
    auto numberOf = [](const char* name) {
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (std::string(g_points[i].name) == name) return i;
        return 0;
    };
    const Case cases[] = {
        {"point tool", [&] { DeletePointKeepingReferences(numberOf("W3")); }, {"W3"}},
        {"invalid points",
         [&] {
             WritePoints()[numberOf("W1")].invalid = 1;
             WritePoints()[numberOf("W4")].invalid = 1;
             DeleteInvalidPoints();
         },
         {"W1", "W4"}},
        // The higher of the pair is kept: its record takes the lower one's place first.
        {"duplicate check", [] { CheckDuplicatePoints(kKeepHighest); }, {"W1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_pointCount = 0;
        for (const Original& o : points) Add(o.x, o.y, o.z, o.name);
        auto* d = new CTunnelDevelopDlg;
        d->OnTwoPointMode();
        d->state.basePoint1 = 1, d->state.basePoint2 = 2;
        d->OnDevelopCylinder();
        ASSERT_TRUE(d->state.Developed());
        ASSERT_NE(g_points[numberOf("W4")].y, -3.0);
        for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].invalid = 0;
        ClearRecordedMessages();
        c.remove();
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(std::size(points) - c.gone.size()));
        d->OnOK();
        EXPECT_EQ(g_tunnelDlg, nullptr);
        EXPECT_TRUE(std::none_of(RecordedMessages().begin(), RecordedMessages().end(),
                                 [](const RecordedMessage& m) { return m.text.find("復元") != std::string::npos; }));
        for (const Original& o : points) {
            const bool gone = std::count(c.gone.begin(), c.gone.end(), std::string(o.name)) != 0;
            const int32_t i = numberOf(o.name);
            EXPECT_EQ(i == 0, gone) << o.name;
            if (i == 0) continue;
            EXPECT_EQ(g_points[i].x, o.x) << o.name;
            EXPECT_EQ(g_points[i].y, o.y) << o.name;
            EXPECT_EQ(g_points[i].z, o.z) << o.name;
        }
    }
}

TEST_F(TunnelCommand, DuplicatesMarkedAndReleased) {
    const int32_t low = Add(0, 0, 1), high = Add(0.0005, 0, 2);
    const int32_t apart = Add(10, 0, 1);
    CTunnelDevelopDlg d;
    d.OnDistanceChanged("0.001");
    d.OnInvalidateDuplicates();
    EXPECT_EQ(g_points[low].invalid, 3);
    EXPECT_EQ(g_points[high].invalid, 0);
    EXPECT_EQ(g_points[apart].invalid, 0);
    d.OnReleaseInvalid();
    EXPECT_EQ(g_points[low].invalid, 0);
    d.OnKeepLowest();
    d.OnInvalidateDuplicates();
    EXPECT_EQ(g_points[high].invalid, 3);
}

TEST_F(TunnelCommand, TwoSidedOnceThenTold) {
    // Ten points in 28 records, as a one-sided TIN has them (fewer than 5 per point).
    for (int i = 0; i < 10; ++i) Add(i, i % 3, 0);
    g_tinEdgeCapacity = 30;
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    for (int r = 1; r <= 28; ++r) WriteTinEdges()[r] = TinEdge{1 + r % 10, 1 + (r + 3) % 10, 1 + (r + 5) % 10, r, 0};
    g_tinEdgeCount = 28;
    SetTinEndRecord();
    CTunnelDevelopDlg d;
    d.OnMakeTwoSided();
    EXPECT_EQ(d.state.messageText, "両面化完了");
    ASSERT_EQ(g_tinEdgeCount, 56);
    for (int r = 1; r <= 28; ++r) {
        const TinEdge& there = g_tinEdges[2 * r - 1];
        const TinEdge& back = g_tinEdges[2 * r];
        EXPECT_EQ(there.a, 1 + r % 10);
        EXPECT_EQ(back.a, there.b);
        EXPECT_EQ(back.b, there.a);
        EXPECT_EQ(back.apexBack, there.apexBack);
        EXPECT_EQ(back.apexSearch, r);
    }
    EXPECT_EQ(g_tinEdges[57].a, -1);
    d.OnMakeTwoSided();
    EXPECT_EQ(d.state.messageText, "既に両面化されています");
    EXPECT_EQ(g_tinEdgeCount, 56);
}

// A tunnel's strip of points: so much of it border that a doubled TIN still has more than
// a fifth as many points as records. The second press is told all the same, and the TIN
// stays with each triangle once either way round.
TEST_F(TunnelCommand, TwoSidedStripOnceThenTold) {
    for (const int rows : {2, 3, 4}) {
        BuildLatticeTin(rows, 40, 1e6, 1e6, 2, [](double x, double) { return x - 1e6; });
        const int32_t once = g_tinEdgeCount;
        CTunnelDevelopDlg d;
        d.OnMakeTwoSided();
        EXPECT_EQ(d.state.messageText, "両面化完了");
        ASSERT_EQ(g_tinEdgeCount, 2 * once);
        ASSERT_GE(g_pointCount * 5, g_tinEdgeCount) << rows;  // the count alone would not tell
        d.OnMakeTwoSided();
        EXPECT_EQ(d.state.messageText, "既に両面化されています") << rows;
        EXPECT_EQ(g_tinEdgeCount, 2 * once) << rows;
    }
}

// A tunnel model merged as a structure is all hole records, its points negated in them;
// merged beside a little ground it is most of the TIN. Both are doubled on the first
// press, the holes staying holes, and told on the second.
TEST_F(TunnelCommand, TwoSidedTinOfHoleRecords) {
    for (const int groundColumns : {0, 6}) {
        SCOPED_TRACE(groundColumns);
        BuildLatticeTin(4, 40, 1e6, 1e6, 2, [](double x, double y) { return 0.1 * (x - 1e6) + 0.01 * (y - 1e6); });
        if (groundColumns == 0) {
            InvertHoleMarks();
        } else {
            std::set<TriangleCorners> structure;
            for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
                const int32_t v[3] = {std::abs(g_tinEdges[r].a), std::abs(g_tinEdges[r].b),
                                      std::abs(g_tinEdges[r].apexSearch)};
                if (std::all_of(v, v + 3, [&](int32_t p) { return (p - 1) % 40 >= groundColumns - 1; }))
                    structure.insert(SortedCorners(v[0], v[1], v[2]));
            }
            SetHoleTriangles(structure);
        }
        const std::set<TriangleCorners> holes = HoleTriangles();
        ASSERT_FALSE(holes.empty());
        const std::vector<TinEdge> once(g_tinEdges + 1, g_tinEdges + g_tinEdgeCount + 1);
        CTunnelDevelopDlg d;
        d.OnMakeTwoSided();
        EXPECT_EQ(d.state.messageText, "両面化完了");
        EXPECT_EQ(g_tinEdgeCount, 2 * static_cast<int32_t>(once.size()));
        for (size_t r = 0; r < once.size() && g_tinEdgeCount == 2 * static_cast<int32_t>(once.size()); ++r) {
            const TinEdge& there = g_tinEdges[2 * r + 1];
            const TinEdge& back = g_tinEdges[2 * r + 2];
            EXPECT_EQ(std::tie(there.a, there.b, there.apexBack, there.apexSearch),
                      std::tie(once[r].a, once[r].b, once[r].apexBack, once[r].apexSearch));
            EXPECT_EQ(std::tie(back.a, back.b, back.apexBack, back.apexSearch),
                      std::tie(once[r].b, once[r].a, once[r].apexBack, once[r].apexSearch));
        }
        EXPECT_EQ(HoleTriangles(), holes);
        d.OnMakeTwoSided();
        EXPECT_EQ(d.state.messageText, "既に両面化されています");
        EXPECT_EQ(g_tinEdgeCount, 2 * static_cast<int32_t>(once.size()));
    }
}

TEST_F(TunnelCommand, RouteImport) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tunnel_route_test";
    std::filesystem::create_directories(dir);
    // Station lines: name in 0..9, X in 24..38, Y in 39..53, Z from 54.
    auto station = [](int i) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "NO.%-7d%14s%15.3f%15.3f%10.3f\r\n", i, "", 1000.0 + i, 2000.5 + i, 50.25);
        return std::string(buf);
    };
    const std::string header = "**********\r\n**********\r\n**********\r\n**********\r\n**********\r\n";
    auto write = [&](const char* name, const std::string& text) {
        const std::filesystem::path p = dir / name;
        EXPECT_TRUE(WriteFileBytes(p, text));
        return p.string();
    };
    CTunnelDevelopDlg d;
    d.OnHeightDifferenceChanged("2");
    ASSERT_TRUE(d.ImportRoute(write("three.RUT", header + station(1) + station(2) + station(3))));
    ASSERT_EQ(d.ChainCount(), 3);
    EXPECT_DOUBLE_EQ(d.state.chain[1].x, 1002.0);
    EXPECT_DOUBLE_EQ(d.state.chain[1].y, 2002.5);
    EXPECT_DOUBLE_EQ(d.state.chain[1].z, 52.25);
    EXPECT_EQ(d.state.messageText, "3 点の路線データを取込");

    // A fourth header line that is not "**" changes nothing.
    const std::string bad = "**\r\n**\r\n**\r\nNO\r\n**\r\n" + station(9);
    EXPECT_FALSE(d.ImportRoute(write("bad.RUT", bad)));
    EXPECT_FALSE(d.ImportRoute((dir / "missing.RUT").string()));
    EXPECT_EQ(d.ChainCount(), 3);

    // A station whose X, Y or Z is no number refuses the file, named with its line; the
    // chain read before stays.
    for (const std::string& field : testsupport::AllBadNumberFields()) {
        if (field.size() > 15) continue;
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(k) + " [" + field + "]");
            std::string line = station(2);
            const size_t at[3] = {24, 39, 54}, width[3] = {15, 15, line.size() - 2 - 54};
            std::string text = field;
            if (text.size() < width[k]) text.insert(0, width[k] - text.size(), ' ');
            line.replace(at[k], width[k], text);
            ClearRecordedMessages();
            EXPECT_FALSE(d.ImportRoute(write("nan.RUT", header + station(1) + line + station(3))));
            EXPECT_EQ(d.ChainCount(), 3);
            EXPECT_DOUBLE_EQ(d.state.chain[1].x, 1002.0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_NE(RecordedMessages()[0].text.find("nan.RUT\n7 行目: "), std::string::npos)
                << RecordedMessages()[0].text;
        }
    }

    // A file that cannot be opened, or whose header is not five "**" lines, is told.
    for (const std::string& bad : {write("notroute.RUT", "**\r\n**\r\n**\r\nNO\r\n**\r\n" + station(9)),
                                   (dir / "missing.RUT").string()}) {
        ClearRecordedMessages();
        EXPECT_FALSE(d.ImportRoute(bad));
        ASSERT_EQ(RecordedMessages().size(), 1u) << bad;
        EXPECT_NE(RecordedMessages()[0].text.find(bad), std::string::npos) << RecordedMessages()[0].text;
    }

    std::string many = header;
    for (int i = 1; i <= 2100; ++i) many += station(i);
    ASSERT_TRUE(d.ImportRoute(write("many.RUT", many)));
    EXPECT_EQ(d.ChainCount(), 2000);
    EXPECT_EQ(d.state.messageText, "2001 点以降の路線データは\n読み込めません");
    std::filesystem::remove_all(dir);
}

// Cross sections without ground height, as the route's own writer marks them, first, last,
// in runs and between stations micrometres to a hundred metres apart (twins too), near 0
// and 1e6: every station takes the height along the chain's plan length between the
// nearest stations that have one, or the nearer one's beyond them, raised by the height
// difference. Witness: that interpolation in long double. A file with no height at all is
// refused by name and line, the chain read before kept.
TEST_F(TunnelCommand, RouteStationsWithoutGroundHeightTakeItAlongTheChain) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "tunnel_route_heights";
    std::filesystem::create_directories(dir);
    const std::filesystem::path document = dir / "route.ALG";
    const std::string rut = (dir / "route.RUT").string();
    constexpr double kNone = -999999.999;
    auto write = [&](const std::vector<RutSection>& sections) {
        RutSectionSource source;
        source.count = static_cast<int32_t>(sections.size());
        source.getCrossSection = [&sections](int32_t number, RutSection* out) {
            *out = sections[number - 1];
            return true;
        };
        ASSERT_TRUE(WriteRouteDocument(document, &source));
    };
    CTunnelDevelopDlg d;
    d.OnHeightDifferenceChanged("2.5");
    std::mt19937_64 rng(0x7e1a);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t cases = testsupport::RandomCaseCount(40);
    for (int32_t c = 0; c < cases; ++c) {
        const int n = 1 + static_cast<int>(unit(rng) * 8);
        const double origin = c % 2 ? 1e6 : 0;
        std::vector<RutSection> sections(n);
        double x = origin + 100 * unit(rng), y = origin - 100 * unit(rng);
        bool anyHeight = false;
        for (int k = 0; k < n; ++k) {
            if (k > 0) {
                const double gap = unit(rng) < 0.2 ? 0.0 : std::pow(10.0, -6 + 8 * unit(rng));
                const double turn = 2 * M_PI * unit(rng);
                x += gap * std::cos(turn), y += gap * std::sin(turn);
            }
            RutSection& s = sections[k];
            s.name = "NO." + std::to_string(k);
            s.addedDistance = 20.0 * k;
            // Positions and heights as the file's decimals keep them.
            s.centerX = std::round(x * 1e4) / 1e4, s.centerY = std::round(y * 1e4) / 1e4;
            s.groundZ = unit(rng) < 0.5 ? kNone : std::round((20 + 200 * unit(rng)) * 1e3) / 1e3;
            anyHeight = anyHeight || s.groundZ != kNone;
        }
        if (c == 0) sections[0].groundZ = kNone, sections.back().groundZ = 75.5, anyHeight = true;
        SCOPED_TRACE("case " + std::to_string(c));
        // One case's failure leaves the others to be tried.
        [&] {
            write(sections);
            const std::vector<TunnelChainPoint> before(d.state.chain.begin(),
                                                       d.state.chain.begin() + d.ChainCount());
            ClearRecordedMessages();
            if (!anyHeight) {
                EXPECT_FALSE(d.ImportRoute(rut));
                ASSERT_EQ(RecordedMessages().size(), 1u);
                EXPECT_NE(RecordedMessages()[0].text.find(rut + "\n6 行目: "), std::string::npos)
                    << RecordedMessages()[0].text;
                ASSERT_EQ(d.ChainCount(), static_cast<int32_t>(before.size()));
                for (size_t k = 0; k < before.size(); ++k)
                    EXPECT_EQ(d.state.chain[k].z, before[k].z);
                return;
            }
            ASSERT_TRUE(d.ImportRoute(rut));
            EXPECT_TRUE(RecordedMessages().empty());
            ASSERT_EQ(d.ChainCount(), n);
            using LD = long double;
            std::vector<LD> along(n, 0);
            for (int k = 1; k < n; ++k) {
                const LD dx = LD(sections[k].centerX) - sections[k - 1].centerX;
                const LD dy = LD(sections[k].centerY) - sections[k - 1].centerY;
                along[k] = along[k - 1] + std::sqrt(dx * dx + dy * dy);
            }
            for (int k = 0; k < n; ++k) {
                int lo = k, hi = k;
                while (lo >= 0 && sections[lo].groundZ == kNone) --lo;
                while (hi < n && sections[hi].groundZ == kNone) ++hi;
                LD z;
                if (lo < 0)
                    z = sections[hi].groundZ;
                else if (hi >= n)
                    z = sections[lo].groundZ;
                else if (lo == hi || along[hi] == along[lo])
                    z = sections[lo].groundZ;
                else
                    z = sections[lo].groundZ + (LD(sections[hi].groundZ) - sections[lo].groundZ) *
                                                   (along[k] - along[lo]) / (along[hi] - along[lo]);
                EXPECT_EQ(d.state.chain[k].x, sections[k].centerX) << k;
                EXPECT_EQ(d.state.chain[k].y, sections[k].centerY) << k;
                EXPECT_NEAR(d.state.chain[k].z, double(z + 2.5L), 1e-9)
                    << "station " << k << " of " << n;
            }
        }();
    }
    std::filesystem::remove_all(dir);
}

// Route files whose stations carry the tunnel columns after the ground height (code,
// width, height: what the portal reader takes), codes of a portal, of the inside, none and
// others, after a height or after the no-height mark, a height below double's smallest step,
// CR LF, LF and CR, a last line without its end, near 0 and 1e6: the chain is the
// stations' X, Y and ground height as written, raised by the height difference. A tunnel
// column that is no number still refuses the file by its line.
TEST_F(TunnelCommand, RouteStationsWithTunnelColumnsGiveTheirGroundHeights) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tunnel_route_coded";
    std::filesystem::create_directories(dir);
    const std::string rut = (dir / "coded.RUT").string();
    auto plain = [](double x, double y, const char* z) {
        return FormatString("%-24s%15.4f%15.4f%10s", "NO.1", x, y, z);
    };
    auto coded = [&](double x, double y, const char* z, const char* code, const char* w,
                     const char* h) {
        return plain(x, y, z) + FormatString("%3s%10s%10s", code, w, h);
    };
    struct Station {
        std::string line;
        double x, y, z;  // z: the ground height the chain takes there
    };
    struct Case {
        const char* what;
        std::vector<Station> stations;
        int32_t refusedLine;  // 0: read
    };
    CTunnelDevelopDlg d;
    d.OnHeightDifferenceChanged("2.5");
    ASSERT_TRUE(d.ImportRoute(TestData("route/fixture.RUT")));
    for (const double o : {0.0, 1e6}) {
        const std::vector<Case> cases = {
            {"portal, inside, portal",
             {{coded(o + 0, o + 5, "100.000", "2", "8.000", "6.000"), o + 0, o + 5, 100},
              {coded(o + 10, o + 5, "101.500", "-2", "8.000", "6.000"), o + 10, o + 5, 101.5},
              {coded(o + 20, o + 5, "103.250", "2", "8.000", "6.000"), o + 20, o + 5, 103.25}},
             0},
            {"plain stations around coded ones, codes 0 and 9",
             {{plain(o + 0, o, "50.000"), o + 0, o, 50},
              {coded(o + 0.0625, o, "50.125", "0", "0.000", "0.000"), o + 0.0625, o, 50.125},
              {coded(o + 30, o, "12345.678", "9", "", ""), o + 30, o, 12345.678},
              {plain(o + 40, o, "-7.000"), o + 40, o, -7}},
             0},
            {"inside code after the no-height mark",
             {{coded(o + 0, o, "100.000", "2", "8.000", "6.000"), o + 0, o, 100},
              {plain(o + 10, o, "-999999.999") + FormatString("%3d%10.3f%10.3f", -2, 8.0, 6.0),
               o + 10, o, 101},
              {coded(o + 20, o, "102.000", "2", "8.000", "6.000"), o + 20, o, 102}},
             0},
            {"a height below the smallest step",
             {{plain(o + 0, o, "1e-400"), o + 0, o, 0},
              {coded(o + 5, o, "-1e-400", "-2", "8.000", "6.000"), o + 5, o, 0}},
             0},
            {"a code that is no number",
             {{coded(o + 0, o, "100.000", "2", "8.000", "6.000"), 0, 0, 0},
              {coded(o + 10, o, "100.000", "x", "8.000", "6.000"), 0, 0, 0}},
             7},
            {"a portal's width that is no number",
             {{coded(o + 0, o, "100.000", "2", "8.000", "6.000"), 0, 0, 0},
              {coded(o + 10, o, "100.000", "2", "8.0x0", "6.000"), 0, 0, 0}},
             7},
        };
        for (size_t i = 0; i < cases.size(); ++i)
            // CR LF after every line, and LF or CR with the last line unended.
            for (const bool lastEnded : {true, false}) {
                const Case& c = cases[i];
                const char* end = lastEnded ? "\r\n" : (i + (o > 0)) % 2 ? "\n" : "\r";
                SCOPED_TRACE(::testing::Message()
                             << c.what << " near " << o
                             << (end[0] == '\r' ? end[1] ? " CR LF" : " CR" : " LF")
                             << (lastEnded ? "" : ", last line unended"));
                // One case's failure leaves the others to be tried.
                [&] {
                    std::string text;
                    for (int k = 0; k < 5; ++k)
                        text += std::string("******************************") + end;
                    for (size_t k = 0; k < c.stations.size(); ++k)
                        text += c.stations[k].line +
                                (lastEnded || k + 1 < c.stations.size() ? end : "");
                    ASSERT_TRUE(WriteFileBytes(rut, text));
                    const int32_t before = d.ChainCount();
                    ClearRecordedMessages();
                    if (c.refusedLine) {
                        EXPECT_FALSE(d.ImportRoute(rut));
                        EXPECT_EQ(d.ChainCount(), before);
                        ASSERT_EQ(RecordedMessages().size(), 1u);
                        EXPECT_NE(RecordedMessages()[0].text.find(
                                      rut + "\n" + std::to_string(c.refusedLine) + " 行目: "),
                                  std::string::npos)
                            << RecordedMessages()[0].text;
                        return;
                    }
                    EXPECT_TRUE(d.ImportRoute(rut))
                        << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
                    ASSERT_EQ(d.ChainCount(), static_cast<int32_t>(c.stations.size()));
                    for (size_t k = 0; k < c.stations.size(); ++k) {
                        EXPECT_EQ(d.state.chain[k].x, c.stations[k].x) << k;
                        EXPECT_EQ(d.state.chain[k].y, c.stations[k].y) << k;
                        EXPECT_NEAR(d.state.chain[k].z, c.stations[k].z + 2.5, 1e-9) << k;
                    }
                }();
            }
    }
    std::filesystem::remove_all(dir);
}

namespace {
class Recording : public OverlayCanvas {
public:
    void SetPen(uint32_t) override {}
    void Ellipse(int32_t l, int32_t t, int32_t, int32_t) override {
        calls.push_back("circle " + Pos(l + 4, t + 4));
    }
    void MoveTo(int32_t x, int32_t y) override { at = Pos(x, y); }
    void LineTo(int32_t x, int32_t y) override { calls.push_back("line " + at + " " + Pos(x, y)); }
    void Text(int32_t, int32_t, const std::string&) override {}
    void FillRect(int32_t l, int32_t t, int32_t, int32_t, uint32_t c) override {
        calls.push_back((c == 0x0000FF ? "red square " : "square ") + Pos(l + 4, t + 4));
    }
    static std::string Pos(int32_t x, int32_t y) { return std::to_string(x) + "," + std::to_string(y); }
    std::vector<std::string> calls;
    std::string at;
};
}  // namespace

// A chain read from a route file with a station at X = 1e308: the development along it is
// refused and every point keeps its coordinates.
TEST_F(TunnelCommand, ChainBeyondTheDevelopmentsRangeIsRefused) {
    CTunnelDevelopDlg d;
    ASSERT_TRUE(d.ImportRoute(TestData("damaged/tunnel-chain-1e308.RUT").c_str()));
    ASSERT_EQ(d.ChainCount(), 2);
    for (int i = 0; i < 20; ++i) Add(5.0 * i, 3 - 0.3 * i, 10 + 0.1 * i);
    std::vector<RandomPoint> before(g_points + 1, g_points + g_pointCount + 1);
    ClearRecordedMessages();
    EXPECT_FALSE(DevelopCylinderAlongChain(d.state));
    EXPECT_FALSE(d.state.Developed());
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        EXPECT_EQ(g_points[i].x, before[i - 1].x);
        EXPECT_EQ(g_points[i].y, before[i - 1].y);
        EXPECT_EQ(g_points[i].z, before[i - 1].z);
    }
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "座標値が大きすぎるため展開できません。");
}

TEST_F(TunnelCommand, OverlayDrawsBothSeries) {
    Add(10, 20, 0);
    Add(30, 40, 0);
    CTunnelDevelopDlg d;
    d.state.basePoint1 = 1, d.state.basePoint2 = 2;
    d.state.chain[0] = {true, 0, 0, 0};
    d.state.chain[1] = {true, 1e7, 0, 0};  // off the screen: breaks the line
    d.state.chain[2] = {true, -10, 5, 0};
    d.state.chain[3] = {true, -20, 5, 0};
    Recording canvas;
    DrawTunnelOverlay(canvas);
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{"red square 420,290", "line 420,290 440,270", "circle 440,270",
                                                      "red square 400,300", "circle 405,310",
                                                      "line 405,310 405,320", "circle 405,320"}));
}

// The route file cut at every byte, a byte changed, a NUL, a line doubled or dropped, line
// ends mixed, a byte-order mark: each read gives the whole file's chain, or (cut) its first
// stations each exactly as the whole file gives it; or the file is refused by name and the
// chain read before stays. Line ends change nothing; a mark in front is refused, as in every
// route file.
TEST_F(TunnelCommand, DamagedRouteFilesReadWhatTheyHoldOrChangeNothing) {
    std::string whole;
    ASSERT_TRUE(ReadFileBytes(TestData("route/fixture.RUT"), whole));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tunnel_route_damage";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "damaged.RUT").string();
    const std::string earlier = (dir / "earlier.RUT").string();
    std::string earlierText;
    for (int i = 0; i < 5; ++i) earlierText += "*****\r\n";
    earlierText += "A                 0.000         7.0000         8.0000     9.000\r\n";
    ASSERT_TRUE(WriteFileBytes(earlier, earlierText));
    CTunnelDevelopDlg d;
    d.OnHeightDifferenceChanged("1.5");
    ASSERT_TRUE(WriteFileBytes(path, whole));
    ASSERT_TRUE(d.ImportRoute(path));
    const std::vector<TunnelChainPoint> witness(d.state.chain.begin(), d.state.chain.begin() + d.ChainCount());
    ASSERT_EQ(witness.size(), 3u);
    EXPECT_EQ(witness[0].z, 123.457 + 1.5);
    auto same = [](const TunnelChainPoint& a, const TunnelChainPoint& b) {
        return a.present == b.present && a.x == b.x && a.y == b.y && a.z == b.z;
    };
    ASSERT_TRUE(d.ImportRoute(earlier));
    auto read = [&](const std::string& what, const std::string& bytes, bool mustRead, bool /*mayRead*/) {
        SCOPED_TRACE(what);
        const std::vector<TunnelChainPoint> kept(d.state.chain.begin(), d.state.chain.begin() + d.ChainCount());
        // Written plainly: a safe replace waits for the disk every time.
        ASSERT_TRUE(std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size()).good());
        ClearRecordedMessages();
        if (d.ImportRoute(path)) {
            EXPECT_TRUE(RecordedMessages().empty());
            const int32_t n = d.ChainCount();
            ASSERT_LE(n, 4);
            if (mustRead) {
                ASSERT_EQ(n, 3);
            }
            // Cut files give their first stations whole; other damage may change a number.
            if (what.rfind("cut", 0) == 0 || mustRead) {
                for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(same(d.state.chain[i], witness[i])) << "station " << i;
            }
            return;
        }
        EXPECT_TRUE(!mustRead || bytes.rfind("\xEF\xBB\xBF", 0) == 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find(path), std::string::npos);
        ASSERT_EQ(d.ChainCount(), static_cast<int32_t>(kept.size()));
        for (size_t i = 0; i < kept.size(); ++i) EXPECT_TRUE(same(d.state.chain[i], kept[i])) << "station " << i;
    };
    // The header and the last station's height lie within 40 bytes of the ends.
    std::mt19937 random(7321);
    testsupport::ReadCutAndDamaged(whole, whole.size(), testsupport::CutEnds(40), 0, testsupport::RandomCaseCount(30),
                                   random, read);
    std::filesystem::remove_all(dir);
}
