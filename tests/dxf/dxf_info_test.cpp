// The element information tool: picks, crossings of a Shift+click, deletions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "../support/random_count.h"
#include "dxf/dxf_info.h"
#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_store.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {

// Plan view, 1 pixel per metre: (north, east) shows at column 400 + east, row 300 - north.
class DxfInfo : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        ClearDxfPick();
        g_dxfPrevPickFirst = g_dxfPrevPickLast = 0;
        g_dxfClickAlternate = false;
        g_dxfSearchOnLine = 0;
        ReleaseDataModel();
    }
    static void Reset() {
        InitDataModel();
        ClearDxfPick();
        ClearRecordedMessages();
        g_dxfPrevPickFirst = g_dxfPrevPickLast = 0;
        g_dxfClickAlternate = false;
        g_dxfSearchOnLine = 0;
        g_bufferMaxX = 800;
        g_bufferMaxY = 600;
        g_viewportCenterX = 400;
        g_viewportCenterY = 300;
        g_viewCenterX = g_viewCenterY = 0;
        g_viewScale = 1;
        g_birdsEyeOn = 0;
        g_projectionValid = 0;
    }
    static int32_t Add(uint8_t pen, double north, double east, const char* text = "") {
        DxfTarget target = DXF_TARGET_ENTITIES;
        EXPECT_EQ(EnsureDxfCapacity(target, 1), 1);
        DxfElement& e = AppendDxfRecord(target);
        std::memset(&e, 0, sizeof e);
        e.pen = pen;
        e.x = north;
        e.y = east;
        e.z = north + east;
        std::snprintf(e.text, sizeof e.text, "%s", text);
        g_projectionValid = 0;
        return g_dxfElementCount;
    }
    // Clicks on the element's screen position.
    static bool ClickOn(int32_t e, bool shift = false) {
        const DxfElement& el = g_dxfElementsBlock.Data()[e];
        return DxfInfoClick(400 + static_cast<int32_t>(el.y), 300 - static_cast<int32_t>(el.x), shift);
    }
    static std::vector<uint8_t> Pens() {
        std::vector<uint8_t> v;
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) v.push_back(g_dxfElementsBlock.Data()[i].pen);
        return v;
    }
    static std::vector<double> Easts() {
        std::vector<double> v;
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) v.push_back(g_dxfElementsBlock.Data()[i].y);
        return v;
    }
};

TEST_F(DxfInfo, PolylineRanges) {
    // 1 MOVE, 2 DRAW, 3 DRAW, 4 POINT, 5 MOVE, 6 TEXT, 7 MOVE, 8 DRAW
    const uint8_t pens[] = {0, 1, 1, 2, 0, 3, 0, 1};
    for (int k = 0; k < 8; ++k) Add(pens[k], 0, k * 10);
    const std::pair<int32_t, int32_t> expected[] = {{1, 3}, {1, 3}, {1, 3}, {1, 3}, {5, 5}, {5, 5}, {7, 8}, {7, 8}};
    for (int32_t e = 1; e <= 8; ++e) EXPECT_EQ(ResolveDxfPolylineRange(e), expected[e - 1]) << e;
}

TEST_F(DxfInfo, ClicksPickAndNarrow) {
    for (int k = 0; k < 5; ++k) Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, 0, k * 20 - 40);  // 1..5
    Add(DXF_PEN_MOVE, 50, -40);                                                      // 6
    Add(DXF_PEN_DRAW, 50, 40);                                                       // 7
    const int32_t text = Add(DXF_PEN_TEXT, -50, 0, "12.5");                           // 8
    struct Row {
        const char* what;
        int32_t element;  // clicked; 0 a click away from everything
        int32_t picked, first, last;
    };
    const Row rows[] = {
        {"a vertex: its polyline", 2, 2, 1, 5},
        {"a second vertex of it: the part between", 4, 2, 2, 4},
        {"another polyline: all of it", 7, 7, 6, 7},
        {"nothing near: the pick stays", 0, 7, 6, 7},
        {"a text after a polyline: the text alone", text, text, text, text},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.element)
            EXPECT_FALSE(ClickOn(r.element));
        else
            EXPECT_FALSE(DxfInfoClick(700, 550, false));
        EXPECT_EQ(g_pickedDxfElement, r.picked);
        EXPECT_EQ(g_pickedDxfFirst, r.first);
        EXPECT_EQ(g_pickedDxfLast, r.last);
    }
    EXPECT_STREQ(g_dxfPickText, "12.5");
    EXPECT_EQ(g_dxfPickX, -50);
    EXPECT_EQ(g_dxfPickZ, -50);
}

TEST_F(DxfInfo, ShiftClickMarksCrossingsOnlyRightAfterAPlainClick) {
    Add(DXF_PEN_MOVE, -50, 0);  // 1: runs north along east 0
    Add(DXF_PEN_DRAW, 50, 0);   // 2
    Add(DXF_PEN_MOVE, 10, -50); // 3: runs east at north 10, then back at north -20
    Add(DXF_PEN_DRAW, 10, 50);  // 4
    Add(DXF_PEN_DRAW, -20, 50); // 5
    Add(DXF_PEN_DRAW, -20, -50);// 6
    const int32_t point = Add(DXF_PEN_POINT, 80, 80);

    EXPECT_FALSE(ClickOn(1, true)) << "the first Shift+click is a plain click";
    EXPECT_EQ(g_pickedDxfFirst, 1);
    g_dxfSearchOnLine = 1;
    EXPECT_TRUE(DxfInfoClick(430, 290, true));  // on segment 3-4
    ASSERT_EQ(g_dxfMarkedPoints.size(), 2u);
    EXPECT_NEAR(g_dxfMarkedPoints[0].x, 10, 1e-9);
    EXPECT_NEAR(g_dxfMarkedPoints[0].y, 0, 1e-9);
    EXPECT_NEAR(g_dxfMarkedPoints[1].x, -20, 1e-9);
    EXPECT_EQ(g_pickedDxfElement, 0) << "the pick is cleared";
    EXPECT_FALSE(DxfInfoClick(430, 290, true)) << "a second Shift+click picks";
    EXPECT_TRUE(g_dxfMarkedPoints.empty());

    struct Row {
        const char* what;
        int32_t plainOn;  // element of the plain click first
        int32_t column, row;
        size_t marks;
    };
    const Row rows[] = {
        {"the same polyline", 3, 430, 290, 0},
        {"a point as the range", point, 480, 220, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        g_dxfSearchOnLine = 0;
        EXPECT_FALSE(ClickOn(r.plainOn));
        g_dxfSearchOnLine = 1;
        DxfInfoClick(r.column, r.row, true);
        EXPECT_EQ(g_dxfMarkedPoints.size(), r.marks);
    }
    // A previous range beyond a store that shrank is held to the store.
    g_dxfSearchOnLine = 0;
    ClickOn(1);
    g_dxfPrevPickLast = 500;
    g_dxfSearchOnLine = 1;
    EXPECT_TRUE(DxfInfoClick(430, 290, true));
}

TEST_F(DxfInfo, DeleteThePickedRange) {
    struct Row {
        const char* what;
        int32_t click1, click2;
        std::vector<double> easts;
        std::vector<uint8_t> pens;
    };
    // Polyline 1..5 at east 0, 10, 20, 30, 40, then polyline 6..8 at east 50, 60, 70.
    const Row rows[] = {
        {"middle part: the ends stay joined", 2, 4, {0, 40, 50, 60, 70}, {0, 1, 0, 1, 1}},
        {"from a first vertex: the rest starts anew", 6, 7, {0, 10, 20, 30, 40, 70},
         {0, 1, 1, 1, 1, 0}},
        {"a whole polyline", 7, 0, {0, 10, 20, 30, 40}, {0, 1, 1, 1, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        for (int k = 0; k < 5; ++k) Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, 0, k * 10);
        Add(DXF_PEN_MOVE, 0, 50);
        Add(DXF_PEN_DRAW, 0, 60);
        Add(DXF_PEN_DRAW, 0, 70);
        ClickOn(r.click1);
        if (r.click2) ClickOn(r.click2);
        QueueMessageAnswer(msg::kIdYes);
        DeleteSearchedElements();
        EXPECT_EQ(Easts(), r.easts);
        EXPECT_EQ(Pens(), r.pens);
        EXPECT_EQ(g_pickedDxfElement, 0);
    }
    // A pick beyond the store: message, nothing changes.
    Reset();
    Add(DXF_PEN_POINT, 0, 0);
    g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 2;
    DeleteSearchedElements();
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "選択要素番号が不正です。");
    EXPECT_EQ(g_dxfElementCount, 1);
    // Answered No: nothing goes, the pick is cleared.
    g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 1;
    QueueMessageAnswer(msg::kIdNo);
    DeleteSearchedElements();
    EXPECT_EQ(g_dxfElementCount, 1);
    EXPECT_EQ(g_pickedDxfElement, 0);
}

// Where the Shift+clicked line meets the picked one at a vertex, the two segments that end
// there both report that place: one crossing, one mark (each mark becomes a random point).
// A zigzag of vertices at north +-5, 20 m apart along east, crossed by a straight line at
// north c, and by a line that bends on the zigzag's peak; about the origin and near 1e6.
TEST_F(DxfInfo, ACrossingAtAVertexIsMarkedOnce) {
    struct Row {
        const char* what;
        double c;  // north of the straight line; NaN: the bent line instead
        std::vector<std::pair<double, double>> marks;  // (north, east)
    };
    const double kBent = std::nan("");
    const Row rows[] = {
        {"through the top vertices", 5, {{5, -40}, {5, 0}, {5, 40}}},
        {"through the bottom vertices and both ends", -5, {{-5, -60}, {-5, -20}, {-5, 20}, {-5, 60}}},
        {"a millimetre below the top", 5 - 1e-3,
         {{4.999, -40.002}, {4.999, -39.998}, {4.999, -0.002}, {4.999, 0.002}, {4.999, 39.998}, {4.999, 40.002}}},
        {"through the middles", 0, {{0, -50}, {0, -30}, {0, -10}, {0, 10}, {0, 30}, {0, 50}}},
        {"bending on the peak at east 0", kBent, {{5, 0}}},
    };
    for (double origin : {0.0, 1e6}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.what) + (origin != 0 ? " near 1e6" : ""));
            Reset();
            g_viewCenterX = g_viewCenterY = origin;
            for (int j = 0; j <= 6; ++j)
                Add(j ? DXF_PEN_DRAW : DXF_PEN_MOVE, origin + (j % 2 ? 5 : -5), origin - 60 + 20 * j);
            int32_t clickColumn = 490, clickRow = 300;
            if (std::isnan(r.c)) {
                Add(DXF_PEN_MOVE, origin - 10, origin + 5);
                Add(DXF_PEN_DRAW, origin + 5, origin);
                Add(DXF_PEN_DRAW, origin + 20, origin + 5);
                clickColumn = 404, clickRow = 288;  // on the line's second leg, north 12.5
            } else {
                Add(DXF_PEN_MOVE, origin + r.c, origin - 100);
                Add(DXF_PEN_DRAW, origin + r.c, origin + 100);
                clickRow = 300 - static_cast<int32_t>(std::lround(r.c));
            }
            DxfInfoClick(400 - 60, 300 + 5, false);  // on the zigzag's first vertex
            ASSERT_EQ(g_pickedDxfLast, 7);
            ASSERT_TRUE(DxfInfoClick(clickColumn, clickRow, true));
            std::vector<std::pair<double, double>> got;
            for (const DxfMarkedPoint& m : g_dxfMarkedPoints) got.push_back({m.x - origin, m.y - origin});
            std::sort(got.begin(), got.end(), [](auto a, auto b) { return a.second < b.second; });
            EXPECT_EQ(got.size(), r.marks.size());
            if (got.size() != r.marks.size()) continue;
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_NEAR(got[k].first, r.marks[k].first, 1e-6) << k;
                EXPECT_NEAR(got[k].second, r.marks[k].second, 1e-6) << k;
            }
        }
    }
}

// Two polylines drawn on a 10 m lattice, so that they meet at each other's vertices and
// cross on them, run through and fold back, twin vertices included; about the origin and
// near 1e6. A Shift+click on the second marks each place where the two meet once: the
// witness is the set of meeting points in exact rational arithmetic (non-parallel pairs).
TEST_F(DxfInfo, ShiftClickMarksEachPlaceWhereTwoLatticePolylinesMeetOnce) {
    using Lattice = std::pair<int64_t, int64_t>;  // (north, east) in lattice steps
    std::mt19937_64 rng(20261216);
    const int32_t cases = testsupport::RandomCaseCount(300);
    int32_t failures = 0;
    for (int32_t n = 0; n < cases && failures < 10; ++n) {
        Reset();
        const double origin = n % 2 ? 1e6 : 0;
        g_viewCenterX = g_viewCenterY = origin;
        auto draw = [&](size_t count) {
            std::vector<Lattice> v;
            for (size_t k = 0; k < count; ++k) {
                if (k > 0 && rng() % 6 == 0)
                    v.push_back(v.back());
                else
                    v.push_back({static_cast<int64_t>(rng() % 6), static_cast<int64_t>(rng() % 6)});
            }
            return v;
        };
        // Every third case the Shift+click falls on the picked polyline itself: then the
        // places where it meets itself count, less each vertex where one segment follows
        // another (twins between them or not).
        const bool itself = n % 3 == 2;
        std::vector<Lattice> a = draw(2 + rng() % 6);
        // The clicked line ends with a lead far from the rest, where the click falls.
        std::vector<Lattice> b = draw(1 + rng() % 6);
        if (itself) b = a;
        b.insert(b.end(), {{-6, -10}, {-10, -10}});
        if (itself) a = b;
        if (!itself)
            for (size_t k = 0; k < a.size(); ++k)
                Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, origin + 10.0 * a[k].first, origin + 10.0 * a[k].second);
        const int32_t bFirst = g_dxfElementCount + 1;
        for (size_t k = 0; k < b.size(); ++k)
            Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, origin + 10.0 * b[k].first, origin + 10.0 * b[k].second);
        if (itself) {
            // The whole polyline picked by a plain click on its first vertex.
            g_pickedDxfElement = g_pickedDxfFirst = bFirst;
            g_pickedDxfLast = g_dxfElementCount;
        }
        g_dxfPrevPickFirst = 1;
        g_dxfPrevPickLast = static_cast<int32_t>(a.size());
        g_dxfClickAlternate = true;
        ASSERT_TRUE(DxfInfoClick(400 - 100, 300 + 80, true));  // on the lead, at (-80, -100)
        if (itself) {
            ASSERT_EQ(g_dxfPrevPickLast, g_dxfElementCount);
        }

        // Meeting points as (north, east, denominator) in lowest terms.
        std::set<std::tuple<int64_t, int64_t, int64_t>> want;
        auto cross = [](Lattice u, Lattice v) { return u.first * v.second - u.second * v.first; };
        auto sub = [](Lattice u, Lattice v) { return Lattice{u.first - v.first, u.second - v.second}; };
        for (size_t i = 0; i + 1 < a.size(); ++i)
            for (size_t j = 0; j + 1 < b.size(); ++j) {
                if (itself) {
                    const size_t lo = std::min(i, j), hi = std::max(i, j);
                    bool follow = true;
                    for (size_t k = lo + 1; k < hi; ++k) follow = follow && a[k] == a[k + 1];
                    if (follow) continue;
                }
                const Lattice r = sub(a[i + 1], a[i]), s = sub(b[j + 1], b[j]), q = sub(b[j], a[i]);
                int64_t d = cross(r, s), t = cross(q, s), u = cross(q, r);
                if (d == 0) continue;
                if (d < 0) d = -d, t = -t, u = -u;
                if (t < 0 || t > d || u < 0 || u > d) continue;
                int64_t x = a[i].first * d + t * r.first, y = a[i].second * d + t * r.second;
                const int64_t g = std::gcd(std::gcd(x, y), d);
                want.insert({x / g, y / g, d / g});
            }
        std::vector<std::pair<double, double>> expected;
        for (const auto& [x, y, d] : want) expected.push_back({10.0 * x / d, 10.0 * y / d});
        std::vector<std::pair<double, double>> got;
        for (const DxfMarkedPoint& m : g_dxfMarkedPoints) got.push_back({m.x - origin, m.y - origin});
        bool same = got.size() == expected.size();
        std::vector<bool> used(got.size());
        for (size_t k = 0; same && k < expected.size(); ++k) {
            same = false;
            for (size_t m = 0; !same && m < got.size(); ++m)
                if (!used[m] && std::fabs(got[m].first - expected[k].first) < 1e-6 &&
                    std::fabs(got[m].second - expected[k].second) < 1e-6)
                    used[m] = same = true;
        }
        if (!same) {
            ++failures;
            std::string text;
            for (size_t k = 0; k < std::max(got.size(), expected.size()); ++k) {
                char line[160];
                std::snprintf(line, sizeof line, "\n  %.12g, %.12g  /  %.12g, %.12g", k < got.size() ? got[k].first : NAN,
                              k < got.size() ? got[k].second : NAN, k < expected.size() ? expected[k].first : NAN,
                              k < expected.size() ? expected[k].second : NAN);
                text += line;
            }
            std::string lines;
            for (const Lattice& v : a) lines += " (" + std::to_string(v.first) + "," + std::to_string(v.second) + ")";
            lines += " |";
            for (const Lattice& v : b) lines += " (" + std::to_string(v.first) + "," + std::to_string(v.second) + ")";
            ADD_FAILURE() << "case " << n << ": " << got.size() << " marks, " << expected.size() << " places:" << lines << text;
        }
    }
}

// A Shift+click on the polyline picked before: two segments that follow each other meet at
// their common vertex without crossing there, twin vertices between them or not; where the polyline does cross itself, one
// mark. A zigzag (no crossing) and a bow tie whose first and third legs cross at (20, 20).
TEST_F(DxfInfo, AShiftClickOnThePickedPolylineMarksOnlyWhereItCrossesItself) {
    struct Row {
        const char* what;
        std::vector<std::pair<double, double>> vertices;  // (north, east)
        int32_t column, row;                              // the Shift+click, on a later segment
        std::vector<std::pair<double, double>> marks;
    };
    const Row rows[] = {
        {"zigzag", {{-5, -60}, {5, -40}, {-5, -20}, {5, 0}, {-5, 20}}, 390, 300, {}},
        {"zigzag with a twin vertex", {{-5, -60}, {5, -40}, {5, -40}, {-5, -20}, {5, 0}, {-5, 20}}, 390, 300, {}},
        {"bow tie", {{0, 0}, {40, 40}, {40, 0}, {0, 40}}, 410, 270, {{20, 20}}},
        // Closed: the first and the last segment meet where it closes, on the same place or
        // twins micrometres apart, with a doubled vertex there or not.
        {"closed square", {{0, 0}, {0, 40}, {40, 40}, {40, 0}, {0, 0}}, 400, 280, {}},
        {"closed square, ends a micrometre apart", {{0, 0}, {0, 40}, {40, 40}, {40, 0}, {1e-6, -1e-6}}, 400, 280, {}},
        {"closed square, doubled first and last vertex",
         {{0, 0}, {0, 0}, {0, 40}, {40, 40}, {40, 0}, {3e-6, 0}, {0, 0}}, 400, 280, {}},
        {"closed bow tie", {{0, 0}, {40, 40}, {40, 0}, {0, 40}, {0, 0}}, 410, 270, {{20, 20}}},
        // Closed where it started, then on: there it does cross itself.
        {"through its start again", {{0, 0}, {0, 40}, {40, 40}, {-40, -40}}, 410, 270, {{0, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        for (size_t k = 0; k < r.vertices.size(); ++k)
            Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, r.vertices[k].first, r.vertices[k].second);
        ClickOn(1);
        ASSERT_EQ(g_pickedDxfLast, static_cast<int32_t>(r.vertices.size()));
        ASSERT_TRUE(DxfInfoClick(r.column, r.row, true));
        EXPECT_EQ(g_dxfMarkedPoints.size(), r.marks.size());
        if (g_dxfMarkedPoints.size() != r.marks.size()) continue;
        for (size_t k = 0; k < r.marks.size(); ++k) {
            EXPECT_NEAR(g_dxfMarkedPoints[k].x, r.marks[k].first, 1e-9);
            EXPECT_NEAR(g_dxfMarkedPoints[k].y, r.marks[k].second, 1e-9);
        }
    }
}

// A polyline of one vertex (a lone MOVE) is its own range wherever it lies, the store's
// last element too: picked, it is deleted alone, with no search failure told.
TEST_F(DxfInfo, ALoneVertexIsPickedAndDeletedAloneAlsoAtTheEnd) {
    const struct {
        const char* what;
        std::vector<uint8_t> pens;
        int32_t click;
        std::vector<uint8_t> left;
    } rows[] = {
        {"at the end after a polyline", {DXF_PEN_MOVE, DXF_PEN_DRAW, DXF_PEN_MOVE}, 3, {DXF_PEN_MOVE, DXF_PEN_DRAW}},
        {"at the end after a text", {DXF_PEN_TEXT, DXF_PEN_MOVE}, 2, {DXF_PEN_TEXT}},
        {"the only element", {DXF_PEN_MOVE}, 1, {}},
        {"before a polyline", {DXF_PEN_MOVE, DXF_PEN_MOVE, DXF_PEN_DRAW}, 1, {DXF_PEN_MOVE, DXF_PEN_DRAW}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Reset();
        for (size_t k = 0; k < r.pens.size(); ++k) Add(r.pens[k], 0, 20.0 * k);
        const auto range = ResolveDxfPolylineRange(r.click);
        EXPECT_EQ(range, std::make_pair(r.click, r.click));
        ClickOn(r.click);
        EXPECT_EQ(g_pickedDxfFirst, r.click);
        EXPECT_EQ(g_pickedDxfLast, r.click);
        QueueMessageAnswer(msg::kIdYes);
        DeleteSearchedElements();
        EXPECT_EQ(Pens(), r.left);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "よろしいですか。");
    }
}

TEST_F(DxfInfo, DeleteOutsideTheViewKeepsInsidePartsAsPolylines) {
    // View 800 x 600 at 1 pixel per metre: radius 5/6 x sqrt(800 x 600) = 577.35.
    const double easts[] = {0, 500, 700, 500, 0, 900};
    for (int k = 0; k < 6; ++k) Add(k ? DXF_PEN_DRAW : DXF_PEN_MOVE, 0, easts[k]);
    Add(DXF_PEN_POINT, 577, 0);
    Add(DXF_PEN_TEXT, 578, 0);
    QueueMessageAnswer(msg::kIdYes);
    DeleteElementsOutsideView();
    EXPECT_EQ(Easts(), (std::vector<double>{0, 500, 500, 0, 0}));
    EXPECT_EQ(Pens(), (std::vector<uint8_t>{0, 1, 0, 1, 2}));
}

}  // namespace
