// The reader against drawings written by ezdxf, and what ezdxf's and GDAL's geometry say
// those drawings hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <sstream>

#include "dxf/dxf_spline.h"
#include "dxf/dxf_writer.h"
#include "dxf_oracles.h"
#include "dxf_test_support.h"
#include "../support/random_count.h"

namespace {
namespace fs = std::filesystem;
using namespace dxftest;

constexpr double kTol = 1e-9;

fs::path g_fixtures;
bool g_fixturesMade = false;

std::string Script() { return std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_fixtures.py"; }

class EzdxfDrawings : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (g_fixturesMade || !HaveEzdxf()) return;
        g_fixtures = ScratchDir("ezdxf");
        g_fixturesMade = RunCommand("/usr/bin/python3 " + Script() + " " + g_fixtures.string());
    }
    static void TearDownTestSuite() {
        if (!g_fixtures.empty()) fs::remove_all(g_fixtures);
        g_fixtures.clear();
        g_fixturesMade = false;
    }
    void SetUp() override {
        if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
        ASSERT_TRUE(g_fixturesMade) << "ezdxf could not write the fixtures";
    }
};

std::vector<std::vector<std::string>> Expectations(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(ReadBytes(g_fixtures / (name + ".exp")));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        while (words >> word) w.push_back(word);
        if (!w.empty()) rows.push_back(w);
    }
    return rows;
}

double D(const std::string& s) { return std::stod(s); }

std::string Unhex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

enum class Check { kExact, kCircle, kBulges, kText, kSpline, kEdges };

// "L <hex>": a layer of these bytes was read.
void ExpectLayer(const std::string& hex) {
    const std::string stored = Unhex(hex) + "\n";
    bool found = false;
    for (int32_t i = 1; i <= g_dxfLayerCount; ++i) found = found || stored == g_dxfLayers[i].name;
    EXPECT_TRUE(found) << "layer bytes " << hex;
}

// "E pen north east z [colour]" an element; "B north east north east" the least and the
// greatest place of all of them (ezdxf's bounding box).
void CheckExact(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> box;
    for (const auto& row : Expectations(name)) {
        if (row[0] == "L")
            ExpectLayer(row[1]);
        else if (row[0] == "B")
            box = row;
        else if (row[0] == "E")
            rows.push_back(row);
    }
    const auto got = Elements();
    ASSERT_EQ(got.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(got[i].pen, std::stoi(rows[i][1]));
        EXPECT_NEAR(got[i].x, D(rows[i][2]), kTol);
        EXPECT_NEAR(got[i].y, D(rows[i][3]), kTol);
        EXPECT_NEAR(got[i].z, D(rows[i][4]), kTol);
        EXPECT_EQ(got[i].sourceX, got[i].x);
        EXPECT_EQ(got[i].sourceY, got[i].y);
        if (rows[i].size() > 5) {
            EXPECT_EQ(got[i].colour, std::stoi(rows[i][5]));
        }
    }
    if (!box.empty()) {
        const auto [north0, north1] = std::minmax_element(got.begin(), got.end(), [](auto& a, auto& b) { return a.x < b.x; });
        const auto [east0, east1] = std::minmax_element(got.begin(), got.end(), [](auto& a, auto& b) { return a.y < b.y; });
        EXPECT_NEAR(north0->x, D(box[1]), kTol);
        EXPECT_NEAR(east0->y, D(box[2]), kTol);
        EXPECT_NEAR(north1->x, D(box[3]), kTol);
        EXPECT_NEAR(east1->y, D(box[4]), kTol);
    }
}

// Points in drawing axes (x east, y north).
double OffCircle(double x, double y, double cx, double cy, double r) { return std::fabs(std::hypot(x - cx, y - cy) - r); }

void CheckCircle(const std::string& name) {
    std::map<std::string, std::vector<std::string>> rows;
    for (const auto& r : Expectations(name)) rows[r[0]] = r;
    const auto got = Elements();
    ASSERT_GE(got.size(), 2u);
    const double cx = D(rows["CIRCLE"][1]), cy = D(rows["CIRCLE"][2]), r = D(rows["CIRCLE"][3]);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].pen, i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW);
        EXPECT_LE(OffCircle(got[i].y, got[i].x, cx, cy, r), kTol) << "point " << i + 1;
    }
    EXPECT_NEAR(got.front().y, D(rows["START"][1]), kTol);
    EXPECT_NEAR(got.front().x, D(rows["START"][2]), kTol);
    EXPECT_NEAR(got.back().y, D(rows["END"][1]), kTol);
    EXPECT_NEAR(got.back().x, D(rows["END"][2]), kTol);
    if (rows.count("COUNT")) {
        EXPECT_EQ(got.size(), std::stoul(rows["COUNT"][1]));
    }
    if (rows.count("SPAN")) {
        // The angle swept point to point: the arc goes the way and the length it should.
        double turned = 0;
        for (size_t i = 1; i < got.size(); ++i) {
            const double ax = got[i - 1].y - cx, ay = got[i - 1].x - cy, bx = got[i].y - cx, by = got[i].x - cy;
            turned += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
        }
        EXPECT_NEAR(turned * 180 / std::numbers::pi, D(rows["SPAN"][1]), 1e-6);
    }
}

void CheckBulges(const std::string& name) {
    const auto rows = Expectations(name);
    const auto got = Elements();
    size_t k = 0;  // next element
    const std::vector<std::string>* arc = nullptr;
    const std::vector<std::string>* previous = nullptr;
    for (const auto& row : rows) {
        if (row[0] == "A") {
            arc = &row;
            continue;
        }
        const double vx = D(row[1]), vy = D(row[2]), vz = D(row[3]);
        if (arc) {
            const double cx = D((*arc)[1]), cy = D((*arc)[2]), r = D((*arc)[3]);
            // The arc starts on the earlier vertex itself.
            ASSERT_LT(k, got.size());
            EXPECT_EQ(got[k].y, D((*previous)[1]));
            EXPECT_EQ(got[k].x, D((*previous)[2]));
            size_t arcPoints = 0;
            double lastX = got[k].y, lastY = got[k].x;
            // The angle swept around the centre, point to point: the arc goes the way
            // and the length the bulge says, not the other way round.
            double turned = 0;
            auto turn = [&](double x, double y) {
                const double ax = lastX - cx, ay = lastY - cy, bx = x - cx, by = y - cy;
                turned += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
            };
            ++k;
            while (k < got.size() && !(got[k].y == vx && got[k].x == vy)) {
                EXPECT_LE(OffCircle(got[k].y, got[k].x, cx, cy, r), kTol) << "element " << k + 1;
                const double sag = r - std::hypot((lastX + got[k].y) / 2 - cx, (lastY + got[k].x) / 2 - cy);
                EXPECT_LE(sag, 0.001 + kTol);
                turn(got[k].y, got[k].x);
                lastX = got[k].y, lastY = got[k].x;
                ++k, ++arcPoints;
            }
            // Rows with the swept angle hold flat arcs too, which need no inner points.
            if (arc->size() > 4) {
                turn(vx, vy);
                EXPECT_NEAR(turned, D((*arc)[4]), 1e-9) << "arc before vertex " << vx << " " << vy;
            } else {
                EXPECT_GT(arcPoints, 2u);
            }
            EXPECT_LE(r - std::hypot((lastX + vx) / 2 - cx, (lastY + vy) / 2 - cy), 0.001 + kTol);
            arc = nullptr;
        }
        ASSERT_LT(k, got.size()) << "vertex " << vx << " " << vy << " missing";
        EXPECT_EQ(got[k].y, vx);
        EXPECT_EQ(got[k].x, vy);
        EXPECT_NEAR(got[k].z, vz, kTol);
        EXPECT_EQ(got[k].pen, k == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW);
        previous = &row;
        ++k;
    }
    EXPECT_EQ(k, got.size());
}

void CheckText(const std::string& name) {
    const auto got = Elements();
    size_t k = 0;
    for (const auto& row : Expectations(name)) {
        if (row[0] == "L") {
            ExpectLayer(row[1]);
            continue;
        }
        ASSERT_LT(k, got.size());
        const DxfElement& e = got[k++];
        EXPECT_EQ(e.pen, DXF_PEN_TEXT);
        EXPECT_NEAR(e.x, D(row[1]), kTol);
        EXPECT_NEAR(e.y, D(row[2]), kTol);
        EXPECT_NEAR(e.z, D(row[3]), kTol);
        EXPECT_NEAR(e.textHeight, D(row[4]), kTol);
        EXPECT_NEAR(e.textAngle, D(row[5]), kTol);
        EXPECT_EQ(std::string(e.text), Unhex(row[6]));
    }
    EXPECT_EQ(k, got.size());
}

// A degree-1 curve is the polyline through ezdxf's corners: it starts and ends on them,
// passes each in order, and every drawn point lies on the leg it has reached.
void CheckPolylineSpline(const std::vector<DxfPoint3>& corners) {
    const auto got = Elements();
    ASSERT_GE(got.size(), 2u);
    auto at = [&](size_t i, const DxfPoint3& c) {
        return std::fabs(got[i].y - c.x) <= kTol && std::fabs(got[i].x - c.y) <= kTol &&
               std::fabs(got[i].z - c.z) <= kTol;
    };
    EXPECT_TRUE(at(0, corners.front()));
    EXPECT_TRUE(at(got.size() - 1, corners.back()));
    size_t leg = 0;  // the drawn point lies on corners[leg] .. corners[leg + 1]
    for (size_t i = 1; i < got.size(); ++i) {
        while (leg + 2 < corners.size() && at(i - 1, corners[leg + 1])) ++leg;
        const DxfPoint3 &a = corners[leg], &b = corners[leg + 1];
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double t = ((got[i].y - a.x) * dx + (got[i].x - a.y) * dy + (got[i].z - a.z) * dz) /
                         (dx * dx + dy * dy + dz * dz);
        EXPECT_GE(t, -1e-12) << "element " << i + 1;
        EXPECT_LE(t, 1 + 1e-12) << "element " << i + 1;
        EXPECT_NEAR(got[i].y, a.x + t * dx, kTol) << "element " << i + 1;
        EXPECT_NEAR(got[i].x, a.y + t * dy, kTol) << "element " << i + 1;
        EXPECT_NEAR(got[i].z, a.z + t * dz, kTol) << "element " << i + 1;
    }
    for (const DxfPoint3& c : corners) {
        bool found = false;
        for (size_t i = 0; i < got.size() && !found; ++i) found = at(i, c);
        EXPECT_TRUE(found) << "corner " << c.x << " " << c.y << " not drawn";
    }
}

void CheckSpline(const std::string& name) {
    int32_t order = 0;
    std::vector<double> knots;
    int32_t controls = 0;
    std::vector<double> ends;  // first and last point of ezdxf's approximation
    std::vector<DxfPoint3> corners;
    std::vector<double> circle;  // centre and radius of a rational circle
    for (const auto& row : Expectations(name)) {
        if (row[0] == "CIRCLE")
            for (size_t i = 1; i < row.size(); ++i) circle.push_back(D(row[i]));
        if (row[0] == "ENDS")
            for (size_t i = 1; i < row.size(); ++i) ends.push_back(D(row[i]));
        if (row[0] == "P") corners.push_back({D(row[1]), D(row[2]), D(row[3])});
        if (row[0] == "SPLINE") order = std::stoi(row[1]);
        if (row[0] == "K")
            for (size_t i = 1; i < row.size(); ++i) knots.push_back(D(row[i]));
        if (row[0] == "C") ++controls;
    }
    ASSERT_EQ(static_cast<int32_t>(knots.size()) - controls, order);
    if (!corners.empty()) {
        CheckPolylineSpline(corners);
        return;
    }
    const std::vector<double> params = BSplineSampleParameters(controls, order, knots);
    std::string text;
    for (double t : params) {
        char b[64];
        std::snprintf(b, sizeof b, "%.17g\n", t);
        text += b;
    }
    const fs::path paramFile = g_fixtures / (name + ".t");
    WriteBytes(paramFile, text);
    std::string out;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + Script() + " --bspline " + (g_fixtures / (name + ".exp")).string() +
                               " " + paramFile.string(),
                           &out));
    std::vector<DxfPoint3> curve;
    std::istringstream in(out);
    DxfPoint3 p;
    while (in >> p.x >> p.y >> p.z) curve.push_back(p);
    ASSERT_EQ(curve.size(), params.size());
    const auto got = Elements();
    ASSERT_GE(got.size(), 2u);
    // Thinning keeps a subsequence of the samples, the first and the last among them.
    size_t j = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        while (j < curve.size() && !(std::fabs(curve[j].x - got[i].y) <= kTol && std::fabs(curve[j].y - got[i].x) <= kTol &&
                                     std::fabs(curve[j].z - got[i].z) <= kTol))
            ++j;
        ASSERT_LT(j, curve.size()) << "element " << i + 1 << " is no point of the curve at the sampled parameters";
        if (i == 0) {
            EXPECT_EQ(j, 0u);
        }
        ++j;
    }
    EXPECT_EQ(j, curve.size());
    if (circle.size() == 3) {
        // Closed form: every drawn point on the circle, a hair of rounding off at 1e6.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(std::hypot(got[i].y - circle[0], got[i].x - circle[1]), circle[2],
                        1e-9 * (1 + circle[2]))
                << "element " << i + 1;
    }
    if (ends.size() == 6) {
        // The drawn curve runs the whole curve: from ezdxf's first point to its last.
        EXPECT_NEAR(got.front().y, ends[0], kTol);
        EXPECT_NEAR(got.front().x, ends[1], kTol);
        EXPECT_NEAR(got.front().z, ends[2], kTol);
        EXPECT_NEAR(got.back().y, ends[3], kTol);
        EXPECT_NEAR(got.back().x, ends[4], kTol);
        EXPECT_NEAR(got.back().z, ends[5], kTol);
    }
}

// "S north east z north east z": an edge ezdxf says is shown. The drawn segments are the
// shown edges, each once, in any order and either way.
void CheckEdges(const std::string& name) {
    using Segment = std::array<double, 6>;
    std::vector<Segment> want;
    for (const auto& row : Expectations(name))
        if (row[0] == "S") want.push_back({D(row[1]), D(row[2]), D(row[3]), D(row[4]), D(row[5]), D(row[6])});
    ASSERT_FALSE(want.empty());
    const auto got = Elements();
    std::vector<Segment> drawn;
    for (size_t i = 1; i < got.size(); ++i)
        if (got[i].pen == DXF_PEN_DRAW)
            drawn.push_back({got[i - 1].x, got[i - 1].y, got[i - 1].z, got[i].x, got[i].y, got[i].z});
    ASSERT_EQ(drawn.size(), want.size());
    for (const Segment& w : want) {
        const Segment back = {w[3], w[4], w[5], w[0], w[1], w[2]};
        const auto same = [](const Segment& a, const Segment& b) {
            for (size_t k = 0; k < 6; ++k)
                if (std::fabs(a[k] - b[k]) > kTol) return false;
            return true;
        };
        const auto found = std::find_if(drawn.begin(), drawn.end(),
                                        [&](const Segment& d) { return same(d, w) || same(d, back); });
        ASSERT_NE(found, drawn.end()) << "edge " << w[0] << " " << w[1] << " - " << w[3] << " " << w[4] << " not drawn";
        drawn.erase(found);
    }
}

struct Case {
    const char* name;
    Check check;
};

const Case kCases[] = {
    {"line_R12", Check::kExact},          {"line_R2000", Check::kExact},
    {"line_mirrored_R12", Check::kExact}, {"line_mirrored_R2000", Check::kExact},
    {"point_R12", Check::kExact},         {"point_R2000", Check::kExact},
    {"3dface_R12", Check::kExact},        {"3dface_R2000", Check::kExact},
    {"solid_R12", Check::kExact},         {"solid_R2000", Check::kExact},
    {"polyline3d_R12", Check::kExact},    {"polyline3d_R2000", Check::kExact},
    {"polyline_fitted_R12", Check::kExact}, {"polyline_fitted_R2000", Check::kExact},
    {"insert_R12", Check::kExact},        {"insert_R2000", Check::kExact},
    {"insert_mirrored_R12", Check::kExact}, {"insert_mirrored_R2000", Check::kExact},
    {"insert_edges_R12", Check::kExact},  {"insert_edges_R2000", Check::kExact},
    // Blocks that place blocks, and arrays of references, as ezdxf places them.
    {"insert_nested_R12", Check::kExact}, {"insert_nested_R2000", Check::kExact},
    {"insert_array_R12", Check::kExact},  {"insert_array_R2000", Check::kExact},
    // Layers and blocks named like records and sections, the current layer "EOF": the
    // drawing read nothing, the header's layer and a block record taken for the file's end.
    {"keyword_names_R12", Check::kExact}, {"keyword_names_R2000", Check::kExact},
    // The sheet's entities (paper space) are left out, its second sheet (a block) placed nowhere.
    {"sheet_R12", Check::kExact},         {"sheet_R2000", Check::kExact},
    // Header extents smaller than what is drawn: every entity, as wide as ezdxf's box.
    {"stale_extents_R12", Check::kExact}, {"stale_extents_R2000", Check::kExact},
    {"arc_R12", Check::kCircle},          {"arc_R2000", Check::kCircle},
    {"arc_mirrored_R12", Check::kCircle}, {"arc_mirrored_R2000", Check::kCircle},
    {"circle_R12", Check::kCircle},       {"circle_R2000", Check::kCircle},
    {"polyline_R12", Check::kBulges},     {"polyline_R2000", Check::kBulges},
    {"polyline_elevated_R12", Check::kBulges},          {"polyline_elevated_R2000", Check::kBulges},
    {"polyline_elevated_mirrored_R12", Check::kBulges}, {"polyline_elevated_mirrored_R2000", Check::kBulges},
    {"lwpolyline_edges_R2000", Check::kBulges},         {"lwpolyline_edges_mirrored_R2000", Check::kBulges},
    {"lwpolyline1_R2000", Check::kBulges}, {"lwpolyline129_R2000", Check::kBulges},
    {"lwpolyline128_R2000", Check::kBulges},
    {"polyface_R12", Check::kEdges},      {"polyface_R2000", Check::kEdges},
    {"polymesh_R12", Check::kEdges},      {"polymesh_R2000", Check::kEdges},
    {"widths_R12", Check::kBulges},        {"widths_R2000", Check::kBulges},
    {"text_R12", Check::kText},           {"text_R2000", Check::kText},
    {"text_mirrored_R12", Check::kText},  {"text_mirrored_R2000", Check::kText},
    {"text_justified_R12", Check::kText}, {"text_justified_R2000", Check::kText},
    {"mtext_R2000", Check::kText},        {"insert_text_R2000", Check::kText},
    {"mtext_long_R2000", Check::kText},
    {"cp932_R12", Check::kText},          {"cp932_R2000", Check::kText},
    {"spline_R2000", Check::kSpline},
    {"spline_unit_R2000", Check::kSpline},   {"spline_open8_R2000", Check::kSpline},
    {"spline_open6_R2000", Check::kSpline},   {"spline_fit_R2000", Check::kSpline},
    {"spline_corner_R2000", Check::kSpline},  {"spline_uniform_R2000", Check::kSpline},
    {"spline_shifted_R2000", Check::kSpline}, {"spline_order10_R2000", Check::kSpline},
    {"spline_degree1_R2000", Check::kSpline}, {"spline_degree1_far_R2000", Check::kSpline},
    {"spline_circle0_R2000", Check::kSpline}, {"spline_circle1_R2000", Check::kSpline},
    {"spline_circle2_R2000", Check::kSpline}, {"spline_weighted_R2000", Check::kSpline},
    {"spline_weights_one_R2000", Check::kSpline},
    {"unicode_R12", Check::kText},            {"unicode_R2000", Check::kText},
    {"unicode_R2010", Check::kText},
    {"western_header_R12", Check::kText},     {"western_header_R2000", Check::kText},
    {"western_words_R12", Check::kText},      {"western_words_R2000", Check::kText},
};

const char* const kArcEdges[] = {"arc_edge0_R2000", "arc_edge1_R2000", "arc_edge2_R2000",
                                 "arc_edge3_R2000", "arc_edge4_R2000", "arc_edge5_R2000",
                                 "arc_edge6_R2000", "arc_edge7_R2000", "arc_edge8_R2000"};

TEST_F(EzdxfDrawings, ArcsAtTheEdgesOfTheirAngles) {
    for (const char* name : kArcEdges) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ReadFresh(g_fixtures / (std::string(name) + ".dxf")), kDxfReadDone);
        CheckCircle(name);
    }
}

TEST_F(EzdxfDrawings, ElementsAgreeWithEzdxfGeometry) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ReadFresh(g_fixtures / (std::string(c.name) + ".dxf")), kDxfReadDone);
        EXPECT_TRUE(RecordedMessages().empty());
        switch (c.check) {
            case Check::kExact: CheckExact(c.name); break;
            case Check::kCircle: CheckCircle(c.name); break;
            case Check::kBulges: CheckBulges(c.name); break;
            case Check::kText: CheckText(c.name); break;
            case Check::kSpline: CheckSpline(c.name); break;
            case Check::kEdges: CheckEdges(c.name); break;
        }
    }
}

// Accented Western texts under a Western header, read, saved and read by ezdxf: the texts
// ezdxf reads from the source, with "?" for a letter CP932 lacks, never kanji.
TEST_F(EzdxfDrawings, WesternWordsSurviveASave) {
    for (const char* name : {"western_words_R12", "western_words_R2000"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ReadFresh(g_fixtures / (std::string(name) + ".dxf")), kDxfReadDone);
        const fs::path saved = g_fixtures / (std::string(name) + "_saved.dxf");
        ASSERT_EQ(WriteDxfElements(saved.string(), 1), kDxfWriteDone);
        const EzdxfReport r = EzdxfRead(saved);
        ASSERT_TRUE(r.ran);
        std::vector<std::string> want;
        for (const auto& row : Expectations(name))
            if (row[0] == "T") want.push_back(row[6]);
        std::vector<std::string> got;
        for (const OracleEntity& e : r.entities)
            if (e.kind == "TEXT") got.push_back(e.textHex);
        EXPECT_EQ(got, want);
    }
}

// Blocks of a drawing read first that place blocks but are never placed there, placed by a
// drawing appended after it that only references them: whole, as ezdxf expands them.
void CheckEarlierBlocksPlacedWhenAppended() {
    for (const std::string version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(ReadFresh(g_fixtures / ("earlier_blocks_first_" + version + ".dxf")), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, 1);
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_EQ(ReadBackgroundDxf((g_fixtures / ("earlier_blocks_later_" + version + ".dxf")).string()), kDxfReadDone);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "現在の背景DXFデータを削除しますか");
        CheckExact("earlier_blocks_later_" + version);
    }
}

// More layers than the table holds, some off: each point shown as ezdxf shows it, in its
// layer's colour (a layer off draws nothing) past the table too, and the user told how many
// layers found no entry.
void CheckLayersPastTheTable() {
    for (const std::string version : {"R12", "R2000"}) {
        const std::string name = "many_layers_" + version;
        SCOPED_TRACE(name);
        ASSERT_EQ(ReadFresh(g_fixtures / (name + ".dxf")), kDxfReadDone);
        CheckExact(name);
        EXPECT_EQ(g_dxfLayerCount, kMaxDxfLayers);
        int32_t ezdxfLayers = 0;
        for (const auto& row : Expectations(name))
            if (row[0] == "N") ezdxfLayers = std::stoi(row[1]);
        // The table's own LAYER line is an entry too (an empty name).
        const int32_t past = ezdxfLayers + 1 - kMaxDxfLayers;
        EXPECT_EQ(RecordedMessages().size(), 1u);
        if (RecordedMessages().size() == 1) {
            EXPECT_EQ(RecordedMessages()[0].text,
                  "画層の数が 1024 を超えたため、" + std::to_string(past) +
                      " 個の画層は画層表に入れず、その図形は画層「0」として読み込みました(色と表示・非表示は元の画層のとおりです)。\n" +
                      (g_fixtures / (name + ".dxf")).string());
        }
    }
}

// A binary drawing is told as one, not as a drawing with nothing to draw, and the drawing in
// use stays as it was, nobody asked to give it up.
void CheckBinaryDrawingsTold() {
    for (const std::string version : {"R12", "R2000"}) {
        SCOPED_TRACE(version);
        ASSERT_EQ(ReadFresh(g_fixtures / "line_R2000.dxf"), kDxfReadDone);
        const std::vector<DxfElement> before = Elements();
        const fs::path binary = g_fixtures / ("binary_" + version + ".dxf");
        EXPECT_EQ(ReadBackgroundDxf(binary.string()), kDxfReadBinary);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        if (RecordedMessages().size() == 1) {
            EXPECT_EQ(RecordedMessages()[0].text,
                  "バイナリ形式のDXFファイルは読み込めません。ASCII形式で保存したDXFファイルを指定してください。\n" +
                      binary.string());
        }
        const std::vector<DxfElement> after = Elements();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_TRUE(after[i].pen == before[i].pen && after[i].x == before[i].x && after[i].y == before[i].y &&
                        after[i].z == before[i].z);
        EXPECT_EQ(g_backgroundDxfPath, (g_fixtures / "line_R2000.dxf").string());
    }
}

// Kinds the reader does not read and splines it cannot draw: what it draws is read, and one
// warning at the end counts the rest, the splines with the first one's reason, the kinds by
// name. What is on the sheet or out of sight is not counted; a drawing of nothing else is
// told it has nothing to draw, then what it holds.
void CheckNotDrawnTold() {
    const fs::path drawing = g_fixtures / "not_drawn_R2000.dxf";
    ASSERT_EQ(ReadFresh(drawing), kDxfReadDone);
    CheckExact("not_drawn_R2000");
    EXPECT_EQ(RecordedMessages().size(), 1u);
    if (RecordedMessages().size() == 1) {
        EXPECT_EQ(RecordedMessages()[0].text,
                  "2 個のスプラインは描けないため読み込みませんでした(ノット配列は単調増加ではありません)。\n"
                  "4 個の図形 (ATTRIB, ELLIPSE, HATCH) は読み込みませんでした。\n" +
                      drawing.string());
    }
    const fs::path alone = g_fixtures / "ellipse_alone_R2000.dxf";
    ClearRecordedMessages();
    EXPECT_EQ(ReadBackgroundDxf(alone.string()), kDxfReadNothing);
    if (!RecordedMessages().empty()) {
        EXPECT_EQ(RecordedMessages()[0].text, "DXFファイルに描画できるデータがありません。\n" + alone.string());
    }
    EXPECT_EQ(RecordedMessages().size(), 2u);
    if (RecordedMessages().size() == 2) {
        EXPECT_EQ(RecordedMessages()[1].text, "1 個の図形 (ELLIPSE) は読み込みませんでした。\n" + alone.string());
    }
}

// What a drawing holds that the reader once left out without a word: each kept as ezdxf
// reads it, or told. One case, as each case of this suite writes all its drawings.
TEST_F(EzdxfDrawings, NothingIsLeftOutWithoutAWord) {
    {
        SCOPED_TRACE("blocks of the drawing in use");
        CheckEarlierBlocksPlacedWhenAppended();
    }
    {
        SCOPED_TRACE("layers past the table");
        CheckLayersPastTheTable();
    }
    {
        SCOPED_TRACE("binary drawings");
        CheckBinaryDrawingsTold();
    }
    {
        SCOPED_TRACE("kinds not read, splines not drawn");
        CheckNotDrawnTold();
    }
}

// The whole layer as read, screen fields aside (nothing projected it).
std::string Snapshot() {
    std::string s(reinterpret_cast<const char*>(g_dxfElementsBlock.Data() + 1), sizeof(DxfElement) * g_dxfElementCount);
    s.append(reinterpret_cast<const char*>(g_dxfLayers + 1), sizeof(DxfLayer) * g_dxfLayerCount);
    return s;
}

TEST_F(EzdxfDrawings, CrLfAndLfCopiesReadAlike) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path lf = g_fixtures / (std::string(c.name) + ".dxf");
        std::string bytes = ReadBytes(lf), crlf;
        for (char ch : bytes) {
            if (ch == '\n') crlf += '\r';
            crlf += ch;
        }
        ASSERT_NE(bytes, crlf);
        const fs::path crlfPath = g_fixtures / (std::string(c.name) + "_crlf.dxf");
        WriteBytes(crlfPath, crlf);
        ASSERT_EQ(ReadFresh(lf), kDxfReadDone);
        const std::string a = Snapshot();
        ASSERT_GT(g_dxfElementCount, 0);
        ASSERT_EQ(ReadFresh(crlfPath), kDxfReadDone);
        EXPECT_TRUE(a == Snapshot());
    }
}

// Record names of entities and blocks padded with blanks after them, as some writers pad
// their values: the same drawing, as ezdxf reads the same entities from both.
TEST_F(EzdxfDrawings, NamesPaddedWithBlanksReadAlike) {
    std::mt19937 rng(97);
    const char* const pads[] = {" ", "  ", "\t", " \t ", "        "};
    std::vector<fs::path> files;
    for (const Case& c : kCases) {
        if (std::strncmp(c.name, "unicode", 7) == 0 || std::strncmp(c.name, "western", 7) == 0) continue;
        SCOPED_TRACE(c.name);
        const fs::path plain = g_fixtures / (std::string(c.name) + ".dxf");
        std::istringstream in(ReadBytes(plain));
        std::string padded, code, value;
        bool inside = false;  // the ENTITIES or BLOCKS section
        while (std::getline(in, code) && std::getline(in, value)) {
            const std::string trimmed = code.substr(code.find_first_not_of(' '));
            if (trimmed == "2" && (value == "ENTITIES" || value == "BLOCKS")) inside = true;
            if (trimmed == "0" && value == "ENDSEC") inside = false;
            // Layer, block and text values are names with their blanks: only records are padded.
            if (trimmed == "0" && inside) value += pads[rng() % 5];
            padded += code + "\n" + value + "\n";
        }
        const fs::path paddedPath = g_fixtures / (std::string(c.name) + "_padded.dxf");
        WriteBytes(paddedPath, padded);
        ASSERT_EQ(ReadFresh(plain), kDxfReadDone);
        const std::string a = Snapshot();
        ASSERT_GT(g_dxfElementCount, 0);
        ASSERT_EQ(ReadFresh(paddedPath), kDxfReadDone);
        EXPECT_TRUE(RecordedMessages().empty());
        EXPECT_TRUE(a == Snapshot());
        // ezdxf's word on a few of them, one of each kind of record.
        for (const char* shown : {"line_R12", "3dface_R2000", "polyline_R12", "lwpolyline1_R2000", "insert_R12",
                                  "text_R2000", "circle_R12", "spline_R2000"})
            if (std::strcmp(c.name, shown) == 0) files.insert(files.end(), {plain, paddedPath});
    }
    ASSERT_EQ(files.size(), 16u);
    const std::vector<EzdxfReport> reports = EzdxfReadFiles(files);
    ASSERT_EQ(reports.size(), files.size());
    for (size_t i = 0; i < files.size(); i += 2) {
        SCOPED_TRACE(files[i].string());
        const EzdxfReport& before = reports[i];
        const EzdxfReport& after = reports[i + 1];
        ASSERT_FALSE(before.entities.empty());
        ASSERT_EQ(before.entities.size(), after.entities.size());
        for (size_t k = 0; k < before.entities.size(); ++k) {
            EXPECT_EQ(before.entities[k].kind, after.entities[k].kind);
            EXPECT_TRUE(before.entities[k].numbers == after.entities[k].numbers);
        }
    }
}

// TEXT justifications (72, 73) drawn from every value ezdxf knows and some beyond, the
// alignment point given or not, far from the origin: each text stands where ezdxf's
// placement puts it (the alignment point but for left-set, aligned and fitted texts).
TEST(EzdxfTexts, JustifiedTextsStandWhereEzdxfPlacesThem) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::mt19937 rng(1972);
    const int32_t count = testsupport::RandomCaseCount(80);
    std::string body;
    auto coordinate = [&](double base) {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", base + double(rng() % 2000001) / 1000.0 - 1000.0);
        return std::string(text);
    };
    for (int32_t i = 0; i < count; ++i) {
        const int h = int(rng() % 9) - 1, v = int(rng() % 7) - 1;
        std::string text = Pairs({{0, "TEXT"}, {8, "0"}, {10, coordinate(512345.0)}, {20, coordinate(1.0e6)},
                                  {30, coordinate(0)}, {40, "2.5"}, {1, "T" + std::to_string(i)}});
        if (h != 0 || rng() % 2) text += Pairs({{72, std::to_string(h)}});
        if (rng() % 4) text += Pairs({{11, coordinate(512345.0)}, {21, coordinate(1.0e6)}, {31, coordinate(0)}});
        if (v != 0 || rng() % 2) text += Pairs({{73, std::to_string(v)}});
        body += text;
    }
    const fs::path dir = ScratchDir("justified");
    const fs::path file = dir / "texts.dxf";
    WriteBytes(file, Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body + Pairs({{0, "ENDSEC"}, {0, "EOF"}}));
    ASSERT_EQ(ReadFresh(file), kDxfReadDone);
    const EzdxfReport oracle = EzdxfRead(file);
    ASSERT_TRUE(oracle.ran);
    const auto got = Elements();
    ASSERT_EQ(got.size(), oracle.entities.size());
    for (size_t k = 0; k < got.size(); ++k) {
        const OracleEntity& e = oracle.entities[k];
        SCOPED_TRACE(e.textHex);
        ASSERT_EQ(e.kind, "TEXT");
        EXPECT_NEAR(got[k].y, e.numbers[0], 1e-6);
        EXPECT_NEAR(got[k].x, e.numbers[1], 1e-6);
        EXPECT_NEAR(got[k].z, e.numbers[2], 1e-6);
        // The setting it is drawn and saved with, the alignment point given or not.
        if (DxfTextStandsOnAlignmentPoint(e.horizontal, e.vertical)) {
            EXPECT_EQ(got[k].textHorizontal, e.horizontal);
            EXPECT_EQ(got[k].textVertical, e.horizontal == DXF_TEXT_MIDDLE ? 0 : e.vertical);
        } else {
            EXPECT_EQ(got[k].textHorizontal, DXF_TEXT_LEFT);
            EXPECT_EQ(got[k].textVertical, DXF_TEXT_BASELINE);
        }
    }
    fs::remove_all(dir);
}

// ogrinfo's geometry lines: "LINESTRING Z (x y z,...)", "POINT Z (x y z)", "POLYGON Z ((...))".
std::vector<DxfPoint3> OgrVertices(const fs::path& file) {
    std::string out;
    std::vector<DxfPoint3> points;
    if (!RunCommand("ogrinfo -al -q " + file.string() + " 2>/dev/null", &out)) return points;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t open = line.find('(');
        if (open == std::string::npos ||
            (line.find("LINESTRING") == std::string::npos && line.find("POINT") == std::string::npos &&
             line.find("POLYGON") == std::string::npos))
            continue;
        std::string coords = line.substr(open);
        for (char& ch : coords)
            if (ch == '(' || ch == ')' || ch == ',') ch = ' ';
        std::istringstream c(coords);
        DxfPoint3 p;
        while (c >> p.x >> p.y >> p.z) points.push_back(p);
    }
    return points;
}

TEST_F(EzdxfDrawings, OgrinfoListsTheSameVertices) {
    if (!HaveOgrinfo()) GTEST_SKIP() << "gdal-bin is missing: run scripts/install-deps.sh";
    for (const char* name :
         {"line_R2000", "point_R12", "3dface_R12", "polyline3d_R2000", "polyline_fitted_R12", "stale_extents_R12"}) {
        SCOPED_TRACE(name);
        const fs::path file = g_fixtures / (std::string(name) + ".dxf");
        const auto ogr = OgrVertices(file);
        ASSERT_EQ(ReadFresh(file), kDxfReadDone);
        const auto got = Elements();
        ASSERT_FALSE(ogr.empty());
        // GDAL closes a face's ring with its first corner again.
        ASSERT_GE(ogr.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].y, ogr[i].x, 1e-9);
            EXPECT_NEAR(got[i].x, ogr[i].y, 1e-9);
            EXPECT_NEAR(got[i].z, ogr[i].z, 1e-9);
        }
    }
}

}  // namespace
