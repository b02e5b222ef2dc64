// DXF entity vertices as points, checked against a drawing written and read back by
// ezdxf, and the scanner's polar records.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <random>
#include <array>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "exchange/dxf_points.h"
#include "exchange/import_request.h"
#include "exchange/scanner.h"
#include "import_test_support.h"
#include "model/rnd_file.h"
#include "platform/encoding.h"
#include "platform/text_io.h"
#include "shell/quiet_mode.h"
#include "../support/bad_number_fields.h"
#include "../support/damaged_text.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

bool HaveEzdxf() { return RunCommand("/usr/bin/python3 -c 'import ezdxf; print(1)' 2>/dev/null") == "1\n"; }

DxfImportParams Only(int32_t DxfImportParams::*kind, int32_t xyMode = 1, int32_t unit = 0) {
    DxfImportParams p{};
    p.*kind = 1;
    p.xyMode = xyMode;
    p.unit = unit;
    return p;
}

using Point = std::tuple<double, double, double, std::string>;

class DxfPoints : public ImportFixture {
protected:
    int32_t ReadWith(const std::filesystem::path& path, const DxfImportParams& p, int32_t takeZero = 1) {
        return ReadDxfEntitiesWithParams(path, p, takeZero, 3, 0, 5);
    }
    static std::vector<Point> Points(int32_t from = 1) {
        std::vector<Point> v;
        for (int32_t i = from; i <= g_pointCount; ++i)
            v.emplace_back(g_points[i].x, g_points[i].y, g_points[i].z, g_points[i].name);
        std::sort(v.begin(), v.end());
        return v;
    }
};

// The drawing: every kind, a layer named like an entity, a layer and a block named like the
// section of the entities (once taken for its start, the tables' end then ending the read
// with nothing read), a text "GEOFF", a tilted 2D polyline, a polyface mesh; texts, arcs, circles, solids
// and lightweight polylines upside down or tilted in their own coordinate systems, a line beside them that stands in world coordinates
// whatever its extrusion, a 2D polyline whose height stands in its header; a sheet (paper
// space) holding one of each kind, whose entities share the section of the entities but
// stand at sheet coordinates. ezdxf prints, per option, the points the rules give to the
// model's entities, from its own reading and its own placing.
constexpr const char* kDrawingScript = R"PY(
import sys, ezdxf
from ezdxf.math import OCS, Vec3
doc = ezdxf.new('R2000')
doc.layers.add('LINE')
doc.layers.add('ENTITIES')
doc.blocks.new('ENTITIES')
msp = doc.modelspace()
msp.add_3dface([(0, 0, 1), (10, 0, 2), (10, 10, 3), (10, 10, 3)])
msp.add_3dface([(0, 0, 1), (10, 0, 2), (10, 10, 3), (0, 10, 4)])
msp.add_solid([(0, 0, 5), (5, 0, 5), (0, 5, 5)])
msp.add_line((1, 2, 3), (4, 5, 6), dxfattribs={'layer': 'LINE'})
msp.add_arc((7, 8, 9), 2, 0, 90)
msp.add_circle((11, 12, 13), 1, dxfattribs={'layer': 'LINE'})
msp.add_point((100, 200, 5))
msp.add_text('No. 12', dxfattribs={'insert': (20, 30, 40)})
msp.add_text('GEOFF', dxfattribs={'insert': (21, 31, 41)})
msp.add_polyline3d([(1, 1, 1), (2, 2, 2), (3, 3, 3)])
msp.add_polyline2d([(4, 5), (6, 7)], dxfattribs={'extrusion': (0.6, 0, 0.8)})
msp.add_lwpolyline([(0, 0), (1, 0), (1, 1), (0, 1)], dxfattribs={'elevation': 12.5})
msp.add_lwpolyline([(5, 5), (6, 6)])
down = {'extrusion': (0, 0, -1)}
msp.add_lwpolyline([(512345.5, 1000000.25), (512350.75, 1000003.5)], dxfattribs={'elevation': 6.5, **down})
msp.add_lwpolyline([(3, 4), (5, 7)], dxfattribs={'elevation': 2.25, 'extrusion': (0.6, 0, 0.8)})
msp.add_polyline2d([(8, 9), (10, 12)], dxfattribs={'elevation': (0, 0, 12.25)})
msp.add_polyline2d([(8, 9), (10, 12)], dxfattribs={'elevation': (0, 0, 4.5), **down})
msp.add_arc((17, 18, 19), 2, 0, 90, dxfattribs=down)
msp.add_circle((21, 22, 23), 1, dxfattribs={'extrusion': (0, 0.6, 0.8)})
msp.add_text('DOWN', dxfattribs={'insert': (24, 25, 26), **down})
msp.add_solid([(1, 2, 3), (4, 2, 3), (1, 6, 3)], dxfattribs=down)
msp.add_line((31, 32, 33), (34, 35, 36), dxfattribs=down)
msp.add_point((37, 38, 39), dxfattribs=down)
mesh = msp.add_polyface()
mesh.append_face([(50, 60, 1), (55, 60, 2), (55, 66, 3)])
mesh.append_face([(50, 60, 1), (55, 66, 3), (50, 66, 4)])
sheet = doc.layout('Layout1')
sheet.add_3dface([(0, 0, 1), (420, 0, 1), (420, 297, 1), (0, 297, 1)])
sheet.add_solid([(1, 1, 1), (2, 1, 1), (1, 2, 1)])
sheet.add_line((0, 0, 1), (420, 297, 1))
sheet.add_arc((5, 5, 1), 2, 0, 90)
sheet.add_circle((6, 6, 1), 1)
sheet.add_point((7, 7, 1))
sheet.add_text('TITLE', dxfattribs={'insert': (8, 8, 1)})
sheet.add_polyline3d([(9, 9, 1), (10, 10, 1)])
sheet.add_polyline2d([(11, 11), (12, 12)], dxfattribs={'elevation': (0, 0, 1)})
sheet.add_lwpolyline([(13, 13), (14, 14)], dxfattribs={'elevation': 1})
doc.saveas(sys.argv[1])

doc = ezdxf.readfile(sys.argv[1])
out = []
def put(kind, p, name=''):
    out.append('%s %.9f %.9f %.9f %s' % (kind, p[0], p[1], p[2], name.replace(' ', '') or '-'))
for e in doc.modelspace():
    t = e.dxftype()
    ocs = OCS(e.dxf.extrusion) if e.dxf.hasattr('extrusion') else OCS()
    if t in ('3DFACE', 'SOLID'):
        v = [Vec3(e.dxf.get('vtx%d' % i)) for i in range(4)]
        if t == 'SOLID': v = [ocs.to_wcs(p) for p in v]
        n = 3 if all(abs(a - b) <= 0.001 for a, b in zip(v[3], v[2])) else 4
        for p in v[:n]: put('face' if t == '3DFACE' else 'solid', p)
    elif t == 'LINE':
        put('line', e.dxf.start); put('line', e.dxf.end)
    elif t in ('ARC', 'CIRCLE'):
        put(t.lower(), ocs.to_wcs(e.dxf.center))
    elif t == 'POINT':
        put('point', e.dxf.location)
    elif t == 'TEXT':
        put('text', ocs.to_wcs(e.dxf.insert), e.dxf.text)
    elif t == 'POLYLINE':
        h = e.dxf.elevation.z
        for v in e.vertices:
            if v.is_face_record: continue
            p = Vec3(v.dxf.location)
            put('vertex', ocs.to_wcs(p.replace(z=h)) if e.is_2d_polyline and h != 0 else ocs.to_wcs(p))
    elif t == 'LWPOLYLINE':
        for p in e.vertices_in_wcs():
            put('vertex', p)
print('\n'.join(out))
)PY";

TEST_F(DxfPoints, EveryKindAgainstEzdxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    const auto script = Write("make.py", kDrawingScript);
    const auto drawing = m_dir / "all.dxf";
    std::istringstream expected(RunCommand("/usr/bin/python3 '" + script.string() + "' '" + drawing.string() + "'"));
    std::map<std::string, std::vector<Point>> want;
    std::string kind, name;
    double x, y, z;
    while (expected >> kind >> x >> y >> z >> name) want[kind].emplace_back(x, y, z, name == "-" ? "" : name);
    // 3 + 2 + 2 + 2 polyline vertices, 4 of the mesh (its face records are none), 4 + 2 +
    // 2 + 2 lightweight ones
    ASSERT_EQ(want["vertex"].size(), 23u);

    const struct {
        int32_t DxfImportParams::*option;
        std::vector<std::string> kinds;
    } options[] = {
        {&DxfImportParams::read3dFace, {"face"}}, {&DxfImportParams::readSolid, {"solid"}},
        {&DxfImportParams::readLine, {"line"}},   {&DxfImportParams::readArc, {"arc"}},
        {&DxfImportParams::readCircle, {"circle"}}, {&DxfImportParams::readPoint, {"point"}},
        {&DxfImportParams::readText, {"text"}},   {&DxfImportParams::readVertex, {"vertex"}},
    };
    for (const auto& o : options) {
        InitDataModel();
        ASSERT_EQ(ReadWith(drawing, Only(o.option)), 0);
        std::vector<Point> w;
        for (const std::string& k : o.kinds) w.insert(w.end(), want[k].begin(), want[k].end());
        std::sort(w.begin(), w.end());
        const std::vector<Point> got = Points();
        ASSERT_EQ(got.size(), w.size()) << o.kinds[0];
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(std::get<0>(got[i]), std::get<0>(w[i]), 1e-6) << o.kinds[0];
            EXPECT_NEAR(std::get<1>(got[i]), std::get<1>(w[i]), 1e-6) << o.kinds[0];
            EXPECT_NEAR(std::get<2>(got[i]), std::get<2>(w[i]), 1e-6) << o.kinds[0];
            EXPECT_EQ(std::get<3>(got[i]), std::get<3>(w[i])) << o.kinds[0];
        }
        ExpectConsistent();
    }
    // All kinds at once, zero elevations dropped: the zero-level lightweight polyline and
    // the tilted polyline's vertices at z 0 go.
    InitDataModel();
    DxfImportParams all = Only(&DxfImportParams::read3dFace);
    all.readSolid = all.readLine = all.readArc = all.readCircle = all.readPoint = all.readText = all.readVertex = 1;
    ASSERT_EQ(ReadWith(drawing, all, 0), 0);
    size_t nonZero = 0;
    for (auto& [k, v] : want)
        for (const Point& p : v) nonZero += std::get<2>(p) != 0;
    EXPECT_EQ(static_cast<size_t>(g_pointCount), nonZero);
}

// An extrusion whose X is a hair below 1/64 while the length of the three, as doubles sum
// their squares, rounds a hair below 1: divided by that length, X came to 1/64 and the
// provisional axis was taken from Z, turning the polyline by a quarter about its normal.
// Witness: ezdxf's object coordinate system (the exact length, in fractions, keeps X below).
TEST_F(DxfPoints, ExtrusionAHairBelowTheSixtyFourthTakesTheAxisOfY) {
    const auto drawing = Write("pole.dxf",
                               "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n1\n70\n0\n"
                               "10\n1000544.3693990848\n20\n-1000896.0980597158\n"
                               "210\n0.015624999999999998\n220\n-0.0063265231308926246\n230\n0.9998579071448473\n"
                               "0\nENDSEC\n0\nEOF\n");
    ASSERT_EQ(ReadWith(drawing, Only(&DxfImportParams::readVertex)), 0);
    ASSERT_EQ(g_pointCount, 1);
    const double want[3] = {1000323.2778053533, -1000876.0674787052, -21965.237911138418};
    const double got[3] = {g_points[1].x, g_points[1].y, g_points[1].z};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-8) << i;
}

// Random entities of every kind, each in its own coordinate system (straight up or down, a
// hair off either, a hair beside the 1/64 that picks the provisional axis, any direction at
// any length, on 3D polylines and faces too), coordinates near 1e6, the lightweight
// polylines' elevation anywhere among their vertices: every point where ezdxf's object
// coordinate system puts it, entity by entity in the drawing's order.
TEST_F(DxfPoints, RandomExtrusionsAgainstEzdxf) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    const std::string script =
        std::string(NOSTREL_SOURCE_DIR) + "/tests/exchange/dxf_points_extrusions.py";
    const auto drawing = m_dir / "extrusions.dxf";
    const int32_t entities = testsupport::RandomCaseCount(120);
    std::istringstream expected(RunCommand("/usr/bin/python3 '" + script + "' '" +
                                           drawing.string() + "' 86 " + std::to_string(entities)));
    struct Want {
        int32_t entity;
        double x, y, z;
        std::string name;
    };
    std::vector<Want> want;
    Want w;
    size_t unheld = 0;
    while (expected >> w.entity >> w.x >> w.y >> w.z >> w.name) {
        // A point the point file cannot hold in its columns is listed, not taken.
        if (FitsRndPlanColumn(w.x) && FitsRndPlanColumn(w.y) && FitsRndHeightColumn(w.z))
            want.push_back(w);
        else
            ++unheld;
    }
    ASSERT_GT(want.size(), static_cast<size_t>(entities));
    ASSERT_GT(unheld, 0u);
    DxfImportParams all = Only(&DxfImportParams::read3dFace);
    all.readSolid = all.readLine = all.readArc = all.readCircle = all.readPoint = all.readText =
        all.readVertex = 1;
    ASSERT_EQ(ReadWith(drawing, all), 0);
    ASSERT_EQ(static_cast<size_t>(g_pointCount), want.size());
    int32_t wrong = 0;
    for (size_t i = 0; i < want.size() && wrong < 10; ++i) {
        const RandomPoint& p = g_points[i + 1];
        const Want& e = want[i];
        // A few units in the last place of the sums of products near 1e6.
        const double tol = 1e-14 * (std::fabs(e.x) + std::fabs(e.y) + std::fabs(e.z)) + 1e-12;
        const bool ok = std::fabs(p.x - e.x) <= tol && std::fabs(p.y - e.y) <= tol &&
                        std::fabs(p.z - e.z) <= tol &&
                        std::string(p.name) == (e.name == "-" ? "" : e.name);
        if (!ok) ++wrong;
        EXPECT_TRUE(ok) << "entity " << e.entity << ": " << p.x << " " << p.y << " " << p.z << " '"
                        << p.name << "', ezdxf " << e.x << " " << e.y << " " << e.z << " "
                        << e.name;
    }
    ExpectConsistent();
}

// A drawing of version 2007 or later holds its texts in UTF-8 (this one ezdxf wrote): the
// TEXT points are named with the CP932 the records hold, cut to whole characters.
TEST_F(DxfPoints, TextsOfAUtf8DrawingAreNamedInCp932) {
    DxfImportParams p = Only(&DxfImportParams::readText);
    p.readPoint = 1;
    ASSERT_EQ(ReadWith(TestData("exchange/text_points_utf8.dxf"), p), 0);
    const std::vector<Point> want = {{1.5, 2.5, 3.5, ""},
                                     {12.5, -3.25, 45.125, Utf8ToCp932("基準点")},
                                     {100, 200, 7.5, Utf8ToCp932("No.1測点")}};
    EXPECT_EQ(Points(), want);
}

// A drawing saved by an editor with a UTF-8 mark before its first line: the mark is no part
// of the first group code (the drawing was refused as damaged at line 1), and it says the
// texts are UTF-8 whatever the header's version.
TEST_F(DxfPoints, Utf8MarkBeforeTheFirstLine) {
    std::string drawing;
    ASSERT_TRUE(ReadFileBytes(TestData("exchange/text_points_utf8.dxf"), drawing));
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string bytes;
        std::vector<Point> want;
    } cases[] = {
        {mark + drawing,
         {{1.5, 2.5, 3.5, ""}, {12.5, -3.25, 45.125, Utf8ToCp932("基準点")}, {100, 200, 7.5, Utf8ToCp932("No.1測点")}}},
        {mark + "0\nSECTION\n2\nENTITIES\n0\nTEXT\n10\n1\n20\n2\n30\n3\n1\n基準点\n0\nENDSEC\n0\nEOF\n",
         {{1, 2, 3, Utf8ToCp932("基準点")}}},
    };
    DxfImportParams p = Only(&DxfImportParams::readText);
    p.readPoint = 1;
    for (const auto& c : cases) {
        InitDataModel();
        ASSERT_EQ(ReadWith(Write("marked.dxf", c.bytes), p), 0);
        EXPECT_EQ(Points(), c.want);
    }
}

// TEXT points are named as ezdxf shows the texts (tests/dxf/ezdxf_text_codes.py wrote the
// drawing and what ezdxf shows of each): %%c, %%d, %%p as their symbols, "^ " a caret,
// "\U+XXXX" decoded.
TEST_F(DxfPoints, TextsAreNamedAsTheDrawingShowsThem) {
    for (const std::string name : {"texts", "long_utf8"}) {
        SCOPED_TRACE(name);
        InitDataModel();
        ASSERT_EQ(ReadWith(TestData("dxf_text_codes/" + name + ".dxf"), Only(&DxfImportParams::readText)), 0);
        std::ifstream expected(TestData("dxf_text_codes/" + name + ".exp"));
        ASSERT_TRUE(expected.good());
        std::string kind, hex;
        int32_t i = 0;
        while (expected >> kind >> hex && kind == "TEXT") {
            ++i;
            ASSERT_LE(i, g_pointCount);
            std::string shown;
            for (size_t k = 0; k + 1 < hex.size(); k += 2)
                shown += static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16));
            EXPECT_EQ(std::string(g_points[i].name), CleanImportName(shown)) << "text " << i;
        }
        EXPECT_EQ(g_pointCount, i);
        EXPECT_GT(i, 2);
    }
}

// A writer that marks only the polyline as the sheet's leaves its vertices on the sheet too;
// a model entity may say so outright (67 of 0).
TEST_F(DxfPoints, SheetPolylineVerticesStayOnTheSheet) {
    const auto drawing = Write("sheet.dxf",
                               "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n67\n1\n66\n1\n70\n8\n"
                               "0\nVERTEX\n10\n1\n20\n2\n30\n3\n70\n32\n0\nVERTEX\n10\n4\n20\n5\n30\n6\n70\n32\n"
                               "0\nSEQEND\n0\nPOINT\n67\n0\n10\n7\n20\n8\n30\n9\n"
                               "0\nPOLYLINE\n66\n1\n70\n8\n0\nVERTEX\n10\n10\n20\n11\n30\n12\n70\n32\n"
                               "0\nSEQEND\n0\nENDSEC\n0\nEOF\n");
    DxfImportParams p = Only(&DxfImportParams::readVertex);
    p.readPoint = 1;
    ASSERT_EQ(ReadWith(drawing, p), 0);
    EXPECT_EQ(Points(), (std::vector<Point>{{7, 8, 9, ""}, {10, 11, 12, ""}}));
}

TEST_F(DxfPoints, AxesUnitsAndQuietMode) {
    const auto path = Write("p.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n100\n20\n200\n30\n5\n"
                                     "0\nLINE\n10\n1\n20\n2\n30\n3\n11\n4\n21\n5\n31\n6\n0\nENDSEC\n0\nEOF\n");
    const struct {
        int32_t xyMode, unit;
        double x, y, z;
    } cases[] = {{0, 0, 200, 100, 5}, {1, 0, 100, 200, 5}, {0, -1, 0.2, 0.1, 0.005}, {1, 1, 1e5, 2e5, 5000}};
    for (const auto& c : cases) {
        InitDataModel();
        ASSERT_EQ(ReadWith(path, Only(&DxfImportParams::readPoint, c.xyMode, c.unit)), 0);
        ASSERT_EQ(g_pointCount, 1);
        EXPECT_DOUBLE_EQ(g_points[1].x, c.x);
        EXPECT_DOUBLE_EQ(g_points[1].y, c.y);
        EXPECT_DOUBLE_EQ(g_points[1].z, c.z);
    }
    // A host-driven read: points and vertices only, the drawing's x as X, no dialog.
    InitDataModel();
    int asked = 0;
    SetDxfPointParamDialog([&](DxfImportParams&) { return ++asked, 1; });
    g_quietMode = 1;
    ASSERT_EQ(ReadDxfEntitiesAsPoints(path, 0, 3, 0, 5), 0);
    g_quietMode = 0;
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(g_pointCount, 1);
    EXPECT_EQ(g_points[1].x, 100);
    // The dialog cancelled: nothing read.
    SetDxfPointParamDialog([](DxfImportParams&) { return 0; });
    ASSERT_EQ(ReadDxfEntitiesAsPoints(path, 0, 3, 0, 5), kImportCancelled);
    EXPECT_EQ(g_pointCount, 1);
    SetDxfPointParamDialog(nullptr);
}

// A vertex count that lies, or none, or one that asks for everything: every vertex is a
// point and the block grows as it needs.
TEST_F(DxfPoints, LightweightVertexCountsAreNotTrusted) {
    for (const char* count : {"90\n1\n", "", "90\n2147483647\n"}) {
        InitDataModel();
        std::string s = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n" + std::string(count) + "38\n12.5\n";
        for (int i = 0; i < 25000; ++i) s += "10\n" + std::to_string(i) + "\n20\n" + std::to_string(i % 7) + "\n";
        s += "0\nENDSEC\n0\nEOF\n";
        ASSERT_EQ(ReadWith(Write("lw.dxf", s), Only(&DxfImportParams::readVertex)), 0) << count;
        ASSERT_EQ(g_pointCount, 25000) << count;
        EXPECT_EQ(g_points[25000].x, 24999);
        EXPECT_EQ(g_points[25000].z, 12.5);
        ExpectConsistent();
    }
    // Elevation 0 and zero elevations not taken: nothing.
    InitDataModel();
    ASSERT_EQ(ReadWith(Write("lw0.dxf", "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n10\n1\n20\n2\n10\n3\n20\n4\n0\nEOF\n"),
                       Only(&DxfImportParams::readVertex), 0),
              0);
    EXPECT_EQ(g_pointCount, 0);
}

TEST_F(DxfPoints, DamagedGroupsTakeTheReadBack) {
    // A code line that is no number: the rest is out of step; the read is taken back.
    const auto path = Write("bad.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n30\n3\n"
                                       "0\nPOINT\nten\n1\n20\n2\n30\n3\n0\nEOF\n");
    ASSERT_EQ(ReadWith(path, Only(&DxfImportParams::readPoint)), kImportReadFailed);
    EXPECT_EQ(g_pointCount, 0);
    ExpectConsistent();
    EXPECT_EQ(ReadWith(m_dir / "none.dxf", Only(&DxfImportParams::readPoint)), kImportCannotOpen);
    // No ENTITIES section: nothing, and no failure.
    EXPECT_EQ(ReadWith(Write("empty.dxf", "0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n"),
                       Only(&DxfImportParams::readPoint)),
              0);
    EXPECT_EQ(g_pointCount, 0);
}

// Random drawings of points, LF or CR LF, damaged at a random code line up to the end of
// their ENTITIES section (a word, a decimal, a blank line where a group code belongs) or cut
// inside that section at a random byte. The import takes nothing and names the line: the damaged one as ezdxf's tag reader
// names it, the last one of a cut drawing as Python's splitlines counts them.
TEST_F(DxfPoints, DamagedAndCutDrawingsAreToldWithTheirLine) {
    std::mt19937_64 rng(3307);
    const int32_t runs = testsupport::RandomCaseCount(16);
    const char* const badCodes[] = {"ten", "1O", "10.5", "", " ", "x", "1e1", "0x10"};
    struct Run {
        std::string bytes;
        bool cut;
    };
    std::vector<Run> all;
    std::string list;
    for (int32_t r = 0; r < runs; ++r) {
        const char* end = rng() % 2 ? "\r\n" : "\n";
        std::vector<std::string> lines = {"0", "SECTION", "2", "ENTITIES"};
        for (int p = 1 + static_cast<int>(rng() % 5); p > 0; --p)
            for (const char* l : {"0", "POINT", "8", "0", "10", "512345.125", "20", "1000000.25", "30", "12.5"})
                lines.push_back(l);
        const size_t sectionEnd = lines.size();
        for (const char* l : {"0", "ENDSEC", "0", "EOF"}) lines.push_back(l);
        Run run{{}, rng() % 2 == 0};
        // Damage stays up to the code of the ENTITIES section's end: the import reads no
        // further, and points read whole before a damaged tail (objects after them) are sound.
        if (!run.cut)
            lines[2 * (rng() % (lines.size() / 2) % (sectionEnd / 2 + 1))] = badCodes[rng() % std::size(badCodes)];
        std::string entities;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == sectionEnd) entities = run.bytes;
            run.bytes += lines[i] + end;
        }
        if (run.cut) {
            const size_t from = run.bytes.find("ENTITIES") + 8 + std::strlen(end);
            run.bytes.resize(from + rng() % (entities.size() - from));
        }
        list += Write("damaged" + std::to_string(r) + ".dxf", run.bytes).string() + "\n";
        all.push_back(std::move(run));
    }
    std::istringstream witness(RunCommand(
        "/usr/bin/python3 -c '\n"
        "import sys\n"
        "from ezdxf.lldxf.tagger import ascii_tags_loader\n"
        "from ezdxf.lldxf.const import DXFStructureError\n"
        "for path in open(sys.argv[1]).read().split():\n"
        "    try:\n"
        "        for t in ascii_tags_loader(open(path, newline=\"\")): pass\n"
        "        print(len(open(path, newline=\"\").read().splitlines()))\n"
        "    except DXFStructureError as e:\n"
        "        print(str(e).split(\" at line \")[1].rstrip(\".\"))\n"
        "' " + Write("damaged.txt", list).string()));
    SetDxfPointParamDialog([](DxfImportParams& p) {
        p = Only(&DxfImportParams::readPoint);
        return 1;
    });
    for (size_t r = 0; r < all.size(); ++r) {
        const std::filesystem::path path = m_dir / ("damaged" + std::to_string(r) + ".dxf");
        SCOPED_TRACE(all[r].bytes);
        std::string line;
        ASSERT_TRUE(witness >> line);
        InitDataModel();
        ClearRecordedMessages();
        g_importKind = kImportKindDxf;
        SubmitImportRequest(path.string(), false);
        EXPECT_EQ(RunImportRequest(), kImportReadFailed);
        EXPECT_EQ(g_pointCount, 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const char* const why = all[r].cut ? "ファイルが途中で終わっているため読み込めません。"
                                           : "ファイルが壊れているため読み込めません。";
        EXPECT_EQ(RecordedMessages()[0].text, std::string(why) + "\n" + path.string() + "\n" + line + " 行目");
    }
    SetDxfPointParamDialog(nullptr);
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "the witness read more drawings than were written";
}

// A number that leaves no number after the unit gives no point, nor does one the point file
// cannot hold (the writer's own check says which), and its entity's line is listed; the
// points beside it are read. Just inside the file's columns it is a point.
TEST_F(DxfPoints, VerticesBeyondTheLargestDoubleAfterTheUnitAreLeftOut) {
    const std::string damaged = TestData("damaged/import-dxf-1e306-km.dxf").c_str();
    auto drawing = [&](const char* x) {
        return Write("far.dxf", std::string("0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\n0\n10\n") + x +
                                    "\n20\n2\n30\n3\n0\nPOINT\n8\n0\n10\n4\n20\n5\n30\n6\n0\nENDSEC\n0\nEOF\n");
    };
    const struct {
        const char* x;  // of the first point; empty: the damaged file
        int32_t unit;
        std::vector<Point> points;  // X, Y, Z with the drawing's x as X
    } cases[] = {
        {"", 1, {{4000, 5000, 6000, ""}}},
        {"", 0, {{4, 5, 6, ""}}},
        {"", -1, {{0.004, 0.005, 0.006, ""}}},
        {"1.8e305", 1, {{4000, 5000, 6000, ""}}},
        {"-1.8e305", 1, {{4000, 5000, 6000, ""}}},
        {"1.7e305", 1, {{4000, 5000, 6000, ""}}},
        {"999999999.99996", 0, {{4, 5, 6, ""}}},
        {"999999999.99994", 0, {{4, 5, 6, ""}, {999999999.99994, 2, 3, ""}}},
        {"1000000", 1, {{4000, 5000, 6000, ""}}},
        {"999999.9999", 1, {{4000, 5000, 6000, ""}, {999999999.9, 2000, 3000, ""}}},
        {"-99999999999.9", -1, {{-99999999.9999, 0.002, 0.003, ""}, {0.004, 0.005, 0.006, ""}}},
        {"-99999999999.99", -1, {{0.004, 0.005, 0.006, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (*c.x ? c.x : "damaged file") << ", unit " << c.unit);
        InitDataModel();
        const std::filesystem::path path = *c.x ? drawing(c.x) : std::filesystem::path(damaged);
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadDxfEntitiesWithParams(path, Only(&DxfImportParams::readPoint, 1, c.unit), 1, 3, 0, 5, &skipped),
                  0);
        ExpectConsistent();
        const std::vector<Point> got = Points();
        EXPECT_EQ(got.size(), c.points.size());
        for (size_t i = 0; got.size() == c.points.size() && i < got.size(); ++i) {
            EXPECT_DOUBLE_EQ(std::get<0>(got[i]), std::get<0>(c.points[i])) << i;
            EXPECT_DOUBLE_EQ(std::get<1>(got[i]), std::get<1>(c.points[i])) << i;
            EXPECT_DOUBLE_EQ(std::get<2>(got[i]), std::get<2>(c.points[i])) << i;
        }
        EXPECT_EQ(skipped.lineNumbers, c.points.size() == 1 ? std::vector<int64_t>{6} : std::vector<int64_t>{});
        EXPECT_FALSE(RefuseRndPointNotFitting());
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A coordinate that is no number leaves its entity (an LWPOLYLINE vertex: that vertex) out,
// and its line is reported; the entities beside it are read.
TEST_F(DxfPoints, CoordinatesThatAreNoNumbersLeaveTheirEntityOutAndAreReported) {
    DxfImportParams all{};
    all.readPoint = all.readLine = all.read3dFace = all.readVertex = all.readText = 1;
    all.xyMode = 1;
    struct Case {
        const char* what;
        std::string entities;  // with @ for the bad value
        std::vector<Point> points;
    } const cases[] = {
        {"POINT z", "0\nPOINT\n10\n1\n20\n2\n30\n@\n", {}},
        {"POINT x", "0\nPOINT\n10\n@\n20\n2\n30\n3\n", {}},
        {"LINE end", "0\nLINE\n10\n1\n20\n2\n30\n3\n11\n4\n21\n@\n31\n6\n", {}},
        {"TEXT y", "0\nTEXT\n1\nA\n10\n1\n20\n@\n30\n3\n", {}},
        {"3DFACE corner", "0\n3DFACE\n10\n0\n20\n0\n30\n1\n11\n1\n21\n0\n31\n1\n12\n1\n22\n1\n32\n@\n13\n1\n23\n1\n33\n1\n", {}},
        {"LWPOLYLINE y of a vertex", "0\nLWPOLYLINE\n38\n7\n10\n1\n20\n1\n10\n2\n20\n@\n10\n3\n20\n3\n",
         {{1, 1, 7, ""}, {3, 3, 7, ""}}},
        {"LWPOLYLINE x of a vertex", "0\nLWPOLYLINE\n38\n7\n10\n@\n20\n1\n10\n3\n20\n3\n", {{3, 3, 7, ""}}},
        {"LWPOLYLINE elevation", "0\nLWPOLYLINE\n38\n@\n10\n1\n20\n1\n10\n3\n20\n3\n", {}},
        {"POLYLINE extrusion", "0\nPOLYLINE\n210\n@\n220\n0\n230\n1\n0\nVERTEX\n10\n1\n20\n1\n30\n1\n0\nSEQEND\n", {}},
        {"VERTEX z", "0\nPOLYLINE\n0\nVERTEX\n10\n1\n20\n1\n30\n@\n0\nVERTEX\n10\n2\n20\n2\n30\n2\n0\nSEQEND\n",
         {{2, 2, 2, ""}}},
    };
    const std::string head = "0\nSECTION\n2\nENTITIES\n";
    const std::string after = "0\nPOINT\n10\n100\n20\n200\n30\n5\n0\nENDSEC\n0\nEOF\n";
    for (const Case& c : cases) {
        const std::string text = head + c.entities + after;
        const int64_t badLine = 1 + std::count(text.begin(), text.begin() + static_cast<long>(text.find('@')), '\n');
        for (const std::string& bad : testsupport::AllBadNumberFields()) {
            SCOPED_TRACE(std::string(c.what) + " [" + bad + "]");
            InitDataModel();
            std::string t = text;
            t.replace(t.find('@'), 1, bad);
            ImportSkippedLines skipped;
            ASSERT_EQ(ReadDxfEntitiesWithParams(Write("bad.dxf", t), all, 1, 3, 0, 5, &skipped), 0);
            ExpectConsistent();
            std::vector<Point> want = c.points;
            want.emplace_back(100, 200, 5, "");
            std::sort(want.begin(), want.end());
            EXPECT_EQ(Points(), want);
            ASSERT_EQ(skipped.count, 1);
            EXPECT_EQ(skipped.lineNumbers[0], badLine);
        }
    }
    // A kind that is not read is not reported.
    InitDataModel();
    ImportSkippedLines skipped;
    ASSERT_EQ(ReadDxfEntitiesWithParams(Write("line.dxf", head + "0\nLINE\n10\nnan\n" + after),
                                        Only(&DxfImportParams::readPoint), 1, 3, 0, 5, &skipped),
              0);
    EXPECT_EQ(skipped.count, 0);
    EXPECT_EQ(g_pointCount, 1);
}

// A drawing cut anywhere inside its ENTITIES section lost its last entity's later groups (a
// coordinate cut short, a height never read): it is refused whole, with nothing appended.
// Cut before the section it holds no points; from the section's end on it is all there. Line
// ends mixed change nothing; other damage that is refused appends nothing.
TEST_F(DxfPoints, CutDrawingsGiveEveryPointOrNone) {
    const std::string whole =
        "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
        "0\nPOINT\n8\n0\n10\n512345.125\n20\n1000000.25\n30\n12.5\n"
        "0\nLINE\n8\nROAD 1\n10\n1.5\n20\n2.5\n30\n3.5\n11\n4.5\n21\n5.5\n31\n6.5\n"
        "0\nLWPOLYLINE\n90\n2\n38\n7.25\n10\n10\n20\n20\n10\n30\n20\n40\n"
        "0\nTEXT\n1\nNo. 12\n10\n20\n20\n30\n30\n40.75\n"
        "0\nPOINT\n10\n-3.25\n20\n4.5\n30\n99.125\n0\nENDSEC\n0\nEOF\n";
    DxfImportParams all = Only(&DxfImportParams::readPoint);
    all.readLine = all.readVertex = all.readText = 1;
    ASSERT_EQ(ReadWith(Write("cut.dxf", whole), all), 0);
    const std::vector<Point> want = Points();
    ASSERT_EQ(want.size(), 7u);
    const size_t entities = whole.find("ENTITIES") + 8;
    const size_t wholeFrom = whole.rfind("ENDSEC") + 6;
    std::mt19937 random(1213);
    testsupport::ReadCutAndDamaged(
        whole, wholeFrom, testsupport::CutEnds(100), testsupport::RandomCaseCount(60),
        testsupport::RandomCaseCount(20), random,
        [&](const std::string& what, const std::string& bytes, bool mustRead, bool mayRead) {
            SCOPED_TRACE(what);
            const int32_t before = g_pointCount;
            g_dataChanged = 0;
            const int32_t result = ReadWith(Write("cut.dxf", bytes), all);
            ExpectConsistent();
            if (result == kImportReadFailed) {
                EXPECT_EQ(g_dataChanged, 0);  // nothing changed: nothing to save
            }
            const std::vector<Point> got = Points(before + 1);
            TruncateImportedPoints(before);
            // A byte-order mark is no DXF (ezdxf refuses such a file too): refused whole.
            if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) mustRead = false;
            if (mustRead) {
                EXPECT_EQ(result, 0);
                EXPECT_EQ(got, want);
            } else if (!mayRead) {
                EXPECT_TRUE(got.empty()) << got.size() << " points";
                // Before the section there is nothing to read, and nothing is wrong.
                if (what.rfind("cut", 0) == 0 && bytes.size() >= entities) {
                    EXPECT_EQ(result, kImportReadFailed);
                }
            } else if (result != 0) {
                EXPECT_EQ(result, kImportReadFailed);
                EXPECT_TRUE(got.empty()) << got.size() << " points";
            }
        });
}

// Random POINT entities whose coordinates are numbers or not: the points read are exactly
// those whose three values the C library reads whole and finite and the point file holds,
// with those values.
TEST_F(DxfPoints, RandomCoordinatesGivePointsOnlyForNumbers) {
    std::mt19937 random(591);
    const std::vector<std::string>& bad = testsupport::BadNumberFields();
    const int32_t rounds = testsupport::RandomCaseCount(40);
    int32_t points = 0, left = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        InitDataModel();
        std::string text = "0\nSECTION\n2\nENTITIES\n";
        std::vector<Point> want;
        int32_t wantSkipped = 0;
        for (int e = 0; e < 30; ++e) {
            double v[3];
            bool ok = true;
            text += "0\nPOINT\n";
            for (int k = 0; k < 3; ++k) {
                std::string s;
                switch (random() % 5) {
                    case 0: s = bad[random() % bad.size()]; break;
                    case 1: s = std::to_string(random() % 10 + 1) + "e" + std::to_string(random() % 330); break;
                    default: s = std::to_string(static_cast<int>(random() % 2000000) - 1000000) + ".25"; break;
                }
                char* end = nullptr;
                errno = 0;
                v[k] = std::strtod(s.c_str(), &end);
                const bool converted = end != s.c_str();
                while (*end == ' ') ++end;
                ok = ok && converted && *end == '\0' && errno != ERANGE && std::isfinite(v[k]) &&
                     s.find_first_of("xXnNiI") == std::string::npos;
                text += std::to_string(10 * (k + 1)) + "\n" + s + "\n";
            }
            // A point the file cannot hold is left out and listed as well (the writer's check).
            ok = ok && FitsRndPlanColumn(v[0]) && FitsRndPlanColumn(v[1]) && FitsRndHeightColumn(v[2]);
            if (ok) want.emplace_back(v[0], v[1], v[2], "");
            else ++wantSkipped;
        }
        text += "0\nENDSEC\n0\nEOF\n";
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadDxfEntitiesWithParams(Write("r.dxf", text), Only(&DxfImportParams::readPoint), 1, 3, 0, 5, &skipped), 0);
        ExpectConsistent();
        std::sort(want.begin(), want.end());
        ASSERT_EQ(Points(), want);
        EXPECT_EQ(skipped.count, wantSkipped);
        points += static_cast<int32_t>(want.size());
        left += wantSkipped;
    }
    std::printf("DXF points: %d random drawings, %d points read, %d entities left out\n", rounds, points, left);
}

// Points, lines, faces and lightweight polylines whose values lie at the point file's column
// limits, a hair beside them, or far out, in every unit, both axis orders and with or
// without the offsets of "誤差を付加": a vertex is a point exactly when the writer's own
// check takes it (as strtod reads its text, scaled, offsets added); the others are left
// out and their entity's line (a lightweight vertex's X line) is listed once. The points
// are then saved and read back by Python.
TEST_F(DxfPoints, VerticesAtTheColumnLimitsGivePointsTheFileHolds) {
    std::mt19937_64 random(1214);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    std::uniform_real_distribution<double> unit(0, 1);
    const double scales[] = {0.001, 1.0, 1000.0};  // unit -1, 0, 1
    auto spell = [&](bool plan, double scale) {
        const double planLimits[] = {999999999.9999, -99999999.9999, 999999999.99995, -99999999.99995};
        const double heightLimits[] = {999999.999, -99999.999, 999999.9995, -99999.9995};
        double v = (plan ? planLimits[pick(4)] : heightLimits[pick(4)]);
        switch (pick(5)) {
            case 0: break;
            case 1: v = std::ldexp(static_cast<double>(random() >> 11), pick(90) - 45); break;
            case 2: v = 12345.678; break;
            default: v += (pick(2) ? 1 : -1) * testsupport::LogUniformHair(unit(random)); break;
        }
        char text[64];
        std::snprintf(text, sizeof text, pick(3) ? "%.17g" : "%.12e", v / scale);
        return std::string(text);
    };
    const int32_t drawings = testsupport::RandomCaseCount(12);
    int32_t taken = 0, listed = 0;
    importtest::SavedPointFiles saves;
    for (int32_t round = 0; round < drawings; ++round) {
        DxfImportParams params{};
        params.readPoint = params.readLine = params.read3dFace = params.readVertex = 1;
        params.xyMode = pick(2);
        params.unit = pick(3) - 1;
        const double scale = scales[params.unit + 1];
        const int32_t addError = pick(2), digits = 1 + pick(5);
        SCOPED_TRACE(testing::Message() << "drawing " << round << ", axes " << params.xyMode << ", unit "
                                        << params.unit << ", offsets " << addError << " of digit " << digits);
        std::string text = "0\nSECTION\n2\nENTITIES\n";
        auto line = [&text] { return static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')); };
        importtest::ExpectedImport want(addError, digits);
        // A vertex of the drawing's x, y, z as the text spells them, its line to list.
        auto expect = [&](const std::string& xs, const std::string& ys, const std::string& zs, int64_t at) {
            const double x = std::strtod(xs.c_str(), nullptr), y = std::strtod(ys.c_str(), nullptr);
            double north = params.xyMode == 0 ? y : x, east = params.xyMode == 0 ? x : y;
            north *= scale, east *= scale;
            want.Record(north, east, std::strtod(zs.c_str(), nullptr) * scale, at);
        };
        for (int e = 0; e < 25; ++e) {
            const int kind = pick(4);
            text += "0\n";
            text += kind == 0 ? "POINT\n" : kind == 1 ? "LINE\n" : kind == 2 ? "3DFACE\n" : "LWPOLYLINE\n";
            const int64_t entityLine = line();
            if (kind == 3) {
                const std::string z = spell(false, scale);
                text += "38\n" + z + "\n";
                for (int v = 0; v < 2; ++v) {
                    const std::string x = spell(true, scale), y = spell(true, scale);
                    text += "10\n" + x + "\n";
                    const int64_t xLine = line();
                    text += "20\n" + y + "\n";
                    expect(x, y, z, xLine);
                }
                continue;
            }
            // Faces of three distinct corners: the fourth repeats the third.
            const int corners = kind == 0 ? 1 : kind == 1 ? 2 : 4;
            std::string c[3][3];
            for (int k = 0; k < corners; ++k) {
                if (k < 3)
                    for (int a = 0; a < 3; ++a) c[k][a] = spell(a < 2, scale);
                for (int a = 0; a < 3; ++a) text += std::to_string(10 * (a + 1) + k) + "\n" + c[std::min(k, 2)][a] + "\n";
            }
            for (int k = 0; k < std::min(corners, 3); ++k) expect(c[k][0], c[k][1], c[k][2], entityLine);
        }
        text += "0\nENDSEC\n0\nEOF\n";
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadDxfEntitiesWithParams(Write("limits.dxf", text), params, 1, 3, addError, digits, &skipped), 0);
        ExpectConsistent();
        want.Check(skipped);
        saves.Save(m_dir);
        taken += g_pointCount;
        listed += skipped.count;
    }
    saves.ExpectReadBack();
    EXPECT_GT(taken, drawings * 5);
    EXPECT_GT(listed, drawings * 5);
}

class Scanner : public ImportFixture {
protected:
    void TearDown() override {
        SetRieglSetupDialog(nullptr);
        ImportFixture::TearDown();
    }
};

TEST_F(Scanner, RecordsAboutTheSetUpPoint) {
    SetRieglSetupDialog([](RieglSetup& s) {
        EXPECT_EQ(s.x, 0);
        s = {1000, 2000, 50};
    });
    struct Case {
        const char* record;
        int32_t takeZero, points;
        double x, y, z;
    };
    const Case cases[] = {
        {"r25.000;eTB90.0;eTI60.0;eTW0", 0, 1, 1000, 1975, 62.5},
        {"eTW0;eTI60.0;r25.000;eTB90.0", 0, 1, 1000, 1975, 62.5},
        {"r10;eTB0;eTI0;eTW0", 0, 1, 1010, 2000, 60},
        {"r0;eTB10;eTI10;eTW0", 0, 0, 0, 0, 0},
        {"r0;eTB10;eTI10;eTW0", 1, 1, 1000, 2000, 50},
        {"r25;eTB90;eTI60;eTW1", 1, 0, 0, 0, 0},
        {"m...;r25;eTB90;eTI60;eTW0", 1, 0, 0, 0, 0},
        {"r25;eTB90;eTW0", 1, 0, 0, 0, 0},
    };
    // Each alone, and behind a UTF-8 mark an editor put before the first record.
    const struct {
        const char* end;
        const char* mark;
    } files[] = {{"\r", ""}, {"\r\n", ""}, {"\n", ""}, {"\r", "\xEF\xBB\xBF"}};
    for (const Case& c : cases) {
        for (const auto& f : files) {
            InitDataModel();
            const std::string text = c.record + std::string(f.end);
            ImportSkippedLines skipped;
            ASSERT_EQ(ReadRieglScanFile(Write("s.3dd", f.mark + text + text), c.takeZero, 3, 0, 5, &skipped), 0);
            EXPECT_EQ(skipped.count, 0) << c.record;
            ASSERT_EQ(g_pointCount, 2 * c.points) << c.record;
            if (c.points == 0) continue;
            EXPECT_NEAR(g_points[1].x, c.x, 1e-9) << c.record;
            EXPECT_NEAR(g_points[1].y, c.y, 1e-9) << c.record;
            EXPECT_NEAR(g_points[1].z, c.z, 1e-9) << c.record;
            EXPECT_STREQ(g_points[1].name, "");
        }
    }
}

TEST_F(Scanner, DamagedRecordsAreListed) {
    ImportSkippedLines skipped;
    const std::string text = "rx;eTB90;eTI60;eTW0\r" + std::string(2000, 'r') + "\rr1;eTB0;eTI0;eTW0\r";
    ASSERT_EQ(ReadRieglScanFile(Write("d.3dd", text), 0, 3, 0, 5, &skipped), 0);
    EXPECT_EQ(g_pointCount, 1);
    EXPECT_EQ(skipped.count, 2);
    EXPECT_EQ(ReadRieglScanFile(m_dir / "none.3dd", 0, 3, 0, 5), kImportCannotOpen);
}

// A scan file whose last record has no line end, cut at every byte, in the export's field
// orders: cut short (a field lost, "eTB9" of "eTB90.5") it is listed and gives no point;
// whole it is the point. Witness: the file with the whole last record, and without it.
TEST_F(Scanner, LastRecordCutShortIsListed) {
    SetRieglSetupDialog([](RieglSetup& s) { s = {1000, 2000, 50}; });
    const struct {
        const char* head;
        const char* last;
    } files[] = {{"r25.125;eTB90.5;eTI60.25;eTW0\r\nr26.000;eTB91.5;eTI61.25;eTW0\r\n", "r27.375;eTB92.5;eTI62.75;eTW0"},
                 {"eTW0;eTI60.25;r25.125;eTB90.5\reTW0;eTI61.25;r26.000;eTB91.5\r", "eTW0;eTI62.75;r27.375;eTB92.5"}};
    for (const auto& f : files) {
        auto read = [&](const std::string& text, ImportSkippedLines* skipped) {
            InitDataModel();
            EXPECT_EQ(ReadRieglScanFile(Write("cut.3dd", text), 1, 3, 0, 5, skipped), 0);
            std::string s;
            for (int32_t i = 1; i <= g_pointCount; ++i)
                s += FormatString(" %.17g %.17g %.17g", g_points[i].x, g_points[i].y, g_points[i].z);
            return s;
        };
        const std::string head = f.head, last = f.last;
        const std::string without = read(head, nullptr), with = read(head + last + "\r", nullptr);
        ASSERT_NE(without, with);
        for (size_t k = 1; k <= last.size(); ++k) {
            SCOPED_TRACE(last.substr(0, k));
            ImportSkippedLines skipped;
            const std::string got = read(head + last.substr(0, k), &skipped);
            EXPECT_EQ(got, k == last.size() ? with : without);
            EXPECT_EQ(skipped.count, k == last.size() ? 0 : 1);
            if (skipped.count == 1) {
                EXPECT_EQ(skipped.lineNumbers[0], 3);
            }
        }
    }
}

// A damaged record is named by its line as an editor counts it, whatever the line ends and
// with empty lines before it.
TEST_F(Scanner, DamagedRecordsNamedByTheirLine) {
    const std::string good = "r25.000;eTB90.0;eTI60.0;eTW0", bad = "r2x5;eTB90.0;eTI60.0;eTW0";
    for (const char* end : {"\r", "\r\n", "\n"}) {
        SCOPED_TRACE(end[0] == '\n' ? "lf" : end[1] ? "crlf" : "cr");
        // Lines: 1 header, 2 empty, 3 good, 4 empty, 5 bad, 6 good, 7 too long, 8 bad without an end.
        const std::string e = end;
        const std::string text = "m...;x" + e + e + good + e + e + bad + e + good + e +
                                 std::string(600, 'r') + e + bad;
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRieglScanFile(Write("d.3dd", text), 0, 3, 0, 5, &skipped), 0);
        EXPECT_EQ(g_pointCount, 2);
        EXPECT_EQ(skipped.lineNumbers, (std::vector<int64_t>{5, 7, 8}));
    }
}

// A status beyond every integer is damage, listed, never cast; one within the integers is
// only another status. A range near the largest double, or a set-up point far out, leaves
// a point the point file cannot hold (the writer's own check): listed, no point. Just
// inside the columns it is a point.
TEST_F(Scanner, StatusBeyondTheIntegersAndFarRangesAreListed) {
    {
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRieglScanFile(TestData("damaged/scanner-status-8.8e9.txt").c_str(), 0, 3, 0, 5,
                                    &skipped),
                  0);
        EXPECT_EQ(g_pointCount, 0);
        EXPECT_EQ(skipped.count, 1);
    }
    struct Case {
        const char* record;
        RieglSetup setup;
        int32_t skipped, points;
    } cases[] = {
        {"r1;eTB0;eTI0;eTW8.8e9", {}, 1, 0},
        {"r1;eTB0;eTI0;eTW-3e9", {}, 1, 0},
        {"r1;eTB0;eTI0;eTW1e300", {}, 1, 0},
        {"r1;eTB0;eTI0;eTW2147483648", {}, 1, 0},
        {"r1;eTB0;eTI0;eTW2147483647", {}, 0, 0},
        {"r1;eTB0;eTI0;eTW-2e9", {}, 0, 0},
        {"r1e308;eTB0;eTI0;eTW0", {}, 1, 0},
        {"r1;eTB0;eTI0;eTW0", {1e308, 0, 0}, 1, 0},
        {"r1;eTB0;eTI0;eTW0", {}, 0, 1},
        // X = range + set-up, Z = range + set-up: the last value each column holds, and
        // the next the writer's four (three) decimals would round past it.
        {"r1;eTB0;eTI0;eTW0", {999999998.9999, 0, 0}, 0, 1},
        {"r1.00009;eTB0;eTI0;eTW0", {999999998.9999, 0, 0}, 1, 0},
        {"r1;eTB0;eTI0;eTW0", {-100000000.9999, 0, 0}, 0, 1},
        {"r1;eTB0;eTI0;eTW0", {0, 0, 999998.999}, 0, 1},
        {"r1.0009;eTB0;eTI0;eTW0", {0, 0, 999998.999}, 1, 0},
        {"r1;eTB0;eTI0;eTW0", {0, 0, -100000.999}, 0, 1},
        {"r1;eTB0;eTI0;eTW0", {0, 0, -100001}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.record << " set up at " << c.setup.x << " " << c.setup.z);
        SetRieglSetupDialog([&c](RieglSetup& s) { s = c.setup; });
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRieglScanFile(Write("s.3dd", std::string(c.record) + "\r\n"), 0, 3, 0, 5, &skipped), 0);
        EXPECT_EQ(skipped.count, c.skipped);
        EXPECT_EQ(g_pointCount, c.points);
        EXPECT_FALSE(RefuseRndPointNotFitting());
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// Ranges straight ahead (X and Z the range plus the set-up point's, Y its own) from set-up
// points at and a hair beside the point file's column limits, with and without the offsets
// of "誤差を付加": a record is a point exactly when the writer's own check takes it (the
// range as strtod reads it, offsets, then the set-up added); the others are listed by line.
// The points are then saved and read back by Python.
TEST_F(Scanner, RangesFromSetUpsAtTheColumnLimitsGivePointsTheFileHolds) {
    std::mt19937_64 random(12141);
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint64_t>(n)); };
    std::uniform_real_distribution<double> unit(0, 1);
    auto hair = [&] { return (pick(2) ? 1 : -1) * testsupport::LogUniformHair(unit(random)); };
    const int32_t files = testsupport::RandomCaseCount(12);
    int32_t taken = 0, listed = 0;
    importtest::SavedPointFiles saves;
    for (int32_t round = 0; round < files; ++round) {
        const double planLimits[] = {999999999.9999, -99999999.9999, 999999999.99995, -99999999.99995};
        const double heightLimits[] = {999999.999, -99999.999, 999999.9995, -99999.9995};
        const RieglSetup setup{planLimits[pick(4)] - 10, planLimits[pick(4)] + hair(), heightLimits[pick(4)] - 10};
        SetRieglSetupDialog([&setup](RieglSetup& s) { s = setup; });
        const int32_t addError = pick(2), digits = 1 + pick(5);
        SCOPED_TRACE(testing::Message() << "file " << round << ", offsets " << addError << " of digit " << digits);
        std::string text;
        importtest::ExpectedImport want(addError, digits);
        for (int32_t k = 0; k < 40; ++k) {
            char range[64];
            std::snprintf(range, sizeof range, pick(2) ? "%.17g" : "%.9e", 10 + hair() * (pick(2) ? 1 : 100));
            text += "r" + std::string(range) + ";eTB0;eTI0;eTW0\r\n";
            const double r = std::strtod(range, nullptr);
            want.Record(r, -r * 0.0, r, k + 1, {setup.x, setup.y, setup.z});
        }
        InitDataModel();
        ImportSkippedLines skipped;
        ASSERT_EQ(ReadRieglScanFile(Write("limits.3dd", text), 1, 3, addError, digits, &skipped), 0);
        want.Check(skipped);
        saves.Save(m_dir);
        taken += g_pointCount;
        listed += skipped.count;
    }
    saves.ExpectReadBack();
    EXPECT_GT(taken, files * 5);
    EXPECT_GT(listed, files * 5);
}

}  // namespace
