/*
 * Maps between a cross-section's world coordinates (offset across, height) and the pixels of its
 * drawing frame, and derives the grid lines, axis labels and view changes from that mapping. Every
 * view operation only changes the frame's zoom, pans or vertical scale. UpdateSectionScale then
 * has to turn zoom into pixelsPerMetre and metresPerPixel before the conversions, the grid or the
 * labels reflect the change. Heights are stretched by verticalScale on screen, so every vertical
 * step divides or multiplies by it, and screen y grows downward while height grows upward.
 */
#include "section/section_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/number_field.h"

SectionWorld SectionScreenToWorld(const SectionFrame& frame, int32_t x, int32_t y) {
    SectionWorld w;
    // The frame centre shows origin plus pan, and each pixel away from it adds metresPerPixel.
    w.offset = (x - frame.CentreX()) * frame.metresPerPixel + frame.offsetPan + frame.offsetOrigin;
    w.height = (frame.CentreY() - y) / frame.verticalScale * frame.metresPerPixel + frame.heightPan +
               frame.heightOrigin;
    return w;
}

SectionPixel SectionWorldToScreen(const SectionFrame& frame, double offset, double height) {
    // The inverse of SectionScreenToWorld, truncated toward zero, so a point may land a pixel off
    // the one it was read from.
    const double dx = std::trunc(frame.pixelsPerMetre * (offset - frame.offsetOrigin - frame.offsetPan));
    const double dy =
        std::trunc(frame.pixelsPerMetre * (height - frame.heightOrigin - frame.heightPan) * frame.verticalScale);
    // Far-off points stay far off without overflowing the int.
    const double lim = 1.0e8;
    SectionPixel p;
    p.x = frame.CentreX() + static_cast<int32_t>(std::clamp(dx, -lim, lim));
    p.y = frame.CentreY() - static_cast<int32_t>(std::clamp(dy, -lim, lim));
    return p;
}

void UpdateSectionScale(SectionFrame& frame, double widthSpan, double heightSpan, double factor) {
    // A zoom above the maximum is cut back here, before it can scale anything.
    frame.zoom = std::min(frame.zoom, kSectionMaxZoom);
    const double w = frame.Width();
    const double h = std::max(1, frame.Height());
    // A span that is zero, negative or NaN falls back to 50 metres.
    const double ws = widthSpan > 0.0 ? widthSpan : 50.0;
    const double hs = heightSpan > 0.0 ? heightSpan : 50.0;
    // The smaller of the two scales, so that both spans fit.
    const double base = std::min(w / ws, h / hs);
    frame.pixelsPerMetre = base * factor * frame.zoom;
    // Catches zero and NaN, for example a factor of 0, so that metresPerPixel stays finite.
    if (!(frame.pixelsPerMetre > 0.0)) frame.pixelsPerMetre = 1.0;
    frame.metresPerPixel = 1.0 / frame.pixelsPerMetre;
}

namespace {

// Multiples of `step` from the first at or below `from` downward while above `to`.
template <class Fn>
void ForEachMultipleDown(double from, double to, double step, Fn fn) {
    // The guard stops the walk after 100000 values, whatever from, to and step are.
    double v = std::floor(from / step) * step;
    for (int guard = 0; v > to && guard < 100000; ++guard, v -= step) fn(v);
}

template <class Fn>
void ForEachMultipleUp(double from, double to, double step, Fn fn) {
    double v = std::ceil(from / step) * step;
    for (int guard = 0; v < to && guard < 100000; ++guard, v += step) fn(v);
}

// The decimals a label at multiples of `step` needs to tell them apart: none for whole
// metres, up to three (a typed interval goes down to a millimetre).
int32_t LabelDecimals(double step) {
    // Example: step 0.25 gives 2.5 at d=1, which is not whole, and 25 at d=2, so it takes two
    // decimals; 0.0001 is never whole and gets 3.
    for (int32_t d = 0; d < 3; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, scaled)) return d;
    }
    return 3;
}

// A label's value: the multiple of `step` that the walk reached a few ulps beside, so the
// one at the centre prints 0, never -0.
double LabelValue(double v, double step, int32_t decimals) {
    return UnsignedWhenZero(std::round(v / step) * step, decimals);
}

double TopHeight(const SectionFrame& f) { return SectionScreenToWorld(f, f.left, f.top).height; }
double BottomHeight(const SectionFrame& f) { return SectionScreenToWorld(f, f.left, f.bottom).height; }
double LeftOffset(const SectionFrame& f) { return SectionScreenToWorld(f, f.left, f.top).offset; }
double RightOffset(const SectionFrame& f) { return SectionScreenToWorld(f, f.right, f.top).offset; }

}  // namespace

SectionGridLines ComputeSectionGrid(const SectionFrame& frame) {
    SectionGridLines g;
    const double step = frame.gridInterval;
    // A step below the minimum, NaN included, or an empty frame gives no lines.
    if (step < kSectionMinGrid || frame.Width() <= 0 || frame.Height() <= 0) return g;
    // A grid finer than a pixel would only fill the frame.
    if (step * frame.pixelsPerMetre * frame.verticalScale >= 1.0) {
        // Rows are walked from the top height down to the bottom one, and only those that land
        // inside the frame are kept.
        ForEachMultipleDown(TopHeight(frame), BottomHeight(frame), step, [&](double v) {
            const int32_t row = SectionWorldToScreen(frame, frame.offsetOrigin, v).y;
            if (row >= frame.top && row < frame.bottom) g.rows.push_back(row);
        });
    }
    if (step * frame.pixelsPerMetre >= 1.0) {
        ForEachMultipleUp(LeftOffset(frame), RightOffset(frame), step, [&](double v) {
            const int32_t col = SectionWorldToScreen(frame, v, frame.heightOrigin).x;
            if (col >= frame.left && col < frame.right) g.columns.push_back(col);
        });
    }
    return g;
}

double SectionLabelStep(double interval, double range) {
    if (interval < kSectionMinGrid) return 0.0;
    // Example: interval 1 over a 35 m range tries 1 (35 labels) and takes 2 (17.5); a range that
    // still needs 20 or more at 50 times the interval gets no labels (0).
    static constexpr double kMultipliers[] = {1.0, 2.0, 5.0, 10.0, 20.0, 50.0};
    for (double m : kMultipliers) {
        const double step = interval * m;
        if (range / step < 20.0) return step;
    }
    return 0.0;
}

SectionLabels ComputeSectionLabels(const SectionFrame& frame) {
    SectionLabels out;
    if (frame.gridInterval < kSectionMinGrid || frame.Width() <= 0 || frame.Height() <= 0) return out;
    char buf[64];
    // Heights in view are the frame height in pixels converted to metres and undone from the
    // vertical stretch.
    const double visibleHeight = frame.Height() / frame.verticalScale * frame.metresPerPixel;
    if (const double step = SectionLabelStep(frame.gridInterval, visibleHeight); step > 0.0) {
        const int32_t decimals = LabelDecimals(step);
        ForEachMultipleDown(TopHeight(frame), BottomHeight(frame), step, [&](double v) {
            v = LabelValue(v, step, decimals);
            std::snprintf(buf, sizeof buf, "%1.*f ", decimals, v);
            out.heights.push_back({SectionWorldToScreen(frame, frame.offsetOrigin, v).y, v, buf});
        });
    }
    const double visibleWidth = frame.Width() * frame.metresPerPixel;
    if (const double step = SectionLabelStep(frame.gridInterval, visibleWidth); step > 0.0) {
        const int32_t decimals = LabelDecimals(step);
        ForEachMultipleUp(LeftOffset(frame), RightOffset(frame), step, [&](double v) {
            v = LabelValue(v, step, decimals);
            const int32_t col = SectionWorldToScreen(frame, v, frame.heightOrigin).x;
            // Offset labels whose column is at or left of pixel 30 are left out.
            if (col <= 30) return;
            // Offsets print with a sign and heights without one; both end in a blank.
            std::snprintf(buf, sizeof buf, "%+1.*f ", decimals, v);
            out.offsets.push_back({col, v, buf});
        });
    }
    return out;
}

std::string FormatSectionReadout(double offset, double height) {
    char buf[96];
    // The cursor on the centre line reads +0.000 wherever the pixel's arithmetic left it.
    std::snprintf(buf, sizeof buf, "D:%+7.3f H:%7.3f  ", UnsignedWhenZero(offset, 3), UnsignedWhenZero(height, 3));
    return buf;
}

void SectionZoomAll(SectionFrame& frame) {
    frame.zoom = 1.0;
    frame.offsetPan = 0.0;
    frame.heightPan = 0.0;
}

void SectionZoomOut(SectionFrame& frame) { frame.zoom = std::max(kSectionMinZoom, frame.zoom * 0.9); }

void ApplyZoomBox(SectionFrame& frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The centre of the box becomes the centre of the view, and the box's pixels are first turned
    // into metres at the old scale.
    const int32_t bcx = (x0 + x1) / 2;
    const int32_t bcy = (y0 + y1) / 2;
    frame.offsetPan += (bcx - frame.CentreX()) * frame.metresPerPixel;
    frame.heightPan -= (bcy - frame.CentreY()) / frame.verticalScale * frame.metresPerPixel;
    const int32_t bw = std::abs(x1 - x0);
    const int32_t bh = std::abs(y1 - y0);
    // A box of 4 pixels or less in width plus height counts as a click and zooms in by 1.2.
    // Otherwise the smaller ratio fits the box's wider side, for example an 800-pixel-wide frame
    // over a 199-pixel box zooms four times.
    if (bw + bh > 4) {
        frame.zoom *= std::min(static_cast<double>(frame.Width()) / (bw + 1),
                               static_cast<double>(frame.Height()) / (bh + 1));
    } else {
        frame.zoom *= 1.2;
    }
    frame.zoom = std::clamp(frame.zoom, kSectionMinZoom, kSectionMaxZoom);
}

void SectionDragPan(SectionFrame& frame, int32_t prevX, int32_t prevY, int32_t x, int32_t y) {
    // The view moves against the drag so the ground follows the cursor, and the vertical part is
    // undone from the stretch.
    frame.offsetPan += (prevX - x) * frame.metresPerPixel;
    frame.heightPan += (y - prevY) / frame.verticalScale * frame.metresPerPixel;
}

void SectionWheelZoom(SectionFrame& frame, bool forward, int32_t x, int32_t y) {
    const double factor = forward ? 1.2 : 1.0 / 1.2;
    const bool inside = frame.Contains(x, y);
    const SectionWorld w = SectionScreenToWorld(frame, x, y);
    frame.zoom = std::clamp(frame.zoom * factor, kSectionMinZoom, kSectionMaxZoom);
    if (!inside) return;
    // With the zoom multiplied by factor, moving the pan this fraction of the way toward the
    // cursor's point keeps that point under the cursor: its pixel distance from the centre, scaled
    // by factor and shrunk by 1/factor, is unchanged. A cursor outside the frame zooms about the
    // centre.
    const double keep = 1.0 - 1.0 / factor;
    frame.offsetPan += (w.offset - frame.offsetOrigin - frame.offsetPan) * keep;
    frame.heightPan += (w.height - frame.heightOrigin - frame.heightPan) * keep;
}

double SectionWheelVerticalScale(double verticalScale, bool forward) {
    double v = verticalScale;
    if (forward) {
        // Up to 2 the scale steps by 0.1, above it by 10%: forward 2.0 gives 2.1, and 3.0 gives
        // 3.3 before the cut to one decimal.
        v = v <= 2.0 ? v + 0.1 : v * 1.1;
    } else {
        v = v <= 2.0 ? v - 0.1 : v / 1.1;
    }
    // Cut to one decimal; the small allowance keeps 1.9 from becoming 1.8 through the
    // binary representation.
    // Divided, not multiplied by 0.1: the value is then the one its one decimal reads as,
    // and the box shows it without a tail of digits.
    v = std::floor(v * 10.0 + 1e-9) / 10.0;
    return std::clamp(v, 0.1, 100.0);
}

std::string SectionOneDecimalText(double value) { return FieldTextReadingBack(value, 3, 1, 32); }

void SectionKeyPan(SectionFrame& frame, SectionKey key) {
    const double step = frame.Height() * frame.metresPerPixel * 0.1;
    switch (key) {
    case SectionKey::Up: frame.heightPan += step / frame.verticalScale; break;
    case SectionKey::Down: frame.heightPan -= step / frame.verticalScale; break;
    case SectionKey::Right: frame.offsetPan += step; break;
    case SectionKey::Left: frame.offsetPan -= step; break;
    }
}

bool ApplySectionGridInterval(SectionFrame& frame, double value) {
    // Accepts 0 up to but not including 1000, and refuses NaN, since every comparison with NaN is
    // false.
    if (!(value >= 0.0 && value < 1000.0)) return false;
    frame.gridInterval = value;
    return true;
}

double ClampTypedVerticalScale(double value) {
    // Below 0.001, NaN included, the typed scale becomes 1; above 100 it becomes 100.
    if (!(value >= 0.001)) return 1.0;
    return std::min(value, 100.0);
}

SectionPixel PlaceSectionMark(SectionFrame& frame, double offset, double height, SectionPixel& anchor) {
    const SectionPixel mark = SectionWorldToScreen(frame, offset, height);
    // A mark inside the frame becomes the new anchor. One outside is brought to the anchor's pixel
    // by panning by its pixel distance from it, so the view follows the mark.
    if (frame.Contains(mark.x, mark.y)) {
        anchor = mark;
        return mark;
    }
    frame.offsetPan += (mark.x - anchor.x) * frame.metresPerPixel;
    frame.heightPan -= (mark.y - anchor.y) * frame.metresPerPixel / frame.verticalScale;
    return anchor;
}

SectionHit HitTestSectionPoints(const SectionFrame& frame, double radius, int32_t x, int32_t y,
                                const std::vector<SectionWorld>& leftPoints,
                                const std::vector<SectionWorld>& rightPoints) {
    SectionHit hit;
    const SectionWorld w = SectionScreenToWorld(frame, x, y);
    // The pixel radius becomes metres at the horizontal scale and is compared squared. Heights are
    // measured unstretched, so on screen the reach is taller when verticalScale is above 1.
    double best = radius * frame.metresPerPixel;
    best *= best;
    auto scan = [&](const std::vector<SectionWorld>& pts, bool left) {
        for (size_t i = 0; i < pts.size(); ++i) {
            const double dd = pts[i].offset - w.offset;
            const double dh = pts[i].height - w.height;
            const double d2 = dd * dd + dh * dh;
            // Strictly nearer only, so of equal distances the first found wins, and left points
            // are scanned before right ones.
            if (d2 < best) {
                best = d2;
                const int32_t idx = static_cast<int32_t>(i + 1);
                // Indices count from 1; code is negative for a left point and positive for a right
                // one, and a hit that finds nothing keeps SectionHit's defaults.
                hit.code = left ? -idx : idx;
                hit.left = left ? idx : 0;
                hit.right = left ? 0 : idx;
            }
        }
    };
    scan(leftPoints, true);
    scan(rightPoints, false);
    return hit;
}
