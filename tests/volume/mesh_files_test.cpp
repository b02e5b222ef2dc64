#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <optional>
#include <iomanip>
#include <string>
#include <unistd.h>

#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "../support/file_size_limit.h"
#include "../support/memory_limit.h"
#include "../support/bad_number_fields.h"
#include "../support/peak_memory.h"
#include "model/tri_file.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"
#include "mesh_test_support.h"
#include "../support/test_data.h"
#include "../support/random_count.h"
#include "../support/printed_zero.h"
#include "../support/command_output.h"

namespace fs = std::filesystem;

namespace {

using meshtest::Vertex;

class MeshFiles : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        m_folder = fs::temp_directory_path() / ("nostrel_meshfiles_" + std::to_string(getpid()));
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override {
        ClearRecordedMessages();
        ReleaseDataModel();
        fs::remove_all(m_folder);
    }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    static std::string Bytes(const std::string& path) {
        std::string b;
        EXPECT_TRUE(ReadFileBytes(path, b)) << path;
        return b;
    }
    static void Write(const std::string& path, const std::string& text) { ASSERT_TRUE(WriteFileBytes(path, text)); }
    static std::string LastMessage() {
        return RecordedMessages().empty() ? "" : RecordedMessages().back().text;
    }
    static std::string Damaged(const std::string& path) { return std::string(kMeshFileDamagedMessage) + "\n" + path; }
    fs::path m_folder;
};

// A 100 x 60 mesh at (1000, 2000) turned 30°, elevations z = 10 + 0.01 X, an outline
// across it, a range of five entries.
void MakeSample() {
    meshtest::MakeMesh(1000.125, 2000.5, 100, 60, 20, 20, [](double x, double) { return 10 + 0.01 * x; });
    g_meshRotation = 30;
    g_meshNodes.Data()[MeshNodeNumber(6, 4)].valid = 0;
    meshtest::SetOutline({{990, 1990, 9.5}, {1090, 1990, 10.4}, {1090, 2050, 10.7}, {990, 2050, 9.9}});
    const double range[][2] = {{1000, 2000}, {1100, 2000}, {1100, 2060}, {1000, 2060}, {1000, 2000}};
    for (int i = 0; i < 5; ++i) {
        g_meshAreaPolygon[i + 1].x = range[i][0];
        g_meshAreaPolygon[i + 1].y = range[i][1];
    }
    g_meshAreaPolygonCount = 5;
}

TEST_F(MeshFiles, MeshFileRoundTripsByteForByte) {
    MakeSample();
    const std::string first = Path("site.MSH"), second = Path("again.MSH");
    ASSERT_TRUE(WriteMeshFile(first));
    const std::string bytes = Bytes(first);
    EXPECT_EQ(bytes.substr(0, 22), "********************\r\n");
    EXPECT_NE(bytes.find("\r\n1000.125,2000.500,30.0000000,100.000,60.000,20.000,20.000,1,6,4\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nOUTLINE\r\n"), std::string::npos);
    const std::string range = Bytes(Path("site.MBO"));
    EXPECT_EQ(range.substr(110), "5\r\n1000.000,2000.000\r\n1100.000,2000.000\r\n1100.000,2060.000\r\n"
                                 "1000.000,2060.000\r\n1000.000,2000.000\r\n");
    const int32_t crossings = g_outlineCrossingCount;
    const OutlineCrossing firstEntry = g_outlineCrossings.Data()[1];

    InitDataModel();
    ASSERT_EQ(ReadMeshFile(first), 1);
    EXPECT_EQ(g_meshAreaDefined, 1);
    EXPECT_EQ(g_meshElevationsDone, 1);
    EXPECT_EQ(g_meshColumns, 6);
    EXPECT_EQ(g_meshRows, 4);
    EXPECT_EQ(g_meshRotation, 30);
    EXPECT_EQ(g_meshFilePath, first);
    EXPECT_EQ(g_meshNodes.Data()[MeshNodeNumber(6, 4)].valid, 0);
    EXPECT_EQ(g_outlineCrossingCount, crossings);
    const OutlineCrossing copy = g_outlineCrossings.Data()[crossings + 1];  // closing copy
    EXPECT_NEAR(copy.x, firstEntry.x, 5e-4);
    EXPECT_EQ(copy.column, firstEntry.column);
    EXPECT_EQ(g_meshAreaPolygonCount, 5);
    ASSERT_TRUE(WriteMeshFile(second));
    EXPECT_EQ(Bytes(second), bytes);
    EXPECT_EQ(Bytes(Path("again.MBO")), range);
}

TEST_F(MeshFiles, MeshWithoutElevationsHasOnlyItsHeaderAndNoRangeLeavesNoRangeFile) {
    MakeSample();
    ASSERT_TRUE(WriteMeshFile(Path("a.MSH")));
    ASSERT_TRUE(fs::exists(Path("a.MBO")));
    g_meshElevationsDone = 0;
    g_meshAreaPolygonCount = 0;
    ASSERT_TRUE(WriteMeshFile(Path("a.MSH")));
    EXPECT_FALSE(fs::exists(Path("a.MBO")));  // the stale range is gone
    std::string header;
    for (int i = 0; i < 5; ++i) header += "********************\r\n";
    EXPECT_EQ(Bytes(Path("a.MSH")), header + "1000.125,2000.500,30.0000000,100.000,60.000,20.000,20.000,0,6,4\r\n");
    InitDataModel();
    ASSERT_EQ(ReadMeshFile(Path("a.MSH")), 1);
    EXPECT_EQ(g_meshAreaDefined, 1);
    EXPECT_EQ(g_meshElevationsDone, 0);
    EXPECT_TRUE(g_meshNodes.Empty());
    EXPECT_EQ(g_meshNodeCount, 0);
}

TEST_F(MeshFiles, VolumeFileRoundTripsByteForByteWithItsPlanLines) {
    MakeSample();
    meshtest::AddPlanLine({{1010, 2010, 12}, {1050, 2010, 12}, {1050, 2040, 12}}, [](double, double) { return 12.0; });
    meshtest::AddPlanLine({{1060, 2010, 13}, {1080, 2010, 13}, {1080, 2040, 13}, {1060, 2040, 13}},
                          [](double, double) { return 13.0; });
    g_planLines[2].number = 7;
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        MeshNode& n = g_meshNodes.Data()[i];
        n.averageZ = 10.25 + i;
        n.planAverageZ = 11.5 + i;
        n.cut = 0.125 * i;
        n.fill = 3.0625 * i;
    }
    g_meshVolumeDone = 1;
    const std::string first = Path("v.MVO"), second = Path("w.MVO");
    ASSERT_TRUE(WriteMeshVolumeFile(first));
    EXPECT_EQ(g_meshVolumeFilePath, first);
    const std::string bytes = Bytes(first);
    EXPECT_NE(bytes.find("\r\nPLANLINE,1\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\nPLANLINE,7\r\n"), std::string::npos);
    const int32_t planCount = g_planCrossingCount;

    InitDataModel();
    ASSERT_EQ(ReadMeshVolumeFile(first), 1);
    EXPECT_EQ(g_meshVolumeDone, 1);
    EXPECT_EQ(g_meshPlanDone, 1);
    EXPECT_EQ(g_planLineCount, 2);
    EXPECT_EQ(g_planLines[2].number, 7);
    EXPECT_EQ(g_planLines[1].path, "");
    EXPECT_EQ(g_planCrossingCount, planCount);
    EXPECT_EQ(g_meshNodes.Data()[5].fill, std::stod(FormatString("%.3f", 3.0625 * 5)));  // as printed
    ASSERT_TRUE(WriteMeshVolumeFile(second));
    EXPECT_EQ(Bytes(second), bytes);
}

TEST_F(MeshFiles, VolumeFileNeedsAVolumeAndNodes) {
    MakeSample();
    EXPECT_FALSE(WriteMeshVolumeFile(Path("none.MVO")));  // no volume yet
    EXPECT_FALSE(fs::exists(Path("none.MVO")));
    EXPECT_EQ(SaveMeshVolumeFile(), "");
    EXPECT_EQ(LastMessage(), "土量計算されていません");
    EXPECT_TRUE(RecordedFileDialogs().empty());
    // A mesh that claims elevations its node block does not hold writes nothing.
    g_meshVolumeDone = 1;
    g_meshNodes.Release();
    EXPECT_FALSE(WriteMeshVolumeFile(Path("none.MVO")));
    EXPECT_FALSE(WriteMeshFile(Path("none.MSH")));
    EXPECT_FALSE(fs::exists(Path("none.MVO")));
    EXPECT_FALSE(fs::exists(Path("none.MSH")));
    EXPECT_EQ(LastMessage(), kMeshNoNodesToWriteMessage);
}

TEST_F(MeshFiles, AFailedWriteIsReportedAndLeavesTheOlderFile) {
    MakeSample();
    ASSERT_TRUE(WriteMeshFile(Path("keep.MSH")));
    const std::string before = Bytes(Path("keep.MSH"));
    EXPECT_FALSE(WriteMeshFile(Path("no/such/folder/x.MSH")));
    EXPECT_NE(LastMessage().find("no/such/folder/x.MSH"), std::string::npos);
    ClearRecordedMessages();
    EXPECT_FALSE(WriteMeshFile(Path("keep.MSH/x.MSH")));  // a file where a folder should be
    EXPECT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(Bytes(Path("keep.MSH")), before);
    // A range that cannot be written beside the new mesh leaves no older range behind: the
    // range's longer extension leaves its name no room for a temporary beside it.
    ASSERT_TRUE(fs::exists(Path("keep.MBO")));
    const std::string crowded = testsupport::NameWithoutRoomForATemporary(".MBO");
    const std::string mesh = crowded.substr(0, crowded.size() - 4) + ".M";
    fs::copy_file(Path("keep.MBO"), Path(crowded));
    ClearRecordedMessages();
    EXPECT_FALSE(WriteMeshFile(Path(mesh)));
    EXPECT_NE(LastMessage().find(crowded), std::string::npos);
    EXPECT_TRUE(fs::exists(Path(mesh)));
    EXPECT_FALSE(fs::exists(Path(crowded)));
}

// The plan checks: tolerances 0.01 for origin X, rotation and the length pitch, 0.001 for
// origin Y and the width pitch; only the last failing check is shown.
TEST_F(MeshFiles, PlanMeshChecks) {
    MakeSample();
    ASSERT_TRUE(WriteMeshFile(Path("current.MSH")));
    struct Case {
        const char* name;
        const char* header;
        const char* message;  // nullptr: accepted
    } const cases[] = {
        {"same", "1000.125,2000.500,30.0000000,100.000,60.000,20.000,20.000,1,6,4", nullptr},
        {"x", "1000.127,2000.500,30.0000000,100.000,60.000,20.000,20.000,1,6,4", nullptr},
        {"y", "1000.125,2000.502,30.0000000,100.000,60.000,20.000,20.000,1,6,4", kPlanMeshOriginMessage},
        {"xfar", "1000.140,2000.500,30.0000000,100.000,60.000,20.000,20.000,1,6,4", kPlanMeshOriginMessage},
        {"turn", "1000.125,2000.500,30.0200000,100.000,60.000,20.000,20.000,1,6,4", kPlanMeshRotationMessage},
        {"pitchw", "1000.125,2000.500,30.0000000,100.000,60.000,20.000,20.002,1,6,4", kPlanMeshPitchMessage},
        {"pitchl", "1000.125,2000.500,30.0000000,100.000,60.000,20.008,20.000,1,6,4", nullptr},
        {"cols", "1000.125,2000.502,30.0000000,100.000,60.000,20.000,20.000,1,7,4", kPlanMeshCountMessage},
        {"flat", "1000.125,2000.502,30.0000000,100.000,60.000,20.000,20.000,0,6,4", kPlanMeshOriginMessage},
        {"none", "1000.125,2000.500,30.0000000,100.000,60.000,20.000,20.000,0,6,4", kPlanMeshNotComputedMessage},
    };
    // Every node of the 6 x 4 grid has its line; only node 2 carries a plan elevation.
    std::string nodes;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c)
            nodes += c == 2 && r == 1 ? "1.0,2.0,15.5,2,1,1\r\n" : FormatString("1.0,2.0,99.0,%d,%d,0\r\n", c, r);
    for (const Case& c : cases) {
        ClearRecordedMessages();
        const int32_t before = g_planLineCount;
        const std::string path = Path(std::string(c.name) + ".MSH");
        Write(path, std::string("*\r\n*\r\n*\r\n*\r\n*\r\n") + c.header + "\r\n" + nodes);
        EXPECT_EQ(ReadPlanMeshFile(path), c.message ? 0 : 1) << c.name;
        if (c.message) {
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.name;
            EXPECT_EQ(LastMessage(), c.message) << c.name;
            EXPECT_EQ(g_planLineCount, before) << c.name;
        } else {
            EXPECT_TRUE(RecordedMessages().empty()) << c.name;
            EXPECT_EQ(g_planLineCount, before + 1) << c.name;
            EXPECT_EQ(g_meshNodes.Data()[2].planZ, 15.5) << c.name;
            EXPECT_EQ(g_meshNodes.Data()[2].planSource, g_planLineCount) << c.name;
        }
    }
    // The same file again, or one whose path is part of a registered one: a duplicate.
    ClearRecordedMessages();
    EXPECT_EQ(ReadPlanMeshFile(Path("same.MSH")), 0);
    EXPECT_EQ(LastMessage(), kPlanMeshDuplicateMessage);
}

// Rotations are directions: a plan mesh turned 359.999 degrees over a current one at 0.001
// lies 0.002 from it, not 359.998, and is read. Differences on, a thousandth and a
// micrometre beside the tolerance across 0 and 360, and whole turns apart.
TEST_F(MeshFiles, PlanMeshRotationsCompareAsDirections) {
    MakeSample();
    std::string nodes;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c) nodes += FormatString("1.0,2.0,15.5,%d,%d,1\r\n", c, r);
    struct Case {
        double current;
        const char* plan;
        bool within;
    } const cases[] = {
        {0.001, "359.999", true},    {359.999, "0.001", true},     {0.005, "359.995", true},
        {0.005, "359.994", false},   {0.005, "359.995001", true},  {0.005, "359.994999", false},
        {359.995, "0.005", true},    {359.995, "0.006", false},    {359.995, "0.004999", true},
        {0, "360", true},            {0, "360.010", true},         {0, "360.011", false},
        {0.001, "-0.009", true},     {0.001, "-0.010", false},     {359.999, "-0.001", true},
        {0.001, "719.999", true},    {30, "390.000", true},        {30, "30.020", false},
        {180, "0.000", false},       {359.99, "-0.02", true},      {359.99, "-0.021", false},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // Every pair of thousandths across the wrap exactly the tolerance apart (and one more),
    // either way: 0.003 and 359.993, 359.993 and 0.003.
    std::vector<std::string> texts;
    for (int t = 0; t <= 20; ++t)
        for (const int apart : {10, 11}) {
            texts.push_back(FormatString("%.3f", 360 - (apart - t) / 1000.0));
            texts.push_back(FormatString("%.3f", t / 1000.0));
        }
    for (size_t i = 0; i < texts.size(); i += 2) {
        const bool within = (i / 2) % 2 == 0;
        all.push_back({std::stod(texts[i + 1]), texts[i].c_str(), within});
        all.push_back({std::stod(texts[i]), texts[i + 1].c_str(), within});
    }
    int n = 0;
    for (const Case& c : all) {
        ClearRecordedMessages();
        g_meshRotation = c.current;
        const std::string path = Path(FormatString("turn%d.MSH", n++));
        std::string text = "*\r\n*\r\n*\r\n*\r\n*\r\n1000.125,2000.500,";
        text += c.plan;
        text += ",100.000,60.000,20.000,20.000,1,6,4\r\n";
        text += nodes;
        Write(path, text);
        EXPECT_EQ(ReadPlanMeshFile(path), c.within ? 1 : 0) << c.current << " against " << c.plan;
        if (!c.within) {
            EXPECT_EQ(LastMessage(), kPlanMeshRotationMessage) << c.current << " against " << c.plan;
        } else {
            EXPECT_TRUE(RecordedMessages().empty()) << c.current << " against " << c.plan;
        }
    }
}

// Each checked value of a plan mesh off the current one by exactly its tolerance, a
// thousandth more or less, or a micrometre (a ten-millionth of a degree) beside the
// tolerance, near 0 and near 1e6: within the tolerance (as the decimals say) the plan is
// read, beyond it refused with that value's message. A difference of exactly the
// tolerance was refused where the doubles of the two values happened to round apart.
// Witness: the differences in whole thousandths (and the hairs' signs).
TEST_F(MeshFiles, PlanMeshChecksOnAndAHairBesideTheirTolerances) {
    struct Field {
        int index;          // in the header line
        int64_t tolerance;  // thousandths
        const char* message;
    } const fields[] = {{0, 10, kPlanMeshOriginMessage},
                        {1, 1, kPlanMeshOriginMessage},
                        {2, 10, kPlanMeshRotationMessage},
                        {5, 10, kPlanMeshPitchMessage},
                        {6, 1, kPlanMeshPitchMessage}};
    std::mt19937_64 rng(20261214);
    std::string nodes;
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c) nodes += FormatString("1.0,2.0,15.5,%d,%d,1\r\n", c, r);
    const int32_t cases = testsupport::RandomCaseCount(80);
    for (int32_t n = 0; n < cases; ++n) {
        ResetMeshResults();
        ClearRecordedMessages();
        // The current mesh's values in thousandths: origins near 0 or +-1e6.
        const int64_t big = n % 3 == 0 ? 0 : (n % 3 == 1 ? 1 : -1) * int64_t{1000000000};
        int64_t value[7] = {big + static_cast<int64_t>(rng() % 100000000), -big + static_cast<int64_t>(rng() % 100000000),
                            static_cast<int64_t>(rng() % 360000), 100000, 60000, 20000, 20000};
        auto decimal = [](int64_t thousandths) {
            return FormatString("%s%lld.%03lld", thousandths < 0 ? "-" : "", static_cast<long long>(std::llabs(thousandths) / 1000),
                                static_cast<long long>(std::llabs(thousandths) % 1000));
        };
        auto typed = [&](int64_t thousandths) { return std::strtod(decimal(thousandths).c_str(), nullptr); };
        meshtest::MakeMesh(typed(value[0]), typed(value[1]), typed(value[3]), typed(value[4]), typed(value[5]),
                           typed(value[6]), [](double, double) { return 10.0; });
        g_meshRotation = typed(value[2]);
        const Field& f = fields[rng() % std::size(fields)];
        const int64_t offsets[] = {f.tolerance, f.tolerance, f.tolerance - 1, f.tolerance + 1, 0};
        const int64_t offset = offsets[rng() % std::size(offsets)] * (rng() % 2 ? 1 : -1);
        const int hair = rng() % 2 ? 0 : (rng() % 2 ? 1 : -1);  // a micrometre toward or past, or none
        std::string fieldText[10];
        for (int k = 0; k < 7; ++k) fieldText[k] = decimal(value[k]);
        const int64_t plan = value[f.index] + offset;
        fieldText[f.index] = decimal(plan);
        if (hair != 0) {
            // Past the tolerance by a hair when the hair points away from the current value.
            const double sign = offset >= 0 ? 1 : -1;
            fieldText[f.index] = FormatString("%.9f", typed(plan) + sign * hair * 1e-6);
        }
        fieldText[7] = "1", fieldText[8] = "6", fieldText[9] = "4";
        std::string header;
        for (int k = 0; k < 10; ++k) header += (k ? "," : "") + fieldText[k];
        const bool within = std::llabs(offset) < f.tolerance || (std::llabs(offset) == f.tolerance && hair <= 0);
        SCOPED_TRACE(header + (within ? " within" : " beyond"));
        const std::string path = Path(FormatString("plan%d.MSH", n));
        Write(path, std::string("*\r\n*\r\n*\r\n*\r\n*\r\n") + header + "\r\n" + nodes);
        EXPECT_EQ(ReadPlanMeshFile(path), within ? 1 : 0);
        if (within) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            EXPECT_EQ(LastMessage(), f.message);
        }
    }
}

TEST_F(MeshFiles, PlanLineTableAndRangeTableLimits) {
    MakeSample();
    ASSERT_TRUE(WriteMeshFile(Path("plan.MSH")));
    g_planLineCount = kMaxPlanLines;
    for (int32_t k = 1; k <= kMaxPlanLines; ++k) g_planLines[k].path = "other" + std::to_string(k);
    EXPECT_EQ(ReadPlanMeshFile(Path("plan.MSH")), 0);
    EXPECT_EQ(LastMessage(), kPlanLineLimitMessage);
    EXPECT_EQ(g_planLineCount, kMaxPlanLines);

    // A range file of 34 vertices does not fit the 33 entries of the range table.
    std::string mbo = "*\r\n*\r\n*\r\n*\r\n*\r\n34\r\n";
    for (int i = 0; i < 34; ++i) mbo += std::to_string(1000 + i) + ".0,2000.0\r\n";
    Write(Path("plan.MBO"), mbo);
    ClearRecordedMessages();
    ASSERT_EQ(ReadMeshFile(Path("plan.MSH")), 1);
    EXPECT_EQ(LastMessage(), kMeshAreaLimitMessage);
    EXPECT_EQ(g_meshAreaPolygonCount, 0);
}

// A .MVO with more PLANLINE blocks than the table holds is refused whole.
TEST_F(MeshFiles, VolumeFileWithTooManyPlanLinesIsRefused) {
    MakeSample();
    g_meshVolumeDone = 1;
    ASSERT_TRUE(WriteMeshVolumeFile(Path("many.MVO")));
    std::string text = Bytes(Path("many.MVO"));
    for (int k = 1; k <= kMaxPlanLines + 1; ++k) text += "PLANLINE," + std::to_string(k) + "\r\n1\r\n1.0,2.0,3.0,4.0,1,-1,0\r\n";
    Write(Path("many.MVO"), text);
    InitDataModel();
    MakeSample();
    EXPECT_EQ(ReadMeshVolumeFile(Path("many.MVO")), 0);
    EXPECT_EQ(LastMessage(), kPlanLineLimitMessage);
    EXPECT_EQ(g_planLineCount, 0);
    EXPECT_EQ(g_meshVolumeDone, 0);
}

// Damaged files: a message, nothing read past a buffer, the loaded mesh kept.
TEST_F(MeshFiles, DamagedMeshFilesKeepTheLoadedMesh) {
    const std::string stars = "*\r\n*\r\n*\r\n*\r\n*\r\n";
    std::string grid;  // every node of a 3 x 2 grid
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 3; ++c) grid += FormatString("0,0,1,%d,%d,1\r\n", c, r);
    struct Case {
        const char* name;
        std::string text;
        bool read;
    } const cases[] = {
        {"short", stars, false},
        {"hugeoutline", stars + "0,0,0,40,20,20,20,1,3,2\r\n" + grid + "OUTLINE\r\n2147483648\r\n1,2,3,4,1,1,2\r\n", false},
        {"negoutline", stars + "0,0,0,40,20,20,20,1,3,2\r\n" + grid + "OUTLINE\r\n-5\r\n", false},
        {"hugegrid", stars + "0,0,0,40,20,20,20,1,2147483647,2147483647\r\n", false},
        {"grid of 10^8 nodes in a short file", stars + "0,0,0,40,20,20,20,1,10000,10000\r\n0,0,1,1,1,1\r\n", false},
        {"nogrid", stars + "0,0,0,40,20,20,20,1,0,2\r\n", false},
        {"nan", stars + "nan,0,0,40,20,20,20,1,3,2\r\n", false},
        // Short lines and nodes outside the grid are damage, not lines to pass over.
        {"short line", stars + "0,0,0,40,20,20,20,1,3,2\r\n0,0\r\n" + grid, false},
        {"outside", stars + "0,0,0,40,20,20,20,1,3,2\r\n5,5,5,9,9,1\r\n" + grid, false},
        // Blank lines carry nothing and are passed over; the order of the node lines is free.
        {"blank lines", stars + "0,0,0,40,20,20,20,1,3,2\r\n\r\n0,0,7.5,1,1,1\r\n0,0,1,2,1,0\r\n \r\n" +
                            grid.substr(grid.find("0,0,1,3,1")) + "\r\n", true},
    };
    for (const Case& c : cases) {
        InitDataModel();
        MakeSample();
        ClearRecordedMessages();
        const std::string path = Path(std::string(c.name) + ".MSH");
        Write(path, c.text);
        const int64_t peakBefore = testsupport::PeakResidentMiB();
        EXPECT_EQ(ReadMeshFile(path), c.read ? 1 : 0) << c.name;
        EXPECT_LT(testsupport::PeakResidentMiB() - peakBefore, testsupport::kSmallFileMemoryMiB) << c.name;
        if (c.read) {
            EXPECT_EQ(g_meshColumns, 3) << c.name;
            EXPECT_EQ(g_meshNodes.Data()[1].z, 7.5) << c.name;
            EXPECT_EQ(g_meshNodes.Data()[2].valid, 0) << c.name;
            continue;
        }
        EXPECT_EQ(LastMessage(), Damaged(path)) << c.name;
        EXPECT_EQ(g_meshColumns, 6) << c.name;
        EXPECT_EQ(g_meshOriginX, 1000.125) << c.name;
        EXPECT_EQ(g_meshNodeCount, 24) << c.name;
        EXPECT_GT(g_outlineCrossingCount, 1) << c.name;
    }
}

// What the loaded mesh holds, to tell that a refused file changed none of it.
std::string MeshState() {
    std::string s = FormatString("%.3f %.3f %.7f %d %d %d %d %d %d %d %d %d|", g_meshOriginX, g_meshOriginY,
                                 g_meshRotation, g_meshColumns, g_meshRows, g_meshNodeCount, g_meshElevationsDone,
                                 g_outlineCrossingCount, g_meshAreaPolygonCount, g_planLineCount, g_meshPlanDone,
                                 g_meshVolumeDone);
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        const MeshNode& n = g_meshNodes.Data()[i];
        s += FormatString("%.3f %.3f %.3f %d,", n.x, n.z, n.planZ, n.valid);
    }
    for (int32_t i = 1; i <= g_meshAreaPolygonCount; ++i)
        s += FormatString("%.3f %.3f,", g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y);
    return s + g_meshFilePath;
}

// Whole files cut short, overwritten or with a line of something else: each is refused
// naming the damaged file, and the loaded mesh stays as it was.
TEST_F(MeshFiles, DamagedFilesAreRefusedWholeWithTheMeshKept) {
    // Saved files of a 26 x 16 mesh (416 nodes) with an outline, a range and a plan line.
    meshtest::MakeMesh(5000, 7000, 500, 300, 20, 20, [](double x, double y) { return 50 + 0.01 * x - 0.02 * y; });
    ASSERT_EQ(g_meshNodeCount, 416);
    meshtest::SetOutline({{5010, 7010, 9.5}, {5480, 7010, 10.4}, {5480, 7290, 10.7}, {5010, 7290, 9.9}});
    meshtest::AddPlanLine({{5100, 7100, 12}, {5300, 7100, 12}, {5300, 7200, 12}}, [](double, double) { return 12.0; });
    const double range[][2] = {{5000, 7000}, {5500, 7000}, {5500, 7300}, {5000, 7300}, {5000, 7000}};
    for (int i = 0; i < 5; ++i) {
        g_meshAreaPolygon[i + 1].x = range[i][0];
        g_meshAreaPolygon[i + 1].y = range[i][1];
    }
    g_meshAreaPolygonCount = 5;
    g_meshVolumeDone = 1;
    ASSERT_TRUE(WriteMeshFile(Path("whole.MSH")));
    ASSERT_TRUE(WriteMeshVolumeFile(Path("whole.MVO")));
    const std::string msh = Bytes(Path("whole.MSH")), mbo = Bytes(Path("whole.MBO")), mvo = Bytes(Path("whole.MVO"));
    std::string noise(4000, '\0');
    std::mt19937 random(51);
    for (char& b : noise) b = static_cast<char>(random() & 0xFF);
    // A text with its line `n` (from 1) replaced.
    auto withLine = [](const std::string& text, int n, const std::string& line) {
        size_t at = 0;
        for (int i = 1; i < n; ++i) at = text.find("\r\n", at) + 2;
        return text.substr(0, at) + line + text.substr(text.find("\r\n", at));
    };
    auto halfAfter = [](const std::string& text, const char* word) {
        const size_t at = text.rfind(word);
        return text.substr(0, at + (text.size() - at) / 2);
    };
    enum Reader { kMesh, kVolume, kPlan };
    struct Case {
        const char* name;  // the file read; a .MBO is written beside the .MSH of that name
        Reader reader;
        std::string text;
        std::string range;  // the .MBO, when there is one
        bool rangeDamaged;
    } const cases[] = {
        {"noise.MSH", kMesh, noise, "", false},
        {"half.MSH", kMesh, msh.substr(0, msh.size() / 2), mbo, false},
        {"outline cut.MSH", kMesh, halfAfter(msh, "OUTLINE"), mbo, false},
        {"nine header numbers.MSH", kMesh, withLine(msh, 6, "5000.000,7000.000,0.0000000,500.000,300.000,20.000,20.000,1,26"),
         mbo, false},
        {"node line of text.MSH", kMesh, withLine(msh, 100, "メッシュ"), mbo, false},
        {"range cut.MSH", kMesh, msh, mbo.substr(0, mbo.size() - 20), true},
        {"range count of text.MSH", kMesh, msh, withLine(mbo, 6, "five"), true},
        {"noise.MVO", kVolume, noise, "", false},
        {"half.MVO", kVolume, mvo.substr(0, mvo.size() / 2), "", false},
        {"short node line.MVO", kVolume, withLine(mvo, 100, "1,2,3,4,5,6,7"), "", false},
        {"plan block cut.MVO", kVolume, halfAfter(mvo, "PLANLINE"), "", false},
        {"noise plan.MSH", kPlan, noise, "", false},
        {"half plan.MSH", kPlan, "", "", false},  // filled below from the loaded mesh
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        MakeSample();
        ClearRecordedMessages();
        const std::string path = Path(c.name);
        std::string text = c.text;
        if (text.empty()) {
            ASSERT_TRUE(WriteMeshFile(Path("plan source.MSH")));
            text = Bytes(Path("plan source.MSH"));
            text = text.substr(0, text.size() / 2);
        }
        Write(path, text);
        if (!c.range.empty()) Write(WithExtension(path, ".MBO").string(), c.range);
        const std::string before = MeshState();
        const int32_t read = c.reader == kMesh     ? ReadMeshFile(path)
                             : c.reader == kVolume ? ReadMeshVolumeFile(path)
                                                   : ReadPlanMeshFile(path);
        EXPECT_EQ(read, 0);
        EXPECT_EQ(LastMessage(), Damaged(c.rangeDamaged ? WithExtension(path, ".MBO").string() : path));
        EXPECT_EQ(MeshState(), before);
    }

    // The same files whole are read.
    InitDataModel();
    ClearRecordedMessages();
    ASSERT_EQ(ReadMeshFile(Path("whole.MSH")), 1);
    EXPECT_EQ(g_meshNodeCount, 416);
    EXPECT_EQ(g_meshAreaPolygonCount, 5);
    ASSERT_EQ(ReadMeshVolumeFile(Path("whole.MVO")), 1);
    EXPECT_EQ(g_planLineCount, 1);
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(MeshFiles, FailedGrowthKeepsTheMeshAndItsCounts) {
    MakeSample();
    ASSERT_TRUE(WriteMeshFile(Path("big.MSH")));
    InitDataModel();
    meshtest::MakeMesh(0, 0, 40, 40, 20, 20, [](double, double) { return 1.0; });
    InjectAllocationFailures(0, 1);
    EXPECT_EQ(ReadMeshFile(Path("big.MSH")), 0);
    EXPECT_EQ(LastMessage(), kMeshMemoryMessage);
    EXPECT_EQ(g_meshColumns, 3);
    EXPECT_EQ(g_meshRows, 3);
    EXPECT_EQ(g_meshNodeCount, 9);
    EXPECT_EQ(g_meshNodes.Data()[9].z, 1.0);
}

// A node beyond the grid is damage, in a plan file as in an .MVO: the file is refused and
// the loaded mesh stays.
TEST_F(MeshFiles, NodesBeyondTheGridAreDamage) {
    MakeSample();
    const std::string head = "*\r\n*\r\n*\r\n*\r\n*\r\n1000.125,2000.500,30.0000000,100.000,60.000,20.000,20.000,1,6,4\r\n";
    std::string plan, volume;  // every node of the 6 x 4 grid
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 6; ++c) {
            plan += FormatString("0,0,%d,%d,%d,%d\r\n", c == 1 && r == 1 ? 21 : 30, c, r, c == 1 && r == 1 ? 1 : 0);
            volume += FormatString("1,2,3,4,5,6,7,%d,%d,%d,1,0\r\n", c == 1 && r == 1 ? 8 : 0, c, r);
        }
    Write(Path("p.MSH"), head + plan + "0,0,22,1,99,1\r\n0,0,23,2,1,1\r\nOUTLINE\r\n1\r\n1,2,3,4,1,1,2\r\n");
    const std::string before = MeshState();
    EXPECT_EQ(ReadPlanMeshFile(Path("p.MSH")), 0);
    EXPECT_EQ(LastMessage(), Damaged(Path("p.MSH")));
    EXPECT_EQ(MeshState(), before);

    std::string mvo = head + volume + "9,9,9,9,9,9,9,9,2,99,1,0\r\nOUTLINE\r\n1\r\n"
                                      "1,2,3,4,1,1,2\r\nPLANLINE,4\r\n2\r\n1,1,1,1,1,-1,0\r\n2,2,2,2,1,1,2\r\n";
    Write(Path("n.MVO"), mvo);
    ClearRecordedMessages();
    EXPECT_EQ(ReadMeshVolumeFile(Path("n.MVO")), 0);
    EXPECT_EQ(LastMessage(), Damaged(Path("n.MVO")));
    EXPECT_EQ(MeshState(), before);

    // Without the stray node both are read whole.
    std::string good = mvo;
    good.erase(good.find("9,9,9"), good.find("OUTLINE") - good.find("9,9,9"));
    Write(Path("n.MVO"), good);
    ClearRecordedMessages();
    ASSERT_EQ(ReadMeshVolumeFile(Path("n.MVO")), 1);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_meshNodes.Data()[1].fill, 8);
    EXPECT_EQ(g_outlineCrossingCount, 1);
    EXPECT_EQ(g_planLineCount, 1);
    EXPECT_EQ(g_planLines[1].number, 4);
    EXPECT_EQ(g_planCrossingCount, 3);  // two entries and the counted copy
    InitDataModel();
    MakeSample();
    std::string goodPlan = head + plan + "OUTLINE\r\n1\r\n1,2,3,4,1,1,2\r\n";
    Write(Path("p.MSH"), goodPlan);
    ASSERT_EQ(ReadPlanMeshFile(Path("p.MSH")), 1);
    EXPECT_EQ(g_meshNodes.Data()[1].planZ, 21);
    EXPECT_EQ(g_meshNodes.Data()[2].planSource, 0);
    EXPECT_EQ(g_planCrossingCount, 2);
}

// A cell centre lies half a pitch from its node along both axes. A node near the largest
// double with a pitch as large has no centre that is a number: such a file is damaged and
// the loaded mesh stays; the same node with an ordinary pitch, or the same pitch at a
// small node, is read with its centres.
TEST_F(MeshFiles, NodesWhoseCellCentreIsNoNumberAreRefused) {
    const std::string stars = "*\r\n*\r\n*\r\n*\r\n*\r\n";
    struct Case {
        const char* name;
        double rotation, pitchLength, pitchWidth;
        const char* x;  // of node (1, 1); the other at (110, 200)
        const char* y;
        bool read;
        std::string file;  // else written from the values
    } const cases[] = {
        {"found by fuzzing.MSH", 0, 1e308, 10, "1.7e308", "200", false,
         TestData("damaged/mesh-centre-1.7e308.MSH").string()},
        {"x past the largest.MSH", 0, 1e308, 10, "1.7e308", "200", false, ""},
        {"x past the largest.MVO", 0, 1e308, 10, "1.7e308", "200", false, ""},
        {"y past the largest.MVO", 0, 10, 1e308, "100", "1.7e308", false, ""},
        {"turned half a turn, past the lowest.MSH", 180, 1e308, 10, "-1.7e308", "200", false, ""},
        {"large node, ordinary pitch.MSH", 0, 20, 10, "1.7e308", "200", true, ""},
        {"large pitch, small node.MVO", 0, 1e308, 1e308, "100", "200", true, ""},
        {"turned half a turn, large node.MVO", 180, 20, 10, "1.7e308", "200", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        MakeSample();
        ClearRecordedMessages();
        const bool volume = std::string(c.name).ends_with(".MVO");
        std::string path = c.file;
        if (path.empty()) {
            path = Path(c.name);
            std::string text = stars + FormatString("100,200,%g,20,20,%g,%g,1,2,1\r\n", c.rotation, c.pitchLength, c.pitchWidth);
            const char* format = volume ? "%s,%s,5,5,5,5,0,0,%d,1,1,0\r\n" : "%s,%s,5,%d,1,1\r\n";
            text += FormatString(format, c.x, c.y, 1) + FormatString(format, "110", "200", 2);
            Write(path, text);
        }
        const std::string before = MeshState();
        const int32_t read = volume ? ReadMeshVolumeFile(path) : ReadMeshFile(path);
        EXPECT_EQ(read, c.read ? 1 : 0);
        if (!c.read) {
            EXPECT_EQ(LastMessage(), Damaged(path));
            EXPECT_EQ(MeshState(), before);
            continue;
        }
        if (read != 1) continue;
        const double turn = c.rotation == 0 ? 1 : -1;
        for (int32_t i = 1; i <= 2; ++i) {
            const MeshNode& n = g_meshNodes.Data()[i];
            EXPECT_DOUBLE_EQ(n.centreX, n.x + turn * c.pitchLength / 2) << i;
            EXPECT_DOUBLE_EQ(n.centreY, n.y + turn * c.pitchWidth / 2) << i;
        }
    }
}

// An .MVO without elevations defines the area but gives no plan surface to compute with.
TEST_F(MeshFiles, VolumeFileWithoutElevationsLeavesNothingToCompute) {
    Write(Path("flat.MVO"), "*\r\n*\r\n*\r\n*\r\n*\r\n0,0,0,100,60,20,20,0,6,4\r\n");
    ASSERT_EQ(ReadMeshVolumeFile(Path("flat.MVO")), 1);
    EXPECT_EQ(LastMessage(), "標高計算されていません");
    EXPECT_EQ(g_meshAreaDefined, 1);
    EXPECT_EQ(g_meshPlanDone, 0);
    EXPECT_TRUE(g_meshNodes.Empty());
}

TEST_F(MeshFiles, FileCommandsUseTheirDialogs) {
    MakeSample();
    g_meshFilePath = Path("site.MSH");
    QueueFileDialogAnswer(Path("saved"));
    EXPECT_TRUE(SaveMeshFile());
    EXPECT_TRUE(fs::exists(Path("saved.MSH")));
    EXPECT_EQ(g_meshFilePath, Path("saved.MSH"));
    ASSERT_FALSE(RecordedFileDialogs().empty());
    EXPECT_EQ(RecordedFileDialogs().back().title, "メッシュデータ書き込み");
    EXPECT_EQ(RecordedFileDialogs().back().fileName, Path("site.MSH"));
    g_meshVolumeDone = 1;
    QueueFileDialogAnswer(Path("result"));
    EXPECT_EQ(SaveMeshVolumeFile(), Path("result.MVO"));
    EXPECT_EQ(RecordedFileDialogs().back().fileName, Path("saved.MVO"));
    InitDataModel();
    QueueFileDialogAnswer(Path("result.MVO"));
    EXPECT_TRUE(OpenMeshVolumeFile());
    EXPECT_EQ(g_meshVolumeDone, 1);
    ClearRecordedFileDialogs();
}

// The lines of a text written with CR LF, and back.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}
std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}
// The line with its field `k` (0-based, at commas) replaced.
std::string WithField(const std::string& line, size_t k, const std::string& field) {
    size_t from = 0;
    for (size_t i = 0; i < k; ++i) from = line.find(',', from) + 1;
    const size_t to = line.find(',', from);
    return line.substr(0, from) + field + (to == std::string::npos ? "" : line.substr(to));
}
size_t FieldCount(const std::string& line) { return 1 + std::count(line.begin(), line.end(), ','); }
size_t IndexOf(const std::vector<std::string>& lines, const std::string& word) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), word) - lines.begin());
}

// Saved files of the sample with a plan line, for the damage tables.
struct SavedSample {
    std::vector<std::string> msh, mbo, mvo;
};
SavedSample SaveSample(const std::function<std::string(const std::string&)>& path) {
    MakeSample();
    meshtest::AddPlanLine({{1010, 2010, 12}, {1060, 2010, 12}, {1060, 2040, 12}}, [](double, double) { return 12.0; });
    g_meshVolumeDone = 1;
    EXPECT_TRUE(WriteMeshFile(path("sample.MSH")));
    EXPECT_TRUE(WriteMeshVolumeFile(path("sample.MVO")));
    SavedSample saved;
    std::string b;
    EXPECT_TRUE(ReadFileBytes(path("sample.MSH"), b));
    saved.msh = Lines(b);
    EXPECT_TRUE(ReadFileBytes(path("sample.MBO"), b));
    saved.mbo = Lines(b);
    EXPECT_TRUE(ReadFileBytes(path("sample.MVO"), b));
    saved.mvo = Lines(b);
    return saved;
}

// Every field of every kind of line, in each reader, with a value that is no number (or
// no whole number, or none in its range): the file is refused naming it, and the loaded
// mesh stays. So are the files whose lines are all numbers but do not make the mesh the
// header declares.
TEST_F(MeshFiles, FieldsThatAreNoNumbersAndLinesBeyondTheGridAreRefused) {
    const SavedSample saved = SaveSample([this](const std::string& n) { return Path(n); });
    ASSERT_EQ(saved.msh.size(), 6u + 24 + 2 + static_cast<size_t>(g_outlineCrossingCount));
    enum Reader { kMesh, kPlan, kVolume };
    struct Spot {
        const char* what;
        Reader reader;
        bool range;          // the .MBO beside the .MSH is spoiled
        size_t line;         // 0-based
        size_t firstWhole;   // the fields from here on are whole numbers
        bool negativeWhole;  // and may be negative
    };
    const size_t mshOutline = IndexOf(saved.msh, "OUTLINE"), mvoOutline = IndexOf(saved.mvo, "OUTLINE");
    const size_t planHeader = IndexOf(saved.mvo, "PLANLINE,1");
    ASSERT_LT(planHeader, saved.mvo.size());
    const Spot spots[] = {
        {"header", kMesh, false, 5, 8, false},  // the flag (field 7) is any whole number
        {"node", kMesh, false, 6, 3, false},
        {"last node", kMesh, false, mshOutline - 1, 3, false},
        {"outline count", kMesh, false, mshOutline + 1, 0, false},
        {"crossing", kMesh, false, mshOutline + 2, 4, true},
        {"range count", kMesh, true, 5, 0, false},
        {"range vertex", kMesh, true, 6, 9, false},
        {"plan node", kPlan, false, 8, 3, false},
        {"plan crossing", kPlan, false, mshOutline + 3, 4, true},
        {"volume header", kVolume, false, 5, 8, false},
        {"volume node", kVolume, false, 7, 8, false},
        {"volume outline count", kVolume, false, mvoOutline + 1, 0, false},
        {"volume crossing", kVolume, false, mvoOutline + 2, 4, true},
        {"plan line header", kVolume, false, planHeader, 1, false},
        {"plan line count", kVolume, false, planHeader + 1, 0, false},
        {"plan line crossing", kVolume, false, planHeader + 2, 4, true},
    };
    int32_t cases = 0;
    // A line longer than the readers' buffer is told by its number.
    auto check = [&](const std::string& what, Reader reader, const std::string& text, const std::string& range,
                     bool rangeDamaged, int longLine = 0) {
        SCOPED_TRACE(what);
        InitDataModel();
        MakeSample();
        ClearRecordedMessages();
        const std::string path = Path(reader == kPlan ? "plan.MSH" : reader == kMesh ? "mesh.MSH" : "mesh.MVO");
        Write(path, text);
        fs::remove(WithExtension(path, ".MBO"));
        if (!range.empty()) Write(WithExtension(path, ".MBO").string(), range);
        const std::string before = MeshState();
        const int32_t read = reader == kMesh ? ReadMeshFile(path) : reader == kPlan ? ReadPlanMeshFile(path)
                                                                                  : ReadMeshVolumeFile(path);
        EXPECT_EQ(read, 0);
        const std::string told = rangeDamaged ? WithExtension(path, ".MBO").string() : path;
        EXPECT_EQ(LastMessage(), longLine > 0 ? FormatString("ファイルが壊れているため読み込めません。\n%s\n%d 行目", told.c_str(), longLine)
                                              : Damaged(told));
        EXPECT_EQ(MeshState(), before);
        ++cases;
    };
    for (const Spot& spot : spots) {
        const std::vector<std::string>& lines =
            spot.range ? saved.mbo : spot.reader == kVolume ? saved.mvo : saved.msh;
        const size_t fields = FieldCount(lines[spot.line]);
        for (size_t k = 0; k < fields; ++k) {
            // The word of a plan line's header is no number to spoil.
            if (spot.line == planHeader && spot.reader == kVolume && k == 0) continue;
            // Every field of a line goes through the same parse: the longer table on its
            // first field and its first whole one keeps the run short.
            std::vector<std::string> fieldsToTry = k == 0 || k == spot.firstWhole ? testsupport::AllBadNumberFields()
                                                                                : testsupport::BadNumberFields();
            if (k >= spot.firstWhole) {
                fieldsToTry.push_back("1.5");
                fieldsToTry.push_back("2147483648");
                if (!spot.negativeWhole) fieldsToTry.push_back("-1");
            }
            for (const std::string& bad : fieldsToTry) {
                // A range count that large is a whole count, refused as too many vertices.
                if (spot.range && spot.line == 5 && bad == "2147483648") continue;
                std::vector<std::string> spoilt = lines;
                spoilt[spot.line] = WithField(spoilt[spot.line], k, bad);
                const std::string what = FormatString("%s field %zu [%s]", spot.what, k, bad.c_str());
                if (spot.range) check(what, kMesh, Joined(saved.msh), Joined(spoilt), true);
                else check(what, spot.reader, Joined(spoilt), spot.reader == kMesh ? Joined(saved.mbo) : "", false);
            }
        }
    }

    // Lines that are all numbers but not the declared mesh.
    auto edited = [](std::vector<std::string> lines, const std::function<void(std::vector<std::string>&)>& edit) {
        edit(lines);
        return Joined(lines);
    };
    const std::string mbo = Joined(saved.mbo);
    const struct {
        const char* what;
        Reader reader;
        std::string text;
        int longLine = 0;
    } structural[] = {
        {"one column fewer", kMesh, edited(saved.msh, [](auto& l) { l[5] = WithField(l[5], 8, "5"); })},
        {"one row fewer", kMesh, edited(saved.msh, [](auto& l) { l[5] = WithField(l[5], 9, "3"); })},
        {"node given twice", kMesh, edited(saved.msh, [](auto& l) { l.insert(l.begin() + 10, l[7]); })},
        {"node over another", kMesh, edited(saved.msh, [](auto& l) { l[8] = l[7]; })},
        {"column 0 of row 2", kMesh, edited(saved.msh, [](auto& l) { l.insert(l.begin() + 12, "0,0,1,0,2,1"); })},
        {"column beyond the grid", kMesh, edited(saved.msh, [](auto& l) { l.insert(l.begin() + 12, "0,0,1,7,1,1"); })},
        {"valid flag 2", kMesh, edited(saved.msh, [](auto& l) { l[9] = WithField(l[9], 5, "2"); })},
        {"seven fields", kMesh, edited(saved.msh, [](auto& l) { l[9] += ",1"; })},
        {"outline count one too few", kMesh,
         edited(saved.msh, [&](auto& l) { l[mshOutline + 1] = std::to_string(std::stoi(l[mshOutline + 1]) - 1); })},
        {"outline count one too many", kMesh,
         edited(saved.msh, [&](auto& l) { l[mshOutline + 1] = std::to_string(std::stoi(l[mshOutline + 1]) + 1); })},
        {"line after the outline", kMesh, edited(saved.msh, [](auto& l) { l.push_back("1,2,3,4,1,1,2"); })},
        {"OUTLINE with more", kMesh, edited(saved.msh, [&](auto& l) { l[mshOutline] = "OUTLINE,2"; })},
        {"plan: column 0 of row 2", kPlan, edited(saved.msh, [](auto& l) { l.insert(l.begin() + 12, "0,0,1,0,2,1"); })},
        {"plan: outline count one too few", kPlan,
         edited(saved.msh, [&](auto& l) { l[mshOutline + 1] = std::to_string(std::stoi(l[mshOutline + 1]) - 1); })},
        {"plan: node given twice", kPlan, edited(saved.msh, [](auto& l) { l.insert(l.begin() + 10, l[7]); })},
        {"volume: column 0 of row 2", kVolume,
         edited(saved.mvo, [](auto& l) { l.insert(l.begin() + 12, "9,9,9,0,9,0,0,0,0,2,1,0"); })},
        {"volume: node given twice", kVolume, edited(saved.mvo, [](auto& l) { l.insert(l.begin() + 10, l[7]); })},
        {"volume: one column fewer", kVolume, edited(saved.mvo, [](auto& l) { l[5] = WithField(l[5], 8, "5"); })},
        {"volume: outline count one too few", kVolume,
         edited(saved.mvo, [&](auto& l) { l[mvoOutline + 1] = std::to_string(std::stoi(l[mvoOutline + 1]) - 1); })},
        {"volume: plan count one too few", kVolume,
         edited(saved.mvo, [&](auto& l) { l[planHeader + 1] = std::to_string(std::stoi(l[planHeader + 1]) - 1); })},
        {"volume: line after the plan lines", kVolume, edited(saved.mvo, [](auto& l) { l.push_back("1,2,3,4,1,1,2"); })},
        // A line longer than the readers' buffer of 1,024 is damage, whatever its start.
        {"mesh: a node line of 1,100 bytes ending in a letter", kMesh,
         edited(saved.msh, [](auto& l) { l[6].append(1100, ' ').append("x"); }), 7},
        {"mesh: a node line of 1,100 bytes", kMesh, edited(saved.msh, [](auto& l) { l[6] += std::string(1100, ' '); }), 7},
        {"volume: a node line of 1,100 bytes ending in a letter", kVolume,
         edited(saved.mvo, [](auto& l) { l[6].append(1100, ' ').append("x"); }), 7},
        // The asterisk lines above the header too, at the buffer's length and one past it.
        {"mesh: asterisk line 1 of 1,024 asterisks", kMesh, edited(saved.msh, [](auto& l) { l[0] = std::string(1024, '*'); }), 1},
        {"mesh: asterisk line 5 with 1,100 blanks and a letter", kMesh,
         edited(saved.msh, [](auto& l) { l[4].append(1100, ' ').append("x"); }), 5},
        {"plan: asterisk line 2 of 1,024 asterisks", kPlan, edited(saved.msh, [](auto& l) { l[1] = std::string(1024, '*'); }), 2},
        {"volume: asterisk line 3 of 1,024 asterisks", kVolume, edited(saved.mvo, [](auto& l) { l[2] = std::string(1024, '*'); }), 3},
    };
    for (const auto& c : structural) check(c.what, c.reader, c.text, c.reader == kMesh ? mbo : "", false, c.longLine);
    // An asterisk line of the buffer's length is read.
    for (Reader reader : {kMesh, kPlan, kVolume}) {
        const std::vector<std::string>& lines = reader == kVolume ? saved.mvo : saved.msh;
        std::vector<std::string> full = lines;
        full[0] = std::string(1023, '*');
        InitDataModel();
        MakeSample();
        ClearRecordedMessages();
        const std::string path = Path(reader == kVolume ? "full.MVO" : "full.MSH");
        Write(path, Joined(full));
        fs::remove(WithExtension(path, ".MBO"));
        const int32_t read = reader == kMesh ? ReadMeshFile(path) : reader == kPlan ? ReadPlanMeshFile(path)
                                                                                  : ReadMeshVolumeFile(path);
        EXPECT_EQ(read, 1) << LastMessage();
    }
    check("range with a long asterisk line", kMesh, Joined(saved.msh),
          edited(saved.mbo, [](auto& l) { l[3] = std::string(1100, '*'); }), true, 4);
    // A range with a line after its vertices.
    check("range with a line more", kMesh, Joined(saved.msh), edited(saved.mbo, [](auto& l) { l.push_back("1,2"); }),
          true);

    // The files the fuzzer found: a node line for column 0 of row 2. A missing one fails.
    for (const char* name : {"mesh-node-column-0.MSH", "mesh-node-column-0.MVO"}) {
        std::string bytes;
        ASSERT_TRUE(ReadFileBytes(std::string(NOSTREL_SOURCE_DIR) + "/tests/data/damaged/" + name, bytes)) << name;
        check(name, std::string(name).find("MVO") != std::string::npos ? kVolume : kMesh, bytes, "", false);
    }
    std::printf("mesh files: %d damaged files refused\n", cases);

    // The same files whole, with blank lines at the end, are read.
    for (Reader reader : {kMesh, kVolume}) {
        InitDataModel();
        ClearRecordedMessages();
        const std::string path = Path(reader == kMesh ? "whole.MSH" : "whole.MVO");
        Write(path, Joined(reader == kMesh ? saved.msh : saved.mvo) + "\r\n  \r\n");
        if (reader == kMesh) Write(Path("whole.MBO"), mbo + "\r\n");
        ASSERT_EQ(reader == kMesh ? ReadMeshFile(path) : ReadMeshVolumeFile(path), 1);
        EXPECT_TRUE(RecordedMessages().empty());
        EXPECT_EQ(g_meshNodeCount, 24);
        EXPECT_EQ(g_meshAreaPolygonCount, reader == kMesh ? 5 : 0);
    }
}

// Random grids written as node lines in a random order, then one random change: a field
// that is no number, a node given twice or left out, a node beyond the grid, a header one
// column or row short, a line after the outline, or nothing but the order. The file is read
// exactly when the change leaves the declared mesh whole, and then every node holds the
// values the generator wrote.
TEST_F(MeshFiles, RandomNodeLinesAreReadOnlyWhenTheyMakeTheDeclaredGrid) {
    std::mt19937 random(5903);
    const std::vector<std::string>& bad = testsupport::BadNumberFields();
    const int32_t rounds = testsupport::RandomCaseCount(300);
    int32_t read = 0;
    for (int32_t round = 0; round < rounds; ++round) {
        const int32_t columns = 1 + static_cast<int32_t>(random() % 6), rows = 1 + static_cast<int32_t>(random() % 5);
        struct Node {
            int32_t c, r, valid;
            double x, y, z;
        };
        std::vector<Node> nodes;
        for (int32_t r = 1; r <= rows; ++r)
            for (int32_t c = 1; c <= columns; ++c)
                nodes.push_back({c, r, static_cast<int32_t>(random() % 2), 1000 + c * 20.0, 2000 + r * 20.0,
                                 static_cast<int32_t>(random() % 100000) / 1000.0});
        std::shuffle(nodes.begin(), nodes.end(), random);
        std::vector<std::string> lines = {"*", "*", "*", "*", "*",
                                          FormatString("1000.000,2000.000,0.0000000,%d.000,%d.000,20.000,20.000,1,%d,%d",
                                                       columns * 20, rows * 20, columns, rows)};
        for (const Node& n : nodes)
            lines.push_back(FormatString("%.3f,%.3f,%.3f,%d,%d,%d", n.x, n.y, n.z, n.c, n.r, n.valid));
        lines.push_back("OUTLINE");
        lines.push_back("2");
        lines.push_back("1000.000,2000.000,1.000,0.000,1,1,0");
        lines.push_back("1020.000,2000.000,1.000,20.000,2,1,0");
        const size_t first = 6, count = nodes.size();
        const size_t pick = first + random() % count;
        bool whole = false;
        switch (random() % 8) {
            case 0: lines[pick] = WithField(lines[pick], random() % 6, bad[random() % bad.size()]); break;
            case 1: lines.insert(lines.begin() + static_cast<long>(first + random() % count), lines[pick]); break;
            case 2: lines.erase(lines.begin() + static_cast<long>(pick)); break;
            case 3: lines.insert(lines.begin() + static_cast<long>(pick), FormatString("0,0,1,%d,%d,1", random() % 2 ? 0 : columns + 1, 1 + static_cast<int>(random() % rows))); break;
            case 4: {
                const bool column = random() % 2;
                lines[5] = WithField(lines[5], column ? 8 : 9, std::to_string((column ? columns : rows) - 1));
                break;
            }
            case 5: lines.push_back(FormatString("%d", static_cast<int>(random() % 9))); break;
            case 6: {
                const bool column = random() % 2;
                lines[pick] = WithField(lines[pick], column ? 3 : 4, std::to_string(column ? columns + 1 : rows + 1));
                break;
            }
            default: whole = true; break;
        }
        const std::string path = Path("random.MSH");
        Write(path, Joined(lines));
        InitDataModel();
        ClearRecordedMessages();
        const int32_t result = ReadMeshFile(path);
        if (!whole) {
            ASSERT_EQ(result, 0) << Joined(lines);
            EXPECT_EQ(LastMessage(), Damaged(path));
            continue;
        }
        ASSERT_EQ(result, 1) << Joined(lines);
        ++read;
        ASSERT_EQ(g_meshNodeCount, columns * rows);
        for (const Node& n : nodes) {
            const MeshNode& m = g_meshNodes.Data()[(n.r - 1) * columns + n.c];
            EXPECT_EQ(m.z, n.z);
            EXPECT_EQ(m.x, n.x);
            EXPECT_EQ(m.valid, n.valid);
            EXPECT_EQ(m.column, n.c);
        }
        EXPECT_EQ(g_outlineCrossingCount, 2);
    }
    std::printf("mesh files: %d random files, %d read whole, the rest refused\n", rounds, read);
}

}  // namespace

namespace {

// Mesh and TIN files of a few megabytes whose headers declare more nodes or records than
// their lines can hold (a node line is 12 bytes at the least, a TIN record 16), each read
// in a child held to 256 MB of address space more than it has: refused as damaged, in
// little memory, never an abort; a grid that takes more memory would be a memory failure.
TEST_F(MeshFiles, DeclaredCountsBeyondTheFileAreRefusedInLittleMemory) {
    if (!testsupport::AddressLimitUsable()) GTEST_SKIP() << "no address-space limit under the sanitizers";
    std::mt19937 rng(8108);
    const int count = testsupport::RandomCaseCount(6);
    for (int n = 0; n < count; ++n) {
        // Filler node lines of 13 bytes, up to 4 MB; the grid declares up to a node a byte.
        const int64_t lines = 20000 + rng() % 300000;
        std::string body;
        for (int64_t i = 0; i < lines; ++i) body += "0,0,1,1,1,1\r\n";
        const int64_t nodes = int64_t(body.size()) / 12 + 1 + int64_t(rng() % (body.size() - body.size() / 12));
        int64_t columns = 1 + int64_t(rng() % 5000);
        const int64_t rows = std::max<int64_t>(1, nodes / columns);
        columns = std::max<int64_t>(columns, nodes / rows);
        const std::string header = "*\r\n*\r\n*\r\n*\r\n*\r\n" + FormatString("0,0,0,%lld,%lld,1,1,1,%lld,%lld\r\n",
                                       static_cast<long long>(columns - 1), static_cast<long long>(rows - 1),
                                       static_cast<long long>(columns), static_cast<long long>(rows));
        const bool volume = n % 2;
        const std::string path = Path(volume ? "declared.MVO" : "declared.MSH");
        Write(path, header + body);
        const std::string what = FormatString("%lld x %lld nodes over %zu bytes", static_cast<long long>(columns),
                                              static_cast<long long>(rows), body.size());
        const auto run = testsupport::RunWithAddressLimit(testsupport::AddressSpaceMiB() + 256, [&] {
            return (volume ? ReadMeshVolumeFile(path) : ReadMeshFile(path)) == 0 && LastMessage() == Damaged(path) ? 0 : 1;
        });
        ASSERT_TRUE(run.exited) << what << ": " << run.Describe();
        EXPECT_EQ(run.code, 0) << what << ": " << run.Describe();
        EXPECT_LT(run.peakMiB - testsupport::PeakResidentMiB(), testsupport::kSmallFileMemoryMiB) << what;
    }
    // A TIN file whose count asks for more records than follow.
    for (const uint32_t records : {1000u, 1u << 20, 1u << 26, 0x7FFFFFFFu}) {
        std::string tri(16, '\0');
        for (int i = 0; i < 4; ++i) tri[8 + i] = char(records >> (8 * i));
        tri += std::string(16 * 500, '\1');
        const std::string path = Path("declared.TRI");
        Write(path, tri);
        const auto run = testsupport::RunWithAddressLimit(1024, [&] {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            const int32_t result = ReadTriFile(f);
            std::fclose(f);
            return result == -1 ? 0 : 1;
        });
        ASSERT_TRUE(run.exited) << records << ": " << run.Describe();
        EXPECT_EQ(run.code, 0) << records;
        EXPECT_LT(run.peakMiB - testsupport::PeakResidentMiB(), testsupport::kSmallFileMemoryMiB) << records;
    }
}

// Everything a read takes from the mesh files, every number to the last bit.
std::string FullMeshState() {
    std::string s = FormatString("%.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d %d %d %d|", g_meshOriginX,
                                 g_meshOriginY, g_meshRotation, g_meshLength, g_meshWidth, g_meshPitchLength,
                                 g_meshPitchWidth, g_meshElevationsDone, g_meshColumns, g_meshRows, g_meshNodeCount,
                                 g_meshVolumeDone);
    for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
        const MeshNode& n = g_meshNodes.Data()[i];
        s += FormatString("%.17g %.17g %.17g %.17g %.17g %d %d,", n.x, n.y, n.z, n.planZ, n.fill, n.valid, n.planSource);
    }
    s += '|';
    const auto crossings = [&s](const OutlineCrossing* list, int32_t count) {
        for (int32_t i = 1; list && i <= count; ++i)
            s += FormatString("%.17g %.17g %.17g %.17g %d,", list[i].x, list[i].y, list[i].z, list[i].planZ,
                              list[i].vertexClass);
        s += '|';
    };
    crossings(g_outlineCrossings.Data(), g_outlineCrossingCount);
    crossings(g_planCrossings.Data(), g_planCrossingCount);
    for (int32_t i = 1; i <= g_meshAreaPolygonCount; ++i)
        s += FormatString("%.17g %.17g,", g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y);
    return s + '|' + g_meshFilePath;
}

// The mesh files cut at every byte of their last 16 and at every 61st before: each is
// read as the whole file is, or refused naming the file cut with the mesh loaded before kept.
// Cut where its outline block begins, a mesh file is whole without one. A number that lost its last digits is no
// whole file: the range's last Y, the row count of a mesh without elevations, the plan
// line number of a volume file's last node. Places near 1e6 a hair off the thousandths.
TEST_F(MeshFiles, FilesCutAtEveryByteAreReadWholeOrRefused) {
    const auto sample = [] {
        meshtest::MakeMesh(999980.0001, 1000000.5, 40, 20, 20, 20, [](double x, double) { return 12.5 + 1e-6 * x; });
        meshtest::SetOutline({{999979, 999999, 9.5}, {1000021, 999999, 10.4}, {1000021, 1000021, 10.7}});
        const double range[][2] = {{999980.0001, 1000000.5}, {1000020.25, 1000000.5}, {1000020.25, 1000020.125}};
        for (int i = 0; i < 3; ++i) {
            g_meshAreaPolygon[i + 1].x = range[i][0];
            g_meshAreaPolygon[i + 1].y = range[i][1];
        }
        g_meshAreaPolygonCount = 3;
    };
    // A volume file whose nodes end it, the last with plan line 12.
    sample();
    for (int32_t k = 1; k <= 12; ++k) g_planLines[k].number = k;
    g_planLineCount = 12;
    g_meshPlanDone = g_meshVolumeDone = 1;
    g_meshNodes.Data()[MeshNodeNumber(3, 2)].planSource = 12;
    g_outlineCrossingCount = 0;
    ASSERT_TRUE(WriteMeshVolumeFile(Path("whole.MVO")));
    // A mesh with elevations, and one of 26 x 16 without them.
    InitDataModel();
    sample();
    ASSERT_TRUE(WriteMeshFile(Path("whole.MSH")));
    g_meshElevationsDone = 0;
    g_meshColumns = 26;
    g_meshRows = 16;
    ASSERT_TRUE(WriteMeshFile(Path("bare.MSH")));
    struct File {
        const char* name;
        bool volume;
        const char* cut;  // the extension of the file cut: the mesh file or its range
    } const files[] = {{"whole.MSH", false, ".MSH"}, {"whole.MSH", false, ".MBO"}, {"bare.MSH", false, ".MSH"},
                       {"whole.MVO", true, ".MVO"},  {"bare.MSH", true, ".MVO"}};
    for (const File& f : files) {
        SCOPED_TRACE(std::string(f.name) + " cut in its " + f.cut);
        const std::string mesh = Bytes(Path(f.name)), range = f.volume ? "" : Bytes(WithExtension(Path(f.name), ".MBO"));
        InitDataModel();
        ASSERT_EQ(f.volume ? ReadMeshVolumeFile(Path(f.name)) : ReadMeshFile(Path(f.name)), 1);
        const std::string whole = FullMeshState();
        const std::string& cutFile = std::string(f.cut) == ".MBO" ? range : mesh;
        const std::string path = Path(f.volume ? "cut.MVO" : "cut.MSH");
        int32_t refused = 0;
        for (size_t cut = 0; cut < cutFile.size(); ++cut) {
            if (cut % 61 != 0 && cut + 16 < cutFile.size()) continue;
            const std::string cutBytes = cutFile.substr(0, cut);
            // Written plainly: a synced replace for each cut would take most of the time.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << (cutFile == mesh ? cutBytes : mesh);
            if (!f.volume)
                std::ofstream(WithExtension(path, ".MBO"), std::ios::binary | std::ios::trunc)
                    << (cutFile == range ? cutBytes : range);
            // The mesh state a whole read starts from, without the cost of a whole new model.
            g_meshAreaPolygonCount = g_outlineCrossingCount = g_planCrossingCount = g_planLineCount = 0;
            g_meshVolumeDone = g_meshPlanDone = 0;
            meshtest::MakeMesh(5, 6, 20, 20, 10, 10, [](double, double) { return 1.0; });
            const std::string before = FullMeshState();
            ClearRecordedMessages();
            const int32_t read = f.volume ? ReadMeshVolumeFile(path) : ReadMeshFile(path);
            if (read == 1) {
                std::string expected = whole.substr(0, whole.rfind('|') + 1) + path;
                // Cut just before its outline block, a mesh file is a whole one without an outline:
                // the block is there only for a mesh that has one.
                const size_t outline = cutFile == mesh ? mesh.find("OUTLINE") : std::string::npos;
                if (outline != std::string::npos && cut + 2 >= outline && cut <= outline) {
                    const size_t from = expected.find('|', expected.find('|') + 1) + 1;
                    expected.erase(from, expected.find('|', from) - from);
                }
                EXPECT_EQ(FullMeshState(), expected) << "cut at " << cut;
                continue;
            }
            ++refused;
            EXPECT_EQ(FullMeshState(), before) << "cut at " << cut;
            const std::string named = cutFile == range ? WithExtension(path, ".MBO").string() : path;
            EXPECT_EQ(LastMessage(), Damaged(named)) << "cut at " << cut;
        }
        EXPECT_GT(refused, 0);
    }
}

// A mesh, plan or volume file that cannot be opened (gone since it was chosen) is told by
// name, and the mesh loaded stays.
TEST_F(MeshFiles, FileThatCannotBeOpenedIsToldAndTheMeshKept) {
    MakeSample();
    ASSERT_TRUE(WriteMeshFile(Path("plan.MSH")));
    const std::string before = FullMeshState();
    const std::string missing = Path("gone.MSH");
    for (int reader = 0; reader < 3; ++reader) {
        SCOPED_TRACE(reader);
        ClearRecordedMessages();
        const int32_t read = reader == 0   ? ReadMeshFile(missing)
                             : reader == 1 ? ReadPlanMeshFile(missing)
                                           : ReadMeshVolumeFile(missing);
        EXPECT_EQ(read, 0);
        EXPECT_EQ(FullMeshState(), before);
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(LastMessage(), "ファイルが開けません。\n" + missing);
    }
}

// The mesh, range and volume files print every number with three decimals (the rotation
// seven): a value a hair below zero, where a turned frame's cosines or a cut and fill that
// cancel leave one, was written "-0.000" in the header, the crossings, the range and the
// volume file's node lines. Witness: Python's float() of every field.
TEST_F(MeshFiles, NumbersThatPrintAsZeroCarryNoSign) {
    std::mt19937_64 rng(20261215);
    const int32_t cases = testsupport::RandomCaseCount(6);
    std::vector<std::string> texts;
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        MakeSample();
        g_meshOriginX = testsupport::DrawNearPrintedZero(rng);
        g_meshOriginY = testsupport::DrawNearPrintedZero(rng);
        g_meshRotation = testsupport::DrawNearPrintedZeroAt(rng, 7);
        for (int32_t i = 1; i <= g_meshNodeCount; ++i) {
            MeshNode& node = g_meshNodes.Data()[i];
            for (double* v : {&node.x, &node.y, &node.z, &node.planZ, &node.averageZ, &node.planAverageZ, &node.cut,
                              &node.fill})
                *v = testsupport::DrawNearPrintedZero(rng);
        }
        for (int32_t i = 1; i <= g_outlineCrossingCount + 1; ++i) {
            OutlineCrossing& e = g_outlineCrossings.Data()[i];
            for (double* v : {&e.x, &e.y, &e.z, &e.planZ, &e.distance}) *v = testsupport::DrawNearPrintedZero(rng);
        }
        for (int32_t i = 1; i <= g_meshAreaPolygonCount; ++i) {
            g_meshAreaPolygon[i].x = testsupport::DrawNearPrintedZero(rng);
            g_meshAreaPolygon[i].y = testsupport::DrawNearPrintedZero(rng);
        }
        g_meshVolumeDone = 1;
        ASSERT_TRUE(WriteMeshFile(Path("zero.MSH")));
        ASSERT_TRUE(WriteMeshVolumeFile(Path("zero.MVO")));
        for (const char* name : {"zero.MSH", "zero.MBO", "zero.MVO"}) texts.push_back(Bytes(Path(name)));
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, m_folder), std::vector<std::string>{});
}

// Extents and pitches that three decimals do not give back (1/3, 20.0004, a length a hair
// short of whole pitches) are written whole in the mesh and volume files' headers: read
// back as three decimals, the reopened mesh's cells had other areas and its grid other
// lines. Witness: Python's float() of the header's fields.
TEST_F(MeshFiles, ExtentsAndPitchesReadBackWhole) {
    std::mt19937_64 rng(20261215);
    const double hairs[] = {1e-15, 1e-9, 1e-6, 4e-4, 6e-4, 1e-3};
    auto draw = [&](double typed) {
        switch (rng() % 3) {
            case 0: return typed;
            case 1: return typed / 3;
            default: return typed + (rng() % 2 ? 1 : -1) * hairs[rng() % std::size(hairs)];
        }
    };
    const int32_t cases = testsupport::RandomCaseCount(8);
    for (int32_t n = 0; n < cases; ++n) {
        InitDataModel();
        const double pl = draw(static_cast<double>(1 + rng() % 30000) / 1000);
        const double pw = draw(static_cast<double>(1 + rng() % 30000) / 1000);
        const double length = draw(pl * static_cast<double>(1 + rng() % 8));
        const double width = draw(pw * static_cast<double>(1 + rng() % 5));
        meshtest::MakeMesh(n % 2 ? 1e6 : 0, 0, std::max(length, 0.0), std::max(width, 0.0), pl, pw,
                           [](double, double) { return 10.0; });
        g_meshVolumeDone = 1;
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "case " << n << " length " << g_meshLength
                                        << " width " << g_meshWidth << " pitches " << pl << ", " << pw);
        const double meant[4] = {g_meshLength, g_meshWidth, pl, pw};
        const std::string mesh = Path("whole.MSH"), volume = Path("whole.MVO");
        ASSERT_TRUE(WriteMeshFile(mesh));
        ASSERT_TRUE(WriteMeshVolumeFile(volume));
        for (const std::string& file : {mesh, volume}) {
            const std::optional<std::string> fields = testsupport::CommandOutput(
                "/usr/bin/python3 -c 'import sys\n"
                "h = open(sys.argv[1], \"rb\").read().split(b\"\\r\\n\")[5].split(b\",\")\n"
                "print(\" \".join(repr(float(f)) for f in h[3:7]))' '" +
                file + "'");
            ASSERT_TRUE(fields.has_value());
            std::istringstream in(*fields);
            for (double want : meant) {
                std::string text;
                double read = 0;
                ASSERT_TRUE(in >> text);
                ASSERT_TRUE(ParseNumberField(text, &read)) << text;
                EXPECT_EQ(read, want) << file;
            }
        }
        ASSERT_EQ(ReadMeshFile(mesh), 1);
        EXPECT_EQ(g_meshPitchLength, pl);
        EXPECT_EQ(g_meshPitchWidth, pw);
        EXPECT_EQ(g_meshLength, meant[0]);
        EXPECT_EQ(g_meshWidth, meant[1]);
    }
}

}  // namespace
