#pragma once
// Terrains with their TIN, hand-placed or computed route stations, and work files in a
// temp folder for the section calculations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "analysis/section_profile.h"
#include "model/point_in_outline.h"
#include "model/progress.h"
#include "model/record_block.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/message_box.h"
#include "route/route_calc.h"
#include "route/route_data.h"
#include "section/section_calc.h"
#include "section/section_defaults.h"
#include "section/section_records.h"
#include "shell/work_files.h"

namespace sectiontest {

// The messages of a text file refused, and a table row of such a file.
inline std::string DamagedMessage(const std::filesystem::path& file, int line) {
    return "ファイルが壊れているため読み込めません。\n" + file.string() + "\n" + std::to_string(line) + " 行目";
}
inline std::string EndsEarlyMessage(const std::filesystem::path& file, int line) {
    return "ファイルが途中で終わっているため読み込めません。\n" + file.string() + "\n" + std::to_string(line) + " 行目";
}
inline std::string EmptyMessage(const std::filesystem::path& file) {
    return "ファイルが空のため読み込めません。\n" + file.string();
}
struct RefusedFile {
    const char* what;
    std::string bytes;
    std::string message;
};

class SectionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitDataModel();
        InitRouteSectionDefaults();
        CreateSectionBlocks();
        InitSectionBandDefaults();
        g_simpleSectionCount = 0;
        SetSectionCrossingIndex(true);
        m_dir = std::filesystem::temp_directory_path() /
                ("section_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        g_tempPath4 = (m_dir / "_#ovk$4.$$$").string();
        g_tempPath5 = (m_dir / "_#ovk$5.$$$").string();
        g_sectionTempPath = (m_dir / "_#ovk$6.$$$").string();
        g_contourLinesPath = (m_dir / "_#ovk$1.$$$").string();
        g_contourIndexPath = (m_dir / "_#ovk$2.$$$").string();
        ClearRecordedMessages();
    }
    void TearDown() override {
        InjectAllocationFailures(-1, 0);
        SetSectionCrossingIndex(true);
        std::filesystem::remove_all(m_dir);
        InitRouteSectionDefaults();
        InitDataModel();
        ClearRecordedMessages();
    }

    static int32_t AddPoint(double x, double y, double z, const char* name = nullptr) {
        EXPECT_EQ(EnsurePointCapacity(g_pointCount + 1), 0);
        RandomPoint& p = WritePoints()[++g_pointCount];
        p = RandomPoint{};
        p.x = x, p.y = y, p.z = z;
        const std::string text = name ? std::string(name) : "P" + std::to_string(g_pointCount);
        std::strncpy(p.name, text.c_str(), sizeof p.name - 1);
        SetPointEndMarker();
        g_pointsPresent = -1;
        return g_pointCount;
    }

    // Points (x0 + i * step, y0 + j * step), i, j = 0..n, with z = f(x, y), and their TIN
    // inside the grid's boundary.
    static void BuildGrid(int32_t n, double step, const std::function<double(double, double)>& f, double x0 = 0,
                          double y0 = 0) {
        for (int32_t i = 0; i <= n; ++i)
            for (int32_t j = 0; j <= n; ++j) {
                const double x = x0 + i * step, y = y0 + j * step;
                AddPoint(x, y, f(x, y));
            }
        auto id = [n](int32_t i, int32_t j) { return i * (n + 1) + j + 1; };
        g_outline.Reset();
        for (int32_t j = 0; j < n; ++j) g_outline.Append(id(0, j));
        for (int32_t i = 0; i < n; ++i) g_outline.Append(id(i, n));
        for (int32_t j = n; j > 0; --j) g_outline.Append(id(n, j));
        for (int32_t i = n; i > 0; --i) g_outline.Append(id(i, 0));
        g_outline.Close();
        for (int32_t k = 1; k <= g_outline.Count(); ++k) WritePoints()[g_outline[k]].flags |= kPointFlagOutline;
        OrientPolygonClockwise(g_outline);
        MarkPointsOutsideOutline(g_outline);
        BuildTinGrid();
        ASSERT_NE(g_tinPresent, 0);
    }

    // One triangle's three records, counter-clockwise on the map.
    static void AddTriangle(int32_t a, int32_t b, int32_t c) {
        EXPECT_EQ(EnsureTinEdgeCapacity(g_tinEdgeCount + 3), 0);
        WriteTinEdges()[++g_tinEdgeCount] = {a, b, kNoApex, c, 0};
        WriteTinEdges()[++g_tinEdgeCount] = {b, c, kNoApex, a, 0};
        WriteTinEdges()[++g_tinEdgeCount] = {c, a, kNoApex, b, 0};
        SetTinEndRecord();
        g_tinPresent = -1;
    }

    // A station with its centre and stakes given.
    static void AddStation(const char* name, double distance, double cx, double cy, double lx, double ly, double rx,
                           double ry) {
        if (g_stationCount + 2 > g_stationCapacity) {
            g_stationCapacity = g_stationCount + 100;
            ASSERT_EQ(GrowStationBlock(g_stationCapacity), 0);
        }
        StationRecord& s = g_stations[++g_stationCount];
        s = StationRecord{};
        s.number = g_stationCount;
        std::snprintf(s.name, sizeof s.name, "%s", name);
        s.addedDistance = distance;
        s.x = cx, s.y = cy;
        s.leftX = lx, s.leftY = ly, s.rightX = rx, s.rightY = ry;
    }

    // Stations across the north direction: centre (x, y), stakes `half` to the west (left)
    // and east (right).
    static void AddCrossStation(const char* name, double distance, double x, double y, double halfLeft,
                                double halfRight) {
        AddStation(name, distance, x, y, x, y - halfLeft, x, y + halfRight);
    }

    // Stations over the TIN of BuildGrid(10, 10, ...) (y 0 .. 100), stakes 10 m either side,
    // numbered 1 .. 7: OFF1 and OFF2 (first and last) wholly off it, A and B on it, PAST 1 cm
    // past its side, EDGE with a stake on its side, IN with a stake `hair` inside it.
    static void AddStationsAcrossTheGridSide(double hair) {
        g_stationCount = 0;
        AddCrossStation("OFF1", 0, 50, 300, 10, 10);
        AddCrossStation("A", 10, 50, 50, 10, 10);
        AddCrossStation("PAST", 20, 60, 110.01, 10, 10);
        AddCrossStation("EDGE", 30, 65, 110, 10, 10);
        AddCrossStation("IN", 40, 70, 110 - hair, 10, 10);
        AddCrossStation("B", 50, 80, 50, 10, 10);
        AddCrossStation("OFF2", 60, 90, -200, 10, 10);
    }

    // The grid TIN of `f` with the crossing list on, cut along those stations for a hair of
    // 1e-15, 1e-9, 1e-6 and 1e-3 in turn, `check` run after each.
    static void ForEachCutAcrossTheGridSide(const std::function<double(double, double)>& f,
                                            const std::function<void()>& check) {
        BuildGrid(10, 10, f);
        g_calcLongCrossings = 1;
        for (const double hair : {1e-15, 1e-9, 1e-6, 1e-3}) {
            SCOPED_TRACE("hair " + std::to_string(hair));
            AddStationsAcrossTheGridSide(hair);
            ASSERT_EQ(CalcSectionsFromTin(0), msg::kIdYes);
            check();
        }
    }

    // The route's IPs at these places, named BP, IP .. and EP, without curves.
    static void SetIps(const std::vector<std::array<double, 2>>& at) {
        g_ipPointCount = static_cast<int32_t>(at.size());
        for (int32_t k = 1; k <= g_ipPointCount; ++k) {
            IpPoint& ip = g_ipPoints[k];
            std::memset(&ip, 0, sizeof ip);
            std::snprintf(ip.name, sizeof ip.name, "%s", k == 1 ? "BP" : k == g_ipPointCount ? "EP" : "IP");
            ip.number = k;
            ip.x = at[k - 1][0];
            ip.y = at[k - 1][1];
        }
    }

    // A straight route of two IPs computed by the route code.
    static void StraightRoute(double x0, double y0, double x1, double y1) {
        SetIps({{x0, y0}, {x1, y1}});
        CalcRoute();
        ASSERT_GT(g_stationCount, 1);
    }

    static std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const RecordedMessage& m : RecordedMessages()) texts.push_back(m.text);
        return texts;
    }

    std::filesystem::path m_dir;
};

// The points of one section for the centre-point tests, in file order: up to four on each
// side, one to three centre points of zero written with or without a sign, interleaved
// at random keeping each side's order.
struct DrawnOdnPoint {
    int side;  // -1 left, 0 centre, 1 right
    double offset, height;
    std::string text;  // a centre point's offset as written
};
inline std::vector<DrawnOdnPoint> DrawOdnPointsWithCentres(std::mt19937& rng, const std::function<double()>& height) {
    static const char* const zeros[] = {"-0.000", "0.000", "-0.0", "+0.000", "-0", "0"};
    std::uniform_int_distribution<int> pick(0, 5), few(0, 4);
    const int nl = few(rng), nr = few(rng), nc = 1 + few(rng) % 3;
    std::vector<DrawnOdnPoint> lines;
    for (int i = 0; i < nl; ++i) lines.push_back({-1, -(i + 1) * 1.5, height(), ""});
    for (int i = 0; i < nr; ++i) lines.push_back({1, (i + 1) * 2.25, height(), ""});
    std::vector<DrawnOdnPoint> file;
    size_t li = 0, ri = static_cast<size_t>(nl);
    int centres = nc;
    while (li < static_cast<size_t>(nl) || ri < lines.size() || centres > 0) {
        const int r = pick(rng) % 3;
        if (r == 0 && li < static_cast<size_t>(nl)) file.push_back(lines[li++]);
        else if (r == 1 && ri < lines.size()) file.push_back(lines[ri++]);
        else if (r == 2 && centres > 0) {
            --centres;
            const double h = height();
            file.push_back({0, 0.0, h, zeros[pick(rng)]});
        }
    }
    return file;
}

// Their lines, offset and height in ten columns each.
inline std::string OdnPointLines(const std::vector<DrawnOdnPoint>& points) {
    std::string text;
    for (const DrawnOdnPoint& w : points) {
        char offset[32], height[32];
        std::snprintf(offset, sizeof offset, "%10.3f", w.offset);
        std::snprintf(height, sizeof height, "%10.3f", w.height);
        text += (w.side == 0 ? std::string(10 - w.text.size(), ' ') + w.text : std::string(offset)) + height + "\r\n";
    }
    return text;
}

// Distances of a section read from a file beside stations at 0 and 20 (x 1e6 and 1e6 + 20):
// within a centimetre of one, its x given, or of none.
struct SectionPlaceCase {
    const char* distance;
    const char* x;  // of the station it stands at, null where none
};
inline std::vector<SectionPlaceCase> SectionPlaceCases() {
    return {{"      0.000", "1000000"}, {"     20.009", "1000020"}, {"     20.011", nullptr},
            {"     19.989", nullptr},   {"    500.000", nullptr},   {"      0.001", "1000000"},
            {"     -0.011", nullptr}};
}

}  // namespace sectiontest
