// The 3D-DXF output: layers by surface class and elevation, the file forms, the drawing
// origin, damaged contour work files, the option file, the dialog's 出力, and a real
// survey end to end checked by ezdxf and GDAL.
#include <gtest/gtest.h>

#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "shell/status_text.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <set>

#include "../../bench/contour_bench_support.h"
#include "contour/contour_files.h"
#include "dxf/dxf3d_output.h"
#include "dxf/dxf3d_output_command.h"
#include "dxf/dxf_writer.h"
#include "dxf_oracles.h"
#include "model/progress.h"
#include "model/tin_query.h"
#include "platform/number_field.h"

namespace {
namespace fs = std::filesystem;
using namespace dxftest;

// The arguments of Write3dDxf, starting as the options do.
struct Args {
    int32_t contours = 1, tin = 1, contourKind = 0, tinKind = 1, drawingCoords = 0;
    int32_t mainLayer = 1, mainColour = 1, indexLayer = 2, indexColour = 2;
    int32_t existingLayer = 3, existingColour = 3, planLayer = 4, planColour = 4, slopeLayer = 5, slopeColour = 5;
    int32_t waterLayer = 6, waterColour = 6, buildingLayer = 7, buildingColour = 7;
    int32_t twoD = 0, outline = 0, outlineLayer = 8, outlineColour = 8, layerPerElevation = 0, unitMm = 0;
};

int32_t Write(const fs::path& file, const Args& a) {
    return Write3dDxf(file.string(), a.contours, a.tin, a.contourKind, a.tinKind, a.drawingCoords, a.mainLayer,
                      a.mainColour, a.indexLayer, a.indexColour, a.existingLayer, a.existingColour, a.planLayer,
                      a.planColour, a.slopeLayer, a.slopeColour, a.waterLayer, a.waterColour, a.buildingLayer,
                      a.buildingColour, a.twoD, a.outline, a.outlineLayer, a.outlineColour, a.layerPerElevation,
                      a.unitMm);
}

// A DXF file as its groups, and the entities (type and groups) of its ENTITIES section.
struct Entity {
    std::string type;
    std::vector<std::pair<int, std::string>> groups;
    std::string Get(int code) const {
        for (const auto& [c, v] : groups)
            if (c == code) return v;
        return "";
    }
    int Count(int code) const {
        int n = 0;
        for (const auto& g : groups) n += g.first == code;
        return n;
    }
};

struct ParsedDxf {
    bool r14 = false;
    bool crlfOnly = true;
    std::vector<Entity> entities;
};

ParsedDxf Parse(const fs::path& file) {
    ParsedDxf d;
    const std::string bytes = ReadBytes(file);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string::npos || end == at || bytes[end - 1] != '\r') {
            d.crlfOnly = false;
            break;
        }
        lines.push_back(bytes.substr(at, end - 1 - at));
        at = end + 1;
    }
    d.r14 = bytes.find("AC1014") != std::string::npos;
    bool inEntities = false;
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const int code = std::atoi(lines[i].c_str());
        const std::string& value = lines[i + 1];
        if (code == 2 && value == "ENTITIES") inEntities = true;
        if (!inEntities) continue;
        if (code == 0) {
            if (value == "ENDSEC") break;
            d.entities.push_back({value, {}});
        } else if (!d.entities.empty()) {
            d.entities.back().groups.push_back({code, value});
        }
    }
    return d;
}

std::vector<std::string> Types(const ParsedDxf& d) {
    std::vector<std::string> t;
    for (const auto& e : d.entities) t.push_back(e.type);
    return t;
}

class Dxf3dOutput : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = ScratchDir("dxf3d");
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        InitDataModel();
        ResetDxf3dOptions();
        ClearRecordedMessages();
        g_contourLinesPath = (dir / "lines.bin").string();
        g_indexContourInterval = 5;
    }
    void TearDown() override {
        if (g_progressWnd) CloseProgressWindow();
        fs::remove_all(dir);
        ReleaseDataModel();
    }
    fs::path Out(const std::string& name = "out.dxf") const { return dir / name; }

    static int32_t Point(double x, double y, double z, const char* name) {
        EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = x, p.y = y, p.z = z;
        std::snprintf(p.name, sizeof p.name, "%s", name);
        SetPointEndMarker();
        g_pointsPresent = -1;
        return g_pointCount;
    }
    // One triangle, or two sharing an edge (four names), built by the program's TIN builder.
    static void Triangles(const std::vector<std::string>& names, const std::vector<double>& z = {}) {
        InitDataModel();
        const double xy[4][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
        std::vector<int32_t> ring;
        for (size_t i = 0; i < names.size(); ++i)
            ring.push_back(Point(xy[i][0] + 100, xy[i][1] + 200, z.empty() ? 50.0 + i : z[i], names[i].c_str()));
        tin_bench::SetOutline(ring);
        ASSERT_TRUE(BuildGridTinInOutline());
    }
    // The contour work file: lines of (elevation, vertices as x, y pairs).
    struct Line {
        double elevation;
        std::vector<double> xy;
    };
    void Contours(const std::vector<Line>& lines) const {
        std::FILE* f = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const Line& l : lines) {
            WriteContourRecord(f, {kContourCodeStraight, l.elevation, static_cast<double>(l.xy.size() / 2)});
            for (size_t i = 0; i + 1 < l.xy.size(); i += 2) WriteContourRecord(f, {0, l.xy[i], l.xy[i + 1]});
        }
        std::fclose(f);
        g_drawingContoursLoaded = -1;
    }
};

TEST_F(Dxf3dOutput, TrianglesGoToTheLayerOfTheirSurface) {
    struct Case {
        std::vector<std::string> names;
        const char* layer;
        const char* colour;
    };
    const Case cases[] = {
        {{"_W1", "_W2", "_F3"}, "6", "16"},  // water
        {{"_F1", "_F2", "_F3"}, "4", "14"},  // plan: all F
        {{"_F1", "_N2", "_F3"}, "5", "15"},  // slope
        {{"_C1", "_H2", "_W3"}, "4", "14"},  // plan: any C
        {{"_H1", "_W2", "_N3"}, "7", "17"},  // building before water
        {{"_F1", "P2", "_F3"}, "3", "13"},   // one name without "_": existing
        {{"_X1", "_F2", "_F3"}, "3", "13"},  // an unknown class counts as existing
    };
    Args a;
    a.contours = 0;
    a.existingColour = 13, a.planColour = 14, a.slopeColour = 15, a.waterColour = 16, a.buildingColour = 17;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0] + c.names[1] + c.names[2]);
        Triangles(c.names);
        for (int32_t kind : {1, 0}) {
            a.tinKind = kind;
            ASSERT_EQ(Write(Out(), a), k3dDxfDone);
            const ParsedDxf d = Parse(Out());
            ASSERT_EQ(d.entities.size(), kind ? 1u : 3u);  // one face, or three edges
            for (const Entity& e : d.entities) {
                EXPECT_EQ(e.type, kind ? "3DFACE" : "LINE");
                EXPECT_EQ(e.Get(8), c.layer);
                EXPECT_EQ(e.Get(62), c.colour);
            }
        }
    }
}

TEST_F(Dxf3dOutput, FaceCornersAreTheTrianglesPointsAndTheFirstAgain) {
    Triangles({"A", "B", "C", "D"}, {1, 2, 3, 4});
    Args a;
    a.contours = 0;
    ASSERT_EQ(Write(Out(), a), k3dDxfDone);
    const ParsedDxf d = Parse(Out());
    ASSERT_EQ(Types(d), (std::vector<std::string>{"3DFACE", "3DFACE"}));
    for (const Entity& e : d.entities) {
        EXPECT_EQ(e.Get(10), e.Get(13));
        EXPECT_EQ(e.Get(20), e.Get(23));
        EXPECT_EQ(e.Get(30), e.Get(33));
        std::set<std::string> corners = {e.Get(30), e.Get(31), e.Get(32)};
        EXPECT_EQ(corners.size(), 3u);
    }
}

// Triangles of a hole (negative point numbers) are written as any other, by their points.
TEST_F(Dxf3dOutput, HoleTrianglesAreWrittenWithTheirPoints) {
    Triangles({"A", "B", "C"}, {1, 2, 3});
    ASSERT_GT(g_tinEdgeCount, 0);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        WriteTinEdges()[i].a = -std::abs(WriteTinEdges()[i].a);
        WriteTinEdges()[i].apexSearch = -std::abs(WriteTinEdges()[i].apexSearch);
    }
    Args a;
    a.contours = 0;
    ASSERT_EQ(Write(Out(), a), k3dDxfDone);
    const ParsedDxf d = Parse(Out());
    ASSERT_EQ(Types(d), (std::vector<std::string>{"3DFACE"}));
    const std::set<std::string> z = {d.entities[0].Get(30), d.entities[0].Get(31), d.entities[0].Get(32)};
    EXPECT_EQ(z, (std::set<std::string>{"1.000", "2.000", "3.000"}));
}

TEST_F(Dxf3dOutput, ContourLayersAndElevations) {
    struct Case {
        double elevation;
        int32_t layerPerElevation, unitMm;
        const char* layer;
        const char* colour;
        const char* height;
    };
    const Case cases[] = {
        {12.5, 1, 0, "12", "1", "12.500"},          {12.5, 1, 1, "12500", "1", "12.500"},
        {-12.5, 1, 1, "-12500", "1", "-12.500"},    {-12.5, 1, 0, "-12", "1", "-12.500"},
        {0.0004, 1, 1, "0", "1", "0.0004"},         {10.0, 0, 0, "2", "2", "10.000"},
        {10.000001, 0, 0, "2", "2", "10.000001"},   {10.00001, 0, 0, "1", "1", "10.00001"},
        {9.9999995, 0, 0, "2", "2", "9.9999995"},   {-15.0, 0, 0, "2", "2", "-15.000"},
        {1e12, 1, 1, "2147483647", "2", "1000000000000.000"},
        {-1e12, 1, 0, "-2147483648", "2", "-1000000000000.000"},
        // Levels as the calculation steps them from the lowest, a rounding off -11, 1 and 63
        // m, go to those metres' layers; a level a hair beyond the rounding does not.
        {-19.7 + 87 * 0.1, 1, 0, "-11", "1", "-11.000"},  {0.1 + 3 * 0.3, 1, 0, "1", "1", "1.000"},
        {0.0 + 90 * 0.7, 1, 0, "63", "1", "63.000"},      {0.999999, 1, 0, "0", "1", "0.999999"},
        {-10.99999999, 1, 0, "-10", "1", "-10.99999999"}, {-19.7 + 87 * 0.1, 1, 1, "-11000", "1", "-11.000"},
        // Half millimetres, a binary hair below the half: away from zero as typed, and written
        // as typed, not as the millimetre below the layer.
        {0.5005, 1, 1, "501", "1", "0.5005"},       {-0.5005, 1, 1, "-501", "1", "-0.5005"},
        {1.0005, 1, 1, "1001", "1", "1.0005"},      {0.0005, 1, 1, "1", "1", "0.0005"},
        {0.50049, 1, 1, "500", "1", "0.50049"},     {-12.3455, 1, 1, "-12346", "1", "-12.3455"},
        {-0.0005, 1, 1, "-1", "1", "-0.0005"},      {-0.0004, 1, 1, "0", "1", "-0.0004"},
        {-0.0004, 1, 0, "0", "1", "-0.0004"},       {-0.0, 1, 1, "0", "2", "0.000"},
        {-0.0, 1, 0, "0", "2", "0.000"},            {-1e-13, 1, 1, "0", "2", "0.000"},
        {0.1 * 3, 1, 1, "300", "1", "0.300"},       {100.0 + 3 * 0.0001, 1, 1, "100000", "1", "100.0003"},
        {1e6 + 0.0005, 1, 1, "1000000001", "1", "1000000.0005"},
        {1e6 + 0.000001, 1, 1, "1000000000", "2", "1000000.000001"},
    };
    g_drawingContoursLoaded = -1;
    Args a;
    a.tin = 0;
    a.contourKind = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation);
        Contours({{c.elevation, {1, 2, 3, 4}}});
        a.layerPerElevation = c.layerPerElevation;
        a.unitMm = c.unitMm;
        ASSERT_EQ(Write(Out(), a), k3dDxfDone);
        const ParsedDxf d = Parse(Out());
        ASSERT_EQ(Types(d), (std::vector<std::string>{"POLYLINE", "VERTEX", "VERTEX", "SEQEND"}));
        EXPECT_EQ(d.entities[0].Get(8), c.layer);
        EXPECT_EQ(d.entities[0].Get(62), c.colour);
        EXPECT_EQ(d.entities[1].Get(8), c.layer);
        EXPECT_EQ(d.entities[1].Get(30), c.height);  // the elevation itself, whatever the layer
    }
}

// Random contour files written with the options drawn (each line form, 2D, drawing
// coordinates, a layer per elevation in metres or millimetres, index layers and colours),
// read back by ezdxf: each line's layer and colour follow from its level worked out in whole
// tenths of a millimetre (the level as the calculation steps it: lowest plus k intervals,
// below zero too, a quarter of the files on half millimetres), and its vertices and
// elevation are the work file's to the written millimetre.
TEST_F(Dxf3dOutput, RandomContourFilesReadBackByEzdxf) {
    std::mt19937_64 rng(89031), halves(90061);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(12);
    const int64_t intervals[] = {10, 20, 50, 100, 200, 250, 300, 500, 700, 1000, 5000};
    struct Want {
        std::string layer;
        int colour;
        std::vector<double> xyz;
    };
    std::vector<fs::path> files;
    std::vector<std::vector<Want>> wants;
    std::vector<int32_t> kinds;
    std::vector<std::string> cases;
    for (int32_t n = 0; n < count; ++n) {
        Args a;
        a.tin = 0;
        a.contourKind = static_cast<int32_t>(rng() % 3);
        a.twoD = rng() % 4 == 0;
        a.drawingCoords = rng() % 2;
        a.layerPerElevation = rng() % 4 != 0;
        a.unitMm = rng() % 4 == 0;
        a.mainLayer = static_cast<int32_t>(rng() % 300), a.mainColour = 1 + static_cast<int32_t>(rng() % 255);
        a.indexLayer = static_cast<int32_t>(rng() % 300), a.indexColour = 1 + static_cast<int32_t>(rng() % 255);
        const int64_t lowestMm = rng() % 2 ? 100 * (static_cast<int64_t>(rng() % 601) - 300) : static_cast<int64_t>(rng() % 60001) - 30000;
        const int64_t stepMm = intervals[rng() % std::size(intervals)];
        const int64_t indexMm = rng() % 2 ? 5 * stepMm : 1000;
        g_indexContourInterval = static_cast<double>(indexMm) / 1000;
        const double origin = rng() % 2 ? 1e6 + 0.375 : 0;
        // A quarter of the files step from a level half a millimetre off (its own draws,
        // so the others stay): every level of them lies on a half millimetre.
        const int64_t halfTenths = halves() % 4 == 0 ? (halves() % 2 ? 5 : -5) : 0;
        std::vector<Line> lines;
        std::vector<int64_t> levelTenths;  // tenths of a millimetre
        for (int32_t l = 0, lines_ = 1 + static_cast<int32_t>(rng() % 40); l < lines_; ++l) {
            int64_t k = static_cast<int64_t>(rng() % 400);
            // Most lines on a whole metre, where the steps reach one.
            const bool whole = rng() % 4 != 0;
            for (int64_t j = k; whole && j < k + 1000; ++j)
                if ((lowestMm + j * stepMm) % 1000 == 0) {
                    k = j;
                    break;
                }
            const int64_t lowestTenths = 10 * lowestMm + halfTenths;
            Line line{static_cast<double>(lowestTenths) / 10000 + static_cast<double>(k) * (static_cast<double>(stepMm) / 1000), {}};
            for (int32_t v = 0, vs = 2 + static_cast<int32_t>(rng() % 5); v < vs; ++v) {
                const double hair = (rng() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
                line.xy.push_back(origin + std::round(unit(rng) * 100000) / 1000 + (rng() % 3 == 0 ? hair : 0));
                line.xy.push_back(origin + std::round(unit(rng) * 100000) / 1000 + (rng() % 3 == 0 ? hair : 0));
            }
            lines.push_back(line);
            levelTenths.push_back(lowestTenths + 10 * k * stepMm);
        }
        files.push_back(Out("random_" + std::to_string(n) + ".dxf"));
        g_contourLinesPath = (dir / ("lines_" + std::to_string(n) + ".bin")).string();
        Contours(lines);
        ASSERT_EQ(Write(files.back(), a), k3dDxfDone);
        // The witness: whole millimetres, and the origin the smallest of the written values.
        double ox = INFINITY, oy = INFINITY;
        int64_t ozTenths = INT64_MAX;
        for (size_t l = 0; l < lines.size(); ++l) {
            for (size_t i = 0; i < lines[l].xy.size(); i += 2) ox = std::min(ox, lines[l].xy[i]), oy = std::min(oy, lines[l].xy[i + 1]);
            ozTenths = std::min(ozTenths, levelTenths[l]);
        }
        if (!a.drawingCoords) ox = oy = 0, ozTenths = 0;
        std::vector<Want> want;
        for (size_t l = 0; l < lines.size(); ++l) {
            const int64_t t = levelTenths[l];
            const bool index = t % (10 * indexMm) == 0;
            // Millimetres half away from zero; metres toward zero.
            const int64_t mm = t >= 0 ? (t + 5) / 10 : -((5 - t) / 10);
            Want w{std::to_string(a.layerPerElevation ? (a.unitMm ? mm : t / 10000) : (index ? a.indexLayer : a.mainLayer)),
                   index ? a.indexColour : a.mainColour, {}};
            const double z = a.twoD ? 0 : static_cast<double>(t - ozTenths) / 10000;
            for (size_t i = 0; i < lines[l].xy.size(); i += 2) w.xyz.insert(w.xyz.end(), {lines[l].xy[i + 1] - oy, lines[l].xy[i] - ox, z});  // east first
            want.push_back(std::move(w));
        }
        wants.push_back(std::move(want));
        kinds.push_back(a.contourKind);
        std::ostringstream what;
        what << "case " << n << " half " << halfTenths << " form " << a.contourKind << " 2D " << a.twoD << " drawing " << a.drawingCoords
             << " per elevation " << a.layerPerElevation << " mm " << a.unitMm << " lowest " << lowestMm << " mm step "
             << stepMm << " index " << indexMm;
        cases.push_back(what.str());
    }
    // Python is started once, for every file (and asked about ezdxf only when that failed).
    const std::vector<EzdxfReport> reports = EzdxfReadFiles(files);
    if (reports.empty() && !HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    ASSERT_EQ(reports.size(), files.size());
    int32_t wrong = 0;
    std::string first;
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(cases[n]);
        const EzdxfReport& r = reports[n];
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.auditErrors, 0);
        // A LINE for each segment, else one polyline a line.
        std::vector<Want> expected;
        for (const Want& w : wants[n]) {
            if (kinds[n] != 0) {
                expected.push_back(w);
                continue;
            }
            for (size_t i = 0; i + 3 < w.xyz.size(); i += 3)
                expected.push_back({w.layer, w.colour, {w.xyz.begin() + i, w.xyz.begin() + i + 6}});
        }
        ASSERT_EQ(r.entities.size(), expected.size());
        for (size_t e = 0; e < expected.size(); ++e) {
            const OracleEntity& got = r.entities[e];
            bool same = got.layer == expected[e].layer && got.colour == expected[e].colour &&
                        got.numbers.size() == expected[e].xyz.size();
            for (size_t i = 0; same && i < got.numbers.size(); ++i)
                same = std::fabs(got.numbers[i] - expected[e].xyz[i]) <= 0.0005 + 1e-6;
            if (!same) {
                ++wrong;
                if (first.empty())
                    first = cases[n] + ": entity " + std::to_string(e) + " layer " + got.layer + " (want " +
                            expected[e].layer + ") colour " + std::to_string(got.colour) + " (want " +
                            std::to_string(expected[e].colour) + ")";
            }
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}

// Levels micrometres to a millimetre apart (stepped from a lowest level as the calculation
// steps them, below zero too, near whole and half millimetres, a third of them a hair
// beside the step), written in every line form
// with drawing coordinates or not: ezdxf reads each line back at its own level, and its layer
// per elevation is that level's millimetres half away from zero (or metres toward zero) --
// the layer and the height written agree.
TEST_F(Dxf3dOutput, LevelsUnderAMillimetreApartAreWrittenApart) {
    std::mt19937_64 rng(71023), hairs(71039);
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(10);
    const int64_t stepsUm[] = {1, 2, 5, 10, 100, 250, 499, 500, 501, 999, 1000};
    std::vector<fs::path> files;
    std::vector<std::vector<std::pair<std::string, double>>> wants;  // layer and height, per line
    std::vector<std::string> cases;
    for (int32_t n = 0; n < count; ++n) {
        Args a;
        a.tin = 0;
        a.contourKind = static_cast<int32_t>(rng() % 3);
        a.drawingCoords = rng() % 3 == 0;
        a.layerPerElevation = 1;
        a.unitMm = rng() % 4 != 0;
        const int64_t lowestUm = static_cast<int64_t>(rng() % 2000001) - 1000000 + (rng() % 2 ? 500 : 0);
        const int64_t stepUm = stepsUm[rng() % std::size(stepsUm)];
        std::vector<Line> lines;
        std::vector<int64_t> levelsUm;
        std::vector<bool> haired;
        for (int32_t l = 0, lines_ = 2 + static_cast<int32_t>(rng() % 12); l < lines_; ++l) {
            const int64_t k = static_cast<int64_t>(rng() % 2000);
            const double stepped = static_cast<double>(lowestUm) / 1e6 + static_cast<double>(k) * (static_cast<double>(stepUm) / 1e6);
            // A third of the lines a hair beside the stepped level.
            haired.push_back(hairs() % 3 == 0);
            const double hair = haired.back() ? (hairs() % 2 ? 1 : -1) * testsupport::LogUniformHair(unit(hairs)) : 0;
            Line line{stepped + hair, {}};
            for (int32_t v = 0; v < 3; ++v) line.xy.insert(line.xy.end(), {1000.0 + v + l, 2000.0 + 2 * v});
            lines.push_back(line);
            levelsUm.push_back(lowestUm + k * stepUm);
        }
        files.push_back(Out("levels_" + std::to_string(n) + ".dxf"));
        g_contourLinesPath = (dir / ("levels_" + std::to_string(n) + ".bin")).string();
        Contours(lines);
        ASSERT_EQ(Write(files.back(), a), k3dDxfDone);
        long double origin = 0;
        for (const Line& l : lines)
            if (a.drawingCoords && (&l == &lines[0] || l.elevation < origin)) origin = l.elevation;
        std::vector<std::pair<std::string, double>> want;
        for (size_t l = 0; l < lines.size(); ++l) {
            const int64_t um = levelsUm[l];
            const long double level = lines[l].elevation;
            const double z = static_cast<double>(haired[l] ? level - origin : static_cast<long double>(um) / 1e6L - origin);
            // Millimetres half away from zero; metres toward zero. A level a hair beside a
            // step is on the layer of its own value, unless that lies within 1e-8 m of where
            // the layer changes (the hair a rounding of the step may take back).
            if (!haired[l]) {
                const int64_t mm = um >= 0 ? (um + 500) / 1000 : -((500 - um) / 1000);
                want.push_back({std::to_string(a.unitMm ? mm : um / 1000000), z});
                continue;
            }
            const long double scaled = std::fabs(level) * (a.unitMm ? 1000.0L : 1.0L);
            const long double fraction = scaled - std::floor(scaled);
            const long double edge = a.unitMm ? std::fabs(fraction - 0.5L) : std::min(fraction, 1 - fraction);
            const long double whole = a.unitMm ? std::floor(scaled + 0.5L) : std::floor(scaled);
            const int64_t layer = static_cast<int64_t>(whole) * (level < 0 ? -1 : 1);
            want.push_back({edge * (a.unitMm ? 1e-3L : 1.0L) < 1e-8L ? "" : std::to_string(layer), z});
        }
        wants.push_back(std::move(want));
        cases.push_back("case " + std::to_string(n) + " form " + std::to_string(a.contourKind) + " drawing " +
                        std::to_string(a.drawingCoords) + " mm " + std::to_string(a.unitMm) + " lowest um " +
                        std::to_string(lowestUm) + " step um " + std::to_string(stepUm));
    }
    // ezdxf's heights in full: per file its audit's errors, then per entity its layer and heights.
    const std::optional<std::string> seen = EzdxfPrintsPerFile(
        "",
        "    print(\"F\", len(doc.audit().errors))\n"
        "    for e in doc.modelspace():\n"
        "        t = e.dxftype()\n"
        "        zs = [e.dxf.start.z, e.dxf.end.z] if t == \"LINE\" else [v.dxf.location.z for v in e.vertices] if t == \"POLYLINE\" else [e.dxf.elevation]\n"
        "        print(\"E\", e.dxf.layer, \" \".join(repr(z) for z in zs))",
        files);
    if (!seen && !HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    ASSERT_TRUE(seen.has_value());
    struct Read {
        std::string layer;
        std::vector<double> heights;
    };
    std::vector<std::vector<Read>> read;
    std::istringstream lines(*seen);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, word;
        words >> kind;
        if (kind == "F") {
            read.emplace_back();
            words >> word;
            EXPECT_EQ(word, "0") << "audit errors in file " << read.size() - 1;
        } else if (kind == "E" && !read.empty()) {
            Read& r = read.back().emplace_back();
            words >> r.layer;
            while (words >> word) {
                double z = NAN;
                EXPECT_TRUE(ParseNumberField(word, &z)) << word;
                r.heights.push_back(z);
            }
        }
    }
    ASSERT_EQ(read.size(), files.size());
    int32_t wrong = 0;
    std::string first;
    for (size_t n = 0; n < files.size(); ++n) {
        // Each line of the work file is one entity or, as LINEs, two.
        const size_t per = read[n].size() == 2 * wants[n].size() ? 2 : 1;
        ASSERT_EQ(read[n].size(), per * wants[n].size()) << cases[n];
        for (size_t e = 0; e < read[n].size(); ++e) {
            const auto& [layer, z] = wants[n][e / per];
            const Read& got = read[n][e];
            bool same = (layer.empty() || got.layer == layer) && !got.heights.empty();
            for (const double h : got.heights) same = same && std::fabs(h - z) <= 1e-11;
            if (!same && wrong++ == 0) {
                std::ostringstream what;
                what.precision(17);
                what << cases[n] << ": line " << e / per << " layer " << got.layer << " (want " << layer << ") height "
                     << (got.heights.empty() ? NAN : got.heights[0]) << " (want " << z << ")";
                first = what.str();
            }
        }
    }
    EXPECT_EQ(wrong, 0) << first;
}

// TIN, contours and outline written, then read back by the program's own reader and by
// ezdxf: the same vertices, entity by entity, in both file forms.
TEST_F(Dxf3dOutput, OwnReaderAndEzdxfReadTheSameFile) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    Args a;
    a.outline = 1;
    for (int32_t contourKind : {1, 2}) {
        SCOPED_TRACE(contourKind);
        // Reading back empties the data: each form starts from the survey again.
        Triangles({"A", "B", "C"}, {10.125, 11.5, 12.0625});
        g_contourLinesPath = (dir / "lines.bin").string();
        Contours({{10.5, {100.25, 200.5, 102.75, 204.125, 105.5, 206.0}}, {12.0, {104.0, 201.0, 108.5, 203.25}}});
        a.contourKind = contourKind;
        const fs::path file = Out(contourKind == 2 ? "round_r14.dxf" : "round_bare.dxf");
        ASSERT_EQ(Write(file, a), k3dDxfDone);
        const EzdxfReport r = EzdxfRead(file);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.recoverFixes, 0);
        ASSERT_EQ(ReadFresh(file), kDxfReadDone);
        // The program's polylines: each starts with a move.
        std::vector<std::vector<DxfElement>> polylines;
        for (const DxfElement& e : Elements()) {
            if (e.pen != DXF_PEN_DRAW) polylines.emplace_back();
            polylines.back().push_back(e);
        }
        // The face, two contour lines and the outline.
        EXPECT_EQ(CountKinds(r.entities), (std::map<std::string, int>{{"3DFACE", 1}, {"POLYLINE3D", 3}}));
        ASSERT_EQ(polylines.size(), r.entities.size());
        for (size_t i = 0; i < polylines.size(); ++i) {
            SCOPED_TRACE(r.entities[i].kind + " " + std::to_string(i));
            const std::vector<double>& v = r.entities[i].numbers;
            const std::vector<DxfElement>& p = polylines[i];
            const size_t n = v.size() / 3;
            // A closed polyline comes back with its first vertex again at its end.
            ASSERT_TRUE(p.size() == n || p.size() == n + 1) << p.size() << " for " << n;
            for (size_t k = 0; k < p.size(); ++k) {
                const size_t j = k % n;
                EXPECT_NEAR(p[k].y, v[3 * j], 1e-9);  // east is the drawing's x
                EXPECT_NEAR(p[k].x, v[3 * j + 1], 1e-9);
                EXPECT_NEAR(p[k].z, v[3 * j + 2], 1e-9);
            }
        }
    }
}

TEST_F(Dxf3dOutput, EntityKindsAndForms) {
    Triangles({"A", "B", "C"}, {10, 11, 12});
    Contours({{10, {100, 200, 101, 201, 102, 203}}, {15, {100, 205, 104, 206}}});
    struct Case {
        const char* name;
        int32_t contourKind, tinKind, outline, twoD;
        bool r14;
        std::vector<std::string> types;
    };
    const std::vector<std::string> poly3 = {"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "SEQEND"};
    const std::vector<std::string> poly2 = {"POLYLINE", "VERTEX", "VERTEX", "SEQEND"};
    const std::vector<std::string> outline = {"POLYLINE", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND"};
    auto cat = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    const Case cases[] = {
        {"LINE contours, LINE TIN", 0, 0, 0, 0, false, {"LINE", "LINE", "LINE", "LINE", "LINE", "LINE"}},
        {"POLYLINE contours, 3DFACE", 1, 1, 0, 0, false, cat({{"3DFACE"}, poly3, poly2})},
        {"LWPOLYLINE: the R14 form", 2, 1, 0, 0, true, {"3DFACE", "LWPOLYLINE", "LWPOLYLINE"}},
        {"LWPOLYLINE with the outline: POLYLINE, bare", 2, 1, 1, 0, false, cat({{"3DFACE"}, poly3, poly2, outline})},
        {"2D", 1, 1, 1, 1, false, cat({{"3DFACE"}, poly3, poly2, outline})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args a;
        a.contourKind = c.contourKind, a.tinKind = c.tinKind, a.outline = c.outline, a.twoD = c.twoD;
        ASSERT_EQ(Write(Out(), a), k3dDxfDone);
        const ParsedDxf d = Parse(Out());
        EXPECT_TRUE(d.crlfOnly);
        EXPECT_EQ(d.r14, c.r14);
        EXPECT_EQ(Types(d), c.types);
        for (const Entity& e : d.entities) {
            for (int code : {30, 31, 32, 33, 38}) {
                if (e.Get(code).empty()) continue;
                if (c.twoD) {
                    EXPECT_EQ(e.Get(code), "0.000") << e.type << " " << code;
                }
            }
            if (e.type == "POLYLINE" || e.type == "VERTEX") {
                EXPECT_EQ(e.Count(70), c.twoD ? 0 : 1) << e.type;
            }
        }
        if (c.r14) {
            EXPECT_EQ(d.entities[1].Get(38), "10.000");
        }
    }
}

TEST_F(Dxf3dOutput, DrawingCoordinatesStartAtTheLowestTinPoint) {
    Triangles({"A", "B", "C"}, {30, 20, 25});
    Contours({{20, {100, 200, 105, 205}}});
    Args a;
    a.drawingCoords = 1;
    a.contourKind = 1;
    a.outline = 1;
    ASSERT_EQ(Write(Out(), a), k3dDxfDone);
    const ParsedDxf d = Parse(Out());
    ASSERT_EQ(d.entities[0].type, "3DFACE");
    std::set<std::string> z = {d.entities[0].Get(30), d.entities[0].Get(31), d.entities[0].Get(32)};
    EXPECT_EQ(z, (std::set<std::string>{"10.000", "0.000", "5.000"}));
    // The contour at that elevation is at 0 too, and shifted by the smallest X and Y.
    EXPECT_EQ(d.entities[2].Get(30), "0.000");
    EXPECT_EQ(d.entities[2].Get(10), "0.000");
    EXPECT_EQ(d.entities[2].Get(20), "0.000");
    EXPECT_EQ(d.entities[3].Get(10), "5.000");

    // Without TIN edges the origin comes from what is written: contours and outline.
    g_tinEdgeCount = 0;
    g_tinPresent = 0;
    Contours({{12, {150, 260, 160, 270}}});
    a.tin = 0;
    ASSERT_EQ(Write(Out(), a), k3dDxfDone);
    const ParsedDxf e = Parse(Out());
    double minX = 1e300, minY = 1e300, minZ = 1e300;
    for (const Entity& v : e.entities) {
        if (v.type != "VERTEX") continue;
        minX = std::min(minX, std::stod(v.Get(20)));
        minY = std::min(minY, std::stod(v.Get(10)));
        minZ = std::min(minZ, std::stod(v.Get(30)));
    }
    EXPECT_EQ(minX, 0.0);
    EXPECT_EQ(minY, 0.0);
    EXPECT_EQ(minZ, 0.0);
    EXPECT_EQ(e.entities[1].Get(30), "0.000");  // the contour at 12, the lowest of all
}

TEST_F(Dxf3dOutput, ShortContourLinesAreLeftOutInEveryForm) {
    Contours({{10, {}}, {11, {1, 2}}, {12, {1, 2, 3, 4}}});
    Args a;
    a.tin = 0;
    for (int32_t kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        a.contourKind = kind;
        ASSERT_EQ(Write(Out(), a), k3dDxfDone);
        EXPECT_EQ(g_dxf3dReport.contoursWritten, 1);
        EXPECT_EQ(g_dxf3dReport.contoursTooShort, 2);
        const ParsedDxf d = Parse(Out());
        ASSERT_FALSE(d.entities.empty());
        EXPECT_EQ(d.entities[0].Get(kind == 2 ? 38 : (kind == 0 ? 30 : 8)), kind == 1 ? "1" : "12.000");
    }
}

// The contour work file as bytes, so that a test can damage it at will.
std::string Record(int16_t code, double a, double b) {
    std::string s(18, '\0');
    std::memcpy(&s[0], &code, 2);
    std::memcpy(&s[2], &a, 8);
    std::memcpy(&s[10], &b, 8);
    return s;
}

TEST_F(Dxf3dOutput, DamagedContourFilesAreReportedAndNeverOverrun) {
    const std::string good = Record(3, 10, 2) + Record(0, 1, 2) + Record(0, 3, 4);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"count 1e9", Record(3, 11, 1e9) + Record(0, 1, 2)},
        {"count 2001", Record(3, 11, 2001)},
        {"negative count", Record(3, 11, -3)},
        {"fractional count", Record(3, 11, 2.5) + Record(0, 1, 2) + Record(0, 3, 4)},
        {"count not a number", Record(3, 11, nan)},
        {"elevation not a number", Record(3, nan, 2) + Record(0, 1, 2) + Record(0, 3, 4)},
        {"vertex not a number", Record(3, 11, 2) + Record(0, nan, 2) + Record(0, 3, 4)},
        {"cut inside a vertex", Record(3, 11, 2) + Record(0, 1, 2) + Record(0, 3, 4).substr(0, 9)},
        {"fewer vertices than counted", Record(3, 11, 3) + Record(0, 1, 2) + Record(0, 3, 4)},
        {"cut inside a header", Record(3, 11, 2).substr(0, 5)},
    };
    Triangles({"A", "B", "C"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(g_contourLinesPath, good + c.bytes);
        g_drawingContoursLoaded = -1;
        Args a;
        a.contourKind = 1;
        a.outline = 1;
        ASSERT_EQ(Write(Out(), a), k3dDxfPartial);
        EXPECT_TRUE(g_dxf3dReport.contourFileCorrupt);
        EXPECT_EQ(g_dxf3dReport.contoursWritten, 1);
        const ParsedDxf d = Parse(Out());
        // The good line, then the outline: a complete file.
        const auto t = Types(d);
        EXPECT_EQ(std::count(t.begin(), t.end(), std::string("POLYLINE")), 2);
        EXPECT_EQ(std::count(t.begin(), t.end(), std::string("SEQEND")), 2);
        const std::string bytes = ReadBytes(Out());
        EXPECT_EQ(bytes.substr(bytes.size() - 10), "  0\r\nEOF\r\n");
    }
}

TEST_F(Dxf3dOutput, MissingContourFileIsReportedAsPartialOutput) {
    Triangles({"A", "B", "C"});
    g_drawingContoursLoaded = -1;
    fs::remove(g_contourLinesPath);
    struct Case {
        int32_t tin, outline;
        int32_t want;
        std::vector<std::string> types;
    };
    const Case cases[] = {
        {1, 0, k3dDxfPartial, {"3DFACE"}},
        {1, 1, k3dDxfPartial, {"3DFACE", "POLYLINE", "VERTEX", "VERTEX", "VERTEX", "VERTEX", "SEQEND"}},
        {0, 0, k3dDxfNothing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tin * 10 + c.outline);
        Args a;
        a.tin = c.tin;
        a.outline = c.outline;
        WriteBytes(Out(), "old");
        EXPECT_EQ(Write(Out(), a), c.want);
        EXPECT_TRUE(g_dxf3dReport.contourFileMissing);
        // With nothing to write, the file that was there stays.
        if (c.want == k3dDxfNothing) {
            EXPECT_EQ(ReadBytes(Out()), "old");
        } else {
            EXPECT_EQ(Types(Parse(Out())), c.types);
        }
    }
}

TEST_F(Dxf3dOutput, UnwritableFilesFail) {
    Triangles({"A", "B", "C"});
    Args a;
    a.contours = 0;
    EXPECT_EQ(Write(dir / "missing" / "x.dxf", a), k3dDxfNothing);
    EXPECT_EQ(Write("/dev/full", a), k3dDxfWriteFailed);
    a.tin = 0;
    EXPECT_EQ(Write(Out(), a), k3dDxfNothing);  // nothing chosen
    EXPECT_EQ(g_dxfOutFile, nullptr);
}

TEST_F(Dxf3dOutput, PointsThatAreNotNumbersAreLeftOut) {
    Triangles({"A", "B", "C", "D"});
    WritePoints()[1].z = std::numeric_limits<double>::quiet_NaN();
    Args a;
    a.contours = 0;
    a.outline = 1;
    EXPECT_EQ(Write(Out(), a), k3dDxfPartial);
    EXPECT_GE(g_dxf3dReport.entitiesRefused, 1);
    const std::string bytes = ReadBytes(Out());
    EXPECT_EQ(bytes.find("nan"), std::string::npos);
    const auto t = Types(Parse(Out()));
    EXPECT_EQ(std::count(t.begin(), t.end(), std::string("SEQEND")), 1);  // the outline stays whole
}

// Colour numbers at the ends of the DXF colours (0 by block, 256 by layer) and a step
// past them, in the contour, TIN and outline slots: those that fit are what ezdxf reads
// for each entity; one that does not (ezdxf took 300 for "by layer") writes nothing, keeps
// the file that was there, and the output button says why.
TEST_F(Dxf3dOutput, ColourNumbersOutsideTheDxfColoursAreRefused) {
    const int32_t colours[] = {0, 256, -1, 257, 300, INT32_MIN, INT32_MAX};
    std::vector<fs::path> files;
    std::vector<std::array<int32_t, 3>> fitting;  // main contour, existing ground, outline
    int n = 0;
    for (int slot = 0; slot < 3; ++slot)
        for (int32_t colour : colours) {
            SCOPED_TRACE(std::to_string(slot) + ": " + std::to_string(colour));
            Triangles({"A", "B", "C", "D"});
            Contours({{50.5, {102, 202, 104, 204}}});
            std::array<int32_t, 3> c = {11, 12, 13};
            c[slot] = colour;
            Args a;
            a.mainColour = c[0];
            a.existingColour = c[1];
            a.outline = 1;
            a.outlineColour = c[2];
            const fs::path out = Out("colour" + std::to_string(++n) + ".dxf");
            WriteBytes(out, "old");
            const int32_t r = Write(out, a);
            if (!DxfColourNumberFits(colour)) {
                EXPECT_EQ(r, k3dDxfBadColour);
                EXPECT_EQ(ReadBytes(out), "old");
                continue;
            }
            ASSERT_EQ(r, k3dDxfDone);
            files.push_back(out);
            fitting.push_back(c);
        }
    const std::vector<EzdxfReport> reports = EzdxfReadFiles(files);
    if (reports.empty()) return;  // no ezdxf here
    ASSERT_EQ(reports.size(), files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        EXPECT_EQ(reports[f].recoverErrors, 0);
        int seen = 0;
        for (const OracleEntity& e : reports[f].entities) {
            const int32_t want = e.kind == "LINE" ? fitting[f][0] : e.kind == "3DFACE" ? fitting[f][1] : fitting[f][2];
            EXPECT_EQ(e.colour, want) << e.kind;
            ++seen;
        }
        EXPECT_GE(seen, 4);  // two faces, the contour, the outline
    }

    Triangles({"A", "B", "C"});
    g_tinPresent = -1;
    g_dxf3dOutputPath = Out("button.dxf").string();
    WriteBytes(g_dxf3dOutputPath, "old");
    g_dxf3dExistingColour = 300;
    ClearRecordedMessages();
    SetStatusText("");
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(OnDxfOutput(false, true, false));
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[1].text, kDxfColourRangeText);
    EXPECT_EQ(StatusText(), "");
    EXPECT_EQ(ReadBytes(g_dxf3dOutputPath), "old");
}

TEST_F(Dxf3dOutput, OptionFileRoundTrip) {
    std::vector<int32_t> want;
    for (int i = 0; i < 16; ++i) want.push_back(i % 2 ? -i * 7 : 1000 + i);
    int32_t* fields[] = {&g_dxf3dMainContourLayer, &g_dxf3dMainContourColour, &g_dxf3dIndexContourLayer,
                         &g_dxf3dIndexContourColour, &g_dxf3dExistingLayer, &g_dxf3dExistingColour,
                         &g_dxf3dPlanLayer, &g_dxf3dPlanColour, &g_dxf3dSlopeLayer, &g_dxf3dSlopeColour,
                         &g_dxf3dWaterLayer, &g_dxf3dWaterColour, &g_dxf3dBuildingLayer, &g_dxf3dBuildingColour,
                         &g_dxf3dOutlineLayer, &g_dxf3dOutlineColour};
    for (int i = 0; i < 16; ++i) *fields[i] = want[i];
    EXPECT_EQ(ReadDxpFile(), 0);  // none yet: nothing changes
    ASSERT_EQ(WriteDxpFile(), 1);
    EXPECT_EQ(DxpFilePath(), (dir / "config" / "nostrel-voda" / "QUARVEL.DXP").string());
    const std::string bytes = ReadBytes(DxpFilePath());
    EXPECT_EQ(bytes.substr(0, 12), "1000\r\n-7\r\n10");
    ResetDxf3dOptions();
    ASSERT_EQ(ReadDxpFile(), 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(*fields[i], want[i]) << i;
    EXPECT_TRUE(RecordedMessages().empty());

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int32_t> first3;  // what the first three fields hold after reading
        bool said;
    };
    const Case cases[] = {
        {"short: missing lines keep their values", "11\r\n12\r\n", {11, 12, 2}, false},
        {"LF line ends", "21\n22\n23\n", {21, 22, 23}, false},
        {"garbage lines are reported and keep their values", "abc\r\n99999999999\r\n5x\r\n", {1, 1, 2}, true},
        {"binary", std::string("\x00\xff\xfe\r\n", 5) + std::string(5000, 'A'), {1, 1, 2}, true},
        {"empty file", "", {1, 1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetDxf3dOptions();
        ClearRecordedMessages();
        WriteBytes(DxpFilePath(), c.bytes);
        ASSERT_EQ(ReadDxpFile(), 1);
        EXPECT_EQ((std::vector<int32_t>{g_dxf3dMainContourLayer, g_dxf3dMainContourColour, g_dxf3dIndexContourLayer}),
                  c.first3);
        EXPECT_EQ(g_dxf3dOutlineColour, 8);
        EXPECT_EQ(RecordedMessages().size(), c.said ? 1u : 0u);
    }
}

TEST_F(Dxf3dOutput, DialogOutputAsksAndReports) {
    Triangles({"A", "B", "C"});
    g_tinPresent = -1;
    g_currentDataPath = (dir / "site.RND").string();
    InitDxf3dOutputDialog();
    EXPECT_EQ(g_dxf3dOutputPath, (dir / "site.DXF").string());
    EXPECT_EQ(g_dxf3dContours, 0);  // no contours loaded
    EXPECT_EQ(g_dxpFileRead, 1);
    EXPECT_EQ(Dxf3dNumberText(12), "   12");
    int32_t number = 5;
    EXPECT_TRUE(Dxf3dNumberFromText("  -42 ", "レイヤ", &number));
    EXPECT_EQ(number, -42);
    // A text that is no whole number ("-42xyz" was once -42) is told and keeps the value.
    testsupport::ExpectBadFieldsRefused({"レイヤ", [&number] { return std::to_string(number); },
                                         [&number](const std::string& t) {
                                             EXPECT_FALSE(Dxf3dNumberFromText(t, "レイヤ", &number));
                                         }});

    // Contours asked for while none are loaded, and nothing else: the no-data message.
    ClearRecordedMessages();
    EXPECT_TRUE(OnDxfOutput(true, false, false));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "出力するデータがありません。");
    EXPECT_FALSE(fs::exists(g_dxf3dOutputPath));

    // Written, then asked before it is replaced; No keeps the dialog.
    ClearRecordedMessages();
    g_dxf3dMainContourLayer = 77;
    SetStatusText("");
    EXPECT_TRUE(OnDxfOutput(false, true, false));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(StatusText(), "ＤＸＦファイルを出力しました: " + g_dxf3dOutputPath);
    EXPECT_EQ(LastHeadlessProgressTexts().caption, "ＤＸＦファイル出力中");
    EXPECT_EQ(g_progressWnd, nullptr);
    EXPECT_EQ(g_dxf3dBusy, 0);
    EXPECT_EQ(ReadBytes(DxpFilePath()).substr(0, 4), "77\r\n");
    fs::resize_file(g_dxf3dOutputPath, 3);
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_FALSE(OnDxfOutput(false, true, false));
    EXPECT_EQ(RecordedMessages().back().text, "同一名のファイルがありますが\n上書きしてよろしいですか");
    EXPECT_EQ(RecordedMessages().back().caption, "上書き確認");
    EXPECT_EQ(fs::file_size(g_dxf3dOutputPath), 3u);
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_TRUE(OnDxfOutput(false, true, false));
    EXPECT_GT(fs::file_size(g_dxf3dOutputPath), 3u);

    // A file that cannot be written: the failure message; the option file is still saved.
    ClearRecordedMessages();
    g_dxf3dOutputPath = "/dev/full";
    g_dxf3dMainContourLayer = 78;
    EXPECT_TRUE(OnDxfOutput(false, true, false));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "ファイルが作成できませんでした。");
    EXPECT_EQ(RecordedMessages().back().caption, "ファイル作成失敗");
    EXPECT_EQ(StatusText(), "");
    EXPECT_EQ(ReadBytes(DxpFilePath()).substr(0, 4), "78\r\n");

    // A missing contour file: the file is written, and the user is told what it lacks.
    ClearRecordedMessages();
    g_dxf3dOutputPath = Out().string();
    g_drawingContoursLoaded = -1;
    fs::remove(g_contourLinesPath);
    EXPECT_TRUE(OnDxfOutput(true, true, false));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("等高線"), std::string::npos);

    // Busy: nothing happens, the dialog stays.
    g_dxf3dBusy = -1;
    EXPECT_FALSE(OnDxfOutput(false, true, false));
    g_dxf3dBusy = 0;
}

// The layer and colour numbers that cannot be saved are told; the drawing is written all the same.
TEST_F(Dxf3dOutput, OptionFileThatCannotBeSavedIsSaid) {
    Triangles({"A", "B", "C"});
    g_tinPresent = -1;
    g_dxf3dOutputPath = Out().string();
    fs::create_directories(fs::path(DxpFilePath()) / "in the way");  // a folder where the file goes
    ClearRecordedMessages();
    SetStatusText("");
    EXPECT_TRUE(OnDxfOutput(false, true, false));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("QUARVEL.DXP を保存できませんでした"), std::string::npos);
    EXPECT_EQ(StatusText(), "ＤＸＦファイルを出力しました: " + g_dxf3dOutputPath);
    EXPECT_EQ(Types(Parse(Out())), (std::vector<std::string>{"3DFACE"}));
    EXPECT_FALSE(fs::exists(DxpFilePath() + ".new"));
}

// LWPOLYLINE contours cannot share the file with the outline: the user is told that they
// went out as POLYLINE, and only then.
TEST_F(Dxf3dOutput, ContoursWrittenAsPolylineBesideTheOutlineAreSaidToBe) {
    Triangles({"A", "B", "C"}, {10, 11, 12});
    Contours({{10, {100, 200, 101, 201, 102, 203}}});
    g_drawingContoursLoaded = -1;
    g_dxf3dOutputPath = Out().string();
    struct Case {
        int32_t kind;
        bool outline;
        bool told;
    };
    for (const Case& c : {Case{2, true, true}, Case{2, false, false}, Case{1, true, false}}) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.outline ? " with the outline" : ""));
        g_dxf3dContourKind = c.kind;
        fs::remove(Out());
        ClearRecordedMessages();
        ASSERT_TRUE(OnDxfOutput(true, false, c.outline));
        const ParsedDxf d = Parse(Out());
        const std::vector<std::string> types = Types(d);
        const bool lw = std::count(types.begin(), types.end(), "LWPOLYLINE") != 0;
        EXPECT_EQ(lw, c.kind == 2 && !c.outline);
        ASSERT_EQ(RecordedMessages().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_NE(RecordedMessages()[0].text.find("POLYLINE で出力しました"), std::string::npos);
        }
    }
}

TEST_F(Dxf3dOutput, LongPathsAreWritten) {
    Triangles({"A", "B", "C"});
    fs::path deep = dir;
    for (int i = 0; i < 4; ++i) deep /= std::string(80, 'd');
    fs::create_directories(deep);
    const fs::path file = deep / "terrain.dxf";
    ASSERT_GT(file.string().size(), 300u);
    Args a;
    a.contours = 0;
    EXPECT_EQ(Write(file, a), k3dDxfDone);
    EXPECT_EQ(Types(Parse(file)), (std::vector<std::string>{"3DFACE"}));
}

// A block of the real grid survey: its TIN and contours by the program's own commands,
// then both file forms, checked by ezdxf and GDAL against the TIN and the work file.
class Dxf3dJacksboro : public Dxf3dOutput {
protected:
    void SetUp() override {
        Dxf3dOutput::SetUp();
        ASSERT_TRUE(tin_bench::LoadJacksboro("jacksboro_grid.RND"));
        const int32_t columns = tin_bench::kJacksboroGridColumns;
        auto node = [&](int32_t r, int32_t c) { return r * columns + c + 1; };
        const int32_t r0 = 150, r1 = 175, c0 = 200, c1 = 230;
        std::vector<int32_t> ring;
        for (int32_t c = c0; c <= c1; ++c) ring.push_back(node(r0, c));
        for (int32_t r = r0 + 1; r <= r1; ++r) ring.push_back(node(r, c1));
        for (int32_t c = c1 - 1; c >= c0; --c) ring.push_back(node(r1, c));
        for (int32_t r = r1 - 1; r > r0; --r) ring.push_back(node(r, c0));
        tin_bench::SetOutline(ring);
        ASSERT_TRUE(BuildGridTinInOutline());
        PrepareContourRun(dir, 10);
        g_contourMinZ = std::floor(g_pointZMin / 10) * 10;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        g_drawingContoursLoaded = -1;
    }
    // The contour work file read here, apart from the program: (elevation, vertex count).
    std::vector<std::pair<double, int>> WorkFileLines() const {
        std::vector<std::pair<double, int>> lines;
        const std::string bytes = ReadBytes(g_contourLinesPath);
        size_t at = 0;
        while (at + 18 <= bytes.size()) {
            double e, n;
            std::memcpy(&e, &bytes[at + 2], 8);
            std::memcpy(&n, &bytes[at + 10], 8);
            lines.push_back({e, static_cast<int>(n)});
            at += 18 * (1 + static_cast<size_t>(n));
        }
        return lines;
    }
};

TEST_F(Dxf3dJacksboro, EzdxfAndGdalFindTheTinAndTheContours) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::vector<uint8_t> marks;
    ASSERT_NE(BuildTinAdjacency(nullptr, nullptr, &marks), 0);
    const int triangles = static_cast<int>(std::count(marks.begin() + 1, marks.end(), uint8_t{1}));
    ASSERT_GT(triangles, 1000);
    const auto lines = WorkFileLines();
    ASSERT_GT(lines.size(), 5u);
    std::multimap<std::tuple<long long, long long, long long>, int32_t> points;
    auto key = [](double x, double y, double z) {
        return std::make_tuple(std::llround(x * 1000), std::llround(y * 1000), std::llround(z * 1000));
    };
    for (int32_t i = 1; i <= g_pointCount; ++i) points.insert({key(g_points[i].x, g_points[i].y, g_points[i].z), i});

    for (int32_t contourKind : {1, 2}) {
        SCOPED_TRACE(contourKind);
        Args a;
        a.contourKind = contourKind;
        const fs::path file = Out(contourKind == 2 ? "jacksboro_r14.dxf" : "jacksboro_bare.dxf");
        ASSERT_EQ(Write(file, a), k3dDxfDone);
        const EzdxfReport r = EzdxfRead(file);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.recoverFixes, 0);
        EXPECT_EQ(r.auditErrors, 0);
        EXPECT_EQ(r.auditFixes, 0);
        const std::string lineKind = contourKind == 2 ? "LWPOLYLINE" : "POLYLINE3D";
        const std::map<std::string, int> kinds = {{"3DFACE", triangles},
                                                  {lineKind, static_cast<int>(lines.size())}};
        EXPECT_EQ(CountKinds(r.entities), kinds);
        size_t line = 0;
        int farCorners = 0;
        for (const OracleEntity& e : r.entities) {
            if (e.kind == "3DFACE") {
                // DXF x is east (our Y), y north (our X).
                for (int k = 0; k < 3; ++k) {
                    const double east = e.numbers[3 * k], north = e.numbers[3 * k + 1], z = e.numbers[3 * k + 2];
                    // A survey point within half a millimetre on each axis (the file has
                    // three decimals; the survey four), give or take the binary rounding.
                    bool found = false;
                    for (long long dx : {-1, 0, 1})
                        for (long long dy : {-1, 0, 1})
                            for (long long dz : {-1, 0, 1}) {
                                auto [kx, ky, kz] = key(north, east, z);
                                const auto range = points.equal_range({kx + dx, ky + dy, kz + dz});
                                for (auto it = range.first; it != range.second; ++it) {
                                    const auto& p = g_points[it->second];
                                    constexpr double kHalf = 0.0005 + 1e-9;
                                    found = found || (std::abs(p.x - north) <= kHalf && std::abs(p.y - east) <= kHalf &&
                                                      std::abs(p.z - z) <= kHalf);
                                }
                            }
                    farCorners += !found;
                }
                continue;
            }
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(e.numbers.size(), 3u * lines[line].second) << line;
            EXPECT_NEAR(e.numbers[2], lines[line].first, 0.0005) << line;
            ++line;
        }
        EXPECT_EQ(farCorners, 0);
        if (!HaveOgrinfo()) continue;
        const auto ogr = OgrRead(file);
        const std::map<std::string, int> geometries = {{"POLYGON", triangles},
                                                       {"LINESTRING", static_cast<int>(lines.size())}};
        EXPECT_EQ(CountGeometries(ogr), geometries);
    }
}

}  // namespace
