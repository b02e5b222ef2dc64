// The earthwork command road and the settings dialog's values, headless.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/typed_field_check.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "section/earthwork.h"
#include "section/earthwork_command.h"
#include "section/section_calc.h"
#include "section/section_files.h"
#include "section_test_support.h"

namespace {

using sectiontest::SectionFixture;

std::string SectionsAt(const std::vector<double>& distances, double height, const char* points) {
    std::string text;
    for (int i = 0; i < 5; ++i) text += "********************\r\n";
    for (size_t i = 0; i < distances.size(); ++i) {
        text += FormatString("%3d%-12.12s%12.3f%12.3f%12.3f%3d\r\n", static_cast<int>(i + 1), "S", distances[i], height,
                             0.0, 0);
        text += points;
        text += "E\r\n";
    }
    return text;
}

std::string Sections(int n, double height, const char* points) {
    std::vector<double> distances;
    for (int i = 1; i <= n; ++i) distances.push_back(20.0 * (i - 1));
    return SectionsAt(distances, height, points);
}

class EarthworkCommand : public SectionFixture {
protected:
    void SetUp() override {
        SectionFixture::SetUp();
        InitEarthworkDefaults();
        for (int i = 0; i < 3; ++i) AddCrossStation("S", 20.0 * i, 20.0 * i, 0, 30, 30);
        m_ground = (m_dir / "ground.ODN").string();
        m_plan = (m_dir / "plan.ODN").string();
        ASSERT_TRUE(WriteFileBytes(m_ground, Sections(3, 10, "   -15.000    10.000\r\n    15.000    10.000\r\n")));
        ASSERT_TRUE(WriteFileBytes(m_plan, Sections(3, 8, "    -2.000     8.000\r\n    -4.000    10.000\r\n")));
        ClearRecordedFileDialogs();
    }
    void TearDown() override {
        SetEarthworkHooks({});
        SectionFixture::TearDown();
    }
    // Hooks whose dialog reads both files and confirms; the two file answers are queued
    // here, ahead of those of the road.
    EarthworkHooks Hooks(int* lists, bool adjust = false) {
        QueueFileDialogAnswer(m_ground);
        QueueFileDialogAnswer(m_plan);
        EarthworkHooks hooks;
        hooks.runCalcDialog = [adjust](EarthworkCalcDialogState& state) {
            EXPECT_TRUE(SelectEarthworkCurrentFile());
            EXPECT_FALSE(EarthworkCalcAllowed());
            EXPECT_TRUE(SelectEarthworkPlanFile());
            state.duplicateTest = adjust;
            state.adjust = adjust;
            return EarthworkCalcAllowed();
        };
        hooks.runListDialog = [lists] { ++*lists; };
        return hooks;
    }
    std::string m_ground, m_plan;
};

TEST_F(EarthworkCommand, YesSavesBothResultFilesThenTheList) {
    int lists = 0;
    SetEarthworkHooks(Hooks(&lists));
    QueueMessageAnswer(msg::kIdYes);
    QueueFileDialogAnswer((m_dir / "out").string());
    OnEarthworkCalc();
    EXPECT_EQ(lists, 1);
    EXPECT_DOUBLE_EQ(g_totalCut, 240);
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out.OPL"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "out.SD2"));
    EXPECT_EQ(g_earthworkOutputPath, (m_dir / "out.OPL").string());
    ASSERT_FALSE(RecordedFileDialogs().empty());
    EXPECT_EQ(RecordedFileDialogs().back().title, "土量計算横断ファイル名設定");
    EXPECT_EQ(RecordedFileDialogs().back().defaultExtension, "OPL");
}

// A diversion rate the dialog takes (any above 0) but the result file's seven columns
// cannot hold, on and a hair beside the widest: neither file is written, the refusal told,
// the list still shown.
TEST_F(EarthworkCommand, ANumberTheResultFileCannotHoldWritesNeitherFile) {
    for (const double rate : {999.9994, 999.99951, 1000.0, 123456.0}) {
        SCOPED_TRACE(rate);
        const bool fits = rate < 999.9995;
        std::filesystem::remove(m_dir / "out.OPL");
        std::filesystem::remove(m_dir / "out.SD2");
        int lists = 0;
        SetEarthworkHooks(Hooks(&lists));
        g_diversionRate = rate;
        QueueMessageAnswer(msg::kIdYes);
        QueueFileDialogAnswer((m_dir / "out").string());
        ClearRecordedMessages();
        OnEarthworkCalc();
        EXPECT_EQ(lists, 1);
        EXPECT_EQ(std::filesystem::exists(m_dir / "out.OPL"), fits);
        EXPECT_EQ(std::filesystem::exists(m_dir / "out.SD2"), fits);
        bool told = false;
        for (const auto& m : RecordedMessages()) told = told || m.text.find("桁数に収まらない") != std::string::npos;
        EXPECT_EQ(told, !fits);
    }
}

// The two result files are one pair: when the disk fills while they are written, the pair
// there before stays whole (neither replaced) and the message names the file that could not
// be written; the OPL was put in place before the SD2 failed, a new OPL beside an old SD2.
TEST_F(EarthworkCommand, ResultFilesThatCannotBothBeWrittenLeaveTheEarlierPair) {
    int lists = 0;
    SetEarthworkHooks(Hooks(&lists));
    QueueMessageAnswer(msg::kIdYes);
    QueueFileDialogAnswer((m_dir / "out").string());
    OnEarthworkCalc();
    const auto opl = m_dir / "out.OPL", sd2 = m_dir / "out.SD2";
    const auto oplSize = std::filesystem::file_size(opl), sd2Size = std::filesystem::file_size(sd2);
    ASSERT_NE(oplSize, sd2Size);
    const std::string oldOpl = "old opl\r\n", oldSd2 = "old sd2\r\n";
    ASSERT_TRUE(WriteFileBytes(opl, oldOpl));
    ASSERT_TRUE(WriteFileBytes(sd2, oldSd2));
    SetEarthworkHooks(Hooks(&lists));
    QueueMessageAnswer(msg::kIdYes);
    QueueFileDialogAnswer((m_dir / "out").string());
    ClearRecordedMessages();
    {
        testsupport::FileSizeLimit full(std::min(oplSize, sd2Size) + 1);
        OnEarthworkCalc();
    }
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(opl, bytes));
    EXPECT_EQ(bytes, oldOpl);
    ASSERT_TRUE(ReadFileBytes(sd2, bytes));
    EXPECT_EQ(bytes, oldSd2);
    bool named = false;
    for (const auto& m : RecordedMessages())
        named = named || m.text.find((oplSize > sd2Size ? opl : sd2).string()) != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_TRUE(testsupport::TemporariesLeftIn(m_dir).empty());
}

TEST_F(EarthworkCommand, NoOrCancelWritesNothingButShowsTheList) {
    for (int answer : {msg::kIdNo, msg::kIdYes}) {
        int lists = 0;
        SetEarthworkHooks(Hooks(&lists));
        QueueMessageAnswer(answer);
        if (answer == msg::kIdYes) QueueFileDialogAnswer("");  // the save dialog cancelled
        OnEarthworkCalc();
        EXPECT_EQ(lists, 1);
        EXPECT_TRUE(g_earthworkOutputPath.empty());
    }
    // A dialog closed without 計算 computes nothing and shows no list.
    int lists = 0;
    EarthworkHooks hooks;
    hooks.runCalcDialog = [](EarthworkCalcDialogState&) { return false; };
    hooks.runListDialog = [&lists] { ++lists; };
    SetEarthworkHooks(hooks);
    g_totalCut = -1;
    OnEarthworkCalc();
    EXPECT_EQ(lists, 0);
    EXPECT_DOUBLE_EQ(g_totalCut, -1);
}

// Sections whose chainage goes back with no auxiliary station between give no volumes
// either: the leg back would take its volume off the totals. A step back that rounds to
// no distance at the distance decimals books nothing and is let through.
TEST_F(EarthworkCommand, ChainageGoingBackIsTold) {
    struct Case {
        const char* what;
        std::vector<double> distances;
        const char* told;  // the message, or nullptr when the volumes are computed
    };
    const Case cases[] = {
        {"back by a whole leg", {0, 40, 20},
         "横断 3（追加距離 20.000）の追加距離が前の横断より戻っているため土量を計算できません。\n"
         "横断データの追加距離を確認してください。"},
        {"back by a hair past the decimals", {0, 20, 19.995},
         "横断 3（追加距離 19.995）の追加距離が前の横断より戻っているため土量を計算できません。\n"
         "横断データの追加距離を確認してください。"},
        {"back by a hair the decimals hide", {0, 20, 19.996}, nullptr},
        {"forward", {0, 20, 40}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitEarthworkDefaults();
        g_stationCount = 0;
        for (double d : c.distances) AddCrossStation("S", d, d, 0, 30, 30);
        ASSERT_TRUE(WriteFileBytes(m_ground, SectionsAt(c.distances, 10, "   -15.000    10.000\r\n    15.000    10.000\r\n")));
        ASSERT_TRUE(WriteFileBytes(m_plan, SectionsAt(c.distances, 8, "    -2.000     8.000\r\n    -4.000    10.000\r\n")));
        int lists = 0;
        SetEarthworkHooks(Hooks(&lists));
        ClearRecordedMessages();
        g_totalCut = -1;
        if (!c.told) QueueMessageAnswer(msg::kIdNo);
        OnEarthworkCalc();
        if (c.told) {
            EXPECT_EQ(lists, 0);
            EXPECT_DOUBLE_EQ(g_totalCut, -1);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, c.told);
        } else {
            EXPECT_EQ(lists, 1);
            EXPECT_GE(g_totalCut, 0);
        }
    }
}

// Sections that lie at one added distance give no volumes: the run says why instead of
// listing zeros. Results are listed only while the sections they were computed on are
// loaded: read again, their plan records hold nothing computed.
TEST_F(EarthworkCommand, NoDistanceIsToldAndStaleResultsAreNotListed) {
    std::string sameDistance = Sections(3, 10, "   -15.000    10.000\r\n    15.000    10.000\r\n");
    for (size_t at = 0; (at = sameDistance.find("      20.000", at)) != std::string::npos;)
        sameDistance.replace(at, 12, "       0.000");
    for (size_t at = 0; (at = sameDistance.find("      40.000", at)) != std::string::npos;)
        sameDistance.replace(at, 12, "       0.000");
    ASSERT_TRUE(WriteFileBytes(m_ground, sameDistance));
    int lists = 0;
    SetEarthworkHooks(Hooks(&lists));
    ClearRecordedMessages();
    g_totalCut = -1;
    OnEarthworkCalc();
    EXPECT_EQ(lists, 0);
    EXPECT_DOUBLE_EQ(g_totalCut, -1);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "横断の単距離がすべて 0 のため土量を計算できません。\n横断データの追加距離を確認してください。");

    ASSERT_TRUE(WriteFileBytes(m_ground, Sections(3, 10, "   -15.000    10.000\r\n    15.000    10.000\r\n")));
    SetEarthworkHooks(Hooks(&lists));
    QueueMessageAnswer(msg::kIdNo);
    OnEarthworkCalc();
    EXPECT_EQ(lists, 1);
    EXPECT_DOUBLE_EQ(g_totalCut, 240);
    OnVolumeList();
    EXPECT_EQ(lists, 2);

    // The route's sections read again (as opening the route does).
    ASSERT_EQ(ReadOdnFile(m_ground), 0);
    ClearRecordedMessages();
    OnVolumeList();
    EXPECT_EQ(lists, 2);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "土量計算の結果がありません。\n土量計算を実行してください。");
}

TEST_F(EarthworkCommand, CheckRunsAfterTheVolumes) {
    int lists = 0;
    SetEarthworkHooks(Hooks(&lists, true));
    QueueMessageAnswer(msg::kIdNo);
    OnEarthworkCalc();
    // The plan's centre point lies 2 under the ground centre and far from its points: no
    // mark. The volumes are those before the check.
    EXPECT_DOUBLE_EQ(g_totalCut, 240);
    EXPECT_EQ(GetPlanSection(1)->points[1].leftMark, 0);
}

TEST_F(EarthworkCommand, DialogEditsRestoreBadValues) {
    EarthworkCalcDialogState state = OpenEarthworkCalcDialog();
    EXPECT_EQ(state.rateText, "  1.000");
    EXPECT_EQ(state.toleranceText, " 0.100");
    EXPECT_EQ(state.judgeText, " 0.100");
    const struct {
        const char* typed;
        const char* rate;
        const char* tolerance;
        const char* judge;
    } cases[] = {
        {"0.5", "  0.500", "0.500", "0.500"},
        {"0", "  0.500", "0.500", "0.000"},  // 0 is a judgement distance, no rate or tolerance
        {"-1", "  0.500", "0.500", "0.000"},
        {"x", "  0.500", "0.500", "0.000"},
        {" 2 ", "  2.000", "2.000", "2.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(EarthworkRateLeft(c.typed), c.rate);
        EXPECT_EQ(EarthworkToleranceLeft(c.typed), c.tolerance);
        EXPECT_EQ(EarthworkJudgeLeft(c.typed, state), c.judge);
    }
    // A text that is no number is told, naming the field ("abc" in 流用率 once left the
    // totals computed with 1.0 without a word); a refused number is not.
    ClearRecordedMessages();
    EarthworkRateLeft("-1");
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(EarthworkRateLeft("abc"), "  2.000");
    EXPECT_EQ(EarthworkToleranceLeft("1,5"), "2.000");
    EXPECT_EQ(EarthworkJudgeLeft("", state), "2.000");
    ASSERT_EQ(RecordedMessages().size(), 3u);
    EXPECT_EQ(RecordedMessages()[0].text, "流用率には数値を入力してください。");
    EXPECT_EQ(RecordedMessages()[1].text, "面積誤差には数値を入力してください。");
    EXPECT_EQ(RecordedMessages()[2].text, "判定値には数値を入力してください。");
    SetEarthworkDecimals(2, 3);
    SetEarthworkDecimals(2, 4);
    EXPECT_EQ(g_volumeDecimals, 3);
}

// Leaving a field reads its text again, also when the focus only passed through: what it
// shows must be the value it holds, or a judgement distance of 0.0004 became 0.
TEST_F(EarthworkCommand, FieldsShowWhatTheyHoldAndPassingThroughKeepsIt) {
    EarthworkCalcDialogState state = OpenEarthworkCalcDialog();
    for (const char* typed : {"1.2345", "0.0004", "0.0015", "12345.6789"}) {
        SCOPED_TRACE(typed);
        ClearRecordedMessages();
        testsupport::ExpectLeavingAgainKeeps(typed, EarthworkRateLeft, [] { return g_diversionRate; }, 1);
        testsupport::ExpectLeavingAgainKeeps(typed, EarthworkToleranceLeft, [] { return g_areaTolerance; });
        testsupport::ExpectLeavingAgainKeeps(
            typed, [&state](const std::string& t) { return EarthworkJudgeLeft(t, state); },
            [&state] { return state.judgeDistance; });
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(EarthworkCommand, UnreadableFilesAreToldAndKeepTheState) {
    QueueFileDialogAnswer(m_ground);
    ASSERT_TRUE(SelectEarthworkCurrentFile());
    ClearRecordedMessages();
    QueueFileDialogAnswer((m_dir / "none.ODN").string());
    EXPECT_FALSE(SelectEarthworkCurrentFile());
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(g_crossSectionCount, 3);
    EXPECT_EQ(g_earthworkCurrentLoaded, 1);
    QueueFileDialogAnswer((m_dir / "none.ODN").string());
    EXPECT_FALSE(SelectEarthworkPlanFile());
    EXPECT_EQ(g_earthworkPlanLoaded, 0);
}

}  // namespace

namespace {

TEST_F(EarthworkCommand, NoStationsIsSaid) {
    g_stationCount = 0;
    ClearRecordedMessages();
    QueueFileDialogAnswer(m_ground);
    EXPECT_FALSE(SelectEarthworkCurrentFile());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, kNoStationsMessage);
    EXPECT_EQ(g_earthworkCurrentLoaded, 0);
}

}  // namespace
