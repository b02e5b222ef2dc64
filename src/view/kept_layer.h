#pragma once
// A layer of the plan frame (the TIN lines, the points) drawn from the same inputs over
// the same picture leaves the same pixels. A frame that finds both as a kept frame had
// them copies that frame's result instead of drawing the layer again: its cost follows
// the window, not the survey. The result is kept only once a frame repeats the inputs of
// the frame before, so that frames whose inputs change each time (a pan, an edit) copy
// nothing.
#include <cstdint>
#include <vector>

#include "platform/busy.h"

// The buffer's drawable region (rows 0..g_bufferMaxY, columns 0..g_bufferMaxX) before and
// after a layer.
class KeptPicture {
public:
    // Whether the locked buffer holds the picture taken before the layer.
    bool HoldsBefore() const;
    // Writes the picture taken after the layer into the locked buffer.
    void PaintAfter() const;
    // False when the memory could not be had; nothing is then kept.
    bool TakeBefore();
    bool TakeAfter();

private:
    static bool Take(std::vector<uint32_t>& into, int32_t columns, int32_t rows);
    std::vector<uint32_t> m_before, m_after;
    int32_t m_columns = 0, m_rows = 0;
};

// `Inputs`: everything besides the picture below that the layer's pixels follow, equal
// by ==. `State`: what the layer leaves besides its pixels (the line or colour state).
template <class Inputs, class State>
class KeptLayer {
public:
    // True when the layer was painted from the kept result, `state` then set as the kept
    // frame left it. Otherwise the caller draws the layer and calls Drawn.
    bool Reuse(const Inputs& now, State& state) {
        const bool repeated = m_seen && m_last == now;
        m_last = now;
        m_seen = true;
        m_taking = false;
        // Not while a long operation pumps the frames: its writer may still be at work.
        if (!repeated || IsBusy()) {
            m_valid = false;
            return false;
        }
        if (m_valid && m_picture.HoldsBefore()) {
            m_picture.PaintAfter();
            state = m_state;
            return true;
        }
        m_valid = false;
        m_taking = m_picture.TakeBefore();
        return false;
    }
    // Whether the frame that did not reuse the layer is taking its result: only then is
    // the state Drawn wants worth gathering.
    bool Taking() const { return m_taking; }
    void Drawn(const State& state) {
        if (!m_taking) return;
        m_taking = false;
        m_valid = m_picture.TakeAfter();
        m_state = state;
    }
    // Forgets the inputs, so that the next frame keeps nothing (the layer not drawn).
    void Forget() {
        m_seen = m_valid = m_taking = false;
    }

private:
    KeptPicture m_picture;
    Inputs m_last{};
    State m_state{};
    bool m_seen = false, m_valid = false, m_taking = false;
};
