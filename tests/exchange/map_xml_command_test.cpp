// The map XML commands: file choice, zone question, what is replaced and when.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "contour/elevation_table.h"
#include "dxf/dxf_store.h"
#include "exchange/alignment_xml_command.h"
#include "exchange/htf_map.h"
#include "exchange/fgd_xml.h"
#include "exchange/map_xml_command.h"
#include "../support/random_count.h"
#include "../support/stop_at_showing.h"
#include "import_test_support.h"
#include "model/geodesy.h"
#include "model/progress.h"
#include "model/zone_dialog.h"
#include "exchange/delimited_text.h"
#include "platform/file_dialog.h"
#include "platform/busy.h"
#include "platform/message_box.h"
#include "route/route_data.h"

namespace {

using importtest::ImportFixture;
using importtest::RunCommand;

// A small mesh in the published GML layout; `lon` moves it east by whole meshes.
std::string Mesh(int n, int m, double lon = 139.6625, const std::string& tail = "") {
    std::ostringstream o;
    o.precision(12);
    o << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n"
      << "<DEM>\n<mesh>53394611</mesh>\n<gml:lowerCorner>35.7 " << lon << "</gml:lowerCorner>\n"
      << "<gml:upperCorner>35.708333333333 " << lon + 0.0125 << "</gml:upperCorner>\n"
      << "<gml:low>0 0</gml:low>\n<gml:high>" << n - 1 << " " << m - 1 << "</gml:high>\n<gml:tupleList>\n";
    for (int i = 0; i < n * m; ++i) o << "ground," << 20 + (i % n) + 0.5 * (i / n) << "\n";
    o << "</gml:tupleList>\n<gml:startPoint>0 0</gml:startPoint>\n</DEM>\n</Dataset>\n" << tail;
    return o.str();
}

class MapXmlCommandTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        ClearRecordedFileDialogs();
        SetImportZoneDialog({});
        SetGsiXmlOptionsDialog({});
        g_planeZone = 0;
        g_useWorldDatum = 1;
    }
    void TearDown() override {
        SetImportZoneDialog({});
        SetGsiXmlOptionsDialog({});
        ImportFixture::TearDown();
    }
    // The imports that find a zone in their file, each file at 35.7 N 139.66 E (zone 9).
    enum ZoneImport { kMeshImport, kMapImport, kHtfImport, kGpxImport, kLatLongImport };
    // Runs one with its dialog answering `accept`; an accepted zone dialog that asks for the
    // data's datum is given `datum` (-1: its own preset).
    void RunZoneImport(ZoneImport kind, bool accept, int32_t datum = -1) {
        auto zoneDialog = [accept, datum](ZoneSelectValues& v) {
            if (accept && datum != -1 && v.m_dataDatum != -1) v.m_dataDatum = datum;
            return accept;
        };
        switch (kind) {
            case kMeshImport:
                SetImportZoneDialog(zoneDialog);
                QueueFileDialogAnswer(Write("m.xml", Mesh(3, 3)).string());
                OnGsiXmlMeshImport();
                break;
            case kMapImport:
                SetGsiXmlOptionsDialog([accept](GsiXmlOptions&) { return accept ? 1 : 0; });
                QueueFileDialogAnswer(
                    Write("f.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset "
                                   "xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n<RdEdg>\n<loc>\n<gml:posList>\n"
                                   "35.7 139.66\n35.701 139.661\n</gml:posList>\n</loc>\n</RdEdg>\n</Dataset>\n")
                        .string());
                OnGsiXmlSelect();
                break;
            case kHtfImport:
                QueueFileDialogAnswer(
                    Write("s.htf", "%COORDSYSTEM BLDEGREE\n%LINE 2 300 0 0\n139.66 35.7\n139.661 35.701\n").string());
                RunHtfMapSelect(accept ? +[](HtfInputValues&) { return true; } : +[](HtfInputValues&) { return false; });
                break;
            case kGpxImport:
                SetTrackZoneDialog(zoneDialog);
                QueueFileDialogAnswer(
                    Write("t.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><trk><name>ACTIVE LOG</name><trkseg>\n"
                                   "<trkpt lat=\"35.7\" lon=\"139.66\"><ele>5</ele></trkpt>\n"
                                   "<trkpt lat=\"35.701\" lon=\"139.66\"><ele>6</ele></trkpt>\n</trkseg></trk></gpx>\n")
                        .string());
                if (accept) QueueMessageAnswer(msg::kIdNo);
                RunRoadGmXmlRead();
                SetTrackZoneDialog({});
                break;
            case kLatLongImport:
                SetImportZoneDialog(zoneDialog);
                ReadLatLongPointFile(Write("ll.csv", ",,P1,35-42-0,139-40-0,12.3\n"), 0, 3, 0, 5);
                break;
        }
    }
    // A run of map XML (or HTF) files of these kinds through the file dialog; their paths go
    // to `names`, and the messages start afresh.
    enum MapFile { kFeature, kNone, kDamaged, kMissing };
    void RunMapFiles(bool htf, const std::vector<MapFile>& files, std::vector<std::string>* names) {
        const std::string mapHead =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n";
        const std::string map[] = {
            mapHead + "<RdEdg>\n<loc>\n<gml:posList>\n35.7 139.66\n35.701 139.661\n</gml:posList>\n</loc>\n</RdEdg>\n</Dataset>\n",
            mapHead + "<Other>\n<loc>1</loc>\n</Other>\n</Dataset>\n", mapHead + "<RdEdg>\n<loc>\n<gml:posList>\n35.7 x\n"};
        const std::string sheet[] = {"%LINE 1 300 0 0\n1 2\n", "%COORDSYSTEM XY\n",
                                     std::string("%LINE 1 300 0 0\n1 2\0\n", 21)};
        std::string answer;
        names->clear();
        for (size_t i = 0; i < files.size(); ++i) {
            const std::string name = std::to_string(i) + (htf ? ".htf" : ".xml");
            names->push_back(files[i] == kMissing ? (m_dir / ("missing" + name)).string()
                                                  : Write(name, (htf ? sheet : map)[files[i]]).string());
            answer += names->back() + "\n";
        }
        InitDataModel();
        g_dxfElementCount = 0;
        g_planeZone = 9;
        ClearRecordedMessages();
        QueueFileDialogAnswer(answer);
        if (htf) {
            RunHtfMapSelect([](HtfInputValues&) { return true; });
        } else {
            SetGsiXmlOptionsDialog([](GsiXmlOptions&) { return 1; });
            OnGsiXmlSelect();
        }
    }
    // What each import adds to.
    static int32_t Taken(ZoneImport kind) {
        return kind == kMeshImport || kind == kLatLongImport ? g_pointCount
               : kind == kGpxImport                        ? g_stationCount
                                                           : g_dxfElementCount;
    }
    // Points already in memory, to see whether they survive.
    static void SomePoints(int32_t count) {
        for (int32_t i = 1; i <= count; ++i) {
            WritePoints()[i] = RandomPoint{};
            WritePoints()[i].x = i;
            WritePoints()[i].z = 5;
        }
        g_pointCount = count;
        g_pointsPresent = -1;
        SetPointEndMarker();
    }
};

TEST_F(MapXmlCommandTest, MeshImportTakesEveryFileInTheConfirmedZone) {
    SomePoints(3);
    ClearSliceLevels();
    AppendSliceLevel(12.5, 1);  // the survey's table, none of the mesh's
    const auto a = Write("a.xml", Mesh(4, 3)), b = Write("b.xml", Mesh(5, 2, 139.675));
    QueueFileDialogAnswer(a.string() + "\n" + b.string());
    int shownZone = 0;
    SetImportZoneDialog([&](ZoneSelectValues& v) {
        shownZone = v.m_zone;
        EXPECT_EQ(v.m_convertDatum, 1);
        v.m_dataDatum = 1;
        return true;
    });
    OnGsiXmlMeshImport();
    EXPECT_EQ(shownZone, 9);
    EXPECT_EQ(g_planeZone, 9);
    ASSERT_EQ(g_pointCount, 12 + 10);
    EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
    EXPECT_DOUBLE_EQ(g_points[1].z, 20.0);
    ASSERT_FALSE(RecordedFileDialogs().empty());
    EXPECT_TRUE(RecordedFileDialogs().back().multiple);
    EXPECT_EQ(RecordedFileDialogs().back().title, "XMLファイル読込");
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages()[0].text, "現在読み込んでいるデータは破棄されますがよろしいですか");
    EXPECT_EQ(g_sliceLevelCount, 0);
}

TEST_F(MapXmlCommandTest, MeshImportThatGivesNothingLeavesTheDataAsTheyWere) {
    const struct {
        const char* what;
        std::string bytes;
        bool cancelZone;
    } cases[] = {
        {"zone cancelled", Mesh(3, 3), true},
        {"damaged", Mesh(3, 3).substr(0, 400), false},
        {"no mesh", "<?xml version=\"1.0\"?>\n<d><x>1</x></d>\n", false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        InitDataModel();
        g_planeZone = 0;
        SomePoints(3);
        ClearSliceLevels();
        AppendSliceLevel(12.5, 1);
        g_outline.Reset();
        for (int32_t i = 1; i <= 3; ++i) g_outline.Append(i);
        ClearRecordedMessages();
        QueueFileDialogAnswer(Write("m.xml", tc.bytes).string());
        SetImportZoneDialog([&](ZoneSelectValues&) { return !tc.cancelZone; });
        OnGsiXmlMeshImport();
        EXPECT_EQ(g_pointCount, 3);
        EXPECT_EQ(g_outline.Count(), 3);
        EXPECT_DOUBLE_EQ(g_points[2].x, 2.0);
        EXPECT_EQ(g_points[4].hidden, kEndMarker);
        EXPECT_EQ(g_sliceLevelCount, 1);
    }
    ClearSliceLevels();
}

// Several meshes replace the document only as a whole: stopped after any file but the
// last, or with a damaged file anywhere in the run, the points, the outline, the table
// and the modified flag are as they were. A declined stop reads every file.
TEST_F(MapXmlCommandTest, MeshImportStoppedOrBrokenMidwayLeavesTheDataAsTheyWere) {
    struct Restore {
        ~Restore() { SetProgressWindowFactory(nullptr); }
    } restore;
    const std::string good[] = {Mesh(4, 3), Mesh(5, 2, 139.675), Mesh(3, 3, 139.6875)};
    const std::string damaged = Mesh(3, 3).substr(0, 400);
    const struct {
        const char* what;
        int pressAtFile;  // 0: no press
        int answer;
        int damagedFile;  // -1: none
        bool replaced;
    } cases[] = {
        {"stopped after the first", 1, msg::kIdYes, -1, false},
        {"stopped after the second", 2, msg::kIdYes, -1, false},
        {"stop declined", 1, msg::kIdNo, -1, true},
        {"second damaged", 0, 0, 1, false},
        {"last damaged", 0, 0, 2, false},
        {"first damaged", 0, 0, 0, false},
        {"whole run", 0, 0, -1, true},
    };
    for (const int32_t changedBefore : {0, -1}) {
        for (const auto& tc : cases) {
            SCOPED_TRACE(std::string(tc.what) + ", modified " + std::to_string(changedBefore));
            InitDataModel();
            g_planeZone = 0;
            SomePoints(3);
            g_dataChanged = changedBefore;
            ClearSliceLevels();
            AppendSliceLevel(12.5, 1);
            g_outline.Reset();
            for (int32_t i = 1; i <= 3; ++i) g_outline.Append(i);
            std::string answer;
            for (int k = 0; k < 3; ++k)
                answer += Write("m" + std::to_string(k) + ".xml", k == tc.damagedFile ? damaged : good[k]).string() + "\n";
            ClearRecordedMessages();
            QueueMessageAnswer(msg::kIdOk);  // discard the points
            if (tc.pressAtFile > 0) QueueMessageAnswer(tc.answer);
            QueueFileDialogAnswer(answer);
            SetImportZoneDialog([](ZoneSelectValues&) { return true; });
            const int n = tc.pressAtFile;
            SetProgressWindowFactory([n](ProgressWindowKind) { return new testsupport::StopAtShowing(n); });
            OnGsiXmlMeshImport();
            SetProgressWindowFactory(nullptr);
            EXPECT_FALSE(IsProgressWindowOpen());
            EXPECT_FALSE(IsBusy());
            if (tc.pressAtFile > 0) {
                EXPECT_TRUE(std::any_of(RecordedMessages().begin(), RecordedMessages().end(),
                                        [](const auto& m) { return m.text == "取り込みを中止しますか？"; }));
            }
            if (tc.replaced) {
                EXPECT_EQ(g_pointCount, 12 + 10 + 9);
                EXPECT_EQ(g_outline.Count(), 0);
                EXPECT_EQ(g_sliceLevelCount, 0);
                EXPECT_EQ(g_dataChanged, -1);
                continue;
            }
            EXPECT_EQ(g_pointCount, 3);
            if (g_pointCount != 3) continue;
            for (int32_t i = 1; i <= 3; ++i) {
                EXPECT_EQ(g_points[i].x, i);
                EXPECT_EQ(g_points[i].z, 5);
            }
            EXPECT_EQ(g_points[4].hidden, kEndMarker);
            EXPECT_EQ(g_pointsPresent, -1);
            EXPECT_EQ(g_outline.Count(), 3);
            EXPECT_EQ(g_sliceLevelCount, 1);
            EXPECT_EQ(g_dataChanged, changedBefore);
        }
    }
    ClearSliceLevels();
}

// A file without a mesh is said to be so, whatever zone an earlier import left, and the
// zone dialog is not opened for it; that zone stays.
TEST_F(MapXmlCommandTest, MeshImportOfAFileWithoutAMeshSaysSoWhateverZoneCameBefore) {
    for (int32_t zoneBefore : {0, 4}) {
        SCOPED_TRACE(zoneBefore);
        InitDataModel();
        SomePoints(2);
        g_planeZone = zoneBefore;
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdOk);  // discard the points
        QueueFileDialogAnswer(Write("x.xml", "<?xml version=\"1.0\"?>\n<d><x>1</x></d>\n").string());
        int asked = 0;
        SetImportZoneDialog([&](ZoneSelectValues&) { return ++asked, true; });
        OnGsiXmlMeshImport();
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(g_planeZone, zoneBefore);
        EXPECT_EQ(g_pointCount, 2);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(RecordedMessages().back().text, "Not Mesh Data");
    }
}

TEST_F(MapXmlCommandTest, MeshReadBuildsOutlineAndTinOverTheMesh) {
    ClearSliceLevels();
    AppendSliceLevel(12.5, 1);
    QueueFileDialogAnswer(Write("m.xml", Mesh(6, 5)).string());
    OnGsiXmlMeshRead();
    EXPECT_EQ(g_sliceLevelCount, 0);
    EXPECT_EQ(g_planeZone, 9);
    ASSERT_EQ(g_pointCount, 30);
    EXPECT_GE(g_outline.Count(), 4);
    // A full grid of n x m points triangulates into 3nm - 2n - 2m + 1 edges.
    EXPECT_EQ(g_tinEdgeCount, 3 * 30 - 2 * 6 - 2 * 5 + 1);
    EXPECT_NE(g_tinPresent, 0);
    EXPECT_FALSE(RecordedFileDialogs().back().multiple);
}

TEST_F(MapXmlCommandTest, MeshReadOfAFileWithoutAMeshSaysSoAndKeepsTheZone) {
    g_planeZone = 4;
    SomePoints(2);
    QueueFileDialogAnswer(Write("x.xml", "<?xml version=\"1.0\"?>\n<d/>\n").string());
    OnGsiXmlMeshRead();
    EXPECT_EQ(g_planeZone, 4);
    EXPECT_EQ(g_pointCount, 2);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "Not Mesh Data");
}

// A mesh file that cannot be opened (gone since it was chosen) is told by name, not taken
// for a file without a mesh; the points and the zone stay. For the import of several files
// the first or a later one.
TEST_F(MapXmlCommandTest, MeshFileThatCannotBeOpenedIsToldByName) {
    struct Case {
        bool read;      // 33070, else 33044
        int goneFile;   // of two chosen (33044)
        const char* name;
    };
    for (const Case& c : {Case{true, 0, "gone.xml"}, Case{true, 0, "消えた メッシュ.XML"}, Case{false, 0, "gone.xml"},
                          Case{false, 1, "消えた メッシュ.XML"}}) {
        SCOPED_TRACE(std::string(c.name) + (c.read ? ", read" : ", import of file " + std::to_string(c.goneFile)));
        InitDataModel();
        SomePoints(2);
        g_planeZone = 4;
        const std::string gone = (m_dir / c.name).string();
        ClearRecordedMessages();
        SetImportZoneDialog([](ZoneSelectValues&) { return true; });
        if (c.read) {
            QueueFileDialogAnswer(gone);
            OnGsiXmlMeshRead();
        } else {
            QueueMessageAnswer(msg::kIdOk);  // discard the points
            const std::string mesh = Write("m.xml", Mesh(3, 3)).string();
            QueueFileDialogAnswer(c.goneFile == 0 ? gone + "\n" + mesh + "\n" : mesh + "\n" + gone + "\n");
            OnGsiXmlMeshImport();
        }
        EXPECT_EQ(g_pointCount, 2);
        EXPECT_EQ(g_planeZone, c.goneFile == 0 ? 4 : 9);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(RecordedMessages().back().text, "ファイルが開けません。\n" + gone);
        EXPECT_EQ(RecordedMessages().size(), c.read ? 1u : 2u);
    }
}

TEST_F(MapXmlCommandTest, MapSelectFindsTheZoneThenImportsWithTheDialogsValues) {
    const std::string map =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n"
        "<RdEdg>\n<loc>\n<gml:posList>\n35.7 139.66\n35.701 139.661\n</gml:posList>\n</loc>\n</RdEdg>\n"
        "</Dataset>\n";
    const auto a = Write("a.xml", map), b = Write("b.xml", map);
    const struct {
        int32_t answer;
        int32_t elements;
    } cases[] = {{0, 0}, {1, 4}, {2, 4}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.answer);
        InitDataModel();
        g_planeZone = 0;
        g_useWorldDatum = 0;
        QueueFileDialogAnswer(a.string() + "\n" + b.string());
        SetGsiXmlOptionsDialog([&](GsiXmlOptions& o) {
            EXPECT_EQ(g_planeZone, 9);  // found before the dialog opens
            EXPECT_EQ(g_useWorldDatum, 1);
            o.rows[kGsiRowRoadEdge] = {42, 3};
            return tc.answer;
        });
        OnGsiXmlSelect();
        ASSERT_EQ(g_dxfElementCount, tc.elements);
        if (tc.elements > 0) {
            EXPECT_EQ(g_dxfElementsBlock.Data()[4].layer, 42);
            EXPECT_EQ(g_dxfElementsBlock.Data()[4].colour, 3);
        }
    }
}

// Every import that finds a zone in its file proposes it; only the user's OK makes it the
// document's. Cancelled, the zone and datum stay those of the document (zone 4 on the
// Tokyo datum here), whatever the file's position (zone 9) and the dialog's own preset.
TEST_F(MapXmlCommandTest, CancelledZoneChoiceKeepsTheDocumentsZoneAndDatum) {
    const struct {
        const char* what;
        ZoneImport kind;
    } imports[] = {{"mesh", kMeshImport}, {"map", kMapImport}, {"htf", kHtfImport}, {"gpx", kGpxImport},
                   {"latitude/longitude", kLatLongImport}};
    for (const auto& import : imports) {
        for (bool accept : {false, true}) {
            SCOPED_TRACE(testing::Message() << import.what << (accept ? " accepted" : " cancelled"));
            InitDataModel();
            g_dxfElementCount = 0;
            g_stationCount = 0;
            g_planeZone = 4;
            g_useWorldDatum = 0;
            RunZoneImport(import.kind, accept);
            if (accept) {
                EXPECT_EQ(g_planeZone, 9);
                EXPECT_GT(Taken(import.kind), 0);
            } else {
                EXPECT_EQ(g_planeZone, 4);
                EXPECT_EQ(g_useWorldDatum, 0);
                EXPECT_EQ(Taken(import.kind), 0);
            }
        }
    }
}

// Random orders of the imports that find a zone in their file, each accepted or cancelled,
// on one document: a cancel leaves the zone, the datum and everything read before as they
// were; an accept makes the file's zone the document's. A latitude/longitude point read
// on an accepted zone and datum stands where PROJ projects it there, and stays there
// through the cancels after it.
TEST_F(MapXmlCommandTest, RandomOrdersOfAcceptedAndCancelledZoneChoices) {
    // Where PROJ puts the latitude/longitude point in zone 9 on each datum (Tokyo, world).
    double projected[2][2];
    {
        std::istringstream proj(RunCommand("echo '35.7 139.6666666666667' | cs2cs -d 5 EPSG:4301 EPSG:30169;"
                                           "echo '35.7 139.6666666666667' | cs2cs -d 5 EPSG:6668 EPSG:6677"));
        std::string height;
        ASSERT_TRUE(proj >> projected[0][0] >> projected[0][1] >> height >> projected[1][0] >> projected[1][1]);
    }
    std::mt19937 random(1214);
    const char* names[] = {"mesh", "map", "htf", "gpx", "latitude/longitude"};
    const int32_t orders = testsupport::RandomCaseCount(15);
    int32_t accepted = 0, cancelled = 0;
    for (int32_t order = 0; order < orders; ++order) {
        InitDataModel();
        g_dxfElementCount = 0;
        g_stationCount = 0;
        g_planeZone = 1 + static_cast<int32_t>(random() % 19);
        g_useWorldDatum = static_cast<int32_t>(random() % 2);
        std::string steps;
        int32_t latLongPoint = 0;  // the last point read from latitude/longitude
        double latLongAt[2] = {0, 0};
        for (int step = 0; step < 6; ++step) {
            const ZoneImport kind = static_cast<ZoneImport>(random() % 5);
            const bool accept = random() % 2 == 0;
            const int32_t datum = static_cast<int32_t>(random() % 2);
            steps += std::string(" ") + names[kind] + (accept ? "+" : "-");
            SCOPED_TRACE(testing::Message() << "order " << order << ":" << steps);
            const int32_t zone = g_planeZone, world = g_useWorldDatum;
            const int32_t points = g_pointCount, elements = g_dxfElementCount, stations = g_stationCount;
            RunZoneImport(kind, accept, datum);
            ClearRecordedMessages();
            const int32_t taken = Taken(kind);
            if (!accept) {
                ++cancelled;
                EXPECT_EQ(g_planeZone, zone);
                EXPECT_EQ(g_useWorldDatum, world);
                EXPECT_EQ(g_pointCount, points);
                EXPECT_EQ(g_dxfElementCount, elements);
                EXPECT_EQ(g_stationCount, stations);
            } else {
                ++accepted;
                EXPECT_EQ(g_planeZone, 9);
                EXPECT_GT(taken, 0);
                if (kind == kLatLongImport) {
                    ASSERT_EQ(g_pointCount, points + 1);
                    EXPECT_EQ(g_useWorldDatum, datum);
                    latLongPoint = g_pointCount;
                    latLongAt[0] = projected[datum][0];
                    latLongAt[1] = projected[datum][1];
                } else if (kind == kMeshImport) {
                    latLongPoint = 0;  // the mesh's points take the place of those before
                }
            }
            if (latLongPoint > 0 && latLongPoint <= g_pointCount) {
                EXPECT_NEAR(g_points[latLongPoint].x, latLongAt[0], 0.001);
                EXPECT_NEAR(g_points[latLongPoint].y, latLongAt[1], 0.001);
            }
        }
    }
    EXPECT_GT(accepted, orders);
    EXPECT_GT(cancelled, orders);
}

// A run of map imports that read every file and added nothing says so once, naming the
// files; a run that added something, or broke on a file already told about, does not.
TEST_F(MapXmlCommandTest, RunThatAddsNoElementSaysSoOnce) {
    const std::string kNothing = "取り込める地図データがありません。";
    const struct {
        std::vector<MapFile> files;
        bool told;  // the run says it added nothing
    } cases[] = {
        {{kNone}, true},           {{kNone, kNone}, true},     {{kFeature, kNone}, false},
        {{kNone, kFeature}, false}, {{kDamaged, kNone}, false}, {{kNone, kDamaged}, false},
        {{kNone, kMissing}, false},
    };
    for (bool htf : {false, true}) {
        for (const auto& tc : cases) {
            SCOPED_TRACE(testing::Message() << (htf ? "htf " : "map ") << tc.files.size() << " " << tc.files[0]);
            std::vector<std::string> names;
            RunMapFiles(htf, tc.files, &names);
            int32_t nothing = 0;
            for (const RecordedMessage& m : RecordedMessages()) {
                if (m.text.rfind(kNothing, 0) != 0) continue;
                ++nothing;
                for (const std::string& name : names) EXPECT_NE(m.text.find(name), std::string::npos) << name;
            }
            EXPECT_EQ(nothing, tc.told ? 1 : 0);
            if (tc.told) {
                EXPECT_EQ(RecordedMessages().size(), 1u);
            }
            // A file that breaks the run is told about.
            if (tc.files.back() == kDamaged || tc.files[0] == kDamaged) {
                EXPECT_FALSE(RecordedMessages().empty());
            }
            if (tc.files.back() == kMissing) {
                ASSERT_FALSE(RecordedMessages().empty());
                EXPECT_EQ(RecordedMessages().back().text.rfind("ファイルが開けません。", 0), 0u) << RecordedMessages().back().text;
            }
            EXPECT_EQ(g_dxfElementCount > 0, tc.files[0] == kFeature || (tc.files.size() > 1 && tc.files[1] == kFeature));
        }
    }
}

// Random runs of map XML and HTF files, each with features, without any, damaged or
// missing: the run reads its files in order up to the first damaged or missing one, which
// it tells about and where it stops; the features of the files before it are kept, as many
// as each file gives alone. Exactly a run that read every file and added nothing says so,
// once, naming its files, and says nothing else.
TEST_F(MapXmlCommandTest, RandomRunsSayOnceExactlyWhenNothingWasAdded) {
    const std::string kNothing = "取り込める地図データがありません。";
    std::mt19937 random(12142);
    const int32_t runs = testsupport::RandomCaseCount(30);
    int32_t told = 0;
    for (bool htf : {false, true}) {
        std::vector<std::string> names;
        RunMapFiles(htf, {kFeature}, &names);
        const int32_t perFile = g_dxfElementCount;
        ASSERT_GT(perFile, 0);
        for (int32_t r = 0; r < runs; ++r) {
            std::vector<MapFile> files(1 + random() % 5);
            for (MapFile& f : files) {
                const uint32_t d = random() % 20;
                f = d < 10 ? kNone : d < 14 ? kFeature : d < 17 ? kDamaged : kMissing;
            }
            std::string what = htf ? "htf" : "map";
            for (MapFile f : files) what += " " + std::to_string(f);
            SCOPED_TRACE(what);
            RunMapFiles(htf, files, &names);
            size_t broken = files.size();
            for (size_t i = 0; i < files.size() && broken == files.size(); ++i)
                if (files[i] == kDamaged || files[i] == kMissing) broken = i;
            const int32_t features = static_cast<int32_t>(std::count(files.begin(), files.begin() + static_cast<long>(broken), kFeature));
            EXPECT_EQ(g_dxfElementCount, features * perFile);
            const bool nothing = broken == files.size() && features == 0;
            int32_t said = 0;
            for (const RecordedMessage& m : RecordedMessages()) {
                if (m.text.rfind(kNothing, 0) != 0) continue;
                ++said;
                for (size_t i = 0; i < names.size() && i < 5; ++i) EXPECT_NE(m.text.find(names[i]), std::string::npos) << names[i];
            }
            EXPECT_EQ(said, nothing ? 1 : 0);
            if (nothing) {
                EXPECT_EQ(RecordedMessages().size(), 1u);
                ++told;
            }
            if (broken < files.size()) {
                ASSERT_FALSE(RecordedMessages().empty());
                if (files[broken] == kMissing) {
                    EXPECT_EQ(RecordedMessages().back().text.rfind("ファイルが開けません。", 0), 0u) << RecordedMessages().back().text;
                }
            } else if (!nothing) {
                EXPECT_TRUE(RecordedMessages().empty());
            }
        }
    }
    EXPECT_GT(told, 2);
}

}  // namespace
