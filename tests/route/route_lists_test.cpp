// The IP list, the station list and the plus stakes without their windows: cells, the
// clipboard tables both ways, inserts, deletes and the tables' capacities.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "model/terrain_data.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "route/ip_editing.h"
#include "route/ip_list.h"
#include "route/plus_stakes.h"
#include "route/route_data.h"
#include "route/station_list.h"
#include "section/section_defaults.h"
#include "view/view_state.h"

namespace {
class RouteLists : public ::testing::Test {
protected:
    void SetUp() override {
        InitRouteSectionDefaults();
        InitDataModel();
        ClearRecordedMessages();
        SetClipboardText("");
    }
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        ReleaseDataModel();
    }

    static void AddIp(const char* name, int32_t number, double x, double y, double r = 0,
                      double a1 = 0, double a2 = 0) {
        IpPoint& ip = g_ipPoints[++g_ipPointCount];
        std::memset(&ip, 0, sizeof ip);
        std::snprintf(ip.name, sizeof ip.name, "%s", name);
        ip.number = number;
        ip.x = x;
        ip.y = y;
        ip.radius = r;
        ip.a1 = a1;
        ip.a2 = a2;
    }
    static void ThreeIps() {
        AddIp("BP", 0, 100, 200);
        AddIp("IP", 1, 300.5, 400.25, 150, 60, 70);
        AddIp("EP", 2, 500, 600);
    }
    static void AddStation(const char* name, double added, double x, double y) {
        ASSERT_TRUE(EnsureStationRoom(2));
        StationRecord& s = g_stations[++g_stationCount];
        std::memset(&s, 0, sizeof s);
        s.kind = g_stationCount == 1 ? 1 : 2;
        s.number = g_stationCount;
        std::snprintf(s.name, sizeof s.name, "%s", name);
        s.addedDistance = added;
        s.x = x;
        s.y = y;
        s.leftX = x + 1;
        s.leftY = y - 1;
        s.rightX = x - 1;
        s.rightY = y + 1;
    }
    static void FiveStations() {
        for (int i = 1; i <= 5; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "NO%d", i);
            AddStation(name, 20.0 * (i - 1), 10.0 * i, 5.0 * i);
        }
    }
    static std::string LastMessage() {
        return RecordedMessages().empty() ? "" : RecordedMessages().back().text;
    }
    static std::string Name(const char* field, size_t size) {
        return std::string(field, strnlen(field, size));
    }
};

GridSelection Cell(int32_t row, int32_t col) { return {row, col, row, col}; }
GridSelection Rows(int32_t first, int32_t last, int32_t lastCol) { return {first, 1, last, lastCol}; }

const std::string kKanji = Utf8ToCp932("測");  // two bytes
}  // namespace

// ---- IP list ----

TEST_F(RouteLists, IpCellsShowTheTableAndBlankRowsBeyondIt) {
    ThreeIps();
    const std::vector<std::string> row2 = {"   2 ", "IP", " 1", " 300.50000", " 400.25000",
                                           " 150.000", " 60.000", " 70.000"};
    for (int c = 0; c < kIpListColumns; ++c) EXPECT_EQ(FormatIpListCell(2, c), row2[c]) << c;
    EXPECT_EQ(FormatIpListCell(4, 1), "");
    // The first blank row proposes the name above and the next number; rows 1 and 2 BP, IP.
    EXPECT_EQ(ProposeIpListCell(4, 1), "EP");
    EXPECT_EQ(ProposeIpListCell(4, 2), "3");
    g_ipPointCount = 0;
    EXPECT_EQ(ProposeIpListCell(1, 1), "BP");
    EXPECT_EQ(ProposeIpListCell(1, 2), "0");
    g_ipPointCount = 1;
    EXPECT_EQ(ProposeIpListCell(2, 1), "IP");
}

TEST_F(RouteLists, IpCopyOfOneCellTakesTheTableAndOfColumnsOnlyThose) {
    ThreeIps();
    const std::string all = Cp932ToUtf8(IpListCopyText(Cell(2, 5)));
    EXPECT_EQ(all,
              " Ｎｏ\t  点名\t  番号\t     Ｘ座標 \t     Ｙ座標 \t       半径 \tパラメータ１\tパラ"
              "メータ２\t\n"
              "   1\t    BP\t     0\t     100.00000\t     200.00000\t       0.000\t       0.000\t"
              "       0.000\n"
              "   2\t    IP\t     1\t     300.50000\t     400.25000\t     150.000\t      60.000\t"
              "      70.000\n"
              "   3\t    EP\t     2\t     500.00000\t     600.00000\t       0.000\t       0.000\t"
              "       0.000\n");
    // Columns 3 to 4 selected from the bottom right; the heading row and the blank rows
    // below the table do not count.
    const std::string xy = Cp932ToUtf8(IpListCopyText({9, 4, 0, 3}));
    EXPECT_EQ(xy,
              " Ｎｏ\t     Ｘ座標 \t     Ｙ座標 \t\n"
              "   1\t     100.00000\t     200.00000\n"
              "   2\t     300.50000\t     400.25000\n"
              "   3\t     500.00000\t     600.00000\n");
    CopyIpTable(Cell(1, 1));
    EXPECT_EQ(GetClipboardText(), Utf8ToCp932(all));
    g_ipPointCount = 0;
    EXPECT_EQ(IpListCopyText(Cell(1, 1)), "");
}

TEST_F(RouteLists, IpPasteReadsCrLfAndLfAlikeAndSkipsEmptyAndHeadingLines) {
    for (const char* end : {"\r\n", "\n"}) {
        g_ipPointCount = 0;
        const std::string line = std::string("A\t1\t100\t200\t0\t0\t25") + end;
        const std::string heading = Utf8ToCp932("点名\t番号\tＸ座標\tＹ座標\t半径\tA1\tA2") + end;
        EXPECT_EQ(PasteIpText(heading + end + line + line), 2) << end;
        ASSERT_EQ(g_ipPointCount, 2);
        const IpPoint& ip = g_ipPoints[1];
        EXPECT_STREQ(ip.name, "A");
        EXPECT_EQ(ip.number, 1);
        EXPECT_EQ(ip.x, 100);
        EXPECT_EQ(ip.y, 200);
        EXPECT_EQ(ip.a2, 25);
    }
    // A last line without its line end is read; missing fields are empty or 0.
    g_ipPointCount = 0;
    EXPECT_EQ(PasteIpText("B\t7"), 1);
    EXPECT_STREQ(g_ipPoints[1].name, "B");
    EXPECT_EQ(g_ipPoints[1].number, 7);
    EXPECT_EQ(g_ipPoints[1].x, 0);
    EXPECT_EQ(g_redrawMask, -1);
}

TEST_F(RouteLists, IpPasteGivesOnlyTheLineFieldsToTheNewRecord) {
    // Values of an earlier edit in the working copy stay out of the pasted IP.
    g_ipEdit.ke1X = 9;
    g_ipEdit.radius2 = 400;
    g_ipEdit.curveType = kCurveEgg;
    g_ipPoints[1].arcLength = 77;
    PasteIpText("A\t1\t1\t2\r\n");
    EXPECT_EQ(g_ipPoints[1].ke1X, 0);
    EXPECT_EQ(g_ipPoints[1].radius2, 0);
    EXPECT_EQ(g_ipPoints[1].curveType, 0);
    EXPECT_EQ(g_ipPoints[1].arcLength, 0);
}

// A paste keeps what the field holds (it cut names to 5 bytes, so a copied list came back
// with its longer names shortened).
TEST_F(RouteLists, IpNamesAreCutToTheFieldsSevenBytesInAPasteAsWhenTyped) {
    struct Case {
        std::string pasted;
        std::string kept;
    };
    const Case cases[] = {
        {"ABCDE", "ABCDE"},
        {"ABCDEF", "ABCDEF"},
        {"ABCDEFG", "ABCDEFG"},
        {"ABCDEFGH", "ABCDEFG"},
        {"  AB  ", "AB"},
        {"ABCDEF" + kKanji, "ABCDEF"},  // the double-byte character is not split
        {"ABCD" + kKanji, "ABCD" + kKanji},
        {"AB" + kKanji + "C", "AB" + kKanji + "C"},
        {kKanji + kKanji + kKanji + "A", kKanji + kKanji + kKanji + "A"},
    };
    for (const Case& c : cases) {
        g_ipPointCount = 0;
        PasteIpText(c.pasted + "\t1\r\n");
        EXPECT_EQ(Name(g_ipPoints[1].name, sizeof g_ipPoints[1].name), c.kept) << c.pasted;
    }
    // A typed name: 7 bytes on a character boundary.
    ThreeIps();
    EXPECT_EQ(CommitIpListCell(2, 1, "ABCDEFGHI", ""), IpCellStore::kStored);
    EXPECT_EQ(Name(g_ipPoints[2].name, 8), "ABCDEFG");
    CommitIpListCell(2, 1, "ABCDEF" + kKanji, "");
    EXPECT_EQ(Name(g_ipPoints[2].name, 8), "ABCDEF");
    CommitIpListCell(2, 1, "  " + kKanji + kKanji + kKanji + kKanji, "");
    EXPECT_EQ(Name(g_ipPoints[2].name, 8), kKanji + kKanji + kKanji);
}

TEST_F(RouteLists, IpCellEditsStoreFieldsAndAppendFromTheFirstBlankRow) {
    ThreeIps();
    EXPECT_EQ(CommitIpListCell(3, 4, "  612.5", ""), IpCellStore::kStored);
    EXPECT_EQ(g_ipPoints[3].y, 612.5);
    EXPECT_EQ(g_currentIp, 3);
    EXPECT_EQ(CommitIpListCell(2, 2, "12", ""), IpCellStore::kStored);
    EXPECT_EQ(g_ipPoints[2].number, 12);
    // A name in the first blank row waits for its number.
    EXPECT_EQ(CommitIpListCell(4, 1, "IP", ""), IpCellStore::kNameOnly);
    EXPECT_EQ(g_ipPointCount, 3);
    EXPECT_EQ(g_currentIp, 0);
    g_ipPoints[4].x = 55;  // left over in the record
    g_ipPoints[4].ke2Y = 5;
    EXPECT_EQ(CommitIpListCell(4, 2, "3", "IP"), IpCellStore::kAppended);
    ASSERT_EQ(g_ipPointCount, 4);
    EXPECT_STREQ(g_ipPoints[4].name, "IP");
    EXPECT_EQ(g_ipPoints[4].number, 3);
    EXPECT_EQ(g_ipPoints[4].x, 0);
    EXPECT_EQ(g_ipPoints[4].ke2Y, 0);
    // Rows further down and empty texts store nothing.
    EXPECT_EQ(CommitIpListCell(7, 2, "3", "IP"), IpCellStore::kNothing);
    EXPECT_EQ(CommitIpListCell(5, 2, "", "IP"), IpCellStore::kNothing);
    EXPECT_EQ(g_ipPointCount, 4);
}

// A fraction typed or pasted as an IP's number is refused and told, in a listed row, in the
// first blank one and in a pasted line; a whole number, however written, is taken. Python's
// float() judges which is which.
TEST_F(RouteLists, FractionTypedAsIpNumberIsRefused) {
    const std::vector<std::string> typed = {
        "12.9", "12.5", "-3.5", "0.5", "-0.5", "12.000001", "11.999999", "12.000000000001", "998.9999999999",
        "-98.999999999999", "1e-3", "-1e-15", "12.0000000000000001", "12.0", "1.2e1", "1200e-2", "-0.0",
        "0", "999", "-99", "998.99999999999999999", " 7.25 ", "1.25e1", "-1.5e0"};
    std::string args;
    for (const std::string& t : typed) args += " '" + t + "'";
    std::istringstream back(testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for t in sys.argv[1:]: print(1 if float(t).is_integer() else 0, int(float(t)))\n'" + args)
                                .value_or(""));
    for (const std::string& t : typed) {
        int whole = -1, number = 0;
        ASSERT_TRUE(back >> whole >> number) << "Python's output ended early";
        for (const bool append : {false, true}) {
            SCOPED_TRACE(t + (append ? " appended" : " in a listed row"));
            g_ipPointCount = 0;
            ThreeIps();
            ClearRecordedMessages();
            const IpCellStore stored = CommitIpListCell(append ? 4 : 2, 2, t, "IP");
            if (whole == 1) {
                EXPECT_EQ(stored, append ? IpCellStore::kAppended : IpCellStore::kStored);
                EXPECT_EQ(g_ipPointCount, append ? 4 : 3);
                EXPECT_EQ(g_ipPoints[append ? 4 : 2].number, number);
                EXPECT_TRUE(RecordedMessages().empty());
            } else {
                EXPECT_EQ(stored, IpCellStore::kNothing);
                EXPECT_EQ(g_ipPointCount, 3);
                EXPECT_EQ(g_ipPoints[2].number, 1);
                ASSERT_EQ(RecordedMessages().size(), 1u);
                EXPECT_EQ(RecordedMessages()[0].text, "番号には整数を入力してください。");
            }
        }
        // Pasted, with a whole line after it.
        g_ipPointCount = 0;
        ClearRecordedMessages();
        EXPECT_EQ(PasteIpText("P\t" + t + "\t10\t20\r\nQ\t5\r\n"), whole == 1 ? 2 : 1) << t;
        EXPECT_EQ(g_ipPoints[1].number, whole == 1 ? number : 5) << t;
        if (whole == 1) {
            EXPECT_TRUE(RecordedMessages().empty()) << t;
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u) << t;
            EXPECT_EQ(RecordedMessages()[0].text, "番号には整数を入力してください。");
        }
    }
}

// An emptied number or coordinate cell of an IP means nothing: it is told, naming the column,
// and the IP stays where it was (an emptied X once put it at 0, kilometres away). An emptied
// radius or parameter means no curve and is 0.
TEST_F(RouteLists, EmptiedIpCellsKeepCoordinatesAndClearCurves) {
    struct Case { int32_t col; const char* emptied; bool refused; };
    const Case cases[] = {{2, "", true},   {3, "", true},  {3, "   ", true}, {3, " \t", true}, {4, "", true},
                          {5, "", false},  {6, " ", false}, {7, "", false}};
    for (const Case& c : cases) {
        g_ipPointCount = 0;
        ThreeIps();  // IP 2 with a curve
        const IpPoint before = g_ipPoints[2];
        ClearRecordedMessages();
        const IpCellStore stored = CommitIpListCell(2, c.col, c.emptied, "IP");
        SCOPED_TRACE(kIpListHeadings[c.col]);
        const IpPoint& after = g_ipPoints[2];
        if (c.refused) {
            EXPECT_EQ(stored, IpCellStore::kNothing);
            EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, std::string(kIpListHeadings[c.col]) + "には数値を入力してください。");
        } else {
            EXPECT_EQ(stored, IpCellStore::kStored);
            EXPECT_EQ(after.x, before.x);
            EXPECT_EQ(after.y, before.y);
            const double curve = c.col == 5 ? after.radius : c.col == 6 ? after.a1 : after.a2;
            EXPECT_EQ(curve, 0.0);
            EXPECT_TRUE(RecordedMessages().empty());
        }
    }
}

// An emptied station cell, as an emptied coordinate of an IP, is told and keeps the station
// where it stands.
TEST_F(RouteLists, EmptiedStationCellsKeepTheStation) {
    for (int32_t col = 2; col < kStationListColumns; ++col)
        for (const char* emptied : {"", "   ", " \t"}) {
            SCOPED_TRACE(std::string(kStationListHeadings[col]) + " <- \"" + emptied + "\"");
            g_stationCount = 0;
            FiveStations();
            g_stations[3].x = 1e6 + 0.125;
            const StationRecord before = g_stations[3];
            ClearRecordedMessages();
            EXPECT_EQ(CommitStationListCell(3, col, emptied, "NO3"), StationCellStore::kNothing);
            EXPECT_EQ(std::memcmp(&g_stations[3], &before, sizeof before), 0);
            EXPECT_EQ(LastMessage(), std::string(kStationListHeadings[col]) + "には数値を入力してください。");
        }
    // The first blank row takes no station from an emptied distance, and says nothing.
    ClearRecordedMessages();
    EXPECT_EQ(CommitStationListCell(6, 2, "", "NEW"), StationCellStore::kNothing);
    EXPECT_EQ(g_stationCount, 5);
    EXPECT_TRUE(RecordedMessages().empty());
}

// The registration dialog as the IP list: an emptied coordinate or number is told and keeps
// the IP where it is; an emptied radius or parameter takes the curve away.
TEST_F(RouteLists, EmptiedRegistrationFieldsKeepCoordinatesAndClearCurves) {
    struct Case { int id; const char* emptied; const char* told; };
    const Case cases[] = {{kCoordRegisterX, "", "Ｘ座標"},      {kCoordRegisterY, "  ", "Ｙ座標"},
                          {kCoordRegisterX, " \t", "Ｘ座標"},  {kCoordRegisterNumber, "", "番号"},
                          {kCoordRegisterRadius, "", nullptr}, {kCoordRegisterA1, " ", nullptr},
                          {kCoordRegisterA2, "", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " <- \"" + c.emptied + "\"");
        g_ipEdit = IpPoint{};
        g_ipEdit.x = -36512.125;
        g_ipEdit.y = 1e6 + 0.5;
        g_ipEdit.number = 7;
        g_ipEdit.radius = g_ipEdit.a1 = g_ipEdit.a2 = 150;
        const IpPoint before = g_ipEdit;
        ClearRecordedMessages();
        CoordRegisterFieldLeft(c.id, c.emptied);
        EXPECT_EQ(g_ipEdit.x, before.x);
        EXPECT_EQ(g_ipEdit.y, before.y);
        EXPECT_EQ(g_ipEdit.number, before.number);
        if (c.told) {
            EXPECT_EQ(std::memcmp(&g_ipEdit, &before, sizeof before), 0);
            EXPECT_EQ(LastMessage(), std::string(c.told) + "には数値を入力してください。");
            EXPECT_EQ(RecordedMessages().size(), 1u);
        } else {
            const double curve = c.id == kCoordRegisterRadius ? g_ipEdit.radius : c.id == kCoordRegisterA1 ? g_ipEdit.a1 : g_ipEdit.a2;
            EXPECT_EQ(curve, 0.0);
            EXPECT_TRUE(RecordedMessages().empty());
        }
    }
}

// A number cell or field that is typed with a text that is no number ("1O2.5" was once
// 1, "nan" was stored) is told, naming the column, and changes neither row nor table.
TEST_F(RouteLists, TypedCellsThatAreNoNumbersChangeNothing) {
    ThreeIps();
    FiveStations();
    g_plusStakeCount = 1;
    g_plusStakes[1] = 12.5;
    auto state = [] {
        std::string s = FormatString("%d %d %d |", g_ipPointCount, g_stationCount, g_plusStakeCount);
        for (int32_t i = 1; i <= g_ipPointCount; ++i) {
            const IpPoint& ip = g_ipPoints[i];
            s += FormatString(" %d,%.17g,%.17g,%.17g,%.17g,%.17g", ip.number, ip.x, ip.y, ip.radius, ip.a1, ip.a2);
        }
        for (int32_t i = 1; i <= g_stationCount; ++i) s += FormatString(" %.17g", g_stations[i].addedDistance);
        for (int32_t i = 1; i <= g_plusStakeCount; ++i) s += FormatString(" %.17g", g_plusStakes[i]);
        const IpPoint& e = g_ipEdit;
        return s + FormatString(" | %d,%.17g,%.17g,%.17g,%.17g,%.17g", e.number, e.x, e.y, e.radius, e.a1, e.a2);
    };
    std::vector<testsupport::TypedField> fields;
    for (int32_t col = 2; col < kIpListColumns; ++col)
        for (int32_t row : {2, g_ipPointCount + 1})
            fields.push_back({kIpListHeadings[col], state,
                              [col, row](const std::string& t) { CommitIpListCell(row, col, t, "IP"); }, true});
    for (int32_t col = 2; col < kStationListColumns; ++col)
        for (int32_t row : {2, g_stationCount + 1})
            fields.push_back({kStationListHeadings[col], state,
                              [col, row](const std::string& t) { CommitStationListCell(row, col, t, "S"); }, true});
    for (int32_t row : {1, 2})
        fields.push_back({"plus stake", state, [row](const std::string& t) { CommitPlusStakeCell(row, t); }, true});
    for (int id : {kCoordRegisterX, kCoordRegisterY, kCoordRegisterNumber, kCoordRegisterRadius, kCoordRegisterA1,
                   kCoordRegisterA2})
        fields.push_back({std::to_string(id), state, [id](const std::string& t) { CoordRegisterFieldLeft(id, t); }});
    for (const testsupport::TypedField& f : fields) {
        // A blank cell holds 0: only texts that are not blank are checked here.
        testsupport::TypedField checked = f;
        checked.enter = [f](const std::string& t) {
            if (t.find_first_not_of(' ') != std::string::npos) f.enter(t);
        };
        checked.blankIgnored = true;
        testsupport::ExpectBadFieldsRefused(checked);
    }
}

TEST_F(RouteLists, IpNumbersOutsideTheFileColumnAreRefusedAtInput) {
    ThreeIps();
    for (const char* typed : {"1000", "-100"}) {
        ClearRecordedMessages();
        EXPECT_EQ(CommitIpListCell(2, 2, typed, ""), IpCellStore::kNothing) << typed;
        EXPECT_EQ(g_ipPoints[2].number, 1);
        EXPECT_EQ(LastMessage(), kIpNumberRangeMessage);
        EXPECT_EQ(CommitIpListCell(4, 2, typed, "X"), IpCellStore::kNothing);
        EXPECT_EQ(g_ipPointCount, 3);
    }
    EXPECT_EQ(CommitIpListCell(2, 2, "-99", ""), IpCellStore::kStored);
    EXPECT_EQ(CommitIpListCell(2, 2, "999", ""), IpCellStore::kStored);
    ClearRecordedMessages();
    EXPECT_EQ(PasteIpText("A\t1000\r\nB\t5\r\n"), 1);
    EXPECT_STREQ(g_ipPoints[4].name, "B");
    EXPECT_EQ(LastMessage(), kIpNumberRangeMessage);
    EXPECT_FALSE(RenumberIps(997));  // 997 .. 1000
    EXPECT_EQ(g_ipPoints[4].number, 5);
    EXPECT_TRUE(RenumberIps(996));
    EXPECT_EQ(g_ipPoints[4].number, 999);
}

TEST_F(RouteLists, RenumberingFromZeroGivesBpZeroAndEpCountLessOne) {
    ThreeIps();
    AddIp("IP", 17, 1, 1);
    AddIp("EP", 40, 2, 2);
    EXPECT_TRUE(RenumberIps(0));
    for (int32_t i = 1; i <= 5; ++i) EXPECT_EQ(g_ipPoints[i].number, i - 1);
    EXPECT_EQ(g_redrawMask, -1);
}

TEST_F(RouteLists, IpInsertDuplicatesTheRowAndDeleteTakesTheSelectedRows) {
    ThreeIps();
    EXPECT_FALSE(InsertIpListRow({2, 3, 2, 3}));  // one column names no row
    EXPECT_EQ(LastMessage(), kInsertRowNeeded);
    EXPECT_TRUE(InsertIpListRow(Rows(2, 2, 7)));
    ASSERT_EQ(g_ipPointCount, 4);
    EXPECT_STREQ(g_ipPoints[3].name, "IP");
    EXPECT_EQ(g_ipPoints[3].number, g_ipPoints[2].number);
    EXPECT_STREQ(g_ipPoints[4].name, "EP");
    // Below the last IP: a cleared IP.
    g_ipPoints[5].x = 42;
    EXPECT_TRUE(InsertIpListRow(Rows(9, 9, 7)));
    ASSERT_EQ(g_ipPointCount, 5);
    EXPECT_EQ(g_ipPoints[5].x, 0);
    // Rows 4 to 9 reach into the blank rows: IPs 4 and 5 go.
    EXPECT_FALSE(DeleteIpListRows({4, 2, 9, 2}));
    EXPECT_EQ(LastMessage(), kDeleteRowNeeded);
    EXPECT_TRUE(DeleteIpListRows(Rows(9, 4, 7)));
    EXPECT_EQ(g_ipPointCount, 3);
    EXPECT_STREQ(g_ipPoints[3].name, "IP");
    g_ipPointCount = 1;
    ClearRecordedMessages();
    EXPECT_FALSE(InsertIpListRow(Rows(1, 1, 7)));
    EXPECT_EQ(LastMessage(), "１点しか入力されていません");
}

TEST_F(RouteLists, DeleteAllAsksAgainForTheStations) {
    ThreeIps();
    AddStation("NO1", 0, 1, 1);
    QueueMessageAnswer(msg::kIdYes);
    QueueMessageAnswer(msg::kIdNo);
    DeleteAllIps();
    EXPECT_EQ(g_ipPointCount, 0);
    EXPECT_EQ(g_stationCount, 1);
    ThreeIps();
    QueueMessageAnswer(msg::kIdNo);
    DeleteAllIps();
    EXPECT_EQ(g_ipPointCount, 3);
}

TEST_F(RouteLists, EveryWayIntoTheIpTableStopsAtItsCapacity) {
    for (int32_t i = 0; i < kMaxIpPoints - 1; ++i) AddIp("IP", i % 900, i, i);
    std::string text;
    for (int i = 0; i < 3; ++i) text += "Z\t1\t5\t5\r\n";
    EXPECT_EQ(PasteIpText(text), 1);
    EXPECT_EQ(g_ipPointCount, kMaxIpPoints);
    EXPECT_EQ(LastMessage(), kIpLimitMessage);
    EXPECT_EQ(std::count_if(RecordedMessages().begin(), RecordedMessages().end(),
                            [](const RecordedMessage& m) { return m.text == kIpLimitMessage; }),
              1);
    ClearRecordedMessages();
    EXPECT_FALSE(InsertIpListRow(Rows(2, 2, 7)));
    EXPECT_EQ(LastMessage(), kIpLimitMessage);
    EXPECT_EQ(CommitIpListCell(kMaxIpPoints + 1, 2, "3", "IP"), IpCellStore::kNothing);
    EXPECT_EQ(g_ipPointCount, kMaxIpPoints);
}

// ---- Station list ----

TEST_F(RouteLists, StationCellsAndCopies) {
    FiveStations();
    std::snprintf(g_stations[1].name, sizeof g_stations[1].name, "%s", "ABCDEFGHIJKLMNO");
    EXPECT_EQ(FormatStationListCell(1, 1), "ABCDEFGHIJKLMN");  // shown to 14
    EXPECT_EQ(FormatStationListCell(2, 0), "   2 ");
    EXPECT_EQ(FormatStationListCell(2, 6), " 9.00000");
    EXPECT_EQ(FormatStationListCell(6, 1), "");

    // Columns 3 to 4 over rows 2 to 5.
    EXPECT_EQ(Cp932ToUtf8(StationListCopyText({5, 4, 2, 3})),
              "Ｎｏ\t  センターＸ\t  センターＹ\t\n"
              "   2\t      20.00000\t      10.00000\n"
              "   3\t      30.00000\t      15.00000\n"
              "   4\t      40.00000\t      20.00000\n"
              "   5\t      50.00000\t      25.00000\n");
    const std::string all = Cp932ToUtf8(StationListCopyText(Cell(3, 3)));
    EXPECT_EQ(all.substr(0, all.find('\n') + 1),
              "Ｎｏ\t点名\t    追加距離\t  センターＸ\t  センターＹ\t    左測点Ｘ\t    左測点Ｙ\t"
              "    右測点Ｘ\t    右測点Ｙ\t\n");
    EXPECT_NE(all.find("   5\tNO5\t      80.00000\t      50.00000\t      25.00000\t      51.00000\t"
                       "      24.00000\t      49.00000\t      26.00000\n"),
              std::string::npos);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 6);
}

TEST_F(RouteLists, StationPasteReadsCrLfAndLfAlike) {
    for (const char* end : {"\r\n", "\n"}) {
        g_stationCount = 0;
        const std::string line = std::string("A\t10\t1\t2\t3\t4\t5\t6") + end;
        EXPECT_EQ(PasteStationText(end + Utf8ToCp932("点名\t追加距離\tX") + end + line), 1);
        ASSERT_EQ(g_stationCount, 1);
        const StationRecord& s = g_stations[1];
        EXPECT_STREQ(s.name, "A");
        EXPECT_EQ(s.kind, 2);
        EXPECT_EQ(s.addedDistance, 10);
        EXPECT_EQ(s.x, 1);
        EXPECT_EQ(s.y, 2);
        EXPECT_EQ(s.leftX, 3);
        EXPECT_EQ(s.leftY, 4);
        EXPECT_EQ(s.rightX, 5);
        EXPECT_EQ(s.rightY, 6) << "line end " << (end[0] == '\r' ? "CR LF" : "LF");
    }
    // Names to the 15 bytes a station holds; 15 kept whole.
    g_stationCount = 0;
    PasteStationText("ABCDEFGHIJKLMNOPQRST\t1\r\nABCDEFGHIJKLMNO\t2\r\n");
    EXPECT_STREQ(g_stations[1].name, "ABCDEFGHIJKLMNO");
    EXPECT_STREQ(g_stations[2].name, "ABCDEFGHIJKLMNO");
}

// A copy of the station list pastes back with every name whole, up to the fifteen bytes a
// station holds: a double-byte character (a full-width comma among them) in the last two.
TEST_F(RouteLists, StationCopiesPasteBackWithTheirWholeNames) {
    const std::string names[] = {"ABCDEFGHIJKLMNO", std::string(13, 'A') + "\x81\x43", std::string(13, 'B') + kKanji,
                                 "AB\x81\x43" "CDEFGHIJKLM", std::string(14, 'C'), kKanji + kKanji + "D"};
    g_stationCount = 0;
    for (size_t i = 0; i < std::size(names); ++i) AddStation(names[i].c_str(), 10.0 * i, 1, 2);
    const std::string copy = StationListCopyText(Cell(1, 1));
    g_stationCount = 0;
    ASSERT_EQ(PasteStationText(copy), static_cast<int32_t>(std::size(names))) << Cp932ToUtf8(copy);
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(Name(g_stations[i + 1].name, sizeof g_stations[i + 1].name), names[i]) << Cp932ToUtf8(names[i]);
    }
}

TEST_F(RouteLists, StationCellEditsAndTheTypedStation) {
    FiveStations();
    EXPECT_EQ(CommitStationListCell(2, 7, " 12.25", ""), StationCellStore::kStored);
    EXPECT_EQ(g_stations[2].rightX, 12.25);
    EXPECT_EQ(g_currentStation, 2);
    CommitStationListCell(2, 1, "ABCDEFGHIJKLMNOPQ", "");
    EXPECT_STREQ(g_stations[2].name, "ABCDEFGHIJKLMNO");  // the field's 15 bytes
    EXPECT_EQ(CommitStationListCell(6, 1, "NO6", ""), StationCellStore::kNameOnly);
    EXPECT_EQ(g_stationCount, 5);
    g_stations[6].x = 99;
    g_stations[6].kind = 7;
    EXPECT_EQ(CommitStationListCell(6, 2, "100", "NO6"), StationCellStore::kAppended);
    ASSERT_EQ(g_stationCount, 6);
    const StationRecord& s = g_stations[6];
    EXPECT_STREQ(s.name, "NO6");
    EXPECT_EQ(s.addedDistance, 100);
    EXPECT_EQ(s.kind, 2);
    EXPECT_EQ(s.number, 6);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(CommitStationListCell(9, 2, "100", "NO9"), StationCellStore::kNothing);
}

// Stations stay in chainage order through every edit: an added distance typed past a
// neighbour, an appended station before the last, a paste out of order are refused with a
// message and change nothing (the sections between stations would carry negative lengths).
TEST_F(RouteLists, StationEditsKeepChainageOrder) {
    struct Case {
        const char* what;
        int32_t row;
        const char* typed;
        bool stored;
    };
    const Case cases[] = {
        {"past the next", 3, "70", false},   {"before the previous", 3, "10", false},
        {"a hair past the next", 3, "60.000001", false}, {"between", 3, "25", true},
        {"on the previous", 3, "20", true},  {"on the next", 3, "60", true},
        {"first, below nothing", 1, "-5", true}, {"first past the second", 1, "21", false},
        {"last, beyond nothing", 5, "1e6", true}, {"last before the one above", 5, "59", false},
        {"appended before the last", 6, "79.5", false}, {"appended on the last", 6, "80", true},
        {"appended beyond", 6, "100", true},
    };
    for (const Case& c : cases) {
        g_stationCount = 0;
        FiveStations();
        ClearRecordedMessages();
        const std::vector<StationRecord> before(g_stations + 1, g_stations + 1 + g_stationCount);
        const StationCellStore got = CommitStationListCell(c.row, 2, c.typed, "S");
        if (c.stored) {
            EXPECT_NE(got, StationCellStore::kNothing) << c.what;
            EXPECT_TRUE(RecordedMessages().empty()) << c.what;
            EXPECT_EQ(g_stations[c.row].addedDistance, std::stod(c.typed)) << c.what;
        } else {
            EXPECT_EQ(got, StationCellStore::kNothing) << c.what;
            EXPECT_EQ(LastMessage().rfind(kStationOrderMessage, 0), 0u) << c.what << ": " << LastMessage();
            ASSERT_EQ(g_stationCount, 5) << c.what;
            for (int32_t j = 1; j <= 5; ++j)
                EXPECT_EQ(std::memcmp(&g_stations[j], &before[j - 1], sizeof(StationRecord)), 0) << c.what << " " << j;
        }
    }
    // A paste follows the last station in order, or nothing of it is taken.
    g_stationCount = 0;
    FiveStations();
    ClearRecordedMessages();
    EXPECT_EQ(PasteStationText("A\t90\r\nB\t85\r\n"), 0);
    EXPECT_EQ(LastMessage().rfind(kStationOrderMessage, 0), 0u);
    EXPECT_EQ(PasteStationText("A\t70\r\n"), 0);
    EXPECT_EQ(g_stationCount, 5);
    EXPECT_EQ(PasteStationText("A\t80\r\nB\t95\r\n"), 2);
    EXPECT_EQ(g_stationCount, 7);
    // A new station below the last stands at its chainage until its own is typed.
    EXPECT_TRUE(InsertStationListRow(Rows(20, 20, 8)));
    EXPECT_EQ(g_stations[8].addedDistance, 95);
}

// An arbitrary section, which the mouse tool appends after the route at distance 0, stands
// on its own: the route's stations keep their order among themselves past it, and its own
// distance is typed freely. Once the EP could only be typed down to 0, the section's own
// distance had to pass the EP's, and a station pasted or appended after it could go back
// behind the EP.
TEST_F(RouteLists, ArbitrarySectionsStandOutsideTheChainageOrder) {
    struct Case {
        const char* what;
        int32_t row;
        const char* typed;  // typed into the distance column, or pasted when row is 0
        bool taken;
    };
    const Case cases[] = {
        {"EP onward", 5, "85", true},           {"EP behind the one above", 5, "59", false},
        {"the section's own", 6, "7", true},    {"the section's own, far on", 6, "1000", true},
        {"appended behind EP", 7, "50", false}, {"appended on EP", 7, "80", true},
        {"pasted behind EP", 0, "A\t50\r\n", false}, {"pasted beyond EP", 0, "A\t90\r\n", true},
    };
    for (const Case& c : cases) {
        g_stationCount = 0;
        FiveStations();  // 0 to 80
        AddStation("", 0, 40, 70);
        g_stations[6].kind = kStationArbitrarySection;
        g_stations[6].number = 0;
        ClearRecordedMessages();
        const int32_t stored =
            c.row == 0 ? PasteStationText(c.typed)
                       : static_cast<int32_t>(CommitStationListCell(c.row, 2, c.typed, "S") != StationCellStore::kNothing);
        EXPECT_EQ(stored != 0, c.taken) << c.what << ": " << LastMessage();
        EXPECT_EQ(RecordedMessages().empty(), c.taken) << c.what;
        EXPECT_EQ(g_stationCount, c.taken && c.row != 5 && c.row != 6 ? 7 : 6) << c.what;
        // The route's stations, whichever rows they hold, never go back in chainage.
        double last = -1;
        for (int32_t j = 1; j <= g_stationCount; ++j) {
            if (g_stations[j].kind == kStationArbitrarySection) continue;
            EXPECT_GE(g_stations[j].addedDistance, last) << c.what << " station " << j;
            last = g_stations[j].addedDistance;
        }
    }
}

// Random runs of edits, appends, pastes, inserts and deletes: the stations never go back
// in chainage, and every refused edit left them as they were.
TEST_F(RouteLists, RandomStationEditsKeepChainageOrder) {
    const int runs = testsupport::RandomCaseCount(300);
    std::mt19937 rng(67);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int refused = 0;
    for (int run = 0; run < runs; ++run) {
        g_stationCount = 0;
        FiveStations();
        for (int step = 0; step < 30; ++step) {
            const int32_t n = g_stationCount;
            const std::vector<StationRecord> before(g_stations + 1, g_stations + 1 + n);
            ClearRecordedMessages();
            char typed[64];
            // Values on, a hair beside and well beyond the neighbours.
            const int32_t row = 1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(n + 1));
            double value = uniform(-20, 120);
            if (n > 0 && rng() % 2) {
                const double near = g_stations[1 + rng() % static_cast<uint32_t>(n)].addedDistance;
                const double hairs[] = {0, 1e-12, -1e-12, 1e-6, -1e-6, 1e-3, -1e-3};
                value = near + hairs[rng() % 7];
            }
            std::snprintf(typed, sizeof typed, "%.17g", value);
            switch (rng() % 5) {
                case 0:
                case 1:
                    CommitStationListCell(row, 2, typed, "S");
                    break;
                case 2: {
                    char line[160];
                    std::snprintf(line, sizeof line, "P\t%s\r\nQ\t%.17g\r\n", typed, value + uniform(-5, 5));
                    PasteStationText(line);
                    break;
                }
                case 3:
                    InsertStationListRow(Rows(row, row, 8));
                    break;
                default:
                    if (n > 2) DeleteStationListRows(Rows(row, row, 8));
                    break;
            }
            if (!RecordedMessages().empty()) {
                ++refused;
                ASSERT_EQ(g_stationCount, n) << "run " << run;
                for (int32_t j = 1; j <= n; ++j)
                    ASSERT_EQ(std::memcmp(&g_stations[j], &before[j - 1], sizeof(StationRecord)), 0) << "run " << run;
            }
            for (int32_t j = 2; j <= g_stationCount; ++j)
                ASSERT_LE(g_stations[j - 1].addedDistance, g_stations[j].addedDistance)
                    << "run " << run << " step " << step << " station " << j;
        }
    }
    EXPECT_GT(refused, 0);
}

TEST_F(RouteLists, StationInsertDeleteMarksAndSwap) {
    FiveStations();
    EXPECT_TRUE(InsertStationListRow(Rows(2, 2, 8)));
    ASSERT_EQ(g_stationCount, 6);
    EXPECT_STREQ(g_stations[2].name, "NO2");
    EXPECT_STREQ(g_stations[3].name, "NO2");
    EXPECT_STREQ(g_stations[4].name, "NO3");
    EXPECT_TRUE(InsertStationListRow(Rows(20, 20, 8)));  // below the last: a cleared one
    EXPECT_EQ(g_stations[7].kind, 2);
    EXPECT_EQ(g_stations[7].number, 7);
    EXPECT_EQ(g_stations[7].x, 0);
    g_stationCount = 5;
    // Rows 3 to 9 with five stations: 3 to 5 go.
    EXPECT_TRUE(DeleteStationListRows(Rows(3, 9, 8)));
    EXPECT_EQ(g_stationCount, 2);
    FiveStations();  // now 7
    std::vector<bool> marked(10, false);
    marked[1] = marked[4] = true;
    EXPECT_TRUE(DeleteMarkedStations(marked));
    EXPECT_EQ(g_stationCount, 5);
    const char* kept[] = {"NO2", "NO1", "NO3", "NO4", "NO5"};  // of NO1 NO2 NO1 NO2 NO3 NO4 NO5
    for (int i = 1; i <= 5; ++i) EXPECT_STREQ(g_stations[i].name, kept[i - 1]);
    const double leftX = g_stations[1].leftX, rightY = g_stations[1].rightY;
    SwapStationSides();
    EXPECT_EQ(g_stations[1].rightX, leftX);
    EXPECT_EQ(g_stations[1].leftY, rightY);
}

TEST_F(RouteLists, StationDeleteAllAsks) {
    FiveStations();
    QueueMessageAnswer(msg::kIdNo);
    EXPECT_FALSE(DeleteAllStations());
    EXPECT_EQ(g_stationCount, 5);
    EXPECT_TRUE(DeleteAllStations());
    EXPECT_EQ(g_stationCount, 0);
}

TEST_F(RouteLists, StationBlockThatCannotGrowStopsTheAppendsWithItsMessage) {
    while (g_stationCount < 45) AddStation("S", 0, 1, 1);
    const int32_t capacity = g_stationCapacity;
    ASSERT_LT(capacity, 45 + 10);  // the paste must grow the block
    InjectAllocationFailures(0, 5);
    EXPECT_EQ(PasteStationText("A\t1\r\nB\t2\r\n"), 0);
    EXPECT_EQ(LastMessage(), kStationMemoryMessage);
    EXPECT_EQ(g_stationCapacity, capacity);
    EXPECT_EQ(CommitStationListCell(46, 2, "100", "S"), StationCellStore::kNothing);
    EXPECT_EQ(g_stationCount, 45);
}

// ---- Plus stakes ----

TEST_F(RouteLists, PlusStakesSortWithoutRepeats) {
    const double stakes[] = {40, 20, 40, 30};
    for (double v : stakes) g_plusStakes[++g_plusStakeCount] = v;
    EXPECT_EQ(SortPlusStakes(), 0);
    ASSERT_EQ(g_plusStakeCount, 3);
    EXPECT_EQ(g_plusStakes[1], 20);
    EXPECT_EQ(g_plusStakes[2], 30);
    EXPECT_EQ(g_plusStakes[3], 40);
    EXPECT_EQ(FormatPlusStakeCell(4, 1), "");
    EXPECT_EQ(FormatPlusStakeCell(3, 1), " 40.000");
    g_plusStakeCount = 1;
    EXPECT_EQ(SortPlusStakes(), 1);
}

// A copy of the IP or station list, the whole table or a block of its columns, pastes back
// as the rows it holds: the number column dropped, each field in its column, the columns not
// copied empty. Random values near 1e6 m with up to 4 decimals, -0, names of double-byte
// characters up to the IP field's 7 bytes; witness: std::from_chars of the decimals written.
TEST_F(RouteLists, RandomListCopiesPasteBackAsTheirRows) {
    std::mt19937_64 rng(151215);
    const auto decimal = [&rng] {
        std::string text;
        switch (rng() % 4) {
            case 0: text = "-0"; break;
            case 1: text = FormatString("%d.%04d", 1000000 - static_cast<int>(rng() % 3), static_cast<int>(rng() % 10000)); break;
            case 2: text = FormatString("-%d.%04d", static_cast<int>(rng() % 1000), static_cast<int>(rng() % 10000)); break;
            default: text = FormatString("%d.%03d", static_cast<int>(rng() % 2000), static_cast<int>(rng() % 1000)); break;
        }
        double v = 0;
        std::from_chars(text.data() + (text[0] == '-'), text.data() + text.size(), v);
        return text[0] == '-' ? -v : v;
    };
    const std::string names[] = {"",       "BP",     "IP12", kKanji, kKanji + kKanji, "A" + kKanji + "B",
                                 "IP12345", "ABCDEF", kKanji + kKanji + kKanji + "A"};
    const int32_t n = testsupport::RandomCaseCount(40);
    for (int32_t trial = 0; trial < n; ++trial) {
        const int32_t rows = 1 + static_cast<int32_t>(rng() % 4);
        const int32_t c1 = 1 + static_cast<int32_t>(rng() % 7), c2 = c1 + static_cast<int32_t>(rng() % (8 - c1));
        // A single cell selected copies the whole table.
        const bool whole = rng() % 2 || (rows == 1 && c1 == c2);
        const GridSelection block = whole ? Cell(1, 1) : GridSelection{1, c1, rows, c2};
        const auto in = [&](int32_t col) { return whole || (col >= c1 && col <= c2); };

        g_ipPointCount = 0;
        for (int32_t r = 0; r < rows; ++r) {
            AddIp("", static_cast<int32_t>(rng() % 499), decimal(), decimal(), std::fabs(decimal()),
                  std::fabs(decimal()), std::fabs(decimal()));
            const std::string& name = names[rng() % std::size(names)];
            std::memcpy(g_ipPoints[g_ipPointCount].name, name.data(), name.size());
        }
        std::vector<IpPoint> before(g_ipPoints + 1, g_ipPoints + 1 + rows);
        const std::string ipCopy = IpListCopyText(block);
        g_ipPointCount = 0;
        ClearRecordedMessages();
        ASSERT_EQ(PasteIpText(ipCopy), rows) << Cp932ToUtf8(ipCopy);
        EXPECT_TRUE(RecordedMessages().empty()) << Cp932ToUtf8(ipCopy);
        for (int32_t r = 0; r < rows; ++r) {
            const IpPoint& a = before[r];
            const IpPoint& b = g_ipPoints[r + 1];
            const std::string trace = Cp932ToUtf8(ipCopy) + " row " + std::to_string(r + 1);
            EXPECT_EQ(Name(b.name, sizeof b.name), in(1) ? Name(a.name, sizeof a.name) : "") << trace;
            EXPECT_EQ(b.number, in(2) ? a.number : 0) << trace;
            EXPECT_EQ(b.x, in(3) ? a.x : 0) << trace;
            EXPECT_EQ(b.y, in(4) ? a.y : 0) << trace;
            EXPECT_EQ(b.radius, in(5) ? a.radius : 0) << trace;
            EXPECT_EQ(b.a1, in(6) ? a.a1 : 0) << trace;
            EXPECT_EQ(b.a2, in(7) ? a.a2 : 0) << trace;
        }

        g_stationCount = 0;
        double added = 0;
        for (int32_t r = 0; r < rows; ++r) {
            AddStation("", added += std::fabs(decimal()), decimal(), decimal());
            const std::string& name = names[rng() % std::size(names)];
            std::memcpy(g_stations[g_stationCount].name, name.data(), name.size());
        }
        std::vector<StationRecord> stations(g_stations + 1, g_stations + 1 + rows);
        const GridSelection stationBlock = whole ? Cell(1, 1) : GridSelection{1, c1, rows, c2 + 1};
        const auto has = [&](int32_t col) { return whole || (col >= c1 && col <= c2 + 1); };
        const std::string stationCopy = StationListCopyText(stationBlock);
        g_stationCount = 0;
        ClearRecordedMessages();
        ASSERT_EQ(PasteStationText(stationCopy), rows) << Cp932ToUtf8(stationCopy);
        EXPECT_TRUE(RecordedMessages().empty()) << Cp932ToUtf8(stationCopy);
        for (int32_t r = 0; r < rows; ++r) {
            const StationRecord& a = stations[r];
            const StationRecord& b = g_stations[r + 1];
            const std::string trace = Cp932ToUtf8(stationCopy) + " row " + std::to_string(r + 1);
            EXPECT_EQ(Name(b.name, sizeof b.name), has(1) ? Name(a.name, sizeof a.name) : "") << trace;
            const double want[] = {a.addedDistance, a.x, a.y, a.leftX, a.leftY, a.rightX, a.rightY};
            const double got[] = {b.addedDistance, b.x, b.y, b.leftX, b.leftY, b.rightX, b.rightY};
            for (int32_t k = 0; k < 7; ++k) {
                // The sides are a millimetre's sums of the centre: the copy's 5 decimals hold them.
                const double w = has(k + 2) ? std::round(want[k] * 1e5) / 1e5 : 0;
                EXPECT_NEAR(got[k], w, 1e-9 * std::max(1.0, std::fabs(w))) << trace << " col " << k + 2;
            }
        }
    }
}

// A block from a text editor (blanks, commas, semicolons, full-width digits) is no row of
// ours: the paste says so instead of adding nothing without a word. Our own copies' headings
// and a spreadsheet's column titles pass silently.
TEST_F(RouteLists, PastesTellOfLinesTheyCouldNotRead) {
    const struct {
        const char* utf8;
        bool row;
    } lines[] = {
        {"100.5 1", true},    {"100,5", true},       {"100.5;1", true},   {"１００．５\t１", true},
        {"－３", true},        {"IP1 1 100 200", true}, {"A　5", true},      {"1e6", true},
        {"+.5", true},        {"BP", false},         {"A1\tA2", false},   {"パラメータ１\tパラメータ２", false},
        {"追加距離", false},  {"点名\t番号\tＸ座標\tＹ座標\t半径\tA1\tA2", false},
    };
    for (const auto& l : lines) EXPECT_EQ(LooksLikeTableRow(Utf8ToCp932(l.utf8)), l.row) << l.utf8;
    ThreeIps();
    for (double v : {12.5, 40.0}) g_plusStakes[++g_plusStakeCount] = v;
    g_stationCount = 0;
    for (const std::string& copy : {IpListCopyText(Cell(1, 1)), PlusStakeCopyText()})
        EXPECT_FALSE(LooksLikeTableRow(copy.substr(0, copy.find('\n')))) << Cp932ToUtf8(copy);

    const std::string none = "貼り付けられる行がありません。";
    const std::string tabs = "数値をタブで区切った行だけを貼り付けます。\n読み取れなかった行: ";
    const struct {
        const char* name;
        int32_t (*paste)(const std::string&);
        std::string text;  // UTF-8
        int32_t added;
        std::string message;  // empty: none
    } cases[] = {
        {"IP", PasteIpText, "A 1 100 200\r\nB 2 300 400\r\n", 0, none + "\n" + tabs + "2"},
        {"IP", PasteIpText, "A\t1;100;200\r\nB\t2\t300\t400", 1, tabs + "1"},
        {"IP", PasteIpText, "abc\r\n", 0, none},
        {"IP", PasteIpText, "A\t1\t100\t200\r\n", 1, ""},
        {"station", PasteStationText, "A 10\nB 20\n", 0, none + "\n" + tabs + "2"},
        {"station", PasteStationText, "A\t１０\r\n", 0, none + "\n" + tabs + "1"},
        {"station", PasteStationText, "点名\t追加距離\r\nA\t10\r\n", 1, ""},
        {"stake", PastePlusStakeText, "12,5\r\n", 0, none + "\n" + tabs + "1"},
        {"stake", PastePlusStakeText, "5\r\n１０\r\n6\r\n", 2, tabs + "1"},
        {"stake", PastePlusStakeText, Cp932ToUtf8(PlusStakeCopyText()), 2, ""},
    };
    for (const auto& c : cases) {
        g_ipPointCount = 0;
        g_stationCount = 0;
        g_plusStakeCount = 0;
        ClearRecordedMessages();
        EXPECT_EQ(c.paste(Utf8ToCp932(c.text)), c.added) << c.name << " " << c.text;
        if (c.message.empty()) {
            EXPECT_TRUE(RecordedMessages().empty()) << c.name << " " << c.text;
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u) << c.name << " " << c.text;
            EXPECT_EQ(RecordedMessages()[0].text, c.message) << c.name << " " << c.text;
        }
    }
    // A paste that others have explained already (the table full) says nothing more.
    g_plusStakeCount = kMaxPlusStakes;
    ClearRecordedMessages();
    EXPECT_EQ(PastePlusStakeText("1\r\n"), 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text, kPlusStakeLimitMessage);
}

TEST_F(RouteLists, PlusStakeCopyPastesBackWithoutItsHeading) {
    for (double v : {12.5, 40.0}) g_plusStakes[++g_plusStakeCount] = v;
    const std::string copy = PlusStakeCopyText();
    EXPECT_EQ(Cp932ToUtf8(copy), "追加距離\n      12.50000\n      40.00000\n");
    g_plusStakeCount = 0;
    EXPECT_EQ(PastePlusStakeText(copy), 2);
    EXPECT_EQ(g_plusStakes[1], 12.5);
    // LF alone keeps the last character; a value before a TAB counts; empty lines skip.
    g_plusStakeCount = 0;
    EXPECT_EQ(PastePlusStakeText("12.5\n\n7\tx\r\n"), 2);
    EXPECT_EQ(g_plusStakes[1], 12.5);
    EXPECT_EQ(g_plusStakes[2], 7);
}

TEST_F(RouteLists, PlusStakeInsertDeleteAndCells) {
    for (double v : {10.0, 20.0, 30.0}) g_plusStakes[++g_plusStakeCount] = v;
    EXPECT_TRUE(InsertPlusStakeRow(Cell(2, 1)));
    ASSERT_EQ(g_plusStakeCount, 4);
    EXPECT_EQ(g_plusStakes[2], 20);
    EXPECT_EQ(g_plusStakes[3], 20);
    g_plusStakes[5] = 99;
    EXPECT_TRUE(InsertPlusStakeRow(Cell(8, 1)));  // below the last: a stake of 0
    EXPECT_EQ(g_plusStakes[5], 0);
    g_plusStakeCount = 5;
    for (int i = 1; i <= 5; ++i) g_plusStakes[i] = i;
    EXPECT_TRUE(DeletePlusStakeRows({4, 1, 7, 1}));
    EXPECT_EQ(g_plusStakeCount, 3);
    EXPECT_FALSE(DeletePlusStakeRows(Cell(0, 1)));
    EXPECT_EQ(LastMessage(), kDeleteRowNeeded);
    EXPECT_EQ(CommitPlusStakeCell(2, " 25"), PlusStakeCellStore::kStored);
    EXPECT_EQ(g_plusStakes[2], 25);
    EXPECT_EQ(CommitPlusStakeCell(4, "35"), PlusStakeCellStore::kAppended);
    EXPECT_EQ(g_plusStakeCount, 4);
    EXPECT_EQ(CommitPlusStakeCell(6, "35"), PlusStakeCellStore::kNothing);
}

TEST_F(RouteLists, EveryWayIntoThePlusStakesStopsAtTheirCapacity) {
    for (int32_t i = 1; i < kMaxPlusStakes; ++i) g_plusStakes[++g_plusStakeCount] = i;
    EXPECT_EQ(PastePlusStakeText("5000\r\n5001\r\n5002\r\n"), 1);
    EXPECT_EQ(g_plusStakeCount, kMaxPlusStakes);
    EXPECT_EQ(LastMessage(), kPlusStakeLimitMessage);
    ClearRecordedMessages();
    EXPECT_FALSE(InsertPlusStakeRow(Cell(2, 1)));
    EXPECT_EQ(LastMessage(), kPlusStakeLimitMessage);
    EXPECT_EQ(CommitPlusStakeCell(kMaxPlusStakes + 1, "1"), PlusStakeCellStore::kNothing);
    EXPECT_EQ(g_plusStakeCount, kMaxPlusStakes);
}

// ---- All lists ----

// Coordinates, chainages, radii and clothoid parameters on and a hair beside what the
// lists' decimals show as zero: every cell and every table copied to the clipboard shows
// "0.00000" or "0.000" (as Python's float() reads them) and never "-0.00000", which some
// spreadsheets and readers take as a value of its own. Before, a coordinate of -1e-7 was
// copied as "-0.00000".
TEST_F(RouteLists, CellsAndCopiedTablesShowZeroWithoutASign) {
    std::mt19937_64 rng(6607);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nostrel_lists_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::string> texts;
    const int32_t count = testsupport::RandomCaseCount(20);
    for (int32_t n = 0; n < count; ++n) {
        InitDataModel();
        for (int32_t i = 0; i < 4; ++i) {
            AddIp(i == 0 ? "BP" : i == 3 ? "EP" : "IP", i, testsupport::DrawNearPrintedZeroAt(rng, 5),
                  testsupport::DrawNearPrintedZeroAt(rng, 5), testsupport::DrawNearPrintedZeroAt(rng, 3),
                  testsupport::DrawNearPrintedZeroAt(rng, 3), testsupport::DrawNearPrintedZeroAt(rng, 3));
            AddStation("NO", testsupport::DrawNearPrintedZeroAt(rng, 5), testsupport::DrawNearPrintedZeroAt(rng, 5),
                       testsupport::DrawNearPrintedZeroAt(rng, 5));
            StationRecord& s = g_stations[g_stationCount];
            s.leftX = testsupport::DrawNearPrintedZeroAt(rng, 5), s.leftY = testsupport::DrawNearPrintedZeroAt(rng, 5);
            s.rightX = testsupport::DrawNearPrintedZeroAt(rng, 5), s.rightY = testsupport::DrawNearPrintedZeroAt(rng, 5);
            g_plusStakes[++g_plusStakeCount] = testsupport::DrawNearPrintedZeroAt(rng, 5);
        }
        texts.push_back(IpListCopyText(Cell(1, 1)));
        texts.push_back(StationListCopyText(Cell(1, 1)));
        texts.push_back(PlusStakeCopyText());
        std::string cells;
        for (int32_t row = 1; row <= 4; ++row) {
            for (int32_t col = 2; col < kIpListColumns; ++col) cells += FormatIpListCell(row, col) + "\n";
            for (int32_t col = 2; col < kStationListColumns; ++col) cells += FormatStationListCell(row, col) + "\n";
            cells += FormatPlusStakeCell(row, 1) + "\n";
        }
        texts.push_back(cells);
    }
    EXPECT_EQ(testsupport::SignedZeroFields(texts, dir), std::vector<std::string>{});
    std::filesystem::remove_all(dir);
}

// Radii, clothoid parameters and plus stakes typed with more decimals than the lists show
// (A 1.41421357, a clothoid exactly as long as the route tolerance on R 200), tiny, huge,
// negative or zero: each cell shows a text that Python's float() reads as the value, so
// that tabbing through the cell (which stores what it shows) leaves the value as it was,
// and the copied table pasted into an empty list gives the same values. Before, the cell
// showed 1.414 and Tab made the clothoid shorter than the tolerance.
TEST_F(RouteLists, TypedValuesComeBackFromTheirCellsAndCopies) {
    const double values[] = {1.41421357, 200, 0.0004, 1e-9, 1234.5678, 12345678.9, 130.2505, 0.1 + 0.2, -0.0,
                             45.000001, 999999.9999, 3e-320};
    std::string texts, meant;
    for (const double v : values) {
        SCOPED_TRACE(FormatString("%.17g", v));
        InitDataModel();
        AddIp("BP", 0, 0, 0);
        AddIp("IP", 1, 100, 10, v, v, v);
        AddIp("EP", 2, 200, 0);
        g_plusStakes[++g_plusStakeCount] = v;
        for (int32_t col = 5; col <= 7; ++col) {
            const std::string shown = FormatIpListCell(2, col);
            texts += shown + "\n";
            meant += FormatString("%.17g\n", v);
            CommitIpListCell(2, col, shown, "IP");
        }
        const std::string stake = FormatPlusStakeCell(1, 1);
        texts += stake + "\n";
        meant += FormatString("%.17g\n", v);
        EXPECT_EQ(CommitPlusStakeCell(1, stake), PlusStakeCellStore::kStored);
        EXPECT_EQ(g_ipPoints[2].radius, v);
        EXPECT_EQ(g_ipPoints[2].a1, v);
        EXPECT_EQ(g_ipPoints[2].a2, v);
        EXPECT_EQ(g_plusStakes[1], v);

        // The IP table pasted without its row numbers, as the paste takes it.
        std::string ips;
        std::istringstream copied(IpListCopyText(Cell(1, 1)));
        for (std::string line; std::getline(copied, line);) ips += line.substr(line.find('\t') + 1) + "\n";
        const std::string stakes = PlusStakeCopyText();
        g_ipPointCount = 0;
        g_plusStakeCount = 0;
        EXPECT_EQ(PasteIpText(ips), 3);
        EXPECT_EQ(PastePlusStakeText(stakes), 1);
        ASSERT_EQ(g_ipPointCount, 3);
        EXPECT_EQ(g_ipPoints[2].radius, v);
        EXPECT_EQ(g_ipPoints[2].a1, v);
        EXPECT_EQ(g_ipPoints[2].a2, v);
        EXPECT_EQ(g_plusStakes[1], v);
    }
    // Python reads each shown text as the value (a zero without a sign).
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("nostrel_typed_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::FILE* f = std::fopen((dir / "shown.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(texts.data(), 1, texts.size(), f);
    std::fclose(f);
    f = std::fopen((dir / "meant.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(meant.data(), 1, meant.size(), f);
    std::fclose(f);
    const std::optional<std::string> back = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "shown = open(sys.argv[1]).read().split(\"\\n\")[:-1]\n"
        "meant = open(sys.argv[2]).read().split()\n"
        "for s, m in zip(shown, meant):\n"
        "  if float(s) != float(m) or s.strip().startswith(\"-\") and float(s) == 0: print(repr(s), m)\n"
        "print(\"done\", len(shown), len(meant))\n"
        "' '" + (dir / "shown.txt").string() + "' '" + (dir / "meant.txt").string() + "'");
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, FormatString("done %zu %zu\n", std::size(values) * 4, std::size(values) * 4));
}

// Enter walks through the cells of a station or an IP and through the fields of the IP
// registration dialog: every cell and field left as it shows leaves the records as they were, the
// decimals beyond those shown, a name's bytes beyond the fourteen shown and twin stations a
// micrometre apart included.
TEST_F(RouteLists, WalkingThroughCellsAndFieldsKeepsTheRecords) {
    const int runs = testsupport::RandomCaseCount(40);
    std::mt19937 rng(1082);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    // Values on, a hair beside and between the shown decimals' steps, near 1e6 and tiny.
    auto edgeValue = [&] {
        const double hairs[] = {0, 1e-15, -1e-15, 1e-12, 4e-6, 5e-6, -5e-6, 5e-4, 1e-3};
        switch (rng() % 5) {
            case 0: return std::round(uniform(-1e3, 1e3) * 1e5) / 1e5 + hairs[rng() % 9];
            case 1: return 1e6 + uniform(-1, 1) + hairs[rng() % 9];
            case 2: return std::sqrt(uniform(1, 1e5));  // a clothoid parameter's decimals
            case 3: return hairs[rng() % 9];
            default: return uniform(-5e5, 5e5);
        }
    };
    // Names of 0 to 15 bytes, a double-byte character astride the fourteen shown.
    auto edgeName = [&] {
        std::string name;
        const size_t length = rng() % 16;
        while (name.size() < length) name += rng() % 3 == 0 && name.size() + 2 <= length ? kKanji : "K";
        if (rng() % 4 == 0) name = std::string(13, 'A') + kKanji;  // 15 bytes, cut inside at 14
        return name;
    };
    int walked = 0;
    for (int run = 0; run < runs; ++run) {
        InitDataModel();
        double added = uniform(-1e3, 1e3);
        const int32_t n = 1 + static_cast<int32_t>(rng() % 5);
        for (int32_t i = 1; i <= n; ++i) {
            AddStation("", added, edgeValue(), edgeValue());
            StationRecord& s = g_stations[i];
            const std::string name = edgeName();
            std::memcpy(s.name, name.data(), name.size());
            s.leftX = edgeValue();
            s.rightY = edgeValue();
            const double steps[] = {0, 1e-15, 1e-6, 4e-6, 1e-3, 20};  // twins and near twins
            added += steps[rng() % 6] + (rng() % 2 ? 0 : edgeValue() * 1e-9);
        }
        const std::vector<StationRecord> before(g_stations + 1, g_stations + 1 + n);
        for (int32_t row = 1; row <= n; ++row)
            for (int32_t col = 1; col < kStationListColumns; ++col) {
                ++walked;
                CommitStationListCell(row, col, FormatStationListCell(row, col), FormatStationListCell(row, 1));
            }
        EXPECT_TRUE(RecordedMessages().empty()) << "run " << run << ": " << LastMessage();
        ASSERT_EQ(g_stationCount, n);
        for (int32_t i = 1; i <= n; ++i)
            EXPECT_EQ(std::memcmp(&g_stations[i], &before[i - 1], sizeof(StationRecord)), 0)
                << "run " << run << " station " << i << " name " << Name(g_stations[i].name, 16) << " at "
                << FormatString("%.17g", g_stations[i].addedDistance) << " was "
                << FormatString("%.17g", before[i - 1].addedDistance);

        // The IP list and the dialog over the same kind of values.
        g_ipPointCount = 0;
        for (int32_t i = 1; i <= n; ++i) {
            AddIp("", static_cast<int32_t>(rng() % 1000), edgeValue(), edgeValue(), edgeValue(),
                  std::fabs(edgeValue()), std::fabs(edgeValue()));
            const std::string name = CutCp932(edgeName(), kIpNameBytes);
            std::memcpy(g_ipPoints[i].name, name.data(), name.size());
        }
        const std::vector<IpPoint> ips(g_ipPoints + 1, g_ipPoints + 1 + n);
        for (int32_t row = 1; row <= n; ++row)
            for (int32_t col = 1; col < kIpListColumns; ++col)
                CommitIpListCell(row, col, FormatIpListCell(row, col), FormatIpListCell(row, 1));
        EXPECT_TRUE(RecordedMessages().empty()) << "run " << run << ": " << LastMessage();
        for (int32_t i = 1; i <= n; ++i)
            EXPECT_EQ(std::memcmp(&g_ipPoints[i], &ips[i - 1], sizeof(IpPoint)), 0)
                << "run " << run << " IP " << i
                << FormatString(": x %.17g y %.17g", ips[i - 1].x, ips[i - 1].y);
        g_ipEdit = IpPoint{};
        g_ipEdit.x = edgeValue();
        g_ipEdit.y = edgeValue();
        g_ipEdit.radius = edgeValue();
        g_ipEdit.a1 = std::fabs(edgeValue());
        g_ipEdit.a2 = std::fabs(edgeValue());
        g_ipEdit.number = static_cast<int32_t>(rng() % 1000);
        const std::string name = CutCp932(edgeName(), kIpNameBytes);
        std::memcpy(g_ipEdit.name, name.data(), std::min(name.size(), sizeof g_ipEdit.name));
        const IpPoint edit = g_ipEdit;
        for (const int id : kCoordRegisterFields) EXPECT_EQ(CoordRegisterFieldLeft(id, CoordRegisterFieldText(id)), CoordRegisterFieldText(id));
        EXPECT_TRUE(RecordedMessages().empty()) << "run " << run << ": " << LastMessage();
        EXPECT_EQ(std::memcmp(&g_ipEdit, &edit, sizeof edit), 0)
            << "run " << run << FormatString(": x %.17g y %.17g r %.17g a1 %.17g a2 %.17g", edit.x, edit.y,
                                             edit.radius, edit.a1, edit.a2);
    }
    EXPECT_GT(walked, runs * 8);
}

// Random tables pasted as other programs give them: CR LF, LF or CR line ends, blanks around
// the fields, names with double-byte characters cut inside at the field's limit, columns
// missing at the end or one too many, and empty rows between them, a spreadsheet's as TABs
// alone. Every row written becomes one record with exactly its fields, and nothing else.
TEST_F(RouteLists, RandomPastesTakeTheirRowsAndNothingElse) {
    const int runs = testsupport::RandomCaseCount(60);
    std::mt19937 rng(1083);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto edgeValue = [&] {
        const double hairs[] = {0, 1e-15, -1e-15, 1e-9, 1e-6, -1e-3};
        return (rng() % 2 ? 1e6 : 0) + std::round(uniform(-1e3, 1e3)) + hairs[rng() % 6];
    };
    auto edgeName = [&] {
        std::string name;
        for (size_t length = rng() % 17; name.size() < length;) name += rng() % 2 ? kKanji : "N";
        return name;
    };
    const char* const ends[] = {"\r\n", "\n", "\r"};
    const char* const blankRows[] = {"", "\t", "\t\t\t\t\t\t\t", " ", "  \t \t", "\t\t \t"};
    auto pad = [&](const std::string& field) {
        const char* const blanks[] = {"", " ", "  ", "\t"};
        const std::string before = rng() % 3 == 0 ? " " : "";
        return before + field + (rng() % 3 == 0 ? blanks[rng() % 3] : "");
    };
    // One run a call: a run that fails stops alone.
    auto paste = [&](int run) {
        const std::string end = ends[rng() % 3];
        // Stations: name, added distance and six coordinates, in chainage order.
        InitDataModel();
        ClearRecordedMessages();
        std::string text;
        std::vector<std::vector<double>> rows;
        std::vector<std::string> names;
        double added = uniform(-1e3, 1e3);
        const int32_t n = 1 + static_cast<int32_t>(rng() % 6);
        for (int32_t r = 0; r < n; ++r) {
            for (int blank = static_cast<int>(rng() % 3); blank > 0; --blank) text += blankRows[rng() % 6] + end;
            const double steps[] = {0, 1e-15, 1e-6, 1e-3, 7.5};
            added += steps[rng() % 5];
            std::vector<double> values = {added};
            for (int k = 0; k < 6; ++k) values.push_back(edgeValue());
            values.resize(1 + rng() % 7);  // columns missing at the end are 0
            const std::string name = edgeName();
            std::string line = pad(name);
            for (const double v : values) line += "\t" + pad(FormatString("%.17g", v));
            if (rng() % 5 == 0 && values.size() == 7) line += "\t99";  // one column too many
            text += line + (r + 1 < n || rng() % 2 ? end : "");
            values.resize(7);
            rows.push_back(values);
            names.push_back(CutCp932(name, 15));
        }
        SCOPED_TRACE("run " + std::to_string(run) + ": " + text);
        EXPECT_EQ(PasteStationText(text), n);
        EXPECT_TRUE(RecordedMessages().empty()) << LastMessage();
        ASSERT_EQ(g_stationCount, n);
        for (int32_t i = 1; i <= n; ++i) {
            const StationRecord& s = g_stations[i];
            EXPECT_EQ(Name(s.name, sizeof s.name), names[i - 1]) << i;
            EXPECT_EQ(s.kind, kStationOnStraight);
            const double got[] = {s.addedDistance, s.x, s.y, s.leftX, s.leftY, s.rightX, s.rightY};
            for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], rows[i - 1][k]) << "station " << i << " column " << k;
        }

        // IPs: name, number, X, Y, radius, A1, A2; plus stakes: one value a line.
        InitDataModel();
        ClearRecordedMessages();
        std::string ipText, stakeText;
        std::vector<double> stakes;
        rows.clear();
        names.clear();
        for (int32_t r = 0; r < n; ++r) {
            for (int blank = static_cast<int>(rng() % 3); blank > 0; --blank) {
                ipText += blankRows[rng() % 6] + end;
                stakeText += blankRows[rng() % 6] + end;
            }
            std::vector<double> values = {static_cast<double>(rng() % 100), edgeValue(), edgeValue(),
                                          std::fabs(edgeValue()), std::fabs(edgeValue()), std::fabs(edgeValue())};
            values.resize(1 + rng() % 6);
            const std::string name = edgeName();
            std::string line = pad(name);
            for (const double v : values) line += "\t" + pad(FormatString("%.17g", v));
            ipText += line + end;
            values.resize(6);
            rows.push_back(values);
            names.push_back(CutCp932(name, kIpNameBytes));
            stakes.push_back(edgeValue());
            stakeText += pad(FormatString("%.17g", stakes.back())) + (rng() % 2 ? "\t" + edgeName() : "") + end;
        }
        SCOPED_TRACE(ipText + stakeText);
        EXPECT_EQ(PasteIpText(ipText), n);
        EXPECT_EQ(PastePlusStakeText(stakeText), n);
        EXPECT_TRUE(RecordedMessages().empty()) << LastMessage();
        ASSERT_EQ(g_ipPointCount, n);
        ASSERT_EQ(g_plusStakeCount, n);
        for (int32_t i = 1; i <= n; ++i) {
            const IpPoint& ip = g_ipPoints[i];
            EXPECT_EQ(Name(ip.name, sizeof ip.name), names[i - 1]) << i;
            const double got[] = {static_cast<double>(ip.number), ip.x, ip.y, ip.radius, ip.a1, ip.a2};
            for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], rows[i - 1][k]) << "IP " << i << " column " << k;
            EXPECT_EQ(g_plusStakes[i], stakes[i - 1]) << i;
        }
    };
    for (int run = 0; run < runs; ++run) paste(run);
}
