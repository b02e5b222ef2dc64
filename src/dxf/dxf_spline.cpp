/*
 * Turns a SPLINE record into a polyline. When the record has knots, it is sampled as a B-spline,
 * rational when it carries usable weights. Otherwise it is sampled as a piecewise cubic through
 * its control points, parameterised by chord length. The record's smoothness sets both the samples
 * per cubic span and the thinning tolerance, and each sampled point passes through Thin, which
 * merges points where the direction hardly changes. The cubic path gathers control and helper
 * points into windows that overlap by two points, solves each window's derivatives and emits its
 * spans into the output held in one CubicState.
 */
#include "dxf/dxf_spline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {
constexpr double kRadToDeg = 180.0 / std::numbers::pi;

void SetMessage(DxfEntityHead& head, const char* text) {
    std::snprintf(head.message, sizeof head.message, "%s", text);
}

// Appends P, or lets it replace the last point when the direction hardly changes.
void Thin(std::vector<DxfPoint3>& list, const DxfPoint3& p, bool force, int32_t tolerance) {
    // The first three points are always appended, and so are forced ones, because a change of
    // direction needs the last two kept points.
    if (force || list.size() < 3) {
        list.push_back(p);
        return;
    }
    const DxfPoint3& l = list[list.size() - 1];
    const DxfPoint3& m = list[list.size() - 2];
    const double d1 = std::atan2(l.y - m.y, l.x - m.x) * kRadToDeg;
    const double d2 = std::atan2(p.y - l.y, p.x - l.x) * kRadToDeg;
    const double d = std::fabs(d1 - d2);
    // Both directions are in degrees and the tolerance is in tenths of a degree. With tolerance
    // 20, a turn of 1.5 degrees gives 15 and replaces the last point, while a turn of 2.5 gives 25
    // and is appended.
    if (static_cast<long long>(d * 10) <= tolerance)
        list.back() = p;
    else
        list.push_back(p);
}

// The k basis functions N(span - k + 1 .. span, k) at t, knot[span] <= t < knot[span + 1]:
// the triangular form of the recursion, k^2 steps instead of 2^k.
void NonZeroBasis(int32_t span, int32_t k, double t, const std::vector<double>& knots, double* out) {
    // Sixteen slots cover every order EvaluateBSpline lets through (10 at most); out[r] receives
    // N(span - k + 1 + r, k).
    double left[16], right[16];
    out[0] = 1;
    for (int32_t j = 1; j < k; ++j) {
        left[j] = t - knots[span + 1 - j];
        right[j] = knots[span + j] - t;
        double saved = 0;
        for (int32_t r = 0; r < j; ++r) {
            const double d = right[r + 1] + left[j - r];
            // A zero denominator comes from repeated knots, and that term then adds nothing.
            const double temp = d != 0 ? out[r] / d : 0;
            out[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        out[j] = saved;
    }
}

double Distance2(const DxfPoint3& a, const DxfPoint3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
DxfPoint3 Mid(const DxfPoint3& a, const DxfPoint3& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0}; }
DxfPoint3 Along(const DxfPoint3& from, double f, const DxfPoint3& to) {
    return {from.x + f * (to.x - from.x), from.y + f * (to.y - from.y), 0};
}
}  // namespace

// More smoothness gives more samples and a finer tolerance: the default 40 gives 25 samples and 20
// tenths (two degrees), and anything below 20, negative included, gives 6 and 80.
void DxfSplineDensity(int32_t q, int32_t& samples, int32_t& tolerance) {
    if (q >= 100) {
        samples = 200, tolerance = 1;
    } else if (q >= 80) {
        samples = 100, tolerance = 5;
    } else if (q >= 60) {
        samples = 50, tolerance = 10;
    } else if (q >= 40) {
        samples = 25, tolerance = 20;
    } else if (q >= 20) {
        samples = 13, tolerance = 40;
    } else {
        samples = 6, tolerance = 80;
    }
}

double BSplineBasis(int32_t j, int32_t k, double t, const std::vector<double>& knots) {
    // Order 1 uses the half-open knot interval, so a t equal to the last knot gets no function;
    // EvaluateBSpline handles the end of the range itself.
    if (k <= 1) return knots[j] <= t && t < knots[j + 1] ? 1.0 : 0.0;
    double sum = 0;
    const double d1 = knots[j + k] - knots[j + 1];
    if (d1 != 0) sum += BSplineBasis(j + 1, k - 1, t, knots) * (knots[j + k] - t) / d1;
    const double d2 = knots[j + k - 1] - knots[j];
    if (d2 != 0) sum += BSplineBasis(j, k - 1, t, knots) * (t - knots[j]) / d2;
    return sum;
}

std::vector<double> BSplineSampleParameters(int32_t b, int32_t k, const std::vector<double>& knots) {
    std::vector<double> params;
    // Only [knot[k-1], knot[b]) carries the whole curve: outside it the basis does not
    // sum to 1 and the samples would be pulled towards the origin.
    const double lo = knots[k - 1];
    const double hi = knots[b];
    if (!(hi > lo)) return params;
    // A degree-1 curve is straight between its knots: sampled anywhere else, its corners
    // would be cut off.
    if (k == 2) {
        // The distinct knots of the range, both ends included, become the polyline's corners.
        for (int32_t i = k - 1; i <= b; ++i)
            if (params.empty() || knots[i] > params.back()) params.push_back(knots[i]);
        return params;
    }
    const double last = knots.back();
    const double lt = std::trunc(last);
    if (std::fabs(lt) < 1e9) {
        const long long l = static_cast<long long>(lt);
        long long n;
        double d;
        // With l the truncated last knot, the steps are 1/l up to b when l is at most 2b, else
        // steps of 1 up to l. For example, b = 5 with knots ending at 3 gives n = 15 and t = 0,
        // 1/3, ..., 5, of which only those in [lo, hi) are kept.
        if (l <= 2LL * b) {
            n = static_cast<long long>(b) * l;
            d = static_cast<double>(l);
        } else {
            n = l;
            d = 1;
        }
        if (n >= 0 && n < kMaxDxfSplineSamples && d > 0) {
            for (long long i = 0; i <= n; ++i) {
                // The final step is pulled back by 0.001 so that it can fall inside the half-open
                // range.
                const double t = i == n ? i / d - 0.001 : i / d;
                if (t >= lo && t < hi) params.push_back(t);
            }
            if (params.size() >= 2) {
                // The integer steps need not meet the ends of the range: a curve must
                // still start and end where it does.
                if (params.front() > lo) params.insert(params.begin(), lo);
                if (params.back() < hi) params.push_back(hi);
                return params;
            }
            params.clear();
        }
    }
    // The integer sampling gives too few points (a knot vector of 0 to 1) or too many (a
    // range in drawing units): sample the curve's own range evenly instead.
    int32_t spans = 0;
    for (int32_t i = k - 1; i < b; ++i)
        if (knots[i + 1] > knots[i]) ++spans;
    // Twenty-five samples go to each non-empty span, at least 2 and below the cap, and the last
    // sample is exactly hi. For example, knots 0,0,0,1,1,1 with b = 3 keep only t = 0 above, and
    // then get one span and 26 parameters.
    const int32_t m = std::clamp(spans * 25, 2, kMaxDxfSplineSamples - 1);
    for (int32_t i = 0; i <= m; ++i) params.push_back(i == m ? hi : lo + (hi - lo) * i / m);
    return params;
}

int32_t EvaluateBSpline(DxfSplineRecord& spline, const std::vector<double>& knots, std::vector<DxfPoint3>& out) {
    out.clear();
    spline.head.message[0] = 0;
    const int32_t b = static_cast<int32_t>(spline.control.size());
    const int32_t n = static_cast<int32_t>(knots.size());
    // k is the order (degree + 1), derived from the knot and control point counts.
    const int32_t k = n - b;
    // Refusing order 11 or more keeps NonZeroBasis within its fixed arrays.
    if (k >= 11) {
        std::snprintf(spline.head.message, sizeof spline.head.message, "制御点に対してノットが多すぎます(階数 %d)", k);
        return -1;
    }
    if (b < 2) {
        SetMessage(spline.head, "制御点が少ない");
        return -1;
    }
    // Knots = control points + degree + 1: a degree-1 curve (order 2) is the polyline
    // through its control points and is as good a curve as any.
    if (n < b + 2) {
        SetMessage(spline.head, "制御点に対して、ノット数が足りません");
        return -1;
    }
    for (int32_t i = 1; i < n; ++i)
        if (knots[i] < knots[i - 1]) {
            SetMessage(spline.head, "ノット配列は単調増加ではありません");
            return -1;
        }
    int32_t samples, tolerance;
    DxfSplineDensity(spline.quality, samples, tolerance);
    const std::vector<double> params = BSplineSampleParameters(b, k, knots);
    // A rational curve (a circle or any conic) needs its weights: without them it is drawn
    // off the curve. Weights that are all 1 leave the plain sum, bit for bit.
    bool rational = spline.weights.size() == static_cast<size_t>(b);
    bool allOne = true;
    for (double wt : spline.weights) {
        // Any zero, negative or non-finite weight drops the weights, and the curve is evaluated as
        // non-rational.
        if (!(wt > 0) || !std::isfinite(wt)) rational = false;
        if (wt != 1) allOne = false;
    }
    if (allOne) rational = false;
    double basis[16];
    for (size_t i = 0; i < params.size(); ++i) {
        const double t = params[i];
        // Only the k functions around t can be non-zero.
        int32_t span = static_cast<int32_t>(std::upper_bound(knots.begin(), knots.end(), t) - knots.begin()) - 1;
        // The end of the range closes its last non-empty span: the curve's end point.
        if (t >= knots[b]) {
            // For example, knots 0,0,0,1,1,1 with t = 1 give span 5 from upper_bound. It becomes b
            // - 1 = 2, the span [0, 1), whose basis at t = 1 yields the last control point.
            span = b - 1;
            while (span > k - 1 && !(knots[span] < knots[span + 1])) --span;
        }
        // Parameters before the first knot, or in a span with no knot after it, are skipped.
        if (span < 0 || span + 1 >= n) continue;
        // NonZeroBasis reads knots from span - k + 2 to span + k - 1; near the ends of the vector
        // the recursive form is used, which gives 0 for functions outside the control points.
        if (span >= k - 1 && span + k - 1 < n) {
            NonZeroBasis(span, k, t, knots, basis);
        } else {
            for (int32_t r = 0; r < k; ++r) {
                const int32_t j = span - k + 1 + r;
                basis[r] = j >= 0 && j < b ? BSplineBasis(j, k, t, knots) : 0;
            }
        }
        DxfPoint3 p{0, 0, 0};
        double w = 0;
        for (int32_t r = 0; r < k; ++r) {
            const int32_t j = span - k + 1 + r;
            if (j < 0 || j >= b) continue;
            const double nj = rational ? basis[r] * spline.weights[j] : basis[r];
            p.x += nj * spline.control[j].x;
            p.y += nj * spline.control[j].y;
            p.z += nj * spline.control[j].z;
            w += nj;
        }
        // A parameter where no function is non-zero is skipped rather than drawn at the origin.
        // Only a rational point is divided by its weight sum.
        if (w == 0) continue;
        if (rational) p = {p.x / w, p.y / w, p.z / w};
        // Forcing the first and last parameters keeps thinning from moving the curve's ends.
        Thin(out, p, i == 0 || i + 1 == params.size(), tolerance);
    }
    return static_cast<int32_t>(out.size());
}

namespace {
struct WindowPoint {
    DxfPoint3 p;
    bool fromControl;  // not a context point of a closed curve
};

// Shared by all windows of one curve. firstWindow decides where emission starts and whether a
// given start direction applies.
struct CubicState {
    std::vector<DxfPoint3>& out;
    int32_t samples;
    int32_t tolerance;
    bool useStart;
    bool useEnd;
    double startDir[2];
    double endDir[2];
    bool firstWindow = true;
    bool closed;
};

// Derivatives along the chord length of one coordinate of a window.
void SolveDerivatives(const std::vector<WindowPoint>& w, const std::vector<double>& h, int axis, double d0,
                      double dn, std::vector<double>& d) {
    // The end derivatives are given. The inner ones solve a tridiagonal system with one row per
    // inner point, by forward elimination into diag and rhs followed by back substitution. Fewer
    // than three points leave only the ends.
    const size_t m = w.size();
    d.assign(m, 0);
    d[0] = d0;
    d[m - 1] = dn;
    if (m < 3) return;
    auto q = [&](size_t i) { return axis == 0 ? w[i].p.x : w[i].p.y; };
    const size_t inner = m - 2;
    std::vector<double> diag(inner), upper(inner), rhs(inner);
    for (size_t r = 0; r < inner; ++r) {
        const size_t i = r + 1;
        const double a = h[i - 1] / 3;
        const double bb = 2 * (h[i - 1] + h[i]) / 3;
        const double c = h[i] / 3;
        double y = (q(i) - q(i - 1)) * h[i] / h[i - 1] + (q(i + 1) - q(i)) * h[i - 1] / h[i];
        // The known end values move to the right-hand side of the first and last rows.
        if (r == 0) y -= a * d[0];
        if (r + 1 == inner) y -= c * d[m - 1];
        if (r > 0) {
            const double f = a / diag[r - 1];
            diag[r] = bb - f * upper[r - 1];
            rhs[r] = y - f * rhs[r - 1];
        } else {
            diag[r] = bb;
            rhs[r] = y;
        }
        upper[r] = c;
    }
    for (size_t r = inner; r-- > 0;) {
        // Back substitution runs from the last row, whose term towards d[m - 1] is already in rhs.
        const double next = r + 1 < inner ? d[r + 2] : 0;
        d[r + 1] = (rhs[r] - (r + 1 < inner ? upper[r] * next : 0)) / diag[r];
    }
}

void EmitWindow(CubicState& s, const std::vector<WindowPoint>& w, bool lastWindow) {
    const size_t m = w.size();
    if (m < 2) return;
    std::vector<double> h(m - 1);
    for (size_t i = 0; i + 1 < m; ++i) h[i] = Distance2(w[i + 1].p, w[i].p);
    double d0[2], dn[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto q = [&](size_t i) { return axis == 0 ? w[i].p.x : w[i].p.y; };
        if (m == 2) {
            // Two points: a straight span.
            d0[axis] = dn[axis] = (q(1) - q(0)) / h[0];
        } else {
            // The end derivative is half the end chord's slope per unit length. For example, an
            // end chord from (0,0) to (4,3), of length 5, gives 0.4 and 0.3.
            d0[axis] = (q(1) - q(0)) / h[0] * 0.5;
            dn[axis] = (q(m - 1) - q(m - 2)) / h[m - 2] * 0.5;
        }
        // A given start direction applies only to the first window of an open curve, and a given
        // end direction only to the last window.
        if (s.useStart && s.firstWindow && !s.closed) d0[axis] = s.startDir[axis];
        if (s.useEnd && lastWindow) dn[axis] = s.endDir[axis];
    }
    std::vector<double> dx, dy;
    SolveDerivatives(w, h, 0, d0[0], dn[0], dx);
    SolveDerivatives(w, h, 1, d0[1], dn[1], dy);
    // A later window starts at its second point, because the span before it was emitted by the
    // previous window. The first window of a closed curve skips the span from its leading context
    // point.
    const size_t from = s.firstWindow ? (s.closed ? 1 : 0) : 1;
    size_t to = m - 1;  // spans [from, to)
    // Trailing context points are left out, so the last window stops at the last point derived
    // from the control points.
    if (lastWindow)
        while (to > 0 && !w[to].fromControl) --to;
    for (size_t i = from; i < to; ++i) {
        const double hh = h[i];
        // These are the cubic's coefficients over the chord length hh, matching both points and
        // both derivatives of the span.
        const double ax2 = 3 * (w[i + 1].p.x - w[i].p.x) / (hh * hh) - (2 * dx[i] + dx[i + 1]) / hh;
        const double ax3 = (2 * (w[i].p.x - w[i + 1].p.x) / hh + dx[i] + dx[i + 1]) / (hh * hh);
        const double ay2 = 3 * (w[i + 1].p.y - w[i].p.y) / (hh * hh) - (2 * dy[i] + dy[i + 1]) / hh;
        const double ay3 = (2 * (w[i].p.y - w[i + 1].p.y) / hh + dy[i] + dy[i + 1]) / (hh * hh);
        for (int32_t j = 0; j < s.samples; ++j) {
            // Samples run in steps of hh/samples, from the span's start to just short of its end.
            const double t = j * hh / s.samples;
            const double x = w[i].p.x + t * (dx[i] + t * (ax2 + t * ax3));
            const double y = w[i].p.y + t * (dy[i] + t * (ay2 + t * ay3));
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            // Reaching the point cap ends the whole curve, not just this span.
            if (s.out.size() >= kMaxDxfCubicPoints) return;
            Thin(s.out, {x, y, 0}, false, s.tolerance);
        }
    }
    s.firstWindow = false;
}
}  // namespace

int32_t EvaluateCubicSpline(const DxfSplineRecord& spline, std::vector<DxfPoint3>& out) {
    out.clear();
    const std::vector<DxfPoint3>& P = spline.control;
    const size_t c = P.size();
    if (c < 2) return 0;
    CubicState s{out, 0, 0, false, false, {0, 0}, {0, 0}, true, false};
    DxfSplineDensity(spline.quality, s.samples, s.tolerance);
    // A curve is closed only when its last control point equals its first exactly. It then ignores
    // given tangents and gets context points around the join.
    s.closed = P[c - 1].x == P[0].x && P[c - 1].y == P[0].y && P[c - 1].z == P[0].z;
    // A given tangent is a direction: its unit components are the derivatives along the
    // chord length.
    auto direction = [](const DxfPoint3& t, double dir[2]) {
        const double l = std::hypot(t.x, t.y);
        if (!(l > 0) || !std::isfinite(l)) return false;
        dir[0] = t.x / l;
        dir[1] = t.y / l;
        return true;
    };
    s.useStart = !s.closed && direction(spline.startTangent, s.startDir);
    s.useEnd = !s.closed && direction(spline.endTangent, s.endDir);
    double sum = 0;
    for (size_t i = 0; i + 1 < c; ++i) sum += Distance2(P[i + 1], P[i]);
    // v is half the mean chord length, and chords longer than v get their midpoint added. For
    // example, chords 4 and 6 give v = 2.5, so both get a midpoint.
    const double v = sum / (2.0 * (c - 1));
    std::vector<WindowPoint> w;
    auto add = [&](const DxfPoint3& p) { w.push_back({{p.x, p.y, 0}, true}); };
    if (s.closed && c >= 3) {
        const double d = Distance2(P[c - 2], P[c - 1]);
        const double cc = Distance2(P[0], P[1]);
        DxfPoint3 pre;
        // The leading context point is taken from the closing chord P[c-2] to P[c-1]. It is a
        // point off its start when that chord is over four times the first chord, its midpoint
        // when it is longer than v, and otherwise P[c-2].
        if (d > 0.0001 && cc > 0.0001 && d / cc > 4)
            pre = Along(P[c - 2], -2 * cc / d, P[c - 1]);
        else if (d > v)
            pre = Mid(P[c - 2], P[c - 1]);
        else
            pre = P[c - 2];
        w.push_back({{pre.x, pre.y, 0}, false});
    } else if (s.closed) {
        // Closed with two points means both coincide, so the curve is drawn as open.
        s.closed = false;
    }
    for (size_t k = 0; k < c; ++k) {
        // A full window is emitted, and its last two points begin the next one.
        if (w.size() >= 16) {
            EmitWindow(s, w, false);
            std::vector<WindowPoint> keep(w.end() - 2, w.end());
            w = std::move(keep);
        }
        if (k == 0) {
            add(P[0]);
        } else if (k + 1 < c) {
            const double g = Distance2(P[k - 1], P[k]);
            const double i = Distance2(P[k + 1], P[k]);
            // r compares the chords before and after P[k], and is -1 when either is about zero.
            // Beside a jump in chord length, a point is added at twice the short chord from P[k]
            // along the long one: g = 10 and i = 1 puts one 2 units back towards P[k-1].
            const double r = g > 0.0001 && i > 0.0001 ? g / i : -1;
            if (g > v) add(Mid(P[k - 1], P[k]));
            if (r > 4) add(Along(P[k], 2 * i / g, P[k - 1]));
            // A point that coincides with the one before is dropped.
            if (g > 0.0001) add(P[k]);
            if (r > 0.0001 && r < 0.25) add(Along(P[k], 2 * g / i, P[k + 1]));
        } else {
            const double g = Distance2(P[k], P[k - 1]);
            if (g > 0.0001) {
                if (g > v) add(Mid(P[k - 1], P[k]));
                add(P[k]);
            }
        }
    }
    // P[1] is appended as trailing context, giving the last span of a closed curve a neighbour
    // across the join.
    if (s.closed && !w.empty() && Distance2(w.back().p, P[1]) > 0.0001) w.push_back({{P[1].x, P[1].y, 0}, false});
    EmitWindow(s, w, true);
    return static_cast<int32_t>(out.size());
}

int32_t EvaluateDxfSpline(DxfSplineRecord& spline, std::vector<DxfPoint3>& out) {
    // The cubic path never returns -1, so a refusal can only come from the B-spline path.
    if (!spline.knots.empty()) return EvaluateBSpline(spline, spline.knots, out);
    return EvaluateCubicSpline(spline, out);
}
