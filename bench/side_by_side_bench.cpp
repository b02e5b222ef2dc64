// The program's TIN builders and contour tracing beside specialised tools doing the same job
// on this machine, in one run: CGAL's Delaunay and constrained Delaunay triangulations, and
// gdal_contour on the same grid. Prints the times (best of a few runs) and their ratios, and
// the peak memory per point of the 1M-point build.
//
//   side_by_side_bench [--quick] [--cpu] [--5m] [--only=K] [--regions]
//     --quick:   one run each, no 1M set (unless --rows names one)
//     --cpu:     CPU time instead of wall time, for a machine busy with other work (the builders
//                and CGAL run on this thread; the contour rows count every thread and the child)
//     --5m:      the 5M-point sets as well (also with NOSTREL_BENCH_5M set): the grid builder on
//                5M uniform and clustered points, contours on the jacksboro grid resampled to 5M
//     --only=K:  one group of rows (grid, regions, contours); with --regions, only the surveys
//                whose kind starts with K (clustered, uniform, jacksboro, ragged: the point
//                classification alone)
//     --rows=TEXT: of the grid builder's rows only those whose name holds TEXT
//     --apex=search|delaunay: the grid builder's apexes from the search alone or from its
//                triangulation always, instead of as the survey's crowding says
//     --intervals=A,B: the contour intervals of the 5M rows (20 and 1 m)
//     --regions: only the region builder on clustered, uniform and resampled jacksboro surveys
//                of 100k and 1M points (and 5M with --5m), with the growth exponents and the
//                point classification against a long ragged outline
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "contour_bench_support.h"
#include "model/auto_outline.h"
#include "view/view_state.h"
#include "view/view_transform.h"
#include "model/tin_region_builder.h"
#include "platform/message_box.h"
#include "../tests/support/cgal_inside.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalPoint = Kernel::Point_2;

bool g_quick = false;
bool g_cpu = false;
bool g_large = false;
std::string g_only;
std::string g_rows;
std::vector<double> g_intervals = {20, 1};

bool Wanted(const char* group) { return g_only.empty() || g_only == group; }

double CpuSeconds() {
    timespec self{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &self);
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    return self.tv_sec + self.tv_nsec * 1e-9 + children.ru_utime.tv_sec + children.ru_stime.tv_sec +
           (children.ru_utime.tv_usec + children.ru_stime.tv_usec) * 1e-6;
}

double Now() {
    return g_cpu ? CpuSeconds() : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of 3 runs; short runs, which a busy machine disturbs most, get up to 7.
double Seconds(const std::function<void()>& prepare, const std::function<void()>& run) {
    double best = 1e300;
    for (int i = 0; i < (g_quick ? 1 : best < 0.5 ? 7 : 3); ++i) {
        prepare();
        const double t0 = Now();
        run();
        const double s = Now() - t0;
        if (s < best) best = s;
    }
    return best;
}

void Row(const char* what, double ours, double theirs, const char* them) {
    std::printf("%-44s %9.3f s  %-22s %9.3f s  ratio %5.2fx\n", what, ours, them, theirs, ours / theirs);
    std::fflush(stdout);
}

std::vector<CgalPoint> LoadedPoints() {
    std::vector<CgalPoint> pts;
    pts.reserve(g_pointCount);
    for (int32_t i = 1; i <= g_pointCount; ++i)
        if (!g_points[i].outside) pts.emplace_back(g_points[i].y, g_points[i].x);
    return pts;
}

void EnsureTinCapacity() {
    if (4 * g_pointCount > g_tinEdgeCapacity) {
        g_tinEdgeCapacity = 4 * g_pointCount;
        GrowTinEdgeBlock(g_tinEdgeCapacity);
    }
}

bool BuildGrid() {
    EnsureTinCapacity();
    OrientPolygonClockwise(g_outline);
    MarkPointsOutsideOutline(g_outline);
    BuildTinGrid();
    ClearRecordedMessages();
    return LastTinBuildResult() == TinBuildResult::kComplete;
}

bool BuildRegions() {
    EnsureTinCapacity();
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
    g_tinEdgeCount = 0;
    BuildTinRegions(0);
    ClearRecordedMessages();
    return LastTinBuildResult() == TinBuildResult::kComplete;
}

struct Times {
    double ours;
    double theirs;
};

// Grid builder against CGAL's Delaunay triangulation of the same inside points.
Times CompareDelaunay(const char* what, const std::function<void()>& make) {
    if (std::string(what).find(g_rows) == std::string::npos) return {1, 1};
    make();
    BuildGrid();  // classifies the points once for CGAL's copy
    const std::vector<CgalPoint> pts = LoadedPoints();
    const double ours = Seconds(make, [] {
        if (!BuildGrid()) std::printf("  (the grid builder did not complete)\n");
    });
    const double theirs = Seconds([] {}, [&] {
        CGAL::Delaunay_triangulation_2<Kernel> dt;
        dt.insert(pts.begin(), pts.end());
    });
    Row(what, ours, theirs, "CGAL Delaunay_2");
    return {ours, theirs};
}

// Region builder (the TIN calculation command) against CGAL's constrained Delaunay
// triangulation with the outline as constraints and the inside marked.
Times CompareConstrained(const char* what, const std::function<void()>& make) {
    make();
    BuildRegions();
    const std::vector<CgalPoint> pts = LoadedPoints();
    std::vector<CgalPoint> ring;
    for (int32_t k = 1; k <= g_outline.Count(); ++k) {
        const RandomPoint& p = g_points[g_outline[k]];
        ring.emplace_back(p.y, p.x);
    }
    const double ours = Seconds(make, [] {
        if (!BuildRegions()) std::printf("  (the region builder did not complete)\n");
    });
    const double theirs = Seconds([] {}, [&] {
        using Fb = CGAL::Constrained_triangulation_face_base_2<Kernel>;
        using Fbi = CGAL::Triangulation_face_base_with_info_2<int, Kernel, Fb>;
        using Tds = CGAL::Triangulation_data_structure_2<CGAL::Triangulation_vertex_base_2<Kernel>, Fbi>;
        using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
        Cdt cdt;
        cdt.insert(pts.begin(), pts.end());
        cdt.insert_constraint(ring.begin(), ring.end(), true);
        MarkConstraintDepths(cdt);  // odd depths lie inside the outline
    });
    Row(what, ours, theirs, "CGAL constrained + in");
    return {ours, theirs};
}

// Peak resident size of a child process that builds the TIN of `n` uniform points, per point.
void PeakMemory(int32_t n) {
    const pid_t child = fork();
    if (child == 0) {
        tin_bench::MakeRandomSquare(n);
        BuildGrid();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    std::printf("%-44s %9.1f bytes per point (peak resident %ld MB)\n", "grid builder memory, 1M uniform",
                usage.ru_maxrss * 1024.0 / n, usage.ru_maxrss / 1024);
}

// The grid's nodes (points 1.. row by row from the north edge) as an ASCII raster with their
// own spacing in each direction.
bool WriteAsciiGrid(const std::string& path, int32_t rows, int32_t columns) {
    auto node = [&](int32_t r, int32_t c) -> const RandomPoint& { return g_points[r * columns + c + 1]; };
    const double dx = (node(0, columns - 1).y - node(0, 0).y) / (columns - 1);
    const double dy = (node(0, 0).x - node(rows - 1, 0).x) / (rows - 1);
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "ncols %d\nnrows %d\nxllcenter %.6f\nyllcenter %.6f\ndx %.9f\ndy %.9f\n", columns, rows,
                 node(rows - 1, 0).y, node(rows - 1, 0).x, dx, dy);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) std::fprintf(f, "%.3f ", node(r, c).z);
        std::fputc('\n', f);
    }
    return std::fclose(f) == 0;
}

// The jacksboro grid resampled bilinearly, `k` new steps to each old one, its boundary ring
// as the outline, the grid builder's TIN over it. The old nodes keep their values.
bool MakeJacksboroResampled(int32_t k, int32_t* rows, int32_t* columns) {
    if (!tin_bench::MakeJacksboroGrid()) return false;
    const int32_t oldRows = tin_bench::kJacksboroGridRows, oldColumns = tin_bench::kJacksboroGridColumns;
    std::vector<RandomPoint> old(g_points + 1, g_points + 1 + g_pointCount);
    InitDataModel();
    *rows = (oldRows - 1) * k + 1;
    *columns = (oldColumns - 1) * k + 1;
    g_pointCapacity = *rows * *columns + 8;
    GrowPointBlock(g_pointCapacity);
    for (int32_t r = 0; r < *rows; ++r) {
        const int32_t r0 = std::min(r / k, oldRows - 2);
        const double fr = static_cast<double>(r - r0 * k) / k;
        for (int32_t c = 0; c < *columns; ++c) {
            const int32_t c0 = std::min(c / k, oldColumns - 2);
            const double fc = static_cast<double>(c - c0 * k) / k;
            auto at = [&](int32_t dr, int32_t dc) -> const RandomPoint& {
                return old[static_cast<size_t>(r0 + dr) * oldColumns + c0 + dc];
            };
            auto mix = [&](double RandomPoint::*v) {
                return (1 - fr) * ((1 - fc) * at(0, 0).*v + fc * at(0, 1).*v) +
                       fr * ((1 - fc) * at(1, 0).*v + fc * at(1, 1).*v);
            };
            const int32_t p = tin_bench::AddPoint(mix(&RandomPoint::x), mix(&RandomPoint::y));
            WritePoints()[p].z = mix(&RandomPoint::z);
        }
    }
    g_pointsPresent = -1;
    auto node = [&](int32_t r, int32_t c) { return r * *columns + c + 1; };
    std::vector<int32_t> ring;
    for (int32_t c = 0; c < *columns; ++c) ring.push_back(node(0, c));
    for (int32_t r = 1; r < *rows; ++r) ring.push_back(node(r, *columns - 1));
    for (int32_t c = *columns - 2; c >= 0; --c) ring.push_back(node(*rows - 1, c));
    for (int32_t r = *rows - 2; r >= 1; --r) ring.push_back(node(r, 0));
    tin_bench::SetOutline(ring);
    return BuildGridTinInOutline();
}

// Our contours (straight lines, method 0) of the loaded TIN at each interval against
// gdal_contour on the same nodes as a raster.
void CompareContours(const char* name, int32_t rows, int32_t columns, const std::vector<double>& intervals) {
    // One folder per run: benches of several work trees may run at once.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("side_by_side_bench." + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const bool haveGdal = std::system("command -v gdal_contour >/dev/null 2>&1") == 0;
    const std::string grid = (dir / "grid.asc").string();
    if (haveGdal && !WriteAsciiGrid(grid, rows, columns)) return;
    for (double interval : intervals) {
        PrepareContourRun(dir, interval);
        const double ours = Seconds([] {}, [] {
            ClearRecordedMessages();
            CalcContours(0);
        });
        char what[80];
        std::snprintf(what, sizeof what, "contours %g m, %s (TIN / DEM)", interval, name);
        if (!haveGdal) {
            std::printf("%-44s %9.3f s  gdal_contour is not installed (Debian gdal-bin): skipped\n", what, ours);
            continue;
        }
        const std::string out = (dir / "lines.shp").string();
        char step[32];
        std::snprintf(step, sizeof step, "%g", interval);
        const std::string command =
            std::string("gdal_contour -q -i ") + step + " -a ELEV " + grid + " " + out + " >/dev/null 2>&1";
        bool failed = false;
        const double theirs = Seconds([&] { std::filesystem::remove(out); },
                                      [&] { failed |= std::system(command.c_str()) != 0; });
        if (failed) {
            std::printf("gdal_contour failed on %s\n", grid.c_str());
            break;
        }
        Row(what, ours, theirs, "gdal_contour (process)");
    }
    std::filesystem::remove_all(dir);
}

void CompareContours() {
    if (!LoadJacksboroTin()) {
        std::printf("contours: data/jacksboro/jacksboro_grid.RND not found, skipped\n");
        return;
    }
    CompareContours("jacksboro_grid", tin_bench::kJacksboroGridRows, tin_bench::kJacksboroGridColumns, {10});
    if (!g_large) return;
    int32_t rows = 0, columns = 0;
    if (!MakeJacksboroResampled(6, &rows, &columns)) {
        std::printf("contours: the resampled jacksboro grid has no TIN, skipped\n");
        return;
    }
    char name[40];
    std::snprintf(name, sizeof name, "jacksboro %.1fM", rows * static_cast<double>(columns) / 1e6);
    CompareContours(name, rows, columns, g_intervals);
}

// ---- the region builder at survey sizes ----

// A survey kept aside so each run starts from the same points and outline without drawing
// them again (the automatic outline of a large survey takes longer than the build).
struct SavedSurvey {
    std::vector<RandomPoint> points;  // 1..n
    std::vector<int32_t> outline;
};

SavedSurvey SaveSurvey() {
    SavedSurvey s;
    s.points.assign(&g_points[1], &g_points[1] + g_pointCount);
    for (int32_t k = 1; k <= g_outline.Count(); ++k) s.outline.push_back(g_outline[k]);
    return s;
}

void RestoreSurvey(const SavedSurvey& s) {
    InitDataModel();
    const int32_t n = static_cast<int32_t>(s.points.size());
    EnsurePointCapacity(n + 1, 500000);
    std::copy(s.points.begin(), s.points.end(), &WritePoints()[1]);
    g_pointCount = n;
    SetPointEndMarker();
    g_outline.Reset();
    for (int32_t v : s.outline) g_outline.Append(v);
    g_outline.Close();
}

// The jacksboro scatter resampled to n points: each a scatter point moved by a normal step of
// a third of the scatter's spacing, so the density varies as a real survey's does, inside
// the automatic outline of the new points.
bool MakeJacksboroResampledPoints(int32_t n) {
    if (!tin_bench::LoadJacksboro("jacksboro_scatter20k.RND")) return false;
    std::vector<std::pair<double, double>> seeds;
    double lowX = 1e300, highX = -1e300, lowY = 1e300, highY = -1e300;
    for (int32_t p = 1; p <= g_pointCount; ++p) {
        seeds.emplace_back(g_points[p].x, g_points[p].y);
        lowX = std::min(lowX, g_points[p].x);
        highX = std::max(highX, g_points[p].x);
        lowY = std::min(lowY, g_points[p].y);
        highY = std::max(highY, g_points[p].y);
    }
    const double spacing = std::sqrt((highX - lowX) * (highY - lowY) / seeds.size());
    InitDataModel();
    std::mt19937_64 rng(11);
    std::uniform_int_distribution<size_t> pick(0, seeds.size() - 1);
    std::normal_distribution<double> step(0.0, spacing / 3);
    for (int32_t i = 0; i < n; ++i) {
        const auto& [x, y] = seeds[pick(rng)];
        tin_bench::AddPoint(x + step(rng), y + step(rng));
    }
    g_pointsPresent = -1;
    ComputeDataExtents(0);
    return BuildAutoOutline(DefaultAutoOutlineDistance(g_pointCount, g_extentSize)) == kAutoOutlineDone;
}

// n uniform points over the box of a ragged outline of 5,525 vertices (150 bays), the size
// of the automatic outline of a large survey with an uneven edge.
bool MakeRaggedSurvey(int32_t n) {
    InitDataModel();
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(0.0, 10000.0);
    for (int32_t i = 0; i < n; ++i) tin_bench::AddPoint(u(rng), u(rng));
    std::vector<int32_t> ring;
    constexpr int32_t kVertices = 5525;
    for (int32_t k = 0; k < kVertices; ++k) {
        const double a = 2 * M_PI * k / kVertices;
        const double r = 5000 * (0.7 + 0.25 * std::fabs(std::sin(150 * a)));
        ring.push_back(tin_bench::AddPoint(5000 + r * std::cos(a), 5000 + r * std::sin(a)));
    }
    tin_bench::SetOutline(ring);
    return true;
}

void ClassifyPoints() {
    OrientPolygonClockwise(g_outline);
    MarkPointsInPolygonRaster(g_outline, 0);
}

void CompareRegionsAtScale(bool fiveMillion, const std::string& only) {
    std::vector<int32_t> sizes{100000, 1000000};
    if (fiveMillion) sizes.push_back(5000000);
    struct Kind {
        const char* name;
        std::function<bool(int32_t)> make;
    };
    const Kind kinds[] = {
        {"clustered", [](int32_t n) { tin_bench::MakeClustered(n); return true; }},
        {"uniform", [](int32_t n) { tin_bench::MakeRandomSquare(n); return true; }},
        {"jacksboro resampled", MakeJacksboroResampledPoints},
    };
    for (const Kind& kind : kinds) {
        if (std::string(kind.name).rfind(only, 0) != 0) continue;
        std::vector<Times> times;
        for (int32_t n : sizes) {
            if (!kind.make(n)) {
                std::printf("%s: data/jacksboro not found or no automatic outline, skipped\n", kind.name);
                break;
            }
            const SavedSurvey saved = SaveSurvey();
            const std::string what = "region builder, " + std::to_string(n / 1000) + "k " + kind.name;
            times.push_back(CompareConstrained(what.c_str(), [&] { RestoreSurvey(saved); }));
            if (std::string(kind.name) == "jacksboro resampled") {
                const double classify = Seconds([&] { RestoreSurvey(saved); }, ClassifyPoints);
                std::printf("  of which the point classification, %zu-vertex automatic outline: %.3f s\n",
                            saved.outline.size(), classify);
            }
        }
        for (size_t i = 1; i < times.size(); ++i) {
            const double scale = std::log(static_cast<double>(sizes[i]) / sizes[i - 1]);
            std::printf("  growth exponent %dk -> %dk: ours %.2f, CGAL %.2f\n", sizes[i - 1] / 1000,
                        sizes[i] / 1000, std::log(times[i].ours / times[i - 1].ours) / scale,
                        std::log(times[i].theirs / times[i - 1].theirs) / scale);
        }
        std::fflush(stdout);
    }
    if (!only.empty() && std::string("ragged").rfind(only, 0) != 0) return;
    for (int32_t n : sizes) {
        if (!MakeRaggedSurvey(n)) {
            continue;
        }
        const SavedSurvey saved = SaveSurvey();
        const double classify = Seconds([&] { RestoreSurvey(saved); }, ClassifyPoints);
        std::printf("point classification, %dk points, %zu-vertex ragged outline: %.3f s\n",
                    n / 1000, saved.outline.size(), classify);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool regionsOnly = false;
    for (int i = 1; i < argc; ++i) {
        g_quick |= std::strcmp(argv[i], "--quick") == 0;
        g_cpu |= std::strcmp(argv[i], "--cpu") == 0;
        g_large |= std::strcmp(argv[i], "--5m") == 0;
        if (std::strncmp(argv[i], "--only=", 7) == 0) g_only = argv[i] + 7;
        if (std::strncmp(argv[i], "--rows=", 7) == 0) g_rows = argv[i] + 7;
        if (std::strcmp(argv[i], "--apex=search") == 0) SetTinGridApex(TinGridApex::kSearch);
        if (std::strcmp(argv[i], "--apex=delaunay") == 0) SetTinGridApex(TinGridApex::kDelaunay);
        if (std::strncmp(argv[i], "--intervals=", 12) == 0) {
            g_intervals.clear();
            for (char* s = argv[i] + 12; *s;) {
                char* end = nullptr;
                const double v = std::strtod(s, &end);
                if (end == s || !(v > 0)) break;
                g_intervals.push_back(v);
                s = *end == ',' ? end + 1 : end;
            }
        }
        regionsOnly |= std::strcmp(argv[i], "--regions") == 0;
    }
    g_large |= std::getenv("NOSTREL_BENCH_5M") != nullptr;
    // CGAL's containers come from malloc, whose mapping threshold moves with what this
    // process freed before: fixed, CGAL's times do not depend on the runs before them, and
    // its freed memory is reused rather than mapped and faulted in again (its best case).
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    std::printf(g_quick ? "one run each" : "best of 3 runs each, of 7 under 0.5 s");
    std::printf(g_cpu ? ", CPU time\n" : ", wall time\n");
    if (regionsOnly) {
        CompareRegionsAtScale(g_large, g_only);
        return 0;
    }
    // First, while this process holds nothing a child would inherit and count as its own.
    if (!g_quick && Wanted("grid")) PeakMemory(1000000);
    if (Wanted("grid")) {
        const Times small =
            CompareDelaunay("grid builder, 100k uniform", [] { tin_bench::MakeRandomSquare(100000); });
        if (!g_quick || g_rows.find("1M") != std::string::npos) {
            const Times large =
                CompareDelaunay("grid builder, 1M uniform", [] { tin_bench::MakeRandomSquare(1000000); });
            std::printf("%-44s %9.2fx  %-22s %9.2fx\n", "time per point, 1M against 100k",
                        (large.ours / 1e6) / (small.ours / 1e5), "CGAL Delaunay_2",
                        (large.theirs / 1e6) / (small.theirs / 1e5));
        }
        CompareDelaunay("grid builder, 200k clustered", [] { tin_bench::MakeClustered(200000); });
        if (!g_quick || g_rows.find("1M") != std::string::npos)
            CompareDelaunay("grid builder, 1M clustered", [] { tin_bench::MakeClustered(1000000); });
        if (g_large) {
            CompareDelaunay("grid builder, 5M uniform", [] { tin_bench::MakeRandomSquare(5000000); });
            CompareDelaunay("grid builder, 5M clustered", [] { tin_bench::MakeClustered(5000000); });
        }
        CompareDelaunay("grid builder, jacksboro_grid", [] { tin_bench::MakeJacksboroGrid(); });
    }
    if (Wanted("regions"))
        CompareConstrained("region builder, jacksboro_grid with its ring", [] { tin_bench::MakeJacksboroGrid(); });
    if (Wanted("contours")) CompareContours();
    return 0;
}
