// Contour work file layout, the document copies and the smoothing of written lines.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include "../support/file_size_limit.h"
#include "../support/random_count.h"
#include "contour_test_support.h"
#include "model/record_block.h"
#include "platform/text_io.h"

using namespace contourtest;

namespace {
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void Put(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}
// Two lines, at 20 and 22, in the work files, with the levels 10 to 90 every 2.
void WriteTwoLines() {
    g_contourMinZ = 10, g_contourMaxZ = 90, g_contourInterval = 2, g_indexContourInterval = 10;
    ContourFileWriter out;
    ASSERT_TRUE(out.Open(true));
    const double x[] = {1, 2, 3}, y[] = {4, 5, 6};
    out.WriteLine(kContourCodeStraight, 20.0, x, y, 3);
    out.WriteLine(kContourCodeStraight, 22.0, x, y, 2);
    ASSERT_TRUE(out.Close());
}
}  // namespace

TEST_F(ContourFixture, RecordBytesAreLittleEndianAndPacked) {
    g_contourMinZ = 1.5;
    ContourFileWriter out;
    ASSERT_TRUE(out.Open(true));
    const double x[] = {1.0, 2.0}, y[] = {-3.0, 4.0};
    out.WriteLine(kContourCodeBSpline, 12.25, x, y, 2);
    ASSERT_TRUE(out.Close());
    const std::string lines = Bytes(g_contourLinesPath);
    ASSERT_EQ(lines.size(), 3u * 18);
    // Header: int16 1, double 12.25 (0x4028800000000000), double 2.0 (0x4000000000000000).
    EXPECT_EQ(lines.substr(0, 2), std::string("\x01\x00", 2));
    EXPECT_EQ(lines.substr(2, 8), std::string("\x00\x00\x00\x00\x00\x80\x28\x40", 8));
    EXPECT_EQ(lines.substr(10, 8), std::string("\x00\x00\x00\x00\x00\x00\x00\x40", 8));
    EXPECT_EQ(lines.substr(18, 2), std::string("\x00\x00", 2));
    const std::string index = Bytes(g_contourIndexPath);
    ASSERT_EQ(index.size(), 5u * 12);
    EXPECT_EQ(index.substr(0, 8), std::string("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8));  // 1.5
    EXPECT_EQ(index.substr(8, 4), std::string(4, '\0'));
    EXPECT_EQ(index.substr(48, 8), lines.substr(2, 8));
    EXPECT_EQ(index.substr(56, 4), std::string(4, '\0'));
}

TEST_F(ContourFixture, LongLinesAreCutIntoPiecesSharingAVertex) {
    struct Case {
        int32_t vertices;
        std::vector<size_t> pieces;
    };
    for (const Case& t :
         std::vector<Case>{{2000, {2000}}, {2001, {2000, 2}}, {4500, {2000, 2000, 502}}}) {
        SCOPED_TRACE(t.vertices);
        std::vector<double> x(t.vertices), y(t.vertices);
        for (int32_t i = 0; i < t.vertices; ++i) x[i] = i, y[i] = -i;
        ContourFileWriter out;
        ASSERT_TRUE(out.Open(true));
        out.WriteLine(kContourCodeStraight, 7.0, x.data(), y.data(), t.vertices);
        ASSERT_TRUE(out.Close());
        const std::vector<Line> lines = ReadLines();
        ASSERT_EQ(lines.size(), t.pieces.size());
        std::vector<double> joined;
        for (size_t p = 0; p < lines.size(); ++p) {
            EXPECT_EQ(lines[p].x.size(), t.pieces[p]);
            EXPECT_EQ(lines[p].level, 7.0);
            EXPECT_EQ(lines[p].code, kContourCodeStraight);
            if (p > 0) {
                EXPECT_EQ(lines[p].x.front(), lines[p - 1].x.back());
            }
            joined.insert(joined.end(), lines[p].x.begin() + (p > 0 ? 1 : 0), lines[p].x.end());
        }
        EXPECT_EQ(joined, x);
        const std::vector<ContourIndexEntry> index = ReadIndex();
        ASSERT_EQ(index.size(), 4 + lines.size());
        for (size_t p = 0; p < lines.size(); ++p) EXPECT_EQ(index[4 + p].offset, lines[p].offset);
    }
}

// Another program reading the line file takes a vertex repeated in a row, or a line of one
// place, for a broken polyline: such vertices are left out and such lines not written.
TEST_F(ContourFixture, RepeatedVerticesAreLeftOutAndLinesOfOnePlaceNotWritten) {
    struct Case {
        const char* what;
        std::vector<double> x, y;
        std::vector<double> wantX, wantY;  // empty: no line
    };
    const double far = 1e6 + 0.375;
    const std::vector<Case> cases = {
        {"one place four times", {5, 5, 5, 5}, {7, 7, 7, 7}, {}, {}},
        {"one vertex", {5}, {7}, {}, {}},
        {"repeats inside and at the ends", {0, 0, 1, 1, 1, 2, 2}, {0, 0, 1, 1, 1, 0, 0}, {0, 1, 2}, {0, 1, 0}},
        {"a ring through a repeated start", {far, far, far + 1, far}, {far, far, far, far}, {far, far + 1, far},
         {far, far, far}},
        {"a micrometre apart is two places", {far, far + 1e-6}, {far, far}, {far, far + 1e-6}, {far, far}},
        {"same x, other y", {3, 3, 3}, {1, 1, 1 + 1e-9}, {3, 3}, {1, 1 + 1e-9}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        ContourFileWriter out;
        ASSERT_TRUE(out.Open(true));
        out.WriteLine(kContourCodeStraight, 4.0, t.x.data(), t.y.data(), static_cast<int32_t>(t.x.size()));
        out.WriteLine(kContourCodeSplineThrough, 5.0, t.x.data(), t.y.data(), static_cast<int32_t>(t.x.size()));
        ASSERT_TRUE(out.Close());
        const std::vector<Line> lines = ReadLines();
        EXPECT_EQ(ReadIndex().size(), 4 + lines.size());
        if (t.wantX.empty()) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(lines.size(), 2u);
        for (const Line& l : lines) {
            EXPECT_EQ(l.x, t.wantX);
            EXPECT_EQ(l.y, t.wantY);
        }
        EXPECT_EQ(lines[1].offset, 18 * static_cast<int64_t>(1 + t.wantX.size()));
    }
    // Pieces of at most 2000 vertices are counted after the repeats are left out.
    std::vector<double> x, y;
    for (int32_t i = 0; i < 2001; ++i)
        for (int32_t twice = 0; twice < 2; ++twice) x.push_back(i), y.push_back(-i);
    ContourFileWriter out;
    ASSERT_TRUE(out.Open(true));
    out.WriteLine(kContourCodeStraight, 7.0, x.data(), y.data(), static_cast<int32_t>(x.size()));
    ASSERT_TRUE(out.Close());
    const std::vector<Line> lines = ReadLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].x.size(), 2000u);
    EXPECT_EQ(lines[1].x.size(), 2u);
    EXPECT_EQ(lines[1].x.back(), 2000);
}

TEST_F(ContourFixture, DocumentCopiesAndRestore) {
    const std::filesystem::path doc = m_dir / "site.rnd";
    ASSERT_NO_FATAL_FAILURE(WriteTwoLines());
    const std::string lines = Bytes(g_contourLinesPath), index = Bytes(g_contourIndexPath);

    // No contours loaded: nothing written, older copies untouched.
    Put(m_dir / "site.CT1", "old");
    g_drawingContoursLoaded = 0;
    EXPECT_EQ(CopyContourFilesToDocument(doc.string()), -1);
    EXPECT_EQ(Bytes((m_dir / "site.CT1").string()), "old");

    g_drawingContoursLoaded = -1;
    EXPECT_EQ(CopyContourFilesToDocument(doc.string()), 0);
    EXPECT_EQ(Bytes((m_dir / "site.CT1").string()), lines);
    EXPECT_EQ(Bytes((m_dir / "site.CT2").string()), index);

    // Both restored, from a read-only copy, found whatever the case of the names.
    std::filesystem::rename(m_dir / "site.CT1", m_dir / "site.ct1");
    std::filesystem::permissions(m_dir / "site.ct1", std::filesystem::perms::owner_read);
    Put(g_contourLinesPath, "stale");
    std::filesystem::remove(g_contourIndexPath);
    g_contourMinZ = g_contourMaxZ = g_contourInterval = g_indexContourInterval = 0;
    g_drawingContoursLoaded = 0;
    g_currentDataPath = doc.string();
    RestoreContourFiles();
    EXPECT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_EQ(g_showDrawingContours, -1);
    EXPECT_EQ(Bytes(g_contourLinesPath), lines);
    EXPECT_EQ(Bytes(g_contourIndexPath), index);
    EXPECT_EQ(g_contourMinZ, 10);
    EXPECT_EQ(g_contourMaxZ, 90);
    EXPECT_EQ(g_contourInterval, 2);
    EXPECT_EQ(g_indexContourInterval, 10);
    EXPECT_EQ(g_documentTitle, "site");
    {
        std::ofstream probe(g_contourLinesPath, std::ios::app);
        EXPECT_TRUE(probe.good());
    }

    // A .ct1 without its .ct2: the index is made from the lines, not kept from before.
    std::filesystem::remove(m_dir / "site.CT2");
    Put(g_contourIndexPath, std::string(100, 'x'));
    RestoreContourFiles();
    EXPECT_EQ(g_drawingContoursLoaded, -1);
    EXPECT_EQ(Bytes(g_contourIndexPath), index);

    // No .ct1: nothing loaded.
    std::filesystem::permissions(m_dir / "site.ct1", std::filesystem::perms::owner_all);
    std::filesystem::remove(m_dir / "site.ct1");
    RestoreContourFiles();
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_showDrawingContours, 0);
}

// An 18-byte record as the layout packs it: int16 code, double a, double b, little-endian.
std::string Record(int16_t code, double a, double b) {
    std::string r(18, '\0');
    uint64_t bits[2];
    std::memcpy(&bits[0], &a, 8);
    std::memcpy(&bits[1], &b, 8);
    r[0] = char(code & 0xFF), r[1] = char((code >> 8) & 0xFF);
    for (int i = 0; i < 8; ++i) r[2 + i] = char((bits[0] >> (8 * i)) & 0xFF), r[10 + i] = char((bits[1] >> (8 * i)) & 0xFF);
    return r;
}

TEST_F(ContourFixture, DamagedLineFileIsToldAndNotTaken) {
    const std::filesystem::path doc = m_dir / "site.rnd";
    const std::string vertex = Record(0, 1, 2);
    const std::string line = Record(3, 20, 2) + vertex + vertex;  // 54 bytes
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        // 10^8 vertices claimed in 54 bytes.
        {"a count of 10^8", Record(3, 20, 1e8) + vertex + vertex},
        {"a count past the vertices", line + Record(3, 21, 3) + vertex + vertex},
        {"a count of 0", Record(3, 20, 0) + vertex},
        {"a fractional count", Record(3, 20, 1.5) + vertex + vertex},
        {"a count that is no number", Record(3, 20, std::nan("")) + vertex},
        {"a level that is no number", Record(3, std::nan(""), 1) + vertex},
        {"a record cut short", line + Record(3, 21, 1).substr(0, 10)},
        {"a header without its vertices", line + Record(3, 21, 1)},
        // 40 bytes from /dev/urandom.
        {"random bytes", std::string("\xa1\x55\xe0\x93\x45\x80\x19\x24\x8b\xb5\xb0\x15\x1c\x37\xc1\xd3\xb7\x3b\xc0\xcd"
                                     "\x5e\xc2\x20\xc7\x48\x5f\xc1\x47\xa9\xff\x7b\x7f\x5f\xc2\xc6\xaf\x41\x19\x82\xbd",
                                     40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(m_dir / "site.CT1", c.bytes);
        Put(g_contourLinesPath, line);
        g_drawingContoursLoaded = -1;
        ClearRecordedMessages();
        RestoreContourFilesFor(doc.string());
        EXPECT_EQ(g_drawingContoursLoaded, 0);
        EXPECT_EQ(g_showDrawingContours, 0);
        EXPECT_EQ(Bytes(g_contourLinesPath), line);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text,
                  "等高線データが壊れているため読み込みませんでした。\n" + (m_dir / "site.CT1").string());
    }
    // Two whole lines, and a file without lines, are taken.
    for (const std::string& bytes : {line + line, std::string()}) {
        Put(m_dir / "site.CT1", bytes);
        ClearRecordedMessages();
        RestoreContourFilesFor(doc.string());
        EXPECT_EQ(g_drawingContoursLoaded, -1);
        EXPECT_EQ(Bytes(g_contourLinesPath), bytes);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// A line file whose vertex has an X or Y that is no finite number (its exponent bits all
// set: infinite or no number) is refused by name with the work file kept; the same file
// with that value's sign bit changed instead (a finite place) is taken. Level 1e6 + 1e-4,
// places near 1e6, 1.0 and -0.0, written by the layout's offsets.
TEST_F(ContourFixture, LineFileWithAVertexThatIsNoNumberIsRefused) {
    const std::filesystem::path doc = m_dir / "site.rnd";
    const std::string file = Record(3, 1e6 + 1e-4, 2) + Record(0, 1.0, -0.0) + Record(0, 1e6 - 1e-9, 2.0) +
                             Record(1, -7.5, 1) + Record(0, -1e6, 1e-15);
    const std::string kept = Record(3, 20, 1) + Record(0, 1, 2);
    // The offsets of the vertices' X and Y.
    for (const size_t at : {20u, 28u, 38u, 46u, 74u, 82u})
        for (const bool finite : {false, true}) {
            SCOPED_TRACE("value at " + std::to_string(at) + (finite ? ", sign changed" : ", exponent set"));
            std::string bytes = file;
            if (finite) {
                bytes[at + 7] = static_cast<char>(bytes[at + 7] ^ 0x80);
            } else {
                bytes[at + 7] = static_cast<char>(bytes[at + 7] | 0x7F);
                bytes[at + 6] = static_cast<char>(bytes[at + 6] | 0xF0);
            }
            double value = 0;
            std::memcpy(&value, bytes.data() + at, 8);
            ASSERT_EQ(std::isfinite(value), finite);
            Put(m_dir / "site.CT1", bytes);
            Put(g_contourLinesPath, kept);
            g_drawingContoursLoaded = 0;
            ClearRecordedMessages();
            RestoreContourFilesFor(doc.string());
            if (finite) {
                EXPECT_EQ(g_drawingContoursLoaded, -1);
                EXPECT_EQ(Bytes(g_contourLinesPath), bytes);
                continue;
            }
            EXPECT_EQ(g_drawingContoursLoaded, 0);
            EXPECT_EQ(Bytes(g_contourLinesPath), kept);
            EXPECT_EQ(RecordedMessages().size(), 1u);
            if (!RecordedMessages().empty()) {
                EXPECT_EQ(RecordedMessages()[0].text,
                          "等高線データが壊れているため読み込みませんでした。\n" + (m_dir / "site.CT1").string());
            }
        }
}

TEST_F(ContourFixture, IndexHeaderWithLevelsThatCannotBeSteppedIsNotTaken) {
    const std::filesystem::path doc = m_dir / "site.rnd";
    const double nan = std::nan("");
    struct Case {
        double minZ, maxZ, interval, index;
    };
    const Case cases[] = {
        {0, 100, 1e-300, 5}, {-1e17, 100, 1, 5}, {0, 1e17, 1, 5},  {0, 100, 0, 5},
        {0, 100, -1, 5},     {nan, 100, 1, 5},   {0, 100, nan, 5}, {0, 100, 1, nan},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(testing::Message()
                     << t.minZ << " " << t.maxZ << " " << t.interval << " " << t.index);
        // The document's files as a damaged or foreign program left them.
        g_contourMinZ = t.minZ, g_contourMaxZ = t.maxZ;
        g_contourInterval = t.interval, g_indexContourInterval = t.index;
        ContourFileWriter out;
        ASSERT_TRUE(out.Open(true));
        const double x[] = {1, 2, 3}, y[] = {4, 5, 6};
        out.WriteLine(kContourCodeStraight, 20.0, x, y, 3);
        ASSERT_TRUE(out.Close());
        std::filesystem::copy_file(g_contourLinesPath, m_dir / "site.CT1",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(g_contourIndexPath, m_dir / "site.CT2",
                                   std::filesystem::copy_options::overwrite_existing);

        // Loading keeps the levels the elevations gave and says why.
        SetDefaultContourLevels(236.4, 300.2);
        ClearRecordedMessages();
        RestoreContourFilesFor(doc.string());
        EXPECT_EQ(g_drawingContoursLoaded, -1);
        EXPECT_EQ(g_contourMinZ, 238);
        EXPECT_EQ(g_contourMaxZ, 300);
        EXPECT_EQ(g_contourInterval, 2);
        EXPECT_EQ(g_indexContourInterval, 10);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text.substr(0, RecordedMessages()[0].text.find('\n')),
                  "等高線パラメータが正しくないため読み込みませんでした。");
        // The index work file agrees with the lines and with the levels in use.
        const std::vector<ContourIndexEntry> index = ReadIndex();
        ASSERT_EQ(index.size(), 5u);
        EXPECT_EQ(index[0].level, 238);
        EXPECT_EQ(index[2].level, 2);
        EXPECT_EQ(index[4].level, 20);
        EXPECT_EQ(index[4].offset, 0);
    }
}

// A 12-byte index entry as the layout packs it: double level, int32 position, little-endian.
std::string Entry(double level, int64_t offset) {
    std::string e(12, '\0');
    uint64_t bits;
    std::memcpy(&bits, &level, 8);
    const auto position = static_cast<uint32_t>(offset);
    for (int i = 0; i < 8; ++i) e[i] = char((bits >> (8 * i)) & 0xFF);
    for (int i = 0; i < 4; ++i) e[8 + i] = char((position >> (8 * i)) & 0xFF);
    return e;
}

// An index that does not name the lines of its .CT2's line file, each by its level and
// position and nothing else, is said with the file's name and made anew from the lines;
// the levels of its header stay. Witness: the positions 18 x (vertices + 1) summed over
// the lines before.
TEST_F(ContourFixture, IndexThatDoesNotNameTheLinesIsRebuiltAndSaid) {
    const std::filesystem::path doc = m_dir / "site.rnd";
    const int counts[] = {2, 3, 2};
    const double levels[] = {20, 22, 24};
    std::string lines;
    std::vector<std::string> entries;
    int64_t at = 0;
    for (int k = 0; k < 3; ++k) {
        lines += Record(3, levels[k], counts[k]);
        for (int i = 0; i < counts[k]; ++i) lines += Record(0, k + i, -i);
        entries.push_back(Entry(levels[k], at));
        at += 18 * (counts[k] + 1);
    }
    const std::string head = Entry(10, 0) + Entry(90, 0) + Entry(2, 0) + Entry(10, 0);
    const std::string sound = head + entries[0] + entries[1] + entries[2];
    struct Case {
        const char* what;
        std::string index;
    };
    const Case cases[] = {
        {"a negative position", head + entries[0] + Entry(22, -18) + entries[2]},
        {"a position wrapped past 2^31", head + entries[0] + Entry(22, int64_t{1} << 31) + entries[2]},
        {"the largest position", head + entries[0] + Entry(22, INT32_MAX) + entries[2]},
        {"a position inside the vertices", head + entries[0] + Entry(22, 72) + entries[2]},
        {"a position a byte off", head + entries[0] + Entry(22, 55) + entries[2]},
        {"another level", head + entries[0] + Entry(22.5, 54) + entries[2]},
        {"an entry missing", head + entries[0] + entries[1]},
        {"an entry too many", sound + entries[2]},
        {"an entry cut short", sound + entries[2].substr(0, 6)},
        {"entries swapped", head + entries[1] + entries[0] + entries[2]},
        {"the header alone", head},
    };
    Put(m_dir / "site.CT1", lines);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(m_dir / "site.CT2", c.index);
        g_contourMinZ = g_contourMaxZ = g_contourInterval = g_indexContourInterval = 0;
        ClearRecordedMessages();
        RestoreContourFilesFor(doc.string());
        EXPECT_EQ(g_drawingContoursLoaded, -1);
        EXPECT_EQ(Bytes(g_contourLinesPath), lines);
        EXPECT_EQ(Bytes(g_contourIndexPath), sound);
        EXPECT_EQ(g_contourMinZ, 10);
        EXPECT_EQ(g_contourMaxZ, 90);
        EXPECT_EQ(g_contourInterval, 2);
        ASSERT_EQ(RecordedMessages().size(), 1u);
        EXPECT_EQ(RecordedMessages()[0].text,
                  "等高線インデックスが等高線データと合わないため作り直しました。\n" + (m_dir / "site.CT2").string());
    }
    // Drawn: up to five lines of 1, 2, 1999 or 2000 vertices or any count between, near 0 or
    // 1e6, and their index as written or with one entry's position moved by a byte, a record,
    // to a sign flip or the ends of int32, or its level moved by its last bit.
    std::mt19937_64 rng(77311);
    const int32_t count = testsupport::RandomCaseCount(30);
    for (int32_t c = 0; c < count; ++c) {
        const int64_t vertexCounts[] = {1, 2, 1999, 2000, 1 + static_cast<int64_t>(rng() % 2000)};
        const double base = c % 2 ? 999999.5 : 0.0;
        std::string drawnLines;
        std::vector<std::pair<double, int64_t>> drawn;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 5); k < n; ++k) {
            const int64_t vertices = vertexCounts[rng() % 5];
            const double level = base + static_cast<double>(rng() % 100) / 8;
            drawn.emplace_back(level, static_cast<int64_t>(drawnLines.size()));
            drawnLines += Record(3, level, static_cast<double>(vertices));
            for (int64_t i = 0; i < vertices; ++i) drawnLines += Record(0, base + i, -base);
        }
        std::string want = head;
        for (const auto& [level, offset] : drawn) want += Entry(level, offset);
        const size_t moved = rng() % drawn.size();
        const int how = static_cast<int>(rng() % 9);  // 0 to 2: as written
        std::string given = head;
        for (size_t k = 0; k < drawn.size(); ++k) {
            double level = drawn[k].first;
            int64_t offset = drawn[k].second;
            if (k == moved) {
                switch (how) {
                    case 3: offset += rng() % 2 ? 1 : -1; break;
                    case 4: offset += rng() % 2 ? 18 : -18; break;
                    case 5: offset = offset == 0 ? -18 : -offset; break;
                    case 6: offset = INT32_MAX; break;
                    case 7: offset = INT32_MIN; break;
                    case 8: level = std::nextafter(level, rng() % 2 ? 1e9 : -1e9); break;
                    default: break;
                }
            }
            given += Entry(level, offset);
        }
        SCOPED_TRACE(testing::Message() << "case " << c << ", entry " << moved << " changed by " << how);
        Put(m_dir / "site.CT1", drawnLines);
        Put(m_dir / "site.CT2", given);
        ClearRecordedMessages();
        RestoreContourFilesFor(doc.string());
        EXPECT_EQ(Bytes(g_contourIndexPath), want);
        EXPECT_EQ(RecordedMessages().size(), how < 3 ? 0u : 1u);
    }

    // The index as written is taken as it is, without a word; so is a file without lines.
    for (const bool empty : {false, true}) {
        Put(m_dir / "site.CT1", empty ? "" : lines);
        Put(m_dir / "site.CT2", empty ? head : sound);
        ClearRecordedMessages();
        RestoreContourFilesFor(doc.string());
        EXPECT_EQ(Bytes(g_contourIndexPath), empty ? head : sound);
        EXPECT_TRUE(RecordedMessages().empty());
    }
}

// An index made anew on a full disk keeps the one that was there whole, not cut short for
// other programs to follow into the vertices; lines whose index cannot be made (here one
// that cannot be written beside itself) are said and not taken, the document's files kept.
TEST_F(ContourFixture, IndexThatCannotBeRebuiltKeepsTheOldOneAndTheLinesAreNotTaken) {
    ASSERT_NO_FATAL_FAILURE(WriteTwoLines());
    const std::string lines = Bytes(g_contourLinesPath);
    EXPECT_TRUE(testsupport::OldFileKeptOnFullDisk(g_contourIndexPath, [] { EXPECT_FALSE(RebuildContourIndex()); }));

    const std::filesystem::path doc = m_dir / "site.rnd";
    Put(m_dir / "site.CT1", lines);
    g_contourIndexPath = (m_dir / testsupport::NameWithoutRoomForATemporary(".$$$")).string();
    Put(g_contourIndexPath, "old");
    ClearRecordedMessages();
    RestoreContourFilesFor(doc.string());
    EXPECT_EQ(g_drawingContoursLoaded, 0);
    EXPECT_EQ(g_showDrawingContours, 0);
    EXPECT_EQ(Bytes(g_contourIndexPath), "old");
    EXPECT_EQ(Bytes((m_dir / "site.CT1").string()), lines);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "site.CT2"));
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages()[0].text,
              "等高線インデックスが作成できないため等高線データを読み込みませんでした。\n" + (m_dir / "site.CT1").string());
    EXPECT_EQ(CopyContourFilesToDocument((m_dir / "other.rnd").string()), -1);
}

// A line that would start past the furthest position an index entry can name is not
// written, nor any after it, and the writer fails: the line file ends where the index can
// still find it, whether the lines came one by one, from an in-memory part or were added
// to the files of an earlier run. The index made anew from such a file stops there too.
TEST_F(ContourFixture, LinesPastTheFurthestIndexPositionAreRefused) {
    struct Restore {
        ~Restore() { SetContourOffsetLimit(0); }
    } restore;
    SetContourOffsetLimit(int64_t{1} << 40);
    EXPECT_EQ(ContourOffsetLimit(), INT32_MAX);
    const double x[] = {1, 2}, y[] = {3, 4};  // 54 bytes a line
    for (const int64_t limit : {int64_t{107}, int64_t{108}, int64_t{109}}) {
        SCOPED_TRACE(limit);
        SetContourOffsetLimit(limit);
        const int64_t fit = limit / 54 + 1;  // lines starting at 0, 54, ... up to the limit
        for (const char* how : {"one by one", "in memory", "added"}) {
            SCOPED_TRACE(how);
            const std::string mode = how;
            int64_t before = 0;
            if (mode == "added") {
                ContourFileWriter first;
                ASSERT_TRUE(first.Open(true));
                first.WriteLine(kContourCodeStraight, 1.0, x, y, 2);
                ASSERT_TRUE(first.Close());
                before = 1;
            }
            ContourFileWriter out;
            ASSERT_TRUE(out.Open(mode != "added"));
            if (mode == "in memory") {
                ContourFileWriter part;
                part.OpenInMemory();
                for (int k = 0; k < 4; ++k) part.WriteLine(kContourCodeStraight, 10.0 + k, x, y, 2);
                out.Append(part);
                out.Append(part);  // emptied: adds nothing
            } else {
                for (int k = 0; k < 4; ++k) out.WriteLine(kContourCodeStraight, 10.0 + k, x, y, 2);
            }
            EXPECT_FALSE(out.Close());
            EXPECT_EQ(static_cast<int64_t>(Bytes(g_contourLinesPath).size()), 54 * fit);
            const std::vector<ContourIndexEntry> index = ReadIndex();
            ASSERT_EQ(static_cast<int64_t>(index.size()), 4 + fit);
            for (int64_t k = 0; k < fit; ++k) {
                EXPECT_EQ(index[4 + k].offset, 54 * k);
                EXPECT_EQ(index[4 + k].level, k < before ? 1.0 : 10.0 + static_cast<double>(k - before));
            }
        }
    }
    // Four lines, indexed anew with room for two.
    SetContourOffsetLimit(0);
    ContourFileWriter out;
    ASSERT_TRUE(out.Open(true));
    for (int k = 0; k < 4; ++k) out.WriteLine(kContourCodeStraight, 10.0 + k, x, y, 2);
    ASSERT_TRUE(out.Close());
    SetContourOffsetLimit(54);
    EXPECT_FALSE(RebuildContourIndex());
    const std::vector<ContourIndexEntry> index = ReadIndex();
    ASSERT_EQ(index.size(), 6u);
    EXPECT_EQ(index[5].offset, 54);
}

TEST_F(ContourFixture, SmoothedLinesKeepTheirEndConditions) {
    // Polylines written straight into the trace: an open zigzag and a closed square.
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> vertices;
    };
    const std::vector<Case> cases = {
        {"open", {{0, 0}, {10, 5}, {20, 0}, {30, 5}}},
        {"closed", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}},
    };
    g_pointCapacity = std::max(g_pointCapacity, 100);
    for (const Case& t : cases) {
        for (int32_t method : {0, 1, 2}) {
            SCOPED_TRACE(std::string(t.name) + " method " + std::to_string(method));
            ContourWorkspace ws;
            ASSERT_TRUE(ws.Allocate());
            ws.traceCount = 0;
            for (auto [x, y] : t.vertices) {
                ++ws.traceCount;
                ws.traceX[ws.traceCount] = x;
                ws.traceY[ws.traceCount] = y;
                ws.tracePen[ws.traceCount] = ws.traceCount == 1 ? 3 : 2;
            }
            ContourFileWriter out;
            ASSERT_TRUE(out.Open(true));
            WriteContourLevel(ws, 5.0, out, method, 1000.0);  // smoothness longer than the line
            ASSERT_TRUE(out.Close());
            const std::vector<Line> lines = ReadLines();
            ASSERT_EQ(lines.size(), 1u);
            const Line& l = lines[0];
            const int32_t s = static_cast<int32_t>(t.vertices.size()) - 1;
            const bool closed = t.vertices.front() == t.vertices.back();
            EXPECT_EQ(l.code, method == 0 ? 3 : method);
            if (method == 1) {
                EXPECT_EQ(l.x.size(), static_cast<size_t>(2 * s));
            }
            if (closed) {
                EXPECT_NEAR(l.x.front(), l.x.back(), 1e-9);
                EXPECT_NEAR(l.y.front(), l.y.back(), 1e-9);
                if (method == 1) {
                    EXPECT_GT(std::hypot(l.x.front(), l.y.front()), 1.0);
                }
            } else {
                EXPECT_NEAR(l.x.front(), t.vertices.front().first, 1e-9);
                EXPECT_NEAR(l.y.front(), t.vertices.front().second, 1e-9);
                EXPECT_NEAR(l.x.back(), t.vertices.back().first, 1e-9);
                EXPECT_NEAR(l.y.back(), t.vertices.back().second, 1e-9);
            }
            if (method != 1) {
                // Straight and through-the-vertices lines pass every vertex.
                for (auto [x, y] : t.vertices) {
                    double best = 1e9;
                    for (size_t i = 0; i < l.x.size(); ++i)
                        best = std::min(best, std::hypot(l.x[i] - x, l.y[i] - y));
                    EXPECT_LT(best, 1e-9) << x << " " << y;
                }
            }
        }
    }
}

TEST_F(ContourFixture, WorkArraysThatCannotBeHadAreSaidAndTouchNothing) {
    BuildGrid(10, 10.0, [](double x, double y) { return 0.3 * x + 0.2 * y; });
    g_contourMinZ = 0;
    g_contourMaxZ = 50;
    g_contourInterval = 5;
    g_indexContourInterval = 25;
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    const std::string lines = Bytes(g_contourLinesPath), index = Bytes(g_contourIndexPath);
    ASSERT_FALSE(lines.empty());
    // The first, a middle and the last of the trace arrays fail.
    for (int successes : {0, 4, 6}) {
        SCOPED_TRACE(successes);
        ClearRecordedMessages();
        InjectAllocationFailures(successes);
        const ContourCalcResult result = CalcContours(1);
        InjectAllocationFailures(-1, 0);
        EXPECT_EQ(result, ContourCalcResult::kNoMemory);
        ASSERT_FALSE(RecordedMessages().empty());
        EXPECT_EQ(RecordedMessages().back().text.rfind("スプライン計算領域が不足しています。", 0),
                  0u);
        EXPECT_EQ(Bytes(g_contourLinesPath), lines);
        EXPECT_EQ(Bytes(g_contourIndexPath), index);
    }
}

TEST_F(ContourFixture, MissingSmoothingBuffersFallBackToStraightLines) {
    BuildGrid(10, 10.0, [](double x, double y) { return 0.3 * x + 0.2 * y; });
    g_contourMinZ = 0;
    g_contourMaxZ = 50;
    g_contourInterval = 5;
    g_indexContourInterval = 25;
    SetContourThreads(1);
    ASSERT_EQ(CalcContours(0), ContourCalcResult::kDone);
    const std::string straight = Bytes(g_contourLinesPath), index = Bytes(g_contourIndexPath);
    // The seven trace arrays are had; the first or the second smoothing buffer is not.
    // Asked for either smoothing, the run says so and writes what method 0 writes.
    struct Case {
        int successes;
        int32_t method;
    };
    for (const Case& c : {Case{7, 1}, Case{8, 1}, Case{7, 2}}) {
        SCOPED_TRACE(testing::Message() << c.successes << " " << c.method);
        ClearRecordedMessages();
        InjectAllocationFailures(c.successes);
        const ContourCalcResult result = CalcContours(c.method);
        InjectAllocationFailures(-1, 0);
        EXPECT_EQ(result, ContourCalcResult::kDone);
        ASSERT_GE(RecordedMessages().size(), 2u);
        EXPECT_EQ(
            RecordedMessages().front().text,
            "スプラインバッファ用メモリ確保に失敗しました。\n計算手法を簡易線に切り替えます。");
        EXPECT_EQ(Bytes(g_contourLinesPath), straight);
        EXPECT_EQ(Bytes(g_contourIndexPath), index);
        for (const Line& l : ReadLines()) EXPECT_EQ(l.code, kContourCodeStraight);
    }
    // Straight lines never needed them: no message.
    ClearRecordedMessages();
    InjectAllocationFailures(7);
    EXPECT_EQ(CalcContours(0), ContourCalcResult::kDone);
    InjectAllocationFailures(-1, 0);
    ASSERT_EQ(RecordedMessages().size(), 1u);
    EXPECT_EQ(RecordedMessages().back().text, "等高線計算終了");
    SetContourThreads(0);
}

TEST_F(ContourFixture, SplineThroughStopsAtTheLineLimitAndSaysSo) {
    BuildGrid(10, 10.0, [](double x, double y) { return 100 - std::hypot(x - 50, y - 50); });
    // Ten smoothed vertices per point: 1210 for this grid.
    g_pointCapacity = g_pointCount;
    g_contourMinZ = 70;
    g_contourMaxZ = 80;
    g_contourInterval = 10;
    g_indexContourInterval = 50;
    g_contourSmoothness = 0.001;  // 200 samples a segment
    ClearRecordedMessages();
    ASSERT_EQ(CalcContours(2), ContourCalcResult::kDone);
    const std::vector<Line> lines = ReadLines();
    ASSERT_EQ(lines.size(), 2u);
    std::vector<std::string> said;
    for (const RecordedMessage& m : RecordedMessages()) said.push_back(m.text);
    const std::string limit =
        "等高線ライン数が制限に達しました。\nなめらかさの数値を大きくして再計算してください。";
    EXPECT_EQ(said, (std::vector<std::string>{limit, limit, "等高線計算終了"}));
    for (const Line& l : lines) {
        EXPECT_EQ(l.code, kContourCodeSplineThrough);
        EXPECT_EQ(l.x.size(), 1210u);
    }
}

TEST_F(ContourFixture, BSplineFollowsTheUniformCubicBasis) {
    g_pointCapacity = std::max(g_pointCapacity, 100);
    ContourWorkspace ws;
    ASSERT_TRUE(ws.Allocate());
    // On the uniform (closed) knots the basis at u = d + t is the textbook one.
    const int32_t n = 6;
    BuildKnotVector(ws, n, true);
    for (double u : {0.0, 0.3, 1.0, 2.5, 4.75, 5.999}) {
        double basis[4];
        const int32_t d = EvalBSplineBasis(ws, u, n, basis);
        EXPECT_EQ(d, static_cast<int32_t>(std::floor(u))) << u;
        const double t = u - d;
        const double expected[4] = {(1 - t) * (1 - t) * (1 - t) / 6,
                                    (3 * t * t * t - 6 * t * t + 4) / 6,
                                    (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6};
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(basis[k], expected[k], 1e-15) << u << " " << k;
    }
    // The samples, found interval after interval, are the basis sums with the interval
    // searched for each sample afresh.
    std::vector<double> px, py;
    for (int32_t i = 0; i <= 9; ++i) {
        px.push_back(std::cos(i * 0.7) * (10 + i));
        py.push_back(std::sin(i * 0.7) * (10 + i));
    }
    for (bool closed : {false, true}) {
        for (int32_t segments : {2, 3, 9}) {
            for (int32_t m : {2 * segments, 37}) {
                SCOPED_TRACE(testing::Message() << closed << " " << segments << " " << m);
                BuildKnotVector(ws, segments, closed);
                SampleBSpline(ws, px.data(), py.data(), segments, closed, m);
                const double u0 = ws.Knot(0), un = ws.Knot(segments);
                for (int32_t s = 1; s <= m; ++s) {
                    const double u = u0 + (s - 1) * (un - u0) / (m - 1);
                    double basis[4];
                    const int32_t d = EvalBSplineBasis(ws, u, segments, basis);
                    double x = 0, y = 0;
                    for (int32_t k = 0; k < 4; ++k) {
                        int32_t j = d - 1 + k;
                        if (closed)
                            j = j < 0 ? j + segments : j > segments ? j - segments : j;
                        else
                            j = std::clamp(j, 0, segments);
                        x += basis[k] * px[j];
                        y += basis[k] * py[j];
                    }
                    ASSERT_EQ(ws.smoothX[s], x) << s;
                    ASSERT_EQ(ws.smoothY[s], y) << s;
                }
            }
        }
    }
}

TEST_F(ContourFixture, TraceIsCutAtPenUps) {
    // Pens 3, 3, 2, 2: the lone first vertex is dropped; a two-vertex line stays straight;
    // a closed two-vertex line is dropped.
    ContourWorkspace ws;
    ASSERT_TRUE(ws.Allocate());
    const std::vector<std::tuple<double, double, int>> trace = {
        {9, 9, 3}, {0, 0, 3}, {1, 0, 2}, {2, 1, 2}, {5, 5, 3}, {6, 5, 2}, {7, 7, 3}, {7, 7, 2}};
    for (auto [x, y, pen] : trace) {
        ++ws.traceCount;
        ws.traceX[ws.traceCount] = x;
        ws.traceY[ws.traceCount] = y;
        ws.tracePen[ws.traceCount] = pen;
    }
    ContourFileWriter out;
    ASSERT_TRUE(out.Open(true));
    WriteContourLevel(ws, 1.0, out, 1, 1000.0);
    ASSERT_TRUE(out.Close());
    const std::vector<Line> lines = ReadLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].code, kContourCodeBSpline);
    EXPECT_EQ(lines[0].x.front(), 0);
    EXPECT_EQ(lines[0].x.size(), 4u);  // 2 segments sampled 2s times
    EXPECT_EQ(lines[1].code, kContourCodeStraight);
    EXPECT_EQ(lines[1].x, (std::vector<double>{5, 6}));
}
