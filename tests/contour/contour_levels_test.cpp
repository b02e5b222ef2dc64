// Which levels a contour calculation traces, and the parameters it refuses.
#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <random>
#include <set>

#include "../support/random_count.h"
#include "contour_test_support.h"

using namespace contourtest;

namespace {
std::set<double> LevelsDrawn() {
    std::set<double> levels;
    for (const Line& l : ReadLines()) levels.insert(l.level);
    return levels;
}
}  // namespace

TEST_F(ContourFixture, LevelsAreCountedNotSummed) {
    // z = x / 10 over 0..1: the line of level w lies on x = 10 w.
    BuildGrid(10, 1.0, [](double x, double) { return x / 10; });
    g_contourMinZ = 0;
    g_contourMaxZ = 1;
    g_contourInterval = 0.1;
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    // Level k is 0 + k * 0.1; ten sums of 0.1 would give 0.9999999999999999, a level
    // inside the points that k * 0.1 = 1 is not (it only touches the highest edge).
    std::set<double> want;
    for (int k = 0; k <= 9; ++k) want.insert(k * 0.1);
    EXPECT_EQ(LevelsDrawn(), want);
    for (const Line& l : ReadLines())
        for (double x : l.x) EXPECT_NEAR(x, 10 * l.level + 10 * g_contourLevelTolerance, 1e-9);
}

TEST_F(ContourFixture, HighestLevelTypedAsAWholeNumberOfStepsIsTraced) {
    BuildGrid(10, 1.0, [](double x, double) { return x / 10; });
    struct Case {
        double minZ, maxZ, interval;
        int levels;
    };
    const Case cases[] = {{0, 0.3, 0.1, 4}, {0.1, 0.7, 0.2, 4}, {0, 0.35, 0.1, 4}, {0.3, 0.6, 0.1, 4}};
    for (const Case& c : cases) {
        g_contourMinZ = c.minZ;
        g_contourMaxZ = c.maxZ;
        g_contourInterval = c.interval;
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        std::set<double> want;
        for (int k = 0; k < c.levels; ++k) want.insert(c.minZ + k * c.interval);
        EXPECT_EQ(LevelsDrawn(), want) << c.minZ << " to " << c.maxZ << " by " << c.interval;
    }
}

// The levels k of minZ + k * interval within maxZ and the points' elevations, every number
// typed in thousandths and the levels judged as integers: the lowest and the highest point
// and the highest level on a level, a thousandth beside one, or anywhere; elevations near 1e3
// with intervals of tenths, near 1e5 to 1e6 with finer ones.
TEST(ContourLevelSteps, EveryLevelWithinTheTypedBoundsOnce) {
    const int32_t count = testsupport::RandomCaseCount(20000);
    std::mt19937_64 rng(8513);
    const int64_t nearIntervals[] = {100, 200, 300, 700, 250, 1000};
    const int64_t farIntervals[] = {5, 10, 25, 50, 100};
    auto typed = [](int64_t thousandths) { return static_cast<double>(thousandths) / 1000; };
    for (int32_t c = 0; c < count; ++c) {
        const bool far = c % 3 == 2;
        const int64_t interval = far ? farIntervals[rng() % 5] : nearIntervals[rng() % 6];
        const int64_t minZ = far ? 100000000 + static_cast<int64_t>(rng() % 900000000)
                                 : 990000 + static_cast<int64_t>(rng() % 20000);
        // On the level (twice as often), a thousandth beside it, or anywhere near it.
        auto near = [&](int64_t k) {
            const int64_t beside[] = {0, 0, 1, -1, static_cast<int64_t>(rng() % 2000) - 1000};
            return minZ + k * interval + beside[rng() % 5];
        };
        const int64_t k0 = static_cast<int64_t>(rng() % 40), k1 = k0 + static_cast<int64_t>(rng() % 60);
        const int64_t low = near(k0), high = std::max(low, near(k1));
        const int64_t maxZ = rng() % 3 == 0 ? high : near(k0 + static_cast<int64_t>(rng() % 80));
        std::set<int64_t> want, got;
        for (int64_t level = minZ; level <= std::min(maxZ, high); level += interval)
            if (level >= low) want.insert(level);
        const ContourLevelSteps steps =
            CountContourLevels(typed(minZ), typed(maxZ), typed(interval), typed(low), typed(high));
        for (int64_t k = steps.first; k <= steps.last; ++k) got.insert(std::llround(steps.Level(k) * 1000));
        ASSERT_EQ(got, want) << "case " << c << ": from " << minZ << " by " << interval << " to " << maxZ << ", points "
                             << low << " to " << high << " (thousandths)";
        ASSERT_EQ(static_cast<int64_t>(got.size()), steps.Count()) << "case " << c;
    }
}

// Whether a level lies on a multiple of an interval, both typed in ten-thousandths and judged
// as integers: the dialog's lowest level against the main interval, and a computed level
// minZ + k * interval against the index interval (how the drawing, the plotter, the DXF and
// the slice table mark index lines). On a multiple, or 0.1 mm or 1 mm beside one; levels
// near 1e6 either side of zero with intervals from 0.1 mm to 5 km.
TEST(ContourLevelSteps, LevelsOnMultiplesAsTheTypedNumbersSay) {
    const int32_t count = testsupport::RandomCaseCount(4000);
    std::mt19937_64 rng(8519);
    const int64_t intervals[] = {1, 2, 5, 10, 100, 1000, 2500, 10000, 50000, 250000, 10000000, 50000000};
    auto typed = [](int64_t tenThousandths) { return static_cast<double>(tenThousandths) / 10000; };
    auto on = [](int64_t level, int64_t interval) { return level % interval == 0; };
    int32_t misjudged = 0;
    for (int32_t c = 0; c < count; ++c) {
        const int64_t interval = intervals[rng() % 12];
        const int64_t index = interval * (1 + static_cast<int64_t>(rng() % 5)) + (rng() % 4 == 0 ? 1 : 0);
        const int64_t near = static_cast<int64_t>(rng() % 2 ? 1 : 10000) * static_cast<int64_t>(rng() % 1000000);
        const int64_t beside[] = {0, 0, 1, -1, 10, -10};
        const int64_t sign = rng() % 4 == 0 ? -1 : 1;
        const int64_t minZ = sign * (near - near % interval + beside[rng() % 6]);
        const int64_t k = static_cast<int64_t>(rng() % 1000);
        const int64_t level = minZ + k * interval;
        const bool lowest = LiesOnMultiple(typed(minZ), typed(interval));
        const bool indexLine = LiesOnMultiple(typed(minZ) + static_cast<double>(k) * typed(interval), typed(index));
        if (lowest != on(minZ, interval) || indexLine != on(level, index)) ++misjudged;
        EXPECT_EQ(lowest, on(minZ, interval)) << "case " << c << ": lowest " << minZ << " by " << interval;
        EXPECT_EQ(indexLine, on(level, index))
            << "case " << c << ": level " << minZ << " + " << k << " x " << interval << " against " << index;
        if (misjudged > 5) break;
    }
    EXPECT_FALSE(LiesOnMultiple(10, 0));
    EXPECT_FALSE(LiesOnMultiple(std::numeric_limits<double>::quiet_NaN(), 1));
}

// The calculation draws those levels a point typed on the lowest or highest level bounds,
// where k steps land a hair beside it: the level on the lowest point traced a hair above it
// is a ring round the point; the level on the highest point traced a hair below it is one.
TEST_F(ContourFixture, LevelsOnTheLowestAndHighestPointAreDrawn) {
    struct Case {
        int64_t minZ, interval, low, high, maxZ;  // thousandths
        double tolerance;
    };
    const Case cases[] = {
        {1000300, 100, 1000600, 1001500, 1001500, 0.00001},  // 1000.3 + 3 x 0.1 is below 1000.6
        {999700, 100, 999500, 999800, 999900, -0.00001},     // 999.7 + 0.1 is above 999.8
        {313555786, 10, 313555786, 313555900, 313555816, 0.00001},  // a highest level near 1e6
        {1000300, 100, 1000600, 1001500, 1001500, -0.00001},
        {999700, 100, 999500, 999800, 999900, 0.00001},
    };
    auto typed = [](int64_t thousandths) { return static_cast<double>(thousandths) / 1000; };
    BuildGrid(4, 10.0, [](double x, double y) { return x + y; });
    std::mt19937_64 rng(8514);
    for (const Case& c : cases) {
        // The lowest point in one corner, the highest in the other, the rest between them.
        for (int32_t k = 1; k <= g_pointCount; ++k)
            WritePoints()[k].z = typed(c.low + 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(c.high - c.low - 1)));
        WritePoints()[1].z = g_pointZMin = typed(c.low);
        WritePoints()[g_pointCount].z = g_pointZMax = typed(c.high);
        g_contourMinZ = typed(c.minZ);
        g_contourMaxZ = typed(c.maxZ);
        g_contourInterval = typed(c.interval);
        g_contourLevelTolerance = c.tolerance;
        SCOPED_TRACE(testing::Message() << "levels from " << c.minZ << " by " << c.interval << " to " << c.maxZ
                                        << ", points " << c.low << " to " << c.high << ", tolerance " << c.tolerance);
        std::set<int64_t> want;
        for (int64_t level = c.minZ; level <= std::min(c.maxZ, c.high); level += c.interval)
            if (level >= c.low && !(level == c.low && c.tolerance < 0) && !(level == c.high && c.tolerance > 0))
                want.insert(level);
        ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
        std::set<int64_t> drawn;
        const std::set<double> levels = LevelsDrawn();
        for (double level : levels) drawn.insert(std::llround(level * 1000));
        EXPECT_EQ(drawn, want);
        EXPECT_EQ(levels.size(), drawn.size());
    }
}

// An interval of a few tenths of the doubles' spacing at the elevations changes a level it
// is added to, but k steps of it round to one level twice: that level's line would be drawn
// twice. On a plane each level is one line, or the interval is refused as too fine.
TEST_F(ContourFixture, IntervalsBelowTheDoublesSpacingGiveNoLevelTwice) {
    const double ulp = std::nextafter(1000.0, 2000.0) - 1000.0;
    BuildGrid(4, 10.0, [&](double x, double y) { return 1000 + (x + y) / 10 * 4 * ulp; });
    for (double steps : {0.6, 0.9, 1.5, 2.5, 4.5}) {
        SCOPED_TRACE(testing::Message() << "interval " << steps << " spacings");
        ClearRecordedMessages();
        g_contourMinZ = 1000;
        g_contourMaxZ = 1000 + 24 * ulp;
        g_contourInterval = steps * ulp;
        g_contourLevelTolerance = ulp;
        const ContourCalcResult result = CalcContours(0);
        if (result == ContourCalcResult::kBadInterval) {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "主曲線間隔が標高値に対して小さすぎます。");
            continue;
        }
        ASSERT_EQ(result, ContourCalcResult::kDone);
        std::map<double, int> lines;
        for (const Line& l : ReadLines()) ++lines[l.level];
        EXPECT_FALSE(lines.empty());
        for (const auto& [level, count] : lines) EXPECT_EQ(count, 1) << std::setprecision(17) << level;
    }
}

// Planes at elevations near 1e-3, 1e3, 1e5 and 1e6, of either sign, whose heights are whole
// multiples of the doubles' spacing u there; intervals of a quarter u to 8 u, around where
// they are refused (4 u). A level k is minZ + k x interval rounded once, which integers in
// quarters of u give exactly (ties to an even multiple of u): accepted, every level from
// minZ to maxZ is drawn, once, none twice and none skipped.
TEST_F(ContourFixture, IntervalsAroundTheRefusalDrawEveryLevelOnce) {
    std::mt19937_64 rng(86043);
    const int32_t exponents[] = {-10, 9, 16, 19};
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t refused = 0, accepted = 0;
    SetContourThreads(1);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t e = exponents[n % 4];
        const int64_t sign = n % 8 < 4 ? 1 : -1;
        const int64_t twoTo52 = int64_t{1} << 52;
        const int64_t N = twoTo52 + 1000 + static_cast<int64_t>(rng() % static_cast<uint64_t>(twoTo52 - 2000));
        const double u = std::ldexp(1.0, e - 52);
        const double E = static_cast<double>(sign * N) * u;
        InitDataModel();
        // Heights E + 8 u (i + 5 j) at (10 i, 10 j): 0 to 192 u above E.
        BuildGrid(4, 10.0, [&](double x, double y) { return E + 8 * (std::round(x / 10) + 5 * std::round(y / 10)) * u; });
        const int64_t a = 4 + static_cast<int64_t>(rng() % 21), b = 130 + static_cast<int64_t>(rng() % 20);
        const int64_t m = 1 + static_cast<int64_t>(rng() % 32);  // the interval in quarters of u
        g_contourMinZ = E + static_cast<double>(a) * u;
        g_contourMaxZ = E + static_cast<double>(b) * u;
        g_contourInterval = static_cast<double>(m) * u / 4;
        g_contourLevelTolerance = (rng() % 2 ? 3 : -3) * u;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << n << " E " << E << " u " << u << " minZ E + "
                                        << a << " u, maxZ E + " << b << " u, interval " << m << "/4 u");
        ClearRecordedMessages();
        const ContourCalcResult result = CalcContours(0);
        if (result == ContourCalcResult::kBadInterval) {
            // Refused only where a level could come twice or a step not move.
            ++refused;
            EXPECT_LE(m, 16);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "主曲線間隔が標高値に対して小さすぎます。");
            continue;
        }
        ++accepted;
        ASSERT_EQ(result, ContourCalcResult::kDone);
        // Level k above E in units of u, from the quarters 4 (N ± a) ± k m rounded to a
        // multiple of 4, ties to an even magnitude.
        auto levelAboveE = [&](int64_t k) {
            const int64_t q = 4 * (N + sign * a) + sign * k * m;  // the magnitude, in quarters
            int64_t whole = q / 4;
            const int64_t rest = q % 4;
            if (rest > 2 || (rest == 2 && whole % 2 != 0)) ++whole;
            return sign > 0 ? whole - N : N - whole;
        };
        std::map<int64_t, int> drawn;
        for (const Line& l : ReadLines()) ++drawn[static_cast<int64_t>((l.level - E) / u)];
        // Levels up to maxZ, and those a few u above it that a typed bound holds.
        int64_t k = 0;
        for (; levelAboveE(k) <= b; ++k) {
            EXPECT_EQ(drawn[levelAboveE(k)], 1) << "level " << k << ": E + " << levelAboveE(k) << " u";
            drawn.erase(levelAboveE(k));
        }
        for (; !drawn.empty() && levelAboveE(k) == drawn.begin()->first; ++k) {
            EXPECT_EQ(drawn.begin()->second, 1) << "level " << k;
            EXPECT_LE(drawn.begin()->first, b + 16) << "level " << k;
            drawn.erase(drawn.begin());
        }
        EXPECT_TRUE(drawn.empty()) << "a level off the steps: E + " << drawn.begin()->first << " u";
    }
    SetContourThreads(0);
    EXPECT_GT(refused, count / 4);
    EXPECT_GT(accepted, count / 4);
}

TEST_F(ContourFixture, LevelsThatGiveNothingAreRefusedAndSaid) {
    // Points from 236.5 to 276.5 m.
    BuildGrid(4, 10.0, [](double x, double) { return 236.5 + x; });
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const char* const kBadLevels = "最低・最高標高が正しくありません。";
    const char* const kBadInterval = "主曲線間隔が正しくありません。";
    const char* const kTooFine = "主曲線間隔が標高値に対して小さすぎます。";
    const char* const kNone = "計算する等高線がありません。";
    struct Case {
        double minZ, maxZ, interval;
        ContourCalcResult result;
        const char* message;  // its first line
    };
    const Case cases[] = {
        {0, 1000, 1e-300, ContourCalcResult::kBadInterval, kTooFine},
        {-1e17, 1000, 1, ContourCalcResult::kBadInterval, kTooFine},
        {236, 1e17, 1, ContourCalcResult::kBadInterval, kTooFine},
        {0, 1000, 0, ContourCalcResult::kBadInterval, kBadInterval},
        {0, 1000, -1, ContourCalcResult::kBadInterval, kBadInterval},
        {0, 1000, nan, ContourCalcResult::kBadInterval, kBadInterval},
        {0, 1000, inf, ContourCalcResult::kBadInterval, kBadInterval},
        {-inf, 1000, 1, ContourCalcResult::kBadInterval, kBadLevels},
        {0, nan, 1, ContourCalcResult::kBadInterval, kBadLevels},
        {236, 1000, 1e9, ContourCalcResult::kNoLevel, kNone},
        {300, 400, 1, ContourCalcResult::kNoLevel, kNone},
        {250, 240, 1, ContourCalcResult::kNoLevel, kNone},
        {0, 236, 1, ContourCalcResult::kNoLevel, kNone},
    };
    int pumps = 0;
    // A calculation that runs instead of refusing is stopped, not left running.
    SetHeadlessPumpCallback([&] {
        if (++pumps == 1000) SetHeadlessKeyDown('Q', true);
    });
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message() << t.minZ << " " << t.maxZ << " " << t.interval);
        ClearRecordedMessages();
        pumps = 0;
        SetHeadlessKeyDown('Q', false);
        g_contourMinZ = t.minZ;
        g_contourMaxZ = t.maxZ;
        g_contourInterval = t.interval;
        EXPECT_EQ(CalcContours(0), t.result);
        EXPECT_EQ(pumps, 0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& text = RecordedMessages()[0].text;
        EXPECT_EQ(text.substr(0, text.find('\n')), t.message);
        EXPECT_FALSE(std::filesystem::exists(g_contourLinesPath));
    }
    // The points' range is named.
    EXPECT_NE(RecordedMessages()[0].text.find("236.500 ～ 276.500"), std::string::npos);
}

TEST_F(ContourFixture, ManyLevelsAreCountedAndAsked) {
    BuildGrid(4, 10.0, [](double x, double) { return x; });
    g_contourMinZ = 0;
    g_contourMaxZ = 40;
    g_contourInterval = 0.001;
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kCancelled);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "等高線の標高数が 40001 になります。\n計算に時間がかかりますがよろしいですか");
    EXPECT_EQ(RecordedMessages()[0].buttons, msg::kYesNo | msg::kIconQuestion);
    EXPECT_FALSE(std::filesystem::exists(g_contourLinesPath));

    // Fewer levels are not asked about: 0.01 gives 4001 (the highest touches a corner only).
    static_assert(kContourLevelsAskAbove > 4001);
    ClearRecordedMessages();
    g_contourInterval = 0.01;
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kDone);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "等高線計算終了");
    EXPECT_EQ(LevelsDrawn().size(), 4000u);
}

// Levels by the billion, answered yes: the run is at its first poll before it has gathered
// them, and a stop there ends it with the files as they were.
TEST_F(ContourFixture, ManyLevelsAnsweredYesStopAtTheFirstPoll) {
    BuildGrid(4, 10.0, [](double x, double) { return x; });
    g_contourMinZ = 0;
    g_contourMaxZ = 40;
    struct Case {
        double interval;
        int32_t method;
        const char* count;
    };
    const Case cases[] = {
        {1e-9, 0, "40000000001"},
        {1e-9, 1, "40000000001"},
        {2e-12, 2, "20000000000001"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.method);
        ClearRecordedMessages();
        g_contourInterval = t.interval;
        int pumps = 0;
        SetHeadlessPumpCallback([&] {
            if (++pumps == 1) SetHeadlessKeyDown('Q', true);
        });
        QueueMessageAnswer(msg::kIdYes);  // so many levels
        QueueMessageAnswer(msg::kIdYes);  // stop
        EXPECT_EQ(CalcContours(t.method), ContourCalcResult::kStopped);
        SetHeadlessPumpCallback({});
        SetHeadlessKeyDown('Q', false);
        EXPECT_EQ(pumps, 1);
        EXPECT_FALSE(IsProgressWindowOpen());
        EXPECT_TRUE(ContourFilesUntouched());
        EXPECT_FALSE(std::filesystem::exists(g_contourLinesPath));
        ASSERT_EQ(RecordedMessages().size(), 3u);
        EXPECT_EQ(RecordedMessages()[0].text, std::string("等高線の標高数が ") + t.count +
                                                  " になります。\n計算に時間がかかりますがよろしいですか");
        EXPECT_EQ(RecordedMessages()[1].text, "等高線計算を中止してよろしいですか");
        EXPECT_EQ(RecordedMessages()[2].text, "等高線計算を中止しました。");
    }
}

// An egg-crate of knolls half a metre either side of zero: the levels crossing it hold more
// crossings than the trace (sized by the points) and are named at the end. The level a
// rounding below zero (-0.9 + 3 x 0.3) is named as zero, without a sign, and so are points
// a hair below zero when no level lies among them.
TEST_F(ContourFixture, SkippedLevelsAndPointsBesideZeroAreNamedWithoutASign) {
    BuildGrid(30, 10.0, [](double x, double y) {
        return (std::lround(x / 10) + std::lround(y / 10)) % 2 == 1 ? 0.5 : -0.5;
    });
    g_pointCapacity = g_pointCount;  // the block holds no more than the points
    g_contourMinZ = -0.9;
    g_contourMaxZ = 0.9;
    g_contourInterval = 0.3;
    ASSERT_LT(g_contourMinZ + 3 * g_contourInterval, 0.0);
    ClearRecordedMessages();
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    EXPECT_EQ(SkippedContourLevels().size(), 3u);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text,
              "等高線計算終了\n点数が多すぎて計算できなかった標高: -0.300, 0.000, 0.300");

    g_pointZMin = -0.0004;
    g_pointZMax = -0.0002;
    g_contourMinZ = 1;
    g_contourMaxZ = 5;
    ClearRecordedMessages();
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kNoLevel);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("点の標高 0.000 ～ 0.000 m"), std::string::npos) << RecordedMessages()[0].text;
}

TEST_F(ContourFixture, DefaultLevelsBringIndexContours) {
    struct Case {
        double low, high;
        double minZ, maxZ, interval;
    };
    const Case cases[] = {
        {236.4, 1076.4, 240, 1076, 5}, {236.0, 1076.0, 240, 1076, 5}, {10.7, 59.9, 11, 59, 1},
        {10.2, 60.0, 12, 60, 2},       {-12.7, 30.2, -12, 30, 1},    {-7.5, 120, -5, 120, 5},
        {100, 200, 100, 200, 5},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.low);
        SetDefaultContourLevels(t.low, t.high);
        EXPECT_EQ(g_contourMinZ, t.minZ);
        EXPECT_EQ(g_contourMaxZ, t.maxZ);
        EXPECT_EQ(g_contourInterval, t.interval);
        EXPECT_EQ(g_indexContourInterval, 5 * t.interval);
    }

    // The calculation with the defaults draws index levels among the others.
    BuildGrid(10, 10.0, [](double x, double y) { return 236.4 + 8 * x + 0.4 * y; });
    SetDefaultContourLevels(g_pointZMin, g_pointZMax);
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    int indexLevels = 0;
    for (double level : LevelsDrawn()) {
        EXPECT_EQ(std::fmod(level, g_contourInterval), 0) << level;
        indexLevels += std::fmod(level, g_indexContourInterval) == 0;
    }
    EXPECT_EQ(indexLevels, 34);  // 250 .. 1075
}
