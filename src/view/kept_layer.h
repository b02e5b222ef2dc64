#pragma once
// A layer of the plan frame (the TIN lines, the points) drawn from the same inputs over
// the same picture leaves the same pixels. A frame that finds both as a kept frame had
// them copies that frame's result instead of drawing the layer again: its cost follows
// the window, not the survey. The result is kept once a frame repeats the inputs of the
// frame before, or when the layer's pixels lie well inside the window: a pan by whole
// pixels then moves each of them by the pan (no line or mark meets a side of the window in
// either frame), and the next frame moves the kept pixels instead of drawing the layer.
#include <cstdint>
#include <vector>

#include "model/mapped_allocator.h"
#include "platform/busy.h"

// Pixels a picture before was not compared at, the frame proving them (for tests).
extern int64_t g_keptPixelsProven;
// Moved boxes left owed to the layer over them, and those that layer wrote over (for tests).
extern int64_t g_keptBoxesOwed, g_keptBoxesWrittenOver;

// Buffer columns left..right and rows top..bottom.
struct PixelBox {
    int32_t left = 0, top = 0, right = -1, bottom = -1;
};
inline bool Empty(const PixelBox& b) { return b.left > b.right || b.top > b.bottom; }

// The buffer's drawable region (rows 0..g_bufferMaxY, columns 0..g_bufferMaxX) before and
// after a layer.
class KeptPicture {
public:
    // Whether the locked buffer holds the picture taken before the layer.
    bool HoldsBefore();
    // Writes the picture taken after the layer into the locked buffer.
    void PaintAfter();
    // When the locked buffer's box holds the picture taken before the layer moved by (dx,
    // dy): takes the buffer as the picture before, and writes the box of the picture after
    // moved alike into it. False, with nothing written, otherwise. Until TakeAfter the
    // layer writes only outside the box (or the box's pixels as they are), unless Redrawn
    // is called.
    bool PaintAfterMoved(int32_t dx, int32_t dy, const PixelBox& box);
    // With the buffer owed the frame's clear in `color` and nothing drawn since: when the
    // picture before is that colour alone, the clear is only needed where the picture after
    // is not written. PaintAfter, or PaintAfterMoved, with the clear done beside what they
    // write; false, with nothing written, where that does not hold (the caller clears).
    bool PaintAfterOverClear(uint32_t color);
    bool PaintAfterMovedOverClear(uint32_t color, int32_t dx, int32_t dy, const PixelBox& box);
    // The layer drew over the box moved in: TakeAfter takes every pixel.
    void Redrawn() {
        PayOwed();
        m_afterMoved = false;
        m_afterBeside = false;
        m_boxFrom = 0;
    }
    // With the locked buffer holding the picture before: writes the picture after outside
    // `box`, where the layer is the same, leaving the picture before in the box for the
    // layer to be drawn there alone. TakeAfter then takes only the box.
    void PaintAfterBeside(const PixelBox& box);
    // Whether the picture before is the clear in `color` over the whole window.
    bool BeforeIsClearOf(uint32_t color) const { return BeforeIsClear(color); }
    // False when the memory could not be had; nothing is then kept.
    bool TakeBefore();
    bool TakeAfter();
    // The frame's clear of the window in `color`.
    static void Clear(uint32_t color);
    // The frame's word that the buffer holds `below`'s picture after its layer, nothing
    // drawn since outside `except` (null: it cannot say). A picture before taken over
    // `below`'s picture after is then not compared where `below` just wrote its kept pixels
    // moved alike, and neither frame drew over them.
    static void NothingDrawnSince(const KeptPicture* below, const PixelBox& except = {}) {
        s_below = below;
        s_except = except;
    }
    // With `may` set, PaintAfterMovedOverClear may leave its box owed: the buffer there is
    // the picture after moved only once PayOwed writes it. The frame's word that the next
    // layer is the one over it, which writes its own moved box over most of the owed one
    // (its PaintAfterMoved pays only the rest), and that everything else that draws or reads
    // the buffer before calls PayOwed.
    static void MayOweMovedBox(bool may) { s_mayOwe = may; }
    // Writes the box a picture owes the buffer, if any.
    static void PayOwed();

private:
    // A picture with kPad spare pixels around it, placed at an origin within them: a pan of
    // a few pixels moves the origin instead of the pixels, and only the strips along the
    // window's sides are taken.
    struct PaddedPicture {
        // On huge pages: a strip down a side reads a row a page apart.
        record_block::MappedVector<uint32_t> pixels;
        int32_t originX = 0, originY = 0;
        // Every pixel of the region is `color` (as a cleared window below the first layer
        // is): the buffer is then compared with the colour, not read against the picture.
        bool uniform = false;
        uint32_t color = 0;
    };
    static constexpr int32_t kPad = 16;
    uint32_t* At(PaddedPicture& c, int64_t column, int64_t row) const;
    // Makes room for a pan of (dx, dy) in the spare pixels of `c`: a drag one way leaves
    // them after kPad pixels, and the pixels are then moved back to the middle in one pass.
    // False, with nothing changed, for a pan wider than the spare pixels or an empty
    // picture.
    bool MakeRoom(PaddedPicture& c, int32_t dx, int32_t dy) const;
    const uint32_t* At(const PaddedPicture& c, int64_t column, int64_t row) const;
    // With `findUniform`, notes whether the picture is one colour (only the picture
    // before is compared).
    bool Take(PaddedPicture& into, bool findUniform) const;
    // Moves the origin of `c` so that its pixel (column, row) is the one at (column - dx,
    // row - dy) before, and takes the buffer outside `box` into it; false, with nothing
    // changed, when the origin would leave the spare pixels.
    bool TakeMoved(PaddedPicture& c, int32_t dx, int32_t dy, const PixelBox& box) const;
    void TakeOutside(PaddedPicture& c, const PixelBox& box) const;
    // Whether row r of the buffer, columns left..left+width-1, is the picture before moved
    // by (dx, dy).
    bool RowHoldsBefore(int64_t r, int64_t left, size_t width, int32_t dx, int32_t dy) const;
    // Whether the cleared window is the picture before: one colour, `color`, over every
    // pixel, and the clear reaches all of the picture.
    bool BeforeIsClear(uint32_t color) const;
    // The box is inside the picture and, moved back by (dx, dy), still is.
    bool MovableBox(int32_t dx, int32_t dy, const PixelBox& box) const;
    // Moves the picture after's origin by the pan, when it stays in the spare pixels:
    // TakeAfter then takes only what lies outside the box.
    void MoveAfter(int32_t dx, int32_t dy, const PixelBox& box);
    // The taking of the picture after that the buffer holds by the frame's word; 0 for none.
    uint64_t Held() const;
    // The part of `box` where the buffer is, by the frame's word, the picture before (that
    // of taking `beforeIs`) moved by (dx, dy); empty where it cannot say.
    PixelBox Proven(uint64_t beforeIs, int32_t dx, int32_t dy, const PixelBox& box) const;
    PaddedPicture m_before, m_after;
    // Writes the owed box but `paid`, which stays owed; the rest of the box is paid.
    static void PayOwedOutside(const PixelBox& paid);
    static inline const KeptPicture* s_below = nullptr;
    static inline bool s_mayOwe = false;
    // The picture whose after, moved, the buffer is owed over `s_owedBox`: pixel (c, r)
    // there is its m_after's pixel at (c, r) from the origin (s_owedX, s_owedY).
    static inline const KeptPicture* s_owing = nullptr;
    static inline PixelBox s_owedBox;
    static inline int64_t s_owedX = 0, s_owedY = 0;
    static inline PixelBox s_except;
    static inline uint64_t s_takings = 0;
    // Each taking of the picture after is numbered (0: none, or moved since).
    uint64_t m_afterTaking = 0;
    // The picture before is, pixel for pixel, the picture after of that taking (0: unknown).
    uint64_t m_beforeIs = 0;
    PixelBox m_beforeOff;  // ... but where this box lies
    // The buffer's `m_boxMoved` holds, or is owed, the picture after of taking `m_boxFrom`
    // moved by (m_boxDx, m_boxDy), by this frame's PaintAfterMoved (0: no such box).
    uint64_t m_boxFrom = 0;
    int32_t m_boxDx = 0, m_boxDy = 0;
    PixelBox m_boxMoved;
    PaddedPicture m_spare;  // the picture before taken whole, while the kept one is read
    int32_t m_columns = 0, m_rows = 0;
    // PaintAfterMoved moved the picture after's origin and wrote the box: TakeAfter takes
    // only what lies outside `m_movedBox`.
    bool m_afterMoved = false;
    PixelBox m_movedBox;
    // PaintAfterBeside wrote the picture after outside `m_besideBox`: TakeAfter takes only
    // the box.
    bool m_afterBeside = false;
    PixelBox m_besideBox;
};

// `Inputs`: everything besides the picture below that the layer's pixels follow, equal
// by ==. `State`: what the layer leaves besides its pixels (the line or colour state).
// A frame that may move the kept layer's pixels: the box its pixels lie in, well inside
// the window; and when the kept frame's inputs were `kept` and this frame's differ from them
// only by a pan, the whole pixels the pan moved each of them by.
template <class Inputs>
struct LayerInside {
    PixelBox box;
    bool panned = false;
    Inputs kept{};
    int32_t dx = 0, dy = 0;
    // The layer reaches beyond the box: after a pan it draws the window outside the box.
    bool strips = false;
};

template <class Inputs, class State>
class KeptLayer {
public:
    // True when the layer was painted from the kept result, `state` then set as the kept
    // frame left it; after a pan (`moved` set) the caller moves the state's places and
    // calls Drawn with it. Otherwise the caller draws the layer and calls Drawn.
    // With `owedClear`, the buffer has not had the frame's clear in that colour (nothing was
    // drawn since it was owed): the layer's first pixels, and Reuse clears it whatever the
    // answer.
    bool Reuse(const Inputs& now, State& state, const LayerInside<Inputs>* inside = nullptr,
               bool* moved = nullptr, const uint32_t* owedClear = nullptr) {
        const bool repeated = m_seen && m_last == now;
        const bool panned = !repeated && inside && inside->panned && m_seen && m_last == inside->kept;
        m_last = now;
        m_seen = true;
        m_taking = false;
        m_holdsAfter = false;
        if (moved) *moved = false;
        // Not while a long operation pumps the frames: its writer may still be at work.
        const bool busy = IsBusy();
        // A box owed below is paid, but by the moved picture written over it.
        if (owedClear || !panned || busy || !m_valid) KeptPicture::PayOwed();
        if (owedClear && !busy && m_valid) {
            if (repeated && m_picture.PaintAfterOverClear(*owedClear)) {
                state = m_state;
                m_holdsAfter = true;
                return true;
            }
            if (panned &&
                m_picture.PaintAfterMovedOverClear(*owedClear, inside->dx, inside->dy, inside->box))
                return Moved(state, moved);
        }
        if (owedClear) KeptPicture::Clear(*owedClear);
        if ((!repeated && !inside) || busy) {
            m_valid = false;
            return false;
        }
        if (repeated && m_valid && m_picture.HoldsBefore()) {
            m_picture.PaintAfter();
            state = m_state;
            m_holdsAfter = true;
            return true;
        }
        if (panned && m_valid && m_picture.PaintAfterMoved(inside->dx, inside->dy, inside->box))
            return Moved(state, moved);
        m_valid = false;
        m_taking = m_picture.TakeBefore();
        return false;
    }
    // For a frame whose inputs differ from the kept frame's by an edit of the data alone,
    // which the caller bounds: true, with `state` as the kept frame left it and the buffer
    // holding the picture before (the clear done when owed), when the kept picture before is
    // that picture. The caller then draws the layer, whole or only where the edit may have
    // changed it (PaintAfterBeside), and calls Drawn. Otherwise as Reuse for a frame that
    // keeps nothing, but the result is taken for the edits after it.
    bool ReuseEdited(const Inputs& now, State& state, const uint32_t* owedClear) {
        const bool kept = m_valid && m_seen;
        m_last = now;
        m_seen = true;
        m_taking = false;
        m_holdsAfter = false;
        m_valid = false;
        KeptPicture::PayOwed();
        // Not while a long operation pumps the frames: its writer may still be at work.
        if (IsBusy()) {
            if (owedClear) KeptPicture::Clear(*owedClear);
            return false;
        }
        const bool holds =
            kept && (owedClear ? m_picture.BeforeIsClearOf(*owedClear) : m_picture.HoldsBefore());
        if (owedClear) KeptPicture::Clear(*owedClear);
        if (holds) m_picture.Redrawn();
        m_taking = holds || m_picture.TakeBefore();
        if (!holds) return false;
        state = m_state;
        return true;
    }
    void PaintAfterBeside(const PixelBox& box) { m_picture.PaintAfterBeside(box); }
    // Whether the frame that did not reuse the layer is taking its result: only then is
    // the state Drawn wants worth gathering.
    bool Taking() const { return m_taking; }
    void Drawn(const State& state) {
        if (!m_taking) return;
        m_taking = false;
        m_valid = m_holdsAfter = m_picture.TakeAfter();
        m_state = state;
    }
    // The kept picture after the layer, when this frame's layer left the buffer as it and
    // nothing has been drawn since Reuse or Drawn (the caller's to know); else null.
    const KeptPicture* HoldingAfter() const { return m_holdsAfter ? &m_picture : nullptr; }
    // Something was drawn over the layer.
    void DrawnOver() { m_holdsAfter = false; }
    // The layer was drawn over the pixels a pan moved in (see KeptPicture::Redrawn).
    void Redrawn() { m_picture.Redrawn(); }
    // Forgets the inputs, so that the next frame keeps nothing (the layer not drawn).
    void Forget() {
        m_seen = m_valid = m_taking = m_holdsAfter = false;
    }

private:
    // The kept pixels moved by a pan: the strips and the state are the caller's.
    bool Moved(State& state, bool* moved) {
        m_valid = false;
        m_taking = true;
        state = m_state;
        if (moved) *moved = true;
        return true;
    }
    KeptPicture m_picture;
    Inputs m_last{};
    State m_state{};
    bool m_seen = false, m_valid = false, m_taking = false, m_holdsAfter = false;
};
