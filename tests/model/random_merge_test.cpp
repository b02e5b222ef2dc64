#include "model/random_merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <array>
#include <cstring>
#include <set>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../support/command_output.h"
#include "../support/file_size_limit.h"
#include "../support/hair_outside_outlines.h"
#include "../support/printed_zero.h"
#include "../support/random_count.h"
#include "../support/typed_field_check.h"
#include "file_test_support.h"
#include "tri_record_mix.h"
#include "model/geodesy.h"
#include "model/merge_input.h"
#include "model/le_bytes.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/record_block.h"
#include "model/rnd_file.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "view/view_painter.h"

namespace fs = std::filesystem;

namespace {

// The loaded data: 3 x 3 points 10 m apart from X 12345.6789, Y 500 in the square outline
// of the corners 1, 3, 9, 7; point 2 invalid, point 4 plotted with both texts, point 5
// with a name of ten characters. With `outsider`, a tenth point far outside.
void MakeCurrentData(bool outsider = false) {
    const int32_t n = outsider ? 10 : 9;
    EnsurePointCapacity(n);
    for (int32_t i = 1; i <= 9; ++i) {
        RandomPoint& p = WritePoints()[i];
        p = RandomPoint{};
        p.x = 12345.6789 + 10.0 * ((i - 1) / 3);
        p.y = 500.0 + 10.0 * ((i - 1) % 3);
        p.z = 10.0 + 0.5 * i;
        std::snprintf(p.name, sizeof p.name, "C%d", i);
    }
    WritePoints()[2].invalid = 1;
    WritePoints()[4].plotKind = 3;
    std::strcpy(WritePoints()[5].name, "CURRENT012");
    if (outsider) {
        WritePoints()[10] = RandomPoint{};
        WritePoints()[10].x = 12400.0;
        WritePoints()[10].y = 600.0;
        std::strcpy(WritePoints()[10].name, "FAR");
    }
    g_pointCount = n;
    SetPointEndMarker();
    g_pointsPresent = -1;
    for (int32_t v : {1, 3, 9, 7}) {
        g_outline.Append(v);
        WritePoints()[v].flags |= kPointFlagOutline;
    }
    g_outline.Close();
}

// The other survey: 5 x 5 points 10 m apart around the loaded ones, as the document writer
// lays them out, names of ten characters, a zone line of its own. Point 1 is invalid.
std::vector<std::string> OtherLines() {
    std::vector<std::string> lines;
    for (int32_t k = 0; k < 25; ++k) {
        const double x = 12335.6789 + 10.0 * (k / 5);
        const double y = 490.0 + 10.0 * (k % 5);
        lines.push_back(FormatString("OTHER%05d%14.4f  %14.4f  %10.3f  %d  0  %d", k + 1, x, y,
                                     20.0 + k, k == 0 ? 1 : 0, k % 4));
    }
    return lines;
}
bool OtherOnRing(int32_t k) { return k / 5 == 0 || k / 5 == 4 || k % 5 == 0 || k % 5 == 4; }

std::string OtherFile() {
    std::string text = "BL 5\r\n";
    for (int i = 0; i < 4; ++i) text += "********************\r\n";
    for (const std::string& line : OtherLines()) text += line + "\r\n";
    return text;
}

std::string TriBytes(const std::vector<std::array<int32_t, 4>>& records, int32_t count = -1) {
    std::string out;
    PutLeI32(out, 0);
    PutLeI32(out, 0);
    PutLeI32(out, count >= 0 ? count : static_cast<int32_t>(records.size()));
    PutLeI32(out, 1);
    for (const auto& r : records)
        for (int32_t v : r) PutLeI32(out, v);
    return out;
}

class RandomMergeTest : public FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        ClearRecordedFileDialogs();
        g_planeZone = 9;
    }
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        g_planeZone = 0;
        FileTest::TearDown();
    }
    // Runs the command with the dialog's answers; the file dialogs take `paths`.
    int RunCommand(int32_t choice, double width, const std::vector<std::string>& paths,
                   int autoOutlineAnswer = msg::kIdNo) {
        for (const std::string& p : paths) QueueFileDialogAnswer(p);
        QueueMessageAnswer(msg::kIdOk);
        if (choice == kMergeNewFile) QueueMessageAnswer(msg::kIdOk);
        QueueMessageAnswer(autoOutlineAnswer);
        int autoOutlineRuns = 0;
        OnRandomDataMerge(
            [&](RandomMergeValues& v) {
                v.choice = choice;
                v.widthText = FormatString("%g", width);
                RandomMergeWidthEdited(v);
            },
            [&] { ++autoOutlineRuns; });
        return autoOutlineRuns;
    }
};

TEST_F(RandomMergeTest, NewFileHoldsLoadedPointsInsideAndOtherLinesOutside) {
    MakeCurrentData();
    const fs::path input = Write("other.rnd", OtherFile());
    const fs::path output = Dir() / "merged";
    std::vector<RandomPoint> before(g_points + 1, g_points + 10);

    RunCommand(kMergeNewFile, 0, {input, output});

    // Checked by hand: the zone line of the loaded data, the loaded points in the document
    // layout (names in 10 columns, whole), then the other file's ring unchanged.
    std::string expected =
        "BL 9\r\n"
        "********************\r\n********************\r\n"
        "********************\r\n********************\r\n"
        "C1            12345.6789        500.0000      10.500  0  0  0\r\n"
        "C2            12345.6789        510.0000      11.000  1  0  0\r\n"
        "C3            12345.6789        520.0000      11.500  0  0  0\r\n"
        "C4            12355.6789        500.0000      12.000  0  0  3\r\n"
        "CURRENT012    12355.6789        510.0000      12.500  0  0  0\r\n"
        "C6            12355.6789        520.0000      13.000  0  0  0\r\n"
        "C7            12365.6789        500.0000      13.500  0  0  0\r\n"
        "C8            12365.6789        510.0000      14.000  0  0  0\r\n"
        "C9            12365.6789        520.0000      14.500  0  0  0\r\n";
    const std::vector<std::string> other = OtherLines();
    for (int32_t k = 0; k < 25; ++k)
        if (OtherOnRing(k)) expected += other[k] + "\r\n";
    EXPECT_EQ(Read(Dir() / "merged.RND"), expected);

    // The loaded data keep everything but the outside bytes and the outline's orientation.
    ASSERT_EQ(g_pointCount, 9);
    for (int32_t i = 1; i <= 9; ++i) {
        const RandomPoint& p = g_points[i];
        const RandomPoint& q = before[i - 1];
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.y, q.y);
        EXPECT_EQ(p.z, q.z);
        EXPECT_STREQ(p.name, q.name);
        EXPECT_EQ(p.invalid, q.invalid);
        EXPECT_EQ(p.plotKind, q.plotKind);
    }
    ASSERT_EQ(g_outline.Count(), 4);
    std::set<int32_t> vertices;
    for (int32_t k = 1; k <= 4; ++k) vertices.insert(g_outline[k]);
    EXPECT_EQ(vertices, (std::set<int32_t>{1, 3, 7, 9}));
    EXPECT_EQ(g_outline[5], g_outline[1]);

    // Another program's reader: the merged file loads as a document with the same values.
    InitDataModel();
    g_currentDataPath = (Dir() / "merged.RND").string();
    ASSERT_EQ(ReadRndDocument(), -1);
    EXPECT_EQ(g_pointCount, 25);
    EXPECT_EQ(g_planeZone, 9);
    EXPECT_STREQ(g_points[5].name, "CURRENT012");
    EXPECT_DOUBLE_EQ(g_points[5].x, 12355.6789);
    EXPECT_STREQ(g_points[10].name, "OTHER00001");
    EXPECT_DOUBLE_EQ(g_points[10].x, 12335.6789);
}

// Names of the loaded points at the ends of the ten name columns (nine and ten bytes, a
// double-byte character ending on column 10 or straddling it, trail bytes 0x5C, commas,
// quotes, a tab, none): Python reads each merged line by the document reader's columns
// and finds the name whole as far as ten columns hold whole characters, and the values
// to their last decimal.
TEST_F(RandomMergeTest, NewFileKeepsNamesOfTenColumnsWhole) {
    MakeCurrentData();
    const struct {
        const char* name;
        const char* read;  // what ten columns hold
    } names[] = {
        {"C1", "C1"},
        {"ABCDEFGHI", "ABCDEFGHI"},
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"ABCDEFGH\x83\x5c", "ABCDEFGH\x83\x5c"},
        {"ABCDEFGHI\x83\x5c", "ABCDEFGHI"},
        {"\x95\x5c\x95\x5c\x95\x5c\x95\x5c\x95\x5c", "\x95\x5c\x95\x5c\x95\x5c\x95\x5c\x95\x5c"},
        {"", ""},
        {"A,B\"C;D\x5c", "A,B\"C;D\x5c"},
        {"A\tB,,,,,,,", "A B,,,,,,,"},
    };
    for (int32_t i = 1; i <= 9; ++i) std::strcpy(WritePoints()[i].name, names[i - 1].name);
    const fs::path input = Write("other.rnd", OtherFile());
    const fs::path output = Dir() / "named";
    RunCommand(kMergeNewFile, 0, {input, output});
    const std::optional<std::string> seen = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "lines = open(sys.argv[1], \"rb\").read().split(b\"\\r\\n\")\n"
        "for l in lines[5:14]:\n"
        "  l.decode(\"cp932\")\n"
        "  print(l[0:10].rstrip(b\" \").hex() or \"-\", float(l[10:24]), float(l[26:40]), float(l[42:52]))\n' '" +
        (Dir() / "named.RND").string() + "'");
    ASSERT_TRUE(seen.has_value()) << "Python did not read the file";
    std::istringstream back(*seen);
    for (int32_t i = 1; i <= 9; ++i) {
        SCOPED_TRACE(names[i - 1].read);
        std::string hex;
        double x = 0, y = 0, z = 0;
        ASSERT_TRUE(back >> hex >> x >> y >> z) << *seen;
        std::string want;
        for (unsigned char c : std::string(names[i - 1].read)) want += FormatString("%02x", c);
        EXPECT_EQ(hex, want.empty() ? "-" : want);
        EXPECT_LE(std::fabs(x - g_points[i].x), 0.00005 + 1e-9);
        EXPECT_LE(std::fabs(y - g_points[i].y), 0.00005 + 1e-9);
        EXPECT_LE(std::fabs(z - g_points[i].z), 0.0005 + 1e-9);
    }
}

// Loaded points on and a hair beside zero and the last decimal's half (X and Y of four
// decimals, Z of three): the new file, as Python reads it, holds no value that shows zero
// with a minus sign, as the document writer never writes one.
TEST_F(RandomMergeTest, NewFileWritesZeroWithoutASign) {
    testsupport::NearPrintedZero draw(98113);
    const int32_t cases = testsupport::RandomCaseCount(6);
    for (int32_t q = 0; q < cases; ++q) {
        SCOPED_TRACE("case " + std::to_string(q));
        InitDataModel();
        MakeCurrentData();
        for (int32_t i = 1; i <= 9; ++i) {
            RandomPoint& p = WritePoints()[i];
            p.x = 10.0 * ((i - 1) / 3) + ((i - 1) / 3 == 0 ? draw.Four() : 0.0);
            p.y = 10.0 * ((i - 1) % 3) + ((i - 1) % 3 == 0 ? draw.Four() : 0.0);
            p.z = draw.Three();
        }
        const fs::path input = Write("other.rnd", OtherFile());
        const std::string name = "zeros" + std::to_string(q);
        RunCommand(kMergeNewFile, 0, {input.string(), (Dir() / name).string()});
        const std::string text = Read(Dir() / (name + ".RND"));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(testsupport::SignedZeroFields({text}, Dir()), std::vector<std::string>{});
    }
}

// The other survey's names at the ends of the ten name columns (ten bytes, nine, a
// double-byte character ending on column 10, trail bytes 0x5C, a full-width blank) are
// appended whole, saved and opened again: Python reads the names of the other file and
// of the saved one by their columns and finds the same, and so does the document reader.
TEST_F(RandomMergeTest, AppendKeepsTheOtherNamesWholeThroughASaveAndAnOpen) {
    const char* const pieces[] = {"A", "Z", "0", "9", "_", "-", "\x95\x5c", "\x93\x5f", "\x81\x40", "\x83\x5c"};
    std::mt19937_64 random(61061);
    auto below = [&](size_t n) { return static_cast<size_t>(random() % n); };
    const int32_t cases = testsupport::RandomCaseCount(6);
    std::vector<std::vector<std::string>> made(static_cast<size_t>(cases));
    std::string paths;
    for (int32_t q = 0; q < cases; ++q) {
        std::vector<std::string> lines = OtherLines();
        for (size_t k = 0; k < lines.size(); ++k) {
            // Up to ten bytes of whole characters, mostly right up to the tenth column.
            const size_t limit = below(3) == 0 ? 1 + below(10) : 10;
            std::string name;
            for (;;) {
                const std::string piece = pieces[below(std::size(pieces))];
                if (name.size() + piece.size() > limit) break;
                name += piece;
            }
            if (name.size() + 1 == limit && below(2) == 0) name += "Q";
            made[static_cast<size_t>(q)].push_back(name);
            lines[k].replace(0, 10, name + std::string(10 - name.size(), ' '));
        }
        std::string text = "BL 5\r\n";
        for (int i = 0; i < 4; ++i) text += "********************\r\n";
        for (const std::string& line : lines) text += line + "\r\n";
        const fs::path input = Write("other" + std::to_string(q) + ".rnd", text);

        InitDataModel();
        MakeCurrentData();
        MarkPointsInPolygonRaster(g_outline, 0);
        ClearRecordedMessages();
        ASSERT_TRUE(MergeRandomData(g_outline, input.string()));
        const fs::path saved = Dir() / ("merged" + std::to_string(q) + ".RND");
        ASSERT_TRUE(WriteRndFile(saved.string(), nullptr));
        paths += " '" + input.string() + "' '" + saved.string() + "'";

        InitDataModel();
        g_currentDataPath = saved.string();
        ASSERT_EQ(ReadRndDocument(), -1);
        ASSERT_EQ(g_pointCount, 9 + 25);
        for (int32_t k = 0; k < 25; ++k)
            EXPECT_EQ(std::string(g_points[10 + k].name), made[static_cast<size_t>(q)][static_cast<size_t>(k)])
                << "case " << q << " point " << k;
    }

    // Per file one line: the names of its last 25 point lines, by their columns.
    const std::optional<std::string> seen = testsupport::CommandOutput(
        "/usr/bin/python3 -c 'import sys\n"
        "for f in sys.argv[1:]:\n"
        "  lines = [l for l in open(f, \"rb\").read().split(b\"\\r\\n\")[5:] if l.strip()]\n"
        "  print(\" \".join(l[0:10].rstrip(b\" \").hex() or \"-\" for l in lines[-25:]))\n' " + paths);
    ASSERT_TRUE(seen.has_value()) << "Python did not read the files";
    std::istringstream back(*seen);
    for (int32_t q = 0; q < cases; ++q) {
        std::string inputNames, savedNames;
        ASSERT_TRUE(std::getline(back, inputNames) && std::getline(back, savedNames)) << *seen;
        std::string want;
        for (const std::string& name : made[static_cast<size_t>(q)]) {
            std::string hex;
            for (unsigned char c : name) hex += FormatString("%02x", c);
            want += (want.empty() ? "" : " ") + (hex.empty() ? std::string("-") : hex);
        }
        EXPECT_EQ(inputNames, want) << "case " << q;
        EXPECT_EQ(savedNames, inputNames) << "case " << q;
    }
}

// A point of the other survey a hair outside the outline is written.
TEST_F(RandomMergeTest, NewFileKeepsTheOtherPointsAHairOutsideTheOutline) {
    int caseNumber = 0;
    for (const testsupport::HairOutsideOutline& c : testsupport::HairOutsideOutlines()) {
        SCOPED_TRACE(c.x);
        InitDataModel();
        const int32_t n = static_cast<int32_t>(c.outline.size());
        EnsurePointCapacity(n);
        for (int32_t i = 1; i <= n; ++i) {
            WritePoints()[i] = RandomPoint{};
            WritePoints()[i].x = c.outline[i - 1].first;
            WritePoints()[i].y = c.outline[i - 1].second;
            WritePoints()[i].flags |= kPointFlagOutline;
            std::snprintf(WritePoints()[i].name, sizeof WritePoints()[i].name, "C%d", i);
            g_outline.Append(i);
        }
        g_pointCount = n;
        SetPointEndMarker();
        g_pointsPresent = -1;
        g_outline.Close();
        std::string other = "BL 5\r\n";
        for (int i = 0; i < 4; ++i) other += "********************\r\n";
        other += FormatString("HAIR000001%14.4f  %14.4f  %10.3f  0  0  0\r\n", c.x, c.y, 1.0);
        ++caseNumber;
        const fs::path input = Write(FormatString("other%d.rnd", caseNumber), other);
        RunCommand(kMergeNewFile, 0, {input, Dir() / FormatString("merged%d", caseNumber)});
        EXPECT_NE(Read(Dir() / FormatString("merged%d.RND", caseNumber)).find("HAIR"),
                  std::string::npos);
    }
}

TEST_F(RandomMergeTest, WidenedOutlineTakesTheOtherPointsInAndGivesVerticesBack) {
    MakeCurrentData(true);
    const fs::path input = Write("other.rnd", OtherFile());
    RunCommand(kMergeNewFile, 15, {input, Dir() / "wide.RND"});
    const std::string text = Read(Dir() / "wide.RND");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 + 9) << text;
    EXPECT_EQ(text.find("OTHER"), std::string::npos);
    EXPECT_EQ(text.find("FAR"), std::string::npos);
    EXPECT_DOUBLE_EQ(g_points[1].x, 12345.6789);
    EXPECT_DOUBLE_EQ(g_points[9].y, 520.0);
    // The corner points are written where they were surveyed, not on the widened outline.
    size_t at = text.find('\n');
    for (int i = 0; i < 4; ++i) at = text.find('\n', at + 1);
    int32_t written = 0;
    for (size_t next; (next = text.find('\n', at + 1)) != std::string::npos; at = next) {
        RandomPoint p{};
        ASSERT_TRUE(ParseRndPointLine(std::string_view(text).substr(at + 1, next - at - 2), p));
        for (int32_t i = 1; i <= 9; ++i)
            // The name as the reader takes it: the start of the loaded one.
            if (std::strncmp(p.name, g_points[i].name, std::strlen(p.name)) == 0) {
                EXPECT_NEAR(p.x, g_points[i].x, 1e-4) << p.name;
                EXPECT_NEAR(p.y, g_points[i].y, 1e-4) << p.name;
                ++written;
            }
    }
    EXPECT_EQ(written, 9) << text;
}

// A twin of an outline corner, at any place of the outline in either turn, widens the
// outline as without it: the other survey's ring (10 m outside the square) is written when
// the width is 5 and left out when it is 15, and the run tells nothing. With the twin as
// the third vertex the merge stopped, the widening "failed".
TEST_F(RandomMergeTest, ATwinOfAnOutlineCornerAtAnyPlaceWidensTheOutlineAsWithoutIt) {
    const fs::path input = Write("other.rnd", OtherFile());
    const double gaps[] = {0.0, 1e-12, 3e-6};
    // The twin third in the list before the outline is turned clockwise, and after.
    for (int32_t at = 1; at <= 4; ++at) {
        const bool reversed = at >= 3;
        const double width = at % 2 ? 5.0 : 15.0, gap = gaps[at % 3];
        SCOPED_TRACE(testing::Message()
                     << "width " << width << ", gap " << gap << ", twin after vertex " << at
                     << (reversed ? ", reversed" : ""));
        InitDataModel();
        MakeCurrentData();
        // Point 10: a twin of the vertex before it in the list.
        std::vector<int32_t> ring = {1, 3, 9, 7};
        if (reversed) std::reverse(ring.begin(), ring.end());
        EnsurePointCapacity(10);
        WritePoints()[10] = g_points[ring[at - 1]];
        WritePoints()[10].x += gap;
        WritePoints()[10].y -= gap / 2;
        std::strcpy(WritePoints()[10].name, "TWIN");
        WritePoints()[10].flags = 0;
        g_pointCount = 10;
        ring.insert(ring.begin() + at, 10);
        g_outline.Reset();
        for (int32_t v : ring) {
            g_outline.Append(v);
            WritePoints()[v].flags |= kPointFlagOutline;
        }
        g_outline.Close();
        ClearRecordedMessages();
        const fs::path output = Dir() / FormatString("twin%d%d", at, reversed ? 1 : 0);
        RunCommand(kMergeNewFile, width, {input, output});
        for (const RecordedMessage& m : RecordedMessages())
            EXPECT_EQ(m.text.find("外周を拡張できない"), std::string::npos) << m.text;
        const std::string text = Read(output.string() + ".RND");
        int32_t others = 0;
        for (size_t k = text.find("OTHER"); k != std::string::npos; k = text.find("OTHER", k + 1))
            ++others;
        EXPECT_EQ(others, width < 10 ? 16 : 0) << text;
        EXPECT_NE(text.find("TWIN"), std::string::npos) << text;
    }
}

TEST_F(RandomMergeTest, AppendJoinsPointsAndTin) {
    MakeCurrentData(true);
    EnsureTinEdgeCapacity(2);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 4, 7};
    WriteTinEdges()[2] = TinEdge{2, 5, -4, 3, 7};
    g_tinEdgeCount = 2;
    SetTinEndRecord();
    g_tinPresent = -1;
    const fs::path input = Write("other.rnd", OtherFile());
    Write("other.TRI", TriBytes({{1, 2, kNoApex, 6},
                                 {-2, 3, -7, 8},
                                 {0, 1, kNoApex, 2},     // 0 is no point of the file
                                 {1, 26, kNoApex, 2},    // beyond the file's 25 points
                                 {24, 25, 30, 20},       // apex beyond them too
                                 {24, 25, 19, 20}}));

    // The three records naming no point of the file are told before the closing question.
    QueueMessageAnswer(msg::kIdOk);
    ClearRecordedMessages();
    const int autoOutlineRuns = RunCommand(kMergeAppend, 0, {input}, msg::kIdYes);
    EXPECT_EQ(autoOutlineRuns, 1);
    ASSERT_EQ(RecordedMessages().size(), 3u);
    EXPECT_NE(RecordedMessages()[1].text.find("辺 3 本"), std::string::npos) << RecordedMessages()[1].text;

    const int32_t F = 10;
    ASSERT_EQ(g_pointCount, F + 25);
    EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
    EXPECT_EQ(g_points[10].invalid, 1);  // loaded, outside the outline
    for (int32_t i = 1; i <= 9; ++i) EXPECT_EQ(g_points[i].invalid, i == 2 ? 1 : 0) << i;
    const std::vector<std::string> lines = OtherLines();
    for (int32_t k = 0; k < 25; ++k) {
        const RandomPoint& p = g_points[F + 1 + k];
        EXPECT_STREQ(p.name, FormatString("OTHER%05d", k + 1).c_str()) << k;
        EXPECT_DOUBLE_EQ(p.x, 12335.6789 + 10.0 * (k / 5));
        EXPECT_EQ(p.plotKind, k % 4);
        // Inside (on the outline counts): invalid; outside: the flag as read.
        EXPECT_EQ(p.invalid, OtherOnRing(k) ? (k == 0 ? 1 : 0) : 1) << k;
    }
    // The outline is released, so no point is marked outside any more.
    EXPECT_EQ(g_outline.Count(), 0);
    EXPECT_EQ(g_points[10].outside, 0);

    ASSERT_EQ(g_tinEdgeCount, 5);
    const TinEdge expected[] = {{-1, -2, kNoApex, -4, 7},
                                {-2, -5, -4, -3, 7},
                                {F + 1, F + 2, kNoApex, F + 6, 0},
                                {F + 2, F + 3, F + 7, F + 8, 0},
                                {F + 24, F + 25, F + 19, F + 20, 0}};
    for (int32_t i = 1; i <= 5; ++i) {
        const TinEdge& e = g_tinEdges[i];
        const TinEdge& x = expected[i - 1];
        EXPECT_EQ(std::vector<int32_t>({e.a, e.b, e.apexBack, e.apexSearch, e.state}),
                  std::vector<int32_t>({x.a, x.b, x.apexBack, x.apexSearch, x.state}))
            << i;
    }
    EXPECT_EQ(g_tinEdges[6].a, -1);
    EXPECT_EQ(g_tinEdges[6].apexSearch, -1);
    EXPECT_EQ(g_tinPresent, -1);
    EXPECT_EQ(g_dataChanged, -1);
    EXPECT_FALSE(IsProgressWindowOpen());
}

// Random .TRI files beside the other survey's 25 points, their records naming points in
// and out of it: the append joins exactly the records a load of that file keeps (shifted
// past the loaded points, the hole signs dropped, a search apex 0 of a side still open kept
// as 0) and tells how many it left.
TEST_F(RandomMergeTest, AppendLeavesOutExactlyTheRecordsNamingNoPointOfTheFile) {
    std::mt19937 rng(8616);
    const int32_t runs = testsupport::RandomCaseCount(4);
    for (int32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE(FormatString("run %d", run));
        TearDown();
        SetUp();
        MakeCurrentData(true);
        const int32_t F = g_pointCount;
        const int32_t drawn = 1 + static_cast<int32_t>(rng() % 12);
        const bool oneKept = rng() % 4 != 0;
        const std::vector<trimix::Record> records = trimix::RandomRecords(rng, 25, drawn, oneKept);
        std::vector<TinEdge> joined;
        for (const trimix::Record& r : records)
            if (trimix::NamesOnlyPoints(r, 25))
                joined.push_back(TinEdge{trimix::MergedField(r[0], F), trimix::MergedField(r[1], F),
                                         trimix::MergedField(r[2], F), trimix::MergedField(r[3], F), 0});
        const int32_t leftOut = static_cast<int32_t>(records.size() - joined.size());
        const fs::path input = Write("other.rnd", OtherFile());
        std::vector<std::array<int32_t, 4>> fields(records.begin(), records.end());
        Write("other.TRI", TriBytes(fields));
        if (leftOut > 0) QueueMessageAnswer(msg::kIdOk);
        ClearRecordedMessages();
        RunCommand(kMergeAppend, 0, {input}, msg::kIdNo);
        ASSERT_EQ(g_pointCount, F + 25);
        size_t told = 0;
        for (const RecordedMessage& m : RecordedMessages())
            if (m.text.find(FormatString("辺 %d 本", leftOut)) != std::string::npos) ++told;
        EXPECT_EQ(told, leftOut > 0 ? 1u : 0u);
        ASSERT_EQ(g_tinEdgeCount, static_cast<int32_t>(joined.size()));
        for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
            const TinEdge& e = g_tinEdges[i];
            const TinEdge& x = joined[i - 1];
            EXPECT_EQ(std::vector<int32_t>({e.a, e.b, e.apexBack, e.apexSearch, e.state}),
                      std::vector<int32_t>({x.a, x.b, x.apexBack, x.apexSearch, x.state}))
                << i;
        }
        EXPECT_EQ(g_tinEdges[g_tinEdgeCount + 1].a, -1);
    }
}

TEST_F(RandomMergeTest, OpenOutlineStopsBeforeAnything) {
    MakeCurrentData();
    g_outline[5] = 0;  // not closed
    RunCommand(kMergeAppend, 0, {(Dir() / "x.rnd").string()});
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages()[0].text, "外周を囲み閉じた状態にした後で実行してください");
    EXPECT_TRUE(RecordedFileDialogs().empty());
    EXPECT_EQ(g_pointCount, 9);
}

TEST_F(RandomMergeTest, UnreadableOtherFileKeepsTheOutline) {
    MakeCurrentData();
    std::string damaged = OtherFile();
    damaged.insert(damaged.find("OTHER00002"), "garbage\r\n");
    const fs::path input = Write("damaged.rnd", damaged);
    const int autoOutlineRuns = RunCommand(kMergeAppend, 0, {input}, msg::kIdYes);
    EXPECT_EQ(autoOutlineRuns, 0);
    EXPECT_EQ(g_pointCount, 9);
    EXPECT_EQ(g_outline.Count(), 4);
    EXPECT_EQ(g_viewPainting, 0);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_NE(RecordedMessages().back().text.find("点データとして読めない行"), std::string::npos);
}

// Damaged input: a message, and the loaded data stay consistent.
// A width that is no number keeps the width while typed, and is told at the choice.
TEST_F(RandomMergeTest, AWidthThatIsNoNumberIsToldAndKept) {
    RandomMergeValues v;
    v.width = 2.5;
    testsupport::ExpectBadFieldsRefused({"width", [&v] { return FormatString("%.17g", v.width); },
                                         [&v](const std::string& t) {
                                             v.widthText = t;
                                             RandomMergeWidthEdited(v);
                                             EXPECT_FALSE(RandomMergeTextAccepted(v));
                                         }});
}

TEST_F(RandomMergeTest, BadInputIsToldAndLeavesConsistentData) {
    struct Case {
        const char* what;
        std::string rnd;             // empty: no such file
        std::string tri;             // empty: no .TRI
        int32_t addedPoints;         // -1: nothing merged
        const char* message;         // part of the message
    };
    const std::string good = OtherFile();
    std::string shortLine = good;
    shortLine.insert(shortLine.find("OTHER00003"), "OTHER 12\r\n");
    std::string textInNumber = good;
    textInNumber.replace(textInNumber.find("12345.6789"), 10, "12345.67x9");
    const std::string edge = TriBytes({{1, 2, kNoApex, 6}});
    const Case cases[] = {
        {"missing file", "", "", -1, "ファイルが開けません"},
        {"short line", shortLine, edge, -1, "点データとして読めない行"},
        {"text in a number", textInNumber, edge, -1, "点データとして読めない行"},
        {"empty file", "", "", -1, "ファイルが開けません"},
        {"header only", "BL 5\r\n", "", 0, "三角網ファイル (.TRI) がない"},
        {"no .TRI", good, "", 25, "三角網ファイル (.TRI) がない"},
        {"truncated .TRI", good, edge.substr(0, edge.size() - 4), 25, "壊れている"},
        {"count above 1e8", good, TriBytes({{1, 2, kNoApex, 6}}, 100000001), 25, "壊れている"},
        {"count 0", good, TriBytes({}, 0), 25, "壊れている"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitDataModel();
        ClearRecordedMessages();
        MakeCurrentData();
        EnsureTinEdgeCapacity(1);
        WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 4, 0};
        g_tinEdgeCount = 1;
        SetTinEndRecord();
        g_tinPresent = -1;
        const fs::path input = Dir() / "in.rnd";
        fs::remove(input);
        fs::remove(Dir() / "in.TRI");
        if (!c.rnd.empty() || std::string(c.what) == "empty file") Write("in.rnd", c.rnd);
        if (std::string(c.what) == "empty file") fs::remove(input);  // an empty path reads as absent
        if (!c.tri.empty()) Write("in.TRI", c.tri);

        MarkPointsInPolygonRaster(g_outline, 0);
        MergeRandomData(g_outline, input.string());
        EXPECT_EQ(g_pointCount, 9 + std::max(c.addedPoints, 0));
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        EXPECT_EQ(g_tinEdgeCount, 1);
        EXPECT_EQ(g_tinEdges[1].a, 1);  // TIN as it was
        EXPECT_FALSE(IsProgressWindowOpen());
        bool told = false;
        for (const RecordedMessage& m : RecordedMessages()) told |= m.text.find(c.message) != std::string::npos;
        EXPECT_TRUE(told);
    }
}

TEST_F(RandomMergeTest, EmptyFileMergesNothing) {
    MakeCurrentData();
    const fs::path input = Write("empty.rnd", "");
    MarkPointsInPolygonRaster(g_outline, 0);
    MergeRandomData(g_outline, input.string());
    EXPECT_EQ(g_pointCount, 9);
    EXPECT_EQ(g_points[10].hidden, kEndMarker);
}

TEST_F(RandomMergeTest, PointBlockFailureKeepsThePointsSoFar) {
    MakeCurrentData();
    const fs::path input = Write("other.rnd", OtherFile());
    Write("other.TRI", TriBytes({{1, 2, kNoApex, 6}}));
    // Room for the loaded points and a few more: the block must grow during the append.
    g_pointCapacity = 64;
    ASSERT_EQ(GrowPointBlock(g_pointCapacity), 0);
    InjectAllocationFailures(0);
    MarkPointsInPolygonRaster(g_outline, 0);
    MergeRandomData(g_outline, input.string());
    InjectAllocationFailures(-1, 0);

    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().text, "ランダムデータのメモリ確保に失敗しました");
    EXPECT_EQ(g_pointCapacity, 64);
    EXPECT_GT(g_pointCount, 9);
    EXPECT_LT(g_pointCount, 9 + 25);
    EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
    EXPECT_STREQ(g_points[10].name, "OTHER00001");
    EXPECT_EQ(g_tinEdgeCount, 0);
    EXPECT_FALSE(IsProgressWindowOpen());
}

TEST_F(RandomMergeTest, TinBlockFailureWritesNoEdge) {
    MakeCurrentData();
    EnsureTinEdgeCapacity(1);
    WriteTinEdges()[1] = TinEdge{1, 2, kNoApex, 4, 0};
    g_tinEdgeCount = 1;
    SetTinEndRecord();
    g_tinEdgeCapacity = 2;
    const fs::path input = Write("other.rnd", OtherFile());
    Write("other.TRI", TriBytes({{1, 2, kNoApex, 6}, {2, 3, kNoApex, 7}}));
    MarkPointsInPolygonRaster(g_outline, 0);
    // Every allocation from here fails, the point block's too: it has room already.
    EnsurePointCapacity(40);
    InjectAllocationFailures(0, 1000);
    MergeRandomData(g_outline, input.string());
    InjectAllocationFailures(-1, 0);
    EXPECT_EQ(g_pointCount, 34);
    EXPECT_EQ(g_tinEdgeCount, 1);
    EXPECT_EQ(g_tinEdges[1].a, 1);  // not turned into a hole either
    EXPECT_EQ(g_tinEdgeCapacity, 2);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_NE(RecordedMessages().back().text.find("三角網のメモリ確保に失敗"), std::string::npos);
}

TEST_F(RandomMergeTest, UnwritableOutputIsTold) {
    MakeCurrentData();
    const fs::path input = Write("other.rnd", OtherFile());
    MarkPointsInPolygonRaster(g_outline, 0);
    EXPECT_FALSE(WriteMergedRandomData(g_outline, input.string(), (Dir() / "no/such/dir.RND").string()));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_NE(RecordedMessages().back().text.find("no/such/dir.RND"), std::string::npos);
}

// A point beyond the file's columns, and a disk that fills up: the file already at the
// output path stays as it was, and the failure is told.
TEST_F(RandomMergeTest, RefusedOrFailedOutputKeepsTheFileThere) {
    MakeCurrentData();
    const fs::path input = Write("other.rnd", OtherFile());
    MarkPointsInPolygonRaster(g_outline, 0);
    const std::string before = "*\r\nthe user's own file\r\n";
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "failed");
        const fs::path output = Write(refused ? "refused.RND" : "failed.RND", before);
        WritePoints()[5].z = refused ? 1e7 : 12.5;
        ClearRecordedMessages();
        {
            testsupport::FileSizeLimit full(refused ? RLIM_INFINITY : 64);
            EXPECT_FALSE(WriteMergedRandomData(g_outline, input.string(), output.string()));
        }
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_NE(RecordedMessages().back().text.find(refused ? "点 5 の座標値" : output.string()),
                  std::string::npos);
        EXPECT_EQ(Read(output), before);
        EXPECT_TRUE(testsupport::TemporariesLeftIn(Dir()).empty());
    }
}

// A merged file written over a survey that has a TIN and an outline beside it, another one or
// the merged one itself: opened, the merged file has neither. Left there, they joined the
// merged points by the old survey's numbers.
TEST_F(RandomMergeTest, MergedFileOverASurveyTakesNoTinOrOutlineOfIt) {
    const std::string bnd = "********************\r\n********************\r\n********************\r\n"
                            "********************\r\n********************\r\nBOUND1\r\n"
                            "     3\r\n     1\r\n     2\r\n     6\r\n";
    const std::string tri = TriBytes({{1, 2, kNoApex, 6}, {2, 6, 1, 7}, {6, 7, 2, 11}});
    struct Case {
        const char* output;  // where the merged file goes; "other.rnd" is the merged survey
        const char* triName;
        const char* bndName;
    } const cases[] = {{"old.RND", "old.TRI", "old.BND"},
                       {"old.RND", "old.tri", "old.bnd"},
                       {"other.rnd", "other.tri", "other.BND"},
                       {"fresh.RND", nullptr, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output << " " << (c.triName ? c.triName : "-"));
        InitDataModel();
        MakeCurrentData(true);
        fs::remove_all(Dir());
        fs::create_directories(Dir());
        const fs::path input = Write("other.rnd", OtherFile());
        if (std::string(c.output) != "other.rnd") Write(c.output, OtherFile());
        if (c.triName) Write(c.triName, tri);
        if (c.bndName) Write(c.bndName, bnd);
        ClearRecordedMessages();
        ClearRecordedFileDialogs();
        RunCommand(kMergeNewFile, 0, {input, Dir() / c.output});
        for (const RecordedMessage& m : RecordedMessages()) EXPECT_EQ(m.text.find("削除"), std::string::npos) << m.text;

        InitDataModel();
        g_currentDataPath = (Dir() / c.output).string();
        ASSERT_EQ(ReadRndDocument(), -1);
        // The nine loaded points inside the outline and the sixteen of the other survey's ring.
        EXPECT_EQ(g_pointCount, 25);
        EXPECT_EQ(g_tinEdgeCount, 0);
        EXPECT_EQ(g_tinPresent, 0);
        EXPECT_EQ(g_outline.Count(), 0);
        EXPECT_TRUE(FindCompanion(Dir() / c.output, ".TRI").empty());
        EXPECT_TRUE(FindCompanion(Dir() / c.output, ".BND").empty());
    }
}

// An outline of one or two vertices is closed by its reader, but encloses nothing: the
// command stops as for an open outline, before any file is asked for or written. The new
// file was written with the loaded points' old marks and none of the other survey's.
TEST_F(RandomMergeTest, AnOutlineOfFewerThanThreeVerticesStopsBeforeAnything) {
    const fs::path input = Write("other.rnd", OtherFile());
    for (const int32_t vertices : {1, 2})
        for (const int32_t choice : {kMergeNewFile, kMergeAppend}) {
            SCOPED_TRACE(testing::Message() << vertices << " vertices, choice " << choice);
            InitDataModel();
            MakeCurrentData(true);
            g_outline.Reset();
            for (int32_t k = 0; k < vertices; ++k) g_outline.Append(k == 0 ? 1 : 9);
            ASSERT_TRUE(g_outline.Close());
            ClearRecordedMessages();
            ClearRecordedFileDialogs();
            const fs::path output = Dir() / FormatString("few%d%d.RND", vertices, choice);
            RunCommand(choice, 0, {input, output});
            ASSERT_FALSE(RecordedMessages().empty());
            EXPECT_EQ(RecordedMessages()[0].text, "外周を囲み閉じた状態にした後で実行してください");
            EXPECT_TRUE(RecordedFileDialogs().empty());
            EXPECT_FALSE(fs::exists(output));
            EXPECT_EQ(g_pointCount, 10);
            EXPECT_EQ(g_outline.Count(), vertices);
        }
}

TEST(RandomMergeDialogTest, WidthTextRules) {
    struct Case {
        const char* text;
        bool accepted;
        double width;
    };
    const Case cases[] = {
        {"1.5", true, 1.5}, {"0", true, 0.0},   {"12", true, 12.0},
        {"1,5", false, 0.0}, {"-1", false, 1.0}, {"１", false, 0.0}, {"1e3", false, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ClearRecordedMessages();
        RandomMergeValues v;
        v.widthText = c.text;
        RandomMergeWidthEdited(v);
        EXPECT_DOUBLE_EQ(v.width, c.width);
        EXPECT_EQ(RandomMergeTextAccepted(v), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(RecordedMessages().empty());
        } else {
            ASSERT_EQ(RecordedMessages().size(), 1u);
            EXPECT_EQ(RecordedMessages()[0].text, "入力できる文字は半角で[0～9][.]です。");
        }
    }
}

TEST(RandomMergeDialogTest, WheelStepsByOneNeverBelowZero) {
    RandomMergeValues v;
    v.widthText = "1.5";
    RandomMergeWidthEdited(v);
    RandomMergeWheel(120, v);
    EXPECT_EQ(v.widthText, "2");
    EXPECT_DOUBLE_EQ(v.width, 2.0);
    for (int i = 0; i < 3; ++i) RandomMergeWheel(-120, v);
    EXPECT_EQ(v.widthText, "0");
    EXPECT_DOUBLE_EQ(v.width, 0.0);
    // Widths typed beyond the int range step too, shown whole.
    struct Case {
        const char* typed;
        int wheel;
        const char* shown;
        double width;
    };
    const Case cases[] = {
        {"2147483647", 120, "2147483648", 2147483648.0},  {"2147483647.5", 120, "2147483648", 2147483648.0},
        {"3e9", -120, "2999999999", 2999999999.0},        {"1e15", 120, "1000000000000001", 1e15 + 1},
        {"1e300", 120, nullptr, 1e300},
        {"0.5", -120, "0", 0.0},
    };
    for (const Case& c : cases) {
        v.widthText = c.typed;
        RandomMergeWidthEdited(v);
        RandomMergeWheel(c.wheel, v);
        if (!c.shown) {
            // 1e300 and one more are the same double, shown with all its digits.
            EXPECT_EQ(v.width, c.width) << c.typed;
            EXPECT_EQ(v.widthText.size(), 301u) << c.typed;
            continue;
        }
        EXPECT_EQ(v.widthText, c.shown) << c.typed;
        EXPECT_EQ(v.width, c.width) << c.typed;
    }
}

}  // namespace

// A real survey merged into another: the grid survey written outside the automatic outline
// of the scattered one. CGAL's exact side test is the witness for every kept point.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_2_algorithms.h>

#include "model/auto_outline.h"

namespace {
using CgalKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalPoint = CgalKernel::Point_2;

double DistanceToOutline(const std::vector<CgalPoint>& ring, double x, double y) {
    double best = 1e300;
    for (size_t k = 0; k < ring.size(); ++k) {
        const CgalPoint& a = ring[k];
        const CgalPoint& b = ring[(k + 1) % ring.size()];
        const double ax = a.x(), ay = a.y(), bx = b.x(), by = b.y();
        const double dx = bx - ax, dy = by - ay;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(x - (ax + t * dx), y - (ay + t * dy)));
    }
    return best;
}

TEST_F(RandomMergeTest, RealSurveysAgreeWithCgal) {
    g_currentDataPath = Data("jacksboro_scatter20k.RND").string();
    ASSERT_EQ(ReadRndDocument(), -1);
    ASSERT_EQ(BuildAutoOutline(0), kAutoOutlineDone);
    ASSERT_TRUE(g_outline.IsClosed());
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    // CGAL points (X, Y) as stored; the side test does not depend on the orientation.
    std::vector<CgalPoint> ring;
    for (int32_t k = 1; k <= g_outline.Count(); ++k)
        ring.emplace_back(g_points[g_outline[k]].x, g_points[g_outline[k]].y);
    auto side = [&](double x, double y) {
        return CGAL::bounded_side_2(ring.begin(), ring.end(), CgalPoint(x, y), CgalKernel());
    };

    const fs::path output = Dir() / "merged.RND";
    ASSERT_TRUE(WriteMergedRandomData(g_outline, Data("jacksboro_grid.RND").string(), output.string()));
    int32_t keptCurrent = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) keptCurrent += g_points[i].outside == 0;

    MergeInputFile merged, grid;
    ASSERT_TRUE(ReadMergeInputFile(output, merged));
    ASSERT_TRUE(ReadMergeInputFile(Data("jacksboro_grid.RND"), grid));
    ASSERT_GT(merged.points.size(), static_cast<size_t>(keptCurrent));
    for (int32_t k = 0; k < keptCurrent; ++k) {
        const RandomPoint& p = merged.points[k];
        if (DistanceToOutline(ring, p.x, p.y) <= 1e-6) continue;
        EXPECT_EQ(side(p.x, p.y), CGAL::ON_BOUNDED_SIDE) << k;
    }
    int32_t gridOutside = 0;
    for (const RandomPoint& p : grid.points) {
        if (DistanceToOutline(ring, p.x, p.y) <= 1e-6) continue;
        gridOutside += side(p.x, p.y) == CGAL::ON_UNBOUNDED_SIDE;
    }
    int32_t keptOther = 0;
    for (size_t k = keptCurrent; k < merged.points.size(); ++k) {
        const RandomPoint& p = merged.points[k];
        if (DistanceToOutline(ring, p.x, p.y) <= 1e-6) continue;
        ++keptOther;
        EXPECT_EQ(side(p.x, p.y), CGAL::ON_UNBOUNDED_SIDE) << k;
    }
    EXPECT_EQ(keptOther, gridOutside);
    EXPECT_GT(keptOther, 0);
}
}  // namespace

namespace {
// The cells answer exactly as the polygon test: a star with sides long and short, slanted
// and axis-parallel, against points everywhere, on its vertices and sides, and just off them.
TEST_F(RandomMergeTest, OutlineCellsAnswerAsThePolygonTest) {
    const int32_t corners = 40;
    EnsurePointCapacity(corners + 1);
    for (int32_t k = 0; k < corners; ++k) {
        const double angle = 2 * M_PI * k / corners;
        const double radius = k % 2 ? 30.0 : (k % 4 ? 100.0 : 70.0);
        WritePoints()[k + 1] = RandomPoint{};
        WritePoints()[k + 1].x = 5000.0 + radius * std::cos(angle);
        WritePoints()[k + 1].y = -300.0 + radius * std::sin(angle);
        if (k == 10) WritePoints()[k + 1].x = WritePoints()[k].x;  // an axis-parallel side
    }
    g_pointCount = corners;
    SetPointEndMarker();
    for (int32_t k = 1; k <= corners; ++k) g_outline.Append(k);
    g_outline.Close();
    const MergeOutlinePolygon polygon(g_outline);

    std::vector<std::pair<double, double>> probes;
    uint64_t seed = 12345;
    auto next = [&] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0;
    };
    for (int i = 0; i < 20000; ++i) probes.emplace_back(4890 + 220 * next(), -410 + 220 * next());
    for (int32_t k = 1; k <= corners; ++k) {
        const RandomPoint& a = g_points[k];
        const RandomPoint& b = g_points[k % corners + 1];
        for (double t : {0.0, 0.25, 0.5, 1.0})
            for (double off : {0.0, 5e-7, -5e-7, 2e-6, -2e-6})
                probes.emplace_back(a.x + t * (b.x - a.x) + off, a.y + t * (b.y - a.y) - off);
    }
    int32_t outside = 0;
    for (const auto& [x, y] : probes) {
        ASSERT_EQ(polygon.Outside(x, y), polygon.OutsideByPolygonTest(x, y)) << x << " " << y;
        outside += polygon.Outside(x, y);
    }
    EXPECT_GT(outside, 1000);
    EXPECT_LT(outside, static_cast<int32_t>(probes.size()) - 1000);
}

// Points on the outline count as inside on every side alike: on its outermost sides too,
// where the box around it is met before the outline test. Near 1e6, a rectangle (tested
// side by side) and a cross of twelve sides (tested through the cells); the outlines'
// sides run along the axes, so the offset of a point from its side is exact.
TEST_F(RandomMergeTest, PointsOnTheOutlineAreInsideOnItsOutermostSidesToo) {
    const double x0 = 999950.25, y0 = 1000020.75;
    const std::vector<std::vector<std::pair<double, double>>> outlines = {
        {{0, 0}, {100, 0}, {100, 60}, {0, 60}},
        {{40, 0}, {60, 0}, {60, 40}, {100, 40}, {100, 60}, {60, 60}, {60, 100}, {40, 100}, {40, 60}, {0, 60},
         {0, 40}, {40, 40}},
    };
    struct Offset {
        double outward;
        bool outside;
    } const offsets[] = {{0, false},    {1e-15, false}, {1e-12, false}, {1e-10, false}, {3e-7, false},
                         {9e-7, false}, {-9e-7, false}, {2e-6, true},   {1e-4, true}};
    for (const auto& corners : outlines) {
        const auto n = static_cast<int32_t>(corners.size());
        g_outline.Reset();
        EnsurePointCapacity(n + 1);
        for (int32_t k = 1; k <= n; ++k) {
            WritePoints()[k] = RandomPoint{};
            WritePoints()[k].x = x0 + corners[k - 1].first;
            WritePoints()[k].y = y0 + corners[k - 1].second;
            g_outline.Append(k);
        }
        g_pointCount = n;
        SetPointEndMarker();
        g_outline.Close();
        const MergeOutlinePolygon polygon(g_outline);
        for (int32_t k = 1; k <= n; ++k) {
            const RandomPoint& a = g_points[k];
            const RandomPoint& b = g_points[k % n + 1];
            // Counter-clockwise: the outside is to the right of each side.
            const double nx = b.y > a.y ? 1 : b.y < a.y ? -1 : 0, ny = b.x > a.x ? -1 : b.x < a.x ? 1 : 0;
            for (const double t : {0.25, 0.5, 0.75})
                for (const Offset& o : offsets) {
                    const double mx = a.x + t * (b.x - a.x), my = a.y + t * (b.y - a.y);
                    const double x = mx + o.outward * nx, y = my + o.outward * ny;
                    // The offset as rounded near 1e6, exact as a difference.
                    const double actual = (x - mx) * nx + (y - my) * ny;
                    ASSERT_EQ(actual > 1e-6, o.outside) << actual;
                    EXPECT_EQ(polygon.Outside(x, y), o.outside) << n << " sides, side " << k << ", " << o.outward;
                    EXPECT_EQ(polygon.OutsideByPolygonTest(x, y), o.outside) << n << " sides, side " << k;
                }
        }
    }
}

// A corner of the outline measured twice (a twin at the same place or within the tolerance of
// the inside test) leaves the cross-shaped outline near 1e6 as it was: the closed form of the
// cross decides every point, those in its four notches (inside its box) outside, through the
// cells and the polygon test alike.
TEST_F(RandomMergeTest, ATwinCornerKeepsTheNotchesOfTheOutlineOutside) {
    const double x0 = -999950.25, y0 = 1000020.75;
    const std::pair<double, double> corners[] = {{40, 0},   {60, 0},   {60, 40},  {100, 40}, {100, 60}, {60, 60},
                                                 {60, 100}, {40, 100}, {40, 60},  {0, 60},   {0, 40},   {40, 40}};
    const int32_t n = static_cast<int32_t>(std::size(corners));
    auto inCross = [](double x, double y) {
        return (x >= 40 && x <= 60 && y >= 0 && y <= 100) || (x >= 0 && x <= 100 && y >= 40 && y <= 60);
    };
    std::mt19937_64 rng(2026121609);
    for (const double gap : {0.0, 1e-12, 9e-7}) {
        for (int32_t twinAfter = 1; twinAfter <= n; ++twinAfter) {
            SCOPED_TRACE(testing::Message() << "twin of corner " << twinAfter << " " << gap << " beside it");
            InitDataModel();
            EnsurePointCapacity(n + 2);
            g_outline.Reset();
            int32_t count = 0;
            for (int32_t k = 1; k <= n; ++k) {
                for (int copy = 0; copy < (k == twinAfter ? 2 : 1); ++copy) {
                    RandomPoint& p = WritePoints()[++count];
                    p = RandomPoint{};
                    p.x = x0 + corners[k - 1].first + copy * gap;
                    p.y = y0 + corners[k - 1].second;
                    g_outline.Append(count);
                }
            }
            g_pointCount = count;
            SetPointEndMarker();
            g_outline.Close();
            const MergeOutlinePolygon polygon(g_outline);
            for (int i = 0; i < 300; ++i) {
                // Half a unit off the sides' lines, so that the closed form is never in doubt.
                const double x = static_cast<double>(rng() % 100) + 0.5, y = static_cast<double>(rng() % 100) + 0.5;
                EXPECT_EQ(polygon.Outside(x0 + x, y0 + y), !inCross(x, y)) << x << ", " << y;
                EXPECT_EQ(polygon.OutsideByPolygonTest(x0 + x, y0 + y), !inCross(x, y)) << x << ", " << y;
            }
        }
    }
}

}  // namespace
