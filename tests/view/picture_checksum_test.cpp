// Whole pictures of the real surveys held by checksums of the back buffer and the depth
// buffer: the drawing may get faster, its pixels may not change. The TINs are made here
// (a lattice over the grid survey, CGAL's Delaunay triangulation of the scatter), so the
// pictures do not move with the TIN builders. A picture that is meant to change gets its
// new sums from the failure message.
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../support/appended_points.h"
#include "../support/hair_offsets.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "../support/survey_data.h"
#include "analysis/two_point_info.h"
#include "dxf/dxf_pick_state.h"
#include "dxf/dxf_picking.h"
#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "model/duplicate_points.h"
#include "model/holes.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tin_edit.h"
#include "png_support.h"
#include "platform/input.h"
#include "pointedit/area_selection.h"
#include "pointedit/point_array.h"
#include "pointedit/point_tools.h"
#include "pointedit/xy_swap.h"
#include "raster_fixture.h"
#include "view/band_texture.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/ground_grid.h"
#include "view/kept_layer.h"
#include "view/point_cells.h"
#include "view/projection.h"
#include "view/stroke_font.h"
#include "view/tile_lattice.h"
#include "view/tin_line_pixels.h"
#include "view/triangle_pass.h"
#include "view/triangle_raster.h"
#include "view/view_navigation.h"
#include "view/view_painter.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {

constexpr int32_t kGridRows = 344;
constexpr int32_t kGridColumns = 403;

uint64_t Fnv1a(uint64_t hash, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
        hash ^= (word >> shift) & 0xFF;
        hash *= 0x100000001B3ull;
    }
    return hash;
}

constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

// One frame painted with the TIN a record shorter, then the record put back: the next frame
// can keep nothing of the earlier ones.
template <typename Paint>
void PaintWithoutTheLastRecord(const Paint& paint) {
    const TinEdge last = g_tinEdges[g_tinEdgeCount];
    --g_tinEdgeCount;
    SetTinEndRecord();
    paint();
    WriteTinEdges()[++g_tinEdgeCount] = last;
    SetTinEndRecord();
}

// Every word of the window's pixels, bottom row first.
uint64_t PictureSum() {
    uint64_t hash = kFnvStart;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) hash = Fnv1a(hash, g_rowTable[r][c]);
    return hash;
}

// The depth words the last bird's-eye or banded frame left; 0 when it had none.
uint64_t DepthSum() {
    const uint32_t* depth = LastFrameDepth();
    if (depth == nullptr) return 0;
    uint64_t hash = kFnvStart;
    const size_t words = static_cast<size_t>(g_rasterWidth) * g_rasterHeight;
    for (size_t i = 0; i < words; ++i) hash = Fnv1a(hash, depth[i]);
    return hash;
}

// Paints a frame three times (the last may be the first's picture kept whole), applies
// the change, paints the next: the second must be the frame that could keep nothing of
// the first, and differ from the first unless the change is nothing.
void ExpectChangeShowsInTheNextFrame(const ViewClient* client, const std::function<void()>& apply,
                                     bool nothing) {
    auto paint = [client] {
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(client), 1);
        return std::pair{PictureSum(), DepthSum()};
    };
    const auto before = paint();
    EXPECT_EQ(paint(), before);
    EXPECT_EQ(paint(), before);
    apply();
    const auto after = paint();
    PaintWithoutTheLastRecord(paint);
    EXPECT_EQ(after, paint());
    if (nothing)
        EXPECT_EQ(after, before);
    else
        EXPECT_NE(after, before);
}

// Values by directed edge in one open-addressed array: the TINs here have up to a million
// edges, and a node per edge cost most of a picture test's time under the sanitizers.
class EdgeTable {
public:
    explicit EdgeTable(size_t count) {
        size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        m_keys.assign(capacity, kEmpty);
        m_values.assign(capacity, 0);
    }
    int32_t& operator[](uint64_t key) {
        const size_t slot = Slot(key);
        m_keys[slot] = key;
        return m_values[slot];
    }
    const int32_t* Find(uint64_t key) const {
        const size_t slot = Slot(key);
        return m_keys[slot] == key ? &m_values[slot] : nullptr;
    }
    int32_t At(uint64_t key) const {
        const int32_t* value = Find(key);
        if (value == nullptr) throw std::out_of_range("no such edge");
        return *value;
    }

private:
    static constexpr uint64_t kEmpty = ~uint64_t{0};
    size_t Slot(uint64_t key) const {
        const size_t mask = m_keys.size() - 1;
        size_t slot = static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
        while (m_keys[slot] != kEmpty && m_keys[slot] != key) slot = (slot + 1) & mask;
        return slot;
    }
    std::vector<uint64_t> m_keys;
    std::vector<int32_t> m_values;
};

// The TIN of the given triangles as the builders leave it: one record per edge; the
// outline's edges face inwards and every other edge faces away from the triangle that made
// it, as an advancing front grows from the outline; the search side of a record A -> B is
// where (B - A) x (C - A) over (north, east) is negative, its ends and apex negative when
// the triangle there is a hole. The records follow from the triangles alone.
void SetTinFromTriangles(std::vector<std::array<int32_t, 3>> triangles,
                         const std::function<bool(const std::array<int32_t, 3>&)>& hole = {}) {
    auto cross = [](int32_t a, int32_t b, int32_t c) {
        const RandomPoint &pa = g_points[a], &pb = g_points[b], &pc = g_points[c];
        return (pb.x - pa.x) * (pc.y - pa.y) - (pb.y - pa.y) * (pc.x - pa.x);
    };
    for (auto& t : triangles) {
        if (cross(t[0], t[1], t[2]) > 0) std::swap(t[1], t[2]);
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
    }
    std::sort(triangles.begin(), triangles.end());

    // The triangle on the search side of each directed edge (A, B, then the apex follows).
    auto key = [](int32_t a, int32_t b) { return uint64_t(uint32_t(a)) << 32 | uint32_t(b); };
    EdgeTable owner(3 * triangles.size());
    for (int32_t i = 0; i < static_cast<int32_t>(triangles.size()); ++i)
        for (int k = 0; k < 3; ++k) owner[key(triangles[i][k], triangles[i][(k + 1) % 3])] = i;

    g_tinEdgeCapacity = static_cast<int32_t>(3 * triangles.size() + 100);
    ASSERT_EQ(GrowTinEdgeBlock(g_tinEdgeCapacity), 0);
    EdgeTable records(3 * triangles.size());  // by directed edge as stored
    int32_t count = 0;
    auto add = [&](int32_t a, int32_t b, int32_t back, int32_t search) {
        WriteTinEdges()[++count] = TinEdge{a, b, back, search, 0};
        records[key(a, b)] = count;
    };
    std::vector<char> reached(triangles.size(), 0);
    std::vector<int32_t> queue;
    for (int32_t i = 0; i < static_cast<int32_t>(triangles.size()); ++i)
        for (int k = 0; k < 3; ++k) {
            const auto& t = triangles[i];
            const int32_t a = t[k], b = t[(k + 1) % 3];
            if (owner.Find(key(b, a))) continue;
            add(a, b, kNoApex, t[(k + 2) % 3]);
            if (!reached[i]) queue.push_back(i);
            reached[i] = 1;
        }
    for (size_t next = 0; next < queue.size(); ++next) {
        const auto& t = triangles[queue[next]];
        for (int k = 0; k < 3; ++k) {
            const int32_t a = t[k], b = t[(k + 1) % 3], apex = t[(k + 2) % 3];
            if (const int32_t* facing = records.Find(key(a, b))) {
                WriteTinEdges()[*facing].apexSearch = apex;
                continue;
            }
            if (records.Find(key(b, a))) continue;
            add(b, a, apex, 0);  // open towards the neighbour, which comes later
            const int32_t neighbour = owner.At(key(b, a));
            if (!reached[neighbour]) queue.push_back(neighbour);
            reached[neighbour] = 1;
        }
    }
    ASSERT_EQ(queue.size(), triangles.size());
    for (int32_t i = 1; i <= count; ++i) {
        TinEdge& e = WriteTinEdges()[i];
        ASSERT_NE(e.apexSearch, 0);
        const std::array<int32_t, 3>& t = triangles[owner.At(key(e.a, e.b))];
        if (hole && hole(t)) {
            e.a = -e.a;
            e.b = -e.b;
            e.apexSearch = -e.apexSearch;
        }
    }
    g_tinEdgeCount = count;
    SetTinEndRecord();
    g_tinPresent = -1;
}

bool ReadSurvey(const char* name, int32_t capacity) {
    std::FILE* file = std::fopen(SurveyFile(name).c_str(), "rb");
    if (file == nullptr) return false;
    g_pointCapacity = capacity;
    GrowPointBlock(g_pointCapacity);
    const bool read = ReadRndText(file) == 0;
    g_pointsPresent = -1;
    return read;
}

struct Sums {
    uint64_t picture;
    uint64_t depth;
};

struct PictureCase {
    const char* name;
    std::function<void()> set;  // the view state over the test's start state
    Sums want;
};

class PictureChecksumTest : public RasterTest {
protected:
    // What every picture starts from: the plan, nothing but the data's own layers.
    static void StartState() {
        g_birdsEyeOn = 0;
        g_birdsEyeAzimuth = 0;
        g_birdsEyeTilt = -0.2;
        g_birdsEyeRoll = 0;
        g_heightScale = 1;
        g_colorBandOn = 0;
        g_showTin = 0;
        g_showPoints = 0;
        g_showPointNames = 0;
        g_showPointElevations = 0;
    }

    void SetUp() override {
        InitDataModel();
        InstallTrianglePass();
        LoadStrokeFont();
    }
    void TearDown() override {
        FreeBandTexture();
        FreeTriangleRasterBlocks();
        ReleaseDataModel();
        RasterTest::TearDown();
    }

    // The jacksboro grid, its boundary ring as the outline (vertices flagged, as the plan
    // benchmark has it) and the lattice TIN of the grid cells, each cut along the same
    // diagonal.
    static void LoadGrid() {
        ASSERT_TRUE(ReadSurvey("jacksboro_grid.RND", kGridRows * kGridColumns + 100));
        ASSERT_EQ(g_pointCount, kGridRows * kGridColumns);
        auto node = [](int32_t r, int32_t c) { return r * kGridColumns + c + 1; };
        g_outline.Reset();
        for (int32_t c = 0; c < kGridColumns; ++c) g_outline.Append(node(0, c));
        for (int32_t r = 1; r < kGridRows; ++r) g_outline.Append(node(r, kGridColumns - 1));
        for (int32_t c = kGridColumns - 2; c >= 0; --c) g_outline.Append(node(kGridRows - 1, c));
        for (int32_t r = kGridRows - 2; r >= 1; --r) g_outline.Append(node(r, 0));
        g_outline.Close();
        for (int32_t k = 1; k <= g_outline.Count(); ++k)
            WritePoints()[g_outline[k]].flags = kPointFlagOutline;
        std::vector<std::array<int32_t, 3>> triangles;
        for (int32_t r = 0; r + 1 < kGridRows; ++r)
            for (int32_t c = 0; c + 1 < kGridColumns; ++c) {
                triangles.push_back({node(r, c), node(r, c + 1), node(r + 1, c + 1)});
                triangles.push_back({node(r, c), node(r + 1, c + 1), node(r + 1, c)});
            }
        SetTinFromTriangles(std::move(triangles));
    }

    // The 20,000 scattered points and CGAL's Delaunay triangulation of them; a triangle is
    // a hole when `hole` says so of its centre, given as fractions (north, east) of the
    // survey's box.
    static void LoadScatter(const std::function<bool(double, double)>& hole = {}) {
        ASSERT_TRUE(ReadSurvey("jacksboro_scatter20k.RND", 20100));
        ASSERT_EQ(g_pointCount, 20000);
        using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
        using Vb = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
        using Tds = CGAL::Triangulation_data_structure_2<Vb>;
        using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
        std::vector<std::pair<Kernel::Point_2, int32_t>> sites;
        double lowX = g_points[1].x, highX = lowX, lowY = g_points[1].y, highY = lowY;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& p = g_points[i];
            sites.push_back({Kernel::Point_2(p.y, p.x), i});
            lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
            lowY = std::min(lowY, p.y), highY = std::max(highY, p.y);
        }
        Delaunay delaunay(sites.begin(), sites.end());
        std::vector<std::array<int32_t, 3>> triangles;
        for (auto f = delaunay.finite_faces_begin(); f != delaunay.finite_faces_end(); ++f)
            triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
        std::function<bool(const std::array<int32_t, 3>&)> holeTriangle;
        if (hole)
            holeTriangle = [&](const std::array<int32_t, 3>& t) {
                double x = 0, y = 0;
                for (int32_t i : t) {
                    x += g_points[i].x / 3;
                    y += g_points[i].y / 3;
                }
                return hole((x - lowX) / (highX - lowX), (y - lowY) / (highY - lowY));
            };
        SetTinFromTriangles(std::move(triangles), holeTriangle);
    }

    // `count` points of a rolling terrain strewn at random over a square of 600 m whose
    // corner lies near (1e6, 1e6) (as large surveys' coordinates do), and CGAL's Delaunay
    // triangulation of them. The generator's words are turned into places here, so the
    // points are the same with every standard library.
    static void LoadRandomTin(int32_t count) {
        LoadTinOfRandomPoints(count, 71, [](double u, double v, RandomPoint& p) {
            p.x = 1e6 + 600 * u;
            p.y = 1e6 + 600 * v;
            p.z = 40 + 9 * std::sin(9 * u) * std::cos(7 * v) + 2 * std::sin(41 * u + 3 * v);
        });
    }

    // Points after the TIN's up to `count`, none of them the TIN's: each a twin of a point
    // before it, one a hair beside it, or anywhere in the TIN's square; `finish` gives each
    // its last touch.
    static void AddPointsBeyondTheTin(int32_t count, std::mt19937_64& words,
                                      const std::function<void(RandomPoint&)>& finish) {
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
        const int32_t tinPoints = g_pointCount;
        g_pointCapacity = count + 100;
        GrowPointBlock(g_pointCapacity);
        for (int32_t i = tinPoints + 1; i <= count; ++i) {
            RandomPoint& p = WritePoints()[i];
            p = RandomPoint{};
            const int32_t kind = below(8);
            const RandomPoint& twin = g_points[1 + below(static_cast<uint64_t>(i - 1))];
            p.x = kind < 2 ? twin.x + (kind == 1 ? 1e-9 : 0) : 1e6 + 600 * unit();
            p.y = kind < 2 ? twin.y - (kind == 1 ? 1e-6 : 0) : 1e6 + 600 * unit();
            p.z = 40;
            finish(p);
        }
        g_pointCount = count;
        SetPointEndMarker();
    }

    // As above, a third of them named with a colour of their own.
    static void AddNamedPointsBeyondTheTin(int32_t count, std::mt19937_64& words) {
        AddPointsBeyondTheTin(count, words, [&words](RandomPoint& p) {
            if (words() % 3 == 0) std::snprintf(p.name, sizeof p.name, "#%06X", static_cast<int32_t>(words() % 0x1000000));
        });
    }

    // `count` points, each placed by `place` from two numbers drawn in [0, 1) by a
    // generator seeded `seed`, and CGAL's Delaunay triangulation of them.
    static void LoadTinOfRandomPoints(
        int32_t count, uint64_t seed,
        const std::function<void(double, double, RandomPoint&)>& place) {
        g_pointCapacity = count + 100;
        GrowPointBlock(g_pointCapacity);
        std::mt19937_64 words(seed);
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        for (int32_t i = 1; i <= count; ++i) {
            RandomPoint& p = WritePoints()[i];
            p = RandomPoint{};
            const double u = unit(), v = unit();
            place(u, v, p);
        }
        g_pointCount = count;
        SetPointEndMarker();
        g_pointsPresent = -1;
        using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
        using Vb = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
        using Tds = CGAL::Triangulation_data_structure_2<Vb>;
        using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
        std::vector<std::pair<Kernel::Point_2, int32_t>> sites;
        for (int32_t i = 1; i <= count; ++i)
            sites.push_back({Kernel::Point_2(g_points[i].y, g_points[i].x), i});
        Delaunay delaunay(sites.begin(), sites.end());
        std::vector<std::array<int32_t, 3>> triangles;
        for (auto f = delaunay.finite_faces_begin(); f != delaunay.finite_faces_end(); ++f)
            triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
        SetTinFromTriangles(std::move(triangles));
    }

    // `count` points over a square of `side` metres whose corner lies at (1e6, 1e6), at the
    // height `z` gives at their fractions (north, east) of the square, their TIN and the
    // data's extents.
    static void LoadSquareNear1e6(int32_t count, uint64_t seed, double side,
                                  const std::function<double(double, double)>& z) {
        LoadTinOfRandomPoints(count, seed, [&](double u, double v, RandomPoint& p) {
            p.x = 1e6 + side * u;
            p.y = 1e6 + side * v;
            p.z = z(u, v);
        });
        ComputeDataExtents(0);
    }

    // 300 to 3,300 points over a square of 10 m to 1 km (its side into `side`) near
    // (1e6, 1e6), rolling by 1 % to 100 % of the side, drawn from `words`; the count.
    static int32_t LoadRollingSquareNear1e6(std::mt19937_64& words, double& side) {
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        const int32_t count = 300 + static_cast<int32_t>(3000 * unit());
        side = 10 * std::pow(10.0, 2 * unit());
        const double relief = side * std::pow(10.0, 2 * unit() - 2);
        LoadSquareNear1e6(count, words(), side, [&](double u, double v) {
            return 1000 + relief * std::sin(5 * u) * std::cos(4 * v);
        });
        return count;
    }

    // A buffer of the bird's-eye benchmark (width x height, the paint sized by the buffer).
    void OpenBirdsEye(int32_t width, int32_t height) {
        Open(width, height);
        g_overviewExtent = 0;
        ComputeDataExtents(0);
    }

    // Paints each picture from the same start state and compares its sums.
    void Check(const std::vector<PictureCase>& pictures, const ViewClient* client) {
        const ColorBandParams bands = g_colorBandParams;
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        for (const PictureCase& picture : pictures) {
            g_colorBandParams = bands;
            g_viewCenterX = centerX;
            g_viewCenterY = centerY;
            g_viewScale = scale;
            StartState();
            picture.set();
            // The depth sum is of this frame's depth buffer only.
            FreeTriangleRasterBlocks();
            BuildElevationPalette();
            g_redrawMask = -1;
            g_rasterStatus = 0;
            ASSERT_EQ(PaintView(client), 1) << picture.name;
            EXPECT_EQ(g_rasterStatus, 0) << picture.name;
            const Sums got{PictureSum(), DepthSum()};
            if (const char* folder = std::getenv("NOSTREL_SCREENS")) {
                std::string file = std::string("checksum ") + picture.name + ".png";
                std::replace_if(
                    file.begin(), file.end(), [](char c) { return c == ' ' || c == ','; }, '_');
                WritePng(std::filesystem::path(folder) / file,
                         WindowRgb(g_bufferMaxX + 1, g_bufferMaxY + 1), g_bufferMaxX + 1,
                         g_bufferMaxY + 1);
            }
            EXPECT_TRUE(got.picture == picture.want.picture && got.depth == picture.want.depth)
                << picture.name << ": {0x" << std::hex << got.picture << "ull, 0x" << got.depth
                << "ull}";
        }
    }
};

// The camera of the bird's-eye benchmark: shaded bands, no TIN lines, no points.
void BenchmarkCamera() {
    g_birdsEyeOn = 1;
    g_birdsEyeAzimuth = 0.5;
    g_birdsEyeTilt = -0.45;
    g_heightScale = 3;
    g_viewScale *= 1.7;
    g_colorBandParams.shading = 1;
    g_colorBandOn = -1;
}

TEST_F(PictureChecksumTest, BirdsEyePicturesOfTheGridKeepTheirPixels) {
    LoadGrid();
    OpenBirdsEye(1920, 1080);
    const std::vector<PictureCase> pictures = {
        {"shaded bands", [] { BenchmarkCamera(); }, {0x864c01e1ba5943bbull, 0xe33318d61ebc0d8bull}},
        {"shaded bands, TIN lines and points",
         [] {
             BenchmarkCamera();
             g_showTin = -1;
             g_showPoints = -1;
         },
         {0x93d33b70bc0353bull, 0x92237149ddfeec24ull}},
        {"bands without shading, points with names and elevations",
         [] {
             BenchmarkCamera();
             g_colorBandParams.shading = 0;
             g_showPoints = -1;
             g_showPointNames = -1;
             g_showPointElevations = -1;
             g_viewScale *= 6;
         },
         {0x1fe4e46e1099759aull, 0x902f6d92e1ed0b56ull}},
        {"level, low and close: triangles across the eye's plane and every border",
         [] {
             BenchmarkCamera();
             g_birdsEyeTilt = 0;
             g_birdsEyeAzimuth = -2.3;
             g_birdsEyeRoll = 0.2;
             g_heightScale = 20;
             g_viewScale *= 6;
         },
         {0x497b347b25415cf3ull, 0x38ac575a2ff866d3ull}},
        {"gradient bands, TIN lines",
         [] {
             BenchmarkCamera();
             g_colorBandParams.mode = 1;
             g_showTin = -1;
         },
         {0x24b814245b3335d7ull, 0x92b9d3d7c259ca75ull}},
        {"slope bands",
         [] {
             BenchmarkCamera();
             g_colorBandParams.mode = 3;
         },
         {0xefeb32193e8551deull, 0xe33318d61ebc0d8bull}},
        {"bird's-eye colouring, turned and rolled",
         [] {
             BenchmarkCamera();
             g_colorBandParams.mode = 2;
             g_birdsEyeAzimuth = 2.9;
             g_birdsEyeRoll = -0.3;
         },
         {0x3905a76e3ead92ebull, 0x1821a01192d2203ull}},
        // Most of the survey beyond the window's sides, behind the eye or both.
        {"zoomed in four times off the centre",
         [] {
             BenchmarkCamera();
             g_viewScale *= 4;
             g_viewCenterX += 0.21 * g_extentSize;
             g_viewCenterY -= 0.17 * g_extentSize;
         },
         {0x817666a1d98189cull, 0x5b864cceabb8c0bdull}},
        {"level and low inside the survey, looking across it",
         [] {
             BenchmarkCamera();
             g_birdsEyeTilt = 0;
             g_birdsEyeAzimuth = 1.1;
             g_heightScale = 1;
             g_viewScale *= 12;
             g_viewCenterY += 0.11 * g_extentSize;
         },
         {0xfb5bf87714b6ccecull, 0xf259f3cf6587df6eull}},
    };
    Check(pictures, nullptr);
}

TEST_F(PictureChecksumTest, PlanPicturesOfTheGridWithEveryLabelKeepTheirPixels) {
    LoadGrid();
    // As the plan benchmark: a 1920 x 1080 client in a buffer one larger.
    Open(1921, 1081);
    const ViewClient client{1920, 1080};
    SetViewport(0, 0, client.width, client.height - 1);
    StartState();
    ShowAllKeepSettings();
    auto points = [] {
        g_showTin = -1;
        g_showPoints = -1;
    };
    auto labels = [&] {
        points();
        g_showPointNames = -1;
        g_showPointElevations = -1;
    };
    const std::vector<PictureCase> pictures = {
        {"overall view, TIN and points", points, {0xf0410d8a6e4c2b5dull, 0x0ull}},
        {"overall view, names and elevations", labels, {0xe8809c722c028d0full, 0x0ull}},
        {"zoomed in four times",
         [&] {
             labels();
             g_viewScale *= 4;
         },
         {0xf181a6c1ea4e8294ull, 0x0ull}},
        {"zoomed in off the centre, labels across the borders",
         [&] {
             labels();
             g_viewScale *= 14;
             g_viewCenterX += 37.3;
             g_viewCenterY -= 121.9;
         },
         {0x4a7d11a362a73924ull, 0x0ull}},
        {"elevations in band colours over shaded bands",
         [&] {
             labels();
             g_viewScale *= 9;
             g_colorBandOn = -1;
             g_colorBandParams.shading = 1;
             g_colorBandParams.textColourChange = 1;
             g_showPointNames = 0;
         },
         {0x8cea1db290b03987ull, 0xc14b389d66de2905ull}},
        {"shaded bands zoomed in four times off the centre",
         [&] {
             g_viewScale *= 4;
             g_viewCenterX -= 0.23 * g_extentSize;
             g_viewCenterY += 0.19 * g_extentSize;
             g_colorBandOn = -1;
             g_colorBandParams.shading = 1;
         },
         {0x20c4d24d49649b3cull, 0x3a5b80d63bbfc4f5ull}},
    };
    Check(pictures, &client);
}

TEST_F(PictureChecksumTest, TheStartUpPictureOfTheScatterKeepsItsPixels) {
    LoadScatter();
    OpenBirdsEye(1024, 768);
    auto startUp = [] {
        g_birdsEyeOn = 1;
        g_colorBandOn = -1;
        g_colorBandParams.mode = 0;
        g_colorBandParams.shading = 1;
    };
    const std::vector<PictureCase> pictures = {
        {"start-up picture", startUp, {0x4f842e4f5277dd62ull, 0x67b826c704dc408cull}},
        {"start-up picture with the TIN and points",
         [&] {
             startUp();
             g_showTin = -1;
             g_showPoints = -1;
         },
         {0x36d98fe3e7a9b3d1ull, 0x779ba6ec59c8acc8ull}},
        {"start-up picture zoomed in four times off the centre, with the TIN and points",
         [&] {
             startUp();
             g_showTin = -1;
             g_showPoints = -1;
             g_viewScale *= 4;
             g_viewCenterX += 0.18 * g_extentSize;
             g_viewCenterY += 0.22 * g_extentSize;
         },
         {0x9db2eba7feae3452ull, 0x46dbf899c9861335ull}},
    };
    Check(pictures, nullptr);
}

// Shaded elevation bands, and those in the bird's-eye view turned and tilted.
void Bands() {
    g_colorBandOn = -1;
    g_colorBandParams.mode = 0;
    g_colorBandParams.shading = 1;
}

void BirdsEyeBands() {
    Bands();
    g_birdsEyeOn = 1;
    g_birdsEyeAzimuth = 0.5;
    g_birdsEyeTilt = -0.45;
    g_heightScale = 3;
    g_viewScale *= 1.7;
}

// Far more triangles than pixels, as a survey of millions of points shows in a window:
// most triangles smaller than a pixel, many pixels shared among several. Whole, zoomed in
// and turned, in the plan and the bird's-eye view.
TEST_F(PictureChecksumTest, ARandomTinDenserThanThePixelsKeepsItsPixels) {
    LoadRandomTin(60000);
    OpenBirdsEye(320, 240);
    auto bands = Bands;
    auto birdsEye = BirdsEyeBands;
    auto zoom = [] {
        g_viewScale *= 4;
        g_viewCenterX += 0.13 * g_extentSize;
        g_viewCenterY -= 0.08 * g_extentSize;
    };
    const std::vector<PictureCase> pictures = {
        {"plan, shaded bands", bands, {0xd5492af989d6d562ull, 0xd6eee26b0ca56b4bull}},
        {"plan, shaded bands zoomed in four times",
         [&] {
             bands();
             zoom();
         },
         {0xc0d4156ab2c33afeull, 0xe5331bb8b7f81f42ull}},
        {"plan, slope bands with the TIN and points",
         [&] {
             bands();
             g_colorBandParams.mode = 3;
             g_showTin = -1;
             g_showPoints = -1;
         },
         {0xa03a4d464e9490d7ull, 0xd6eee26b0ca56b4bull}},
        {"bird's-eye, shaded bands", birdsEye, {0x253252abac8cc706ull, 0xce7bd94b866c66a3ull}},
        {"bird's-eye, shaded bands zoomed in four times",
         [&] {
             birdsEye();
             zoom();
         },
         {0xc95562697849023full, 0x91f0123598e5ee36ull}},
        {"bird's-eye turned and rolled, gradient bands with the TIN",
         [&] {
             birdsEye();
             g_colorBandParams.mode = 1;
             g_birdsEyeAzimuth = 2.6;
             g_birdsEyeRoll = 0.25;
             g_showTin = -1;
         },
         {0x553a9b9b351f6844ull, 0xe85375eead4155e4ull}},
        {"bird's-eye level and low inside the survey",
         [&] {
             birdsEye();
             g_birdsEyeTilt = 0;
             g_birdsEyeAzimuth = -1.2;
             g_heightScale = 1;
             g_viewScale *= 10;
         },
         {0xc13ce08a2083a4aeull, 0x9e8d5b3be649e41aull}},
    };
    Check(pictures, nullptr);
}

// Holes with water over them, and points named by colour.
TEST_F(PictureChecksumTest, WaterInHolesAndVertexColoursOfTheScatterKeepTheirPixels) {
    // A disc and a band across the survey as holes.
    LoadScatter([](double u, double v) {
        const double du = u - 0.35, dv = v - 0.6;
        return du * du + dv * dv < 0.12 * 0.12 || std::abs(u - 0.7 - 0.3 * (v - 0.5)) < 0.02;
    });
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const uint32_t colour = static_cast<uint32_t>(i) * 2654435761u >> 8;
        std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "#%06X", colour & 0xFFFFFF);
    }
    OpenBirdsEye(1024, 768);
    auto birdsEye = [] {
        g_birdsEyeOn = 1;
        g_birdsEyeAzimuth = 0.8;
        g_birdsEyeTilt = -0.5;
        g_heightScale = 4;
        g_colorBandOn = -1;
        g_colorBandParams.mode = 0;
        g_colorBandParams.shading = 1;
        g_colorBandParams.waterShown = -1;
        g_colorBandParams.waterColour = 0x3060C0;
    };
    const std::vector<PictureCase> pictures = {
        {"opaque water in the holes, TIN lines",
         [&] {
             birdsEye();
             g_showTin = -1;
         },
         {0xfb78b3e15388ca11ull, 0x169bcc3e7df0b209ull}},
        {"transparent water over hidden hole triangles",
         [&] {
             birdsEye();
             g_colorBandParams.waterTransparent = 1;
             g_colorBandParams.holesHidden = 1;
         },
         {0xf6ac5fc4e5062e60ull, 0xa52d8689c100f9a8ull}},
        {"vertex colours, shaded",
         [&] {
             birdsEye();
             g_colorBandParams.mode = 2;
             g_colorBandParams.useVertexColours = 1;
         },
         {0xf0beb8ba4243a615ull, 0x68bf081e3dc965bfull}},
        {"vertex colours in the plan, water ordered by depth",
         [&] {
             birdsEye();
             g_birdsEyeOn = 0;
             g_viewScale *= 2;
             g_colorBandParams.mode = 2;
             g_colorBandParams.useVertexColours = 1;
             g_colorBandParams.waterTransparent = 1;
         },
         {0x554d4b60de202124ull, 0x3a203547da3f85e2ull}},
    };
    Check(pictures, nullptr);
}

// Every point's number, the `first` nearest the view's centre first, nearest first.
std::vector<int32_t> NearestToViewCentre(int32_t first) {
    std::vector<int32_t> near(static_cast<size_t>(g_pointCount));
    for (int32_t i = 0; i < g_pointCount; ++i) near[i] = i + 1;
    auto distance = [](int32_t k) {
        return std::hypot(g_points[k].x - g_viewCenterX, g_points[k].y - g_viewCenterY);
    };
    std::partial_sort(near.begin(), near.begin() + first, near.end(),
                      [&](int32_t a, int32_t b) { return distance(a) < distance(b); });
    return near;
}

// Work that depends on the terrain alone may be kept from one frame to the next; an edit
// between two frames must show in the second as it shows in a frame after the TIN was
// changed and changed back (when nothing of the first frame can be kept).
TEST_F(PictureChecksumTest, AnEditBetweenTwoFramesShowsInTheSecond) {
    LoadScatter();
    OpenBirdsEye(640, 480);
    // Points near the view centre, the nearest first (the camera looks at its height, so
    // the edits leave it alone).
    const std::vector<int32_t> near = NearestToViewCentre(10);
    auto paint = [] {
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(nullptr), 1);
        return PictureSum();
    };
    struct Edit {
        const char* name;
        int32_t mode;
        std::function<void()> apply;
    };
    const Edit edits[] = {
        {"a point raised", 0, [&] { WritePoints()[near[2]].z += 40; }},
        {"a point moved", 3, [&] { WritePoints()[near[1]].y += 60; }},
        {"the light turned", 0, [] { g_colorBandParams.lightAzimuth += 40; }},
        {"the steepest slope changed", 3, [] { g_colorBandParams.maxSlope *= 0.5; }},
        {"a triangle cut out", 0,
         [&] {
             for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                 if (std::abs(g_tinEdges[i].a) == near[3] || std::abs(g_tinEdges[i].b) == near[3])
                     WriteTinEdges()[i].apexSearch = WriteTinEdges()[i].apexBack = kNoApex;
         }},
        // The hole marks are found anew for each frame; hidden hole triangles leave the
        // pass's triangles.
        {"a hole registered", 0,
         [&] {
             g_colorBandParams.holesHidden = 1;
             for (int32_t k = 4; k < 10; ++k) WritePoints()[near[k]].flags |= 0x10;
             EXPECT_GT(SetHoleSignOfMarkedEdges(0), 0);
             for (int32_t k = 4; k < 10; ++k) WritePoints()[near[k]].flags &= ~0x10;
         }},
    };
    const double scale = g_viewScale;
    for (const Edit& edit : edits) {
        g_birdsEyeOn = 1;
        g_birdsEyeTilt = -1.0;
        g_birdsEyeAzimuth = 0.3;
        g_heightScale = 3;
        g_viewScale = 10 * scale;
        g_colorBandOn = -1;
        g_colorBandParams.mode = edit.mode;
        g_colorBandParams.shading = 1;
        g_colorBandParams.maxSlope = 40;
        BuildElevationPalette();
        const uint64_t before = paint();
        edit.apply();
        const uint64_t after = paint();
        PaintWithoutTheLastRecord(paint);
        const uint64_t anew = paint();
        EXPECT_NE(after, before) << edit.name;
        EXPECT_EQ(after, anew) << edit.name;
    }
}

// The plan's TIN lines may read their ends as the last frame laid them out: a record
// given other ends between two frames shows its new line in the second, as in a frame
// after the lines were laid out anew.
TEST_F(PictureChecksumTest, ATinLineGivenOtherEndsShowsInTheNextPlanFrame) {
    LoadScatter();
    OpenBirdsEye(640, 480);
    g_birdsEyeOn = 0;
    g_showTin = -1;
    g_viewScale *= 3;
    auto paint = [] {
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(nullptr), 1);
        return PictureSum();
    };
    const uint64_t before = paint();
    // A line from a point near the view's centre to a far one, and a line taken out.
    int32_t nearest = 1, farthest = 1;
    auto distance = [](int32_t k) {
        return std::hypot(g_points[k].x - g_viewCenterX, g_points[k].y - g_viewCenterY);
    };
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        if (distance(i) < distance(nearest)) nearest = i;
        if (distance(i) > distance(farthest)) farthest = i;
    }
    int32_t moved = 0;
    for (int32_t i = 1; i <= g_tinEdgeCount && moved == 0; ++i)
        if (std::abs(g_tinEdges[i].a) == nearest) moved = i;
    ASSERT_NE(moved, 0);
    WriteTinEdges()[moved].b = farthest;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
        if (i != moved && std::abs(g_tinEdges[i].b) == nearest) {
            WriteTinEdges()[i].a = g_pointCount + 5;  // no point
            break;
        }
    const uint64_t after = paint();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, paint());
}

// The plan view four times zoomed in: the survey's farthest corner, beyond the window,
// moved into its middle shows in the next frame.
TEST_F(PictureChecksumTest, AFarCornerMovedIntoThePlanViewShowsInTheNextFrame) {
    LoadScatter();
    OpenBirdsEye(640, 480);
    g_birdsEyeOn = 0;
    g_viewScale *= 4;
    g_colorBandOn = -1;
    g_colorBandParams.mode = 0;
    g_colorBandParams.shading = 1;
    BuildElevationPalette();
    auto paint = [] {
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(nullptr), 1);
        return PictureSum();
    };
    const uint64_t before = paint();
    int32_t far = 1;
    auto distance = [](int32_t k) {
        return std::hypot(g_points[k].x - g_viewCenterX, g_points[k].y - g_viewCenterY);
    };
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (distance(i) > distance(far)) far = i;
    // The whole survey moved so that its farthest corner comes to the window's middle.
    const double dx = g_viewCenterX - g_points[far].x, dy = g_viewCenterY - g_points[far].y;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        WritePoints()[i].x += dx;
        WritePoints()[i].y += dy;
    }
    const uint64_t after = paint();
    PaintWithoutTheLastRecord(paint);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, paint());
}

// The camera points of a frame are kept for the next while the view, the window and the
// corners stay: each change between two frames, however small, shows in the second as in a
// frame that could keep nothing; a frame of the same view is the frame before. In the
// window's frames (the triangles in view, tiles from the lattice) and the view image's
// (every triangle), in the bird's-eye view and the plan with water shown.
TEST_F(PictureChecksumTest, AViewChangedBetweenTwoFramesShowsInTheSecond) {
    LoadRandomTin(16000);
    OpenBirdsEye(200, 150);
    ViewClient window{g_bufferMaxX, g_bufferMaxY};
    // A point near the view's centre, not the nearest (whose height the camera looks at).
    const std::vector<int32_t> near = NearestToViewCentre(3);
    const int32_t raised = near[2];
    struct Change {
        const char* name;
        bool birdsEye;
        bool windowOnly;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", true, false, [] {}},
        {"nothing in the plan", false, false, [] {}},
        {"turned", true, false, [] { g_birdsEyeAzimuth += 0.01; }},
        {"rolled", true, true, [] { g_birdsEyeRoll += 0.01; }},
        {"exaggerated", true, true, [] { g_heightScale *= 1.05; }},
        {"zoomed in", true, true, [] { g_viewScale *= 1.02; }},
        {"moved a hair north", true, false, [] { g_viewCenterX += 1e-3; }},
        {"the window narrowed", true, true, [&window] { window.width -= 7; }},
        {"a point raised", true, true, [raised] { WritePoints()[raised].z += 5; }},
        {"to the plan", true, true, [] { g_birdsEyeOn = 0; }},
        {"to the bird's-eye view", false, true, [] { g_birdsEyeOn = 1; }},
        {"the plan moved a hair east", false, false, [] { g_viewCenterY += 1e-3; }},
        {"the plan's water raised", false, true, [] { g_colorBandParams.waterLevel += 0.5; }},
        {"the plan's water hidden", false, true, [] { g_colorBandParams.waterShown = 0; }},
    };
    const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
    const ColorBandParams start = g_colorBandParams;
    const double z = g_points[raised].z;
    for (const ViewClient* client :
         {static_cast<const ViewClient*>(&window), static_cast<const ViewClient*>(nullptr)}) {
        for (const Change& change : changes) {
            // Under the sanitizers the window's frames alone (the view image's cost more).
            if (!client && (change.windowOnly || testsupport::UnderSanitizers())) continue;
            SCOPED_TRACE(std::string(change.name) + (client ? ", window" : ", view image"));
            window = ViewClient{g_bufferMaxX, g_bufferMaxY};
            g_viewCenterX = centerX;
            g_viewCenterY = centerY;
            g_viewScale = scale;
            g_colorBandParams = start;
            WritePoints()[raised].z = z;
            StartState();
            BirdsEyeBands();
            g_birdsEyeOn = change.birdsEye ? 1 : 0;
            g_colorBandParams.waterShown = 1;
            g_colorBandParams.waterLevel = 41;
            BuildElevationPalette();
            ExpectChangeShowsInTheNextFrame(client, change.apply,
                                            std::string(change.name).rfind("nothing", 0) == 0);
        }
    }
    WritePoints()[raised].z = z;
}

// A frame reads the model without writing it: the holes it marks and the work words it
// clears are no change, so that the next frame can keep what the change count vouches for.
TEST_F(PictureChecksumTest, AFrameLeavesTheModelsChangeCountStanding) {
    LoadScatter([](double u, double v) { return std::hypot(u - 0.4, v - 0.55) < 0.15; });
    OpenBirdsEye(160, 120);
    const ViewClient window{g_bufferMaxX, g_bufferMaxY};
    for (const bool birdsEye : {false, true}) {
        SCOPED_TRACE(birdsEye ? "bird's-eye" : "plan");
        StartState();
        if (birdsEye)
            BirdsEyeBands();
        else
            Bands();
        BuildElevationPalette();
        auto paint = [&window] {
            g_redrawMask = -1;
            g_rasterStatus = 0;
            EXPECT_EQ(PaintView(&window), 1);
        };
        paint();
        const uint64_t count = ModelChangeCount(), records = TinRecordsChangeCount();
        paint();
        EXPECT_EQ(ModelChangeCount(), count);
        EXPECT_EQ(TinRecordsChangeCount(), records);
        // A point written between frames is a change, but not of the records; a record
        // written, or the records' block taken to be written, is one of both.
        WritePoints()[1].z += 0;
        EXPECT_NE(ModelChangeCount(), count);
        EXPECT_EQ(TinRecordsChangeCount(), records);
        const uint64_t afterPoint = ModelChangeCount();
        WriteTinEdges()[1].state = 0;
        EXPECT_NE(ModelChangeCount(), afterPoint);
        EXPECT_NE(TinRecordsChangeCount(), records);
        const uint64_t afterRecord = TinRecordsChangeCount();
        TinEdgeBlockToWrite();
        EXPECT_NE(TinRecordsChangeCount(), afterRecord);
    }
}

// The lattice cells and the bands of rows of a window's frame are kept for the next frame
// of the same view: a change of what the cells take besides the camera (the bands, the
// light, the colouring) shows in the second frame as in one that could keep nothing.
TEST_F(PictureChecksumTest, ABandOrLightChangedBetweenTwoFramesShowsInTheLatticeCells) {
    LoadRandomTin(40000);
    OpenBirdsEye(240, 180);
    const ViewClient window{g_bufferMaxX, g_bufferMaxY};
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"the bands' centre raised", [] { g_colorBandParams.centre += 2; }},
        {"the reference plane inclined", [] {
             g_colorBandParams.refInclined = 1, g_colorBandParams.refInclination = 3;
         }},
        {"the light turned", [] { g_colorBandParams.lightAzimuth += 40; }},
        {"the light lowered", [] { g_colorBandParams.lightElevation -= 20; }},
        {"to slope bands", [] { g_colorBandParams.mode = 3; }},
        {"the shading off", [] { g_colorBandParams.shading = 0; }},
    };
    const ColorBandParams start = g_colorBandParams;
    const double scale = g_viewScale;
    for (size_t k = 0; k < std::size(changes); ++k) {
        const Change& change = changes[k];
        // Under the sanitizers every other change (the bands, the light, the colouring).
        if (testsupport::UnderSanitizers() && k % 2 == 1) continue;
        SCOPED_TRACE(change.name);
        g_colorBandParams = start;
        g_viewScale = scale;
        StartState();
        BirdsEyeBands();
        BuildElevationPalette();
        ExpectChangeShowsInTheNextFrame(&window, change.apply, std::string(change.name) == "nothing");
    }
}

// A window's frames, where tiles of triangles below half a pixel come from the lattice and
// tiles beyond the view are left out, drawn in bands of rows on several threads: lattice
// cells and exact triangles side by side, every band's share in the pass's order.
TEST_F(PictureChecksumTest, WindowFramesOfARandomTinWithLatticeTilesKeepTheirPixels) {
    LoadRandomTin(40000);
    OpenBirdsEye(240, 180);
    const ViewClient client{g_bufferMaxX, g_bufferMaxY};
    auto out = [] { g_viewScale *= 0.4; };
    auto zoom = [] {
        g_viewScale *= 4;
        g_viewCenterX += 0.13 * g_extentSize;
        g_viewCenterY -= 0.08 * g_extentSize;
    };
    const std::vector<PictureCase> pictures = {
        {"plan zoomed out, shaded bands",
         [&] { Bands(), out(); },
         {0xa3a11b6b4e063f63ull, 0x1fd1c79dca3dc635ull}},
        {"plan zoomed out, slope bands without shading",
         [&] { Bands(), out(), g_colorBandParams.mode = 3, g_colorBandParams.shading = 0; },
         {0x4761e4be145aa813ull, 0x1fd1c79dca3dc635ull}},
        {"plan zoomed out, half the survey beyond the window",
         [&] {
             Bands(), out();
             g_viewCenterX += 0.3 * g_extentSize;
             g_viewCenterY += 0.1 * g_extentSize;
         },
         {0x6c6c06313833813full, 0xa7ac8b8fa39c7c05ull}},
        {"bird's-eye, shaded bands", BirdsEyeBands, {0xc5083b7f02ee6f6ull, 0xc97c296c3b856a3cull}},
        {"bird's-eye zoomed in four times off the centre, gradient bands",
         [&] { BirdsEyeBands(), zoom(), g_colorBandParams.mode = 1; },
         {0x4b8c678f793304eaull, 0x67c175e8e701da9full}},
        {"bird's-eye level and low, the near tiles exact and the far ones from the lattice",
         [] {
             BirdsEyeBands();
             g_birdsEyeTilt = 0;
             g_birdsEyeAzimuth = -1.2;
             g_heightScale = 1;
             g_viewScale *= 10;
         },
         {0x914a218fe5804d37ull, 0xf724d6ddd6a95f32ull}},
    };
    Check(pictures, &client);
}

// A frame leaves out the ground tiles wholly beyond one side of the view before it looks at
// their triangles, whose every corner the rasteriser would find beyond that side and drop.
// So frames of random TINs near 1e6, turned, tilted and zoomed (1 to 64 times) every way,
// are those drawn with every tile, pixel for pixel and depth word for depth word: sparse
// TINs whose triangles cross the window with every corner outside it, peaks standing behind
// the eye and through the near plane, views from below the ground; where neighbouring
// triangles meet at a pixel at one depth, the later one shows in both.
// Of two whole frames of the view, painted with setting(false) and with setting(true), the
// words that differ: the pixels, then the depth words; every word when their sizes differ.
size_t WordsDifferingWith(const std::function<void(bool)>& setting, const std::string& name) {
    auto paint = [&](bool on) {
        setting(on);
        BuildElevationPalette();
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(nullptr), 1) << name;
        std::vector<uint32_t> picture;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r)
            for (int32_t c = 0; c <= g_bufferMaxX; ++c) picture.push_back(g_rowTable[r][c]);
        if (const uint32_t* depth = LastFrameDepth())
            picture.insert(picture.end(), depth,
                           depth + static_cast<size_t>(g_rasterWidth) * g_rasterHeight);
        return picture;
    };
    const std::vector<uint32_t> off = paint(false);
    const std::vector<uint32_t> on = paint(true);
    if (on.size() != off.size()) return std::max(on.size(), off.size());
    size_t differing = 0;
    for (size_t k = 0; k < on.size(); ++k) differing += on[k] != off[k];
    return differing;
}

TEST_F(PictureChecksumTest, FramesLeavingOutTilesBeyondTheViewAreThoseOfEveryTile) {
    OpenBirdsEye(160, 120);
    std::mt19937_64 words(8902);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    const int32_t cases = testsupport::RandomCaseCount(4);
    for (int32_t n = 0; n < cases; ++n) {
        // Sparse TINs of a single tile, and dense ones of a hundred tiles and more.
        const int32_t count = n % 2 == 0 ? 20 + static_cast<int32_t>(400 * unit())
                                         : 5000 + static_cast<int32_t>(4000 * unit());
        const double side = 10 * std::pow(10.0, 2 * unit());
        const double relief = side * std::pow(10.0, 3.5 * unit() - 3);
        const double base = unit() < 0.5 ? 0 : 1000 * unit();
        // A few narrow peaks over a rolling ground.
        std::array<std::array<double, 3>, 3> peaks{};
        for (auto& peak : peaks) peak = {unit(), unit(), 0.002 + 0.05 * unit()};
        const uint64_t seed = words();
        LoadSquareNear1e6(count, seed, side, [&](double u, double v) {
            double z = 0.2 * std::sin(7 * u) * std::cos(5 * v);
            for (const auto& [pu, pv, width] : peaks)
                z += std::exp(-((u - pu) * (u - pu) + (v - pv) * (v - pv)) / (width * width));
            return base + relief * z;
        });
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        for (int32_t view = 0; view < 12; ++view) {
            StartState();
            Bands();
            g_colorBandParams.mode = unit() < 0.5 ? 0 : 3;
            g_birdsEyeOn = 1;
            g_birdsEyeAzimuth = (2 * unit() - 1) * M_PI;
            g_birdsEyeTilt = -M_PI / 2 + (M_PI / 2 + 0.5) * unit();
            g_heightScale = std::pow(10.0, 1.5 * unit() - 0.5);
            g_viewScale = scale * std::pow(2.0, 6 * unit());
            g_viewCenterX = centerX + (unit() - 0.5) * side;
            g_viewCenterY = centerY + (unit() - 0.5) * side;
            const std::string name = "case " + std::to_string(n) + " view " + std::to_string(view);
            EXPECT_EQ(WordsDifferingWith(LeaveOutTilesBeyondTheView, name), 0u)
                << name << ": " << count << " points over " << side << " m, relief " << relief;
        }
    }
    LeaveOutTilesBeyondTheView(true);
}

// A pass of tens of thousands of triangles drawn in bands of window rows, a thread to
// each, from the frame's list of the triangles it draws: every band must get each
// triangle that reaches its rows, so the pixels and depths are those of one thread
// drawing the whole list. Random TINs near (1e6, 1e6), turned, tilted and zoomed views,
// elevation and slope bands with and without shading, the lattice tiles of small
// triangles among them.
TEST_F(PictureChecksumTest, FramesDrawnInRowBandsAreThoseOfOneThread) {
    OpenBirdsEye(200, 150);
    std::mt19937_64 words(9203);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    const int32_t cases = testsupport::RandomCaseCount(3);
    for (int32_t n = 0; n < cases; ++n) {
        // Above the pass's threshold for bands (20,000 triangles), some well above.
        const int32_t count = 11000 + static_cast<int32_t>(9000 * unit());
        const double side = 50 * std::pow(10.0, 2 * unit());
        const double relief = side * std::pow(10.0, 2.5 * unit() - 3);
        LoadSquareNear1e6(count, words(), side, [&](double u, double v) {
            return 300 + relief * (std::sin(8 * u) * std::cos(6 * v) + 0.3 * std::sin(37 * u + 5 * v));
        });
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        for (int32_t view = 0; view < 8; ++view) {
            StartState();
            Bands();
            g_colorBandParams.mode = unit() < 0.5 ? 0 : 3;
            g_colorBandParams.shading = unit() < 0.75 ? 1 : 0;
            g_birdsEyeOn = view % 4 != 3;
            g_birdsEyeAzimuth = (2 * unit() - 1) * M_PI;
            g_birdsEyeTilt = -M_PI / 2 + (M_PI / 2 + 0.5) * unit();
            g_heightScale = std::pow(10.0, 1.5 * unit() - 0.5);
            g_viewScale = scale * std::pow(2.0, 5 * unit());
            g_viewCenterX = centerX + (unit() - 0.5) * side / 2;
            g_viewCenterY = centerY + (unit() - 0.5) * side / 2;
            const std::string name = "case " + std::to_string(n) + " view " + std::to_string(view);
            // Half the views under the sanitizers, which take a large pass many times longer.
            if (testsupport::UnderSanitizers() && view % 2 == 1) continue;
            EXPECT_EQ(WordsDifferingWith(DrawLargePassesInRowBands, name), 0u)
                << name << ": " << count << " points over " << side << " m, relief " << relief;
        }
    }
    DrawLargePassesInRowBands(true);
}

// A turning frame of colour bands without the text pass reads no point's screen offsets
// and may leave them as the camera before placed them: a pick after it must see what a
// whole projection of this camera gives. Each reader is asked right after such a frame,
// then again after a whole projection, at random pixels and at points' own pixels.
TEST_F(PictureChecksumTest, PicksAfterATurningFrameAreThoseOfAWholeProjection) {
    OpenBirdsEye(160, 120);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    std::mt19937_64 words(9017);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    using Reader = std::function<int32_t(int32_t, int32_t)>;
    const std::vector<std::pair<std::string, Reader>> readers = {
        {"area pick", [](int32_t x, int32_t y) { return PickNearestPoint(x, y, 6, 4); }},
        {"triangle pick", [](int32_t x, int32_t y) { return FindTinTriangleAtCursor3D(x, y); }},
        {"point pick", [](int32_t x, int32_t y) { return FindPointAtCursor(x, y, 36); }},
        // Two picked points (named by the pixel), where their info window goes.
        {"two-point info", [](int32_t x, int32_t y) {
             g_pickedPoint = 1 + (x * 7919 + y) % g_pointCount;
             g_pickedPoint2 = 1 + (y * 104729 + x) % g_pointCount;
             const TwoPointInfoPlace place = TwoPointInfoReference(x, y);
             g_pickedPoint = g_pickedPoint2 = 0;
             return place.x * 4096 + place.y + (place.halfGap + place.halfGapY) * 65536;
         }}};
    std::vector<int32_t> found(readers.size(), 0);
    const int32_t cases = testsupport::RandomCaseCount(3);
    for (int32_t n = 0; n < cases; ++n) {
        double side = 0;
        const int32_t count = LoadRollingSquareNear1e6(words, side);
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        for (int32_t view = 0; view < 4; ++view) {
            StartState();
            Bands();
            g_birdsEyeOn = 1;
            const double azimuth = (2 * unit() - 1) * M_PI, turn = 0.02 + 0.3 * unit();
            g_birdsEyeTilt = -M_PI / 2 + (M_PI / 2 + 0.5) * unit();
            g_heightScale = std::pow(10.0, unit() - 0.5);
            g_viewScale = scale * std::pow(2.0, 4 * unit());
            g_viewCenterX = centerX + (unit() - 0.5) * side / 2;
            g_viewCenterY = centerY + (unit() - 0.5) * side / 2;
            auto frame = [](double at) {
                g_birdsEyeAzimuth = at;
                g_redrawMask = -1;
                g_rasterStatus = 0;
                return PaintView(nullptr);
            };
            for (size_t r = 0; r < readers.size(); ++r) {
                const auto& [what, read] = readers[r];
                const std::string name =
                    what + ", case " + std::to_string(n) + " view " + std::to_string(view);
                // The camera before, its projection whole; then the turning frame.
                ASSERT_EQ(frame(azimuth), 1) << name;
                ProjectAllData(0);
                ASSERT_EQ(frame(azimuth + turn), 1) << name;
                // Pixels: anywhere, or on a point's own pixel as this camera places it.
                std::vector<std::array<int32_t, 2>> pixels;
                for (int32_t k = 0; k < 24; ++k) {
                    RandomPoint p = g_points[1 + static_cast<int32_t>(unit() * count) % count];
                    ProjectRecord(p);
                    if (k % 2 == 0 || p.hidden != 0)
                        pixels.push_back({static_cast<int32_t>(unit() * g_bufferMaxX),
                                          static_cast<int32_t>(unit() * g_bufferMaxY)});
                    else
                        pixels.push_back({g_viewportCenterX + p.screenX, g_viewportCenterY - p.screenY});
                }
                std::vector<int32_t> after;
                for (const auto& [x, y] : pixels) after.push_back(read(x, y));
                ProjectAllData(0);
                for (size_t k = 0; k < pixels.size(); ++k) {
                    const int32_t whole = read(pixels[k][0], pixels[k][1]);
                    found[r] += whole != 0;
                    EXPECT_EQ(after[k], whole)
                        << name << " at " << pixels[k][0] << ", " << pixels[k][1];
                }
            }
        }
    }
    // Each reader finds something: the answers compared are not all "nothing here".
    for (size_t r = 0; r < readers.size(); ++r) EXPECT_GT(found[r], 0) << readers[r].first;
    g_fontLoaded = fontLoaded;
}

}  // namespace

namespace {

// The window's pixels, row after row.
std::vector<uint32_t> WindowPixels() {
    std::vector<uint32_t> pixels;
    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
        for (int32_t c = 0; c <= g_bufferMaxX; ++c) pixels.push_back(g_rowTable[r][c] & 0xFFFFFF);
    return pixels;
}

// With the fonts loaded and neither names nor heights shown, the text pass draws no label:
// such a frame is that of a pass walking every point to draw nothing (the frame with names
// shown, every name empty), pixel for pixel, and leaves the colours that walk leaves, which
// the layers after it draw in. Frames turning with a held button and still ones after them;
// the points shown or not, drawn through the depth or not, flagged, invalid, outside. With
// names or heights to draw, the labels show.
TEST_F(PictureChecksumTest, TextPassesWithoutLabelsAreThoseOfAWalkOfEveryPoint) {
    OpenBirdsEye(160, 120);
    ASSERT_EQ(g_fontLoaded, 1);
    const char prefix = g_pointColorPrefix;
    const int32_t depthOrder = g_depthOrderPoints, hideInvalid = g_hideInvalidPoints;
    // Names give no colours here: the walk's frame empties them.
    g_pointColorPrefix = 0;
    std::mt19937_64 words(4471);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    const int32_t cases = testsupport::RandomCaseCount(3);
    for (int32_t n = 0; n < cases; ++n) {
        double side = 0;
        const int32_t count = LoadRollingSquareNear1e6(words, side);
        // Marks of every colour, most of them on the last points, whose colour the walk
        // leaves; some names beginning as a pick list's do.
        const uint8_t flags[] = {0, kPointFlagPickList, kPointFlagPickList2, kPointFlagOutline};
        std::vector<std::array<char, 12>> names(static_cast<size_t>(count) + 1);
        for (int32_t i = 1; i <= count; ++i) {
            RandomPoint& p = WritePoints()[i];
            const bool tail = i > count - 40;
            p.flags = unit() < (tail ? 0.6 : 0.05) ? flags[1 + words() % 3] : 0;
            p.invalid = unit() < (tail ? 0.3 : 0.02) ? (words() % 2 ? 1 : 2) : 0;
            if (tail && unit() < 0.2) p.outside = 1;
            std::snprintf(p.name, sizeof p.name, "%s%d", unit() < 0.3 ? "_" : "P", i);
            std::memcpy(names[i].data(), p.name, sizeof p.name);
        }
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        for (int32_t view = 0; view < 6; ++view) {
            const bool birdsEye = view < 4, held = view % 2 == 1;
            const bool points = unit() < 0.5, depth = unit() < 0.5;
            const int32_t hide = unit() < 0.5 ? 1 : 0;
            const double azimuth = (2 * unit() - 1) * M_PI, turn = 0.02 + 0.3 * unit();
            const double tilt = -M_PI / 2 + (M_PI / 2 + 0.5) * unit();
            const double height = std::pow(10.0, unit() - 0.5);
            const double zoom = std::pow(2.0, 4 * unit());
            const double dx = (unit() - 0.5) * side / 2, dy = (unit() - 0.5) * side / 2;
            const std::string name = "case " + std::to_string(n) + " view " + std::to_string(view) +
                                     (points ? ", points" : "") + (depth ? ", depth" : "") +
                                     (hide ? ", invalid hidden" : "") + (held ? ", held" : "");
            // A frame turning with the button held, far from this one's camera (which then
            // finds other points shown), then this one; the colours left before it are none
            // a point has.
            auto paint = [&](bool names, bool heights) {
                StartState();
                Bands();
                g_birdsEyeOn = birdsEye ? 1 : 0;
                if (!birdsEye) g_colorBandOn = 0;
                g_birdsEyeTilt = tilt;
                g_heightScale = height;
                g_viewScale = scale * zoom;
                g_viewCenterX = centerX + dx;
                g_viewCenterY = centerY + dy;
                g_showPoints = points ? -1 : 0;
                g_depthOrderPoints = depth ? 1 : 0;
                g_hideInvalidPoints = hide;
                // The routes' layer would set its own colours over those the pass leaves.
                g_showRoute = 0;
                g_showOtherRoutes = 0;
                BuildElevationPalette();
                SetHeadlessKeyDown(key::kMouseLeft, true);
                g_birdsEyeAzimuth = azimuth + M_PI;
                g_viewCenterX += side / 5;
                g_redrawMask = -1;
                g_rasterStatus = 0;
                EXPECT_EQ(PaintView(nullptr), 1) << name;
                SetHeadlessKeyDown(key::kMouseLeft, held);
                g_birdsEyeAzimuth = azimuth + turn;
                g_viewCenterX -= side / 5;
                g_showPointNames = names ? -1 : 0;
                g_showPointElevations = heights ? -1 : 0;
                g_rasterColor = 0x010203;
                g_lineColor = 0x040506;
                g_redrawMask = -1;
                g_rasterStatus = 0;
                EXPECT_EQ(PaintView(nullptr), 1) << name;
                SetHeadlessKeyDown(key::kMouseLeft, false);
                return std::tuple{WindowPixels(), g_rasterColor, g_lineColor};
            };
            for (int32_t i = 1; i <= count; ++i) WritePoints()[i].name[0] = 0;
            const auto [pixels, raster, line] = paint(false, false);
            const auto [walked, walkedRaster, walkedLine] = paint(true, false);
            EXPECT_TRUE(pixels == walked) << name;
            EXPECT_EQ(raster, walkedRaster) << name;
            EXPECT_EQ(line, walkedLine) << name;
            for (int32_t i = 1; i <= count; ++i)
                std::memcpy(WritePoints()[i].name, names[i].data(), sizeof names[i]);
            if (held) continue;
            // A point the walk labels: shown well inside the window, with a marker of 4 pixels or
            // more and a colour.
            const bool heights = unit() < 0.5;
            const auto labelled = std::get<0>(paint(!heights, heights));
            bool label = false;
            for (int32_t i = 1; i <= count && !label; ++i) {
                const RandomPoint& p = g_points[i];
                const int32_t column = g_viewportCenterX + p.screenX;
                const int32_t row = g_viewportCenterY + p.screenY;
                label = p.hidden == 0 && p.multiUse >= 4 && !(hide && p.invalid == 1) &&
                        column >= 40 && column <= g_bufferMaxX - 40 && row >= 20 &&
                        row <= g_bufferMaxY - 20;
            }
            if (label) {
                EXPECT_FALSE(labelled == pixels) << name << (heights ? ", heights" : ", names");
            }
        }
    }
    g_pointColorPrefix = prefix;
    g_depthOrderPoints = depthOrder;
    g_hideInvalidPoints = hideInvalid;
}

// A window's frame draws a tile whose triangles are on average below half a pixel from the
// surface's lattice (cells of 2 to 4 pixels, each with the shade of the triangle at its
// centre), and in the bird's-eye view a tile of triangles below four pixels whose lattice
// surface lies within half a pixel of the TIN on the screen (cells of up to 8 pixels); the
// view-image save draws every triangle. The bound of the difference, per
// picture: without shading, at most 0.5 % of the window's pixels have a colour that the
// exact picture shows nowhere within 2 pixels (band edges move by less than a cell);
// with or without, the mean colour of 8 x 8 blocks differs by at most 10 of 255 per
// channel on average over the window. Tuned on the random TIN; the survey cases were not.
struct CoarseCase {
    const char* name;
    std::function<void()> set;
    bool shaded;
    bool coarse;  // some tile is drawn from the lattice
};

class CoarseTilesTest : public PictureChecksumTest {
protected:
    // The window's pixels of a frame of the view `set` makes; the view's centre and scale
    // left as they were.
    std::vector<uint32_t> PaintWindow(const std::function<void()>& set) {
        const ViewClient client{g_bufferMaxX, g_bufferMaxY};
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        StartState();
        set();
        BuildElevationPalette();
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(&client), 1);
        g_viewCenterX = centerX;
        g_viewCenterY = centerY;
        g_viewScale = scale;
        return WindowPixels();
    }

    void CheckBound(const std::vector<CoarseCase>& cases) {
        for (const CoarseCase& k : cases) {
            const ViewClient client{g_bufferMaxX, g_bufferMaxY};
            const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
            auto paint = [&](const ViewClient* c) {
                StartState();
                k.set();
                BuildElevationPalette();
                g_redrawMask = -1;
                g_rasterStatus = 0;
                EXPECT_EQ(PaintView(c), 1) << k.name;
                g_viewCenterX = centerX;
                g_viewCenterY = centerY;
                g_viewScale = scale;
                return WindowPixels();
            };
            const std::vector<uint32_t> window = paint(&client);
            const std::vector<uint32_t> exact = paint(nullptr);
            const int32_t width = g_bufferMaxX + 1, height = g_bufferMaxY + 1;
            auto at = [width](const std::vector<uint32_t>& p, int32_t r, int32_t c) {
                return p[static_cast<size_t>(r) * width + c];
            };
            size_t differing = 0, unmatched = 0;
            for (int32_t r = 0; r < height; ++r)
                for (int32_t c = 0; c < width; ++c) {
                    const uint32_t got = at(window, r, c);
                    if (got == at(exact, r, c)) continue;
                    ++differing;
                    bool near = false;
                    for (int32_t rr = std::max(r - 2, 0); rr <= std::min(r + 2, height - 1); ++rr)
                        for (int32_t cc = std::max(c - 2, 0); cc <= std::min(c + 2, width - 1); ++cc)
                            near = near || at(exact, rr, cc) == got;
                    unmatched += !near;
                }
            double blockSum = 0;
            int32_t blocks = 0;
            for (int32_t r0 = 0; r0 + 8 <= height; r0 += 8)
                for (int32_t c0 = 0; c0 + 8 <= width; c0 += 8, ++blocks) {
                    double d[3] = {0, 0, 0};
                    for (int32_t r = r0; r < r0 + 8; ++r)
                        for (int32_t c = c0; c < c0 + 8; ++c)
                            for (int k3 = 0; k3 < 3; ++k3)
                                d[k3] += (static_cast<double>((at(window, r, c) >> (8 * k3)) & 0xFF) -
                                          static_cast<double>((at(exact, r, c) >> (8 * k3)) & 0xFF)) /
                                         64;
                    blockSum += std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
                }
            const double pixels = static_cast<double>(width) * height;
            if (k.coarse) {
                EXPECT_GT(differing, 0u) << k.name << ": no tile drawn from the lattice";
            } else {
                EXPECT_EQ(differing, 0u) << k.name;
            }
            if (!k.shaded) {
                EXPECT_LE(unmatched / pixels, 0.005) << k.name;
            }
            EXPECT_LE(blockSum / blocks, 10.0) << k.name;
        }
    }
};

void Unshaded() { g_colorBandParams.shading = 0; }

TEST_F(CoarseTilesTest, ARandomTinDenserThanThePixelsStaysNearItsExactPicture) {
    LoadRandomTin(40000);
    OpenBirdsEye(240, 180);
    auto out = [] { g_viewScale *= 0.4; };
    CheckBound({
        {"plan, triangles of about a pixel", Bands, true, false},
        {"plan zoomed out", [&] { Bands(), out(); }, true, true},
        {"plan zoomed out, without shading", [&] { Bands(), out(), Unshaded(); }, false, true},
        {"plan zoomed out, slope bands",
         [&] { Bands(), out(), g_colorBandParams.mode = 3; }, true, true},
        {"bird's-eye", BirdsEyeBands, true, true},
        {"bird's-eye without shading", [] { BirdsEyeBands(), Unshaded(); }, false, true},
        {"bird's-eye level and low",
         [] {
             BirdsEyeBands();
             g_birdsEyeTilt = 0;
             g_birdsEyeAzimuth = -1.2;
             g_heightScale = 1;
             g_viewScale *= 10;
         },
         true, true},
    });

    // The lattice is made from the points as they were: points raised between two frames
    // show in the second as in a frame after the TIN was changed and changed back.
    const ViewClient client{g_bufferMaxX, g_bufferMaxY};
    StartState();
    Bands();
    out();
    BuildElevationPalette();
    auto paint = [&] {
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(&client), 1);
        return WindowPixels();
    };
    const std::vector<uint32_t> before = paint();
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (std::hypot(g_points[i].x - g_viewCenterX, g_points[i].y - g_viewCenterY) < 80)
            WritePoints()[i].z += 6;
    const std::vector<uint32_t> after = paint();
    PaintWithoutTheLastRecord(paint);
    EXPECT_NE(after, before);
    EXPECT_EQ(after, paint());
}

// The tiles of triangles of half a pixel to four pixels drawn from the lattice where its
// surface lies within half a pixel of the TIN: random bird's-eye views of the random TIN
// (turned, tilted, zoomed, raised, with and without shading) keep the bound above against
// the exact picture, and some of them do draw such tiles (their frame differs from the one
// that leaves every such tile exact).
TEST_F(CoarseTilesTest, NearTilesFromTheLatticeStayNearTheExactPicture) {
    LoadRandomTin(40000);
    OpenBirdsEye(240, 180);
    std::mt19937_64 words(4417);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    std::vector<CoarseCase> cases;
    int32_t near = 0;
    const int32_t count = testsupport::RandomCaseCount(8);
    for (int32_t n = 0; n < count; ++n) {
        const double azimuth = (2 * unit() - 1) * M_PI, tilt = -1.2 + unit();
        const double height = std::pow(10.0, unit() - 0.3), zoom = std::pow(2.0, 2 * unit());
        const bool shaded = n % 3 != 2;
        auto set = [=] {
            BirdsEyeBands();
            g_birdsEyeAzimuth = azimuth;
            g_birdsEyeTilt = tilt;
            g_heightScale = height;
            g_viewScale *= zoom;
            if (!shaded) Unshaded();
        };
        auto paint = [&](bool on) {
            return PaintWindow([&] {
                set();
                DrawNearTilesFromTheLattice(on);
            });
        };
        const std::vector<uint32_t> with = paint(true);
        const std::vector<uint32_t> without = paint(false);
        DrawNearTilesFromTheLattice(true);
        if (with == without) continue;
        ++near;
        cases.push_back({"a random view", set, shaded, true});
    }
    EXPECT_GT(near, 0);
    CheckBound(cases);
}

// The deviations of the near tiles found tile by tile as frames ask for them, kept between
// frames, against all of them found at once when the surface is sampled: the same pictures.
// A random survey near 1e6 seen from random sides, heights and zooms of 1.4x to 4x, shaded
// and not, each view twice (the second frame reading what the first found), and after a
// point moved a millimetre.
TEST_F(CoarseTilesTest, NearTilesFoundTileByTileDrawAsFoundAtOnce) {
    LoadRandomTin(40000);
    OpenBirdsEye(240, 180);
    std::mt19937_64 words(6203);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    int32_t asked = 0;
    const int32_t count = testsupport::RandomCaseCount(6);
    for (int32_t n = 0; n < count; ++n) {
        const double azimuth = (2 * unit() - 1) * M_PI, tilt = -1.2 + unit();
        const double height = std::pow(10.0, unit() - 0.3);
        const double zoom = std::pow(2.0, 0.5 + 1.5 * unit());
        const bool shaded = n % 3 != 2;
        if (n % 4 == 3) WritePoints()[1 + static_cast<int32_t>(words() % 40000)].z += 1e-3;
        auto paint = [&](bool atOnce) {
            return PaintWindow([&] {
                BirdsEyeBands();
                g_birdsEyeAzimuth = azimuth;
                g_birdsEyeTilt = tilt;
                g_heightScale = height;
                g_viewScale *= zoom;
                if (!shaded) Unshaded();
                FindLatticeDeviationsAtOnce(atOnce);
            });
        };
        const std::vector<uint32_t> byTile = paint(false);
        // Twice: the second frame reads the deviations the first found.
        const std::vector<uint32_t> again = paint(false);
        const std::vector<double> found = LatticeDeviationsFound();
        const std::vector<uint32_t> atOnce = paint(true);
        const std::vector<double> all = LatticeDeviationsFound();
        ASSERT_EQ(found.size(), all.size());
        for (size_t k = 0; k < found.size(); ++k)
            if (!std::isnan(found[k])) {
                asked += 1;
                EXPECT_EQ(found[k], all[k]) << "view " << n << " entry " << k;
            }
        FindLatticeDeviationsAtOnce(false);
        EXPECT_TRUE(byTile == atOnce) << "view " << n;
        EXPECT_TRUE(again == atOnce) << "view " << n;
    }
    EXPECT_GT(asked, 100 * count);
}

// The tiles, lattice and deviations two frames found, the first after edits, the second of
// the edited survey's terrain found afresh: the same, word for word (the shade levels where
// the frames were `shaded`, the lattice where both sampled it); every deviation the first
// holds, asked before the edits or after, is the one `all` (every tile's found at once)
// holds.
void ExpectTilesOfTheTerrainFoundAfresh(const TerrainTiles& kept, const TerrainTiles& fresh,
                                        const std::vector<double>& all, bool shaded,
                                        const std::string& name) {
    auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() &&
               (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    EXPECT_TRUE(kept.records == fresh.records) << name;
    EXPECT_TRUE(kept.tileOf == fresh.tileOf) << name;
    EXPECT_TRUE(kept.tileStart == fresh.tileStart) << name;
    EXPECT_TRUE(kept.tileTriangles == fresh.tileTriangles) << name;
    EXPECT_TRUE(kept.sideBits == fresh.sideBits) << name;
    if (shaded) {
        EXPECT_TRUE(kept.shadeLevels == fresh.shadeLevels) << name;
    }
    EXPECT_TRUE(same(kept.tileBoxes, fresh.tileBoxes)) << name;
    EXPECT_EQ(kept.side, fresh.side) << name;
    EXPECT_TRUE(same(std::vector<double>{kept.x0, kept.y0, kept.cellX, kept.cellY},
                     std::vector<double>{fresh.x0, fresh.y0, fresh.cellX, fresh.cellY}))
        << name;
    if (!kept.sampled || !fresh.sampled) return;
    EXPECT_TRUE(kept.tileLevels == fresh.tileLevels) << name;
    EXPECT_TRUE(kept.lattice.triangle == fresh.lattice.triangle) << name;
    EXPECT_TRUE(same(kept.lattice.z, fresh.lattice.z)) << name;
    ASSERT_EQ(kept.deviations.size(), all.size()) << name;
    size_t wrong = 0;
    for (size_t k = 0; k < kept.deviations.size(); ++k)
        if (!std::isnan(kept.deviations[k]) &&
            std::bit_cast<uint64_t>(kept.deviations[k]) != std::bit_cast<uint64_t>(all[k]))
            ++wrong;
    EXPECT_EQ(wrong, 0u) << name;
}

// Frames after a few points moved tile, sample and measure again only where the triangles
// they are corners of lie: the tiles, the lattice, the deviations and each such frame's
// pixels and depth words are those of the edited survey's terrain found afresh. A random
// survey near 1e6; points moved by 1e-9 to 1 m, onto a tile side or a lattice line and a
// hair beside it, across tile sides, onto a twin a micrometre from a neighbour, at the
// terrain's edge outwards and inwards (its box changed), in height alone, and back; points
// appended and deleted; runs of frames with one to three edits before each; random
// bird's-eye views (turned, tilted, zoomed, raised, shaded or not, slope bands) with tiles
// drawn from the lattice.
TEST_F(CoarseTilesTest, FramesAfterPointsMovedAreThoseOfTheTerrainFoundAfresh) {
    LoadRandomTin(20000);
    OpenBirdsEye(170, 128);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(9931);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](int32_t n) { return static_cast<int32_t>(words() % n); };
    // The tiles whose deviations the first view of a case found: most edits move a corner
    // of one of their triangles.
    std::vector<size_t> asked;
    // The tiles as the last frame left them.
    TerrainTiles tiles;
    auto point = [&] {
        if (asked.empty() || words() % 4 == 0) return 1 + below(tinPoints);
        const size_t tile = asked[below(static_cast<int32_t>(asked.size()))];
        if (tile + 1 >= tiles.tileStart.size()) return 1 + below(tinPoints);
        const uint32_t first = tiles.tileStart[tile], end = tiles.tileStart[tile + 1];
        if (first == end) return 1 + below(tinPoints);
        const uint32_t i = tiles.tileTriangles[first + below(static_cast<int32_t>(end - first))];
        const TinEdge& e = g_tinEdges[tiles.records[i]];
        return std::abs(words() & 1 ? e.a : e.b);
    };
    // A point whose distance from the nearest tile side across `alongY` lies in lo..hi,
    // and that side; 0 when none is found.
    auto nearSide = [&](double lo, double hi, bool alongY, double& side) {
        const double origin = alongY ? tiles.y0 : tiles.x0;
        const double cell = alongY ? tiles.cellY : tiles.cellX;
        for (int32_t tries = 0; tries < 1000; ++tries) {
            const int32_t i = point();
            const double v = (&g_points[i].x)[alongY];
            side = origin + std::round((v - origin) / cell) * cell;
            if (std::abs(v - side) >= lo && std::abs(v - side) <= hi) return i;
        }
        return 0;
    };
    // A distance of 1e-9 to 1 m, either sign.
    auto distance = [&] { return (words() & 1 ? 1 : -1) * std::pow(10.0, -9 * unit()); };
    // The last point moved and where it was; whether it goes back before the next frame.
    int32_t last = 0;
    bool back = false;
    double lastWas[3] = {0, 0, 0};
    auto edit = [&](int32_t kind) {
        tiles = TerrainTilesFound();
        int32_t i = point();
        RandomPoint p = g_points[i];
        const double step = tiles.cellX / 8, stepY = tiles.cellY / 8;
        switch (kind) {
            case 0:  // moved a little
            {
                const double d = distance(), angle = 2 * M_PI * unit();
                p.x += d * std::cos(angle);
                p.y += d * std::sin(angle);
                if (words() & 1) p.z += distance();
                break;
            }
            case 1:  // onto a tile side, or a hair beside it
                if (!(tiles.cellX > 0)) break;
                p.x = tiles.x0 + std::round((p.x - tiles.x0) / tiles.cellX) * tiles.cellX +
                      testsupport::DrawHairOffset(words);
                if (words() & 1)
                    p.y = tiles.y0 + std::round((p.y - tiles.y0) / tiles.cellY) * tiles.cellY +
                          testsupport::DrawHairOffset(words);
                break;
            case 2:  // onto a lattice line, or a hair beside it
                if (!(tiles.cellX > 0)) break;
                p.x = tiles.x0 + std::round((p.x - tiles.x0) / step) * step +
                      testsupport::DrawHairOffset(words);
                p.y = tiles.y0 + std::round((p.y - tiles.y0) / stepY) * stepY +
                      testsupport::DrawHairOffset(words);
                break;
            case 3:  // from a fifth to three tenths of a tile before its side to a twentieth
                     // to a fifth beyond, its triangles stretched over the side (their
                     // centres mostly kept), raised or lowered, and back in the next frame
            {
                if (!(tiles.cellX > 0)) break;
                const bool alongY = words() & 1;
                const double cell = alongY ? tiles.cellY : tiles.cellX;
                double side = 0;
                const int32_t near = nearSide(0.2 * cell, 0.3 * cell, alongY, side);
                if (near != 0) {
                    i = near;
                    p = g_points[i];
                    const double v = (&p.x)[alongY];
                    (&p.x)[alongY] = side + (v < side ? 1 : -1) * cell * (0.05 + 0.15 * unit());
                    // Raised or lowered too: planes far from the surface sampled there.
                    p.z += (words() & 1 ? 1 : -1) * (3 + 7 * unit());
                }
                back = true;
                break;
            }
            case 4:  // a twin a micrometre from a neighbour along a TIN line
            {
                const TinEdge& e = g_tinEdges[1 + below(g_tinEdgeCount)];
                i = std::abs(e.a);
                p = g_points[i];
                const RandomPoint& q = g_points[std::abs(e.b)];
                const double angle = 2 * M_PI * unit();
                p.x = q.x + 1e-6 * std::cos(angle);
                p.y = q.y + 1e-6 * std::sin(angle);
                break;
            }
            case 5:  // at the terrain's edge, outwards or inwards
            {
                const int32_t side = below(4);
                for (int32_t k = 1; k <= tinPoints; ++k) {
                    const double a = side < 2 ? g_points[k].x : g_points[k].y;
                    const double b = side < 2 ? g_points[i].x : g_points[i].y;
                    if (side % 2 == 0 ? a < b : a > b) i = k;
                }
                p = g_points[i];
                (side < 2 ? p.x : p.y) += (side % 2 == 0 ? -1 : 1) * distance();
                break;
            }
            case 6:  // in height alone
                p.z += distance();
                break;
            case 7:  // back where the last one was
                if (last == 0) break;
                i = last;
                p = g_points[i];
                p.x = lastWas[0];
                p.y = lastWas[1];
                p.z = lastWas[2];
                break;
            case 9:  // a tile box's least or largest corner moved inwards
            {
                if (tiles.tileBoxes.size() < 2) break;
                const size_t tile = static_cast<size_t>(below(static_cast<int32_t>(tiles.tileBoxes.size() - 1)));
                const std::array<double, 6>& box = tiles.tileBoxes[tile];
                const int32_t k = below(6);
                for (int32_t j = 1; j <= tinPoints; ++j)
                    if ((&g_points[j].x)[k / 2] == box[k]) i = j;
                p = g_points[i];
                (&p.x)[k / 2] += (k % 2 ? -1 : 1) * std::abs(distance());
                break;
            }
            case 10:  // from within a metre of a tile side to within a metre beyond it
            {
                if (!(tiles.cellX > 0)) break;
                const bool alongY = words() & 1;
                double side = 0;
                const int32_t near = nearSide(0, 1, alongY, side);
                if (near != 0) {
                    i = near;
                    p = g_points[i];
                    const double v = (&p.x)[alongY];
                    (&p.x)[alongY] = side + (v < side ? 1 : -1) * unit();
                }
                break;
            }
            case 11:  // within 3 m of the terrain's edge, outwards or inwards
            {
                const int32_t side = below(4);
                double edge = side % 2 == 0 ? INFINITY : -INFINITY;
                for (int32_t k = 1; k <= tinPoints; ++k) {
                    const double v = side < 2 ? g_points[k].x : g_points[k].y;
                    edge = side % 2 == 0 ? std::min(edge, v) : std::max(edge, v);
                }
                for (int32_t tries = 0; tries < 10000; ++tries) {
                    i = 1 + below(tinPoints);
                    if (std::abs((side < 2 ? g_points[i].x : g_points[i].y) - edge) <= 3) break;
                }
                p = g_points[i];
                (side < 2 ? p.x : p.y) += distance();
                break;
            }
            case 8:  // a point appended beyond the TIN, or the last such deleted
                if (g_pointCount > tinPoints && words() & 1)
                    DeletePointRecord(g_pointCount);
                else
                    testsupport::AppendPoint(1e6 + 600 * unit(), 1e6 + 600 * unit(), 40);
                return;
        }
        last = i;
        lastWas[0] = g_points[i].x;
        lastWas[1] = g_points[i].y;
        lastWas[2] = g_points[i].z;
        WritePoints()[i] = p;
    };
    // A random view: turned, tilted, raised, zoomed 1.4x to 4x, shaded or not, slope bands.
    auto view = [&](int32_t n) {
        const double azimuth = (2 * unit() - 1) * M_PI, tilt = -1.2 + unit();
        const double height = std::pow(10.0, unit() - 0.3);
        const double zoom = std::pow(2.0, 0.5 + 1.5 * unit());
        const bool shaded = n % 3 != 2, slopes = n % 4 == 3;
        return std::function<void()>([=] {
            BirdsEyeBands();
            g_birdsEyeAzimuth = azimuth;
            g_birdsEyeTilt = tilt;
            g_heightScale = height;
            g_viewScale *= zoom;
            if (!shaded) Unshaded();
            if (slopes) g_colorBandParams.mode = 3;
        });
    };
    auto frame = [&](const std::function<void()>& set) {
        std::vector<uint32_t> pixels = PaintWindow(set);
        const uint32_t* depth = LastFrameDepth();
        std::vector<uint32_t> depthWords;
        if (depth)
            depthWords.assign(depth, depth + static_cast<size_t>(g_rasterWidth) * g_rasterHeight);
        return std::pair{pixels, depthWords};
    };
    // The plan zoomed out, whose tiles are drawn from the lattice: the surface is sampled.
    const std::function<void()> sampling = [] { Bands(), g_viewScale *= 0.25; };
    // Edits that keep the tiles' grid and each triangle's tile.
    const int32_t kKeepingTiles[] = {0, 1, 2, 3, 4, 6, 7, 9, 11};
    int32_t inPlace = 0, frames = 0;
    const int32_t count = testsupport::RandomCaseCount(6);
    for (int32_t n = 0; n < count; ++n) {
        if (testsupport::UnderSanitizers() && n % 2 == 1) continue;
        if (n % 3 != 2) frame(sampling);
        // The case's view, again after the runs: it asks again the deviations of the tiles
        // the edits touched.
        const std::function<void()> first = view(n);
        frame(first);
        asked.clear();
        tiles = TerrainTilesFound();
        const size_t tileCount = static_cast<size_t>(tiles.side) * tiles.side;
        const size_t levels = tileCount > 0 ? tiles.deviations.size() / tileCount : 0;
        for (size_t k = 0; k < tiles.deviations.size() && levels > 0; ++k)
            if (!std::isnan(tiles.deviations[k])) asked.push_back(k / levels);
        std::function<void()> set = first;
        const bool shaded = n % 3 != 2;
        std::string name = "case " + std::to_string(n) + ", edits";
        // Runs of frames, each after one to three edits and from a view of its own, which
        // asks the deviations of tiles of its own.
        const int32_t runs = 1 + below(4);
        std::pair<std::vector<uint32_t>, std::vector<uint32_t>> edited;
        for (int32_t run = 0; run < runs; ++run) {
            if (back) {
                back = false;
                edit(7);
                name += " 7";
            }
            for (int32_t k = 1 + below(3); k > 0; --k) {
                const int32_t draw = below(3);
                const int32_t kind =
                    draw == 0 ? 3 : (draw == 1 ? kKeepingTiles[below(9)] : below(12));
                edit(kind);
                name += " " + std::to_string(kind);
            }
            set = run + 1 < runs && words() % 3 == 0 ? view(n) : first;
            const uint64_t tilings = TerrainTilesFound().wholeTilings;
            edited = frame(set);
            inPlace += TerrainTilesFound().wholeTilings == tilings;
            ++frames;
        }
        // Every tile's deviations from what the edits left, as frames would ask for them.
        FindEveryLatticeDeviation();
        const TerrainTiles kept = TerrainTilesFound();
        // Close to the last point moved, every triangle drawn.
        const double nearX = last ? g_points[last].x : g_viewCenterX;
        const double nearY = last ? g_points[last].y : g_viewCenterY;
        const std::function<void()> close = [first, nearX, nearY] {
            first();
            g_viewCenterX = nearX;
            g_viewCenterY = nearY;
            g_viewScale *= 4;
        };
        const auto editedClose = frame(close);
        PaintWithoutTheLastRecord([&] { frame(set); });
        const auto freshClose = frame(close);
        const auto fresh = frame(set);
        EXPECT_TRUE(edited.first == fresh.first) << name << ": pixels";
        EXPECT_TRUE(edited.second == fresh.second) << name << ": depth words";
        EXPECT_TRUE(editedClose == freshClose) << name << ": close by";
        if (kept.sampled && !TerrainTilesFound().sampled) frame(sampling);
        const TerrainTiles found = TerrainTilesFound();
        FindLatticeDeviationsAtOnce(true);
        frame(sampling);
        const std::vector<double> all = LatticeDeviationsFound();
        FindLatticeDeviationsAtOnce(false);
        EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](double d) { return std::isnan(d); }))
            << name << ": not every deviation found at once";
        ExpectTilesOfTheTerrainFoundAfresh(kept, found, all, shaded, name);
    }
    // Many frames kept the tiles.
    EXPECT_GT(inPlace, frames / 3);
}

TEST_F(CoarseTilesTest, RealSurveysInASmallWindowStayNearTheirExactPictures) {
    LoadGrid();
    OpenBirdsEye(320, 240);
    CheckBound({
        {"grid plan", Bands, true, false},
        {"grid bird's-eye", BirdsEyeBands, true, true},
        {"grid bird's-eye without shading", [] { BirdsEyeBands(), Unshaded(); }, false, true},
    });
    ReleaseDataModel();
    InitDataModel();
    LoadScatter();
    OpenBirdsEye(160, 120);
    auto out = [] { g_viewScale *= 0.25; };
    CheckBound({
        {"scatter plan zoomed out", [&] { Bands(), out(); }, true, true},
        {"scatter plan zoomed out, without shading", [&] { Bands(), out(), Unshaded(); }, false,
         true},
        {"scatter bird's-eye", [] { BirdsEyeBands(), g_viewScale *= 0.5; }, true, true},
        {"scatter bird's-eye without shading",
         [] { BirdsEyeBands(), g_viewScale *= 0.5, Unshaded(); }, false, true},
    });
    // Tiles that reach into hidden holes keep their triangles.
    ReleaseDataModel();
    InitDataModel();
    LoadScatter([](double u, double v) {
        const double du = u - 0.4, dv = v - 0.55;
        return du * du + dv * dv < 0.15 * 0.15 || std::abs(u - 0.7 - 0.3 * (v - 0.5)) < 0.03;
    });
    OpenBirdsEye(160, 120);
    CheckBound({
        {"scatter with hidden holes, without shading",
         [&] { Bands(), out(), Unshaded(), g_colorBandParams.holesHidden = 1; }, false, true},
    });
}

// The lattice's heights and triangles against CGAL's point location: a point inside the
// convex hull lies on the plane of the triangle it was given (the surface is one plane) and
// in it, by CGAL's exact orientation; a point beyond the hull has none. Points near 1e6,
// and a lattice through the vertices and along the sides of a square grid's triangles.
TEST(TileLatticeTest, EveryPointGetsTheTriangleHoldingItAndItsHeight) {
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    using Vb = CGAL::Triangulation_vertex_base_with_info_2<int32_t, Kernel>;
    using Tds = CGAL::Triangulation_data_structure_2<Vb>;
    using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;
    auto plane = [](double x, double y) { return 37.5 + 0.21 * (x - 1e6) - 0.13 * (y - 1e6); };
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> points;
        double origin, step;
        int32_t count;
    };
    std::vector<Case> cases;
    {
        std::mt19937_64 words(75);
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        Case random{"random points near 1e6", {}, 1e6 - 4.3, 1.7, 70};
        for (int i = 0; i < 3000; ++i) random.points.push_back({1e6 + 100 * unit(), 1e6 + 100 * unit()});
        cases.push_back(random);
        Case grid{"a square grid, the lattice through its vertices and sides", {}, 1e6 - 2, 0.5, 30};
        for (int i = 0; i <= 10; ++i)
            for (int j = 0; j <= 10; ++j) grid.points.push_back({1e6 + i, 1e6 + j});
        cases.push_back(grid);
    }
    for (const Case& k : cases) {
        std::vector<std::pair<Kernel::Point_2, int32_t>> sites;
        for (size_t i = 0; i < k.points.size(); ++i)
            sites.push_back({Kernel::Point_2(k.points[i][0], k.points[i][1]), static_cast<int32_t>(i)});
        const Delaunay delaunay(sites.begin(), sites.end());
        std::vector<std::array<double, 3>> xyz;
        for (const auto& q : k.points) xyz.push_back({q[0], q[1], plane(q[0], q[1])});
        std::vector<std::array<int32_t, 3>> triangles;
        for (auto f = delaunay.finite_faces_begin(); f != delaunay.finite_faces_end(); ++f)
            triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
        TileLattice l;
        l.originX = l.originY = k.origin;
        l.stepX = l.stepY = k.step;
        l.columns = l.rows = k.count;
        SampleTriangles(l, triangles.size(), [&](size_t i, std::array<const double*, 3>& c) {
            for (int m = 0; m < 3; ++m) c[m] = xyz[triangles[i][m]].data();
            return true;
        });
        int32_t held = 0;
        for (int32_t row = 0; row < l.rows; ++row)
            for (int32_t column = 0; column < l.columns; ++column) {
                const Kernel::Point_2 at(l.X(column), l.Y(row));
                Delaunay::Locate_type type;
                int li;
                delaunay.locate(at, type, li);
                const int32_t t = l.triangle[l.Index(column, row)];
                if (type == Delaunay::OUTSIDE_CONVEX_HULL || type == Delaunay::OUTSIDE_AFFINE_HULL) {
                    EXPECT_EQ(t, -1) << k.name << " " << column << " " << row;
                    continue;
                }
                ASSERT_GE(t, 0) << k.name << " " << column << " " << row;
                ++held;
                const auto& c = triangles[t];
                for (int m = 0; m < 3; ++m) {
                    const auto& a = k.points[c[m]];
                    const auto& b = k.points[c[(m + 1) % 3]];
                    const auto& o = k.points[c[(m + 2) % 3]];
                    // On the same side of each side as the third corner, or on the side.
                    const auto side = CGAL::orientation(Kernel::Point_2(a[0], a[1]),
                                                        Kernel::Point_2(b[0], b[1]), at);
                    const auto third = CGAL::orientation(Kernel::Point_2(a[0], a[1]),
                                                         Kernel::Point_2(b[0], b[1]),
                                                         Kernel::Point_2(o[0], o[1]));
                    EXPECT_TRUE(side == CGAL::COLLINEAR || side == third)
                        << k.name << " " << column << " " << row;
                }
                EXPECT_NEAR(l.z[l.Index(column, row)], plane(at.x(), at.y()), 1e-7)
                    << k.name << " " << column << " " << row;
            }
        EXPECT_GT(held, l.columns * l.rows / 4) << k.name;
    }
}

using LatticeKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using LatticeDelaunay = CGAL::Delaunay_triangulation_2<
    LatticeKernel, CGAL::Triangulation_data_structure_2<
                       CGAL::Triangulation_vertex_base_with_info_2<int32_t, LatticeKernel>>>;

// The Delaunay triangulation of the points' (x, y), its vertices numbered as the points,
// and its finite faces into `triangles` as point numbers.
LatticeDelaunay TriangulateNumbered(const std::vector<std::array<double, 3>>& xyz,
                                    std::vector<std::array<int32_t, 3>>& triangles) {
    std::vector<std::pair<LatticeKernel::Point_2, int32_t>> sites;
    for (size_t i = 0; i < xyz.size(); ++i)
        sites.push_back({LatticeKernel::Point_2(xyz[i][0], xyz[i][1]), static_cast<int32_t>(i)});
    LatticeDelaunay delaunay(sites.begin(), sites.end());
    triangles.clear();
    for (auto f = delaunay.finite_faces_begin(); f != delaunay.finite_faces_end(); ++f)
        triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    return delaunay;
}

// Each tile's deviation at each level found alone, from the triangles whose range
// (LatticeTilesReached) holds the tile, against the whole walk's: the same number. Returns
// how many tiles other triangles than their own reach.
int32_t ExpectTilesAloneAsTheWhole(const TileLattice& l, int32_t perTile, int32_t side,
                                   int32_t levels, size_t triangleCount,
                                   const LatticeTriangleCorners& cornersOf,
                                   const std::vector<double>& whole, int32_t n) {
    std::vector<std::vector<uint32_t>> candidates(static_cast<size_t>(side) * side);
    std::array<const double*, 3> c{};
    int32_t beyond = 0;
    for (size_t i = 0; i < triangleCount; ++i) {
        TileRange r;
        if (!cornersOf(i, c) || !LatticeTilesReached(l, perTile, side, c, r)) continue;
        for (int32_t b = r.row0; b <= r.row1; ++b)
            for (int32_t a = r.column0; a <= r.column1; ++a)
                candidates[static_cast<size_t>(b) * side + a].push_back(static_cast<uint32_t>(i));
        beyond += r.column0 != r.column1 || r.row0 != r.row1;
    }
    for (size_t tile = 0; tile < candidates.size(); ++tile)
        for (int32_t level = 0; level < levels; ++level) {
            const double alone = TileLatticeDeviation(l, perTile, side, levels, tile, level,
                                                      candidates[tile], cornersOf);
            const double expected = whole[tile * levels + level];
            EXPECT_TRUE(alone == expected || (std::isnan(alone) && std::isnan(expected)))
                << "case " << n << " tile " << tile << " level " << level << ": " << alone
                << " alone, " << expected << " in the whole walk";
        }
    return beyond;
}

// The TIN of the points xyz, the lattice `l` sampled on it, the whole walk's deviations,
// each tile's found alone checked against them (ExpectTilesAloneAsTheWhole), and how many
// triangles reach beyond one tile.
struct SampledTin {
    LatticeDelaunay delaunay;
    std::vector<double> deviations;
    int32_t beyond = 0;
};
SampledTin SampleAndMeasure(TileLattice& l, int32_t perTile, int32_t side, int32_t levels,
                            const std::vector<std::array<double, 3>>& xyz, int32_t n) {
    SampledTin out;
    std::vector<std::array<int32_t, 3>> triangles;
    out.delaunay = TriangulateNumbered(xyz, triangles);
    auto cornersOf = [&](size_t i, std::array<const double*, 3>& c) {
        for (int m = 0; m < 3; ++m) c[m] = xyz[triangles[i][m]].data();
        return true;
    };
    SampleTriangles(l, triangles.size(), cornersOf);
    out.deviations = LatticeDeviations(l, perTile, side, levels, triangles.size(), cornersOf);
    if (out.deviations.size() == static_cast<size_t>(side) * side * levels)
        out.beyond = ExpectTilesAloneAsTheWhole(l, perTile, side, levels, triangles.size(),
                                                cornersOf, out.deviations, n);
    return out;
}

// The lattice surface's distance from the TIN, per tile and level, against the heights of
// both at points drawn in each tile: the TIN's from the triangle CGAL locates the point in,
// the cells' from the half of the cell the point lies in, both in long double. Random
// terrains near 1e6 (rough, smooth and a plane, where the distance is a rounding's), with
// twins millimetres apart, slivers along a line and points on the lattice; the points drawn
// at cell corners, on cell sides and diagonals and a hair beside them, and anywhere.
TEST(TileLatticeTest, DeviationsBoundTheDistanceOfTheCellsFromTheTin) {
    using Kernel = LatticeKernel;
    using Delaunay = LatticeDelaunay;
    constexpr int32_t kPerTile = 8, kSide = 4, kLevels = 3;
    const int32_t cases = testsupport::RandomCaseCount(6);
    std::mt19937_64 words(9517);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    int32_t measured = 0;
    for (int32_t n = 0; n < cases; ++n) {
        const double roughness = n % 3 == 0 ? 0 : (n % 3 == 1 ? 0.05 : 3);
        auto height = [&](double x, double y) {
            return 120 + 0.3 * (x - 1e6) - 0.2 * (y - 1e6) +
                   roughness * std::sin((x - 1e6) * 0.9) * std::cos((y - 1e6) * 1.3);
        };
        std::vector<std::array<double, 3>> xyz;
        auto add = [&](double x, double y) { xyz.push_back({x, y, height(x, y)}); };
        for (int i = 0; i < 1500; ++i) add(1e6 + 40 * unit(), 1e6 + 40 * unit());
        for (int i = 0; i < 40; ++i) {
            const std::array<double, 3> q = xyz[words() % xyz.size()];
            add(q[0] + 1e-3 * unit(), q[1] + 1e-3 * unit());
        }
        for (int i = 0; i < 30; ++i) add(1e6 + 5 + 1.1 * i, 1e6 + 17 + 1e-6 * unit());
        // The lattice: 40 m a side in 4 x 4 tiles, some points on its lattice points.
        TileLattice l;
        l.originX = 1e6 + 0.5 * unit();
        l.originY = 1e6 + 0.5 * unit();
        l.stepX = 39.0 / (kSide * kPerTile);
        l.stepY = l.stepX * (1 + 0.2 * unit());
        l.columns = l.rows = kSide * kPerTile + 1;
        for (int i = 0; i < 20; ++i)
            add(l.X(static_cast<int32_t>(words() % l.columns)),
                l.Y(static_cast<int32_t>(words() % l.rows)));
        const SampledTin sampled = SampleAndMeasure(l, kPerTile, kSide, kLevels, xyz, n);
        const Delaunay& delaunay = sampled.delaunay;
        const std::vector<double>& deviations = sampled.deviations;
        ASSERT_EQ(deviations.size(), static_cast<size_t>(kSide * kSide * kLevels));
        // The TIN's height at (x, y), or NaN beyond it.
        auto tinHeight = [&](double x, double y) {
            Delaunay::Locate_type type;
            int li;
            const auto face = delaunay.locate(Kernel::Point_2(x, y), type, li);
            if (type == Delaunay::OUTSIDE_CONVEX_HULL || type == Delaunay::OUTSIDE_AFFINE_HULL)
                return static_cast<long double>(NAN);
            std::array<const std::array<double, 3>*, 3> c;
            for (int m = 0; m < 3; ++m) c[m] = &xyz[face->vertex(m)->info()];
            const long double ax = (*c[0])[0], ay = (*c[0])[1], az = (*c[0])[2];
            const long double bx = (*c[1])[0] - ax, by = (*c[1])[1] - ay, bz = (*c[1])[2] - az;
            const long double cx = (*c[2])[0] - ax, cy = (*c[2])[1] - ay, cz = (*c[2])[2] - az;
            const long double area = bx * cy - by * cx;
            const long double u = ((x - ax) * cy - (y - ay) * cx) / area;
            const long double v = (bx * (y - ay) - by * (x - ax)) / area;
            return az + u * bz + v * cz;
        };
        for (int32_t tile = 0; tile < kSide * kSide; ++tile)
            for (int32_t level = 0; level < kLevels; ++level) {
                const double bound = deviations[static_cast<size_t>(tile) * kLevels + level];
                if (!std::isfinite(bound)) continue;
                ++measured;
                const int32_t cells = 1 << level, step = kPerTile / cells;
                for (int32_t k = 0; k < 300; ++k) {
                    const int32_t i = static_cast<int32_t>(words() % cells);
                    const int32_t j = static_cast<int32_t>(words() % cells);
                    const int32_t column = (tile % kSide) * kPerTile + i * step;
                    const int32_t row = (tile / kSide) * kPerTile + j * step;
                    // Where in the cell: a corner, a side, the diagonal or anywhere, each a
                    // hair beside or not.
                    double u = unit(), v = unit();
                    switch (k % 4) {
                        case 0:
                            u = static_cast<double>(words() % 2),
                            v = static_cast<double>(words() % 2);
                            break;
                        case 1:
                            v = static_cast<double>(words() % 2);
                            break;
                        case 2:
                            v = u;
                            break;
                        default:
                            break;
                    }
                    u = std::clamp(u + testsupport::DrawHairOffset(words), 0.0, 1.0);
                    v = std::clamp(v + testsupport::DrawHairOffset(words), 0.0, 1.0);
                    const double x = l.X(column) + u * step * l.stepX;
                    const double y = l.Y(row) + v * step * l.stepY;
                    const long double zt = tinHeight(x, y);
                    if (std::isnan(static_cast<double>(zt))) continue;
                    const long double cu =
                        (x - static_cast<long double>(l.X(column))) / (step * l.stepX);
                    const long double cv =
                        (y - static_cast<long double>(l.Y(row))) / (step * l.stepY);
                    const long double z00 = l.z[l.Index(column, row)];
                    const long double z10 = l.z[l.Index(column + step, row)];
                    const long double z01 = l.z[l.Index(column, row + step)];
                    const long double z11 = l.z[l.Index(column + step, row + step)];
                    // The halves (0,0) (1,1) (1,0) and (0,0) (0,1) (1,1).
                    const long double zc = cu >= cv ? z00 + (z10 - z00) * cu + (z11 - z10) * cv
                                                    : z00 + (z11 - z01) * cu + (z01 - z00) * cv;
                    EXPECT_LE(static_cast<double>(std::abs(zt - zc)), bound)
                        << "case " << n << " tile " << tile << " level " << level << " at " << u
                        << ", " << v;
                }
            }
        // A plane is its own lattice surface: the bound is a rounding's.
        if (roughness == 0)
            for (double d : deviations)
                if (std::isfinite(d)) {
                    EXPECT_LT(d, 1e-6) << "case " << n;
                }
    }
    EXPECT_GT(measured, cases * kSide * kSide);
}

// A tile's deviation found alone against the whole walk's, where triangles reach across
// tiles: corners on the tiles' sides and a hair (1e-15 to 1e-3 of a cell) beside them,
// twins micrometres apart, long slivers across several tiles, and points far beyond the
// lattice whose triangles span it all; coordinates near 1e6, tiles of 5 m and of 2 mm.
TEST(TileLatticeTest, ATileAloneFindsTheDeviationsOfTheWholeWalk) {
    constexpr int32_t kPerTile = 8, kSide = 6, kLevels = 3;
    const int32_t cases = testsupport::RandomCaseCount(8);
    std::mt19937_64 words(40117);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    int32_t beyond = 0;
    for (int32_t n = 0; n < cases; ++n) {
        const double tileSize = n % 2 == 0 ? 5.0 : 0.002;
        TileLattice l;
        l.originX = 1e6 + unit();
        l.originY = 1e6 - unit();
        l.stepX = tileSize / kPerTile;
        l.stepY = l.stepX * (1 + 0.3 * unit());
        l.columns = l.rows = kSide * kPerTile + 1;
        const double width = kSide * kPerTile * l.stepX, height = kSide * kPerTile * l.stepY;
        auto z = [&](double x, double y) {
            return 50 + 3 * std::sin((x - l.originX) / tileSize * 2.1) +
                   2 * std::cos((y - l.originY) / tileSize * 1.7);
        };
        std::vector<std::array<double, 3>> xyz;
        auto add = [&](double x, double y) { xyz.push_back({x, y, z(x, y)}); };
        // The lattice a little beyond on each side, so that its points lie on triangles.
        for (int i = 0; i < 600; ++i)
            add(l.originX - 0.05 * width + 1.1 * width * unit(),
                l.originY - 0.05 * height + 1.1 * height * unit());
        // On the tiles' sides and a hair beside.
        for (int i = 0; i < 120; ++i) {
            const int32_t k = static_cast<int32_t>(words() % (kSide + 1));
            const double hair = (words() % 3 == 0 ? 0.0 : 1.0) * (words() % 2 ? 1 : -1) *
                                std::pow(10.0, -15 + 12 * unit()) * tileSize;
            const double along = unit();
            if (i % 2)
                add(l.X(k * kPerTile) + hair, l.originY + along * height);
            else
                add(l.originX + along * width, l.Y(k * kPerTile) + hair);
        }
        // Twins micrometres apart.
        for (int i = 0; i < 30; ++i) {
            const std::array<double, 3> q = xyz[words() % xyz.size()];
            add(q[0] + 1e-6 * (unit() - 0.5), q[1] + 1e-6 * (unit() - 0.5));
        }
        // Far beyond: triangles across the whole lattice.
        if (n % 4 >= 2) {
            add(l.originX - 30 * width, l.originY + 0.5 * height);
            add(l.originX + 0.5 * width, l.originY + 40 * height);
        }
        const SampledTin sampled = SampleAndMeasure(l, kPerTile, kSide, kLevels, xyz, n);
        const std::vector<double>& whole = sampled.deviations;
        ASSERT_EQ(whole.size(), static_cast<size_t>(kSide * kSide * kLevels));
        beyond += sampled.beyond;
        auto cornersOf = [&](size_t, std::array<const double*, 3>&) { return false; };
        // No tile is found from nothing: the triangles' own tiles are needed.
        const std::vector<uint32_t> none;
        for (size_t tile = 0; tile < static_cast<size_t>(kSide * kSide); ++tile)
            if (whole[tile * kLevels] > 0) {
                EXPECT_LT(TileLatticeDeviation(l, kPerTile, kSide, kLevels, tile, 0, none,
                                               cornersOf),
                          whole[tile * kLevels]);
            }
    }
    EXPECT_GT(beyond, cases * 100);
}

// The plan's TIN lines of a large TIN drawn by pixel, where a window's pixels hold several
// points each, against the same frame with the lines drawn one by one in the records'
// order: every pixel and the line state the frame leaves. Real and random surveys, with
// hole and watershed colours (where the last line through a pixel decides its colour),
// lines longer than a pixel and across the window's sides, points shown; then edits
// between two frames, which the next frame shows as the line-by-line frame does.
class LinesByPixelTest : public PictureChecksumTest {
protected:
    void TearDown() override {
        g_tinLinesByPixel = true;
        g_tinLinesMostlyLongWalked = true;
        g_tinLinesCutToBoxes = true;
        g_tinLinesCountedByColumns = true;
        PictureChecksumTest::TearDown();
    }

public:
    // The TIN's lines and points in a 160 x 120 window, the survey `across` pixels wide and
    // the view's centre `dx`, `dy` from the survey's.
    void ShowLinesAndPoints(double across, double dx = 0, double dy = 0) {
        OpenBirdsEye(160, 120);
        StartState();
        g_showTin = -1;
        g_showPoints = -1;
        g_viewCenterX = g_extentCenterX + dx;
        g_viewCenterY = g_extentCenterY + dy;
        g_viewScale = across / g_extentSize;
    }

    struct Frame {
        std::vector<uint32_t> pixels;
        std::array<int64_t, 5> lineState;
        bool byPixel;
        bool nearWindow;  // line by line over the records near the window alone
    };

    static Frame Paint(bool byPixel) {
        const ViewClient client{g_bufferMaxX, g_bufferMaxY};
        g_tinLinesByPixel = byPixel;
        const int64_t before = g_tinLineFramesByPixel, nearBefore = g_tinLineFramesNearWindow;
        g_redrawMask = -1;
        g_rasterStatus = 0;
        EXPECT_EQ(PaintView(&client), 1);
        g_tinLinesByPixel = true;
        return {WindowPixels(),
                {g_lineColor, g_lineX0, g_lineY0, g_lineX1, g_lineY1},
                g_tinLineFramesByPixel != before,
                g_tinLineFramesNearWindow != nearBefore};
    }

    // The frame painted afresh: projected anew, every record drawn one by one and every
    // point plotted in turn.
    static Frame PaintFresh() {
        ProjectedPoints();
        g_pointsOnThreads = false;
        const Frame exact = Paint(false);
        g_pointsOnThreads = true;
        return exact;
    }

    // A frame against the same view painted afresh: every pixel and the line state it leaves.
    static void ExpectAsFresh(const Frame& frame, const std::string& name) {
        const Frame exact = PaintFresh();
        EXPECT_EQ(Differing(frame, exact), 0u) << name;
        EXPECT_EQ(frame.lineState, exact.lineState) << name;
    }

    // Every point's offsets and off-screen flag as they read now, by number.
    static std::vector<std::array<int32_t, 3>> ScreenFieldsOfEveryPoint() {
        std::vector<std::array<int32_t, 3>> fields(static_cast<size_t>(g_pointCount) + 1);
        for (int32_t i = 1; i <= g_pointCount; ++i)
            fields[i] = {g_points[i].screenX, g_points[i].screenY, g_points[i].hidden};
        return fields;
    }

    // The pixels in which two frames differ; all of them when their sizes do.
    static size_t Differing(const Frame& a, const Frame& b) {
        if (a.pixels.size() != b.pixels.size()) return std::max(a.pixels.size(), b.pixels.size());
        size_t differing = 0;
        for (size_t k = 0; k < a.pixels.size(); ++k) differing += a.pixels[k] != b.pixels[k];
        return differing;
    }

    // A frame of a pan (which left the colour state `color`) against the same view painted
    // afresh, after a reader of every point near the window placed them: each point shown
    // as a whole projection then shows it.
    static void ExpectPanAsFresh(const Frame& panned, uint32_t color, const std::string& at) {
        PlaceNearPoints();
        const std::vector<std::array<int32_t, 3>> all = ScreenFieldsOfEveryPoint();
        const Frame exact = PaintFresh();
        EXPECT_EQ(Differing(panned, exact), 0u) << at;
        EXPECT_EQ(panned.lineState, exact.lineState) << at;
        EXPECT_EQ(color, g_rasterColor) << at;
        ProjectAllData(0);
        size_t differing = 0;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& p = g_points[i];
            if (all[i][2] == 0)
                differing += all[i] != std::array<int32_t, 3>{p.screenX, p.screenY, p.hidden};
        }
        EXPECT_EQ(differing, 0u) << at;
    }

    // Runs of a few pans of up to reach(step) pixels, each run ended by a pan of up to three
    // pixels whose frame is checked as ExpectPanAsFresh checks it, then drawn as the program
    // draws it for the next run to follow.
    static void PanRunsAsFresh(int32_t steps, std::mt19937_64& words, const std::string& name,
                               const std::function<int32_t(int32_t)>& reach) {
        auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
        for (int32_t step = 0; step < steps; ++step) {
            const int32_t most = reach(step);
            for (int32_t pan = below(3); pan >= 0; --pan) {
                PanByPixels(below(2 * most + 1) - most, below(2 * most + 1) - most);
                Paint(true);
            }
            PanByPixels(below(7) - 3, below(7) - 3);
            const Frame panned = Paint(true);
            ExpectPanAsFresh(panned, g_rasterColor, name + ", step " + std::to_string(step));
            Paint(true);
        }
    }

    // The frame by pixel (unless `byPixel` says it must be drawn line by line, over the
    // records near the window alone with `nearWindow`) and line by line over every record;
    // the pixels drawn over the background counted.
    static void ExpectSameFrame(const std::string& name, bool byPixel = true,
                                bool nearWindow = false) {
        const Frame fast = Paint(true);
        const Frame exact = Paint(false);
        EXPECT_EQ(fast.byPixel, byPixel) << name;
        EXPECT_EQ(fast.nearWindow, nearWindow) << name;
        EXPECT_FALSE(exact.byPixel) << name;
        EXPECT_FALSE(exact.nearWindow) << name;
        ASSERT_EQ(fast.pixels.size(), exact.pixels.size());
        size_t differing = 0, drawn = 0;
        for (size_t k = 0; k < fast.pixels.size(); ++k) {
            differing += fast.pixels[k] != exact.pixels[k];
            drawn += exact.pixels[k] != (g_colorTable[10] & 0xFFFFFF);
        }
        EXPECT_EQ(differing, 0u) << name;
        EXPECT_GT(drawn, exact.pixels.size() / 8) << name;
        EXPECT_EQ(fast.lineState, exact.lineState) << name;
    }

    // `lines` records of the TIN made lines 5 to 80 m long between points tinPoints + 1 ..
    // count beyond the TIN, within its square, which the ground grid of the lines covers (a
    // third with negative ends, when `negatives`); the points that end a record marked.
    static std::vector<bool> AddLongLines(int32_t tinPoints, int32_t count, int32_t lines,
                                          bool negatives, std::mt19937_64& words) {
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
        for (int32_t k = 0; k < lines; ++k) {
            TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
            const int32_t a = tinPoints + 1 + below(count - tinPoints);
            const int32_t b = tinPoints + 1 + below(count - tinPoints);
            const double angle = 2 * M_PI * unit(), length = 5 * std::exp2(4 * unit());
            auto inside = [](double v, double d) { return v + d > 1e6 && v + d < 1e6 + 600 ? d : -d; };
            WritePoints()[b].x = g_points[a].x + inside(g_points[a].x, length * std::cos(angle));
            WritePoints()[b].y = g_points[a].y + inside(g_points[a].y, length * std::sin(angle));
            const bool negative = negatives && below(3) == 0;
            e.a = negative ? -a : a;
            e.b = negative ? -b : b;
        }
        std::vector<bool> ends(static_cast<size_t>(count) + 1, false);
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            ends[std::abs(g_tinEdges[i].a)] = true;
            ends[std::abs(g_tinEdges[i].b)] = true;
        }
        return ends;
    }

    // The random TIN of 40000 points (`tinPoints`) and points beyond it up to `count`, a
    // third named, before the first frame so that the frames find the lines as they were
    // summarised: hole and watershed lines, and lines 5 to 80 m long between points beyond
    // the TIN. The points that end a record marked.
    // The random TIN of 40000 points and `count` named points beyond it; the TIN's points.
    static int32_t LoadTinAndPointsBeyond(int32_t count, std::mt19937_64& words) {
        LoadRandomTin(40000);
        const int32_t tinPoints = g_pointCount;
        AddNamedPointsBeyondTheTin(count, words);
        return tinPoints;
    }

    static std::vector<bool> LoadSurveyWithMarkedAndLongLines(int32_t count, std::mt19937_64& words,
                                                              int32_t& tinPoints) {
        LoadRandomTin(40000);
        tinPoints = g_pointCount;
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        AddNamedPointsBeyondTheTin(count, words);
        MarkRecords(1e6 + 150 + 300 * unit(), 1e6 + 150 + 300 * unit(), 150, true);
        MarkRecords(1e6 + 150 + 300 * unit(), 1e6 + 150 + 300 * unit(), 150, false);
        return AddLongLines(tinPoints, count, 400, true, words);
    }

    // Drags one way of a view zoomed in on a survey near 1e6 (see the tests below), with
    // `edits` of the records and points the strips meet between frames.
    void DragOneWayAsFresh(uint64_t seed, bool edits) {
        constexpr int32_t kCount = 210000;
        std::mt19937_64 words(seed);
        int32_t tinPoints = 0;
        LoadSurveyWithMarkedAndLongLines(kCount, words, tinPoints);
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        auto below = [&words](int64_t n) {
            return static_cast<int32_t>(words() % static_cast<uint64_t>(n));
        };
        const std::vector<double> hairs = testsupport::HairOffsets();
        auto hair = [&] {
            return (below(2) ? 1 : -1) * hairs[below(static_cast<int64_t>(hairs.size()))];
        };
        // One round under the sanitizers, which take each frame many times longer.
        const int32_t rounds = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 1 : 2);
        const int32_t fontLoaded = g_fontLoaded;
        g_fontLoaded = 0;
        const int64_t keptBefore = g_stripLinesKept, fromSummaryBefore = g_stripLinesFromSummary;
        constexpr int32_t kFrames = 12;
        for (int32_t round = 0; round < rounds; ++round) {
            ShowLinesAndPoints(1900 * std::exp2(0.5 * unit()), (unit() - 0.5) * 300,
                               (unit() - 0.5) * 300);
            if (round % 2 == 0) {
                // A scale of a power of two and a centre on whole pixels: the ground on half a
                // pixel below is on it exactly, before and after every pan.
                g_viewScale = std::exp2(std::round(std::log2(g_viewScale)));
                g_viewCenterX = std::round(g_viewCenterX * g_viewScale) / g_viewScale;
                g_viewCenterY = std::round(g_viewCenterY * g_viewScale) / g_viewScale;
            }
            g_penSize = 1 + below(4);
            g_showPoints = below(4) == 0 ? 0 : -1;
            Paint(true);
            const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
            const int32_t width = g_bufferMaxX + 1, height = g_bufferMaxY + 1;
            // A pan a frame along the columns or the rows, either way, of a pixel or a few.
            const bool north = below(2) == 0;
            const int32_t step = below(2) ? 1 : 2 + below(3);
            const int32_t way = below(2) ? 1 : -1;
            // A pixel row (or column) as ground, its centre moved by `beside` pixels.
            auto groundOf = [&](int32_t line, bool alongNorth, double beside) {
                const int32_t viewport = alongNorth ? g_viewportCenterY : g_viewportCenterX;
                return (alongNorth ? cx : cy) + (line - viewport + beside) / scale;
            };
            // TIN points beyond either side the drag crosses, as far as it goes: with edits,
            // few enough that the lines they make long leave the edits' lines to be settled.
            const int32_t lines = north ? height : width;
            const int32_t reach = kFrames * step + 4;
            std::vector<int32_t> met;
            for (int32_t k = 0; k < (edits ? 200 : 600); ++k) {
                met.push_back(1 + below(tinPoints));
                RandomPoint& p = WritePoints()[met.back()];
                const int32_t line = below(2) ? -1 - below(reach) : lines + below(reach);
                const double beside =
                    std::array<double, 3>{0, 0.5, -0.5}[below(3)] + (below(3) ? 0 : hair());
                (north ? p.x : p.y) = groundOf(line, north, beside);
                (north ? p.y : p.x) =
                    groundOf(below(north ? width : height), !north, below(2) ? 0.5 : unit() - 0.5);
            }
            Paint(true);
            Paint(true);  // two frames at one change count: the cells and the lines found
            Paint(true);
            const std::string name = "round " + std::to_string(round) + ", scale " +
                                     std::to_string(scale) + ", pen " + std::to_string(g_penSize) +
                                     ", step " + std::to_string(way * step);
            // The records between TIN points, of which the edits take those whose lines the
            // strips of the next frames may meet.
            std::vector<int32_t> tinRecords, soon;
            for (int32_t r = 1; r <= g_tinEdgeCount && edits; ++r) {
                const int64_t a = std::abs(int64_t{g_tinEdges[r].a});
                const int64_t b = std::abs(int64_t{g_tinEdges[r].b});
                if (a >= 1 && a <= tinPoints && b >= 1 && b <= tinPoints) tinRecords.push_back(r);
            }
            // Where a record's line lies across and along the drag, in pixels of this frame.
            auto span = [&](const TinEdge& e, bool across) {
                const RandomPoint& p = g_points[std::abs(e.a)];
                const RandomPoint& q = g_points[std::abs(e.b)];
                auto at = [&](const RandomPoint& r) {
                    return across == north
                               ? g_viewportCenterY + (r.x - g_viewCenterX) * g_viewScale
                               : g_viewportCenterX + (r.y - g_viewCenterY) * g_viewScale;
                };
                return std::pair{std::min(at(p), at(q)), std::max(at(p), at(q))};
            };
            auto metSoon = [&](const TinEdge& e) {
                const double ahead = 4.0 * step + 2;
                const auto [low, high] = span(e, true);
                const auto [first, last] = span(e, false);
                return first < (north ? width : height) && last > -1 &&
                       ((low < 0.5 && high > -ahead) ||
                        (low < lines + ahead && high > lines - 1.5));
            };
            // Records turned hole records and back, hole records turned watershed marks and back,
            // their ends swapped or moved to other points; points moved by a hair or by metres.
            auto edit = [&] {
                soon.clear();
                for (const int32_t r : tinRecords)
                    if (metSoon(g_tinEdges[r])) soon.push_back(r);
                const std::vector<int32_t>& from = soon.empty() ? tinRecords : soon;
                for (int32_t n = 16 + below(48); n > 0; --n) {
                    TinEdge& e = WriteTinEdges()[from[below(from.size())]];
                    const int32_t kind = below(6);
                    if (kind == 1 && e.a < 0 && e.apexSearch != kNoApex && e.apexSearch != 0) {
                        e.apexSearch = -e.apexSearch;
                    } else if (kind <= 1) {
                        e.a = -e.a;
                        e.b = -e.b;
                    } else if (kind == 2) {
                        std::swap(e.a, e.b);
                    } else if (kind < 5) {
                        // Both ends anywhere in the TIN: mostly away from the strips.
                        const int32_t sign = e.a < 0 ? -1 : 1;
                        e.a = sign * (1 + below(tinPoints));
                        e.b = sign * (1 + below(tinPoints));
                    } else {
                        // An end beyond a side.
                        int32_t& end = below(2) ? e.a : e.b;
                        end = (end < 0 ? -1 : 1) * met[below(met.size())];
                    }
                }
                for (int32_t n = below(6); n > 0; --n) {
                    RandomPoint& p = WritePoints()[met[below(met.size())]];
                    (below(2) ? p.x : p.y) +=
                        below(2) ? hair() : (below(2) ? 1 : -1) * (1.0 + below(3));
                }
            };
            for (int32_t frame = 0; frame < kFrames; ++frame) {
                if (edits && frame % 4 == 0) edit();
                PanByPixels(north ? 0 : way * step, north ? way * step : 0);
                const Frame panned = Paint(true);
                if (frame % 4 != 3) continue;
                ExpectPanAsFresh(panned, g_rasterColor, name + ", frame " + std::to_string(frame));
                // Frames as the program draws them, for the drag to follow.
                Paint(true);
                Paint(true);
            }
        }
        g_penSize = 1;
        g_showPoints = -1;
        g_fontLoaded = fontLoaded;
        // The strips drew lines kept from the frames before beside the new ones (after an
        // edit, none), and read the new ones from the summary.
        if (!edits) {
            EXPECT_GT(g_stripLinesKept - keptBefore, rounds * kFrames);
        }
        EXPECT_GT(g_stripLinesFromSummary - fromSummaryBefore, rounds * kFrames);
    }

    // Of the records `every`, those whose line has a pixel in one of `strips` as the line is
    // drawn, counted into `reaching`; the count of them missing from `listed` (ascending).
    static size_t StripLinesMissing(const std::array<PixelBox, 4>& strips,
                                    const std::vector<int32_t>& every,
                                    const std::vector<int32_t>& listed, size_t& reaching) {
        size_t missing = 0;
        for (const int32_t r : every) {
            const int32_t a = std::abs(g_tinEdges[r].a), b = std::abs(g_tinEdges[r].b);
            if (a < 1 || a > g_pointCount || b < 1 || b > g_pointCount) continue;
            PlacePoint(a);
            PlacePoint(b);
            const RandomPoint& p = g_points[a];
            const RandomPoint& q = g_points[b];
            if (p.hidden != 0 || q.hidden != 0) continue;
            bool reaches = false;
            ForEachLinePixel(g_viewportCenterX + p.screenX, g_viewportCenterY + p.screenY,
                             g_viewportCenterX + q.screenX, g_viewportCenterY + q.screenY,
                             [&](int32_t px, int32_t py) {
                                 for (const PixelBox& s : strips)
                                     reaches = reaches || (px >= s.left && px <= s.right &&
                                                           py >= s.top && py <= s.bottom);
                             });
            if (!reaches) continue;
            ++reaching;
            missing += !std::binary_search(listed.begin(), listed.end(), r);
        }
        return missing;
    }

    // Records whose line's middle lies within `radius` metres of the point (x, y): hole
    // records (ends and apex negative), or watershed marks (ends negative).
    static void MarkRecords(double x, double y, double radius, bool hole) {
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            TinEdge& e = WriteTinEdges()[i];
            const RandomPoint& a = g_points[std::abs(e.a)];
            const RandomPoint& b = g_points[std::abs(e.b)];
            if (std::hypot((a.x + b.x) / 2 - x, (a.y + b.y) / 2 - y) > radius) continue;
            e.a = -std::abs(e.a);
            e.b = -std::abs(e.b);
            if (e.apexSearch != kNoApex)
                e.apexSearch = hole ? -std::abs(e.apexSearch) : std::abs(e.apexSearch);
        }
    }

    // `count` of the points first..last moved onto half a pixel of the window's sides in this
    // view (the buffer's centre set by a frame), or a hair beside.
    static void PutPointsOnTheWindowsSides(int32_t count, int32_t first, int32_t last,
                                           std::mt19937_64& words) {
        auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
        auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
        const std::vector<double> hairs = testsupport::HairOffsets();
        const double cx = g_viewCenterX, cy = g_viewCenterY, scale = g_viewScale;
        auto groundX = [&](double row) { return cx + (row - g_viewportCenterY) / scale; };
        auto groundY = [&](double column) { return cy + (column - g_viewportCenterX) / scale; };
        for (int32_t k = 0; k < count; ++k) {
            RandomPoint& p = WritePoints()[first + below(last + 1 - first)];
            const double hair = (below(2) ? 1 : -1) * hairs[below(hairs.size())];
            const double side[] = {0.5, 1.5, g_bufferMaxX - 0.5, g_bufferMaxX - 1.5};
            const double across[] = {0.5, 1.5, g_bufferMaxY - 0.5, g_bufferMaxY - 1.5};
            if (below(2)) {
                p.y = groundY(side[below(4)] + hair);
                p.x = groundX(below(g_bufferMaxY + 1) + unit());
            } else {
                p.x = groundX(across[below(4)] + hair);
                p.y = groundY(below(g_bufferMaxX + 1) + unit());
            }
        }
    }

    // The point nearest the view's centre, and one near the survey's corner.
    static int32_t Nearest(double x, double y) {
        int32_t best = 1;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (std::hypot(g_points[i].x - x, g_points[i].y - y) <
                std::hypot(g_points[best].x - x, g_points[best].y - y))
                best = i;
        return best;
    }
};

// A large survey's points plotted on several threads against the same frame plotted one
// after another: every pixel and the colour state the frame leaves. Many points to a
// pixel (twins, and points a hair apart) in colours of their own, so that the last one
// plotted shows; every pen size, whose pixels reach over the rows where the threads' bands
// meet; points on the buffer's border and beyond it, beyond the projection's range, and
// invalid points shown and hidden.
TEST_F(LinesByPixelTest, ALargeSurveysPointsKeepTheirOneByOnePicture) {
    constexpr int32_t kCount = 210000;
    testsupport::SizePoints(kCount);
    OpenBirdsEye(160, 120);
    StartState();
    g_showPoints = -1;
    const int32_t pen = g_penSize, hideInvalid = g_hideInvalidPoints;
    g_viewCenterX = g_viewCenterY = 1e6;
    g_viewScale = 1;
    const int32_t rounds = testsupport::RandomCaseCount(4);
    std::mt19937_64 words(78);
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    // Valid, invalid, marked by the flat-point dialog (2), invalid while an area tool is open.
    const int16_t invalids[] = {0, 0, 0, 1, 2, 99};
    const uint8_t flags[] = {0, 0, 0, kPointFlagOutline, kPointFlagPickList, kPointFlagPickList2};
    for (int32_t round = 0; round < rounds; ++round) {
        for (int32_t i = 1; i <= kCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            p = RandomPoint{};
            // Rows and columns a little beyond the window's on every side.
            p.x = 1e6 + (unit() - 0.5) * 130;
            p.y = 1e6 + (unit() - 0.5) * 170;
            const int32_t kind = below(40);
            // A twin of the point before, or one a hair beside it.
            if ((kind == 0 || kind == 1) && i > 1) {
                p.x = g_points[i - 1].x + (kind == 1 ? 1e-9 : 0);
                p.y = g_points[i - 1].y - (kind == 1 ? 1e-6 : 0);
            }
            if (kind == 2) p.y = 1e6 + (below(2) ? 80 : -80) + (unit() - 0.5) * 2;  // borders
            if (kind == 3) p.x = 1e15;  // beyond the projection's range
            p.outside = static_cast<int8_t>(below(4) == 0);
            p.invalid = invalids[below(6)];
            p.flags = flags[below(6)];
            if (below(3) == 0) std::snprintf(p.name, sizeof p.name, "#%06X", below(0x1000000));
        }
        g_penSize = 1 + round % 4;
        g_hideInvalidPoints = round % 3 == 1;
        const std::string name =
            "round " + std::to_string(round) + ", pen " + std::to_string(g_penSize);
        const ViewClient client{g_bufferMaxX, g_bufferMaxY};
        auto paint = [&client](bool threads) {
            g_pointsOnThreads = threads;
            g_rasterColor = 0x123456;
            g_redrawMask = -1;
            g_rasterStatus = 0;
            EXPECT_EQ(PaintView(&client), 1);
            g_pointsOnThreads = true;
            return std::make_pair(WindowPixels(), g_rasterColor);
        };
        const int64_t before = g_pointFramesOnThreads;
        const auto fast = paint(true);
        EXPECT_EQ(g_pointFramesOnThreads, before + 1) << name;
        const auto exact = paint(false);
        EXPECT_EQ(g_pointFramesOnThreads, before + 1) << name;
        size_t differing = 0;
        for (size_t k = 0; k < fast.first.size(); ++k) differing += fast.first[k] != exact.first[k];
        EXPECT_EQ(differing, 0u) << name;
        EXPECT_EQ(fast.second, exact.second) << name;
    }
    g_penSize = pen;
    g_hideInvalidPoints = hideInvalid;
}

// A frame that finds the records, points and view as the last one had them paints what
// that frame found; every edit in between must show. The program's own edits of points
// and records run between frames, each followed by a frame checked against one painted
// afresh: projected anew, lines drawn one by one and points plotted one after another.
struct KeptFrameEdit {
    const char* name;
    std::function<void()> apply;
    bool byPixel;  // the frame after it draws the lines by pixel
    bool nearWindow = false;  // or walks only the records near the window
};

// Zoomed in where nearly every line near the window is a pixel long or more: walked one
// by one over the records near the window, and with their pixels marked, each frame as the
// lines drawn one by one over every record give it. Random views of the survey near 1e6,
// across the window's sides, with hole and watershed colours, points shown or not.
TEST_F(LinesByPixelTest, ZoomedFramesOfLongLinesWalkedOrMarkedKeepTheirLineByLinePictures) {
    LoadRandomTin(40000);
    std::mt19937_64 words(92);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    const int32_t rounds = testsupport::RandomCaseCount(3);
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(100, 0, 0);
        const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
        if (round == 1) {
            MarkRecords(centerX + 70, centerY - 30, 200, true);
            MarkRecords(centerX - 40, centerY + 60, 150, false);
        }
        g_showPoints = round % 2 == 0 ? 0 : -1;
        g_viewScale = std::exp2(3 + 2 * unit()) * scale;
        g_viewCenterX = centerX + (unit() - 0.5) * 0.9 * g_extentSize;
        g_viewCenterY = centerY + (unit() - 0.5) * 0.9 * g_extentSize;
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(g_viewScale);
        ExpectSameFrame(name + ", walked", false, true);
        g_tinLinesMostlyLongWalked = false;
        ExpectSameFrame(name + ", marked", true, false);
        g_tinLinesMostlyLongWalked = true;
    }
}

// Before each edit, the second of two like frames paints the lines the first found (by
// pixel or not) and, with `keptPointLists`, the points the first found.
void ExpectEditsShowAfterKeptFrames(const std::vector<KeptFrameEdit>& edits,
                                    bool keptPointLists) {
    auto fresh = [] {
        ProjectedPoints();  // the kept projection, lines and point lists no longer hold
        g_pointsOnThreads = false;
        const LinesByPixelTest::Frame frame = LinesByPixelTest::Paint(false);
        g_pointsOnThreads = true;
        return frame;
    };
    // With the points and without them, whose marks hide most lines.
    auto expectFresh = [&fresh](const std::string& name, bool byPixel, bool nearWindow) {
        for (const int32_t points : {-1, 0}) {
            g_showPoints = points;
            const LinesByPixelTest::Frame kept = LinesByPixelTest::Paint(true);
            const LinesByPixelTest::Frame exact = fresh();
            EXPECT_EQ(kept.byPixel, byPixel) << name;
            EXPECT_EQ(kept.nearWindow, nearWindow) << name;
            ASSERT_EQ(kept.pixels.size(), exact.pixels.size());
            size_t differing = 0;
            for (size_t k = 0; k < kept.pixels.size(); ++k)
                differing += kept.pixels[k] != exact.pixels[k];
            EXPECT_EQ(differing, 0u) << name << (points ? ", points shown" : "");
            EXPECT_EQ(kept.lineState, exact.lineState) << name;
            LinesByPixelTest::Paint(true);  // kept again for the frame without points
        }
        g_showPoints = -1;
    };
    const int32_t pen = g_penSize;
    bool linesShown = true;
    LinesByPixelTest::Paint(true);  // the frame the first two like frames follow
    for (const KeptFrameEdit& edit : edits) {
        LinesByPixelTest::Paint(true);
        const int64_t keptFrames = g_tinLineFramesKept, keptPoints = g_pointFramesKept;
        LinesByPixelTest::Paint(true);
        EXPECT_EQ(g_tinLineFramesKept, keptFrames + (linesShown ? 1 : 0)) << edit.name;
        EXPECT_EQ(g_pointFramesKept, keptPoints + (keptPointLists ? 1 : 0)) << edit.name;
        edit.apply();
        linesShown = g_tinPresent != 0;
        expectFresh(edit.name, edit.byPixel, edit.nearWindow);
    }
    g_penSize = pen;
    g_showGrid = 0;
    ClearRecordedMessages();
}

TEST_F(LinesByPixelTest, EditsBetweenKeptFramesShowAsInAFreshFrame) {
    // A TIN drawn by pixel, among enough points to be plotted on several threads (whose
    // lists are kept); no more than the TIN's in the sanitized run.
    const bool manyPoints = !testsupport::UnderSanitizers();
    LoadRandomTin(40000);
    if (manyPoints) {
        constexpr int32_t kCount = 210000;
        g_pointCapacity = kCount + 100;
        GrowPointBlock(g_pointCapacity);
        std::mt19937_64 words(79);
        for (int32_t i = g_pointCount + 1; i <= kCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            p = RandomPoint{};
            p.x = 1e6 + 600 * static_cast<double>(words() >> 11) * 0x1.0p-53;
            p.y = 1e6 + 600 * static_cast<double>(words() >> 11) * 0x1.0p-53;
        }
        g_pointCount = kCount;
        SetPointEndMarker();
    }
    ShowLinesAndPoints(100);
    const double scale = g_viewScale;
    const int32_t middle = Nearest(g_extentCenterX, g_extentCenterY);
    const int32_t other = Nearest(g_extentCenterX + 150, g_extentCenterY - 120);
    // The last edits leave records naming points that are no longer there: those frames
    // are drawn line by line.
    ExpectEditsShowAfterKeptFrames(
        {
            {"nothing", [] {}, true},
            {"a point moved some pixels", [&] { WritePoints()[middle].y += 23; }, true},
            {"a point moved a hair", [&] { WritePoints()[other].x += 1e-9; }, true},
            {"a point made invalid", [&] { WritePoints()[other].invalid = 1; }, true},
            {"a point renamed to a colour",
             [&] { std::snprintf(WritePoints()[middle].name, 12, "#%06X", 0xFF00FF); }, true},
            {"the lines of invalid points deleted", [] { DeleteUnusedPointTriangles(); }, true},
            {"hole marks inverted", [] { InvertHoleMarks(); }, true},
            {"hole marks released", [] { ReleaseAllHoleMarks(); }, true},
            {"north and east exchanged",
             [] {
                 XySwapChoice choice = OpenXySwapChoice();
                 choice.randomData |= kXySwapChosen;
                 ASSERT_TRUE(SwapXY(choice));
             },
             true},
            {"the last record left out",
             [] {
                 --g_tinEdgeCount;
                 SetTinEndRecord();
             },
             true},
            {"the TIN's colour changed", [] { g_colorTable[30] ^= 0x00FF00; }, true},
            {"the view panned", [] { g_viewCenterY += 40; }, true},
            {"the view zoomed", [&] { g_viewScale = 1.3 * scale; }, true},
            // Below the kept lines and points: their inputs as they were, the picture not.
            {"the grid shown", [] { g_showGrid = -1; }, true},
            {"the background's colour changed", [] { g_colorTable[10] ^= 0x0000FF; }, true},
            {"the points' pen widened", [] { g_penSize = 3; }, true},
            {"a twin point removed as a duplicate",
             [&] {
                 const RandomPoint twin = g_points[middle];
                 WritePoints()[g_pointCount + 1] = twin;
                 ++g_pointCount;
                 SetPointEndMarker();
                 Paint(true);
                 RemoveDuplicatePoints(0.001, 0);
             },
             false},
            {"a point deleted", [&] { DeletePointRecord(other); }, false},
        },
        manyPoints);
}

// Zoomed in on a TIN too dense in long lines to be drawn by pixel: the records near the
// window are walked one by one, found through ground cells laid out before the edits.
TEST_F(LinesByPixelTest, EditsBetweenKeptFramesOfTheRecordsNearTheWindowShowAsInAFreshFrame) {
    g_tinLinesMostlyLongWalked = false;  // the far pan's long lines marked by pixel
    LoadRandomTin(40000);
    ShowLinesAndPoints(400, 20, -10);
    const int32_t middle = Nearest(g_viewCenterX, g_viewCenterY);
    const int32_t far = Nearest(g_extentCenterX - 250, g_extentCenterY + 260);
    ExpectEditsShowAfterKeptFrames(
        {
            {"nothing", [] {}, false, true},
            {"a point moved some pixels", [&] { WritePoints()[middle].y += 9; }, false, true},
            {"a far point moved into the window",
             [&] {
                 WritePoints()[far].x = g_viewCenterX - 4;
                 WritePoints()[far].y = g_viewCenterY + 5;
             },
             false, true},
            {"a record given the far point's end",
             [&] {
                 for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                     if (std::abs(g_tinEdges[i].b) == middle) {
                         WriteTinEdges()[i].a = far;
                         break;
                     }
             },
             false, true},
            {"hole marks inverted", [] { InvertHoleMarks(); }, false, true},
            {"the last record left out",
             [] {
                 --g_tinEdgeCount;
                 SetTinEndRecord();
             },
             false, true},
            {"the view panned", [] { g_viewCenterY += 3 / g_viewScale; }, false, true},
            {"the view panned across the survey's side",
             [] { g_viewCenterX = g_extentCenterX + 0.42 * g_extentSize; }, true, false},
        },
        false);
}

// A TIN too small to be drawn by pixel: its lines drawn one by one are kept all the same.
TEST_F(LinesByPixelTest, EditsBetweenKeptLineByLineFramesShowAsInAFreshFrame) {
    LoadRandomTin(3000);
    ShowLinesAndPoints(150);
    const int32_t middle = Nearest(g_extentCenterX, g_extentCenterY);
    ExpectEditsShowAfterKeptFrames(
        {
            {"nothing", [] {}, false},
            {"a point moved a pixel", [&] { WritePoints()[middle].y += 1 / g_viewScale; }, false},
            {"a point made invalid", [&] { WritePoints()[middle].invalid = 1; }, false},
            {"hole marks inverted", [] { InvertHoleMarks(); }, false},
            {"the TIN's colour changed", [] { g_colorTable[30] ^= 0x00FF00; }, false},
            {"the view panned", [] { g_viewCenterY += 2 / g_viewScale; }, false},
            {"the grid shown", [] { g_showGrid = -1; }, false},
            {"the background's colour changed", [] { g_colorTable[10] ^= 0x0000FF; }, false},
            {"the points' pen widened", [] { g_penSize = 3; }, false},
        },
        false);
}

TEST_F(LinesByPixelTest, ARandomTinAndTheGridSurveyKeepTheirLineByLinePictures) {
    // Zoomed in, the long lines' pixels marked, as these frames compare them.
    g_tinLinesMostlyLongWalked = false;
    LoadRandomTin(40000);
    OpenBirdsEye(160, 120);
    StartState();
    g_showTin = -1;
    // The survey some 100 pixels across in the window's middle: 2 to 3 points to a
    // pixel's side.
    g_viewCenterX = g_extentCenterX;
    g_viewCenterY = g_extentCenterY;
    g_viewScale = 100 / g_extentSize;
    const double centerX = g_viewCenterX, centerY = g_viewCenterY, scale = g_viewScale;
    ExpectSameFrame("random TIN, whole");
    g_showPoints = -1;
    ExpectSameFrame("random TIN with its points");
    g_showPoints = 0;
    // Some lines a pixel long or more, walked through the pixels between their ends.
    g_viewScale = 1.3 * scale;
    ExpectSameFrame("random TIN, lines of about a pixel");
    // Half the survey beyond the window's top and left.
    g_viewScale = 0.8 * scale;
    g_viewCenterX = centerX - 0.3 * g_extentSize;
    g_viewCenterY = centerY + 0.35 * g_extentSize;
    ExpectSameFrame("random TIN across the window's sides");
    g_viewCenterX = centerX;
    g_viewCenterY = centerY;
    g_viewScale = scale;
    MarkRecords(centerX + 60, centerY - 40, 90, true);
    MarkRecords(centerX - 80, centerY + 50, 70, false);
    MarkRecords(centerX - 20, centerY, 40, true);
    ExpectSameFrame("random TIN with hole and watershed colours");
    g_viewScale = 1.3 * scale;
    ExpectSameFrame("hole and watershed colours, lines of about a pixel");
    // Zoomed in: only the lines near the window are walked, those crossing its sides
    // among them; with many of the TIN's lines long and in the window, line by line over
    // the records near the window, and over every record when those are most of the TIN.
    const struct {
        double zoom, dx, dy;
        bool byPixel, nearWindow;
    } zooms[] = {{4, 0, 0, false, true},      {4, 0.37, -0.41, true, false},
                 {8, -0.2, 0.3, true, false}, {16, 0.3, -0.3, true, false},
                 {8, 0.45, 0, true, false},   {16, -0.1, 0.42, true, false},
                 {3, 0.21, -0.17, false, true}, {2.2, -0.24, 0.27, false, true},
                 {5, -0.1, -0.02, false, true}, {1.6, 0, 0, false, false}};
    for (const auto& z : zooms) {
        g_viewScale = z.zoom * scale;
        g_viewCenterX = centerX + z.dx * g_extentSize;
        g_viewCenterY = centerY + z.dy * g_extentSize;
        ExpectSameFrame("zoomed " + std::to_string(z.zoom) + "x at " + std::to_string(z.dx) + ", " +
                            std::to_string(z.dy),
                        z.byPixel, z.nearWindow);
    }
    // Hole and watershed colours zoomed in, the window's sides through them.
    g_viewScale = 4 * scale;
    g_viewCenterX = centerX + 0.1 * g_extentSize;
    g_viewCenterY = centerY - 0.07 * g_extentSize;
    MarkRecords(centerX + 70, centerY - 30, 60, true);
    MarkRecords(centerX + 40, centerY - 60, 30, false);
    ExpectSameFrame("hole and watershed colours zoomed in", false, true);
    g_viewCenterX = centerX;
    g_viewCenterY = centerY;
    g_viewScale = scale;

    // Edits between two frames.
    const int32_t middle = Nearest(centerX, centerY);
    const int32_t corner = Nearest(centerX + 280, centerY + 280);
    const RandomPoint kept = g_points[middle], keptCorner = g_points[corner];
    struct Edit {
        const char* name;
        std::function<void()> apply;
        bool byPixel;
    };
    const Edit edits[] = {
        {"a point moved some pixels", [&] { WritePoints()[middle].y += 23; }, true},
        {"a point moved off the survey, its lines over the background",
         [&] {
             WritePoints()[corner].x += 70;
             WritePoints()[corner].y += 70;
         },
         true},
        {"the point moved a hair", [&] { WritePoints()[middle].x += 1e-9; }, true},
        {"a far point moved into the window, its lines across it",
         [&] {
             WritePoints()[corner].x = g_viewCenterX + 3;
             WritePoints()[corner].y = g_viewCenterY - 2;
         },
         true},
        {"the points back",
         [&] {
             WritePoints()[middle] = kept;
             WritePoints()[corner] = keptCorner;
         },
         true},
        {"a record given a far end",
         [&] {
             for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
                 if (std::abs(g_tinEdges[i].a) == middle) {
                     WriteTinEdges()[i].b = corner;
                     break;
                 }
         },
         true},
        {"records turned into hole records",
         [&] { MarkRecords(centerX + 100, centerY + 100, 12, true); }, true},
        {"a record left out of the TIN",
         [] {
             --g_tinEdgeCount;
             SetTinEndRecord();
         },
         true},
        {"a point beyond the projection's range", [&] { WritePoints()[middle].x = 1e15; }, false},
        {"the point back again", [&] { WritePoints()[middle] = kept; }, true},
    };
    // The whole survey, then zoomed in beside the middle point, where the records near the
    // window are found through the ground cells laid out before the edits (at 4x drawn line
    // by line, a far end's line longer than the window).
    for (const double zoom : {1.0, 4.0, 8.0}) {
        g_viewScale = zoom * scale;
        g_viewCenterX = centerX + (zoom - 1) * 0.01 * g_extentSize;
        g_viewCenterY = centerY - (zoom - 1) * 0.005 * g_extentSize;
        const bool lineByLine = zoom == 4.0;
        for (const Edit& edit : edits) {
            Paint(true);
            edit.apply();
            ExpectSameFrame(std::string(edit.name) + " at " + std::to_string(zoom) + "x",
                            edit.byPixel && !lineByLine, edit.byPixel && lineByLine);
        }
    }
    g_viewScale = scale;
    g_viewCenterX = centerX;
    g_viewCenterY = centerY;

    // The real survey in the normal run; the sanitized one has the random TIN's cases.
    if (testsupport::UnderSanitizers()) return;
    ReleaseDataModel();
    InitDataModel();
    LoadGrid();
    OpenBirdsEye(160, 120);
    StartState();
    g_showTin = -1;
    g_viewCenterX = g_extentCenterX;
    g_viewCenterY = g_extentCenterY;
    g_viewScale = 100 / g_extentSize;
    ExpectSameFrame("grid survey, whole");
    g_showPoints = -1;
    g_viewScale *= 1.3;
    g_viewCenterX += 0.2 * g_extentSize;
    ExpectSameFrame("grid survey with its points, across the window's side");
}


// Frames after pans by whole pixels, each against the frame drawn afresh (projected anew,
// lines drawn one by one, points plotted one after another): a frame may move the last
// one's lines and marks instead of drawing them. Pans of 1 pixel to more than the window
// in every direction, one after another and after a fresh frame; the survey near 1e6 at
// several zooms, near a side of the window, so that its points come to lie on the side,
// a pixel or two inside it and beyond it, and its lines cross the side; points whose
// offsets lie on half a pixel and a hair beside, which the pan's rounding may move a pixel
// more than the rest; the grid below; edits between pans.
TEST_F(LinesByPixelTest, FramesAfterAPanShowAsAFreshFrame) {
    LoadRandomTin(10000);
    const int32_t rounds = testsupport::RandomCaseCount(6);
    std::mt19937_64 words(85);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int64_t movedBefore = g_planLayersMoved;
    int32_t compared = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        // 30 to 100 pixels across the 160 x 120 window, one side of the survey's box 4
        // pixels beyond the window's side to 12 inside it.
        const double across = 30 + 70 * unit();
        const double margin = unit() * 16 - 4;
        ShowLinesAndPoints(across);
        double lowX = INFINITY, highX = -INFINITY, lowY = INFINITY, highY = -INFINITY;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            lowX = std::min(lowX, g_points[i].x);
            highX = std::max(highX, g_points[i].x);
            lowY = std::min(lowY, g_points[i].y);
            highY = std::max(highY, g_points[i].y);
        }
        const double scale = across / std::max(highX - lowX, highY - lowY);
        g_viewScale = scale;
        g_viewCenterX = 0.5 * (lowX + highX);
        g_viewCenterY = 0.5 * (lowY + highY);
        switch (below(4)) {  // east, west, north, south
            case 0:  g_viewCenterY = highY - (80 - margin) / scale; break;
            case 1:  g_viewCenterY = lowY + (80 - margin) / scale; break;
            case 2:  g_viewCenterX = highX - (60 - margin) / scale; break;
            default: g_viewCenterX = lowX + (60 - margin) / scale; break;
        }
        // A few points on half a pixel of this view and a hair beside, anywhere in the window
        // (where the survey's points do not hide them), so that some pans move every point
        // alike.
        for (int32_t k = 0, n = below(5); k < n; ++k) {
            RandomPoint& p = WritePoints()[1 + below(g_pointCount)];
            const double hx = hairs[below(hairs.size())], hy = hairs[below(hairs.size())];
            p.x = g_viewCenterX + (below(100) - 50 + 0.5 + hx) / scale;
            p.y = g_viewCenterY + (below(140) - 70 + 0.5 + hy) / scale;
        }
        g_showTin = below(4) == 0 ? 0 : -1;
        g_showPoints = below(4) == 0 ? 0 : -1;
        g_penSize = 1 + below(4);
        g_showGrid = below(3) == 0 ? -1 : 0;
        g_gridInterval = g_extentSize / (5 + below(40));
        const std::string view = "round " + std::to_string(round);
        const double centerX = g_viewCenterX, centerY = g_viewCenterY;
        bool far = true;
        for (int32_t step = 0; step < 12; ++step) {
            // Back at the round's view after a long pan, and now and then after short ones.
            if (far || below(3) == 0) {
                g_viewCenterX = centerX;
                g_viewCenterY = centerY;
                Paint(true);
            }
            // Mostly short pans, some longer than the window.
            far = below(6) == 0;
            const double reach = std::exp(unit() * std::log(far ? 300.0 : 6.0));
            const double angle = 2 * M_PI * unit();
            const int32_t dx = static_cast<int32_t>(std::lround(reach * std::cos(angle)));
            const int32_t dy = static_cast<int32_t>(std::lround(reach * std::sin(angle)));
            if (below(8) == 0) {
                // An edit: a point moved by a hair, or a record's line given other colours.
                if (below(2) == 0) {
                    WritePoints()[1 + below(g_pointCount)].y += testsupport::LogUniformHair(unit());
                } else {
                    TinEdge& e = WriteTinEdges()[1 + below(g_tinEdgeCount)];
                    e.a = -e.a;
                    e.b = -e.b;
                }
            }
            PanByPixels(dx, dy);
            const Frame panned = Paint(true);
            if (below(3) == 0 && step != 11) continue;  // the next pan follows this frame
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u)
                << view << ", step " << step << ", pan " << dx << " " << dy;
            EXPECT_EQ(panned.lineState, exact.lineState) << view << ", step " << step;
            ++compared;
            Paint(true);  // a frame as the program draws it, for the next pan to follow
        }
    }
    g_penSize = 1;
    g_showGrid = 0;
    // Most pans moved what the frame before had drawn.
    EXPECT_GT(g_planLayersMoved - movedBefore, compared / 2);
}


// A frame whose TIN lines are the first thing drawn leaves the window's clear to the lines:
// where their kept picture lies over the cleared window, only the pixels it does not write
// are cleared. Repeated frames and pans by whole pixels of a survey near 1e6 shown whole
// inside the window and zoomed in (the strips along the sides drawn), each against a fresh
// frame; between frames the window scribbled over (no frame reads what the last one left),
// the grid or the points turned on or off, the background's colour changed, every pen.
TEST_F(LinesByPixelTest, FramesThatLeaveTheClearToTheLinesShowAsAFreshFrame) {
    LoadRandomTin(10000);
    std::mt19937_64 words(97);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const int32_t rounds = testsupport::RandomCaseCount(8);
    const int32_t fontLoaded = g_fontLoaded;
    const uint32_t background = g_colorTable[10];
    const int64_t keptBefore = g_tinLineFramesKept, movedBefore = g_planLayersMoved;
    // The column beyond the window's right side, which the clear writes as well.
    size_t gridShown = 0;
    auto spareColumn = [] {
        std::vector<uint32_t> column;
        for (int32_t r = 0; r <= g_bufferMaxY; ++r) column.push_back(g_rowTable[r][g_bufferMaxX + 1]);
        return column;
    };
    for (int32_t round = 0; round < rounds; ++round) {
        // 40 to 110 pixels across the survey (whole inside the 160 x 120 window), or 600 to
        // 2400 (a part of it).
        const bool zoomed = round % 2 == 1;
        ShowLinesAndPoints(zoomed ? 600 * std::exp2(2 * unit()) : 40 + 70 * unit(),
                           (unit() - 0.5) * 200, (unit() - 0.5) * 200);
        g_fontLoaded = below(4) == 0 ? fontLoaded : 0;
        g_penSize = 1 + below(4);
        g_showPoints = below(4) == 0 ? 0 : -1;
        g_showGrid = 0;
        // Grid lines over the survey, or few and far apart: some beside it alone.
        g_gridInterval = below(2) == 0 ? 600.0 / (5 + below(40)) : 200 + 2000 * unit();
        Paint(true);
        Paint(true);
        for (int32_t step = 0; step < 10; ++step) {
            const std::string at = "round " + std::to_string(round) + ", step " + std::to_string(step);
            switch (below(8)) {
                case 0:
                    for (int32_t r = 0; r <= g_bufferMaxY; ++r)
                        for (int32_t c = 0; c <= g_bufferMaxX + 1; ++c)
                            g_rowTable[r][c] = static_cast<uint32_t>(words());
                    break;
                case 1: g_showGrid = g_showGrid ? 0 : -1; break;
                case 2: g_colorTable[10] ^= 1u << below(24); break;
                case 3: g_showPoints = g_showPoints ? 0 : -1; break;
                case 4: break;  // the same frame again
                default: PanByPixels(below(7) - 3, below(7) - 3); break;
            }
            // Scribbled over now and then after the change as well.
            if (below(4) == 0)
                for (int32_t r = 0; r <= g_bufferMaxY; ++r)
                    for (int32_t c = 0; c <= g_bufferMaxX + 1; ++c)
                        g_rowTable[r][c] = static_cast<uint32_t>(words());
            const Frame frame = Paint(true);
            const std::vector<uint32_t> spare = spareColumn();
            if (below(2) == 0) continue;  // the next frame follows this one
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(frame, exact), 0u) << at << (zoomed ? ", zoomed" : ", whole");
            EXPECT_EQ(frame.lineState, exact.lineState) << at;
            EXPECT_EQ(spare, spareColumn()) << at;
            if (g_showGrid) {
                // The grid shows wherever the frame without it shows the background: a frame
                // drawn afresh would hide a grid cleared away just as well.
                const int32_t tin = g_showTin, points = g_showPoints;
                g_showGrid = 0;
                const Frame without = PaintFresh();
                g_showGrid = -1;
                g_showTin = g_showPoints = 0;
                const Frame grid = PaintFresh();
                g_showTin = tin;
                g_showPoints = points;
                const uint32_t clear = g_colorTable[10] & 0xFFFFFF;
                size_t lost = 0, shown = 0;
                for (size_t k = 0; k < grid.pixels.size() && k < frame.pixels.size(); ++k)
                    if (grid.pixels[k] != clear && without.pixels[k] == clear) {
                        ++shown;
                        lost += frame.pixels[k] != grid.pixels[k];
                    }
                EXPECT_EQ(lost, 0u) << at << ", of " << shown << " grid pixels";
                gridShown += shown;
            }
            // Frames as the program draws them, for the next step to follow.
            Paint(true);
            Paint(true);
        }
    }
    g_penSize = 1;
    g_showGrid = 0;
    g_fontLoaded = fontLoaded;
    g_colorTable[10] = background;
    // Frames repeated the kept lines, and frames moved them; grids were shown.
    EXPECT_GT(gridShown, 0u);
    EXPECT_GT(g_tinLineFramesKept - keptBefore, rounds);
    EXPECT_GT(g_planLayersMoved - movedBefore, rounds);
}

// Pans of TIN lines and points near 1e6 with the outline and the pick lists drawn between
// them, shown whole or zoomed in: where the lines' kept picture moved by the pan is, by the
// frame's word, the points' picture before, the points leave it uncompared, but never where
// a polyline was drawn, in this frame or the one before. Between frames a pick list is
// drawn anew, emptied or given other points near the window, or the outline turned on or
// off; every pen; each frame against a fresh frame.
TEST_F(LinesByPixelTest, PansWithPolylinesDrawnBetweenTheLinesAndThePointsShowAsAFreshFrame) {
    std::mt19937_64 words(113);
    int32_t tinPoints = 0;
    // Enough points for their marks to be kept and moved.
    LoadSurveyWithMarkedAndLongLines(210000, words, tinPoints);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;  // the points drawn alone, not by the text pass
    const int32_t rounds = testsupport::RandomCaseCount(6);
    const int64_t provenBefore = g_keptPixelsProven;
    int32_t compared = 0;
    auto setList = [](IndexList& list, const std::vector<int32_t>& entries) {
        list.Reset();
        for (const int32_t i : entries) list.Append(i);
    };
    // Points shown in the window: `count` of those within `reach` pixels of its centre.
    auto nearPoints = [&](int32_t count, double reach) {
        std::vector<int32_t> near;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (std::abs(g_points[i].x - g_viewCenterX) * g_viewScale < reach &&
                std::abs(g_points[i].y - g_viewCenterY) * g_viewScale < reach)
                near.push_back(i);
        std::vector<int32_t> chosen;
        for (int32_t k = 0; k < count && !near.empty(); ++k)
            chosen.push_back(near[static_cast<size_t>(below(near.size()))]);
        return chosen;
    };
    for (int32_t round = 0; round < rounds; ++round) {
        // 40 to 110 pixels across the survey (whole inside the 160 x 120 window), or 250
        // to 1000 (a part of it, with marks enough for the points' picture to be kept).
        const bool zoomed = round % 3 == 2;
        ShowLinesAndPoints(zoomed ? 250 * std::exp2(2 * unit()) : 40 + 70 * unit(),
                           (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        setList(g_pickList, {});
        setList(g_pickList2, {});
        Paint(true);
        Paint(true);
        Paint(true);  // two frames at one change count: the cells and the lines found
        for (int32_t step = 0; step < 12; ++step) {
            const std::string at = "round " + std::to_string(round) + ", step " + std::to_string(step);
            switch (below(8)) {
                case 0: setList(g_pickList, nearPoints(2 + below(4), 20 + 40 * unit())); break;
                case 1: setList(g_pickList2, nearPoints(2 + below(3), 50)); break;
                case 2: setList(g_pickList, {}); break;
                default: break;  // the same polylines
            }
            PanByPixels(below(7) - 3, below(7) - 3);
            const Frame frame = Paint(true);
            if (below(3) == 0) continue;  // the next frame follows this one
            ++compared;
            ExpectAsFresh(frame, at + (zoomed ? ", zoomed" : ", whole"));
            // Frames as the program draws them, for the next step to follow.
            Paint(true);
            Paint(true);
        }
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    setList(g_pickList, {});
    setList(g_pickList2, {});
    EXPECT_GT(compared, rounds);
    // Frames left pixels uncompared.
    EXPECT_GT(g_keptPixelsProven, provenBefore);
}

// Zoomed in on a large survey, a frame reads only the points and records near the window
// (by cells of the ground): panned frames at zoom 1 to 64 near 1e6 against a frame painted
// afresh, every record drawn one by one and every point plotted in turn. Lines whose ends
// both lie beyond the window but which cross it, hole and watershed lines over the TIN's
// (the last line through a pixel gives its colour), twins and points a hair apart in
// colours of their own (the last plotted shows), points on half a pixel of the window's
// sides and a hair beside, and now and then a point beyond the projection's range.
TEST_F(LinesByPixelTest, ZoomedPansOfALargeSurveyShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    LoadRandomTin(40000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(88);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    AddNamedPointsBeyondTheTin(kCount, words);
    const int32_t rounds = testsupport::RandomCaseCount(5);
    const int64_t lookupsBefore = g_pointCellLookups;
    for (int32_t round = 0; round < rounds; ++round) {
        const double zoom = std::exp2(6 * unit());
        ShowLinesAndPoints(100 * zoom, (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        const double scale = g_viewScale;
        Paint(true);  // the viewport's centre on the buffer
        const double cx = g_viewCenterX, cy = g_viewCenterY;
        // Lines between points beyond the window on either side of it, crossing it.
        const double halfX = 60 / scale, halfY = 80 / scale;
        for (int32_t k = 0; k < 30; ++k) {
            const double angle = 2 * M_PI * unit(), reach = (1.3 + 4 * unit()) * (halfX + halfY);
            const double sx = std::sin(angle) * reach, sy = std::cos(angle) * reach;
            const double along = (unit() - 0.5) * 0.6;
            TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
            const int32_t a = tinPoints + 1 + below(kCount - tinPoints);
            const int32_t b = tinPoints + 1 + below(kCount - tinPoints);
            WritePoints()[a].x = cx + sx + along * sy;
            WritePoints()[a].y = cy + sy - along * sx;
            WritePoints()[b].x = cx - sx + along * sy;
            WritePoints()[b].y = cy - sy - along * sx;
            const bool negative = below(3) == 0;
            e.a = negative ? -a : a;
            e.b = negative ? -b : b;
        }
        MarkRecords(cx + (unit() - 0.5) * 2 * halfX, cy + (unit() - 0.5) * 2 * halfY,
                    halfX * unit(), below(2) == 0);
        PutPointsOnTheWindowsSides(40, tinPoints + 1, kCount, words);
        const int32_t far = tinPoints + 1 + below(kCount - tinPoints);
        const double farX = g_points[far].x;
        if (round % 4 == 3) WritePoints()[far].x = 1e15;
        const std::string name = "round " + std::to_string(round) + ", zoom " +
                                 std::to_string(zoom) + ", pen " + std::to_string(g_penSize);
        Paint(true);
        Paint(true);  // two frames at one change count: the cells are made
        for (int32_t step = 0; step < 6; ++step) {
            const int32_t reach = step == 5 ? 200 : 1 + below(6);
            PanByPixels(below(2 * reach + 1) - reach, below(2 * reach + 1) - reach);
            const Frame panned = Paint(true);
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << name << ", step " << step;
            EXPECT_EQ(panned.lineState, exact.lineState) << name << ", step " << step;
            Paint(true);  // as the program draws it, for the next pan to follow
        }
        WritePoints()[far].x = farX;
    }
    g_penSize = 1;
    // The cells answered some frames.
    EXPECT_GT(g_pointCellLookups, lookupsBefore);
}

// A survey too small for the threads, zoomed in: its marks found into lists by bands from
// the points near the window alone, kept, and moved by the pans with the uncovered strips
// plotted afresh, each frame and the colour state it leaves as the marks plotted one by
// one over a whole projection give them. Twins and points a hair apart in colours of their
// own, points on half a pixel of the window's sides and a hair beside, invalid and marked
// points shown and hidden, every pen.
TEST_F(LinesByPixelTest, ZoomedPansOfASmallSurveyPlotItsMarksNearTheWindowAsAFreshFrame) {
    constexpr int32_t kCount = 70000;
    LoadRandomTin(40000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(95);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const int16_t invalids[] = {0, 0, 0, 1, 2, 99};
    const uint8_t flags[] = {0, 0, 0, kPointFlagOutline, kPointFlagPickList, kPointFlagPickList2};
    AddPointsBeyondTheTin(kCount, words, [&](RandomPoint& p) {
        if (below(3) == 0) std::snprintf(p.name, sizeof p.name, "#%06X", below(0x1000000));
        p.invalid = invalids[below(6)];
        p.flags = flags[below(6)];
    });
    const int32_t rounds = testsupport::RandomCaseCount(4);
    const int32_t fontLoaded = g_fontLoaded, hideInvalid = g_hideInvalidPoints;
    g_fontLoaded = 0;  // the points drawn alone, not by the text pass
    const int64_t listedBefore = g_pointFramesOnThreads, movedBefore = g_planLayersMoved;
    for (int32_t round = 0; round < rounds; ++round) {
        // 2000 to 16000 pixels across the survey: the window and the lines' reach around it
        // a small part of it.
        ShowLinesAndPoints(2000 * std::exp2(3 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + round % 4;
        g_hideInvalidPoints = below(2) == 0;
        Paint(true);  // the viewport's centre on the buffer
        const double scale = g_viewScale;
        PutPointsOnTheWindowsSides(16, tinPoints + 1, kCount, words);
        Paint(true);
        Paint(true);  // two frames at one change count: the cells are made
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(scale) + ", pen " + std::to_string(g_penSize);
        PanRunsAsFresh(6, words, name, [&](int32_t step) { return step == 5 ? 150 : 1 + below(4); });
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    g_hideInvalidPoints = hideInvalid;
    // The marks were found in lists, and pans moved what the frame before had drawn.
    EXPECT_GT(g_pointFramesOnThreads - listedBefore, 6 * rounds);
    EXPECT_GT(g_planLayersMoved - movedBefore, 2 * rounds);
}

// A zoomed pan plots its marks only in the strips the pan uncovered: a mark whose point lies
// just beside a strip, in the moved box, reaches a pixel into it. Points well inside every
// column and every row of the window, a few of each, so that whole-pixel pans keep points
// beside every side of every strip and move them all alike; each pen size, pans of every
// direction: each panned frame as a fresh frame.
TEST_F(LinesByPixelTest, ZoomedPansPlotTheMarksReachingTheirStripsFromBesideThem) {
    constexpr int32_t kCount = 210000;
    LoadRandomTin(40000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(97);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    AddPointsBeyondTheTin(kCount, words, [&](RandomPoint& p) {
        if (below(3) == 0) std::snprintf(p.name, sizeof p.name, "#%06X", below(0x1000000));
    });
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;  // the points drawn alone, not by the text pass
    const int64_t movedBefore = g_planLayersMoved;
    for (int32_t round = 0; round < rounds; ++round) {
        // 1000 to 1500 pixels across the survey: more points near the window than a
        // sixteenth of its pixels, so that their marks are moved.
        ShowLinesAndPoints(1000 * std::exp2(0.6 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + round % 4;
        Paint(true);  // the viewport's centre on the buffer
        const double cx = g_viewCenterX, cy = g_viewCenterY, scale = g_viewScale;
        auto groundX = [&](double row) { return cx + (row - g_viewportCenterY) / scale; };
        auto groundY = [&](double column) { return cy + (column - g_viewportCenterX) / scale; };
        auto within = [&] { return 0.8 * (unit() - 0.5); };
        int32_t next = tinPoints + 1;
        for (int32_t k = 0; k < 3; ++k) {
            for (int32_t column = -10; column <= g_bufferMaxX + 10; ++column) {
                RandomPoint& p = WritePoints()[next++];
                p.y = groundY(column + within());
                p.x = groundX(below(g_bufferMaxY + 1) + unit());
            }
            for (int32_t row = -10; row <= g_bufferMaxY + 10; ++row) {
                RandomPoint& p = WritePoints()[next++];
                p.x = groundX(row + within());
                p.y = groundY(below(g_bufferMaxX + 1) + unit());
            }
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells are made
        const std::string name = "round " + std::to_string(round) + ", pen " + std::to_string(g_penSize);
        PanRunsAsFresh(5, words, name, [](int32_t) { return 2; });
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    // Pans moved what the frame before had drawn.
    EXPECT_GT(g_planLayersMoved - movedBefore, 2 * rounds);
}

// Pans of a zoomed view that project only the points near the window: each frame, also a
// pan after such a pan, pixel by pixel as a fresh frame (lines between points beyond the
// window crossing it among them, some reaching far), and the first pick after the pans as
// the points' ground places give it, made where a point stood before them.
TEST_F(LinesByPixelTest, PansProjectingOnlyThePointsNearTheWindowShowAndPickAsAFreshFrame) {
    LoadRandomTin(40000);
    std::mt19937_64 words(89);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    // Records given ends 1 cm to 300 m apart before the first frame: no edit since its
    // lines were found.
    for (int32_t k = 0; k < 400; ++k) {
        TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
        const int32_t a = 1 + below(static_cast<uint64_t>(g_pointCount));
        const double length = 0.01 * std::exp2(15 * unit()), angle = 2 * M_PI * unit();
        const RandomPoint& p = g_points[a];
        int32_t b = a;
        for (int32_t i = 1; i <= g_pointCount; ++i)
            if (std::hypot(g_points[i].x - p.x - length * std::cos(angle),
                           g_points[i].y - p.y - length * std::sin(angle)) <
                std::hypot(g_points[b].x - p.x - length * std::cos(angle),
                           g_points[b].y - p.y - length * std::sin(angle)))
                b = i;
        const bool negative = below(3) == 0;
        e.a = negative ? -a : a;
        e.b = negative ? -b : b;
    }
    // Where the view puts point i in the window (rows down), by the point's ground place.
    auto pixel = [](int32_t i, int64_t& column, int64_t& row) {
        column = g_viewportCenterX + std::llround((g_points[i].y - g_viewCenterY) * g_viewScale);
        row = g_viewportCenterY - std::llround((g_points[i].x - g_viewCenterX) * g_viewScale);
        return column > 0 && column < g_bufferMaxX && row > 0 && row < g_bufferMaxY;
    };
    auto within = [&pixel](int32_t i, int32_t column, int32_t row) {
        int64_t c, r;
        return pixel(i, c, r) && (c - column) * (c - column) + (r - row) * (r - row) < kPickRadius2;
    };
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int64_t nearBefore = g_framesProjectedNearWindow;
    const int32_t fontLoaded = g_fontLoaded;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(1000 * std::exp2(2 * unit()), (unit() - 0.5) * 400, (unit() - 0.5) * 400);
        // The lines alone, no text pass: this survey's marks would be plotted one by one,
        // over every point.
        g_showPoints = 0;
        g_fontLoaded = 0;
        g_penSize = 1 + below(4);
        Paint(true);  // the viewport's centre on the buffer
        Paint(true);
        Paint(true);  // the cells and the lines found at one change count
        const std::string name = "round " + std::to_string(round);
        for (int32_t step = 0; step < 5; ++step) {
            // A point in the window before the pans.
            int32_t before = 0;
            int64_t column = 0, row = 0;
            for (int32_t k = 0; k < 1000 && before == 0; ++k) {
                const int32_t i = 1 + below(static_cast<uint64_t>(g_pointCount));
                if (pixel(i, column, row)) before = i;
            }
            // The last pan takes the window beyond the survey, far from the ground whose
            // points it projected: no point is then near the pick.
            const int32_t reach = 1 + below(8);
            if (step == 4) {
                g_viewCenterX += (below(2) ? 1 : -1) * (1000 + 500 * unit());
                g_viewCenterY += (below(2) ? 1 : -1) * (1000 + 500 * unit());
            } else {
                PanByPixels(below(2 * reach + 1) - reach, below(2 * reach + 1) - reach);
            }
            Paint(true);
            PanByPixels(below(7) - 3, below(7) - 3);
            const Frame panned = Paint(true);
            // Two picked points, mostly beyond the window, read before anything projects
            // again: the two-point box is placed by their screen places as a full
            // projection gives them.
            g_pickedPoint = 1 + below(static_cast<uint64_t>(g_pointCount));
            g_pickedPoint2 = 1 + below(static_cast<uint64_t>(g_pointCount));
            const TwoPointInfoPlace afterPan = TwoPointInfoReference(7, 9);
            ProjectAllData(0);
            const TwoPointInfoPlace projected = TwoPointInfoReference(7, 9);
            EXPECT_EQ(afterPan.x, projected.x) << name << ", step " << step;
            EXPECT_EQ(afterPan.y, projected.y) << name << ", step " << step;
            g_pickedPoint = g_pickedPoint2 = 0;
            if (before != 0) {
                const auto c = static_cast<int32_t>(column), r = static_cast<int32_t>(row);
                const int32_t picked = FindPointAtCursor(c, r, kPickRadius2);
                bool any = false;
                for (int32_t i = 1; i <= g_pointCount && !any; ++i) any = within(i, c, r);
                EXPECT_EQ(picked != 0, any) << name << ", step " << step;
                if (picked != 0) {
                    EXPECT_TRUE(within(picked, c, r)) << name << ", step " << step;
                }
            }
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << name << ", step " << step;
            EXPECT_EQ(panned.lineState, exact.lineState) << name << ", step " << step;
            Paint(true);
        }
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    // Frames projected only the points near the window.
    EXPECT_GT(g_framesProjectedNearWindow, nearBefore);
}

// Pans that project only the points near the window, the ground around it as far as the
// longest lines of the cells near it reach: lines of the cells from a few metres to just
// under the longest a cell keeps, each from a point in the window to a point that far away
// (either end stored first), which the reach must take in, against a fresh frame. Zoomed
// far in, the lines near the window are few for its pixels but long: their picture is
// kept and moved by the pans, the uncovered strips drawn afresh.
TEST_F(LinesByPixelTest, PansProjectingThePointsAsFarAsTheLinesNearTheWindowReachShowAsAFreshFrame) {
    LoadRandomTin(40000);
    std::mt19937_64 words(97);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    // About the summary's cells: its lines over 48 to a cell of the survey's 600 m square.
    const double side = 600 / std::sqrt(g_tinEdgeCount / 48.0);
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int64_t nearBefore = g_framesProjectedNearWindow;
    int64_t movedFar = 0;
    const int32_t fontLoaded = g_fontLoaded;
    for (int32_t round = 0; round < rounds; ++round) {
        const bool far = round % 2 == 1;
        ShowLinesAndPoints((far ? 16000 : 2000) * std::exp2(unit()), (unit() - 0.5) * 200,
                           (unit() - 0.5) * 200);
        g_showPoints = 0;
        g_fontLoaded = 0;
        g_penSize = 1 + below(4);
        Paint(true);  // the viewport's centre on the buffer
        const double cx = g_viewCenterX, cy = g_viewCenterY;
        const double halfX = g_bufferMaxY / 2.0 / g_viewScale;
        const double halfY = g_bufferMaxX / 2.0 / g_viewScale;
        for (const double cells : {0.3, 0.9, 1.6, 2.4, 3.1, 3.6, 3.9}) {
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t in = Nearest(cx + (unit() - 0.5) * 1.6 * halfX,
                                           cy + (unit() - 0.5) * 1.6 * halfY);
                const double angle = 2 * M_PI * unit(), length = cells * side;
                const int32_t out = Nearest(g_points[in].x + length * std::cos(angle),
                                            g_points[in].y + length * std::sin(angle));
                TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
                const bool inFirst = below(2) == 0, negative = below(3) == 0;
                e.a = (negative ? -1 : 1) * (inFirst ? in : out);
                e.b = (negative ? -1 : 1) * (inFirst ? out : in);
            }
        }
        Paint(true);
        Paint(true);  // the cells and the lines found at one change count
        const std::string name = "round " + std::to_string(round);
        for (int32_t step = 0; step < 5; ++step) {
            // A run of pans: the second on keeps the lines' picture, the next moves it.
            const int32_t reach = step == 4 ? 120 : 1 + below(6);
            PanByPixels(below(2 * reach + 1) - reach, below(2 * reach + 1) - reach);
            Paint(true);
            for (int32_t pan = below(2); pan >= 0; --pan) {
                PanByPixels(below(7) - 3, below(7) - 3);
                Paint(true);
            }
            PanByPixels(below(7) - 3, below(7) - 3);
            const int64_t movedBefore = g_planLayersMoved;
            const Frame panned = Paint(true);
            if (far) movedFar += g_planLayersMoved - movedBefore;
            ExpectAsFresh(panned, name + ", step " + std::to_string(step));
            Paint(true);
        }
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    // Frames projected only the points near the window, and pans far in moved the lines.
    EXPECT_GT(g_framesProjectedNearWindow, nearBefore);
    EXPECT_GT(movedFar, 0);
}

// The bound a zoomed pan lists the points in holds both ends of every line that meets the
// window (with a pixel to spare), but for the far lines' ends it lists apart: each line
// tested in the test's own terms, its ends through the view's transform and the segment
// clipped to the window. The lines of the cells from a fraction to nearly four cells long,
// on and a hair beside whole cells, each from a point in the window or just beyond its
// sides, at pans of one and several pixels one way and to and fro, near (1e6, 1e6).
TEST_F(LinesByPixelTest, TheLineEndsBoundHoldsEveryLineMeetingTheWindow) {
    LoadRandomTin(40000);
    std::mt19937_64 words(3301);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const double side = 600 / std::sqrt(g_tinEdgeCount / 48.0);
    const int32_t rounds = testsupport::RandomCaseCount(2);
    int64_t checked = 0, meeting = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        // A window of a few to some tens of the summary's cells.
        ShowLinesAndPoints(600 * std::exp2(2 * unit()), (unit() - 0.5) * 300,
                           (unit() - 0.5) * 300);
        OpenBirdsEye(480, 360);
        g_showPoints = 0;
        Paint(true);
        const double halfX = g_bufferMaxY / 2.0 / g_viewScale;
        const double halfY = g_bufferMaxX / 2.0 / g_viewScale;
        for (int32_t k = 0; k < 24; ++k) {
            const double spread = below(2) ? 1.0 : 1.2;
            const int32_t in = Nearest(g_viewCenterX + (unit() - 0.5) * 2 * spread * halfX,
                                       g_viewCenterY + (unit() - 0.5) * 2 * spread * halfY);
            const double whole = 1 + below(4);
            const double cells = below(3) == 0   ? whole
                                 : below(2) == 0 ? whole + (below(2) ? 1 : -1) * 1e-3
                                                 : 0.2 + 3.7 * unit();
            const double angle = 2 * M_PI * unit(), length = cells * side;
            const int32_t out = Nearest(g_points[in].x + length * std::cos(angle),
                                        g_points[in].y + length * std::sin(angle));
            TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
            const bool inFirst = below(2) == 0;
            e.a = inFirst ? in : out;
            e.b = inFirst ? out : in;
        }
        Paint(true);
        Paint(true);  // the lines summarised at one change count
        int32_t wayX = below(3) - 1, wayY = below(3) - 1;
        for (int32_t step = 0; step < 8; ++step) {
            const int32_t length = below(2) ? 1 : 2 + below(12);
            if (below(4) == 0) {
                wayX = -wayX;
                wayY = -wayY;
            }
            PanByPixels(wayX * length, wayY * length + (wayX == 0 && wayY == 0 ? 1 : 0));
            Paint(true);
            const int32_t last = std::min(g_tinEdgeCount, g_tinEdgesBlock.Size() - 2);
            const int32_t points = std::min(g_pointCount, g_pointsBlock.Size() - 2);
            double margin = 2, reach = 0;
            GroundBox ends;
            std::vector<int32_t> farEnds;
            ASSERT_TRUE(TinLineEndsNearWindow(last, points, g_viewCenterX, g_viewCenterY,
                                              g_viewScale, margin, reach, ends, farEnds));
            std::sort(farEnds.begin(), farEnds.end());
            // The window's pixels with one to spare, in the view's continuous offsets.
            const double left = g_clipLeft - 1.0 - g_viewportCenterX;
            const double right = g_bufferMaxX + 1.0 - g_viewportCenterX;
            const double top = g_clipTop - 1.0 - g_viewportCenterY;
            const double bottom = g_bufferMaxY + 1.0 - g_viewportCenterY;
            auto column = [](const RandomPoint& p) { return (p.y - g_viewCenterY) * g_viewScale; };
            auto row = [](const RandomPoint& p) { return (p.x - g_viewCenterX) * g_viewScale; };
            const std::string name = "round " + std::to_string(round) + ", step " +
                                     std::to_string(step);
            int32_t missed = 0;
            for (int32_t r = 1; r <= last; ++r) {
                const int32_t a = std::abs(g_tinEdges[r].a), b = std::abs(g_tinEdges[r].b);
                if (a < 1 || a > points || b < 1 || b > points) continue;
                const RandomPoint& p = g_points[a];
                const RandomPoint& q = g_points[b];
                // The part of the segment within the window, by its parameter.
                double t0 = 0, t1 = 1;
                const double c0 = column(p), r0 = row(p), dc = column(q) - c0, dr = row(q) - r0;
                auto clip = [&t0, &t1](double d, double low, double high) {
                    if (d == 0) return low <= 0 && high >= 0;
                    double u0 = low / d, u1 = high / d;
                    if (u0 > u1) std::swap(u0, u1);
                    t0 = std::max(t0, u0);
                    t1 = std::min(t1, u1);
                    return t0 <= t1;
                };
                if (!clip(dc, left - c0, right - c0) || !clip(dr, top - r0, bottom - r0)) continue;
                ++meeting;
                for (const int32_t i : {a, b}) {
                    if (std::binary_search(farEnds.begin(), farEnds.end(), i)) continue;
                    const RandomPoint& end = g_points[i];
                    if (!(end.x >= ends.lowX && end.x <= ends.highX && end.y >= ends.lowY &&
                          end.y <= ends.highY) &&
                        ++missed <= 3)
                        ADD_FAILURE() << name << ": record " << r << " end " << i;
                }
            }
            EXPECT_EQ(missed, 0) << name;
            ++checked;
        }
    }
    EXPECT_EQ(checked, rounds * 8);
    EXPECT_GT(meeting, checked * 20);
}

// A DXF element moved by its typed coordinate after a pan that projected only the points
// near the window, then a pick of a point (which places the points the pan left out): a
// pick of the DXF vertices finds the element where its ground place puts it, not where
// the pan left it. Without the edit, the pick of a point alone leaves nothing to project.
TEST_F(LinesByPixelTest, AnEditAfterAPanThatLeftPointsOutIsProjectedForTheNextReader) {
    LoadRandomTin(40000);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    for (const bool edit : {true, false}) {
        SCOPED_TRACE(edit ? "edited" : "not edited");
        ShowLinesAndPoints(2000, 37, -53);
        g_showPoints = 0;
        const double scale = g_viewScale;
        auto mm = [](double v) { return std::round(v * 1000) / 1000; };
        // A line of two vertices in the window; the first is moved 45 pixels south.
        const double north = mm(g_viewCenterX + 20 / scale), east = mm(g_viewCenterY - 15 / scale);
        DxfTarget target = DXF_TARGET_ENTITIES;
        ASSERT_EQ(EnsureDxfCapacity(target, 2), 1);
        for (const uint8_t pen : {DXF_PEN_MOVE, DXF_PEN_DRAW}) {
            DxfElement& e = AppendDxfRecord(target);
            std::memset(&e, 0, sizeof e);
            e.pen = pen;
            e.x = e.sourceX = pen == DXF_PEN_MOVE ? north : north + 30 / scale;
            e.y = e.sourceY = pen == DXF_PEN_MOVE ? east : east + 30 / scale;
        }
        const int32_t moved = g_dxfElementCount - 1;
        g_dxfElementCountAtLoad = g_dxfElementCount;
        g_projectionValid = 0;
        Paint(true);
        Paint(true);
        Paint(true);  // the cells and the lines found at one change count
        const int64_t nearBefore = g_framesProjectedNearWindow;
        for (const int32_t step : {1, 2}) {  // the second pan follows a plan projection
            PanByPixels(step, -1);
            Paint(true);
        }
        ASSERT_GT(g_framesProjectedNearWindow, nearBefore);
        ASSERT_EQ(g_projectionValid, 0);
        double typed = north;
        if (edit) {
            CVecCreate dialog;
            g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = moved;
            typed = mm(north - 45 / scale);
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", typed);
            dialog.OnCoordinateField(1171, text);
            ASSERT_EQ(g_dxfElementsBlock.Data()[moved].x, typed);
            g_pickedDxfElement = g_pickedDxfFirst = g_pickedDxfLast = 0;
        }
        PickNearestPoint(g_viewportCenterX, g_viewportCenterY, 6, 0);
        if (!edit) {
            EXPECT_EQ(g_projectionValid, 1);
        }
        // Where the view puts the vertex, truncated toward the centre as the lines are.
        const long double column = (static_cast<long double>(east) - g_viewCenterY) * g_viewScale;
        const long double row = (static_cast<long double>(typed) - g_viewCenterX) * g_viewScale;
        const int32_t c = g_viewportCenterX + static_cast<int32_t>(std::trunc(column));
        const int32_t r = g_viewportCenterY - static_cast<int32_t>(std::trunc(row));
        double x = 0, y = 0;
        int32_t vc = 0, vr = 0;
        EXPECT_EQ(FindNearestDxfVertex(c, r, 4, x, y, vc, vr), moved);
        EXPECT_EQ(vc, c);
        EXPECT_EQ(vr, r);
        EXPECT_EQ(x, typed);
    }
    g_fontLoaded = fontLoaded;
}


// A zoomed plan frame of TIN lines and point marks panned by whole pixels is the frame
// before moved by the pan, away from the window's sides (a mark on a side is left out):
// lines crossing the sides keep their pixels. Witness the fresh frame before the pan,
// moved. Ground places near 1e6 drawn at random, so that no offset falls on a half pixel
// (where the nearest pixel's rounding is not moved by a pan); pans of one pixel to beyond
// the window, along an axis and diagonal.
// Zoomed pans whose lines are walked over the records near the window, with points in the
// window moved between them (a hair across half a pixel, or some pixels) and moved beyond
// the offsets' range and back: each frame, the frame after an edit and the pans after it,
// pixel by pixel as a fresh frame. The frames that find the lines' ends from the ground
// their places keep must find them where the points now stand.
TEST_F(LinesByPixelTest, PansWithPointsMovedInTheWindowShowAsAFreshFrame) {
    LoadRandomTin(40000);
    std::mt19937_64 words(91);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t rounds = testsupport::RandomCaseCount(2);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t nearBefore = g_tinLineFramesNearWindow;
    for (int32_t round = 0; round < rounds; ++round) {
        // Lines of one to two pixels, a sixth of them near the window.
        ShowLinesAndPoints(350 + 150 * unit(), (unit() - 0.5) * 150, (unit() - 0.5) * 150);
        g_showPoints = round % 2 == 0 ? -1 : 0;
        g_penSize = 1 + below(4);
        Paint(true);  // the viewport's centre on the buffer
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(g_viewScale) + ", pen " + std::to_string(g_penSize);
        // Points whose pixels the window shows.
        std::vector<int32_t> inWindow;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& p = g_points[i];
            const double column = g_viewportCenterX + (p.y - g_viewCenterY) * g_viewScale;
            const double row = g_viewportCenterY + (p.x - g_viewCenterX) * g_viewScale;
            if (column > 2 && column < g_bufferMaxX - 2 && row > 2 && row < g_bufferMaxY - 2)
                inWindow.push_back(i);
        }
        ASSERT_GT(inWindow.size(), 20u) << name;
        Paint(true);
        Paint(true);  // the cells and the lines found at one change count
        for (int32_t step = 0; step < 6; ++step) {
            // Moved on even steps, where this frame's view puts ground on half a pixel and a
            // hair beside it, some pixels away, or beyond the offsets' range.
            const uint64_t before = ModelChangeCount();
            std::vector<std::pair<int32_t, std::array<double, 2>>> far;
            for (int32_t k = 0; step % 2 == 0 && k < 6; ++k) {
                const int32_t i = inWindow[below(inWindow.size())];
                const RandomPoint& p = g_points[i];
                const double hair = (below(2) ? 1 : -1) * hairs[below(hairs.size())];
                const double column = std::floor((p.y - g_viewCenterY) * g_viewScale) + 0.5;
                const double row = std::floor((p.x - g_viewCenterX) * g_viewScale) + 0.5;
                switch (below(4)) {
                    case 0:
                        WritePoints()[i].y = g_viewCenterY + column / g_viewScale + hair;
                        break;
                    case 1:
                        WritePoints()[i].x = g_viewCenterX + row / g_viewScale + hair;
                        break;
                    case 2:
                        WritePoints()[i].y += (below(9) - 4) / g_viewScale;
                        break;
                    default:
                        far.push_back({i, {p.x, p.y}});
                        WritePoints()[i].x = 1e15;
                }
            }
            if (step % 2 == 0) {
                ASSERT_NE(ModelChangeCount(), before) << name;
            }
            PanByPixels(below(7) - 3, below(7) - 3);
            const Frame panned = Paint(true);
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << name << ", step " << step;
            EXPECT_EQ(panned.lineState, exact.lineState) << name << ", step " << step;
            Paint(true);
            // Back where they stood, for a pan after the edit and the frame after it.
            for (const auto& [i, at] : far) {
                WritePoints()[i].x = at[0];
                WritePoints()[i].y = at[1];
            }
            if (!far.empty()) Paint(true);
        }
    }
    g_penSize = 1;
    g_showPoints = -1;
    g_fontLoaded = fontLoaded;
    // Frames walked only the records near the window.
    EXPECT_GT(g_tinLineFramesNearWindow, nearBefore + rounds * 6);
}

// Zoomed in, a frame after edits of the records or points draws the lines only where the
// edits changed them, over the picture before there and the kept picture elsewhere: each
// such frame against the same view painted afresh, every pixel and the line state. Records
// turned hole or watershed records and back, those across the window's sides among them;
// points moved by micrometres to metres, onto half a pixel and a hair beside it, and across
// the window's sides; several edits between two frames, and edits before and after a pan.
TEST_F(LinesByPixelTest, FramesAfterEditsDrawnWhereTheyChangedShowAsAFreshFrame) {
    LoadRandomTin(40000);
    std::mt19937_64 words(111);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t rounds = testsupport::RandomCaseCount(8);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t editedBefore = g_tinLineFramesEdited;
    auto pixelOf = [](const RandomPoint& p) {
        return std::array<double, 2>{g_viewportCenterX + (p.y - g_viewCenterY) * g_viewScale,
                                     g_viewportCenterY + (p.x - g_viewCenterX) * g_viewScale};
    };
    for (int32_t round = 0; round < rounds; ++round) {
        // Lines of some six to fifteen pixels, walked one by one near the window.
        ShowLinesAndPoints(1200 + 1800 * unit(), (unit() - 0.5) * 400, (unit() - 0.5) * 400);
        g_showPoints = round % 3 == 0 ? -1 : 0;
        Paint(true);  // the viewport's centre on the buffer
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(g_viewScale);
        // Points whose pixels lie within a few of the window, those near its sides, and the
        // records of their lines, those across a side apart.
        auto inside = [](const std::array<double, 2>& at, double spare) {
            return at[0] > -spare && at[0] < g_bufferMaxX + spare && at[1] > -spare &&
                   at[1] < g_bufferMaxY + spare;
        };
        std::vector<int32_t> near, sides, records, across;
        std::vector<uint8_t> isNear(static_cast<size_t>(g_pointCount) + 1, 0);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const std::array<double, 2> at = pixelOf(g_points[i]);
            if (!inside(at, 8)) continue;
            near.push_back(i);
            isNear[i] = 1;
            if (!inside(at, -8)) sides.push_back(i);
        }
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const int32_t a = std::abs(g_tinEdges[i].a), b = std::abs(g_tinEdges[i].b);
            if (!isNear[a] && !isNear[b]) continue;
            records.push_back(i);
            if (inside(pixelOf(g_points[a]), 0) != inside(pixelOf(g_points[b]), 0))
                across.push_back(i);
        }
        ASSERT_GT(near.size(), 20u) << name;
        ASSERT_FALSE(sides.empty()) << name;
        ASSERT_FALSE(across.empty()) << name;
        // The edits between two frames lie near one place, as a user's do: within some
        // twenty pixels of `focus`.
        std::array<double, 2> focus{};
        auto nearFocus = [&](const std::vector<int32_t>& from, bool records) {
            std::vector<int32_t> picked;
            for (const int32_t k : from) {
                const int32_t i = records ? std::abs(g_tinEdges[k].a) : k;
                const std::array<double, 2> at = pixelOf(g_points[i]);
                if (std::abs(at[0] - focus[0]) < 20 && std::abs(at[1] - focus[1]) < 20)
                    picked.push_back(k);
            }
            return picked.empty() ? from : picked;
        };
        auto edit = [&] {
            const int32_t kind = below(5);
            if (kind <= 1) {
                // A hole or watershed record, or back to the TIN's.
                const std::vector<int32_t> from = nearFocus(kind == 0 ? records : across, true);
                TinEdge& e = WriteTinEdges()[from[below(from.size())]];
                e.a = -e.a;
                e.b = -e.b;
                if (e.apexSearch != kNoApex && below(2)) e.apexSearch = -e.apexSearch;
                return;
            }
            const std::vector<int32_t> from = nearFocus(kind == 4 ? sides : near, false);
            const int32_t i = from[below(from.size())];
            const RandomPoint& p = g_points[i];
            const double hair = (below(2) ? 1 : -1) * hairs[below(hairs.size())];
            const double pixel = 1 / g_viewScale;
            const bool north = below(2) != 0;
            double& to = north ? WritePoints()[i].x : WritePoints()[i].y;
            if (kind == 2) {
                // Micrometres to metres.
                to += (below(2) ? 1 : -1) * std::pow(10.0, -6 + 6.5 * unit());
            } else if (kind == 3) {
                // Onto half a pixel some pixels away, or a hair beside it.
                const double from0 = north ? g_viewCenterX : g_viewCenterY;
                to = from0 + (std::floor((to - from0) / pixel) + below(9) - 4 + 0.5) * pixel + hair;
            } else {
                // Across the window's nearest side, onto half a pixel or beside it.
                const std::array<double, 2> at = pixelOf(p);
                const int32_t axis = north ? 1 : 0;
                const double side = at[axis] < 60 ? -0.5 : (axis == 0 ? g_bufferMaxX : g_bufferMaxY) + 0.5;
                const double centre = axis == 0 ? g_viewportCenterX : g_viewportCenterY;
                const double from0 = north ? g_viewCenterX : g_viewCenterY;
                to = from0 + (side + below(5) - 2 - centre) * pixel + hair;
            }
        };
        Paint(true);
        Paint(true);  // the lines kept
        for (int32_t step = 0; step < 3; ++step) {
            const int32_t edits = 1 + below(4);
            focus = pixelOf(g_points[below(2) ? sides[below(sides.size())] : near[below(near.size())]]);
            for (int32_t k = 0; k < edits; ++k) edit();
            if (step == 1) {
                // Drawn where edited, then panned (the kept lines moved once the pans find
                // the cells), then edited again.
                Paint(true);
                for (int32_t pan = 0; pan < 5; ++pan) {
                    PanByPixels(below(5) - 2, below(5) - 2);
                    Paint(true);
                }
                edit();
                Paint(true);
                edit();
            }
            const Frame frame = Paint(true);
            ExpectAsFresh(frame, name + ", step " + std::to_string(step));
            Paint(true);
            Paint(true);  // kept again after the frame painted afresh
        }
    }
    g_showPoints = -1;
    g_fontLoaded = fontLoaded;
    // Most frames after edits drew the lines only where the edits changed them.
    EXPECT_GT(g_tinLineFramesEdited - editedBefore, 2 * rounds);
}

TEST_F(LinesByPixelTest, ZoomedFramesPannedByWholePixelsAreTheFrameBeforeMoved) {
    LoadRandomTin(40000);
    std::mt19937_64 words(90);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const int32_t rounds = testsupport::RandomCaseCount(12);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(150 * std::exp2(7 * unit()), (unit() - 0.5) * 400, (unit() - 0.5) * 400);
        g_penSize = 1 + below(4);
        const Frame before = PaintFresh();
        const int32_t reach = round % 4 == 3 ? 170 : 1 + below(4);
        const int32_t dx = below(2 * reach + 1) - reach, dy = round % 3 == 0 ? 0 : below(2 * reach + 1) - reach;
        PanByPixels(dx, dy);
        const Frame after = PaintFresh();
        // Where the pan took the frame before's pixels.
        const int32_t width = g_bufferMaxX + 1, rows = static_cast<int32_t>(after.pixels.size()) / width;
        auto pixel = [&](const Frame& f, int32_t x, int32_t y) { return f.pixels[size_t(y) * width + x]; };
        int32_t mx = 0, my = 0;
        size_t best = SIZE_MAX;
        for (const int32_t sx : {-1, 1})
            for (const int32_t sy : {-1, 1}) {
                size_t differing = 0;
                for (int32_t y = 0; y < rows; ++y)
                    for (int32_t x = 0; x < width; ++x) {
                        const int32_t ox = x + sx * dx, oy = y + sy * dy;
                        if (ox >= 0 && ox < width && oy >= 0 && oy < rows)
                            differing += pixel(after, x, y) != pixel(before, ox, oy);
                    }
                if (differing < best) {
                    best = differing;
                    mx = sx * dx;
                    my = sy * dy;
                }
            }
        size_t differing = 0, compared = 0;
        constexpr int32_t kSide = 3;
        for (int32_t y = kSide; y < rows - kSide; ++y)
            for (int32_t x = kSide; x < width - kSide; ++x) {
                const int32_t ox = x + mx, oy = y + my;
                if (ox < kSide || ox >= width - kSide || oy < kSide || oy >= rows - kSide) continue;
                ++compared;
                differing += pixel(after, x, y) != pixel(before, ox, oy);
            }
        EXPECT_EQ(differing, 0u) << "round " << round << ", scale " << g_viewScale << ", pan " << dx
                                 << "," << dy << ", pen " << g_penSize << ", " << compared
                                 << " pixels compared";
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
}
// Pans by whole pixels of a survey shown whole inside the window, whose frames may move the
// frame before's pixels and leave the points' offsets to the readers that ask: each frame
// pixel by pixel as a fresh frame, and the offsets a reader finds (of one point, then of
// every point) as the view's transform gives them in closed form: rounded half away from
// zero, not shown beyond 2^29. Points on half a pixel of the view and a hair beside (a pan
// whose centre does not move by exactly its pixels rounds some of them into the pixel
// beside), twins, now and then a point beyond the offsets' range; pans mostly by whole
// pixels, some by part of a pixel, zooms, edits between pans; points shown and not, every
// pen, the grid.
TEST_F(LinesByPixelTest, WholeViewPansThatWriteNoPointShowAndPlaceAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    LoadRandomTin(2000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(92);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    // Projected, and not drawn: their marks would cover the window.
    AddPointsBeyondTheTin(kCount, words, [](RandomPoint& p) { p.invalid = 1; });
    const std::vector<double> hairs = testsupport::HairOffsets();
    // Whether point i holds the offsets the view's transform gives it.
    auto placed = [](int32_t i) {
        constexpr double kLimit = 536870912.0;
        const RandomPoint& p = g_points[i];
        const double column = std::round((p.y - g_viewCenterY) * g_viewScale);
        const double row = std::round((p.x - g_viewCenterX) * g_viewScale);
        const bool shown = column >= -kLimit && column <= kLimit - 1 && row >= -kLimit &&
                           row <= kLimit - 1;
        return p.hidden == (shown ? 0 : 1) && p.multiUse == 6 &&
               (!shown || (p.screenX == column && p.screenY == row));
    };
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    g_hideInvalidPoints = 1;
    const int64_t unplacedBefore = g_framesPannedUnplaced;
    for (int32_t round = 0; round < rounds; ++round) {
        // 60 to 100 pixels across the 160 x 120 window, a few pixels off its centre.
        ShowLinesAndPoints(60 + 40 * unit(), (unit() - 0.5) * 40, (unit() - 0.5) * 40);
        const bool halves = round % 3 == 1;
        g_showPoints = halves || below(3) != 0 ? -1 : 0;
        g_showTin = below(4) == 0 ? 0 : -1;
        g_penSize = 1 + below(4);
        g_showGrid = below(3) == 0 ? -1 : 0;
        g_gridInterval = g_extentSize / (5 + below(40));
        Paint(true);  // the viewport's centre on the buffer
        const double scale = g_viewScale;
        // In one round of three, points on half a pixel of this view and a hair beside, the
        // last plotted, in colours of their own: most pans round one of them into the pixel
        // beside, and the frame must project every point.
        for (int32_t i = kCount - 39; halves && i <= kCount; ++i) {
            RandomPoint& p = WritePoints()[i];
            auto hair = [&] {
                return below(3) == 0 ? 0.0 : (below(2) ? 1 : -1) * hairs[below(hairs.size())];
            };
            p.y = g_viewCenterY + (below(60) - 30 + 0.5 + hair()) / scale;
            p.x = g_viewCenterX + (below(40) - 20 + 0.5 + hair()) / scale;
            std::snprintf(p.name, sizeof p.name, "#%06X", 0x800000 + below(0x800000));
            p.invalid = 0;
        }
        const int32_t far = tinPoints + 1 + below(kCount - tinPoints);
        const double farX = g_points[far].x;
        if (round % 3 == 2) WritePoints()[far].x = 1e15;
        const std::string view = "round " + std::to_string(round) + ", pen " +
                                 std::to_string(g_penSize) + ", points " +
                                 std::to_string(g_showPoints);
        Paint(true);
        Paint(true);
        const double centerX = g_viewCenterX, centerY = g_viewCenterY;
        for (int32_t step = 0; step < 6; ++step) {
            const std::string name = view + ", step " + std::to_string(step);
            // Points on half a pixel stay there through pans by whole pixels alone.
            const int32_t kind = below(10);
            switch (halves && kind != 2 && kind != 3 ? 9 : kind) {
                case 0:  // part of a pixel
                    g_viewCenterY += (unit() - 0.5) / g_viewScale;
                    break;
                case 1:  // a zoom that keeps the survey inside
                    g_viewScale *= 0.95 + 0.1 * unit();
                    break;
                case 2:  // an edit: a point moved by a hair, or a record's line given other colours
                    if (below(2) == 0) {
                        WritePoints()[1 + below(g_pointCount)].y += testsupport::LogUniformHair(unit());
                    } else {
                        TinEdge& e = WriteTinEdges()[1 + below(g_tinEdgeCount)];
                        e.a = -e.a;
                        e.b = -e.b;
                    }
                    break;
                case 3:  // back at the round's view
                    g_viewCenterX = centerX;
                    g_viewCenterY = centerY;
                    g_viewScale = scale;
                    Paint(true);
                    break;
                case 4:
                case 5:  // a hair of a pixel more than the whole pixels, which add up
                    g_viewCenterY += (below(2) ? 1 : -1) * std::exp2(-14 - 30 * unit()) / g_viewScale;
                    g_viewCenterX += (below(2) ? 1 : -1) * std::exp2(-14 - 30 * unit()) / g_viewScale;
                    break;
                default:
                    break;
            }
            PanByPixels(below(5) - 2, below(5) - 2);
            const Frame panned = Paint(true);
            if (below(3) == 0 && step != 5) continue;  // the next pan follows this frame
            const int32_t one = 1 + below(g_pointCount);
            PlacePoint(one);
            EXPECT_TRUE(placed(one)) << name << ", point " << one << " at " << g_points[one].screenX
                                     << " " << g_points[one].screenY << ", hidden "
                                     << int{g_points[one].hidden} << ", size "
                                     << g_points[one].multiUse;
            PlaceEveryPoint();
            size_t wrong = 0;
            for (int32_t i = 1; i <= g_pointCount; ++i) wrong += !placed(i);
            EXPECT_EQ(wrong, 0u) << name;
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << name;
            EXPECT_EQ(panned.lineState, exact.lineState) << name;
            Paint(true);  // a frame as the program draws it, for the next pan to follow
        }
        // Pans of a pixel and nearly a thousandth, frame after frame: the thousandths add
        // up to more than the points near a midway make up for.
        const int32_t sign = below(2) ? 1 : -1;
        for (int32_t step = 0; step < 6; ++step) {
            PanByPixels(sign, -sign);
            g_viewCenterY -= sign * 0.0009 / g_viewScale;
            g_viewCenterX -= sign * 0.0009 / g_viewScale;
            const Frame panned = Paint(true);
            if (step < 5) continue;
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << view << ", drifting";
            EXPECT_EQ(panned.lineState, exact.lineState) << view << ", drifting";
        }
        WritePoints()[far].x = farX;
    }
    g_penSize = 1;
    g_showGrid = 0;
    g_showTin = -1;
    g_showPoints = -1;
    g_fontLoaded = fontLoaded;
    g_hideInvalidPoints = 0;
    // Pans wrote no point in the rounds without points on half a pixel.
    EXPECT_GT(g_framesPannedUnplaced - unplacedBefore, rounds);
}
}  // namespace

// Whole-view pans by whole pixels and a drift below the rounding edge's slack, of points
// a fraction of the drift to three times it from a midway (one fraction a round), on both
// sides, in colours of their own, the other points a quarter of a pixel from their pixel's
// centre: those the drift rounds into the pixel beside must be found, so each frame shows
// and places every point as a fresh frame; the others round as the pan says, and such pans
// write no point.
TEST_F(LinesByPixelTest, WholeViewPansDriftingFromWholePixelsRoundThePointsNearAMidwayAsAFreshFrame) {
    constexpr int32_t kNearMidway = 60;
    LoadRandomTin(2000);
    std::mt19937_64 words(94);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const int32_t kCount = g_pointCount + kNearMidway;
    AddPointsBeyondTheTin(kCount, words, [](RandomPoint&) {});
    auto placed = [](int32_t i) {
        const RandomPoint& p = g_points[i];
        const double column = std::round((p.y - g_viewCenterY) * g_viewScale);
        const double row = std::round((p.x - g_viewCenterX) * g_viewScale);
        return p.hidden == 0 && p.screenX == column && p.screenY == row;
    };
    // Below the thousandth of a pixel a pan may drift by and still move the frame before's
    // pixels.
    constexpr double kDrifts[] = {2e-5, 1e-4, 6e-4};
    constexpr double kFactors[] = {0.3, 0.6, 0.9, 1.1, 1.8, 3};
    const int32_t rounds = testsupport::RandomCaseCount(12);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t unplacedBefore = g_framesPannedUnplaced;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(60 + 40 * unit(), (unit() - 0.5) * 40, (unit() - 0.5) * 40);
        g_penSize = 1 + below(3);
        g_showTin = below(3) == 0 ? 0 : -1;
        Paint(true);
        const double drift = kDrifts[(round + round / 6) % 3] * (1 + 0.2 * unit());
        const double factor = kFactors[round % 6];
        const double scale = g_viewScale;
        for (int32_t i = 1; i <= kCount - kNearMidway; ++i) {
            RandomPoint& p = WritePoints()[i];
            p.y = g_viewCenterY + (std::round((p.y - g_viewCenterY) * scale) + 0.25) / scale;
            p.x = g_viewCenterX + (std::round((p.x - g_viewCenterX) * scale) - 0.25) / scale;
        }
        // Each point a factor of the drift from a midway in one offset or both, on either side.
        for (int32_t k = 0; k < kNearMidway; ++k) {
            RandomPoint& p = WritePoints()[kCount - k];
            auto offset = [&](int32_t whole, bool nearMidway) {
                const double side = below(2) ? 1 : -1;
                return whole + (nearMidway ? 0.5 + side * drift * factor : 0.25);
            };
            const int32_t axes = below(3);
            p.y = g_viewCenterY + offset(below(60) - 30, axes != 1) / scale;
            p.x = g_viewCenterX + offset(below(40) - 20, axes != 0) / scale;
            std::snprintf(p.name, sizeof p.name, "#%06X", 0x800000 + below(0x800000));
            p.invalid = 0;
        }
        Paint(true);
        Paint(true);
        // The drift one way, none, the other way, none, each with a pan of whole pixels.
        for (int32_t step = 0; step < 4; ++step) {
            const std::string name = "round " + std::to_string(round) + ", drift " +
                                     std::to_string(drift) + ", factor " +
                                     std::to_string(factor) + ", step " + std::to_string(step);
            const double along = step % 2 == 1 ? 0 : step == 0 ? 1 : -1;
            PanByPixels(below(5) - 2, below(5) - 2);
            g_viewCenterY += along * drift / g_viewScale;
            g_viewCenterX += (below(2) ? along : 0) * drift / g_viewScale;
            const Frame panned = Paint(true);
            PlaceEveryPoint();
            size_t wrong = 0;
            for (int32_t i = 1; i <= kCount; ++i) wrong += !placed(i);
            EXPECT_EQ(wrong, 0u) << name;
            ExpectAsFresh(panned, name);
            Paint(true);
        }
    }
    g_penSize = 1;
    g_showTin = -1;
    g_fontLoaded = fontLoaded;
    EXPECT_GT(g_framesPannedUnplaced - unplacedBefore, rounds);
}

// Small edits of a zoomed view's survey, one after another: a line's point moved by a hair,
// by up to a few metres, by hundreds of metres, onto another line's point, a record's ends
// made the other sign. The frame after each compares the survey with the lines' summary;
// the pans after it project the points near the window alone again, each as a fresh frame.
TEST_F(LinesByPixelTest, ZoomedPansAfterSmallEditsProjectNearTheWindowAndShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    LoadRandomTin(40000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(94);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    AddNamedPointsBeyondTheTin(kCount, words);
    auto tinPoint = [&] { return 1 + below(static_cast<uint64_t>(tinPoints)); };
    // Hole and watershed lines among the others: a pixel shows the colour of the last line
    // reaching it.
    MarkRecords(1e6 + 150 + 300 * unit(), 1e6 + 150 + 300 * unit(), 200, true);
    MarkRecords(1e6 + 150 + 300 * unit(), 1e6 + 150 + 300 * unit(), 200, false);
    const int32_t rounds = testsupport::RandomCaseCount(2);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(1000 * std::exp2(2.5 + 1.5 * unit()), (unit() - 0.5) * 300,
                           (unit() - 0.5) * 300);
        g_penSize = 1 + below(3);
        Paint(true);
        Paint(true);
        for (int32_t step = 0; step < 8; ++step) {
            const int32_t kind = below(6);
            RandomPoint& p = WritePoints()[tinPoint()];
            if (kind == 0) {
                p.y += (below(2) ? 1 : -1) * testsupport::LogUniformHair(unit());
            } else if (kind == 1) {
                p.x += (unit() - 0.5) * 6;
                p.y += (unit() - 0.5) * 6;
            } else if (kind == 2) {
                // A line's second end taken across the window from its first one: its cell
                // beside the window no longer reaches as far as the line.
                const TinEdge& e = g_tinEdges[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
                const int32_t a = std::abs(e.a), b = std::abs(e.b);
                if (a >= 1 && a <= tinPoints && b >= 1 && b <= tinPoints) {
                    WritePoints()[b].x = 2 * g_viewCenterX - g_points[a].x;
                    WritePoints()[b].y = 2 * g_viewCenterY - g_points[a].y;
                }
            } else if (kind == 5) {
                // A record's end moved to another point, the record then a hole's.
                TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
                e.b = tinPoint();
                e.a = -std::abs(e.a);
                e.b = -e.b;
            } else if (kind == 3) {
                const RandomPoint& q = g_points[tinPoint()];
                p.x = q.x;
                p.y = q.y;
            } else if (kind == 4) {
                TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
                e.a = -e.a;
                e.b = -e.b;
            }
            const std::string name = "round " + std::to_string(round) + ", step " +
                                     std::to_string(step) + ", edit " + std::to_string(kind);
            Paint(true);  // the survey compared with the summary
            Paint(true);
            PanByPixels(below(7) - 3, below(7) - 3);
            const int64_t nearBefore = g_framesProjectedNearWindow;
            const Frame panned = Paint(true);
            EXPECT_GT(g_framesProjectedNearWindow, nearBefore) << name;
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << name;
            EXPECT_EQ(panned.lineState, exact.lineState) << name;
            // Now and then the whole survey, whose lines are raised by pixel from each
            // point's last line.
            if (step % 2 == 0) continue;
            const double cx = g_viewCenterX, cy = g_viewCenterY, scale = g_viewScale;
            g_viewCenterX = g_extentCenterX;
            g_viewCenterY = g_extentCenterY;
            g_viewScale = (100 + 60 * unit()) / g_extentSize;
            ExpectAsFresh(Paint(true), name + ", whole");
            g_viewCenterX = cx;
            g_viewCenterY = cy;
            g_viewScale = scale;
            Paint(true);
        }
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
}

// Frames after small edits of a survey drawn by pixel, each pixel by pixel as a fresh frame,
// and a zoomed pan after each: one to three of the TIN's points near 1e6 moved by 1e-9 m to
// a metre, onto another line and a hair beside it, a micrometre from another point, moved and
// back, a point of the survey's side out by part of a pixel; the last lines turned to another
// form or a record written as it was while points move; points appended and deleted; the
// points renumbered (a new TIN of as many points and records). The frame after a point edit
// settles the moved points' lines and goes on; the frames after it find them where they are.
TEST_F(LinesByPixelTest, FramesAfterPointEditsAndPansAfterThemShowAsAFreshFrame) {
    LoadRandomTin(40000);
    constexpr int32_t kTinPoints = 40000;
    std::mt19937_64 words(95);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    auto sign = [&below] { return below(2) ? 1.0 : -1.0; };
    auto tinPoint = [&] { return 1 + below(kTinPoints); };
    auto record = [&] { return 1 + below(static_cast<uint64_t>(g_tinEdgeCount)); };
    // Hole, watershed and plain lines mixed, a record in three: a pixel shows the colour of
    // the last line reaching it, which a frame that leaves out a moved point's lines misses.
    for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
        const int32_t form = below(3);
        if (form == 0) continue;
        TinEdge& e = WriteTinEdges()[r];
        e.a = -std::abs(e.a);
        e.b = -std::abs(e.b);
        if (e.apexSearch != kNoApex)
            e.apexSearch = form == 1 ? -std::abs(e.apexSearch) : std::abs(e.apexSearch);
    }
    // Under the sanitizers the whole view's round alone, and fewer steps.
    const bool sanitized = testsupport::UnderSanitizers();
    const int32_t rounds = sanitized ? 1 : testsupport::RandomCaseCount(3);
    const int32_t steps = sanitized ? 3 : 6;
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    int64_t byPixel = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        // The whole survey, some points to a pixel, or zoomed in 4x beside its middle.
        const double zoom = round % 2 == 0 ? 1 : 4;
        ShowLinesAndPoints((60 + 80 * unit()) * zoom, (zoom - 1) * (unit() - 0.5) * 60,
                           (zoom - 1) * (unit() - 0.5) * 60);
        g_showPoints = round == 1 ? -1 : 0;  // the points' marks hide their lines' ends
        g_penSize = 1 + below(3);
        Paint(true);
        Paint(true);
        for (int32_t step = 0; step < steps; ++step) {
            const int32_t kind = below(10), count = 1 + below(3);
            for (int32_t k = 0; k < count && (kind <= 4 || kind >= 8); ++k) {
                const int32_t i = tinPoint();
                const RandomPoint& p = g_points[i];
                if (kind == 0) {
                    // 1e-9 m to a metre, along one axis or both.
                    const double by = sign() * std::pow(10.0, -9 + 9 * unit());
                    const int32_t axes = below(3);
                    if (axes != 1) WritePoints()[i].x += by;
                    if (axes != 0) WritePoints()[i].y -= by;
                } else if (kind == 1) {
                    // Onto another line, or a hair beside it across the line.
                    const TinEdge& e = g_tinEdges[record()];
                    const RandomPoint& a = g_points[std::abs(e.a)];
                    const RandomPoint& b = g_points[std::abs(e.b)];
                    const double t = unit(), length = std::hypot(b.x - a.x, b.y - a.y);
                    const double hair = below(2) ? 0 : sign() * testsupport::LogUniformHair(unit());
                    WritePoints()[i].x = a.x + t * (b.x - a.x) - hair * (b.y - a.y) / length;
                    WritePoints()[i].y = a.y + t * (b.y - a.y) + hair * (b.x - a.x) / length;
                } else if (kind == 2) {
                    // A micrometre from another point.
                    const RandomPoint& q = g_points[tinPoint()];
                    WritePoints()[i].x = q.x + sign() * 1e-6 * below(2);
                    WritePoints()[i].y = q.y + sign() * 1e-6;
                } else if (kind == 3) {
                    // Moved and back: written, and as it was.
                    const RandomPoint was = p;
                    WritePoints()[i].y += 3;
                    WritePoints()[i] = was;
                } else if (kind == 8) {
                    // The point of a side of the survey moved out by part of a pixel: its
                    // lines stay short, and its pixel may now be its own on the background.
                    const int32_t side = below(4);
                    auto outer = [side](const RandomPoint& a, const RandomPoint& b) {
                        const double u = side % 2 ? a.y : a.x, v = side % 2 ? b.y : b.x;
                        return side < 2 ? u < v : u > v;
                    };
                    int32_t edge = 1;
                    for (int32_t j = 2; j <= kTinPoints; ++j)
                        if (outer(g_points[j], g_points[edge])) edge = j;
                    const double by = (side < 2 ? -1 : 1) * (0.2 + 0.7 * unit()) / g_viewScale;
                    if (side % 2)
                        WritePoints()[edge].y += by;
                    else
                        WritePoints()[edge].x += by;
                } else if (kind == 4) {
                    // One of the last records, the last line through its pixels, turned to
                    // the next form (plain, hole, watershed) as a point moves by up to a metre.
                    TinEdge& e = WriteTinEdges()[g_tinEdgeCount - k];
                    const int32_t form = e.a >= 0 ? 0 : e.apexSearch > 0 ? 2 : 1;
                    e.a = form == 2 ? std::abs(e.a) : -std::abs(e.a);
                    e.b = form == 2 ? std::abs(e.b) : -std::abs(e.b);
                    if (e.apexSearch != kNoApex && e.apexSearch != 0)
                        e.apexSearch = form == 0 ? -std::abs(e.apexSearch) : std::abs(e.apexSearch);
                    WritePoints()[i].x += sign() * unit();
                } else {
                    // A record written as it was as a point moves by a hair.
                    const int32_t r = record();
                    const TinEdge was = g_tinEdges[r];
                    WriteTinEdges()[r] = was;
                    WritePoints()[i].y += sign() * testsupport::LogUniformHair(unit());
                }
            }
            if (kind == 5 || (kind == 6 && g_pointCount == kTinPoints)) {
                // Points appended beyond the TIN, twins and a hair beside among them.
                std::mt19937_64 more(words());
                AddNamedPointsBeyondTheTin(g_pointCount + count, more);
            } else if (kind == 6) {
                DeletePointRecord(kTinPoints + 1 + below(static_cast<uint64_t>(g_pointCount - kTinPoints)));
            } else if (kind == 7) {
                // The TIN's points renumbered: a new TIN of as many points and records, each
                // record's ends and apexes other numbers.
                std::vector<int32_t> number(kTinPoints + 1);
                std::iota(number.begin(), number.end(), 0);
                std::shuffle(number.begin() + 1, number.end(), words);
                std::vector<RandomPoint> points(g_points + 1, g_points + kTinPoints + 1);
                for (int32_t j = 1; j <= kTinPoints; ++j) WritePoints()[number[j]] = points[j - 1];
                auto renumber = [&number](int32_t& end) {
                    if (end != 0 && end != kNoApex && std::abs(end) <= kTinPoints)
                        end = end < 0 ? -number[-end] : number[end];
                };
                for (int32_t r = 1; r <= g_tinEdgeCount; ++r) {
                    TinEdge& e = WriteTinEdges()[r];
                    for (int32_t* end : {&e.a, &e.b, &e.apexBack, &e.apexSearch}) renumber(*end);
                }
            }
            const std::string name = "round " + std::to_string(round) + ", step " +
                                     std::to_string(step) + ", edit " + std::to_string(kind) +
                                     " of " + std::to_string(count);
            const Frame edited = Paint(true);
            byPixel += edited.byPixel ? 1 : 0;
            ExpectAsFresh(edited, name);
            Paint(true);
            // A zoomed pan from it, and back.
            const double cx = g_viewCenterX, cy = g_viewCenterY, scale = g_viewScale;
            g_viewScale *= 2 + 2 * unit();
            Paint(true);
            PanByPixels(below(7) - 3, below(7) - 3);
            ExpectAsFresh(Paint(true), name + ", panned");
            g_viewCenterX = cx;
            g_viewCenterY = cy;
            g_viewScale = scale;
            Paint(true);
        }
    }
    g_penSize = 1;
    g_showPoints = -1;
    g_fontLoaded = fontLoaded;
    // Most frames after an edit were drawn by pixel.
    EXPECT_GT(2 * byPixel, rounds * steps);
}

// Runs of pans of a view zoomed in on a large survey near 1e6, no fresh frame between them:
// a frame after a pan by whole pixels moves the lines and marks of the frame before and
// draws only the strips along the window's sides. The last frame of each run pixel by pixel
// as a fresh frame, with the line and colour state it leaves, and the offsets readers then
// find for points in and beyond the window as a whole projection gives them. Pans by whole
// pixels every way, by parts of a pixel, zooms and edits between pans; points on half a
// pixel of the view and a hair beside (a pan rounds some of them into the pixel beside
// their neighbours'), twins in colours of their own, hole and watershed lines, lines
// crossing the window, every pen, the grid under the lines, the points shown or not.
TEST_F(LinesByPixelTest, ZoomedPanRunsThatDrawOnlyTheUncoveredStripsShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    std::mt19937_64 words(93);
    int32_t tinPoints = 0;
    const std::vector<bool> ends = LoadSurveyWithMarkedAndLongLines(kCount, words, tinPoints);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    auto anyPoint = [&] { return 1 + below(static_cast<uint64_t>(g_pointCount)); };
    const int32_t rounds = testsupport::RandomCaseCount(4);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t movedBefore = g_planLayersMoved, leftBefore = g_framesLeftNearPoints;
    const int64_t linesKeptBefore = g_stripLinesKept, marksKeptBefore = g_stripMarksKept;
    const uint32_t background = g_colorTable[10];
    for (int32_t round = 0; round < rounds; ++round) {
        // 5600 to 16000 pixels across the survey: the window and the lines' reach around
        // it a small part of it.
        ShowLinesAndPoints(1000 * std::exp2(2.5 + 1.5 * unit()), (unit() - 0.5) * 300,
                           (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        g_showPoints = below(5) == 0 ? 0 : -1;
        g_showGrid = below(3) == 0 ? -1 : 0;
        g_gridInterval = 600.0 / (5 + below(40));
        Paint(true);  // the viewport's centre on the buffer
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        // Points on half a pixel of this view, near its centre and anywhere in the window,
        // and a hair beside (no line's end: the lines stay as summarised).
        for (int32_t k = 0; k < 16; ++k) {
            const int32_t i = tinPoints + 1 + below(kCount - tinPoints);
            if (ends[i]) continue;
            RandomPoint& p = WritePoints()[i];
            const int32_t spread = k % 4 ? 90 : 6;
            auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(hairs.size())]; };
            p.x = cx + (below(2 * spread + 1) - spread + 0.5 + hair()) / scale;
            p.y = cy + (below(2 * spread + 1) - spread + 0.5 + hair()) / scale;
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells and the lines found
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(scale) + ", pen " + std::to_string(g_penSize);
        for (int32_t run = 0; run < 3; ++run) {
            const int32_t steps = 2 + below(4);
            for (int32_t step = 0; step < steps; ++step) {
                // Edits in the round's last run alone: the lines are summarised again after
                // some, and until then the frames project every point.
                const int32_t kind = run == 2 ? below(12) : 4 + below(8);
                if (kind == 0) {
                    // By part of a pixel.
                    g_viewCenterX += (unit() - 0.5) / g_viewScale;
                    g_viewCenterY += (unit() - 0.5) / g_viewScale;
                } else if (kind == 1) {
                    g_viewScale *= 0.8 + 0.4 * unit();
                } else if (kind == 2) {
                    WritePoints()[anyPoint()].y += testsupport::LogUniformHair(unit());
                } else if (kind == 3) {
                    TinEdge& e = WriteTinEdges()[1 + below(static_cast<uint64_t>(g_tinEdgeCount))];
                    e.a = -e.a;
                    e.b = -e.b;
                } else {
                    const int32_t reach = kind == 4 ? 150 : 1 + below(6);
                    PanByPixels(below(2 * reach + 1) - reach, below(2 * reach + 1) - reach);
                }
                Paint(true);
            }
            // Now and then the picture below the lines changes with the pan: the window's one
            // colour, which only its pixels tell.
            if (below(3) == 0) g_colorTable[10] ^= 1u << below(24);
            PanByPixels(below(7) - 3, below(7) - 3);
            const Frame panned = Paint(true);
            const uint32_t color = g_rasterColor;
            // What readers find of points in and beyond the window, against a whole projection.
            std::vector<int32_t> asked;
            std::vector<std::array<int32_t, 3>> found;
            for (int32_t k = 0; k < 30; ++k) {
                const int32_t i = anyPoint();
                PlacePoint(i);
                asked.push_back(i);
                found.push_back({g_points[i].screenX, g_points[i].screenY, g_points[i].hidden});
            }
            const Frame exact = PaintFresh();
            const std::string at = name + ", run " + std::to_string(run);
            EXPECT_EQ(Differing(panned, exact), 0u) << at;
            EXPECT_EQ(panned.lineState, exact.lineState) << at;
            EXPECT_EQ(color, g_rasterColor) << at;
            ProjectAllData(0);
            for (size_t k = 0; k < asked.size(); ++k) {
                const RandomPoint& p = g_points[asked[k]];
                const std::array<int32_t, 3> whole{p.screenX, p.screenY, p.hidden};
                EXPECT_EQ(found[k], whole) << at << ", point " << asked[k];
            }
            // Frames as the program draws them, for the next run to follow.
            Paint(true);
            Paint(true);
        }
        // A pan's projection alone, which may leave the points near the window where they
        // were: what the readers that ask find of points in and near the window (those on
        // half a pixel among them) and of all of them, against a whole projection. Drawn
        // apart from the runs'.
        std::mt19937_64 panWords(1000 + round);
        auto pans = [&panWords](uint64_t n) { return static_cast<int32_t>(panWords() % n); };
        PanByPixels(pans(7) - 3, pans(7) - 3);
        Paint(true);
        PanByPixels(pans(7) - 3, pans(7) - 3);
        ProjectViewForFrame(true);
        std::vector<int32_t> near;
        for (int32_t k = 0; k < 20000 && near.size() < 300; ++k) {
            const int32_t i = 1 + pans(static_cast<uint64_t>(g_pointCount));
            const double column = (g_points[i].y - g_viewCenterY) * g_viewScale;
            const double row = (g_points[i].x - g_viewCenterX) * g_viewScale;
            if (std::abs(column) < g_bufferMaxX && std::abs(row) < g_bufferMaxY) near.push_back(i);
        }
        std::vector<std::array<int32_t, 3>> found;
        for (const int32_t i : near) {
            PlacePoint(i);
            found.push_back({g_points[i].screenX, g_points[i].screenY, g_points[i].hidden});
        }
        PlaceNearPoints();
        const std::vector<std::array<int32_t, 3>> all = ScreenFieldsOfEveryPoint();
        ProjectAllData(0);
        size_t askedDiffering = 0, nearDiffering = 0;
        for (size_t k = 0; k < near.size(); ++k) {
            const RandomPoint& p = g_points[near[k]];
            askedDiffering += found[k] != std::array<int32_t, 3>{p.screenX, p.screenY, p.hidden};
        }
        // Every point the frame placed or left to be placed reads as the whole
        // projection has it; the others read as not shown.
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const RandomPoint& p = g_points[i];
            if (all[i][2] == 0)
                nearDiffering += all[i] != std::array<int32_t, 3>{p.screenX, p.screenY, p.hidden};
        }
        EXPECT_EQ(askedDiffering, 0u) << name << ", asked after the pan alone";
        EXPECT_EQ(nearDiffering, 0u) << name << ", near the window after the pan alone";
    }
    g_penSize = 1;
    g_showGrid = 0;
    g_colorTable[10] = background;
    g_fontLoaded = fontLoaded;
    // Some runs left the points near the window to be placed when read.
    EXPECT_GT(g_framesLeftNearPoints - leftBefore, rounds);
    // Some runs moved what the frame before had drawn.
    EXPECT_GT(g_planLayersMoved - movedBefore, rounds);
    // Strips drew lines and marks kept from the strips of the frames before.
    EXPECT_GT(g_stripLinesKept - linesKeptBefore, 0);
    EXPECT_GT(g_stripMarksKept - marksKeptBefore, 0);
}

// Zoomed pans whose strips draw lines and marks kept from the strips of the frames before,
// with an edit of what they kept between pans: a point or a TIN point along a side moved by
// a pixel or a hair, or a point's pick-list colour. The pans after each edit, pixel by
// pixel as a fresh frame.
TEST_F(LinesByPixelTest, ZoomedPansAfterEditsOfWhatTheStripsKeptShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    std::mt19937_64 words(1106);
    int32_t tinPoints = 0;
    LoadSurveyWithMarkedAndLongLines(kCount, words, tinPoints);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    // Half the rounds under the sanitizers, which take each pan many times longer.
    const int32_t rounds = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 2 : 4);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t linesBefore = g_stripLinesKept, marksBefore = g_stripMarksKept;
    int64_t edited = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(1000 * std::exp2(2.5 + 1.5 * unit()), (unit() - 0.5) * 300,
                           (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        Paint(true);
        Paint(true);
        Paint(true);
        const std::string name = "round " + std::to_string(round);
        for (int32_t edit = 0; edit < 6; ++edit) {
            // Pans to and fro, whose strips keep what they read.
            for (int32_t pan = 0; pan < 4; ++pan) {
                PanByPixels(pan % 2 ? 1 : -1, 0);
                Paint(true);
            }
            const int32_t kind = below(3);
            const int32_t width = g_bufferMaxX + 1;
            // A point (of the TIN for kind 0) within a few pixels of a side.
            const int32_t first = kind == 0 ? 1 : tinPoints + 1;
            const int32_t count = kind == 0 ? tinPoints : g_pointCount - tinPoints;
            for (int32_t tries = 0; tries < 200000; ++tries) {
                const int32_t i = first + below(static_cast<uint64_t>(count));
                const double column = (g_points[i].y - g_viewCenterY) * g_viewScale + g_viewportCenterX;
                const double row = (g_points[i].x - g_viewCenterX) * g_viewScale + g_viewportCenterY;
                if (!((column > -2 && column < 6) || (column > width - 7 && column < width + 2)) ||
                    row < 0 || row > g_bufferMaxY)
                    continue;
                RandomPoint& p = WritePoints()[i];
                if (kind == 2) {
                    p.flags ^= kPointFlagPickList;
                } else {
                    const double hair = hairs[below(hairs.size())];
                    p.y += (below(2) ? 1 : -1) * (below(2) ? 1 : hair) / g_viewScale;
                }
                ++edited;
                break;
            }
            for (int32_t pan = 0; pan < 5; ++pan) {
                PanByPixels(pan % 2 ? 1 : -1, 0);
                const Frame panned = Paint(true);
                if (pan < 3) continue;
                ExpectPanAsFresh(panned, g_rasterColor,
                                 name + ", edit " + std::to_string(edit) + ", pan " + std::to_string(pan));
                Paint(true);
                Paint(true);
            }
        }
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    EXPECT_GT(edited, rounds * 3);
    EXPECT_GT(g_stripLinesKept - linesBefore, rounds);
    EXPECT_GT(g_stripMarksKept - marksBefore, rounds);
}

// The points the cells list near a box of the buffer: every point whose pixel (as a whole
// projection places it) lies in the box, none twice, ascending, against a walk of every
// point. Strips a pixel to a few wide along and across the window, at its sides and
// beyond, boxes of a pixel to the whole window; scales from the whole survey in the window
// to a few dozen points in it; twins and points a hair beside a pixel's side.
TEST_F(LinesByPixelTest, PointsListedNearABoxAreEveryPointWhosePixelLiesInIt) {
    std::mt19937_64 words(97);
    const int32_t tinPoints = LoadTinAndPointsBeyond(210000, words);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](int64_t n) { return static_cast<int32_t>(words() % static_cast<uint64_t>(n)); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t rounds = testsupport::RandomCaseCount(6);
    const int64_t lookupsBefore = g_pointCellLookups;
    int64_t listed = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(100 * std::exp2(7 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_showTin = 0;
        Paint(true);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        for (int32_t k = 0; k < 40; ++k) {
            RandomPoint& p = WritePoints()[tinPoints + 1 + below(g_pointCount - tinPoints)];
            auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(static_cast<int64_t>(hairs.size()))]; };
            p.x = cx + (below(121) - 60 + 0.5 + (below(4) ? hair() : 0)) / scale;
            p.y = cy + (below(161) - 80 + 0.5 + (below(4) ? hair() : 0)) / scale;
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells made
        ProjectAllData(0);
        const int32_t last = g_pointCount;
        const std::string name = "round " + std::to_string(round) + ", scale " + std::to_string(scale);
        for (int32_t step = 0; step < 12; ++step) {
            const int32_t width = g_bufferMaxX + 1, height = g_bufferMaxY + 1;
            PixelBox box;
            const int32_t thin = 1 + below(4);
            if (step % 3 == 0) {  // along the window, at a side or anywhere
                const int32_t top = below(3) == 0 ? below(3) - 1 : below(height + 4) - 2;
                box = {below(4) - 2, top, width - 1 + below(4) - 1, top + thin - 1};
            } else if (step % 3 == 1) {  // across it
                const int32_t left = below(3) == 0 ? width - below(3) - 1 : below(width + 4) - 2;
                box = {left, below(4) - 2, left + thin - 1, height - 1 + below(4) - 1};
            } else {
                const int32_t left = below(width), top = below(height);
                box = {left, top, left + below(width - left), top + below(height - top)};
            }
            std::vector<int32_t> points;
            if (!ListPointsNearBox(last, box, points)) continue;
            const std::string at = name + ", box " + std::to_string(box.left) + " " +
                                   std::to_string(box.top) + " " + std::to_string(box.right) +
                                   " " + std::to_string(box.bottom);
            EXPECT_TRUE(std::adjacent_find(points.begin(), points.end(), std::greater_equal<>()) ==
                        points.end())
                << at;
            std::vector<bool> inList(static_cast<size_t>(last) + 1);
            for (const int32_t i : points) {
                EXPECT_TRUE(i >= 1 && i <= last) << at;
                if (i >= 1 && i <= last) inList[static_cast<size_t>(i)] = true;
            }
            size_t missing = 0;
            for (int32_t i = 1; i <= last; ++i) {
                const RandomPoint& p = g_points[i];
                const int64_t x = int64_t{g_viewportCenterX} + p.screenX;
                const int64_t y = int64_t{g_viewportCenterY} + p.screenY;
                if (p.hidden == 0 && x >= box.left && x <= box.right && y >= box.top &&
                    y <= box.bottom && !inList[static_cast<size_t>(i)])
                    ++missing;
            }
            EXPECT_EQ(missing, 0u) << at;
            listed += static_cast<int64_t>(points.size());
        }
    }
    // The cells answered, with points listed.
    EXPECT_GT(g_pointCellLookups - lookupsBefore, rounds * 4);
    EXPECT_GT(listed, rounds * 100);
}

// Thin boxes along and across the window (the strips a pan draws, a mark's reach around
// them) over a survey near 1e6, at zooms from cells of a few pixels to cells far smaller
// than a pixel: points exactly on the pixel rows and columns of each box's sides and the
// pixel beyond, half a pixel beside them (the midway) and a hair to either side of that.
// The listing holds every point whose pixel lies in the box, as a whole projection
// places it, read from the cells' own copy of each point's ground.
TEST_F(LinesByPixelTest, PointsListedNearThinBoxesHoldThoseOnAndBesideTheirSides) {
    constexpr int32_t kCount = 210000;
    std::mt19937_64 words(1103);
    const int32_t tinPoints = LoadTinAndPointsBeyond(kCount, words);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](int64_t n) { return static_cast<int32_t>(words() % static_cast<uint64_t>(n)); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(static_cast<int64_t>(hairs.size()))]; };
    const int32_t rounds = testsupport::RandomCaseCount(4);
    int64_t inBoxes = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        // From the whole survey in a few dozen pixels to a few metres across the window.
        ShowLinesAndPoints(60 * std::exp2(12 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_showTin = 0;
        Paint(true);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        const int32_t width = g_bufferMaxX + 1, height = g_bufferMaxY + 1;
        auto groundX = [&](double row) { return cx + (row - g_viewportCenterY) / scale; };
        auto groundY = [&](double column) { return cy + (column - g_viewportCenterX) / scale; };
        std::vector<PixelBox> boxes;
        for (int32_t k = 0; k < 8; ++k) {
            const int32_t thin = 1 + below(6);
            if (k % 2 == 0) {  // along the window
                const int32_t top = below(2) ? below(4) - 1 : below(height);
                boxes.push_back({below(3) - 1, top, width - 2 + below(3), top + thin - 1});
            } else {  // across it
                const int32_t left = below(2) ? width - below(4) : below(width);
                boxes.push_back({left, below(3) - 1, left + thin - 1, height - 2 + below(3)});
            }
        }
        // Points across each box's sides: on a side's pixel, the one beyond or the one
        // inside, on its centre or half a pixel beside, a hair beside that; along the side,
        // anywhere on the box.
        for (const PixelBox& b : boxes)
            for (int32_t k = 0; k < 50; ++k) {
                RandomPoint& p = WritePoints()[tinPoints + 1 + below(kCount - tinPoints)];
                const bool rows = below(2) == 0;
                const int32_t side = rows ? (below(2) ? b.top : b.bottom) : (below(2) ? b.left : b.right);
                const double at = side + below(3) - 1 +
                                  std::array<double, 3>{0, 0.5, -0.5}[below(3)] + (below(3) ? hair() : 0);
                if (rows) {
                    p.x = groundX(at);
                    p.y = groundY(b.left + (b.right - b.left + 1) * unit() - 0.5);
                } else {
                    p.y = groundY(at);
                    p.x = groundX(b.top + (b.bottom - b.top + 1) * unit() - 0.5);
                }
            }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells made
        ProjectAllData(0);
        const int32_t last = g_pointCount;
        for (const PixelBox& box : boxes) {
            const std::string at = "round " + std::to_string(round) + ", scale " +
                                   std::to_string(scale) + ", box " + std::to_string(box.left) +
                                   " " + std::to_string(box.top) + " " +
                                   std::to_string(box.right) + " " + std::to_string(box.bottom);
            std::vector<int32_t> points;
            if (!ListPointsNearBox(last, box, points)) continue;
            std::vector<bool> inList(static_cast<size_t>(last) + 1);
            for (const int32_t i : points)
                if (i >= 1 && i <= last) inList[static_cast<size_t>(i)] = true;
            size_t missing = 0;
            for (int32_t i = 1; i <= last; ++i) {
                const RandomPoint& p = g_points[i];
                const int64_t x = int64_t{g_viewportCenterX} + p.screenX;
                const int64_t y = int64_t{g_viewportCenterY} + p.screenY;
                if (p.hidden != 0 || x < box.left || x > box.right || y < box.top || y > box.bottom)
                    continue;
                ++inBoxes;
                if (!inList[static_cast<size_t>(i)]) ++missing;
            }
            EXPECT_EQ(missing, 0u) << at;
        }
    }
    // Points lay in the boxes.
    EXPECT_GT(inBoxes, rounds * 100);
}

// Runs of one-pixel pans back and forth (and a few sideways) of a view zoomed in on a survey
// near 1e6, each frame following the one before by the same cells: the points near a
// rounding midway are found moved from their ground alone and left unplaced. Points exactly
// on the pixel rows and columns of the strips the pans draw along the window's sides, half a
// pixel beside them (the midway) and a hair to either side of that, and on the pixels just
// inside and beyond the window. Each few frames pixel by pixel as a fresh frame, and every
// point a reader then finds as a whole projection gives it, or not shown.
TEST_F(LinesByPixelTest, OnePixelPansOverPointsOnAndBesideTheStripsSidesShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    std::mt19937_64 words(1102);
    const int32_t tinPoints = LoadTinAndPointsBeyond(kCount, words);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](int64_t n) { return static_cast<int32_t>(words() % static_cast<uint64_t>(n)); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(static_cast<int64_t>(hairs.size()))]; };
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t againBefore = g_framesLeftNearAgain;
    int64_t checked = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        // Enough points near the window that the pans leave them unplaced.
        ShowLinesAndPoints(1900 * std::exp2(0.5 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        g_showPoints = below(5) == 0 ? 0 : -1;
        Paint(true);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        const int32_t width = g_bufferMaxX + 1, height = g_bufferMaxY + 1;
        // A pixel row (or column) as ground, its centre moved by `beside` pixels.
        auto groundOf = [&](int32_t line, bool north, double beside) {
            const int32_t viewport = north ? g_viewportCenterY : g_viewportCenterX;
            return (north ? cx : cy) + (line - viewport + beside) / scale;
        };
        for (int32_t k = 0; k < 160; ++k) {
            RandomPoint& p = WritePoints()[tinPoints + 1 + below(kCount - tinPoints)];
            // Across a side: a line from two beyond it to five inside (the strips the pans
            // draw and the marks' reach), on its centre or half a pixel beside, a hair
            // beside that; along it, anywhere in the window.
            const bool north = below(2) == 0;
            const int32_t lines = north ? height : width;
            const int32_t line = below(2) ? below(8) - 2 : lines + 1 - below(8);
            const double beside = std::array<double, 3>{0, 0.5, -0.5}[below(3)] + (below(3) ? 0 : hair());
            (north ? p.x : p.y) = groundOf(line, north, beside);
            (north ? p.y : p.x) = groundOf(below(north ? width : height), !north, unit() - 0.5);
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells and the lines found
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(scale) + ", pen " + std::to_string(g_penSize);
        for (int32_t step = 0; step < 24; ++step) {
            // Back and forth by a pixel, as a slow drag does; now and then sideways.
            const bool sideways = below(6) == 0;
            const int32_t way = step % 2 ? 1 : -1;
            PanByPixels(sideways ? way : 0, sideways ? below(3) - 1 : way);
            const Frame panned = Paint(true);
            if (step % 4 != 3) continue;
            ++checked;
            ExpectPanAsFresh(panned, g_rasterColor, name + ", step " + std::to_string(step));
            // Frames as the program draws them, for the run to follow.
            Paint(true);
            Paint(true);
        }
    }
    g_penSize = 1;
    g_showPoints = -1;
    g_fontLoaded = fontLoaded;
    EXPECT_EQ(checked, rounds * 6);
    // Most frames followed the one before by the same cells.
    EXPECT_GT(g_framesLeftNearAgain - againBefore, rounds * 8);
}

// Drags one way of a view zoomed in on a survey near 1e6, a pixel or a few a frame, each
// frame's strips meeting lines no frame before met: the lines' ends (points of the TIN)
// on the ground the strips pass over, on a pixel's centre or half a pixel beside, a hair
// beside that; hole and watershed lines, long lines, every pen, the points shown or not.
// Every few frames pixel by pixel as a fresh frame, with the line and colour state it
// leaves and the offsets every point then reads.
TEST_F(LinesByPixelTest, OneWayDragsMeetingNewLinesInTheStripsShowAsAFreshFrame) {
    DragOneWayAsFresh(1121, false);
}

// The same drags with records and points the strips meet edited between frames: the lines
// the strips then read from the summary's cells are those the records hold now.
TEST_F(LinesByPixelTest, OneWayDragsOverLinesEditedBetweenFramesShowAsAFreshFrame) {
    DragOneWayAsFresh(1123, true);
}

// Runs of whole-pixel pans of a view zoomed in on a survey near 1e6 whose window holds
// between a sixteenth and an eighth as many points near it as it has pixels: the lines and
// marks of the frame before are moved, and the frames leave the points near the window
// where they were but those near a rounding midway and those of the cells entering. The
// last frame of each run pixel by pixel as a fresh frame, with the line and colour state it
// leaves, and the offsets every point then reads against a whole projection. Points on half
// a pixel of the view and a hair beside, twins, pans by a pixel to a few every way, every
// pen, the points shown or not.
TEST_F(LinesByPixelTest, ZoomedPansOverAModerateShareOfPointsShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    std::mt19937_64 words(96);
    const int32_t tinPoints = LoadTinAndPointsBeyond(kCount, words);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    int64_t leftInShare = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(1900 * std::exp2(0.5 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        g_showPoints = below(5) == 0 ? 0 : -1;
        // The lines' reach widens the ground read around the window far beyond that share.
        g_showTin = below(4) == 0 ? -1 : 0;
        Paint(true);
        const int64_t pixels = (int64_t{g_bufferMaxX} + 1) * (int64_t{g_bufferMaxY} + 1);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        for (int32_t k = 0; k < 24; ++k) {
            RandomPoint& p = WritePoints()[tinPoints + 1 + below(kCount - tinPoints)];
            const int32_t spread = k % 4 ? 60 : 6;
            auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(hairs.size())]; };
            p.x = cx + (below(2 * spread + 1) - spread + 0.5 + (below(4) ? hair() : 0)) / scale;
            p.y = cy + (below(2 * spread + 1) - spread + 0.5 + (below(4) ? hair() : 0)) / scale;
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells and the lines found
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(scale) + ", pen " + std::to_string(g_penSize);
        for (int32_t run = 0; run < 3; ++run) {
            const int32_t steps = 2 + below(4);
            Frame panned;
            for (int32_t step = 0; step <= steps; ++step) {
                const int64_t left = g_framesLeftNearPoints;
                PanByPixels(below(7) - 3, below(7) - 3);
                panned = Paint(true);
                const PlanPointsPlacement& placed = LastPlanPointsPlacement();
                if (g_framesLeftNearPoints != left && placed.nearPoints <= pixels / 8) ++leftInShare;
            }
            ExpectPanAsFresh(panned, g_rasterColor, name + ", run " + std::to_string(run));
            // Frames as the program draws them, for the next run to follow.
            Paint(true);
            Paint(true);
        }
    }
    g_penSize = 1;
    g_showPoints = -1;
    g_fontLoaded = fontLoaded;
    // Most frames left the points near the window to be placed when read.
    EXPECT_GT(leftInShare, rounds * 4);
}

// Runs of whole-pixel pans of a view zoomed in on a survey near 1e6 whose window shows few
// points for its pixels, so that each frame places every point near the window: a point
// the frame before placed moves by the pan unless it lies near a rounding midway. The
// offsets every point then reads, against a whole projection, and the frame against a fresh
// one. Points on half a pixel of the first view and a hair beside, twins, pans by one pixel
// to half the window every way, every pen.
TEST_F(LinesByPixelTest, ZoomedPansOverFewPointsPlaceThemAsAWholeProjection) {
    LoadRandomTin(40000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(94);
    AddNamedPointsBeyondTheTin(210000, words);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t rounds = testsupport::RandomCaseCount(3);
    const int64_t nearBefore = g_framesProjectedNearWindow;
    int64_t compared = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        // 1500 to 6000 pixels across the survey: some hundreds of points in the window.
        ShowLinesAndPoints(1500 + 4500 * unit(), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        g_penSize = 1 + below(4);
        // The lines' reach widens the ground read around the window: with them, the
        // frames leave most points near it unplaced.
        g_showTin = below(4) == 0 ? -1 : 0;
        Paint(true);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        // Points on half a pixel of this view and a hair beside (no line's end: the lines
        // stay as summarised).
        for (int32_t k = 0; k < 40; ++k) {
            RandomPoint& p = WritePoints()[tinPoints + 1 + below(g_pointCount - tinPoints)];
            auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(hairs.size())]; };
            p.x = cx + (below(121) - 60 + 0.5 + (below(4) ? hair() : 0)) / scale;
            p.y = cy + (below(161) - 80 + 0.5 + (below(4) ? hair() : 0)) / scale;
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells found
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(scale) + ", pen " + std::to_string(g_penSize);
        for (int32_t run = 0; run < 2; ++run) {
            const int32_t steps = 2 + below(5);
            Frame panned;
            for (int32_t step = 0; step < steps; ++step) {
                const int32_t reach = below(4) == 0 ? 80 : 1 + below(3);
                PanByPixels(below(2 * reach + 1) - reach, below(2 * reach + 1) - reach);
                panned = Paint(true);
            }
            const std::string at = name + ", run " + std::to_string(run);
            // As a reader of every point near the window finds them.
            PlaceNearPoints();
            const std::vector<std::array<int32_t, 3>> shown = ScreenFieldsOfEveryPoint();
            const Frame exact = PaintFresh();
            EXPECT_EQ(Differing(panned, exact), 0u) << at;
            EXPECT_EQ(panned.lineState, exact.lineState) << at;
            ProjectAllData(0);
            // Every point read as shown reads as the whole projection has it.
            size_t differing = 0;
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                const RandomPoint& p = g_points[i];
                if (shown[i][2] != 0) continue;
                differing += shown[i] != std::array<int32_t, 3>{p.screenX, p.screenY, p.hidden};
                ++compared;
            }
            EXPECT_EQ(differing, 0u) << at;
            Paint(true);
            Paint(true);
        }
    }
    g_penSize = 1;
    // Most frames placed only the points near the window.
    EXPECT_GT(g_framesProjectedNearWindow - nearBefore, rounds * 4);
    EXPECT_GT(compared, rounds * 200);
}

// Pans of a view zoomed in on a large survey near 1e6 at one scale, whose frames count the
// lines near the window from counts per cell made once for the scale, and list the lines
// reaching thin strips along the window's sides cell by cell, each cell's lines left out
// where their ground boxes miss the strip. The counts against a walk of every cell near the
// window; the lists against every line of those cells: each line that has a pixel in a
// strip (as the line is drawn) is listed. Scales from a cell of the grid a few pixels wide
// to dozens, centres anywhere over the survey and beyond its side, long lines, hole and
// watershed lines, strips of a pixel and more on every side, at the window's sides and
// inside it.
TEST_F(LinesByPixelTest, ZoomedPanCountsAndStripListsAreThoseOfEveryCellNearTheWindow) {
    std::mt19937_64 words(95);
    int32_t tinPoints = 0;
    LoadSurveyWithMarkedAndLongLines(120000, words, tinPoints);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const int32_t last = g_tinEdgeCount;
    const int32_t rounds = testsupport::RandomCaseCount(6);
    const int64_t countedBefore = g_tinLineWindowsCountedByColumns;
    size_t stripLines = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(300 * std::exp2(4 * unit()), (unit() - 0.5) * 700, (unit() - 0.5) * 700);
        Paint(true);
        Paint(true);  // two frames at one change count: the lines found as summarised
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(g_viewScale);
        for (int32_t step = 0; step < 6; ++step) {
            PanByPixels(below(9) - 4, below(9) - 4);
            Paint(true);
            const std::string at = name + ", step " + std::to_string(step);
            LockBackBuffer();
            int64_t lines = 0, every = 0;
            const bool walked = TinLinesWalkedNearWindow(last, g_pointCount, lines);
            g_tinLinesCountedByColumns = false;
            const bool walkedEvery = TinLinesWalkedNearWindow(last, g_pointCount, every);
            g_tinLinesCountedByColumns = true;
            EXPECT_EQ(walked, walkedEvery) << at;
            EXPECT_EQ(lines, every) << at;
            // Strips a pixel to a few wide along each side, or anywhere in the window.
            const int32_t right = g_bufferMaxX, bottom = g_bufferMaxY;
            const int32_t wide = below(3) == 0 ? 1 + below(12) : 1;
            const int32_t x = below(3) == 0 ? below(right + 1) : (below(2) ? 0 : right - wide + 1);
            const int32_t y = below(3) == 0 ? below(bottom + 1) : (below(2) ? 0 : bottom - wide + 1);
            const std::array<PixelBox, 4> strips{
                PixelBox{0, y, right, std::min(bottom, y + wide - 1)},
                PixelBox{x, 0, std::min(right, x + wide - 1), bottom}, PixelBox{}, PixelBox{}};
            std::vector<int32_t> cut, every2;
            int32_t lastDrawn = 0, lastDrawnEvery = 0;
            const bool listed = TinLinesNearBoxes(last, g_pointCount, strips, cut, lastDrawn);
            g_tinLinesCutToBoxes = false;
            const bool listedEvery =
                TinLinesNearBoxes(last, g_pointCount, strips, every2, lastDrawnEvery);
            g_tinLinesCutToBoxes = true;
            EXPECT_EQ(listed, listedEvery) << at;
            if (!listed) {
                UnlockBackBuffer();
                continue;
            }
            EXPECT_EQ(lastDrawn, lastDrawnEvery) << at;
            EXPECT_TRUE(std::is_sorted(cut.begin(), cut.end())) << at;
            // Each once: a record listed twice would be walked twice.
            EXPECT_TRUE(std::adjacent_find(cut.begin(), cut.end()) == cut.end()) << at;
            const size_t missing = StripLinesMissing(strips, every2, cut, stripLines);
            UnlockBackBuffer();
            EXPECT_EQ(missing, 0u) << at << ", " << cut.size() << " of " << every2.size() << " listed";
        }
    }
    // The counts per cell were made and used, and the strips met lines.
    EXPECT_GT(g_tinLineWindowsCountedByColumns - countedBefore, rounds);
    EXPECT_GT(stripLines, static_cast<size_t>(rounds));
}

// Strips listed by the ground boxes of the lines kept in the summary's cells, with points of
// the TIN moved onto half a pixel beside each side of a strip (rounding to either pixel) and
// a hair either way, and the lines summarised anew: every line that has a pixel in a strip,
// as the line is drawn, is listed, against every line of the cells near the strips. Strips
// of a pixel and a few, along north and east, anywhere in the window of a survey near 1e6.
TEST_F(LinesByPixelTest, StripListsHoldTheLinesEndingHalfAPixelBesideTheStrips) {
    std::mt19937_64 words(96);
    int32_t tinPoints = 0;
    LoadSurveyWithMarkedAndLongLines(120000, words, tinPoints);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<double> hairs = testsupport::HairOffsets();
    const int32_t last = g_tinEdgeCount;
    const int32_t rounds = testsupport::RandomCaseCount(3);
    size_t stripLines = 0, beside = 0, listedLines = 0, everyLines = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(150 * std::exp2(2 * unit()), (unit() - 0.5) * 300, (unit() - 0.5) * 300);
        Paint(true);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        const int32_t vx = g_viewportCenterX, vy = g_viewportCenterY;
        const int32_t right = g_bufferMaxX, bottom = g_bufferMaxY;
        // Two strips along north (columns) and two along east (rows), a pixel or a few wide.
        std::array<PixelBox, 4> strips;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t wide = below(2) == 0 ? 1 : 2 + below(5);
            const int32_t from = below(static_cast<uint64_t>((k < 2 ? right : bottom) - wide + 2));
            strips[k] = k < 2 ? PixelBox{from, 0, from + wide - 1, bottom}
                              : PixelBox{0, from, right, from + wide - 1};
        }
        // A point's column (row) offset on half a pixel: it rounds to either side of the
        // strip's side, or a hair to one side.
        std::vector<int32_t> moved;
        for (int32_t i = 1; i <= tinPoints; ++i) {
            RandomPoint& p = WritePoints()[i];
            const double column = vx + (p.y - cy) * scale, row = vy + (p.x - cx) * scale;
            for (int32_t k = 0; k < 4; ++k) {
                const PixelBox& s = strips[k];
                const double low = (k < 2 ? s.left : s.top) - 0.5;
                const double high = (k < 2 ? s.right : s.bottom) + 0.5;
                const double at = k < 2 ? column : row;
                const double side = std::abs(at - low) < std::abs(at - high) ? low : high;
                if (std::abs(at - side) > 2.5) continue;
                const double hair = below(3) == 0 ? 0 : (below(2) ? 1 : -1) * hairs[below(hairs.size())];
                if (k < 2)
                    p.y = cy + (side - vx + hair) / scale;
                else
                    p.x = cx + (side - vy + hair) / scale;
                moved.push_back(i);
            }
        }
        // And enough other points by a hair that the lines are summarised anew, the moved
        // ones with the others in their cells.
        for (int32_t k = 0; k < tinPoints / 16; ++k) WritePoints()[1 + below(tinPoints)].x += 1e-9;
        const int64_t boxesBefore = g_tinLineCellBoxesMade;
        Paint(true);
        Paint(true);  // two frames at one change count: the lines found as summarised
        const std::string at = "round " + std::to_string(round) + ", scale " + std::to_string(scale);
        LockBackBuffer();
        std::vector<int32_t> listed, every;
        int32_t lastDrawn = 0, lastDrawnEvery = 0;
        const bool found = TinLinesNearBoxes(last, g_pointCount, strips, listed, lastDrawn);
        g_tinLinesCutToBoxes = false;
        const bool foundEvery = TinLinesNearBoxes(last, g_pointCount, strips, every, lastDrawnEvery);
        g_tinLinesCutToBoxes = true;
        ASSERT_TRUE(found) << at;
        ASSERT_TRUE(foundEvery) << at;
        EXPECT_EQ(g_tinLineCellBoxesMade, boxesBefore + 1) << at;
        EXPECT_EQ(lastDrawn, lastDrawnEvery) << at;
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << at;
        EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end()) << at;
        EXPECT_EQ(StripLinesMissing(strips, every, listed, stripLines), 0u) << at;
        // The lines with a moved end, which lie beside a strip's side.
        std::sort(moved.begin(), moved.end());
        for (const int32_t r : every)
            beside += std::binary_search(moved.begin(), moved.end(), std::abs(g_tinEdges[r].a)) ||
                      std::binary_search(moved.begin(), moved.end(), std::abs(g_tinEdges[r].b));
        UnlockBackBuffer();
        listedLines += listed.size();
        everyLines += every.size();
    }
    EXPECT_GT(stripLines, static_cast<size_t>(rounds) * 20);
    EXPECT_GT(beside, static_cast<size_t>(rounds) * 20);
    // The boxes leave out most lines of the cells along the strips.
    EXPECT_LT(2 * listedLines, everyLines);
}

// Long runs of pans of a view zoomed in on a large survey near 1e6, each frame following the
// one before: the points near the window are listed by the ground cells, and a pan changes
// only the cells at the window's reach, entering and leaving. Dozens of pans every way by
// whole pixels (a few, so that the same points stay near, and many), by parts of a pixel,
// zooms, edits and readers placing points between them; points on the sides of the ground
// cells and on half a pixel of the view, and a hair beside. At random frames of each run, the
// frame pixel by pixel as a fresh one, and every point a reader then finds as a whole
// projection gives it, or not shown.
TEST_F(LinesByPixelTest, LongZoomedPanRunsFollowingTheCellsNearTheWindowShowAsAFreshFrame) {
    // Enough points that the frames read those near the window alone.
    constexpr int32_t kCount = 210000;
    LoadRandomTin(40000);
    const int32_t tinPoints = g_pointCount;
    std::mt19937_64 words(977);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    AddNamedPointsBeyondTheTin(kCount, words);
    const std::vector<double> hairs = testsupport::HairOffsets();
    auto hair = [&] { return (below(2) ? 1 : -1) * hairs[below(hairs.size())]; };
    auto anyPoint = [&] { return 1 + below(static_cast<uint64_t>(g_pointCount)); };
    // The lines' reach around the window.
    const std::vector<bool> ends = AddLongLines(tinPoints, kCount, 300, false, words);
    auto freePoint = [&] {
        for (;;) {
            const int32_t i = tinPoints + 1 + below(kCount - tinPoints);
            if (!ends[i]) return i;
        }
    };
    // The ground cells the points are listed by, laid as for these points: points on their
    // sides, and a hair beside, across the survey (the box of the points stays).
    GroundBox box;
    for (int32_t i = 1; i <= g_pointCount; ++i) box.Add(g_points[i].x, g_points[i].y);
    GroundGrid grid;
    grid.Lay(box, g_pointCount / 16);
    for (int32_t k = 0; k < 400; ++k) {
        RandomPoint& p = WritePoints()[freePoint()];
        const double x = grid.originX + grid.side * (1 + below(grid.cellsX - 1));
        const double y = grid.originY + grid.side * (1 + below(grid.cellsY - 1));
        p.x = below(3) ? x + (below(2) ? 0 : hair()) : p.x;
        p.y = below(3) ? y + (below(2) ? 0 : hair()) : p.y;
    }
    const int32_t rounds = testsupport::RandomCaseCount(2);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t againBefore = g_framesLeftNearAgain;
    const uint32_t background = g_colorTable[10];
    int64_t checked = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(1000 * std::exp2(2.5 + 1.5 * unit()), (unit() - 0.5) * 300,
                           (unit() - 0.5) * 300);
        g_penSize = 1 + below(3);
        g_showPoints = below(4) == 0 ? 0 : -1;
        Paint(true);
        const double scale = g_viewScale, cx = g_viewCenterX, cy = g_viewCenterY;
        // Points on half a pixel of this view, and a hair beside.
        for (int32_t k = 0; k < 24; ++k) {
            RandomPoint& p = WritePoints()[freePoint()];
            p.x = cx + (below(181) - 90 + 0.5 + (below(2) ? 0 : hair())) / scale;
            p.y = cy + (below(181) - 90 + 0.5 + (below(2) ? 0 : hair())) / scale;
        }
        Paint(true);
        Paint(true);  // two frames at one change count: the cells and the lines found
        const std::string name = "round " + std::to_string(round) + ", scale " +
                                 std::to_string(scale) + ", pen " + std::to_string(g_penSize);
        // A direction kept for a while, so that cells enter on one side and leave on the other.
        int32_t wayX = 1, wayY = 0;
        for (int32_t step = 0; step < 60; ++step) {
            const int32_t kind = below(50);
            if (kind == 0) {
                g_viewCenterX += (unit() - 0.5) / g_viewScale;
                g_viewCenterY += (unit() - 0.5) / g_viewScale;
            } else if (kind == 1) {
                g_viewScale *= 0.9 + 0.2 * unit();
            } else if (kind == 2) {
                WritePoints()[freePoint()].y += testsupport::LogUniformHair(unit());
            } else if (kind == 3) {
                // A reader of points in the window between frames: listed, left out or not.
                for (int32_t k = 0, found = 0; k < 100000 && found < 20; ++k) {
                    const int32_t i = anyPoint();
                    if (std::abs(g_points[i].y - g_viewCenterY) * g_viewScale < g_bufferMaxX &&
                        std::abs(g_points[i].x - g_viewCenterX) * g_viewScale < g_bufferMaxY) {
                        PlacePoint(i);
                        ++found;
                    }
                }
            } else if (kind <= 5) {
                // Readers between frames: points anywhere, or every point near the window.
                for (int32_t k = 0; k < 20; ++k) PlacePoint(anyPoint());
                if (kind == 5) PlaceNearPoints();
            } else if (kind <= 7) {
                // The picture below the lines changes with a pan: the window's one colour
                // (which only the pixels tell), or the grid shown or not.
                if (kind == 6)
                    g_colorTable[10] ^= 1u << below(24);
                else
                    g_showGrid = g_showGrid ? 0 : -1;
                PanByPixels(below(5) - 2, below(5) - 2);
            } else {
                if (below(8) == 0) {
                    wayX = below(3) - 1;
                    wayY = below(3) - 1;
                }
                // Cells of 45 to 135 pixels: most pans of a few pixels keep the same cells.
                const int32_t length = below(3) == 0 ? 1 + below(3) : 4 + below(40);
                PanByPixels(wayX * length + (below(4) == 0 ? below(3) - 1 : 0),
                            wayY * length + (below(4) == 0 ? below(3) - 1 : 0));
            }
            const Frame panned = Paint(true);
            // A frame after the picture below changed is checked: a later one may draw anew.
            if (kind != 6 && kind != 7 && below(8) != 0 && step != 59) continue;
            ++checked;
            ExpectPanAsFresh(panned, g_rasterColor, name + ", step " + std::to_string(step));
            // Frames as the program draws them, for the run to follow.
            Paint(true);
            Paint(true);
        }
    }
    g_penSize = 1;
    g_fontLoaded = fontLoaded;
    g_colorTable[10] = background;
    g_showGrid = 0;
    EXPECT_GT(checked, rounds * 4);
    // Most frames followed the one before by the cells that changed.
    EXPECT_GT(g_framesLeftNearAgain - againBefore, rounds * 15);
}

// The frames that follow one another by the cells near the window hand their listing over
// by its token, and tell the points the frame before placed by its marks, not by a list of
// them: after a pan back and forth over cells entering and leaving, a zoom in and back out,
// an edit, readers placing more points away from the window than are placed again for them
// (so that the next frame must mark them not shown) and every point near it, a run of
// frames shows as a fresh frame, and each point a reader finds as a whole projection gives
// it, or not shown.
TEST_F(LinesByPixelTest, ZoomedPansHandingTheirListingOnShowAsAFreshFrame) {
    constexpr int32_t kCount = 210000;
    std::mt19937_64 words(4513);
    const int32_t tinPoints = LoadTinAndPointsBeyond(kCount, words);
    auto unit = [&words] { return static_cast<double>(words() >> 11) * 0x1.0p-53; };
    auto below = [&words](uint64_t n) { return static_cast<int32_t>(words() % n); };
    const std::vector<bool> ends = AddLongLines(tinPoints, kCount, 300, false, words);
    auto freePoint = [&] {
        for (;;) {
            const int32_t i = tinPoints + 1 + below(kCount - tinPoints);
            if (!ends[i]) return i;
        }
    };
    // Points away from the window and the lines reaching it: more than the frames place
    // again for the readers.
    auto placeAway = [&] {
        for (int32_t k = 0, found = 0; k < 400000 && found < 5000; ++k) {
            const int32_t i = 1 + below(static_cast<uint64_t>(g_pointCount));
            if (std::abs(g_points[i].y - g_viewCenterY) > 120 ||
                std::abs(g_points[i].x - g_viewCenterX) > 120) {
                PlacePoint(i);
                ++found;
            }
        }
    };
    const int32_t rounds = testsupport::RandomCaseCount(2);
    const int32_t fontLoaded = g_fontLoaded;
    g_fontLoaded = 0;
    const int64_t againBefore = g_framesLeftNearAgain;
    const int64_t nearBefore = g_framesProjectedNearWindow;
    for (int32_t round = 0; round < rounds; ++round) {
        ShowLinesAndPoints(1000 * std::exp2(2.5 + 1.5 * unit()), (unit() - 0.5) * 300,
                           (unit() - 0.5) * 300);
        g_showPoints = -1;
        Paint(true);
        Paint(true);
        Paint(true);  // two frames at one change count: the cells and the lines found
        const std::string name = "round " + std::to_string(round);
        for (int32_t step = 0; step < 6; ++step) {
            const int32_t kind = step;
            // Beyond the cells of 45 to 135 pixels by pans of a few pixels, and back.
            std::vector<std::array<int32_t, 2>> pans(4 + below(6));
            const int32_t wayX = below(2) ? 1 : -1, wayY = below(3) - 1;
            for (auto& d : pans) d = {wayX * (2 + below(16)), wayY * below(6)};
            const double scale = g_viewScale;
            switch (kind) {
                case 0: break;
                case 1: placeAway(); break;
                case 2:
                    g_viewScale = scale * (1.5 + unit());
                    Paint(true);
                    g_viewScale = scale;
                    break;
                case 3: WritePoints()[freePoint()].y += testsupport::LogUniformHair(unit()); break;
                case 4: PlaceNearPoints(); break;
                case 5:
                    placeAway();
                    PlaceNearPoints();
                    break;
            }
            for (const auto& d : pans) {
                PanByPixels(d[0], d[1]);
                Paint(true);
            }
            if (kind == 1 || kind == 5) placeAway();
            PanByPixels(1 + below(3), below(3) - 1);
            Paint(true);
            Frame back;
            for (auto d = pans.rbegin(); d != pans.rend(); ++d) {
                PanByPixels(-(*d)[0], -(*d)[1]);
                back = Paint(true);
            }
            // And the other way, over the cells that left on the way back.
            for (size_t k = 0; k < pans.size() / 2; ++k) {
                PanByPixels(-pans[k][0], -pans[k][1]);
                back = Paint(true);
            }
            ExpectPanAsFresh(back, g_rasterColor,
                             name + ", step " + std::to_string(step) + ", kind " +
                                 std::to_string(kind));
            Paint(true);
            Paint(true);
        }
    }
    g_fontLoaded = fontLoaded;
    // The frames read the points near the window, and some followed the one before.
    EXPECT_GT(g_framesProjectedNearWindow - nearBefore, rounds * 30);
    EXPECT_GT(g_framesLeftNearAgain - againBefore, rounds * 20);
}
