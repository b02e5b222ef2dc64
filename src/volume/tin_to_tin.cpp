/*
 * Compares the current in-memory TIN with a base TIN read from the .TRI and .RND companions of a
 * path, summing volumes and areas where the current surface lies above the base (plus) and below
 * it (minus). MarkTrianglesOnce reduces both TINs to one record per triangle. BuildBaseCellIndex
 * buckets the base triangles into a grid, and each marked current triangle visits the base
 * triangles in nearby cells and in the large cell. ClipTrianglePair fills the shared g_tinClip
 * with one pair's map overlap, split where the surfaces cross. WriteRegionRecord and
 * DrawPairPolygons read that buffer, so they must follow the clip of the same pair.
 */
#include "volume/tin_to_tin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/exact_predicates.h"
#include "model/file_report.h"
#include "model/holes.h"
#include "model/le_bytes.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/tri_file.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/projection.h"
#include "view/raster_primitives.h"

// Overlap, plus and minus polygons of the last pair clipped; rewritten by every ClipTrianglePair
// call.
TinClipBuffers g_tinClip;

namespace {

// A function-local static, so the hook exists before first use; it stays empty until
// SetTinVolumeRepaintHook, and RepaintView then does nothing.
std::function<void()>& RepaintHook() {
    static std::function<void()> hook;
    return hook;
}

void RepaintView() {
    if (RepaintHook()) RepaintHook()();
}

// Progress text goes nowhere when the request has no progressWindow callback.
void Progress(const TinVolumeRequest* request, const std::string& text) {
    if (request->progressWindow) request->progressWindow(text);
}

// Falls back to the plainly renamed path when no case-insensitive match exists, so messages still
// name the file that was looked for.
std::filesystem::path Companion(const std::filesystem::path& base, const char* extension) {
    std::filesystem::path wanted = base;
    wanted.replace_extension(extension);
    const std::filesystem::path found = FindFileNoCase(wanted);
    return found.empty() ? wanted : found;
}

// Height of the plane through p with the normal n (east, north, up) at (x, y).
inline double PlaneZ(const std::array<double, 3>& n, double px, double py, double pz, double x, double y) {
    // Coordinates run x north and y east, so n[0] pairs with y and n[1] with x; n[2] must not be
    // zero. For the plane z = 0.5·x through the origin, n is proportional to (0, -0.5, 1), and x =
    // 2 gives 0 - (-0.5·2)/1 = 1.
    return pz - (n[0] * (y - py) + n[1] * (x - px)) / n[2];
}

// p[k] holds (x north, y east, z). The cross product of the two sides from p[0] is taken in (east,
// north, up), so its up part is positive when the corners run counter-clockwise on the map. A
// degenerate triangle keeps the zero vector.
std::array<double, 3> UnitNormal(const double p[3][3]) {
    const double ue = p[1][1] - p[0][1], un = p[1][0] - p[0][0], uz = p[1][2] - p[0][2];
    const double we = p[2][1] - p[0][1], wn = p[2][0] - p[0][0], wz = p[2][2] - p[0][2];
    std::array<double, 3> n{un * wz - uz * wn, uz * we - ue * wz, ue * wn - un * we};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (l > 0) {
        n[0] /= l;
        n[1] /= l;
        n[2] /= l;
    }
    return n;
}

// A volume that is exactly zero, or NaN, adds its area to zeroArea only.
void AddBySign(TinPairRecord* pair, double volume, double area) {
    if (volume > 0) {
        pair->plusVolume += volume;
        pair->plusArea += area;
    } else if (volume < 0) {
        pair->minusVolume += volume;
        pair->minusArea += area;
    } else {
        pair->zeroArea += area;
    }
}

// Twice the signed map area of the corner p -> q -> r: positive turning counter-clockwise.
inline double Turn(const RegionVertex& p, const RegionVertex& q, const RegionVertex& r) {
    return (q.y - p.y) * (r.x - p.x) - (q.x - p.x) * (r.y - p.y);
}

// True only when every byte was written.
bool WriteAll(std::FILE* f, const void* data, size_t size) { return std::fwrite(data, 1, size, f) == size; }

}  // namespace

void SetTinVolumeRepaintHook(std::function<void()> hook) { RepaintHook() = std::move(hook); }

// The header is 16 bytes, with the record count as a little-endian int32 at offset 8, followed by
// count records of four int32: a, b, back apex and search apex. Records fill slots 1..count, slot
// count+1 holds an all -1 sentinel and slot 0 stays zero. Returns count, or 0 with everything
// cleared when the file is missing, sized wrong or holds a bad vertex. For example, count 100
// needs exactly 1600 bytes after the header.
int32_t ReadBaseTinTriangles(const std::filesystem::path& path, std::vector<BaseTinRecord>* records,
                             int32_t* highestPoint) {
    records->clear();
    *highestPoint = 0;
    std::FILE* f = std::fopen(Companion(path, ".TRI").c_str(), "rb");
    if (!f) return 0;
    char header[16];
    int32_t count = 0;
    bool ok = std::fread(header, sizeof header, 1, f) == 1;
    if (ok) {
        count = GetLeI32(header + 8);
        // The records must fill the rest of the file exactly: a damaged count must not
        // size the arrays before a record is read.
        ok = count >= 1 && count <= kMaxTinFileEdges && BytesLeft(f) == 16 * static_cast<int64_t>(count);
    }
    if (ok) {
        try {
            // Two extra slots: slot 0 lets numbering start at 1, and the last slot holds the
            // sentinel.
            records->resize(static_cast<size_t>(count) + 2);
            std::string fields(static_cast<size_t>(count) * 16, '\0');
            ok = std::fread(fields.data(), 16, count, f) == static_cast<size_t>(count);
            for (int32_t i = 0; ok && i < count; ++i) {
                BaseTinRecord& r = (*records)[i + 1];
                const char* at = fields.data() + 16 * static_cast<size_t>(i);
                r = {GetLeI32(at), GetLeI32(at + 4), GetLeI32(at + 8), GetLeI32(at + 12), 0};
                for (int32_t v : {r.a, r.b, r.search}) {
                    // A vertex number that is no point number is damage; so is the
                    // absent-apex mark on the search side.
                    if (v == 0 || v == INT32_MIN || std::abs(v) >= 999999999) ok = false;
                    else *highestPoint = std::max(*highestPoint, std::abs(v));
                }
            }
            (*records)[count + 1] = {-1, -1, -1, -1, -1};
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    std::fclose(f);
    if (!ok) {
        records->clear();
        *highestPoint = 0;
        return 0;
    }
    return count;
}

// Slot 0 is a placeholder, so the i-th point line of the file lands at index i. The first five
// lines are skipped as a heading. Points are then read in order until highest are in, a blank line
// is met or the file ends. Returns the count read, which may fall short of highest; a line that
// fails to parse empties the list and returns 0.
int32_t ReadBaseTinPoints(const std::filesystem::path& path, int32_t highest, std::vector<BasePoint>* points) {
    points->assign(1, BasePoint{0, 0, 0});
    std::FILE* f = std::fopen(Companion(path, ".RND").c_str(), "rb");
    if (!f) return 0;
    TextLineReader reader(f);
    std::string_view line;
    bool ok = true;
    // A file of fewer than five lines fails here, with nothing read.
    for (int i = 0; i < 5 && ok; ++i) ok = reader.Next(line);
    while (ok && static_cast<int32_t>(points->size()) - 1 < highest && reader.Next(line)) {
        if (line.empty()) break;
        // By the document reader's columns: a line cut inside its height, which would read
        // shorter, is no point there either.
        RandomPoint p{};
        if (!ParseRndPointLine(line, p) || RndValueRunsPastColumns(line)) {
            ok = false;
            break;
        }
        points->push_back(BasePoint{p.x, p.y, p.z});
    }
    std::fclose(f);
    if (!ok) {
        points->assign(1, BasePoint{0, 0, 0});
        return 0;
    }
    return static_cast<int32_t>(points->size()) - 1;
}

// Each triangle can be named by up to three records, the rotations (a,b,s), (b,s,a) and (s,a,b) of
// its search side; only the first of them in record order keeps its mark. Bit 0x01 marks a kept
// record and bit 0x10 a triangle named by a hole record. holeOption 1 then drops hole triangles,
// -1 keeps only them, and 0 keeps every kept triangle. Returns the number kept.
int32_t MarkTrianglesOnce(const BaseTinRecord* records, int32_t pointCount, int32_t recordCount,
                          std::vector<uint8_t>* marks, int32_t holeOption) {
    marks->assign(static_cast<size_t>(recordCount) + 1, 0);
    auto valid = [&](int32_t v) { return v != INT32_MIN && std::abs(v) >= 1 && std::abs(v) <= pointCount; };
    // Records chained by |A|, each chain in record order; `last` finds the last match.
    std::vector<int32_t> head(static_cast<size_t>(pointCount) + 1, 0), next(static_cast<size_t>(recordCount) + 1, 0);
    // Walking downwards and pushing to the front leaves each chain in ascending record order.
    for (int32_t i = recordCount; i >= 1; --i) {
        const BaseTinRecord& r = records[i];
        if (!valid(r.a) || !valid(r.b) || !valid(r.search)) continue;
        const int32_t a = std::abs(r.a);
        next[i] = head[a];
        head[a] = i;
    }
    // Returns the highest record index with these three vertices in this order, or 0 when there is
    // none.
    auto last = [&](int32_t first, int32_t second, int32_t third) {
        int32_t found = 0;
        for (int32_t k = head[first]; k != 0; k = next[k])
            if (std::abs(records[k].b) == second && std::abs(records[k].search) == third) found = k;
        return found;
    };
    std::vector<uint8_t>& m = *marks;
    for (int32_t i = 1; i <= recordCount; ++i) {
        const BaseTinRecord& r = records[i];
        if (!valid(r.a) || !valid(r.b) || !valid(r.search)) continue;
        const int32_t a = std::abs(r.a), b = std::abs(r.b), s = std::abs(r.search);
        const bool hole = holeOption != 0 && IsHoleForm(r.a, r.b, r.search);
        m[i] = hole ? 0x11 : 0x01;
        // A match counts only while it carries 0x01, which only earlier records can have; this
        // record then yields, and a hole record passes its hole flag to the earlier one. Example:
        // records 5 (1,2,3) and 9 (2,3,1). At record 9, last(1,2,3) finds record 5 marked, so
        // record 9 is cleared.
        for (int32_t found : {last(b, s, a), last(s, a, b)}) {
            if (found == 0 || !(m[found] & 0x01)) continue;
            m[i] = 0;
            if (hole) m[found] |= 0x10;
        }
    }
    // A hole triangle is the search side of a hole record; what lies behind a hole record
    // is not a hole by that (the border records of an area hole have ground behind them).
    int32_t kept = 0;
    for (int32_t i = 1; i <= recordCount; ++i) {
        // A non-hole record carries 0x10 only when a later hole record names the same triangle.
        // Option 1 therefore drops that triangle too, and option -1 keeps it because 0x01 and 0x10
        // are then both set.
        if (holeOption == 1 && (m[i] & 0x10)) m[i] = 0;
        if (holeOption == -1 && (m[i] & 0x11) != 0x11) m[i] = 0;
        kept += m[i] != 0;
    }
    return kept;
}

// Builds a kBaseCells by kBaseCells grid over the base records' A vertices, with rows along x and
// columns along y. A record goes to its centroid cell when its vertices reach no more than two
// cells from it on each axis. It goes to kLargeCell when it is wider or its centroid falls outside
// the grid. It goes to kExcludedCell when the hole option rejects it or a vertex is out of range.
// Records are then sorted by cell, which renumbers them, and offsets gives each cell's slice.
void BuildBaseCellIndex(BaseCellIndex* index, const std::vector<BasePoint>& points,
                        std::vector<BaseTinRecord>* records, int32_t recordCount, int32_t holeOption) {
    std::vector<BaseTinRecord>& rec = *records;
    const int32_t pointCount = static_cast<int32_t>(points.size()) - 1;
    double minY = HUGE_VAL, maxY = -HUGE_VAL, minX = HUGE_VAL, maxX = -HUGE_VAL;
    for (int32_t i = 1; i <= recordCount; ++i) {
        const int32_t a = std::abs(rec[i].a);
        if (a < 1 || a > pointCount) continue;
        minY = std::min(minY, points[a].y);
        maxY = std::max(maxY, points[a].y);
        minX = std::min(minX, points[a].x);
        maxX = std::max(maxX, points[a].x);
    }
    // With no valid record the box stays inverted; a zero box at the origin keeps the scales
    // finite.
    if (minY > maxY) minY = maxY = minX = maxX = 0;
    // The margin is a quarter of one cell of the unpadded extent, at least 0.0625 per side, so
    // points on the box edge map strictly inside 0..kBaseCells.
    const double marginY = std::max((maxY - minY) / kBaseCells, 0.25) / 4;
    const double marginX = std::max((maxX - minX) / kBaseCells, 0.25) / 4;
    index->originY = minY - marginY;
    index->upperY = maxY + marginY;
    index->originX = minX - marginX;
    index->upperX = maxX + marginX;
    index->scaleY = kBaseCells / (index->upperY - index->originY);
    index->scaleX = kBaseCells / (index->upperX - index->originX);

    for (int32_t i = 1; i <= recordCount; ++i) {
        BaseTinRecord& r = rec[i];
        r.cell = kLargeCell;
        const int32_t v[3] = {std::abs(r.a), std::abs(r.b), std::abs(r.search)};
        const bool hole = IsHoleForm(r.a, r.b, r.search);
        if ((holeOption == 1 && hole) || (holeOption == -1 && !hole) || v[0] > pointCount ||
            v[1] > pointCount || v[2] > pointCount || v[0] < 1 || v[1] < 1 || v[2] < 1) {
            r.cell = kExcludedCell;
            continue;
        }
        double sy[3], sx[3];
        for (int k = 0; k < 3; ++k) {
            sy[k] = (points[v[k]].y - index->originY) * index->scaleY;
            sx[k] = (points[v[k]].x - index->originX) * index->scaleX;
        }
        const double cyd = std::floor((sy[0] + sy[1] + sy[2]) / 3), cxd = std::floor((sx[0] + sx[1] + sx[2]) / 3);
        if (!(cyd >= 0 && cyd < kBaseCells && cxd >= 0 && cxd < kBaseCells)) continue;
        const double loY = std::floor(std::min({sy[0], sy[1], sy[2]})), hiY = std::floor(std::max({sy[0], sy[1], sy[2]}));
        const double loX = std::floor(std::min({sx[0], sx[1], sx[2]})), hiX = std::floor(std::max({sx[0], sx[1], sx[2]}));
        // Example: sy values 3.2, 4.5 and 7.9 give centroid cell 5, loY 3 and hiY 7. Both 3+2 ≥ 5
        // and 5 ≥ 7−2 hold, so the record goes to cell 5. With 8.1 in place of 7.9, hiY is 8, the
        // test fails and the record stays in kLargeCell.
        if (loY + 2 >= cyd && cyd >= hiY - 2 && loX + 2 >= cxd && cxd >= hiX - 2)
            r.cell = static_cast<int32_t>(cxd) * kBaseCells + static_cast<int32_t>(cyd);
    }
    // stable_sort keeps record order within a cell; marks built afterwards index the sorted
    // records, not the file order.
    std::stable_sort(rec.begin() + 1, rec.begin() + 1 + recordCount,
                     [](const BaseTinRecord& p, const BaseTinRecord& q) { return p.cell < q.cell; });
    // Counting by cell: offsets[c] is the first record of cell c and offsets[c+1] is one past its
    // last; the end entry closes the last slice at recordCount+1.
    index->offsets.assign(kExcludedCell + 2, 0);
    std::vector<int32_t> counts(kExcludedCell + 1, 0);
    for (int32_t i = 1; i <= recordCount; ++i) ++counts[rec[i].cell];
    int32_t first = 1;
    for (int32_t c = 0; c <= kExcludedCell; ++c) {
        index->offsets[c] = first;
        first += counts[c];
    }
    index->offsets[kExcludedCell + 1] = recordCount + 1;
}

// Sets the box, the unit normal and the signed map area of pair->v, where each v[k] is (x, y, z).
// The area is positive for corners running counter-clockwise on the map: (0,0), (0,1), (1,0) as
// (x, y) give 0.5. overlapSum starts at -1e-6, so overlaps summing exactly to the area do not read
// as over-covered.
double PrepareCurrentTriangle(TinPairRecord* pair) {
    const auto& v = pair->v;
    pair->minX = std::min({v[0][0], v[1][0], v[2][0]});
    pair->maxX = std::max({v[0][0], v[1][0], v[2][0]});
    pair->minY = std::min({v[0][1], v[1][1], v[2][1]});
    pair->maxY = std::max({v[0][1], v[1][1], v[2][1]});
    const double p[3][3] = {{v[0][0], v[0][1], v[0][2]}, {v[1][0], v[1][1], v[1][2]}, {v[2][0], v[2][1], v[2][2]}};
    pair->normal = UnitNormal(p);
    pair->area = ((v[1][1] - v[0][1]) * (v[2][0] - v[0][0]) - (v[1][0] - v[0][0]) * (v[2][1] - v[0][1])) / 2;
    pair->plusVolume = pair->minusVolume = 0;
    pair->plusArea = pair->minusArea = pair->zeroArea = 0;
    pair->overlapSum = -1e-6;
    return pair->area;
}

// Gives the cell range of the box, widened by the two cells a triangle may reach from its centroid
// cell in BuildBaseCellIndex and clamped into the grid; columns follow y and rows follow x, as in
// the index.
void ComputeCellRange(const BaseCellIndex& index, TinPairRecord* pair) {
    auto clamp = [](double c) { return static_cast<int32_t>(std::clamp(c, 0.0, double(kBaseCells - 1))); };
    pair->firstColumn = clamp(std::floor((pair->minY - index.originY) * index.scaleY) - 2);
    pair->lastColumn = clamp(std::floor((pair->maxY - index.originY) * index.scaleY) + 2);
    pair->firstRow = clamp(std::floor((pair->minX - index.originX) * index.scaleX) - 2);
    pair->lastRow = clamp(std::floor((pair->maxX - index.originX) * index.scaleX) + 2);
}

// Computes the volume between the two surfaces over the polygon as a fan from p[0]. Each fan
// triangle adds its area times the difference between the current and base mean heights above a
// common reference, the lowest height in either surface. Example: one triangle of area 2 with
// every zCur 1 above its zBase gives volume 2.
double PolygonPrismVolume(const RegionVertex* p, int32_t n, double* area) {
    *area = 0;
    if (n < 3) return 0;
    double reference = HUGE_VAL;
    for (int32_t i = 0; i < n; ++i) reference = std::min({reference, p[i].zBase, p[i].zCur});
    // A prism over the reference level, from the triangle's lowest vertex in that surface.
    auto prism = [reference](double z0, double z1, double z2, double a) {
        const double low = std::min({z0, z1, z2});
        return a * ((low - reference) + ((z0 - low) + (z1 - low) + (z2 - low)) / 3);
    };
    double volume = 0;
    for (int32_t i = 1; i + 1 < n; ++i) {
        const double a = ((p[i].y - p[0].y) * (p[i + 1].x - p[0].x) - (p[i].x - p[0].x) * (p[i + 1].y - p[0].y)) / 2;
        *area += a;
        volume += prism(p[0].zCur, p[i].zCur, p[i + 1].zCur, a) - prism(p[0].zBase, p[i].zBase, p[i + 1].zBase, a);
    }
    // The parts run counter-clockwise: one turned by rounding has no area to count.
    if (!(*area > 0)) {
        *area = 0;
        return 0;
    }
    // A mean difference under 1e-8 over a real area counts as none, so its area lands in zeroArea.
    if (*area > 1e-8 && std::fabs(volume / *area) < 1e-8) volume = 0;
    return volume;
}

int32_t ClipTrianglePair(const std::array<std::array<double, 3>, 3>& base, TinPairRecord* pair) {
    TinClipBuffers& clip = g_tinClip;
    clip.overlapCount = clip.plusCount = clip.minusCount = 0;
    const double bMinY = std::min({base[0][1], base[1][1], base[2][1]}), bMaxY = std::max({base[0][1], base[1][1], base[2][1]});
    const double bMinX = std::min({base[0][0], base[1][0], base[2][0]}), bMaxX = std::max({base[0][0], base[1][0], base[2][0]});
    // Map boxes that do not meet cannot overlap.
    if (bMaxY < pair->minY || bMinY > pair->maxY || bMaxX < pair->minX || bMinX > pair->maxX) return 0;
    // A base triangle under 1e-8 wide or tall on the map has no area to share.
    if (bMaxY - bMinY < 1e-8 || bMaxX - bMinX < 1e-8) return 0;

    // The overlap is the base triangle cut by each side of the current one in turn, every
    // corner's side decided exactly and each crossing placed along its edge by exact shares.
    // Corners of the two a hair apart are kept apart: taken as one, the overlap took the
    // strip between them, which the next pair took again.
    const auto orient = [](const double* u, const double* v, const double* w) {
        return OrientSign(u[1], u[0], v[1], v[0], w[1], w[0]);  // left of u->v on the map
    };
    const double* cp[3] = {pair->v[0].data(), pair->v[1].data(), pair->v[2].data()};
    const double* bq[3] = {base[0].data(), base[1].data(), base[2].data()};
    const int32_t currentTurn = orient(cp[0], cp[1], cp[2]), baseTurn = orient(bq[0], bq[1], bq[2]);
    // Orientation is exact, so only truly collinear corners stop here; the swaps make both
    // triangles counter-clockwise for the left-side test.
    if (currentTurn == 0 || baseTurn == 0) return 0;
    if (currentTurn < 0) std::swap(cp[1], cp[2]);
    if (baseTurn < 0) std::swap(bq[1], bq[2]);
    RegionVertex* poly = clip.overlap;
    int32_t n = 0;
    // Each cut adds a corner at most; a corner a rounding beyond a side can add one more.
    RegionVertex ring[16], cut[16];
    int32_t m = 3;
    // RegionVertex takes y first, then x; the heights are filled in once the overlap is known.
    for (int32_t k = 0; k < 3; ++k) ring[k] = {bq[k][1], bq[k][0], 0, 0};
    for (int32_t e = 0; e < 3 && m >= 3; ++e) {
        const double* u = cp[e];
        const double* v = cp[(e + 1) % 3];
        int32_t sides[16];
        for (int32_t i = 0; i < m; ++i) {
            const double w[2] = {ring[i].x, ring[i].y};
            sides[i] = orient(u, v, w);
        }
        int32_t kept = 0;
        // Capped at 15, so a crossing added after a kept corner still fits in the 16 slots.
        for (int32_t i = 0; i < m && kept < 15; ++i) {
            const int32_t j = (i + 1) % m;
            // A corner on the side (0) stays. A crossing is added only where two corners lie
            // strictly on opposite sides, at the share t = sp/(sp − sq) of the edge; for example,
            // sp 3 and sq −1 put it three quarters of the way along p→q.
            if (sides[i] >= 0) cut[kept++] = ring[i];
            if (sides[i] * sides[j] < 0) {
                const RegionVertex &p = ring[i], &q = ring[j];
                const double sp = OrientValueClose(u[1], u[0], v[1], v[0], p.y, p.x);
                const double sq = OrientValueClose(u[1], u[0], v[1], v[0], q.y, q.x);
                const double t = sp / (sp - sq);
                cut[kept++] = {p.y + t * (q.y - p.y), p.x + t * (q.x - p.x), 0, 0};
            }
        }
        std::copy(cut, cut + kept, ring);
        m = kept;
    }
    if (m < 3) return 0;
    // Two triangles overlap in six corners at most; more come from crossings a rounding
    // beside a corner, and their cut and fill parts would not fit a region record. The
    // flattest corners go: each takes with it only the sliver it spans.
    while (m > 6) {
        int32_t flattest = 0;
        double least = HUGE_VAL;
        for (int32_t i = 0; i < m; ++i) {
            const double turn = std::fabs(Turn(ring[(i + m - 1) % m], ring[i], ring[(i + 1) % m]));
            if (turn < least) least = turn, flattest = i;
        }
        std::copy(ring + flattest + 1, ring + m, ring + flattest);
        --m;
    }
    n = m;
    std::copy(ring, ring + n, poly);
    // A corner on a side, or two triangles meeting along a side, leave an overlap of no area
    // (of either sign by rounding, in any number of corners); a sliver of true area stays,
    // however small the triangles.
    double cross = 0;
    for (int32_t i = 1; i + 1 < n; ++i) cross += Turn(poly[0], poly[i], poly[i + 1]);
    const double extent = std::max(pair->maxX - pair->minX, pair->maxY - pair->minY);
    // Example: an extent of 100 allows up to 1e-8 of cross, which is twice the area, before an
    // overlap counts.
    if (cross <= 1e-12 * extent * extent) return 0;
    const double bp[3][3] = {{base[0][0], base[0][1], base[0][2]}, {base[1][0], base[1][1], base[1][2]},
                             {base[2][0], base[2][1], base[2][2]}};
    const std::array<double, 3> baseNormal = UnitNormal(bp);
    // Both normals, taken in the corners' stored order, must point up; a vertical triangle or one
    // stored clockwise is not counted.
    if (!(baseNormal[2] > 0) || !(pair->normal[2] > 0)) return 0;
    // overlapCount is set only now, so a rejected pair leaves it at 0 for the writer and the
    // drawing.
    clip.overlapCount = n;

    double dMin = HUGE_VAL, dMax = -HUGE_VAL;
    // d: the difference as kept (under 1e-9 m none); raw: as the planes give it, linear
    // over the overlap, so that it splits the overlap along one line into two parts that
    // tile it. (Split by d, a corner made level beside one that is not could let the parts
    // overlap each other.)
    double d[10], raw[10];
    for (int32_t i = 0; i < n; ++i) {
        RegionVertex& p = poly[i];
        p.zBase = PlaneZ(baseNormal, base[0][0], base[0][1], base[0][2], p.x, p.y);
        p.zCur = PlaneZ(pair->normal, pair->v[0][0], pair->v[0][1], pair->v[0][2], p.x, p.y);
        raw[i] = p.zCur - p.zBase;
        if (std::fabs(p.zCur - p.zBase) < 1e-9) p.zCur = p.zBase;
        d[i] = p.zCur - p.zBase;
        dMin = std::min(dMin, d[i]);
        dMax = std::max(dMax, d[i]);
    }
    // With no sign change across the corners, one prism covers the whole overlap, and plus and
    // minus stay empty.
    if (dMin * dMax >= 0) {
        double area = 0;
        const double volume = PolygonPrismVolume(poly, n, &area);
        AddBySign(pair, volume, area);
        pair->overlapSum += area;
        return 1;
    }
    // Each corner with raw ≥ 0 goes to plus and each with raw ≤ 0 goes to minus, so a zero corner
    // goes to both. Each edge where raw changes sign strictly adds its crossing, with interpolated
    // heights, to both parts; raw 2 and −1 put it two thirds of the way along the edge. Each part
    // is capped at 10 corners.
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = (i + 1) % n;
        if (raw[i] >= 0 && clip.plusCount < 10) clip.plus[clip.plusCount++] = poly[i];
        if (raw[i] <= 0 && clip.minusCount < 10) clip.minus[clip.minusCount++] = poly[i];
        if ((raw[i] > 0 && raw[j] < 0) || (raw[i] < 0 && raw[j] > 0)) {
            const double t = raw[i] / (raw[i] - raw[j]);
            const RegionVertex& p = poly[i];
            const RegionVertex& q = poly[j];
            const RegionVertex z{p.y + t * (q.y - p.y), p.x + t * (q.x - p.x), p.zBase + t * (q.zBase - p.zBase),
                                 p.zCur + t * (q.zCur - p.zCur)};
            if (clip.plusCount < 10) clip.plus[clip.plusCount++] = z;
            if (clip.minusCount < 10) clip.minus[clip.minusCount++] = z;
        }
    }
    double plusArea = 0, minusArea = 0;
    const double plusVolume = PolygonPrismVolume(clip.plus, clip.plusCount, &plusArea);
    const double minusVolume = PolygonPrismVolume(clip.minus, clip.minusCount, &minusArea);
    AddBySign(pair, plusVolume, plusArea);
    AddBySign(pair, minusVolume, minusArea);
    pair->overlapSum += plusArea + minusArea;
    return 1;
}

// Appends one record for the pair to regionFile: mode 1 takes the plus part, mode 2 the minus
// part, and other modes write nothing. The layout is little-endian: an int32 corner count, an f64
// volume and an f64 area, then for each corner f64 y, x, zBase and zCur. Four corners take 4 + 8 +
// 8 + 4·32 = 148 bytes.
void WriteRegionRecord(TinVolumeRequest* request, const TinPairRecord& pair) {
    const TinClipBuffers& clip = g_tinClip;
    if (!request->regionFile || clip.overlapCount < 3) return;
    const bool split = clip.plusCount > 0 || clip.minusCount > 0;
    const RegionVertex* poly = clip.overlap;
    int32_t n = clip.overlapCount;
    double volume = 0, area = 0;
    if (request->regionMode == 1) {
        if (!(pair.plusVolume > 0)) return;
        // An unsplit overlap has plus and minus counts of 0 and is written whole.
        if (split) {
            poly = clip.plus;
            n = clip.plusCount;
        }
        volume = pair.plusVolume;
        area = pair.plusArea;
    } else if (request->regionMode == 2) {
        if (!(pair.minusVolume < 0)) return;
        if (split) {
            poly = clip.minus;
            n = clip.minusCount;
        }
        volume = pair.minusVolume;
        area = pair.minusArea;
    } else {
        return;
    }
    // The record layout allows 3..7 vertices.
    if (n < 3 || n > 7) return;
    // A negative count marks a record written once the current triangle's overlaps so far exceed
    // its own area.
    const int32_t count = pair.overlapSum > pair.area ? -n : n;
    std::string bytes;
    PutLeI32(bytes, count);
    PutLeF64(bytes, volume);
    PutLeF64(bytes, area);
    for (int32_t i = 0; i < n; ++i) {
        PutLeF64(bytes, poly[i].y);
        PutLeF64(bytes, poly[i].x);
        PutLeF64(bytes, poly[i].zBase);
        PutLeF64(bytes, poly[i].zCur);
    }
    if (!WriteAll(request->regionFile, bytes.data(), bytes.size())) return;
    // Counted only after the whole record was written.
    ++(request->regionMode == 1 ? request->plusRegionCount : request->minusRegionCount);
}

// Outlines the polygon in the back buffer, each corner projected at its base height. Returns false
// and draws nothing when there is no buffer, there are fewer than two corners or any corner is
// hidden.
bool DrawRegionPolygon(const RegionVertex* vertices, int32_t count, uint32_t color) {
    if (!g_backBufferPixels || count < 2) return false;
    int32_t cols[10], rows[10];
    for (int32_t i = 0; i < count && i < 10; ++i) {
        RandomPoint p{};
        p.x = vertices[i].x;
        p.y = vertices[i].y;
        p.z = vertices[i].zBase;
        ProjectRecord(p);
        if (p.hidden != 0) return false;
        cols[i] = g_viewportCenterX + p.screenX;
        rows[i] = g_viewportCenterY + p.screenY;
    }
    g_lineColor = color;
    // prev starts at the last corner, so the first line closes the outline.
    for (int32_t i = 0, prev = count - 1; i < count; prev = i++) {
        g_lineX0 = cols[prev];
        g_lineY0 = rows[prev];
        g_lineX1 = cols[i];
        g_lineY1 = rows[i];
        DrawLine();
    }
    return true;
}

// Colors are green for plus, red for minus and gray for neither, and white for every part once the
// current triangle is over-covered. An unsplit overlap is drawn whole, a split one as its two
// parts.
void DrawPairPolygons(const TinPairRecord& pair) {
    const TinClipBuffers& clip = g_tinClip;
    const bool over = pair.overlapSum > pair.area;
    auto pick = [&](uint32_t color) { return over ? 0xFFFFFFu : color; };
    if (clip.plusCount == 0 && clip.minusCount == 0) {
        const uint32_t color = pair.minusVolume < 0 ? 0xFF0000u : pair.plusVolume > 0 ? 0x00FF00u : 0x808080u;
        DrawRegionPolygon(clip.overlap, clip.overlapCount, pick(color));
        return;
    }
    DrawRegionPolygon(clip.plus, clip.plusCount, pick(pair.plusVolume > 0 ? 0x00FF00u : 0x808080u));
    DrawRegionPolygon(clip.minus, clip.minusCount, pick(pair.minusVolume < 0 ? 0xFF0000u : 0x808080u));
}

// Returns the number of pairs with an overlap; 0 when a file or the TIN cannot be used or either
// side keeps no triangle; and -1 when stopped by Escape or the stop key. The totals in request are
// reset first and keep whatever was summed before a stop.
int32_t CalcTinToTinVolume(const std::filesystem::path& basePath, TinVolumeRequest* request) {
    TinVolumeRequest& q = *request;
    q.plusVolume = q.minusVolume = q.plusArea = q.minusArea = q.zeroArea = q.overhangArea = q.totalArea = 0;
    q.overhangCount = q.plusRegionCount = q.minusRegionCount = 0;
    Progress(request, "Base TIN-data reading...");

    std::vector<BaseTinRecord> records;
    std::vector<BasePoint> points;
    int32_t highest = 0;
    const int32_t recordCount = ReadBaseTinTriangles(basePath, &records, &highest);
    if (recordCount < 1) {
        ShowMessage("現況データの三角網ファイルが読めません。\n" + Companion(basePath, ".TRI").string(), "",
                    msg::kOk | msg::kIconWarning);
        return 0;
    }
    // highest is the largest vertex number the base records use, so reading stops once every
    // needed point is in.
    const int32_t pointCount = ReadBaseTinPoints(basePath, highest, &points);
    if (pointCount < 3 || pointCount < highest) {
        // Vertices beyond the point file's end would have no position.
        ShowMessage("現況データの点ファイルが読めないか、三角網が使う点が足りません。\n" +
                        Companion(basePath, ".RND").string(),
                    "", msg::kOk | msg::kIconWarning);
        return 0;
    }
    // Without a current TIN there is nothing to compare, and no message is shown.
    if (!g_tinEdges || g_tinEdgeCount < 1 || !g_points) return 0;

    std::vector<uint8_t> baseMarks, currentMarks;
    std::vector<BaseTinRecord> current;
    BaseCellIndex index;
    int32_t pairs = 0;
    bool broken = false;
    try {
        // The current edges are copied into base-record form, back apex third and search apex
        // fourth, with the same slots and sentinel the file reader gives.
        current.resize(static_cast<size_t>(g_tinEdgeCount) + 2);
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& e = g_tinEdges[i];
            current[i] = {e.a, e.b, e.apexBack, e.apexSearch, 0};
        }
        current[g_tinEdgeCount + 1] = {-1, -1, -1, -1, -1};
        const int32_t currentKept =
            MarkTrianglesOnce(current.data(), g_pointCount, g_tinEdgeCount, &currentMarks, q.currentHoleOption);
        // The index must be built before the base marks, because its sort renumbers the records
        // the marks refer to.
        BuildBaseCellIndex(&index, points, &records, recordCount, q.baseHoleOption);
        const int32_t baseKept = MarkTrianglesOnce(records.data(), pointCount, recordCount, &baseMarks, q.baseHoleOption);
        if (currentKept == 0 || baseKept == 0) return 0;
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return 0;
    }

    // Extent of every base point, used to skip current triangles that lie wholly outside the base.
    double extMinX = HUGE_VAL, extMaxX = -HUGE_VAL, extMinY = HUGE_VAL, extMaxY = -HUGE_VAL;
    for (int32_t i = 1; i <= pointCount; ++i) {
        extMinX = std::min(extMinX, points[i].x);
        extMaxX = std::max(extMaxX, points[i].x);
        extMinY = std::min(extMinY, points[i].y);
        extMaxY = std::max(extMaxY, points[i].y);
    }

    TinPairRecord pair;
    bool first = true;
    uint32_t lastReport = 0, lastPoll = 0;
    std::array<std::array<double, 3>, 3> base{};
    // Clips one base record against the current triangle in pair. The pair's sums are reset for
    // each base record, so region records and drawing see this pair alone, while coveredArea grows
    // over all base records of the current triangle.
    auto visit = [&](int32_t r) {
        if (baseMarks[r] == 0) return;
        const BaseTinRecord& br = records[r];
        const int32_t v[3] = {std::abs(br.a), std::abs(br.b), std::abs(br.search)};
        for (int k = 0; k < 3; ++k) base[k] = {points[v[k]].x, points[v[k]].y, points[v[k]].z};
        pair.plusVolume = pair.minusVolume = 0;
        pair.plusArea = pair.minusArea = pair.zeroArea = 0;
        if (ClipTrianglePair(base, &pair) != 1 || g_tinClip.overlapCount < 3) return;
        ++pairs;
        q.plusVolume += pair.plusVolume;
        q.minusVolume += pair.minusVolume;
        q.plusArea += pair.plusArea;
        q.minusArea += pair.minusArea;
        q.zeroArea += pair.zeroArea;
        pair.coveredArea += pair.plusArea + pair.minusArea + pair.zeroArea;
        DrawPairPolygons(pair);
        if (q.regionFile && ((q.regionMode == 1 && pair.plusVolume > 0) || (q.regionMode == 2 && pair.minusVolume < 0)))
            WriteRegionRecord(request, pair);
    };
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        if (currentMarks[i] == 0) continue;
        const uint32_t now = TickCount();
        // The first triangle polls for a stop, and after that each interval given by
        // LongLoopPollInterval does, or every triangle when it is 0. The progress text and the
        // repaint come at most once every 300 ticks.
        if (first || LongLoopPollInterval() == 0 || now - lastPoll > LongLoopPollInterval()) {
            lastPoll = now;
            if (first || now - lastReport >= 300) {
                lastReport = now;
                Progress(request, FormatString(" %7d/ %7d", i, g_tinEdgeCount));
                RepaintView();
            }
            first = false;
            // The keys are only seen once their messages are passed on; the progress
            // window, closed, presses the stop key.
            PumpOneMessage();
            if (IsKeyDown(key::kEscape) || StopKeyPressed()) {
                broken = true;
                break;
            }
        }
        const TinEdge& e = g_tinEdges[i];
        const int32_t v[3] = {std::abs(e.a), std::abs(e.b), std::abs(e.apexSearch)};
        for (int k = 0; k < 3; ++k) pair.v[k] = {g_points[v[k]].x, g_points[v[k]].y, g_points[v[k]].z};
        PrepareCurrentTriangle(&pair);
        pair.coveredArea = 0;
        // Triangles outside the base's extent are skipped before totalArea, so it counts only
        // triangles whose box meets that extent.
        if (pair.maxX < extMinX || pair.minX > extMaxX || pair.maxY < extMinY || pair.minY > extMaxY) continue;
        ComputeCellRange(index, &pair);
        // kLargeCell's records are visited for every triangle, since each spans too wide for a
        // single cell.
        for (int32_t r = index.offsets[kLargeCell]; r < index.offsets[kLargeCell + 1]; ++r) visit(r);
        for (int32_t row = pair.firstRow; row <= pair.lastRow; ++row)
            for (int32_t column = pair.firstColumn; column <= pair.lastColumn; ++column) {
                const int32_t code = row * kBaseCells + column;
                for (int32_t r = index.offsets[code]; r < index.offsets[code + 1]; ++r) visit(r);
            }
        // Example: a triangle of area 10 covered 10.5 by its overlaps adds one overhang of 0.5; a
        // cover within 1e-6 of the area counts as none.
        if (pair.coveredArea > pair.area + 1e-6) {
            ++q.overhangCount;
            q.overhangArea += pair.coveredArea - pair.area;
        }
        q.totalArea += pair.area;
    }
    RepaintView();
    // Totals already summed stay in request; only the return value tells that the run was stopped.
    if (broken) {
        Progress(request, "ESC-Key Break");
        return -1;
    }
    return pairs;
}
