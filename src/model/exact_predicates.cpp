#include "model/exact_predicates.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Half an ulp of 1: the relative rounding error of one operation.
constexpr double kEpsilon = 1.1102230246251565e-16;
// Bounds on the rounding error of the double evaluations below, relative to the sums of the
// magnitudes of their terms (the classic bounds of the adaptive-precision predicates).
constexpr double kOrientBound = (3.0 + 16.0 * kEpsilon) * kEpsilon;
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;

// An exact sum of doubles whose binary digits do not overlap, smallest first, no zeros.
// The components live in the object while they fit (they nearly always do: differences of
// nearby coordinates are exact, so a determinant needs a few dozen), else on the heap.
class Expansion {
public:
    Expansion() = default;
    Expansion(const Expansion& other) { *this = other; }
    Expansion& operator=(const Expansion& other) {
        if (this == &other) return *this;
        m_size = 0;
        Reserve(other.m_size);
        std::copy(other.Data(), other.Data() + other.m_size, Data());
        m_size = other.m_size;
        return *this;
    }
    // a - b exactly.
    static Expansion Difference(double a, double b) {
        Expansion e;
        e.Add(a);
        e.Add(-b);
        return e;
    }
    // Adds one double exactly: its running sum passes through the components, each step
    // splitting off the rounding error of a sum as a new component.
    void Add(double b) {
        Reserve(m_size + 1);
        double* terms = Data();
        double q = b;
        size_t out = 0;
        for (size_t i = 0; i < m_size; ++i) {
            const double e = terms[i];
            const double sum = q + e;
            const double bv = sum - q;
            const double av = sum - bv;
            const double error = (q - av) + (e - bv);
            q = sum;
            if (error != 0) terms[out++] = error;
        }
        if (q != 0) terms[out++] = q;
        m_size = out;
    }
    void Add(const Expansion& other) {
        for (size_t i = 0; i < other.m_size; ++i) Add(other.Data()[i]);
    }
    void Subtract(const Expansion& other) {
        for (size_t i = 0; i < other.m_size; ++i) Add(-other.Data()[i]);
    }
    // The exact product: every pair of components multiplied exactly (the product and its
    // rounding error, which a fused multiply-add gives).
    Expansion Times(const Expansion& other) const {
        Expansion product;
        for (size_t i = 0; i < m_size; ++i) {
            for (size_t j = 0; j < other.m_size; ++j) {
                const double a = Data()[i], b = other.Data()[j];
                const double p = a * b;
                product.Add(std::fma(a, b, -p));
                product.Add(p);
            }
        }
        return product;
    }
    int Sign() const {
        if (m_size == 0) return 0;
        const double top = Data()[m_size - 1];
        return top > 0 ? 1 : (top < 0 ? -1 : 0);
    }
    double Value() const {
        double sum = 0;
        for (size_t i = 0; i < m_size; ++i) sum += Data()[i];
        return sum;
    }

private:
    static constexpr size_t kInline = 48;
    double* Data() { return m_heap.empty() ? m_inline : m_heap.data(); }
    const double* Data() const { return m_heap.empty() ? m_inline : m_heap.data(); }
    void Reserve(size_t n) {
        if (n <= kInline || n <= m_heap.size()) return;
        std::vector<double> wider(std::max(n, 2 * std::max(m_heap.size(), kInline)));
        std::copy(Data(), Data() + m_size, wider.begin());
        m_heap.swap(wider);
    }

    double m_inline[kInline];
    std::vector<double> m_heap;
    size_t m_size = 0;
};

// a - b and whether it is exact (its rounding error is zero).
inline bool ExactDifference(double a, double b, double* d) {
    *d = a - b;
    const double bv = a - *d;
    const double av = *d + bv;
    return (a - av) + (bv - b) == 0;
}

Expansion ExactOrient(double ax, double ay, double bx, double by, double cx, double cy) {
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    // Nearby points nearly always have exact differences: then four products settle it.
    if (ExactDifference(bx, ax, &d1) && ExactDifference(cy, ay, &d2) &&
        ExactDifference(by, ay, &d3) && ExactDifference(cx, ax, &d4)) {
        const double left = d1 * d2, right = d3 * d4;
        Expansion det;
        det.Add(std::fma(d1, d2, -left));
        det.Add(-std::fma(d3, d4, -right));
        det.Add(left);
        det.Add(-right);
        return det;
    }
    Expansion det = Expansion::Difference(bx, ax).Times(Expansion::Difference(cy, ay));
    det.Subtract(Expansion::Difference(by, ay).Times(Expansion::Difference(cx, ax)));
    return det;
}

// Whether a double evaluation's sign can be trusted; not for values that are not numbers.
bool Certain(double value, double bound) { return value > bound || -value > bound; }

}  // namespace

int OrientSign(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (bx - ax) * (cy - ay);
    const double right = (by - ay) * (cx - ax);
    const double det = left - right;
    if (Certain(det, kOrientBound * (std::fabs(left) + std::fabs(right))))
        return det > 0 ? 1 : -1;
    return ExactOrient(ax, ay, bx, by, cx, cy).Sign();
}

double OrientValue(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (bx - ax) * (cy - ay);
    const double right = (by - ay) * (cx - ax);
    const double det = left - right;
    if (Certain(det, kOrientBound * (std::fabs(left) + std::fabs(right)))) return det;
    return ExactOrient(ax, ay, bx, by, cx, cy).Value();
}

int InCircleSign(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                 double dy) {
    const double adx = ax - dx, ady = ay - dy, bdx = bx - dx, bdy = by - dy, cdx = cx - dx,
                 cdy = cy - dy;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double alift = adx * adx + ady * ady;
    const double blift = bdx * bdx + bdy * bdy;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) +
                       clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    if (Certain(det, kInCircleBound * permanent)) return det > 0 ? 1 : -1;

    const Expansion ex[3] = {Expansion::Difference(ax, dx), Expansion::Difference(bx, dx),
                             Expansion::Difference(cx, dx)};
    const Expansion ey[3] = {Expansion::Difference(ay, dy), Expansion::Difference(by, dy),
                             Expansion::Difference(cy, dy)};
    Expansion sum;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        Expansion lift = ex[i].Times(ex[i]);
        lift.Add(ey[i].Times(ey[i]));
        Expansion cross = ex[j].Times(ey[k]);
        cross.Subtract(ex[k].Times(ey[j]));
        sum.Add(lift.Times(cross));
    }
    return sum.Sign();
}
