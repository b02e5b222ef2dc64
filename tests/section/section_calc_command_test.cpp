#include "section/section_calc_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/typed_field_check.h"
#include "analysis/point_section_settings.h"
#include "model/document.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/alg_file.h"
#include "route/route_save_state.h"
#include "section/section_files.h"
#include "section/section_files_command.h"
#include "section/section_calc.h"
#include "analysis/section_profile.h"
#include "section_test_support.h"
#include "shell/sibling_programs.h"

namespace {

using sectiontest::SectionFixture;

class SectionCalcCommand : public SectionFixture {};

// The spacing field: a text that is no number, or a spacing not above 0, is told naming the
// field ("1,5" meant 1.5 m and the old spacing was kept without a word); a spacing finer
// than the field's decimals shows its own digits and leaving the field again keeps it.
TEST_F(SectionCalcCommand, SpacingFieldTellsWhatItRefusesAndShowsWhatItHolds) {
    OpenSectionCalcDialog(false);
    testsupport::TypedField field{"横断間隔", [] { return FormatString("%.17g", g_crossSectionInterval); },
                                  [](const std::string& t) { SectionIntervalFieldLeft(t); }};
    testsupport::ExpectBadFieldsRefused(field);
    for (const std::string& bad : testsupport::MoreBadNumberFields()) {
        SCOPED_TRACE(bad);
        ClearRecordedMessages();
        EXPECT_EQ(SectionIntervalFieldLeft(bad), "    10.000");
        EXPECT_EQ(RecordedMessages().size(), 1u);
    }
    for (const char* typed : {"0", "-0", "-3", "-1e-15"}) {
        SCOPED_TRACE(typed);
        g_crossSectionInterval = 10;
        ClearRecordedMessages();
        EXPECT_EQ(SectionIntervalFieldLeft(typed), "    10.000");
        EXPECT_EQ(g_crossSectionInterval, 10);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("横断間隔"), std::string::npos);
    }
    for (const char* typed : {"2.5005", "0.0004", "1e-9", "12345.6789"}) {
        SCOPED_TRACE(typed);
        ClearRecordedMessages();
        const std::string shown = SectionIntervalFieldLeft(typed);
        testsupport::ExpectTextShowsValue(shown, std::strtod(typed, nullptr), 32);
        EXPECT_EQ(SectionIntervalFieldLeft(shown), shown);
        EXPECT_EQ(g_crossSectionInterval, std::strtod(typed, nullptr));
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

TEST_F(SectionCalcCommand, DialogControls) {
    SectionCalcDialogState s = OpenSectionCalcDialog(false);
    EXPECT_EQ(s.intervalText, "    10.000");
    EXPECT_FALSE(s.IntervalControlsEnabled());
    EXPECT_TRUE(s.FollowSurfaceEnabled());
    // A spacing of 0 or below is refused and the field shows the one in force.
    for (const char* typed : {"0", "-3", "abc"}) EXPECT_EQ(SectionIntervalFieldLeft(typed), "    10.000") << typed;
    EXPECT_EQ(SectionIntervalFieldLeft(" 2.5"), "     2.500");
    EXPECT_EQ(g_crossSectionInterval, 2.5);
    // Follow-surface and plan-only exclude each other; both may be off.
    ClickSectionCalcControl(kSectionFollowSurface, true, s);
    ClickSectionCalcControl(kSectionPlanOnly, true, s);
    EXPECT_TRUE(s.planOnly);
    EXPECT_FALSE(s.followSurface);
    ClickSectionCalcControl(kSectionFollowSurface, true, s);
    EXPECT_FALSE(s.planOnly);
    ClickSectionCalcControl(kSectionFollowSurface, false, s);
    EXPECT_FALSE(s.followSurface || s.planOnly);
    // Starting in interval mode clears both.
    ClickSectionCalcControl(kSectionFollowSurface, true, s);
    ClickSectionCalcControl(kSectionModeInterval, true, s);
    EXPECT_TRUE(s.IntervalControlsEnabled());
    EXPECT_FALSE(s.FollowSurfaceEnabled());
    StartSectionCalcDialog();
    EXPECT_EQ(g_followSurface, 0);
    EXPECT_EQ(g_planSurfaceOnly, 0);
    EXPECT_TRUE(OpenSectionCalcDialog(true).hideExtras);
    EXPECT_FALSE(OpenSectionCalcDialog(true).FollowSurfaceEnabled());
}

TEST_F(SectionCalcCommand, BandWidthField) {
    OpenPointSectionSettings();
    EXPECT_EQ(BandWidthText(), "  0.200");
    EXPECT_EQ(BandWidthFieldLeft("0"), "  0.100");
    EXPECT_EQ(BandWidthFieldLeft("-1"), "  0.100");
    EXPECT_EQ(BandWidthFieldLeft("0.0005"), " 0.00050");
    // A text that is no number stays as typed, told; the width is kept.
    EXPECT_EQ(BandWidthFieldLeft("x"), "x");
    EXPECT_EQ(BandWidthText(), " 0.00050");
    PointSectionSettingsState s = OpenPointSectionSettings();
    ClickPointSectionSetting(kBandAlignByPlanDistance, true, s);
    EXPECT_EQ(g_bandAlignWithHeight, 0);
    EXPECT_FALSE(s.ConnectAllEnabled());
}

TEST_F(SectionCalcCommand, TinCommandChoosesTheCalculation) {
    int dialogs = 0, pointDialogs = 0, saves = 0;
    int answer = kSectionDialogStart;
    SectionCommandHooks hooks;
    hooks.runSectionDialog = [&](bool hideExtras) {
        EXPECT_FALSE(hideExtras);
        ++dialogs;
        return answer;
    };
    hooks.runPointSettingsDialog = [&] { ++pointDialogs; };
    hooks.saveRouteDocument = [&] { ++saves; };
    EXPECT_EQ(FindRunningSectionProgram(0), 0);

    // One triangle: sections from the points, whatever the settings dialog said.
    const int32_t a = AddPoint(0, 0, 1), b = AddPoint(10, 0, 2), c = AddPoint(0, 10, 3);
    AddTriangle(a, b, c);
    AddPoint(5, 1, 4);
    AddCrossStation("A", 0, 5, 5, 5, 5);
    EXPECT_EQ(OnTinSectionCalc(hooks), msg::kIdYes);
    EXPECT_EQ(pointDialogs, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(g_hasSections, 1);

    // A TIN: dialog 210; No to the question saves nothing; cancel runs nothing.
    InitDataModel();
    BuildGrid(4, 10, [](double x, double) { return x; });
    AddCrossStation("A", 0, 15, 15, 10, 10);
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_EQ(OnTinSectionCalc(hooks), msg::kIdNo);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(saves, 1);
    EXPECT_GT(GetCrossSection(1)->leftCount, 0);
    answer = kSectionDialogCancel;
    ClearRecordedMessages();
    EXPECT_EQ(OnTinSectionCalc(hooks), 0);
    EXPECT_TRUE(RecordedMessages().empty());
    answer = kSectionDialogSimple;
    EXPECT_EQ(OnTinSectionCalc(hooks), msg::kIdYes);
    EXPECT_EQ(g_simpleSectionCount, 1);
    EXPECT_EQ(saves, 1);  // simple sections take their own save road
}

// Simple sections saved under a name whose dot is its own ("No.1", a route of station
// numbers) keep the whole name as the base of their files: cut there, they replaced route
// No's files without the question the dialog asked about the name typed.
TEST_F(SectionCalcCommand, SimpleSectionsSavedUnderADottedNameKeepTheWholeName) {
    BuildGrid(4, 10, [](double x, double) { return x; });
    SetIps({{0, 20}, {40, 20}});
    AddCrossStation("A", 0, 15, 15, 10, 10);
    SectionCommandHooks hooks;
    hooks.runSectionDialog = [](bool) { return kSectionDialogSimple; };
    const auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* typed;
        const char* base;  // of the files written
    };
    int32_t folder = 0;
    for (const Case& c : {Case{"路線 No.1", "路線 No.1"}, Case{"R1.5km", "R1.5km"}, Case{"given.QDN", "given"},
                          Case{"route.alg", "route"}}) {
        SCOPED_TRACE(c.typed);
        const std::filesystem::path dir = m_dir / std::to_string(++folder);
        std::filesystem::create_directories(dir);
        if (g_simpleSectionCount != 1) {
            ASSERT_EQ(OnTinSectionCalc(hooks), msg::kIdYes);
            ASSERT_EQ(g_simpleSectionCount, 1);
        }
        // Another route's files where the name cut at its dot would put them.
        const std::string cut = std::filesystem::path(c.typed).stem().string();
        for (const char* ext : {".QDN", ".ALG", ".RSN"}) {
            std::ofstream(dir / (cut + ext), std::ios::binary) << "other route";
        }
        ClearRecordedMessages();
        QueueFileDialogAnswer((dir / c.typed).string());
        EXPECT_EQ(SaveSimpleSectionsAs(), 0);
        EXPECT_TRUE(RecordedMessages().empty());
        for (const char* ext : {".QDN", ".ALG", ".RSN"}) {
            EXPECT_TRUE(std::filesystem::exists(dir / (std::string(c.base) + ext))) << ext;
            if (cut != c.base) {
                EXPECT_EQ(read(dir / (cut + ext)), "other route") << ext;
            }
        }
        // The route opened by its .ALG finds its simple sections.
        g_simpleSectionCount = 0;
        EXPECT_EQ(ReadQdnFile(dir / (std::string(c.base) + ".ALG")), 1);
        EXPECT_EQ(g_simpleSectionCount, 1);
    }
}

// The simple-section save proposes the route's name and keeps the name chosen as the
// route's; the route it wrote is saved, unless cross sections that only the route save
// writes are in memory or a file could not be written.
TEST_F(SectionCalcCommand, SimpleSectionsSaveTakesTheRouteNameAndLeavesTheRouteSaved) {
    struct Case {
        const char* what;
        bool crossSections;  // computed before, not saved
        const char* typed;   // "": cancelled; a folder that is not there: the writes fail
        const char* name;    // of the route afterwards
        bool unsaved;
    };
    for (const Case& c : {Case{"route files written", false, "新路線.QDN", "新路線", false},
                          Case{"cross sections not in them", true, "新路線", "新路線", true},
                          Case{"cancelled", false, "", "路線 A", true},
                          Case{"not written", false, "gone/新路線", "路線 A", true}}) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        BuildGrid(4, 10, [](double x, double) { return x; });
        SetIps({{0, 20}, {40, 20}});
        AddCrossStation("A", 0, 15, 15, 10, 10);
        g_routeDataName = "路線 A";
        SectionCommandHooks hooks;
        hooks.saveSimpleSections = [] { SaveSimpleSectionsAs(); };
        if (c.crossSections) {
            hooks.runSectionDialog = [](bool) { return kSectionDialogStart; };
            QueueMessageAnswer(msg::kIdNo);
            ASSERT_EQ(OnTinSectionCalc(hooks), msg::kIdNo);
            ASSERT_GT(g_crossSectionCount, 0);
        }
        hooks.runSectionDialog = [](bool) { return kSectionDialogSimple; };
        ClearRecordedFileDialogs();
        QueueFileDialogAnswer(*c.typed ? (m_dir / c.typed).string() : std::string());
        EXPECT_EQ(OnTinSectionCalc(hooks), msg::kIdYes);
        ASSERT_EQ(RecordedFileDialogs().size(), 1u);
        EXPECT_EQ(RecordedFileDialogs()[0].fileName, "路線 A");
        EXPECT_EQ(g_routeDataName, c.name);
        EXPECT_EQ(RouteUnsaved(), c.unsaved);
    }
}

std::string FileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A simple-section save whose writes fail (its folder gone, the disk full, a folder where
// the .ALG or a companion goes) is told and leaves the route's name, the .QDN there and the
// sections' unsaved mark as they were. Before, the route took the new name first, and the
// .QDN was replaced when the route's files then failed.
TEST_F(SectionCalcCommand, SimpleSectionsSaveThatFailsLeavesTheNameAndTheQdn) {
    BuildGrid(4, 10, [](double x, double) { return x; });
    SetIps({{0, 20}, {40, 20}});
    AddCrossStation("A", 0, 15, 15, 10, 10);
    SectionCommandHooks hooks;
    hooks.runSectionDialog = [](bool) { return kSectionDialogSimple; };
    ASSERT_EQ(OnTinSectionCalc(hooks), msg::kIdYes);
    ASSERT_EQ(g_simpleSectionCount, 1);
    const std::string old = "old contents\r\n";
    struct Case {
        const char* what;
        const char* typed;
        const char* folderAt;  // an extension whose file is a folder; "": none
        bool full;
    };
    int32_t n = 0;
    for (const Case& c : {Case{"folder gone", "gone/新路線", "", false}, Case{"disk full", "新路線", "", true},
                          Case{".ALG a folder", "新路線", ".ALG", false}, Case{".RSN a folder", "新路線", ".RSN", false}}) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path dir = m_dir / ("failed" + std::to_string(++n));
        std::filesystem::create_directories(dir);
        const std::filesystem::path qdn = dir / "新路線.QDN";
        if (std::string(c.typed).find('/') == std::string::npos) {
            ASSERT_TRUE(WriteFileBytes(qdn, old));
        }
        if (*c.folderAt) std::filesystem::create_directory(dir / (std::string("新路線") + c.folderAt));
        g_routeDataName = "路線 A";
        ClearRecordedMessages();
        QueueFileDialogAnswer((dir / c.typed).string());
        {
            std::optional<testsupport::FileSizeLimit> full;
            if (c.full) full.emplace(old.size() + 2);
            EXPECT_EQ(SaveSimpleSectionsAs(), -1);
        }
        EXPECT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(g_routeDataName, "路線 A");
        EXPECT_TRUE(SimpleSectionsUnsaved());
        if (std::filesystem::exists(qdn)) {
            EXPECT_EQ(FileText(qdn), old);
        }
        EXPECT_TRUE(testsupport::TemporariesLeftIn(dir).empty());
    }
}

// Simple sections no file holds are route work: the question before the route goes asks
// for them and Yes saves them; once saved or read back from their file nothing is asked,
// until they change again.
TEST_F(SectionCalcCommand, UnsavedSimpleSectionsAreAskedForBeforeTheyGo) {
    struct Case {
        const char* what;
        int answer;
        const char* typed;  // the simple-section save's file dialog; "": cancelled
        bool goesOn;        // the answer of the question: the route may go
        bool saved;
    };
    for (const Case& c : {Case{"yes", msg::kIdYes, "路線 B.QDN", true, true},
                          Case{"yes, dialog cancelled", msg::kIdYes, "", false, false},
                          Case{"no", msg::kIdNo, nullptr, true, false},
                          Case{"cancel", msg::kIdCancel, nullptr, false, false}}) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        BuildGrid(4, 10, [](double x, double) { return x; });
        SetIps({{0, 20}, {40, 20}});
        AddCrossStation("A", 0, 15, 15, 10, 10);
        g_routeDataName = "路線 B";
        NoteRouteStored();  // the route as read from its files
        SectionCommandHooks hooks;
        hooks.runSectionDialog = [](bool) { return kSectionDialogSimple; };
        ASSERT_EQ(OnTinSectionCalc(hooks), msg::kIdYes);
        ASSERT_EQ(g_simpleSectionCount, 1);
        EXPECT_FALSE(RouteUnsaved());
        EXPECT_TRUE(SimpleSectionsUnsaved());
        const std::filesystem::path qdn = m_dir / "路線 B.QDN";
        std::filesystem::remove(qdn);
        CPelmo_3DDoc doc;
        ClearRecordedMessages();
        QueueMessageAnswer(c.answer);
        if (c.typed) QueueFileDialogAnswer(*c.typed ? (m_dir / c.typed).string() : std::string());
        EXPECT_EQ(doc.SaveRouteModified(), c.goesOn);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_NE(RecordedMessages()[0].text.find("縦横断データ（路線 B）"), std::string::npos);
        EXPECT_EQ(std::filesystem::exists(qdn), c.saved);
        EXPECT_EQ(SimpleSectionsUnsaved(), !c.saved);
        if (!c.saved) continue;
        ClearRecordedMessages();
        EXPECT_TRUE(doc.SaveRouteModified());
        EXPECT_TRUE(RecordedMessages().empty());
        // Read back with the route: stored; turned by the XY swap: changed again.
        ASSERT_TRUE(doc.OpenDocument((m_dir / "路線 B.ALG").string()));
        EXPECT_EQ(g_simpleSectionCount, 1);
        EXPECT_FALSE(SimpleSectionsUnsaved());
        ASSERT_TRUE(SwapSimpleSectionAxes());
        EXPECT_TRUE(SimpleSectionsUnsaved());
    }
}

// A simple-section file read with its route, whole, cut at the end of each line, without its
// last line end, in LF, with a field damaged, or with the work file full part way: the
// sections in memory are either all the file holds (written again, they give its bytes) or,
// refused, none; and nothing is asked about them before the route goes. Over sections held
// before, a file read by itself and refused, or a calculation whose work file is full part
// way, leaves them (the work file's bytes) and their mark as they were.
TEST_F(SectionCalcCommand, SimpleSectionFileRefusedPartWayLeavesTheSectionsAndTheirMarkAsBefore) {
    constexpr int32_t kSections = 3, kPoints = 30;
    BuildGrid(4, 10, [](double x, double) { return x; });
    SetIps({{0, 20}, {40, 20}});
    for (int32_t k = 0; k < kSections; ++k) AddCrossStation("A", 10 * k, 15 + 5 * k, 20, 15, 15);
    // The records the calculation writes, alike at each station.
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(CalcSimpleSections(), msg::kIdNo);
    const rlim_t calculated = std::filesystem::file_size(g_sectionTempPath) / kSections;
    ASSERT_TRUE(ResetSimpleSections());
    for (int32_t k = 1; k <= kSections; ++k) {
        SectionProfile& p = g_profile;
        p = SectionProfile{};
        p.number = k;
        std::snprintf(p.name, sizeof p.name, "NO.%d", k);
        p.distance = 20.0 * (k - 1), p.height = 10.5, p.x = 1e6 + k, p.y = 2e5;
        p.left.count = -kPoints, p.right.count = kPoints;
        for (int32_t j = 1; j <= kPoints; ++j) {
            p.left.dist[j] = -0.25 * j, p.left.z[j] = 10 + 0.001 * j * k;
            p.right.dist[j] = 0.25 * j, p.right.z[j] = 9 - 0.001 * j;
        }
        ASSERT_TRUE(AppendSimpleSection());
    }
    const rlim_t record = std::filesystem::file_size(g_sectionTempPath) / kSections;
    g_routeDataName = "路線 C";
    const std::filesystem::path qdn = m_dir / "路線 C.QDN", alg = m_dir / "路線 C.ALG";
    QueueFileDialogAnswer(qdn.string());
    ASSERT_EQ(SaveSimpleSectionsAs(), 0);
    const std::string whole = FileText(qdn);
    std::vector<size_t> lineEnds;
    for (size_t at = whole.find("\r\n"); at != std::string::npos; at = whole.find("\r\n", at + 2))
        lineEnds.push_back(at + 2);
    ASSERT_EQ(lineEnds.size(), static_cast<size_t>(kSections * (kPoints + 2)));

    struct Case {
        // Built in place: GCC 12 warns of bounds it misreads when a temporary's strings move.
        Case(std::string w, std::string b, int32_t f) : what(std::move(w)), bytes(std::move(b)), fullAfter(f) {}
        std::string what, bytes;
        int32_t fullAfter;  // sections the work file takes before the disk is full; -1: no limit
    };
    std::vector<Case> cases;
    cases.emplace_back("whole", whole, -1);
    cases.emplace_back("no last line end", whole.substr(0, whole.size() - 2), -1);
    std::string lf = whole;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    cases.emplace_back("LF", lf, -1);
    for (size_t line : {size_t{1}, size_t{kPoints}, size_t{kPoints + 1}, size_t{kPoints + 2}, lineEnds.size() - 1})
        cases.emplace_back("cut after line " + std::to_string(line), whole.substr(0, lineEnds[line - 1]), -1);
    for (size_t line : {size_t{kPoints + 3}, lineEnds.size() - 1}) {
        std::string damaged = whole;
        damaged.replace(lineEnds[line - 2], 1, "x");
        cases.emplace_back("line " + std::to_string(line) + " damaged", damaged, -1);
    }
    for (int32_t k = 0; k < kSections; ++k) cases.emplace_back("full after " + std::to_string(k), whole, k);

    CPelmo_3DDoc doc;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(qdn, std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        ClearRecordedMessages();
        {
            std::optional<testsupport::FileSizeLimit> full;
            if (c.fullAfter >= 0) full.emplace(c.fullAfter * record + record / 2);
            ASSERT_TRUE(doc.OpenDocument(alg.string()));
        }
        const bool refused = !RecordedMessages().empty();
        if (refused) {
            EXPECT_EQ(g_simpleSectionCount, 0);
        } else {
            EXPECT_GT(g_simpleSectionCount, 0);
            const std::filesystem::path again = m_dir / "again" / "路線 C";
            std::filesystem::create_directories(again.parent_path());
            ASSERT_EQ(WriteQdnFile(again), 0);
            const std::string written = FileText(again.string() + ".QDN");
            std::string crlf = c.bytes;
            if (c.what == "LF")
                for (size_t at = 0; (at = crlf.find('\n', at)) != std::string::npos; at += 2) crlf.insert(at, 1, '\r');
            EXPECT_TRUE(written == crlf || written == crlf + "\r\n" || written == crlf + "E\r\n")
                << g_simpleSectionCount << " sections";
        }
        EXPECT_FALSE(SimpleSectionsUnsaved());
        ClearRecordedMessages();
        EXPECT_TRUE(doc.SaveRouteModified());
        EXPECT_TRUE(RecordedMessages().empty());
    }

    // Held before, stored or changed since: a refused read, or a calculation whose work file
    // is full part way, leaves them and their mark.
    for (const bool changed : {false, true}) {
        for (int32_t k = 0; k < 2 * kSections; ++k) {
            const bool calc = k >= kSections;
            SCOPED_TRACE(std::string(changed ? "changed" : "stored") + (calc ? ", calculated" : ", read") +
                         ", full after " + std::to_string(k % kSections));
            {
                std::ofstream out(qdn, std::ios::binary | std::ios::trunc);
                out << whole;
            }
            ASSERT_TRUE(doc.OpenDocument(alg.string()));
            if (changed) {
                ASSERT_TRUE(SwapSimpleSectionAxes());
            }
            const std::string before = FileText(g_sectionTempPath);
            ClearRecordedMessages();
            if (calc) {
                testsupport::FileSizeLimit full((k - kSections) * calculated + calculated / 2);
                EXPECT_EQ(CalcSimpleSections(), kSectionCalcNotStarted);
            } else {
                testsupport::FileSizeLimit full(k * record + record / 2);
                EXPECT_EQ(ReadQdnFile(qdn), -1);
            }
            EXPECT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(g_simpleSectionCount, kSections);
            EXPECT_EQ(SimpleSectionsUnsaved(), changed);
            EXPECT_EQ(FileText(g_sectionTempPath), before);
        }
    }
}

TEST_F(SectionCalcCommand, ContourCommandHidesTheExtras) {
    bool hidden = false;
    SectionCommandHooks hooks;
    hooks.runSectionDialog = [&](bool hideExtras) {
        hidden = hideExtras;
        return kSectionDialogCancel;
    };
    AddCrossStation("A", 0, 5, 5, 5, 5);
    g_dataChanged = 0;
    EXPECT_EQ(OnContourSectionCalc(hooks), 0);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(g_dataChanged, 0);
}

}  // namespace
