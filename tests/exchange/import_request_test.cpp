// The import dialog's rules without its window, and command 32803 taking a request.
#include <gtest/gtest.h>

#include "../support/bad_number_fields.h"
#include "../support/stop_at_showing.h"

#include <string>

#include "exchange/delimited_text.h"
#include "exchange/dxf_points.h"
#include "exchange/import_request.h"
#include "exchange/sima_out.h"
#include "import_test_support.h"
#include "model/document_services.h"
#include "model/progress.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "shell/work_folder.h"

namespace {

using importtest::ImportFixture;

class ImportRequestTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        ResetImportChoices();
    }
};

TEST_F(ImportRequestTest, IntensityLimitEditAndWheel) {
    struct Case {
        int32_t before;
        const char* typed;
        int32_t wheel;  // 0: the edit loses the focus
        const char* shown;
    };
    const Case cases[] = {
        {50, "-3", 0, " 0"},   {50, "1500", 0, " 999"}, {50, "", 0, " 50"},  {50, " 30", 0, " 30"},
        {50, " 50", 120, " 55"}, {50, " 50", -120, " 45"}, {2, " 2", -120, " 0"}, {997, " 997", 120, " 999"},
    };
    for (const Case& c : cases) {
        g_importRequest.intensityLowerLimit = c.before;
        if (c.wheel == 0)
            IntensityEditLostFocus(c.typed);
        else
            IntensityWheel(c.typed, c.wheel);
        EXPECT_EQ(IntensityLimitText(g_importRequest.intensityLowerLimit), c.shown) << c.typed;
    }    // A typed text that is no whole number is told and leaves the limit; the wheel steps
    // from the limit in force.
    std::vector<std::string> bads = testsupport::AllBadNumberFields();
    for (const std::string& more : testsupport::LongTextsThatAreNoNumbers()) bads.push_back(more);
    for (const std::string& bad : bads) {
        if (bad.empty()) continue;  // an empty edit keeps the limit without a word
        SCOPED_TRACE(bad);
        g_importRequest.intensityLowerLimit = 40;
        ClearRecordedMessages();
        IntensityEditLostFocus(bad);
        EXPECT_EQ(g_importRequest.intensityLowerLimit, 40);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        IntensityWheel(bad, 120);
        EXPECT_EQ(g_importRequest.intensityLowerLimit, 45);
    }
}

TEST_F(ImportRequestTest, BelowLimitChecksExcludeEachOther) {
    SetBelowLimitCheck(1, true);
    EXPECT_EQ(g_importRequest.belowLimitMode, 1);
    SetBelowLimitCheck(2, true);
    EXPECT_EQ(g_importRequest.belowLimitMode, 2);
    SetBelowLimitCheck(1, false);  // the other one stays
    EXPECT_EQ(g_importRequest.belowLimitMode, 2);
    SetBelowLimitCheck(2, false);
    EXPECT_EQ(g_importRequest.belowLimitMode, 0);
}

TEST_F(ImportRequestTest, FileFiltersPerKind) {
    const std::string all = "すべてのファイル|*.*|";
    EXPECT_EQ(ImportFileFilter(0), " ランダムファイル|*.RND|" + all);
    EXPECT_EQ(ImportFileFilter(1), " ＳＩＭＡファイル|*.SIM|" + all);
    EXPECT_EQ(ImportFileFilter(10), " ＤＸＦファイル|*.DXF|" + all);
    for (int32_t kind : {9, 11, 12})
        EXPECT_EQ(ImportFileFilter(kind), " テキストファイル|*.TXT| ＣＳＶファイル|*.CSV|" + all);
    for (int32_t kind : {2, 3, 4, 5, 6, 8}) EXPECT_EQ(ImportFileFilter(kind), kImportFileTypes);
}

TEST_F(ImportRequestTest, SubmitCarriesTheChoices) {
    g_importKind = 9;
    g_importTakeZero = 1;
    g_importPlotMode = 2;
    g_importAddError = 1;
    g_importErrorDigits = 3;
    g_importRequest.intensityLowerLimit = 40;
    g_importRequest.belowLimitMode = 2;
    SubmitImportRequest("/data/site/a.txt", true);
    const ImportRequest& r = g_importRequest;
    EXPECT_EQ(r.readyCode, 99);
    EXPECT_EQ(r.kind, 9);
    EXPECT_EQ(r.takeZeroElevation, 1);
    EXPECT_EQ(r.plotMode, 2);
    EXPECT_EQ(r.addError, 1);
    EXPECT_EQ(r.errorDigits, 3);
    EXPECT_EQ(r.swapXY, 1);
    EXPECT_EQ(r.intensityLowerLimit, 40);
    EXPECT_EQ(r.belowLimitMode, 2);
    EXPECT_EQ(g_currentDataPath, "/data/site/a.txt");
    EXPECT_EQ(g_lastFolder, FolderOfPath("/data/site/a.txt"));
}

TEST_F(ImportRequestTest, ReadyRequestReadsAndIsTaken) {
    const auto path = Write("a.SIM", "G00,01,-,\r\nA01,1,P1,100,200,10,\r\nA01,2,P2,110,210,11,\r\n");
    g_importKind = 1;
    SubmitImportRequest(path.string(), false);
    int shown = 0;
    OnExternalImport({nullptr, nullptr, [&] { ++shown; }});
    EXPECT_EQ(g_importRequest.readyCode, 0);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(g_pointCount, 2);
    EXPECT_EQ(g_pointsPresent, -1);
    EXPECT_TRUE(RecordedMessages().empty());
}

// An import file that cannot be opened is said to be so, not taken for a memory failure.
TEST_F(ImportRequestTest, UnopenableFileSaysCannotOpen) {
    for (int32_t kind : {0, 1, 2, 8}) {
        ClearRecordedMessages();
        g_importKind = kind;
        SubmitImportRequest((m_dir / "missing.SIM").string(), false);
        OnExternalImport({});
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("ファイルが開けません"), std::string::npos);
        EXPECT_EQ(RecordedMessages()[0].text.find("Memory"), std::string::npos);
        EXPECT_EQ(g_pointCount, 0);
    }
}

// A read that fails part way, or cannot open its file, takes its points back and leaves
// the survey's change mark as it was: no question to save what nothing changed.
TEST_F(ImportRequestTest, FailedReadLeavesTheChangeMarkAsBefore) {
    const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n30\n3\n";
    std::filesystem::create_directories(m_dir / "folder.dat");
    struct Case {
        const char* what;
        int32_t kind;
        std::string path;
    };
    const Case cases[] = {
        {"drawing cut in its entities", kImportKindDxf, Write("cut.dxf", dxf).string()},
        {"drawing out of step", kImportKindDxf, Write("bad.dxf", dxf + "0\nPOINT\nten\n1\n0\nEOF\n").string()},
        {"drawing not there", kImportKindDxf, (m_dir / "none.dxf").string()},
        {"text not there", kImportKindText, (m_dir / "none.txt").string()},
        {"drawing unreadable", kImportKindDxf, (m_dir / "folder.dat").string()},
        {"text unreadable", kImportKindText, (m_dir / "folder.dat").string()},
        {"scan unreadable", kImportKindRiegl, (m_dir / "folder.dat").string()},
        {"survey unreadable", kImportKindSima, (m_dir / "folder.dat").string()},
    };
    SetDxfPointParamDialog([](DxfImportParams& p) {
        p = DxfImportParams{};
        p.readPoint = 1;
        p.xyMode = 1;
        return 1;
    });
    for (const Case& c : cases) {
        for (const int32_t mark : {0, -1}) {
            SCOPED_TRACE(testing::Message() << c.what << ", mark " << mark);
            InitDataModel();
            {
                ImportPointAppender earlier(3, 0, 5, 1000);
                earlier.Append(1, 2, 3, "A");
                earlier.Finish();
            }
            g_dataChanged = mark;
            g_importKind = c.kind;
            SubmitImportRequest(c.path, false);
            EXPECT_NE(RunImportRequest(), 0);
            EXPECT_EQ(g_pointCount, 1);
            EXPECT_EQ(g_dataChanged, mark);
        }
    }
    SetDxfPointParamDialog(nullptr);
}

// A file that gives no point is said to, for every kind: empty, blanks only, a byte order
// mark only. One point, or a cancelled dialog of the reader, says nothing of the kind.
TEST_F(ImportRequestTest, FileWithoutPointsIsTold) {
    const std::string kNone = "取り込める点データがありません。";
    const int32_t kinds[] = {kImportKindRnd,   kImportKindSima,  kImportKindWing, kImportKindBlueTrend,
                             kImportKindTrend, kImportKindJec,   kImportKindSeiko, kImportKindSunmap,
                             kImportKindText,  kImportKindDxf,   kImportKindRiegl, kImportKindLatLong};
    const std::string empties[] = {"", "  \r\n\t\n\r\n", "\xEF\xBB\xBF"};
    for (int32_t kind : kinds) {
        for (const std::string& text : empties) {
            if (kind == kImportKindDxf && !text.empty()) continue;  // told as a damaged drawing
            SCOPED_TRACE(testing::Message() << kind << " [" << text << "]");
            InitDataModel();
            ClearRecordedMessages();
            const auto path = Write("empty.txt", text);
            g_importKind = kind;
            SubmitImportRequest(path.string(), false);
            OnExternalImport({});
            EXPECT_EQ(g_pointCount, 0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, kNone + "\n" + path.string());
        }
    }
    // A point read, or the reader's dialog cancelled: no word of an empty file.
    const struct {
        int32_t kind;
        std::string text;
        bool cancel;
        int32_t points;
    } others[] = {
        {kImportKindText, "100,200,5\n", false, 1},
        {kImportKindLatLong, ",,P1,35-41-22.5,139-45-30.0,12.3\n", false, 1},
        {kImportKindLatLong, ",,P1,35-41-22.5,139-45-30.0,12.3\n", true, 0},
        {kImportKindDxf, "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n20\n2\n30\n5\n0\nENDSEC\n0\nEOF\n", true, 0},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(testing::Message() << c.kind << " cancel " << c.cancel);
        InitDataModel();
        ClearRecordedMessages();
        SetImportZoneDialog([&](ZoneSelectValues&) { return !c.cancel; });
        SetDxfPointParamDialog([&](DxfImportParams&) { return c.cancel ? 0 : 1; });
        g_importKind = c.kind;
        SubmitImportRequest(Write("one.txt", c.text).string(), false);
        OnExternalImport({});
        EXPECT_EQ(g_pointCount, c.points);
        EXPECT_TRUE(RecordedMessages().empty()) << RecordedMessages()[0].text;
    }
    SetImportZoneDialog(nullptr);
    SetDxfPointParamDialog(nullptr);
}

// A long read shows its progress and can be stopped; a stopped read leaves the survey as it
// was (the points read so far taken back, the change mark and zone as before); a read that
// is polled but not stopped, or whose stop is declined, reads what an unpolled read does.
TEST_F(ImportRequestTest, StoppedReadLeavesTheSurveyAsBefore) {
    constexpr int kRecords = 12;
    std::string rnd = "H1\r\nH2\r\nH3\r\nH4\r\nH5\r\n", sima = "G00,01,-,\r\n", text, dxf, scan, latLong;
    dxf = "0\nSECTION\n2\nENTITIES\n";
    for (int k = 1; k <= kRecords; ++k) {
        const double x = 1000 + 1.25 * k, y = 2000 - 0.5 * k, z = 10 + 0.125 * k;
        rnd += FormatString("P%-9d%14.3f  %14.3f  %10.3f\r\n", k, x, y, z);
        sima += FormatString("A01,%d,P%d,%.3f,%.3f,%.3f,\r\n", k, k, x, y, z);
        text += FormatString("%.3f,%.3f,%.3f,P%d\n", x, y, z, k);
        dxf += FormatString("0\nPOINT\n8\n0\n10\n%.3f\n20\n%.3f\n30\n%.3f\n", x, y, z);
        scan += FormatString("r%.3f;eTB%.1f;eTI60.0;eTW0\r", 20.0 + k, 10.0 * k);
        latLong += FormatString(",,P%d,35-41-%d.5,139-45-30.0,%.3f\n", k, 10 + k, z);
    }
    dxf += "0\nENDSEC\n0\nEOF\n";
    const struct {
        int32_t kind;
        const std::string& text;
    } files[] = {{kImportKindRnd, rnd},  {kImportKindSima, sima},   {kImportKindText, text},
                 {kImportKindDxf, dxf},  {kImportKindRiegl, scan},  {kImportKindLatLong, latLong}};
    // stopAt: the window showing at which the stop key is pressed, 0 for a read without a
    // window (the poll interval not reached); answer: to the stop question.
    const struct {
        int stopAt;
        int answer;
        bool stopped;
    } polls[] = {{0, 0, false}, {12, msg::kIdYes, true}, {12, msg::kIdNo, false}, {1000, 0, false}};
    for (const auto& file : files) {
        std::vector<RandomPoint> whole;
        for (const auto& poll : polls) {
            SCOPED_TRACE(testing::Message() << "kind " << file.kind << " stop at " << poll.stopAt);
            InitDataModel();
            ClearRecordedMessages();
            {
                ImportPointAppender earlier(3, 0, 5, 1000);
                earlier.Append(1, 2, 3, "A");
                earlier.Append(4, 5, 6, "B");
                earlier.Finish();
            }
            g_pointsPresent = -1;
            g_dataChanged = 0;
            g_planeZone = 5;
            g_importKind = file.kind;
            SubmitImportRequest(Write("survey.dat", file.text).string(), false);
            int32_t mostDuringRead = 0;
            SetHeadlessPumpCallback([&] { mostDuringRead = std::max(mostDuringRead, g_pointCount); });
            if (poll.stopAt > 0) {
                SetLongLoopPollInterval(0);
                const int n = poll.stopAt;
                SetProgressWindowFactory([n](ProgressWindowKind) { return new testsupport::StopAtShowing(n); });
            }
            if (poll.answer != 0) QueueMessageAnswer(poll.answer);
            const int32_t result = RunImportRequest();
            SetProgressWindowFactory(nullptr);
            SetLongLoopPollInterval(100);
            SetHeadlessPumpCallback(nullptr);
            EXPECT_FALSE(IsProgressWindowOpen());
            EXPECT_FALSE(IsBusy());
            const bool asked = std::any_of(RecordedMessages().begin(), RecordedMessages().end(),
                                           [](const auto& m) { return m.text == "取り込みを中止しますか？"; });
            EXPECT_EQ(asked, poll.answer != 0);
            if (poll.stopped) {
                EXPECT_EQ(result, kImportCancelled);
                EXPECT_GT(mostDuringRead, 2);  // points were read before the stop
                EXPECT_EQ(RecordedMessages().size(), 1u);  // the question, nothing after it
                EXPECT_EQ(g_pointCount, 2);
                if (g_pointCount != 2) continue;
                EXPECT_EQ(g_points[2].x, 4);
                EXPECT_STREQ(g_points[2].name, "B");
                EXPECT_EQ(g_points[3].hidden, kEndMarker);
                EXPECT_EQ(g_dataChanged, 0);
                EXPECT_EQ(g_planeZone, 5);
                continue;
            }
            EXPECT_EQ(result, 0);
            EXPECT_EQ(g_pointCount, 2 + kRecords);
            if (g_pointCount != 2 + kRecords) continue;
            EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
            if (whole.empty()) {
                whole.assign(&g_points[1], &g_points[g_pointCount + 1]);
                continue;
            }
            for (int32_t i = 1; i <= g_pointCount; ++i) {
                EXPECT_EQ(std::memcmp(&g_points[i], &whole[i - 1], sizeof(RandomPoint)), 0) << i;
            }
        }
    }
}

TEST_F(ImportRequestTest, WithoutRequestTogglesTheDialogAskingFirst) {
    bool open = false;
    int shown = 0;
    ExternalImportHooks hooks{[&] { return open; }, [&] { open = false; }, [&] { ++shown, open = true; }};
    OnExternalImport(hooks);  // no points: opens at once
    EXPECT_TRUE(open);
    EXPECT_TRUE(RecordedMessages().empty());
    OnExternalImport(hooks);  // open: closes
    EXPECT_FALSE(open);

    const auto path = Write("b.SIM", "A01,1,P1,100,200,10,\n");
    SubmitImportRequest(path.string(), false);
    OnExternalImport(hooks);
    ASSERT_EQ(g_pointCount, 1);
    QueueMessageAnswer(msg::kIdNo);
    OnExternalImport(hooks);
    EXPECT_FALSE(open);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "既にデータが読み込まれていますが\n追加してよろしいですか");
    QueueMessageAnswer(msg::kIdYes);
    OnExternalImport(hooks);
    EXPECT_TRUE(open);
    EXPECT_EQ(shown, 2);
}

}  // namespace

namespace {

class SimaDocumentRead : public importtest::ImportFixture {};

TEST_F(SimaDocumentRead, ReadsKindOneWithTheZeroAnswer) {
    const auto path = Write("s.SIM", "G00,01,-,\r\nA00,\r\nA01,1,P1,1,2,3,\r\nA01,2,P2,4,5,,\r\nA99,\r\n");
    for (bool zero : {false, true}) {
        InitDataModel();
        ASSERT_EQ(ImportSimaPoints(path, zero), SimaImport::kRead);
        EXPECT_EQ(g_pointCount, zero ? 2 : 1);
        EXPECT_EQ(g_points[1].plotKind, 3);
    }
    ClearRecordedMessages();
    EXPECT_EQ(ImportSimaPoints(m_dir / "none.SIM", false), SimaImport::kReported);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("ファイルが開けません"), std::string::npos);
}

}  // namespace

// Points imported into a document with a file of its own leave its name to the outputs: the
// SIMA output proposes the document's name, never the file the points came from (which,
// for a SIMA import, it would propose to overwrite). A document without a file takes the
// imported file's name.
TEST_F(ImportRequestTest, OutputsKeepTheDocumentsName) {
    const auto survey = Write("survey.SIM", "G00,01,-,\r\nA01,1,P1,100,200,10,\r\n");
    const std::string site = (m_dir / "site.RND").string();
    const struct {
        std::string before;
        std::string after;
    } cases[] = {{site, site}, {"", survey.string()}, {"NoName.RND", survey.string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        g_pointCount = 0;
        g_currentDataPath = c.before;
        g_importKind = 1;
        SubmitImportRequest(survey.string(), false);
        OnExternalImport({});
        EXPECT_EQ(g_pointCount, 1);
        EXPECT_EQ(g_currentDataPath, c.after);
        OpenSimaOut();
        EXPECT_EQ(g_simaOutPath, (std::filesystem::path(c.after).replace_extension(".SIM")).string());
    }
}
