// Contour lines of different lines never cross, whatever the line method: a contour map
// whose levels cross is wrong. Counted on the real grid survey and on the scattered one by
// a plain segment-segment test over buckets with CGAL's exact predicate, without the
// program's own geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../../bench/contour_bench_support.h"
#include "../support/sanitizers.h"
#include "contour_test_support.h"
#include "exact_crossings_support.h"
#include "platform/input.h"
#include "platform/message_box.h"

namespace {

struct Seg {
    double x0, y0, x1, y1;
    int32_t line;
};

// Sign of the turn a -> b -> c, by CGAL's exact predicate.
int Turn(double ax, double ay, double bx, double by, double cx, double cy) {
    return contourtest::ExactTurn(ax, ay, bx, by, cx, cy);
}

bool Within(double a, double b, double v) { return std::min(a, b) <= v && v <= std::max(a, b); }

// Segments cross, or an end of one touches the other. Two lines that only share an end
// point are one contour cut in two where its trace started.
bool Meet(const Seg& s, const Seg& t) {
    const int d1 = Turn(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0);
    const int d2 = Turn(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1);
    const int d3 = Turn(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0);
    const int d4 = Turn(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1);
    if (d1 * d2 < 0 && d3 * d4 < 0) return true;
    auto same = [](double ax, double ay, double bx, double by) { return ax == bx && ay == by; };
    if (same(s.x0, s.y0, t.x0, t.y0) || same(s.x0, s.y0, t.x1, t.y1) || same(s.x1, s.y1, t.x0, t.y0) ||
        same(s.x1, s.y1, t.x1, t.y1))
        return false;
    auto on = [](double ax, double ay, double bx, double by, double px, double py) {
        return Within(ax, bx, px) && Within(ay, by, py);
    };
    return (d1 == 0 && on(s.x0, s.y0, s.x1, s.y1, t.x0, t.y0)) ||
           (d2 == 0 && on(s.x0, s.y0, s.x1, s.y1, t.x1, t.y1)) ||
           (d3 == 0 && on(t.x0, t.y0, t.x1, t.y1, s.x0, s.y0)) ||
           (d4 == 0 && on(t.x0, t.y0, t.x1, t.y1, s.x1, s.y1));
}

// Pairs of segments of different lines that meet. Every segment goes into each square
// bucket its box touches; a pair is counted in the one bucket holding the low corner of
// the overlap of their boxes.
int64_t CountCrossings(const std::vector<contourtest::Line>& lines) {
    std::vector<Seg> segs;
    size_t segCount = 0;
    for (const contourtest::Line& l : lines) segCount += l.x.size() > 1 ? l.x.size() - 1 : 0;
    segs.reserve(segCount);
    double lox = INFINITY, loy = INFINITY, hix = -INFINITY, hiy = -INFINITY;
    for (size_t k = 0; k < lines.size(); ++k)
        for (size_t i = 0; i + 1 < lines[k].x.size(); ++i) {
            const Seg s{lines[k].x[i], lines[k].y[i], lines[k].x[i + 1], lines[k].y[i + 1], static_cast<int32_t>(k)};
            segs.push_back(s);
            lox = std::min({lox, s.x0, s.x1}), hix = std::max({hix, s.x0, s.x1});
            loy = std::min({loy, s.y0, s.y1}), hiy = std::max({hiy, s.y0, s.y1});
        }
    if (segs.empty()) return 0;
    const int64_t side = std::max<int64_t>(1, static_cast<int64_t>(std::sqrt(static_cast<double>(segs.size()))));
    const double cw = std::max((hix - lox) / side, 1e-9), ch = std::max((hiy - loy) / side, 1e-9);
    auto cx = [&](double x) { return std::clamp<int64_t>(static_cast<int64_t>((x - lox) / cw), 0, side - 1); };
    auto cy = [&](double y) { return std::clamp<int64_t>(static_cast<int64_t>((y - loy) / ch), 0, side - 1); };
    // The buckets in one array, each bucket's segments in ascending order: counted first,
    // then filled (a vector per bucket spent most of the count growing them).
    const size_t bucketCount = static_cast<size_t>(side * side);
    std::vector<int64_t> start(bucketCount + 1, 0);
    auto eachBucket = [&](const Seg& s, const auto& take) {
        for (int64_t u = cx(std::min(s.x0, s.x1)); u <= cx(std::max(s.x0, s.x1)); ++u)
            for (int64_t v = cy(std::min(s.y0, s.y1)); v <= cy(std::max(s.y0, s.y1)); ++v) take(u * side + v);
    };
    for (const Seg& s : segs) eachBucket(s, [&](int64_t b) { ++start[b + 1]; });
    for (size_t b = 0; b < bucketCount; ++b) start[b + 1] += start[b];
    std::vector<int32_t> members(static_cast<size_t>(start[bucketCount]));
    {
        std::vector<int64_t> fill(start.begin(), start.end() - 1);
        for (size_t i = 0; i < segs.size(); ++i)
            eachBucket(segs[i], [&](int64_t b) { members[fill[b]++] = static_cast<int32_t>(i); });
    }
    int64_t count = 0;
    for (int64_t u = 0; u < side; ++u)
        for (int64_t v = 0; v < side; ++v) {
            const int32_t* c = members.data() + start[u * side + v];
            const size_t size = static_cast<size_t>(start[u * side + v + 1] - start[u * side + v]);
            for (size_t i = 0; i < size; ++i)
                for (size_t j = i + 1; j < size; ++j) {
                    const Seg& s = segs[c[i]];
                    const Seg& t = segs[c[j]];
                    if (s.line == t.line) continue;
                    const double ox = std::max(std::min(s.x0, s.x1), std::min(t.x0, t.x1));
                    const double oy = std::max(std::min(s.y0, s.y1), std::min(t.y0, t.y1));
                    if (cx(ox) != u || cy(oy) != v) continue;
                    if (Meet(s, t)) ++count;
                }
        }
    return count;
}

class ContourCrossings : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() /
                ("contour_crossings_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        ClearRecordedMessages();
        SetContourReplaceQuestion({});
        g_contourLevelTolerance = 0.00001;
    }
    void TearDown() override {
        std::filesystem::remove_all(m_dir);
        SetLongLoopPollInterval(100);
        ClearRecordedMessages();
        InitDataModel();
    }

    // Every method at each interval, smoothness 20: no two lines of the work file meet.
    void Check(bool (*load)(), std::initializer_list<double> intervals) {
        ASSERT_TRUE(load());
        for (double interval : intervals) {
            PrepareContourRun(m_dir, interval);
            g_contourSmoothness = 20;
            SetLongLoopPollInterval(0);
            for (int32_t method : {0, 1, 2}) {
                SCOPED_TRACE(testing::Message() << interval << " m, method " << method);
                ASSERT_EQ(CalcContours(method), ContourCalcResult::kDone);
                const std::vector<contourtest::Line> lines = contourtest::ReadLines();
                ASSERT_FALSE(lines.empty());
                EXPECT_EQ(CountCrossings(lines), 0);
            }
        }
    }

    std::filesystem::path m_dir;
};

TEST_F(ContourCrossings, CounterFindsCrossingsAndTouchesOnly) {
    using contourtest::Line;
    auto line = [](std::vector<double> x, std::vector<double> y) { return Line{0, 0, x, y, 0}; };
    struct Case {
        const char* what;
        std::vector<Line> lines;
        int64_t want;
    };
    const std::vector<Case> cases = {
        {"cross", {line({0, 2}, {0, 2}), line({0, 2}, {2, 0})}, 1},
        {"apart", {line({0, 1}, {0, 0}), line({0, 1}, {1, 1})}, 0},
        {"an end on the other", {line({0, 2}, {0, 0}), line({1, 1}, {0, 3})}, 1},
        {"joined at their ends", {line({0, 2}, {0, 0}), line({0, -2}, {0, 1})}, 0},
        {"one line folds on itself", {line({0, 2, 2, 1}, {0, 0, 1, -1})}, 0},
        {"twice", {line({0, 4}, {0, 0}), line({1, 1, 3, 3}, {-1, 1, 1, -1})}, 2},
        {"far apart in a wide field", {line({0, 1}, {0, 1}), line({999, 1000}, {1000, 999})}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CountCrossings(c.lines), c.want) << c.what;
}

TEST_F(ContourCrossings, JacksboroGridAtTenAndFiveMetres) {
    if (testsupport::UnderSanitizers())
        GTEST_SKIP() << "some seconds in the normal tree, minutes under the sanitizers";
    Check(LoadJacksboroTin, {10, 5});
}

// Scattered points bend the lines more sharply than the grid, so smoothing strays further
// from the trace.
TEST_F(ContourCrossings, JacksboroScatterAtTenAndFiveMetres) {
    if (testsupport::UnderSanitizers())
        GTEST_SKIP() << "some seconds in the normal tree, minutes under the sanitizers";
    Check(LoadJacksboroScatterTin, {10, 5});
}

// Some ten seconds: with NOSTREL_SLOW_ORACLES set.
TEST_F(ContourCrossings, JacksboroGridAtTwoMetres) {
    if (!std::getenv("NOSTREL_SLOW_ORACLES")) GTEST_SKIP() << "set NOSTREL_SLOW_ORACLES to run";
    Check(LoadJacksboroTin, {2});
}

TEST_F(ContourCrossings, JacksboroScatterAtTwoMetres) {
    if (!std::getenv("NOSTREL_SLOW_ORACLES")) GTEST_SKIP() << "set NOSTREL_SLOW_ORACLES to run";
    Check(LoadJacksboroScatterTin, {2});
}

}  // namespace
