#pragma once
// Point-import tests: a clean data model and small files written in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "contour/contour_files.h"
#include "exchange/import_points.h"
#include "model/le_bytes.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"

namespace importtest {

class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        ClearRecordedMessages();
        m_dir = std::filesystem::temp_directory_path() /
                ("nostrel-import-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        ClearRecordedMessages();
    }
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path p = m_dir / name;
        std::FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    static std::string Name(int32_t i) { return g_points[i].name; }
    // The endmarker follows the last point and the count matches it.
    static void ExpectConsistent() {
        ASSERT_LT(g_pointCount + 1, g_pointCapacity + 1);
        EXPECT_EQ(g_points[g_pointCount + 1].hidden, kEndMarker);
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            EXPECT_TRUE(std::isfinite(g_points[i].x) && std::isfinite(g_points[i].y) &&
                        std::isfinite(g_points[i].z));
            EXPECT_LT(std::strlen(g_points[i].name), 10u);
        }
    }
    std::filesystem::path m_dir;
};

// The output of a shell command.
inline std::string RunCommand(const std::string& command) {
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
    return out;
}

// What a Python program prints over the lines of `file` (without their ends), which it
// finds in `lines`: a witness reading the test's values on its own.
inline std::string PythonOverLines(const std::filesystem::path& file, const std::string& program) {
    return RunCommand("/usr/bin/python3 -c 'import sys\nlines = open(sys.argv[1]).read().split(\"\\n\")[:-1]\n" +
                      program + "' '" + file.string() + "'");
}

// Numbers at the ends of double's range as files spell them: below its smallest step
// ("1e-400", what a writer of wider numbers prints for a value nought to any measure), of
// either sign, on and beside the smallest subnormal, and beyond the largest. Each with
// Python's float() of its text: the value a reader takes, infinite for one it refuses.
struct RangeEdgeNumber {
    std::string text;
    double value;
};
inline std::vector<RangeEdgeNumber> RangeEdgeNumbers(const std::filesystem::path& dir) {
    static const char* const texts[] = {"1e-400", "-1e-400", "+1E-400", " 2e-324 ", "-2.4703282292062327e-324",
                                        "0.0000001e-320", "-1E-99999999999999999999", "00.000e-999", "1e-320",
                                        "-4.9e-324", "3e-324", "1e400", "-1E+999", "1e99999999999999999999"};
    std::string listed;
    for (const char* t : texts) listed += std::string(t) + "\n";
    const std::filesystem::path file = dir / "range_edges.txt";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f) {
            std::fwrite(listed.data(), 1, listed.size(), f);
            std::fclose(f);
        }
    }
    std::istringstream witness(PythonOverLines(file, "for l in lines:\n  print(repr(float(l)))"));
    std::vector<RangeEdgeNumber> out;
    std::string read;
    for (const char* t : texts) {
        if (!(witness >> read)) break;
        out.push_back({t, std::strtod(read.c_str(), nullptr)});
    }
    EXPECT_EQ(out.size(), std::size(texts)) << "Python read fewer numbers than were written";
    return out;
}

// The map's own namespace as these tests bind it: the agency's schema under its host, which
// the reader takes whatever path leads to the schema's name.
inline constexpr const char* kTestMapNamespace = "http://fgd.gsi.go.jp/2008/FGD_GMLSchema";

// A published map or elevation file (elements of the map's own namespace unprefixed and
// undeclared, the geography markup namespace under "gml", declared on the root) with its
// namespaces bound as other writers bind them, every element kept in its namespace:
// "map default" declares the map's namespace as the default (the agency's own files),
// "another prefix" binds the markup namespace to "g", "swapped" makes the markup
// namespace the default and puts the map's elements under "fgd".
inline std::vector<std::pair<std::string, std::string>> XmlNamespaceLayouts(const std::string& published) {
    const std::string gml = "http://www.opengis.net/gml/3.2", map = kTestMapNamespace;
    const size_t root = published.find("<Dataset") + 8;
    std::string mapDefault = published, another = published, swapped;
    mapDefault.insert(root, " xmlns=\"" + map + "\"");
    for (size_t at = 0; (at = another.find("gml:", at)) != std::string::npos;) another.replace(at, 4, "g:");
    another.replace(another.find("xmlns:gml="), 10, "xmlns:g=");
    // Every tag's name: "gml:" taken off, "fgd:" put on one without a prefix.
    for (size_t at = 0; at < published.size();) {
        const size_t open = published.find('<', at);
        swapped += published.substr(at, open == std::string::npos ? std::string::npos : open - at);
        if (open == std::string::npos) break;
        size_t name = open + 1;
        swapped += '<';
        if (published[name] == '/') swapped += published[name++];
        if (published[name] == '?' || published[name] == '!') {
            at = name;
            continue;
        }
        if (published.compare(name, 4, "gml:") == 0)
            name += 4;
        else
            swapped += "fgd:";
        at = name;
    }
    swapped.insert(swapped.find("<fgd:Dataset") + 12, " xmlns=\"" + gml + "\" xmlns:fgd=\"" + map + "\"");
    return {{"map default", mapDefault}, {"another prefix", another}, {"swapped", swapped}};
}

// Python's parser's reading of each file: its elements in order as {namespace}name, an
// element of no namespace taken as the map's; one line per file.
inline std::vector<std::string> PythonElementNames(const std::vector<std::filesystem::path>& files) {
    std::string command =
        "/usr/bin/python3 -c 'import sys, xml.etree.ElementTree as E\n"
        "for f in sys.argv[1:]:\n"
        "  print(\" \".join(e.tag if e.tag[0] == \"{\" else \"{" + std::string(kTestMapNamespace) + "}\" + e.tag "
        "for e in E.parse(f).iter()))\n'";
    for (const std::filesystem::path& f : files) command += " '" + f.string() + "'";
    std::istringstream in(RunCommand(command));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A SIMA point record numbered `number` whose fields stand in their places but may be
// empty, blank or padded with blanks, followed by none to three empty fields (a
// spreadsheet's padding): a name or none, X, Y (empty or blank when `blankPositions` says
// so, about one in five) and a height, an empty one or none.
inline std::string RandomSimaRecord(std::mt19937_64& rng, int number, bool blankPositions) {
    auto blanks = [&rng] {
        static const char* pads[] = {"", "", " ", "  ", "\t", " \t "};
        return std::string(pads[rng() % std::size(pads)]);
    };
    auto value = [&rng, &blanks](bool mayBeBlank) {
        if (mayBeBlank && rng() % 5 == 0) return rng() % 2 ? blanks() + " " : std::string();
        const double v = std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 200000001) - 100000000), -10);
        char text[64];
        std::snprintf(text, sizeof text, rng() % 2 ? "%.10f" : "%.17g", v);
        return blanks() + text + blanks();
    };
    const std::string no = std::to_string(number);
    std::string name;
    switch (rng() % 4) {
        case 0: name = "P" + no; break;
        case 1: name = blanks() + "Q " + no + blanks(); break;
        case 2: name = ""; break;
        default: name = blanks() + " "; break;
    }
    std::string line = "A01," + blanks() + no + blanks() + "," + name + "," + value(blankPositions) + "," +
                       value(blankPositions);
    switch (rng() % 4) {
        case 0: line += "," + value(false) + ","; break;
        case 1: line += ",,"; break;
        case 2: line += "," + blanks() + " ,"; break;
        default: line += rng() % 2 ? "," : ""; break;
    }
    for (int pad = static_cast<int>(rng() % 4); pad > 0; --pad) line += blanks() + ",";
    return line + blanks();
}

// A Python witness over such records, one line each: the name (blanks taken out, cut to 9,
// "-" for none) and X, Y, Z, the third to sixth comma fields with the blanks around them
// taken off (an empty height 0); "none" for a record whose X or Y is empty, "empty" for
// one whose four fields all are.
inline constexpr const char* kSimaRecordWitness =
    "for l in lines:\n"
    "  f = [t.strip(\" \\t\") for t in l.split(\",\")] + [\"\"] * 6\n"
    "  if not any(f[2:6]): print(\"empty 0 0 0\"); continue\n"
    "  if not f[3] or not f[4]: print(\"none 0 0 0\"); continue\n"
    "  v = [float(t) if t else 0.0 for t in f[3:6]]\n"
    "  name = f[2].replace(\" \", \"\").replace(\"\\t\", \"\")[:9] or \"-\"\n"
    "  print(name, \" \".join(repr(c) for c in v))";

// A name as spreadsheets hold them, commas and double quotes in it or none, written as a
// field of a comma line the way Python's CSV writer quotes it (in double quotes, a quote
// inside doubled); now and then quoted though it needs none, or with a blank before its
// opening quote.
inline std::string RandomCsvNameField(std::mt19937_64& rng) {
    static const char* const names[] = {"A,B", "K,1,2", ",X", "Y,", "P,,Q", ",,,", "a\"b", "\"q,\"",
                                        "No 1", "", "IP,3", "D,E,F,G,H", "Q7", "\"\""};
    const std::string name = names[rng() % std::size(names)];
    if (name.find_first_of(",\"") == std::string::npos && rng() % 2) return name;
    std::string field = std::string(rng() % 3 == 0 ? " " : "") + "\"";
    for (char c : name) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    return field + "\"";
}

// A SIMA point record numbered `number` at x, y, z, its name a RandomCsvNameField, a blank
// after a comma now and then, a number in quotes at times.
inline std::string RandomCsvNamedSimaRecord(std::mt19937_64& rng, int number, double x, double y, double z) {
    auto blank = [&rng] { return std::string(rng() % 3 == 0 ? " " : ""); };
    auto field = [&rng, &blank](double v) {
        char t[64];
        std::snprintf(t, sizeof t, rng() % 4 == 0 ? "\"%.17g\"" : "%.17g", v);
        return blank() + t;
    };
    return "A01," + blank() + std::to_string(number) + "," + RandomCsvNameField(rng) + "," + field(x) + "," +
           field(y) + "," + field(z) + ",";
}

// A Python witness over comma lines read by its CSV reader (blanks before a field skipped):
// per line the field `name` without blanks and quotes, cut to 9 ("-" for none), and the
// fields `numbers` as float() reads them.
inline std::string CsvNameAndNumbersWitness(int name, const std::vector<int>& numbers) {
    std::string columns;
    for (int n : numbers) columns += std::to_string(n) + ",";
    return "import csv\n"
           "for r in csv.reader(lines, skipinitialspace=True):\n"
           "  print(r[" + std::to_string(name) + "].replace(\" \", \"\").replace(\"\\\"\", \"\")[:9] or \"-\", "
           "\" \".join(repr(float(r[i])) for i in (" + columns + ")))\n";
}

// Points first .. first + count - 1 as the next `count` lines of a CsvNameAndNumbersWitness
// give them; the count of the witness's names that hold a comma.
inline int32_t ExpectPointsAsCsvWitness(std::istream& witness, int32_t first, int32_t count) {
    int32_t commas = 0;
    for (int32_t i = first; i < first + count; ++i) {
        std::string name;
        double x = 0, y = 0, z = 0;
        EXPECT_TRUE(witness >> name >> x >> y >> z);
        commas += name.find(',') != std::string::npos;
        if (i > g_pointCount) continue;
        EXPECT_EQ(std::string(g_points[i].name), name == "-" ? "" : name) << i;
        EXPECT_EQ(g_points[i].x, x) << i;
        EXPECT_EQ(g_points[i].y, y) << i;
        EXPECT_EQ(g_points[i].z, z) << i;
    }
    return commas;
}

// What an import keeps of the records it reads, with or without the offsets of "誤差を付加":
// a point the writer's own column check takes with the offsets added (and a shift after
// them, as a scanner adds its set-up point), in order; every other record listed by its
// line, once for records that share a line (an entity's vertices).
class ExpectedImport {
public:
    ExpectedImport(int32_t addError, int32_t digits) : m_addError(addError != 0), m_unit(ImportErrorUnit(digits)) {}
    void Record(double x, double y, double z, int64_t line, const std::array<double, 3>& shift = {0, 0, 0}) {
        if (m_addError) {
            x += m_second ? 2 * m_unit : m_unit;
            y += m_second ? 3 * m_unit : 2 * m_unit;
        }
        x += shift[0], y += shift[1], z += shift[2];
        if (FitsRndPlanColumn(x) && FitsRndPlanColumn(y) && FitsRndHeightColumn(z)) {
            m_kept.push_back({x, y, z});
            m_second = m_addError && !m_second;
        } else if (m_listed.empty() || m_listed.back() != line) {
            m_listed.push_back(line);
        }
    }
    // The points read and the lines listed are exactly those.
    void Check(const ImportSkippedLines& skipped) const {
        EXPECT_EQ(skipped.count, static_cast<int32_t>(m_listed.size()));
        EXPECT_EQ(skipped.lineNumbers,
                  std::vector<int64_t>(m_listed.begin(), m_listed.begin() + std::min<ptrdiff_t>(m_listed.size(), 5)));
        ASSERT_EQ(g_pointCount, static_cast<int32_t>(m_kept.size()));
        int32_t wrong = 0;
        for (int32_t i = 1; i <= g_pointCount; ++i) {
            const std::array<double, 3>& w = m_kept[static_cast<size_t>(i - 1)];
            if ((g_points[i].x != w[0] || g_points[i].y != w[1] || g_points[i].z != w[2]) && wrong++ < 5)
                ADD_FAILURE() << "point " << i << ": " << g_points[i].x << " " << g_points[i].y << " " << g_points[i].z
                              << " for " << w[0] << " " << w[1] << " " << w[2];
        }
    }

private:
    bool m_addError;
    double m_unit;
    bool m_second = false;
    std::vector<std::array<double, 3>> m_kept;
    std::vector<int64_t> m_listed;
};

// Saves of the imported points as the document's point file, read back by Python in one
// run at the end (a run for each save would cost more than the imports).
class SavedPointFiles {
public:
    // The points now imported, saved without a word.
    void Save(const std::filesystem::path& dir) {
        ClearRecordedMessages();
        const std::filesystem::path saved = dir / ("saved-" + std::to_string(m_saves.size()) + ".rnd");
        g_pointsPresent = -1;
        ASSERT_TRUE(WriteRndFile(saved.string(), nullptr));
        EXPECT_TRUE(RecordedMessages().empty());
        std::vector<std::array<double, 3>> points;
        for (int32_t i = 1; i <= g_pointCount; ++i) points.push_back({g_points[i].x, g_points[i].y, g_points[i].z});
        m_saves.emplace_back(saved, std::move(points));
    }
    // Every saved point read back from its columns within half the last digit written.
    void ExpectReadBack() const {
        if (m_saves.empty()) return;
        // The saves' names in a file of their own: a long run's would not fit a command line.
        const std::filesystem::path list = m_saves.front().first.parent_path() / "saved-files.txt";
        std::FILE* f = std::fopen(list.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (const auto& [path, points] : m_saves) std::fprintf(f, "%s\n", path.c_str());
        std::fclose(f);
        std::istringstream back(RunCommand(
            "/usr/bin/python3 -c 'import sys\n"
            "for k, name in enumerate(open(sys.argv[1]).read().splitlines()):\n"
            "  for l in open(name, \"rb\").read().split(b\"\\r\\n\")[5:]:\n"
            "    l and print(k, repr(float(l[10:24])), repr(float(l[26:40])), repr(float(l[42:52])))' '" +
            list.string() + "'"));
        std::vector<size_t> read(m_saves.size(), 0);
        size_t k = 0;
        int32_t wrong = 0;
        double x = 0, y = 0, z = 0;
        while (back >> k >> x >> y >> z) {
            ASSERT_LT(k, m_saves.size());
            const auto& points = m_saves[k].second;
            const size_t i = read[k]++;
            ASSERT_LT(i, points.size()) << m_saves[k].first;
            const std::array<double, 3>& p = points[i];
            // Half the last digit, and the doubles' own spacing near 1e9.
            if (!(std::fabs(p[0] - x) <= 0.00005 + 1e-6 && std::fabs(p[1] - y) <= 0.00005 + 1e-6 &&
                  std::fabs(p[2] - z) <= 0.0005 + 1e-6) &&
                wrong++ < 5)
                ADD_FAILURE() << m_saves[k].first << " point " << i + 1 << " " << p[0] << " " << p[1] << " " << p[2]
                              << " read back as " << x << " " << y << " " << z;
        }
        for (size_t s = 0; s < m_saves.size(); ++s) EXPECT_EQ(read[s], m_saves[s].second.size()) << m_saves[s].first;
    }

private:
    std::vector<std::pair<std::filesystem::path, std::vector<std::array<double, 3>>>> m_saves;
};

// A contour line file drawn at the edges for the writers that read it: lines of 0 to 5
// places (now and then 2000), places near 0 and 1e6, negative, 1e-4 apart and twins, levels
// on and a hair beside half millimetres; about half the files damaged at a drawn line (a
// count that is not a whole number in 0..2000, a level or place that is not finite, a
// file cut inside a record), with more lines after the damage.
struct DrawnContourLine {
    double level = 0;
    std::vector<std::array<double, 2>> xy;
};
struct DrawnContourFile {
    std::vector<DrawnContourLine> kept;  // the lines of two places or more before any damage
    bool damaged = false;
    std::string what;  // for the failure message
};
inline DrawnContourFile WriteDrawnContourFile(std::mt19937_64& rng, const std::string& path) {
    DrawnContourFile drawn;
    std::string bytes;
    auto record = [&bytes](int16_t code, double a, double b) {
        PutLe16(bytes, static_cast<uint16_t>(code));
        PutLeF64(bytes, a);
        PutLeF64(bytes, b);
    };
    const double origin = rng() % 2 ? 1e6 + 0.0625 : (rng() % 2 ? -1e6 : 0);
    const int lines = 1 + static_cast<int>(rng() % 6);
    const int damagedAt = rng() % 2 ? static_cast<int>(rng() % lines) : -1;
    const int kind = static_cast<int>(rng() % 9);
    for (int l = 0; l < lines; ++l) {
        const double level = static_cast<double>(static_cast<int64_t>(rng() % 4000001) - 2000000) / 2000 +
                             (rng() % 3 == 0 ? (rng() % 2 ? 1 : -1) * 1e-12 * static_cast<double>(1 + rng() % 1000) : 0);
        const int n = rng() % 16 == 0 ? kContourPieceMaxVertices : static_cast<int>(rng() % 6);
        std::vector<std::array<double, 2>> xy;
        double x = origin + static_cast<double>(rng() % 100000) / 1000, y = -origin + static_cast<double>(rng() % 100000) / 1000;
        for (int v = 0; v < n; ++v) {
            const int step = static_cast<int>(rng() % 4);  // twin, 1e-4 apart, a millimetre, metres
            const double d = step == 0 ? 0 : step == 1 ? 1e-4 : step == 2 ? 1e-3 : static_cast<double>(rng() % 5000) / 100;
            x += (rng() % 2 ? d : -d), y += (rng() % 2 ? d : -d);
            xy.push_back({x, y});
        }
        if (l == damagedAt) {
            static const char* const kinds[] = {"count NaN", "count 2.5", "count -1", "count 2001", "count 1e300",
                                                "level infinite", "place NaN", "cut in a place", "cut in the header"};
            drawn.damaged = true;
            drawn.what = kinds[kind] + std::string(" at line ") + std::to_string(l);
            const double counts[] = {NAN, 2.5, -1, 2001, 1e300};
            const double count = kind < 5 ? counts[kind] : static_cast<double>(std::max(n, 2));
            record(kContourCodeStraight, kind == 5 ? INFINITY : level, count);
            if (kind == 8) {
                bytes.resize(bytes.size() - 5);
                break;
            }
            for (int v = 0; v < std::max(n, 2); ++v) record(0, v == 1 && kind == 6 ? NAN : origin + v, origin - v);
            if (kind == 7) {
                bytes.resize(bytes.size() - 7);
                break;
            }
            continue;
        }
        record(kContourCodeStraight, level, static_cast<double>(n));
        for (const auto& p : xy) record(0, p[0], p[1]);
        if (damagedAt < 0 || l < damagedAt)
            if (n >= 2) drawn.kept.push_back({level, xy});
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return drawn;
}

// `count` drawn contour files, each written by `write` (the output's path and the lines it
// wrote; its result) to dir/c<n><extension>: the result 0, or `damagedResult` for a
// damaged file, and the lines written those kept. The outputs' paths, one a line, in
// `names`.
inline std::vector<DrawnContourFile> WriteDrawnContourOutputs(
    std::mt19937_64& rng, const std::string& linesPath, const std::filesystem::path& dir, const std::string& extension,
    int32_t count, int32_t damagedResult, const std::function<int32_t(const std::filesystem::path&, int32_t*)>& write,
    std::string* names) {
    std::vector<DrawnContourFile> drawn;
    for (int32_t n = 0; n < count; ++n) {
        drawn.push_back(WriteDrawnContourFile(rng, linesPath));
        const auto out = dir / ("c" + std::to_string(n) + extension);
        int32_t lines = -1;
        EXPECT_EQ(write(out, &lines), drawn.back().damaged ? damagedResult : 0) << drawn.back().what;
        EXPECT_EQ(lines, static_cast<int32_t>(drawn.back().kept.size())) << drawn.back().what;
        *names += out.string() + "\n";
    }
    return drawn;
}

// A drawn contour file that is damaged, and what the output window says of it.
inline std::string WriteDamagedContourFileAndItsMessage(std::mt19937_64& rng, const std::string& linesPath) {
    for (;;) {
        const DrawnContourFile d = WriteDrawnContourFile(rng, linesPath);
        if (d.damaged)
            return "等高線ファイルが壊れています。等高線は読めた所まで (" + std::to_string(d.kept.size()) +
                   " 本) を出力しました。";
    }
}

// Python's half(t): half the last written digit of a number's text ("12.50" 0.005).
inline constexpr const char* kPythonHalfLastDigit =
    "def half(t):\n"
    "  m, _, e = t.lower().partition(\"e\"); d = len(m.partition(\".\")[2])\n"
    "  return 0.5 * 10.0 ** (int(e or 0) - d)\n";

// Reads `want.size()` pairs (a value as read, half its last digit) from `fields` and expects
// each value within that half of the one written; `what` names the line for the failures.
inline void ExpectWithinTheLastDigit(std::istream& fields, const std::vector<double>& want, const std::string& what) {
    for (size_t c = 0; c < want.size(); ++c) {
        double read = 0, half = 0;
        if (!(fields >> read >> half)) {
            ADD_FAILURE() << what << ": field " << c << " not read";
            return;
        }
        EXPECT_LE(std::fabs(read - want[c]), half * (1 + 1e-9) + std::fabs(read) * 1e-15)
            << what << ": field " << c << " " << read << " for " << want[c];
    }
}

// Witness of names kept whole: the texts (as hex, one a line, in `hexFile`) that Python's
// strict cp932 codec cannot decode, one a line; "done" ends the output when Python ran.
inline std::string Cp932Undecodable(const std::vector<std::string>& texts, const std::filesystem::path& hexFile) {
    std::string hex;
    for (const std::string& t : texts) {
        static const char digits[] = "0123456789abcdef";
        for (char b : t) {
            hex += digits[static_cast<unsigned char>(b) >> 4];
            hex += digits[static_cast<unsigned char>(b) & 15];
        }
        hex += "\n";
    }
    std::FILE* f = std::fopen(hexFile.c_str(), "wb");
    if (!f) return "cannot write " + hexFile.string();
    std::fwrite(hex.data(), 1, hex.size(), f);
    std::fclose(f);
    return RunCommand("/usr/bin/python3 -c \"import sys\nfor l in open(sys.argv[1]).read().split():\n"
                      "  try: bytes.fromhex(l).decode('cp932')\n  except UnicodeDecodeError: print(l)\" '" +
                      hexFile.string() + "' && echo done");
}

}  // namespace importtest
