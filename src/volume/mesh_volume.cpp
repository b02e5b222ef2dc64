#include "volume/mesh_volume.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <vector>

#include "model/numeric_text.h"
#include "model/progress.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/quiet_mode.h"
#include "shell/sibling_programs.h"
#include "volume/cell_clip.h"
#include "volume/mesh_data.h"
#include "volume/mesh_files.h"

namespace {

constexpr const char* kSurplusText =
    "　切土[%.1f]\n　盛土[%.1f]\n　残土[%.1f]\n計算結果を保存しますか？";
constexpr const char* kShortageText =
    " 　切土[%.1f]\n 　盛土[%.1f]\n 不足土[%.1f]\n計算結果を保存しますか？";
// ﾒｯｼｭ作図: the plotting program with its texts.
constexpr int kMeshPlotCommand = 32890;
constexpr const char* kNoElevationsText = "メッシュ標高計算されていません";
constexpr const char* kPlanLevelNotNumberText = "計画高には数値を入力してください。";
constexpr const char* kPlanLevelName = "計画高 %.3f";
constexpr const char* kRefusedCellsText =
    "%d 個のメッシュは形状が複雑すぎるかデータが不足しているため、土量に含まれていません。";

// The grid's nodes are all in the node block (a mesh read without elevations has none).
bool GridNodesPresent() {
    if (!g_meshElevationsDone || g_meshColumns < 1 || g_meshRows < 1 || g_meshNodes.Empty()) return false;
    return int64_t{g_meshColumns} * g_meshRows < g_meshNodes.Size();
}

// The current surface of a cell the TIN covers whole is known at its four corners only,
// and a plan line's entry carries the plan's elevation in both of its fields: the current
// elevation at a vertex a plan line brings is read off the corners, bilinear in the
// cell's own axes (exact on a plane; a corner keeps its own).
double BilinearInCell(const MeshNode& n1, const MeshNode& n2, const MeshNode& n3, const MeshNode& n4, double x,
                      double y, double MeshNode::*field) {
    for (const MeshNode* n : {&n1, &n2, &n3, &n4})
        if (n->x == x && n->y == y) return n->*field;
    const double e1x = n2.x - n1.x, e1y = n2.y - n1.y, e4x = n4.x - n1.x, e4y = n4.y - n1.y;
    const double l1 = e1x * e1x + e1y * e1y, l4 = e4x * e4x + e4y * e4y;
    if (!(l1 > 0) || !(l4 > 0)) return 0.25 * (n1.*field + n2.*field + n3.*field + n4.*field);
    const double u = ((x - n1.x) * e1x + (y - n1.y) * e1y) / l1;
    const double v = ((x - n1.x) * e4x + (y - n1.y) * e4y) / l4;
    return (1 - u) * (1 - v) * n1.*field + u * (1 - v) * n2.*field + u * v * n3.*field + (1 - u) * v * n4.*field;
}
double CurrentElevationInCell(const MeshNode& n1, const MeshNode& n2, const MeshNode& n3, const MeshNode& n4,
                              double x, double y) {
    return BilinearInCell(n1, n2, n3, n4, x, y, &MeshNode::z);
}
double PlanElevationInCell(const MeshNode& n1, const MeshNode& n2, const MeshNode& n3, const MeshNode& n4, double x,
                           double y) {
    return BilinearInCell(n1, n2, n3, n4, x, y, &MeshNode::planZ);
}

// The calculation range in map coordinates, its closing repeat left out; empty when there
// is none.
std::vector<std::array<double, 2>> RangeRing() {
    std::vector<std::array<double, 2>> ring;
    const int32_t n = std::min(g_meshAreaPolygonCount, kMeshAreaPolygonEntries);
    for (int32_t i = 1; i <= n; ++i) ring.push_back({g_meshAreaPolygon[i].x, g_meshAreaPolygon[i].y});
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 3) ring.clear();
    return ring;
}

// The part of the range inside a cell the range's boundary runs through, with the cell's
// elevations at its vertices. Nodes outside the range carry no ground (their elevation
// is the missing-node value): a vertex takes the corners' elevations by its bilinear
// weights, over the corners that carry ground.
struct RangePart {
    enum { kInside, kOutside, kCut } kind = kInside;
    std::vector<std::array<double, 2>> points;  // from corner 1
    double area = 0;
};

RangePart CellPartInRange(const std::vector<std::array<double, 2>>& range, const MeshNode* corner[5]) {
    RangePart part;
    const double x0 = corner[1]->x, y0 = corner[1]->y;
    std::array<double, 2> c[5];
    for (int k = 1; k <= 4; ++k) c[k] = {corner[k]->x - x0, corner[k]->y - y0};
    double cellTwice = 0;
    for (int k = 1; k <= 4; ++k) cellTwice += c[k][0] * c[k % 4 + 1][1] - c[k % 4 + 1][0] * c[k][1];
    if (!(std::fabs(cellTwice) > 0)) return part;
    const double sense = cellTwice > 0 ? 1 : -1;
    // Most cells no side of the range comes near: wholly inside or outside, by their centre.
    double lox = 0, hix = 0, loy = 0, hiy = 0;
    for (int k = 2; k <= 4; ++k) {
        lox = std::min(lox, c[k][0]), hix = std::max(hix, c[k][0]);
        loy = std::min(loy, c[k][1]), hiy = std::max(hiy, c[k][1]);
    }
    bool near = false;
    for (size_t i = 0; i < range.size() && !near; ++i) {
        const auto &p = range[i], &q = range[(i + 1) % range.size()];
        near = !(std::max(p[0], q[0]) - x0 < lox || std::min(p[0], q[0]) - x0 > hix ||
                 std::max(p[1], q[1]) - y0 < loy || std::min(p[1], q[1]) - y0 > hiy);
    }
    if (!near) {
        const double cx = (lox + hix) / 2, cy = (loy + hiy) / 2;
        bool inside = false;
        for (size_t i = 0, j = range.size() - 1; i < range.size(); j = i++) {
            const double ax = range[i][0] - x0, ay = range[i][1] - y0, bx = range[j][0] - x0, by = range[j][1] - y0;
            if ((ay > cy) != (by > cy) && cx < (bx - ax) * (cy - ay) / (by - ay) + ax) inside = !inside;
        }
        if (!inside) part.kind = RangePart::kOutside;
        return part;
    }
    std::vector<std::array<double, 2>> poly;
    for (const auto& p : range) poly.push_back({p[0] - x0, p[1] - y0});
    // The range clipped by each side of the cell (convex) in turn: exact in area whatever
    // the range's shape.
    for (int k = 1; k <= 4 && !poly.empty(); ++k) {
        const auto &a = c[k], &b = c[k % 4 + 1];
        auto side = [&](const std::array<double, 2>& p) {
            return sense * ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0]));
        };
        std::vector<std::array<double, 2>> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
            const double sp = side(p), sq = side(q);
            if (sp >= 0) out.push_back(p);
            if ((sp < 0 && sq > 0) || (sp > 0 && sq < 0)) {
                const double t = sp / (sp - sq);
                out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
            }
        }
        poly.clear();
        for (const auto& p : out)
            if (poly.empty() || p != poly.back()) poly.push_back(p);
        while (poly.size() > 1 && poly.front() == poly.back()) poly.pop_back();
    }
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
        twice += p[0] * q[1] - q[0] * p[1];
    }
    part.area = std::fabs(twice) / 2;
    const double cellArea = std::fabs(cellTwice) / 2;
    if (poly.size() < 3 || part.area <= 1e-9 * cellArea) part.kind = RangePart::kOutside;
    else if (part.area < cellArea * (1 - 1e-9)) part.kind = RangePart::kCut;
    part.points.swap(poly);
    return part;
}

// Elevation and plan elevation at a point of the cell (from corner 1) by the bilinear
// weights of the corners that carry ground; false when none does.
bool GroundInCell(const MeshNode* corner[5], double px, double py, double* z, double* planZ) {
    const double e1x = corner[2]->x - corner[1]->x, e1y = corner[2]->y - corner[1]->y;
    const double e4x = corner[4]->x - corner[1]->x, e4y = corner[4]->y - corner[1]->y;
    const double u = std::clamp((px * e1x + py * e1y) / (e1x * e1x + e1y * e1y), 0.0, 1.0);
    const double v = std::clamp((px * e4x + py * e4y) / (e4x * e4x + e4y * e4y), 0.0, 1.0);
    const double w[5] = {0, (1 - u) * (1 - v), u * (1 - v), u * v, (1 - u) * v};
    double sw = 0, sz = 0, sp = 0, count = 0, mz = 0, mp = 0;
    for (int k = 1; k <= 4; ++k) {
        if (corner[k]->valid != 1) continue;
        sw += w[k], sz += w[k] * corner[k]->z, sp += w[k] * corner[k]->planZ;
        count += 1, mz += corner[k]->z, mp += corner[k]->planZ;
    }
    if (count == 0) return false;
    // At a corner without ground only: the mean of those with it.
    *z = sw > 0 ? sz / sw : mz / count;
    *planZ = sw > 0 ? sp / sw : mp / count;
    return true;
}

}  // namespace

double RoundMeshValue(double value, int32_t digits) {
    return RoundedAsPrinted(value, std::clamp(digits, 0, 9));
}

MeshVolumeRun ComputeMeshAverageVolume(int32_t mode, int32_t partialCells) {
    MeshVolumeRun run;
    if (!GridNodesPresent()) {
        ShowMessage(kNoElevationsText, "", msg::kOk | msg::kIconError);
        return run;
    }
    const double a0 = g_meshPitchWidth * g_meshPitchLength;
    MeshNode* nodes = g_meshNodes.Data();
    g_progressCaption = "平均標高土量計算中";
    OpenRecordProgressWindow();

    static double xs[kCellPolygonCapacity], ys[kCellPolygonCapacity], zs[kCellPolygonCapacity],
        planZs[kCellPolygonCapacity];
    double totalCut = 0, totalFill = 0;
    const int32_t columns = g_meshColumns, rows = g_meshRows;
    const CellClipIndex index;
    const std::vector<std::array<double, 2>> range = RangeRing();
    for (int32_t r = 1; r < rows; ++r) {
        g_progressCounter = FormatRecordCounter(r, rows - 1);
        RefreshRecordProgressWindow();
        for (int32_t c = 1; c < columns; ++c) {
            const int32_t p1 = MeshNodeNumber(c, r), p2 = MeshNodeNumber(c + 1, r);
            const int32_t p3 = MeshNodeNumber(c + 1, r + 1), p4 = MeshNodeNumber(c, r + 1);
            MeshNode& cell = nodes[p1];
            cell.averageZ = cell.planAverageZ = cell.cut = cell.fill = 0;
            int32_t count = 0;
            double area = 0;
            bool polygon = false;
            // A cell the range's boundary runs through and no outline or plan line enters
            // counts the part inside the range. (Its nodes outside the range are missing, so
            // the outline clip would count it by the wrong part, or refuse it.)
            if (!range.empty()) {
                const MeshNode* corner[5] = {nullptr, &nodes[p1], &nodes[p2], &nodes[p3], &nodes[p4]};
                const RangePart part = CellPartInRange(range, corner);
                if (part.kind == RangePart::kOutside) continue;
                if (part.kind == RangePart::kCut && !OutlineEntersCell(p1) && !PlanLinesEnterCell(p1)) {
                    if (partialCells == kPartialCellsNone) continue;
                    bool ground = part.points.size() < static_cast<size_t>(kCellPolygonCapacity);
                    for (const auto& p : part.points) {
                        if (!ground) break;
                        xs[count] = nodes[p1].x + p[0];
                        ys[count] = nodes[p1].y + p[1];
                        ground = ground && GroundInCell(corner, p[0], p[1], &zs[count], &planZs[count]);
                        ++count;
                    }
                    // No corner carries ground: the mesh knows no elevation there. (Nor room
                    // for the part, which a range of 33 entries never needs.)
                    if (!ground) {
                        ++run.refusedCells;
                        continue;
                    }
                    area = part.area;
                    polygon = true;
                }
            }
            const int32_t current =
                polygon ? kCellNone : ClipCellByOutline(p1, p2, p3, p4, &count, xs, ys, zs, planZs, &area);
            if (current == kCellRefused) {
                ++run.refusedCells;
                continue;
            }
            if (current == kCellWhole) {
                int32_t planCount = 0;
                double planArea = 0;
                static double px[kCellPolygonCapacity], py[kCellPolygonCapacity], pz[kCellPolygonCapacity],
                    ppz[kCellPolygonCapacity];
                const int32_t plan = ClipCellByPlanLines(p1, p2, p3, p4, &planCount, px, py, pz, ppz, &planArea);
                if (plan == kCellPolygon && partialCells == kPartialCellsAll) {
                    polygon = true;
                    count = planCount;
                    area = planArea;
                    for (int32_t i = 0; i < planCount; ++i)
                        zs[i] = CurrentElevationInCell(nodes[p1], nodes[p2], nodes[p3], nodes[p4], px[i], py[i]);
                    std::copy(ppz, ppz + planCount, planZs);
                } else if (plan == kCellRefused && partialCells == kPartialCellsAll) {
                    ++run.refusedCells;
                    continue;
                }
            } else if (current == kCellPolygon && partialCells != kPartialCellsNone) {
                polygon = true;
                // The outline's entries carry the ground's elevation as their plan one
                // unless a plan level was set: where a plan mesh covers the whole cell and
                // no plan line enters it, the plan's elevation at them is the corners'.
                const MeshNode* corner[5] = {nullptr, &nodes[p1], &nodes[p2], &nodes[p3], &nodes[p4]};
                bool planned = !PlanLinesEnterCell(p1);
                for (int k = 1; k <= 4; ++k) planned = planned && corner[k]->planSource != 0;
                for (int32_t i = 0; i < count && planned; ++i)
                    planZs[i] = PlanElevationInCell(nodes[p1], nodes[p2], nodes[p3], nodes[p4], xs[i], ys[i]);
            } else if (!polygon) {
                continue;
            }
            if (polygon) {
                double sz = 0, spz = 0;
                for (int32_t i = 0; i < count; ++i) {
                    sz += zs[i];
                    spz += planZs[i];
                }
                cell.averageZ = RoundMeshValue(sz * (1.0 / count), g_meshAverageDigits);
                cell.planAverageZ = RoundMeshValue(spz * (1.0 / count), g_meshAverageDigits);
            } else {
                area = a0;
                const MeshNode &n1 = nodes[p1], &n2 = nodes[p2], &n3 = nodes[p3], &n4 = nodes[p4];
                cell.averageZ = RoundMeshValue(0.25 * (n1.z + n2.z + n3.z + n4.z), g_meshAverageDigits);
                cell.planAverageZ =
                    RoundMeshValue(0.25 * (n1.planZ + n2.planZ + n3.planZ + n4.planZ), g_meshAverageDigits);
            }
            if (mode == kMeshVolumeAreaCheck) {
                if (area >= 0) cell.fill = std::fabs(area);
                else cell.cut = std::fabs(area);
            } else {
                const double v = RoundMeshValue((cell.planAverageZ - cell.averageZ) * area, g_meshVolumeDigits);
                if (std::fabs(v) <= g_meshVolumeZeroLimit) cell.fill = 0;
                else if (v >= 0) cell.fill = v;
                else cell.cut = -v;
            }
            totalCut += cell.cut;
            totalFill += cell.fill;
        }
    }
    // Row sums into the last column, column sums into the last row, totals into the last node.
    for (int32_t r = 1; r < rows; ++r) {
        double cut = 0, fill = 0;
        for (int32_t c = 1; c < columns; ++c) {
            cut += nodes[MeshNodeNumber(c, r)].cut;
            fill += nodes[MeshNodeNumber(c, r)].fill;
        }
        nodes[MeshNodeNumber(columns, r)].cut = cut;
        nodes[MeshNodeNumber(columns, r)].fill = fill;
    }
    for (int32_t c = 1; c < columns; ++c) {
        double cut = 0, fill = 0;
        for (int32_t r = 1; r < rows; ++r) {
            cut += nodes[MeshNodeNumber(c, r)].cut;
            fill += nodes[MeshNodeNumber(c, r)].fill;
        }
        nodes[MeshNodeNumber(c, rows)].cut = cut;
        nodes[MeshNodeNumber(c, rows)].fill = fill;
    }
    nodes[MeshNodeNumber(columns, rows)].cut = totalCut;
    nodes[MeshNodeNumber(columns, rows)].fill = totalFill;
    CalcMeshCellCentres();
    CloseRecordProgressWindow();

    const double d = totalCut - totalFill;
    run.text = FormatString(d > 0 ? kSurplusText : kShortageText, totalCut, totalFill, std::fabs(d));
    run.cut = totalCut;
    run.fill = totalFill;
    run.computed = true;
    g_meshVolumeDone = 1;
    return run;
}

MeshVolumeRun CalcMeshAverageVolume(int32_t mode, int32_t partialCells) {
    MeshVolumeRun run = ComputeMeshAverageVolume(mode, partialCells);
    if (!run.computed || g_quietMode) return run;
    if (run.refusedCells > 0)
        ShowMessage(FormatString(kRefusedCellsText, run.refusedCells), "", msg::kOk | msg::kIconWarning);
    if (ShowMessage(run.text, "", msg::kYesNo | msg::kIconInformation) != msg::kIdYes) return run;
    run.writtenPath = SaveMeshVolumeFile();
    // Only a file this run wrote is offered for plotting: never an older result.
    if (run.writtenPath.empty()) return run;
    // Plotting is offered only when the plotting program is there.
    const SiblingProgramRow* plotter = FindSiblingProgramRow(kMeshPlotCommand);
    if (plotter && !SiblingProgramAvailable(*plotter)) return run;
    if (ShowMessage("作画しますか", "", msg::kYesNo | msg::kIconQuestion) != msg::kIdYes) return run;
    run.plotResult = StartSiblingProgram("HOL_VAN", "HOLVAN.exe", run.writtenPath);
    const std::string failure = PlottingProgramStartMessage(run.plotResult);
    if (!failure.empty()) ShowMessage(failure, "", msg::kOk | msg::kIconError);
    return run;
}

bool MeshVolumePlanSelectEnabled() { return g_meshAreaDefined != 0; }
bool MeshVolumeClearEnabled() { return g_meshPlanDone != 0; }
bool MeshVolumeStartEnabled() { return g_meshAreaDefined && g_meshPlanDone && GridNodesPresent(); }

std::string MeshVolumePlanPaths() {
    std::string text;
    for (int32_t k = 1; k <= g_planLineCount && k <= kMaxPlanLines; ++k) text += g_planLines[k].path + "\n";
    return text;
}

bool SetMeshVolumeZeroLimit(const std::string& text) {
    double value = 0;
    if (!ParseDialogNumber(text, &value) || !std::isfinite(value)) return false;
    g_meshVolumeZeroLimit = std::fabs(value);
    return true;
}

bool MeshVolumePlanLevelEnabled() { return g_meshAreaDefined && GridNodesPresent(); }

bool AddMeshPlanLevel(const std::string& text) {
    double level = 0;
    if (!ParseDialogNumber(text, &level) || !std::isfinite(level)) {
        ShowMessage(kPlanLevelNotNumberText, "", msg::kOk | msg::kIconWarning);
        return false;
    }
    if (!GridNodesPresent()) {
        ShowMessage(kNoElevationsText, "", msg::kOk | msg::kIconError);
        return false;
    }
    if (!PlanLineCountFits(g_planLineCount + 1)) return false;
    const int32_t number = g_planLineCount + 1;
    PlanLine& plan = g_planLines[number];
    plan = PlanLine{};
    plan.path = FormatString(kPlanLevelName, level);
    plan.number = number;
    g_planLineCount = number;
    MeshNode* nodes = g_meshNodes.Data();
    const int64_t n = int64_t{g_meshColumns} * g_meshRows;
    for (int64_t i = 1; i <= n; ++i) {
        nodes[i].planZ = level;
        nodes[i].planSource = number;
    }
    // Cells cut by the current outline take their plan elevations from these entries.
    if (OutlineCrossing* entries = g_outlineCrossings.Data()) {
        const int64_t last = std::min<int64_t>(int64_t{g_outlineCrossingCount} + 1, g_outlineCrossings.Size() - 1);
        for (int64_t i = 1; i <= last; ++i) entries[i].planZ = level;
    }
    g_meshPlanDone = 1;
    return true;
}
