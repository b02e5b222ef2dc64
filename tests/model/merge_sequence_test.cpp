// A day's work on one survey in random orders: the TIN built in the outline, holes marked,
// another survey merged in (names that the loaded one has too, twins micrometres to
// millimetres beside its points), the invalid points deleted, saved and opened again.
// Python reads the saved .RND, .TRI and .BND by their columns and words and must find the
// triangles, holes, outline and valid points that the data held before the deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "../support/outline_tin.h"
#include "../support/random_count.h"
#include "file_test_support.h"
#include "model/bnd_file.h"
#include "model/holes.h"
#include "model/point_in_outline.h"
#include "model/random_merge.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tri_file.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "pointedit/point_deletion.h"

namespace fs = std::filesystem;

namespace {

class MergeSequenceTest : public FileTest {};

// Ends of TIN edges may be negative, so the absolute value picks the point. Only x and y to four
// places are written, as the Python reader does, so triangles are compared by position and not by
// point number. Deletion renumbering the points therefore leaves the text unchanged.
std::string Corner(int32_t p) {
    const RandomPoint& q = g_points[p < 0 ? -p : p];
    return FormatString("%.4f,%.4f", q.x, q.y);
}

// The set sorts the three corner texts and folds any repeats, as the reader's sorted(set(...))
// does, so corners given as (a, b, c) or (c, a, b) give one text.
std::string Triangle(int32_t a, int32_t b, int32_t c) {
    std::set<std::string> corners{Corner(a), Corner(b), Corner(c)};
    std::string text;
    for (const std::string& s : corners) text += (text.empty() ? "" : " ") + s;
    return text;
}

// What the files must say of the data in memory, in the lines the Python reader prints.
std::string Expected() {
    // search takes each triangle on the apexSearch side of an edge and marks it " hole" when
    // IsHoleRecord says so. every takes both sides of the edge without hole marks. An apex of 0 or
    // kNoApex names no triangle.
    std::set<std::string> search, every;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.apexSearch != 0 && r.apexSearch != kNoApex) {
            const std::string t = Triangle(r.a, r.b, r.apexSearch);
            search.insert(t + (IsHoleRecord(r) ? " hole" : ""));
            every.insert(t);
        }
        if (r.apexBack != 0 && r.apexBack != kNoApex) every.insert(Triangle(r.a, r.b, r.apexBack));
    }
    std::string text;
    for (const std::string& t : search) text += "S " + t + "\n";
    for (const std::string& t : every) text += "E " + t + "\n";
    text += "B";
    // The outline stays in its own order, unsorted, so the saved .BND must keep the vertex order
    // too.
    for (int32_t k = 1; k <= g_outline.Count(); ++k) text += " " + Corner(g_outline[k]);
    // A multiset, like the reader's sorted list, keeps valid points that print the same x, y and z
    // as separate entries.
    std::multiset<std::string> valid;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (g_points[i].invalid == 0) valid.insert(Corner(i) + FormatString(",%.3f", g_points[i].z));
    text += "\nV";
    for (const std::string& v : valid) text += " " + v;
    return text + "\n";
}

constexpr const char* kReader =
    "/usr/bin/python3 -c 'import sys, struct\n"
    "rnd, tri, bnd = sys.argv[1:4]\n"
    "pts = [None]\n"
    "for l in open(rnd, \"rb\").read().split(b\"\\r\\n\")[5:]:\n"
    "  if l.strip(): pts.append((\"%.4f\" % float(l[10:24]), \"%.4f\" % float(l[26:40]), int(l[54:55]), "
    "\"%.3f\" % float(l[42:52])))\n"
    "b = open(tri, \"rb\").read()\n"
    "m = struct.unpack_from(\"<4i\", b, 0)[2]\n"
    "def c(i): return pts[abs(i)][0] + \",\" + pts[abs(i)][1]\n"
    "def t(*p): return \" \".join(sorted(set(c(i) for i in p)))\n"
    "search, every = set(), set()\n"
    "for k in range(m):\n"
    "  a, e, back, s = struct.unpack_from(\"<4i\", b, 16 + 16 * k)\n"
    "  if s not in (0, -999999999):\n"
    "    search.add(t(a, e, s) + (\" hole\" if a < 0 and e < 0 and s < 0 else \"\"))\n"
    "    every.add(t(a, e, s))\n"
    "  if back not in (0, -999999999): every.add(t(a, e, back))\n"
    "for x in sorted(search): print(\"S \" + x)\n"
    "for x in sorted(every): print(\"E \" + x)\n"
    "bl = open(bnd, \"rb\").read().split(b\"\\r\\n\")\n"
    "print(\" \".join([\"B\"] + [c(int(bl[7 + i])) for i in range(int(bl[6]))]))\n"
    "print(\" \".join([\"V\"] + sorted(p[0] + \",\" + p[1] + \",\" + p[3] for p in pts[1:] if p[2] == 0)))\n' ";

TEST_F(MergeSequenceTest, DeletingInvalidPointsAfterAMergeKeepsEveryTriangleHoleAndOutlineThroughASave) {
    // A fixed seed makes every case repeat exactly.
    std::mt19937_64 random(97061);
    // below(n) draws from 0 to n - 1.
    auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint64_t>(n)); };
    // Offsets from a micrometre to a millimetre, for twins that lie a hair off a point.
    const double hairs[] = {1e-6, 3e-6, 1e-5, 1e-4, 4e-4, 1e-3};
    const int32_t cases = testsupport::RandomCaseCount(4);
    for (int32_t q = 0; q < cases; ++q) {
        SCOPED_TRACE("case " + std::to_string(q));
        InitDataModel();
        // The loaded survey: a grid 10 m apart near 1e6, twins beside some inner points
        // (marked invalid, as the duplicate check leaves them), a few other points invalid.
        const int32_t side = 4 + below(3);
        // The origin moves in steps of 1/16 and 1/8, which are binary fractions, so grid
        // coordinates near 1e6 and 1e7 stay exact. number() depends on this when it compares y
        // with ==.
        const double x0 = 1e6 + below(1000) * 0.0625, y0 = 1e7 - below(1000) * 0.125;
        std::vector<RandomPoint> loaded;
        for (int32_t i = 0; i < side; ++i)
            for (int32_t j = 0; j < side; ++j) {
                RandomPoint p{};
                // A third of the points shift east by at most 0.0009, which is why number()
                // matches x only within 0.01.
                p.x = x0 + 10.0 * i + (below(3) == 0 ? 0.0001 * below(10) : 0.0);
                p.y = y0 + 10.0 * j;
                p.z = 100.0 + below(2000) * 0.001;
                std::snprintf(p.name, sizeof p.name, "L%d", static_cast<int>(loaded.size() + 1));
                // Corners are never invalid and never twinned, so number() always finds the four
                // ring corners.
                const bool corner = (i == 0 || i == side - 1) && (j == 0 || j == side - 1);
                if (!corner && below(6) == 0) p.invalid = 1;
                loaded.push_back(p);
                if (!corner && i > 0 && j > 0 && i < side - 1 && j < side - 1 && below(3) == 0) {
                    RandomPoint twin = p;
                    twin.x += hairs[below(std::size(hairs))];
                    twin.y -= hairs[below(std::size(hairs))];
                    twin.invalid = 1;
                    std::snprintf(twin.name, sizeof twin.name, "L%d", static_cast<int>(loaded.size() + 1));
                    loaded.push_back(twin);
                }
            }
        const int32_t n = static_cast<int32_t>(loaded.size());
        EnsurePointCapacity(n);
        for (int32_t i = 1; i <= n; ++i) WritePoints()[i] = loaded[static_cast<size_t>(i - 1)];
        g_pointCount = n;
        SetPointEndMarker();
        g_pointsPresent = -1;
        // Returns the first valid point at grid cell (i, j), or 0 if there is none.
        auto number = [&](int32_t i, int32_t j) {
            for (int32_t k = 1; k <= n; ++k)
                if (std::fabs(g_points[k].x - (x0 + 10.0 * i)) < 0.01 && g_points[k].y == y0 + 10.0 * j &&
                    g_points[k].invalid == 0)
                    return k;
            return 0;
        };
        ClearRecordedMessages();
        testsupport::BuildTinInsideRing({number(0, 0), number(side - 1, 0), number(side - 1, side - 1),
                                         number(0, side - 1)});
        ASSERT_GT(g_tinEdgeCount, 0);

        // Adds a quarter of the triangles on the positive-apex search side to the holes already
        // recorded.
        auto markHoles = [&] {
            std::set<TriangleCorners> holes = HoleTriangles();
            for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
                const TinEdge& r = g_tinEdges[i];
                if (r.apexSearch > 0 && below(4) == 0) holes.insert(SortedCorners(r.a, r.b, r.apexSearch));
            }
            SetHoleTriangles(holes);
        };
        // Marking holes either before or after the merge checks both orders: the merge keeps the
        // marks, and marks made after it still last.
        const bool holesFirst = below(2) == 0;
        if (holesFirst) markHoles();

        // The other survey: a grid of its own over and around the loaded one, names the
        // loaded survey has too, twins beside loaded points a hair away.
        std::string other = "********************\r\n";
        for (int i = 0; i < 4; ++i) other += "********************\r\n";
        for (int32_t k = 0; k < 30; ++k) {
            // With side 4, x takes 70 whole-metre values from x0 - 15 to x0 + 54. That covers the
            // 30 m grid and a margin around it.
            double x = x0 - 15.0 + below(static_cast<int32_t>(10 * side + 30)) * 1.0;
            double y = y0 - 15.0 + below(static_cast<int32_t>(10 * side + 30)) * 1.0;
            if (below(3) == 0) {
                const RandomPoint& p = g_points[1 + below(n)];
                x = p.x + hairs[below(std::size(hairs))];
                y = p.y + (below(2) ? 1 : -1) * hairs[below(std::size(hairs))];
            }
            // Columns: name 0–9, x 10–23, y 26–39, z 42–51, invalid flag at 54. These are exactly
            // the reader's slices. Names are drawn from the loaded survey's own L1..Ln, so they
            // repeat names already loaded.
            other += FormatString("%-10s%14.4f  %14.4f  %10.3f  %d  0  0\r\n", FormatString("L%d", 1 + below(n)).c_str(),
                                  x, y, 90.0 + k, below(4) == 0 ? 1 : 0);
        }
        const fs::path input = Write("other" + std::to_string(q) + ".RND", other);
        MarkPointsInPolygonRaster(g_outline, 0);
        ASSERT_TRUE(MergeRandomData(g_outline, input.string()));
        if (!holesFirst) markHoles();

        // The expectation is taken before the deletion, so the deletion, the save and the reopen
        // must each leave it unchanged.
        const std::string want = Expected();
        // Guards against an empty draw of holes, which would leave the hole checks with nothing to
        // test.
        ASSERT_NE(want.find(" hole\n"), std::string::npos);
        const int32_t before = g_pointCount;
        DeleteInvalidPoints();
        EXPECT_LT(g_pointCount, before);
        EXPECT_EQ(Expected(), want) << "in memory";
        const fs::path saved = Dir() / ("day" + std::to_string(q) + ".RND");
        ASSERT_TRUE(WriteRndFile(saved.string(), nullptr));
        ASSERT_EQ(WriteTriFile(saved), 0);
        ASSERT_EQ(WriteBndFile(saved), 0);
        const std::optional<std::string> seen = testsupport::CommandOutput(
            std::string(kReader) + "'" + saved.string() + "' '" + WithExtension(saved, ".TRI").string() + "' '" +
            WithExtension(saved, ".BND").string() + "'");
        ASSERT_TRUE(seen.has_value()) << "Python did not read the files";
        EXPECT_EQ(*seen, want);

        // A fresh model, so that what follows comes only from the saved files.
        InitDataModel();
        g_currentDataPath = saved.string();
        // ReadRndDocument signals success with -1.
        ASSERT_EQ(ReadRndDocument(), -1);
        EXPECT_EQ(Expected(), want) << "opened again";
    }
}

}  // namespace
