// A TIN saved with its document and opened again: the records, marks and holes come back
// as they were, a second build from the reopened document makes the TIN of the first, and a
// TIN the file's 0.1 mm of X and Y fold is told at the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "../support/random_count.h"
#include "file_test_support.h"
#include "hole_test_support.h"
#include "model/bnd_file.h"
#include "model/document.h"
#include "model/holes.h"
#include "model/ridge_valley.h"
#include "model/rnd_file.h"
#include "model/tin_grid_builder.h"
#include "model/tri_file.h"
#include "model/watershed.h"
#include "platform/message_box.h"
#include "tin_cgal_support.h"
#include "tin_consistency_support.h"

using namespace holetest;
using tincheck::CheckTinRecords;
using tintest::MapPoint;

namespace {

using testsupport::RandomCaseCount;

// A folder of its own for the documents, the data model and current folder as they were after.
using TinSaveReopenTest = FileTest;

std::vector<TinEdge> Records() {
    return std::vector<TinEdge>(g_tinEdges + 1, g_tinEdges + 1 + g_tinEdgeCount);
}

bool SameRecords(const std::vector<TinEdge>& x, const std::vector<TinEdge>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i].a != y[i].a || x[i].b != y[i].b || x[i].apexBack != y[i].apexBack ||
            x[i].apexSearch != y[i].apexSearch)
            return false;
    return true;
}

// Saved by the document's save, then read back.
void SaveAndReopen(const std::filesystem::path& document) {
    g_pointsPresent = -1;
    CPelmo_3DDoc doc;
    ASSERT_TRUE(doc.OnSaveDocument(document));
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(document).replace_extension(".TRI")));
    g_currentDataPath = document.string();
    ASSERT_EQ(ReadRndDocument(), -1);
}

// A random survey about (x0, y0) in a square outline of 40 m: points on a 0.1 mm grid or
// off it, with partners a micrometre to a millimetre away.
void RandomSurvey(std::mt19937_64& rng, double x0, double y0, bool onFileGrid) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto grid = [&](double v) { return onFileGrid ? std::round(v * 1e4) / 1e4 : v; };
    std::vector<int32_t> ring;
    for (auto [dx, dy] : {std::pair{0.0, 0.0}, {40.0, 0.0}, {40.0, 40.0}, {0.0, 40.0}})
        ring.push_back(AddPoint(grid(x0 + dx), grid(y0 + dy), 10.0));
    SetOutline(ring);
    static const double kApart[] = {1e-6, 1e-5, 3e-5, 6e-5, 1e-4, 1e-3};
    for (int32_t k = 0; k < 40; ++k) {
        const double x = x0 + 2 + 36 * u(rng), y = y0 + 2 + 36 * u(rng),
                     z = std::round(1e3 * (10 + 5 * u(rng))) / 1e3;
        AddPoint(grid(x), grid(y), z);
        if (k % 4 == 0) {
            const double d = kApart[rng() % 6], a = 2 * M_PI * u(rng);
            AddPoint(grid(x + d * std::cos(a)), grid(y + d * std::sin(a)), z);
        }
    }
}

// The triangles of the TIN that CGAL's exact orientation finds folded or flat on the map.
int32_t FoldedByCgal() {
    std::set<std::array<int32_t, 3>> folded;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& r = g_tinEdges[i];
        const int32_t a = std::abs(r.a), b = std::abs(r.b);
        for (const auto [p, q, c] :
             {std::array{a, b, r.apexSearch}, std::array{b, a, r.apexBack}}) {
            if (c == kNoApex) continue;
            if (CGAL::orientation(MapPoint(p), MapPoint(q), MapPoint(std::abs(c))) !=
                CGAL::LEFT_TURN) {
                std::array<int32_t, 3> t{a, b, std::abs(c)};
                std::sort(t.begin(), t.end());
                folded.insert(t);
            }
        }
    }
    return static_cast<int32_t>(folded.size());
}

// Points a micrometre to 0.1 mm apart meet or cross on the 0.1 mm the file keeps: the TIN
// read back then has folded triangles. The save tells how many, so the TIN is built again
// after opening; on the file's grid, and for folded holes, which are no ground, it says nothing.
TEST_F(TinSaveReopenTest, TinFoldedByTheFilesRoundingIsToldOnSaving) {
    std::mt19937_64 rng(4711);
    const std::filesystem::path document = Dir() / "fold.RND";
    const std::filesystem::path tri = std::filesystem::path(document).replace_extension(".TRI");
    int32_t foldedSurveys = 0;
    for (int32_t q = 0; q < RandomCaseCount(8); ++q) {
        ReleaseDataModel();
        InitDataModel();
        const bool onGrid = q % 4 == 3;
        RandomSurvey(rng, q % 2 ? 1000000.0 : 1000.0, q % 2 ? 1000000.0 : 2000.0, onGrid);
        BuildTinInOutline();
        ASSERT_TRUE(CheckTinRecords().Ok());
        const bool allHoles = q % 4 == 2;
        if (allHoles) SetHoleTriangles(CheckTinRecords().triangles);
        const std::vector<TinEdge> saved = Records();
        ClearRecordedMessages();
        SaveAndReopen(document);
        ASSERT_TRUE(SameRecords(Records(), saved));
        const int32_t folded = FoldedByCgal();
        foldedSurveys += folded > 0;
        EXPECT_EQ(folded > 0, !CheckTinRecords().Ok()) << "survey " << q;
        if (onGrid) {
            EXPECT_EQ(folded, 0) << "survey " << q;
        }
        const std::string told = FormatString(
            "保存した座標（0.1 mm 単位）では、三角網の三角形 %d 個が裏返るか面積がなくなります。\n"
            "開き直したときは三角網を計算し直してください。",
            folded);
        int32_t messages = 0;
        for (const RecordedMessage& m : RecordedMessages())
            messages += m.text.find("保存した座標") != std::string::npos;
        EXPECT_EQ(messages, folded > 0 && !allHoles ? 1 : 0) << "survey " << q;
        if (folded > 0 && !allHoles) {
            EXPECT_TRUE(std::any_of(RecordedMessages().begin(), RecordedMessages().end(),
                                    [&](const RecordedMessage& m) { return m.text == told; }))
                << "survey " << q << " folded " << folded;
        }
    }
    EXPECT_GE(foldedSurveys, RandomCaseCount(8) / 2);
}

TEST_F(TinSaveReopenTest, SecondBuildAfterReopenIsTheFirst) {
    std::mt19937_64 rng(4712);
    const std::filesystem::path document = Dir() / "build.RND";
    static const double kTolerance[] = {0.0, 0.001, 0.5};
    // The tolerance outlives the data model: the tests after this one build with their own.
    struct KeepTolerance {
        double saved = g_dupTolerance;
        ~KeepTolerance() { g_dupTolerance = saved; }
    } keep;
    for (int32_t q = 0; q < RandomCaseCount(6); ++q) {
        ReleaseDataModel();
        InitDataModel();
        g_dupTolerance = kTolerance[q % 3];
        RandomSurvey(rng, q % 2 ? 1000000.0 : 1000.0, q % 2 ? 1000000.0 : 2000.0, true);
        BuildTinInOutline();
        ASSERT_TRUE(CheckTinRecords().Ok());
        const std::vector<TinEdge> first = Records();
        // Flip marks, watershed marks and holes go with the records.
        CorrectRidgesValleys(0, 1, 2);
        ToggleEdgeMark(1 + static_cast<int32_t>(rng() % g_tinEdgeCount), 0);
        std::set<TriangleCorners> some;
        for (const tincheck::Triangle& t : CheckTinRecords().triangles)
            if (rng() % 5 == 0) some.insert(t);
        SetHoleTriangles(some);
        const std::vector<TinEdge> marked = Records();
        const auto holes = HoleTriangles();
        EXPECT_EQ(holes, some);
        SaveAndReopen(document);
        EXPECT_TRUE(SameRecords(Records(), marked)) << "survey " << q;
        EXPECT_EQ(HoleTriangles(), holes);
        EXPECT_TRUE(CheckTinRecords().Ok()) << "survey " << q << "\n" << CheckTinRecords().Text();
        g_tinEdgeCount = 0;
        BuildTinInOutline();
        EXPECT_TRUE(SameRecords(Records(), first)) << "survey " << q;
    }
}

}  // namespace
