// The host channel's block and helpers, run on a block in memory as the host fills it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "contour/elevation_table.h"
#include "model/outline_edit.h"
#include "model/record_block.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/folders.h"
#include "platform/text_io.h"
#include "pointedit/point_array.h"
#include "route/route_data.h"
#include "shell/host_channel.h"
#include "shell/tool_mode.h"
#include "view/display_flags.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"
#include "volume/mesh_data.h"
#include "../support/bad_number_fields.h"
#include "../support/file_size_limit.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/test_data.h"

namespace fs = std::filesystem;

namespace {
class HostBlock : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        m_bytes.assign(sizeof(ExternalCommandBlock) + 2 * kHostStringBytes, 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
    }
    void TearDown() override { ReleaseDataModel(); }
    ExternalCommandBlock& Block() { return *reinterpret_cast<ExternalCommandBlock*>(m_bytes.data()); }
    std::string Text() { return Cp932ToUtf8(std::string(Block().resultText, strnlen(Block().resultText, 512))); }
    std::string Run(int32_t command, size_t size = 0) {
        std::string path = "unchanged";
        m_carriedOut = RunExternalCommandOn(command, m_bytes.data(), size ? size : m_bytes.size(), path, m_hooks);
        return path;
    }
    void AddPoints(const std::vector<std::pair<double, double>>& xy) {
        for (const auto& [x, y] : xy) {
            ++g_pointCount;
            RandomPoint& p = WritePoints()[g_pointCount];
            p = RandomPoint{};
            p.x = x;
            p.y = y;
            const std::string name = "P" + std::to_string(g_pointCount % 1000);
            std::memcpy(p.name, name.c_str(), name.size() + 1);
        }
        WritePoints()[g_pointCount + 1] = RandomPoint{};
        WritePoints()[g_pointCount + 1].hidden = kEndMarker;
        g_pointsPresent = -1;
    }

    std::vector<char> m_bytes;
    ExternalCommandHooks m_hooks;
    bool m_carriedOut = false;
};
}  // namespace

TEST_F(HostBlock, VersionCheckedFirst) {
    Block().version = 102;
    AddPoints({{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(Run(4), "");
    EXPECT_EQ(Block().resultCode, 99);
    EXPECT_EQ(Text(), "Quarvelのバージョンが異なります");
    EXPECT_EQ(g_pointCount, 3);  // untouched
}

TEST_F(HostBlock, CommandZeroAnswers103AndSwitchesThePointToolBar) {
    std::vector<int> posted;
    m_hooks.postFrameCommand = [&](int id) { posted.push_back(id); };
    std::strcpy(Block().basePath, "/out/site");
    EXPECT_EQ(Run(0), "/out/site.RND");
    EXPECT_EQ(Block().resultCode, 103);
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_EQ(posted, std::vector<int>{32787});
    EXPECT_EQ(g_showMesh, 0);  // a code above 10 hides the mesh
}

TEST_F(HostBlock, CommandFourClearsEverythingAndLeavesNoPath) {
    AddPoints({{1, 2}, {3, 4}, {5, 6}});
    g_meshLength = 50;
    std::strcpy(Block().basePath, "/out/site");
    AppendSliceLevel(12.5, 1);
    EXPECT_EQ(Run(4), "");
    EXPECT_EQ(g_pointCount, 0);
    EXPECT_EQ(g_sliceLevelCount, 0);
    EXPECT_EQ(g_pointsPresent, 0);
    EXPECT_EQ(g_meshLength, 0);
    EXPECT_EQ(Block().resultCode, 12345);  // unchanged
    EXPECT_EQ(Text(), "正常終了");
    // An empty base path: no name.
    Block().basePath[0] = 0;
    EXPECT_EQ(Run(77), "");
    EXPECT_EQ(g_currentDataPath, "NoName.RND");
}

// Damaged requests say so and change nothing.
TEST_F(HostBlock, BadRequestsGiveATextAndLeaveTheData) {
    struct Case {
        const char* what;
        std::function<void(ExternalCommandBlock&)> damage;
        size_t size;
        int command;
    };
    const Case kCases[] = {
        {"short mapping", [](ExternalCommandBlock&) {}, 1000, 4},
        {"base path without end", [](ExternalCommandBlock& b) { std::memset(b.basePath, 'a', 512); }, 0, 4},
        {"first file without end", [](ExternalCommandBlock& b) { std::memset(b.firstInputFile, 'a', 512); }, 0, 4},
        {"base path of 256", [](ExternalCommandBlock& b) { std::memset(b.basePath, 'a', 256); }, 0, 4},
        {"extra files beyond the mapping", [](ExternalCommandBlock& b) { b.extraFileCount = 3; }, 0, 1},
        {"negative extra file count", [](ExternalCommandBlock& b) { b.extraFileCount = -1; }, 0, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ASSERT_EQ(GrowPointBlock(100), 0);
        AddPoints({{1, 2}, {3, 4}, {5, 6}});
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
        c.damage(Block());
        EXPECT_EQ(Run(c.command, c.size), "");
        EXPECT_FALSE(m_carriedOut);  // the frame keeps the document's title and modified flag
        EXPECT_FALSE(Text().empty());
        EXPECT_NE(Text(), "正常終了");
        EXPECT_EQ(Block().resultCode, 12345);
        EXPECT_EQ(g_pointCount, 3);
    }
    // 255 characters are still taken.
    std::fill(m_bytes.begin(), m_bytes.end(), 0);
    Block().version = kHostBlockVersion;
    std::memset(Block().basePath, 'a', 255);
    EXPECT_EQ(Run(0).size(), 259u);
}

// Only a request that acted on the data may retitle the document and clear its modified
// flag: refused ones, command 0 and codes without an action leave both.
TEST_F(HostBlock, OnlyRequestsThatActAreAdoptedByTheDocument) {
    const struct {
        const char* what;
        int32_t version;
        int command;
        bool carriedOut;
    } kCases[] = {
        {"wrong version", 102, 4, false},
        {"command 0", kHostBlockVersion, 0, false},
        {"unknown command", kHostBlockVersion, 77, false},
        {"command 4", kHostBlockVersion, 4, true},
    };
    for (const auto& c : kCases) {
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = c.version;
        std::strcpy(Block().basePath, "/out/site");
        m_carriedOut = !c.carriedOut;
        Run(c.command);
        EXPECT_EQ(m_carriedOut, c.carriedOut) << c.what;
    }
}

TEST(HostChannel, InputKindsByTheFirstFourCharactersOfTheExtension) {
    const std::pair<const char*, int> kCases[] = {
        {"/a/b.RND", 0},    {"/a/b.rnd", 0},  {"/a/b.RNDX", 0},  {"/a/b.Dxf", 10}, {"/a/b.BN2", 200},
        {"/a/b.bn2x", 200}, {"/a/b.BN5", 9},  {"/a/b.csv", 9},   {"/a/b", 9},      {"/a.RND/b", 9},
        {"/a/b.", 9},       {"", 9},
    };
    for (const auto& [path, kind] : kCases) EXPECT_EQ(ClassifyInputExtension(path), kind) << path;
}

TEST_F(HostBlock, OutlinePointsMoveToTheFrontInOutlineOrder) {
    AddPoints({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {6, 6}});
    // Outline 4, 2, 5 (closed); points 1, 3, 6 are inside.
    ClearOutline();
    for (int p : {4, 2, 5}) g_outline.Append(p);
    g_outline.Close();
    ReorderOutlinePointsFirst();
    ASSERT_EQ(g_pointCount, 3);
    const double xs[] = {10, 10, 0}, ys[] = {10, 0, 10};
    // The outline keeps its vertex order over the new numbers 1..3.
    std::set<int> numbers;
    for (int k = 1; k <= 3; ++k) {
        const int p = g_outline[k];
        numbers.insert(p);
        ASSERT_GE(p, 1);
        ASSERT_LE(p, 3);
        EXPECT_EQ(g_points[p].x, xs[k - 1]);
        EXPECT_EQ(g_points[p].y, ys[k - 1]);
    }
    EXPECT_EQ(numbers.size(), 3u);
    EXPECT_EQ(g_outline[4], g_outline[1]);
    EXPECT_EQ(g_points[4].hidden, kEndMarker);
}

TEST_F(HostBlock, MeshExtentCoversTheDataOnThePitchGrid) {
    AddPoints({{12.3, 40.0}, {57.8, 45.5}, {30.0, 41.0}});
    WritePoints()[3].invalid = 1;  // left out
    CalcHostMeshExtent(10);
    EXPECT_DOUBLE_EQ(g_meshOriginX, 10);
    EXPECT_DOUBLE_EQ(g_meshLength, 52);
    EXPECT_DOUBLE_EQ(g_meshOriginY, 40);
    EXPECT_DOUBLE_EQ(g_meshWidth, 10 * (4 + 1.2) - 40);
    EXPECT_EQ(g_meshAreaDefined, 1);
    CalcHostMeshExtent(0.0001);  // too small: 1
    EXPECT_DOUBLE_EQ(g_meshPitchLength, 1.0);
    EXPECT_DOUBLE_EQ(g_meshOriginX, 12);
}

TEST(HostChannel, MeshHeaderNeedsTenFields) {
    const fs::path dir = fs::temp_directory_path() / ("nostrel-msh-" + std::to_string(getpid()));
    fs::create_directories(dir);
    auto write = [&](const std::string& sixth) {
        std::ofstream out(dir / "plan.MSH", std::ios::binary);
        for (int i = 0; i < 5; ++i) out << "header\r\n";
        out << sixth << "\r\n";
    };
    write("100.5,200.25,0,50,40,5,4,x,11,9,rest");
    EXPECT_EQ(ReadMshHeader((dir / "plan").string()), 10);
    EXPECT_DOUBLE_EQ(g_meshOriginX, 100.5);
    EXPECT_DOUBLE_EQ(g_meshOriginY, 200.25);
    EXPECT_DOUBLE_EQ(g_meshLength, 50);
    EXPECT_DOUBLE_EQ(g_meshPitchWidth, 4);
    EXPECT_EQ(g_meshColumns, 11);
    EXPECT_EQ(g_meshRows, 9);
    write("100.5,200.25,0,50,40,5,4,x,11");  // 8 commas
    EXPECT_EQ(ReadMshHeader((dir / "plan").string()), 0);
    EXPECT_EQ(g_meshAreaDefined, 0);
    EXPECT_DOUBLE_EQ(g_meshPitchLength, 1.0);
    EXPECT_EQ(ReadMshHeader((dir / "missing").string()), 0);
    // Each field the frame takes, holding no number: refused, the start frame kept.
    const std::vector<std::string> fields = {"100.5", "200.25", "0", "50", "40", "5", "4", "1", "11", "9"};
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k == 7) continue;  // the flag is not read
        std::vector<std::string> bad = testsupport::AllBadNumberFields();
        if (k >= 8) bad.insert(bad.end(), {"11.5", "2147483648", "1e1"});
        for (const std::string& b : bad) {
            if (b.find(',') != std::string::npos) continue;  // a comma is a field of its own
            SCOPED_TRACE(std::to_string(k) + " [" + b + "]");
            std::string line;
            for (size_t i = 0; i < fields.size(); ++i) line += (i ? "," : "") + (i == k ? b : fields[i]);
            write(line);
            EXPECT_EQ(ReadMshHeader((dir / "plan").string()), 0);
            EXPECT_EQ(g_meshAreaDefined, 0);
            EXPECT_DOUBLE_EQ(g_meshPitchLength, 1.0);
            EXPECT_TRUE(std::isfinite(g_meshOriginX) && std::isfinite(g_meshOriginY));
        }
    }
    fs::remove_all(dir);
}

// The header line is found whatever ends the lines: LF, CR LF, or the lone CR of files that
// passed through an old Macintosh, as the mesh reader takes them; a mark at the start and a
// missing last line end change nothing.
TEST(HostChannel, MeshHeaderReadWithEveryLineEnd) {
    const fs::path dir = fs::temp_directory_path() / ("nostrel-msh-ends-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char* end : {"\n", "\r\n", "\r"}) {
        for (const char* mark : {"", "\xEF\xBB\xBF"}) {
            for (bool lastEnd : {true, false}) {
                SCOPED_TRACE(testing::Message() << "end " << (end[0] == '\r' ? (end[1] ? "CRLF" : "CR") : "LF")
                                                << " mark " << (*mark != 0) << " last end " << lastEnd);
                {
                    std::ofstream out(dir / "plan.MSH", std::ios::binary);
                    out << mark;
                    for (int i = 0; i < 5; ++i) out << "*****" << end;
                    out << "999999.875,-0.000,0,50,40,5,4,0,11,9" << (lastEnd ? end : "");
                }
                EXPECT_EQ(ReadMshHeader((dir / "plan").string()), 9);
                EXPECT_EQ(g_meshAreaDefined, 1);
                EXPECT_DOUBLE_EQ(g_meshOriginX, 999999.875);
                EXPECT_DOUBLE_EQ(g_meshOriginY, 0.0);
                EXPECT_DOUBLE_EQ(g_meshLength, 50);
                EXPECT_DOUBLE_EQ(g_meshPitchWidth, 4);
                EXPECT_EQ(g_meshColumns, 11);
                EXPECT_EQ(g_meshRows, 9);
            }
        }
    }
    fs::remove_all(dir);
}

// A host request may come before the window has a size: showing all keeps a usable scale.
TEST_F(HostBlock, ShowingAllBeforeTheWindowHasASizeKeepsTheScale) {
    AddPoints({{1, 2}, {30, 40}, {5, 60}});
    const int32_t savedX = g_bufferMaxX, savedY = g_bufferMaxY;
    g_bufferMaxX = g_bufferMaxY = 0;
    g_viewScale = 25.6;
    Run(0);
    EXPECT_GT(g_viewScale, 0);
    EXPECT_TRUE(std::isfinite(g_viewScale));
    g_bufferMaxX = 800;
    g_bufferMaxY = 600;
    Run(0);
    EXPECT_GT(g_viewScale, 0);
    EXPECT_TRUE(std::isfinite(g_viewScale));
    EXPECT_TRUE(std::isfinite(g_viewCenterX) && std::isfinite(g_viewCenterY));
    g_bufferMaxX = savedX;
    g_bufferMaxY = savedY;
}

// ---- commands on input files ----
namespace {
std::string FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kData = TestData("");

// A folder of its own per test, removed at the end.
class HostFiles : public HostBlock {
protected:
    void SetUp() override {
        HostBlock::SetUp();
        m_dir = fs::temp_directory_path() /
                ("nostrel-hostfiles-" + std::to_string(getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
        HostBlock::TearDown();
    }
    // Copies fixtures into the folder under new names.
    fs::path Copy(const std::string& fixture, const std::string& as) {
        fs::copy_file(kData / fixture, m_dir / as, fs::copy_options::overwrite_existing);
        return m_dir / as;
    }
    void SetPath(char (&field)[kHostStringBytes], const fs::path& path) {
        const std::string s = path.string();
        ASSERT_LT(s.size(), kHostStringBytes);
        std::memcpy(field, s.c_str(), s.size() + 1);
    }
    void SetExtra(int i, const fs::path& path) {
        const std::string s = path.string();
        std::memcpy(m_bytes.data() + kHostExtraFilesOffset + i * kHostStringBytes, s.c_str(), s.size() + 1);
    }
    void WriteFile(const std::string& name, const std::string& text) {
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    static std::vector<std::string> Lines(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The nine points of the 20 m grid, read with the program's reader.
    void LoadGrid() {
        std::FILE* f = std::fopen((kData / "plan_grid.RND").c_str(), "rb");
        ASSERT_EQ(ReadRndText(f), 0);
        ASSERT_EQ(g_pointCount, 9);
        g_pointsPresent = -1;
    }
    // Command 11 over the 20 m grid saved as "ground": a mesh of pitch 5 as "current".
    std::string LayGroundMesh() {
        Copy("plan_grid.RND", "ground.RND");
        Copy("plan_grid.TRI", "ground.TRI");
        SetPath(Block().meshPath, m_dir / "ground");
        SetPath(Block().basePath, m_dir / "current");
        Block().meshPitch = 5;
        return Run(11);
    }
    // Command 12 over a .MSH whose sixth line is `sixth`: refused as a bad header, nothing
    // written.
    void ExpectMshHeaderRefused(const std::string& sixth) {
        SCOPED_TRACE(sixth);
        std::string header;
        for (int i = 0; i < 5; ++i) header += "x\r\n";
        WriteFile("frame.MSH", header + sixth + "\r\n");
        SetPath(Block().meshPath, m_dir / "frame");
        SetPath(Block().secondMeshPath, m_dir / "ground");
        SetPath(Block().basePath, m_dir / "other");
        Block().resultCode = 12345;
        Run(12);
        EXPECT_EQ(Block().resultCode, 96);
        EXPECT_EQ(Text(), "作業前MSHファイル異常");
        EXPECT_FALSE(fs::exists(m_dir / "other.MSH"));
    }
    fs::path m_dir;
};

std::string Bnd(int count, const std::vector<int>& vertices) {
    std::string s;
    for (int i = 0; i < 5; ++i) s += "********************\r\n";
    s += "BOUND1\r\n" + std::to_string(count) + "\r\n";
    for (int v : vertices) s += std::to_string(v) + "\r\n";
    return s;
}
}  // namespace

// The .BND beside an RND input: its count is only a claim, and one bad number drops it all.
TEST_F(HostFiles, BndOutlineIsTakenOnlyWhole) {
    const std::vector<int> ring = {1, 2, 3, 6, 9, 8, 7, 4};
    struct Case {
        const char* what;
        std::string bnd;
        int count;
    } const kCases[] = {
        {"whole", Bnd(8, ring), 8},
        {"count beyond the lines", Bnd(12, ring), 0},
        {"count beyond the outline list", Bnd(199999, ring), 0},
        {"huge count", Bnd(2000000000, ring), 0},
        {"negative count", Bnd(-3, ring), 0},
        {"number beyond the points", Bnd(8, {1, 2, 3, 6, 10, 8, 7, 4}), 0},
        {"two vertices", Bnd(2, {1, 2}), 0},
        {"control character ends", Bnd(8, {1, 2, 3}) + "\x01\r\n6\r\n9\r\n8\r\n7\r\n", 0},
    };
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        LoadGrid();
        WriteFile("site.BND", c.bnd);
        std::string copy = "stale";
        ReadBndOutline(rnd.string(), &copy);
        EXPECT_EQ(g_outline.Count(), c.count);
        // Asked again whether the file holds a closed outline, the answer is the same: no
        // part of a broken list passes for one.
        EXPECT_EQ(CheckBndClosed(rnd.string()), c.count > 2 ? 1 : 0);
        EXPECT_EQ(g_outline.Count(), c.count);
        if (c.count == 0) {
            EXPECT_EQ(copy, "");
            continue;
        }
        EXPECT_EQ(g_outline[9], g_outline[1]);
        // The copy holds the vertices' coordinates in outline order.
        const auto lines = Lines(copy);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[3], "1010.0000, 2020.0000, 105.5000\r");
        fs::remove(copy);
    }
    // A count or a vertex that is no whole number drops the outline.
    for (const std::string& bad : testsupport::AllBadNumberFields()) {
        for (int spot = 0; spot < 2; ++spot) {
            SCOPED_TRACE(std::to_string(spot) + " [" + bad + "]");
            InitDataModel();
            LoadGrid();
            std::string text = Bnd(8, ring);
            const size_t at = spot == 0 ? text.find("BOUND1\r\n") + 8 : text.find("\r\n6\r\n") + 2;
            text.replace(at, 1, bad + (bad.empty() ? "0" : ""));  // an empty vertex line would end the list
            WriteFile("site.BND", text);
            std::string copy = "stale";
            ReadBndOutline(rnd.string(), &copy);
            EXPECT_EQ(g_outline.Count(), 0);
            EXPECT_EQ(copy, "");
        }
    }
    // Lower-case companion, no copy asked for.
    InitDataModel();
    LoadGrid();
    fs::remove(m_dir / "site.BND");
    WriteFile("site.bnd", Bnd(8, ring));
    ReadBndOutline(rnd.string(), nullptr);
    EXPECT_EQ(g_outline.Count(), 8);
    EXPECT_EQ(CheckBndClosed(rnd.string()), 1);
    EXPECT_EQ(CheckBndClosed((m_dir / "site.txt").string()), 0);  // not an RND input
}

// Path fields in CP932, as hosts write them: an input under a folder named 日本 is read
// and its outline written beside it. UTF-8 that does not read as CP932 still works.
TEST_F(HostFiles, PathFieldsAreReadAsCp932) {
    const struct {
        const char* what;
        std::string folderUtf8, folderInField;
    } kCases[] = {
        {"CP932", "日本", "\x93\xFA\x96\x7B"},  // 日本 in CP932, by the code table
        {"UTF-8", "日本語", "日本語"},
        // UTF-8 bytes that are CP932 text too (Python's cp932 codec reads 日本 as 譌･譛ｬ):
        // only the UTF-8 reading names a file.
        {"UTF-8 that reads as CP932: 日本", "日本", "日本"},
        {"UTF-8 that reads as CP932: 表ソ能", "表ソ能", "表ソ能"},
        {"UTF-8 that reads as CP932: 髙①", "髙①", "髙①"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ASSERT_EQ(GrowPointBlock(100), 0);
        fs::remove_all(m_dir / c.folderUtf8);
        fs::create_directories(m_dir / c.folderUtf8);
        fs::copy_file(kData / "plan_grid.RND", m_dir / c.folderUtf8 / "grid.RND");
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        const std::string field = (m_dir / "").string() + c.folderInField + "/grid.RND";
        std::memcpy(Block().firstInputFile, field.c_str(), field.size() + 1);
        Run(5);
        EXPECT_EQ(Block().resultCode, -5) << Text();
        EXPECT_TRUE(fs::exists(m_dir / c.folderUtf8 / "grid.BN5"));
    }
}

// Both readings of a path name a folder: the host's own code page, CP932, is meant.
TEST_F(HostFiles, PathFieldNamingFilesInBothReadingsIsCp932) {
    const std::string utf8 = "日本", cp932Reading = "譌･譛ｬ";  // the CP932 reading of 日本's UTF-8 bytes
    for (const std::string& folder : {utf8, cp932Reading}) {
        fs::create_directories(m_dir / folder);
        fs::copy_file(kData / "plan_grid.RND", m_dir / folder / "grid.RND");
    }
    ASSERT_EQ(GrowPointBlock(100), 0);
    Block().firstFileFlag = 1;
    SetPath(Block().firstInputFile, m_dir / utf8 / "grid.RND");
    Run(5);
    EXPECT_EQ(Block().resultCode, -5) << Text();
    EXPECT_TRUE(fs::exists(m_dir / cp932Reading / "grid.BN5"));
    EXPECT_FALSE(fs::exists(m_dir / utf8 / "grid.BN5"));
}

// A mesh from saved data, and the base path to save beside, in folders whose UTF-8 names
// are CP932 text too.
TEST_F(HostFiles, MeshAndBasePathsInUtf8Folders) {
    for (const std::string folder : {"日本", "表ソ能", "髙①"}) {
        SCOPED_TRACE(folder);
        InitDataModel();
        fs::create_directories(m_dir / folder);
        Copy("plan_grid.RND", folder + "/ground.RND");
        Copy("plan_grid.TRI", folder + "/ground.TRI");
        SetPath(Block().meshPath, m_dir / folder / "ground");
        SetPath(Block().basePath, m_dir / folder / "current");
        Block().meshPitch = 5;
        EXPECT_EQ(Run(11), (m_dir / folder / "current.RND").string());
        EXPECT_EQ(Text(), "正常終了");
        EXPECT_TRUE(fs::exists(m_dir / folder / "current.MSH"));
    }
}

// Command 1 saving under a base path in an ASCII folder, its name in UTF-8 or in CP932:
// the files are named as the host meant. UTF-8 bytes are often CP932 text as well (表ソ能
// reads 陦ｨ繧ｽ閭ｽ), CP932 kana and kanji almost never valid UTF-8. Random names from
// characters of both kinds; NOSTREL_RANDOM_COUNT sets how many.
TEST_F(HostFiles, CommandOneNamesOutputsAsTheHostMeant) {
    // UTF-8 and CP932 (by Python's cp932 codec) of kana, kanji and symbols, and ASCII.
    const struct {
        const char* utf8;
        const char* cp932;
    } kChars[] = {
        {"表", "\x95\x5c"}, {"ソ", "\x83\x5c"}, {"能", "\x94\x5c"}, {"日", "\x93\xfa"}, {"本", "\x96\x7b"},
        {"髙", "\xee\xe0"}, {"①", "\x87\x40"}, {"計", "\x8c\x76"}, {"画", "\x89\xe6"}, {"測", "\x91\xaa"},
        {"点", "\x93\x5f"}, {"地", "\x92\x6e"}, {"盤", "\x94\xd5"}, {"あ", "\x82\xa0"}, {"ん", "\x82\xf1"},
        {"カ", "\x83\x4a"}, {"ー", "\x81\x5b"}, {"漢", "\x8a\xbf"}, {"鑚", "\xe8\x73"}, {"臘", "\xe4\x63"},
        {"ｱ", "\xb1"},      {"ﾃ", "\xc3"},      {"ｩ", "\xa9"},      {"_", "_"},        {"a", "a"},
        {"7", "7"},
    };
    struct Name {
        std::string utf8, cp932;
    };
    std::vector<Name> names = {{"表ソ能_out", "\x95\x5c\x83\x5c\x94\x5c_out"}};
    const int count = testsupport::RandomCaseCount(12);
    std::mt19937 rng(59);
    for (int n = 0; n < count; ++n) {
        Name name;
        const int length = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < length; ++k) {
            const auto& c = kChars[rng() % std::size(kChars)];
            name.utf8 += c.utf8;
            name.cp932 += c.cp932;
        }
        names.push_back(name);
    }
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    int ran = 0, ambiguous = 0;
    for (const Name& name : names) {
        for (const bool cp932 : {false, true}) {
            const std::string field = cp932 ? name.cp932 : name.utf8;
            // CP932 bytes that are valid UTF-8 too (ﾃｩ is é) are read as UTF-8.
            if (cp932 && field != name.utf8 && IsValidUtf8(field)) {
                ++ambiguous;
                continue;
            }
            SCOPED_TRACE(name.utf8 + (cp932 ? " in CP932" : " in UTF-8"));
            InitDataModel();
            g_pointCapacity = 100;
            ASSERT_EQ(GrowPointBlock(100), 0);
            Block().resultCode = 12345;
            Block().firstFileFlag = 1;
            Block().noMeshFlag = 1;
            SetPath(Block().firstInputFile, rnd);
            SetPath(Block().basePath, (m_dir / "").string() + field);
            EXPECT_EQ(Run(1), (m_dir / name.utf8).string() + ".RND");
            EXPECT_EQ(Text(), "正常終了");
            EXPECT_TRUE(fs::exists(m_dir / (name.utf8 + ".RND")));
            EXPECT_TRUE(fs::exists(m_dir / (name.utf8 + ".TRI")));
            for (const auto& entry : fs::directory_iterator(m_dir)) {
                const std::string file = entry.path().filename().string();
                if (file != "site.RND" && file != "site.BND") {
                    EXPECT_EQ(file.substr(0, name.utf8.size() + 1), name.utf8 + ".") << file;
                    fs::remove(entry.path());
                }
            }
            ++ran;
        }
    }
    std::printf("%d output names written as meant, %d CP932 names that are UTF-8 too left out\n", ran, ambiguous);
}

// Command 5 over a survey whose outline points lie on and a hair beside zero: the .BN5,
// as Python reads it, holds no value that shows zero with a minus sign.
TEST_F(HostFiles, CommandFiveWritesZeroWithoutASign) {
    testsupport::NearPrintedZero draw(98127);
    const int32_t cases = testsupport::RandomCaseCount(6);
    for (int32_t q = 0; q < cases; ++q) {
        SCOPED_TRACE("case " + std::to_string(q));
        std::string rnd;
        for (int i = 0; i < 5; ++i) rnd += "********************\r\n";
        for (int32_t k = 0; k < 9; ++k) {
            // Values of five decimals beside zero, as another program may write them.
            const double x = 10.0 * (k / 3) + (k / 3 == 0 ? draw.Four() : 0.0);
            const double y = 10.0 * (k % 3) + (k % 3 == 0 ? draw.Four() : 0.0);
            rnd += FormatString("P%-9d%14.5f  %14.5f  %10.5f  0  0  0\r\n", k + 1, x, y, draw.Four());
        }
        const std::string name = "zero" + std::to_string(q);
        WriteFile(name + ".RND", rnd);
        Block().firstFileFlag = 1;
        SetPath(Block().firstInputFile, m_dir / (name + ".RND"));
        Run(5);
        ASSERT_EQ(Block().resultCode, -5) << Text();
        std::ifstream in(m_dir / (name + ".BN5"), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(testsupport::SignedZeroFields({text}, m_dir), std::vector<std::string>{});
    }
}

// Command 5: the automatic outline of an input as .BN5 beside it.
TEST_F(HostFiles, CommandFiveWritesTheOutlineBesideTheInput) {
    const fs::path rnd = Copy("plan_grid.RND", "survey.RND");
    Block().firstFileFlag = 1;
    SetPath(Block().firstInputFile, rnd);
    Run(5);
    EXPECT_EQ(Block().resultCode, -5);
    EXPECT_EQ(Text(), "正常終了");
    const auto lines = Lines(m_dir / "survey.BN5");
    ASSERT_GE(lines.size(), 4u);
    std::set<std::pair<double, double>> corners;
    for (const std::string& line : lines) {
        double x, y, z;
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf, %lf, %lf", &x, &y, &z), 3) << line;
        EXPECT_EQ(line.back(), '\r');
        EXPECT_FALSE(x == 1010 && y == 2010) << "the inner point is no outline vertex";
        if ((x == 1000 || x == 1020) && (y == 2000 || y == 2020)) corners.insert({x, y});
    }
    EXPECT_EQ(corners.size(), 4u);
    // A write failing half way keeps the outline file that was there.
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(m_dir / "survey.BN5", [&] {
        Run(5);
        EXPECT_EQ(Block().resultCode, 92);
        EXPECT_EQ(Text(), "外周ファイル保存失敗(読取専用)");
    }));

    // A read-only .BN2 beside the input: nothing written.
    fs::remove(m_dir / "survey.BN5");
    WriteFile("survey.BN2", "1,2,3\r\n");
    fs::permissions(m_dir / "survey.BN2", fs::perms::owner_read | fs::perms::group_read);
    Block().resultCode = 12345;
    Run(5);
    EXPECT_EQ(Block().resultCode, 92);
    EXPECT_EQ(Text(), "外周ファイル保存失敗(読取専用)");
    EXPECT_FALSE(fs::exists(m_dir / "survey.BN5"));

    // An outline read from the .BND is not rewritten.
    WriteFile("survey.BND", Bnd(8, {1, 2, 3, 6, 9, 8, 7, 4}));
    Block().resultCode = 12345;
    Run(5);
    EXPECT_EQ(Block().resultCode, 12345);
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_EQ(g_outline.Count(), 8);

    // Too few points and no outline.
    WriteFile("two.txt", "1,1,1\r\n5,5,5\r\n");
    SetPath(Block().firstInputFile, m_dir / "two.txt");
    Run(5);
    EXPECT_EQ(Block().resultCode, 91);
    EXPECT_EQ(Text(), "外周ファイルにデータがありません");
}

// A result saved onto the open document, whose .TRI its load took only in part (an edge naming
// a point the survey does not have): the request's own TIN is written there, as the file's
// layout reads it back, and the request is answered as done; the .TRI no longer names
// points of a survey that is gone.
TEST_F(HostFiles, CommandOneOntoAPartlyReadTinFileWritesTheNewTin) {
    const fs::path site = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    const fs::path input = Copy("plan_grid.RND", "input.RND");
    Copy("plan_grid.BND", "input.BND");
    std::string tri;
    auto put = [&tri](int32_t v) {
        for (int k = 0; k < 4; ++k) tri += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xff);
    };
    // Header 0, holes not inverted, two records, 1; then A, B, apex back, apex search.
    for (int32_t v : {0, 0, 2, 1, 1, 2, kNoApex, 3, 1, 50, kNoApex, 2}) put(v);
    WriteFile("site.TRI", tri);
    g_currentDataPath = site.string();
    ASSERT_EQ(ReadRndDocument(), -1);
    ASSERT_EQ(g_tinEdgeCount, 1);

    Block().firstFileFlag = 1;
    Block().noMeshFlag = 1;
    SetPath(Block().firstInputFile, input);
    SetPath(Block().basePath, m_dir / "site");
    EXPECT_EQ(Run(1), site.string());
    EXPECT_EQ(Text(), "正常終了");
    ASSERT_GT(g_tinEdgeCount, 1);
    std::ifstream in(m_dir / "site.TRI", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto at = [&bytes](size_t k) {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(bytes[4 * k + b]);
        return static_cast<int32_t>(v);
    };
    ASSERT_EQ(bytes.size(), 16 + 16 * static_cast<size_t>(g_tinEdgeCount));
    EXPECT_EQ(at(2), g_tinEdgeCount);
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        const TinEdge& e = g_tinEdges[i];
        EXPECT_EQ(std::vector<int32_t>({at(4 * i), at(4 * i + 1), at(4 * i + 2), at(4 * i + 3)}),
                  std::vector<int32_t>({e.a, e.b, e.apexBack, e.apexSearch}))
            << i;
        for (int32_t v : {at(4 * i), at(4 * i + 1)}) EXPECT_TRUE(v != 0 && std::abs(v) <= g_pointCount) << i;
    }
}

// A result saved for the host is the document adopted: each name held is the name its .RND
// holds, a control character in it blanked as the file has it.
TEST_F(HostFiles, CommandOneHoldsTheNamesItsFileHolds) {
    const std::vector<std::string> names = {
        "ABCDEFGHIJK",                                      // eleven bytes
        "\x91\xaa\x93\x5f\x82\x50\x82\x51\x82\x52X",  // five double-byte characters and one
        "ABCDEFGHI\x82\xa0",                              // a character across the tenth column
        "A\x01" "B",                                         // a control character inside
        "SHORT",
        "#12AB3F",
    };
    std::string text;
    for (size_t i = 0; i < names.size() + 3; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f,%s\r\n", 1e6 + 10.0 * (i % 3) + 1e-4 * i,
                      2e6 + 10.0 * (i / 3), 5.0 + i, i < names.size() ? names[i].c_str() : "P");
        text += line;
    }
    WriteFile("named.txt", text);
    Block().firstFileFlag = 1;
    Block().noMeshFlag = 1;
    SetPath(Block().firstInputFile, m_dir / "named.txt");
    SetPath(Block().basePath, m_dir / "named");
    EXPECT_EQ(Run(1), (m_dir / "named.RND").string());
    ASSERT_EQ(Text(), "正常終了");
    const std::vector<std::string> lines = Lines(m_dir / "named.RND");
    ASSERT_EQ(lines.size(), 5 + static_cast<size_t>(g_pointCount));
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        std::string columns = lines[4 + i].substr(0, 10);
        columns.erase(columns.find_last_not_of(' ') + 1);
        EXPECT_EQ(std::string(g_points[i].name), columns) << i;
    }
}

// Commands 1 and 2 that cannot finish say why; a failed save is no success.
TEST_F(HostFiles, CommandOneFailuresAreTold) {
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    Block().firstFileFlag = 1;
    Block().noMeshFlag = 1;
    SetPath(Block().firstInputFile, rnd);
    SetPath(Block().basePath, m_dir / "missing-folder" / "out");
    EXPECT_EQ(Run(1), "");
    EXPECT_EQ(Text(), "結果ファイル保存失敗");
    EXPECT_GT(g_tinEdgeCount, 0);  // the work is kept, loaded

    // An outline file that cannot be replaced (it links to a name with no room for the
    // temporary beside it): the older one, whole and of the very size, is no saved result.
    SetPath(Block().basePath, m_dir / "kept");
    EXPECT_EQ(Run(1), m_dir / "kept.RND");
    ASSERT_EQ(Text(), "正常終了");
    const fs::path crowded = m_dir / testsupport::NameWithoutRoomForATemporary(".BND");
    fs::rename(m_dir / "kept.BND", crowded);
    fs::create_symlink(crowded, m_dir / "kept.BND");
    const std::vector<std::string> older = Lines(crowded);
    Run(1);
    EXPECT_EQ(Text(), "結果ファイル保存失敗");
    EXPECT_EQ(Lines(crowded), older);

    // The TIN block cannot grow.
    SetPath(Block().basePath, m_dir / "out");
    InitDataModel();
    g_pointCapacity = 100;
    ASSERT_EQ(GrowPointBlock(100), 0);
    ASSERT_EQ(GrowTinEdgeBlock(8), 0);
    g_tinEdgeCapacity = 8;
    Block().resultCode = 12345;
    InjectAllocationFailures(0, 1000);
    Run(1);
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(Block().resultCode, 93);
    EXPECT_EQ(Text(), "三角網計算に失敗");
    EXPECT_FALSE(fs::exists(m_dir / "out.RND"));

    // Only three points in all.
    WriteFile("three.txt", "1,1,1\r\n5,5,5\r\n9,1,3\r\n");
    SetPath(Block().firstInputFile, m_dir / "three.txt");
    Run(1);
    EXPECT_EQ(Block().resultCode, 92);
    EXPECT_EQ(Text(), "ファイル内にデータがありません");
    // The temporary outline copy does not outlive the request.
    EXPECT_FALSE(fs::exists(TempFolder() / "TEMPBND.BN2"));
}

// A request that fails before its result is saved leaves the document without a name: the
// base file is not this request's (it may be an earlier one's), and a later save would
// write the partial data over it.
TEST_F(HostFiles, CommandOneFailuresNameNoDocument) {
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    WriteFile("three.txt", "1,1,1\r\n5,5,5\r\n9,1,3\r\n");
    WriteFile("two.txt", "1,1,1\r\n5,5,5\r\n");
    auto request = [&](const fs::path& first) {
        std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().noMeshFlag = 1;
        SetPath(Block().firstInputFile, first);
        SetPath(Block().basePath, m_dir / "out");
        return Run(1);
    };
    ASSERT_EQ(request(rnd), (m_dir / "out.RND").string());
    ASSERT_EQ(Text(), "正常終了");
    const std::vector<std::string> first = Lines(m_dir / "out.RND");
    const struct {
        const char* input;
        bool noMemory;
        int32_t code;
        const char* text;
    } kCases[] = {
        {"two.txt", false, 91, "外周ファイルにデータがありません"},
        {"three.txt", false, 92, "ファイル内にデータがありません"},
        {"site.RND", true, 93, "三角網計算に失敗"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        if (c.noMemory) {
            ASSERT_EQ(GrowTinEdgeBlock(8), 0);
            g_tinEdgeCapacity = 8;
            InjectAllocationFailures(0, 1000);
        }
        const std::string adopted = request(m_dir / c.input);
        InjectAllocationFailures(0, 0);
        EXPECT_EQ(adopted, "");
        EXPECT_EQ(Block().resultCode, c.code);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(Lines(m_dir / "out.RND"), first);
    }
}

// The same for the outline file (command 5) and the mesh volume (command 3): a document
// named after the base would be saved over a file the request never wrote.
TEST_F(HostFiles, CommandThreeAndFiveFailuresNameNoDocument) {
    WriteFile("two.txt", "1,1,1\r\n5,5,5\r\n");
    const struct {
        int command;
        int32_t code;
        const char* text;
    } kCases[] = {
        {5, 91, "外周ファイルにデータがありません"},
        {3, 0, "現況MSHファイル読込失敗"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.command);
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().zeroVolumeLimit = 0;
        SetPath(Block().firstInputFile, m_dir / "two.txt");
        SetPath(Block().meshPath, m_dir / "absent");
        SetPath(Block().secondMeshPath, m_dir / "absent");
        SetPath(Block().basePath, m_dir / "out");
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(Text(), c.text);
        if (c.code != 0) {
            EXPECT_EQ(Block().resultCode, c.code);
        }
    }
}

// A mesh pitch that is no number, or one so small against the extent that the node grid
// would not fit in memory, is answered with code 96 at once: no billions of nodes, nothing
// saved. A pitch that fits lays its mesh.
TEST_F(HostFiles, MeshPitchesTheGridCannotBearAreRefused) {
    const double kNan = std::numeric_limits<double>::quiet_NaN(), kInf = std::numeric_limits<double>::infinity();
    // 1000 km square: a pitch of 1 (what any pitch below 0.001 becomes) gives 10^12 nodes.
    WriteFile("wide.txt", "0,0,1\r\n1000000,0,2\r\n1000000,1000000,3\r\n0,1000000,4\r\n400000,600000,5\r\n");
    struct Case {
        int command;
        double pitch;
        bool refusedAtOnce;  // before anything is read
        bool laid;
    } cases[] = {
        {1, kNan, true, false},  {1, kInf, true, false},    {1, -kInf, true, false},  {1, 2e-212, false, false},
        {1, 1e-312, false, false}, {1, 0.5, false, false},  {1, 1.7e79, false, true}, {1, 250000, false, true},
        {11, kNan, true, false}, {11, kInf, true, false},   {11, 1e-312, false, true}, {11, 0.1, false, true},
        {11, 1.7e79, false, true},
    };
    Copy("plan_grid.RND", "ground.RND");
    Copy("plan_grid.TRI", "ground.TRI");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " " << c.pitch);
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        AddPoints({{5, 5}, {6, 7}});
        std::error_code ec;
        for (const char* name : {"out.RND", "out.TRI", "out.MSH"}) fs::remove(m_dir / name, ec);
        std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().edgeLengthMode = 0;
        Block().edgeLength = 100;
        Block().meshPitch = c.pitch;
        SetPath(Block().firstInputFile, m_dir / "wide.txt");
        SetPath(Block().meshPath, m_dir / "ground");
        SetPath(Block().basePath, m_dir / "out");
        const std::string adopted = Run(c.command);
        if (c.laid) {
            EXPECT_EQ(Text(), "正常終了");
            EXPECT_EQ(Block().resultCode, 12345);
            EXPECT_TRUE(fs::exists(m_dir / "out.MSH"));
            EXPECT_GT(g_meshColumns, 0);
            continue;
        }
        EXPECT_EQ(Block().resultCode, 96);
        EXPECT_EQ(Text(), "メッシュピッチが不適切");
        EXPECT_EQ(adopted, "");
        for (const char* name : {"out.RND", "out.TRI", "out.MSH"}) EXPECT_FALSE(fs::exists(m_dir / name)) << name;
        if (c.refusedAtOnce) {
            EXPECT_FALSE(m_carriedOut);
            EXPECT_EQ(g_pointCount, 2);
        }
    }

    // The pitches of a .MSH header (commands 2 and 12) are the file's: refused alike.
    for (const char* sixth : {"1000,2000,0,26,26,1e-300,1e-300,0,6,6", "1000,2000,0,26,26,1e-312,5,0,6,6",
                              "nan,2000,0,26,26,5,5,0,6,6", "1000,2000,0,1e300,26,0.001,5,0,6,6"})
        ExpectMshHeaderRefused(sixth);
}

// Command 2 lays its mesh on the frame of the .MSH it names: a frame that cannot be read is
// told as command 12 tells it, and nothing is saved, so the .MSH an earlier request left
// does not pass for this one's beside the new points.
TEST_F(HostFiles, CommandTwoRefusesAFrameItCannotRead) {
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    const std::string header = "*\r\n*\r\n*\r\n*\r\n*\r\n";
    auto request = [&] {
        std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        SetPath(Block().firstInputFile, rnd);
        SetPath(Block().meshPath, m_dir / "frame");
        SetPath(Block().basePath, m_dir / "out");
        return Run(2);
    };
    WriteFile("frame.MSH", header + "995,1995,0,30,30,5,5,0,7,7\r\n");
    ASSERT_EQ(request(), (m_dir / "out.RND").string());
    ASSERT_EQ(Text(), "正常終了");
    const std::vector<std::string> first = Lines(m_dir / "out.MSH");
    ASSERT_GE(first.size(), 6u);
    EXPECT_EQ(first[5].substr(0, 8), "995.000,");

    const struct {
        const char* what;
        std::string text;  // of frame.MSH; empty: no file but a folder of that name
    } kCases[] = {
        {"eight commas", header + "1000,2000,0,26,26,5,5,0,6\r\n"},
        {"no number", header + "1000,2000,0,26,26,5,x,0,6,6\r\n"},
        {"five lines", header},
        {"empty", std::string()},
        {"another frame in a lone CR's lines", "*\r*\r*\r*\r*\r1000,2000,0,26,26,x,5,0,6,6\r"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteFile("frame.MSH", c.text);
        EXPECT_EQ(request(), "");
        EXPECT_EQ(Block().resultCode, 96);
        EXPECT_EQ(Text(), "作業前MSHファイル異常");
        EXPECT_EQ(Lines(m_dir / "out.MSH"), first);
    }
    fs::remove(m_dir / "frame.MSH");
    for (bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "no file");
        if (folder) fs::create_directory(m_dir / "frame.MSH");
        EXPECT_EQ(request(), "");
        EXPECT_EQ(Block().resultCode, 96);
        EXPECT_EQ(Text(), "作業前MSHファイル異常");
        EXPECT_EQ(Lines(m_dir / "out.MSH"), first);
    }
    // Without a mesh asked for, no frame is needed.
    fs::remove(m_dir / "frame.MSH");
    std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
    Block().resultCode = 12345;
    Block().firstFileFlag = 1;
    Block().noMeshFlag = 1;
    SetPath(Block().firstInputFile, rnd);
    SetPath(Block().basePath, m_dir / "bare");
    EXPECT_EQ(Run(2), (m_dir / "bare.RND").string());
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_FALSE(fs::exists(m_dir / "bare.MSH"));
}

// A request of commands 11 or 12 that is refused leaves no earlier .MSH under its base name
// to be read as its answer, and names no document; the frame command 12 reads stays, also
// when it is that file.
TEST_F(HostFiles, RefusedMeshRequestsLeaveNoEarlierMeshUnderTheBase) {
    Copy("plan_grid.RND", "ground.RND");
    Copy("plan_grid.TRI", "ground.TRI");
    Copy("plan_grid.RND", "bare.RND");
    const std::string header = "x\r\nx\r\nx\r\nx\r\nx\r\n";
    const double kNan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        int32_t command;
        const char* source;  // the saved data set
        double pitch;
        std::string frame;  // frame.MSH of command 12
        const char* base;
        const char* text;
    } kCases[] = {
        {"11: no points", 11, "missing", 5, "", "out", "RNDファイル異常"},
        {"11: no TIN", 11, "bare", 5, "", "out", "TRIファイル異常"},
        {"11: no pitch", 11, "ground", kNan, "", "out", "メッシュピッチが不適切"},
        {"12: no points", 12, "missing", 0, header + "1000,2000,0,26,26,5,5,0,6,6\r\n", "out", "RNDファイル異常"},
        {"12: eight commas", 12, "ground", 0, header + "1000,2000,0,26,26,5,5,0,6\r\n", "out", "作業前MSHファイル異常"},
        {"12: no frame", 12, "ground", 0, "", "out", "作業前MSHファイル異常"},
        {"12: a frame past memory", 12, "ground", 0, header + "1000,2000,0,1e300,26,0.001,5,0,6,6\r\n", "out",
         "作業前MSHファイル異常"},
        {"12: the frame under the base", 12, "ground", 0, header + "1000,2000,0,26,26,5,5,0,6\r\n", "frame",
         "作業前MSHファイル異常"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove(m_dir / "frame.MSH", ec);
        if (!c.frame.empty()) WriteFile("frame.MSH", c.frame);
        if (std::string(c.base) != "frame") WriteFile(std::string(c.base) + ".MSH", "earlier\r\n");
        const std::vector<std::string> before = Lines(m_dir / (std::string(c.base) + ".MSH"));
        std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
        Block().resultCode = 12345;
        Block().meshPitch = c.pitch;
        SetPath(c.command == 11 ? Block().meshPath : Block().secondMeshPath, m_dir / c.source);
        if (c.command == 12) SetPath(Block().meshPath, m_dir / "frame");
        SetPath(Block().basePath, m_dir / c.base);
        // Nothing of the base name was made: the document takes no name (a save would
        // write what was read over the file there).
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(Block().resultCode, 96);
        EXPECT_EQ(Text(), c.text);
        if (std::string(c.base) == "frame") {
            EXPECT_EQ(Lines(m_dir / "frame.MSH"), before);
        } else {
            EXPECT_FALSE(fs::exists(m_dir / (std::string(c.base) + ".MSH")));
        }
    }
    // Laid, the mesh takes the earlier one's place.
    WriteFile("out.MSH", "earlier\r\n");
    std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
    SetPath(Block().meshPath, m_dir / "ground");
    SetPath(Block().basePath, m_dir / "out");
    Block().meshPitch = 5;
    Run(11);
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_GT(Lines(m_dir / "out.MSH").size(), 6u);
}

// Commands 11 and 12 lay a mesh over a saved data set; 3 computes the volume between two.
TEST_F(HostFiles, MeshCommandsOnSavedData) {
    EXPECT_EQ(LayGroundMesh(), (m_dir / "current.RND").string());
    EXPECT_EQ(Text(), "正常終了");
    ASSERT_TRUE(fs::exists(m_dir / "current.MSH"));
    EXPECT_FALSE(fs::exists(m_dir / "current.RND"));  // points and TIN are not written
    EXPECT_DOUBLE_EQ(g_meshOriginX, 1000);
    EXPECT_DOUBLE_EQ(g_meshLength, 26);
    // Half way along the outline side G1-G4 the TIN is the straight line between them.
    bool found = false;
    for (int32_t i = 1; i <= g_meshColumns * g_meshRows; ++i) {
        const MeshNode& n = g_meshNodes.Data()[i];
        if (n.x == 1005 && n.y == 2000) {
            found = true;
            EXPECT_NEAR(n.z, (101.5 + 104.75) / 2, 0.0005);
        }
    }
    EXPECT_TRUE(found);

    // Sixth line with 8 commas.
    ExpectMshHeaderRefused("1000,2000,0,26,26,5,5,0,6");

    // The plan: the same ground one metre higher, on the frame of the current mesh.
    {
        auto lines = Lines(kData / "plan_grid.RND");
        std::ofstream out(m_dir / "raised.RND", std::ios::binary);
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (i >= 5) {
                char z[16];
                std::snprintf(z, sizeof z, "%12.3f", std::stod(line.substr(40, 12)) + 1);
                line.replace(40, 12, z);
            }
            out << line << "\r\n";
        }
    }
    Copy("plan_grid.TRI", "raised.TRI");
    SetPath(Block().meshPath, m_dir / "current");
    SetPath(Block().secondMeshPath, m_dir / "raised");
    SetPath(Block().basePath, m_dir / "plan");
    Run(12);
    EXPECT_EQ(Text(), "正常終了");
    ASSERT_TRUE(fs::exists(m_dir / "plan.MSH"));

    SetPath(Block().meshPath, m_dir / "current");
    SetPath(Block().secondMeshPath, m_dir / "plan");
    SetPath(Block().basePath, m_dir / "volume");
    Block().decimals = 2;
    Block().resultCode = 12345;
    Run(3);
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_EQ(Block().resultCode, 7);
    EXPECT_TRUE(fs::exists(m_dir / "volume.MVO"));
    // One metre of fill over the 20 m x 20 m that the survey covers.
    EXPECT_NEAR(Block().fillTotal, 400, 0.01);
    EXPECT_NEAR(Block().cutTotal, 0, 0.01);

    // A mesh that cannot be read is no success.
    SetPath(Block().meshPath, m_dir / "nothing");
    Block().resultCode = 12345;
    Run(3);
    EXPECT_EQ(Block().resultCode, 12345);
    EXPECT_NE(Text(), "正常終了");
    EXPECT_FALSE(Text().empty());
}

// The result of commands 1 and 2 is read by the host as one set: a request without a
// mesh leaves no earlier .MSH (or its .MBO) beside its points, and one whose .RND, .TRI,
// .BND or .MSH cannot be put in place leaves the earlier set byte for byte, never a new
// .RND beside older companions.
TEST_F(HostFiles, ResultSetsAreReplacedWholeOrLeftAsTheyWere) {
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    // Another survey near a million metres: every file of its set differs from the grid's.
    std::string other;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            other += FormatString("%.4f,%.4f,%.3f\r\n", 1e6 + 7.5 * i + 0.001 * j, 2e6 + 7.5 * j, 50.0 + i - j);
    WriteFile("other.txt", other);
    auto request = [&](const fs::path& first, bool mesh) {
        std::memset(m_bytes.data() + sizeof(int32_t), 0, m_bytes.size() - sizeof(int32_t));
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().noMeshFlag = mesh ? 0 : 1;
        Block().meshPitch = 5;
        SetPath(Block().firstInputFile, first);
        SetPath(Block().basePath, m_dir / "out");
        InitDataModel();
        g_pointCapacity = 100;
        EXPECT_EQ(GrowPointBlock(100), 0);
        return Run(1);
    };
    auto bytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const char* const kSet[] = {".RND", ".TRI", ".BND", ".MSH"};
    const fs::path out = m_dir / "out";

    ASSERT_EQ(request(rnd, true), out.string() + ".RND");
    ASSERT_EQ(Text(), "正常終了");
    for (const char* e : kSet) ASSERT_TRUE(fs::exists(out.string() + e)) << e;
    WriteFile("out.MBO", "1\r\n");
    EXPECT_EQ(request(rnd, false), out.string() + ".RND");
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_FALSE(fs::exists(out.string() + ".MSH"));
    EXPECT_FALSE(fs::exists(out.string() + ".MBO"));
    EXPECT_TRUE(fs::exists(out.string() + ".BND"));

    for (const char* failing : kSet) {
        SCOPED_TRACE(failing);
        ASSERT_EQ(request(rnd, true), out.string() + ".RND");
        std::vector<std::string> before;
        for (const char* e : kSet) before.push_back(bytes(out.string() + e));
        // That member is a link to a name with no room for a temporary beside it.
        const fs::path crowded = m_dir / testsupport::NameWithoutRoomForATemporary(failing);
        fs::rename(out.string() + failing, crowded);
        fs::create_symlink(crowded, out.string() + failing);
        EXPECT_EQ(request(m_dir / "other.txt", true), "");
        EXPECT_EQ(Text(), "結果ファイル保存失敗");
        for (size_t k = 0; k < std::size(kSet); ++k)
            EXPECT_TRUE(bytes(out.string() + kSet[k]) == before[k]) << kSet[k] << " changed";
        EXPECT_TRUE(testsupport::TemporariesLeftIn(m_dir).empty());
        fs::remove(out.string() + failing);
        fs::remove(crowded);
    }
    // And the other survey's set, when it can be written, differs in every file.
    std::vector<std::string> grid;
    for (const char* e : kSet) grid.push_back(bytes(out.string() + e));
    ASSERT_EQ(request(m_dir / "other.txt", true), out.string() + ".RND");
    for (size_t k = 0; k < std::size(kSet); ++k) EXPECT_NE(bytes(out.string() + kSet[k]), grid[k]) << kSet[k];
}

// Command 3's zero-volume limit is a volume: one that is no number or below zero is
// refused with a text (the limit in use, and so the mesh volume window, keeps its value)
// and an earlier .MVO under the name goes; zero, a signed zero and a hair above it are
// taken as they are.
TEST_F(HostFiles, ZeroVolumeLimitsThatAreNoVolumeAreRefused) {
    LayGroundMesh();
    ASSERT_EQ(Text(), "正常終了");
    SetPath(Block().meshPath, m_dir / "current");
    SetPath(Block().secondMeshPath, m_dir / "ground");
    SetPath(Block().basePath, m_dir / "plan");
    Run(12);
    ASSERT_EQ(Text(), "正常終了");
    SetPath(Block().secondMeshPath, m_dir / "plan");
    SetPath(Block().basePath, m_dir / "volume");

    const double kNan = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    const struct {
        double limit;
        bool taken;
    } kCases[] = {{0.0, true},   {-0.0, true},  {1e-15, true}, {1e-3, true},
                  {25.0, true},  {1e6, true},   {kNan, false}, {-kNan, false},
                  {kInf, false}, {-kInf, false}, {-1e-15, false}, {-1e-3, false},
                  {-std::numeric_limits<double>::denorm_min(), false}, {-25.0, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.limit);
        g_meshVolumeZeroLimit = 0.125;
        WriteFile("volume.MVO", "earlier\r\n");
        Block().zeroVolumeLimit = c.limit;
        Block().resultCode = 12345;
        Run(3);
        if (c.taken) {
            EXPECT_EQ(Text(), "正常終了");
            EXPECT_EQ(Block().resultCode, 7);
            EXPECT_EQ(g_meshVolumeZeroLimit, c.limit);
            EXPECT_FALSE(std::signbit(g_meshVolumeZeroLimit));
            EXPECT_NE(Lines(m_dir / "volume.MVO"), std::vector<std::string>{"earlier\r"});
        } else {
            EXPECT_EQ(Text(), "土量ゼロ判定値が不適切");
            EXPECT_EQ(Block().resultCode, 12345);
            EXPECT_EQ(g_meshVolumeZeroLimit, 0.125);
            EXPECT_FALSE(fs::exists(m_dir / "volume.MVO"));
        }
    }
    // A mesh that cannot be read leaves no earlier .MVO either.
    WriteFile("volume.MVO", "earlier\r\n");
    Block().zeroVolumeLimit = 0;
    SetPath(Block().meshPath, m_dir / "nothing");
    Run(3);
    EXPECT_EQ(Text(), "現況MSHファイル読込失敗");
    EXPECT_FALSE(fs::exists(m_dir / "volume.MVO"));
}

// A ".Dxf" input is read as DXF, its X and Y exchanged on request like the text files'; an
// empty base path saves nothing and names the data "NoName.RND".
TEST_F(HostFiles, DxfAndTextInputsWithXYSwapAndNoBasePath) {
    std::string dxf = "0\nSECTION\n2\nENTITIES\n";
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 200}, {100, 260}, {150, 260}, {150, 200}})
        dxf += "0\nPOINT\n8\n0\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) + "\n30\n5\n";
    dxf += "0\nENDSEC\n0\nEOF\n";
    WriteFile("site.Dxf", dxf);
    WriteFile("more.txt", "120,230,7\r\n");
    Block().firstFileFlag = 1;
    Block().extraFileCount = 1;
    Block().xySwap = 1;
    Block().noMeshFlag = 1;
    SetPath(Block().firstInputFile, m_dir / "site.Dxf");
    SetExtra(0, m_dir / "more.txt");
    EXPECT_EQ(Run(1), "");
    EXPECT_EQ(Text(), "正常終了");
    EXPECT_EQ(g_currentDataPath, "NoName.RND");
    ASSERT_EQ(g_pointCount, 5);
    std::set<std::pair<double, double>> got;
    for (int32_t i = 1; i <= g_pointCount; ++i) got.insert({g_points[i].x, g_points[i].y});
    EXPECT_EQ(got, (std::set<std::pair<double, double>>{{200, 100}, {260, 100}, {260, 150}, {200, 150}, {230, 120}}));
    EXPECT_GT(g_tinEdgeCount, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 2);  // nothing written
}

// ---- inputs that are no files, names no code page reads, outlines that are none ----
namespace {
// What a request answered in a child process that the clock stops after some seconds.
struct ChildAnswer {
    bool answered = false;
    int32_t code = 0;
    bool outlineSound = false;  // every outline vertex one of the points, the end record unflagged
    std::string text;
};

bool OutlineNamesOnlyItsPoints() {
    const int32_t n = g_outline.Count();
    if (n < 0 || (g_points && (g_points[g_pointCount + 1].flags & kPointFlagOutline))) return false;
    for (int32_t i = 1; i <= n; ++i)
        if (g_outline[i] < 1 || g_outline[i] > g_pointCount) return false;
    return n == 0 || g_outline[n + 1] == g_outline[1];
}
}  // namespace

class HostInputs : public HostFiles {
protected:
    // The alarm only stops a child that would wait for ever (a FIFO, a device); it is generous
    // because the sanitized build on a loaded machine takes seconds over a whole command.
    ChildAnswer RunInChild(int32_t command, unsigned seconds = 20) {
        int pipeEnds[2];
        EXPECT_EQ(::pipe(pipeEnds), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeEnds[0]);
            ::alarm(seconds);
            Run(command);
            struct {
                int32_t code, sound;
                char text[kHostStringBytes];
            } out{Block().resultCode, OutlineNamesOnlyItsPoints() ? 1 : 0, {}};
            std::memcpy(out.text, Block().resultText, kHostStringBytes);
            const ssize_t written = ::write(pipeEnds[1], &out, sizeof out);
            ::_exit(written == ssize_t(sizeof out) ? 0 : 1);
        }
        ::close(pipeEnds[1]);
        ChildAnswer answer;
        struct {
            int32_t code, sound;
            char text[kHostStringBytes];
        } in{};
        const ssize_t got = ::read(pipeEnds[0], &in, sizeof in);
        ::close(pipeEnds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        answer.answered = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == ssize_t(sizeof in);
        answer.code = in.code;
        answer.outlineSound = in.sound != 0;
        answer.text = Cp932ToUtf8(std::string(in.text, strnlen(in.text, kHostStringBytes)));
        return answer;
    }
    void Request(const std::string& first, const std::string& base) {
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().noMeshFlag = 1;
        Block().edgeLength = 50;
        Block().duplicateTolerance = 0.001;
        std::memcpy(Block().firstInputFile, first.c_str(), first.size() + 1);
        std::memcpy(Block().basePath, base.c_str(), base.size() + 1);
    }
};

// Inputs that are no regular file read nothing, at once: a device (which never ends), a
// FIFO without a writer (which would wait for one), a folder, a missing file, and a name
// read in neither code page. Each request is answered within the seconds given, with the
// code of a first file that gave no points (91; 96 for the mesh commands' sources).
TEST_F(HostInputs, InputsThatAreNoFilesReadNothingAndAnswer) {
    ASSERT_EQ(::mkfifo((m_dir / "fifo.RND").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((m_dir / "fifo.TRI").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", m_dir / "zero.RND");
    fs::create_directories(m_dir / "folder.RND");
    Copy("plan_grid.RND", "locked.RND");
    fs::permissions(m_dir / "locked.RND", fs::perms::none);
    const bool root = ::geteuid() == 0;  // reads whatever the permissions say
    const struct {
        const char* what;
        std::string first;
        int32_t code;
    } cases[] = {
        {"a device", "/dev/zero", 91},
        {"a device under an RND name", (m_dir / "zero.RND").string(), 91},
        {"a FIFO", (m_dir / "fifo.RND").string(), 91},
        {"a folder", (m_dir / "folder.RND").string(), 91},
        {"a missing file", (m_dir / "missing.RND").string(), 91},
        {"a name in neither code page", (m_dir / "\x82\xFF\xFE.RND").string(), 91},
        {"a file that cannot be read", (m_dir / "locked.RND").string(), root ? 12345 : 91},
    };
    for (const auto& c : cases) {
        for (const int32_t command : {1, 5}) {
            SCOPED_TRACE(std::string(c.what) + ", command " + std::to_string(command));
            Request(c.first, (m_dir / "out").string());
            const ChildAnswer answer = RunInChild(command);
            ASSERT_TRUE(answer.answered);
            if (command == 5 && c.code == 12345) continue;  // read: its own code
            EXPECT_EQ(answer.code, c.code) << answer.text;
            EXPECT_TRUE(answer.outlineSound);
        }
    }
    // The mesh commands' saved data as a FIFO and a device.
    Copy("plan_grid.RND", "grid.RND");
    for (const auto& [what, source, text] :
         {std::tuple{"RND a FIFO", "fifo", "RNDファイル異常"}, {"TRI a FIFO", "grid", "TRIファイル異常"},
          {"RND a device", "zero", "RNDファイル異常"}}) {
        SCOPED_TRACE(what);
        Request("", (m_dir / "out").string());
        SetPath(Block().meshPath, m_dir / source);
        Block().meshPitch = 5;
        const ChildAnswer answer = RunInChild(11);
        ASSERT_TRUE(answer.answered);
        EXPECT_EQ(answer.code, 96);
        EXPECT_EQ(answer.text, text);
    }
    // Command 3 on a current mesh that is a FIFO.
    ASSERT_EQ(::mkfifo((m_dir / "now.MSH").c_str(), 0600), 0);
    Request("", (m_dir / "out").string());
    SetPath(Block().meshPath, m_dir / "now");
    SetPath(Block().secondMeshPath, m_dir / "plan");
    const ChildAnswer answer = RunInChild(3);
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.text, "現況MSHファイル読込失敗");
}

// A base path whose bytes read in neither CP932 nor UTF-8 is refused before anything is
// read or written: files would be named other than the host named them.
TEST_F(HostInputs, BaseNamesNoCodePageReadsAreRefused) {
    const fs::path rnd = Copy("plan_grid.RND", "grid.RND");
    for (const std::string name : {"\x82\xFF", "\xFF\xFE", "out\x80\x80"}) {
        SCOPED_TRACE(Cp932ToUtf8(name));
        InitDataModel();
        ASSERT_EQ(GrowPointBlock(100), 0);
        Request(rnd.string(), (m_dir / name).string());
        EXPECT_EQ(Run(1), "");
        EXPECT_FALSE(m_carriedOut);
        EXPECT_EQ(Block().resultCode, 12345);
        EXPECT_EQ(Text(), "出力パスの文字が読めません(CP932でもUTF-8でもありません)");
        EXPECT_EQ(g_pointCount, 0);
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(m_dir)) files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{"grid.RND"});
    }
    // Names in either code page are written as before.
    for (const std::string name : {"\x93\xFA\x96\x7B", "日本"}) {
        InitDataModel();
        ASSERT_EQ(GrowPointBlock(100), 0);
        Request(rnd.string(), (m_dir / name).string());
        Run(1);
        EXPECT_EQ(Text(), "正常終了");
        EXPECT_TRUE(fs::exists(m_dir / "日本.RND"));
        fs::remove(m_dir / "日本.RND");
    }
}

// .BND and .RND pairs: the pair found by fuzzing (a .BND of two vertices beside points
// given twice), and open, two-vertex and whole outlines over points with and without
// duplicates. Whatever the answer, the model's outline names only its own points and
// the end record carries no outline flag.
TEST_F(HostInputs, BndRndPairsLeaveAnOutlineOfTheirOwnPoints) {
    const std::vector<int> ring = {1, 2, 3, 6, 9, 8, 7, 4};
    struct Case {
        const char* what;
        const char* rnd;
        std::string bnd;  // empty: the fixture's own
    } const cases[] = {
        {"found: two vertices beside duplicates", "host_bnd_two_vertices_dups.RND", ""},
        {"two vertices", "plan_grid.RND", Bnd(2, {1, 2})},
        {"two vertices past the kept points", "host_bnd_two_vertices_dups.RND", Bnd(2, {11, 10})},
        {"open: count beyond its lines", "host_bnd_two_vertices_dups.RND", Bnd(12, ring)},
        {"open: one vertex", "host_bnd_two_vertices_dups.RND", Bnd(1, {5})},
        {"whole, beside duplicates", "host_bnd_two_vertices_dups.RND", Bnd(8, ring)},
        {"whole", "plan_grid.RND", Bnd(8, ring)},
    };
    for (const Case& c : cases) {
        for (const int32_t command : {1, 5}) {
            SCOPED_TRACE(std::string(c.what) + ", command " + std::to_string(command));
            const fs::path rnd = Copy(c.rnd, "site.RND");
            if (c.bnd.empty()) Copy("host_bnd_two_vertices_dups.BND", "site.BND");
            else WriteFile("site.BND", c.bnd);
            InitDataModel();
            ASSERT_EQ(GrowPointBlock(100), 0);
            Request(rnd.string(), (m_dir / "out").string());
            const ChildAnswer answer = RunInChild(command);
            ASSERT_TRUE(answer.answered);
            EXPECT_TRUE(answer.outlineSound) << answer.code << " " << answer.text;
            EXPECT_EQ(answer.text, "正常終了") << answer.code;
        }
    }
    // The request as fuzzing sent it: command 2 laying a mesh from a .MSH the mesh path does
    // not name. Refused at the mesh, after an outline was built on the kept points.
    Copy("host_bnd_two_vertices_dups.RND", "site.RND");
    Copy("host_bnd_two_vertices_dups.BND", "site.BND");
    InitDataModel();
    ASSERT_EQ(GrowPointBlock(100), 0);
    Request((m_dir / "site.RND").string(), (m_dir / "out").string());
    Block().noMeshFlag = 0;
    Block().decimals = 3;
    Block().meshPitch = 5;
    const ChildAnswer answer = RunInChild(2);
    ASSERT_TRUE(answer.answered);
    EXPECT_TRUE(answer.outlineSound) << answer.code << " " << answer.text;
    EXPECT_EQ(answer.code, 96);
    EXPECT_EQ(answer.text, "作業前MSHファイル異常");
}


// The automatic outline's radius is a share of the extent of the request's own points: the
// same request gives the same outline whatever the program showed before or shows beside. A U of survey
// points on a metre grid with an 11 m wide notch: at 10 % of its extent the radius is
// 2.28 m. A circle of it resting on two boundary points two steps either side of one of
// the notch's inner corners (2.83 m apart) holds no point, one on points three steps
// either side (4.24 m) holds the corner's neighbour: the outline cuts a 2 m^2 triangle
// off each inner corner and encloses 19 x 19 - 11 x 12 + 2 x 2 = 233 m^2.
TEST_F(HostFiles, OutlineRadiusIsAShareOfTheRequestsOwnData) {
    const double x0 = 999990.5, y0 = -1000004.25;  // near 1e6, off the metre grid
    std::string u, big, tiny;
    std::vector<std::pair<int, int>> ring;  // the U's boundary, in order
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            if (!(x >= 5 && x < 15 && y >= 8)) {
                char line[96];
                std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f\r\n", x0 + x, y0 + y, 50 + 0.1 * x + 0.05 * y);
                u += line;
            }
    WriteFile("u.txt", u);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            char line[96];
            std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f\r\n", 1e6 + 1000.0 * i, -1e6 + 1000.0 * j, 100.0 + i);
            big += line;
            std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f\r\n", 3 + 0.06 * i, 4 + 0.06 * j, 0.01 * j);
            tiny += line;
        }
    WriteFile("big.txt", big);
    WriteFile("tiny.txt", tiny);
    auto request = [&](const fs::path& input, const fs::path& base) {
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().extraFileCount = 1;
        Block().noMeshFlag = 1;
        Block().edgeLength = 10;  // per cent of the extent
        Block().duplicateTolerance = 0.001;
        SetExtra(0, input);
        SetPath(Block().basePath, base);
        Run(1);
    };
    struct Before {
        const char* what;
        const char* input;  // a request on this survey first; none: the start state
        bool route;         // a route 5 km long loaded beside
    } const befores[] = {{"start", nullptr, false},
                         {"a 5 km survey", "big.txt", false},
                         {"a 30 cm survey", "tiny.txt", false},
                         {"a route", nullptr, true},
                         {"a 30 cm survey and a route", "tiny.txt", true}};
    std::string firstBnd;
    for (const Before& before : befores) {
        SCOPED_TRACE(before.what);
        InitDataModel();
        if (before.input) {
            request(m_dir / before.input, m_dir / "before");
            ASSERT_EQ(Text(), "正常終了");
            ASSERT_GT(g_tinEdgeCount, 0);
        }
        g_ipPointCount = before.route ? 2 : 0;
        g_ipPoints[1].x = g_ipPoints[2].x = x0;
        g_ipPoints[1].y = y0;
        g_ipPoints[2].y = y0 + 5000;
        request(m_dir / "u.txt", m_dir / "site");
        ASSERT_EQ(Text(), "正常終了");
        const int32_t n = g_outline.Count();
        ASSERT_GE(n, 3);
        long double twice = 0;
        for (int32_t k = 1; k <= n; ++k) {
            const RandomPoint& a = g_points[g_outline[k]];
            const RandomPoint& b = g_points[g_outline[k % n + 1]];
            twice += (static_cast<long double>(a.x) - x0) * (static_cast<long double>(b.y) - y0) -
                     (static_cast<long double>(b.x) - x0) * (static_cast<long double>(a.y) - y0);
        }
        EXPECT_NEAR(static_cast<double>(std::fabs(twice) / 2), 233.0, 1e-6);
        // The host reads the saved outline: byte for byte the same after any history.
        const std::string bnd = FileBytes(m_dir / "site.BND");
        if (firstBnd.empty()) firstBnd = bnd;
        EXPECT_EQ(bnd, firstBnd);
    }
    g_ipPointCount = 0;
}

// A request answers alike whatever came before it: from the start state, and after another
// request of any command on a survey kilometres or centimetres across. Compared are the
// answer, the data left loaded and every file written, byte for byte.
TEST_F(HostFiles, RequestsAnswerAlikeWhateverCameBefore) {
    std::string u, big, small;
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            if (!(x >= 5 && x < 15 && y >= 8)) {
                char line[96];
                std::snprintf(line, sizeof line, "%d,%d,%.2f\r\n", 1000 + x, 2000 + y, 100 + 0.1 * x + 0.05 * y);
                u += line;
            }
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> r01(0, 1);
    for (int i = 0; i < 60; ++i) {
        char line[128];
        std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f\r\n", 1e6 + 5000 * r01(gen), -1e6 + 5000 * r01(gen), 500 * r01(gen));
        big += line;
        std::snprintf(line, sizeof line, "%.4f,%.4f,%.3f\r\n", 3 + 0.3 * r01(gen), 4 + 0.3 * r01(gen), 0.01 * r01(gen));
        small += line;
    }
    WriteFile("u.txt", u);
    WriteFile("big.txt", big);
    WriteFile("small.txt", small);
    Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    WriteFile("ring.BN2", "1000.0, 2000.0, 101.5\r\n1020.0, 2000.0, 101\r\n1020.0, 2019.0, 101\r\n"
                          "1012.0, 2019.0, 101\r\n1010.0, 2008.0, 101\r\n1007.0, 2019.0, 101\r\n1000.0, 2019.0, 101\r\n");
    ASSERT_EQ(LayGroundMesh(), (m_dir / "current.RND").string());  // also "ground" for 11 and 12
    fs::create_directories(m_dir / "before");
    const char* const inputs[] = {"u.txt", "site.RND", "ring.BN2", "big.txt", "small.txt"};
    // A request drawn from `seed`, saving beside `base`.
    auto fill = [&](uint32_t seed, const fs::path& base) {
        std::mt19937 g(seed);
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
        Block().firstFileFlag = g() % 2;
        Block().extraFileCount = g() % 3;
        Block().xySwap = g() % 5 == 0;
        Block().keepRule = g() % 2;
        Block().edgeLengthMode = g() % 3 == 0;
        // Per cent of the extent, 0 included (the extent and a metre); metres.
        Block().edgeLength = Block().edgeLengthMode ? 1 + g() % 8 : g() % 25;
        Block().deleteFlag = g() % 2;
        Block().noMeshFlag = g() % 2;
        Block().keepOutlineFlag = g() % 2;
        Block().decimals = g() % 4;
        Block().duplicateTolerance = 0.001;
        bool far = false;
        const char* first = inputs[g() % std::size(inputs)];
        SetPath(Block().firstInputFile, m_dir / first);
        far = Block().firstFileFlag && first == inputs[3];
        for (int i = 0; i < Block().extraFileCount; ++i) {
            const char* extra = inputs[g() % std::size(inputs)];
            SetExtra(i, m_dir / extra);
            far = far || extra == inputs[3];
        }
        Block().meshPitch = (1 + g() % 5) * (far ? 400 : 1);  // a few thousand nodes at most
        SetPath(Block().meshPath, m_dir / (g() % 2 ? "current" : "ground"));
        SetPath(Block().secondMeshPath, m_dir / "ground");
        SetPath(Block().basePath, base);
    };
    const fs::path out = m_dir / "out";
    auto answer = [&] {
        std::string f = std::to_string(Block().resultCode) + " " + Text() + "\npoints";
        char b[160];
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            std::snprintf(b, sizeof b, " %.4f/%.4f/%.4f/%d", g_points[i].x, g_points[i].y, g_points[i].z, g_points[i].invalid);
            f += b;
        }
        f += "\noutline";
        for (int32_t i = 1; i <= g_outline.Count(); ++i) f += " " + std::to_string(g_outline[i]);
        f += "\nedges " + std::to_string(g_tinEdgeCount);
        if (g_meshAreaDefined) {
            std::snprintf(b, sizeof b, "\nmesh %.6f %.6f %.6f %.6f %.6f %d %d", g_meshOriginX, g_meshOriginY,
                          g_meshLength, g_meshWidth, g_meshPitchLength, g_meshColumns, g_meshRows);
            f += b;
        }
        std::set<fs::path> written;
        for (const auto& e : fs::directory_iterator(out)) written.insert(e.path());
        for (const auto& e : fs::directory_iterator(m_dir))
            if (e.path().extension() == ".BN5") written.insert(e.path());
        for (const fs::path& p : written) f += "\n" + p.filename().string() + ":\n" + FileBytes(p);
        return f;
    };
    auto clean = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        for (const char* input : inputs) fs::remove((m_dir / input).replace_extension(".BN5"));
    };
    const int kAfter[] = {0, 1, 2, 3, 4, 5, 11, 12};
    const int32_t count = testsupport::RandomCaseCount(20);
    int32_t differing = 0;
    for (int32_t k = 0; k < count; ++k) {
        std::mt19937 g(1000 + k);
        // Command 3 keeps the data loaded, as command 0 and the codes without an action do.
        const int target = std::array{1, 2, 1, 2, 5, 11, 12}[g() % 7];
        const uint32_t seed = g();
        const int before = kAfter[g() % std::size(kAfter)];
        const uint32_t beforeSeed = g();
        InitDataModel();
        clean();
        fill(seed, out / "r");
        Run(target);
        const std::string fromStart = answer();
        fill(beforeSeed, m_dir / "before" / "b");
        // The survey before is one of the far or the small ones.
        SetPath(Block().firstInputFile, m_dir / (k % 2 ? "big.txt" : "small.txt"));
        Run(before);
        clean();
        fill(seed, out / "r");
        Run(target);
        const std::string after = answer();
        if (after != fromStart) {
            ++differing;
            size_t d = 0;
            while (d < after.size() && d < fromStart.size() && after[d] == fromStart[d]) ++d;
            d = d > 80 ? d - 80 : 0;
            ADD_FAILURE() << "case " << k << ": command " << target << " after command " << before
                          << "\nfrom the start: ..." << fromStart.substr(d, 240) << "\nafter: ..." << after.substr(d, 240);
        }
    }
    RecordProperty("differing", differing);
}

// A result file the user made read-only stays byte for byte: the request that would write
// it over (or remove it as stale) answers with a failure.
TEST_F(HostFiles, ReadOnlyResultFilesAreLeftAsTheyAre) {
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    Copy("plan_grid.BND", "site.BND");
    ASSERT_EQ(LayGroundMesh(), (m_dir / "current.RND").string());
    Copy("plan_grid.RND", "raised.RND");
    Copy("plan_grid.TRI", "raised.TRI");
    struct Case {
        int32_t command;
        const char* file;  // made read-only beside the base path "out/r" (or the input)
        bool noMesh;
        const char* text;
    } const cases[] = {
        {1, "out/r.RND", false, "結果ファイル保存失敗"},
        {1, "out/r.TRI", false, "結果ファイル保存失敗"},
        {1, "out/r.BND", false, "結果ファイル保存失敗"},
        {1, "out/r.MSH", false, "結果ファイル保存失敗"},
        {1, "out/r.MSH", true, "結果ファイル保存失敗"},  // a result without a mesh would remove it
        {2, "out/r.RND", true, "結果ファイル保存失敗"},
        {5, "site.BN5", true, "外周ファイル保存失敗(読取専用)"},
        {11, "out/r.MSH", false, "結果ファイル保存失敗"},
        {11, "out/r.MSH", true, "TRIファイル異常"},  // refused: the stale mesh stays too
        {12, "out/r.MSH", false, "結果ファイル保存失敗"},
        {3, "out/r.MVO", false, "MVOファイル保存失敗"},
        {3, "out/r.MVO", true, "現況MSHファイル読込失敗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.file + (c.noMesh ? " (no mesh / refused)" : ""));
        fs::create_directories(m_dir / "out");
        const fs::path kept = m_dir / c.file;
        WriteFile(c.file, "kept\r\n");
        fs::permissions(kept, fs::perms::owner_read | fs::perms::group_read, fs::perm_options::replace);
        InitDataModel();
        ASSERT_EQ(GrowPointBlock(100), 0);
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().noMeshFlag = c.noMesh;
        Block().meshPitch = 5;
        Block().edgeLength = 50;
        Block().duplicateTolerance = 0.001;
        Block().decimals = 3;
        SetPath(Block().firstInputFile, c.command == 5 ? m_dir / "site.txt" : rnd);
        if (c.command == 5) WriteFile("site.txt", "0,0,1\r\n10,0,2\r\n10,10,3\r\n0,10,4\r\n5,5,5\r\n");
        // 11 from the ground (or, refused, from a set without a .TRI); 12 and 3 on the current frame.
        SetPath(Block().meshPath, m_dir / (c.command == 11 ? (c.noMesh ? "site" : "ground") : c.noMesh ? "nothing" : "current"));
        SetPath(Block().secondMeshPath, m_dir / (c.command == 3 ? "current" : "raised"));
        SetPath(Block().basePath, m_dir / "out" / "r");
        const std::string document = Run(c.command);
        if (c.command != 3 && c.command != 5) {
            EXPECT_EQ(document, "");  // those two keep the base name
        }
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(FileBytes(kept), "kept\r\n");
        std::error_code gone;  // when the file was removed after all
        fs::permissions(kept, fs::perms::owner_all, fs::perm_options::add, gone);
        fs::remove_all(m_dir / "out");
        fs::remove(m_dir / "site.BN5");
    }
}

// A tolerance that merges the survey into fewer than three points is refused (90) with the
// points as they were read and no outline begun from a lone vertex; one just below the
// spacing merges nothing. Through the automatic outline of the first file (commands 1 and
// 5) and the removal after all files (command 1 with the file's .BND).
TEST_F(HostFiles, ToleranceMergingTheSurveyIsRefusedWithThePointsAsRead) {
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    const fs::path bare = Copy("plan_grid.RND", "bare.RND");
    Copy("plan_grid.BND", "site.BND");
    const struct {
        int32_t command;
        fs::path first;
        double tolerance;
        bool refused;
    } cases[] = {
        {1, bare, 9.99, false}, {1, bare, 10, true},  {1, bare, 1e6, true}, {5, bare, 9.99, false},
        {5, bare, 10, true},    {5, bare, 1e6, true}, {1, rnd, 9.99, false}, {1, rnd, 10.5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " on " + c.first.filename().string() +
                     ", tolerance " + std::to_string(c.tolerance));
        InitDataModel();
        g_pointCapacity = 100;
        ASSERT_EQ(GrowPointBlock(100), 0);
        fs::remove(m_dir / "bare.BN5");
        Block().resultCode = 12345;
        Block().firstFileFlag = 1;
        Block().noMeshFlag = 1;
        Block().edgeLength = 50;
        Block().duplicateTolerance = c.tolerance;
        SetPath(Block().firstInputFile, c.first);
        SetPath(Block().basePath, m_dir / "out");
        const std::string document = Run(c.command);
        if (!c.refused) {
            EXPECT_EQ(Text(), "正常終了");
            EXPECT_EQ(g_pointCount, 9);
            continue;
        }
        EXPECT_EQ(Block().resultCode, 90);
        EXPECT_EQ(Text(), "外周計算パラメータが不適切");
        EXPECT_EQ(document, "");
        EXPECT_EQ(g_outline.Count(), 0);
        EXPECT_FALSE(fs::exists(m_dir / "bare.BN5"));
        std::set<std::pair<double, double>> places;
        for (int32_t i = 1; i <= g_pointCount; ++i) places.insert({g_points[i].x, g_points[i].y});
        EXPECT_EQ(places.size(), 9u);
        EXPECT_EQ(g_pointCount, 9);
    }
}

// A mesh or data path that names no file (empty, or a folder) is refused with the command's
// answer: read as given it would take ".MSH", ".RND" and ".TRI" of the current folder.
TEST_F(HostFiles, MeshPathsThatNameNoFileAreRefused) {
    ASSERT_EQ(LayGroundMesh(), (m_dir / "current.RND").string());
    ASSERT_EQ(Text(), "正常終了");
    // A whole data set under the names an empty path would reach.
    fs::copy_file(m_dir / "current.MSH", m_dir / ".MSH");
    Copy("plan_grid.RND", ".RND");
    Copy("plan_grid.TRI", ".TRI");
    const fs::path rnd = Copy("plan_grid.RND", "site.RND");
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    fs::current_path(m_dir);
    struct Back {
        fs::path to;
        ~Back() {
            std::error_code ignored;
            fs::current_path(to, ignored);
        }
    } back{before};
    const std::string mesh = (m_dir / "current").string(), data = (m_dir / "ground").string();
    const struct {
        int32_t command;
        std::string meshPath, secondMeshPath;
        int32_t code;  // 12345: the field left as it was
        const char* text;
    } cases[] = {
        {11, "", "", 96, "RNDファイル異常"},
        {11, (m_dir / "").string(), "", 96, "RNDファイル異常"},
        {12, mesh, "", 96, "RNDファイル異常"},
        {12, mesh, (m_dir / "").string(), 96, "RNDファイル異常"},
        {12, "", data, 96, "作業前MSHファイル異常"},
        {2, "", "", 96, "作業前MSHファイル異常"},
        {3, "", mesh, 12345, "現況MSHファイル読込失敗"},
        {3, mesh, "", 12345, "計画MSHファイル読込失敗"},
        {3, (m_dir / "").string(), mesh, 12345, "現況MSHファイル読込失敗"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("command " + std::to_string(c.command) + " mesh '" + c.meshPath + "' second '" +
                     c.secondMeshPath + "'");
        std::fill(m_bytes.begin(), m_bytes.end(), 0);
        Block().version = kHostBlockVersion;
        Block().resultCode = 12345;
        Block().meshPitch = 5;
        Block().edgeLength = 50;
        Block().firstFileFlag = 1;
        SetPath(Block().firstInputFile, rnd);
        SetPath(Block().basePath, m_dir / "out");
        std::memcpy(Block().meshPath, c.meshPath.c_str(), c.meshPath.size() + 1);
        std::memcpy(Block().secondMeshPath, c.secondMeshPath.c_str(), c.secondMeshPath.size() + 1);
        EXPECT_EQ(Run(c.command), "");
        EXPECT_EQ(Block().resultCode, c.code);
        EXPECT_EQ(Text(), c.text);
        EXPECT_FALSE(fs::exists(m_dir / "out.MSH"));
        EXPECT_FALSE(fs::exists(m_dir / "out.MVO"));
    }
}
