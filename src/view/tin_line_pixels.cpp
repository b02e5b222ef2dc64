#include "view/tin_line_pixels.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "model/terrain_data.h"
#include "view/back_buffer.h"
#include "view/parallel_ranges.h"
#include "view/raster_primitives.h"
#include "view/view_painter.h"

bool g_tinLinesByPixel = true;
int64_t g_tinLineFramesByPixel = 0;

namespace {

// A TIN of this many records and more is drawn by pixel when it may be.
constexpr int32_t kRecordsByPixel = 100000;
// A line whose ground extent along both axes is below this many pixels has its ends at
// most one pixel apart: the projection rounds each end to the nearest pixel, and its own
// rounding errors stay far below the margin (under 1e-6 pixel within its range).
constexpr double kShortLine = 0.99;
// Drawn line by line when more than this share of the lines may be longer.
constexpr int32_t kLongShare = 8;

// Lines by their ground extent (the larger of |dx| and |dy|), eight classes to an octave:
// class 0 none; class 1 + 8 (e + 63) + j, for e in -63 .. 64 and j in 0 .. 7, below
// 2^(e - 1) (1 + (j + 1) / 8) (and the lowest classes anything smaller); the last class
// anything larger, infinite or not a number.
constexpr int kPerOctave = 8;
constexpr int kClasses = 2 + 128 * kPerOctave;

int ExtentClass(double extent) {
    if (extent == 0) return 0;
    if (!(extent < 0x1p64)) return kClasses - 1;
    int exponent = 0;
    const double mantissa = std::frexp(extent, &exponent);  // in [0.5, 1)
    if (exponent < -63) return 1;
    const int j = std::clamp(static_cast<int>((2 * mantissa - 1) * kPerOctave), 0, kPerOctave - 1);
    return 1 + (exponent + 63) * kPerOctave + j;
}

// Whether the class may hold a line of `threshold` metres or more.
bool ClassReaches(int c, double threshold) {
    if (c == kClasses - 1) return true;
    if (c == 0) return false;
    const int exponent = (c - 1) / kPerOctave - 63, j = (c - 1) % kPerOctave;
    return std::ldexp(1 + (j + 1.0) / kPerOctave, exponent - 1) > threshold;
}

// What the lines were found from and what was found: kept while the TIN's records and
// the lines' ends stay as they were, each frame that uses it comparing them.
struct LineSummary {
    int32_t last = -1;
    int32_t points = -1;
    std::vector<std::array<int32_t, 2>> ends;        // per record, as stored
    std::vector<uint8_t> colors;                     // per record, its palette entry
    std::vector<std::array<double, 2>> corners;      // per point, north and east
    std::vector<int32_t> lastRecord;                 // per point, the last line ending there
    std::array<int32_t, kClasses + 1> classStart{};  // into byClass
    std::vector<int32_t> byClass;                    // the lines by extent class, in order
    std::vector<float> extents;                      // theirs, rounded up
    int32_t lastDrawn = 0;
    // Points at an end of a record changed since the summary, before or after: their last
    // lines are not known, and all their lines are walked.
    std::vector<uint8_t> unsettled;
    size_t unsettledCount = 0;
};
LineSummary g_summary;

// Per buffer pixel, the last record whose line reaches it; all 0 between frames.
std::vector<int32_t> g_pixelRecord;

int32_t PointOf(int32_t end, int32_t points) {
    const int32_t point = end == INT32_MIN ? 0 : std::abs(end);
    return point >= 1 && point <= points ? point : 0;
}

bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

void Summarise(int32_t last, int32_t points) {
    LineSummary& s = g_summary;
    s.last = s.points = -1;
    s.ends.resize(static_cast<size_t>(last) + 1);
    s.colors.resize(static_cast<size_t>(last) + 1);
    s.corners.resize(static_cast<size_t>(points) + 1);
    ForEachRange(points, 200000, [&s](int64_t begin, int64_t end) {
        for (int64_t i = begin + 1; i <= end; ++i) s.corners[i] = {g_points[i].x, g_points[i].y};
    });
    std::vector<uint16_t> lineClass(static_cast<size_t>(last) + 1, kClasses);
    std::vector<float> lineExtent(static_cast<size_t>(last) + 1, 0.0f);  // rounded up
    std::atomic<int32_t> lastDrawn{0};
    ForEachRange(last, 200000, [&](int64_t begin, int64_t end) {
        int32_t drawn = 0;
        for (int64_t i = begin + 1; i <= end; ++i) {
            const TinEdge& e = g_tinEdges[i];
            s.ends[i] = {e.a, e.b};
            s.colors[i] = static_cast<uint8_t>(TinEdgeColorIndex(e));
            const int32_t a = PointOf(e.a, points), b = PointOf(e.b, points);
            if (a == 0 || b == 0) continue;
            drawn = static_cast<int32_t>(i);
            const double dx = std::abs(s.corners[a][0] - s.corners[b][0]);
            const double dy = std::abs(s.corners[a][1] - s.corners[b][1]);
            const double extent = std::isnan(dx) || std::isnan(dy) ? NAN : std::max(dx, dy);
            lineClass[i] = static_cast<uint16_t>(ExtentClass(extent));
            float up = static_cast<float>(extent);
            if (!(static_cast<double>(up) >= extent)) up = std::nextafter(up, INFINITY);
            lineExtent[i] = lineClass[i] == kClasses - 1 ? INFINITY : up;
        }
        int32_t seen = lastDrawn.load();
        while (seen < drawn && !lastDrawn.compare_exchange_weak(seen, drawn)) {
        }
    });
    s.lastDrawn = lastDrawn;
    // Each point's last line: the points shared among threads by number, each thread
    // reading every record in order.
    s.lastRecord.assign(static_cast<size_t>(points) + 1, 0);
    const int64_t parts = last >= 200000 ? 4 : 1;
    ForEachRange(parts, 2, [&s, last, points, parts](int64_t begin, int64_t end) {
        for (int64_t part = begin; part < end; ++part) {
            const auto low = static_cast<int32_t>(points * part / parts + 1);
            const auto high = static_cast<int32_t>(points * (part + 1) / parts);
            for (int32_t i = 1; i <= last; ++i)
                for (const int32_t stored : s.ends[i]) {
                    const int32_t point = PointOf(stored, points);
                    if (point >= low && point <= high && PointOf(s.ends[i][0], points) != 0 &&
                        PointOf(s.ends[i][1], points) != 0)
                        s.lastRecord[point] = i;
                }
        }
    });
    std::array<int32_t, kClasses + 1> counts{};
    for (int32_t i = 1; i <= last; ++i) ++counts[lineClass[i]];
    s.classStart[0] = 0;
    for (int c = 0; c < kClasses; ++c) s.classStart[c + 1] = s.classStart[c] + counts[c];
    s.byClass.resize(static_cast<size_t>(s.classStart[kClasses]));
    s.extents.resize(s.byClass.size());
    std::array<int32_t, kClasses + 1> next = s.classStart;
    for (int32_t i = 1; i <= last; ++i) {
        if (lineClass[i] == kClasses) continue;
        const int32_t k = next[lineClass[i]]++;
        s.byClass[k] = i;
        s.extents[k] = lineExtent[i];
    }
    s.unsettled.clear();
    s.unsettledCount = 0;
    s.last = last;
    s.points = points;
}

struct Window {
    int32_t left, top, right, bottom, width;
};

int32_t BufferColumn(int32_t offset) {
    return static_cast<int32_t>(int64_t{g_viewportCenterX} + offset);
}
int32_t BufferRow(int32_t offset) {
    return static_cast<int32_t>(int64_t{g_viewportCenterY} + offset);
}

// Marks to raise, gathered by the threads of a pass into lists of their own, one per band
// of window rows, then applied band by band, each band by one thread: no two threads
// write one mark, and each writes within a band's part of the marks. Kept between frames
// so that the lists need no fresh memory.
struct Raise {
    uint32_t pixel;
    int32_t record;
};
constexpr int kBands = 4;
constexpr int kLists = 12;  // three passes of up to four threads
struct Raises {
    std::array<std::array<std::vector<Raise>, kBands>, kLists> lists;
    std::atomic<int> used{0};
    std::atomic<bool> outOfMemory{false};  // a thread could not have the memory of its lists
    int32_t top = 0, rows = 1, width = 1;

    void Start(const Window& w) {
        for (auto& list : lists)
            for (std::vector<Raise>& band : list) band.clear();
        used = 0;
        outOfMemory = false;
        top = w.top;
        rows = std::max(w.bottom - w.top + 1, 1);
        width = w.width;
    }
    // A list for one thread's range of a pass.
    std::array<std::vector<Raise>, kBands>& Take() { return lists[std::min(used++, kLists - 1)]; }
    void Add(std::array<std::vector<Raise>, kBands>& list, int32_t x, int32_t y,
             int32_t record) const {
        const auto band = static_cast<size_t>((int64_t{y} - top) * kBands / rows);
        list[band].push_back({static_cast<uint32_t>(static_cast<size_t>(y) * width + x), record});
    }
    // Runs a thread's part of a pass; a part that cannot have its memory stops, and the
    // frame is then drawn line by line.
    template <class Part>
    void Guarded(Part&& part) {
        try {
            part();
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
    }
    void Apply() {
        ForEachRange(kBands, 1, [this](int64_t begin, int64_t end) {
            int32_t* marks = g_pixelRecord.data();
            for (int64_t band = begin; band < end; ++band)
                for (const auto& list : lists)
                    for (const Raise& r : list[band])
                        marks[r.pixel] = std::max(marks[r.pixel], r.record);
        });
    }
};
Raises g_raises;

// Each point's last line into the pixel of the point; a point moved since the summary
// (whose lines' extents are not known) or unsettled is listed instead. False when a point
// of a line is not shown.
bool RaiseEnds(const Window& w, std::vector<int32_t>& moved) {
    const LineSummary& s = g_summary;
    std::atomic<bool> shown{true};
    std::vector<std::vector<int32_t>> movedInRange(4);
    std::atomic<int32_t> ranges{0};
    ForEachRange(s.points, 200000, [&](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            std::vector<int32_t> here;
            const bool anyUnsettled = s.unsettledCount != 0;
            for (int64_t i = begin + 1; i <= end; ++i) {
                const int32_t record = s.lastRecord[i];
                const bool unsettled = anyUnsettled && s.unsettled[i];
                if (record == 0 && !unsettled) continue;
                const RandomPoint& p = g_points[i];
                if (p.hidden != 0) {
                    shown = false;
                    return;
                }
                if (unsettled || !SameBits(p.x, s.corners[i][0]) ||
                    !SameBits(p.y, s.corners[i][1])) {
                    here.push_back(static_cast<int32_t>(i));
                    continue;
                }
                const int32_t x = BufferColumn(p.screenX), y = BufferRow(p.screenY);
                if (x < w.left || x > w.right || y < w.top || y > w.bottom) continue;
                g_raises.Add(list, x, y, record);
            }
            movedInRange[ranges++] = std::move(here);
        });
    });
    moved.clear();
    for (const std::vector<int32_t>& part : movedInRange)
        moved.insert(moved.end(), part.begin(), part.end());
    return shown && !g_raises.outOfMemory;
}

// The records that differ from those summarised (up to `most`, then one more), and in
// `touching` the lines with an end among the points marked.
void ChangedRecords(int32_t last, size_t most, const std::vector<uint8_t>& marked,
                    std::vector<int32_t>& changed, std::vector<int32_t>& touching) {
    const LineSummary& s = g_summary;
    std::array<std::vector<int32_t>, 4> found, differing;
    std::atomic<int32_t> ranges{0};
    std::atomic<size_t> count{0};
    const bool any = !marked.empty();
    ForEachRange(last, 200000, [&](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            const int32_t range = ranges++;
            std::vector<int32_t>& here = found[range];
            std::vector<int32_t>& other = differing[range];
            for (int64_t i = begin + 1; i <= end; ++i) {
                const TinEdge& e = g_tinEdges[i];
                if (e.a != s.ends[i][0] || e.b != s.ends[i][1] ||
                    TinEdgeColorIndex(e) != s.colors[i]) {
                    other.push_back(static_cast<int32_t>(i));
                    if (++count > most) return;
                }
                if (any && (marked[PointOf(e.a, s.points)] || marked[PointOf(e.b, s.points)]))
                    here.push_back(static_cast<int32_t>(i));
            }
        });
    });
    touching.clear();
    changed.clear();
    for (int k = 0; k < 4; ++k) {
        touching.insert(touching.end(), found[k].begin(), found[k].end());
        changed.insert(changed.end(), differing[k].begin(), differing[k].end());
    }
}

// Takes the changed records into the summary: their ends before and after unsettled.
void TakeChangedRecords(const std::vector<int32_t>& changed) {
    LineSummary& s = g_summary;
    if (s.unsettled.empty()) s.unsettled.assign(static_cast<size_t>(s.points) + 1, 0);
    auto unsettle = [&s](int32_t stored) {
        const int32_t point = PointOf(stored, s.points);
        if (point != 0 && !s.unsettled[point]) {
            s.unsettled[point] = 1;
            ++s.unsettledCount;
        }
    };
    auto drawn = [&s](int32_t i) {
        return PointOf(s.ends[i][0], s.points) != 0 && PointOf(s.ends[i][1], s.points) != 0;
    };
    for (const int32_t i : changed) {
        const TinEdge& e = g_tinEdges[i];
        unsettle(s.ends[i][0]);
        unsettle(s.ends[i][1]);
        s.ends[i] = {e.a, e.b};
        s.colors[i] = static_cast<uint8_t>(TinEdgeColorIndex(e));
        unsettle(e.a);
        unsettle(e.b);
        if (drawn(i)) s.lastDrawn = std::max(s.lastDrawn, i);
    }
    while (s.lastDrawn > 0 && !drawn(s.lastDrawn)) --s.lastDrawn;
}

void RaiseLine(std::array<std::vector<Raise>, kBands>& list, int32_t record) {
    const LineSummary& s = g_summary;
    const RandomPoint& a = g_points[PointOf(s.ends[record][0], s.points)];
    const RandomPoint& b = g_points[PointOf(s.ends[record][1], s.points)];
    ForEachLinePixel(BufferColumn(a.screenX), BufferRow(a.screenY), BufferColumn(b.screenX),
                     BufferRow(b.screenY),
                     [&list, record](int32_t x, int32_t y) { g_raises.Add(list, x, y, record); });
}

// Every line that may be a pixel long or more into the pixels it crosses: entries
// [from, byClass.size()) of the summary, and the lines listed.
void RaiseLongLines(int32_t from, double threshold, const std::vector<int32_t>& listed) {
    const LineSummary& s = g_summary;
    const int64_t count = static_cast<int64_t>(s.byClass.size()) - from;
    ForEachRange(count, 20000, [&s, from, threshold](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            for (int64_t k = from + begin; k < from + end; ++k)
                if (s.extents[k] >= threshold) RaiseLine(list, s.byClass[k]);
        });
    });
    ForEachRange(static_cast<int64_t>(listed.size()), 20000, [&listed](int64_t begin, int64_t end) {
        g_raises.Guarded([&] {
            auto& list = g_raises.Take();
            for (int64_t k = begin; k < end; ++k) RaiseLine(list, listed[k]);
        });
    });
}

// The window's pixels that a line reaches in its record's colour; the marks cleared.
void PaintRaised(const Window& w) {
    const LineSummary& s = g_summary;
    if (w.left > w.right || w.top > w.bottom) return;
    ForEachRange(int64_t{w.bottom} - w.top + 1, 256, [&s, &w](int64_t begin, int64_t end) {
        for (int64_t r = w.top + begin; r < w.top + end; ++r) {
            int32_t* marks = g_pixelRecord.data() + static_cast<size_t>(r) * w.width;
            uint32_t* row = g_rowTable[r];
            for (int32_t x = w.left; x <= w.right; ++x) {
                if (marks[x] == 0) continue;
                row[x] = g_colorTable[s.colors[marks[x]]];
                marks[x] = 0;
            }
        }
    });
}

}  // namespace

bool DrawTinLinesByPixel(int32_t last, int32_t points, double scale, int32_t& lastDrawn) {
    lastDrawn = 0;
    if (!g_tinLinesByPixel || last < kRecordsByPixel || points < 1 || !(scale > 0) ||
        !std::isfinite(scale) || !g_backBufferPixels || g_clipLeft < 0 || g_clipTop < 0)
        return false;
    LineSummary& s = g_summary;
    const Window w{g_clipLeft, g_clipTop, g_bufferMaxX, g_bufferMaxY, g_bufferMaxX + 1};
    const double threshold = kShortLine / scale;
    std::vector<int32_t> moved, touching, changed;
    std::vector<uint8_t> marked;
    try {
        const size_t pixels =
            static_cast<size_t>(w.width) * (static_cast<size_t>(g_bufferMaxY) + 1);
        if (g_pixelRecord.size() != pixels) g_pixelRecord.assign(pixels, 0);
        for (int attempt = 0;; ++attempt) {
            if (s.last != last || s.points != points) Summarise(last, points);
            // The classes that may hold lines a pixel long or more.
            int first = kClasses;
            while (first > 0 && ClassReaches(first - 1, threshold)) --first;
            const int32_t from = s.classStart[first];
            if (static_cast<int64_t>(s.byClass.size()) - from > last / kLongShare) return false;
            g_raises.Start(w);
            if (!RaiseEnds(w, moved)) return false;
            // The lines of points moved or unsettled since the summary are walked whatever
            // their length. Records changed since are taken in and the frame begun again;
            // when they or the points are many, the summary is made anew.
            marked.clear();
            if (!moved.empty()) {
                marked.assign(static_cast<size_t>(points) + 1, 0);
                for (int32_t i : moved) marked[i] = 1;
            }
            const size_t most = static_cast<size_t>(points) / 64;
            changed.clear();
            if (moved.size() <= most) ChangedRecords(last, most, marked, changed, touching);
            if (g_raises.outOfMemory || attempt > 2) return false;
            if (moved.size() > most || changed.size() > most) {
                Summarise(last, points);
                continue;
            }
            if (!changed.empty()) {
                TakeChangedRecords(changed);
                if (s.unsettledCount > most) Summarise(last, points);
                continue;
            }
            RaiseLongLines(from, threshold, touching);
            if (g_raises.outOfMemory) return false;
            g_raises.Apply();
            break;
        }
    } catch (const std::bad_alloc&) {
        g_summary = LineSummary{};
        g_pixelRecord.clear();
        return false;
    }
    PaintRaised(w);
    lastDrawn = s.lastDrawn;
    ++g_tinLineFramesByPixel;
    return true;
}
