// The background reader on small drawings written here: sections, layers, extents,
// blocks and references, the question before replacing, and damaged input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <numbers>
#include <random>

#include "../support/bad_number_fields.h"
#include "../support/damaged_text.h"
#include "../support/random_count.h"
#include "../support/sanitizers.h"
#include "../support/test_data.h"
#include "dxf/dxf_entities.h"
#include "dxf/dxf_registration.h"
#include "dxf_test_support.h"
#include "exchange/vector_import.h"
#include "model/data_clear.h"
#include "platform/encoding.h"
#include "view/display_flags.h"

namespace {
namespace fs = std::filesystem;
using namespace dxftest;

std::string Header(double minE, double minN, double maxE, double maxN, int extMinCount = 1) {
    std::string s = Pairs({{0, "SECTION"}, {2, "HEADER"}});
    for (int i = 0; i < extMinCount; ++i) s += Pairs({{9, "$EXTMIN"}, {10, std::to_string(minE)}, {20, std::to_string(minN)}, {30, "0"}});
    s += Pairs({{9, "$EXTMAX"}, {10, std::to_string(maxE)}, {20, std::to_string(maxN)}, {30, "0"}});
    return s + Pairs({{0, "ENDSEC"}});
}
std::string Entities(const std::string& body) { return Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body + Pairs({{0, "ENDSEC"}, {0, "EOF"}}); }
std::string Blocks(const std::string& body) { return Pairs({{0, "SECTION"}, {2, "BLOCKS"}}) + body + Pairs({{0, "ENDSEC"}}); }
std::string Block(const std::string& name, double baseE, double baseN, const std::string& members) {
    return Pairs({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {10, std::to_string(baseE)}, {20, std::to_string(baseN)}, {30, "0"}}) +
           members + Pairs({{0, "ENDBLK"}});
}
std::string Point(double e, double n, const std::string& layer = "0") {
    return Pairs({{0, "POINT"}, {8, layer}, {10, std::to_string(e)}, {20, std::to_string(n)}, {30, "0"}});
}
std::string Line(double e1, double n1, double e2, double n2) {
    return Pairs({{0, "LINE"}, {8, "0"}, {10, std::to_string(e1)}, {20, std::to_string(n1)}, {30, "0"},
                  {11, std::to_string(e2)}, {21, std::to_string(n2)}, {31, "0"}});
}

std::string Insert(const std::string& name, double e, double n) {
    return Pairs({{0, "INSERT"}, {8, "0"}, {2, name}, {10, std::to_string(e)}, {20, std::to_string(n)}, {30, "0"}});
}
// Two blocks, the first placed once: the drawing in use of the appending tests.
std::string TreeAndRockInUse() {
    return Blocks(Block("TREE", 0, 0, Point(1, 0)) + Block("ROCK", 0, 0, Point(0, 3))) + Entities(Insert("TREE", 100, 200));
}

class DxfReader : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = ScratchDir("reader");
        InitDataModel();
        ClearRecordedMessages();
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        g_dxfElementLimit = kDefaultDxfElementLimit;
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_dir / name;
        WriteBytes(p, bytes);
        return p;
    }
    int32_t Read(const std::string& bytes) { return ReadBackgroundDxf(Write("d.dxf", bytes).string()); }
    fs::path m_dir;
};

// A drawing whose writer left out the EOF line after closing its last section is whole:
// GDAL and ezdxf's recovering reader take its entities. One that ends inside a section
// was cut (its last entity may have lost groups) and is refused naming its last line, the
// layer in use kept.
TEST_F(DxfReader, DrawingWithoutEofIsWholeWhenItsSectionsAreClosed) {
    const std::string body = Line(1.5, 2.5, 3.5, 4.5) + Point(7, 8) + Line(-1, -2, 1e6, 2e5);
    const std::string closed = Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body + Pairs({{0, "ENDSEC"}});
    ASSERT_EQ(Read(Entities(body)), kDxfReadDone);
    const std::vector<DxfElement> witness = Elements();
    ASSERT_EQ(witness.size(), 5u);
    if (HaveOgrinfo()) {
        std::string out;
        ASSERT_TRUE(RunCommand("ogrinfo -ro -al -q " + Write("closed.dxf", closed).string() + " 2>&1", &out));
        size_t features = 0;
        for (size_t at = out.find("OGRFeature("); at != std::string::npos; at = out.find("OGRFeature(", at + 1))
            ++features;
        EXPECT_EQ(features, 3u) << out;
    }
    const struct {
        std::string bytes;
        bool whole;
    } cases[] = {
        {closed, true},
        {closed + "0\n", true},
        {closed + "  0\r\nEO", true},
        {Header(-10, -10, 2e6, 2e6) + closed, true},
        {Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body, false},
        {Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + body + "0\nENDSE", false},
        {closed + Pairs({{0, "SECTION"}, {2, "OBJECTS"}}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        InitDataModel();
        ASSERT_EQ(Read(Entities(Point(-1, -1, "KEPT"))), kDxfReadDone);
        const std::vector<DxfElement> kept = Elements();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);
        const int32_t result = Read(c.bytes);
        const std::vector<DxfElement> read = Elements();
        auto same = [](const std::vector<DxfElement>& a, const std::vector<DxfElement>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(DxfElement) * a.size()) == 0;
        };
        if (c.whole) {
            EXPECT_EQ(result, kDxfReadDone);
            EXPECT_TRUE(same(read, witness));
        } else {
            EXPECT_EQ(result, kDxfReadDamaged);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            // Told where it ends: its last line.
            const std::string lines = std::to_string(std::count(c.bytes.begin(), c.bytes.end(), '\n') +
                                                     (c.bytes.back() == '\n' ? 0 : 1));
            EXPECT_NE(RecordedMessages()[0].text.find("途中で終わって"), std::string::npos) << RecordedMessages()[0].text;
            EXPECT_NE(RecordedMessages()[0].text.find("\n" + lines + " 行目"), std::string::npos)
                << RecordedMessages()[0].text << " " << lines;
            EXPECT_TRUE(same(read, kept));
        }
    }
}

// Nothing to draw: nothing is taken, the layer table included, and the user is told.
TEST_F(DxfReader, WithoutSectionsNothingIsTaken) {
    const std::string dxf = Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "1"}, {0, "LAYER"},
                                   {2, "WALL"}, {70, "0"}, {62, "3"}, {6, "CONTINUOUS"}, {0, "ENDTAB"}, {0, "ENDSEC"},
                                   {0, "SECTION"}, {2, "OBJECTS"}}) +
                            Line(1, 2, 3, 4) + Pairs({{0, "ENDSEC"}, {0, "EOF"}});
    ASSERT_EQ(Read(dxf), kDxfReadNothing);
    EXPECT_EQ(g_dxfElementCount, 0);
    EXPECT_EQ(g_dxfLayerCount, 0);
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, "DXFファイルに描画できるデータがありません。\n" + (m_dir / "d.dxf").string());
    // With something to draw, the table's own "LAYER" line starts an entry too: an empty
    // name with colour 256.
    ASSERT_EQ(Read(dxf.substr(0, dxf.find("0\nSECTION\n2\nOBJECTS")) + Entities(Point(1, 1, "WALL"))), kDxfReadDone);
    ASSERT_EQ(g_dxfLayerCount, 2);
    EXPECT_STREQ(g_dxfLayers[1].name, "");
    EXPECT_EQ(g_dxfLayers[1].colour, 256);
    EXPECT_STREQ(g_dxfLayers[2].name, "WALL\n");
    EXPECT_EQ(g_dxfLayers[2].colour, 3);
}

// Header extents leave nothing out, stale, doubled, the empty drawing's or holding what the
// drawing draws: writers often leave them stale, and ezdxf and GDAL draw every entity
// whatever they say (the ezdxf cases hold a stale pair).
TEST_F(DxfReader, HeaderExtentsLeaveNothingOut) {
    const std::string body = Line(1, 1, 20, 1) + Point(5, 5) + Point(10.00005, 5) + Point(-0.001, 5);
    struct Row {
        const char* what;
        std::string drawing;
        int32_t elements;
    };
    const Row rows[] = {
        {"extents 0..10", Header(0, 0, 10, 10) + Entities(body), 5},
        {"extents a hair inside every entity", Header(1e-9, 1, 10, 1) + Entities(body), 5},
        {"two $EXTMIN records", Header(0, 0, 10, 10, 2) + Entities(body), 5},
        {"no extents", Entities(body), 5},
        // What CAD programs write for an empty drawing: minimum above maximum.
        {"empty-drawing extents", Header(1e20, 1e20, -1e20, -1e20) + Entities(body), 5},
        {"everything outside", Header(0, 0, 10, 10) + Entities(Point(50, 50) + Line(20, 20, 30, 30)), 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(r.drawing), kDxfReadDone);
        EXPECT_EQ(g_dxfElementCount, r.elements);
        EXPECT_TRUE(RecordedMessages().empty());
        EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
    }
}

TEST_F(DxfReader, QuestionChoosesBetweenReplacingAndAppending) {
    const std::string first = Entities(Point(1, 1, "A") + Point(2, 2, "A"));
    const std::string second = Entities(Point(3, 3, "B"));
    struct Row {
        int answer;
        int32_t count;
        int32_t firstNew;
        int32_t layers;
    };
    for (const Row& r : {Row{msg::kIdNo, 3, 3, 2}, Row{msg::kIdYes, 1, 1, 1}}) {
        SCOPED_TRACE(r.answer);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(first), kDxfReadDone);
        QueueMessageAnswer(r.answer);
        ASSERT_EQ(Read(second), kDxfReadDone);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "現在の背景DXFデータを削除しますか");
        EXPECT_EQ(g_dxfElementCount, r.count);
        EXPECT_EQ(g_dxfFirstNewElement, r.firstNew);
        ASSERT_EQ(g_dxfLayerCount, r.layers);
        EXPECT_STREQ(g_dxfLayers[r.layers].name, "B\n");
        if (r.layers == 2) {
            EXPECT_STREQ(g_dxfLayers[1].name, "A\n");
        }
        EXPECT_EQ(g_dxfElementsBlock.Data()[r.count].x, 3);
        EXPECT_EQ(g_dxfElementCountAtLoad, r.count);
    }
}

// A drawing appended whose table names a layer already held: one entry for the name, and
// the new drawing's by-layer entities take its own table's colour (off: left out), as they
// would read alone. What the first drawing drew keeps its colours.
TEST_F(DxfReader, AppendedDrawingMeetsItsLayersInTheTable) {
    auto table = [](const std::vector<std::pair<std::string, int>>& layers) {
        std::string s = Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "1"}});
        for (const auto& [name, colour] : layers)
            s += Pairs({{0, "LAYER"}, {2, name}, {70, "0"}, {62, std::to_string(colour)}, {6, "CONTINUOUS"}});
        return s + Pairs({{0, "ENDTAB"}, {0, "ENDSEC"}});
    };
    struct Row {
        int first, second;  // colours of WALL in the first and the appended drawing
    };
    // Both on, the same colour, one or the other off, both off.
    const Row rows[] = {{3, 5}, {3, 3}, {3, -5}, {-3, 5}, {-3, -3}, {7, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.first) + " then " + std::to_string(r.second));
        InitDataModel();
        ClearRecordedMessages();
        // The first drawing always draws something of its own on layer 0.
        ASSERT_EQ(Read(table({{"WALL", r.first}, {"0", 7}}) + Entities(Point(1, 1, "WALL") + Point(2, 2))),
                  kDxfReadDone);
        const std::vector<DxfElement> before = Elements();
        QueueMessageAnswer(msg::kIdNo);
        const int32_t got = Read(table({{"wall", 2}, {"WALL", r.second}, {"0", 7}}) +
                                 Entities(Point(3, 3, "WALL") + Point(4, 4, "wall") + Point(5, 5)));
        ASSERT_EQ(got, kDxfReadDone);
        const std::vector<DxfElement> after = Elements();
        ASSERT_GE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].colour, before[i].colour) << i;
            EXPECT_EQ(after[i].x, before[i].x) << i;
        }
        // The appended drawing as a reader of it alone colours it.
        // "wall" is WALL spelled in the other case: the same layer, its colour the later entry's.
        std::vector<std::pair<double, int32_t>> want;
        if (r.second >= 0) want.push_back({3, r.second});
        if (r.second >= 0) want.push_back({4, r.second});
        want.push_back({5, 7});
        std::vector<std::pair<double, int32_t>> appended;
        for (size_t i = before.size(); i < after.size(); ++i) appended.push_back({after[i].x, after[i].colour});
        EXPECT_EQ(appended, want);
        // Each name once, as first spelled: the header entry, WALL and 0.
        std::vector<std::string> names;
        for (int32_t i = 1; i <= g_dxfLayerCount; ++i) names.push_back(g_dxfLayers[i].name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"", "0\n", "WALL\n"}));
    }

    // A drawing that fits alone but not after them leaves the table as it was, colours too.
    std::vector<std::pair<std::string, int32_t>> table0;
    for (int32_t i = 1; i <= g_dxfLayerCount; ++i) table0.push_back({g_dxfLayers[i].name, g_dxfLayers[i].colour});
    std::string many;
    for (int i = 0; i < 10000; ++i) many += Point(i, 6, i % 2 ? "WALL" : "0");
    g_dxfElementLimit = 10000 + 100;
    QueueMessageAnswer(msg::kIdNo);
    ASSERT_EQ(Read(table({{"WALL", 4}, {"0", 9}}) + Entities(many)), kDxfReadTooBig);
    ASSERT_EQ(RecordedMessages().back().caption, "Memory Error");
    g_dxfElementLimit = kDefaultDxfElementLimit;
    std::vector<std::pair<std::string, int32_t>> table1;
    for (int32_t i = 1; i <= g_dxfLayerCount; ++i) table1.push_back({g_dxfLayers[i].name, g_dxfLayers[i].colour});
    EXPECT_EQ(table1, table0);
}

// A drawing appended places its references from its own blocks, as it does read alone,
// also where the drawing in use has a block of that name; a name it does not define still
// finds the block in use.
TEST_F(DxfReader, AppendedDrawingPlacesItsOwnBlocks) {
    const std::string first = TreeAndRockInUse();
    struct Row {
        const char* what;
        std::string second;
        std::vector<std::pair<double, double>> appended;  // (north, east)
    };
    const Row rows[] = {
        {"its own TREE", Blocks(Block("TREE", 0, 0, Point(0, 2))) + Entities(Insert("TREE", 10, 20)), {{22, 10}}},
        {"its own TREE twice placed, the ROCK in use",
         Blocks(Block("TREE", 5, 5, Point(5, 7) + Point(6, 5))) +
             Entities(Insert("TREE", 10, 20) + Insert("ROCK", 30, 40) + Insert("TREE", -1, -2)),
         {{22, 10}, {20, 11}, {43, 30}, {0, -1}, {-2, 0}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(first), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, 1);
        QueueMessageAnswer(msg::kIdNo);
        ASSERT_EQ(Read(r.second), kDxfReadDone);
        std::vector<std::pair<double, double>> got;
        for (int32_t i = 2; i <= g_dxfElementCount; ++i)
            got.push_back({g_dxfElementsBlock.Data()[i].x, g_dxfElementsBlock.Data()[i].y});
        EXPECT_EQ(got, r.appended);
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].x, 200);
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].y, 101);
    }
}

// A drawing whose only entities are references to blocks of the drawing in use draws
// nothing alone: appended it places them; replacing the layer with it would show nothing,
// so that answer keeps the layer. References to blocks no one defines ask nothing.
TEST_F(DxfReader, DrawingOfReferencesToBlocksInUseCanBeAppended) {
    const std::string first = TreeAndRockInUse();
    const struct {
        const char* what;
        std::string second;
        int answer;  // 0: no question
        int32_t result;
        std::vector<std::pair<double, double>> appended;  // (north, east)
    } rows[] = {
        {"appended", Entities(Insert("ROCK", 30, 40) + Insert("TREE", -1, -2)), msg::kIdNo, kDxfReadDone,
         {{43, 30}, {-2, 0}}},
        {"replacing", Entities(Insert("ROCK", 30, 40)), msg::kIdYes, kDxfReadNothing, {}},
        {"no one's block", Entities(Insert("HOUSE", 30, 40)), 0, kDxfReadNothing, {}},
        {"cut short", Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Insert("ROCK", 30, 40), 0, kDxfReadNothing, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(first), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, 1);
        if (r.answer) QueueMessageAnswer(r.answer);
        EXPECT_EQ(Read(r.second), r.result);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(RecordedMessages()[0].text == "現在の背景DXFデータを削除しますか", r.answer != 0);
        std::vector<std::pair<double, double>> got;
        for (int32_t i = 2; i <= g_dxfElementCount; ++i)
            got.push_back({g_dxfElementsBlock.Data()[i].x, g_dxfElementsBlock.Data()[i].y});
        EXPECT_EQ(got, r.appended);
        // What was shown stays.
        ASSERT_GE(g_dxfElementCount, 1);
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].x, 200);
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].y, 101);
        EXPECT_EQ(g_dxfBlockElementCount, 6);
        EXPECT_EQ(g_backgroundDxfPath.empty(), false);
    }
}

// A layer emptied by the data clearing or by a track or map import that replaces it keeps
// no block names: the drawing read next places each reference once, from its own block, as
// it does into a fresh layer.
TEST_F(DxfReader, EmptiedLayersForgetTheirBlocks) {
    const std::string first = Blocks(Block("TREE", 0, 0, Line(0, 0, 1, 1))) +
                              Entities(Pairs({{0, "INSERT"}, {8, "0"}, {2, "TREE"}, {10, "10"}, {20, "20"}, {30, "0"}}));
    const std::string second =
        Blocks(Block("HOUSE", 0, 0, Point(5, 5)) + Block("TREE", 0, 0, Line(0, 0, 2, 0))) +
        Entities(Pairs({{0, "INSERT"}, {8, "0"}, {2, "TREE"}, {10, "100"}, {20, "200"}, {30, "0"}}));
    ASSERT_EQ(Read(second), kDxfReadDone);
    const std::vector<DxfElement> fresh = Elements();
    ASSERT_EQ(fresh.size(), 2u);
    const struct {
        const char* what;
        std::function<void()> empty;
    } ways[] = {
        {"data clearing", [] {
             DataClearValues v{};
             v.dxf = kDataPresent | kDataChosen;
             ClearChosenData(v, [] {});
         }},
        {"track import", [] { ASSERT_TRUE(CommitImportElements({MakeImportElement(DXF_PEN_POINT, 1, 2, 0, 0, "", 0, 7)}, true)); }},
    };
    for (const auto& w : ways) {
        for (const std::string* before : {&first, &second}) {
            SCOPED_TRACE(std::string(w.what) + (before == &first ? ", another drawing before" : ", the same before"));
            InitDataModel();
            ASSERT_EQ(Read(*before), kDxfReadDone);
            w.empty();
            const int32_t kept = g_dxfElementCount;
            if (kept > 0) QueueMessageAnswer(msg::kIdNo);  // the import's elements stay
            ASSERT_EQ(Read(second), kDxfReadDone);
            ASSERT_EQ(g_dxfElementCount, kept + 2);
            for (size_t i = 0; i < fresh.size(); ++i) {
                const DxfElement& e = g_dxfElementsBlock.Data()[kept + 1 + static_cast<int32_t>(i)];
                EXPECT_EQ(e.pen, fresh[i].pen) << i;
                EXPECT_EQ(e.x, fresh[i].x) << i;
                EXPECT_EQ(e.y, fresh[i].y) << i;
            }
        }
    }
}

// The data clearing empties the layer table with the elements: a drawing read next takes
// its layers as into a fresh layer, in its own order and colours, not behind the stale
// entries of the last drawing, whose layer of the same name was off (its elements left out).
TEST_F(DxfReader, ClearedLayersForgetTheirLayerTable) {
    const std::string tables = Pairs({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {70, "2"},
                                      {0, "LAYER"}, {2, "ROAD"}, {70, "0"}, {62, "1"}, {0, "LAYER"}, {2, "WALL"},
                                      {70, "0"}, {62, "-3"}, {0, "ENDTAB"}, {0, "ENDSEC"}});
    const std::string first = tables + Entities(Point(1, 1, "ROAD") + Point(2, 2, "WALL"));
    const std::string second = Entities(Point(5, 5, "WALL") + Point(6, 6, "GATE"));
    ASSERT_EQ(Read(second), kDxfReadDone);
    const std::vector<DxfElement> fresh = Elements();
    const int32_t freshLayers = g_dxfLayerCount;
    ASSERT_EQ(fresh.size(), 2u);
    ASSERT_GE(fresh[0].colour, 0);  // shown
    InitDataModel();
    ASSERT_EQ(Read(first), kDxfReadDone);
    ASSERT_EQ(g_dxfElementCount, 1);  // its WALL is off
    DataClearValues v{};
    v.dxf = kDataPresent | kDataChosen;
    ClearChosenData(v, [] {});
    ClearRecordedMessages();
    ASSERT_EQ(Read(second), kDxfReadDone);
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(g_dxfLayerCount, freshLayers);
    ASSERT_EQ(g_dxfElementCount, 2);
    for (size_t i = 0; i < fresh.size(); ++i) {
        const DxfElement& e = g_dxfElementsBlock.Data()[1 + static_cast<int32_t>(i)];
        EXPECT_EQ(e.colour, fresh[i].colour) << i;
        EXPECT_EQ(e.layer, fresh[i].layer) << i;
    }
}

TEST_F(DxfReader, BlockReferencesArePlacedOnce) {
    const std::string text = Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "0"}, {30, "0"}, {40, "2"}, {50, "10"}, {1, "T1"}});
    const std::string nested = Pairs({{0, "INSERT"}, {8, "0"}, {2, "P"}, {10, "0"}, {20, "0"}, {30, "0"}});
    const std::string longName = "A-BLOCK-NAME-WELL-BEYOND-31-BYTES-ONE";
    const std::string longName2 = "A-BLOCK-NAME-WELL-BEYOND-31-BYTES-TWO";
    const std::string blocks = Blocks(Block("P", 0, 0, Point(1, 0)) + Block("T", 0, 0, text) + Block("N", 0, 0, nested + Point(0, 2)) +
                                      Block(longName, 0, 0, Point(5, 0)) + Block(longName2, 0, 0, Point(7, 0)));
    auto insert = [](const std::string& name, double scale, double rotation) {
        return Pairs({{0, "INSERT"}, {8, "0"}, {2, name}, {10, "10"}, {20, "20"}, {30, "0"}, {41, std::to_string(scale)},
                      {42, std::to_string(scale)}, {43, "1"}, {50, std::to_string(rotation)}});
    };
    struct Row {
        const char* what;
        std::string name;
        double scale;
        double rotation;
        int32_t count;
        double north, east, height, angle;
    };
    const Row rows[] = {
        {"undefined name", "NONE", 1, 0, 0, 0, 0, 0, 0},
        {"rotated 90 degrees", "P", 1, 90, 1, 21, 10, 0, 90},
        {"text scaled with the reference", "T", 3, 90, 1, 23, 10, 6, 100},
        {"nested reference placed after the block's own members", "N", 1, 0, 2, 22, 10, 0, 0},
        {"long name, second", longName2, 1, 0, 1, 20, 17, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ASSERT_EQ(Read(blocks + Entities(insert(r.name, r.scale, r.rotation))), r.count ? kDxfReadDone : kDxfReadNothing);
        ASSERT_EQ(g_dxfElementCount, r.count);
        if (r.count == 0) continue;
        const DxfElement& e = g_dxfElementsBlock.Data()[1];
        EXPECT_NEAR(e.x, r.north, 1e-12);
        EXPECT_NEAR(e.y, r.east, 1e-12);
        EXPECT_EQ(e.textHeight, r.height);
        EXPECT_NEAR(e.textAngle, r.angle, 1e-12);
    }
}

// A TEXT far out in axes of its own: where the turn into the drawing's axes carries it past
// the largest double it is left out, as a polyline is; where it stays within (worked out
// in long double by the arbitrary-axis rule) it is kept, every number finite.
TEST_F(DxfReader, TextsCarriedBeyondTheLargestDoubleAreLeftOut) {
    const char* const values[] = {"1.7e308", "-1.7e308", "12.5"};
    const double normals[][3] = {{0, 0, 1}, {0, 0, -2}, {1, 1, 1}, {0, 1, 1}, {1, 0, 0}, {0.01, 0, 1}};
    int kept = 0, left = 0;
    for (const auto& n : normals)
        for (const char* x : values)
            for (const char* y : values)
                for (const char* z : {"0", "1.7e308"}) {
                    SCOPED_TRACE(::testing::Message() << x << " " << y << " " << z << " normal " << n[0] << " " << n[1] << " " << n[2]);
                    InitDataModel();
                    ASSERT_EQ(Read(Entities(Line(0, 0, 1, 1) +
                                            Pairs({{0, "TEXT"}, {8, "0"}, {10, x}, {20, y}, {30, z}, {40, "2"}, {1, "A"},
                                                   {210, std::to_string(n[0])}, {220, std::to_string(n[1])},
                                                   {230, std::to_string(n[2])}}))),
                              kDxfReadDone);
                    // The arbitrary-axis rule in long double: no step of it overflows there.
                    using L = long double;
                    const L len = std::sqrt(L(n[0]) * n[0] + L(n[1]) * n[1] + L(n[2]) * n[2]);
                    const L N[3] = {n[0] / len, n[1] / len, n[2] / len};
                    L ax[3];
                    if (std::fabs(N[0]) < 1.0L / 64 && std::fabs(N[1]) < 1.0L / 64)
                        ax[0] = N[2], ax[1] = 0, ax[2] = -N[0];
                    else
                        ax[0] = -N[1], ax[1] = N[0], ax[2] = 0;
                    L ay[3] = {N[1] * ax[2] - N[2] * ax[1], N[2] * ax[0] - N[0] * ax[2], N[0] * ax[1] - N[1] * ax[0]};
                    const L yl = std::sqrt(ay[0] * ay[0] + ay[1] * ay[1] + ay[2] * ay[2]);
                    for (L& c : ay) c /= yl;
                    const L bx[3] = {ay[1] * N[2] - ay[2] * N[1], ay[2] * N[0] - ay[0] * N[2], ay[0] * N[1] - ay[1] * N[0]};
                    double p[3];
                    ASSERT_TRUE(ReadDxfNumber(x, &p[0]) && ReadDxfNumber(y, &p[1]) && ReadDxfNumber(z, &p[2]));
                    const bool plain = n[0] == 0 && n[1] == 0 && n[2] == 1;
                    bool within = true;
                    for (int k = 0; k < 3; ++k) {
                        const L w = plain ? L(p[k]) : p[0] * bx[k] + p[1] * ay[k] + p[2] * N[k];
                        // A hair within the largest double may round either way in double.
                        if (std::fabs(w) > L(std::numeric_limits<double>::max()) * (1 - 1e-12L)) within = false;
                        if (std::fabs(w) > L(std::numeric_limits<double>::max()) * (1 - 1e-12L) &&
                            std::fabs(w) < L(std::numeric_limits<double>::max()) * (1 + 1e-12L))
                            within = true;  // too close to call: either answer
                    }
                    const auto got = Elements();
                    for (const DxfElement& e : got) {
                        EXPECT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z) &&
                                    std::isfinite(e.textHeight) && std::isfinite(e.textAngle));
                    }
                    const bool text = got.size() == 3 && got[2].pen == DXF_PEN_TEXT;
                    if (within) {
                        EXPECT_TRUE(text) << "a text within the doubles is kept";
                    }
                    text ? ++kept : ++left;
                }
    // Both answers came up.
    EXPECT_GT(kept, 0);
    EXPECT_GT(left, 0);
}

TEST_F(DxfReader, EntityRules) {
    auto polyline = [](int flags) {
        return Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, std::to_string(flags)}, {0, "VERTEX"}, {8, "0"}, {10, "0"},
                      {20, "0"}, {0, "VERTEX"}, {8, "0"}, {10, "5"}, {20, "0"}, {0, "VERTEX"}, {8, "0"}, {10, "5"}, {20, "5"},
                      {0, "SEQEND"}});
    };
    auto text = [](const std::string& value) { return Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, value}}); };
    const std::string halfCircle = Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {90, "2"}, {70, "0"}, {10, "0"}, {20, "0"}, {42, "1"}, {10, "10"}, {20, "0"}});
    struct Row {
        const char* what;
        std::string body;
        std::vector<uint8_t> pens;  // empty: only the count below is checked
        int32_t count;
    };
    const Row rows[] = {
        {"closed POLYLINE repeats its first vertex", polyline(1), {0, 1, 1, 1}, 4},
        {"open POLYLINE", polyline(0), {0, 1, 1}, 3},
        {"LINE with equal ends", Line(3, 3, 3, 3), {0, 1}, 2},
        {"POINT", Point(1, 2), {2}, 1},
        {"font code and a word", text("\\fArial|b0;Word"), {3}, 1},
        {"nothing but codes", text("\\fArial;\\H2;"), {}, 0},
        {"polyline without SEQEND ended by what follows", polyline(0).substr(0, polyline(0).rfind("0\nSEQEND")) + Point(1, 1), {0, 1, 1, 2}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ASSERT_EQ(Read(Entities(r.body)), r.count ? kDxfReadDone : kDxfReadNothing);
        ASSERT_EQ(g_dxfElementCount, r.count);
        for (size_t i = 0; i < r.pens.size(); ++i) EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].pen, r.pens[i]);
    }
    const DxfElement* e = g_dxfElementsBlock.Data();
    InitDataModel();
    ASSERT_EQ(Read(Entities(polyline(1))), kDxfReadDone);
    e = g_dxfElementsBlock.Data();
    EXPECT_EQ(e[4].x, e[1].x);
    EXPECT_EQ(e[4].y, e[1].y);
    InitDataModel();
    ASSERT_EQ(Read(Entities(text("\\fArial|b0;Word"))), kDxfReadDone);
    EXPECT_STREQ(g_dxfElementsBlock.Data()[1].text, "Word");
    // Bulge 1: a half circle that starts on its first vertex twice.
    InitDataModel();
    ASSERT_EQ(Read(Entities(halfCircle)), kDxfReadDone);
    e = g_dxfElementsBlock.Data();
    ASSERT_GT(g_dxfElementCount, 4);
    EXPECT_EQ(e[1].y, 0);
    EXPECT_EQ(e[2].y, 0);
    EXPECT_EQ(e[2].x, 0);
    EXPECT_EQ(e[g_dxfElementCount].y, 10);
    const double step = std::atan2(e[3].x, e[3].y - 5) - std::atan2(e[4].x, e[4].y - 5);
    for (int32_t i = 3; i + 1 < g_dxfElementCount; ++i) {
        EXPECT_NEAR(std::hypot(e[i].y - 5, e[i].x), 5, 1e-12);
        EXPECT_NEAR(std::atan2(e[i].x, e[i].y - 5) - std::atan2(e[i + 1].x, e[i + 1].y - 5), step, 1e-9);
    }
}

// Group 67 puts an entity on the drawing's sheet, at sheet coordinates: ezdxf and GDAL take
// any number whose whole part is not 0 for the sheet ("1.0" too), GDAL a word for the model.
// A reference on the sheet places nothing; inside a block the reference placing it decides,
// as ezdxf's placed entities have it. A vertex goes where its polyline does.
TEST_F(DxfReader, SheetEntitiesAreLeftOutAsOtherReadersMarkThem) {
    const std::string model = Point(512345.5, 1000000.25);
    auto lineMarked = [](const std::string& mark) {
        return Pairs({{0, "LINE"}, {8, "0"}, {67, mark}, {10, "0"}, {20, "0"}, {30, "0"}, {11, "420"}, {21, "297"}, {31, "0"}});
    };
    const struct {
        const char* mark;
        bool sheet;
    } marks[] = {{"1", true},     {"2", true},      {"-1", true},   {" 1", true},  {"+1", true},
                 {"01", true},    {"1.0", true},    {"1.5", true},  {"99999999999", true},
                 {"0", false},    {"0.0", false},   {"-0.5", false}, {"WORD", false}};
    for (const auto& m : marks) {
        SCOPED_TRACE(m.mark);
        InitDataModel();
        ASSERT_EQ(Read(Entities(model + lineMarked(m.mark))), kDxfReadDone);
        EXPECT_EQ(g_dxfElementCount, m.sheet ? 1 : 3);
    }
    const std::string onSheet = Pairs({{67, "1"}});
    auto marked = [&](std::string entity) { return entity.insert(entity.find('\n', entity.find('\n') + 1) + 1, onSheet); };
    const struct {
        const char* what;
        std::string drawing;
        int32_t count;
    } rows[] = {
        {"a reference on the sheet", Blocks(Block("B", 0, 0, Point(1, 0))) + Entities(model + marked(Insert("B", 100, 200))), 1},
        {"a sheet member placed in the model", Blocks(Block("B", 0, 0, marked(Point(1, 0)))) + Entities(Insert("B", 100, 200)), 1},
        {"vertices of a polyline on the sheet",
         Entities(model + Pairs({{0, "POLYLINE"}, {8, "0"}, {67, "1"}, {66, "1"}, {0, "VERTEX"}, {8, "0"}, {10, "1"}, {20, "1"},
                                 {0, "VERTEX"}, {8, "0"}, {10, "2"}, {20, "2"}, {0, "SEQEND"}})), 1},
        {"vertices on the sheet of a polyline in the model",
         Entities(Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {0, "VERTEX"}, {8, "0"}, {67, "1"}, {10, "1"}, {20, "1"},
                         {0, "VERTEX"}, {8, "0"}, {67, "1"}, {10, "2"}, {20, "2"}, {0, "SEQEND"}})), 2},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ASSERT_EQ(Read(r.drawing), kDxfReadDone);
        EXPECT_EQ(g_dxfElementCount, r.count);
    }
}

// Entities of kinds not read are told only where they would show: not out of sight, not
// on the sheet, not a kind that never draws, not a name that is no entity's.
TEST_F(DxfReader, KindsNotReadAreToldWhereTheyWouldShow) {
    auto ellipse = [](std::initializer_list<std::pair<int, std::string>> extra) {
        std::string e = Pairs({{0, "ELLIPSE"}, {8, "0"}});
        for (const auto& [code, value] : extra) e += Pairs({{code, value}});
        return e + Pairs({{10, "1"}, {20, "2"}, {30, "0"}, {11, "5"}, {21, "0"}, {31, "0"}, {40, "0.5"}});
    };
    auto attrib = [](const std::string& flags) {
        return Pairs({{0, "ATTRIB"}, {8, "0"}, {10, "1"}, {20, "2"}, {40, "1"}, {1, "P12"}, {2, "NO"}, {70, flags}});
    };
    const std::string insert = Pairs({{0, "INSERT"}, {8, "0"}, {66, "1"}, {2, "B"}, {10, "5"}, {20, "5"}, {30, "0"}});
    const std::string drawn = Point(512345.5, 1000000.25);
    const struct {
        const char* what;
        std::string entities;
        const char* told;  // the warning less the file's name; empty for none
    } rows[] = {
        {"an ellipse", ellipse({}), "1 個の図形 (ELLIPSE) は読み込みませんでした。"},
        {"an ellipse shown", ellipse({{60, "0"}}), "1 個の図形 (ELLIPSE) は読み込みませんでした。"},
        {"an ellipse out of sight", ellipse({{60, "1"}}), ""},
        {"an ellipse on the sheet", ellipse({{67, "1"}}), ""},
        {"a name padded with blanks", Pairs({{0, "ELLIPSE  "}, {8, "0"}}), "1 個の図形 (ELLIPSE) は読み込みませんでした。"},
        {"attributes", insert + attrib("0") + attrib("8") + Pairs({{0, "SEQEND"}}),
         "2 個の図形 (ATTRIB) は読み込みませんでした。"},
        {"attributes out of sight", insert + attrib("1") + attrib("9") + Pairs({{0, "SEQEND"}}), ""},
        {"a layer and a text named as a kind", Pairs({{0, "TEXT"}, {8, "HATCH"}, {10, "0"}, {20, "0"}, {40, "1"}, {1, "ELLIPSE"}}), ""},
        {"kinds that draw nothing", Pairs({{0, "VIEWPORT"}, {8, "0"}, {0, "ATTDEF"}, {8, "0"}}), ""},
        {"kinds in name order, counted together", ellipse({}) + Pairs({{0, "HATCH"}, {8, "0"}}) + ellipse({}) +
                                                    Pairs({{0, "DIMENSION"}, {8, "0"}}),
         "4 個の図形 (DIMENSION, ELLIPSE, HATCH) は読み込みませんでした。"},
        {"a spline of one control point",
         Pairs({{0, "SPLINE"}, {8, "0"}, {71, "3"}, {10, "1"}, {20, "2"}, {30, "0"}}),
         "1 個のスプラインは描けないため読み込みませんでした(制御点が少ない)。"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        const fs::path path = Write("d.dxf", Blocks(Block("B", 0, 0, Point(1, 0))) + Entities(drawn + r.entities));
        ASSERT_EQ(ReadBackgroundDxf(path.string()), kDxfReadDone);
        if (*r.told == 0) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (RecordedMessages().size() == 1) {
                EXPECT_EQ(RecordedMessages()[0].text, std::string(r.told) + "\n" + path.string());
            }
        }
    }
}

// A UTF-8 mark an editor put before the first line is no part of its group code, and it
// tells the texts' code whatever the header says, as for a DXF read as points: the drawing
// is whole without its EOF line once its one section is closed, and its texts keep their
// letters.
TEST_F(DxfReader, Utf8MarkIsTakenOffAndMakesTheTextsUtf8) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string word = "\xE6\xB8\xAC\xE7\x82\xB9";  // a survey point, in UTF-8
    const std::string text = Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "2"}, {40, "1"}, {1, word}});
    const std::string header = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1009"}, {9, "$DWGCODEPAGE"},
                                      {3, "ANSI_932"}, {0, "ENDSEC"}});
    const std::string noEof = Pairs({{0, "SECTION"}, {2, "ENTITIES"}}) + Line(1, 2, 3, 4) + text + Pairs({{0, "ENDSEC"}});
    for (const std::string& drawing : {Entities(Line(1, 2, 3, 4) + text), noEof, header + Entities(Line(1, 2, 3, 4) + text)}) {
        SCOPED_TRACE(drawing.substr(0, 40));
        InitDataModel();
        ASSERT_EQ(Read(mark + drawing), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, 3);
        EXPECT_EQ(std::string(g_dxfElementsBlock.Data()[3].text), Utf8ToCp932(word));
    }
}

// A POLYLINE whose SEQEND is missing is drawn: what comes after its vertices (another
// entity, a reference, the end of its block or section, the EOF line) ends it, as ezdxf's
// recovering reader keeps its vertices. A drawing that stops after them was cut and says so.
TEST_F(DxfReader, PolylineWithoutSeqendIsEndedByWhatFollows) {
    auto vertices = [](int flags) {
        return Pairs({{0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, std::to_string(flags)}, {0, "VERTEX"}, {8, "0"}, {10, "0"},
                      {20, "0"}, {0, "VERTEX"}, {8, "0"}, {10, "5"}, {20, "0"}, {0, "VERTEX"}, {8, "0"}, {10, "5"}, {20, "5"}});
    };
    const std::string seqend = Pairs({{0, "SEQEND"}});
    const std::string lw = Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {90, "2"}, {70, "0"}, {10, "7"}, {20, "7"}, {10, "8"}, {20, "8"}});
    const std::string text = Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, "T"}});
    const std::string sectionEnd = Pairs({{0, "ENDSEC"}}), eof = Pairs({{0, "EOF"}});
    const std::string entities = Pairs({{0, "SECTION"}, {2, "ENTITIES"}});
    struct Row {
        const char* what;
        std::string drawing;
        int32_t result;
        std::vector<uint8_t> pens;  // of the elements read
        double east = 0, north = 0;  // where the polyline's block is placed
    };
    const Row rows[] = {
        {"a LINE", entities + vertices(0) + Line(1, 1, 2, 2) + sectionEnd + eof, kDxfReadDone, {0, 1, 1, 0, 1}},
        {"a POINT", entities + vertices(0) + Point(1, 1) + sectionEnd + eof, kDxfReadDone, {0, 1, 1, 2}},
        {"a closed one, then a TEXT", entities + vertices(1) + text + sectionEnd + eof, kDxfReadDone, {0, 1, 1, 1, 3}},
        {"another POLYLINE", entities + vertices(0) + vertices(1) + seqend + sectionEnd + eof, kDxfReadDone,
         {0, 1, 1, 0, 1, 1, 1}},
        {"an LWPOLYLINE", entities + vertices(0) + lw + sectionEnd + eof, kDxfReadDone, {0, 1, 1, 0, 1}},
        {"ENDSEC", entities + vertices(0) + sectionEnd + eof, kDxfReadDone, {0, 1, 1}},
        {"EOF", entities + vertices(0) + eof, kDxfReadDone, {0, 1, 1}},
        {"a block's end", Blocks(Block("B", 0, 0, vertices(0))) + Entities(Insert("B", 10, 20)), kDxfReadDone, {0, 1, 1}, 10, 20},
        {"a reference", Blocks(Block("P", 0, 0, Point(0, 0))) + entities + vertices(0) + Insert("P", 10, 20) + sectionEnd + eof,
         kDxfReadDone, {0, 1, 1, 2}},
        {"the file's end", entities + vertices(0), kDxfReadDamaged, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ASSERT_EQ(Read(r.drawing), r.result);
        ASSERT_EQ(g_dxfElementCount, int32_t(r.pens.size()));
        for (size_t i = 0; i < r.pens.size(); ++i) EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].pen, r.pens[i]);
        if (r.pens.empty()) continue;
        // The polyline's vertices, as written.
        const double east[] = {0, 5, 5}, north[] = {0, 0, 5};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(g_dxfElementsBlock.Data()[k + 1].y, r.east + east[k]);
            EXPECT_EQ(g_dxfElementsBlock.Data()[k + 1].x, r.north + north[k]);
        }
    }
}

TEST_F(DxfReader, LayerColoursResolveByLayer) {
    const std::string body = Pairs({{0, "POINT"}, {8, "NEW"}, {62, "3"}, {10, "1"}, {20, "1"}}) +
                             Pairs({{0, "POINT"}, {8, "NEW"}, {10, "2"}, {20, "2"}}) +
                             Pairs({{0, "POINT"}, {8, "NEW"}, {62, "256"}, {10, "2"}, {20, "2"}}) +
                             Pairs({{0, "POINT"}, {8, "NEW"}, {62, "-4"}, {10, "2"}, {20, "2"}}) +
                             Pairs({{0, "POINT"}, {8, "NEW"}, {62, "0"}, {10, "2"}, {20, "2"}});
    ASSERT_EQ(Read(Entities(body)), kDxfReadDone);
    ASSERT_EQ(g_dxfElementCount, 4);
    const int32_t colours[] = {3, 3, 3, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].colour, colours[i]);
    EXPECT_EQ(g_dxfLayers[1].colour, 3);
}

// A layer table one short of the table's room, as long as it and one longer, and a layer
// only an entity names: the last table entry is off, so its entity (its name in the other
// case) is not drawn; the one before gives its colour; the entity's own layer takes the
// first entity's colour for the next one by layer, within the table or past it. Layers past
// it are told once, by count, their entities on layer 0; a drawing that fits tells nothing.
TEST_F(DxfReader, LayersAtTheTablesRoomAndPastIt) {
    for (const int32_t layers : {kMaxDxfLayers - 1, kMaxDxfLayers, kMaxDxfLayers + 1}) {
        SCOPED_TRACE(layers);
        InitDataModel();
        ClearRecordedMessages();
        std::string table = Pairs({{0, "SECTION"}, {2, "TABLES"}});
        for (int32_t i = 1; i <= layers; ++i)
            table += Pairs({{0, "LAYER"}, {2, "L" + std::to_string(i)}, {70, "0"}, {62, i == layers ? "-5" : "6"}});
        table += Pairs({{0, "ENDSEC"}});
        const std::string body = Point(1, 1, "l" + std::to_string(layers)) + Point(2, 2, "L" + std::to_string(layers - 1)) +
                                 Pairs({{0, "POINT"}, {8, "EXTRA"}, {62, "2"}, {10, "3"}, {20, "3"}}) + Point(4, 4, "extra");
        const fs::path file = Write("layers.dxf", table + Entities(body));
        ASSERT_EQ(ReadBackgroundDxf(file.string()), kDxfReadDone);
        const int32_t past = layers + 1 - kMaxDxfLayers;
        ASSERT_EQ(g_dxfElementCount, 3);
        const int32_t colours[] = {6, 2, 2};
        const int32_t layerOf[] = {layers - 1, layers + 1, layers + 1};
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].colour, colours[i]) << i;
            EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].layer, layerOf[i] <= kMaxDxfLayers ? layerOf[i] : 0) << i;
        }
        if (past <= 0) {
            EXPECT_TRUE(RecordedMessages().empty());
            continue;
        }
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, "画層の数が 1024 を超えたため、" + std::to_string(past) +
                                                  " 個の画層は画層表に入れず、その図形は画層「0」として読み込みました(色と表示・非表示は元の画層のとおりです)。\n" +
                                                  file.string());
    }
}

// Random layer tables giving a name two or three times, also spelled in the other case,
// entries of other names between them, colours on and off (negative), and points on each
// layer by layer and with their own colour. Witness: ezdxf reading the same drawings
// (GDAL's reader agrees): a name in either case is one layer, its colour the last
// entry's; a point of an off layer is not drawn, the others take their own colour or
// their layer's.
TEST_F(DxfReader, RandomLayerNamesGivenTwiceAreOneLayerOfTheLastEntry) {
    if (!HaveEzdxf()) GTEST_SKIP() << "python3-ezdxf is missing: run scripts/install-deps.sh";
    std::mt19937_64 rng(6407);
    const int32_t runs = testsupport::RandomCaseCount(16);
    const char* const names[] = {"A", "ROAD", "Road 2", "road", "a", "rOAD 2"};
    const int colours[] = {1, 3, 7, 250, 255, -1, -3, -250};
    struct Run {
        std::vector<std::string> names;  // in the table, each once
        int points = 0;
    };
    std::vector<Run> all;
    std::string list;
    for (int32_t r = 0; r < runs; ++r) {
        Run run;
        std::vector<std::pair<std::string, int>> entries;
        for (const char* name : names) {
            if (rng() % 4 == 0 && !run.names.empty()) continue;
            run.names.push_back(name);
            for (int k = 1 + static_cast<int>(rng() % 3); k > 0; --k)
                entries.push_back({name, colours[rng() % std::size(colours)]});
        }
        std::shuffle(entries.begin(), entries.end(), rng);
        std::string dxf = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
                                 {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"},
                                 {70, std::to_string(entries.size())}});
        for (const auto& [name, colour] : entries)
            dxf += Pairs({{0, "LAYER"}, {100, "AcDbSymbolTableRecord"}, {100, "AcDbLayerTableRecord"}, {2, name},
                          {70, "0"}, {62, std::to_string(colour)}, {6, "CONTINUOUS"}});
        dxf += Pairs({{0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}});
        for (const std::string& name : run.names) {
            for (int own = 0; own < 2; ++own, ++run.points) {
                dxf += Pairs({{0, "POINT"}, {100, "AcDbEntity"}, {8, name}});
                if (own) dxf += Pairs({{62, "5"}});
                dxf += Pairs({{100, "AcDbPoint"}, {10, std::to_string(run.points)}, {20, "1"}, {30, "0"}});
            }
        }
        dxf += Pairs({{0, "ENDSEC"}, {0, "EOF"}});
        list += Write("layers" + std::to_string(r) + ".dxf", dxf).string() + "\n";
        all.push_back(std::move(run));
    }
    const fs::path script = Write("layers.py",
                                  "import sys\n"
                                  "from ezdxf import recover\n"
                                  "for path in open(sys.argv[1]).read().split()[:]:\n"
                                  "    doc, _ = recover.readfile(path)\n"
                                  "    for e in doc.modelspace().query('POINT'):\n"
                                  "        layer = doc.layers.get(e.dxf.layer).dxf.color\n"
                                  "        own = e.dxf.color\n"
                                  "        print(e.dxf.layer.replace(' ', '_'), layer, 'off' if layer < 0 else "
                                  "(layer if own == 256 else own))\n");
    std::string out;
    ASSERT_TRUE(RunCommand("/usr/bin/python3 " + script.string() + " " + Write("layers.txt", list).string(), &out));
    std::istringstream witness(out);
    for (size_t r = 0; r < all.size(); ++r) {
        SCOPED_TRACE(::testing::Message() << "drawing " << r);
        struct Seen {
            std::string name, shown;
            int layerColour = 0;
        };
        std::vector<Seen> seen(static_cast<size_t>(all[r].points));
        bool any = false;
        for (Seen& w : seen) {
            ASSERT_TRUE(witness >> w.name >> w.layerColour >> w.shown);
            std::replace(w.name.begin(), w.name.end(), '_', ' ');
            any = any || w.shown != "off";
        }
        ASSERT_EQ(ReadFresh(m_dir / ("layers" + std::to_string(r) + ".dxf")), any ? kDxfReadDone : kDxfReadNothing);
        if (!any) continue;
        int32_t drawn = 0;
        for (int p = 0; p < all[r].points; ++p) {
            const std::string& name = seen[static_cast<size_t>(p)].name;
            const std::string& shown = seen[static_cast<size_t>(p)].shown;
            const int layerColour = seen[static_cast<size_t>(p)].layerColour;
            auto upper = [](std::string t) {
                for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                return t;
            };
            int32_t found = 0;
            for (int32_t i = 1; i <= g_dxfLayerCount; ++i) {
                if (upper(g_dxfLayers[i].name) != upper(name + "\n")) continue;
                ++found;
                EXPECT_EQ(g_dxfLayers[i].colour, layerColour) << name;
            }
            EXPECT_EQ(found, 1) << name;
            if (shown == "off") continue;
            ASSERT_LT(drawn, g_dxfElementCount) << name;
            const DxfElement& e = g_dxfElementsBlock.Data()[++drawn];
            EXPECT_EQ(e.y, p) << name;
            EXPECT_EQ(e.colour, std::stoi(shown)) << name;
        }
        EXPECT_EQ(g_dxfElementCount, drawn);
    }
    std::string rest;
    EXPECT_FALSE(witness >> rest) << "ezdxf read more points than the drawings hold";
}

TEST_F(DxfReader, UnopenableFileTellsAndKeepsTheLayer) {
    ASSERT_EQ(Read(Entities(Point(1, 2))), kDxfReadDone);
    ClearRecordedMessages();
    const std::string before = g_dxfSourcePath;
    EXPECT_EQ(ReadBackgroundDxf((m_dir / "missing.dxf").string()), kDxfReadCannotOpen);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_NE(RecordedMessages()[0].text.find("missing.dxf"), std::string::npos);
    EXPECT_EQ(g_dxfElementCount, 1);
    EXPECT_EQ(g_dxfSourcePath, before);
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
}

// Whatever the input, the stores stay usable: counts within capacity, every element a
// known pen with finite coordinates, layer numbers within the table.
void ExpectConsistent() {
    ASSERT_LE(g_dxfElementCount, g_dxfElementCapacity);
    ASSERT_LE(g_dxfBlockElementCount, g_dxfBlockElementCapacity);
    ASSERT_LE(g_dxfLayerCount, kMaxDxfLayers);
    for (int32_t i = 1; i <= g_dxfElementCount; ++i) {
        const DxfElement& e = g_dxfElementsBlock.Data()[i];
        ASSERT_LE(e.pen, DXF_PEN_TEXT) << i;
        ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << i;
        ASSERT_TRUE(std::isfinite(e.textHeight) && std::isfinite(e.textAngle)) << i;
        ASSERT_LE(e.layer, g_dxfLayerCount) << i;
        ASSERT_EQ(e.text[sizeof e.text - 1], 0);
    }
}

TEST_F(DxfReader, DamagedInputGivesConsistentStores) {
    std::string garbage;
    std::mt19937 random(1234);
    for (int i = 0; i < 20000; ++i) garbage += static_cast<char>(random() % 7 == 0 ? '\n' : random() % 256);
    const std::string longLine(100000, 'A');
    const std::string spline = Pairs({{0, "SPLINE"}, {8, "0"}, {70, "8"}, {71, "3"}, {72, "8"}, {73, "4"}, {40, "0"}, {40, "0"},
                                      {40, "0"}, {40, "0"}, {40, "1e12"}, {40, "1e12"}, {40, "1e12"}, {40, "1e12"}, {10, "0"},
                                      {20, "0"}, {10, "1"}, {20, "5"}, {10, "2"}, {20, "-5"}, {10, "3"}, {20, "0"}});
    struct Row {
        const char* what;
        std::string bytes;
        int32_t maxElements;
        int32_t result;
        int32_t messages = -1;  // -1: none when read, one when not
    };
    const Row rows[] = {
        {"garbage", garbage, 0, kDxfReadNothing},
        // The line's x holds no number and the long line after it no group code: the line
        // is left out and told, the point after it read.
        {"long lines", Entities(Pairs({{0, "LINE"}, {8, longLine}, {10, longLine}, {20, "1"}, {11, "2"}, {21, "2"}}) + longLine + "\n" +
                                Point(1, 1)), 1, kDxfReadDone, 1},
        {"a long line that starts with a keyword", Entities("POINT" + longLine + "\n" + Point(1, 1)), 1, kDxfReadDone},
        {"NaN and infinity", Entities(Pairs({{0, "LINE"}, {8, "0"}, {10, "nan"}, {20, "1"}, {11, "inf"}, {21, "2"}}) +
                                      Pairs({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "5"}, {50, "inf"}, {51, "10"}}) +
                                      Pairs({{0, "POINT"}, {8, "0"}, {10, "1e400"}, {20, "0"}})), 0, kDxfReadNothing, 2},
        {"a sweep of a million degrees", Entities(Pairs({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "5"}, {50, "1e17"}, {51, "1e6"}})), 40, kDxfReadDone},
        {"knots up to 1e12", Entities(spline), 200000, kDxfReadDone},
        {"90 = 2^31", Entities(Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {90, "2147483648"}, {70, "1"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, "1"}})), 3, kDxfReadDone},
        {"a bulge of 1e300", Entities(Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {42, "1e300"}, {10, "1"}, {20, "1"}})), 10002, kDxfReadDone},
        {"huge coordinates through an insert", Blocks(Block("B", 0, 0, Point(1e300, 1e300))) +
                                                   Entities(Pairs({{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "0"}, {20, "0"}, {41, "1e300"}})), 0, kDxfReadNothing},
        // The text's angle and the insert's add up past the largest double: the text is
        // dropped, the point beside it kept.
        {"angles adding up past the largest double", ReadBytes(TestData("damaged/background-dxf-angle-1.79e308.dxf").string()), 1,
         kDxfReadDone},
        {"angles adding up to the largest double", Blocks(Block("B", 0, 0, Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {50, "1.7e308"}, {1, "A"}}))) +
                                                       Entities(Pairs({{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "0"}, {20, "0"}, {50, "9e306"}})), 1, kDxfReadDone},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ClearRecordedMessages();
        EXPECT_EQ(Read(r.bytes), r.result);
        ExpectConsistent();
        EXPECT_LE(g_dxfElementCount, r.maxElements);
        EXPECT_EQ(RecordedMessages().size(), r.messages >= 0 ? size_t(r.messages) : r.result == kDxfReadDone ? 0u : 1u);
    }
}

// A file that is empty, cut short or no drawing at all is told by name; the drawing in
// use stays as it was and nobody is asked to give it up.
TEST_F(DxfReader, BadFilesAreToldAndChangeNothing) {
    std::string random;
    std::mt19937 generator(77);
    for (int i = 0; i < 5000; ++i) random += static_cast<char>(generator() % 256);
    const std::string whole = Entities(Line(1, 2, 3, 4) + Point(5, 6) + Point(7, 8));
    struct Row {
        const char* what;
        std::string bytes;
        int32_t result;
        const char* message;  // start of the message; the file's path follows
        const char* tail = "";  // after the path
    };
    const Row rows[] = {
        {"empty", "", kDxfReadNothing, "DXFファイルに描画できるデータがありません。\n"},
        {"random bytes", random, kDxfReadNothing, "DXFファイルに描画できるデータがありません。\n"},
        {"a text that is no drawing", "Survey notes\nstation 1\n", kDxfReadNothing, "DXFファイルに描画できるデータがありません。\n"},
        {"cut before its entities", whole.substr(0, 20), kDxfReadNothing, "DXFファイルに描画できるデータがありません。\n"},
        {"cut in its entities", whole.substr(0, whole.find("0\nPOINT\n8\n0\n10\n7")), kDxfReadDamaged,
         "ファイルが途中で終わっているため読み込めません。\n", "\n30 行目"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        ASSERT_EQ(Read(Entities(Point(-1, -1, "KEPT") + Point(-2, -2, "KEPT"))), kDxfReadDone);
        ClearRecordedMessages();
        const std::vector<DxfElement> before = Elements();
        const std::string source = g_dxfSourcePath;
        const fs::path bad = Write("bad.dxf", r.bytes);
        EXPECT_EQ(ReadBackgroundDxf(bad.string()), r.result);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text, r.message + bad.string() + r.tail);
        const std::vector<DxfElement> after = Elements();
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(std::memcmp(after.data(), before.data(), sizeof(DxfElement) * after.size()), 0);
        EXPECT_EQ(g_dxfLayerCount, 1);
        EXPECT_STREQ(g_dxfLayers[1].name, "KEPT\n");
        EXPECT_EQ(g_dxfElementCountAtLoad, 2);
        EXPECT_EQ(g_dxfFirstNewElement, 1);
        EXPECT_EQ(g_dxfSourcePath, source);
        EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
        ExpectConsistent();
    }
}

// References inside blocks at the edges: blocks that place themselves or each other are
// placed once round, not without end; a chain deeper than any
// drawing stops without exhausting the stack; an array of more copies than the store holds
// is refused as too big at once, the drawing in use kept; counts of 0 or below are one copy.
TEST_F(DxfReader, NestedReferencesAndArraysAtTheirEdges) {
    auto ref = [](const std::string& name, double e, double n, int columns = 1, int rows = 1) {
        return Pairs({{0, "INSERT"},
                      {8, "0"},
                      {2, name},
                      {10, std::to_string(e)},
                      {20, std::to_string(n)},
                      {70, std::to_string(columns)},
                      {71, std::to_string(rows)},
                      {44, "10"},
                      {45, "100"}});
    };
    std::string chain;
    for (int i = 0; i < 300; ++i)
        chain += Block("C" + std::to_string(i), 0, 0,
                       Point(0, 0) + ref("C" + std::to_string(i + 1), 1, 0));
    struct Row {
        const char* what;
        std::string drawing;
        int32_t result;
        std::vector<std::array<double, 2>> eastNorth;  // every element, in order
    };
    const Row rows[] = {
        {"itself",
         Blocks(Block("S", 0, 0, Point(1, 0) + ref("S", 0, 5))) + Entities(ref("S", 100, 0)),
         kDxfReadDone,
         {{101, 0}, {101, 5}}},
        {"each other",
         Blocks(Block("A", 0, 0, Point(1, 0) + ref("B", 0, 5)) +
                Block("B", 0, 0, Point(2, 0) + ref("A", 0, 7))) +
             Entities(ref("A", 100, 0)),
         kDxfReadDone,
         {{101, 0}, {102, 5}, {101, 12}}},
        {"no copies",
         Blocks(Block("P", 0, 0, Point(1, 0))) + Entities(ref("P", 100, 0, 0, -3)),
         kDxfReadDone,
         {{101, 0}}},
        {"columns and rows",
         Blocks(Block("P", 0, 0, Point(1, 0))) + Entities(ref("P", 100, 0, 2, 2)),
         kDxfReadDone,
         {{101, 0}, {111, 0}, {101, 100}, {111, 100}}},
        {"too many copies",
         Blocks(Block("P", 0, 0, Point(1, 0))) + Entities(ref("P", 100, 0, 32767, 32767)),
         kDxfReadTooBig,
         {}},
        {"a chain of 300", Blocks(chain) + Entities(ref("C0", 0, 0)), kDxfReadDone, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        InitDataModel();
        // A drawing refused leaves the one in use.
        if (r.result != kDxfReadDone) {
            ASSERT_EQ(Read(Entities(Point(-1, -1, "KEPT"))), kDxfReadDone);
        }
        ClearRecordedMessages();
        ASSERT_EQ(Read(r.drawing), r.result);
        ExpectConsistent();
        if (r.result != kDxfReadDone) {
            EXPECT_EQ(g_dxfElementCount, 1);
            EXPECT_EQ(g_dxfBlockElementCount, 0);
            continue;
        }
        if (r.eastNorth.empty()) {
            // As deep as the nesting goes placed, one point a level.
            EXPECT_GT(g_dxfElementCount, 60);
            EXPECT_LT(g_dxfElementCount, 300);
            for (int32_t i = 1; i <= g_dxfElementCount; ++i)
                EXPECT_EQ(g_dxfElementsBlock.Data()[i].y, i - 1);
            continue;
        }
        ASSERT_EQ(g_dxfElementCount, int32_t(r.eastNorth.size()));
        for (size_t i = 0; i < r.eastNorth.size(); ++i) {
            EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].y, r.eastNorth[i][0]) << i;
            EXPECT_EQ(g_dxfElementsBlock.Data()[i + 1].x, r.eastNorth[i][1]) << i;
        }
    }
}

TEST_F(DxfReader, TooManyElementsAreRefusedAndTheOldDrawingKept) {
    std::string members;
    for (int i = 0; i < 10000; ++i) members += Point(i, i % 7);
    std::string inserts;
    for (int i = 0; i < 10000; ++i) inserts += Pairs({{0, "INSERT"}, {8, "0"}, {2, "MANY"}, {10, std::to_string(i)}, {20, "0"}});
    ASSERT_EQ(Read(Entities(Point(-1, -1, "KEPT"))), kDxfReadDone);
    ClearRecordedMessages();
    g_dxfElementLimit = 1'000'000;
    const fs::path path = Write("big.dxf", Blocks(Block("MANY", 0, 0, members)) + Entities(inserts));
    EXPECT_EQ(ReadBackgroundDxf(path.string()), kDxfReadTooBig);
    // Refused before anyone is asked to give the first drawing up.
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, path.string() + " is too big");
    EXPECT_EQ(RecordedMessages()[0].caption, "Memory Error");
    EXPECT_EQ(g_dxfElementCount, 1);
    EXPECT_EQ(g_dxfElementCountAtLoad, 1);
    EXPECT_EQ(g_dxfBlockElementCount, 0);
    EXPECT_EQ(g_dxfLayerCount, 1);
    EXPECT_LE(g_dxfElementCapacity, g_dxfElementLimit + 10100);
    EXPECT_EQ(g_dxfRegistration.dxfLoaded, 1);
    ExpectConsistent();
}

// A polyline of more vertices than a million is kept whole while the store may hold it: its
// last vertex drawn, every one where the file put it (closed form). One the store may not
// hold makes the drawing too big, the layer in use kept, and is never cut short in silence.
TEST_F(DxfReader, LongPolylinesAreKeptWholeOrRefused) {
    // Vertex i at east i, north i % 977; the drawing's parts written one after another.
    auto vertices = [](int32_t n, std::string_view before, std::string_view after) {
        std::string s;
        s.reserve(static_cast<size_t>(n) * (before.size() + after.size() + 24));
        char number[16];
        for (int32_t i = 0; i < n; ++i) {
            s += before;
            s += "10\n";
            s.append(number, std::to_chars(number, number + sizeof number, i).ptr);
            s += "\n20\n";
            s.append(number, std::to_chars(number, number + sizeof number, i % 977).ptr);
            s += '\n';
            s += after;
        }
        return s;
    };
    auto lw = [&](int32_t n) {
        return std::vector<std::string>{Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LWPOLYLINE"}, {8, "0"}, {70, "0"}}),
                                        vertices(n, "", ""), Pairs({{0, "ENDSEC"}, {0, "EOF"}})};
    };
    auto old = [&](int32_t n) {
        return std::vector<std::string>{
            Pairs({{0, "SECTION"}, {2, "ENTITIES"}, {0, "POLYLINE"}, {8, "0"}, {66, "1"}, {70, "8"}}),
            vertices(n, "0\nVERTEX\n", ""), Pairs({{0, "SEQEND"}, {0, "ENDSEC"}, {0, "EOF"}})};
    };
    struct Row {
        const char* what;
        std::function<std::vector<std::string>(int32_t)> drawing;
        int32_t vertices;
        int32_t limit;
        int32_t result;
    };
    // The lowest count that was cut is 1,118,481.
    const Row rows[] = {
        {"LWPOLYLINE past a million", lw, 1'118'481 + 7, kDefaultDxfElementLimit, kDxfReadDone},
        {"POLYLINE past a million", old, 1'118'481 + 7, kDefaultDxfElementLimit, kDxfReadDone},
        {"LWPOLYLINE the store may not hold", lw, 1001, 1000, kDxfReadTooBig},
        {"POLYLINE the store may not hold", old, 1001, 1000, kDxfReadTooBig},
        // With the 100 records of room each entity asks for: exactly full, and one more.
        {"LWPOLYLINE that fits a small store", lw, 900, 1000, kDxfReadDone},
        {"LWPOLYLINE a vertex past a small store", lw, 901, 1000, kDxfReadTooBig},
        {"POLYLINE that fits a small store", old, 900, 1000, kDxfReadDone},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A million vertices take seconds under the sanitizers; the small store's rows run the same code.
        if (r.limit == kDefaultDxfElementLimit && testsupport::UnderSanitizers()) continue;
        InitDataModel();
        // A drawing in use when the new one is refused: it stays.
        const bool inUse = r.result != kDxfReadDone;
        if (inUse) { ASSERT_EQ(Read(Entities(Point(-5, -5))), kDxfReadDone); }
        ClearRecordedMessages();
        g_dxfElementLimit = r.limit;
        const fs::path file = m_dir / "long.dxf";
        {
            std::ofstream out(file, std::ios::binary);
            for (const std::string& part : r.drawing(r.vertices)) out << part;
        }
        ASSERT_EQ(ReadBackgroundDxf(file.string()), r.result);
        g_dxfElementLimit = kDefaultDxfElementLimit;
        if (inUse) {
            EXPECT_EQ(g_dxfElementCount, 1);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].caption, "Memory Error");
            continue;
        }
        EXPECT_TRUE(RecordedMessages().empty());
        EXPECT_EQ(g_dxfElementCount, r.vertices);
        if (g_dxfElementCount != r.vertices) continue;
        const DxfElement* e = g_dxfElementsBlock.Data() + 1;
        int32_t wrong = 0;
        for (int32_t i = 0; i < r.vertices; ++i)
            wrong += e[i].pen != (i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW) || e[i].y != i || e[i].x != i % 977;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(DxfReader, ArcsBeyondTheElementLimitAreRefused) {
    // Ten half circles of radius 100 need some 3500 points.
    std::string body = Pairs({{0, "LWPOLYLINE"}, {8, "0"}});
    for (int i = 0; i <= 10; ++i) body += Pairs({{10, std::to_string(200 * i)}, {20, "0"}, {42, "1"}});
    g_dxfElementLimit = 1000;
    EXPECT_EQ(Read(Entities(body)), kDxfReadTooBig);
    EXPECT_EQ(g_dxfElementCount, 0);
    g_dxfElementLimit = 100000;
    ClearRecordedMessages();
    EXPECT_EQ(Read(Entities(body)), kDxfReadDone);
    EXPECT_GT(g_dxfElementCount, 3000);
    ExpectConsistent();
}

TEST_F(DxfReader, MutatedDrawingsNeverBreakTheStores) {
    const std::string base = Header(-100, -100, 100, 100) +
                             Blocks(Block("B", 1, 1, Line(0, 0, 3, 4) + Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {1, "X"}}))) +
                             Entities(Line(1, 2, 3, 4) + Point(5, 6) +
                                      Pairs({{0, "LWPOLYLINE"}, {8, "L"}, {70, "1"}, {10, "0"}, {20, "0"}, {42, "0.5"}, {10, "5"}, {20, "0"}, {10, "5"}, {20, "5"}}) +
                                      Pairs({{0, "ARC"}, {8, "0"}, {10, "0"}, {20, "0"}, {40, "5"}, {50, "10"}, {51, "300"}}) +
                                      Pairs({{0, "SPLINE"}, {8, "0"}, {40, "0"}, {40, "0"}, {40, "0"}, {40, "1"}, {40, "1"}, {40, "1"},
                                             {10, "0"}, {20, "0"}, {10, "3"}, {20, "4"}, {10, "6"}, {20, "0"}}) +
                                      Pairs({{0, "INSERT"}, {8, "0"}, {2, "B"}, {10, "7"}, {20, "7"}, {50, "45"}}));
    std::mt19937 random(20261211);
    const char pool[] = "0123456789.-+eE\n\r ABCDEFGHIJKLMNOPQRSTUVWXYZ$\\;{}";
    for (int round = 0; round < 150; ++round) {
        std::string bytes = base;
        const int edits = 1 + random() % 8;
        for (int k = 0; k < edits; ++k) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
                case 0: bytes[at] = pool[random() % (sizeof pool - 1)]; break;
                case 1: bytes.erase(at, 1 + random() % 20); break;
                default: bytes.insert(at, 1, pool[random() % (sizeof pool - 1)]); break;
            }
            if (bytes.empty()) bytes = "0\n";
        }
        SCOPED_TRACE(round);
        InitDataModel();
        Read(bytes);
        ExpectConsistent();
    }
}

// A drawing's texts are read in one page: Japanese texts under the Western header their
// writer put over them come back as CP932, a Western drawing's texts by its header.
TEST_F(DxfReader, TextsOfADrawingAreReadInTheirWritersPage) {
    auto drawing = [](const char* page, const std::vector<std::string>& texts) {
        std::string s = Pairs({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$DWGCODEPAGE"},
                               {3, page}, {0, "ENDSEC"}});
        std::string body;
        for (size_t i = 0; i < texts.size(); ++i)
            body += Pairs({{0, "TEXT"}, {8, "0"}, {10, std::to_string(i)}, {20, "0"}, {40, "1"}, {1, texts[i]}});
        return s + Entities(body);
    };
    struct Case {
        const char* what;
        const char* page;
        std::vector<std::string> texts;  // as the file holds them
        std::vector<std::string> read;   // CP932, as the layer holds them
    };
    // ｶﾞｰﾄﾞﾚｰﾙ186, B-44 右, No.186+19.55 右, A棟 in CP932; Trophäe–conversível, Jérôme’s in
    // CP1252 (Python's codecs), Šoštanj in CP1250.
    const std::string kana = "\xb6\xde\xb0\xc4\xde\xda\xb0\xd9" "186", right = "B-44 \x89\x45",
                      station = "No.186+19.55 \x89\x45", building = "A\x93\x8f";
    const Case cases[] = {
        {"Japanese under ANSI_1252", "ANSI_1252", {kana, right, station, building}, {kana, right, station, building}},
        {"Japanese under ANSI_1251", "ANSI_1251", {kana, right}, {kana, right}},
        {"Western under ANSI_1252", "ANSI_1252", {"Troph\xe4" "e\x96" "convers\xedvel", "J\xe9r\xf4me\x92s"},
         {Utf8ToCp932("Trophäe–conversível"), Utf8ToCp932("Jérôme’s")}},
        {"Central European under ANSI_1250", "ANSI_1250", {"\x8ao\x9atanj"}, {Utf8ToCp932("Šoštanj")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ASSERT_EQ(Read(drawing(c.page, c.texts)), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, static_cast<int32_t>(c.read.size()));
        for (size_t i = 0; i < c.read.size(); ++i) EXPECT_EQ(std::string(g_dxfElementsBlock.Data()[i + 1].text), c.read[i]);
    }
}

// A group value that holds anything but one number leaves its entity out; the count is told
// once for the file, with the lines, and what is sound is drawn.
TEST_F(DxfReader, EntitiesWithDamagedNumbersAreLeftOutAndCounted) {
    std::vector<std::string> fields = testsupport::NonBlankBadNumberFields();
    fields.push_back(std::string(400, '9'));  // beyond double, longer than any line a writer makes
    fields.push_back(" ");
    for (const std::string& f : fields) {
        SCOPED_TRACE(testing::PrintToString(f));
        // The LINE's x (line 10 of the file), a CIRCLE's colour (line 22), a LWPOLYLINE's
        // second y (line 40); the point is drawn.
        const std::string body = Pairs({{0, "LINE"}, {8, "0"}, {10, f}, {20, "1"}, {11, "2"}, {21, "2"}}) +
                                 Pairs({{0, "CIRCLE"}, {8, "0"}, {62, f}, {10, "0"}, {20, "0"}, {40, "1"}}) +
                                 Pairs({{0, "LWPOLYLINE"}, {8, "0"}, {10, "0"}, {20, "0"}, {10, "1"}, {20, f}}) +
                                 Point(5, 6);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(Entities(body)), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, 1);
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].y, 5.0);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text,
                  "数値でないデータ、または保存できない座標値の 3 行は取り込みませんでした。\n行: 10 22 40\n" + (m_dir / "d.dxf").string());
    }
    // With every entity left out the drawing draws nothing, and the lines that made it so
    // are named too (a group code that is no integer is damage as well).
    for (const char* code : {"10.0", "abc"}) {
        SCOPED_TRACE(code);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(Entities(Pairs({{0, "LINE"}, {8, "0"}, {10, "1"}, {20, "1"}, {11, "2"}, {21, "2"}}) + "  " + code +
                                "\n1\n")),
                  kDxfReadNothing);
        ASSERT_EQ(RecordedMessages().size(), 2u);
        EXPECT_EQ(RecordedMessages()[1].text,
                  "数値でないデータ、または保存できない座標値の 1 行は取り込みませんでした。\n行: 17\n" + (m_dir / "d.dxf").string());
    }
    // A TEXT's justification (72 on line 18, 73 on line 20) or an MTEXT's attachment (71 on
    // line 38) that holds no number leaves the place unknown: each entity is refused with its
    // line, the point drawn.
    for (const std::string& f : fields) {
        SCOPED_TRACE(testing::PrintToString(f));
        const std::string body =
            Pairs({{0, "TEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, "A"}, {72, f}, {73, f}, {11, "5"}, {21, "5"}}) +
            Pairs({{0, "MTEXT"}, {8, "0"}, {10, "1"}, {20, "1"}, {40, "1"}, {1, "B"}, {71, f}}) + Point(5, 6);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(Entities(body)), kDxfReadDone);
        ASSERT_EQ(g_dxfElementCount, 1);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text,
                  "数値でないデータ、または保存できない座標値の 2 行は取り込みませんでした。\n行: 18 38\n" + (m_dir / "d.dxf").string());
    }
    // A number below the smallest step of double, as a writer with wider numbers prints a
    // nought, reads as 0 with its sign (Python's float() and the C library read it so).
    for (const char* tiny : {"1e-400", "-1e-400", "0.0000001e-330", "2.4e-324"}) {
        SCOPED_TRACE(tiny);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(Entities(Pairs({{0, "LINE"}, {8, "0"}, {10, tiny}, {20, "7"}, {11, "2"}, {21, tiny}}))), kDxfReadDone);
        EXPECT_TRUE(RecordedMessages().empty());
        ASSERT_EQ(g_dxfElementCount, 2);
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].y, 0.0);
        EXPECT_EQ(std::signbit(g_dxfElementsBlock.Data()[1].y), tiny[0] == '-');
        EXPECT_EQ(g_dxfElementsBlock.Data()[1].x, 7.0);
        EXPECT_EQ(g_dxfElementsBlock.Data()[2].x, 0.0);
    }
    // Sound values with blanks and signs around them are taken.
    InitDataModel();
    ClearRecordedMessages();
    ASSERT_EQ(Read(Entities(Pairs({{0, "LINE"}, {8, "0"}, {10, "  +1.5 "}, {20, "-2e0"}, {11, "2"}, {21, "2"}, {62, " 3"}}))),
              kDxfReadDone);
    EXPECT_TRUE(RecordedMessages().empty());
    ASSERT_EQ(g_dxfElementCount, 2);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].y, 1.5);
    EXPECT_EQ(g_dxfElementsBlock.Data()[1].x, -2.0);
}

// Bulged spans of every size, both ways, far from the origin and between twin vertices,
// against the circle the bulge defines in closed form (long double): the span runs from
// its first vertex to its second on that circle, the way and the angle 4 atan(bulge) say,
// within the sag allowed, with nothing that is no number.
namespace {
// What a read leaves in the layer: its elements, layers and block records, byte for byte.
struct DxfLayerState {
    std::vector<DxfElement> elements, blocks;
    std::vector<DxfLayer> layers;
    static DxfLayerState Take() {
        DxfLayerState s;
        s.elements = Elements();
        for (int32_t i = 1; i <= g_dxfBlockElementCount; ++i) s.blocks.push_back(g_dxfBlockElementsBlock.Data()[i]);
        for (int32_t i = 1; i <= g_dxfLayerCount; ++i) s.layers.push_back(g_dxfLayers[i]);
        return s;
    }
    bool operator==(const DxfLayerState& o) const {
        auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof a[0] * a.size()) == 0;
        };
        return same(elements, o.elements) && same(blocks, o.blocks) && same(layers, o.layers);
    }
};
}  // namespace

// A drawing damaged on purpose: cut at every byte, a byte changed, a NUL, a line doubled or
// dropped, line ends mixed, a byte-order mark. Cut before the end of its last section it is
// refused with a message and the layer in use stays; cut after it (its EOF line whole, cut
// or gone), or with its line ends changed, it reads as the whole drawing. Any other damage
// reads or is refused, the stores consistent.
TEST_F(DxfReader, DamagedDrawingsReadWhatTheyHoldOrChangeNothing) {
    const std::string whole = ReadBytes(TestData("dxf_snap.DXF"));
    ASSERT_FALSE(whole.empty());
    ASSERT_EQ(ReadFresh(Write("whole.dxf", whole)), kDxfReadDone);
    const DxfLayerState witness = DxfLayerState::Take();
    ASSERT_GT(witness.elements.size(), 2u);
    const size_t eofEnd = whole.rfind("ENDSEC") + 6;
    // Refused: the layer in use (one point on "KEPT") as it was, the user told once.
    auto read = [&](const std::string& what, const std::string& bytes, bool mustRead, bool mayRead) {
        SCOPED_TRACE(what);
        InitDataModel();
        ASSERT_EQ(Read(Entities(Point(-1, -1, "KEPT"))), kDxfReadDone);
        const DxfLayerState kept = DxfLayerState::Take();
        ClearRecordedMessages();
        QueueMessageAnswer(msg::kIdYes);  // the drawing in use goes when the new one is whole
        const int32_t result = ReadBackgroundDxf(Write("damaged.dxf", bytes).string());
        ExpectConsistent();
        if (result == kDxfReadDone) {
            ASSERT_TRUE(mayRead);
            if (mustRead) {
                EXPECT_TRUE(DxfLayerState::Take() == witness);
            }
            return;
        }
        ASSERT_FALSE(mustRead) << result;
        EXPECT_EQ(RecordedMessages().size(), 1u);
        EXPECT_TRUE(DxfLayerState::Take() == kept);
    };
    std::mt19937 random(8123);
    testsupport::ReadCutAndDamaged(whole, eofEnd, testsupport::CutEnds(80), testsupport::RandomCaseCount(60),
                                   testsupport::RandomCaseCount(60), random, read);
}

// Any one line of an entity doubled: the codes and values out of step. A drawing may well
// hold the same entity twice, but a code line that holds no group code is damage: the
// entity is left out and its line told, the entities around it read as they are, and no
// value is taken for a code or drawn from the wrong group.
TEST_F(DxfReader, ADoubledLineLeavesOutItsEntityNotDrawsIt) {
    auto line = [](double e1, double n1, double e2, double n2) {
        return Pairs({{0, "LINE"}, {8, "L"}, {10, std::to_string(e1)}, {20, std::to_string(n1)}, {30, "5.5"},
                      {11, std::to_string(e2)}, {21, std::to_string(n2)}, {31, "6.25"}});
    };
    const std::string first = line(1.5, 2.5, 3.5, 4.5), middle = line(10.5, 20.5, 30.5, 40.5),
                      last = line(-1.5, -2.5, -3.5, -4.5);
    ASSERT_EQ(Read(Entities(first + middle + last)), kDxfReadDone);
    const std::vector<DxfElement> whole = Elements();
    InitDataModel();
    ASSERT_EQ(Read(Entities(first + last)), kDxfReadDone);
    const std::vector<DxfElement> without = Elements();
    ASSERT_LT(without.size(), whole.size());
    auto equal = [](const std::vector<DxfElement>& a, const std::vector<DxfElement>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(DxfElement) * a.size()) == 0;
    };
    std::vector<std::string> lines;
    for (size_t at = 0; at < middle.size();) {
        const size_t end = middle.find('\n', at) + 1;
        lines.push_back(middle.substr(at, end - at));
        at = end;
    }
    int32_t leftOut = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::string doubled;
        for (size_t i = 0; i < lines.size(); ++i) doubled += lines[i] + (i == k ? lines[i] : "");
        SCOPED_TRACE("doubled: " + lines[k]);
        InitDataModel();
        ClearRecordedMessages();
        ASSERT_EQ(Read(Entities(first + doubled + last)), kDxfReadDone);
        ExpectConsistent();
        const std::vector<DxfElement> read = Elements();
        if (equal(read, whole)) {
            EXPECT_TRUE(RecordedMessages().empty());
            continue;
        }
        ++leftOut;
        EXPECT_TRUE(equal(read, without));
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_NE(RecordedMessages()[0].text.find((m_dir / "d.dxf").string()), std::string::npos);
    }
    EXPECT_GE(leftOut, static_cast<int32_t>(lines.size()) - 1);
    // A negative whole number on a code line is a code with its value, not a lost line.
    InitDataModel();
    ClearRecordedMessages();
    const std::string negative = Pairs({{0, "LINE"}, {8, "L"}, {-5, "R"}, {10, "10.5"}, {20, "20.5"}, {30, "5.5"},
                                        {11, "30.5"}, {21, "40.5"}, {31, "6.25"}});
    ASSERT_EQ(Read(Entities(first + negative + last)), kDxfReadDone);
    EXPECT_TRUE(equal(Elements(), whole));
    EXPECT_TRUE(RecordedMessages().empty());
}

// Circles and arcs from a radius of 20 on, the step's edge and a hair beside it up to
// 10000 km, centred near 1e6: each chord strays from the curve (the closed-form sagitta of
// its angle, r (1 - cos(a / 2))) at most a millimetre, or what 10000 chords to a circle
// allow; the list starts and ends where the curve does. Smaller circles keep their steps.
TEST(DxfCircles, ChordsStayWithinAMillimetreOfTheirCurve) {
    std::mt19937_64 rng(20261214);
    const double radii[] = {20 - 1e-12, 20, 20 + 1e-12, 20.001, 63.7, 1000, 12345.678, 1e6, 1e6 + 1e-9, 1e7};
    const double centres[] = {0, 512345.678, 1.0e6, -1.0e6 + 0.125};
    const double angles[] = {0, 1e-9, 0.2, 1 - 1e-12, 1, 9.999, 10, 49.999, 50, 90, 179.5, 359.999, 360, 725};
    auto pick = [&](const auto& table) { return table[rng() % std::size(table)]; };
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 40 : 200);
    std::vector<DxfPoint3> out;
    for (int32_t n = 0; n < count; ++n) {
        const double r = pick(radii);
        const DxfPoint3 centre{pick(centres), -pick(centres), 3.5};
        const bool circle = rng() % 3 == 0;
        const double start = pick(angles) * (rng() % 2 ? 1 : -1), end = start + pick(angles);
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << (circle ? "circle" : "arc") << " r " << r
                                          << " from " << start << " to " << end);
        if (circle)
            DivideDxfCircle(centre, r, out);
        else
            DivideDxfArc(centre, r, start, end, out);
        ASSERT_GE(out.size(), 2u);
        const long double lr = r;
        const long double grain = 64 * std::numeric_limits<double>::epsilon() *
                                  (std::fabs(static_cast<long double>(centre.x)) + std::fabs(static_cast<long double>(centre.y)) + lr);
        const long double capped = lr * (1 - std::cos(std::numbers::pi_v<long double> / 10000));
        const long double allowed = r < 20 ? lr : std::max<long double>(0.001, capped) + 2 * grain;
        for (size_t i = 1; i < out.size(); ++i) {
            const long double px = out[i].x - static_cast<long double>(centre.x), py = out[i].y - static_cast<long double>(centre.y);
            const long double qx = out[i - 1].x - static_cast<long double>(centre.x), qy = out[i - 1].y - static_cast<long double>(centre.y);
            const long double half = std::fabs(std::atan2(qx * py - qy * px, qx * px + qy * py)) / 2;
            const long double sag = lr * (1 - std::cos(half));
            if (sag > allowed) {
                ADD_FAILURE() << "chord " << i << " of " << out.size() << " strays " << static_cast<double>(sag);
                break;
            }
        }
        if (circle) {
            EXPECT_EQ(out.front().x, out.back().x);
            EXPECT_EQ(out.front().y, out.back().y);
            EXPECT_NEAR(out.front().x, centre.x + r, static_cast<double>(grain));
        } else {
            const long double a = static_cast<long double>(end) * std::numbers::pi_v<long double> / 180;
            EXPECT_NEAR(out.back().x, static_cast<double>(centre.x + lr * std::cos(a)), static_cast<double>(grain + lr * 1e-12));
            EXPECT_NEAR(out.back().y, static_cast<double>(centre.y + lr * std::sin(a)), static_cast<double>(grain + lr * 1e-12));
        }
    }
    // Below a radius of 20 the steps of old: 40, 30 and 20 degrees.
    for (const auto& [r, points] : {std::pair{0.5, 10u}, std::pair{9.999, 13u}, std::pair{15.0, 19u}, std::pair{19.999, 19u}}) {
        DivideDxfCircle({0, 0, 0}, r, out);
        EXPECT_EQ(out.size(), points) << r;
    }
}

TEST(DxfBulges, SpansFollowTheirCircleInClosedForm) {
    std::mt19937_64 rng(20261213);
    const double bulges[] = {0, 1, 1 - 1e-15, 1 + 1e-15, 1e-15, 1e-9, 1e-3, 0.5, 0.999999, 10, 1e3, 1e6};
    const double chords[] = {0, 1e-9, 1e-6, 1e-3, 0.1, 10, 1000};
    const double bases[] = {0, 512345.678, 1.0e6, 1.0e7 - 0.25};
    auto pick = [&](const auto& table) { return table[rng() % std::size(table)]; };
    std::uniform_real_distribution<double> unit(0, 1);
    const int32_t count = testsupport::RandomCaseCount(testsupport::UnderSanitizers() ? 150 : 600);
    std::vector<DxfPoint3> out;
    for (int32_t n = 0; n < count; ++n) {
        const double b = (rng() % 2 ? -1 : 1) * pick(bulges);
        const double chord = pick(chords);
        // Along an axis now and then, or any way.
        const double heading = rng() % 4 == 0 ? (rng() % 4) * std::numbers::pi / 2 : 2 * std::numbers::pi * unit(rng);
        const DxfBulgePoint a{pick(bases) + unit(rng), -pick(bases) + unit(rng), 2.5, b};
        const DxfBulgePoint c{a.x + chord * std::cos(heading), a.y + chord * std::sin(heading), 2.5, 0};
        SCOPED_TRACE(::testing::Message() << std::setprecision(17) << "bulge " << b << " from " << a.x << " " << a.y
                                          << " to " << c.x << " " << c.y);
        ASSERT_TRUE(ExpandBulges({a, c}, out));
        ASSERT_GE(out.size(), 2u);
        for (const DxfPoint3& p : out) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_EQ(out.front().x, a.x);
        EXPECT_EQ(out.front().y, a.y);
        EXPECT_EQ(out.back().x, c.x);
        EXPECT_EQ(out.back().y, c.y);
        const long double dx = static_cast<long double>(c.x) - a.x, dy = static_cast<long double>(c.y) - a.y;
        const long double length = std::sqrt(dx * dx + dy * dy);
        if (b == 0 || length == 0) {
            EXPECT_EQ(out.size(), 2u) << "a straight span or twins: the two vertices alone";
            continue;
        }
        const long double lb = b;
        const long double radius = length * (1 + lb * lb) / (4 * std::fabs(lb));
        const long double k = (1 - lb * lb) / (4 * lb);
        const long double cx = (a.x + static_cast<long double>(c.x)) / 2 - k * dy;
        const long double cy = (a.y + static_cast<long double>(c.y)) / 2 + k * dx;
        // The rounding of a coordinate, seen from the centre.
        const long double grain = 8 * std::numeric_limits<double>::epsilon() *
                                  (std::fabs(cx) + std::fabs(cy) + radius + std::fabs(static_cast<long double>(a.x)) +
                                   std::fabs(static_cast<long double>(a.y)));
        // A bulge far from 1 fixes its circle less sharply: the sine of half the angle it
        // sweeps, 2|b| / (1 + b^2), is all a double formula has to go on.
        const long double spread = 16 * std::numeric_limits<double>::epsilon() * (1 + lb * lb) / (2 * std::fabs(lb));
        if (out.size() == 2 || radius <= 0.0005) continue;  // drawn straight: too flat or too small to bend
        long double turned = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            const long double px = out[i].x - cx, py = out[i].y - cy;
            EXPECT_NEAR(static_cast<double>(std::sqrt(px * px + py * py)), static_cast<double>(radius),
                        static_cast<double>(grain + radius * (1e-12 + spread)))
                << "point " << i;
            if (i == 0) continue;
            const long double qx = out[i - 1].x - cx, qy = out[i - 1].y - cy;
            turned += std::atan2(qx * py - qy * px, qx * px + qy * py);
            // At most 10000 pieces to a whole circle; finer ones keep within a millimetre.
            const long double half = std::fabs(std::atan2(qx * py - qy * px, qx * px + qy * py)) / 2;
            const long double sag = radius * (1 - std::cos(half));
            const long double capped = radius * (1 - std::cos(std::numbers::pi_v<long double> / 10000));
            EXPECT_LE(static_cast<double>(sag), static_cast<double>(std::max<long double>(0.001, capped) + grain))
                << "piece " << i;
        }
        EXPECT_NEAR(static_cast<double>(turned), 4 * std::atan(b), static_cast<double>(4 * grain / radius + 4 * spread + 1e-12));
    }
}

}  // namespace

