#include <gtest/gtest.h>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/plain_delaunay.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalPoint = Kernel::Point_2;
using Triangle = std::array<int32_t, 3>;  // smallest corner first, then counterclockwise

Triangle Canonical(int32_t a, int32_t b, int32_t c) {
    if (b < a && b < c) return {b, c, a};
    if (c < a && c < b) return {c, a, b};
    return {a, b, c};
}

// Our triangles with three real corners, read from the neighbour lists (clockwise round each
// point): each shows up at its three corners and is kept once; false when two readings of one
// triangle disagree on its turn.
std::set<Triangle> OurTriangles(const PlainDelaunay& dt, int32_t count) {
    std::set<Triangle> triangles;
    for (int32_t v = 0; v < count; ++v) {
        std::vector<int32_t> around;
        dt.ForEachNeighbour(v, [&](int32_t w) { around.push_back(w); });
        for (size_t k = 0; k < around.size(); ++k) {
            const int32_t a = around[k], b = around[(k + 1) % around.size()];
            // Clockwise neighbours a then b: v, b, a turn counterclockwise.
            if (a < count && b < count) triangles.insert(Canonical(v, b, a));
        }
    }
    return triangles;
}

struct Faces {
    std::set<Triangle> all;
    std::set<Triangle> small;  // circles well inside the far corners' reach
    size_t count = 0;
};

Faces CgalFaces(const std::vector<DelaunayPoint>& points) {
    std::vector<std::pair<CgalPoint, int32_t>> numbered;
    for (size_t i = 0; i < points.size(); ++i)
        numbered.emplace_back(CgalPoint(points[i].x, points[i].y), static_cast<int32_t>(i));
    using Vb = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
    using Tds = CGAL::Triangulation_data_structure_2<Vb>;
    CGAL::Delaunay_triangulation_2<Kernel, Tds> dt;
    dt.insert(numbered.begin(), numbered.end());
    double lowX = points[0].x, highX = lowX, lowY = points[0].y, highY = lowY;
    for (const DelaunayPoint& p : points) {
        lowX = std::min(lowX, p.x);
        highX = std::max(highX, p.x);
        lowY = std::min(lowY, p.y);
        highY = std::max(highY, p.y);
    }
    const double size = std::max(highX - lowX, highY - lowY) + 1.0;
    Faces faces;
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
        const Triangle t = Canonical(f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info());
        faces.all.insert(t);
        ++faces.count;
        const CgalPoint centre = CGAL::circumcenter(f->vertex(0)->point(), f->vertex(1)->point(), f->vertex(2)->point());
        if (std::sqrt(CGAL::squared_distance(centre, f->vertex(0)->point())) +
                std::hypot(centre.x() - 0.5 * (lowX + highX), centre.y() - 0.5 * (lowY + highY)) <
            1e3 * size)
            faces.small.insert(t);
    }
    return faces;
}

// Twice the area of a triangle, from offsets to the first point so near 1e6 the digits stay.
long double DoubleArea(const std::vector<DelaunayPoint>& points, const Triangle& t) {
    const long double ax = points[t[0]].x, ay = points[t[0]].y;
    return (points[t[1]].x - ax) * (points[t[2]].y - ay) - (points[t[1]].y - ay) * (points[t[2]].x - ax);
}

// The sides shared by two of the triangles whose far corner lies strictly inside the circle
// of the other triangle, by CGAL's exact predicate; -1 when one side runs the same way in two
// triangles (they overlap).
int32_t SidesNotLocallyDelaunay(const std::vector<DelaunayPoint>& points, const std::set<Triangle>& triangles) {
    std::map<std::pair<int32_t, int32_t>, int32_t> across;  // a->b counterclockwise: the third corner
    for (const Triangle& t : triangles)
        for (int32_t i = 0; i < 3; ++i)
            if (!across.emplace(std::pair{t[i], t[(i + 1) % 3]}, t[(i + 2) % 3]).second) return -1;
    auto at = [&](int32_t v) { return CgalPoint(points[v].x, points[v].y); };
    int32_t count = 0;
    for (const auto& [side, c] : across) {
        const auto other = across.find({side.second, side.first});
        if (other == across.end()) continue;
        count += CGAL::side_of_oriented_circle(at(side.first), at(side.second), at(c), at(other->second)) ==
                 CGAL::ON_POSITIVE_SIDE;
    }
    return count;
}

// Our triangulation of `points` inserted in `order` (empty: as numbered) against CGAL's: with
// `unique` (no four points on one circle) the same triangles, but for those whose circles
// reach out to our far corners; else a Delaunay triangulation of the same hull, which where
// points tie may differ from CGAL's.
void ExpectCgalDelaunay(const std::vector<DelaunayPoint>& points, const std::vector<int32_t>& order, bool unique,
                        const std::string& what) {
    SCOPED_TRACE(what);
    const int32_t count = static_cast<int32_t>(points.size());
    PlainDelaunay dt;
    ASSERT_TRUE(dt.Build(points.data(), count, order.empty() ? nullptr : order.data()));
    const std::set<Triangle> ours = OurTriangles(dt, count);
    const Faces theirs = CgalFaces(points);
    for (const Triangle& t : ours) {
        const CgalPoint a(points[t[0]].x, points[t[0]].y), b(points[t[1]].x, points[t[1]].y),
            c(points[t[2]].x, points[t[2]].y);
        ASSERT_EQ(CGAL::orientation(a, b, c), CGAL::LEFT_TURN) << t[0] << " " << t[1] << " " << t[2];
    }
    if (unique) {
        std::vector<Triangle> extra, missing;
        std::set_difference(ours.begin(), ours.end(), theirs.all.begin(), theirs.all.end(), std::back_inserter(extra));
        std::set_difference(theirs.small.begin(), theirs.small.end(), ours.begin(), ours.end(),
                            std::back_inserter(missing));
        EXPECT_TRUE(extra.empty()) << extra.size() << " triangles CGAL does not have, e.g. " << extra[0][0] << " "
                                   << extra[0][1] << " " << extra[0][2];
        EXPECT_TRUE(missing.empty()) << missing.size() << " of CGAL's triangles missing, e.g. " << missing[0][0]
                                     << " " << missing[0][1] << " " << missing[0][2];
        return;
    }
    // As many triangles covering as much as CGAL's, every side locally Delaunay: a Delaunay
    // triangulation of the same hull.
    EXPECT_EQ(ours.size(), theirs.count);
    long double area = 0, theirArea = 0;
    for (const Triangle& t : ours) area += DoubleArea(points, t);
    for (const Triangle& t : theirs.all) theirArea += DoubleArea(points, t);
    EXPECT_NEAR(static_cast<double>(area), static_cast<double>(theirArea), 1e-9 * static_cast<double>(theirArea));
    EXPECT_EQ(SidesNotLocallyDelaunay(points, ours), 0);
}

std::vector<int32_t> Shuffled(int32_t count, std::mt19937_64& rng) {
    std::vector<int32_t> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

// Integer places on a circle of radius 5525 (a sum of two squares in many ways) round a centre.
std::vector<DelaunayPoint> PointsOnOneCircle(double cx, double cy) {
    std::vector<DelaunayPoint> points;
    constexpr int64_t kRadius = 5525;
    for (int64_t a = 0; a <= kRadius; ++a) {
        const int64_t rest = kRadius * kRadius - a * a;
        const int64_t b = static_cast<int64_t>(std::llround(std::sqrt(static_cast<double>(rest))));
        if (b * b != rest) continue;
        for (const int64_t sa : {1, -1})
            for (const int64_t sb : {1, -1}) {
                if ((a == 0 && sa < 0) || (b == 0 && sb < 0)) continue;
                points.push_back({cx + static_cast<double>(sa * a), cy + static_cast<double>(sb * b)});
            }
    }
    return points;
}

}  // namespace

// Ties everywhere (a lattice, points on one circle), points a hair off them, twins a
// micrometre to a millimetre apart, all near 0 and near 1e6, in the order given and shuffled.
TEST(PlainDelaunayTest, EdgeInputsGiveCgalsDelaunayTriangulation) {
    const int32_t cases = testsupport::RandomCaseCount(4);
    for (int32_t k = 0; k < cases; ++k) {
        std::mt19937_64 rng(500 + static_cast<uint64_t>(k));
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (const double offset : {0.0, 1e6}) {
            const std::string at = " at " + std::to_string(offset) + ", seed " + std::to_string(500 + k);
            // A lattice of 0.5 m: every four of a square on one circle.
            std::vector<DelaunayPoint> lattice;
            for (int32_t r = 0; r < 24; ++r)
                for (int32_t c = 0; c < 24; ++c) lattice.push_back({offset + 0.5 * r, offset + 0.5 * c});
            ExpectCgalDelaunay(lattice, {}, false, "lattice" + at);
            ExpectCgalDelaunay(lattice, Shuffled(static_cast<int32_t>(lattice.size()), rng), false,
                               "lattice shuffled" + at);
            // The same with some inner nodes a hair off: still ties among the rest. (A hair off
            // the hull would bend it by less than the far corners can tell.)
            std::vector<DelaunayPoint> haired = lattice;
            for (int32_t r = 1; r < 23; ++r)
                for (int32_t c = 1; c < 23; ++c)
                    if (unit(rng) < 0.2) haired[r * 24 + c].x += testsupport::DrawHairOffset(rng);
            ExpectCgalDelaunay(haired, Shuffled(static_cast<int32_t>(haired.size()), rng), false,
                               "lattice with hairs" + at);
            // Points on one circle, its centre and points a hair inside and outside it.
            std::vector<DelaunayPoint> circle = PointsOnOneCircle(offset, offset);
            circle.push_back({offset, offset});
            for (int32_t i = 0; i < 8; ++i) {
                const double angle = 6.283185307179586 * unit(rng);
                const double r = 5525 + (i % 2 == 0 ? 1 : -1) * testsupport::LogUniformHair(unit(rng));
                circle.push_back({offset + r * std::cos(angle), offset + r * std::sin(angle)});
            }
            ExpectCgalDelaunay(circle, Shuffled(static_cast<int32_t>(circle.size()), rng), false, "one circle" + at);
            // Random points, a tenth with a twin a micrometre to a millimetre away.
            std::vector<DelaunayPoint> twins;
            for (int32_t i = 0; i < 600; ++i) {
                const double x = offset + 300 * unit(rng), y = offset + 300 * unit(rng);
                twins.push_back({x, y});
                if (unit(rng) < 0.1) {
                    const double gap = std::pow(10.0, -6 + 3 * unit(rng)), angle = 6.283185307179586 * unit(rng);
                    twins.push_back({x + gap * std::cos(angle), y + gap * std::sin(angle)});
                }
            }
            ExpectCgalDelaunay(twins, {}, true, "twins" + at);
            ExpectCgalDelaunay(twins, Shuffled(static_cast<int32_t>(twins.size()), rng), true, "twins shuffled" + at);
        }
    }
}

// Twins at one place and coordinates too large for the far corners are refused, not built.
TEST(PlainDelaunayTest, TwinsAtOnePlaceAndHugeCoordinatesAreRefused) {
    const std::vector<DelaunayPoint> twins{{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
    PlainDelaunay dt;
    EXPECT_FALSE(dt.Build(twins.data(), static_cast<int32_t>(twins.size()), nullptr));
    const std::vector<DelaunayPoint> huge{{0, 0}, {1e67, 0}, {0, 1}};
    EXPECT_FALSE(dt.Build(huge.data(), static_cast<int32_t>(huge.size()), nullptr));
}

// The apex right of each side of CGAL's triangles, where one point has hundreds of neighbours
// (a fan to a row of points on a line) and the others a few: read from the longer list or the
// shorter one, as the two ends' degrees fall, near 0 and near 1e6. A pair that is no side has
// none.
TEST(PlainDelaunayTest, ApexRightOfEachSideIsCgalsThirdCorner) {
    for (const double offset : {0.0, 1e6}) {
        SCOPED_TRACE("at " + std::to_string(offset));
        std::mt19937_64 rng(77);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::vector<DelaunayPoint> points;
        for (int32_t i = 0; i < 200; ++i) points.push_back({offset + i, offset});
        points.push_back({offset + 100.25, offset + 5});  // sees the whole row
        for (int32_t i = 0; i < 300; ++i)
            points.push_back({offset + 300 * unit(rng) - 50, offset - 60 - 200 * unit(rng)});
        const int32_t count = static_cast<int32_t>(points.size());
        PlainDelaunay dt;
        ASSERT_TRUE(dt.Build(points.data(), count, nullptr));
        ASSERT_GT(dt.Degree(200), 150);
        const Faces theirs = CgalFaces(points);
        int32_t sides = 0;
        for (const Triangle& t : theirs.small) {
            // Counterclockwise u, v, w: w lies right of v->u.
            for (int32_t i = 0; i < 3; ++i) {
                const int32_t u = t[i], v = t[(i + 1) % 3], w = t[(i + 2) % 3];
                EXPECT_EQ(dt.ApexRightOf(v, u), w) << v << "->" << u;
                ++sides;
            }
        }
        EXPECT_GT(sides, 1000);
        // Two points of the row that are no neighbours, and the ends beyond the points.
        EXPECT_EQ(dt.ApexRightOf(0, 199), -1);
        EXPECT_EQ(dt.ApexRightOf(199, 0), -1);
        EXPECT_EQ(dt.ApexRightOf(-1, 0), -1);
        EXPECT_EQ(dt.ApexRightOf(0, count), -1);
    }
}
