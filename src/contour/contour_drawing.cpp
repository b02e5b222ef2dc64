#include "contour/contour_drawing.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "contour/contour_files.h"
#include "model/terrain_data.h"
#include "view/back_buffer.h"
#include "view/line_3d.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/view_painter.h"
#include "view/view_state.h"

namespace {
// Offsets beyond this many pixels are not drawn: a segment to one is drawn up to it.
constexpr double kFarthest = 1e9;
// Marks a pixel of the kept plan layer that no line touched; drawn colours have no alpha.
constexpr uint32_t kUntouched = 0xFF000000u;

// The buffer position of column and row offsets; false for offsets too far off to draw
// (or not numbers).
bool ToBuffer(double c, double r, int32_t* column, int32_t* row) {
    if (!(std::fabs(c) <= kFarthest && std::fabs(r) <= kFarthest)) return false;
    *column = g_viewportCenterX + TruncToRaster(c);
    *row = g_viewportCenterY + TruncToRaster(r);
    return true;
}

bool PlanPosition(double x, double y, int32_t* column, int32_t* row) {
    return ToBuffer((y - g_viewCenterY) * g_viewScale, (x - g_viewCenterX) * g_viewScale, column,
                    row);
}

// The buffer ends of the segment's part within kFarthest pixels, found along the segment: a
// long line whose end lies beyond still crosses the window at a deep zoom. False when no
// part is within (or a coordinate is not a number).
bool FarPlanSegment(double x0, double y0, double x1, double y1, int32_t* c0, int32_t* r0,
                    int32_t* c1, int32_t* r1) {
    double a = (y0 - g_viewCenterY) * g_viewScale, b = (x0 - g_viewCenterX) * g_viewScale;
    double c = (y1 - g_viewCenterY) * g_viewScale, d = (x1 - g_viewCenterX) * g_viewScale;
    // A pixel inside the bound, so that the cut ends' rounding stays within it.
    const double bound = kFarthest - 1;
    return ClipSegmentToRect(a, b, c, d, -bound, -bound, bound, bound) &&
           ToBuffer(a, b, c0, r0) && ToBuffer(c, d, c1, r1);
}

bool IsIndexLevel(double level) { return LiesOnMultiple(level, g_indexContourInterval); }

// The line file read in large blocks: a dense run holds hundreds of millions of records.
class LineFileReader {
public:
    explicit LineFileReader(const std::string& path)
        : m_file(std::fopen(path.c_str(), "rb")), m_bytes(kBlockRecords * kContourRecordBytes) {}
    ~LineFileReader() {
        if (m_file) std::fclose(m_file);
    }
    LineFileReader(const LineFileReader&) = delete;
    LineFileReader& operator=(const LineFileReader&) = delete;

    bool IsOpen() const { return m_file != nullptr; }
    // False at the end of the file or a record cut short.
    bool Next(ContourRecord* record) {
        if (m_end - m_pos < kContourRecordBytes && !Refill()) return false;
        *record = DecodeContourRecord(m_bytes.data() + m_pos);
        m_pos += kContourRecordBytes;
        return true;
    }
    int64_t Consumed() const { return m_consumed + static_cast<int64_t>(m_pos); }

private:
    static constexpr size_t kBlockRecords = 1 << 16;

    bool Refill() {
        const size_t left = m_end - m_pos;
        std::memmove(m_bytes.data(), m_bytes.data() + m_pos, left);
        m_consumed += static_cast<int64_t>(m_pos);
        m_pos = 0;
        m_end = left + std::fread(m_bytes.data() + left, 1, m_bytes.size() - left, m_file);
        return m_end >= static_cast<size_t>(kContourRecordBytes);
    }

    std::FILE* m_file;
    std::vector<char> m_bytes;
    size_t m_pos = 0, m_end = 0;
    int64_t m_consumed = 0;
};

// Draws the file's lines piece by piece. A segment that stays on the pixel the previous
// one ended on is left out: it would only set that pixel again.
class LineFileDrawer {
public:
    explicit LineFileDrawer(const std::string& path) : m_reader(path) {}
    bool IsOpen() const { return m_reader.IsOpen(); }
    int64_t Consumed() const { return m_reader.Consumed(); }

    // Draws the next piece; false at the end of the file or at a damaged header or piece.
    bool DrawPiece() {
        ContourRecord header;
        if (!m_reader.Next(&header)) return false;
        if (!(header.b >= 1 && header.b <= kContourPieceMaxVertices)) return false;
        g_lineColor = g_colorTable[IsIndexLevel(header.a) ? 51 : 50];
        const int32_t count = static_cast<int32_t>(header.b);
        m_xs.resize(count);
        m_ys.resize(count);
        int32_t got = 0;
        ContourRecord v;
        while (got < count && m_reader.Next(&v)) {
            m_xs[got] = v.a;
            m_ys[got] = v.b;
            ++got;
        }
        if (g_birdsEyeOn) {
            for (int32_t i = 0; i + 1 < got; ++i)
                DrawLevelLine3D(m_xs[i], m_ys[i], m_xs[i + 1], m_ys[i + 1], header.a);
        } else {
            DrawPlanPiece(got);
        }
        return got == count;
    }

private:
    void DrawPlanPiece(int32_t got) {
        bool lastDrawn = false;
        int32_t lastX = 0, lastY = 0;
        for (int32_t i = 0; i + 1 < got; ++i) {
            int32_t x0, y0, x1, y1;
            if (!PlanPosition(m_xs[i], m_ys[i], &x0, &y0) ||
                !PlanPosition(m_xs[i + 1], m_ys[i + 1], &x1, &y1)) {
                lastDrawn = false;
                if (FarPlanSegment(m_xs[i], m_ys[i], m_xs[i + 1], m_ys[i + 1], &x0, &y0, &x1, &y1)) {
                    g_lineX0 = x0, g_lineY0 = y0, g_lineX1 = x1, g_lineY1 = y1;
                    DrawLine();
                }
                continue;
            }
            if (lastDrawn && x0 == lastX && y0 == lastY && x1 == lastX && y1 == lastY) continue;
            g_lineX0 = x0, g_lineY0 = y0, g_lineX1 = x1, g_lineY1 = y1;
            DrawLine();
            lastDrawn = true;
            lastX = x1, lastY = y1;
        }
    }

    LineFileReader m_reader;
    std::vector<double> m_xs, m_ys;
};

// What the drawing of the line file depends on: the file, and the plan view or the
// bird's-eye camera it is drawn for (the fields of the other form stay zero).
struct LayerKey {
    std::string path;
    int64_t fileBytes = -1;
    std::filesystem::file_time_type modified{};
    bool birdsEye = false;
    double scale = 0, centerX = 0, centerY = 0;
    double eye[3] = {}, camera[9] = {}, focalLength = 0, nearPlane = 0;
    double indexInterval = 0;
    int32_t viewportX = 0, viewportY = 0, clipLeft = 0, clipTop = 0, maxX = -1, maxY = -1;
    uint32_t color = 0, indexColor = 0;
    bool operator==(const LayerKey&) const = default;
};

// False when the file cannot be looked at.
bool CurrentKey(LayerKey* key) {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(g_contourLinesPath, error);
    if (error) return false;
    const auto modified = std::filesystem::last_write_time(g_contourLinesPath, error);
    if (error) return false;
    *key = LayerKey{};
    key->path = g_contourLinesPath;
    key->fileBytes = static_cast<int64_t>(bytes);
    key->modified = modified;
    key->birdsEye = g_birdsEyeOn != 0;
    if (key->birdsEye) {
        key->eye[0] = g_eyeX, key->eye[1] = g_eyeY, key->eye[2] = g_eyeZ;
        std::copy(g_cameraMatrix, g_cameraMatrix + 9, key->camera);
        key->focalLength = g_focalLength;
        key->nearPlane = g_nearPlane;
    } else {
        key->scale = g_viewScale, key->centerX = g_viewCenterX, key->centerY = g_viewCenterY;
    }
    key->indexInterval = g_indexContourInterval;
    key->viewportX = g_viewportCenterX, key->viewportY = g_viewportCenterY;
    key->clipLeft = g_clipLeft, key->clipTop = g_clipTop;
    key->maxX = g_bufferMaxX, key->maxY = g_bufferMaxY;
    key->color = g_colorTable[50], key->indexColor = g_colorTable[51];
    return key->maxX >= 0 && key->maxY >= 0 && key->color != kUntouched &&
           key->indexColor != kUntouched;
}

// The drawing of the line file kept for the view it was drawn for: a repaint of the same
// view (a dialog closed, another layer switched) takes it instead of the whole file. A large
// file may be drawn into it a block at a time between paints.
struct Layer {
    LayerKey key;
    bool valid = false;  // every line is in
    std::unique_ptr<LineFileDrawer> drawer;  // while lines are still to come
    bool stopped = false;  // the user stopped the drawing for this view
    std::vector<uint32_t> pixels;  // rows of key.maxX + 1, kUntouched where no line is
    std::vector<uint32_t*> rows;
};
Layer g_layer;
bool g_preparing = false;
std::function<void()> g_scheduler;
int64_t g_waitBytes = kContourDrawingWaitBytes;

// Points the raster primitives at the kept layer's pixels while alive.
class DrawIntoLayer {
public:
    DrawIntoLayer() : m_pixels(g_backBufferPixels) {
        std::swap(g_rowTable, g_layer.rows);
        g_backBufferPixels = g_layer.pixels.data();
    }
    ~DrawIntoLayer() {
        std::swap(g_rowTable, g_layer.rows);
        g_backBufferPixels = m_pixels;
    }
    DrawIntoLayer(const DrawIntoLayer&) = delete;
    DrawIntoLayer& operator=(const DrawIntoLayer&) = delete;

private:
    uint32_t* m_pixels;
};

void DrawLineFile() {
    LineFileDrawer drawer(g_contourLinesPath);
    while (drawer.IsOpen() && drawer.DrawPiece()) {
    }
}

void StartLayer(const LayerKey& key) {
    const size_t width = static_cast<size_t>(key.maxX) + 1;
    const size_t height = static_cast<size_t>(key.maxY) + 1;
    g_layer.key = key;
    g_layer.valid = false;
    g_layer.drawer.reset();
    g_layer.stopped = false;
    g_layer.pixels.assign(width * height, kUntouched);
    g_layer.rows.resize(height);
    for (size_t r = 0; r < height; ++r) g_layer.rows[r] = g_layer.pixels.data() + r * width;
}

void CopyLayerToBuffer() {
    const size_t width = static_cast<size_t>(g_layer.key.maxX) + 1;
    for (size_t r = 0; r < g_layer.rows.size() && r < g_rowTable.size(); ++r) {
        const uint32_t* from = g_layer.rows[r];
        uint32_t* to = g_rowTable[r];
        for (size_t c = 0; c < width; ++c)
            if (from[c] != kUntouched) to[c] = from[c];
    }
}
}  // namespace

void DrawDrawingContours() {
    // Being drawn for this view outside the paint; the repaint after it shows them.
    if (g_preparing) return;
    LayerKey key;
    if (!CurrentKey(&key)) {
        g_layer.valid = false;
        g_layer.drawer.reset();
        DrawLineFile();
        return;
    }
    if (g_layer.key == key && (g_layer.valid || g_layer.drawer || g_layer.stopped)) {
        if (g_layer.drawer && g_scheduler) g_scheduler();
        CopyLayerToBuffer();
        return;
    }
    StartLayer(key);
    if (g_scheduler && key.fileBytes > g_waitBytes) {
        g_layer.drawer = std::make_unique<LineFileDrawer>(g_contourLinesPath);
        if (g_layer.drawer->IsOpen()) {
            g_scheduler();
            return;
        }
        g_layer.drawer.reset();
    }
    {
        DrawIntoLayer into;
        DrawLineFile();
    }
    g_layer.valid = true;
    CopyLayerToBuffer();
}

ContourDrawingState ContinueDrawingContours(double milliseconds) {
    if (!g_layer.drawer) return {};
    LayerKey key;
    // Drawn for a view no longer shown, or lines switched off: the paint that shows them
    // again starts over.
    if (!g_showDrawingContours || !g_drawingContoursLoaded || !CurrentKey(&key) ||
        !(key == g_layer.key)) {
        g_layer.drawer.reset();
        return {};
    }
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double, std::milli>(milliseconds));
    bool more = true;
    {
        DrawIntoLayer into;
        do {
            for (int32_t i = 0; i < 64 && more; ++i) more = g_layer.drawer->DrawPiece();
        } while (more && std::chrono::steady_clock::now() < until);
    }
    const ContourDrawingState state{more, g_layer.drawer->Consumed(), key.fileBytes};
    if (!more) {
        g_layer.drawer.reset();
        g_layer.valid = true;
    }
    return state;
}

bool StopDrawingContours() {
    if (!g_layer.drawer) return false;
    g_layer.drawer.reset();
    g_layer.stopped = true;
    return true;
}

bool IsDrawingContours() { return g_layer.drawer != nullptr; }

void SetContourDrawingScheduler(std::function<void()> schedule) {
    g_scheduler = std::move(schedule);
}

void SetContourDrawingWaitBytes(int64_t bytes) { g_waitBytes = bytes; }

bool PrepareDrawingContours(const std::function<bool(int64_t done, int64_t total)>& keepGoing) {
    LayerKey key;
    if (!CurrentKey(&key)) return true;
    if (g_layer.valid && g_layer.key == key) return true;
    StartLayer(key);
    LineFileDrawer drawer(g_contourLinesPath);
    if (!drawer.IsOpen()) return true;
    g_preparing = true;
    bool more = true, going = true;
    while (more && going) {
        {
            DrawIntoLayer into;
            for (int32_t i = 0; i < 256 && more; ++i) more = drawer.DrawPiece();
        }
        // The poll may repaint the view: that paint must find the buffer as it was.
        going = keepGoing(drawer.Consumed(), key.fileBytes);
    }
    g_preparing = false;
    g_layer.valid = !more;
    return going;
}

void InstallContourLayer() { g_painterLayers.drawingContours = DrawDrawingContours; }
