// Digital-map mesh import: the small published example exactly, spacings by extension,
// rows without data, the grid TIN over a table of sizes (edge count, triangles tiling the
// outline), projected cell centres against PROJ, the zone dialog's presets, and refusals
// that leave the data as they were.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/bad_number_fields.h"
#include "../support/random_count.h"
#include "contour/contour_dialog.h"
#include "contour/elevation_table.h"
#include "exchange/delimited_text.h"
#include "exchange/digital_map_mesh.h"
#include "import_test_support.h"
#include "model/geodesy.h"
#include "model/record_block.h"
#include "model/zone_dialog.h"
#include "view/display_flags.h"
#include "volume/tin_report.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

struct Dms {
    int d, m, s;
};

// A header in the published columns; columns 1 to 19 carry a mesh code we do not read.
std::string Header(int datum, int n, int m, Dms swLat, Dms swLon, Dms neLat, Dms neLon, const std::string& flags) {
    char head[80];
    std::snprintf(head, sizeof head, "533945 DEM  KOKUDO %4d%3d%3d%3d%2d%2d%3d%2d%2d%3d%2d%2d%3d%2d%2d", datum, n, m,
                  swLat.d, swLat.m, swLat.s, swLon.d, swLon.m, swLon.s, neLat.d, neLat.m, neLat.s, neLon.d,
                  neLon.m, neLon.s);
    std::string line = head;
    line.resize(225, ' ');
    return line + flags + "\r\n";
}

// A data line: nine columns of row key, then the values in tenths of a metre, "%5d".
std::string Row(const std::vector<int>& values) {
    std::string line = "533945001";
    for (int v : values) {
        char field[16];
        std::snprintf(field, sizeof field, "%5d", v);
        line += field;
    }
    return line + "\r\n";
}

constexpr Dms kSwLat{35, 40, 0}, kSwLon{139, 45, 0}, kNeLat{35, 45, 0}, kNeLon{139, 52, 30};

class DigitalMapMesh : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        SetImportZoneDialog(nullptr);
        g_planeZone = 0;
    }
    void TearDown() override {
        SetImportZoneDialog(nullptr);
        InjectAllocationFailures(-1, 0);
        ImportFixture::TearDown();
    }
    // An n x m file with every row flagged and value 10 r + c.
    std::filesystem::path Grid(int n, int m, const std::string& name = "g.MEM", int datum = 2001) {
        std::string text = Header(datum, n, m, kSwLat, kSwLon, kNeLat, kNeLon, std::string(m, '1'));
        for (int r = 1; r <= m; ++r) {
            std::vector<int> values;
            for (int c = 1; c <= n; ++c) values.push_back(10 * r + c);
            text += Row(values);
        }
        return Write(name, text);
    }
    // Three points, one triangle and an outline: what a failed import must leave alone.
    static void OldData() {
        g_pointCount = 3;
        for (int32_t i = 1; i <= 3; ++i) {
            WritePoints()[i] = RandomPoint{};
            WritePoints()[i].x = i, WritePoints()[i].y = i * i, WritePoints()[i].z = 7;
        }
        SetPointEndMarker();
        g_tinEdgeCount = 1;
        WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
        SetTinEndRecord();
        g_tinPresent = -1;
        g_outline.Reset();
        for (int32_t i = 1; i <= 3; ++i) g_outline.Append(i);
        g_outline.Close();
        ClearSliceLevels();
        AppendSliceLevel(7.5, 1);  // the survey's own levels
    }
    static void ExpectOldData() {
        EXPECT_EQ(g_sliceLevelCount, 1);
        EXPECT_EQ(g_pointCount, 3);
        EXPECT_EQ(g_points[3].y, 9);
        EXPECT_EQ(g_points[4].hidden, kEndMarker);
        EXPECT_EQ(g_tinEdgeCount, 1);
        EXPECT_EQ(g_tinPresent, -1);
        EXPECT_EQ(g_outline[0], 3);
        EXPECT_EQ(g_outline[4], 1);
    }
};

TEST_F(DigitalMapMesh, SmallMeshOnTheLocalGridExactly) {
    const auto path = Write("a.MEM", Header(2001, 2, 2, kSwLat, kSwLon, kNeLat, kNeLon, "11") + Row({100, 200}) +
                                         Row({300, -9999}));
    QueueMessageAnswer(msg::kIdNo);
    g_simpleContourInterval = 1;
    g_simpleContourIndexInterval = 5;
    OldData();
    ASSERT_EQ(ImportDigitalMapMesh(path), 0);
    // The survey replaced takes its levels along: saved with the mesh they would not fit it.
    EXPECT_EQ(g_sliceLevelCount, 0);
    ASSERT_EQ(g_pointCount, 4);
    struct P {
        double x, y, z;
    };
    const P want[4] = {{50, 0, 10}, {50, 50, 20}, {0, 0, 30}, {0, 50, 0}};
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(g_points[i].x, want[i - 1].x) << i;
        EXPECT_DOUBLE_EQ(g_points[i].y, want[i - 1].y) << i;
        EXPECT_DOUBLE_EQ(g_points[i].z, want[i - 1].z) << i;
        EXPECT_EQ(g_points[i].flags, kPointFlagOutline) << i;
        EXPECT_EQ(g_points[i].plotKind, 3);
        EXPECT_EQ(g_points[i].invalid, 0);
        EXPECT_STREQ(g_points[i].name, "");
    }
    EXPECT_EQ(g_points[5].hidden, kEndMarker);
    const TinEdge edges[5] = {{1, 3, kNoApex, 4, 0}, {3, 4, kNoApex, 1, 0}, {4, 2, kNoApex, 1, 0},
                              {2, 1, kNoApex, 4, 0}, {4, 1, 2, 3, 0}};
    ASSERT_EQ(g_tinEdgeCount, 5);
    for (int32_t i = 1; i <= 5; ++i) {
        const TinEdge& e = g_tinEdges[i];
        EXPECT_EQ(e.a, edges[i - 1].a) << i;
        EXPECT_EQ(e.b, edges[i - 1].b) << i;
        EXPECT_EQ(e.apexBack, edges[i - 1].apexBack) << i;
        EXPECT_EQ(e.apexSearch, edges[i - 1].apexSearch) << i;
    }
    EXPECT_EQ(g_tinEdges[6].a, -1);
    EXPECT_EQ(g_tinEdges[6].apexSearch, -1);
    EXPECT_EQ(g_tinPresent, -1);
    const int32_t outline[6] = {4, 1, 3, 4, 2, 1};
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(g_outline[k], outline[k]) << k;
    EXPECT_EQ(g_simpleContourInterval, 20.0);
    EXPECT_EQ(g_simpleContourIndexInterval, 100.0);
    EXPECT_EQ(g_dataChanged, -1);
}

// A UTF-8 byte order mark before the header moves none of its columns: the file gives the
// points it gives without the mark.
TEST_F(DigitalMapMesh, ByteOrderMarkBeforeTheHeader) {
    const std::string text = Header(2001, 2, 2, kSwLat, kSwLon, kNeLat, kNeLon, "11") +
                             Row({100, 200}) + Row({300, 400});
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(ImportDigitalMapMesh(Write("a.MEM", text)), 0);
    ASSERT_EQ(g_pointCount, 4);
    const std::vector<RandomPoint> plain(g_points + 1, g_points + 5);
    InitDataModel();
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(ImportDigitalMapMesh(Write("b.MEM", "\xEF\xBB\xBF" + text)), 0);
    ASSERT_EQ(g_pointCount, 4);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(g_points[i].x, plain[i - 1].x) << i;
        EXPECT_EQ(g_points[i].y, plain[i - 1].y) << i;
        EXPECT_EQ(g_points[i].z, plain[i - 1].z) << i;
    }
}

TEST_F(DigitalMapMesh, SpacingByExtension) {
    struct Case {
        const char* name;
        double size;
    };
    for (const Case& c : {Case{"a.MEM", 50}, Case{"a.mem", 50}, Case{"a.SEM", 250}, Case{"a.LEM", 1000}, Case{"a.KEM", 1000}}) {
        InitDataModel();
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_EQ(ImportDigitalMapMesh(Grid(3, 2, c.name)), 0) << c.name;
        EXPECT_DOUBLE_EQ(g_points[1].x, c.size) << c.name;  // north-west
        EXPECT_DOUBLE_EQ(g_points[3].y, 2 * c.size) << c.name;
        EXPECT_DOUBLE_EQ(g_points[4].x, 0) << c.name;
    }
}

TEST_F(DigitalMapMesh, RowWithoutDataLine) {
    // Row 2 is not flagged: its points lie at 0 and the next line belongs to row 3.
    const auto path = Write("r.MEM", Header(2001, 2, 3, kSwLat, kSwLon, kNeLat, kNeLon, "101") + Row({11, 12}) +
                                         Row({31, 32}));
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(ImportDigitalMapMesh(path), 0);
    const double want[6] = {1.1, 1.2, 0, 0, 3.1, 3.2};
    for (int32_t i = 1; i <= 6; ++i) EXPECT_NEAR(g_points[i].z, want[i - 1], 1e-12) << i;
}

// Random meshes whose header flags some rows as without data line, their lines written for
// the flagged rows only or, now and then, also for one row flagged without (at its place),
// with blank lines or an end-of-file mark after the last row, mixed line ends, and the
// last line end left out. Witness: Python reading the header's flags and the lines after
// it on its own: a file with as many data lines as flagged rows gives each row its line's
// values (0 for the rows without), one with more is refused naming its first line beyond
// the flagged rows, the points as they were.
TEST_F(DigitalMapMesh, RandomRowFlagsTakeExactlyTheLinesTheHeaderNames) {
    std::mt19937 random(6607);
    const int32_t runs = testsupport::RandomCaseCount(24);
    const char* const ends[] = {"\r\n", "\n", "\r"};
    std::vector<std::string> files;
    std::vector<std::filesystem::path> paths;
    for (int32_t k = 0; k < runs; ++k) {
        const int n = 2 + static_cast<int>(random() % 3), m = 2 + static_cast<int>(random() % 4);
        std::string flags;
        for (int r = 0; r < m; ++r) flags += random() % 3 ? '1' : random() % 2 ? '0' : ' ';
        const bool extra = random() % 2 && flags.find_first_not_of('1') != std::string::npos;
        int extraRow = -1;
        if (extra)
            do extraRow = static_cast<int>(random() % m);
            while (flags[static_cast<size_t>(extraRow)] == '1');
        std::string text = Header(2001, n, m, kSwLat, kSwLon, kNeLat, kNeLon, flags);
        text.resize(text.size() - 2);
        for (int r = 0; r < m; ++r) {
            if (flags[static_cast<size_t>(r)] != '1' && r != extraRow) continue;
            std::vector<int> values;
            for (int c = 0; c < n; ++c) values.push_back(static_cast<int>(random() % 20001) - 10000);
            std::string row = Row(values);
            text += ends[random() % 3] + row.substr(0, row.size() - 2);
        }
        switch (random() % 4) {
            case 0: break;  // no last line end
            case 1: text += ends[random() % 3]; break;
            case 2: text += std::string(ends[random() % 3]) + "  " + ends[random() % 3]; break;
            default: text += std::string(ends[random() % 3]) + "\x1a"; break;
        }
        files.push_back(text);
        paths.push_back(Write("mesh" + std::to_string(k) + ".MEM", text));
    }
    std::string listed;
    for (const auto& p : paths) listed += p.string() + "\n";
    // Per file: "refused <line>" or the heights in tenths, row by row.
    std::istringstream witness(importtest::PythonOverLines(
        Write("files.txt", listed),
        "for f in lines:\n"
        "  t = open(f, \"rb\").read().decode(\"latin-1\").replace(\"\\r\\n\", \"\\n\").replace(\"\\r\", \"\\n\").split(\"\\n\")\n"
        "  h = t[0]; n = int(h[23:26]); m = int(h[26:29]); fl = h[225:225 + m]\n"
        "  data = [(i + 1, l) for i, l in enumerate(t) if i > 0 and l.strip(\" \\t\\x1a\")]\n"
        "  want = fl.count(\"1\")\n"
        "  if len(data) > want:\n"
        "    print(\"refused\", data[want][0]); continue\n"
        "  z = []; it = iter(data)\n"
        "  for r in range(m):\n"
        "    l = next(it)[1] if fl[r] == \"1\" else \"\"\n"
        "    z += [int(l[9 + 5 * c:14 + 5 * c]) if l else 0 for c in range(n)]\n"
        "  print(\"read\", *z)"));
    int32_t refused = 0;
    for (size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k]);
        std::string line;
        ASSERT_TRUE(std::getline(witness, line));
        std::istringstream w(line);
        std::string verdict;
        w >> verdict;
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        const int32_t result = ImportDigitalMapMesh(paths[k]);
        if (verdict == "refused") {
            ++refused;
            int wrongLine = 0;
            w >> wrongLine;
            EXPECT_EQ(result, kDigitalMapDamaged);
            ASSERT_EQ(RecordedMessages().size(), 2u);  // the question, then the refusal
            EXPECT_NE(RecordedMessages()[1].text.find(std::to_string(wrongLine)), std::string::npos)
                << RecordedMessages()[1].text << " line " << wrongLine;
            ExpectOldData();
            continue;
        }
        ASSERT_EQ(result, 0);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            int tenths = 0;
            ASSERT_TRUE(w >> tenths) << i;
            EXPECT_EQ(g_points[i].z, tenths == -9999 ? 0.0 : tenths * 0.1) << i;
        }
        int more = 0;
        EXPECT_FALSE(w >> more);
    }
    EXPECT_GT(refused, runs / 8);
}

TEST_F(DigitalMapMesh, GridTinOverSizes) {
    struct Case {
        int n, m;
    };
    for (const Case& c : {Case{2, 2}, Case{3, 2}, Case{2, 3}, Case{5, 4}, Case{12, 7}}) {
        InitDataModel();
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_EQ(ImportDigitalMapMesh(Grid(c.n, c.m)), 0);
        const int n = c.n, m = c.m;
        EXPECT_EQ(g_tinEdgeCount, 3 * m * n - 2 * m - 2 * n + 1) << n << "x" << m;
        int border = 0;
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) border += g_tinEdges[i].apexBack == kNoApex;
        EXPECT_EQ(border, 2 * (n - 1) + 2 * (m - 1));
        // The marked triangles are the 2 (n - 1)(m - 1) halves of the cells and tile the
        // outline: their areas add up to the outline's (shoelace), none is flat or turned.
        int triangles = 0;
        double sum = 0;
        ASSERT_TRUE(ForEachTinTriangle(0, [&](const RandomPoint& a, const RandomPoint& b, const RandomPoint& p) {
            const double twice = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
            EXPECT_GT(std::fabs(twice), 1.0);
            sum += std::fabs(twice) / 2;
            ++triangles;
        }));
        EXPECT_EQ(triangles, 2 * (n - 1) * (m - 1));
        ASSERT_EQ(g_outline[0], 2 * (m + n) - 4);
        EXPECT_EQ(g_outline[g_outline[0] + 1], g_outline[1]);
        double shoelace = 0;
        int flagged = 0;
        for (int32_t k = 1; k <= g_outline[0]; ++k) {
            const RandomPoint& p = g_points[g_outline[k]];
            const RandomPoint& q = g_points[g_outline[k + 1]];
            shoelace += p.x * q.y - q.x * p.y;
        }
        for (int32_t i = 1; i <= g_pointCount; ++i) flagged += g_points[i].flags == kPointFlagOutline;
        EXPECT_EQ(flagged, g_outline[0]);
        EXPECT_NEAR(sum, std::fabs(shoelace) / 2, 1e-6);
        EXPECT_NEAR(sum, (n - 1) * 50.0 * (m - 1) * 50.0, 1e-6);
    }
}

// With Yes and no datum conversion, the north and south rows from column 2 on lie on the
// cell centres as PROJ projects them, on both datums. The west column is interpolated
// along chords, and a parallel bows off its chord: within a metre over these 11 km.
TEST_F(DigitalMapMesh, CellCentresAgainstProj) {
    const int n = 5, m = 4;
    struct Case {
        int datum;
        const char* crs;
    };
    for (const Case& c : {Case{2001, "EPSG:6668 EPSG:6677"}, Case{1997, "EPSG:4301 EPSG:30169"}}) {
        InitDataModel();
        int offeredZone = 0;
        SetImportZoneDialog([&](ZoneSelectValues& v) {
            offeredZone = v.m_zone;
            v.m_convertDatum = 0;
            return true;
        });
        QueueMessageAnswer(msg::kIdYes);
        ASSERT_EQ(ImportDigitalMapMesh(Grid(n, m, "p.MEM", c.datum)), 0);
        EXPECT_EQ(offeredZone, 9);
        EXPECT_EQ(g_planeZone, 9);
        const double swLat = 35 + 40 / 60.0, neLat = 35 + 45 / 60.0;
        const double swLon = 139 + 45 / 60.0, neLon = 139 + 52.5 / 60.0;
        const double cellLat = (neLat - swLat) / m, cellLon = (neLon - swLon) / n;
        std::string input;
        for (int r = 1; r <= m; ++r)
            for (int col = 1; col <= n; ++col) {
                char line[80];
                std::snprintf(line, sizeof line, "%.12f %.12f\n", neLat - (r - 0.5) * cellLat, swLon + (col - 0.5) * cellLon);
                input += line;
            }
        std::istringstream proj(RunCommand("printf '" + input + "' | cs2cs -d 5 " + c.crs));
        for (int r = 1; r <= m; ++r)
            for (int col = 1; col <= n; ++col) {
                double x = 0, y = 0;
                std::string h;
                ASSERT_TRUE(proj >> x >> y >> h);
                const RandomPoint& p = g_points[(r - 1) * n + col];
                const bool exact = (r == 1 || r == m) && col >= 2;
                const bool corner = (r == 1 || r == m) && (col == 1 || col == n);
                if (exact) {
                    EXPECT_NEAR(p.x, x, 0.001) << c.datum << " " << r << "," << col;
                    EXPECT_NEAR(p.y, y, 0.001) << c.datum << " " << r << "," << col;
                } else if (corner) {
                    EXPECT_NEAR(p.x, x, 1.0) << c.datum << " " << r << "," << col;
                    EXPECT_NEAR(p.y, y, 0.01) << c.datum << " " << r << "," << col;
                }
            }
    }
}

// Two meshes mirrored about the zone's central meridian (139-50 in zone 9) give mirrored
// points, the interpolated columns too: the parallels fall in X towards the meridian on
// one side and rise on the other, and the half-cell insets follow them. (The corner points
// of the east column are projected, those of the west column interpolated: not compared.)
TEST_F(DigitalMapMesh, MirroredAboutTheCentralMeridian) {
    const int n = 6, m = 5;
    SetImportZoneDialog([](ZoneSelectValues& v) {
        v.m_convertDatum = 0;
        return true;
    });
    std::vector<RandomPoint> sides[2];
    const Dms from[2] = {{139, 40, 0}, {139, 50, 0}}, to[2] = {{139, 50, 0}, {140, 0, 0}};
    for (int side = 0; side < 2; ++side) {
        InitDataModel();
        std::string text = Header(2001, n, m, kSwLat, from[side], kNeLat, to[side], std::string(m, '1'));
        for (int r = 1; r <= m; ++r) text += Row(std::vector<int>(n, 100));
        QueueMessageAnswer(msg::kIdYes);
        ASSERT_EQ(ImportDigitalMapMesh(Write("side.MEM", text)), 0);
        ASSERT_EQ(g_planeZone, 9);
        sides[side].assign(g_points, g_points + n * m + 1);
    }
    for (int r = 1; r <= m; ++r)
        for (int c = 1; c <= n; ++c) {
            if ((r == 1 || r == m) && (c == 1 || c == n)) continue;
            const RandomPoint& p = sides[0][(r - 1) * n + c];
            const RandomPoint& q = sides[1][(r - 1) * n + (n + 1 - c)];
            EXPECT_NEAR(p.x, q.x, 0.001) << r << "," << c;
            EXPECT_NEAR(p.y, -q.y, 0.001) << r << "," << c;
        }
}

TEST_F(DigitalMapMesh, ZoneDialogPresetsAndCancel) {
    struct Case {
        int datum;
        int32_t selection, convert;
    };
    for (const Case& c : {Case{1997, 0, 1}, Case{2001, 1, -1}}) {
        InitDataModel();
        OldData();
        ZoneSelectValues seen;
        SetImportZoneDialog([&](ZoneSelectValues& v) {
            seen = v;
            return false;
        });
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(ImportDigitalMapMesh(Grid(3, 3, "z.MEM", c.datum)), kDigitalMapCancelled);
        EXPECT_EQ(seen.m_zone, 9);
        EXPECT_EQ(seen.m_datumSelection, c.selection) << c.datum;
        EXPECT_EQ(seen.m_convertDatum, c.convert) << c.datum;
        ExpectOldData();
    }
    // Zone 0 from the dialog: told, nothing changed.
    SetImportZoneDialog([](ZoneSelectValues& v) {
        v.m_zone = 0;
        return true;
    });
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdYes);
    EXPECT_EQ(ImportDigitalMapMesh(Grid(3, 3)), kDigitalMapCancelled);
    EXPECT_EQ(RecordedMessages().size(), 2u);
    ExpectOldData();
}

TEST_F(DigitalMapMesh, RefusalsLeaveTheDataAsTheyWere) {
    struct Case {
        const char* what;
        std::string text;
        int32_t result;
    };
    const std::string flags = "1111";
    const Case cases[] = {
        {"one column", Header(2001, 1, 4, kSwLat, kSwLon, kNeLat, kNeLon, flags) + Row({1}), kDigitalMapBadGrid},
        {"one row", Header(2001, 4, 1, kSwLat, kSwLon, kNeLat, kNeLon, "1") + Row({1, 2, 3, 4}), kDigitalMapBadGrid},
        {"negative", Header(2001, -5, 4, kSwLat, kSwLon, kNeLat, kNeLon, flags), kDigitalMapBadGrid},
        {"no header", "", kDigitalMapBadGrid},
        {"short header", "533945 DEM\r\n", kDigitalMapBadGrid},
        {"missing rows", Header(2001, 2, 4, kSwLat, kSwLon, kNeLat, kNeLon, flags) + Row({1, 2}), kDigitalMapDamaged},
    };
    // A value of five columns that is no whole number.
    std::vector<Case> all(std::begin(cases), std::end(cases));
    for (std::string bad : testsupport::BadNumberFields()) {
        if (bad.find_first_not_of(' ') == std::string::npos) continue;  // blank is 0
        bad = (std::string(5, ' ') + bad).substr(std::min<size_t>(bad.size(), 5));
        bad.resize(5, ' ');
        std::string rows = Row({1, 2}) + Row({3, 4}) + Row({5, 6}) + Row({7, 8});
        rows.replace(rows.find("    3"), 5, bad);
        all.push_back({"bad value", Header(2001, 2, 4, kSwLat, kSwLon, kNeLat, kNeLon, flags) + rows, kDigitalMapDamaged});
    }
    // A header field that holds no number: the datum, the grid size, each part of each
    // corner angle (a bad south-west latitude once moved the mesh hundreds of km).
    const struct {
        size_t from, to;  // 1-based columns
    } headerFields[] = {{20, 23}, {24, 26}, {27, 29}, {30, 32}, {33, 34}, {35, 36}, {37, 39}, {40, 41},
                        {42, 43}, {44, 46}, {47, 48}, {49, 50}, {51, 53}, {54, 55}, {56, 57}};
    std::vector<std::string> badFields = testsupport::NonBlankBadNumberFields();
    for (const char* more : {"ab", "1x", "x1", "+-", "-", "1,", "0x", "1e", "12x"}) badFields.push_back(more);
    const std::string rows = Row({1, 2}) + Row({3, 4}) + Row({5, 6}) + Row({7, 8});
    for (const auto& field : headerFields)
        for (const std::string& bad : badFields) {
            const size_t width = field.to - field.from + 1;
            if (bad.size() > width) continue;
            std::string text = Header(2001, 2, 4, kSwLat, kSwLon, kNeLat, kNeLon, flags) + rows;
            text.replace(field.from - 1, width, std::string(width - bad.size(), ' ') + bad);
            all.push_back({"bad header field", text, kDigitalMapBadGrid});
        }
    for (const Case& c : all) {
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        EXPECT_EQ(ImportDigitalMapMesh(Write("bad.MEM", c.text)), c.result) << c.what << c.text;
        EXPECT_FALSE(RecordedMessages().empty()) << c.what;
        // A damaged data line is named: the bad value's, the line the second row lacks; a
        // header that holds no grid, its first line; an empty file is told so.
        const std::string told = RecordedMessages().empty() ? "" : RecordedMessages().back().text;
        if (std::string(c.what) == "bad value" || std::string(c.what) == "missing rows") {
            EXPECT_NE(told.find("\n3 行目"), std::string::npos) << told;
        } else if (c.text.empty()) {
            EXPECT_EQ(told.find("ファイルが空のため読み込めません。"), 0u) << told;
        } else {
            EXPECT_EQ(told.find("ファイルが壊れているため読み込めません。"), 0u) << told;
            EXPECT_NE(told.find("\n1 行目"), std::string::npos) << c.what << ": " << told;
        }
        ExpectOldData();
    }
    InitDataModel();
    OldData();
    ClearRecordedMessages();
    EXPECT_EQ(ImportDigitalMapMesh(m_dir / "none.MEM"), kDigitalMapCannotOpen);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイルが見つからないか、ファイル名が正しくありません。");
    ExpectOldData();
}

// Projected, a mesh whose corners are swapped or meet would be turned over or folded onto
// one line: refused before the zone is asked, the data left as they were. On the local
// grid the corners play no part.
TEST_F(DigitalMapMesh, CornersThatDoNotSpanTheMeshAreRefusedWhenProjected) {
    const std::string rows = Row({1, 2}) + Row({3, 4});
    const struct {
        const char* what;
        Dms swLat, swLon, neLat, neLon;
    } cases[] = {
        {"swapped", kNeLat, kNeLon, kSwLat, kSwLon},
        {"latitudes swapped", kNeLat, kSwLon, kSwLat, kNeLon},
        {"longitudes swapped", kSwLat, kNeLon, kNeLat, kSwLon},
        {"no height", kSwLat, kSwLon, kSwLat, kNeLon},
        {"no width", kSwLat, kSwLon, kNeLat, kSwLon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Write("c.MEM", Header(2001, 2, 2, c.swLat, c.swLon, c.neLat, c.neLon, "11") + rows);
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        int asked = 0;
        SetImportZoneDialog([&](ZoneSelectValues&) { return ++asked, true; });
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(ImportDigitalMapMesh(path), kDigitalMapBadGrid);
        EXPECT_EQ(asked, 0);
        ASSERT_EQ(RecordedMessages().size(), 2u);  // the question, then the refusal
        EXPECT_EQ(RecordedMessages()[1].text, "ファイルが壊れているため読み込めません。\n" + path.string() + "\n1 行目");
        ExpectOldData();
        QueueMessageAnswer(msg::kIdNo);
        EXPECT_EQ(ImportDigitalMapMesh(path), 0);
        EXPECT_EQ(g_pointCount, 4);
    }
}

// Random corners about the mesh's: each pair swapped, meeting, a second apart (the finest
// the header holds) or a whole mesh apart. A mesh whose north-east corner lies north and
// east of its south-west one is read, projected: its north-west cell north of the south-west
// one and west of the north-east one, and the north-east cell where PROJ projects its
// centre. Any other is refused before the zone is asked, the data left as they were.
TEST_F(DigitalMapMesh, RandomCornersReadOnlyWhenTheyOpenNorthAndEast) {
    std::mt19937 random(121416);
    auto seconds = [](Dms a) { return (a.d * 60 + a.m) * 60 + a.s; };
    auto dms = [](int t) { return Dms{t / 3600, t / 60 % 60, t % 60}; };
    auto far = [&](int from, int whole) {
        switch (random() % 4) {
            case 0: return from - (random() % 2 ? whole : 1);
            case 1: return from;
            case 2: return from + 1;
            default: return from + whole;
        }
    };
    int asked = 0;
    SetImportZoneDialog([&asked](ZoneSelectValues& v) {
        ++asked;
        v.m_convertDatum = 0;
        return true;
    });
    const int32_t meshes = testsupport::RandomCaseCount(40);
    std::string centres;  // of the north-east cells read, for PROJ
    std::vector<std::array<double, 2>> northEast;
    int32_t refused = 0;
    for (int32_t k = 0; k < meshes; ++k) {
        const int swLat = seconds(kSwLat), swLon = seconds(kSwLon);
        const int neLat = far(swLat, seconds(kNeLat) - swLat), neLon = far(swLon, seconds(kNeLon) - swLon);
        SCOPED_TRACE(testing::Message() << "north-east corner " << neLat - swLat << " s north, " << neLon - swLon << " s east");
        const auto path = Write("c.MEM", Header(2001, 2, 2, kSwLat, kSwLon, dms(neLat), dms(neLon), "11") +
                                             Row({1, 2}) + Row({3, 4}));
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);
        asked = 0;
        const int32_t result = ImportDigitalMapMesh(path);
        if (!(neLat > swLat && neLon > swLon)) {
            ++refused;
            EXPECT_EQ(result, kDigitalMapBadGrid);
            EXPECT_EQ(asked, 0);
            ExpectOldData();
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(g_pointCount, 4);
        EXPECT_GT(g_points[1].x, g_points[3].x);
        EXPECT_GT(g_points[2].y, g_points[1].y);
        char line[80];
        std::snprintf(line, sizeof line, "%.12f %.12f\\n", (neLat - (neLat - swLat) / 4.0) / 3600.0,
                      (neLon - (neLon - swLon) / 4.0) / 3600.0);
        centres += line;
        northEast.push_back({g_points[2].x, g_points[2].y});
    }
    std::istringstream proj(RunCommand("printf '" + centres + "' | cs2cs -d 5 EPSG:6668 EPSG:6677"));
    for (const auto& p : northEast) {
        double x = 0, y = 0;
        std::string h;
        ASSERT_TRUE(proj >> x >> y >> h);
        EXPECT_NEAR(p[0], x, 0.001);
        EXPECT_NEAR(p[1], y, 0.001);
    }
    EXPECT_GT(northEast.size(), static_cast<size_t>(meshes) / 8);
    EXPECT_GT(refused, meshes / 2);
}

// A data line that ends before its last column (cut short, or a value missing) would give
// the cells it lacks 0 m: refused by its line, the data left as they were. Blank fields
// inside the columns stay 0 m.
TEST_F(DigitalMapMesh, DataLineShorterThanItsColumnsIsRefusedByItsLine) {
    struct Case {
        const char* what;
        std::string row2;  // the second data line, the file's third
        bool refused;
    };
    std::string cut = Row({3, 4});
    cut.erase(cut.size() - 3, 1);  // the last value one column short
    std::string blank = Row({3, 4});
    blank.replace(blank.find("    4"), 5, "     ");
    const Case cases[] = {
        {"a value missing", Row({3}), true},
        {"the last value a column short", cut, true},
        {"only the row key", "533945001\r\n", true},
        {"empty", "\r\n", true},
        {"a blank value within the columns", blank, false},
        {"whole", Row({3, 4}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        const auto path = Write("short.MEM", Header(2001, 2, 3, kSwLat, kSwLon, kNeLat, kNeLon, "111") + Row({1, 2}) +
                                                 c.row2 + Row({5, 6}));
        const int32_t result = ImportDigitalMapMesh(path);
        if (!c.refused) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(g_pointCount, 6);
            EXPECT_DOUBLE_EQ(g_points[3].z, 0.3);
            EXPECT_DOUBLE_EQ(g_points[4].z, c.row2 == blank ? 0.0 : 0.4);
            continue;
        }
        EXPECT_EQ(result, kDigitalMapDamaged);
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages()[1].text, "ファイルが壊れているため読み込めません。\n" + path.string() + "\n3 行目");
        ExpectOldData();
    }
}

TEST_F(DigitalMapMesh, BlocksThatCannotGrowLeaveTheDataAsTheyWere) {
    // 101 x 100 cells outgrow both start blocks; the point block fails, then the TIN block.
    const auto path = Grid(101, 100, "big.MEM");
    for (int successes : {0, 1}) {
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        InjectAllocationFailures(successes);
        EXPECT_EQ(ImportDigitalMapMesh(path), kDigitalMapNoMemory) << successes;
        InjectAllocationFailures(-1, 0);
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages()[1].text, "メモリ不足で取り込めません");
        ExpectOldData();
        EXPECT_GT(g_tinEdgesBlock.Size(), g_tinEdgeCount + 1);
    }
    InitDataModel();
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(ImportDigitalMapMesh(path), 0);
    EXPECT_EQ(g_pointCount, 10100);
    EXPECT_EQ(g_tinEdgeCount, 3 * 10100 - 200 - 202 + 1);
}

// A mesh cut at (nearly) every byte: the whole mesh when no value was lost, else a refusal with a
// message that leaves the points, TIN and outline as they were.
TEST_F(DigitalMapMesh, FileCutAnywhereGivesTheWholeMeshOrNothing) {
    std::string full = Header(2001, 3, 2, kSwLat, kSwLon, kNeLat, kNeLon, "11") + Row({11, 12, 13}) + Row({21, 22, 23});
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(ImportDigitalMapMesh(Write("full.MEM", full)), 0);
    ASSERT_EQ(g_pointCount, 6);
    std::vector<std::array<double, 3>> whole;
    for (int32_t i = 1; i <= 6; ++i) whole.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
    const int32_t wholeEdges = g_tinEdgeCount;
    // Past the last digit only line ends can go.
    const size_t lastDigit = full.find_last_of("0123456789");
    for (size_t cut = 0; cut < full.size(); ++cut) {
        // The blank columns between the corners and the row flags all cut alike.
        if (cut > 60 && cut < 220 && cut % 16 != 0) continue;
        SCOPED_TRACE(cut);
        InitDataModel();
        OldData();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdNo);
        const int32_t result = ImportDigitalMapMesh(Write("cut.MEM", full.substr(0, cut)));
        if (result == 0) {
            ASSERT_GT(cut, lastDigit);
            ASSERT_EQ(g_pointCount, 6);
            for (int32_t i = 1; i <= 6; ++i)
                ASSERT_EQ((std::array<double, 3>{g_points[i].x, g_points[i].y, g_points[i].z}), whole[i - 1]);
            ASSERT_EQ(g_tinEdgeCount, wholeEdges);
            continue;
        }
        ASSERT_TRUE(result == kDigitalMapBadGrid || result == kDigitalMapDamaged) << result;
        ASSERT_FALSE(RecordedMessages().empty());
        ASSERT_NO_FATAL_FAILURE(ExpectOldData());
        if (HasFailure()) return;
    }
}
}  // namespace

// The header's angle columns hold more than places on the earth ("999" degrees, "99"
// minutes), and a mesh far from every zone projects beyond the point file's columns:
// either is refused, projected, with the data and the document's zone as they were. So is
// a damaged data line found after the zone was chosen. Angles on the edge are read.
TEST_F(DigitalMapMesh, CornersOffTheEarthOrBeyondThePointFileAreRefused) {
    const std::string rows = Row({1, 2}) + Row({3, 4});
    const struct {
        const char* what;
        Dms swLat, swLon, neLat, neLon;
        std::string rows;
        int32_t result;
    } cases[] = {
        {"latitude 999", kSwLat, kSwLon, {999, 0, 0}, kNeLon, rows, kDigitalMapBadGrid},
        {"both 999", kSwLat, kSwLon, {999, 0, 0}, {999, 0, 0}, rows, kDigitalMapBadGrid},
        {"minutes 99", kSwLat, kSwLon, {35, 99, 0}, kNeLon, rows, kDigitalMapBadGrid},
        {"seconds 60", kSwLat, kSwLon, kNeLat, {139, 52, 60}, rows, kDigitalMapBadGrid},
        {"seconds 99", kSwLat, kSwLon, {35, 45, 99}, {139, 52, 99}, rows, kDigitalMapBadGrid},
        {"minutes negative", kSwLat, {139, -1, 0}, kNeLat, kNeLon, rows, kDigitalMapBadGrid},
        {"latitude a second past the pole", kSwLat, kSwLon, {90, 0, 1}, kNeLon, rows, kDigitalMapBadGrid},
        {"longitude a second past 180", kSwLat, kSwLon, kNeLat, {180, 0, 1}, rows, kDigitalMapBadGrid},
        {"across the ocean from the zones", {0, 0, 0}, {-40, 0, 0}, {10, 0, 0}, {-30, 0, 0}, rows, kDigitalMapBadGrid},
        {"damaged row after the zone", kSwLat, kSwLon, kNeLat, kNeLon, Row({1, 2}) + "533945001    1  x2\r\n",
         kDigitalMapDamaged},
        {"seconds 59", kSwLat, kSwLon, {35, 45, 59}, {139, 52, 59}, rows, 0},
        {"far west, across the globe from every zone", {35, 40, 0}, {30, 0, 0}, {35, 45, 0}, {39, 0, 0}, rows,
         kDigitalMapBadGrid},
        {"far west, still held", {35, 40, 0}, {80, 0, 0}, {35, 45, 0}, {89, 0, 0}, rows, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Write("c.MEM", Header(2001, 2, 2, c.swLat, c.swLon, c.neLat, c.neLon, "11") + c.rows);
        InitDataModel();
        OldData();
        g_planeZone = 0;
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(ImportDigitalMapMesh(path), c.result);
        if (c.result != 0) {
            ExpectOldData();
            EXPECT_EQ(g_planeZone, 0);
            EXPECT_EQ(RecordedMessages().size(), 2u);  // the question, then the refusal
            if (RecordedMessages().size() == 2) {
                EXPECT_NE(RecordedMessages()[1].text.find(path.string()), std::string::npos);
            }
            continue;
        }
        ASSERT_EQ(g_pointCount, 4);
        EXPECT_NE(g_planeZone, 0);
        for (int32_t i = 1; i <= 4; ++i) {
            EXPECT_TRUE(FitsRndPoint(g_points[i].x, g_points[i].y, g_points[i].z));
        }
    }
}
