#pragma once
// Fixtures and checks shared by the TIN tests: building point sets and outlines, reading
// the jacksboro RND files, and comparing a TIN with CGAL's (constrained) Delaunay
// triangulation and its exact predicates. The CGAL work is compiled once, in
// tin_test_support.cpp; tin_cgal_support.h gives tests CGAL's points of the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/appended_points.h"
#include "../support/survey_data.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "view/view_state.h"

namespace tintest {

inline int32_t AddPoint(double x, double y, double z = 0.0) {
    const int32_t i = testsupport::AppendPoint(x, y, z);
    RandomPoint& p = WritePoints()[i];
    std::snprintf(p.name, sizeof p.name, "P%d", i % 10000000);
    return i;
}

// Makes the given points the outline (closed, vertices marked).
// The points of a quadrilateral A-K-B-S about its diagonal S-K, in a frame turned by
// `angle` about (origin, origin): S at (5, -6), K at (5, 6), B at (10, 0) and A at
// (5 + offA, acrossA), so that A lies `offA` from the diagonal towards B; the heights from
// `z`, drawn in the order A, B, S, K. Their numbers A, B, S, K.
inline std::array<int32_t, 4> AddTurnedQuadrilateral(double origin, double angle, double offA, double acrossA,
                                                     const std::function<double()>& z) {
    const double c = std::cos(angle), sn = std::sin(angle);
    auto put = [&](double along, double across) {
        return AddPoint(origin + along * c - across * sn, origin + along * sn + across * c, z());
    };
    const int32_t a = put(5 + offA, acrossA), b = put(10, 0), s = put(5, -6), k = put(5, 6);
    return {a, b, s, k};
}

// The TIN of the quadrilateral A-K-B-S cut by its line A-B: the triangles (A, B, S) and
// (B, A, K) as the builders record them, counterclockwise on the map.
inline void SetTwoTriangleRecords(int32_t a, int32_t b, int32_t s, int32_t k) {
    g_tinEdgeCount = 5;
    WriteTinEdges()[1] = TinEdge{a, b, k, s, 0};
    WriteTinEdges()[2] = TinEdge{b, s, kNoApex, a, 0};
    WriteTinEdges()[3] = TinEdge{s, a, kNoApex, b, 0};
    WriteTinEdges()[4] = TinEdge{a, k, kNoApex, b, 0};
    WriteTinEdges()[5] = TinEdge{k, b, kNoApex, a, 0};
    SetTinEndRecord();
}

inline void SetOutline(const std::vector<int32_t>& vertices) {
    g_outline.Reset();
    for (int32_t v : vertices) {
        g_outline.Append(v);
        WritePoints()[v].flags |= kPointFlagOutline;
    }
    g_outline.Close();
}

// The boundary nodes of a rows x columns grid, once round from node(0, 0) along the first
// row: the outline of a grid survey.
template <typename Node>
std::vector<int32_t> GridBoundaryRing(int32_t rows, int32_t columns, Node node) {
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < columns; ++c) ring.push_back(node(0, c));
    for (int32_t r = 1; r < rows; ++r) ring.push_back(node(r, columns - 1));
    for (int32_t c = columns - 2; c >= 0; --c) ring.push_back(node(rows - 1, c));
    for (int32_t r = rows - 2; r >= 1; --r) ring.push_back(node(r, 0));
    return ring;
}

inline std::string JacksboroFile(const std::string& name) { return SurveyFile(name).string(); }

// Loads the points of an RND file with the program's reader.
inline int32_t LoadRndPoints(const std::string& path) {
    g_pointCapacity = 200000;
    EXPECT_EQ(GrowPointBlock(g_pointCapacity), 0);
    EXPECT_EQ(ReadRndText(std::fopen(path.c_str(), "rb")), 0) << path;
    g_pointsPresent = -1;
    return g_pointCount;
}

inline std::pair<int32_t, int32_t> Edge(int32_t a, int32_t b) { return {std::min(a, b), std::max(a, b)}; }

inline std::set<std::pair<int32_t, int32_t>> TinEdgeSet() {
    std::set<std::pair<int32_t, int32_t>> edges;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
        edges.insert(Edge(std::abs(g_tinEdges[i].a), std::abs(g_tinEdges[i].b)));
    return edges;
}

struct TinCheck {
    int32_t openRecords = 0;       // search apex still 0
    int32_t badTurns = 0;          // a search-side triangle not strictly counterclockwise
    int32_t duplicateEdges = 0;    // two records for one edge
    int32_t notLocallyDelaunay = 0;  // the back apex strictly inside the search-side circle
    int32_t triangles = 0;
    double area = 0;               // sum of the triangles' areas
};

// The outline as the TIN has it: a valid point within the duplicate tolerance of a side,
// and outside the duplicate window (within it in both X and Y) of the side's ends, lies on
// the outline and splits the side, unless it lies in the window of a point set before it.
// A point that would bend its side across another goes to the next nearest side within the
// tolerance, or stays off the outline.
// Decided in exact arithmetic.
std::vector<int32_t> OutlineRing();

// Points that CGAL puts inside the outline ring (or on it), by its exact predicate, but for
// those in the duplicate window of a ring vertex: the vertex stands for them.
std::vector<int32_t> PointsInsideByCgal();

// Edges of the constrained Delaunay triangulation of the given points with the outline
// sides as constraints, restricted to the inside of the outline.
std::set<std::pair<int32_t, int32_t>> CgalOutlineEdges(const std::vector<int32_t>& points);

// Checks the TIN's records with exact predicates: every record closed, every triangle
// counterclockwise, no edge twice, and every interior edge locally Delaunay, which for a
// proper triangulation means no circumcircle holds a point.
TinCheck CheckTin();

// The plan area inside the outline ring.
double OutlineArea();

// A TIN from before a build: records that a build which does not complete must leave as
// they were, marked present.
class PreviousTin {
public:
    PreviousTin() {
        g_tinEdgeCount = 0;
        for (int32_t i = 1; i <= 3; ++i)
            WriteTinEdges()[++g_tinEdgeCount] = TinEdge{i, i % 3 + 1, kNoApex, -7, 5};
        SetTinEndRecord();
        g_tinPresent = -1;
        g_showTin = 0;
        m_records.assign(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
    }
    void ExpectBack() const {
        ASSERT_EQ(g_tinEdgeCount, static_cast<int32_t>(m_records.size()));
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& r = g_tinEdges[i];
            const TinEdge& w = m_records[i - 1];
            EXPECT_TRUE(r.a == w.a && r.b == w.b && r.apexBack == w.apexBack &&
                        r.apexSearch == w.apexSearch && r.state == w.state)
                << "record " << i;
        }
        EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
        EXPECT_EQ(g_tinPresent, -1);
        EXPECT_EQ(g_showTin, 0);
    }

private:
    std::vector<TinEdge> m_records;
};

}  // namespace tintest
