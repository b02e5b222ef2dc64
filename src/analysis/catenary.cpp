#include "analysis/catenary.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>

double CatenarySpan::GetLength() const { return std::hypot(x2 - x1, y2 - y1); }

namespace {
double Squared(double v) { return v * v; }

// Height at `along` from support 1 of the catenary with its vertex at x0: the rise
// a·(cosh((along - x0)/a) - cosh(x0/a)) written as a product, which cancels nothing.
double HeightAt(const CatenarySpan& span, double x0, double along) {
    const double a = span.a;
    return span.z1 + 2 * a * std::sinh((along - 2 * x0) / (2 * a)) * std::sinh(along / (2 * a));
}
}  // namespace

int CatenaryCurve::Compute(const CatenarySpan& span) {
    points.clear();
    length = 0;
    lowestInside = false;
    lowest = {};
    m_length = 0;
    const double L = span.GetLength();
    if (L == 0) return kCatenaryNoSpan;
    const double a = span.a;
    // A small a over a long span overflows cosh; a step of 0 would never end the sampling.
    if (!(a >= 1) || !std::isfinite(a) || !(span.step > 0) || !std::isfinite(span.step) ||
        !std::isfinite(L) || !std::isfinite(span.z1) || !std::isfinite(span.z2))
        return kCatenaryBadParameter;
    const double h = span.z2 - span.z1;
    const double zHigh = span.z1 >= span.z2 ? span.z1 : span.z2;
    double x0, bound, zLow, arc;
    // A taut line's vertex lies far beyond a support: a difference of two cosh or sinh taken
    // there loses the curve to rounding (metres at a = 1e12). The sag as 2a·sinh² and the
    // length from the chord's two legs keep every digit.
    const double level = 2 * a * std::sinh(L / (2 * a));
    if (h == 0) {
        x0 = L / 2;
        bound = L / 2;
        zLow = zHigh - 2 * a * Squared(std::sinh(L / (4 * a)));
        arc = level;
    } else {
        const double m = h / level;
        x0 = a * (L / (2 * a) - std::asinh(m));
        bound = std::max(std::fabs(x0), std::fabs(L - x0));
        zLow = zHigh - 2 * a * Squared(std::sinh(bound / (2 * a)));
        arc = std::hypot(h, level);
    }
    if (!std::isfinite(x0) || !std::isfinite(zLow) || !std::isfinite(arc) || !std::isfinite(bound) ||
        !std::isfinite(2 * a * std::sinh(bound / a)))
        return kCatenaryBadParameter;
    // So many samples that the list itself would be the failure, or a vertex so far away
    // that k * step no longer tells the samples apart.
    if (L / span.step > 5e7 || bound / span.step > 1e15) return kCatenaryBadParameter;

    auto at = [&](double s, double z) {
        return CatenaryPoint{span.x1 + (span.x2 - span.x1) * s / L, span.y1 + (span.y2 - span.y1) * s / L, z};
    };
    std::deque<CatenaryPoint> list;
    lowest = at(x0, zLow);
    if (x0 > 0 && x0 < L) {
        list.push_back(lowest);
        lowestInside = true;
    }
    // A vertex far beyond a support (a taut line) has no samples until the span begins:
    // start a step before the nearer support rather than walk there from the vertex.
    const double gap = std::max({0.0, -x0, x0 - L});
    const double first = std::floor(gap / span.step) - 1;
    for (int64_t k = first > 1 ? static_cast<int64_t>(first) : 1;; ++k) {
        const double t = static_cast<double>(k) * span.step;
        if (!(t < bound)) break;
        // Each height from support 1 at the place as rounded, so the point is on the curve.
        if (x0 + t > 0 && x0 + t < L) list.push_back(at(x0 + t, HeightAt(span, x0, x0 + t)));
        if (x0 - t > 0 && x0 - t < L) list.push_front(at(x0 - t, HeightAt(span, x0, x0 - t)));
    }
    points.assign(list.begin(), list.end());
    length = arc;
    m_span = span;
    m_length = L;
    m_vertex = x0;
    return kCatenaryOk;
}

bool CatenaryCurve::PointAt(double along, CatenaryPoint* out) const {
    if (!(along > 0 && along < m_length)) return false;
    *out = {m_span.x1 + (m_span.x2 - m_span.x1) * along / m_length,
            m_span.y1 + (m_span.y2 - m_span.y1) * along / m_length, HeightAt(m_span, m_vertex, along)};
    return true;
}

double CatenaryCurve::AlongAtSlope(double slope) const { return m_vertex + m_span.a * std::asinh(slope); }

void CatenaryCurve::AddPointsOverPiece(double along0, double z0, double along1, double z1,
                                       std::vector<CatenaryPoint>* out) const {
    if (along0 == along1) return;
    CatenaryPoint c;
    for (const double along : {along0, along1, AlongAtSlope((z1 - z0) / (along1 - along0))}) {
        if (along == along0 || along == along1 || (along > std::min(along0, along1) && along < std::max(along0, along1)))
            if (PointAt(along, &c)) out->push_back(c);
    }
}

bool CatenaryCurve::GetPoint(int i, CatenaryPoint* out) const {
    if (points.empty() || i < 0 || static_cast<size_t>(i) >= points.size()) return false;
    *out = points[i];
    return true;
}
