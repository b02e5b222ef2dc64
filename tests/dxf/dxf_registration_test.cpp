// Registration of the background drawing: the similarity fit, the four-pair perspective
// placement, the inverse mapping and the .DXI side file. numpy (python3-numpy) is the
// second opinion for the least-squares fit and the perspective map.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>

#include "dxf/dxf_commands.h"
#include "dxf/dxf_registration.h"
#include "platform/file_dialog.h"
#include "platform/text_io.h"
#include "dxf_test_support.h"
#include "../support/file_size_limit.h"
#include "../support/damaged_text.h"
#include "../support/random_count.h"

using namespace dxftest;

namespace {

bool HaveNumpy() { return RunCommand("/usr/bin/python3 -c 'import numpy' 2>/dev/null"); }

std::vector<double> Numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> v;
    double d;
    while (in >> d) v.push_back(d);
    return v;
}

struct Pair {
    double sourceX, sourceY;  // north, east
    double publicX, publicY;
};

// A store of point elements at the given source positions (north, east).
void MakeElements(const std::vector<std::pair<double, double>>& sources) {
    InitDataModel();
    ClearRecordedMessages();
    DxfTarget target = DXF_TARGET_ENTITIES;
    ASSERT_EQ(EnsureDxfCapacity(target, static_cast<int32_t>(sources.size())), 1);
    for (const auto& [x, y] : sources) {
        DxfElement& e = AppendDxfRecord(target);
        e = DxfElement{};
        e.pen = DXF_PEN_POINT;
        e.x = e.sourceX = x;
        e.y = e.sourceY = y;
    }
    g_dxfFirstNewElement = 1;
    g_dxfRegistration.dxfLoaded = 1;
}

void SetPairs(const std::vector<Pair>& pairs, int firstFlag = 1) {
    DxfRegistration& r = g_dxfRegistration;
    std::fill(std::begin(r.vertexFlags), std::end(r.vertexFlags), 0);
    for (size_t i = 0; i < pairs.size(); ++i) {
        r.sourcePoint[i][0] = pairs[i].sourceX;
        r.sourcePoint[i][1] = pairs[i].sourceY;
        r.publicPoint[i][0] = pairs[i].publicY;
        r.publicPoint[i][1] = pairs[i].publicX;
        r.vertexFlags[i] = 1;
    }
    if (!pairs.empty()) r.vertexFlags[0] = firstFlag;
}

// The ground position of a source point under x = a Xs + b Ys + tx, y = a Ys - b Xs + ty.
Pair Similar(double a, double b, double tx, double ty, double xs, double ys) {
    return {xs, ys, a * xs + b * ys + tx, a * ys - b * xs + ty};
}

class DxfRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { MakeElements({{0, 0}, {10, 0}, {0, 10}, {123.25, -45.5}}); }
};

TEST_F(DxfRegistrationTest, ExactSimilarityIsRecoveredFromThreeOrFourPairs) {
    struct Case {
        double a, b, tx, ty;
        int pairs;
    };
    const double s = 0.75, t = 0.4;  // scale and turn (radians) of a general case
    const Case cases[] = {
        {1, 0, 5000.125, -32000.5, 3},
        {s * std::cos(t), s * std::sin(t), -12345.678, 98765.432, 3},
        {s * std::cos(t), s * std::sin(t), -12345.678, 98765.432, 4},
        {-2.5, 0.001, 0, 0, 4},
        {0, -1, 100, 200, 4},  // the drawing's north axis points east on the ground
    };
    const double sources[4][2] = {{12.5, 3.25}, {140.0, -20.0}, {75.5, 190.125}, {-30.0, 60.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b << " pairs " << c.pairs);
        std::vector<Pair> pairs;
        for (int i = 0; i < c.pairs; ++i) pairs.push_back(Similar(c.a, c.b, c.tx, c.ty, sources[i][0], sources[i][1]));
        SetPairs(pairs);
        ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
        const DxfRegistration& r = g_dxfRegistration;
        EXPECT_NEAR(r.a, c.a, 1e-9);
        EXPECT_NEAR(r.b, c.b, 1e-9);
        EXPECT_NEAR(r.tx, c.tx, 1e-9 * std::max(1.0, std::fabs(c.tx)));
        EXPECT_NEAR(r.ty, c.ty, 1e-9 * std::max(1.0, std::fabs(c.ty)));
        EXPECT_NEAR(r.scale, std::hypot(c.a, c.b), 1e-9);
        EXPECT_NEAR(r.rotation, std::atan2(-c.b, c.a) * 180.0 / M_PI, 1e-9);
        EXPECT_EQ(r.projective, 0);
        ApplyDxfRegistration(0);
        for (const DxfElement& e : Elements()) {
            const Pair p = Similar(c.a, c.b, c.tx, c.ty, e.sourceX, e.sourceY);
            EXPECT_NEAR(e.x, p.publicX, 1e-7);
            EXPECT_NEAR(e.y, p.publicY, 1e-7);
            double xs, ys;
            DxfShownToOriginal(e.y, e.x, xs, ys);
            EXPECT_NEAR(xs, e.sourceX, 1e-7);
            EXPECT_NEAR(ys, e.sourceY, 1e-7);
        }
    }
}

TEST_F(DxfRegistrationTest, QuarterTurnGivesRotation90) {
    SetPairs({Similar(0, -1, 0, 0, 0, 0), Similar(0, -1, 0, 0, 10, 0), Similar(0, -1, 0, 0, 0, 10)});
    ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
    EXPECT_NEAR(g_dxfRegistration.a, 0.0, 1e-12);
    EXPECT_NEAR(g_dxfRegistration.b, -1.0, 1e-12);
    EXPECT_NEAR(g_dxfRegistration.rotation, 90.0, 1e-12);
    EXPECT_NEAR(g_dxfRegistration.scale, 1.0, 1e-12);
    // A source point one north of the origin lands one east of it.
    ApplyDxfRegistration(0);
    EXPECT_NEAR(Elements()[1].x, 0.0, 1e-12);
    EXPECT_NEAR(Elements()[1].y, 10.0, 1e-12);
}

// The turn in the report as degrees, minutes and whole seconds: a turn just short of a
// minute carries into it (no "60" seconds), and a turn west of north keeps its sign below
// a degree too.
TEST_F(DxfRegistrationTest, ReportedTurnKeepsItsSignAndCarriesSeconds) {
    const struct {
        double degrees;
        const char* shown;
    } cases[] = {
        {0.5, "W=   0-30- 0"},          {-0.5, "W=  -0-30- 0"},         {-0.0001, "W=   0- 0- 0"},
        {10.9999999, "W=  11- 0- 0"},   {-10.9999999, "W= -11- 0- 0"},  {-45.25, "W= -45-15- 0"},
        {1e-9, "W=   0- 0- 0"},         {-1e-9, "W=   0- 0- 0"},        {29.0 + 59.0 / 60 + 59.6 / 3600, "W=  30- 0- 0"},
        {-179.99999999, "W=-180- 0- 0"}, {-0.0003, "W=  -0- 0- 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.degrees);
        const double t = c.degrees * M_PI / 180.0, a = std::cos(t), b = -std::sin(t);
        SetPairs({Similar(a, b, 5e5, -2e5, 0, 0), Similar(a, b, 5e5, -2e5, 100, 0), Similar(a, b, 5e5, -2e5, 0, 100)});
        ClearRecordedMessages();
        ASSERT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDone);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& report = RecordedMessages()[0].text;
        EXPECT_NE(report.find(c.shown), std::string::npos) << report;
    }
}

// One pair completed to three by shifting it the same in both systems, and two pairs
// completed by turning the second a right angle about the first in both systems.
TEST_F(DxfRegistrationTest, CompletedPairsGiveExactFitsAndZeroResiduals) {
    SetPairs({{5, 7, 1005, 2007}, {6, 7, 1006, 2007}, {5, 8, 1005, 2008}});
    ASSERT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDone);
    EXPECT_NEAR(g_dxfRegistration.a, 1.0, 1e-12);
    EXPECT_NEAR(g_dxfRegistration.b, 0.0, 1e-12);
    EXPECT_NEAR(g_dxfRegistration.rotation, 0.0, 1e-12);
    EXPECT_NEAR(g_dxfRegistration.scale, 1.0, 1e-12);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const std::string& report = RecordedMessages()[0].text;
    EXPECT_EQ(report.rfind("座標変換計算終了\n", 0), 0u) << report;
    EXPECT_NE(report.find("KEX=  0.000"), std::string::npos) << report;
    EXPECT_NE(report.find("KEY=  0.000"), std::string::npos) << report;
    EXPECT_NE(report.find("W=   0- 0- 0"), std::string::npos) << report;

    // Pair 2 is pair 1 plus (3, 4) in the drawing and plus (-8, 6) on the ground (scale 2).
    const Pair p1{10, 20, 500, 700}, p2{13, 24, 492, 706};
    const Pair p3{p1.sourceX - 4, p1.sourceY + 3, p1.publicX - 6, p1.publicY - 8};
    SetPairs({p1, p2, p3});
    ClearRecordedMessages();
    ASSERT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDone);
    EXPECT_NEAR(g_dxfRegistration.scale, 2.0, 1e-12);
    const std::string& second = RecordedMessages().at(0).text;
    EXPECT_NE(second.find("KEX=  0.000"), std::string::npos) << second;
    EXPECT_NE(second.find("KEY=  0.000"), std::string::npos) << second;
}

TEST_F(DxfRegistrationTest, NoisyPairsMatchNumpyLeastSquares) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is missing: run scripts/install-deps.sh";
    const std::vector<Pair> pairs = {{1000.0, 2000.0, -35012.31, 12050.77},
                                     {1850.5, 2100.25, -34170.02, 12010.15},
                                     {1420.75, 2900.5, -34690.44, 12820.96},
                                     {980.25, 2750.0, -35110.88, 12790.03}};
    for (int n : {3, 4}) {
        SCOPED_TRACE(n);
        std::ostringstream script;
        script.precision(17);
        script << "import numpy as np\nrows=[];rhs=[]\n";
        for (int i = 0; i < n; ++i) {
            const Pair& p = pairs[i];
            script << "a,b,c,d=" << p.sourceX << "," << p.sourceY << "," << p.publicX << "," << p.publicY << "\n"
                   << "rows.append([a,b,1,0]);rhs.append(c)\nrows.append([b,-a,0,1]);rhs.append(d)\n";
        }
        script << "x=np.linalg.lstsq(np.array(rows),np.array(rhs),rcond=None)[0]\n"
               << "print(' '.join(repr(float(v)) for v in x))\n";
        const auto dir = ScratchDir("reg_lstsq");
        WriteBytes(dir / "fit.py", script.str());
        std::string out;
        ASSERT_TRUE(RunCommand("/usr/bin/python3 " + (dir / "fit.py").string(), &out));
        std::filesystem::remove_all(dir);
        const std::vector<double> x = Numbers(out);
        ASSERT_EQ(x.size(), 4u) << out;
        SetPairs(std::vector<Pair>(pairs.begin(), pairs.begin() + n));
        ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
        EXPECT_NEAR(g_dxfRegistration.a, x[0], 1e-9);
        EXPECT_NEAR(g_dxfRegistration.b, x[1], 1e-9);
        EXPECT_NEAR(g_dxfRegistration.tx, x[2], 1e-6);
        EXPECT_NEAR(g_dxfRegistration.ty, x[3], 1e-6);
    }
}

TEST_F(DxfRegistrationTest, CoincidentDrawingPointsAreRefusedAndTheRegistrationKept) {
    SetPairs({Similar(0.5, 0.5, 10, 20, 0, 0), Similar(0.5, 0.5, 10, 20, 30, 0), Similar(0.5, 0.5, 10, 20, 0, 40)});
    ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
    g_dxfRegistration.transformActive = 1;
    ApplyDxfRegistration(0);
    const DxfRegistration before = g_dxfRegistration;
    const std::vector<DxfElement> shown = Elements();
    for (int firstFlag : {1, 2}) {
        SCOPED_TRACE(firstFlag);
        SetPairs({{3, 3, 100, 200}, {3, 3, 150, 210}, {3, 3, 120, 260}, {3, 3, 90, 230}}, firstFlag);
        EXPECT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDegenerate);
        EXPECT_EQ(g_dxfRegistration.a, before.a);
        EXPECT_EQ(g_dxfRegistration.b, before.b);
        EXPECT_EQ(g_dxfRegistration.tx, before.tx);
        EXPECT_EQ(g_dxfRegistration.ty, before.ty);
        EXPECT_EQ(g_dxfRegistration.projective, 0);
        EXPECT_EQ(g_dxfRegistration.transformActive, 1);
        EXPECT_TRUE(RecordedMessages().empty());
        ApplyDxfRegistration(0);
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(std::isfinite(Elements()[i].x));
            EXPECT_EQ(Elements()[i].x, shown[i].x);
            EXPECT_EQ(Elements()[i].y, shown[i].y);
        }
    }
}

TEST_F(DxfRegistrationTest, FourPairsPlaceTheDrawingAsNumpysPerspectiveMap) {
    if (!HaveNumpy()) GTEST_SKIP() << "python3-numpy is missing: run scripts/install-deps.sh";
    // numpy maps drawing (east, north) to the ground with its own matrix; the pairs and the
    // expected element positions both come from it.
    const std::vector<std::pair<double, double>> sources = {
        {0, 0}, {120, 0}, {0, 80}, {120, 80}, {60, 40}, {15.5, 70.25}, {-20, 130}, {101, 3}};
    MakeElements(sources);
    std::ostringstream script;
    script.precision(17);
    script << "import numpy as np\n"
              "H=np.array([[0.9,-0.35,-42100.0],[0.3,1.1,15300.0],[0.0004,-0.0002,1.0]])\n"
              "def m(e,n):\n p=H@np.array([e,n,1.0]);return p[0]/p[2],p[1]/p[2]\n"
              "pts=[";
    for (const auto& [x, y] : sources) script << "(" << y << "," << x << "),";
    script << "]\nfor e,n in pts:\n g=m(e,n);print(repr(float(g[0])),repr(float(g[1])))\n";
    const auto dir = ScratchDir("reg_homography");
    WriteBytes(dir / "map.py", script.str());
    std::string out;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + (dir / "map.py").string(), &out));
    std::filesystem::remove_all(dir);
    const std::vector<double> ground = Numbers(out);
    ASSERT_EQ(ground.size(), 2 * sources.size()) << out;
    // Pairs: the four corners of the drawing's frame.
    std::vector<Pair> pairs;
    for (int i = 0; i < 4; ++i) pairs.push_back({sources[i].first, sources[i].second, ground[2 * i + 1], ground[2 * i]});
    SetPairs(pairs, 2);
    ASSERT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDone);
    EXPECT_TRUE(RecordedMessages().empty());  // the perspective placement shows no report
    EXPECT_EQ(g_dxfRegistration.projective, -1);
    EXPECT_EQ(g_dxfRegistration.transformActive, 1);
    ApplyDxfRegistration(0);
    const std::vector<DxfElement> placed = Elements();
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(placed[i].y, ground[2 * i], 1e-6);
        EXPECT_NEAR(placed[i].x, ground[2 * i + 1], 1e-6);
        double xs, ys;
        DxfShownToOriginal(placed[i].y, placed[i].x, xs, ys);
        EXPECT_NEAR(xs, sources[i].first, 1e-6);
        EXPECT_NEAR(ys, sources[i].second, 1e-6);
    }
}

// Ground points of the frame's corners with two swapped: the only perspective through the
// pairs folds the drawing (its horizon crosses the frame), so none is made and the
// similarity places the drawing, with its report.
TEST_F(DxfRegistrationTest, FourPairsThatFoldTheDrawingGiveNoPerspective) {
    MakeElements({{0, 0}, {100, 0}, {0, 50}, {100, 50}, {50, 25}});
    const double swaps[][4][2] = {
        {{0, 0}, {100, 0}, {100, 50}, {0, 50}},  // the far corners swapped
        {{100, 0}, {0, 0}, {0, 50}, {100, 50}},  // the near corners swapped
        {{-35200.0, 12000.0}, {-35200.0, 12100.0}, {-35150.0, 12100.0}, {-35150.0, 12000.0}},
    };
    const double source[4][2] = {{0, 0}, {100, 0}, {0, 50}, {100, 50}};
    for (const auto& ground : swaps) {
        std::vector<Pair> pairs;
        for (int i = 0; i < 4; ++i) pairs.push_back({source[i][0], source[i][1], ground[i][0], ground[i][1]});
        SetPairs(pairs, 2);
        ClearRecordedMessages();
        EXPECT_EQ(SolveDxfProjective(), -3);
        SetPairs(pairs, 2);
        ASSERT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDone);
        EXPECT_EQ(g_dxfRegistration.projective, 0);
        EXPECT_EQ(RecordedMessages().size(), 1u);  // the similarity's report
    }
}

TEST_F(DxfRegistrationTest, ThreePairPerspectiveFallsBackToTheSimilarityWhenCollinear) {
    // Three drawing points on one line: the perspective attempt fails, the similarity fits.
    SetPairs({Similar(1, 0, 50, 60, 0, 0), Similar(1, 0, 50, 60, 10, 10), Similar(1, 0, 50, 60, 20, 20)}, 2);
    ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
    EXPECT_EQ(g_dxfRegistration.projective, 0);
    EXPECT_NEAR(g_dxfRegistration.tx, 50, 1e-9);
    EXPECT_NEAR(g_dxfRegistration.ty, 60, 1e-9);
    EXPECT_EQ(SolveDxfProjective(), -2);
    SetPairs({Similar(1, 0, 50, 60, 0, 0), Similar(1, 0, 50, 60, 0, 0), Similar(1, 0, 50, 60, 20, 20)}, 2);
    EXPECT_EQ(SolveDxfProjective(), -1);

    // Three general points: an affine placement through them.
    SetPairs({{0, 0, 100, 200}, {10, 0, 110, 205}, {0, 10, 98, 212}}, 2);
    ASSERT_EQ(ComputeDxfRegistration(0), kDxfRegistrationDone);
    EXPECT_EQ(g_dxfRegistration.projective, -1);
    ApplyDxfRegistration(0);
    EXPECT_NEAR(Elements()[1].x, 110, 1e-9);
    EXPECT_NEAR(Elements()[1].y, 205, 1e-9);
    EXPECT_NEAR(Elements()[2].x, 98, 1e-9);
    EXPECT_NEAR(Elements()[2].y, 212, 1e-9);
}

// Pairs drawn near survey coordinates (1e6), near 1e3 and near the origin, a similarity
// through them, some of their drawing points put on or a hair (1e-15 to 1e-3) beside the
// first, all of them at times; three or four pairs, with and without the perspective asked
// for. Drawing points a micrometre apart near 1e6 differ by little more than the rounding
// of their coordinates, and a map through them lands the drawing decimetres off. Each fit
// either places every element within a centimetre of the similarity (long double), or is
// refused, with the registration in force kept, only where all drawing points lie within a
// millimetre of one another. Ground points that all but coincide fix no scale either.
TEST_F(DxfRegistrationTest, PairsWithinTheRoundingOfTheirCoordinatesAreRefusedOrLeftToTheSimilarity) {
    std::mt19937_64 rng(114);
    std::uniform_real_distribution<double> spread(-500, 500), unit(0, 1);
    const double origins[] = {0, 1e3, 1e6};
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3};
    const int32_t count = testsupport::RandomCaseCount(240);
    for (int32_t trial = 0; trial < count; ++trial) {
        const double so = origins[trial % 3] * (trial % 2 ? 1 : -1), go = origins[(trial / 3) % 3];
        const double turn = 6.283185307179586 * unit(rng), scale = 0.5 + 1.5 * unit(rng);
        const long double a = scale * std::cos(turn), b = scale * std::sin(turn);
        const double tx = go + spread(rng), ty = go + spread(rng);
        // Ground of a source point relative to the source origin, so that the witness keeps
        // every digit.
        auto ground = [&](double xs, double ys, double& x, double& y) {
            const long double u = static_cast<long double>(xs) - so, v = static_cast<long double>(ys) - so;
            x = static_cast<double>(a * u + b * v + tx);
            y = static_cast<double>(a * v - b * u + ty);
        };
        const int pairs = 3 + static_cast<int>(rng() % 2);
        const double hair = hairs[rng() % std::size(hairs)];
        const bool allNear = rng() % 4 == 0;
        std::vector<Pair> set;
        for (int i = 0; i < pairs; ++i) {
            Pair p{so + spread(rng), so + spread(rng), 0, 0};
            if (i > 0 && (allNear || i == 1)) {
                const double angle = 6.283185307179586 * unit(rng);
                p.sourceX = set[0].sourceX + hair * std::cos(angle);
                p.sourceY = set[0].sourceY + hair * std::sin(angle);
            }
            ground(p.sourceX, p.sourceY, p.publicX, p.publicY);
            set.push_back(p);
        }
        std::vector<std::pair<double, double>> sources;
        for (double dx : {-1000.0, 0.0, 1000.0})
            for (double dy : {-1000.0, 1000.0}) sources.push_back({so + dx, so + dy});
        MakeElements(sources);
        const DxfRegistration before = g_dxfRegistration;
        SetPairs(set, trial % 2 ? 2 : 1);
        const int32_t rc = ComputeDxfRegistration(0);
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "trial " << trial << " origins " << so << ", "
                                        << go << " pairs " << pairs << " hair " << hair
                                        << (allNear ? " all" : " one") << " perspective " << trial % 2);
        if (rc != kDxfRegistrationDone) {
            EXPECT_TRUE(rc == kDxfRegistrationDegenerate || rc == kDxfRegistrationNoScale) << rc;
            EXPECT_TRUE(allNear && hair <= 1e-3) << "refused pairs that fix a place";
            EXPECT_EQ(g_dxfRegistration.a, before.a);
            EXPECT_EQ(g_dxfRegistration.b, before.b);
            EXPECT_EQ(g_dxfRegistration.tx, before.tx);
            EXPECT_EQ(g_dxfRegistration.ty, before.ty);
            EXPECT_EQ(g_dxfRegistration.projective, before.projective);
            continue;
        }
        g_dxfRegistration.transformActive = 1;
        ApplyDxfRegistration(0);
        // A perspective through four picks a hair apart, carried a kilometre, goes where
        // the rounding of their ground points sends it: only that it is a place is asked.
        const bool cluster = allNear && pairs == 4 && trial % 2;
        for (const DxfElement& e : Elements()) {
            double x, y;
            ground(e.sourceX, e.sourceY, x, y);
            ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
            if (cluster) continue;
            ASSERT_TRUE(std::fabs(e.x - x) <= 1e-2 && std::fabs(e.y - y) <= 1e-2)
                << std::setprecision(17) << e.x << ", " << e.y << " instead of " << x << ", " << y;
        }
    }

    // Distinct drawing points, ground points within a hair of one another: no scale.
    for (const double go : origins)
        for (const double hair : {0.0, 1e-9, 1e-7}) {
            if (go == 0 && hair > 0) continue;  // apart, near the origin
            SCOPED_TRACE(testing::Message() << "ground near " << go << " hair " << hair);
            MakeElements({{0, 0}, {100, 0}});
            const DxfRegistration before = g_dxfRegistration;
            SetPairs({{0, 0, go, go}, {100, 0, go + hair, go}, {0, 100, go, go + hair}});
            EXPECT_EQ(ComputeDxfRegistration(0), kDxfRegistrationNoScale);
            EXPECT_EQ(g_dxfRegistration.a, before.a);
            EXPECT_EQ(g_dxfRegistration.tx, before.tx);
        }
}

TEST_F(DxfRegistrationTest, FewerThanThreePairsChangeNothing) {
    g_dxfRegistration.a = 2;
    SetPairs({{1, 2, 3, 4}, {5, 6, 7, 8}});
    EXPECT_EQ(ComputeDxfRegistration(1), kDxfRegistrationDone);
    EXPECT_EQ(g_dxfRegistration.a, 2);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST(DxfRegistrationReset, EmptyStoreChangesNothingNotEvenTheFlags) {
    InitDataModel();
    g_dxfRegistration.vertexFlags[0] = 1;
    g_dxfRegistration.transformActive = 1;
    g_dxfRegistration.a = 3;
    EXPECT_EQ(ResetDxfRegistration(0), 0);
    EXPECT_EQ(g_dxfRegistration.vertexFlags[0], 1);
    EXPECT_EQ(g_dxfRegistration.transformActive, 1);
    EXPECT_EQ(g_dxfRegistration.a, 3);
}

class DxiFileTest : public DxfRegistrationTest {
protected:
    void SetUp() override {
        DxfRegistrationTest::SetUp();
        dir_ = ScratchDir("dxi");
        g_dxfSourcePath = (dir_ / "site plan.dxf").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path Dxi() const { return dir_ / "site plan.DXI"; }
    std::filesystem::path dir_;
};

TEST_F(DxiFileTest, WrittenColumnsReadBack) {
    SetPairs({{1234.5, -987.25, 45678.125, -123456.75}, {1, 2, 3, 4}, {-5.5, 6.5, 7.5, -8.5}, {0, 0, 0, 0}}, 2);
    g_dxfRegistration.vertexFlags[3] = 0;
    g_dxfRegistration.transformActive = 1;
    WriteDxiFile();
    const std::string asterisks = "*********************************\r\n";
    EXPECT_EQ(ReadBytes(Dxi()), asterisks + asterisks + asterisks +
                                    "      45678.125    -123456.750       -987.250       1234.500\r\n"
                                    "          3.000          4.000          2.000          1.000\r\n"
                                    "          7.500         -8.500          6.500         -5.500\r\n"
                                    "          0.000          0.000          0.000          0.000\r\n"
                                    " 2 1 1 0\r\n");
    const DxfRegistration written = g_dxfRegistration;
    SetPairs({});
    EXPECT_EQ(ReadDxiFile(0), 1);
    EXPECT_EQ(ReadDxiFile(1), 1);
    EXPECT_EQ(g_dxfRegistration.transformActive, 0);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(g_dxfRegistration.publicPoint[i][k], written.publicPoint[i][k]);
            EXPECT_EQ(g_dxfRegistration.sourcePoint[i][k], written.sourcePoint[i][k]);
        }
    EXPECT_EQ(std::vector<int32_t>(g_dxfRegistration.vertexFlags, g_dxfRegistration.vertexFlags + 4),
              (std::vector<int32_t>{2, 1, 1, 0}));
}

// Coordinates the registration dialog takes (any finite number) at the widest the fifteen
// columns hold and a hair past it: a side file that is written reads back to the printed
// decimals; one whose columns cannot hold a value is refused with a message, the side file
// there before kept (it would be refused when read, the registration lost).
TEST_F(DxiFileTest, CoordinatesWiderThanTheirColumnsAreRefusedAndTheRestReadBack) {
    const struct {
        int place;  // 0 public X, 1 public Y, 2 source X, 3 source Y
        double value;
        bool written;
    } cases[] = {
        {0, 99999999999.999, true},  {1, -9999999999.999, true},  {2, 1e6 + 0.0005, true},
        {3, -99999999999.9994, false}, {0, 99999999999.9996, false}, {1, -10000000000, false},
        {2, -12345678901.5, false},  {3, 1e11, false},             {0, 1e300, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.place << " " << c.value);
        Pair pair{1, 2, 3, 4};
        double* at[] = {&pair.publicX, &pair.publicY, &pair.sourceX, &pair.sourceY};
        *at[c.place] = c.value;
        SetPairs({pair, {5, 6, 7, 8}});
        g_dxfRegistration.transformActive = 1;
        WriteBytes(Dxi(), "old");
        ClearRecordedMessages();
        WriteDxiFile();
        if (!c.written) {
            EXPECT_EQ(ReadBytes(Dxi()), "old");
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (!RecordedMessages().empty()) {
                EXPECT_NE(RecordedMessages()[0].text.find("桁数に収まらない"), std::string::npos);
            }
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        SetPairs({});
        ASSERT_EQ(ReadDxiFile(1), 1);
        const DxfRegistration& r = g_dxfRegistration;
        const double read[] = {r.publicPoint[0][1], r.publicPoint[0][0], r.sourcePoint[0][0], r.sourcePoint[0][1]};
        EXPECT_NEAR(read[c.place], c.value, 0.0005 + 1e-12 * std::fabs(c.value));
    }
}

TEST_F(DxiFileTest, ExtraAsterisksAndShortLinesRead) {
    WriteBytes(Dxi(), "*\n*****\n**\n*\n"
                      "       100.000       200.000        10.000        20.000\n"
                      "\n"
                      "         5.000\n");
    ASSERT_EQ(ReadDxiFile(1), 1);
    EXPECT_EQ(g_dxfRegistration.publicPoint[0][1], 100.0);
    EXPECT_EQ(g_dxfRegistration.publicPoint[0][0], 200.0);
    EXPECT_EQ(g_dxfRegistration.sourcePoint[0][1], 10.0);
    EXPECT_EQ(g_dxfRegistration.sourcePoint[0][0], 20.0);
    EXPECT_EQ(g_dxfRegistration.publicPoint[1][1], 0.0);
    EXPECT_EQ(g_dxfRegistration.publicPoint[2][1], 5.0);
    EXPECT_EQ(g_dxfRegistration.publicPoint[3][1], 0.0);
    EXPECT_EQ(g_dxfRegistration.vertexFlags[0], 0);  // the flags line is missing
    EXPECT_TRUE(RecordedMessages().empty());
}

// The same side file with every line end a reader meets (a CR alone from old Macintosh
// editors among them), and with its numbers written otherwise within their columns: an
// exponent, a sign on zero, no blank between two full columns.
TEST_F(DxiFileTest, LineEndsAndNumberFormsReadAlike) {
    const std::string rows[] = {
        "***",
        "***",
        "      45678.125    -123456.750       -987.250       1234.500",
        "    3.000000e+0         4.0000         2.0000             1.",
        "-1234567890.125         -8.500          6.500         -5.500",
        "           -0.0         +0.000       -0.00e-3     0000000.00",
        " 2 1 1 1",
    };
    const double expected[4][4] = {
        {45678.125, -123456.75, -987.25, 1234.5}, {3, 4, 2, 1}, {-1234567890.125, -8.5, 6.5, -5.5}, {0, 0, 0, 0}};
    for (const char* end : {"\r\n", "\n", "\r"}) {
        for (const bool lastEnded : {true, false}) {
            std::string text;
            for (size_t i = 0; i < std::size(rows); ++i) {
                text += rows[i];
                if (i + 1 < std::size(rows) || lastEnded) text += end;
            }
            SCOPED_TRACE(testing::PrintToString(text));
            SetPairs({{9, 9, 9, 9}});
            ClearRecordedMessages();
            WriteBytes(Dxi(), text);
            ASSERT_EQ(ReadDxiFile(1), 1);
            EXPECT_TRUE(RecordedMessages().empty());
            const DxfRegistration& r = g_dxfRegistration;
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(r.publicPoint[i][1], expected[i][0]);
                EXPECT_EQ(r.publicPoint[i][0], expected[i][1]);
                EXPECT_EQ(r.sourcePoint[i][1], expected[i][2]);
                EXPECT_EQ(r.sourcePoint[i][0], expected[i][3]);
            }
            EXPECT_EQ(std::vector<int32_t>(r.vertexFlags, r.vertexFlags + 4), (std::vector<int32_t>{2, 1, 1, 1}));
        }
    }
}

TEST_F(DxiFileTest, DamagedFileIsReportedAndChangesNothing) {
    const std::string good = "          1.000          2.000          3.000          4.000\n";
    const std::string cases[] = {
        "***\n          1.0x0          2.000          3.000          4.000\n" + good + good + good + " 1 1 1 1\n",
        "***\n" + good + good + good + good + " 1 1 x 1\n",
        "***\n" + good + "            nan          2.000          3.000          4.000\n" + good + good + " 1 1 1 1\n",
        "***\n" + good + good + good + good + " 1 1 1 7\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        SetPairs({{9, 9, 9, 9}});
        ClearRecordedMessages();
        WriteBytes(Dxi(), text);
        EXPECT_EQ(ReadDxiFile(1), 0);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(g_dxfRegistration.publicPoint[0][0], 9.0);
        EXPECT_EQ(g_dxfRegistration.vertexFlags[0], 1);
        EXPECT_EQ(g_dxfRegistration.vertexFlags[1], 0);
    }
}

// A side file cut at any byte: the registration it was written with, none at all (no pair
// registered, as without the file), or a refusal that keeps the one in force; never some of
// its pairs under flags the cut shortened.
TEST_F(DxiFileTest, CutFileGivesTheWholeRegistrationOrNone) {
    SetPairs({{1234.5, -987.25, 45678.125, -123456.75}, {1, 2, 3, 4}, {-5.5, 6.5, 7.5, -8.5}, {10, 20, 30, 40}});
    g_dxfRegistration.transformActive = 1;
    WriteDxiFile();
    const std::string whole = ReadBytes(Dxi());
    const DxfRegistration written = g_dxfRegistration;
    auto pairs = [](const DxfRegistration& r) {
        std::vector<double> v(&r.publicPoint[0][0], &r.publicPoint[0][0] + 8);
        v.insert(v.end(), &r.sourcePoint[0][0], &r.sourcePoint[0][0] + 8);
        return v;
    };
    auto flags = [](const DxfRegistration& r) { return std::vector<int32_t>(r.vertexFlags, r.vertexFlags + 4); };
    std::mt19937 random(1007);
    for (const size_t cut : testsupport::CutPlaces(whole.size(), testsupport::CutEnds(400), 0, random)) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        SetPairs({{9, 9, 9, 9}});
        const DxfRegistration before = g_dxfRegistration;
        ClearRecordedMessages();
        WriteBytes(Dxi(), whole.substr(0, cut));
        if (ReadDxiFile(1) == 0) {
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(pairs(g_dxfRegistration), pairs(before));
            EXPECT_EQ(flags(g_dxfRegistration), flags(before));
            continue;
        }
        const std::vector<int32_t> read = flags(g_dxfRegistration);
        if (read == std::vector<int32_t>(4, 0)) continue;
        EXPECT_EQ(read, flags(written));
        EXPECT_EQ(pairs(g_dxfRegistration), pairs(written));
        if (HasFailure()) return;
    }
}

// A drawing chosen with a side file whose pairs fix no place (fewer than three registered,
// all drawing points on one point, all ground points on one point) is told and keeps its
// own coordinates; pairs that fix one place it by them, unsaid. The witness: a translation
// by (1000, 2000), and a quarter turn about the origin.
TEST_F(DxiFileTest, ChosenDrawingWhosePairsFixNothingIsTold) {
    const std::filesystem::path drawing = dir_ / "site plan.DXF";
    WriteBytes(drawing, Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {8, "A"}, {10, "100"}, {20, "0"},
                               {11, "30"}, {21, "-40"}, {0, "ENDSEC"}, {0, "EOF"}}));
    const std::string asterisks = "*********************************\n";
    auto pair = [](double publicX, double publicY, double east, double north) {
        return FormatString("%15.3f%15.3f%15.3f%15.3f\n", publicX, publicY, east, north);
    };
    const std::string shifted = pair(1000, 2000, 0, 0) + pair(1010, 2000, 0, 10) + pair(1000, 2010, 10, 0) +
                                pair(1010, 2010, 10, 10);
    const std::string oneDrawingPoint = pair(1000, 2000, 5, 5) + pair(1010, 2000, 5, 5) + pair(1000, 2010, 5, 5) +
                                        pair(1010, 2010, 5, 5);
    const std::string oneGroundPoint = pair(1000, 2000, 0, 0) + pair(1000, 2000, 0, 10) + pair(1000, 2000, 10, 0) +
                                       pair(1000, 2000, 10, 10);
    const std::string turned = pair(0, 0, 0, 0) + pair(0, -10, 0, 10) + pair(10, 0, 10, 0) + pair(10, -10, 10, 10);
    // Pair 2 not registered: what stands in its place is a leftover and places nothing.
    const std::string straySecond = pair(1000, 2000, 0, 0) + pair(-5555, 7777, 3, 9) + pair(1000, 2010, 10, 0) +
                                    pair(1010, 2010, 10, 10);
    struct Case {
        const char* what;
        std::string text;
        bool placed;
        double north, east;  // where the drawing point (east 100, north 0) goes
    };
    const Case cases[] = {
        {"three pairs", asterisks + shifted + " 1 1 1 0\n", true, 1000, 2100},
        {"four pairs, perspective", asterisks + shifted + " 2 1 1 1\n", true, 1000, 2100},
        {"turned", asterisks + turned + " 1 1 1 1\n", true, 100, 0},
        {"pairs 1, 3 and 4", asterisks + straySecond + " 1 0 1 1\n", true, 1000, 2100},
        {"pairs 1, 3 and 4, perspective", asterisks + straySecond + " 2 0 1 1\n", true, 1000, 2100},
        {"pairs 1, 2 and 4", asterisks + shifted + " 1 1 0 1\n", true, 1000, 2100},
        {"pairs 1 and 3", asterisks + straySecond + " 1 0 1 0\n", false, 0, 100},
        {"pairs 2 and 3", asterisks + straySecond + " 0 1 1 0\n", false, 0, 100},
        {"two pairs", asterisks + shifted + " 1 1 0 0\n", false, 0, 100},
        {"one pair, perspective", asterisks + shifted + " 2 0 0 0\n", false, 0, 100},
        {"no pair", asterisks + shifted + " 0 0 0 0\n", false, 0, 100},
        {"no flags line", asterisks + shifted, false, 0, 100},
        {"one drawing point", asterisks + oneDrawingPoint + " 1 1 1 1\n", false, 0, 100},
        {"one drawing point, perspective", asterisks + oneDrawingPoint + " 2 1 1 1\n", false, 0, 100},
        {"one ground point", asterisks + oneGroundPoint + " 1 1 1 0\n", false, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        WriteBytes(Dxi(), c.text);
        QueueFileDialogAnswer(drawing.string());
        ASSERT_TRUE(OnBackgroundDxfSelect());
        ASSERT_EQ(g_dxfElementCount, 2);
        const DxfElement& e = g_dxfElementsBlock.Data()[1];
        EXPECT_NEAR(e.x, c.north, 1e-9);
        EXPECT_NEAR(e.y, c.east, 1e-9);
        EXPECT_EQ(g_dxfRegistration.transformActive, c.placed ? 1 : 0);
        std::vector<std::string> told;
        for (const RecordedMessage& m : RecordedMessages()) told.push_back(m.text);
        EXPECT_EQ(told, c.placed ? std::vector<std::string>{}
                                 : std::vector<std::string>{
                                       "位置合わせファイルの対応点では位置が決まらないため、位置合わせをしませんでした。\n" +
                                       Dxi().string()});
    }
}

// A side file that cannot be written (a full disk) is told, and the one that was there
// stays as it was.
TEST_F(DxiFileTest, FailedWriteIsToldAndKeepsTheOldFile) {
    SetPairs({{1234.5, -987.25, 45678.125, -123456.75}, {1, 2, 3, 4}, {-5.5, 6.5, 7.5, -8.5}}, 2);
    g_dxfRegistration.transformActive = 1;
    ClearRecordedMessages();
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(Dxi(), [] { WriteDxiFile(); }));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + Dxi().string());
}

TEST_F(DxiFileTest, OnlyAResetInThisRunRemovesTheFile) {
    WriteBytes(Dxi(), "kept\n");
    // A drawing shown unregistered (as read with a document) keeps its side file.
    g_dxfRegistration.transformActive = 0;
    WriteDxiFile();
    EXPECT_TRUE(std::filesystem::exists(Dxi()));
    // A reset of another drawing does not reach this one.
    const std::string path = g_dxfSourcePath;
    g_dxfSourcePath = (dir_ / "other.dxf").string();
    MarkDxfRegistrationReset();
    g_dxfSourcePath = path;
    WriteDxiFile();
    EXPECT_TRUE(std::filesystem::exists(Dxi()));
    MarkDxfRegistrationReset();
    g_dxfRegistration.dxfLoaded = 0;
    WriteDxiFile();
    EXPECT_TRUE(std::filesystem::exists(Dxi()));
    EXPECT_EQ(ReadDxiFile(0), 0);
    g_dxfRegistration.dxfLoaded = 1;
    WriteDxiFile();
    EXPECT_FALSE(std::filesystem::exists(Dxi()));
    EXPECT_EQ(ReadDxiFile(0), 0);
}

}  // namespace
