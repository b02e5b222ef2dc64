#pragma once
// A line hanging between two supports, modelled as a catenary with parameter a (metres).
#include <vector>

struct CatenaryPoint {
    double x, y, z;
};

struct CatenarySpan {
    double x1, y1, z1;  // first support
    double x2, y2, z2;  // second support
    double a;           // 曲線係数; at least 1
    double step;        // horizontal sampling step, metres

    // Plan distance of the supports.
    double GetLength() const;
};

// Results of CatenaryCurve::Compute.
constexpr int kCatenaryOk = 1;
constexpr int kCatenaryNoSpan = -1;        // supports at one plan position
constexpr int kCatenaryBadParameter = -2;  // a below 1, a step not above 0, or no finite curve

struct CatenaryCurve {
    std::vector<CatenaryPoint> points;  // support 1 to support 2, supports excluded
    CatenaryPoint lowest{};             // the vertex, possibly beyond a support
    bool lowestInside = false;          // the vertex lies strictly between the supports
    double length = 0;                  // arc length between the supports

    int Compute(const CatenarySpan& span);
    bool GetPoint(int i, CatenaryPoint* out) const;
    int GetLowestPoint(CatenaryPoint* out) const {
        *out = lowest;
        return 1;
    }
    // The curve's point `along` metres in plan from support 1, false outside the open span
    // (or before a successful Compute).
    bool PointAt(double along, CatenaryPoint* out) const;
    // Where in plan from support 1 the curve rises by `slope` (height per plan metre toward
    // support 2); it may lie outside the span.
    double AlongAtSlope(double slope) const;
    // The points of the curve over a straight piece of ground from (along0, z0) to
    // (along1, z1), plan distances from support 1, appended to `out`: over its ends and where
    // the curve runs parallel to it, those within the span. The curve bends up, so between
    // them it comes no closer to the piece than at one of them.
    void AddPointsOverPiece(double along0, double z0, double along1, double z1, std::vector<CatenaryPoint>* out) const;

private:
    CatenarySpan m_span{};
    double m_length = 0, m_vertex = 0;
};
