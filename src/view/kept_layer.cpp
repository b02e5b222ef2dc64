#include "view/kept_layer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "view/raster_primitives.h"

int64_t g_keptPixelsProven = 0;
int64_t g_keptBoxesOwed = 0, g_keptBoxesWrittenOver = 0;

namespace {

int32_t Columns() {
    if (!g_backBufferPixels || g_bufferMaxX < 0) return 0;
    return std::min(g_bufferMaxX + 1, g_backBufferStride / 4);
}

int32_t Rows() {
    if (!g_backBufferPixels || g_bufferMaxY < 0) return 0;
    return std::min(g_bufferMaxY + 1, static_cast<int32_t>(g_rowTable.size()));
}

// Whether `count` pixels from `p` are all `color`: a block at a time, so that a picture
// that is not one colour is told early.
bool AllOf(const uint32_t* p, size_t count, uint32_t color) {
    constexpr size_t kBlock = 64;
    size_t k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        uint32_t differ = 0;
        for (size_t j = 0; j < kBlock; ++j) differ |= p[k + j] ^ color;
        if (differ != 0) return false;
    }
    uint32_t differ = 0;
    for (; k < count; ++k) differ |= p[k] ^ color;
    return differ == 0;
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

bool KeptPicture::MakeRoom(PaddedPicture& c, int32_t dx, int32_t dy) const {
    const int64_t stride = int64_t{m_columns} + 2 * kPad;
    if (c.pixels.empty() || static_cast<int64_t>(c.pixels.size()) != stride * (int64_t{m_rows} + 2 * kPad))
        return false;
    const int64_t x = int64_t{c.originX} - dx, y = int64_t{c.originY} - dy;
    if (x >= 0 && x <= 2 * kPad && y >= 0 && y <= 2 * kPad) return true;
    if (std::abs(int64_t{dx}) > kPad || std::abs(int64_t{dy}) > kPad) return false;
    // After the pan the origin is the middle one.
    const int64_t toX = int64_t{kPad} + dx, toY = int64_t{kPad} + dy;
    // Every pixel of the region lies as far on at the new origin: one move of the whole
    // memory, the spare pixels between rows taking what they may.
    if (!c.uniform) {
        const int64_t shift = (toY - c.originY) * stride + (toX - c.originX);
        const size_t size = c.pixels.size(), by = static_cast<size_t>(std::abs(shift));
        uint32_t* p = c.pixels.data();
        if (shift > 0)
            std::memmove(p + by, p, (size - by) * sizeof(uint32_t));
        else if (shift < 0)
            std::memmove(p, p + by, (size - by) * sizeof(uint32_t));
    }
    c.originX = static_cast<int32_t>(toX);
    c.originY = static_cast<int32_t>(toY);
    return true;
}

bool KeptPicture::Take(PaddedPicture& into, bool findUniform) const {
    PayOwed();
    try {
        into.pixels.resize((static_cast<size_t>(m_columns) + 2 * kPad) *
                           (static_cast<size_t>(m_rows) + 2 * kPad));
    } catch (const std::bad_alloc&) {
        into = {};
        return false;
    }
    into.originX = into.originY = kPad;
    into.color = g_rowTable[0][0];
    into.uniform = findUniform;
    for (int32_t r = 0; r < m_rows; ++r) {
        std::memcpy(At(into, 0, r), g_rowTable[r], static_cast<size_t>(m_columns) * sizeof(uint32_t));
        into.uniform = into.uniform && AllOf(g_rowTable[r], static_cast<size_t>(m_columns), into.color);
    }
    return true;
}

void KeptPicture::PayOwedOutside(const PixelBox& paid) {
    const KeptPicture* owing = s_owing;
    if (!owing) return;
    s_owing = nullptr;
    const PixelBox& b = s_owedBox;
    const int64_t stride = int64_t{owing->m_columns} + 2 * kPad;
    const uint32_t* from = owing->m_after.pixels.data();
    auto pay = [&](int64_t r, int64_t left, int64_t right) {
        if (left > right) return;
        std::memcpy(g_rowTable[r] + left, from + (r + s_owedY) * stride + left + s_owedX,
                    static_cast<size_t>(right - left + 1) * sizeof(uint32_t));
    };
    const PixelBox left{std::max(b.left, paid.left), std::max(b.top, paid.top),
                        std::min(b.right, paid.right), std::min(b.bottom, paid.bottom)};
    for (int64_t r = b.top; r <= b.bottom; ++r) {
        if (Empty(left) || r < left.top || r > left.bottom) {
            pay(r, b.left, b.right);
            continue;
        }
        pay(r, b.left, int64_t{left.left} - 1);
        pay(r, int64_t{left.right} + 1, b.right);
    }
    if (Empty(left)) return;
    s_owing = owing;
    s_owedBox = left;
}

void KeptPicture::PayOwed() { PayOwedOutside({}); }

void KeptPicture::TakeOutside(PaddedPicture& c, const PixelBox& box) const {
    // Outside its own owed box a picture reads the buffer as it is.
    if (s_owing != this) PayOwed();
    const size_t rowBytes = static_cast<size_t>(m_columns) * sizeof(uint32_t);
    const int32_t right = box.right + 1;
    const size_t leftWidth = static_cast<size_t>(box.left), rightWidth = static_cast<size_t>(m_columns - right);
    auto inBox = [&box](int32_t r) { return r >= box.top && r <= box.bottom; };
    if (c.uniform) {
        // A picture of one colour is compared with the colour, its pixels unread: while the
        // strips are that colour, nothing need be taken.
        bool uniform = true;
        for (int32_t r = 0; r < m_rows && uniform; ++r)
            uniform = inBox(r) ? AllOf(g_rowTable[r], leftWidth, c.color) &&
                                     AllOf(g_rowTable[r] + right, rightWidth, c.color)
                               : AllOf(g_rowTable[r], static_cast<size_t>(m_columns), c.color);
        if (uniform) return;
        // Its pixels are read from now on: the box holds its own pixels moved, the colour.
        for (int32_t r = box.top; r <= box.bottom; ++r)
            std::fill_n(At(c, box.left, r), static_cast<size_t>(right - box.left), c.color);
        c.uniform = false;
    }
    for (int32_t r = 0; r < m_rows; ++r) {
        if (!inBox(r)) {
            std::memcpy(At(c, 0, r), g_rowTable[r], rowBytes);
            continue;
        }
        std::memcpy(At(c, 0, r), g_rowTable[r], leftWidth * sizeof(uint32_t));
        std::memcpy(At(c, right, r), g_rowTable[r] + right, rightWidth * sizeof(uint32_t));
    }
}

bool KeptPicture::TakeMoved(PaddedPicture& c, int32_t dx, int32_t dy, const PixelBox& box) const {
    if (!MakeRoom(c, dx, dy)) return false;
    const int64_t originX = int64_t{c.originX} - dx, originY = int64_t{c.originY} - dy;
    if (c.pixels.empty() || originX < 0 || originX > 2 * kPad || originY < 0 || originY > 2 * kPad)
        return false;
    c.originX = static_cast<int32_t>(originX);
    c.originY = static_cast<int32_t>(originY);
    TakeOutside(c, box);
    return true;
}

bool KeptPicture::TakeBefore() {
    m_afterMoved = m_afterBeside = false;
    m_boxFrom = 0;
    m_columns = Columns();
    m_rows = Rows();
    if (m_columns > 0 && m_rows > 0 && Take(m_before, true)) {
        m_beforeIs = Held();
        m_beforeOff = s_except;
        return true;
    }
    m_beforeIs = 0;
    m_columns = m_rows = 0;
    return false;
}

bool KeptPicture::TakeAfter() {
    const bool moved = m_afterMoved, beside = m_afterBeside;
    m_afterMoved = m_afterBeside = false;
    m_afterTaking = 0;
    if (!(m_columns > 0 && m_columns == Columns() && m_rows == Rows())) return false;
    if (beside) {
        PayOwed();
        const PixelBox& b = m_besideBox;
        for (int32_t r = b.top; r <= b.bottom; ++r)
            std::memcpy(At(m_after, b.left, r), g_rowTable[r] + b.left,
                        static_cast<size_t>(b.right - b.left + 1) * sizeof(uint32_t));
    } else if (moved) {
        TakeOutside(m_after, m_movedBox);
    } else if (!Take(m_after, false)) {
        return false;
    }
    m_afterTaking = ++s_takings;
    return true;
}

uint64_t KeptPicture::Held() const {
    const KeptPicture* below = s_below;
    if (!below || below == this || below->m_columns != Columns() || below->m_rows != Rows())
        return 0;
    return below->m_afterTaking;
}

PixelBox KeptPicture::Proven(uint64_t beforeIs, int32_t dx, int32_t dy,
                             const PixelBox& box) const {
    // The picture below was taken over the picture before (the frame's word then), and has
    // just written its box moved by the same pan: there the buffer is the picture before
    // moved, pixel for pixel.
    const KeptPicture* below = s_below;
    if (beforeIs == 0 || Held() == 0 || below->m_boxFrom != beforeIs || below->m_boxDx != dx ||
        below->m_boxDy != dy)
        return {};
    const PixelBox& written = below->m_boxMoved;
    return {std::max(box.left, written.left), std::max(box.top, written.top),
            std::min(box.right, written.right), std::min(box.bottom, written.bottom)};
}

bool KeptPicture::RowHoldsBefore(int64_t r, int64_t left, size_t width, int32_t dx,
                                 int32_t dy) const {
    // Nothing to compare: a masked read of no bytes still reaches for the row's memory,
    // a miss per row of the window where the frame proved the whole row.
    if (width == 0) return true;
    const uint32_t* row = g_rowTable[static_cast<size_t>(r)] + left;
    if (m_before.uniform) return AllOf(row, width, m_before.color);
    return std::memcmp(At(m_before, left - dx, r - dy), row, width * sizeof(uint32_t)) == 0;
}

bool KeptPicture::HoldsBefore() {
    PayOwed();
    m_boxFrom = 0;
    const uint64_t held = Held();
    const bool holds = [&] {
        if (m_columns <= 0 || m_columns != Columns() || m_rows != Rows()) return false;
        // By the frame's word the buffer is the picture the one before was taken over.
        if (held != 0 && held == m_beforeIs && Empty(s_except) && Empty(m_beforeOff)) return true;
        for (int32_t r = 0; r < m_rows; ++r)
            if (!RowHoldsBefore(r, 0, static_cast<size_t>(m_columns), 0, 0)) return false;
        return true;
    }();
    m_beforeIs = holds ? held : 0;
    m_beforeOff = s_except;
    return holds;
}

void KeptPicture::PaintAfter() {
    PayOwed();
    m_boxFrom = 0;
    for (int32_t r = 0; r < m_rows; ++r)
        std::memcpy(g_rowTable[r], At(m_after, 0, r), static_cast<size_t>(m_columns) * sizeof(uint32_t));
}

void KeptPicture::PaintAfterBeside(const PixelBox& box) {
    PayOwed();
    m_boxFrom = 0;
    m_afterMoved = m_afterBeside = false;
    const PixelBox b{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, m_columns - 1),
                     std::min(box.bottom, m_rows - 1)};
    const size_t rowBytes = static_cast<size_t>(m_columns) * sizeof(uint32_t);
    for (int32_t r = 0; r < m_rows; ++r) {
        if (Empty(b) || r < b.top || r > b.bottom) {
            std::memcpy(g_rowTable[r], At(m_after, 0, r), rowBytes);
            continue;
        }
        std::memcpy(g_rowTable[r], At(m_after, 0, r), static_cast<size_t>(b.left) * sizeof(uint32_t));
        std::memcpy(g_rowTable[r] + b.right + 1, At(m_after, b.right + 1, r),
                    static_cast<size_t>(m_columns - b.right - 1) * sizeof(uint32_t));
    }
    m_afterBeside = true;
    m_besideBox = b;
}

void KeptPicture::Clear(uint32_t color) {
    PayOwed();
    ClearViewportBeside(color, 0, 0, -1, -1);
}

bool KeptPicture::BeforeIsClear(uint32_t color) const {
    // Where the window leaves out part of the buffer, the clear does not reach all of it.
    return m_columns > 0 && m_columns == Columns() && m_rows == Rows() && m_before.uniform &&
           m_before.color == color && g_clipLeft <= 0 && g_clipTop <= 0;
}

bool KeptPicture::MovableBox(int32_t dx, int32_t dy, const PixelBox& box) const {
    const int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    if (left > right || top > bottom) return false;
    if (left < 0 || right >= m_columns || top < 0 || bottom >= m_rows) return false;
    return !(left - dx < 0 || right - dx >= m_columns || top - dy < 0 || bottom - dy >= m_rows);
}

void KeptPicture::MoveAfter(int32_t dx, int32_t dy, const PixelBox& box) {
    // The box holds the picture after as it was taken, moved; the picture itself moves now.
    m_boxFrom = m_afterTaking;
    m_boxDx = dx;
    m_boxDy = dy;
    m_boxMoved = box;
    m_afterTaking = 0;
    if (!MakeRoom(m_after, dx, dy)) return;
    const int64_t originX = int64_t{m_after.originX} - dx, originY = int64_t{m_after.originY} - dy;
    if (originX >= 0 && originX <= 2 * kPad && originY >= 0 && originY <= 2 * kPad) {
        m_after.originX = static_cast<int32_t>(originX);
        m_after.originY = static_cast<int32_t>(originY);
        m_afterMoved = true;
        m_movedBox = box;
    }
}

bool KeptPicture::PaintAfterOverClear(uint32_t color) {
    PayOwed();
    m_boxFrom = 0;
    if (!BeforeIsClear(color)) return false;
    m_afterMoved = m_afterBeside = false;
    ClearViewportBeside(color, 0, 0, m_columns - 1, m_rows - 1);
    PaintAfter();
    return true;
}

bool KeptPicture::PaintAfterMovedOverClear(uint32_t color, int32_t dx, int32_t dy,
                                           const PixelBox& box) {
    PayOwed();
    m_afterMoved = m_afterBeside = false;
    m_boxFrom = 0;
    if (!BeforeIsClear(color) || !MovableBox(dx, dy, box) || !MakeRoom(m_before, dx, dy) ||
        !MakeRoom(m_after, dx, dy))
        return false;
    const int64_t beforeX = int64_t{m_before.originX} - dx, beforeY = int64_t{m_before.originY} - dy;
    if (m_before.pixels.empty() || beforeX < 0 || beforeX > 2 * kPad || beforeY < 0 ||
        beforeY > 2 * kPad)
        return false;
    // The box holds the picture after; the clear leaves the rest as the picture before.
    ClearViewportBeside(color, box.left, box.top, box.right, box.bottom);
    if (s_mayOwe) {
        // The layer over this one writes most of the box again.
        ++g_keptBoxesOwed;
        s_owing = this;
        s_owedBox = box;
        s_owedX = int64_t{m_after.originX} - dx;
        s_owedY = int64_t{m_after.originY} - dy;
    } else {
        const size_t width = static_cast<size_t>(box.right - box.left + 1);
        for (int64_t r = box.top; r <= box.bottom; ++r)
            std::memcpy(g_rowTable[r] + box.left, At(m_after, box.left - dx, r - dy),
                        width * sizeof(uint32_t));
    }
    // What lies outside the box was just cleared to the picture before's one colour.
    m_before.originX = static_cast<int32_t>(beforeX);
    m_before.originY = static_cast<int32_t>(beforeY);
    m_beforeIs = 0;
    MoveAfter(dx, dy, box);
    return true;
}

bool KeptPicture::PaintAfterMoved(int32_t dx, int32_t dy, const PixelBox& box) {
    m_afterMoved = m_afterBeside = false;
    m_boxFrom = 0;
    const uint64_t held = Held();
    const uint64_t beforeIs = m_beforeIs;
    // Where the picture before may differ from that picture after, moved by the pan.
    const PixelBox cuts[2] = {s_except, {m_beforeOff.left + dx, m_beforeOff.top + dy,
                                         m_beforeOff.right + dx, m_beforeOff.bottom + dy}};
    m_beforeIs = 0;
    const bool fits =
        m_columns > 0 && m_columns == Columns() && m_rows == Rows() && MovableBox(dx, dy, box);
    if (fits) MakeRoom(m_before, dx, dy);
    const int64_t beforeX = int64_t{m_before.originX} - dx,
                  beforeY = int64_t{m_before.originY} - dy;
    const bool keptMoves = !(m_before.pixels.empty() || beforeX < 0 || beforeX > 2 * kPad ||
                             beforeY < 0 || beforeY > 2 * kPad);
    // Each row compared outside the pixels the frame proves to be the picture before moved.
    const PixelBox proven = fits ? Proven(beforeIs, dx, dy, box) : PixelBox{};
    // The box owed below, where it is proven, is the picture before moved, which this box
    // is about to be written over: it is paid only where the box will not be written, or
    // where this picture finds it cannot be moved.
    const bool overOwed = s_owing != nullptr && s_owing == s_below && keptMoves && !Empty(proven) &&
                          Empty(cuts[0]) && Empty(cuts[1]);
    if (overOwed)
        PayOwedOutside(proven);
    else
        PayOwed();
    if (!fits) return false;
    const int64_t left = box.left, right = box.right, top = box.top, bottom = box.bottom;
    const size_t width = static_cast<size_t>(right - left + 1);
    auto holdsBefore = [&](int64_t r) {
        int64_t from = proven.left, to = proven.right;
        if (r < proven.top || r > proven.bottom) from = to + 1;
        for (const PixelBox& cut : cuts) {
            if (Empty(cut) || r < cut.top || r > cut.bottom || cut.right < from || cut.left > to)
                continue;
            // The longer side of the cut stays proven.
            if (cut.left - from >= to - cut.right)
                to = cut.left - 1;
            else
                from = int64_t{cut.right} + 1;
        }
        if (from > to) return RowHoldsBefore(r, left, width, dx, dy);
        g_keptPixelsProven += to - from + 1;
        return RowHoldsBefore(r, left, static_cast<size_t>(from - left), dx, dy) &&
               RowHoldsBefore(r, to + 1, static_cast<size_t>(right - to), dx, dy);
    };
    auto paintRow = [&](int64_t r) {
        std::memcpy(g_rowTable[r] + left, At(m_after, left - dx, r - dy), width * sizeof(uint32_t));
    };
    if (!keptMoves) {
        // The picture before is taken whole, box and all, before the box is written.
        for (int64_t r = top; r <= bottom; ++r)
            if (!holdsBefore(r)) return false;
        if (!Take(m_spare, true)) return false;
        std::swap(m_before, m_spare);
        for (int64_t r = top; r <= bottom; ++r) paintRow(r);
    } else {
        // Each row written while it is at hand, once it is found the picture before; at a
        // row that is not, the rows written are put back as they were.
        for (int64_t r = top; r <= bottom; ++r) {
            if (holdsBefore(r)) {
                paintRow(r);
                continue;
            }
            for (int64_t q = top; q < r; ++q) {
                uint32_t* row = g_rowTable[q] + left;
                if (m_before.uniform)
                    std::fill_n(row, width, m_before.color);
                else
                    std::memcpy(row, At(m_before, left - dx, q - dy), width * sizeof(uint32_t));
            }
            PayOwed();
            return false;
        }
        // The box owed below lay inside this one, now written.
        if (overOwed) ++g_keptBoxesWrittenOver;
        s_owing = nullptr;
        // The buffer is the picture before outside the box: taken there, the box moved.
        TakeMoved(m_before, dx, dy, box);
    }
    // The buffer is the picture before wherever it was taken or proven.
    m_beforeIs = held;
    m_beforeOff = s_except;
    // The picture after: its box as just written, the rest taken once the layer is drawn.
    MoveAfter(dx, dy, box);
    return true;
}
