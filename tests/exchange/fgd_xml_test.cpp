// Fundamental-map XML: feature classes to layers and colours, labels, meshes, zone
// finding, layouts, encodings and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/typed_field_check.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "exchange/fgd_xml.h"
#include "exchange/mesh_grid_walk.h"
#include "exchange/xml_stream.h"
#include "../support/bad_number_fields.h"
#include "../support/damaged_text.h"
#include "../support/random_count.h"
#include "import_test_support.h"
#include "model/geodesy.h"
#include "model/record_block.h"
#include "platform/encoding.h"
#include "view/display_flags.h"

namespace {

using importtest::ImportFixture;

// A dataset in the published GML layout, one element per line, around the features.
std::string Dataset(const std::string& features, const std::string& encoding = "UTF-8") {
    // The encoding argument changes only the XML declaration and leaves the feature bytes as
    // given, so a caller declaring Shift_JIS must pass Shift_JIS bytes, as
    // ShiftJisDeclaredFileDecodes does. An empty features string gives a dataset holding only its
    // description.
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n"
           "<Dataset xmlns:gml=\"http://www.opengis.net/gml/3.2\" gml:id=\"Dataset1\">\n"
           "<description>fundamental map</description>\n" +
           features + "</Dataset>\n";
}

// Builds one line feature: its fid, lifespan, level and visibility, then a gml:Curve whose posList
// holds one "latitude longitude" pair per line, then any extra elements such as type or alti
// before the closing tag.
std::string Curve(const std::string& element, const std::string& id,
                  const std::vector<std::pair<double, double>>& positions,
                  const std::string& extra = "") {
    std::ostringstream o;
    // Twelve significant digits print sums such as kLon + 0.001 as "139.661", not with rounding
    // digits. FieldThatIsNoNumberRefusesTheFileWithItsLine searches for those exact texts. Values
    // such as -1e308 still print in exponent form.
    o.precision(12);
    o << "<" << element << " gml:id=\"" << id << "\">\n<fid>fgoid:10-00200-11-6181-" << id
      << "</fid>\n<lfSpanFr gml:id=\"" << id << "-1\">\n<gml:timePosition>2008-03-01"
      << "</gml:timePosition>\n</lfSpanFr>\n<orgGILvl>2500</orgGILvl>\n<vis>表示</vis>\n"
      << "<loc>\n<gml:Curve gml:id=\"" << id << "-2\" srsName=\"fguuid:jgd2011.bl\">\n"
      << "<gml:segments>\n<gml:LineStringSegment>\n<gml:posList>\n";
    // The first member of each pair is written first, so callers pass latitude before longitude.
    for (const auto& p : positions) o << p.first << " " << p.second << "\n";
    o << "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n</loc>\n"
      << extra << "</" << element << ">\n";
    return o.str();
}

// Builds a point feature with a single gml:pos holding "latitude longitude". It has no lifespan or
// level elements, and extra carries the name or alti that the label is taken from.
std::string PointFeature(const std::string& element, const std::string& id, double lat, double lon,
                  const std::string& extra) {
    std::ostringstream o;
    o.precision(12);
    o << "<" << element << " gml:id=\"" << id << "\">\n<fid>fgoid:" << id << "</fid>\n<pos>\n"
      << "<gml:Point gml:id=\"" << id << "-p\" srsName=\"fguuid:jgd2011.bl\">\n<gml:pos>" << lat
      << " " << lon << "</gml:pos>\n</gml:Point>\n</pos>\n"
      << extra << "</" << element << ">\n";
    return o.str();
}

// The same file on one line (line breaks kept only where a tuple list needs them) and
// re-indented.
std::string FgdOneLine(const std::string& s) {
    // Newlines become spaces only after the first 41 bytes. For a UTF-8 declaration the first
    // newline is at index 38, so the declaration keeps its own line and everything after it joins.
    std::string out;
    bool inTuple = false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The flag turns on at the opening tag, before the newline that follows it. Mesh tuples
        // keep one per line because joining them would merge neighbouring values into one tuple.
        if (s.compare(i, 15, "<gml:tupleList>") == 0) inTuple = true;
        if (s.compare(i, 16, "</gml:tupleList>") == 0) inTuple = false;
        if (s[i] == '\n' && !inTuple && i > 40) {
            out += ' ';
            continue;
        }
        out += s[i];
    }
    return out;
}

// Puts a tab and two spaces after every newline, including the last one. Every element line then
// starts with blanks, posList numbers are separated by more than one blank, and whitespace follows
// the root.
std::string FgdIndented(const std::string& s) {
    std::string out;
    for (char ch : s) {
        out += ch;
        if (ch == '\n') out += "\t  ";
    }
    return out;
}

// The zone pass proposes zone 9 for the mesh corner at 35.7, 139.6625, and this point sits beside
// it, so the fixture's zone 9 fits these features.
constexpr double kLat = 35.70, kLon = 139.66;

class FgdXmlTest : public ImportFixture {
protected:
    // Each test starts in zone 9 with default options. Tests that call InitDataModel set the zone
    // again straight after it.
    void SetUp() override {
        ImportFixture::SetUp();
        g_planeZone = 9;
        g_useWorldDatum = 1;
        m_options = DefaultGsiXmlOptions();
    }
    // The first argument 0 asks for a full import, while 1 only proposes a zone (see
    // ZonePassTakesTheFirstPositionAndReadsNoFurther). A fileIndex of 0 is the first file of a
    // selection, which may ask whether the current elements go. A later index appends. The result
    // is 0 on success and -1 on refusal.
    int32_t Import(const std::string& bytes, int32_t fileIndex = 0, const char* name = "map.xml") {
        return ImportGsiXmlFeatures(0, Write(name, bytes), fileIndex, m_options);
    }
    // Elements are numbered from 1: every test reads E(1) through E(g_dxfElementCount) and never
    // slot 0.
    static const DxfElement& E(int32_t i) { return g_dxfElementsBlock.Data()[i]; }
    static std::string Text(int32_t i) { return E(i).text; }
    // This is the reference projection the tests check against: GRS1980 in zone 9. If the
    // projection fails, ASSERT_TRUE returns only from this helper and leaves x and y as the caller
    // set them (0), so the caller's EXPECT_NEAR fails as well.
    static void Plane(double lat, double lon, double& x, double& y) {
        Ellipsoid e;
        e.SelectEllipsoid(kEllipsoidGrs1980);
        ASSERT_TRUE(e.ZoneGeographicToPlane(x, y, 9, lat, lon));
    }
    GsiXmlOptions m_options;
};

TEST_F(FgdXmlTest, ContourElevationChoosesTheOrdinaryOrTheIndexRow) {
    // Of these four values, 100, -50 and 0 go to the index-contour row and 125 to the ordinary
    // one. Each case checks both the row's layer and its colour.
    const struct {
        const char* alti;
        int32_t row;
        double z;
    } cases[] = {{"100.0", kGsiRowIndexContour, 100.0},
                 {"-50", kGsiRowIndexContour, -50.0},
                 {"125.0", kGsiRowContour, 125.0},
                 {"0.0", kGsiRowIndexContour, 0.0}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.alti);
        // Resetting the model before each case makes its three elements numbers 1 to 3 again, not
        // numbers appended after the previous case.
        InitDataModel();
        g_planeZone = 9;
        const std::string file = Dataset(Curve("Cntr", "K1", {{kLat, kLon}, {kLat + 0.001, kLon + 0.001}, {kLat + 0.002, kLon}},
                                               "<type>一般等高線</type>\n<alti>" + std::string(tc.alti) + "</alti>\n"));
        ASSERT_EQ(Import(file), 0);
        ASSERT_EQ(g_dxfElementCount, 3);
        // A curve of three positions gives three elements: one move to the first position and a
        // draw to each later one.
        const uint8_t pens[] = {DXF_PEN_MOVE, DXF_PEN_DRAW, DXF_PEN_DRAW};
        for (int32_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(E(i).pen, pens[i - 1]);
            EXPECT_EQ(E(i).layer, m_options.rows[tc.row].layer);
            EXPECT_EQ(E(i).colour, m_options.rows[tc.row].colour);
            EXPECT_DOUBLE_EQ(E(i).z, tc.z);
            // No registration is in force, so the shown position equals the source position
            // exactly.
            EXPECT_EQ(E(i).x, E(i).sourceX);
            EXPECT_EQ(E(i).y, E(i).sourceY);
        }
        EXPECT_EQ(Text(1), "");
    }
    // After an import the drawing counts as loaded and shown. Its source path is the imported name
    // with ".DXF" in place of ".xml", so "map.xml" ends in "/map.DXF".
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
    EXPECT_NE(g_showBackgroundDxf, 0);
    EXPECT_EQ(g_dxfSourcePath.substr(g_dxfSourcePath.size() - 8), "/map.DXF");
}

TEST_F(FgdXmlTest, PositionsAgreeWithProj) {
    // The exit status is that of "command -v", so the test runs only when cs2cs can be found on
    // the PATH.
    if (std::system("cs2cs >/dev/null 2>&1 </dev/null; command -v cs2cs >/dev/null") != 0)
        GTEST_SKIP() << "no cs2cs";
    const std::pair<double, double> at[] = {{35.70, 139.66}, {35.7123, 139.8321}};
    ASSERT_EQ(Import(Dataset(Curve("RdEdg", "R1", {at[0], at[1]}))), 0);
    ASSERT_EQ(g_dxfElementCount, 2);
    for (int32_t i = 0; i < 2; ++i) {
        // JGD2011 geographic to JGD2011 zone IX (north, east).
        const std::string cmd = "echo '" + std::to_string(at[i].first) + " " + std::to_string(at[i].second) +
                                "' | cs2cs -f %.4f EPSG:6668 EPSG:6677";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        double north = 0, east = 0;
        // Only the first two numbers of the cs2cs output line are read. A tolerance of 0.001 sits
        // ten times above the 0.0001 that %.4f prints.
        ASSERT_EQ(std::fscanf(p, "%lf %lf", &north, &east), 2);
        ::pclose(p);
        EXPECT_NEAR(E(i + 1).x, north, 0.001);
        EXPECT_NEAR(E(i + 1).y, east, 0.001);
    }
}

// One file holding every class, in the published layout: what each class becomes.
std::string EveryClass() {
    // These features give 21 elements. WStrL and RdEdg each add two road-edge elements, the
    // building's three positions add three elements, and each point feature adds one label. The
    // order here fixes the order of kEveryClass.
    std::string f;
    f += Curve("Cstline", "C1", {{kLat, kLon}, {kLat, kLon + 0.001}});
    f += Curve("AdmBdry", "A1", {{kLat, kLon}, {kLat, kLon + 0.002}});
    f += PointFeature("GCP", "G1", kLat + 0.003, kLon, "<name>三角点</name>\n<alti>41.2</alti>\n");
    // A water structure line has no class of its own: the next class claims it.
    f += Curve("WStrL", "W1", {{kLat, kLon}, {kLat + 0.001, kLon}});
    f += Curve("RdEdg", "R1", {{kLat, kLon + 0.004}, {kLat + 0.001, kLon + 0.004}});
    f += Curve("RailCL", "L1", {{kLat, kLon + 0.005}, {kLat + 0.001, kLon + 0.005}});
    f += PointFeature("ElevPt", "E1", kLat + 0.002, kLon + 0.002, "<alti>57.3</alti>\n");
    f += Curve("WL", "WL1", {{kLat, kLon + 0.006}, {kLat + 0.001, kLon + 0.006}});
    f += Curve("BldA", "B1", {{kLat, kLon + 0.007}, {kLat + 0.001, kLon + 0.007}, {kLat, kLon + 0.007}});
    f += PointFeature("CommPt", "P1", kLat + 0.004, kLon, "<name>本町一丁目</name>\n");
    f += PointFeature("SBAPt", "SB12", kLat + 0.005, kLon, "");
    f += Curve("SBBdry", "S1", {{kLat, kLon + 0.008}, {kLat + 0.001, kLon + 0.008}});
    return Dataset(f);
}

// The element's text is compared after Cp932ToUtf8, so the element holds CP932 bytes while the
// expected text here is written in UTF-8.
struct Expected {
    int32_t row;
    uint8_t pen;
    double z;
    const char* text;  // UTF-8
};

// Entries are in element order, from element 1. The control point is labelled with its alti
// "41.2", not its name. SBAPt has no name and is labelled "SB12", the text of its id. The
// street-block boundary that follows carries that same label.
const Expected kEveryClass[] = {
    {kGsiRowCoast, DXF_PEN_MOVE, 0, ""},           {kGsiRowCoast, DXF_PEN_DRAW, 0, ""},
    {kGsiRowBoundary, DXF_PEN_MOVE, 0, ""},        {kGsiRowBoundary, DXF_PEN_DRAW, 0, ""},
    {kGsiRowControlPoint, DXF_PEN_TEXT, 41.2, "41.2"},
    {kGsiRowRoadEdge, DXF_PEN_MOVE, 0, ""},        {kGsiRowRoadEdge, DXF_PEN_DRAW, 0, ""},
    {kGsiRowRoadEdge, DXF_PEN_MOVE, 0, ""},        {kGsiRowRoadEdge, DXF_PEN_DRAW, 0, ""},
    {kGsiRowRailway, DXF_PEN_MOVE, 0, ""},         {kGsiRowRailway, DXF_PEN_DRAW, 0, ""},
    {kGsiRowElevationPoint, DXF_PEN_TEXT, 57.3, "57.3"},
    {kGsiRowWaterLine, DXF_PEN_MOVE, 0, ""},       {kGsiRowWaterLine, DXF_PEN_DRAW, 0, ""},
    {kGsiRowBuilding, DXF_PEN_MOVE, 0, ""},        {kGsiRowBuilding, DXF_PEN_DRAW, 0, ""},
    {kGsiRowBuilding, DXF_PEN_DRAW, 0, ""},
    {kGsiRowBoundary, DXF_PEN_TEXT, 0, "本町一丁目"},
    {kGsiRowBoundary, DXF_PEN_TEXT, 0, "SB12"},
    // A street-block boundary keeps its pens and takes the label.
    {kGsiRowBoundary, DXF_PEN_MOVE, 0, "SB12"},    {kGsiRowBoundary, DXF_PEN_DRAW, 0, "SB12"},
};

TEST_F(FgdXmlTest, EveryClassGoesToItsRowInEveryLayout) {
    // Options unlike the defaults, so that a row mixed up shows.
    for (int32_t r = 0; r < kGsiRowCount; ++r) m_options.rows[r] = {100 + r, r};
    m_options.textHeight = 2.5;
    const std::string published = EveryClass();
    struct Layout {
        std::string layout;
        std::string bytes;
    };
    std::vector<Layout> layouts = {{"published", published}, {"one line", FgdOneLine(published)},
                                   {"indented", FgdIndented(published)}};
    // Namespaces bound otherwise (a prefix other than "gml", a default namespace): the same
    // elements, as Python's parser resolves them.
    std::vector<std::filesystem::path> files = {Write("published.xml", published)};
    // Each namespace variant is imported like the other layouts and also written to a file, so
    // that its element names can be compared with those of the published file.
    for (const auto& [name, bytes] : importtest::XmlNamespaceLayouts(published)) {
        layouts.push_back({name, bytes});
        files.push_back(Write(name + ".xml", bytes));
    }
    // names[0] belongs to the published file. Every variant must resolve to the same element
    // names, so the variants differ only in how the namespaces are bound.
    const std::vector<std::string> names = importtest::PythonElementNames(files);
    ASSERT_EQ(names.size(), files.size());
    for (size_t i = 1; i < names.size(); ++i) EXPECT_EQ(names[i], names[0]) << files[i];
    std::vector<DxfElement> first;
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.layout);
        InitDataModel();
        g_planeZone = 9;
        // On failure the first recorded message is printed, so the reason for the refusal shows in
        // the test output.
        ASSERT_EQ(Import(layout.bytes), 0) << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
        ASSERT_EQ(g_dxfElementCount, static_cast<int32_t>(std::size(kEveryClass)));
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
            const Expected& x = kEveryClass[i - 1];
            SCOPED_TRACE(i);
            EXPECT_EQ(E(i).layer, 100 + x.row);
            EXPECT_EQ(E(i).colour, x.row);
            EXPECT_EQ(E(i).pen, x.pen);
            EXPECT_DOUBLE_EQ(E(i).z, x.z);
            EXPECT_EQ(Cp932ToUtf8(E(i).text), x.text);
            EXPECT_DOUBLE_EQ(E(i).textHeight, x.pen == DXF_PEN_TEXT ? 2.5 : 0.0);
        }
        // The first layout's elements are saved. Every later layout must place each element at
        // exactly the same x and y, compared for equality and not within a tolerance.
        if (first.empty()) {
            first.assign(&E(1), &E(1) + g_dxfElementCount);
        } else {
            for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
                EXPECT_EQ(E(i).x, first[i - 1].x) << i;
                EXPECT_EQ(E(i).y, first[i - 1].y) << i;
            }
        }
    }
    double x = 0, y = 0;
    // first[4] is element 5, the control-point label at kLat + 0.003, kLon. Its place is checked
    // against the reference projection to 1e-6.
    Plane(kLat + 0.003, kLon, x, y);
    EXPECT_NEAR(first[4].x, x, 1e-6);
    EXPECT_NEAR(first[4].y, y, 1e-6);
}

// A mesh of 3 x 2 cells written as labels.
std::string MeshFile(const std::vector<std::string>& tuples) {
    // gml:low 0 0 and gml:high 2 1 give 3 columns by 2 rows, six cells. The envelope spans 0.00375
    // degrees of longitude and 0.00166666667 of latitude, so a cell is 0.00125 by 0.000833
    // degrees.
    std::string s =
        "<DEM gml:id=\"DEM1\">\n<mesh>53394611</mesh>\n<coverage gml:id=\"DEM1-1\">\n"
        "<gml:boundedBy>\n<gml:Envelope srsName=\"fguuid:jgd2011.bl\">\n"
        "<gml:lowerCorner>35.7 139.6625</gml:lowerCorner>\n"
        "<gml:upperCorner>35.70166666667 139.66625</gml:upperCorner>\n</gml:Envelope>\n"
        "</gml:boundedBy>\n<gml:gridDomain>\n<gml:Grid gml:id=\"DEM1-2\" dimension=\"2\">\n"
        "<gml:limits>\n<gml:GridEnvelope>\n<gml:low>0 0</gml:low>\n<gml:high>2 1</gml:high>\n"
        "</gml:GridEnvelope>\n</gml:limits>\n</gml:Grid>\n</gml:gridDomain>\n<gml:rangeSet>\n"
        "<gml:DataBlock>\n<gml:tupleList>\n";
    // Each tuple is written on a line of its own, as given, so a tuple may carry any blanks or be
    // empty.
    for (const std::string& t : tuples) s += t + "\n";
    s += "</gml:tupleList>\n</gml:DataBlock>\n</gml:rangeSet>\n<gml:coverageFunction>\n"
         "<gml:GridFunction>\n<gml:startPoint>0 0</gml:startPoint>\n</gml:GridFunction>\n"
         "</gml:coverageFunction>\n</coverage>\n</DEM>\n";
    return Dataset(s);
}

TEST_F(FgdXmlTest, MeshValuesBecomeLabelsOnlyTrueGapsReadZero) {
    // Eight lines fill six cells because the blank line and the empty line take no cell. "-9999."
    // and "-9000" read as 0 labelled "0", while "0.00" reads as 0 and keeps its own text.
    ASSERT_EQ(Import(MeshFile({"地表面,12.50", "地表面,-9999.", " \t ", "", "地表面,-3.25",
                               "地表面,0.00", "水部,-9000", "地表面,7.5"})),
              0);
    const struct {
        double z;
        const char* text;
    } cases[] = {{12.5, "12.50"}, {0, "0"}, {-3.25, "-3.25"}, {0, "0.00"}, {0, "0"}, {7.5, "7.5"}};
    ASSERT_EQ(g_dxfElementCount, 6);
    for (int32_t i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(E(i).pen, DXF_PEN_TEXT);
        EXPECT_DOUBLE_EQ(E(i).z, cases[i - 1].z);
        EXPECT_EQ(Text(i), cases[i - 1].text);
        EXPECT_DOUBLE_EQ(E(i).textHeight, 1.0);
        EXPECT_EQ(E(i).layer, m_options.rows[kGsiRowElevationPoint].layer);
    }
    // Cells run west to east, then north to south; each label at its cell's centre.
    for (int32_t i = 1; i <= 6; ++i) {
        // Worked example: i = 4 gives column 1, row 2. The latitude is 35.70166666667 - 1.5 ×
        // 0.000833333 = 35.70041666667 and the longitude is 139.6625 + 0.5 × 0.00125 = 139.663125.
        // That is the centre of the first cell in the southern row.
        const int c = (i - 1) % 3 + 1, r = (i - 1) / 3 + 1;
        const double lat = 35.70166666667 - (r - 0.5) * (35.70166666667 - 35.7) / 2;
        const double lon = 139.6625 + (c - 0.5) * (139.66625 - 139.6625) / 3;
        double x = 0, y = 0;
        Plane(lat, lon, x, y);
        EXPECT_NEAR(E(i).x, x, 0.01) << i;
        EXPECT_NEAR(E(i).y, y, 0.01) << i;
    }
}

// Blanks around a tuple are no part of it however many there are; a label keeps its value's
// text. A tuple longer than the reader holds refuses the file, not read cut.
TEST_F(FgdXmlTest, MeshTuplesOfAnyIndentationAreReadLongOnesRefused) {
    const std::string deep(5000, ' ');
    // Seven lines, but the blanks-only line takes no cell, so six labels result. Lines of more
    // than 5000 bytes are accepted when the excess is blanks around the tuple.
    ASSERT_EQ(Import(MeshFile({deep + "a,1.25", "\t" + deep + "a,2", "a,3" + deep, deep, "a,4", deep + "a,5\t", "a,6"})),
              0);
    ASSERT_EQ(g_dxfElementCount, 6);
    const char* texts[] = {"1.25", "2", "3", "4", "5", "6"};
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(Text(i), texts[i - 1]) << i;
        // The value must equal strtod of the label text exactly, so the label and the height come
        // from the same text.
        EXPECT_EQ(E(i).z, std::strtod(texts[i - 1], nullptr)) << i;
    }
    ClearRecordedMessages();
    // File index 1 appends to the six labels already read. The refused file must leave those six
    // in place and record exactly one message naming the file and the too-long tuple.
    EXPECT_EQ(Import(MeshFile({"a,1", "a,2", "a,1.5" + std::string(5000, '0') + "e-1", "a,4", "a,5", "a,6"}), 1, "bad.xml"),
              -1);
    EXPECT_EQ(g_dxfElementCount, 6);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const std::string& said = RecordedMessages()[0].text;
    EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
    EXPECT_NE(said.find(kMeshTupleLineTooLong), std::string::npos) << said;
}

// Three by two cells take six values: a seventh has no cell and refuses the file.
TEST_F(FgdXmlTest, MeshValuesPastTheLastCellRefuseTheFile) {
    // A two-element road edge is imported first so that the refusal can be seen to keep it: the
    // count stays 2.
    ASSERT_EQ(Import(Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, kLon + 0.001}}))), 0);
    ClearRecordedMessages();
    EXPECT_EQ(Import(MeshFile({"a,1", "a,2", "a,3", "a,4", "a,5", "a,6", "a,7"}), 1, "bad.xml"), -1);
    EXPECT_EQ(g_dxfElementCount, 2);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    const std::string& said = RecordedMessages()[0].text;
    EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
    EXPECT_NE(said.find(kMeshValuesPastGrid), std::string::npos) << said;
}

// Each case clears the zone and runs the zone-only pass, which must set the zone and create no
// element. In the first-coordinate case the second position, near the fixture's point, would
// propose another zone, so zone 2 shows that only the first position was read.
TEST_F(FgdXmlTest, ZonePassTakesTheFirstPositionAndReadsNoFurther) {
    const struct {
        const char* what;
        std::string bytes;
        int32_t zone;
    } cases[] = {
        // The mesh envelope's lower corner comes first.
        {"lower corner", MeshFile({"a,1"}), 9},
        {"first coordinate", Dataset(Curve("Cntr", "K", {{33.6, 130.4}, {35.7, 139.7}})), 2},
        {"bounding box", Dataset("<jps:westBoundLongitude xmlns:jps=\"j\">141.35</jps:westBoundLongitude>\n"
                                 "<jps:eastBoundLongitude xmlns:jps=\"j\">141.36</jps:eastBoundLongitude>\n"
                                 "<jps:southBoundLatitude xmlns:jps=\"j\">43.06</jps:southBoundLatitude>\n"
                                 "<jps:northBoundLatitude xmlns:jps=\"j\">43.07</jps:northBoundLatitude>\n"),
         12},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        InitDataModel();
        g_planeZone = 0;
        EXPECT_EQ(ImportGsiXmlFeatures(1, Write("z.xml", tc.bytes), 0, m_options), 0);
        EXPECT_EQ(g_planeZone, tc.zone);
        EXPECT_EQ(g_dxfElementCount, 0);
    }
}

TEST_F(FgdXmlTest, EarlierElementsGoOnlyWhenTheUserSaysSo) {
    // A first import with nothing loaded asks nothing and gives two elements.
    const std::string file = Dataset(Curve("RailCL", "L", {{kLat, kLon}, {kLat, kLon + 0.001}}));
    ASSERT_EQ(Import(file), 0);
    ASSERT_EQ(g_dxfElementCount, 2);
    ClearRecordedMessages();
    // Answering No keeps the earlier two elements and appends two more. The question is the only
    // message recorded.
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(Import(file, 0), 0);
    EXPECT_EQ(g_dxfElementCount, 4);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "現在の背景DXFデータを削除しますか");
    // Later files of the same selection are appended without asking.
    ASSERT_EQ(Import(file, 1), 0);
    EXPECT_EQ(g_dxfElementCount, 6);
    EXPECT_EQ(RecordedMessages().size(), 1u);
    // Answering Yes removes every earlier element, so only the new file's two remain.
    QueueMessageAnswer(msg::kIdYes);
    ASSERT_EQ(Import(file, 0), 0);
    EXPECT_EQ(g_dxfElementCount, 2);
}

TEST_F(FgdXmlTest, ElementsKeptFromBeforeStayWhereTheRegistrationShowedThem) {
    const std::string file = Dataset(Curve("WL", "W", {{kLat, kLon}, {kLat, kLon + 0.001}}));
    ASSERT_EQ(Import(file), 0);
    // A registration in force moves the shown positions away from the source.
    g_dxfRegistration.a = 1;
    g_dxfRegistration.b = 0;
    g_dxfRegistration.tx = 100;
    g_dxfRegistration.ty = -50;
    g_dxfRegistration.transformActive = 1;
    ApplyDxfRegistration(0);
    const double shownX = E(1).x, shownY = E(1).y;
    ASSERT_NE(shownX, E(1).sourceX);
    QueueMessageAnswer(msg::kIdNo);
    // Answering No keeps the shown elements but drops the registration: it is no longer active and
    // its offset is zero.
    ASSERT_EQ(Import(file, 0), 0);
    EXPECT_EQ(g_dxfRegistration.transformActive, 0);
    EXPECT_EQ(g_dxfRegistration.tx, 0);
    // A later apply of the (identity) registration leaves them where they were shown.
    ApplyDxfRegistration(0);
    EXPECT_DOUBLE_EQ(E(1).x, shownX);
    EXPECT_DOUBLE_EQ(E(1).y, shownY);
    EXPECT_DOUBLE_EQ(E(3).x, E(3).sourceX);
}

TEST_F(FgdXmlTest, ImportWithoutAZoneIsRefused) {
    // Zones 0, 20 and -1 are each refused with one message and no element, even for the full
    // every-class file.
    for (int32_t zone : {0, 20, -1}) {
        SCOPED_TRACE(zone);
        g_planeZone = zone;
        ClearRecordedMessages();
        EXPECT_EQ(Import(EveryClass()), -1);
        EXPECT_EQ(g_dxfElementCount, 0);
        EXPECT_EQ(RecordedMessages().size(), 1u);
    }
}

TEST_F(FgdXmlTest, LongLabelsAreCutOnACharacterBoundary) {
    const struct {
        std::string name;
        std::string expected;  // UTF-8
    } cases[] = {
        // 20 double-byte characters are 40 bytes: 15 of them fit in 31.
        {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五"},
        // One single-byte character first: 16 double-byte characters fit.
        {"A一二三四五六七八九十一二三四五六七八九十", "A一二三四五六七八九十一二三四五"},
        {std::string(40, 'x'), std::string(31, 'x')},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.expected);
        InitDataModel();
        g_planeZone = 9;
        ASSERT_EQ(Import(Dataset(PointFeature("AdmPt", "P", kLat, kLon, "<name>" + tc.name + "</name>\n"))), 0);
        ASSERT_EQ(g_dxfElementCount, 1);
        // The cut is checked in bytes on the stored CP932 text and in characters after it is
        // converted back.
        EXPECT_LE(std::strlen(E(1).text), 31u);
        EXPECT_EQ(Cp932ToUtf8(E(1).text), tc.expected);
    }
}

TEST_F(FgdXmlTest, ShiftJisDeclaredFileDecodes) {
    // "<name>本町</name>" and "一般等高線" in Shift_JIS.
    const std::string sjisName = "\x96\x7b\x92\xac";
    const std::string file = Dataset(Curve("Cntr", "K", {{kLat, kLon}, {kLat, kLon + 0.001}},
                                           "<type>\x88\xea\x94\xca\x93\x99\x8d\x82\x90\xfc</type>\n<alti>30</alti>\n") +
                                         PointFeature("AdmPt", "P", kLat, kLon, "<name>" + sjisName + "</name>\n"),
                                     "Shift_JIS");
    ASSERT_EQ(Import(file), 0) << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
    // The contour gives two elements and the point one, so the point's label is element 3.
    ASSERT_EQ(g_dxfElementCount, 3);
    EXPECT_EQ(Text(3), sjisName);
    EXPECT_EQ(Cp932ToUtf8(Text(3)), "本町");
}

TEST_F(FgdXmlTest, DamagedFileIsToldWithItsLineAndItsElementsTakenBack) {
    // Two elements are imported first, and every refused case below must leave exactly those two.
    const std::string good = Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, kLon + 0.001}}));
    ASSERT_EQ(Import(good), 0);
    ASSERT_EQ(g_dxfElementCount, 2);
    const std::string full = EveryClass();
    std::string noCells = MeshFile({"a,1"});
    // "<gml:high>2 1" is 13 bytes. Replacing it with "0 0" leaves one column and one row.
    noCells.replace(noCells.find("<gml:high>2 1"), 13, "<gml:high>0 0");
    std::string valuesFirst = MeshFile({"a,1"});
    const size_t list = valuesFirst.find("<gml:tupleList>");
    // The cut runs through the closing tag (16 bytes) and is reinserted before gml:boundedBy, so
    // the values come before the grid is known.
    const std::string tuples = valuesFirst.substr(list, valuesFirst.find("</gml:tupleList>") + 16 - list);
    valuesFirst.erase(list, tuples.size());
    valuesFirst.insert(valuesFirst.find("<gml:boundedBy>"), tuples);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", full.substr(0, full.size() / 2)},
        // Passed over, a mesh value line without its comma would put every later value one
        // cell on.
        {"mesh value without its comma", MeshFile({"a,1", "a2", "a,3"})},
        {"last mesh value without its comma", MeshFile({"a,1", "a,2", "3"})},
        {"mesh of one column and row", noCells},
        {"mesh values before the grid", valuesFirst},
        {"mismatched tag",
         [&] {
             std::string s = full;
             s.replace(s.find("</RailCL>"), 9, "</RailC1>");
             return s;
         }()},
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
         "<d><AdmPt><name>&x;</name></AdmPt></d>\n"},
        {"entity expansion",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\">"
         "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]>\n"
         "<d><name>&c;</name></d>\n"},
        {"huge text node",
         Dataset("<name>" + std::string(kXmlMaxHeldText + 1, 'n') + "</name>\n")},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        ClearRecordedMessages();
        // Index 1 appends without a question, so the one recorded message is the refusal. It must
        // name the file and carry the line marker.
        EXPECT_EQ(Import(tc.bytes, 1, "bad.xml"), -1);
        EXPECT_EQ(g_dxfElementCount, 2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& said = RecordedMessages()[0].text;
        EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
        EXPECT_NE(said.find(" 行目: "), std::string::npos) << said;
    }
}

TEST_F(FgdXmlTest, StoreThatCannotGrowTakesBackTheFile) {
    ASSERT_EQ(Import(Dataset(Curve("WL", "W", {{kLat, kLon}, {kLat, kLon + 0.001}}))), 0);
    const int32_t before = g_dxfElementCount;
    // Enough positions to need a larger store.
    std::vector<std::pair<double, double>> many;
    // 1200 positions, 1e-5 degrees apart, need more element slots than the store holds after the
    // first two elements.
    for (int i = 0; i < 1200; ++i) many.push_back({kLat + i * 1e-5, kLon});
    // The failure injection is switched on only around this import. It is turned off before the
    // checks so that they do not meet it.
    InjectAllocationFailures(0, 1);
    ClearRecordedMessages();
    EXPECT_EQ(Import(Dataset(Curve("WL", "W2", many)), 1), -1);
    InjectAllocationFailures(0, 0);
    EXPECT_EQ(g_dxfElementCount, before);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "メモリーが不足しています。");
}

TEST_F(FgdXmlTest, OptionEditsFollowTheirRules) {
    const struct {
        const char* typed;
        double before;
        const char* shown;
    } heights[] = {{"-2.5", 10.0, "2.500"}, {"0", 4.0, "4.000"}, {"7", 1.0, "7.000"}};
    for (const auto& tc : heights) {
        SCOPED_TRACE(tc.typed);
        GsiXmlOptions o = DefaultGsiXmlOptions();
        o.textHeight = tc.before;
        EXPECT_EQ(GsiXmlTextHeightLostFocus(o, tc.typed), tc.shown);
    }
    GsiXmlOptions o = DefaultGsiXmlOptions();
    // The default layer of each row equals its colour. The rows appear here in the order of their
    // row numbers.
    const int32_t layers[kGsiRowCount] = {8, 9, 5, 14, 7, 12, 11, 10, 13, 15};
    for (int32_t r = 0; r < kGsiRowCount; ++r) {
        EXPECT_EQ(o.rows[r].layer, layers[r]);
        EXPECT_EQ(o.rows[r].colour, layers[r]);
    }
    EXPECT_EQ(GsiXmlTextHeightText(o.textHeight), "10.000");
    // A negative layer such as -3 is accepted and stored as typed.
    EXPECT_TRUE(GsiXmlLayerLostFocus(o, kGsiRowCoast, "-3"));
    EXPECT_EQ(o.rows[kGsiRowCoast].layer, -3);
    // A text that is no number ("-3x" was once layer -3) is told and changes nothing.
    auto state = [&o] {
        std::string s = GsiXmlTextHeightText(o.textHeight);
        for (int32_t r = 0; r < kGsiRowCount; ++r) s += " " + std::to_string(o.rows[r].layer);
        return s;
    };
    testsupport::ExpectBadFieldsRefused({"文字高さ", state, [&o](const std::string& t) {
                                             EXPECT_EQ(GsiXmlTextHeightLostFocus(o, t), "10.000");
                                         }});
    for (int32_t r = 0; r < kGsiRowCount; ++r)
        testsupport::ExpectBadFieldsRefused(
            {GsiXmlRowLabel(r), state, [&o, r](const std::string& t) { EXPECT_FALSE(GsiXmlLayerLostFocus(o, r, t)); }});
}

TEST_F(FgdXmlTest, MutatedFilesNeverCrashOrLeaveHalfAFile) {
    const std::string base = EveryClass() + MeshFile({"a,1", "a,2", "a,3", "a,4", "a,5", "a,6"});
    // The fixed seed makes each run mutate the same 300 files, so a failing round number can be
    // replayed.
    std::mt19937 rng(77);
    for (int round = 0; round < 300; ++round) {
        std::string s = base;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % s.size();
            switch (rng() % 3) {
            case 0: s[at] = static_cast<char>(rng()); break;
            // An erase never empties the string: at most 4 × 20 bytes go from a base far longer
            // than that, so the modulo on s.size() below never divides by zero.
            case 1: s.erase(at, 1 + rng() % 20); break;
            default: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 30)); break;
            }
        }
        InitDataModel();
        g_planeZone = 9;
        // The model is reset and index 1 is used, so no question is asked. A refused file must
        // leave no element, and an accepted one only finite coordinates and labels of at most 31
        // bytes.
        const int32_t result = Import(s, 1, "mut.xml");
        if (result != 0) {
            EXPECT_EQ(g_dxfElementCount, 0) << round;
        }
        for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
            ASSERT_TRUE(std::isfinite(E(i).x) && std::isfinite(E(i).y) && std::isfinite(E(i).z)) << round;
            ASSERT_LE(std::strlen(E(i).text), 31u);
        }
    }
}

// Every number the reader takes (a position in a list or alone, an elevation, a mesh
// value, the mesh's corners and cell range) refuses the file when its text is not a
// number: named with its line, the elements read before kept as they were.
TEST_F(FgdXmlTest, FieldThatIsNoNumberRefusesTheFileWithItsLine) {
    auto replaced = [](std::string s, const std::string& from, const std::string& to) {
        const size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) s.replace(at, from.size(), to);
        return s;
    };
    // The three vertices print as "35.7 139.66", "35.7 139.661" and "35.7 139.662". The list cases
    // below replace the second vertex.
    const std::string curve = Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, kLon + 0.001}, {kLat, kLon + 0.002}}));
    const std::string point = Dataset(PointFeature("ElevPt", "E", kLat, kLon, "<alti>57.3</alti>\n"));
    const std::string contour =
        Dataset(Curve("Cntr", "K", {{kLat, kLon}, {kLat + 0.001, kLon}}, "<alti>100.0</alti>\n"));
    const struct {
        const char* where;
        std::string bytes;  // '@' marks the field
        const char* element;
    } places[] = {
        {"position list latitude", replaced(curve, "35.7 139.661\n", "@ 139.661\n"), "gml:posList"},
        {"position list longitude", replaced(curve, "35.7 139.662\n", "35.7 @\n"), "gml:posList"},
        {"position", replaced(point, "<gml:pos>35.7 ", "<gml:pos>@ "), "gml:pos"},
        {"point elevation", replaced(point, "<alti>57.3", "<alti>@"), "alti"},
        {"contour elevation", replaced(contour, "<alti>100.0", "<alti>@"), "alti"},
        {"mesh value", MeshFile({"a,1", "a,2", "a,@", "a,4", "a,5", "a,6"}), "gml:tupleList"},
        {"mesh corner", replaced(MeshFile({"a,1"}), "<gml:lowerCorner>35.7", "<gml:lowerCorner>@"),
         "gml:lowerCorner"},
        {"mesh cell range", replaced(MeshFile({"a,1"}), "<gml:high>2 1", "<gml:high>2 @"), "gml:high"},
    };
    for (const auto& place : places) {
        for (const std::string& bad : testsupport::XmlBadNumberFields()) {
            SCOPED_TRACE(std::string(place.where) + " [" + bad + "]");
            InitDataModel();
            g_planeZone = 9;
            ASSERT_EQ(Import(Dataset(Curve("WL", "W", {{kLat, kLon}, {kLat, kLon + 0.001}}))), 0);
            ASSERT_EQ(g_dxfElementCount, 2);
            ClearRecordedMessages();
            std::string bytes = place.bytes;
            // The first '@' is replaced by the bad field. Before that, a two-element water line is
            // imported, so the refusal can be seen to keep it.
            bytes.replace(bytes.find('@'), 1, bad);
            EXPECT_EQ(Import(bytes, 1, "bad.xml"), -1);
            EXPECT_EQ(g_dxfElementCount, 2);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            const std::string& said = RecordedMessages()[0].text;
            EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
            EXPECT_NE(said.find(" 行目: "), std::string::npos) << said;
            // A blank latitude is no field: the list pairs its numbers one later, and the
            // first pair off the globe refuses it before its lone last number does.
            const bool shifted = place.element == std::string("gml:posList") && bad.find_first_not_of(" ") == std::string::npos &&
                                 std::string(place.where) == "position list latitude";
            // A longitude field that starts with a number ("12.5 m") gives a place first,
            // one across the globe from the zone: that refuses the file on the same line.
            const bool farPlace = std::string(place.where) == "position list longitude" && bad == "12.5 m";
            if (farPlace) {
                EXPECT_NE(said.find(kBeyondZoneReach), std::string::npos) << said;
                continue;
            }
            EXPECT_NE(said.find(std::string("<") + place.element +
                                (shifted ? "> の緯度・経度が範囲外です" : "> が数値ではありません")),
                      std::string::npos)
                << said;
        }
    }
}

// A position beyond a pole or the antimeridian, by a hair or by far, has no place in the
// zone: the file is refused with its line, the earlier elements kept, whether it is the first
// position (no zone proposed from it either) or a later one.
TEST_F(FgdXmlTest, PositionOffTheGlobeRefusesTheFileWithItsLine) {
    const struct {
        std::string bytes;
        const char* element;
    } places[] = {
        {Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, kLon + 0.001}, {90.5, kLon}})), "gml:posList"},
        {Dataset(Curve("RdEdg", "R", {{-1e308, kLon}, {kLat, kLon + 0.001}})), "gml:posList"},
        {Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, 180.0000001}})), "gml:posList"},
        {Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, -1e300}})), "gml:posList"},
        {Dataset(PointFeature("ElevPt", "E", 90.000001, kLon, "<alti>57.3</alti>\n")), "gml:pos"},
        {Dataset(PointFeature("ElevPt", "E", kLat, 1e308, "<alti>57.3</alti>\n")), "gml:pos"},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.bytes.substr(place.bytes.find("<gml:pos")));
        InitDataModel();
        g_planeZone = 9;
        ASSERT_EQ(Import(Dataset(Curve("WL", "W", {{kLat, kLon}, {kLat, kLon + 0.001}}))), 0);
        ASSERT_EQ(g_dxfElementCount, 2);
        ClearRecordedMessages();
        EXPECT_EQ(Import(place.bytes, 1, "bad.xml"), -1);
        EXPECT_EQ(g_dxfElementCount, 2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        const std::string& said = RecordedMessages()[0].text;
        EXPECT_NE(said.find("bad.xml: "), std::string::npos) << said;
        EXPECT_NE(said.find(" 行目: "), std::string::npos) << said;
        EXPECT_NE(said.find(std::string("<") + place.element + "> の緯度・経度が範囲外です"), std::string::npos) << said;
    }
    // A mesh whose envelope leaves the globe places no label.
    InitDataModel();
    g_planeZone = 9;
    std::string mesh = MeshFile({"a,1", "a,2", "a,3", "a,4", "a,5", "a,6"});
    // "<gml:upperCorner>35.70166666667" is 17 + 14 = 31 bytes, so only the corner's latitude
    // changes, to just past 90.
    mesh.replace(mesh.find("<gml:upperCorner>35.70166666667"), 31, "<gml:upperCorner>90.00000000001");
    ClearRecordedMessages();
    // The model is empty, so index 0 asks no question and the refusal is the only message
    // recorded.
    EXPECT_EQ(Import(mesh, 0, "bad.xml"), -1);
    EXPECT_EQ(g_dxfElementCount, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("bad.xml: "), std::string::npos);
}

// Elevations and mesh values at the ends of double's range: one below the smallest step
// ("1e-400") is 0 with its sign, one beyond the largest refuses the file with its line, the
// elements before kept. Witness: Python's float() of each text.
TEST_F(FgdXmlTest, ElevationsAtTheEndsOfTheRangeReadAsPythonReadsThem) {
    // Each edge text comes with its expected value. A non-finite value must refuse the file, and a
    // finite one must be read with that exact value.
    for (const importtest::RangeEdgeNumber& e : importtest::RangeEdgeNumbers(m_dir)) {
        const struct {
            const char* where;
            std::string bytes;
            const char* element;
            bool elevation;  // the elements drawn take the value as their height
        } places[] = {
            {"point elevation", Dataset(PointFeature("ElevPt", "E", kLat, kLon, "<alti>" + e.text + "</alti>\n")),
             "alti", true},
            {"contour elevation",
             Dataset(Curve("Cntr", "K", {{kLat, kLon}, {kLat + 0.001, kLon}}, "<alti>" + e.text + "</alti>\n")),
             "alti", true},
            {"mesh value", MeshFile({"a,1", "a,2", "a," + e.text, "a,4", "a,5", "a,6"}), "gml:tupleList", false},
        };
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(place.where) + " [" + e.text + "]");
            InitDataModel();
            g_planeZone = 9;
            ASSERT_EQ(Import(Dataset(Curve("WL", "W", {{kLat, kLon}, {kLat, kLon + 0.001}}))), 0);
            ASSERT_EQ(g_dxfElementCount, 2);
            ClearRecordedMessages();
            const int32_t result = Import(place.bytes, 1, "edge.xml");
            // A text past the largest double is reported as no number, at the element that holds
            // it.
            if (!std::isfinite(e.value)) {
                EXPECT_EQ(result, -1);
                EXPECT_EQ(g_dxfElementCount, 2);
                ASSERT_EQ(RecordedMessages().size(), 1u);
                const std::string& said = RecordedMessages()[0].text;
                EXPECT_NE(said.find(" 行目: <" + std::string(place.element) + "> が数値ではありません"),
                          std::string::npos) << said;
                continue;
            }
            ASSERT_EQ(result, 0) << (RecordedMessages().empty() ? "" : RecordedMessages()[0].text);
            ASSERT_GT(g_dxfElementCount, 2);
            // Mesh values are only checked to be read. Their labels are placed in cells, not at a
            // height to compare.
            if (!place.elevation) continue;
            for (int32_t i = 3; i <= g_dxfElementCount; ++i) {
                EXPECT_EQ(E(i).z, e.value) << i;
                // EXPECT_EQ cannot tell -0 from +0, so the sign is checked on its own for texts
                // that underflow to zero.
                EXPECT_EQ(std::signbit(E(i).z), std::signbit(e.value)) << i;
            }
        }
    }
}

// Random position lists, some numbers written in other ways, some replaced by a field that
// is none: the list is read whole exactly when every field is a number, each vertex where
// strtod's reading of its text puts it.
TEST_F(FgdXmlTest, RandomPositionListsAreReadWholeOrRefusedWhole) {
    std::mt19937 rng(59);
    const auto& bad = testsupport::BadNumberFields();
    const int32_t count = testsupport::RandomCaseCount(60);
    int32_t refused = 0;
    for (int32_t round = 0; round < count; ++round) {
        SCOPED_TRACE(round);
        std::string list;
        std::vector<std::pair<std::string, std::string>> vertices;
        bool anyBad = false;
        // Each list has 2 to 7 vertices, each within 0.001 degrees of the fixture's point, so
        // every valid list lies in zone 9.
        const int n = 2 + static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i) {
            std::string f[2];
            for (int k = 0; k < 2; ++k) {
                const double v = (k == 0 ? kLat : kLon) + (rng() % 10000) * 1e-7;
                char text[64];
                switch (rng() % 3) {
                case 0: std::snprintf(text, sizeof text, "%.9f", v); break;
                case 1: std::snprintf(text, sizeof text, "%.10e", v); break;
                // The three forms are fixed-point, exponent and a leading plus sign. Each must
                // read to the same value that strtod gives.
                default: std::snprintf(text, sizeof text, "+%.7f", v); break;
                }
                f[k] = text;
                // Blank fields merge with the blanks around them: only visible ones here.
                if (rng() % 25 == 0) {
                    std::string b;
                    do b = bad[rng() % bad.size()];
                    while (b.find_first_not_of(' ') == std::string::npos || b.find(' ') != std::string::npos);
                    f[k] = b;
                    anyBad = true;
                }
            }
            list += f[0] + (rng() % 2 ? " " : "\t ") + f[1] + "\n";
            vertices.push_back({f[0], f[1]});
        }
        // A bare road edge with no fid or attributes: only the posList is needed for the elements.
        const std::string file = Dataset(
            "<RdEdg gml:id=\"R\">\n<loc>\n<gml:Curve gml:id=\"R-2\">\n<gml:segments>\n"
            "<gml:LineStringSegment>\n<gml:posList>\n" + list +
            "</gml:posList>\n</gml:LineStringSegment>\n</gml:segments>\n</gml:Curve>\n</loc>\n</RdEdg>\n");
        InitDataModel();
        g_planeZone = 9;
        const int32_t result = Import(file);
        // One bad field refuses the whole list. The model was reset and index 0 had nothing to
        // replace, so no element may remain.
        if (anyBad) {
            ++refused;
            EXPECT_EQ(result, -1);
            EXPECT_EQ(g_dxfElementCount, 0);
            continue;
        }
        ASSERT_EQ(result, 0);
        ASSERT_EQ(g_dxfElementCount, n);
        for (int i = 0; i < n; ++i) {
            double x = 0, y = 0;
            Plane(std::strtod(vertices[i].first.c_str(), nullptr), std::strtod(vertices[i].second.c_str(), nullptr), x, y);
            EXPECT_NEAR(E(i + 1).x, x, 1e-6);
            EXPECT_NEAR(E(i + 1).y, y, 1e-6);
        }
    }
    std::printf("random position lists: %d ran (%d refused)\n", count, refused);
}

// A map damaged on purpose: cut at every byte, a byte changed, a NUL, a line doubled or
// dropped, line ends mixed, a byte-order mark. Cut inside its root element it is refused,
// its elements taken back and the earlier ones kept; line ends and a mark change nothing.
TEST_F(FgdXmlTest, DamagedMapsReadWhatTheyHoldOrKeepTheEarlierElements) {
    const std::string earlier = Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, kLon + 0.001}}));
    const std::string whole = EveryClass();
    // Each snapshot is the raw bytes of elements 1 to count, so comparisons between snapshots are
    // bytewise.
    auto elements = [] {
        std::vector<DxfElement> v(g_dxfElementsBlock.Data() + 1, g_dxfElementsBlock.Data() + 1 + g_dxfElementCount);
        return std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(DxfElement));
    };
    ASSERT_EQ(Import(earlier), 0);
    const std::string kept = elements();
    // The witness is the earlier elements followed by the whole map appended with index 1. An
    // intact read must reproduce it exactly.
    ASSERT_EQ(Import(whole, 1), 0);
    const std::string witness = elements();
    ASSERT_GT(witness.size(), kept.size());
    // The cut point is just past the root's closing tag. A prefix shorter than that is cut inside
    // the root and must never be accepted.
    const size_t rootEnd = whole.rfind('>') + 1;
    auto read = [&](const std::string& what, const std::string& bytes, bool mustRead, bool /*mayRead: the prefix test below*/) {
        SCOPED_TRACE(what);
        ClearRecordedMessages();
        // Elements always exist before this import, so the question is always asked and the queued
        // Yes used. That resets the model to the earlier file alone.
        QueueMessageAnswer(msg::kIdYes);  // the elements of the last read go
        ASSERT_EQ(Import(earlier), 0);
        ASSERT_TRUE(elements() == kept);
        ClearRecordedMessages();
        const int32_t result = Import(bytes, 1, "bad.xml");
        if (result == 0) {
            // An accepted file may not be a bare prefix of the map cut inside the root. Only cases
            // the helper marks as must-read are compared with the witness.
            ASSERT_FALSE(bytes.size() < rootEnd && bytes == whole.substr(0, bytes.size()));
            if (mustRead) {
                EXPECT_TRUE(elements() == witness);
            }
            return;
        }
        // A refusal must record one message naming the file and leave the earlier elements byte
        // for byte.
        EXPECT_FALSE(mustRead);
        EXPECT_EQ(result, -1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find("bad.xml"), std::string::npos);
        EXPECT_TRUE(elements() == kept);
    };
    std::mt19937 random(5113);
    testsupport::ReadCutAndDamaged(whole, rootEnd, testsupport::CutEnds(200), testsupport::RandomCaseCount(50),
                                   testsupport::RandomCaseCount(40), random, read);
}

// A map refused after the question whether the drawing in use goes leaves that drawing
// whole: its elements, layers and name; it went before the map was read, and a map cut
// short left the layer empty.
TEST_F(FgdXmlTest, AMapRefusedAfterTheQuestionKeepsTheDrawingInUse) {
    const std::string earlier = Dataset(Curve("RdEdg", "R", {{kLat, kLon}, {kLat, kLon + 0.001}}));
    const std::string whole = EveryClass();
    const size_t rootEnd = whole.rfind('>') + 1;
    // Cuts are at the first byte, at the middle and one byte before the root ends.
    for (const size_t cut : {size_t{1}, rootEnd / 2, rootEnd - 1}) {
        SCOPED_TRACE(cut);
        InitDataModel();
        g_planeZone = 9;
        ASSERT_EQ(Import(earlier, 0, "earlier.xml"), 0);
        const std::vector<DxfElement> kept(g_dxfElementsBlock.Data() + 1,
                                           g_dxfElementsBlock.Data() + 1 + g_dxfElementCount);
        const int32_t layers = g_dxfLayerCount;
        const std::string name = g_backgroundDxfPath;
        ClearRecordedMessages();
        // Yes is answered and file index 0 is used, so the question about the current drawing is
        // asked before the cut map is read.
        QueueMessageAnswer(msg::kIdYes);
        EXPECT_EQ(Import(whole.substr(0, cut), 0, "bad.xml"), -1);
        const std::vector<DxfElement> now(g_dxfElementsBlock.Data() + 1,
                                          g_dxfElementsBlock.Data() + 1 + g_dxfElementCount);
        // The elements, the layer count and the background name must all be as before: a Yes
        // answer does not remove the drawing when the map is then refused.
        EXPECT_TRUE(now.size() == kept.size() &&
                    std::memcmp(now.data(), kept.data(), kept.size() * sizeof(DxfElement)) == 0);
        EXPECT_EQ(g_dxfLayerCount, layers);
        EXPECT_EQ(g_backgroundDxfPath, name);
    }
}

}  // namespace
