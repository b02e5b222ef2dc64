// The contour dialog's proposals, edit rules and start.
#include "contour/contour_dialog.h"

#include <iomanip>
#include <random>

#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "contour_test_support.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

using namespace contourtest;

namespace {
void SetPoints(const std::vector<std::tuple<double, double, double>>& points) {
    for (auto [x, y, z] : points) {
        EnsurePointCapacity(g_pointCount + 1);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = x, p.y = y, p.z = z;
    }
    SetPointEndMarker();
}
}  // namespace

TEST_F(ContourFixture, DialogProposesLevelsFromThePoints) {
    struct Case {
        double zLow, zHigh;
        double minZ, maxZ, interval, index;
    };
    const Case cases[] = {
        {12.7, 187.3, 10, 187, 5, 25},
        {0.2, 50.4, 0, 50, 2, 10},
        {0.2, 49.9, 0, 49, 1, 5},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.zHigh);
        InitDataModel();
        g_contourMinZ = g_contourMaxZ = g_contourInterval = g_indexContourInterval = 0;
        g_contourSmoothness = 0;
        // An invalid point and one outside the outline do not count.
        SetPoints({{0, 0, t.zLow}, {30, 40, t.zHigh}, {500, 500, -100}, {600, 600, 900}});
        WritePoints()[3].invalid = 1;
        WritePoints()[4].outside = 1;
        ProposeContourParameters();
        EXPECT_EQ(g_pointZMin, t.zLow);
        EXPECT_EQ(g_pointZMax, t.zHigh);
        EXPECT_EQ(g_contourMinZ, t.minZ);
        EXPECT_EQ(g_contourMaxZ, t.maxZ);
        EXPECT_EQ(g_contourInterval, t.interval);
        EXPECT_EQ(g_indexContourInterval, t.index);
        EXPECT_DOUBLE_EQ(g_contourSmoothness, 0.002 * 50);
        EXPECT_EQ(ContourEditText(contour_dlg::kMinZ), FormatString("%8.3f", t.minZ));
    }
}

TEST_F(ContourFixture, DialogEditRules) {
    using namespace contour_dlg;
    g_contourMinZ = 13;
    g_contourInterval = 5;
    g_indexContourInterval = 25;
    g_contourSmoothness = 2;
    // Not a positive number: the index interval and smoothness keep their values unsaid;
    // a main interval is refused with a message, so the old one is not used unknowingly.
    for (const char* text : {"0", "-1", "abc", "inf", "nan", "1e999"}) {
        SCOPED_TRACE(text);
        double number = 0;
        const bool isNumber = ParseNumberField(text, &number);
        ClearRecordedMessages();
        EXPECT_EQ(ReadContourEdit(kIndexInterval, text), isNumber ? ContourEditRead::kIgnored : ContourEditRead::kRefused);
        EXPECT_EQ(ReadContourEdit(kSmoothness, text), isNumber ? ContourEditRead::kIgnored : ContourEditRead::kRefused);
        EXPECT_EQ(RecordedMessages().size(), isNumber ? 0u : 2u);
        ClearRecordedMessages();
        EXPECT_EQ(ReadContourEdit(kInterval, text), ContourEditRead::kRefused);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "主曲線間隔には0より大きい数値を入力してください。");
    }
    EXPECT_EQ(g_contourInterval, 5);
    EXPECT_EQ(g_indexContourInterval, 25);
    EXPECT_EQ(g_contourSmoothness, 2);
    EXPECT_EQ(ContourEditText(kInterval), "   5.000");
    // 0.5 gives the index interval 1; 13 is no multiple of 0.5: said, nothing changed.
    ClearRecordedMessages();
    EXPECT_EQ(ReadContourEdit(kInterval, "0.5"), ContourEditRead::kStored);
    EXPECT_EQ(g_indexContourInterval, 1);
    EXPECT_EQ(g_simpleContourIndexInterval, 1);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(ReadContourEdit(kInterval, "5"), ContourEditRead::kStored);
    EXPECT_EQ(g_indexContourInterval, 25);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "最低標高が主曲線間隔の倍数でありません");
    EXPECT_EQ(g_contourMinZ, 13);
    // Levels and the tolerance take whatever number is typed; text that is no number
    // ("1O2.5" once read as 1) is told and changes nothing.
    EXPECT_EQ(ReadContourEdit(kMaxZ, "102.5"), ContourEditRead::kStored);
    EXPECT_EQ(g_contourMaxZ, 102.5);
    auto state = [] {
        return FormatString("%.17g %.17g %.17g %.17g %.17g %.17g", g_contourMinZ, g_contourMaxZ, g_contourInterval,
                            g_indexContourInterval, g_contourSmoothness, g_contourLevelTolerance);
    };
    for (int id : {kMinZ, kMaxZ, kIndexInterval, kSmoothness, kTolerance, kInterval})
        testsupport::ExpectBadFieldsRefused({std::to_string(id), state, [id](const std::string& t) {
                                                 EXPECT_EQ(ReadContourEdit(id, t), ContourEditRead::kRefused);
                                             }});
    EXPECT_EQ(ReadContourEdit(kTolerance, "0.5"), ContourEditRead::kStored);
    EXPECT_EQ(ContourEditText(kTolerance), " 0.500000");
}

// The window reads an edit back each time it loses the focus, changed or not: its text
// reads back as the value held, and zero shows no sign. Values with more decimals than
// shown, hairs beside them, levels near a million, tiny intervals and tolerances.
TEST_F(ContourFixture, DialogEditsReadBackAsTheValuesTheyShow) {
    using namespace contour_dlg;
    struct Field {
        int id;
        double* value;
    };
    const Field fields[] = {{kMinZ, &g_contourMinZ},       {kMaxZ, &g_contourMaxZ},
                            {kIndexInterval, &g_indexContourInterval}, {kSmoothness, &g_contourSmoothness},
                            {kTolerance, &g_contourLevelTolerance}, {kInterval, &g_contourInterval}};
    const double table[] = {100.0005, 0.0004, 0.0005, 1e-9, 1e-15, 999999.9995, 1000000.0001, 12.3456789, -0.0,
                            0.0, 5.0, 0.001, 0.25};
    const double hairs[] = {0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-4, 1e-3};
    std::mt19937_64 rng(5005);
    const int32_t count = testsupport::RandomCaseCount(400);
    for (int32_t c = 0; c < count; ++c) {
        double v;
        if (c < static_cast<int32_t>(std::size(table))) {
            v = table[c];
        } else {
            const double base = std::round(static_cast<double>(rng() % 2000000) - 1000000.0) / (c % 2 ? 1000 : 1);
            v = base + (rng() % 2 ? 1 : -1) * hairs[rng() % std::size(hairs)] * (1 + rng() % 9);
            if (c % 5 == 0) v = hairs[1 + rng() % (std::size(hairs) - 1)] * (1 + rng() % 9);
        }
        for (const Field& f : fields) {
            const bool positiveOnly = f.id == kIndexInterval || f.id == kSmoothness || f.id == kInterval;
            if (positiveOnly && !(v > 0)) continue;
            if (f.id == kTolerance && v == 0) continue;
            SCOPED_TRACE(testing::Message() << std::setprecision(17) << v << " in " << f.id);
            g_contourMinZ = 0;
            *f.value = v;
            const std::string text = ContourEditText(f.id);
            if (v == 0) {
                EXPECT_EQ(text.find('-'), std::string::npos) << text;
            }
            // The text shown reads back as the value held, and passing through the field
            // (a read of that same text) keeps it.
            double shown = 0;
            EXPECT_TRUE(ParseNumberField(text, &shown)) << text;
            EXPECT_EQ(shown, v) << text;
            ClearRecordedMessages();
            const ContourEditRead read = ReadContourEdit(f.id, text);
            EXPECT_TRUE(read == ContourEditRead::kStored || read == ContourEditRead::kIgnored) << text;
            EXPECT_EQ(*f.value, v) << text;
            EXPECT_TRUE(RecordedMessages().empty()) << text;
        }
        if (HasFailure()) break;
    }
    // The points' elevations are labels, never read back: three decimals, no sign at zero.
    g_pointZMin = -0.0004;
    g_pointZMax = -0.0006;
    EXPECT_EQ(ContourEditText(kPointMinZ), "(   0.000)m");
    EXPECT_EQ(ContourEditText(kPointMaxZ), "(  -0.001)m");
}

TEST_F(ContourFixture, RefusedStartLeavesTheContourFlags) {
    g_drawingContoursLoaded = 0;
    g_showDrawingContours = 0;
    StartContourCalculation();  // no TIN
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_showDrawingContours, 0);

    BuildGrid(4, 10.0, [](double x, double) { return x; });
    g_contourMinZ = 0, g_contourMaxZ = 40, g_contourInterval = 10;
    g_contourMethod = 1;
    StartContourCalculation();
    EXPECT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_EQ(g_showDrawingContours, -1);
    EXPECT_FALSE(ReadLines().empty());
}

// A replace run that cannot write its files leaves the contours there were, whole and
// shown, and no file of its own beside them.
TEST_F(ContourFixture, FailedReplaceRunKeepsTheContoursThere) {
    BuildGrid(4, 10.0, [](double x, double) { return x; });
    g_contourMinZ = 0, g_contourMaxZ = 40, g_contourInterval = 10;
    g_contourMethod = 0;
    StartContourCalculation();
    ASSERT_EQ(g_drawingContoursLoaded, -1);
    ASSERT_FALSE(ReadLines().empty());
    const auto bytes = [](const std::string& path) {
        std::string b;
        EXPECT_TRUE(ReadFileBytes(path, b)) << path;
        return b;
    };
    const std::string lines = bytes(g_contourLinesPath), index = bytes(g_contourIndexPath);
    // The index file cannot be opened.
    const std::string indexPath = g_contourIndexPath;
    g_contourIndexPath = (m_dir / "missing" / "index").string();
    g_contourMaxZ = 30;
    ClearRecordedMessages();
    StartContourCalculation();
    g_contourIndexPath = indexPath;
    EXPECT_EQ(bytes(g_contourLinesPath), lines);
    EXPECT_EQ(bytes(g_contourIndexPath), index);
    EXPECT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_EQ(g_showDrawingContours, -1);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "等高線作業ファイルを作成できません。");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_dir)) ++files;
    EXPECT_EQ(files, 2);
}

// Whether the lowest level is a whole number of intervals, told when a new interval is
// typed: on either side of 0, for levels near the largest heights and the smallest
// interval, without the quotient's last digit deciding.
TEST_F(ContourFixture, LowestLevelOnAMultipleOfTheIntervalIsNotTold) {
    struct Case {
        double minZ;
        const char* interval;
        bool told;
    };
    const Case cases[] = {
        {0.3, "0.1", false},      {-0.3, "0.1", false},     {-0.7, "0.1", false},      {0.7, "0.1", false},
        {-9999.9, "0.1", false},  {9999.9, "0.1", false},   {-0.003, "0.001", false},  {-10000, "0.001", false},
        {-13, "5", true},         {13, "5", true},          {-10, "5", false},         {-0.35, "0.1", true},
        {-0.300001, "0.1", true},  {0.300001, "0.1", true}, {-2.5e-4, "0.001", true},  {0, "0.3", false},
        // Near 1e6 by tenths of a millimetre, and a millimetre off a kilometre.
        {893987.0332, "0.0001", false}, {-940193.7832, "0.0001", false}, {893987.03325, "0.0001", true},
        {5000.001, "5000", true},       {-4999.999, "5000", true},        {10000, "5000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minZ << " by " << c.interval);
        g_contourMinZ = c.minZ;
        ClearRecordedMessages();
        EXPECT_EQ(ReadContourEdit(contour_dlg::kInterval, c.interval), ContourEditRead::kStored);
        EXPECT_EQ(RecordedMessages().size(), c.told ? 1u : 0u);
        EXPECT_EQ(g_contourMinZ, c.minZ);
    }
}

// Each field leaves its text when the focus moves on, also when nothing was typed: what it
// shows must read back as the value it holds, and passing through changes no other field.
TEST_F(ContourFixture, FieldsShowWhatTheyHoldAndPassingThroughChangesNothing) {
    using namespace contour_dlg;
    struct Case {
        int id;
        const char* typed;
    };
    // Values a hair beside what "%8.3f" and "%9.6f" show, coordinates near 1e6, the ends of
    // double.
    const Case cases[] = {
        {kMinZ, "12.3456"},        {kMinZ, "-0.0004"},     {kMaxZ, "1234567.0004"}, {kMaxZ, "1e308"},
        {kInterval, "0.0004"},     {kInterval, "0.25001"}, {kIndexInterval, "2.0005"},
        {kSmoothness, "0.000001"}, {kTolerance, "1e-7"},   {kTolerance, "0.0000004"}, {kTolerance, "0.0010000001"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in " + std::to_string(c.id));
        InitDataModel();
        g_contourMinZ = 0, g_contourMaxZ = 100, g_contourInterval = 1, g_indexContourInterval = 5;
        g_contourSmoothness = 2, g_contourLevelTolerance = 0.001;
        const double typed = std::strtod(c.typed, nullptr);
        ASSERT_EQ(ReadContourEdit(c.id, c.typed), ContourEditRead::kStored);
        const std::string shown = ContourEditText(c.id);
        testsupport::ExpectTextShowsValue(shown, typed, 32);
        // The index interval typed after the main one, then the main one passed through.
        ASSERT_EQ(ReadContourEdit(kIndexInterval, "7.5"), ContourEditRead::kStored);
        auto state = [] {
            return FormatString("%.17g %.17g %.17g %.17g %.17g %.17g", g_contourMinZ, g_contourMaxZ, g_contourInterval,
                                g_indexContourInterval, g_contourSmoothness, g_contourLevelTolerance);
        };
        const std::string before = state();
        for (int id : {kMinZ, kMaxZ, kInterval, kIndexInterval, kSmoothness, kTolerance}) {
            ClearRecordedMessages();
            const ContourEditRead read = ReadContourEdit(id, ContourEditText(id));
            EXPECT_NE(read, ContourEditRead::kRefused) << id;
            EXPECT_EQ(state(), before) << id;
            EXPECT_TRUE(RecordedMessages().empty()) << id;
        }
    }
}

// The proposed smoothness is what its field shows in "%8.3f", so it fits the field and
// reads back; one below a millimetre keeps its own digits.
TEST_F(ContourFixture, ProposedSmoothnessIsWhatItsFieldShows) {
    struct Case {
        double east;
        const char* shown;
    };
    const Case cases[] = {{20 * std::sqrt(2.0), "   0.057"}, {123456.789, " 246.914"}, {0.1, "2e-04"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        InitDataModel();
        g_contourMinZ = g_contourMaxZ = g_contourInterval = g_indexContourInterval = 0;
        g_contourSmoothness = 0;
        SetPoints({{0, 0, 10}, {c.east, 0, 20}});
        ProposeContourParameters();
        EXPECT_EQ(ContourEditText(contour_dlg::kSmoothness), c.shown);
        EXPECT_EQ(g_contourSmoothness, std::strtod(c.shown, nullptr));
    }
}
