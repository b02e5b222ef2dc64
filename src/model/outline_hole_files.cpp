#include "model/outline_hole_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "exchange/import_points.h"
#include "model/exact_predicates.h"
#include "model/file_report.h"
#include "model/holes.h"
#include "model/numeric_text.h"
#include "model/pick_reset.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "pointedit/point_array.h"

namespace fs = std::filesystem;

namespace {
constexpr double kOutlineMatchDistance = 0.001;
constexpr double kHoleMatchBox = 0.001;
constexpr const char* kNoHolePointText = "中抜になるランダム点が見つかりません。";
constexpr const char* kTooManyVerticesText =
    "頂点が上限の %d 点を超える多角形があるため読み込めません。\n%s";
constexpr const char* kCutLineText = "行が途中で切れているため読み込めません。";
constexpr const char* kVertexOutOfRangeText = "座標値が点データで扱える範囲を超えているため読み込めません。";
constexpr const char* kOutlineFullText = "外周の点数が上限の %d 点に達したため、残りは読み込みませんでした。";

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// Cells numbered beyond this are not placed: their coordinates lose the precision a cell
// needs, and such points are checked one by one.
constexpr double kMaxCellNumber = 4.0e15;

void ReportDamagedLine(const fs::path& path, long long lineNumber) {
    ReportTextFileProblem(path, {TextFileProblem::kDamagedLine, lineNumber});
}

// One field as a decimal number: blanks around it allowed, nothing else; below double's
// smallest step it is 0, as the other readers take it.
bool ParseField(const std::string& field, double& value) { return ParseNumberFieldTinyAsZero(field, &value); }

// Reads every line of a file; false when it cannot be opened (reported). `lastEnded` tells
// whether the file ends in a line end.
bool ReadLines(const fs::path& path, std::vector<std::string>& lines, bool& lastEnded) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ReportCannotOpen(path);
        return false;
    }
    TextLineReader reader(file);
    std::string_view line;
    while (reader.Next(line)) lines.emplace_back(line);
    lastEnded = reader.LastLineEnded();
    // An editor's UTF-8 mark before the first vertex is no part of its X.
    if (!lines.empty()) {
        std::string_view first = lines[0];
        if (TakeUtf8Mark(first)) lines[0].erase(0, lines[0].size() - first.size());
    }
    const bool error = reader.Error();
    std::fclose(file);
    if (error) {
        ReportCannotOpen(path);
        return false;
    }
    return true;
}

bool IsBlank(const std::string& line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\x1a'; });
}

// A last line the file ended in without a line end: whole when shaped as the coordinate line
// before it; a file of the one line has the writers' three fields, the last as long after
// the point as the first.
bool LastLineIsWhole(const std::string& line, const std::string* previous) {
    if (previous != nullptr) return CommaLineShapedAs(line, *previous);
    const size_t first = line.find(','), last = line.rfind(',');
    if (first == std::string::npos || line.find(',', first + 1) != last) return false;
    return CommaLineShapedAs(line.substr(last + 1), line.substr(0, first));
}

std::string VertexLine(int32_t p) {
    const RandomPoint& pt = g_points[p];
    // A value a hair below zero is written "0.000", not "-0.000".
    return FormatString("%.3f,%.3f,%.3f", UnsignedWhenZero(pt.x, 3), UnsignedWhenZero(pt.y, 3),
                        UnsignedWhenZero(pt.z, 3));
}
}  // namespace

// ---- Point matching ----

PointMatchIndex::PointMatchIndex(double cell) : m_cell(cell) {
    for (int32_t p = 1; p <= g_pointCount; ++p) Add(p);
}

bool PointMatchIndex::CellOf(double x, double y, int64_t& cx, int64_t& cy) const {
    const double fx = std::floor(x / m_cell), fy = std::floor(y / m_cell);
    if (!(std::fabs(fx) < kMaxCellNumber && std::fabs(fy) < kMaxCellNumber)) return false;
    cx = static_cast<int64_t>(fx);
    cy = static_cast<int64_t>(fy);
    return true;
}

uint64_t PointMatchIndex::Key(int64_t cx, int64_t cy) {
    // Two cells that share a key only add candidates; every candidate is tested exactly.
    return static_cast<uint64_t>(cx) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(cy);
}

void PointMatchIndex::Add(int32_t point) {
    int64_t cx, cy;
    if (CellOf(g_points[point].x, g_points[point].y, cx, cy))
        m_cells[Key(cx, cy)].push_back(point);
    else
        m_unplaced.push_back(point);
}

template <class Visit>
void PointMatchIndex::ForEachCandidate(double x, double y, Visit visit) const {
    int64_t cx, cy;
    if (CellOf(x, y, cx, cy)) {
        for (int64_t i = cx - 1; i <= cx + 1; ++i)
            for (int64_t j = cy - 1; j <= cy + 1; ++j) {
                const auto it = m_cells.find(Key(i, j));
                if (it == m_cells.end()) continue;
                for (int32_t p : it->second) visit(p);
            }
    }
    for (int32_t p : m_unplaced) visit(p);
}

template <class Near>
int32_t PointMatchIndex::FindFirst(double x, double y, Near near) const {
    int32_t best = 0;
    ForEachCandidate(x, y, [&](int32_t p) {
        if ((best == 0 || p < best) && near(g_points[p])) best = p;
    });
    return best;
}

int32_t PointMatchIndex::FindWithinDistance(double x, double y, double radius) const {
    return FindFirst(x, y, [&](const RandomPoint& p) {
        return std::sqrt((y - p.y) * (y - p.y) + (x - p.x) * (x - p.x)) <= radius;
    });
}

int32_t PointMatchIndex::FindWithinBox(double x, double y, double box) const {
    return FindFirst(x, y, [&](const RandomPoint& p) {
        return std::fabs(x - p.x) < box && std::fabs(y - p.y) < box;
    });
}

template <class Offset>
int32_t PointMatchIndex::FindNearestPreferred(double x, double y, const std::vector<uint8_t>& preferred,
                                              Offset offset, bool within(double, double), double limit) const {
    int32_t best = 0;
    double bestOff = 0;
    ForEachCandidate(x, y, [&](int32_t p) {
        if (static_cast<size_t>(p) >= preferred.size() || !preferred[p]) return;
        const double off = offset(g_points[p]);
        if (!within(off, limit)) return;
        if (best == 0 || off < bestOff || (off == bestOff && p < best)) best = p, bestOff = off;
    });
    return best;
}

int32_t PointMatchIndex::FindPreferredWithinBox(double x, double y, double box,
                                                const std::vector<uint8_t>& preferred) const {
    const int32_t best = FindNearestPreferred(
        x, y, preferred, [&](const RandomPoint& p) { return std::max(std::fabs(x - p.x), std::fabs(y - p.y)); },
        [](double off, double limit) { return off < limit; }, box);
    return best != 0 ? best : FindWithinBox(x, y, box);
}

int32_t PointMatchIndex::FindPreferredWithinDistance(double x, double y, double radius,
                                                     const std::vector<uint8_t>& preferred) const {
    const int32_t best = FindNearestPreferred(
        x, y, preferred, [&](const RandomPoint& p) { return std::sqrt((y - p.y) * (y - p.y) + (x - p.x) * (x - p.x)); },
        [](double off, double limit) { return off <= limit; }, radius);
    return best != 0 ? best : FindWithinDistance(x, y, radius);
}

// ---- Lines ----

bool ParseCoordinateLine(const std::string& line, CoordinateLine& out, bool& blank) {
    blank = IsBlank(line);
    if (blank) return false;
    std::string fields[3];
    size_t start = 0;
    int count = 0;
    while (count < 3) {
        const size_t comma = line.find(',', start);
        fields[count++] = line.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (count < 2 || !ParseField(fields[0], out.x) || !ParseField(fields[1], out.y)) return false;
    out.z = 0;
    if (count == 3 && !IsBlank(fields[2]) && !ParseField(fields[2], out.z)) return false;
    return true;
}

// ---- Outline ----

bool SaveOutlineFile(const fs::path& path) {
    // Through a temporary: a failed write leaves a file already there as it was.
    ReplacingFile replacing(path);
    if (!replacing.IsOpen()) {
        ReportCannotCreate(path);
        return false;
    }
    TextFileWriter& file = replacing.Writer();
    const int32_t n = std::clamp(g_outline.Count(), 0, kIndexListMaxVertices);
    std::string out;
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t p = g_outline[i];
        if (p < 1 || p > g_pointCount) continue;
        out += VertexLine(p);
        out += "\r\n";
    }
    file.WriteRaw(out);
    return CommitOrReport(replacing);
}

bool ReadOutlineFile(const fs::path& path, std::vector<CoordinateLine>& vertices) {
    vertices.clear();
    std::vector<std::string> lines;
    bool lastEnded = true;
    if (!ReadLines(path, lines, lastEnded)) return false;
    const std::string* previous = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        CoordinateLine v;
        bool blank = false;
        const bool parsed = ParseCoordinateLine(lines[i], v, blank);
        if (!blank && !lastEnded && i + 1 == lines.size() && !LastLineIsWhole(lines[i], previous)) {
            vertices.clear();
            ReportFileLine(path, static_cast<long long>(i + 1), kCutLineText);
            return false;
        }
        // A vertex no point file can hold would become a point every later save refuses.
        if (parsed && !FitsRndPoint(v.x, v.y, v.z)) {
            vertices.clear();
            ReportFileLine(path, static_cast<long long>(i + 1), kVertexOutOfRangeText);
            return false;
        }
        if (parsed) {
            previous = &lines[i];
            vertices.push_back(v);
        } else if (!blank) {
            vertices.clear();
            ReportDamagedLine(path, static_cast<long long>(i + 1));
            return false;
        }
    }
    return true;
}

int32_t AppendOutlineVertices(const std::vector<CoordinateLine>& vertices) {
    int32_t made = 0;
    PointMatchIndex index;
    // A vertex was written from a valid point (an outline vertex stays valid): an invalid
    // twin beside it, or numbered before it, would be made valid again in its place.
    std::vector<uint8_t> valid(static_cast<size_t>(std::max(g_pointCount, 0)) + 1, 0);
    for (int32_t p = 1; p <= g_pointCount; ++p) valid[p] = g_points[p].invalid == 0;
    const int32_t before = g_outline.Count();
    for (size_t k = 0; k < vertices.size(); ++k) {
        const CoordinateLine& v = vertices[k];
        int32_t p = index.FindPreferredWithinDistance(v.x, v.y, kOutlineMatchDistance, valid);
        // The outline passes a point once: a line on the vertex before it (twins a hair
        // apart, a vertex listed twice), or a last line repeating the first (a ring written
        // closed), would be a side without length, which no TIN can be built in.
        const int32_t loaded = g_outline.Count() - before;
        if (p != 0 && loaded > 0 &&
            (p == g_outline[g_outline.Count()] ||
             (k + 1 == vertices.size() && loaded >= 3 && p == g_outline[before + 1])))
            continue;
        if (g_outline.Count() >= kIndexListMaxVertices) {
            ShowMessage(FormatString(kOutlineFullText, kIndexListMaxVertices), "",
                        msg::kOk | msg::kIconWarning);
            break;
        }
        if (p != 0) {
            RandomPoint& pt = WritePoints()[p];
            valid[p] = 1;
            pt.invalid = 0;
            pt.outside = 0;
            pt.flags = kPointFlagOutline;
        } else {
            p = AppendEditPoint();
            if (p == 0) continue;
            ++g_pointCount;
            RandomPoint& pt = WritePoints()[p];
            pt.x = v.x;
            pt.y = v.y;
            pt.z = v.z;
            std::memset(pt.name, 0, sizeof pt.name);
            pt.invalid = 0;
            pt.plotKind = 0;
            pt.outside = 0;
            pt.hidden = 0;
            pt.flags = kPointFlagOutline;
            g_pointsPresent = -1;
            index.Add(p);
            valid.resize(std::max(valid.size(), static_cast<size_t>(p) + 1), 0);
            valid[p] = 1;
            ++made;
        }
        g_outline.Append(p);
        g_outline.Close();
    }
    while (g_outline.Count() - before >= 4 && g_outline[g_outline.Count()] == g_outline[before + 1]) {
        g_outline.Remove(g_outline.Count());
        g_outline.Close();
    }
    return made;
}

bool LoadOutlineFile(const fs::path& path) {
    std::vector<CoordinateLine> vertices;
    if (!ReadOutlineFile(path, vertices)) return false;
    AppendOutlineVertices(vertices);
    return true;
}

// ---- Holes ----

namespace {
// 1 when the closed ring (no closing copy) runs counterclockwise in the sense of OrientSign,
// -1 clockwise, 0 when it has no area.
int RingWinding(const std::vector<int32_t>& ring) {
    const RandomPoint& o = g_points[ring[0]];
    double twice = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const RandomPoint &p = g_points[ring[k]], &q = g_points[ring[(k + 1) % ring.size()]];
        twice += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
    }
    return (twice > 0) - (twice < 0);
}

// The closed walk (no closing copy) cut at the corners it passes more than once into rings
// that pass each corner once.
std::vector<std::vector<int32_t>> SimpleRings(const std::vector<int32_t>& walk) {
    std::vector<std::vector<int32_t>> rings;
    std::vector<int32_t> open;
    std::map<int32_t, size_t> at;  // corner: place in `open`
    for (size_t k = 0; k <= walk.size(); ++k) {
        const int32_t v = walk[k % walk.size()];
        const auto seen = at.find(v);
        if (seen == at.end()) {
            at.emplace(v, open.size());
            open.push_back(v);
            continue;
        }
        const size_t from = seen->second;
        std::vector<int32_t> ring(open.begin() + static_cast<std::ptrdiff_t>(from), open.end());
        for (size_t j = from + 1; j < open.size(); ++j) at.erase(open[j]);
        open.resize(from + 1);
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
}

// Joins the ring of an island of ground in a hole into the ring around that hole: a path
// along TIN lines of hole triangles from the island to a ring of `rings`, round the island
// the other way, and back along the path. False when no path was found.
bool JoinIslandToItsRing(std::vector<int32_t> island, std::vector<std::vector<int32_t>>& rings,
                         const std::set<TriangleCorners>& holes) {
    std::map<int32_t, std::vector<int32_t>> lines;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t a = Abs(r.a), b = Abs(r.b);
        const bool beside = holes.count(SortedCorners(a, b, Abs(r.apexSearch))) != 0 ||
                            (r.apexBack != kNoApex && r.apexBack != 0 &&
                             holes.count(SortedCorners(a, b, Abs(r.apexBack))) != 0);
        if (!beside) continue;
        lines[a].push_back(b);
        lines[b].push_back(a);
    }
    std::map<int32_t, std::pair<size_t, size_t>> onRing;  // vertex: ring, place
    for (size_t k = 0; k < rings.size(); ++k)
        for (size_t j = 0; j < rings[k].size(); ++j) onRing.emplace(rings[k][j], std::make_pair(k, j));
    std::map<int32_t, int32_t> from;
    std::deque<int32_t> queue;
    for (int32_t v : island) {
        from.emplace(v, 0);
        queue.push_back(v);
    }
    int32_t reached = 0;
    for (int32_t v : island)
        if (reached == 0 && onRing.count(v)) reached = v;
    while (!queue.empty() && reached == 0) {
        const int32_t v = queue.front();
        queue.pop_front();
        for (int32_t w : lines[v]) {
            if (from.count(w)) continue;
            from[w] = v;
            if (onRing.count(w)) {
                reached = w;
                break;
            }
            queue.push_back(w);
        }
    }
    if (reached == 0) return false;
    std::vector<int32_t> path{reached};  // ring vertex .. island vertex
    while (from[path.back()] != 0) path.push_back(from[path.back()]);
    const auto [which, place] = onRing[reached];
    std::vector<int32_t>& ring = rings[which];
    std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(place), ring.end());
    std::rotate(island.begin(), std::find(island.begin(), island.end(), path.back()), island.end());
    if (RingWinding(island) == RingWinding(ring)) std::reverse(island.begin() + 1, island.end());
    std::vector<int32_t> joined(ring);
    joined.insert(joined.end(), path.begin(), path.end() - 1);
    joined.insert(joined.end(), island.begin(), island.end());
    joined.insert(joined.end(), path.rbegin(), path.rend() - 1);
    if (static_cast<int32_t>(joined.size()) > kIndexListMaxVertices) return false;
    // A reader takes the first vertex met again for the closing copy: the ring starts at a
    // vertex it passes once.
    std::map<int32_t, int32_t> times;
    for (int32_t v : joined) ++times[v];
    const auto once = std::find_if(joined.begin(), joined.end(), [&times](int32_t v) { return times[v] == 1; });
    if (once != joined.end()) std::rotate(joined.begin(), once, joined.end());
    ring = std::move(joined);
    return true;
}
}  // namespace

int32_t SaveHoleFile(const fs::path& path, int32_t* unclosed) {
    if (unclosed) *unclosed = 0;
    if (g_tinEdgeCount <= 0 || !g_tinEdges || !g_points) return kHoleFileNoHole;
    const int32_t count = g_tinEdgeCount;
    bool anyHole = false;
    // Other marks share negative ends (flipped lines, watershed marks): they bound no hole.
    for (int32_t i = 1; i <= count; ++i) {
        g_tinEdges[i].state = 0;
        if (IsHoleRecord(g_tinEdges[i])) anyHole = true;
    }
    if (!anyHole) return kHoleFileNoHole;

    // The hole triangles are the search triangles of the hole records; a line bounds a
    // hole where exactly one of its two triangles is one. (Marking the holes' corners
    // instead would take the chord across a ground triangle whose three corners all lie on
    // the ring.)
    auto isPoint = [](int32_t p) { return p >= 1 && p <= g_pointCount; };
    const std::set<TriangleCorners> holeTriangles = HoleTriangles();
    auto isHole = [&](const TinEdge& r, int32_t apex) {
        return apex != kNoApex && apex != 0 && holeTriangles.count(SortedCorners(r.a, r.b, apex)) != 0;
    };
    // Boundary records by end point, in record order, for the walk.
    std::vector<int32_t> start(static_cast<size_t>(g_pointCount) + 2, 0);
    for (int32_t i = 1; i <= count; ++i) {
        TinEdge& r = WriteTinEdges()[i];
        if (!isPoint(Abs(r.a)) || !isPoint(Abs(r.b))) continue;
        if (isHole(r, r.apexSearch) != isHole(r, r.apexBack)) {
            r.state = 1;
            ++start[Abs(r.a) + 1];
            ++start[Abs(r.b) + 1];
        }
    }
    for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    std::vector<int32_t> records(static_cast<size_t>(start.back()));
    {
        std::vector<int32_t> fill(start.begin(), start.end() - 1);
        for (int32_t i = 1; i <= count; ++i) {
            const TinEdge& r = g_tinEdges[i];
            if (r.state != 1) continue;
            records[fill[Abs(r.a)]++] = i;
            records[fill[Abs(r.b)]++] = i;
        }
    }
    // The hole triangle's third corner beside each boundary line.
    std::map<std::pair<int32_t, int32_t>, int32_t> holeApex;
    for (int32_t i = 1; i <= count; ++i) {
        const TinEdge& r = g_tinEdges[i];
        if (r.state != 1) continue;
        const int32_t a = Abs(r.a), b = Abs(r.b);
        holeApex[{std::min(a, b), std::max(a, b)}] = Abs(isHole(r, r.apexSearch) ? r.apexSearch : r.apexBack);
    }
    std::vector<int32_t> cursor(start.begin(), start.end() - 1);
    // The first boundary record not yet taken that ends at p (0 none).
    auto firstAt = [&](int32_t p) {
        int32_t& c = cursor[p];
        while (c < start[p + 1] && g_tinEdges[records[c]].state != 1) ++c;
        return c < start[p + 1] ? records[c] : 0;
    };

    // Through a temporary: a failed write leaves a file already there as it was.
    ReplacingFile replacing(path);
    if (!replacing.IsOpen()) {
        for (int32_t i = 1; i <= count; ++i) g_tinEdges[i].state = 0;
        return kHoleFileCannotCreate;
    }
    TextFileWriter& file = replacing.Writer();
    ClearPicks();
    int32_t skipped = 0;
    std::vector<int32_t> chain;
    std::string out;
    std::vector<std::vector<int32_t>> outer, islands;
    for (int32_t i = 1; i <= count; ++i) {
        if (g_tinEdges[i].state != 1) continue;
        g_tinEdges[i].state = 0;
        chain.assign({Abs(g_tinEdges[i].a), Abs(g_tinEdges[i].b)});
        bool closed = false;
        // Every step takes a record, so the walk ends; a chain that cannot go on is open.
        while (true) {
            const int32_t last = chain.back();
            const int32_t k = firstAt(last);
            if (k == 0) break;
            TinEdge& r = WriteTinEdges()[k];
            r.state = 0;
            const int32_t other = Abs(r.a) == last ? Abs(r.b) : Abs(r.a);
            if (other == chain[chain.size() - 2]) continue;
            chain.push_back(other);
            if (other == chain.front()) {
                closed = true;
                break;
            }
        }
        if (!closed) {
            ++skipped;
            continue;
        }
        chain.pop_back();
        // Where holes or islands meet at a corner the walk may cross itself there, and a
        // reader counting windings would take the part beyond the crossing the wrong way
        // round: the walk is cut at its repeated corners into simple rings, each oriented
        // by itself. A ring with the hole on the side its winding encloses bounds the hole
        // from outside; one with ground inside bounds an island of ground in a hole.
        for (std::vector<int32_t>& ring : SimpleRings(chain)) {
            const auto apex = holeApex.find({std::min(ring[0], ring[1]), std::max(ring[0], ring[1])});
            if (apex == holeApex.end()) continue;
            const RandomPoint &p0 = g_points[ring[0]], &p1 = g_points[ring[1]], &h = g_points[apex->second];
            const int holeSide = OrientSign(p0.x, p0.y, p1.x, p1.y, h.x, h.y);
            (RingWinding(ring) == holeSide ? outer : islands).push_back(std::move(ring));
        }
    }
    // A reader registers every ring as a hole: an island is written into the ring around
    // it, joined along TIN lines of the hole, so that the ring goes round the hole alone.
    for (std::vector<int32_t>& island : islands)
        if (!JoinIslandToItsRing(island, outer, holeTriangles)) outer.push_back(island);
    for (std::vector<int32_t>& ring : outer) {
        const int32_t n = static_cast<int32_t>(ring.size());
        if (n > kIndexListMaxVertices) {
            ++skipped;
            continue;
        }
        IndexList& polygon = g_pickList2;
        for (int32_t k = 1; k <= n; ++k) polygon[k] = ring[k - 1];
        polygon[0] = n;
        polygon[n + 1] = polygon[1];
        OrientPolygonClockwise(polygon);
        for (int32_t k = 1; k <= n; ++k) {
            out += VertexLine(polygon[k]);
            out += "\r\n";
        }
        out += "E\r\n";
        if (out.size() > (1u << 20)) {
            file.WriteRaw(out);
            out.clear();
        }
    }
    file.WriteRaw(out);
    const bool written = replacing.Commit() == ReplacingFile::kReplaced;
    ClearPicks();
    for (int32_t i = 1; i <= count; ++i) g_tinEdges[i].state = 0;
    if (unclosed) *unclosed = skipped;
    return written ? kHoleFileWritten : kHoleFileWriteFailed;
}

int32_t LoadHoleFile(const fs::path& path, const std::function<int32_t()>& chooseKind) {
    std::vector<std::string> lines;
    bool lastEnded = true;
    if (!ReadLines(path, lines, lastEnded)) return 0;

    // Everything is read and matched first, so a bad file changes nothing.
    std::vector<std::vector<int32_t>> polygons(1);
    PointMatchIndex index;
    // A corner belongs to the TIN's vertex: the file keeps millimetres, and an invalid twin
    // a micrometre beside the vertex, or numbered before it, is no corner of any triangle.
    // Vertices of a TIN built with the millimetre window lie more than that apart in X or
    // Y, so the one a corner was written from is the nearest by the larger distance.
    std::vector<uint8_t> vertex(static_cast<size_t>(std::max(g_pointCount, 0)) + 1, 0);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
        for (const int32_t end : {Abs(g_tinEdges[i].a), Abs(g_tinEdges[i].b)})
            if (end >= 1 && end <= g_pointCount) vertex[end] = 1;
    auto ReportTooManyVertices = [&path] {
        ShowMessage(FormatString(kTooManyVerticesText, kIndexListMaxVertices, path.string().c_str()), "",
                    msg::kOk | msg::kIconError);
    };
    const std::string* previous = nullptr;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        CoordinateLine v;
        bool blank = false;
        const bool parsed = ParseCoordinateLine(line, v, blank);
        // A ring ends at a line with an E and no digit: "1E+03" is a number, and a vertex
        // line with one that reads as none is damaged.
        if (!parsed && line.find('E') != std::string::npos && line.find_first_of("0123456789") == std::string::npos) {
            polygons.emplace_back();
            continue;
        }
        if (!blank && !lastEnded && i + 1 == lines.size() && !LastLineIsWhole(line, previous)) {
            ReportFileLine(path, static_cast<long long>(i + 1), kCutLineText);
            return 0;
        }
        if (!parsed) {
            if (blank) continue;
            ReportDamagedLine(path, static_cast<long long>(i + 1));
            return 0;
        }
        if (!FitsRndPoint(v.x, v.y, v.z)) {
            ReportFileLine(path, static_cast<long long>(i + 1), kVertexOutOfRangeText);
            return 0;
        }
        previous = &line;
        const int32_t p = index.FindPreferredWithinBox(v.x, v.y, kHoleMatchBox, vertex);
        if (p == 0) {
            ShowMessage(kNoHolePointText, "", msg::kOk | msg::kIconError);
            return 0;
        }
        std::vector<int32_t>& polygon = polygons.back();
        polygon.push_back(p);
        // One more than the limit may be the ring's closing copy, taken off below.
        if (static_cast<int32_t>(polygon.size()) > kIndexListMaxVertices + 1) {
            ReportTooManyVertices();
            return 0;
        }
    }

    // A ring written with its closing copy is the same ring. Only its last corner is that
    // copy: a ring round an island of ground passes corners twice, its first one too.
    for (std::vector<int32_t>& polygon : polygons) {
        if (polygon.size() >= 4 && polygon.back() == polygon.front()) polygon.pop_back();
        if (static_cast<int32_t>(polygon.size()) > kIndexListMaxVertices) {
            ReportTooManyVertices();
            return 0;
        }
    }

    ClearPicks();
    const int32_t kind = chooseKind ? chooseKind() : kHoleContour;
    for (const std::vector<int32_t>& polygon : polygons) {
        const int32_t n = static_cast<int32_t>(polygon.size());
        if (n < 3) continue;
        IndexList& list = g_pickList2;
        for (int32_t k = 1; k <= n; ++k) list[k] = polygon[k - 1];
        list[0] = n;
        list[n + 1] = list[1];
        ApplyHolePolygon(kind, n);
        ClearPicks();
    }
    return 1;
}
