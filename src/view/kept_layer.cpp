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

bool KeptPicture::Take(std::vector<uint32_t>& into, int32_t columns, int32_t rows) {
    try {
        into.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    } catch (const std::bad_alloc&) {
        into = {};
        return false;
    }
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(into.data() + static_cast<size_t>(r) * columns, g_rowTable[r],
                    static_cast<size_t>(columns) * sizeof(uint32_t));
    return true;
}

bool KeptPicture::TakeBefore() {
    m_columns = Columns();
    m_rows = Rows();
    if (m_columns > 0 && m_rows > 0 && Take(m_before, m_columns, m_rows)) return true;
    m_columns = m_rows = 0;
    return false;
}

bool KeptPicture::TakeAfter() {
    return m_columns > 0 && m_columns == Columns() && m_rows == Rows() &&
           Take(m_after, m_columns, m_rows);
}

bool KeptPicture::HoldsBefore() const {
    if (m_columns <= 0 || m_columns != Columns() || m_rows != Rows()) return false;
    for (int32_t r = 0; r < m_rows; ++r)
        if (std::memcmp(m_before.data() + static_cast<size_t>(r) * m_columns, g_rowTable[r],
                        static_cast<size_t>(m_columns) * sizeof(uint32_t)) != 0)
            return false;
    return true;
}

void KeptPicture::PaintAfter() const {
    for (int32_t r = 0; r < m_rows; ++r)
        std::memcpy(g_rowTable[r], m_after.data() + static_cast<size_t>(r) * m_columns,
                    static_cast<size_t>(m_columns) * sizeof(uint32_t));
}

bool KeptPicture::PaintAfterMoved(int32_t dx, int32_t dy, const PixelBox& box) {
    if (m_columns <= 0 || m_columns != Columns() || m_rows != Rows()) return false;
    const int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    if (left > right || top > bottom) return false;
    if (left < 0 || right >= m_columns || top < 0 || bottom >= m_rows) return false;
    if (left - dx < 0 || right - dx >= m_columns || top - dy < 0 || bottom - dy >= m_rows)
        return false;
    const size_t width = static_cast<size_t>(right - left + 1);
    auto kept = [this, left, dx, dy](const std::vector<uint32_t>& picture, int64_t r) {
        return picture.data() + static_cast<size_t>(r - dy) * m_columns + (left - dx);
    };
    try {
        m_spare.resize(static_cast<size_t>(m_columns) * static_cast<size_t>(m_rows));
    } catch (const std::bad_alloc&) {
        m_spare = {};
        return false;
    }
    // One pass over the rows, each compared, taken and written while it is in the cache: a
    // row that differs has every row before it put back as it was.
    const size_t rowBytes = static_cast<size_t>(m_columns) * sizeof(uint32_t);
    auto spare = [this](int64_t r) { return m_spare.data() + static_cast<size_t>(r) * m_columns; };
    for (int64_t r = 0; r < m_rows; ++r) {
        uint32_t* const row = g_rowTable[r];
        const bool inBox = r >= top && r <= bottom;
        if (inBox && std::memcmp(kept(m_before, r), row + left, width * sizeof(uint32_t)) != 0) {
            for (int64_t back = top; back < r; ++back) std::memcpy(g_rowTable[back], spare(back), rowBytes);
            return false;
        }
        std::memcpy(spare(r), row, rowBytes);
        if (inBox) std::memcpy(row + left, kept(m_after, r), width * sizeof(uint32_t));
    }
    std::swap(m_before, m_spare);
    return true;
}
