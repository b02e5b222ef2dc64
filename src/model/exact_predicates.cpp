#include "model/exact_predicates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Half an ulp of 1: the relative rounding error of one operation.
constexpr double kEpsilon = 1.1102230246251565e-16;
// Bound on the rounding error of the in-circle evaluation below, relative to the sum of the
// magnitudes of its terms (the classic bound of the adaptive-precision predicates; the side
// test's is OrientErrorBound).
constexpr double kInCircleBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
// A product at least this large keeps its rounding error as a double (fma gives it
// exactly); below, the error may have fallen under the smallest subnormal.
constexpr double kSafeProduct = 0x1p-960;
// Coordinates below this keep the products of two of their differences, and the sum of two
// such products, finite.
constexpr double kSafeCoordinate = 0x1p500;
// Differences at least this large keep every product of up to four of them normal.
constexpr double kSafeInCircleDifference = 0x1p-240;

// A value as the unevaluated sum of two doubles, the second no more than half an ulp of the
// first: twice the digits of a double at a few times the operations.
struct DoubleDouble {
    double hi;
    double lo;
};

inline DoubleDouble TwoDifference(double a, double b) {
    const double d = a - b;
    const double bv = a - d;
    const double av = d + bv;
    return {d, (a - av) + (bv - b)};
}

inline DoubleDouble TwoSum(double a, double b) {
    const double s = a + b;
    const double bv = s - a;
    const double av = s - bv;
    return {s, (a - av) + (b - bv)};
}

// For |a| >= |b| (or a zero).
inline DoubleDouble FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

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
        m_lost = other.m_lost;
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
            const DoubleDouble sum = TwoSum(q, terms[i]);
            q = sum.hi;
            if (sum.lo != 0) terms[out++] = sum.lo;
        }
        if (q != 0) terms[out++] = q;
        m_size = out;
    }
    void Add(const Expansion& other) {
        for (size_t i = 0; i < other.m_size; ++i) Add(other.Data()[i]);
        m_lost = m_lost || other.m_lost;
    }
    void Subtract(const Expansion& other) {
        for (size_t i = 0; i < other.m_size; ++i) Add(-other.Data()[i]);
        m_lost = m_lost || other.m_lost;
    }
    // The exact product: every pair of components multiplied exactly (the product and its
    // rounding error, which a fused multiply-add gives).
    Expansion Times(const Expansion& other) const {
        Expansion product;
        product.m_lost = m_lost || other.m_lost;
        for (size_t i = 0; i < m_size; ++i) {
            for (size_t j = 0; j < other.m_size; ++j) {
                const double a = Data()[i], b = other.Data()[j];
                const double p = a * b;
                if (std::fabs(p) < kSafeProduct) product.m_lost = true;
                product.Add(std::fma(a, b, -p));
                product.Add(p);
            }
        }
        return product;
    }
    // Whether a product fell where its rounding error may be lost: the sum is then not
    // exact, and neither its sign nor its value can be trusted.
    bool Lost() const { return m_lost; }
    void MarkLost() { m_lost = true; }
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
    bool m_lost = false;
};

// A signed integer of any length, for the rare determinants whose products fall below the
// range where the expansions are exact. Every double is a whole multiple of 2^-1074, so
// coordinates scaled by 2^1074 are integers and the determinants exact integers.
class BigInt {
public:
    // v x 2^1074, exactly.
    static BigInt Scaled(double v) {
        BigInt r;
        if (v == 0) return r;
        int e = 0;
        const double f = std::frexp(std::fabs(v), &e);  // |v| = f 2^e, 0.5 <= f < 1
        uint64_t m = static_cast<uint64_t>(std::ldexp(f, 53));
        int shift = e - 53 + 1074;
        if (shift < 0) {
            m >>= -shift;  // the bits shifted out are zero: v is a multiple of 2^-1074
            shift = 0;
        }
        r.m_words.assign(static_cast<size_t>(shift / 32), 0);
        const int bits = shift % 32;
        const unsigned __int128 wide = static_cast<unsigned __int128>(m) << bits;
        for (int k = 0; k < 4; ++k) r.m_words.push_back(static_cast<uint32_t>(wide >> (32 * k)));
        r.Trim();
        r.m_negative = v < 0;
        return r;
    }
    friend BigInt operator-(const BigInt& a, const BigInt& b) {
        BigInt nb = b;
        nb.m_negative = !b.m_negative && !b.m_words.empty();
        return a + nb;
    }
    friend BigInt operator+(const BigInt& a, const BigInt& b) {
        BigInt r;
        if (a.m_negative == b.m_negative) {
            r.m_words = AddMagnitudes(a.m_words, b.m_words);
            r.m_negative = a.m_negative;
        } else if (CompareMagnitudes(a.m_words, b.m_words) >= 0) {
            r.m_words = SubtractMagnitudes(a.m_words, b.m_words);
            r.m_negative = a.m_negative;
        } else {
            r.m_words = SubtractMagnitudes(b.m_words, a.m_words);
            r.m_negative = b.m_negative;
        }
        r.Trim();
        return r;
    }
    friend BigInt operator*(const BigInt& a, const BigInt& b) {
        BigInt r;
        if (a.m_words.empty() || b.m_words.empty()) return r;
        r.m_words.assign(a.m_words.size() + b.m_words.size(), 0);
        for (size_t i = 0; i < a.m_words.size(); ++i) {
            uint64_t carry = 0;
            for (size_t j = 0; j < b.m_words.size(); ++j) {
                const uint64_t t = static_cast<uint64_t>(a.m_words[i]) * b.m_words[j] + r.m_words[i + j] + carry;
                r.m_words[i + j] = static_cast<uint32_t>(t);
                carry = t >> 32;
            }
            r.m_words[i + b.m_words.size()] = static_cast<uint32_t>(carry);
        }
        r.m_negative = a.m_negative != b.m_negative;
        r.Trim();
        return r;
    }
    int Sign() const { return m_words.empty() ? 0 : (m_negative ? -1 : 1); }
    // The value times 2^exponent as a double; a value too small for any double keeps its
    // sign as the smallest subnormal.
    double ToDouble(int exponent) const {
        if (m_words.empty()) return 0;
        const size_t top = m_words.size() - 1;
        const size_t low = top >= 2 ? top - 2 : 0;
        double sum = 0;
        for (size_t k = top + 1; k-- > low;) sum = sum * 0x1p32 + m_words[k];
        double value = std::ldexp(sum, exponent + static_cast<int>(32 * low));
        if (value == 0) value = std::numeric_limits<double>::denorm_min();
        return m_negative ? -value : value;
    }

private:
    using Words = std::vector<uint32_t>;
    void Trim() {
        while (!m_words.empty() && m_words.back() == 0) m_words.pop_back();
        if (m_words.empty()) m_negative = false;
    }
    static int CompareMagnitudes(const Words& a, const Words& b) {
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        for (size_t k = a.size(); k-- > 0;)
            if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
        return 0;
    }
    static Words AddMagnitudes(const Words& a, const Words& b) {
        Words r(std::max(a.size(), b.size()) + 1, 0);
        uint64_t carry = 0;
        for (size_t k = 0; k + 1 < r.size(); ++k) {
            carry += static_cast<uint64_t>(k < a.size() ? a[k] : 0) + (k < b.size() ? b[k] : 0);
            r[k] = static_cast<uint32_t>(carry);
            carry >>= 32;
        }
        r.back() = static_cast<uint32_t>(carry);
        return r;
    }
    // a - b for |a| >= |b|.
    static Words SubtractMagnitudes(const Words& a, const Words& b) {
        Words r(a.size(), 0);
        int64_t borrow = 0;
        for (size_t k = 0; k < a.size(); ++k) {
            int64_t t = static_cast<int64_t>(a[k]) - (k < b.size() ? b[k] : 0) - borrow;
            borrow = t < 0;
            if (t < 0) t += int64_t{1} << 32;
            r[k] = static_cast<uint32_t>(t);
        }
        return r;
    }

    Words m_words;  // magnitude, least significant word first, no leading zeros
    bool m_negative = false;
};

// The orientation determinant x 2^2148, exactly.
BigInt BigOrient(double ax, double ay, double bx, double by, double cx, double cy) {
    const BigInt x = BigInt::Scaled(ax), y = BigInt::Scaled(ay);
    return (BigInt::Scaled(bx) - x) * (BigInt::Scaled(cy) - y) - (BigInt::Scaled(by) - y) * (BigInt::Scaled(cx) - x);
}

// a - b and whether it is exact (its rounding error is zero).
inline bool ExactDifference(double a, double b, double* d) {
    const DoubleDouble difference = TwoDifference(a, b);
    *d = difference.hi;
    return difference.lo == 0;
}

Expansion ExactOrient(double ax, double ay, double bx, double by, double cx, double cy) {
    // Products of differences of coordinates this large can overflow to infinity, whose sum
    // has no sign: the big integers take them.
    auto huge = [](double v) { return std::fabs(v) >= kSafeCoordinate && std::fabs(v) <= std::numeric_limits<double>::max(); };
    if (huge(ax) || huge(ay) || huge(bx) || huge(by) || huge(cx) || huge(cy)) {
        Expansion lost;
        lost.MarkLost();
        return lost;
    }
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    // Nearby points nearly always have exact differences: then four products settle it.
    if (ExactDifference(bx, ax, &d1) && ExactDifference(cy, ay, &d2) &&
        ExactDifference(by, ay, &d3) && ExactDifference(cx, ax, &d4)) {
        const double left = d1 * d2, right = d3 * d4;
        Expansion det;
        if ((left != 0 && std::fabs(left) < kSafeProduct) || (right != 0 && std::fabs(right) < kSafeProduct) ||
            (left == 0 && d1 != 0 && d2 != 0) || (right == 0 && d3 != 0 && d4 != 0))
            det.MarkLost();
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

// Whether long double sums and products keep the digits the type promises. An emulator that
// works them out in doubles (valgrind does) voids the bound of the wide in-circle stage, which
// then gives wrong signs: there the expansions decide instead.
bool WideArithmeticHolds() {
    static const bool holds = [] {
        constexpr int digits = std::numeric_limits<long double>::digits;
        volatile long double one = 1, step = std::ldexp(1.0L, -(digits / 2 - 1));
        // (1 + step)^2 = 1 + 2 step + step^2 fits the type's digits exactly.
        const long double square = (one + step) * (one + step);
        return square - one - 2 * step == step * step;
    }();
    return holds;
}

// A 256-bit magnitude, least significant word first.
struct Wide256 {
    uint64_t w[4] = {0, 0, 0, 0};
};

// |a| x |b| for magnitudes below 2^127.
Wide256 MultiplyMagnitudes(unsigned __int128 a, unsigned __int128 b) {
    const uint64_t a0 = static_cast<uint64_t>(a), a1 = static_cast<uint64_t>(a >> 64);
    const uint64_t b0 = static_cast<uint64_t>(b), b1 = static_cast<uint64_t>(b >> 64);
    const unsigned __int128 p00 = static_cast<unsigned __int128>(a0) * b0;
    const unsigned __int128 p01 = static_cast<unsigned __int128>(a0) * b1;
    const unsigned __int128 p10 = static_cast<unsigned __int128>(a1) * b0;
    const unsigned __int128 p11 = static_cast<unsigned __int128>(a1) * b1;
    Wide256 r;
    r.w[0] = static_cast<uint64_t>(p00);
    unsigned __int128 mid = (p00 >> 64) + static_cast<uint64_t>(p01) + static_cast<uint64_t>(p10);
    r.w[1] = static_cast<uint64_t>(mid);
    unsigned __int128 high = (mid >> 64) + (p01 >> 64) + (p10 >> 64) + static_cast<uint64_t>(p11);
    r.w[2] = static_cast<uint64_t>(high);
    r.w[3] = static_cast<uint64_t>((high >> 64) + (p11 >> 64));
    return r;
}

void AddWide(Wide256& a, const Wide256& b) {
    unsigned __int128 carry = 0;
    for (int i = 0; i < 4; ++i) {
        carry += static_cast<unsigned __int128>(a.w[i]) + b.w[i];
        a.w[i] = static_cast<uint64_t>(carry);
        carry >>= 64;
    }
}

int CompareWide(const Wide256& a, const Wide256& b) {
    for (int i = 3; i >= 0; --i)
        if (a.w[i] != b.w[i]) return a.w[i] < b.w[i] ? -1 : 1;
    return 0;
}

// The in-circle sign from six exact differences as integers of one binary scale, when
// they all fit in 62 bits there: the determinant then fits in 256 bits. False otherwise.
bool InCircleByIntegers(const double d[6], int* sign) {
    int low = std::numeric_limits<int>::max(), high = std::numeric_limits<int>::min();
    for (int i = 0; i < 6; ++i) {
        if (d[i] == 0) continue;
        if (!std::isfinite(d[i])) return false;
        int e = 0;
        const double f = std::frexp(d[i], &e);  // d = f 2^e, 0.5 <= |f| < 1
        const int64_t m = static_cast<int64_t>(std::ldexp(f, 53));
        const int lowest = e - 53 + __builtin_ctzll(static_cast<uint64_t>(m < 0 ? -m : m));
        low = std::min(low, lowest);
        high = std::max(high, e);
    }
    if (low == std::numeric_limits<int>::max()) {
        *sign = 0;
        return true;
    }
    if (high - low > 62) return false;
    __int128 v[6];
    for (int i = 0; i < 6; ++i) v[i] = static_cast<__int128>(std::ldexp(d[i], -low));
    Wide256 positive, negative;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const __int128 lift = v[2 * i] * v[2 * i] + v[2 * i + 1] * v[2 * i + 1];
        const __int128 cross = v[2 * j] * v[2 * k + 1] - v[2 * k] * v[2 * j + 1];
        if (lift == 0 || cross == 0) continue;
        const unsigned __int128 magnitude = static_cast<unsigned __int128>(cross < 0 ? -cross : cross);
        AddWide(cross < 0 ? negative : positive,
                MultiplyMagnitudes(static_cast<unsigned __int128>(lift), magnitude));
    }
    *sign = CompareWide(positive, negative);
    return true;
}

// Whether a double evaluation's sign can be trusted; not for values that are not numbers.
bool Certain(double value, double bound) { return value > bound || -value > bound; }

// Relative error at most 3 u^2 (u = 2^-53) whatever the cancellation: the accurate
// double-word sum, whose bound is proven.
inline DoubleDouble Plus(DoubleDouble x, DoubleDouble y) {
    const DoubleDouble s = TwoSum(x.hi, y.hi);
    const DoubleDouble t = TwoSum(x.lo, y.lo);
    const DoubleDouble v = FastTwoSum(s.hi, s.lo + t.hi);
    return FastTwoSum(v.hi, t.lo + v.lo);
}

inline DoubleDouble Minus(DoubleDouble x, DoubleDouble y) { return Plus(x, {-y.hi, -y.lo}); }

// Relative error at most 7 u^2: the double-word product with one fused multiply-add.
inline DoubleDouble Times(DoubleDouble x, DoubleDouble y) {
    const double high = x.hi * y.hi;
    const double error = std::fma(x.hi, y.hi, -high);
    return FastTwoSum(high, error + (x.hi * y.lo + x.lo * y.hi));
}

// The in-circle sign in double-double arithmetic, 0 when it cannot be told there. The
// differences are exact pairs; each of the 15 products has a relative error of at most 7 u^2
// and each of the 8 sums 3 u^2, which leaves the determinant within 33 u^2 (plus terms in u^4)
// of the permanent of the exact differences. The double permanent is within 10 u of that,
// and the last rounding of the sum to its high word costs u: 40 u^2 covers all. The bounds
// hold while nothing leaves the normal doubles: with every part of every difference either
// zero or between 2^-150 and 2^200, every value met is a multiple of 2^-808 and below 2^810.
int InCircleDoubleDouble(double ax, double ay, double bx, double by, double cx, double cy,
                         double dx, double dy, double permanent) {
    const DoubleDouble ad[2] = {TwoDifference(ax, dx), TwoDifference(ay, dy)};
    const DoubleDouble bd[2] = {TwoDifference(bx, dx), TwoDifference(by, dy)};
    const DoubleDouble cd[2] = {TwoDifference(cx, dx), TwoDifference(cy, dy)};
    bool inRange = true;
    for (const DoubleDouble* d : {ad, bd, cd}) {
        for (int k = 0; k < 2; ++k) {
            for (const double part : {d[k].hi, d[k].lo}) {
                const double size = std::fabs(part);
                inRange = inRange && (size == 0 || (size >= 0x1p-150 && size <= 0x1p200));
            }
        }
    }
    if (!inRange) return 0;
    auto lift = [](const DoubleDouble* d) { return Plus(Times(d[0], d[0]), Times(d[1], d[1])); };
    auto cross = [](const DoubleDouble* u, const DoubleDouble* v) {
        return Minus(Times(u[0], v[1]), Times(v[0], u[1]));
    };
    const DoubleDouble det = Plus(Plus(Times(lift(ad), cross(bd, cd)), Times(lift(bd), cross(cd, ad))),
                                  Times(lift(cd), cross(ad, bd)));
    constexpr double kBound = 40.0 * 0x1p-106;
    const double bound = kBound * permanent;
    if (det.hi > bound) return 1;
    if (-det.hi > bound) return -1;
    return 0;
}

}  // namespace

int OrientSign(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (bx - ax) * (cy - ay);
    const double right = (by - ay) * (cx - ax);
    const double det = left - right;
    if (Certain(det, OrientErrorBound(std::fabs(left) + std::fabs(right)))) return det > 0 ? 1 : -1;
    // Points on one line of a grid: the differences and both products are exact as doubles,
    // and comparing the products is the exact sign without summing their expansion.
    double d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    if (ExactDifference(bx, ax, &d1) && ExactDifference(cy, ay, &d2) && ExactDifference(by, ay, &d3) &&
        ExactDifference(cx, ax, &d4)) {
        const double l = d1 * d2, r = d3 * d4;
        auto exact = [](double product, double f, double g) {
            return product == 0 ? f == 0 || g == 0 : std::fabs(product) >= kSafeProduct && std::fma(f, g, -product) == 0;
        };
        if (exact(l, d1, d2) && exact(r, d3, d4)) return (l > r) - (l < r);
    }
    const Expansion exact = ExactOrient(ax, ay, bx, by, cx, cy);
    if (exact.Lost()) return BigOrient(ax, ay, bx, by, cx, cy).Sign();
    return exact.Sign();
}

namespace {
// The orientation determinant as a double whose error is below `reach` times its size:
// the double evaluation where its bound promises that, else the exact sum rounded.
template <int kReachBits>
double OrientWithin(double ax, double ay, double bx, double by, double cx, double cy) {
    const double left = (bx - ax) * (cy - ay);
    const double right = (by - ay) * (cx - ax);
    const double det = left - right;
    constexpr double kReach = 1.0 / static_cast<double>(uint64_t{1} << kReachBits);
    // The double's bound widened by 1/reach (a power of two: the scaling is exact).
    if (Certain(det, OrientErrorBound((std::fabs(left) + std::fabs(right)) / kReach))) return det;
    const Expansion exact = ExactOrient(ax, ay, bx, by, cx, cy);
    if (exact.Lost()) return BigOrient(ax, ay, bx, by, cx, cy).ToDouble(-2148);
    return exact.Value();
}
}  // namespace

double OrientValue(double ax, double ay, double bx, double by, double cx, double cy) {
    return OrientWithin<0>(ax, ay, bx, by, cx, cy);
}

double OrientValueClose(double ax, double ay, double bx, double by, double cx, double cy) {
    return OrientWithin<kOrientCloseBits>(ax, ay, bx, by, cx, cy);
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
    // Differences so small that their products leave the normal doubles void the bound.
    auto tiny = [](double d) { return d != 0 && std::fabs(d) < kSafeInCircleDifference; };
    const bool underflows = tiny(adx) || tiny(ady) || tiny(bdx) || tiny(bdy) || tiny(cdx) || tiny(cdy);
    if (!underflows && Certain(det, kInCircleBound * permanent)) return det > 0 ? 1 : -1;
    // Twice the digits settle all but points within about 2^-100 of one circle.
    if (const int sign = InCircleDoubleDouble(ax, ay, bx, by, cx, cy, dx, dy, permanent)) return sign;

    // Survey points have differences that are exact and of one binary scale, where the
    // determinant is an integer sum: four points on one circle (the corners of a rectangle
    // of a grid survey) are settled there without the expansions.
    {
        bool exact = true;
        double d[6];
        const double from[6] = {ax, ay, bx, by, cx, cy}, to[6] = {dx, dy, dx, dy, dx, dy};
        for (int i = 0; i < 6; ++i) exact = ExactDifference(from[i], to[i], &d[i]) && exact;
        int sign = 0;
        if (exact && InCircleByIntegers(d, &sign)) return sign;
    }

    // The same in extended precision, where there is one: points near one circle rarely
    // need more. Its exponents reach far enough below the doubles' that nothing underflows.
    if ((std::numeric_limits<long double>::min_exponent < -4400 || !underflows) && WideArithmeticHolds()) {
        using Wide = long double;
        constexpr Wide kWideEpsilon = std::numeric_limits<Wide>::epsilon() / 2;
        const Wide wadx = Wide(ax) - dx, wady = Wide(ay) - dy, wbdx = Wide(bx) - dx,
                   wbdy = Wide(by) - dy, wcdx = Wide(cx) - dx, wcdy = Wide(cy) - dy;
        const Wide wbc = wbdx * wcdy, wcb = wcdx * wbdy, wca = wcdx * wady, wac = wadx * wcdy,
                   wab = wadx * wbdy, wba = wbdx * wady;
        const Wide wa = wadx * wadx + wady * wady, wb = wbdx * wbdx + wbdy * wbdy,
                   wc = wcdx * wcdx + wcdy * wcdy;
        const Wide wdet = wa * (wbc - wcb) + wb * (wca - wac) + wc * (wab - wba);
        const Wide wpermanent = (std::fabs(wbc) + std::fabs(wcb)) * wa +
                                (std::fabs(wca) + std::fabs(wac)) * wb +
                                (std::fabs(wab) + std::fabs(wba)) * wc;
        const Wide wbound = (10 + 96 * kWideEpsilon) * kWideEpsilon * wpermanent;
        if (wdet > wbound) return 1;
        if (-wdet > wbound) return -1;
    }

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
    if (!sum.Lost()) return sum.Sign();
    // Products fell below the doubles: the determinant of the scaled integers decides.
    const BigInt sdx = BigInt::Scaled(dx), sdy = BigInt::Scaled(dy);
    const BigInt sx[3] = {BigInt::Scaled(ax) - sdx, BigInt::Scaled(bx) - sdx, BigInt::Scaled(cx) - sdx};
    const BigInt sy[3] = {BigInt::Scaled(ay) - sdy, BigInt::Scaled(by) - sdy, BigInt::Scaled(cy) - sdy};
    BigInt big;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        big = big + (sx[i] * sx[i] + sy[i] * sy[i]) * (sx[j] * sy[k] - sx[k] * sy[j]);
    }
    return big.Sign();
}

bool ClosedSegmentsMeet(double ax, double ay, double bx, double by, double cx, double cy,
                        double dx, double dy) {
    // Boxes apart: no common point, and most pairs of a long outline end here.
    if (std::max(ax, bx) < std::min(cx, dx) || std::max(cx, dx) < std::min(ax, bx) ||
        std::max(ay, by) < std::min(cy, dy) || std::max(cy, dy) < std::min(ay, by))
        return false;
    const int o1 = OrientSign(ax, ay, bx, by, cx, cy), o2 = OrientSign(ax, ay, bx, by, dx, dy);
    const int o3 = OrientSign(cx, cy, dx, dy, ax, ay), o4 = OrientSign(cx, cy, dx, dy, bx, by);
    if (o1 * o2 < 0 && o3 * o4 < 0) return true;
    // On the other's line: whether the end lies within that segment's box.
    const auto within = [](double sx, double sy, double tx, double ty, double qx, double qy) {
        return std::min(sx, tx) <= qx && qx <= std::max(sx, tx) && std::min(sy, ty) <= qy &&
               qy <= std::max(sy, ty);
    };
    return (o1 == 0 && within(ax, ay, bx, by, cx, cy)) ||
           (o2 == 0 && within(ax, ay, bx, by, dx, dy)) ||
           (o3 == 0 && within(cx, cy, dx, dy, ax, ay)) ||
           (o4 == 0 && within(cx, cy, dx, dy, bx, by));
}
