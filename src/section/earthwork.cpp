#include "section/earthwork.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/geometry.h"
#include "model/numeric_text.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_data.h"
#include "section/section_files.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"

namespace fs = std::filesystem;

double g_diversionRate = 1.0;
double g_areaTolerance = 0.1;
int32_t g_areaDecimals = 1;
int32_t g_meanAreaDecimals = 1;
int32_t g_volumeDecimals = 1;
int32_t g_distanceDecimals = 2;

double g_totalCut = 0;
double g_totalFill = 0;
double g_divertedVolume = 0;
double g_earthBalance = 0;
int32_t g_earthworkComputed = 0;

bool EarthworkResultsHeld() { return g_earthworkComputed != 0 && g_earthworkPlanLoaded != 0; }

void InitEarthworkDefaults() {
    g_diversionRate = 1.0;
    g_areaTolerance = 0.1;
    g_areaDecimals = 1;
    g_meanAreaDecimals = 1;
    g_volumeDecimals = 1;
    g_distanceDecimals = 2;
    g_totalCut = g_totalFill = g_divertedVolume = g_earthBalance = 0;
    g_earthworkComputed = 0;
    g_earthworkCurrentPath.clear();
    g_earthworkPlanPath.clear();
    g_earthworkOutputPath.clear();
    g_earthworkCurrentLoaded = 0;
    g_earthworkPlanLoaded = 0;
}

namespace {

constexpr int32_t kMaxSidePoints = 50000;

// One side's view of the two-sided point records.
struct SideEntry {
    double offset, height, x, y;
    int32_t mark;
};

SideEntry GetPlan(const PlanSection& s, int32_t side, int32_t j) {
    const PlanPoint& p = s.points[j];
    return side == 0 ? SideEntry{p.leftOffset, p.leftHeight, p.leftX, p.leftY, p.leftMark}
                     : SideEntry{p.rightOffset, p.rightHeight, p.rightX, p.rightY, p.rightMark};
}

void SetPlan(PlanSection& s, int32_t side, int32_t j, const SideEntry& e) {
    PlanPoint& p = s.points[j];
    if (side == 0) p.leftOffset = e.offset, p.leftHeight = e.height, p.leftX = e.x, p.leftY = e.y, p.leftMark = e.mark;
    else p.rightOffset = e.offset, p.rightHeight = e.height, p.rightX = e.x, p.rightY = e.y, p.rightMark = e.mark;
}

int32_t& PlanCount(PlanSection& s, int32_t side) { return side == 0 ? s.leftCount : s.rightCount; }
int32_t GroundCount(const CrossSection& s, int32_t side) { return side == 0 ? s.leftCount : s.rightCount; }

// Entries a record really holds on a side (its count, never past its points).
int32_t PlanHeld(const PlanSection& s, int32_t side) {
    return std::max(0, std::min(side == 0 ? s.leftCount : s.rightCount, static_cast<int32_t>(s.points.size()) - 1));
}
int32_t GroundHeld(const CrossSection& s, int32_t side) {
    return std::max(0, std::min(GroundCount(s, side), static_cast<int32_t>(s.points.size()) - 1));
}

double GroundOffset(const CrossSection& s, int32_t side, int32_t j) {
    return side == 0 ? s.points[j].leftOffset : s.points[j].rightOffset;
}
double GroundHeight(const CrossSection& s, int32_t side, int32_t j) {
    return side == 0 ? s.points[j].leftHeight : s.points[j].rightHeight;
}
void SetGround(CrossSection& s, int32_t side, int32_t j, double offset, double height) {
    if (side == 0) s.points[j].leftOffset = offset, s.points[j].leftHeight = height;
    else s.points[j].rightOffset = offset, s.points[j].rightHeight = height;
}

void PlanPosition(const CrossSection& c, int32_t side, double offset, double* x, double* y) {
    const double dx = side == 0 ? c.leftDirX : c.rightDirX;
    const double dy = side == 0 ? c.leftDirY : c.rightDirY;
    *x = c.centreX + std::fabs(offset) * dx;
    *y = c.centreY + std::fabs(offset) * dy;
}

bool AppendPlan(PlanSection& s, int32_t side, const SideEntry& e) {
    int32_t& count = PlanCount(s, side);
    if (count >= kMaxSidePoints) return false;
    if (!ReservePlanPoints(&s, count + 1)) return false;
    ++count;
    SetPlan(s, side, count, e);
    return true;
}

bool InsertPlanFirst(PlanSection& s, int32_t side, const SideEntry& e) {
    int32_t& count = PlanCount(s, side);
    if (count >= kMaxSidePoints || !ReservePlanPoints(&s, count + 1)) return false;
    for (int32_t j = count; j >= 1; --j) SetPlan(s, side, j + 1, GetPlan(s, side, j));
    ++count;
    SetPlan(s, side, 1, e);
    return true;
}

bool Within(double v, double a, double b) {
    return v >= std::min(a, b) - 0.001 && v <= std::max(a, b) + 0.001;
}

// How far v lies outside [a, b] either way, 0 inside.
double Outside(double v, double a, double b) {
    return std::max({0.0, std::min(a, b) - v, v - std::max(a, b)});
}

// How far a vertical probe through a section reaches up and down from its centre: the
// height span of all sections, and at least to this section's own farthest ground point.
// The span leaves out every centre but the first one's, so a section whose centre lies
// apart (a stream under the centre line) has ground beyond it.
double ProbeReach(const CrossSection& c) {
    double reach = g_sectionHeightSpan;
    for (int32_t side : {0, 1})
        for (int32_t j = 1; j <= GroundHeld(c, side); ++j) reach = std::max(reach, std::fabs(GroundHeight(c, side, j) - c.height));
    return reach;
}

// Where a vertical probe through an end of a plan side meets the ground: 0 nowhere, 1 on
// the end (within the closing tolerance), 2 away from it at (o, h).
int32_t ProbeEnd(const SideEntry& end, const CrossSection& current, int32_t side, double* o, double* h) {
    const double ch = current.height, reach = ProbeReach(current);
    if (ClosePlanSlopeWithGround(side, end.offset, ch - reach, end.offset, ch + reach, current, o, h) == 0) return 0;
    return std::hypot(*o - end.offset, *h - end.height) < 0.001 ? 1 : 2;
}

// Closes one end of a plan side against the ground with a vertical probe; 1 when it added
// the closing step.
int32_t CloseEnd(PlanSection& plan, const CrossSection& current, int32_t side, bool inner) {
    const int32_t count = PlanCount(plan, side);
    if (count <= 1) return 0;
    double o = 0, h = 0;
    if (ProbeEnd(GetPlan(plan, side, inner ? 1 : count), current, side, &o, &h) != 2) return 0;
    SideEntry e{o, h, 0, 0, 0};
    PlanPosition(current, side, o, &e.x, &e.y);
    return (inner ? InsertPlanFirst(plan, side, e) : AppendPlan(plan, side, e)) ? 1 : 0;
}

// The ends as the plan reader closes them, over the ground as it is now: a closing step
// left off the ground by an edit of the ground since is taken out and made again, so a
// calculation after the edit books what one after reading the plan again would.
void ClosePlanEnds(PlanSection& plan, const CrossSection& current) {
    for (int32_t side : {0, 1}) {
        int32_t& count = PlanCount(plan, side);
        double o = 0, h = 0;
        const auto stale = [&](int32_t j) {
            return count >= 2 && ProbeEnd(GetPlan(plan, side, j), current, side, &o, &h) != 1;
        };
        if (plan.outerClosed[side] != 0 && stale(count)) {
            --count;
            plan.outerClosed[side] = 0;
        }
        if (plan.innerClosed[side] != 0 && stale(1)) {
            for (int32_t j = 1; j < count; ++j) SetPlan(plan, side, j, GetPlan(plan, side, j + 1));
            --count;
            plan.innerClosed[side] = 0;
        }
        if (plan.kind == 1 && plan.innerClosed[side] == 0) plan.innerClosed[side] = CloseEnd(plan, current, side, true);
        if (plan.outerClosed[side] == 0) plan.outerClosed[side] = CloseEnd(plan, current, side, false);
    }
}

void ClearPlanRecords() {
    for (PlanSection& s : g_planSections) {
        s.kind = 0;
        s.leftCount = s.rightCount = s.extraBlocks = 0;
        s.innerClosed[0] = s.innerClosed[1] = s.outerClosed[0] = s.outerClosed[1] = 0;
        s.planHeight = 0;
        s.cutArea = s.meanCutArea = s.cutVolume = 0;
        s.fillArea = s.meanFillArea = s.fillVolume = 0;
    }
    g_planSectionCount = 0;
    g_earthworkComputed = 0;
}

constexpr const char* kPlanMatchesNoSection =
    "計画横断データの追加距離が現況横断データのどの断面とも一致しません。\n%s";

}  // namespace

int32_t ClosePlanSlopeWithGround(int32_t side, double x1, double y1, double x2, double y2, const CrossSection& section,
                                 double* offset, double* height) {
    // A segment met only within the tolerance past its end is that segment run on, and where
    // the next one drops steeply (a wall leant by a millimetre) its height there is no ground:
    // the region closed on it met the ground nowhere and was lost. The segment that holds the
    // meeting point is taken, the first of those (a wall's first point); else the nearest.
    constexpr double kHeld = 1e-9;
    double ao = 0, ah = section.height, nearest = INFINITY;
    const int32_t n = GroundHeld(section, side);
    for (int32_t j = 1; j <= n && nearest > kHeld; ++j) {
        const double bo = GroundOffset(section, side, j), bh = GroundHeight(section, side, j);
        double x = 0, y = 0;
        if (IntersectLines(x1, y1, x2, y2, ao, ah, bo, bh, &x, &y) == 0 && Within(x, x1, x2) && Within(x, ao, bo) &&
            Within(y, y1, y2) && Within(y, ah, bh)) {
            const double outside = std::max(Outside(x, ao, bo), Outside(y, ah, bh));
            if (outside < nearest - kHeld) {
                nearest = outside;
                *offset = x;
                *height = y;
            }
        }
        ao = bo, ah = bh;
    }
    return nearest < INFINITY ? 1 : 0;
}

namespace {

// The plan sections of a file, gathered before any plan record changes.
struct PlanSectionGather : OdnLayoutReader {
    struct Read {
        double distance, planHeight;
        int32_t kind;
        std::vector<std::pair<double, double>> points;  // offset, height
    };
    std::vector<Read> read;
    void Section(const OdnSectionLine& line) override {
        read.push_back({line.distance, line.height, line.flag, {}});
    }
    void Point(double offset, double height, std::string_view) override {
        std::vector<std::pair<double, double>>& points = read.back().points;
        // A centre point (a zero of either sign) stands where the right side begins, after
        // the centre points before it, as in the cross-section file: behind the points away
        // from the centre it would fold the side back onto the centre line.
        if (offset == 0) {
            const auto away = std::find_if(points.begin(), points.end(), [](const auto& p) { return p.first > 0; });
            points.emplace(away, 0.0, height);
        } else {
            points.emplace_back(offset, height);
        }
    }
};

}  // namespace

int32_t ReadPlanOdnFile(const fs::path& path) {
    if (g_stationCount < 1 || g_hasSections == 0) return -1;
    PlanSectionGather gather;
    if (const int32_t read = ReadOdnLayout(path, gather); read != 0) return read;
    // The current section of each plan section: the nearest one within a millimetre of its
    // added distance that no nearer plan section took (sections a hair apart, a plus stake
    // by a station, each keep their own plan). Sections may share a distance (an auxiliary
    // station of an angle IP where a station of the route stands): each takes its own plan,
    // in file order, instead of the first taking them all and the others none. A plan
    // whose sections all went to nearer plans replaces the plan of its nearest one.
    struct Candidate {
        double gap;
        size_t plan;
        int32_t section;
    };
    std::vector<Candidate> candidates;
    for (size_t r = 0; r < gather.read.size(); ++r) {
        for (int32_t k = 1; k <= g_crossSectionCount; ++k) {
            const CrossSection* c = GetCrossSection(k);
            const double gap = c != nullptr ? std::fabs(c->distance - gather.read[r].distance) : INFINITY;
            if (gap < 0.001) candidates.push_back({gap, r, k});
        }
    }
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return std::tie(a.gap, a.plan, a.section) < std::tie(b.gap, b.plan, b.section);
    });
    std::vector<int32_t> matched(gather.read.size(), 0), nearest(gather.read.size(), 0);
    std::vector<bool> taken(static_cast<size_t>(std::max(g_crossSectionCount, 0)) + 1, false);
    for (const Candidate& c : candidates) {
        if (nearest[c.plan] == 0) nearest[c.plan] = c.section;
        if (matched[c.plan] != 0 || taken[static_cast<size_t>(c.section)]) continue;
        matched[c.plan] = c.section;
        taken[static_cast<size_t>(c.section)] = true;
    }
    bool any = false;
    for (size_t r = 0; r < matched.size(); ++r) {
        if (matched[r] == 0) matched[r] = nearest[r];
        any = any || matched[r] != 0;
    }
    // A file of which no section lies where a current section does (or that holds none)
    // belongs to another route: taking it would only empty the plan.
    if (!any) {
        ShowMessage(FormatString(kPlanMatchesNoSection, path.string().c_str()), "", msg::kOk | msg::kIconError);
        return -2;
    }
    if (!EnsurePlanSectionRoom(g_crossSectionCount, 10, 200)) return -1;
    // Sections of an earlier plan file must not count against this one.
    ClearPlanRecords();

    for (size_t r = 0; r < gather.read.size(); ++r) {
        const int32_t i = matched[r];
        PlanSection* plan = GetPlanSection(i);
        if (i == 0 || plan == nullptr) continue;
        const PlanSectionGather::Read& from = gather.read[r];
        const CrossSection& current = *GetCrossSection(i);
        plan->planHeight = from.planHeight;
        plan->kind = from.kind;
        plan->leftCount = plan->rightCount = plan->extraBlocks = 0;
        plan->innerClosed[0] = plan->innerClosed[1] = plan->outerClosed[0] = plan->outerClosed[1] = 0;
        if (from.kind == 0) {
            for (int32_t side : {0, 1})
                AppendPlan(*plan, side, {0.0, from.planHeight, current.centreX, current.centreY, 0});
        }
        g_planSectionCount = std::max(g_planSectionCount, i);
        for (const auto& [offset, height] : from.points) {
            SideEntry e{offset, height, 0, 0, 0};
            const int32_t side = e.offset < 0 ? 0 : 1;
            PlanPosition(current, side, e.offset, &e.x, &e.y);
            if (!AppendPlan(*plan, side, e)) continue;
            if (PlanCount(*plan, side) + 10 >= kSectionBlockEntries * (1 + plan->extraBlocks)) ++plan->extraBlocks;
        }
        ClosePlanEnds(*plan, current);
    }
    g_earthworkPlanPath = path.string();
    g_earthworkPlanLoaded = 1;
    return 0;
}

SideAreas CalcCutFillAreas(int32_t side, const EarthworkLine& ground, const EarthworkLine& plan) {
    SideAreas areas;
    const int32_t ng = ground.Count(), np = plan.Count();
    struct Crossing {
        double o, h;
        int32_t g, p;  // segments from point g to g + 1 and p to p + 1, counted from 1
    };
    std::vector<Crossing> crossings;
    // Bounds of each ground segment, widened as far as the crossing test reaches.
    struct Box {
        double lo, hi, bottom, top;
    };
    auto boxOf = [](double ax, double ay, double bx, double by) {
        const double reach = 0.0011 * std::hypot(bx - ax, by - ay) + 1e-9;
        return Box{std::min(ax, bx) - reach, std::max(ax, bx) + reach, std::min(ay, by) - reach,
                   std::max(ay, by) + reach};
    };
    std::vector<Box> groundBoxes;
    groundBoxes.reserve(std::max(0, ng - 1));
    for (int32_t g = 0; g + 1 < ng; ++g)
        groundBoxes.push_back(boxOf(ground.offset[g], ground.height[g], ground.offset[g + 1], ground.height[g + 1]));
    for (int32_t p = 0; p + 1 < np; ++p) {
        const Box pb = boxOf(plan.offset[p], plan.height[p], plan.offset[p + 1], plan.height[p + 1]);
        for (int32_t g = 0; g + 1 < ng; ++g) {
            const Box& gb = groundBoxes[g];
            if (pb.hi < gb.lo || gb.hi < pb.lo || pb.top < gb.bottom || gb.top < pb.bottom) continue;
            int found = 0, parallel = 0;
            double x = 0, y = 0;
            IntersectLines2(plan.offset[p], plan.height[p], plan.offset[p + 1], plan.height[p + 1], ground.offset[g],
                            ground.height[g], ground.offset[g + 1], ground.height[g + 1], &found, &parallel, &x, &y);
            if (found) crossings.push_back({x, y, g + 1, p + 1});
        }
    }
    std::vector<double> xs, ys;
    // Heights from the ground at the centre: the area's products then hold the section's
    // relief rather than its elevation, whose last places would weigh on the area.
    const double base = ng > 0 ? ground.height[0] : 0;
    auto add = [&](double x, double y) { xs.push_back(x), ys.push_back(y - base); };
    for (size_t v = 0; v < crossings.size(); ++v) {
        xs.assign(1, 0.0);
        ys.assign(1, 0.0);  // entry 0 unused
        const Crossing& c = crossings[v];
        if (v == 0) {
            // Also a plan starting within the tolerance of the ground: no crossing marks where
            // the lines meet then, and the region up to the first one is still there. Where
            // they meet exactly, a crossing at the centre leaves this region without area.
            if (np < 1 || ng < 1 || !(std::fabs(plan.offset[0]) < 0.001)) continue;
            for (int32_t k = 1; k <= c.p; ++k) add(plan.offset[k - 1], plan.height[k - 1]);
            add(c.o, c.h);
            for (int32_t k = c.g; k >= 1; --k) add(ground.offset[k - 1], ground.height[k - 1]);
            add(plan.offset[0], plan.height[0]);
        } else {
            const Crossing& b = crossings[v - 1];
            add(b.o, b.h);
            for (int32_t k = b.p + 1; k <= c.p; ++k) add(plan.offset[k - 1], plan.height[k - 1]);
            add(c.o, c.h);
            for (int32_t k = c.g; k >= b.g + 1; --k) add(ground.offset[k - 1], ground.height[k - 1]);
            add(b.o, b.h);
        }
        double area = 0;
        int orientation = 1;
        PolygonAreaTrapezoid(xs.data(), ys.data(), static_cast<int>(xs.size()) - 1, &area, &orientation);
        // The corners hold their heights to the last places of the elevation, so an area
        // that is a half by hand is one only to those places times the region's width.
        double top = 0, lo = xs[1], hi = xs[1];
        for (size_t k = 1; k < xs.size(); ++k)
            top = std::max(top, std::fabs(ys[k] + base)), lo = std::min(lo, xs[k]), hi = std::max(hi, xs[k]);
        area = area < g_areaTolerance ? 0.0 : RoundToDecimals(area, g_areaDecimals, top * (hi - lo));
        const bool positive = orientation == 0;
        if ((side == 0) == positive) areas.cut += area;
        else areas.fill += area;
    }
    return areas;
}

int32_t DisplacedEarthworkSection() {
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c = GetCrossSection(i);
        if (c == nullptr || GetPlanSection(i) == nullptr) continue;
        const int32_t station = StationOfSection(i, c->distance);
        if (station > 0 ? !SectionStandsAtStation(*c, g_stations[station]) : SectionPlaceKnown(*c))
            return i;
    }
    return 0;
}

std::string EarthworkDistanceProblem() {
    // Ground cut before the route was computed again would be set against the plan of the
    // new one.
    if (const int32_t displaced = DisplacedEarthworkSection(); displaced > 0)
        return DisplacedSectionText(displaced) + "\n土量を計算できません。横断計算をやり直してください。";
    int32_t paired = 0;
    bool distance = false;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c = GetCrossSection(i);
        if (c == nullptr || GetPlanSection(i) == nullptr) continue;
        if (++paired < 2) continue;
        const double d = EarthworkSingleDistance(i);
        // A chainage that goes back off an auxiliary station is no leg: its volumes would
        // come off the totals.
        if (d < 0)
            return FormatString("横断 %d（追加距離 %.3f）の追加距離が前の横断より戻っているため"
                                "土量を計算できません。\n横断データの追加距離を確認してください。",
                                static_cast<int>(i), c->distance);
        if (d != 0) distance = true;
    }
    if (paired < 2) return "土量を計算するには計画のある横断が２断面以上必要です。";
    if (!distance)
        return "横断の単距離がすべて 0 のため土量を計算できません。\n横断データの追加距離を確認してください。";
    return "";
}

bool OffLineEarthworkSection(int32_t i) {
    const CrossSection* c = GetCrossSection(i);
    if (c == nullptr) return false;
    const int32_t station = StationOfSection(i, c->distance);
    return station > 0 && !StandsOnCentreLine(g_stations[station].kind);
}

double EarthworkSingleDistance(int32_t i) {
    const CrossSection* c = GetCrossSection(i);
    if (c == nullptr || OffLineEarthworkSection(i)) return 0;
    // Past sections off the line the leg runs from the last section on it: the chainages of
    // auxiliary ones go on past the IP and back, and the stored differences would book some
    // of the way twice and some of it negative.
    for (int32_t j = i - 1; j >= 1; --j) {
        const CrossSection* before = GetCrossSection(j);
        if (before == nullptr || OffLineEarthworkSection(j)) continue;
        if (j < i - 1)
            return RoundToDecimals(c->distance - before->distance, g_distanceDecimals,
                                   std::max(std::fabs(c->distance), std::fabs(before->distance)));
        break;
    }
    // The stored distance is a difference of chainages: far along the route they hold a
    // half of the last decimal shown only to their own last places.
    return RoundToDecimals(c->singleDistance, g_distanceDecimals, c->distance);
}

void CalcEarthwork() {
    g_earthworkComputed = 1;
    g_totalCut = 0;
    g_totalFill = 0;
    bool first = true;
    double lastCut = 0, lastFill = 0;
    EarthworkLine ground, plan;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c = GetCrossSection(i);
        PlanSection* s = GetPlanSection(i);
        if (c == nullptr || s == nullptr) continue;
        ClosePlanEnds(*s, *c);
        SideAreas sides[2];
        for (int32_t side : {0, 1}) {
            ground.offset.clear(), ground.height.clear();
            plan.offset.clear(), plan.height.clear();
            ground.Add(0, c->height);
            for (int32_t j = 1; j <= GroundHeld(*c, side); ++j) ground.Add(GroundOffset(*c, side, j), GroundHeight(*c, side, j));
            if (s->kind == 0) plan.Add(0, s->planHeight);
            for (int32_t j = 1; j <= PlanHeld(*s, side); ++j) {
                const SideEntry e = GetPlan(*s, side, j);
                plan.Add(e.offset, e.height);
            }
            // A plan reaching past the ground's outer point meets no ground at its end (or,
            // within the closing tolerance, only the ground's line run on), and its last
            // region never closed: it ends where the ground does, straight down (or up) to
            // it, as the plan reader closes an end over the ground.
            if (plan.Count() >= 2 && ground.Count() >= 2) {
                // Ground that ends in a wall (points at one offset) reaches that offset at the
                // wall's first point: a plan closed to a later one would run up or down the
                // wall itself, along it and so crossing nothing, and its last region was lost.
                int32_t end = ground.Count() - 1;
                while (end > 0 && ground.offset[end - 1] == ground.offset.back()) --end;
                const double go = ground.offset.back(), gh = ground.height[end];
                if (std::fabs(plan.offset.back()) > std::fabs(go)) {
                    int32_t k = 0;
                    while (k < plan.Count() && std::fabs(plan.offset[k]) <= std::fabs(go)) ++k;
                    if (k >= 1) {
                        const double o0 = plan.offset[k - 1], h0 = plan.height[k - 1];
                        const double t = (go - o0) / (plan.offset[k] - o0);
                        const double h = h0 + (plan.height[k] - h0) * t;
                        plan.offset.resize(k), plan.height.resize(k);
                        if (std::fabs(go - o0) > 0) plan.Add(go, h);
                        if (std::fabs(h - gh) >= 0.001) plan.Add(go, gh);
                    }
                }
            }
            const int32_t n = plan.Count();
            // An outer end within the closing tolerance of the ground, but not on it, got no
            // closing point from the plan reader: it closes there, straight down (or up) to the
            // ground, and that closing segment is the one lengthened through the ground, so
            // the region ends there however flat the last segment meets the ground.
            bool closed = false;
            if (n >= 2 && PlanHeld(*s, side) >= 1) {
                double o = 0, h = 0;
                const double eo = plan.offset[n - 1], eh = plan.height[n - 1];
                if (ClosePlanSlopeWithGround(side, eo, c->height - ProbeReach(*c), eo, c->height + ProbeReach(*c), *c,
                                             &o, &h) == 1 &&
                    std::hypot(o - eo, h - eh) < 0.001 && h != eh) {
                    plan.Add(o, h + (h < eh ? -0.01 : 0.01));
                    closed = true;
                }
            }
            if (n >= 2 && !closed) {
                const double dx = plan.offset[n - 1] - plan.offset[n - 2], dy = plan.height[n - 1] - plan.height[n - 2];
                const double length = std::hypot(dx, dy);
                if (length > 0.001) {
                    plan.offset[n - 1] = plan.offset[n - 2] + dx * (length + 0.01) / length;
                    plan.height[n - 1] = plan.height[n - 2] + dy * (length + 0.01) / length;
                }
            }
            // The same at an inner end off the centre line (a plan that does not start there):
            // within the closing tolerance of the ground it got no ground point from the plan
            // reader, and a first segment nearly along the ground reaches the ground only
            // beyond the crossing test's reach. A short step straight through the ground
            // before it starts the first region at the inner end.
            if (plan.Count() >= 2 && !(std::fabs(plan.offset[0]) < 0.001)) {
                double o = 0, h = 0;
                const double so = plan.offset[0], sh = plan.height[0];
                if (ClosePlanSlopeWithGround(side, so, c->height - ProbeReach(*c), so, c->height + ProbeReach(*c), *c,
                                             &o, &h) == 1 &&
                    std::hypot(o - so, h - sh) < 0.001 && h != sh) {
                    plan.offset.insert(plan.offset.begin(), o);
                    plan.height.insert(plan.height.begin(), h + (h < sh ? -0.01 : 0.01));
                }
            }
            sides[side] = CalcCutFillAreas(side, ground, plan);
            if (sides[side].cut < g_areaTolerance) sides[side].cut = 0;
            if (sides[side].fill < g_areaTolerance) sides[side].fill = 0;
        }
        s->cutArea = RoundToDecimals(sides[0].cut + sides[1].cut, g_areaDecimals);
        s->fillArea = RoundToDecimals(sides[0].fill + sides[1].fill, g_areaDecimals);
        if (OffLineEarthworkSection(i)) {
            // Its area is shown, but it ends no leg and the next leg starts where it did.
            s->meanCutArea = s->cutVolume = s->meanFillArea = s->fillVolume = 0;
            continue;
        }
        if (first) {
            s->meanCutArea = s->cutVolume = s->meanFillArea = s->fillVolume = 0;
            first = false;
        } else {
            // One distance for both volumes, the one the list shows.
            const double d = EarthworkSingleDistance(i);
            s->meanCutArea = RoundToDecimals((lastCut + s->cutArea) * 0.5, g_meanAreaDecimals);
            s->cutVolume = RoundToDecimals(d * s->meanCutArea, g_volumeDecimals);
            s->meanFillArea = RoundToDecimals((lastFill + s->fillArea) * 0.5, g_meanAreaDecimals);
            s->fillVolume = RoundToDecimals(s->meanFillArea * d, g_volumeDecimals);
        }
        lastCut = s->cutArea;
        lastFill = s->fillArea;
        // Sums of the volumes shown, kept at their decimals: a binary sum a hair over the
        // diverted soil would show a balance of 0 as a shortage.
        g_totalCut = RoundToDecimals(g_totalCut + s->cutVolume, g_volumeDecimals);
        g_totalFill = RoundToDecimals(g_totalFill + s->fillVolume, g_volumeDecimals);
    }
    g_divertedVolume = RoundToDecimals(g_diversionRate * g_totalCut, g_volumeDecimals);
    // Kept at the listed decimals; volumes that balance there are a surplus of 0, not a
    // shortage of -0 an ulp of their sums made.
    g_earthBalance = UnsignedWhenZero(RoundToDecimals(g_divertedVolume - g_totalFill, g_volumeDecimals),
                                      g_volumeDecimals);
}

std::vector<int32_t> EarthworkSectionsWithoutGround() {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c = GetCrossSection(i);
        // One off the line ends no leg: no volume is short for its area of 0.
        if (c != nullptr && GetPlanSection(i) != nullptr && SectionHasNoGround(*c) && !OffLineEarthworkSection(i))
            out.push_back(i);
    }
    return out;
}

std::vector<int32_t> EarthworkSectionsWithoutPlan() {
    std::vector<int32_t> out;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c = GetCrossSection(i);
        const PlanSection* s = GetPlanSection(i);
        if (c == nullptr || s == nullptr || SectionHasNoGround(*c) || OffLineEarthworkSection(i)) continue;
        if (PlanHeld(*s, 0) == 0 && PlanHeld(*s, 1) == 0) out.push_back(i);
    }
    return out;
}

std::vector<std::pair<int32_t, int32_t>> EarthworkSidesWithoutGround() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c = GetCrossSection(i);
        const PlanSection* s = GetPlanSection(i);
        if (c == nullptr || s == nullptr || SectionHasNoGround(*c) || OffLineEarthworkSection(i)) continue;
        for (int32_t side : {0, 1}) {
            if (GroundHeld(*c, side) != 0) continue;
            // The plan's own centre point is no plan on the side; one within the closing
            // tolerance of it neither.
            for (int32_t j = 1; j <= PlanHeld(*s, side); ++j)
                if (std::fabs(GetPlan(*s, side, j).offset) >= 0.001) {
                    out.emplace_back(i, side);
                    break;
                }
        }
    }
    return out;
}

void AdjustCrossSectionPoints(double distance, int32_t adjust) {
    const double d = distance;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        CrossSection* c = GetCrossSection(i);
        PlanSection* s = GetPlanSection(i);
        if (c == nullptr || s == nullptr) continue;
        for (int32_t side : {0, 1}) {
            const int32_t np = PlanHeld(*s, side);
            const int32_t ng = GroundHeld(*c, side);
            // A ground point goes where the plan asks only as the section editor would let it:
            // past a neighbour the ground would fold back over itself, and on the centre line
            // the section file would lose it.
            const auto moveGround = [&](int32_t k, double offset, double height) {
                if (std::fabs(offset) >= kSectionCentreGap &&
                    SectionDistanceKeepsOrder(i, side == 0 ? -k : k, std::fabs(offset)))
                    SetGround(*c, side, k, offset, height);
            };
            for (int32_t m = 1; m <= np; ++m) {
                SideEntry e = GetPlan(*s, side, m);
                e.mark = 0;
                if (std::fabs(e.offset) < d && std::hypot(e.offset, e.height - c->height) <= d) {
                    e.mark = 1;
                    if (adjust) s->planHeight = e.height;
                }
                for (int32_t k = 1; k <= ng; ++k) {
                    if (std::hypot(GroundOffset(*c, side, k) - e.offset, GroundHeight(*c, side, k) - e.height) <= d) {
                        e.mark = k;
                        if (adjust) moveGround(k, e.offset, e.height);
                        break;
                    }
                }
                SetPlan(*s, side, m, e);
            }
            for (int32_t m = 1; m <= np; ++m) {
                SideEntry e = GetPlan(*s, side, m);
                if (e.mark != 0) continue;
                for (int32_t k = 2; k <= ng; ++k) {
                    double dist = 0, fx = 0, fy = 0;
                    int cls = 0;
                    PointToSegment(GroundOffset(*c, side, k - 1), GroundHeight(*c, side, k - 1), GroundOffset(*c, side, k),
                                   GroundHeight(*c, side, k), e.offset, e.height, 0.001, &dist, &fx, &fy, &cls);
                    if (cls == 0 || dist > d) continue;
                    e.mark = -1;
                    // Past a plan neighbour the plan line would fold back, and the next
                    // calculation would book its regions twice.
                    const bool inOrder = (m == 1 || std::fabs(fx) >= std::fabs(GetPlan(*s, side, m - 1).offset)) &&
                                         (m == np || std::fabs(fx) <= std::fabs(GetPlan(*s, side, m + 1).offset));
                    if (adjust && inOrder) e.offset = fx, e.height = fy;
                    break;
                }
                SetPlan(*s, side, m, e);
            }
            for (int32_t m = 1; m < np; ++m) {
                SideEntry e = GetPlan(*s, side, m);
                const SideEntry next = GetPlan(*s, side, m + 1);
                if (e.mark == 0 || next.mark == 0) continue;
                const int32_t a = std::abs(e.mark), b = std::abs(next.mark);
                if (a == b || a == b + 1) continue;
                bool leaves = false;
                if (ng > 0) {
                    for (int32_t k = 2; k <= ng; ++k) {
                        double dist = 0, fx = 0, fy = 0;
                        int cls = 0;
                        PointToSegment(e.offset, e.height, next.offset, next.height, GroundOffset(*c, side, k),
                                       GroundHeight(*c, side, k), 0.001, &dist, &fx, &fy, &cls);
                        if (cls == 0) continue;
                        if (dist <= d) {
                            if (adjust) moveGround(k, fx, fy);
                        } else {
                            leaves = true;
                        }
                    }
                }
                if (!leaves) {
                    e.mark = -2;
                    SetPlan(*s, side, m, e);
                }
            }
        }
    }
}
