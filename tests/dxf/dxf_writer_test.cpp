// The DXF writer: exact bytes of each form, write failures, awkward elements, and what
// ezdxf, GDAL and our own reader make of the files.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <regex>
#include <utility>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/random_count.h"
#include "../support/test_data.h"
#include "platform/number_field.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_writer.h"
#include "platform/encoding.h"
#include "dxf_oracles.h"

namespace {
namespace fs = std::filesystem;
using namespace dxftest;

std::string Crlf(const std::string& lf) {
    std::string s;
    for (char c : lf) {
        if (c == '\n') s += '\r';
        s += c;
    }
    return s;
}

// The bare form: the code page, then the entities.
std::string Bare(const std::string& body) {
    return Crlf("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1009\n  9\n$DWGCODEPAGE\n  3\nANSI_932\n"
                "  0\nENDSEC\n"
                "  0\nSECTION\n  2\nENTITIES\n  0\n" + body + "ENDSEC\n  0\nEOF\n");
}

// The elements a test puts into the store.
struct El {
    uint8_t pen;
    double north, east, z;
    int32_t colour = 7;
    int32_t layer = 1;
    const char* text = "";
    double angle = 0, height = 0;
};

class DxfWriter : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        dir = ScratchDir("writer");
    }
    void TearDown() override {
        fs::remove_all(dir);
        ReleaseDataModel();
    }
    static void Fill(const std::vector<El>& elements) {
        for (const El& el : elements) {
            DxfTarget target = DXF_TARGET_ENTITIES;
            ASSERT_EQ(EnsureDxfCapacity(target, 1), 1);
            DxfElement& e = AppendDxfRecord(target);
            std::memset(&e, 0, sizeof e);
            e.pen = el.pen;
            e.x = e.sourceX = el.north;
            e.y = e.sourceY = el.east;
            e.z = el.z;
            e.colour = el.colour;
            e.layer = el.layer;
            e.textAngle = el.angle;
            e.textHeight = el.height;
            std::strncpy(e.text, el.text, sizeof e.text);
        }
    }
};

constexpr uint8_t M = DXF_PEN_MOVE, D = DXF_PEN_DRAW, P = DXF_PEN_POINT, T = DXF_PEN_TEXT;

const char* kVertex3d = "VERTEX\n  8\n1\n 10\n%s\n 20\n%s\n 30\n%s\n 70\n 32\n  0\n";

std::string Vertex3d(const char* east, const char* north, const char* z) {
    char b[256];
    std::snprintf(b, sizeof b, kVertex3d, east, north, z);
    return b;
}

const char* kPolyline3dHead =
    "POLYLINE\n  8\n1\n 62\n7\n 66\n   1\n 10\n0.000\n 20\n0.000\n 30\n0.000\n 70\n 8\n  0\n";

TEST_F(DxfWriter, ElementStoreIsWrittenByteForByte) {
    struct Case {
        const char* name;
        std::vector<El> elements;
        int32_t withZ;
        std::string body;
    };
    const Case cases[] = {
        {"empty store", {}, 1, ""},
        {"move and one draw: one LINE",
         {{M, 1, 2, 3, 5, 2}, {D, 4, 5, 6, 5, 2}},
         1,
         "LINE\n  8\n2\n 62\n5\n 10\n2.000\n 20\n1.000\n 30\n3.000\n 11\n5.000\n 21\n4.000\n 31\n6.000\n  0\n"},
        {"move and two draws: POLYLINE, three VERTEX, SEQEND",
         {{M, 1, 2, 3}, {D, 4, 5, 6}, {D, 7, 8, 9.0005}},
         1,
         std::string(kPolyline3dHead) + Vertex3d("2.000", "1.000", "3.000") + Vertex3d("5.000", "4.000", "6.000") +
             Vertex3d("8.000", "7.000", "9.001").substr(0) + "SEQEND\n  0\n"},
        {"2D polyline: no 70 flags, elevations 0",
         {{M, 1, 2, 3}, {D, 4, 5, 6}, {D, 7, 8, 9}},
         0,
         "POLYLINE\n  8\n1\n 62\n7\n 66\n   1\n 10\n0.000\n 20\n0.000\n 30\n0.000\n  0\n"
         "VERTEX\n  8\n1\n 10\n2.000\n 20\n1.000\n 30\n0.000\n  0\n"
         "VERTEX\n  8\n1\n 10\n5.000\n 20\n4.000\n 30\n0.000\n  0\n"
         "VERTEX\n  8\n1\n 10\n8.000\n 20\n7.000\n 30\n0.000\n  0\nSEQEND\n  0\n"},
        {"point without Z: elevation 0.000; hidden colour made positive",
         {{P, 1.25, -2.5, 99, -3, 4}},
         0,
         "POINT\n  8\n4\n 62\n3\n 10\n-2.500\n 20\n1.250\n 30\n0.000\n  0\n"},
        {"text with its bytes; an empty text is not written",
         {{T, 1, 2, 3, 7, 1, "\x93\x99\x8d\x82", 30, 2.5}, {T, 5, 5, 5, 7, 1, "", 0, 1}},
         1,
         "TEXT\n  8\n1\n 62\n7\n 10\n2.00000\n 20\n1.00000\n 30\n3.00000\n  1\n\x93\x99\x8d\x82\n 50\n30.000000\n"
         " 40\n2.50000\n 41\n1.0\n  0\n"},
        {"lone move writes nothing",
         {{M, 1, 1, 1}, {P, 2, 2, 2}},
         1,
         "POINT\n  8\n1\n 62\n7\n 10\n2.000\n 20\n2.000\n 30\n2.000\n  0\n"},
        {"a draw at the start opens its own line, never a bare VERTEX",
         {{D, 1, 2, 3}, {D, 4, 5, 6}},
         1,
         "LINE\n  8\n1\n 62\n7\n 10\n2.000\n 20\n1.000\n 30\n3.000\n 11\n5.000\n 21\n4.000\n 31\n6.000\n  0\n"},
        {"draws after a point start a new polyline",
         {{P, 0, 0, 0}, {D, 1, 2, 3}, {D, 4, 5, 6}, {D, 7, 8, 9}},
         1,
         "POINT\n  8\n1\n 62\n7\n 10\n0.000\n 20\n0.000\n 30\n0.000\n  0\n" + std::string(kPolyline3dHead) +
             Vertex3d("2.000", "1.000", "3.000") + Vertex3d("5.000", "4.000", "6.000") +
             Vertex3d("8.000", "7.000", "9.000") + "SEQEND\n  0\n"},
        {"a single draw after a text is a lone move",
         {{T, 0, 0, 0, 7, 1, "A", 0, 1}, {D, 1, 2, 3}},
         1,
         "TEXT\n  8\n1\n 62\n7\n 10\n0.00000\n 20\n0.00000\n 30\n0.00000\n  1\nA\n 50\n0.000000\n 40\n1.00000\n"
         " 41\n1.0\n  0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitDataModel();
        Fill(c.elements);
        const fs::path file = dir / "store.dxf";
        ASSERT_EQ(WriteDxfElements(file.string(), c.withZ), kDxfWriteDone);
        EXPECT_EQ(ReadBytes(file), Bare(c.body));
    }
}

TEST_F(DxfWriter, TextAngleLosesTheRegistrationRotation) {
    Fill({{T, 1, 2, 3, 7, 1, "X", 40, 2}});
    g_dxfRegistration.rotation = 15;
    const fs::path file = dir / "rotated.dxf";
    for (int active : {0, 1}) {
        g_dxfRegistration.transformActive = active;
        ASSERT_EQ(WriteDxfElements(file.string(), 1), kDxfWriteDone);
        EXPECT_NE(ReadBytes(file).find(active ? " 50\r\n25.000000\r\n" : " 50\r\n40.000000\r\n"), std::string::npos);
    }
}

TEST_F(DxfWriter, TwoLwPolylinesFollowEachOther) {
    const fs::path file = dir / "lw.dxf";
    ASSERT_EQ(OpenDxfWriter(file.string(), 0), 0);
    WriteDxfLwPolylineVertex(1, 2, 3, 4, 9, 2, -1, 1);
    WriteDxfLwPolylineVertex(5, 6, 3, 4, 9, 2, 1, 1);
    WriteDxfLwPolylineVertex(7, 8, 9, 2, 3, 3, -1, 0);
    WriteDxfLwPolylineVertex(10, 11, 9, 2, 3, 3, 0, 0);
    WriteDxfLwPolylineVertex(12, 13, 9, 2, 3, 3, 1, 0);
    ASSERT_EQ(CloseDxfWriter(), kDxfWriteDone);
    EXPECT_EQ(ReadBytes(file),
              Bare("LWPOLYLINE\n  5\n1025\n100\nAcDbEntity\n  8\n9\n100\nAcDbPolyline\n 90\n2\n 62\n4\n 38\n3.000\n"
                   " 10\n2.000\n 20\n1.000\n 10\n6.000\n 20\n5.000\n  0\n"
                   "LWPOLYLINE\n  5\n1026\n100\nAcDbEntity\n  8\n3\n100\nAcDbPolyline\n 90\n3\n 62\n2\n 38\n0.000\n"
                   " 10\n8.000\n 20\n7.000\n 10\n11.000\n 20\n10.000\n 10\n13.000\n 20\n12.000\n  0\n"));
}

// Every entity kind once in the R14 form.
void WriteEveryKind(const fs::path& file, int32_t withHeader) {
    ASSERT_EQ(OpenDxfWriter(file.string(), withHeader), 0);
    WriteDxfLine(1, 2, 3, 4, 5, 6, 1, 10);
    WriteDxf3dFace(0, 0, 1, 0, 10, 2, 10, 10, 3, 0, 0, 1, 3, 11);
    WriteDxfPoint(5, 6, 7, 2, -5);
    WriteDxfPolylineHeader(0, 0, 0, 4, 12, 1);
    WriteDxfVertex(1, 1, 1, 12, 0, 1);
    WriteDxfVertex(2, 3, 2, 12, 1, 1);
    WriteDxfPolylineHeader(0, 0, 0, 5, 13, 0);
    WriteDxfVertex(1, 1, 0, 13, 0, 0);
    WriteDxfVertex(2, 3, 0, 13, 1, 0);
    WriteDxfText(1, 2, 3, 30, 2.5, "\x93\x99\x8d\x82\x90\xfc", 6, 14);
    WriteDxfLwPolylineVertex(1, 2, 3, 7, 15, 3, -1, 1);
    WriteDxfLwPolylineVertex(2, 3, 3, 7, 15, 3, 0, 1);
    WriteDxfLwPolylineVertex(4, 5, 3, 7, 15, 3, 1, 1);
    ASSERT_EQ(CloseDxfWriter(), kDxfWriteDone);
}

TEST_F(DxfWriter, R14FormHasTheSkeletonAndRunningHandles) {
    const fs::path file = dir / "r14.dxf";
    WriteEveryKind(file, 1);
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.rfind(Crlf("  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1014\n  9\n$DWGCODEPAGE\n  3\nANSI_932\n"
                               "  9\n$HANDSEED\n  5\n33\n  0\n"
                               "ENDSEC\n  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nVPORT\n  5\n8\n100\n"
                               "AcDbSymbolTable\n 70\n     0\n  0\nENDTAB\n"),
                          0),
              0u);
    EXPECT_NE(bytes.find(Crlf(" 72\n    65\n 73\n     0\n 40\n0.0\n")), std::string::npos);
    EXPECT_NE(bytes.find(Crlf("  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nLINE\n  5\n1025\n100\nAcDbEntity\n100\n"
                              "AcDbLine\n  8\n10\n")),
              std::string::npos);
    const std::string tail = Crlf(" 49\n-0.5\n 62\n   256\n  6\nBYLAYER\n  0\nENDSEC\n  0\nEOF\n");
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    // Handles of the entities, in writing order (the skeleton's handles are fixed text).
    const size_t entities = bytes.find("ENTITIES");
    const size_t objects = bytes.find("OBJECTS");
    std::vector<int> handles;
    for (size_t at = bytes.find("\r\n  5\r\n", entities); at < objects; at = bytes.find("\r\n  5\r\n", at + 1))
        handles.push_back(std::stoi(bytes.substr(at + 7)));
    // LINE, 3DFACE, POINT, POLYLINE, VERTEX, VERTEX, SEQEND, POLYLINE, VERTEX, VERTEX, SEQEND, TEXT, LWPOLYLINE
    std::vector<int> want;
    for (int h = 1025; h <= 1037; ++h) want.push_back(h);
    EXPECT_EQ(handles, want);
}

TEST_F(DxfWriter, EzdxfAndGdalReadBothForms) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    for (int32_t withHeader : {1, 0}) {
        SCOPED_TRACE(withHeader);
        const fs::path file = dir / (withHeader ? "every_r14.dxf" : "every_bare.dxf");
        WriteEveryKind(file, withHeader);
        const EzdxfReport r = EzdxfRead(file);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.recoverFixes, 0);
        EXPECT_EQ(r.auditErrors, 0);
        EXPECT_EQ(r.auditFixes, 0);
        // An R12-style bare file has no LWPOLYLINE for ezdxf to keep; our R14 output carries them.
        std::vector<OracleEntity> want = {
            {"LINE", "10", 1, {2, 1, 3, 5, 4, 6}, ""},
            {"3DFACE", "11", 3, {0, 0, 1, 10, 0, 2, 10, 10, 3, 0, 0, 1}, ""},
            {"POINT", "-5", 2, {6, 5, 7}, ""},
            {"POLYLINE3D", "12", 4, {1, 1, 1, 3, 2, 2}, ""},
            {"POLYLINE2D", "13", 5, {1, 1, 0, 3, 2, 0}, ""},
            {"TEXT", "14", 6, {2, 1, 3, 30, 2.5}, Hex("\x93\x99\x8d\x82\x90\xfc")},
        };
        if (withHeader) want.push_back({"LWPOLYLINE", "15", 7, {2, 1, 3, 3, 2, 3, 5, 4, 3}, ""});
        ASSERT_GE(r.entities.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(want[i].kind);
            EXPECT_EQ(r.entities[i].kind, want[i].kind);
            EXPECT_EQ(r.entities[i].layer, want[i].layer);
            EXPECT_EQ(r.entities[i].colour, want[i].colour);
            EXPECT_EQ(r.entities[i].textHex, want[i].textHex);
            ASSERT_EQ(r.entities[i].numbers.size(), want[i].numbers.size());
            for (size_t k = 0; k < want[i].numbers.size(); ++k) EXPECT_NEAR(r.entities[i].numbers[k], want[i].numbers[k], 1e-9);
        }
        if (!HaveOgrinfo()) continue;
        const auto ogr = OgrRead(file);
        // GDAL takes the LWPOLYLINE from the bare file too.
        const std::map<std::string, int> kinds = {{"LINESTRING", 4}, {"POLYGON", 1}, {"POINT", 2}};
        EXPECT_EQ(CountGeometries(ogr), kinds);
        ASSERT_EQ(ogr.size(), 7u);
        // Both forms declare their code page: GDAL decodes the text unasked.
        EXPECT_EQ(ogr[5].text, "等高線");
        EXPECT_EQ(ogr[0].numbers, (std::vector<double>{2, 1, 3, 5, 4, 6}));
    }
}

// The saved store as ezdxf and GDAL see it: the same entities, coordinates to 0.001 and
// text bytes.
TEST_F(DxfWriter, EzdxfAndGdalReadTheSavedStore) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    Fill({
        {M, 100.0004, 200.0006, 10.25, 3, 5},
        {D, 101, 201, 11, 3, 5},
        {M, 0, 0, 0, -4, 6},
        {D, 1, 1, 1, -4, 6},
        {D, 2, 1.2345678, 2, -4, 6},
        {P, -50.5, 60.25, 7.125, 2, 7},
        {T, 5, 6, 7, 1, 8, "\x8c\xbb\x8b\xb5\x96\xca No.3", 45, 1.5},
    });
    const fs::path file = dir / "store.dxf";
    ASSERT_EQ(WriteDxfElements(file.string(), 1), kDxfWriteDone);
    const EzdxfReport r = EzdxfRead(file);
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.recoverErrors, 0);
    EXPECT_EQ(r.recoverFixes, 0);
    EXPECT_EQ(r.auditErrors, 0);
    EXPECT_EQ(r.auditFixes, 0);
    const std::vector<OracleEntity> want = {
        {"LINE", "5", 3, {200.001, 100.000, 10.25, 201, 101, 11}, ""},
        {"POLYLINE3D", "6", 4, {0, 0, 0, 1, 1, 1, 1.235, 2, 2}, ""},
        {"POINT", "7", 2, {60.25, -50.5, 7.125}, ""},
        {"TEXT", "8", 1, {6, 5, 7, 45, 1.5}, Hex("\x8c\xbb\x8b\xb5\x96\xca No.3")},
    };
    ASSERT_EQ(r.entities.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].kind);
        EXPECT_EQ(r.entities[i].kind, want[i].kind);
        EXPECT_EQ(r.entities[i].layer, want[i].layer);
        EXPECT_EQ(r.entities[i].colour, want[i].colour);
        EXPECT_EQ(r.entities[i].textHex, want[i].textHex);
        ASSERT_EQ(r.entities[i].numbers.size(), want[i].numbers.size());
        for (size_t k = 0; k < want[i].numbers.size(); ++k) EXPECT_NEAR(r.entities[i].numbers[k], want[i].numbers[k], 1e-9);
    }
    if (!HaveOgrinfo()) return;
    const auto ogr = OgrRead(file);
    const std::map<std::string, int> kinds = {{"LINESTRING", 2}, {"POINT", 2}};
    EXPECT_EQ(CountGeometries(ogr), kinds);
    ASSERT_EQ(ogr.size(), 4u);
    EXPECT_EQ(ogr[3].text, "現況面 No.3");
    // GDAL's coordinates are ezdxf's, vertex by vertex.
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(ogr[i].numbers.size(), want[i].numbers.size());
        for (size_t k = 0; k < want[i].numbers.size(); ++k) EXPECT_NEAR(ogr[i].numbers[k], want[i].numbers[k], 1e-9);
    }
}

// An element's layer number is its entry of the layer table: the saved file names the
// layer as the drawing did, so ezdxf and our own reader find the same layers again.
// Numbers without an entry (typed in the editor) stay numbers; an entry without a name is
// DXF's layer "0".
TEST_F(DxfWriter, LayerNamesOfTheTableSurviveASave) {
    struct Entry {
        const char* stored;   // as the reader keeps it, with its line end
        const char* written;  // as ezdxf reads it back (UTF-8)
    };
    const Entry table[] = {
        {"\x93\xb9\x98\x48\n", "道路"},  // CP932
        {"Wall\n", "Wall"},
        {"5\n", "5"},  // a number, not its own entry's
        {"\n", "0"},
        {"Road 2\r\n", "Road 2"},
    };
    g_dxfLayerCount = int32_t(std::size(table));
    for (int32_t i = 1; i <= g_dxfLayerCount; ++i) {
        std::memset(g_dxfLayers[i].name, 0, sizeof g_dxfLayers[i].name);
        std::strcpy(g_dxfLayers[i].name, table[i - 1].stored);
        g_dxfLayers[i].colour = 7;
    }
    // Layers 1 to 5, then numbers beside the table: 0, 6 and -2.
    const int32_t layers[] = {1, 2, 3, 4, 5, 0, 6, -2};
    const std::string want[] = {"道路", "Wall", "5", "0", "Road 2", "0", "6", "-2"};
    std::vector<El> elements;
    for (size_t k = 0; k < std::size(layers); ++k) elements.push_back({P, double(k), 1, 0, 3, layers[k]});
    elements.push_back({M, 0, 0, 0, 3, 2});
    elements.push_back({D, 1, 1, 1, 3, 2});
    elements.push_back({D, 2, 1, 1, 3, 2});
    elements.push_back({T, 5, 6, 7, 1, 1, "A", 0, 1});
    Fill(elements);
    const fs::path file = dir / "layers.dxf";
    for (int32_t withZ : {0, 1}) {
        SCOPED_TRACE(withZ);
        ASSERT_EQ(WriteDxfElements(file.string(), withZ), kDxfWriteDone);
        if (HaveEzdxf()) {
            const EzdxfReport r = EzdxfRead(file);
            ASSERT_TRUE(r.ran);
            EXPECT_EQ(r.recoverErrors, 0);
            EXPECT_EQ(r.auditErrors, 0);
            ASSERT_EQ(r.entities.size(), std::size(want) + 2);
            for (size_t k = 0; k < std::size(want); ++k) EXPECT_EQ(r.entities[k].layer, want[k]) << k;
            EXPECT_EQ(r.entities[8].layer, "Wall");
            EXPECT_EQ(r.entities[9].layer, "道路");
        }
    }
    // Our reader: every element on the layer of its old name.
    ASSERT_EQ(ReadFresh(file), kDxfReadDone);
    const auto got = Elements();
    ASSERT_EQ(got.size(), std::size(layers) + 4);
    for (size_t k = 0; k < std::size(want); ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(got[k].layer, 0);
        EXPECT_EQ(Cp932ToUtf8(DxfLayerName(got[k].layer)), want[k]);
    }
    EXPECT_EQ(std::string(DxfLayerName(got.back().layer)), "\x93\xb9\x98\x48");
}

// A layer name read in with a character other programs refuse in names is written with
// "_" in its place; a double-byte character whose second byte is one of those characters
// (表 95 5C, ソ 83 5C, Ａ 82 60) stays as it is.
TEST_F(DxfWriter, LayerNamesOtherProgramsRefuseAreWrittenReadable) {
    struct Entry {
        const char* stored;   // CP932, as the reader keeps it
        const char* written;  // as ezdxf and our reader read it back (UTF-8)
    };
    const Entry table[] = {
        {"A<B>C\n", "A_B_C"},
        {"p/q\\r\"s\"\n", "p_q_r_s_"},
        {"a:b;c?d*e|f=g`h\n", "a_b_c_d_e_f_g_h"},
        {"\x95\x5c\x83\x5c\x82\x60\n", "表ソＡ"},
        {"\x95\x5c<\x82\x60`\\\n", "表_Ａ__"},
        {"<\n", "_"},
        {"Road, 2 #%&'()+-.[]{}~\n", "Road, 2 #%&'()+-.[]{}~"},
    };
    g_dxfLayerCount = int32_t(std::size(table));
    std::vector<El> elements;
    for (int32_t i = 1; i <= g_dxfLayerCount; ++i) {
        std::memset(g_dxfLayers[i].name, 0, sizeof g_dxfLayers[i].name);
        std::strcpy(g_dxfLayers[i].name, table[i - 1].stored);
        g_dxfLayers[i].colour = 7;
        elements.push_back({P, double(i), 1, 0, 3, i});
    }
    Fill(elements);
    const fs::path file = dir / "refused_names.dxf";
    ASSERT_EQ(WriteDxfElements(file.string(), 1), kDxfWriteDone);
    if (HaveEzdxf()) {
        const EzdxfReport r = EzdxfRead(file);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.auditErrors, 0);
        ASSERT_EQ(r.entities.size(), std::size(table));
        for (size_t k = 0; k < std::size(table); ++k) EXPECT_EQ(r.entities[k].layer, table[k].written) << k;
    }
    ASSERT_EQ(ReadFresh(file), kDxfReadDone);
    const auto got = Elements();
    ASSERT_EQ(got.size(), std::size(table));
    for (size_t k = 0; k < std::size(table); ++k) {
        SCOPED_TRACE(k);
        ASSERT_GT(got[k].layer, 0);
        EXPECT_EQ(Cp932ToUtf8(DxfLayerName(got[k].layer)), table[k].written);
    }
}

// Layers whose names differ only where other programs cannot tell them apart -- a refused
// character made "_", the case of a letter (full-width, Greek and Cyrillic ones too), the
// two codes CP932 has for Ⅰ -- are written with names that keep them apart: ezdxf gives
// each layer read back an entry of its own in its layer table, and our reader too. An empty
// name is layer "0", as a layer named "0" is.
TEST_F(DxfWriter, LayersWhoseNamesOtherProgramsMergeReopenAsTheirOwn) {
    const std::string longName(126, 'L');
    struct Case {
        const char* what;
        std::vector<std::string> stored;  // CP932, without the line end
        int layers;                       // the layers they are, "0" not counted
    };
    const Case cases[] = {
        {"refused characters", {"A<B", "A>B", "A_B", "A|B", "A_B_2"}, 5},
        {"the changed one first", {"p?q", "p_q"}, 2},
        {"case", {"Road", "R<ad", "R>ad", "r_ad"}, 4},
        {"full-width case", {"\x82\x60", "\x82\x81", "\x82\x60\x82\x81"}, 3},
        {"Greek and Cyrillic case", {"\x83\x9f", "\x83\xbf", "\x84\x40", "\x84\x70", "\x84\x46", "\x84\x76"}, 6},
        {"two codes of one character", {"\x87\x54", "\xfa\x4a", "\xee\xef", "\xfa\x40"}, 4},
        {"longest names", {longName + "<", longName + ">", longName + "_"}, 3},
        {"layer 0", {"", "0", "<0"}, 1},
        {"double-byte trail bytes", {"\x95\x5c", "\x95\x5c<", "\x95\x5c>"}, 3},
    };
    std::vector<fs::path> files;
    std::string want;  // ezdxf's lines: the layers each file adds to its table, and whether all are valid names
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReleaseDataModel();
        InitDataModel();
        g_dxfLayerCount = static_cast<int32_t>(c.stored.size());
        std::vector<El> elements;
        for (int32_t i = 1; i <= g_dxfLayerCount; ++i) {
            std::memset(g_dxfLayers[i].name, 0, sizeof g_dxfLayers[i].name);
            std::memcpy(g_dxfLayers[i].name, c.stored[i - 1].data(), c.stored[i - 1].size());
            std::memcpy(g_dxfLayers[i].name + c.stored[i - 1].size(), "\n", 1);
            g_dxfLayers[i].colour = 7;
            elements.push_back({P, double(i), 1, 0, 3, i});
        }
        Fill(elements);
        files.push_back(dir / ("merged_names_" + std::to_string(files.size()) + ".dxf"));
        ASSERT_EQ(WriteDxfElements(files.back().string(), 1), kDxfWriteDone);
        ASSERT_EQ(ReadFresh(files.back()), kDxfReadDone);
        const auto got = Elements();
        ASSERT_EQ(got.size(), c.stored.size());
        std::set<int32_t> own;
        for (const auto& e : got)
            if (DxfLayerName(e.layer) != "0") own.insert(e.layer);
        EXPECT_EQ(static_cast<int>(own.size()), c.layers);
        want += std::to_string(c.layers) + " True\n";
    }
    // ezdxf's table: an entry added for each layer read back that it does not hold yet.
    const std::optional<std::string> seen = EzdxfPrintsPerFile(
        "from ezdxf.lldxf.validator import is_valid_layer_name\n",
        "    before = len(doc.layers)\n"
        "    ok = True\n"
        "    for e in doc.modelspace():\n"
        "        ok = ok and is_valid_layer_name(e.dxf.layer)\n"
        "        if not doc.layers.has_entry(e.dxf.layer): doc.layers.new(e.dxf.layer)\n"
        "    print(len(doc.layers) - before, ok)",
        files);
    if (!seen && !HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, want);
}

// A drawing read in may name a layer with a line break or another control character
// ("\U+000A" in a name decodes to one): written as it is, the break would end the value
// there and put every later group out of step -- ezdxf refuses such a file. Such a
// character is written as "_", and the layer stays one of its own.
TEST_F(DxfWriter, LayerNamesHoldingControlCharactersAreWrittenOnTheirLine) {
    const std::string names[] = {"A\\U+000AB", "A\\U+000DB", "A_B", "T\\U+0009x", "\\U+001F"};
    std::string drawing = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1021\r\n0\r\nENDSEC\r\n"
                          "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
    for (size_t k = 0; k < std::size(names); ++k)
        drawing += "0\r\nPOINT\r\n8\r\n" + names[k] + "\r\n10\r\n" + std::to_string(k + 1) + ".5\r\n20\r\n2.25\r\n30\r\n0.0\r\n";
    drawing += "0\r\nENDSEC\r\n0\r\nEOF\r\n";
    const fs::path source = dir / "control_names_in.dxf";
    std::ofstream(source, std::ios::binary) << drawing;
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    ASSERT_EQ(Elements().size(), std::size(names));
    const fs::path file = dir / "control_names.dxf";
    ASSERT_EQ(WriteDxfElements(file.string(), 1), kDxfWriteDone);
    if (HaveEzdxf()) {
        const EzdxfReport r = EzdxfRead(file);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.recoverErrors, 0);
        ASSERT_EQ(r.entities.size(), std::size(names));
        std::set<std::string> layers;
        for (size_t k = 0; k < r.entities.size(); ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(r.entities[k].numbers.size(), 3u);
            EXPECT_EQ(r.entities[k].numbers[0], double(k + 1) + 0.5);
            EXPECT_EQ(r.entities[k].numbers[1], 2.25);
            for (char c : r.entities[k].layer) EXPECT_GE(static_cast<unsigned char>(c), 0x20);
            layers.insert(r.entities[k].layer);
        }
        EXPECT_EQ(layers.size(), std::size(names));
    }
    ASSERT_EQ(ReadFresh(file), kDxfReadDone);
    const auto got = Elements();
    ASSERT_EQ(got.size(), std::size(names));
    std::set<int32_t> own;
    for (const auto& e : got) own.insert(e.layer);
    EXPECT_EQ(own.size(), std::size(names));
}

TEST_F(DxfWriter, FailedCreateAndFailedWritesAreReported) {
    Fill({{M, 1, 2, 3}, {D, 4, 5, 6}, {P, 7, 8, 9}});
    g_dxfModified = 1;
    struct Case {
        const char* name;
        std::string path;
        int32_t want;
    };
    const Case cases[] = {
        {"folder missing", (dir / "no" / "such" / "x.dxf").string(), kDxfWriteCannotCreate},
        {"a folder, not a file", dir.string(), kDxfWriteCannotCreate},
        {"full disk", "/dev/full", kDxfWriteFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WriteDxfElements(c.path, 1), c.want);
        EXPECT_EQ(g_dxfOutFile, nullptr);
        EXPECT_EQ(g_dxfModified, 1);  // the caller's flag: untouched
    }
    // No file open: the entity writers refuse.
    EXPECT_EQ(WriteDxfLine(0, 0, 0, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(WriteDxfLwPolylineVertex(0, 0, 0, 1, 1, 2, -1, 1), -1);
    EXPECT_EQ(CloseDxfWriter(), kDxfWriteCannotCreate);
    // A big drawing to a full disk fails while it is written, not only at the close.
    ASSERT_EQ(OpenDxfWriter("/dev/full", 1), 0);
    for (int i = 0; i < 50000; ++i) WriteDxfPoint(i, i, i, 1, 1);
    EXPECT_TRUE(DxfWriterFailed());
    EXPECT_EQ(CloseDxfWriter(), kDxfWriteFailed);
    // A drawing whose write fails half way, or that is given up, keeps the file that was there.
    const std::string kept = (dir / "kept.dxf").string();
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(kept, [&] { EXPECT_EQ(WriteDxfElements(kept, 1), kDxfWriteFailed); }));
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(kept, [&] {
        ASSERT_EQ(OpenDxfWriter(kept, 1), 0);
        DiscardDxfWriter();
    }));
    EXPECT_EQ(g_dxfOutFile, nullptr);
}

TEST_F(DxfWriter, AwkwardElementsGiveAReadableFile) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Fill({
        {M, 1, 1, 1, INT_MIN, -7},
        {D, 2, 2, 2, INT_MIN, -7},
        {D, nan, 3, 3},          // left out: its polyline ends before it
        {D, 4, 4, 4},            // and the rest starts again
        {D, 5, 5, 5},
        {P, 1e300, -1e300, 0, 0, 0},
        {P, 6, 6, inf, 256, INT_MAX},
        {T, 1, 1, 1, 7, 1, "A\r\nB", 0, 1},
        {T, 1, 1, 1, 7, 1, "0123456789012345678901234567890123456789", 0, 1},
    });
    const fs::path file = dir / "awkward.dxf";
    EXPECT_EQ(WriteDxfElements(file.string(), 1), kDxfWriteSkipped);
    EXPECT_EQ(g_dxfElementsSkipped, 2);
    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.find("nan"), std::string::npos);
    EXPECT_EQ(bytes.find("inf"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n  1\r\nA  B\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n  1\r\n01234567890123456789012345678901\r\n"), std::string::npos);  // 32 bytes
    EXPECT_NE(bytes.find("\r\n 62\r\n2147483647\r\n"), std::string::npos);
    // Without Z the point with the infinite elevation is written.
    EXPECT_EQ(WriteDxfElements(file.string(), 0), kDxfWriteSkipped);
    EXPECT_EQ(g_dxfElementsSkipped, 1);
    if (!HaveEzdxf()) return;
    const EzdxfReport r = EzdxfRead(file);
    EXPECT_EQ(r.recoverErrors, 0);
    EXPECT_EQ(r.auditErrors, 0);
    const std::map<std::string, int> kinds = {{"LINE", 2}, {"POINT", 2}, {"TEXT", 2}};
    EXPECT_EQ(CountKinds(r.entities), kinds);
    ASSERT_EQ(r.entities.size(), 6u);
    EXPECT_EQ(r.entities[0].layer, "-7");
    EXPECT_DOUBLE_EQ(r.entities[2].numbers[0], -1e300);
    EXPECT_DOUBLE_EQ(r.entities[2].numbers[1], 1e300);
}

TEST_F(DxfWriter, EntityWritersRefuseCoordinatesThatAreNotNumbers) {
    const fs::path file = dir / "refused.dxf";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(OpenDxfWriter(file.string(), 1), 0);
    EXPECT_EQ(WriteDxfLine(nan, 0, 0, 1, 1, 1, 1, 1), -3);
    EXPECT_EQ(WriteDxf3dFace(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, nan, 1, 1), -3);
    EXPECT_EQ(WriteDxfText(0, 0, 0, nan, 1, "A", 1, 1), -3);
    EXPECT_EQ(WriteDxfPoint(0, 0, 0, 1, 1), 0);
    EXPECT_EQ(DxfWriterRefusedCount(), 3);
    ASSERT_EQ(CloseDxfWriter(), kDxfWriteDone);
    const std::string bytes = ReadBytes(file);
    EXPECT_NE(bytes.find("POINT\r\n  5\r\n1025\r\n"), std::string::npos);  // the refused ones used no handle
    EXPECT_EQ(bytes.find("LINE\r\n"), std::string::npos);
}

// Our reader takes every file we write back to the same elements.
TEST_F(DxfWriter, OwnReaderReadsTheStoreBack) {
    const std::vector<El> written = {
        {M, 100.0004, 200.0004, 10.0004, 3, 5},
        {D, 101, 201, 11, 3, 5},
        {M, 0, 0, 0, 4, 6},
        {D, 1, 1, 1, 4, 6},
        {D, 2, 1, 2, 4, 6},
        {D, 3, 0, 3, 4, 6},
        {P, -50.5, 60.25, 7.125, 2, 7},
        {T, 5, 6, 7, 1, 8, "\x93\x99\x8d\x82\x90\xfc", 45, 1.5},
    };
    for (int32_t withZ : {1, 0}) {
        SCOPED_TRACE(withZ);
        InitDataModel();
        Fill(written);
        const fs::path file = dir / "back.dxf";
        ASSERT_EQ(WriteDxfElements(file.string(), withZ), kDxfWriteDone);
        ASSERT_EQ(ReadFresh(file), kDxfReadDone);
        const auto got = Elements();
        ASSERT_EQ(got.size(), written.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].pen, written[i].pen);
            EXPECT_NEAR(got[i].x, written[i].north, 0.001);
            EXPECT_NEAR(got[i].y, written[i].east, 0.001);
            EXPECT_NEAR(got[i].z, withZ ? written[i].z : 0.0, 0.001);
            EXPECT_EQ(got[i].colour, written[i].colour);
            ASSERT_GT(got[i].layer, 0);
            EXPECT_EQ(std::atoi(g_dxfLayers[got[i].layer].name), written[i].layer);
            EXPECT_STREQ(got[i].text, written[i].text);
        }
        EXPECT_NEAR(got.back().textAngle, 45, 1e-6);
        EXPECT_NEAR(got.back().textHeight, 1.5, 1e-6);
    }
}

// Numbers on and a hair beside zero, half a printed unit and 1e6, through every entity
// writer in both forms: no value is printed as a signed zero, and ezdxf reads every one
// back, without complaint, as the value its printed decimals hold.
TEST_F(DxfWriter, NumbersBesideZeroAndFarOutReadBackUnsigned) {
    const double kEdges[] = {0.0, 1e-300, 1e-15, 1e-9, 1e-6, 4.9999e-4, 5e-4, 5.0001e-4, 1e-3, 0.25, 1e6, 999999.9995};
    std::mt19937_64 rng(20261214);
    auto draw = [&]() {
        double v = kEdges[rng() % std::size(kEdges)];
        if (rng() % 3 == 0) v += (rng() % 2 ? 1 : -1) * std::pow(10.0, -15.0 + double(rng() % 13));
        return rng() % 2 ? -v : v;
    };
    struct Expected {
        std::string kind;
        std::vector<double> numbers;
    };
    const std::regex signedZero("(^|\n)-0\\.0*\r");
    const int32_t count = testsupport::RandomCaseCount(4);
    std::vector<fs::path> files;
    std::vector<std::vector<Expected>> expected;
    for (int32_t c = 0; c < count; ++c)
        for (int32_t withHeader : {0, 1}) {
            SCOPED_TRACE(c);
            const fs::path file = dir / ("edge" + std::to_string(c) + "_" + std::to_string(withHeader) + ".dxf");
            ASSERT_EQ(OpenDxfWriter(file.string(), withHeader), 0);
            std::vector<Expected> want;
            auto at = [](double v, int decimals) { return RoundedAsPrinted(v, decimals); };
            double v[12];
            for (double& x : v) x = draw();
            ASSERT_EQ(WriteDxf3dFace(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], 1, 1), 0);
            want.push_back({"3DFACE", {}});
            for (int k = 0; k < 4; ++k)
                want.back().numbers.insert(want.back().numbers.end(),
                                           {at(v[3 * k + 1], 3), at(v[3 * k], 3), at(v[3 * k + 2], 3)});
            for (double& x : v) x = draw();
            ASSERT_EQ(WriteDxfLine(v[0], v[1], v[2], v[3], v[4], v[5], 2, 2), 0);
            want.push_back({"LINE", {at(v[1], 3), at(v[0], 3), at(v[2], 3), at(v[4], 3), at(v[3], 3), at(v[5], 3)}});
            for (double& x : v) x = draw();
            ASSERT_EQ(WriteDxfPoint(v[0], v[1], v[2], 3, 3), 0);
            want.push_back({"POINT", {at(v[1], 3), at(v[0], 3), at(v[2], 3)}});
            for (int32_t is3d : {0, 1}) {
                for (double& x : v) x = draw();
                ASSERT_EQ(WriteDxfPolylineHeader(0, 0, is3d ? 0 : v[2], 4, 4, is3d), 0);
                want.push_back({is3d ? "POLYLINE3D" : "POLYLINE2D", {}});
                for (int k = 0; k < 3; ++k) {
                    // A 2D polyline's vertices lie at its elevation.
                    const double z = is3d ? v[3 * k + 2] : v[2];
                    ASSERT_EQ(WriteDxfVertex(v[3 * k], v[3 * k + 1], z, 4, k == 2, is3d), 0);
                    want.back().numbers.insert(want.back().numbers.end(),
                                               {at(v[3 * k + 1], 3), at(v[3 * k], 3), at(z, 3)});
                }
            }
            for (double& x : v) x = draw();
            ASSERT_EQ(WriteDxfText(v[0], v[1], v[2], v[3], 1.5 + std::abs(v[4]), "A", 5, 5), 0);
            want.push_back({"TEXT", {at(v[1], 5), at(v[0], 5), at(v[2], 5), at(v[3], 6), at(1.5 + std::abs(v[4]), 5)}});
            if (withHeader) {
                for (double& x : v) x = draw();
                want.push_back({"LWPOLYLINE", {}});
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(WriteDxfLwPolylineVertex(v[2 * k], v[2 * k + 1], v[11], 6, 6, 3, k == 0 ? -1 : k == 2 ? 1 : 0, 1),
                              0);
                    want.back().numbers.insert(want.back().numbers.end(), {at(v[2 * k + 1], 3), at(v[2 * k], 3), at(v[11], 3)});
                }
            }
            ASSERT_EQ(CloseDxfWriter(), kDxfWriteDone);
            const std::string bytes = ReadBytes(file);
            std::smatch m;
            if (std::regex_search(bytes, m, signedZero)) {
                ADD_FAILURE() << file << ": a zero printed with a sign at byte " << m.position(0);
            }
            files.push_back(file);
            expected.push_back(std::move(want));
        }
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    const std::vector<EzdxfReport> reports = EzdxfReadFiles(files);
    ASSERT_EQ(reports.size(), files.size());
    for (size_t f = 0; f < files.size(); ++f) {
        SCOPED_TRACE(files[f].filename().string());
        const EzdxfReport& r = reports[f];
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.auditErrors, 0);
        ASSERT_EQ(r.entities.size(), expected[f].size());
        for (size_t i = 0; i < expected[f].size(); ++i) {
            SCOPED_TRACE(expected[f][i].kind);
            EXPECT_EQ(r.entities[i].kind, expected[f][i].kind);
            ASSERT_EQ(r.entities[i].numbers.size(), expected[f][i].numbers.size());
            for (size_t k = 0; k < expected[f][i].numbers.size(); ++k) {
                // ezdxf's values come printed with six decimals.
                EXPECT_NEAR(r.entities[i].numbers[k], expected[f][i].numbers[k], 6e-7) << k;
            }
        }
    }
}

}  // namespace

namespace {
// Every justification a text can be stored with, far from the origin and at any angle, is
// written so that ezdxf places it on the same point with the same setting, and so that our
// own reader takes it back as it was.
TEST_F(DxfWriter, JustifiedTextsKeepTheirPlaceAndSettingWhenSaved) {
    const uint8_t settings[][2] = {{DXF_TEXT_LEFT, DXF_TEXT_BASELINE},    {DXF_TEXT_LEFT, DXF_TEXT_BOTTOM},
                                   {DXF_TEXT_LEFT, DXF_TEXT_MIDDLE_LINE}, {DXF_TEXT_LEFT, DXF_TEXT_TOP},
                                   {DXF_TEXT_CENTER, DXF_TEXT_BASELINE},  {DXF_TEXT_CENTER, DXF_TEXT_BOTTOM},
                                   {DXF_TEXT_CENTER, DXF_TEXT_MIDDLE_LINE}, {DXF_TEXT_CENTER, DXF_TEXT_TOP},
                                   {DXF_TEXT_RIGHT, DXF_TEXT_BASELINE},   {DXF_TEXT_RIGHT, DXF_TEXT_BOTTOM},
                                   {DXF_TEXT_RIGHT, DXF_TEXT_MIDDLE_LINE}, {DXF_TEXT_RIGHT, DXF_TEXT_TOP},
                                   {DXF_TEXT_MIDDLE, DXF_TEXT_BASELINE}};
    const double angles[] = {0, 90, 180, 270, 359.999999, 1e-6, 33.5};
    std::mt19937 rng(9731);
    const int32_t count = testsupport::RandomCaseCount(60);
    std::vector<El> elements;
    for (int32_t i = 0; i < count; ++i) {
        // Near 1e6, on whole millimetres and a hair beside them.
        const double north = 1.0e6 + double(rng() % 2000001) / 1000.0 - 1000.0 + (rng() % 2 ? 4e-6 : 0);
        const double east = 5.0e5 + double(rng() % 2000001) / 1000.0 - 1000.0;
        const double angle = rng() % 2 ? angles[rng() % std::size(angles)] : double(rng() % 360000) / 1000.0;
        elements.push_back({T, north, east, double(rng() % 1000) / 8.0, 7, 1, "No.1", angle, 0.5 + double(rng() % 40) / 4});
    }
    Fill(elements);
    for (int32_t i = 1; i <= count; ++i) {
        g_dxfElementsBlock.Data()[i].textHorizontal = settings[(i - 1) % std::size(settings)][0];
        g_dxfElementsBlock.Data()[i].textVertical = settings[(i - 1) % std::size(settings)][1];
    }
    const std::vector<DxfElement> written(g_dxfElementsBlock.Data() + 1, g_dxfElementsBlock.Data() + 1 + count);
    const fs::path file = dir / "justified.dxf";
    ASSERT_EQ(WriteDxfElements(file.string(), 1), kDxfWriteDone);
    ASSERT_EQ(ReadFresh(file), kDxfReadDone);
    const auto back = Elements();
    ASSERT_EQ(back.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "text " << i + 1 << " set " << int(written[i].textHorizontal) << "/"
                                        << int(written[i].textVertical) << " at " << written[i].textAngle);
        EXPECT_NEAR(back[i].x, written[i].x, 6e-6);
        EXPECT_NEAR(back[i].y, written[i].y, 6e-6);
        EXPECT_EQ(back[i].textHorizontal, written[i].textHorizontal);
        EXPECT_EQ(back[i].textVertical, written[i].textVertical);
    }
    // The same texts in the form with tables and subclass markers.
    const fs::path marked = dir / "justified_marked.dxf";
    ASSERT_EQ(OpenDxfWriter(marked.string(), 1), 0);
    for (const DxfElement& el : written)
        ASSERT_EQ(WriteDxfText(el.x, el.y, el.z, el.textAngle, el.textHeight, el.text, 7, 1, sizeof el.text,
                               el.textHorizontal, el.textVertical),
                  0);
    ASSERT_EQ(CloseDxfWriter(), kDxfWriteDone);
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    const std::vector<EzdxfReport> reports = EzdxfReadFiles({file, marked});
    ASSERT_EQ(reports.size(), 2u);
    for (const EzdxfReport& r : reports) {
        SCOPED_TRACE(&r == &reports[0] ? "the saved store" : "the marked form");
        EXPECT_EQ(r.recoverErrors, 0);
        EXPECT_EQ(r.auditErrors, 0);
        ASSERT_EQ(r.entities.size(), written.size());
        for (size_t i = 0; i < written.size(); ++i) {
            const DxfElement& w = written[i];
            SCOPED_TRACE(testing::Message() << "text " << i + 1 << " set " << int(w.textHorizontal) << "/"
                                            << int(w.textVertical) << " at " << w.textAngle);
            const OracleEntity& e = r.entities[i];
            ASSERT_EQ(e.kind, "TEXT");
            ASSERT_GE(e.numbers.size(), 4u);
            // ezdxf's placement: (east, north, z) of the point the text stands on.
            EXPECT_NEAR(e.numbers[0], w.y, 6e-6);
            EXPECT_NEAR(e.numbers[1], w.x, 6e-6);
            EXPECT_NEAR(e.numbers[2], w.z, 6e-6);
            EXPECT_NEAR(e.numbers[3], w.textAngle, 1e-6);
            EXPECT_EQ(e.horizontal, w.textHorizontal);
            EXPECT_EQ(e.vertical, w.textVertical);
        }
    }
}
}  // namespace

namespace {
// An MTEXT stands on the corner or middle its attachment point names, turned as its angle
// or, given, its direction says: read, it keeps that justification and angle (its drawing and
// the image follow them), and saved as a TEXT it stands where ezdxf puts the MTEXT, set as
// ezdxf maps the attachment. Near 1e6, on and a hair beside whole millimetres, at every
// attachment, unturned, by angle, by direction and by both.
TEST_F(DxfWriter, MTextsKeepTheirAttachmentPointWhenReadAndSaved) {
    std::mt19937 rng(9713);
    const int32_t count = testsupport::RandomCaseCount(45);
    std::string dxf = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    const double angles[] = {0, 90, 180, 270, 359.999999, 1e-6, 33.5, -45, 400};
    struct Source {
        int attachment;
        double east, north, z;
    };
    std::vector<Source> sources;
    for (int32_t i = 0; i < count; ++i) {
        const double hair = rng() % 2 ? 1e-6 * double(1 + rng() % 999) : 0;
        const Source s{1 + i % 9, 5.0e5 + double(rng() % 2000001) / 1000.0 - 1000.0 + hair,
                       1.0e6 + double(rng() % 2000001) / 1000.0 - 1000.0 - hair, double(rng() % 1000) / 8.0};
        sources.push_back(s);
        char b[512];
        std::snprintf(b, sizeof b,
                      "  0\nMTEXT\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n 10\n%.9f\n 20\n%.9f\n 30\n%.9f\n 40\n2.5\n 71\n%d\n",
                      s.east, s.north, s.z, s.attachment);
        dxf += b;
        const int turn = (i / 9) % 4;  // none, angle, direction, both
        const double a = angles[rng() % std::size(angles)];
        if (turn == 1 || turn == 3) {
            std::snprintf(b, sizeof b, " 50\n%.9f\n", turn == 3 ? a + 77 : a);
            dxf += b;
        }
        if (turn >= 2) {
            const double scale = rng() % 2 ? 1e-3 : 1e6;
            std::snprintf(b, sizeof b, " 11\n%.17g\n 21\n%.17g\n 31\n0\n", scale * std::cos(a * std::numbers::pi / 180),
                          scale * std::sin(a * std::numbers::pi / 180));
            dxf += b;
        }
        std::snprintf(b, sizeof b, "  1\nMT%d\n", int(i));
        dxf += b;
    }
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    const fs::path source = dir / "mtext.dxf", saved = dir / "mtext_saved.dxf";
    {
        std::ofstream out(source, std::ios::binary);
        out << dxf;
    }
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), sources.size());
    ASSERT_EQ(WriteDxfElements(saved.string(), 1), kDxfWriteDone);
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    const auto reports = EzdxfReadFiles({source, saved});
    ASSERT_EQ(reports.size(), 2u);
    ASSERT_EQ(reports[0].entities.size(), sources.size());
    ASSERT_EQ(reports[1].entities.size(), sources.size());
    // Angles a whole turn apart are one angle.
    auto turnApart = [](double a, double b) { return std::fabs(std::remainder(a - b, 360.0)); };
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "MTEXT " << i << " attachment " << sources[i].attachment);
        const OracleEntity& m = reports[0].entities[i];
        const OracleEntity& t = reports[1].entities[i];
        ASSERT_EQ(m.kind, "MTEXT");
        ASSERT_EQ(t.kind, "TEXT");
        ASSERT_GE(m.numbers.size(), 4u);
        ASSERT_GE(t.numbers.size(), 4u);
        EXPECT_NEAR(read[i].y, m.numbers[0], 1e-9);
        EXPECT_NEAR(read[i].x, m.numbers[1], 1e-9);
        EXPECT_LT(turnApart(read[i].textAngle, m.numbers[3]), 1e-9) << read[i].textAngle << " " << m.numbers[3];
        EXPECT_EQ(read[i].textHorizontal, m.horizontal);
        EXPECT_EQ(read[i].textVertical, m.vertical);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.numbers[k], m.numbers[k], 6e-6);
        EXPECT_LT(turnApart(t.numbers[3], m.numbers[3]), 1e-6) << t.numbers[3] << " " << m.numbers[3];
        EXPECT_EQ(t.horizontal, m.horizontal);
        EXPECT_EQ(t.vertical, m.vertical);
    }
}
}  // namespace

namespace {
// Where ezdxf's explosion sets the first line of each MTEXT of the drawing, a line each:
// "<x> <y>", with `heights` "<x> <y> <height>".
bool EzdxfMTextFirstLines(const fs::path& drawing, bool heights, std::string* out) {
    return RunCommand("/usr/bin/python3 " + std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_mtext_lines.py '" +
                          drawing.string() + "'" + (heights ? " --height" : "") + " 2>/dev/null",
                      out);
}

// An MTEXT of several lines keeps its first, set where ezdxf's explosion sets it: by its
// middle or bottom it stands higher by the lines below it (5/3 of the height apart times the
// factor 44, as it stands), lower by the empty lines before it. Breaks at the end, an
// escaped backslash before a P, a double-byte character whose trail byte is a backslash and
// a break split between chunks, line feeds written as caret codes; every attachment,
// turned, near 1e6; read, drawn from and saved alike.
TEST_F(DxfWriter, MultiLineMTextsSetTheirFirstLineWhereEzdxfDoes) {
    struct Lines {
        const char* chunk;  // group 3, or none
        const char* last;   // group 1
        int breaks;         // the lines below the first
        int lead = 0;       // the empty lines before the one kept
    };
    const Lines texts[] = {{nullptr, "AB", 0},          {nullptr, "AB\\PCD", 1},
                           {nullptr, "AB\\PCD\\PEF\\PGH", 3}, {nullptr, "AB\\PCD\\P", 1}, {nullptr, "AB\\P\\P", 1}, {nullptr, "AB\\P\\P\\P", 2},
                           {nullptr, "AB\\P\\PEF", 2},     {nullptr, "x\\\\Py\\PZ", 1},
                           {nullptr, "A\x83\x5CPB\\PC", 1}, {"L1\\PL2\\", "PL3", 2},
                           {nullptr, "\\PAB", 1, 1},     {nullptr, "\\P\\PAB\\PCD", 3, 2},
                           {"{\\C1;}\\P", "AB\\PCD\\P", 2, 1},
                           // A line feed written as a caret code breaks the line as \P does.
                           {nullptr, "AB^JCD", 1},     {nullptr, "^JAB^JCD", 2, 1},
                           {"L1^", "JL2^JL3^J", 2},     {nullptr, "A^J^JB^J", 2}};
    // ezdxf reads a factor outside 0.25 ... 4 as it stands.
    const char* factors[] = {nullptr, "0.5", "1", "2", "4", "10", "0.1", "0.25", "4.0001", "0", "-1", "1e-9"};
    const double factorValues[] = {1, 0.5, 1, 2, 4, 10, 0.1, 0.25, 4.0001, 0, -1, 1e-9};
    const double angles[] = {0, 90, 33.5, 270, -45, 1e-6};
    std::mt19937 rng(9723);
    const int32_t count = testsupport::RandomCaseCount(90);
    std::string dxf =
        "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  9\n$DWGCODEPAGE\n  3\nANSI_932\n  0\nENDSEC\n"
        "  0\nSECTION\n  2\nENTITIES\n";
    struct Source {
        int attachment, text;
        double east, north, height, angle, factor;
    };
    std::vector<Source> sources;
    for (int32_t i = 0; i < count; ++i) {
        const double hair = rng() % 2 ? 1e-6 * double(1 + rng() % 999) : 0;
        const int f = int(rng() % std::size(factors));
        const Source s{1 + i % 9, int((i / 9 + rng()) % std::size(texts)),
                       5.0e5 + double(rng() % 2000001) / 1000.0 - 1000.0 + hair,
                       1.0e6 + double(rng() % 2000001) / 1000.0 - 1000.0 - hair, 0.1 + double(rng() % 100) / 10.0,
                       angles[rng() % std::size(angles)], factorValues[f]};
        sources.push_back(s);
        char b[512];
        std::snprintf(b, sizeof b,
                      "  0\nMTEXT\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n 10\n%.9f\n 20\n%.9f\n 30\n0\n 40\n%.9f\n"
                      " 50\n%.9f\n 71\n%d\n",
                      s.east, s.north, s.height, s.angle, s.attachment);
        dxf += b;
        if (factors[f]) dxf += std::string(" 44\n") + factors[f] + "\n";
        if (texts[s.text].chunk) dxf += std::string("  3\n") + texts[s.text].chunk + "\n";
        dxf += std::string("  1\n") + texts[s.text].last + "\n";
    }
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    const fs::path source = dir / "mtext_lines.dxf", saved = dir / "mtext_lines_saved.dxf";
    WriteBytes(source, dxf);
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), sources.size());
    // Without ezdxf the closed form still holds.
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        SCOPED_TRACE(testing::Message() << "MTEXT " << i << " attachment " << s.attachment << " text " << s.text << " factor " << s.factor << " height " << s.height);
        const double a = s.angle * std::numbers::pi / 180;
        const int row = (s.attachment - 1) / 3;
        const long double rise =
            (0.5L * row * texts[s.text].breaks - texts[s.text].lead) * s.height * s.factor * 5.0L / 3.0L;
        EXPECT_NEAR(read[i].y, double(s.east - rise * std::sin(a)), 1e-8);
        EXPECT_NEAR(read[i].x, double(s.north + rise * std::cos(a)), 1e-8);
    }
    ASSERT_EQ(WriteDxfElements(saved.string(), 1), kDxfWriteDone);
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::string out;
    ASSERT_TRUE(EzdxfMTextFirstLines(source, false, &out));
    std::istringstream lines(out);
    const auto reports = EzdxfReadFiles({saved});
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].entities.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        SCOPED_TRACE(testing::Message() << "MTEXT " << i << " attachment " << s.attachment << " text " << s.text << " factor " << s.factor << " height " << s.height);
        double bx = 0, by = 0;
        ASSERT_TRUE(static_cast<bool>(lines >> bx >> by));
        const double a = s.angle * std::numbers::pi / 180, c = std::cos(a), sn = std::sin(a);
        // ezdxf spaces lines 1.667 heights apart, a hair more than 5/3.
        const double slack = 4e-4 * s.height * std::fabs(s.factor) * texts[s.text].breaks + 2e-6;
        const double dEast = read[i].y - bx, dNorth = read[i].x - by;
        const int row = (s.attachment - 1) / 3;
        // The first line's baseline lies below the point its row names by the height, half or none.
        EXPECT_NEAR(-dEast * sn + dNorth * c, s.height * (row == 0 ? 1.0 : row == 1 ? 0.5 : 0.0), slack);
        if ((s.attachment - 1) % 3 == 0) {
            EXPECT_NEAR(dEast * c + dNorth * sn, 0, slack);
        }
        // The line moves across its baseline only.
        EXPECT_NEAR((read[i].y - s.east) * c + (read[i].x - s.north) * sn, 0, 1e-8);
        const OracleEntity& t = reports[0].entities[i];
        ASSERT_EQ(t.kind, "TEXT");
        ASSERT_GE(t.numbers.size(), 2u);
        EXPECT_NEAR(t.numbers[0], read[i].y, 6e-6);
        EXPECT_NEAR(t.numbers[1], read[i].x, 6e-6);
    }
}
}  // namespace

namespace {
// An MTEXT whose kept line changes its height ("\H3x;" times the height before, "\H2;" in
// drawing units, a brace keeping the change to its group, a negative one by its size, one
// that is no number or 0 none) is drawn at the height of its first character, its top where
// the attachment sets it: as ezdxf's explosion sets the line's baseline and height.
TEST_F(DxfWriter, MTextHeightCodesSetTheKeptLinesHeightAsEzdxfDoes) {
    struct Case {
        const char* text;
        double height;  // times the MTEXT's
    };
    const Case cases[] = {{"{\\H3x;A}\\PB", 3},     {"\\H3x;A\\PB", 3},        {"\\H2;A\\PB", 0.8},
                          {"A{\\H3x;}\\PB", 1},     {"{\\H3x;}\\PAB", 1},      {"A{\\H0.5x;b}\\PC", 1},
                          {"{\\H2x;{\\H1.5x;A}B}", 3}, {"{\\H2x;}{\\H0.5x;xy}", 0.5}, {"A{\\H2x;b}c\\PD", 1},
                          {"\\Habc;A", 1},       {"\\H-2x;A\\PB", 2},     {"\\H-1;A", 0.4}};
    std::string dxf = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    const double base = 2.5, east = 5.0e5 + 0.125, north = 1.0e6 - 0.375;
    for (const Case& c : cases)
        dxf += FormatString("  0\nMTEXT\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n 10\n%.3f\n 20\n%.3f\n 30\n0\n 40\n%.1f\n"
                            " 71\n1\n  1\n%s\n",
                            east, north, base, c.text);
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    const fs::path source = dir / "heights.dxf";
    WriteBytes(source, dxf);
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_DOUBLE_EQ(read[i].textHeight, base * cases[i].height);
        EXPECT_EQ(read[i].textVertical, DXF_TEXT_TOP);
    }
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::string out;
    ASSERT_TRUE(EzdxfMTextFirstLines(source, true, &out));
    std::istringstream lines(out);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        double x = 0, y = 0, h = 0;
        ASSERT_TRUE(static_cast<bool>(lines >> x >> y >> h)) << out;
        EXPECT_NEAR(read[i].textHeight, h, 1e-9);
        // Set by its top: the baseline lies its height below (ezdxf spaces lines 1.667
        // heights apart, a hair more than 5/3).
        EXPECT_NEAR(read[i].x - read[i].textHeight, y, 1e-3 * base);
        EXPECT_NEAR(read[i].y, x, 1e-6);
    }
}

// An MTEXT whose lines differ in height stands by them: each line's top lies 5/3 of the
// height of the line before times the factor below that line's top, the last line's
// baseline is the text's bottom; as ezdxf's explosion sets its first line.
TEST_F(DxfWriter, MTextLinesOfOtherHeightsSetTheFirstLineWhereEzdxfDoes) {
    struct Case {
        const char* chunk;  // group 3, or none
        const char* last;   // group 1
    };
    const Case cases[] = {{nullptr, "A\\P\\H3x;B"},        {nullptr, "\\H3x;A\\PB"},
                          {nullptr, "A\\P{\\H3x;B}\\PC"},  {nullptr, "{\\H2x;A}\\PB\\PC"},
                          {nullptr, "A\\H3x;\\PB"},        {nullptr, "A\\P\\H3x;\\PB"},
                          {nullptr, "\\H3x;\\PA\\PB"},     {nullptr, "{\\H0.5x;a}\\H2x;B\\PC"},
                          {nullptr, "A\\P{\\H3x;B}\\P\\P"}, {nullptr, "A^J\\H3x;B"},
                          {nullptr, "{\\H3x;A\\P}B\\PC"},  {nullptr, "\\H3x;A{\\H1;\\P}B"},
                          {nullptr, "A\\P\\H3x;"},         {nullptr, "A\\P\\P\\H3x;"},
                          {nullptr, "\\H-2x;A\\PB"},       {nullptr, "A\\P\\H-2;B"},
                          {nullptr, "A\\P\\H2x;B\\H0.5x;C\\PD"}, {"A\\P\\H3", "x;B\\PC"},
                          {"{\\H0.25x;A\\P}\\P", "\\H4x;B"}, {nullptr, "\\H0.5;A\\P\\H7;B\\P\\H0.1;C"}};
    // Drawn texts: characters, breaks, height codes and groups in any order.
    const char* tokens[] = {"A", "B", "7", "\\P", "^J", "\\H0.5x;", "\\H2x;", "\\H1.5;", "\\H0.8;", "{", "}"};
    const double factors[] = {1, 0.5, 2, 0.25, 4};
    const double angles[] = {0, 90, 33.5, 270, -45, 1e-6};
    std::mt19937 rng(4417);
    const int32_t count = testsupport::RandomCaseCount(4 * int32_t(std::size(cases)));
    std::string dxf = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    struct Source {
        int attachment;
        std::string chunk, last;
        double east, north, height, angle, factor;
        double tallest;  // no line is taller
        int lines;       // nor are there more
    };
    std::vector<Source> sources;
    for (int32_t i = 0; i < count; ++i) {
        const double hair = rng() % 2 ? 1e-6 * double(1 + rng() % 999) : 0;
        // Left-set only: ezdxf's width of a line is a guess.
        Source s{1 + 3 * (i % 3), "", "",
                 5.0e5 + double(rng() % 2000001) / 1000.0 - 1000.0 + hair,
                 1.0e6 + double(rng() % 2000001) / 1000.0 - 1000.0 - hair, 0.1 + double(rng() % 100) / 10.0,
                 angles[rng() % std::size(angles)], factors[rng() % std::size(factors)], 0, 1};
        s.tallest = std::max(s.height, 1.5);
        if (i % 2 == 0) {
            const Case& c = cases[(i / 2 + rng() % 2) % std::size(cases)];
            s.chunk = c.chunk ? c.chunk : "";
            s.last = c.last;
            s.tallest *= 8;
            s.lines = 4;
        } else {
            int open = 0;
            bool shown = false;
            for (int k = 0, n = 2 + int(rng() % 7); k < n || !shown; ++k) {
                std::string t = tokens[rng() % std::size(tokens)];
                if (t == "}" && open == 0) t = "A";
                open += t == "{" ? 1 : t == "}" ? -1 : 0;
                shown = shown || t == "A" || t == "B" || t == "7";
                if (t == "\\H2x;") s.tallest *= 2;
                if (t == "\\P" || t == "^J") ++s.lines;
                s.last += t;
            }
        }
        sources.push_back(s);
        dxf += FormatString("  0\nMTEXT\n100\nAcDbEntity\n  8\n0\n100\nAcDbMText\n 10\n%.9f\n 20\n%.9f\n 30\n0\n 40\n%.9f\n"
                            " 50\n%.9f\n 71\n%d\n 44\n%.9g\n",
                            s.east, s.north, s.height, s.angle, s.attachment, s.factor);
        if (!s.chunk.empty()) dxf += "  3\n" + s.chunk + "\n";
        dxf += "  1\n" + s.last + "\n";
    }
    dxf += "  0\nENDSEC\n  0\nEOF\n";
    const fs::path source = dir / "mtext_line_heights.dxf";
    WriteBytes(source, dxf);
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), sources.size());
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::string out;
    ASSERT_TRUE(EzdxfMTextFirstLines(source, true, &out));
    std::istringstream lines(out);
    for (size_t i = 0; i < sources.size(); ++i) {
        const Source& s = sources[i];
        SCOPED_TRACE(testing::Message() << "MTEXT " << i << " attachment " << s.attachment << " text " << s.chunk
                                        << s.last << " factor " << s.factor << " height " << s.height << " angle "
                                        << s.angle);
        double bx = 0, by = 0, bh = 0;
        ASSERT_TRUE(static_cast<bool>(lines >> bx >> by >> bh)) << out;
        EXPECT_NEAR(read[i].textHeight, bh, 1e-9 * s.height);
        const double a = s.angle * std::numbers::pi / 180, c = std::cos(a), sn = std::sin(a);
        // ezdxf spaces lines 1.667 heights apart, a hair more than 5/3.
        const double slack = 4e-4 * s.factor * s.tallest * s.lines + 2e-6;
        const double dEast = read[i].y - bx, dNorth = read[i].x - by;
        const int row = (s.attachment - 1) / 3;
        // The first line's baseline lies below the point its row names by the line's height, half or none.
        EXPECT_NEAR(-dEast * sn + dNorth * c, read[i].textHeight * (row == 0 ? 1.0 : row == 1 ? 0.5 : 0.0), slack);
        EXPECT_NEAR(dEast * c + dNorth * sn, 0, slack);
    }
}

// A drawing of TEXTs and MTEXTs, each (kind, text), at one place in the given order.
std::string TextsDrawing(const std::vector<std::pair<std::string, std::string>>& texts) {
    std::string dxf = "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n";
    for (const auto& [kind, text] : texts) {
        const bool mtext = kind == "MTEXT";
        dxf += "  0\n" + kind + "\n100\nAcDbEntity\n  8\n0\n100\n" + (mtext ? "AcDbMText" : "AcDbText") +
               "\n 10\n1\n 20\n2\n 30\n0\n 40\n2.5\n  1\n" + text + "\n";
        if (!mtext) dxf += "100\nAcDbText\n";
    }
    return dxf + "  0\nENDSEC\n  0\nEOF\n";
}

// A TEXT keeps its backslashes and braces as characters (a yen sign is a backslash in
// CP932); an MTEXT drops its codes, the switches that take no ';' among them, turns escaped
// backslashes and braces into characters, and keeps its first line: as ezdxf reads them.
TEST_F(DxfWriter, TextsKeepWhatEzdxfReadsOfThem) {
    struct Case {
        const char* kind;
        const char* text;
    };
    const Case cases[] = {{"TEXT", "\\1000"},         {"TEXT", "C:\\DATA{1}"},       {"TEXT", "a;b\\Pc"},
                          {"MTEXT", "\\LUnder\\l line"}, {"MTEXT", "AB\\PCD"},          {"MTEXT", "AB\\NCD"},
                          {"MTEXT", "x\\\\y\\{z\\}"},    {"MTEXT", "\\Oover\\o \\Kk\\k"}, {"MTEXT", "{\\C1;red} and"},
                          {"MTEXT", "1st\\P2nd{\\C1;x}"}, {"MTEXT", "\\fArial|b1;bold"}, {"MTEXT", "end\\"}};
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Case& c : cases) texts.emplace_back(c.kind, c.text);
    const std::string dxf = TextsDrawing(texts);
    const fs::path source = dir / "texts.dxf";
    {
        std::ofstream out(source, std::ios::binary);
        out << dxf;
    }
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), std::size(cases));
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    const EzdxfReport r = EzdxfRead(source);
    ASSERT_TRUE(r.ran);
    ASSERT_EQ(r.entities.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << cases[i].kind << " " << cases[i].text);
        ASSERT_EQ(r.entities[i].kind, cases[i].kind);
        // ezdxf's lines end with "\n": the first is the one drawn.
        std::string firstLine = r.entities[i].textHex;
        for (size_t k = 0; k + 1 < firstLine.size(); k += 2)
            if (firstLine.compare(k, 2, "0a") == 0) firstLine.resize(k);
        EXPECT_EQ(Hex(read[i].text), firstLine);
    }
}
}  // namespace

namespace {
// The codes of texts as ezdxf shows them (tests/dxf/ezdxf_text_codes.py wrote the drawing
// and what ezdxf shows): %%c, %%d, %%p become their symbols, a TEXT's %%u, %%o vanish,
// "%%nnn" stays; in an MTEXT a non-breaking space is a blank, \X a switch, a stacked
// fraction its parts, a code no ';' closes its characters, a ';' a character, and empty
// lines before the first are passed; "\U+XXXX" decoded, "^ " a caret.
TEST_F(DxfWriter, TextCodesShowWhatEzdxfShows) {
    const fs::path folder = TestData("dxf_text_codes");
    const fs::path again = dir / "codes";
    const bool witness = HaveEzdxf();
    if (witness) {
        ASSERT_TRUE(RunCommand("/usr/bin/python3 " + std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_text_codes.py '" +
                               again.string() + "' 2>/dev/null"));
    }
    // Long texts of a UTF-8 drawing too: lines of hundreds of bytes.
    for (const char* name : {"texts", "long_utf8"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(ReadFresh(folder / (std::string(name) + ".dxf")), kDxfReadDone);
        const auto read = Elements();
        const std::string exp = ReadBytes(folder / (std::string(name) + ".exp"));
        std::istringstream expected(exp);
        std::string kind, hex;
        size_t k = 0;
        for (; expected >> kind >> hex; ++k) {
            ASSERT_LT(k, read.size());
            SCOPED_TRACE(testing::Message() << "text " << k << " " << kind << " " << read[k].text);
            EXPECT_EQ(Hex(read[k].text), hex);
        }
        EXPECT_EQ(k, read.size());
        EXPECT_GT(k, 5u);
        // ezdxf still shows what the fixture says.
        if (witness) {
            EXPECT_EQ(ReadBytes(again / (std::string(name) + ".exp")), exp);
        }
    }
    if (!witness) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
}
}  // namespace

namespace {
// Caret codes of control characters in texts a drawing holds: "^I" a tab, "^J" a line break
// of an MTEXT (the first line is the one kept) and nothing in a TEXT, the others nothing,
// "^ " a caret. As ezdxf shows them (a TEXT's plain text, an MTEXT's first line that holds
// more than blanks).
TEST_F(DxfWriter, CaretCodesShowWhatEzdxfShows) {
    struct Case {
        const char* kind;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {{"MTEXT", "A^JB", "A"},           {"MTEXT", "^JAB^JC", "AB"},   {"MTEXT", "a^ b^ c^JB", "a^b^c"},
                          {"MTEXT", "AB^J", "AB"},          {"MTEXT", "x^ 2^J3", "x^2"},  {"TEXT", "a^Ib^Jc^ d", "a\tbc^d"},
                          {"TEXT", "A^MB", "AB"},           {"TEXT", "x^ 2", "x^2"}};
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Case& c : cases) texts.emplace_back(c.kind, c.text);
    const std::string dxf = TextsDrawing(texts);
    const fs::path source = dir / "carets.dxf";
    WriteBytes(source, dxf);
    ASSERT_EQ(ReadFresh(source), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(Hex(read[i].text), Hex(cases[i].shown)) << cases[i].text;
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::string out;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_text_codes.py --shown '" +
                               source.string() + "' 2>/dev/null",
                           &out));
    std::istringstream shown(out);
    std::string line;
    for (const Case& c : cases) {
        ASSERT_TRUE(static_cast<bool>(std::getline(shown, line))) << out;
        EXPECT_EQ(line, std::string(c.kind) + " " + Hex(c.shown)) << c.text;
    }
}

// A caret is written "^ ": ezdxf would read a caret and the character after it as a control
// character ("x^2" as "xp"). A trail byte that is a caret stays as it is. Read back by ezdxf
// and by this reader alike.
TEST_F(DxfWriter, CaretsInTextsReadBackAsCarets) {
    const std::string texts[] = {"x^2", "a^b^", "^", "^ ^", "\x83\x5E^1", "\x83\x5E", "1^\x83\x5E", "a^^b"};
    const fs::path file = dir / "carets.dxf";
    ASSERT_EQ(OpenDxfWriter(file.string(), 1), 0);
    for (const std::string& t : texts) ASSERT_EQ(WriteDxfText(1, 2, 0, 0, 2.5, t.c_str(), 7, 1, 29, 0, 0), 0);
    ASSERT_EQ(CloseDxfWriter(), kDxfWriteDone);
    ASSERT_EQ(ReadFresh(file), kDxfReadDone);
    const auto read = Elements();
    ASSERT_EQ(read.size(), std::size(texts));
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(Hex(read[i].text), Hex(texts[i])) << i;
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::string out;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + std::string(NOSTREL_SOURCE_DIR) + "/tests/dxf/ezdxf_text_codes.py --shown '" +
                               file.string() + "' 2>/dev/null",
                           &out));
    std::istringstream shown(out);
    std::string line;
    for (const std::string& t : texts) {
        ASSERT_TRUE(static_cast<bool>(std::getline(shown, line))) << out;
        // ezdxf drops the blank that ends a value, and with it a last caret.
        if (t.back() == '^') continue;
        EXPECT_EQ(line, "TEXT " + Hex(t));
    }
}
}  // namespace
