#include "view/kept_layer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "view/raster_primitives.h"

namespace {

int32_t Columns() {
    if (!g_backBufferPixels || g_bufferMaxX < 0) return 0;
    return std::min(g_bufferMaxX + 1, g_backBufferStride / 4);
}

int32_t Rows() {
    if (!g_backBufferPixels || g_bufferMaxY < 0) return 0;
    return std::min(g_bufferMaxY + 1, static_cast<int32_t>(g_rowTable.size()));
}

}  // namespace

uint32_t* KeptPicture::At(PaddedPicture& c, int64_t column, int64_t row) const {
    const int64_t stride = int64_t{m_columns} + 2 * kPad;
    return c.pixels.data() + static_cast<size_t>((row + c.originY) * stride + column + c.originX);
}

const uint32_t* KeptPicture::At(const PaddedPicture& c, int64_t column, int64_t row) const {
    const int64_t stride = int64_t{m_columns} + 2 * kPad;
    return c.pixels.data() + static_cast<size_t>((row + c.originY) * stride + column + c.originX);
}

bool KeptPicture::Take(PaddedPicture& into) const {
    try {
        into.pixels.resize((static_cast<size_t>(m_columns) + 2 * kPad) *
                           (static_cast<size_t>(m_rows) + 2 * kPad));
    } catch (const std::bad_alloc&) {
        into = {};
        return false;
    }
    into.originX = into.originY = kPad;
    for (int32_t r = 0; r < m_rows; ++r)
        std::memcpy(At(into, 0, r), g_rowTable[r], static_cast<size_t>(m_columns) * sizeof(uint32_t));
    return true;
}

void KeptPicture::TakeOutside(PaddedPicture& c, const PixelBox& box) const {
    const size_t rowBytes = static_cast<size_t>(m_columns) * sizeof(uint32_t);
    for (int32_t r = 0; r < m_rows; ++r) {
        if (r < box.top || r > box.bottom) {
            std::memcpy(At(c, 0, r), g_rowTable[r], rowBytes);
            continue;
        }
        std::memcpy(At(c, 0, r), g_rowTable[r], static_cast<size_t>(box.left) * sizeof(uint32_t));
        const int32_t right = box.right + 1;
        std::memcpy(At(c, right, r), g_rowTable[r] + right,
                    static_cast<size_t>(m_columns - right) * sizeof(uint32_t));
    }
}

bool KeptPicture::TakeMoved(PaddedPicture& c, int32_t dx, int32_t dy, const PixelBox& box) const {
    const int64_t originX = int64_t{c.originX} - dx, originY = int64_t{c.originY} - dy;
    if (c.pixels.empty() || originX < 0 || originX > 2 * kPad || originY < 0 || originY > 2 * kPad)
        return false;
    c.originX = static_cast<int32_t>(originX);
    c.originY = static_cast<int32_t>(originY);
    TakeOutside(c, box);
    return true;
}

bool KeptPicture::TakeBefore() {
    m_afterMoved = false;
    m_columns = Columns();
    m_rows = Rows();
    if (m_columns > 0 && m_rows > 0 && Take(m_before)) return true;
    m_columns = m_rows = 0;
    return false;
}

bool KeptPicture::TakeAfter() {
    const bool moved = m_afterMoved;
    m_afterMoved = false;
    if (!(m_columns > 0 && m_columns == Columns() && m_rows == Rows())) return false;
    if (moved) {
        TakeOutside(m_after, m_movedBox);
        return true;
    }
    return Take(m_after);
}

bool KeptPicture::HoldsBefore() const {
    if (m_columns <= 0 || m_columns != Columns() || m_rows != Rows()) return false;
    for (int32_t r = 0; r < m_rows; ++r)
        if (std::memcmp(At(m_before, 0, r), g_rowTable[r],
                        static_cast<size_t>(m_columns) * sizeof(uint32_t)) != 0)
            return false;
    return true;
}

void KeptPicture::PaintAfter() const {
    for (int32_t r = 0; r < m_rows; ++r)
        std::memcpy(g_rowTable[r], At(m_after, 0, r), static_cast<size_t>(m_columns) * sizeof(uint32_t));
}

bool KeptPicture::PaintAfterMoved(int32_t dx, int32_t dy, const PixelBox& box) {
    m_afterMoved = false;
    if (m_columns <= 0 || m_columns != Columns() || m_rows != Rows()) return false;
    const int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    if (left > right || top > bottom) return false;
    if (left < 0 || right >= m_columns || top < 0 || bottom >= m_rows) return false;
    if (left - dx < 0 || right - dx >= m_columns || top - dy < 0 || bottom - dy >= m_rows)
        return false;
    const size_t width = static_cast<size_t>(right - left + 1);
    for (int64_t r = top; r <= bottom; ++r)
        if (std::memcmp(At(m_before, left - dx, r - dy), g_rowTable[r] + left,
                        width * sizeof(uint32_t)) != 0)
            return false;
    // The buffer is the picture before: its box that picture moved, the rest taken.
    if (!TakeMoved(m_before, dx, dy, box)) {
        if (!Take(m_spare)) return false;
        std::swap(m_before, m_spare);
    }
    for (int64_t r = top; r <= bottom; ++r)
        std::memcpy(g_rowTable[r] + left, At(m_after, left - dx, r - dy), width * sizeof(uint32_t));
    // The picture after: its box as just written, the rest taken once the layer is drawn.
    const int64_t originX = int64_t{m_after.originX} - dx, originY = int64_t{m_after.originY} - dy;
    if (originX >= 0 && originX <= 2 * kPad && originY >= 0 && originY <= 2 * kPad) {
        m_after.originX = static_cast<int32_t>(originX);
        m_after.originY = static_cast<int32_t>(originY);
        m_afterMoved = true;
        m_movedBox = box;
    }
    return true;
}
