// The document road: new with the start-up data set, open with the companions, save and
// save as, titles, the modified flag, the SIMA conversion and the display switches.
#include "model/document.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <random>
#include <vector>

#include "analysis/two_point_info.h"
#include "contour/contour_files.h"
#include "contour/elevation_table.h"
#include "contour/slice_store.h"
#include "file_test_support.h"
#include "../contour/slice_table_support.h"
#include "../support/command_output.h"
#include "../support/file_size_limit.h"
#include "../support/hair_offsets.h"
#include "../support/memory_limit.h"
#include "../support/random_count.h"
#include "contour/slice_lines.h"
#include "image/image_slot.h"
#include "model/backup_file.h"
#include "model/auto_outline.h"
#include "model/data_clear.h"
#include "model/document_toggles.h"
#include "model/geodesy.h"
#include "model/bnd_file.h"
#include "model/random_merge.h"
#include "model/rnd_file.h"
#include "model/tri_file.h"
#include "shell/work_files.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "platform/busy.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/encoding.h"
#include "route/route_data.h"
#include "shell/work_folder.h"
#include "view/color_band_file.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/raster_primitives.h"
#include "view/text_flags.h"
#include "pointedit/area_selection.h"
#include "pointedit/batch_edit.h"
#include "view/color_band_command.h"
#include "view/view_state.h"

namespace fs = std::filesystem;

namespace {
// Four points on a square with a TIN of two triangles and the outline around them.
void MakeSquareData() {
    MakePoints(4);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 3, 0};
    WriteTinEdges()[2] = TinEdge{2, 3, kNoApex, 1, 0};
    WriteTinEdges()[3] = TinEdge{3, 1, 2, 4, 0};
    g_tinEdgeCount = 3;
    SetTinEndRecord();
    g_tinPresent = -1;
    for (int v : {1, 2, 3, 4}) g_outline.Append(v);
    g_outline.Close();
}

class Document : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        ClearRecordedFileDialogs();
        m_keptProgramFolder = ProgramFolder();
        fs::create_directories(Dir() / "program");
        SetProgramFolder(Dir() / "program");
        g_workFolder = (Dir() / "").string();
        g_lastFolder.clear();
        CPelmo_3DDoc::Hooks hooks;
        hooks.addRecentFile = [this](const std::string& p) { recent.push_back(p); };
        hooks.titleChanged = [this] { titles.push_back(doc.PlainTitle()); };
        doc.SetHooks(hooks);
    }
    void TearDown() override {
        SetProgramFolder(m_keptProgramFolder);
        SetHeadlessKeyDown(key::kShift, false);
        FileTest::TearDown();
    }

    // Saves the square data as `name` in the test folder through Save As.
    fs::path SaveSquareAs(const std::string& name) {
        MakeSquareData();
        const fs::path path = Dir() / name;
        QueueFileDialogAnswer(path.string());
        doc.OnSaveRandomDataAs();
        return path;
    }

    CPelmo_3DDoc doc;
    std::vector<std::string> recent;
    std::vector<std::string> titles;
    fs::path m_keptProgramFolder;
};

// Indexes the work line file between the levels 100 and 104 and marks the contours loaded.
void IndexWorkContours() {
    g_contourMinZ = 100;
    g_contourMaxZ = 104;
    g_contourInterval = 0.5;
    g_indexContourInterval = 2.5;
    ASSERT_TRUE(RebuildContourIndex());
    g_drawingContoursLoaded = -1;
}

// An elevation list and slice lines too large for a disk limited to 8192 bytes per file.
void FillSliceTablesPastASmallDisk() {
    g_sliceLevelCount = 400;
    g_sliceLevels.assign(g_sliceLevelCount + 1, SliceLevel{});
    for (int32_t i = 1; i <= g_sliceLevelCount; ++i) g_sliceLevels[i].elevation = 100.0 + i;
    std::vector<std::pair<double, double>> ring;
    for (int i = 0; i < 600; ++i) ring.push_back({std::cos(i * 0.01), std::sin(i * 0.01)});
    slicetest::AddSliceLine(1, 1, 0, 101.0, 3.0, ring);
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}
}  // namespace

TEST_F(Document, CompanionProbeFindsImagesOnlyWithTheirPlacement) {
    struct Case {
        std::vector<const char*> files;
        int32_t imageKind, dxf, contours, bands;
    };
    const Case cases[] = {
        {{}, 0, 0, 0, 0},
        {{"d.png"}, 0, 0, 0, 0},                    // an image without placement
        {{"d.png", "d.MPI"}, 3, 0, 0, 0},           // the .MPI places any kind
        {{"d.tif", "d.tfw"}, 1, 0, 0, 0},           // world-file pair
        {{"d.jpg", "d.tfw"}, 0, 0, 0, 0},           // a world file of another image
        {{"d.JPG", "d.jgw", "d.bmp"}, 2, 0, 0, 0},  // BMP comes before JPG
        {{"d.bmp", "d.bmpw"}, 2, 0, 0, 0},
        {{"d.TIF", "d.bmp", "d.mpi"}, 1, 0, 0, 0},
        {{"d.dxf", "d.CT1", "d.Cdf"}, 0, 1, 1, 1},
        {{"d.ct2", "d.ct3", "d.hlt"}, 0, 0, 0, 0},  // not loaded with a document
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = Dir() / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        for (const char* f : c.files) ASSERT_TRUE(WriteFileBytes(folder / f, "x"));
        const CompanionFiles found = ProbeCompanionFiles(folder / "d.RND");
        SCOPED_TRACE(folder.filename().string());
        EXPECT_EQ(found.imageKind, c.imageKind);
        EXPECT_EQ(found.dxf, c.dxf);
        EXPECT_EQ(found.contours, c.contours);
        EXPECT_EQ(found.sliceContours, 0);
        EXPECT_EQ(found.colorBands, c.bands);
    }
}

// A file written by another program opens and is saved as the very same bytes.
// A name given to open (on the command line by a sibling, or chosen in a dialog) that is a
// pipe, a device or a folder: refused at once with a message, the open document kept. A
// pipe would wait for a writer and a device never end; a child the clock stops tells.
TEST_F(Document, NamesThatAreNoFilesOpenNothing) {
    SaveSquareAs("kept.RND");
    ASSERT_EQ(g_pointCount, 4);
    ASSERT_EQ(::mkfifo((Dir() / "pipe.RND").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Dir() / "zero.RND");
    fs::create_directory(Dir() / "folder.RND");
    for (const char* name : {"pipe.RND", "zero.RND", "folder.RND"}) {
        SCOPED_TRACE(name);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            ::alarm(5);
            // Under the sanitizers the limit would fail the sanitizer's own next mapping;
            // the alarm still ends a read that never stops.
            if (testsupport::AddressLimitUsable()) {
                const rlimit memory{size_t{1} << 30, size_t{1} << 30};
                ::setrlimit(RLIMIT_AS, &memory);
            }
            ClearRecordedMessages();
            const int32_t answer[3] = {doc.OpenDocument((Dir() / name).string()) ? 1 : 0, g_pointCount,
                                       RecordedMessages().empty() ? 0 : 1};
            ::_exit(::write(ends[1], answer, sizeof answer) == ssize_t(sizeof answer) ? 0 : 1);
        }
        ::close(ends[1]);
        int32_t answer[3] = {-1, -1, -1};
        const ssize_t got = ::read(ends[0], answer, sizeof answer);
        ::close(ends[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || got != ssize_t(sizeof answer)) {
            ADD_FAILURE() << "no answer";
            continue;
        }
        EXPECT_EQ(answer[0], 0);
        EXPECT_EQ(answer[1], 4);
        EXPECT_EQ(answer[2], 1);
    }
}

TEST_F(Document, RealFileOpensAndSavesAsTheSameBytes) {
    const fs::path source = Data("jacksboro_scatter20k.RND");
    ASSERT_TRUE(fs::exists(source)) << source;
    ASSERT_TRUE(doc.OpenDocument(source.string()));
    EXPECT_EQ(g_pointCount, 20000);
    EXPECT_EQ(doc.PlainTitle(), "jacksboro_scatter20k.RND");
    EXPECT_EQ(doc.Title(), std::string(kTitlePrefix) + "jacksboro_scatter20k.RND");
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(fs::path(recent[0]), fs::canonical(source));
    EXPECT_FALSE(doc.IsModified());
    // Without a TIN the points are shown in the bird's-eye view without colour bands.
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_NE(g_showPoints, 0);
    EXPECT_EQ(g_colorBandOn, 0);
    EXPECT_GT(doc.ScrollWidth(), 0);

    const fs::path copy = Dir() / "copy.RND";
    QueueFileDialogAnswer(copy.string());
    doc.OnSaveRandomDataAs();
    EXPECT_TRUE(Read(copy) == Read(source)) << "saved differently";
    EXPECT_EQ(doc.PathName(), copy);
    EXPECT_EQ(doc.PlainTitle(), "copy.RND");
    EXPECT_FALSE(fs::exists(Dir() / "copy.TRI"));
    EXPECT_FALSE(fs::exists(Dir() / "copy.BND"));
    ASSERT_EQ(RecordedFileDialogs().size(), 1u);
    const FileDialogRequest& asked = RecordedFileDialogs()[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.title, "ランダムファイルの保存");
    EXPECT_EQ(asked.fileName, "jacksboro_scatter20k.RND");
    EXPECT_EQ(asked.folder, g_workFolder);
    EXPECT_EQ(g_lastFolder, (Dir() / "").string());
    EXPECT_TRUE(RecordedMessages().empty());
}

TEST_F(Document, SaveWritesTheCompanionsAndSaveAsWritesThemAgainElsewhere) {
    const fs::path first = SaveSquareAs("first.RND");
    for (const char* ext : {".RND", ".TRI", ".BND"})
        EXPECT_TRUE(fs::exists(WithExtension(first, ext))) << ext;
    EXPECT_EQ(g_currentDataPath, first.string());
    EXPECT_FALSE(doc.IsModified());

    // Changes, then Save under the name the document has.
    WritePoints()[2].z = 99.5;
    g_dataChanged = -1;
    EXPECT_TRUE(doc.IsModified());
    doc.OnCommand(cmd::kFileSave);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(RecordedFileDialogs().size(), 1u);  // no dialog for a document with a name

    fs::create_directories(Dir() / "other");
    const fs::path second = Dir() / "other" / "second.rnd";
    QueueFileDialogAnswer(second.string());
    doc.OnCommand(cmd::kFileSaveAs);
    for (const char* ext : {".RND", ".TRI", ".BND"})
        EXPECT_TRUE(Read(WithExtension(first, ext)) == Read(FindCompanion(second, ext))) << ext;
    EXPECT_EQ(doc.PathName(), second);

    // Opened again, the saved data come back.
    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(second.string()));
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_DOUBLE_EQ(g_points[2].z, 99.5);
    EXPECT_EQ(g_tinEdgeCount, 3);
    EXPECT_EQ(g_outline.Count(), 4);
    EXPECT_TRUE(RecordedMessages().empty());
}

// The document's drawing is read without its registration, and saving leaves the
// registration file of that drawing as it was.
TEST_F(Document, OpenAndSaveKeepTheDrawingsRegistrationFile) {
    const fs::path path = SaveSquareAs("site.RND");
    Write("site.dxf", "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n1\n20\n2\n11\n3\n21\n4\n0\nENDSEC\n0\nEOF\n");
    const fs::path dxi = Dir() / "site.DXI";
    const std::string registration = "***\r\n         10.000         20.000          0.000          0.000\r\n"
                                     "         10.000         21.000          0.000          1.000\r\n"
                                     "         11.000         20.000          1.000          0.000\r\n"
                                     "          0.000          0.000          0.000          0.000\r\n"
                                     " 1 1 1 0\r\n";
    Write("site.DXI", registration);
    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    ASSERT_EQ(g_dxfElementCount, 2);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].x, 2.0);  // north = the drawing's y, unregistered
    EXPECT_EQ(g_dxfRegistration.transformActive, 0);
    ASSERT_TRUE(doc.OnSaveDocument(path));
    ASSERT_TRUE(fs::exists(dxi));
    EXPECT_EQ(Read(dxi), registration);
}

// A point file saved under any name but a route's is saved: no question waits at close,
// and a save at close lets the program end.
TEST_F(Document, SavingPointsUnderAnyExtensionClearsTheChange) {
    for (const char* name : {"survey.dat", "lower.rnd", "survey.TXT"}) {
        SCOPED_TRACE(name);
        const fs::path path = SaveSquareAs(name);
        ASSERT_TRUE(fs::exists(path));
        EXPECT_FALSE(doc.IsModified());
        WritePoints()[2].z = 99.5;
        g_dataChanged = -1;
        ASSERT_TRUE(doc.IsModified());
        ASSERT_TRUE(doc.OnSaveDocument(path));
        EXPECT_FALSE(doc.IsModified());
        // Closing with changes: the save asked for lets the program go on.
        WritePoints()[2].z = 98.5;
        g_dataChanged = -1;
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_TRUE(doc.SaveModified());
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(Document, SavingWithoutTinOrOutlineRemovesTheirOldFiles) {
    const fs::path path = SaveSquareAs("s.RND");
    g_tinPresent = 0;
    g_tinEdgeCount = 0;
    g_outline.Reset();
    doc.OnFileSave();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(Dir() / "s.TRI"));
    EXPECT_FALSE(fs::exists(Dir() / "s.BND"));
    EXPECT_FALSE(doc.IsModified());
}

// Two documents whose names differ only in case live side by side: saving one, with or
// without TIN and outline, leaves every file of the other as it was, and each opens with
// its own companions.
TEST_F(Document, SavingLeavesTheFilesOfADocumentNamedInAnotherCase) {
    const fs::path other = SaveSquareAs("SITE.RND");
    std::vector<std::pair<fs::path, std::string>> otherFiles;
    for (const char* ext : {".RND", ".TRI", ".BND"}) {
        const fs::path f = WithExtension(other, ext);
        ASSERT_TRUE(fs::exists(f)) << f;
        otherFiles.emplace_back(f, Read(f));
    }

    InitDataModel();
    MakePoints(3);
    const fs::path mine = Dir() / "site.rnd";
    QueueFileDialogAnswer(mine.string());
    doc.OnSaveRandomDataAs();
    ASSERT_TRUE(fs::exists(mine));
    for (const auto& [f, bytes] : otherFiles) EXPECT_EQ(Read(f), bytes) << f;

    // site.rnd has no TIN and no outline, and takes none of SITE.RND's.
    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(mine.string()));
    EXPECT_EQ(g_pointCount, 3);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_outline.Count(), 0);

    // Saved again with a TIN and an outline of its own.
    MakeTriangleTinAndOutline();
    doc.OnFileSave();
    EXPECT_TRUE(fs::exists(Dir() / "site.TRI"));
    for (const auto& [f, bytes] : otherFiles) EXPECT_EQ(Read(f), bytes) << f;

    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(other.string()));
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_EQ(g_tinEdgeCount, 3);
    EXPECT_EQ(g_outline.Count(), 4);
    EXPECT_TRUE(RecordedMessages().empty());
}

// Files whose base name differs from the document's in case are never the document's to
// remove, whether their own document lies beside them or not, and whatever the save
// writes or drops.
TEST_F(Document, SavingKeepsFilesNamedInAnotherCaseWithOrWithoutTheirDocument) {
    struct Case {
        bool otherDocument;   // SITE.RND beside them
        bool tinAndOutline;   // what site.rnd has to write
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(std::to_string(c.otherDocument) + std::to_string(c.tinAndOutline));
        InitDataModel();
        const fs::path folder = Dir() / ("f" + std::to_string(c.otherDocument) + std::to_string(c.tinAndOutline));
        fs::create_directories(folder);
        std::vector<std::string> others = {"SITE.TRI", "SITE.BND", "SITE.CT1", "SITE.CT2", "SITE.HLT", "SITE.CDF"};
        if (c.otherDocument) others.push_back("SITE.RND");
        for (const std::string& f : others) ASSERT_TRUE(WriteFileBytes(folder / f, "other " + f));

        if (c.tinAndOutline) MakeSquareData();
        else MakePoints(3);
        ASSERT_TRUE(doc.OnSaveDocument(folder / "site.rnd"));
        EXPECT_TRUE(fs::exists(folder / "site.rnd"));
        EXPECT_EQ(fs::exists(folder / "site.TRI"), c.tinAndOutline);
        for (const std::string& f : others) EXPECT_EQ(Read(folder / f), "other " + f) << f;

        // Opened again, it has what it saved and takes nothing of theirs.
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_TRUE(doc.OpenDocument((folder / "site.rnd").string()));
        EXPECT_EQ(g_tinEdgeCount, c.tinAndOutline ? 3 : 0);
        EXPECT_EQ(g_outline.Count(), c.tinAndOutline ? 4 : 0);
        EXPECT_EQ(g_drawingContoursLoaded, 0);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A document opened with its companions and saved under another name elsewhere: each
// companion there is what its owner writes for the data in memory, the contour copies are
// the opened ones, and files no one here writes are neither made nor removed.
TEST_F(Document, SavingElsewhereWritesEachCompanionAsItsOwnerDoes) {
    SetWorkFilePaths();
    const fs::path site = SaveSquareAs("SITE.RND");
    {
        std::FILE* lines = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(lines, nullptr);
        for (const ContourRecord& r : {ContourRecord{kContourCodeStraight, 100.5, 2}, ContourRecord{0, 101.25, 201.5},
                                       ContourRecord{0, 103.75, 199.125}})
            ASSERT_TRUE(WriteContourRecord(lines, r));
        ASSERT_EQ(std::fclose(lines), 0);
    }
    IndexWorkContours();
    ASSERT_EQ(CopyContourFilesToDocument(site.string()), 0);
    g_colorBandParams.waterLevel = 101.5;
    ASSERT_NE(WriteColorBandFile(WithExtension(site, ".CDF")), 0);
    const std::string flags = "255,65280,16711680,8421504 *14 *17 *20\r\n";  // no flags
    Write("SITE.TFG", flags);
    std::map<std::string, std::string> source;
    for (const auto& entry : fs::directory_iterator(Dir()))
        if (entry.is_regular_file()) source[entry.path().filename().string()] = Read(entry.path());

    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(site.string()));
    ASSERT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_DOUBLE_EQ(g_colorBandParams.waterLevel, 101.5);
    fs::create_directories(Dir() / "other");
    fs::create_directories(Dir() / "direct");
    const fs::path saved = Dir() / "other" / "NEW.RND";
    QueueFileDialogAnswer(saved.string());
    doc.OnSaveRandomDataAs();
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(RecordedMessages().empty());

    const fs::path direct = Dir() / "direct" / "NEW.RND";
    ASSERT_EQ(WriteTriFile(direct), 0);
    WriteBndFile(direct);
    ASSERT_NE(WriteColorBandFile(WithExtension(direct, ".CDF")), 0);
    ASSERT_EQ(CopyContourFilesToDocument(direct.string()), 0);
    for (const char* ext : {".TRI", ".BND", ".CDF", ".CT1", ".CT2"}) {
        ASSERT_TRUE(fs::exists(WithExtension(saved, ext))) << ext;
        EXPECT_EQ(Read(WithExtension(saved, ext)), Read(WithExtension(direct, ext))) << ext;
    }
    EXPECT_EQ(Read(WithExtension(saved, ".CT1")), source["SITE.CT1"]);
    EXPECT_EQ(Read(WithExtension(saved, ".CT2")), source["SITE.CT2"]);
    EXPECT_EQ(Read(WithExtension(saved, ".TRI")), source["SITE.TRI"]);
    EXPECT_FALSE(fs::exists(WithExtension(saved, ".TFG")));
    // The files beside the opened document are as they were.
    for (const auto& [name, bytes] : source) EXPECT_EQ(Read(Dir() / name), bytes) << name;
}

// Elevation bands shown when the document is saved are what it shows when it opens again,
// with the points (and so the outline) as they were shown.
TEST_F(Document, BandsShownAtSaveComeBackWhenTheDocumentOpensAgain) {
    MakeSquareData();
    g_colorBandOn = -1;
    g_colorBandParams.mode = 0;
    g_showPoints = -1;
    const fs::path path = Dir() / "bands.RND";
    ASSERT_TRUE(doc.OnSaveDocument(path));

    InitDataModel();
    ClearRecordedMessages();
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    EXPECT_NE(g_colorBandOn, 0);
    EXPECT_EQ(g_colorBandParams.mode, 0);
    EXPECT_NE(g_showPoints, 0);
    EXPECT_TRUE(RecordedMessages().empty());
}

// A name the point file holds otherwise than memory did (a control character written as a
// blank, blanks it then ends with, more than ten bytes) takes after a save the name that
// reopens, as Python reads it from the file, and the user is told of the control
// characters and of the cuts, never of names that needed neither.
TEST_F(Document, SavedPointNamesAreTheNamesThatReopen) {
    const struct {
        const char* name;
        bool told;  // among the control-character names of the message
    } kNames[] = {{"A\tB", true},        {"\x01", true},        {"AB\t", true},
                  {"\tAB", true},        {"A\x1f", true},       {"#FF0000\x01", true},
                  {"\x91\xaa\t\x93\x5f", true}, {"ABCDEFGHI\t", true}, {"ABCDEFGHIJ\t", false},
                  {"PLAIN", false},      {"A B", false},        {"\x91\xaa\x93\x5f", false},
                  {"ABCDEFGHIJ", false}, {"#FF0000~", false}};
    const int32_t n = static_cast<int32_t>(std::size(kNames));
    MakePoints(n);
    for (int32_t i = 1; i <= n; ++i) {
        std::memset(WritePoints()[i].name, 0, sizeof WritePoints()[i].name);
        std::memcpy(WritePoints()[i].name, kNames[i - 1].name, std::strlen(kNames[i - 1].name));
    }
    // A colour kept after the end of a short name ("AB\t"), as the vertex colour band keeps it.
    const char hidden[] = {0, 0x41, 0x43, 0x45};
    std::memcpy(WritePoints()[3].name + 8, hidden, 4);
    const fs::path path = Dir() / "names.RND";
    ClearRecordedMessages();
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(std::string(g_points[3].name + 8, 4), std::string(hidden, 4));
    // The names in memory are the file's: nothing is left unsaved.
    EXPECT_FALSE(doc.IsModified());
    std::vector<std::string> shown;
    for (int32_t i = 1; i <= n; ++i) shown.emplace_back(g_points[i].name, strnlen(g_points[i].name, 12));
    const std::optional<std::string> read = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for l in open(sys.argv[1], \"rb\").read().split(b\"\\r\\n\")[5:]:\n"
        "  if l.strip(): sys.stdout.buffer.write(l[:10].rstrip(b\" \") + b\"\\n\")' '" +
        path.string() + "'");
    ASSERT_TRUE(read.has_value());
    std::string expected;
    for (const std::string& name : shown) expected += name + "\n";
    EXPECT_EQ(*read, expected);
    const int told = static_cast<int>(std::count_if(std::begin(kNames), std::end(kNames),
                                                    [](const auto& c) { return c.told; }));
    const std::vector<std::string> messages = [] {
        std::vector<std::string> texts;
        for (const auto& m : RecordedMessages()) texts.push_back(m.text);
        return texts;
    }();
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "点名が 10 バイトを超える 1 点（最初は点 9）は、ファイルに入る 10 バイトまでの点名で保存しました。",
                            "点名に制御文字を含む " + std::to_string(told) +
                                " 点（最初は点 1）は、制御文字を空白にした点名で保存しました。"}));

    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    ASSERT_EQ(g_pointCount, n);
    for (int32_t i = 1; i <= n; ++i)
        EXPECT_EQ(std::string(g_points[i].name, strnlen(g_points[i].name, 12)), shown[i - 1]) << i;
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(Document, SavingWithoutDataRefusesAndLeavesTheFileAsItWas) {
    const fs::path path = SaveSquareAs("keep.RND");
    const std::string before = Read(path);
    const std::string tri = Read(Dir() / "keep.TRI");
    InitDataModel();  // no random data
    ClearRecordedMessages();

    doc.OnSaveDocument(path);
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(Read(Dir() / "keep.TRI"), tri);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "保存するデータがありません");

    const fs::path fresh = Dir() / "fresh.RND";
    QueueFileDialogAnswer(fresh.string());
    doc.OnSaveRandomDataAs();
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ(doc.PathName(), path);  // the name stays that of the file saved last
    EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
}

// An elevation list and slice contours that do not fit a nearly full disk, beside a
// document that does: the document is saved and each failure told by name, once.
TEST_F(Document, CompanionsThatCannotBeWrittenAreTold) {
    const fs::path path = SaveSquareAs("full.RND");
    FillSliceTablesPastASmallDisk();
    WritePoints()[1].z = 7.0;
    ClearRecordedMessages();
    {
        testsupport::FileSizeLimit full(8192);
        EXPECT_TRUE(doc.OnSaveDocument(path));
    }
    ASSERT_EQ(RecordedMessages().size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RecordedMessages()[i].text,
                  "ファイル書き込みができません。\n" + WithExtension(path, i == 0 ? ".HLT" : ".CT3").string());
    EXPECT_NE(Read(path).find("7.000"), std::string::npos);
    EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
}

// Contour copies that do not fit a nearly full disk: the document's copies from its last
// save stay whole, each failure is told, and the document stays changed until a save that
// writes them all.
TEST_F(Document, ContourCopiesThatCannotBeWrittenKeepTheEarlierOnes) {
    SetWorkFilePaths();
    const auto writeWorkContours = [](int pieces) {
        std::FILE* lines = std::fopen(g_contourLinesPath.c_str(), "wb");
        ASSERT_NE(lines, nullptr);
        for (int i = 0; i < pieces; ++i) {
            ASSERT_TRUE(WriteContourRecord(lines, ContourRecord{kContourCodeStraight, 100.5, 1}));
            ASSERT_TRUE(WriteContourRecord(lines, ContourRecord{0, 101.25 + i, 201.5}));
        }
        ASSERT_EQ(std::fclose(lines), 0);
        IndexWorkContours();
    };
    const fs::path path = SaveSquareAs("contours.RND");
    writeWorkContours(1);
    ASSERT_TRUE(doc.OnSaveDocument(path));
    const fs::path ct1 = WithExtension(path, ".CT1");
    const fs::path ct2 = WithExtension(path, ".CT2");
    const std::string lines = Read(ct1);
    const std::string index = Read(ct2);
    ASSERT_TRUE(lines == Read(g_contourLinesPath));
    ASSERT_TRUE(index == Read(g_contourIndexPath));

    // Both work files grow beyond what the disk still takes; the document's own lines do not.
    writeWorkContours(1000);
    WritePoints()[1].z = 7.0;
    g_dataChanged = -1;
    ClearRecordedMessages();
    {
        testsupport::FileSizeLimit full(8192);
        EXPECT_TRUE(doc.OnSaveDocument(path));
    }
    ASSERT_EQ(RecordedMessages().size(), 2u);
    EXPECT_EQ(RecordedMessages()[0].text, "ファイル書き込みができません。\n" + ct1.string());
    EXPECT_EQ(RecordedMessages()[1].text, "ファイル書き込みができません。\n" + ct2.string());
    // Compared whole: a cut copy would be a prefix of the new bytes, not the old ones.
    EXPECT_TRUE(Read(ct1) == lines) << "the earlier .CT1 was replaced or cut";
    EXPECT_TRUE(Read(ct2) == index) << "the earlier .CT2 was replaced or cut";
    EXPECT_NE(Read(path).find("7.000"), std::string::npos);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());

    ClearRecordedMessages();
    EXPECT_TRUE(doc.OnSaveDocument(path));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_TRUE(Read(ct1) == Read(g_contourLinesPath));
    EXPECT_TRUE(Read(ct2) == Read(g_contourIndexPath));
    EXPECT_FALSE(doc.IsModified());
}

// A point beyond its columns, and a document beside which no temporary file can be made
// (its name leaves no room for one): the save is refused with one message.
TEST_F(Document, RefusedWriteKeepsTheOldFile) {
    for (const bool noTemporary : {false, true}) {
        for (const bool fits : {false, true}) {
            if (!noTemporary && fits) continue;  // an ordinary save
            SCOPED_TRACE(std::string(noTemporary ? "no temporary" : "replaced") +
                         (fits ? ", points fit" : ", a point too far"));
            fs::path path = SaveSquareAs(std::string(noTemporary ? "far2" : "far") + (fits ? "fit.RND" : ".RND"));
            if (noTemporary) {
                const fs::path crowded = Dir() / testsupport::NameWithoutRoomForATemporary(fits ? "f.RND" : ".RND");
                fs::rename(path, crowded);
                path = crowded;
            }
            const std::string before = Read(path);
            WritePoints()[1].x = fits ? 12345.6789 : 1e12;
            WritePoints()[1].z = 7.0;
            ClearRecordedMessages();
            EXPECT_FALSE(doc.OnSaveDocument(path));
            EXPECT_EQ(Read(path), before);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            if (fits) {
                EXPECT_EQ(RecordedMessages()[0].text, "ファイルが作成できませんでした。\n" + path.string());
            }
        }
    }
}

TEST_F(Document, ReadOnlyFileIsNotReplaced) {
    const fs::path path = SaveSquareAs("locked.RND");
    const std::string before = Read(path);
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    WritePoints()[1].z = 7.0;
    g_dataChanged = -1;
    ClearRecordedMessages();
    QueueFileDialogAnswer(path.string());  // Save asks for another name, and gets this one
    doc.OnFileSave();
    EXPECT_EQ(RecordedFileDialogs().size(), 2u);
    EXPECT_EQ(Read(path), before);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    EXPECT_TRUE(doc.IsModified());

    const fs::path other = Dir() / "unlocked.RND";
    QueueFileDialogAnswer(other.string());
    doc.OnFileSave();  // the name is still the read-only file's
    EXPECT_TRUE(fs::exists(other));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.PathName(), other);
}

TEST_F(Document, UnreadableFileLeavesTheDocumentAsItWas) {
    const fs::path path = SaveSquareAs("good.RND");
    g_ipPointCount = 2;  // a route loaded beside the data
    const std::string title = doc.Title();
    fs::create_directories(Dir() / "folder.RND");
    for (const fs::path& bad : {Dir() / "missing.RND", Dir() / "folder.RND"}) {
        SCOPED_TRACE(bad.string());
        ClearRecordedMessages();
        recent.clear();
        EXPECT_FALSE(doc.OpenDocument(bad.string()));
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(g_pointCount, 4);
        EXPECT_EQ(g_tinEdgeCount, 3);
        EXPECT_EQ(g_outline.Count(), 4);
        EXPECT_EQ(g_ipPointCount, 2);
        EXPECT_EQ(g_currentDataPath, path.string());
        EXPECT_EQ(g_documentTitle, "good");
        EXPECT_EQ(doc.Title(), title);
        EXPECT_EQ(doc.PathName(), path);
        EXPECT_TRUE(recent.empty());
    }
}

// A file without a point line opens nothing: the user is told, the document stays.
TEST_F(Document, FileWithoutPointsLeavesTheDocumentAsItWas) {
    const fs::path path = SaveSquareAs("good.RND");
    const std::string title = doc.Title();
    const std::string stars = "********************\r\n";
    const struct {
        const char* name;
        std::string text;
        bool opens;
    } cases[] = {
        {"zero.RND", "", false},
        {"header.RND", stars + stars + stars + stars + stars, false},
        {"blanks.RND", stars + stars + stars + stars + stars + "   \r\n\r\n", false},
        {"short header.RND", stars + stars, false},
        {"one point.RND", stars + stars + stars + stars + stars + FormatString("%-10.10s%14.4f  %14.4f  %10.3f  0  0  0\r\n", "A", 1.0, 2.0, 3.0),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.opens) {
            ASSERT_TRUE(doc.OpenDocument(path.string()));
        }
        const fs::path file = Dir() / c.name;
        ASSERT_TRUE(WriteFileBytes(file, c.text));
        ClearRecordedMessages();
        recent.clear();
        EXPECT_EQ(doc.OpenDocument(file.string()), c.opens);
        if (c.opens) {
            EXPECT_EQ(g_pointCount, 1);
            EXPECT_EQ(doc.PathName(), file);
            continue;
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "ファイルに点データがありません。\n" + file.string());
        EXPECT_EQ(g_pointCount, 4);
        EXPECT_EQ(g_tinEdgeCount, 3);
        EXPECT_EQ(g_outline.Count(), 4);
        EXPECT_EQ(g_currentDataPath, path.string());
        EXPECT_EQ(doc.Title(), title);
        EXPECT_EQ(doc.PathName(), path);
        EXPECT_TRUE(recent.empty());
    }
}

// The next document's drawing takes its layers as it does after a fresh start: the layer
// table of the drawing before (its WALL off) is gone with that drawing, so no element of
// the new one is left out for the old layer's state or numbered behind the stale layers.
TEST_F(Document, OpeningAnotherDocumentForgetsTheLayersOfItsDrawing) {
    const fs::path a = SaveSquareAs("a.RND");
    const fs::path b = SaveSquareAs("b.RND");
    Write("a.dxf",
          "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n70\n1\n0\nLAYER\n2\nWALL\n70\n0\n62\n-3\n0\nENDTAB\n"
          "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nWALL\n10\n1\n20\n2\n30\n0\n"
          "0\nPOINT\n8\nROAD\n10\n3\n20\n4\n30\n0\n0\nENDSEC\n0\nEOF\n");
    Write("b.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n8\nWALL\n10\n5\n20\n6\n30\n0\n0\nENDSEC\n0\nEOF\n");
    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(b.string()));
    ASSERT_EQ(g_dxfElementCount, 1);
    const DxfElement fresh = g_dxfElementsBlock.Data()[1];
    const int32_t freshLayers = g_dxfLayerCount;
    ASSERT_GE(fresh.colour, 0);
    ASSERT_TRUE(doc.OpenDocument(a.string()));
    ASSERT_EQ(g_dxfElementCount, 1);  // its WALL is off
    ClearRecordedMessages();
    ASSERT_TRUE(doc.OpenDocument(b.string()));
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_dxfLayerCount, freshLayers);
    ASSERT_EQ(g_dxfElementCount, 1);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].colour, fresh.colour);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].layer, fresh.layer);
}

TEST_F(Document, OpeningReplacesWhatBelongedToThePreviousData) {
    const fs::path path = SaveSquareAs("sq.RND");
    g_ipPointCount = 3;
    g_stationCount = 5;
    g_pickList.Append(1);
    WritePoints()[1].flags |= kPointFlagPickList;
    g_drawingContoursLoaded = -1;
    g_showDrawingContours = -1;
    g_sliceContoursLoaded = -1;
    g_sliceLineCount = 7;
    g_showPointNames = -1;
    g_showGrid = -1;
    g_colorBandOn = -1;
    g_birdsEyeOn = 0;
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    EXPECT_EQ(g_ipPointCount, 0);
    EXPECT_EQ(g_stationCount, 0);
    EXPECT_EQ(g_pickList.Count(), 0);
    EXPECT_EQ(g_points[1].flags & kPointFlagPickList, 0);
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_showDrawingContours, 0);
    EXPECT_EQ(g_sliceContoursLoaded, 0);
    EXPECT_EQ(g_sliceLineCount, 0);
    EXPECT_EQ(g_showPointNames, 0);
    EXPECT_EQ(g_showGrid, 0);
    // With a TIN and no colour-band file: bird's-eye colours, points and TIN lines hidden.
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_EQ(g_showPoints, 0);
    EXPECT_EQ(g_showTin, 0);
    EXPECT_NE(g_colorBandOn, 0);
    EXPECT_EQ(g_colorBandParams.mode, 2);
    EXPECT_EQ(g_colorBandParams.planOnly, 0);
    EXPECT_EQ(g_redrawMask, -1);
    EXPECT_DOUBLE_EQ(g_birdsEyeTilt, -0.2);
}

TEST_F(Document, OpeningAnotherFileOffersToSaveTheChangesFirst) {
    const fs::path mine = SaveSquareAs("mine.RND");
    const fs::path other = Data("jacksboro_scatter20k.RND");
    WritePoints()[1].z = 42.0;
    g_dataChanged = -1;

    // Cancel: nothing happens.
    QueueFileDialogAnswer(other.string());
    QueueMessageAnswer(msg::kIdCancel);
    doc.OnCommand(cmd::kFileOpen);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "mine.RND への変更を保存しますか?");
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_TRUE(doc.IsModified());

    // Yes: saved, then the other file opens.
    QueueFileDialogAnswer(other.string());
    QueueMessageAnswer(msg::kIdYes);
    doc.OnCommand(cmd::kFileOpen);
    EXPECT_EQ(g_pointCount, 20000);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.PlainTitle(), "jacksboro_scatter20k.RND");
    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(mine.string()));
    EXPECT_DOUBLE_EQ(g_points[1].z, 42.0);
}

// The question before closing or opening other data, answered yes, when the save cannot
// write a companion (a folder of its name in the way, a disk that fills up): the user is
// told, the data stay in memory and the close or open stops; answered no, it goes on.
TEST_F(Document, ASaveThatCannotWriteEveryFileKeepsTheWorkOpen) {
    const char* const kinds[] = {"TIN file a folder", "outline file a folder", "disk full for the slice files"};
    for (const char* kind : kinds) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(kind) + (yes ? ", yes" : ", no"));
            InitDataModel();
            ClearSliceLevels();
            FreeSliceStore();
            const std::string name = std::string("work") + kind[0] + (yes ? "y" : "n");
            const fs::path path = SaveSquareAs(name + ".RND");
            ASSERT_FALSE(doc.IsModified());
            WritePoints()[1].z = 42.0;
            g_dataChanged = -1;
            std::unique_ptr<testsupport::FileSizeLimit> full;
            if (kind[0] == 'T' || kind[0] == 'o') {
                const fs::path blocker = Dir() / (name + (kind[0] == 'T' ? ".TRI" : ".BND"));
                fs::remove(blocker);
                fs::create_directories(blocker / "inside");
            } else {
                FillSliceTablesPastASmallDisk();
                full = std::make_unique<testsupport::FileSizeLimit>(8192);
            }
            ClearRecordedMessages();
            QueueMessageAnswer(yes ? msg::kIdYes : msg::kIdNo);
            const bool goOn = doc.SaveModified();
            full.reset();
            EXPECT_EQ(goOn, !yes);
            ASSERT_FALSE(RecordedMessages().empty());
            EXPECT_EQ(RecordedMessages()[0].text, name + ".RND への変更を保存しますか?");
            if (yes) {
                EXPECT_GE(RecordedMessages().size(), 2u);  // each file not written, by name
            } else {
                EXPECT_EQ(RecordedMessages().size(), 1u);
            }
            EXPECT_TRUE(doc.IsModified());
            EXPECT_DOUBLE_EQ(g_points[1].z, 42.0);
            EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
            // Asked again, no lets it go on.
            ClearRecordedMessages();
            QueueMessageAnswer(msg::kIdNo);
            EXPECT_TRUE(doc.SaveModified());
            std::error_code ec;
            fs::remove_all(Dir() / (name + ".TRI"), ec);
            fs::remove_all(Dir() / (name + ".BND"), ec);
        }
    }
}

// Dialogs that only read the data, closed with OK after an edit, leave the edit to be asked
// about before the data go.
TEST_F(Document, ClosingTheTwoPointReadingKeepsTheEditBeforeItUnsaved) {
    SaveSquareAs("read.RND");
    WritePoints()[1].z = 42.0;
    g_dataChanged = -1;
    TwoPointInfoOk();
    ClearRecordedMessages();
    QueueMessageAnswer(msg::kIdCancel);
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "read.RND への変更を保存しますか?");
}

TEST_F(Document, SavingARouteDocumentLeavesTheRandomDataModified) {
    SaveSquareAs("r.RND");
    g_dataChanged = -1;
    doc.OnSaveDocument(Dir() / "route.ALG");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(g_dataChanged, 0);
}

TEST_F(Document, NewDocumentLoadsTheStartUpSet) {
    MakeSquareData();
    ASSERT_EQ(WriteBackupFile(Dir() / "program" / "data1.vew"), 0);
    InitDataModel();
    titles.clear();
    ASSERT_TRUE(doc.NewDocument());
    EXPECT_EQ(g_pointCount, 4);
    EXPECT_EQ(g_tinEdgeCount, 3);
    EXPECT_EQ(g_outline.Count(), 4);
    EXPECT_EQ((std::vector<std::string>{"No_Name", "VODA XML"}), titles);
    EXPECT_EQ(doc.Title(), std::string(kTitlePrefix) + "VODA XML");
    EXPECT_TRUE(doc.PathName().empty());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_EQ(g_showPoints, 0);
    EXPECT_EQ(g_showTin, 0);
    EXPECT_NE(g_colorBandOn, 0);
    EXPECT_EQ(g_colorBandParams.mode, 2);
    EXPECT_EQ(doc.ScrollWidth(), static_cast<int32_t>(g_viewScale * g_extentSize));
    EXPECT_TRUE(recent.empty());
    EXPECT_TRUE(RecordedMessages().empty());
}

// The start-up set's colour-band file decides the first picture; a damaged one is read
// for what it holds.
TEST_F(Document, NewDocumentTakesTheStartUpColorBands) {
    MakeSquareData();
    ASSERT_EQ(WriteBackupFile(Dir() / "program" / "DATA1.VEW"), 0);
    g_colorBandParams.mode = 1;
    g_colorBandParams.shading = 1;
    g_colorBandParams.stripeColours[0] = 0x123456;
    g_birdsEyeOn = 1;
    g_colorBandOn = -1;
    g_showTin = -1;
    ASSERT_NE(WriteColorBandFile(Dir() / "program" / "data1.cdf"), 0);
    InitDataModel();
    ASSERT_TRUE(doc.NewDocument());
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_NE(g_colorBandOn, 0);
    EXPECT_EQ(g_colorBandParams.mode, 1);
    EXPECT_EQ(g_colorBandParams.shading, 1);
    EXPECT_EQ(g_colorBandParams.stripeColours[0], 0x123456);
    EXPECT_EQ(g_showTin, -1);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(RecordedMessages().empty());
}

// Beside an opened file the colour-band file keeps its settings instead of the bird's-eye
// colours a TIN gets without one.
TEST_F(Document, OpeningWithAColorBandFileKeepsItsSettings) {
    const fs::path path = SaveSquareAs("bands.RND");
    g_colorBandParams.mode = 0;
    g_colorBandParams.lightAzimuth = 200;
    g_colorBandOn = -1;
    g_birdsEyeOn = 0;
    g_showPoints = -1;
    g_showTin = -1;
    g_viewScale = 3.5;
    ASSERT_NE(WriteColorBandFile(Dir() / "bands.Cdf"), 0);
    InitDataModel();
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    EXPECT_EQ(g_colorBandParams.mode, 0);
    EXPECT_EQ(g_colorBandParams.lightAzimuth, 200);
    EXPECT_NE(g_colorBandOn, 0);
    EXPECT_EQ(g_birdsEyeOn, 0);
    EXPECT_EQ(g_showTin, -1);
    EXPECT_EQ(g_viewScale, 3.5);

    // Without it: the bird's-eye colours.
    fs::remove(Dir() / "bands.Cdf");
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    EXPECT_EQ(g_colorBandParams.mode, 2);
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_EQ(g_showTin, 0);
}

TEST_F(Document, NewDocumentWithoutTheStartUpSetSaysNothing) {
    ASSERT_TRUE(doc.NewDocument());
    EXPECT_EQ(g_pointsPresent, 0);
    EXPECT_EQ(doc.PlainTitle(), "VODA XML");
    EXPECT_EQ(doc.ScrollWidth(), 200);
    EXPECT_EQ(doc.ScrollHeight(), 200);
    EXPECT_EQ(g_birdsEyeOn, 1);
    EXPECT_TRUE(RecordedMessages().empty());

    // Save has no name yet and asks for one.
    MakeSquareData();
    const fs::path path = Dir() / "named.RND";
    QueueFileDialogAnswer(path.string());
    doc.OnFileSave();
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(RecordedFileDialogs().size(), 1u);
    EXPECT_EQ(RecordedFileDialogs()[0].fileName, "No_Name.RND");
}

TEST_F(Document, FailedSimaConversionKeepsTheDocument) {
    const fs::path path = SaveSquareAs("keep.RND");
    const std::string title = doc.Title();
    ClearSliceLevels();
    AppendSliceLevel(100.0, 1);
    struct Case {
        SimaImport result;
        int32_t pointsRead;
        const char* message;
    };
    const Case cases[] = {{SimaImport::kFailed, 2, "メモリーが不足しています。"},
                          {SimaImport::kRead, 0, "SIMAファイルに点データがありません。"},
                          {SimaImport::kUnavailable, 0, "SIMAファイルを読み込めません。"}};
    for (const Case& c : cases) {
        ClearRecordedMessages();
        const bool converted =
            doc.ConvertSimaDocument(Dir() / "keep.SIM", [&](const fs::path&, bool) {
                EXPECT_EQ(g_pointCount, 0);
                MakePoints(c.pointsRead);
                g_pointCount = c.pointsRead;
                return c.result;
            });
        EXPECT_FALSE(converted);
        ASSERT_EQ(RecordedMessages().size(), 2u);  // the elevation question, then the failure
        EXPECT_EQ(RecordedMessages()[1].text.rfind(c.message, 0), 0u) << RecordedMessages()[1].text;
        EXPECT_EQ(g_pointCount, 4);
        EXPECT_STREQ(g_points[1].name, "P1");
        EXPECT_EQ(g_tinEdgeCount, 3);
        EXPECT_EQ(g_outline.Count(), 4);
        EXPECT_EQ(doc.Title(), title);
        EXPECT_EQ(doc.PathName(), path);
        EXPECT_EQ(g_sliceLevelCount, 1);
    }
    ClearSliceLevels();
}

TEST_F(Document, SimaConversionTakesTheRndName) {
    ClearSliceLevels();
    AppendSliceLevel(100.0, 1);
    SaveSquareAs("a.RND");
    AppendSliceLevel(200.5, 0);  // the table worked on further, unsaved
    recent.clear();
    QueueMessageAnswer(msg::kIdNo);
    bool zeroAsked = true;
    ASSERT_TRUE(doc.ConvertSimaDocument(Dir() / "site.SIM", [&](const fs::path&, bool zero) {
        zeroAsked = zero;
        MakePoints(6);
        return SimaImport::kRead;
    }));
    EXPECT_FALSE(zeroAsked);
    EXPECT_EQ(g_pointCount, 6);
    EXPECT_EQ(g_tinPresent, 0);
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(doc.PathName(), Dir() / "site.RND");
    EXPECT_EQ(doc.PlainTitle(), "site.RND");
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(Upper(fs::path(recent[0]).extension().string()), ".RND");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_FALSE(fs::exists(Dir() / "site.RND"));  // nothing written before Save
    // The survey before keeps its levels; the converted one starts without any, so that
    // its first save writes none of them beside it.
    EXPECT_EQ(g_sliceLevelCount, 0);
    doc.OnCommand(cmd::kFileSave);
    ASSERT_TRUE(fs::exists(Dir() / "site.RND"));
    EXPECT_EQ(Read(Dir() / "site.HLT").find("100.000"), std::string::npos);
    EXPECT_EQ(Read(Dir() / "site.HLT").find("200.500"), std::string::npos);
}

TEST_F(Document, SwitchesFlipTheirFlagsAndShiftPicksTheVariant) {
    MakeSquareData();
    g_showPoints = -1;
    g_penSize = 1;
    SetHeadlessKeyDown(key::kShift, true);
    std::vector<int32_t> sizes;
    for (int i = 0; i < 5; ++i) {
        doc.OnCommand(32885);
        sizes.push_back(g_penSize);
        EXPECT_NE(g_showPoints, 0);
    }
    EXPECT_EQ((std::vector<int32_t>{2, 3, 0, 1, 2}), sizes);
    SetHeadlessKeyDown(key::kShift, false);
    doc.OnCommand(32885);
    EXPECT_EQ(g_showPoints, 0);
    SetHeadlessKeyDown(key::kShift, true);
    doc.OnCommand(32885);  // hidden: Shift only shows them
    EXPECT_EQ(g_showPoints, -1);
    EXPECT_EQ(g_penSize, 2);

    // Point names: Shift while shown switches the double-byte text instead.
    doc.OnCommand(32792);
    EXPECT_EQ(g_showPointNames, -1);
    doc.OnCommand(32792);
    EXPECT_EQ(g_showPointNames, -1);
    EXPECT_EQ(g_hideDoubleByteText, -1);
    SetHeadlessKeyDown(key::kShift, false);
    doc.OnCommand(32792);
    EXPECT_EQ(g_showPointNames, 0);

    // Plain switches, and the busy state for those with a settings dialog.
    struct Case {
        int id;
        int32_t* flag;
    };
    const Case cases[] = {{32793, &g_showPointElevations}, {32794, &g_showDrawingContours},
                          {32894, &g_showSliceContours},   {32970, &g_showTextFlags},
                          {32797, &g_showSimpleContours},  {32854, &g_showGrid}};
    for (const Case& c : cases) {
        *c.flag = 0;
        g_redrawMask = 0;
        doc.OnCommand(c.id);
        EXPECT_EQ(*c.flag, -1) << c.id;
        EXPECT_EQ(g_redrawMask, -1) << c.id;
        doc.OnCommand(c.id);
        EXPECT_EQ(*c.flag, 0) << c.id;
    }
    SetBusy(true);
    doc.OnCommand(32797);
    EXPECT_EQ(g_showSimpleContours, 0);
    g_showSlopeLines = -1;
    doc.OnCommand(32974);
    EXPECT_EQ(g_showSlopeLines, -1);
    SetBusy(false);
    doc.OnCommand(32974);
    EXPECT_EQ(g_showSlopeLines, 0);
}

TEST_F(Document, MenuRulesFollowTheData) {
    auto state = [&](int id) {
        CommandUpdate u;
        EXPECT_TRUE(doc.OnUpdateCommand(id, u)) << id;
        return u;
    };
    // Nothing loaded.
    g_birdsEyeOn = 0;
    for (int id : {cmd::kFileSave, cmd::kFileSaveAs, 32792, 32793, 32885, 32854, 32797, 32970})
        EXPECT_FALSE(state(id).enabled) << id;
    EXPECT_TRUE(doc.HasCommandHandler(cmd::kFileOpen));  // no rule: always enabled

    MakeSquareData();
    for (int id : {cmd::kFileSave, cmd::kFileSaveAs, 32792, 32793, 32885, 32854, 32797})
        EXPECT_TRUE(state(id).enabled) << id;
    g_showGrid = -1;
    EXPECT_EQ(state(32854).check, CheckState::kChecked);
    // The grid is not offered in the bird's-eye view, whatever the data.
    g_birdsEyeOn = 1;
    EXPECT_FALSE(state(32854).enabled);
    EXPECT_EQ(state(32854).check, CheckState::kUnchecked);

    g_textFlagCount = 1;
    g_showTextFlags = -1;
    EXPECT_TRUE(state(32970).enabled);
    EXPECT_EQ(state(32970).check, CheckState::kChecked);
    g_textFlagCount = 0;

    // The contour plotter follows the points.
    EXPECT_TRUE(doc.HasCommandHandler(32857));
    EXPECT_TRUE(state(32857).enabled);
    g_pointsPresent = 0;
    EXPECT_FALSE(state(32857).enabled);
}

namespace {
// Everything a document's files hold, as the model has it: each point's stored fields, the
// TIN records, the outline, the hole state and the slice table.
std::vector<std::string> DocumentModelState() {
    std::vector<std::string> s;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        s.push_back(FormatString("p %.17g %.17g %.17g %d %d %d %d %d ", p.x, p.y, p.z, p.invalid, p.plotKind,
                                 p.outside, p.hidden, p.flags) +
                    std::string(p.name, strnlen(p.name, sizeof p.name)));
    }
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i)
        s.push_back(FormatString("t %d %d %d %d", g_tinEdges[i].a, g_tinEdges[i].b, g_tinEdges[i].apexBack,
                                 g_tinEdges[i].apexSearch));
    std::string outline = "o";
    for (int32_t i = 1; i <= g_outline.Count(); ++i) outline += " " + std::to_string(g_outline[i]);
    s.push_back(outline + (g_outline.IsClosed() ? " closed" : ""));
    s.push_back(FormatString("h %d %d %d %d", g_holesInverted, g_tinPresent != 0, g_pointsPresent != 0, g_planeZone));
    return s;
}

// The bytes of every file beside a document that belongs to it.
std::map<std::string, std::string> DocumentFileSet(const fs::path& path) {
    std::map<std::string, std::string> files;
    for (const char* ext : {".RND", ".TRI", ".BND", ".HLT", ".CT3", ".CDF", ".CT1", ".CT2", ".DXI"}) {
        const fs::path f = WithExtension(path, ext);
        if (!fs::exists(f)) continue;
        std::string bytes;
        ReadFileBytes(f, bytes);
        files[ext] = bytes;
    }
    return files;
}
}  // namespace

// Opening reads neither the elevation list nor the slice lines: an open, in this session or
// after a restart, then a save, leaves both files as saved; save as elsewhere writes what
// memory holds.
TEST_F(Document, OpenThenSaveKeepsTheElevationListAndSliceLines) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "after a restart" : "in this session");
        ClearSliceLevels();
        FreeSliceStore();
        AppendSliceLevel(100.0, 1);
        AppendSliceLevel(100.5, 0);
        slicetest::AddSliceLine(0, 1, 1, 100.0, 1.0, slicetest::Square(1.0));
        const fs::path path = SaveSquareAs("slices.RND");
        const std::string hlt = Read(Dir() / "slices.HLT"), ct3 = Read(Dir() / "slices.CT3");
        ASSERT_NE(hlt.find("100.500"), std::string::npos);
        ASSERT_EQ(ct3.size(), 12u + 16 + 5 * 16);
        if (restart) {
            InitDataModel();
            ClearSliceLevels();
            FreeSliceStore();
        }
        ASSERT_TRUE(doc.OpenDocument(path.string()));
        doc.OnCommand(cmd::kFileSave);
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(Read(Dir() / "slices.HLT"), hlt);
        EXPECT_EQ(Read(Dir() / "slices.CT3"), ct3);
        // Opened in this session as after a restart: the table is empty, the store keeps no
        // line.
        const fs::path copy = Dir() / (restart ? "copy2.RND" : "copy1.RND");
        QueueFileDialogAnswer(copy.string());
        doc.OnSaveRandomDataAs();
        EXPECT_EQ(Read(WithExtension(copy, ".HLT")).find("100.500"), std::string::npos);
        EXPECT_EQ(Read(WithExtension(copy, ".CT3")), "");
        EXPECT_EQ(fs::exists(WithExtension(copy, ".CT3")), !restart);
        EXPECT_TRUE(RecordedMessages().empty());
    }
    ClearSliceLevels();
    FreeSliceStore();
}

// File > New starts without the levels and slice lines of the document before, with or
// without a start-up set: its first save writes none of them.
TEST_F(Document, NewDocumentStartsWithoutTheTableAndSliceLinesBefore) {
    for (const bool startUpSet : {false, true}) {
        SCOPED_TRACE(startUpSet ? "with the start-up set" : "without it");
        fs::remove(Dir() / "program" / "DATA1.VEW");
        if (startUpSet) {
            MakeSquareData();
            ASSERT_EQ(WriteBackupFile(Dir() / "program" / "DATA1.VEW"), 0);
        }
        ClearSliceLevels();
        FreeSliceStore();
        AppendSliceLevel(100.0, 1);
        AppendSliceLevel(100.5, 0);
        slicetest::AddSliceLine(0, 1, 1, 100.0, 1.0, slicetest::Square(1.0));
        g_sliceContoursLoaded = g_showSliceContours = -1;
        SaveSquareAs("old.RND");
        ASSERT_NE(Read(Dir() / "old.HLT").find("100.500"), std::string::npos);
        ASSERT_TRUE(doc.NewDocument());
        EXPECT_EQ(g_sliceLevelCount, 0);
        EXPECT_EQ(g_sliceLineCount, 0);
        EXPECT_EQ(g_sliceContoursLoaded, 0);
        EXPECT_EQ(g_showSliceContours, 0);
        MakeSquareData();
        const fs::path fresh = Dir() / (startUpSet ? "fresh2.RND" : "fresh1.RND");
        QueueFileDialogAnswer(fresh.string());
        doc.OnSaveRandomDataAs();
        ASSERT_TRUE(fs::exists(fresh));
        EXPECT_EQ(Read(WithExtension(fresh, ".HLT")).find("100.500"), std::string::npos);
        EXPECT_EQ(Read(WithExtension(fresh, ".HLT")).find("100.000"), std::string::npos);
        EXPECT_EQ(Read(WithExtension(fresh, ".CT3")), "");
    }
    fs::remove(Dir() / "program" / "DATA1.VEW");
    ClearSliceLevels();
    FreeSliceStore();
}

// The table worked on for one document is none of another's: opened in the same session,
// the other document saves its own list again, and saved elsewhere it takes no row of
// the first.
TEST_F(Document, OpeningAnotherDocumentNeverWritesTheTableBeforeOverItsList) {
    ClearSliceLevels();
    FreeSliceStore();
    AppendSliceLevel(100.0, 1);
    const fs::path a = SaveSquareAs("a.RND");
    const std::string listA = Read(Dir() / "a.HLT");
    ASSERT_NE(listA.find("100.000"), std::string::npos);
    ClearSliceLevels();
    AppendSliceLevel(200.25, 0);
    SaveSquareAs("b.RND");
    AppendSliceLevel(300.5, 1);  // B's table worked on further, unsaved
    ASSERT_TRUE(doc.OpenDocument(a.string()));
    doc.OnCommand(cmd::kFileSave);
    EXPECT_EQ(Read(Dir() / "a.HLT"), listA);
    QueueFileDialogAnswer((Dir() / "c.RND").string());
    doc.OnSaveRandomDataAs();
    const std::string listC = Read(Dir() / "c.HLT");
    EXPECT_EQ(listC.find("200.250"), std::string::npos) << listC;
    EXPECT_EQ(listC.find("300.500"), std::string::npos) << listC;
    EXPECT_TRUE(RecordedMessages().empty());
    ClearSliceLevels();
}

namespace {
// The levels of an elevation list file read by its layout: the row count first, then one
// row a line with its level as the first field.
std::vector<std::string> ListedLevels(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) return {"(line without CR LF)"};
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    if (lines.empty() || std::atoi(lines[0].c_str()) != static_cast<int>(lines.size()) - 1)
        return {"(row count)"};
    std::vector<std::string> levels;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string field = lines[i].substr(0, lines[i].find(','));
        levels.push_back(field.substr(field.find_first_not_of(' ')));
    }
    return levels;
}
}  // namespace

// Random orders of work on the elevation table, opens of one of three documents (in this
// session or after a restart), saves and saves as: a document's list is replaced only by
// the levels worked on since it was opened, never by another document's; levels at both
// ends of the column and a hair off its thousandths.
TEST_F(Document, RandomOrdersOfTableWorkAndOpensKeepEachDocumentsList) {
    const double levels[] = {0.0, -0.0005, 999999.999, -99999.999, 123.4565, 1e-3, 1e6};
    std::mt19937_64 random(89005);
    auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint64_t>(n)); };
    auto level = [&] {
        const double hair = testsupport::LogUniformHair((random() % 1000000) / 1e6);
        return levels[below(std::size(levels))] + (below(2) ? hair : -hair);
    };
    // Three decimals; a level that prints as zero has no sign (-0.0005 plus a hair is 0.000).
    auto listed = [](double z) {
        const std::string text = FormatString("%.3f", z);
        return text == "-0.000" ? std::string("0.000") : text;
    };
    const int32_t sequences = testsupport::RandomCaseCount(3);
    for (int32_t q = 0; q < sequences; ++q) {
        SCOPED_TRACE("sequence " + std::to_string(q));
        const fs::path folder = Dir() / ("t" + std::to_string(q));
        fs::create_directories(folder);
        std::vector<fs::path> docs;
        std::vector<std::string> table;  // the levels in memory, as the list writes them
        std::map<fs::path, std::string> lists;
        fs::path current;
        // An empty table leaves the document's own list as it was.
        auto expectList = [&](const fs::path& path, const std::string& trail) {
            const std::string list = Read(WithExtension(path, ".HLT"));
            if (path == current && table.empty()) {
                EXPECT_EQ(list, lists[path]) << trail;
            } else {
                EXPECT_EQ(ListedLevels(list), table) << trail;
            }
            lists[path] = list;
            current = path;
        };
        auto saveAs = [&](const fs::path& path, const std::string& trail) {
            QueueFileDialogAnswer(path.string());
            doc.OnSaveRandomDataAs();
            expectList(path, trail);
        };
        InitDataModel();
        for (int32_t d = 0; d < 3; ++d) {
            ClearSliceLevels();
            table.clear();
            for (int32_t r = below(4); r > 0; --r) {
                const double z = level();
                AppendSliceLevel(z, below(2));
                table.push_back(listed(z));
            }
            MakeSquareData();
            docs.push_back(folder / ("d" + std::to_string(d) + ".RND"));
            saveAs(docs.back(), docs.back().string());
        }
        std::string trail;
        for (int32_t step = 0; step < 8 && !HasFailure(); ++step) {
            const int32_t op = below(5);
            if (op <= 1) {  // open one of the documents, in this session or after a restart
                const fs::path path = docs[below(3)];
                trail += (op == 0 ? "; open " : "; restart, open ") + path.filename().string();
                if (op == 1) {
                    InitDataModel();
                    ClearSliceLevels();
                }
                ASSERT_TRUE(doc.OpenDocument(path.string())) << trail;
                current = path;
                table.clear();  // opening reads no list
            } else if (op == 2) {
                const double z = level();
                trail += FormatString("; level %.17g added", z);
                AppendSliceLevel(z, below(2));
                table.push_back(listed(z));
            } else if (op == 3) {
                trail += "; save " + current.filename().string();
                doc.OnCommand(cmd::kFileSave);
                expectList(current, trail);
            } else {
                const fs::path path = docs[below(3)];
                trail += "; save as " + path.filename().string();
                saveAs(path, trail);
            }
        }
        EXPECT_TRUE(RecordedMessages().empty()) << trail;
        if (HasFailure()) break;
    }
    ClearSliceLevels();
}

// Random documents (names in Shift-JIS at the ten columns, coordinates near 1e6 a hair off
// the four decimals, TIN records with hole marks, an outline, the slice table and lines,
// colour bands on or off) through random orders of save, save as, open in this session or
// after a restart, edits, merges of another document, slice lines or TIN cleared, and saves
// that fail (no room, a folder that is a file, a name too long). After each open the model
// is the one saved; a save after an open gives every file of the set its bytes again; a
// save that fails says so, leaves the files, and the document stays changed.
TEST_F(Document, RandomOrdersOfSavesAndOpensLoseNothing) {
    const char* const names[] = {"", "A", "1234567890", "\x93\x5f\x82\x50\x82\x51\x82\x52\x82\x53",
                                 "ABCDEFGH\x88\xa0", "\x81\x40\x81\x40", "TRAIL   ", "\xb1\xb2\xb3"};
    const double heights[] = {0.0, -0.0005, 999999.999, -99999.999, 123.4565, 1e-3};
    std::mt19937_64 random(88007);
    auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint64_t>(n)); };
    auto hair = [&] { return (below(2) ? 1 : -1) * testsupport::LogUniformHair((random() % 1000000) / 1e6); };

    // One document's content in memory, as a new survey of this session would hold it.
    auto makeContent = [&] {
        InitDataModel();
        const int32_t n = 3 + below(12);
        MakePoints(n);
        for (int32_t i = 1; i <= n; ++i) {
            RandomPoint& p = WritePoints()[i];
            if (i > 1 && below(4) == 0) {  // a twin or a point a hair away
                p.x = g_points[i - 1].x + (below(2) ? 0 : hair());
                p.y = g_points[i - 1].y;
            } else {
                p.x = 1e6 + below(2000000) * 1e-4 + (below(3) == 0 ? hair() : 0);
                p.y = -1e6 + below(2000000) * 1e-4 + (below(3) == 0 ? hair() : 0);
            }
            // A hair toward zero: the heights include both ends of the column.
            p.z = heights[below(std::size(heights))];
            if (below(3) == 0) p.z -= std::copysign(std::fabs(hair()), p.z);
            p.invalid = static_cast<int16_t>(below(2));
            p.outside = static_cast<int8_t>(below(2));
            p.plotKind = static_cast<int16_t>(below(10));
            std::memset(p.name, 0, sizeof p.name);
            const std::string name = names[below(std::size(names))];
            std::memcpy(p.name, name.data(), name.size());
        }
        std::vector<int32_t> fields;
        const int32_t edges = 1 + below(8);
        for (int32_t e = 0; e < edges; ++e) {
            for (int k = 0; k < 4; ++k) {
                int32_t v = 1 + below(n);
                if (k == 2 && below(3) == 0) v = kNoApex;
                if (v > 0 && below(4) == 0) v = -v;  // a hole mark
                fields.push_back(v);
            }
        }
        ASSERT_EQ(StoreTinRecords(fields.data(), edges), 0);
        g_tinPresent = -1;
        g_holesInverted = below(2);
        for (int32_t k = 0; k < 3 + below(4); ++k) g_outline.Append(1 + below(n));
        g_outline.Close();

        ClearSliceLevels();
        FreeSliceStore();
        for (int32_t r = 0; r < below(4); ++r)
            AppendSliceLevel(heights[below(std::size(heights))] + hair(), below(2));
        for (int32_t r = 1; r <= g_sliceLevelCount; ++r) g_sliceLevels[r].area = below(100000) * 0.125;
        g_sliceStartLevel = heights[below(std::size(heights))];
        for (int32_t k = 0; k < below(3); ++k) {
            const double x0 = 1e6 + below(1000), y0 = -1e6 + below(1000);
            slicetest::AddSliceLine(below(3), below(2), below(2), 100.0 + k + hair(), below(1000) * 0.5,
                                    {{x0, y0}, {x0 + 1 + hair(), y0}, {x0, y0 + 1}, {x0, y0}});
        }
        g_colorBandOn = below(2) ? -1 : 0;
        g_dataChanged = -1;
    };

    const int32_t sequences = testsupport::RandomCaseCount(4);
    for (int32_t q = 0; q < sequences; ++q) {
        SCOPED_TRACE("sequence " + std::to_string(q));
        const fs::path folder = Dir() / ("q" + std::to_string(q));
        fs::create_directories(folder);
        // Per saved document: the model its first open after its last save gave, and its files.
        std::map<fs::path, std::vector<std::string>> savedModel;
        std::map<fs::path, std::map<std::string, std::string>> savedFiles;
        fs::path current;
        bool justOpened = false;  // nothing done since the current document was opened
        ASSERT_NO_FATAL_FAILURE(makeContent());
        std::string trail;
        auto saveAs = [&](const fs::path& path) {
            ClearRecordedMessages();
            QueueFileDialogAnswer(path.string());
            doc.OnSaveRandomDataAs();
            ASSERT_TRUE(RecordedMessages().empty()) << trail << RecordedMessages()[0].text;
            ASSERT_FALSE(doc.IsModified()) << trail;
            current = path;
            savedModel.erase(path);
            savedFiles[path] = DocumentFileSet(path);
            justOpened = false;
        };
        auto open = [&](const fs::path& path) {
            ClearRecordedMessages();
            ASSERT_TRUE(doc.OpenDocument(path.string())) << trail;
            ASSERT_TRUE(RecordedMessages().empty()) << trail << RecordedMessages()[0].text;
            EXPECT_FALSE(doc.IsModified()) << trail;
            current = path;
            justOpened = true;
        };
        ASSERT_NO_FATAL_FAILURE(saveAs(folder / "first.RND"));
        trail = "save as first";
        int32_t op = 2;
        for (int32_t step = 0; step < 6; ++step) {
            // Weighted toward opens and saves, and an open is mostly saved at once (every
            // write is synced to disk, so steps are few).
            constexpr int32_t kWeights[] = {1, 2, 2, 1, 1, 1, 1, 1};
            const bool opened = op <= 1;
            int32_t pick = below(10);
            for (op = 0; pick >= kWeights[op]; ++op) pick -= kWeights[op];
            if (opened && below(3) != 0) op = 2;
            if (op >= 3) justOpened = false;
            if (op == 0) {  // open the document again in this session
                trail += "; open";
                ASSERT_NO_FATAL_FAILURE(open(current));
            } else if (op == 1) {  // a restart, then open one of the documents saved
                auto it = savedFiles.begin();
                std::advance(it, below(static_cast<int32_t>(savedFiles.size())));
                trail += "; restart, open " + it->first.filename().string();
                InitDataModel();
                ClearSliceLevels();
                FreeSliceStore();
                g_colorBandOn = 0;
                ASSERT_NO_FATAL_FAILURE(open(it->first));
            } else if (op == 2) {  // save under its name
                trail += "; save";
                ClearRecordedMessages();
                const bool unchanged = !doc.IsModified();
                doc.OnCommand(cmd::kFileSave);
                ASSERT_TRUE(RecordedMessages().empty()) << trail << RecordedMessages()[0].text;
                EXPECT_FALSE(doc.IsModified()) << trail;
                const std::map<std::string, std::string> files = DocumentFileSet(current);
                // Opened and saved with nothing changed: every file as it was.
                if (unchanged && justOpened) {
                    // A TIN opened without colour bands is shown in bands, which the save
                    // then keeps as a .CDF: a file added, nothing lost.
                    std::map<std::string, std::string> compared = files;
                    if (savedFiles[current].count(".CDF") == 0) compared.erase(".CDF");
                    EXPECT_EQ(compared, savedFiles[current]) << trail;
                } else {
                    savedModel.erase(current);
                }
                savedFiles[current] = files;
                justOpened = false;
            } else if (op == 3) {  // save as another name, new or of a document saved before
                const fs::path path = folder / (below(2) ? "second.RND" : "third.rnd");
                trail += "; save as " + path.filename().string();
                ASSERT_NO_FATAL_FAILURE(saveAs(path));
            } else if (op == 4 && below(2)) {  // an edit
                trail += "; edit";
                WritePoints()[1 + below(g_pointCount)].z = heights[below(std::size(heights))];
                g_dataChanged = -1;
            } else if (op == 4) {  // another document saved before merged in along the outline
                auto it = savedFiles.begin();
                std::advance(it, below(static_cast<int32_t>(savedFiles.size())));
                trail += "; merge " + it->first.filename().string();
                ClearRecordedMessages();
                const int32_t before = g_pointCount;
                ASSERT_TRUE(MergeRandomData(g_outline, it->first.string())) << trail;
                // Saved without a TIN, the other document merges its points only, and says so.
                const size_t told = fs::exists(WithExtension(it->first, ".TRI")) ? 0 : 1;
                ASSERT_EQ(RecordedMessages().size(), told) << trail;
                EXPECT_GT(g_pointCount, before) << trail;
                EXPECT_TRUE(doc.IsModified()) << trail;
            } else if (op == 5) {  // a save that finds no room: nothing of the files changes
                trail += "; full disk";
                WritePoints()[1 + below(g_pointCount)].z = 4321.5;
                g_dataChanged = -1;
                const std::map<std::string, std::string> before = DocumentFileSet(current);
                ClearRecordedMessages();
                const int32_t kind = below(3);
                if (kind == 0) {
                    testsupport::FileSizeLimit full(0);
                    EXPECT_FALSE(doc.DoFileSave()) << trail;
                } else {  // save as under a folder that is a file, or a name too long
                    trail += kind == 1 ? " (folder is a file)" : " (name too long)";
                    Write(folder.filename().string() + "/blocker", "x");
                    const fs::path bad = kind == 1 ? folder / "blocker" / "x.RND" : folder / (std::string(300, 'N') + ".RND");
                    QueueFileDialogAnswer(bad.string());
                    doc.OnSaveRandomDataAs();
                    std::error_code ec;
                    EXPECT_FALSE(fs::exists(bad, ec)) << trail;
                    EXPECT_EQ(doc.PathName(), current) << trail;
                }
                EXPECT_FALSE(RecordedMessages().empty()) << trail;
                EXPECT_EQ(DocumentFileSet(current), before) << trail;
                EXPECT_TRUE(doc.IsModified()) << trail;
                EXPECT_TRUE(testsupport::TemporariesLeftIn(folder).empty()) << trail;
            } else if (op == 6) {  // the slice lines or the TIN cleared
                DataClearValues clear = DataClearPresence();
                DataClearTick(clear, below(2) ? &DataClearValues::slice : &DataClearValues::tin, true);
                trail += clear.slice & kDataChosen ? "; clear slices" : "; clear TIN";
                ClearChosenData(clear, nullptr);
            } else {  // a new survey of this session, saved under a new name
                const fs::path path = folder / ("new" + std::to_string(step) + ".RND");
                trail += "; new data, save as " + path.filename().string();
                ASSERT_NO_FATAL_FAILURE(makeContent());
                ASSERT_NO_FATAL_FAILURE(saveAs(path));
            }
            // Every open gives the model the first open after its save gave (the values
            // as the columns hold them).
            if (op <= 1) {
                if (savedModel.count(current) == 0) savedModel[current] = DocumentModelState();
                EXPECT_EQ(DocumentModelState(), savedModel[current]) << trail;
            }
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    ClearSliceLevels();
    FreeSliceStore();
    g_colorBandOn = 0;
}

namespace {
// The names of the points in memory, and as Python reads the ten name columns of the saved
// file in the code page, one a line.
std::string NamesInMemory() {
    std::string names;
    for (int32_t i = 1; i <= g_pointCount; ++i)
        names += Cp932ToUtf8(std::string(g_points[i].name, strnlen(g_points[i].name, sizeof g_points[i].name))) + "\n";
    return names;
}
std::string NamesInFile(const fs::path& file) {
    return testsupport::CommandOutput("/usr/bin/python3 -c 'import sys\n"
                                      "for l in open(sys.argv[1], \"rb\").read().split(b\"\\r\\n\")[5:]:\n"
                                      "  if l.strip(): print(l[:10].decode(\"cp932\").rstrip(\" \"))' '" +
                                      file.string() + "'")
        .value_or("unreadable");
}
}  // namespace

// Names of the file's ten columns and one over (plain, double-byte characters ending on the
// tenth byte or across it): the saved document's points carry the names its file holds, so
// that what is shown is what opens again, and a save of the opened file gives the same bytes.
TEST_F(Document, NamesOneOverTheFileColumnsAreSavedAndKeptAsTheFileHoldsThem) {
    const char* const names[] = {"ABCDEFGHI", "ABCDEFGHIJ", "ABCDEFGHIJK", "A\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8",
                                 "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8Z", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8",
                                 "AB CDEFGHIJ"};
    InitDataModel();
    MakePoints(static_cast<int32_t>(std::size(names)));
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        RandomPoint& p = WritePoints()[i];
        std::memset(p.name, 0, sizeof p.name);
        std::memcpy(p.name, names[i - 1], std::strlen(names[i - 1]));
    }
    const fs::path path = Dir() / "names.RND";
    ClearRecordedMessages();
    QueueFileDialogAnswer(path.string());
    doc.OnSaveRandomDataAs();
    ASSERT_TRUE(fs::exists(path));
    EXPECT_FALSE(doc.IsModified());
    // The four names over ten bytes were told, the first of them point 3.
    EXPECT_EQ(RecordedMessages().size(), 1u);
    if (!RecordedMessages().empty()) {
        EXPECT_NE(RecordedMessages()[0].text.find(" 4 点（最初は点 3）"), std::string::npos) << RecordedMessages()[0].text;
    }
    const std::string inFile = NamesInFile(path);
    EXPECT_EQ(NamesInMemory(), inFile);
    const std::string saved = Read(path);

    ClearRecordedMessages();
    ASSERT_TRUE(doc.OpenDocument(path.string()));
    EXPECT_EQ(NamesInMemory(), inFile) << "opened again";
    doc.SetModifiedFlag(true);
    doc.OnCommand(cmd::kFileSave);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_TRUE(Read(path) == saved) << "saved again differently";
}

// A day of naming in random orders: points renamed through the batch edit (names of the
// colour form and beside it, double-byte, eleven bytes), colours written into the names and
// cleared, saves and opens. After every step the modified flag says whether there is work a
// save would keep; every open gives the names Python reads from the file's columns; a save
// right after an open writes the same bytes.
TEST_F(Document, RandomOrdersOfRenamesColoursAndSavesKeepTheFlagAndTheNames) {
    const char* const typed[] = {"P1", "#12", "#ZZ", "#A1B2C3", "#a1b2c3~", "#A1B2C3 X", "\u6e2c\u70b9\u0031",
                                 "ABCDEFGHIJK", "\u6e2c\u70b9\u0031\u0032\u0033\u0034", "#00FF00}"};
    std::mt19937 random(6016);
    auto below = [&](int32_t n) { return static_cast<int32_t>(random() % static_cast<uint32_t>(n)); };
    int32_t seenChanges = 0;
    for (int32_t q = 0; q < testsupport::RandomCaseCount(4); ++q) {
        SCOPED_TRACE("sequence " + std::to_string(q));
        InitDataModel();
        MakeSquareData();
        for (int32_t i = 1; i <= 4; ++i) std::memcpy(WritePoints()[i].name, "#ABCDEF", 7);
        const fs::path path = Dir() / ("names" + std::to_string(q) + ".RND");
        QueueFileDialogAnswer(path.string());
        doc.OnSaveRandomDataAs();
        ASSERT_FALSE(doc.IsModified());
        std::string trail = "save as";
        bool justOpened = false;
        std::map<std::string, std::string> lastFiles = DocumentFileSet(path);
        for (int32_t step = 0; step < 10; ++step) {
            const std::vector<std::string> before = DocumentModelState();
            const bool wasModified = doc.IsModified();
            const int32_t op = below(5);
            bool changes = false;
            if (op == 0) {  // a rename of some points
                const char* name = typed[below(std::size(typed))];
                trail += std::string("; rename ") + name;
                BatchEditNameLeft(name);
                g_batchSetName = 1;
                for (int32_t i = 1; i <= g_pointCount; ++i)
                    if (below(2)) WritePoints()[i].flags |= POINT_FLAG_NEW_SELECTION;
                ApplyBatchEdit(1);
                g_batchSetName = 0;
            } else if (op == 1) {  // colours written into the names
                const bool keep = below(2);
                trail += keep ? "; colour new names" : "; colour names";
                ApplyVertexColorBand(true, keep);
            } else if (op == 2) {  // colours cleared with the names
                trail += "; clear colours";
                ClearVertexColorBand(true);
            } else if (op == 3) {  // save
                trail += "; save";
                const bool unchanged = !doc.IsModified();
                ClearRecordedMessages();
                doc.OnCommand(cmd::kFileSave);
                EXPECT_FALSE(doc.IsModified()) << trail;
                const std::map<std::string, std::string> files = DocumentFileSet(path);
                if (unchanged && justOpened) {
                    std::map<std::string, std::string> compared = files;
                    if (lastFiles.count(".CDF") == 0) compared.erase(".CDF");
                    EXPECT_EQ(compared, lastFiles) << trail;
                }
                lastFiles = files;
            } else {  // open again
                trail += "; open";
                ASSERT_TRUE(doc.OpenDocument(path.string())) << trail;
                EXPECT_FALSE(doc.IsModified()) << trail;
                EXPECT_EQ(NamesInMemory(), NamesInFile(path)) << trail;
            }
            justOpened = op == 4 || (op == 3 && justOpened);
            if (op <= 2) {
                changes = DocumentModelState() != before;
                seenChanges += changes;
                // Work that changed the names is unsaved; work that changed nothing is no work.
                if (changes || wasModified) {
                    EXPECT_TRUE(doc.IsModified()) << trail;
                } else {
                    EXPECT_FALSE(doc.IsModified()) << trail;
                }
            }
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    EXPECT_GT(seenChanges, 0);
}

// Work done again after a save changes nothing the files hold: closing then asks nothing.
// Each kind once more with a change, which is unsaved work.
// The picks name points: a SIMA file converted in place of a survey, or after its points
// were cleared, takes none of them along. Left, the lists named the new survey's points by
// the old numbers, and its automatic outline walked along the polygon they made. The
// witness is the outline of the converted survey in a fresh model.
TEST_F(Document, PicksOfASurveyReplacedOrClearedAreNotTheNextOnes) {
    // The converted survey: a ring of 24 points round a 5 x 5 grid.
    auto convert = [](const fs::path&, bool) {
        EnsurePointCapacity(49);
        int32_t n = 0;
        for (int32_t k = 0; k < 49; ++k) {
            RandomPoint& p = WritePoints()[++n];
            p = RandomPoint{};
            p.x = k < 24 ? 1000.0 + 60.0 * std::cos(k * M_PI / 12) : 960.0 + 20.0 * ((k - 24) / 5);
            p.y = k < 24 ? 2000.0 + 60.0 * std::sin(k * M_PI / 12) : 1960.0 + 20.0 * ((k - 24) % 5);
            std::snprintf(p.name, sizeof p.name, "S%d", k);
        }
        g_pointCount = n;
        SetPointEndMarker();
        return SimaImport::kRead;
    };
    auto outlineAfterConversion = [&] {
        QueueMessageAnswer(msg::kIdNo);
        EXPECT_TRUE(doc.ConvertSimaDocument(Dir() / "site.SIM", convert));
        EXPECT_EQ(BuildAutoOutline(0), kAutoOutlineDone);
        return std::vector<int32_t>(g_outline.Data() + 1, g_outline.Data() + 1 + g_outline.Count());
    };
    const std::vector<int32_t> witness = outlineAfterConversion();
    ASSERT_EQ(witness.size(), 24u);

    struct Case {
        int32_t points;  // of the survey before
        bool cleared;    // its random data cleared before the conversion
    } const cases[] = {{40, false}, {40, true}, {1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.points << " points" << (c.cleared ? ", cleared" : ""));
        InitDataModel();
        MakePoints(c.points);
        // The corners of the converted survey's grid, by number.
        for (int32_t p : {25, 29, 49, 45}) g_pickList2.Append(p);
        for (int32_t p : {7, 8}) g_pickList.Append(p);
        if (c.cleared) {
            DataClearValues v = DataClearPresence();
            DataClearTick(v, &DataClearValues::random, true);
            ClearChosenData(v, nullptr);
            EXPECT_EQ(g_pickList.Count(), 0);
            EXPECT_EQ(g_pickList2.Count(), 0);
        }
        EXPECT_EQ(outlineAfterConversion(), witness);
        EXPECT_EQ(g_pickList.Count(), 0);
    }

    // Nor does a survey opened in its place, one of a single point as one of many.
    for (int32_t points : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "opened survey of " << points << " points");
        InitDataModel();
        MakePoints(points);
        const fs::path path = Dir() / FormatString("p%d.rnd", points);
        QueueFileDialogAnswer(path.string());
        doc.OnSaveRandomDataAs();
        ASSERT_TRUE(fs::exists(path));
        InitDataModel();
        MakePoints(40);
        for (int32_t p : {2, 3, 4}) g_pickList2.Append(p);
        for (int32_t p : {7, 8}) g_pickList.Append(p);
        g_pickedPoint = 5;
        ASSERT_TRUE(doc.OpenDocument(path.string()));
        EXPECT_EQ(g_pointCount, points);
        EXPECT_EQ(g_pickList.Count(), 0);
        EXPECT_EQ(g_pickList2.Count(), 0);
        EXPECT_EQ(g_pickedPoint, 0);
    }
}

TEST_F(Document, WorkRepeatedAfterASaveLeavesNothingUnsaved) {
    const struct {
        const char* what;
        std::function<void()> again;
        std::function<void()> other;
    } kCases[] = {
        {"rename",
         [] {
             BatchEditNameLeft("#12");
             g_batchSetName = 1;
             for (int32_t i = 1; i <= g_pointCount; ++i) WritePoints()[i].flags |= POINT_FLAG_NEW_SELECTION;
             ApplyBatchEdit(1);
             g_batchSetName = 0;
         },
         [] {
             BatchEditNameLeft("P1");
             g_batchSetName = 1;
             WritePoints()[2].flags |= POINT_FLAG_NEW_SELECTION;
             ApplyBatchEdit(1);
             g_batchSetName = 0;
         }},
        {"colour names", [] { ApplyVertexColorBand(true, false); },
         [] {
             std::memcpy(WritePoints()[3].name, "Q", 2);
             ApplyVertexColorBand(true, true);
         }},
        {"clear colours", [] { ClearVertexColorBand(true); },
         [] {
             ApplyVertexColorBand(true, false);
             ClearVertexColorBand(true);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        MakeSquareData();
        for (int32_t i = 1; i <= 4; ++i) WritePoints()[i].z = 10.0 * i;
        const fs::path path = Dir() / "again.RND";
        c.again();
        QueueFileDialogAnswer(path.string());
        doc.OnSaveRandomDataAs();
        ASSERT_FALSE(doc.IsModified());
        c.again();
        EXPECT_FALSE(doc.IsModified());
        c.other();
        EXPECT_TRUE(doc.IsModified());
    }
}
