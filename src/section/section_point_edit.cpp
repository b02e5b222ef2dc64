/*
 * Edits the ground points of the section on show and keeps the section windows' spans in step with
 * them. Points are addressed by a signed code, and SideIndex turns a code into an entry index
 * checked against both the side's count and the vector. TakeSide and PutSide move one side of an
 * entry at a time: its height, offset, plan position, flag and name. Insertion first grows any
 * full record by a block, then shifts that side's outer entries out by one and writes the new
 * point on the section line. Every editing call ends with RecalcSectionExtents.
 */
#include "section/section_point_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/message_box.h"

int32_t g_sectionSelectedPoint = 0;
SectionPoint g_sectionPointCopy{};

namespace {

// Metres used for all three spans whenever the points give nothing to measure.
constexpr double kDefaultSpan = 50.0;
constexpr const char* kPointAtTheCentreMessage = "中心から 0.001 未満の位置には測点を追加できません。";

// Entry j of one side, moved as a whole: offset, height, plan position, name and flag.
struct SidePoint {
    // Field order matters: the brace initialisers in TakeSide and InsertSectionPoint list height
    // before offset.
    double height, offset, x, y;
    int32_t named;
    char name[kSectionNameBytes];
};

// The name is copied as the whole fixed-size buffer, not as a string, so bytes after its
// terminator travel with it.
SidePoint TakeSide(const SectionPoint& p, bool right) {
    SidePoint s;
    if (right) {
        s = {p.rightHeight, p.rightOffset, p.rightX, p.rightY, p.rightNamed, {}};
        std::memcpy(s.name, p.rightName, kSectionNameBytes);
    } else {
        s = {p.leftHeight, p.leftOffset, p.leftX, p.leftY, p.leftNamed, {}};
        std::memcpy(s.name, p.leftName, kSectionNameBytes);
    }
    return s;
}

// Only the chosen side is written; the other side's point at the same index stays as it was, so
// shifting one side never disturbs the other.
void PutSide(SectionPoint& p, bool right, const SidePoint& s) {
    if (right) {
        p.rightHeight = s.height, p.rightOffset = s.offset, p.rightX = s.x, p.rightY = s.y;
        p.rightNamed = s.named;
        std::memcpy(p.rightName, s.name, kSectionNameBytes);
    } else {
        p.leftHeight = s.height, p.leftOffset = s.offset, p.leftX = s.x, p.leftY = s.y;
        p.leftNamed = s.named;
        std::memcpy(p.leftName, s.name, kSectionNameBytes);
    }
}

// Whether a side of `count` points leaves the record's blocks less than two spare entries.
bool IsFull(const CrossSection& s) {
    // Worked, with B entries per block and one extra block: a side of 2B - 2 points is not full
    // (2B <= 2B), but 2B - 1 points is (2B + 1 > 2B). Done in 64 bits so large counts or block
    // numbers cannot overflow.
    const int64_t larger = std::max(s.leftCount, s.rightCount);
    return larger + 2 > int64_t{kSectionBlockEntries} * (1 + int64_t{s.extraBlocks});
}

// The valid entry index of a side, or 0.
int32_t SideIndex(const CrossSection& s, int32_t code) {
    // For example, code -3 on a section with 2 left points gives 0, and code 2 with 2 right points
    // but a vector of only 2 entries also gives 0, since entry 0 holds no point.
    const int32_t i = code < 0 ? -code : code;
    const int32_t count = code < 0 ? s.leftCount : s.rightCount;
    if (code == 0 || i > count || i >= static_cast<int32_t>(s.points.size())) return 0;
    return i;
}

// Section n when it is one of the sections held (records past the count hold nothing).
CrossSection* HeldSection(int32_t n) { return n >= 1 && n <= g_crossSectionCount ? GetCrossSection(n) : nullptr; }

}  // namespace

// The spans are reset first so that every early return leaves them at the default.
void RecalcSectionExtents() {
    g_sectionWidthSpan = kDefaultSpan;
    g_sectionHeightSpan = kDefaultSpan;
    g_sectionCentredHeightSpan = kDefaultSpan;
    if (g_crossSectionCount < 1) return;
    const CrossSection* first = GetCrossSection(1);
    // Heights start from the first section's centre height and offsets from 0, so the centre line
    // always lies inside the width range.
    double lowZ = first ? first->height : 0.0, highZ = lowZ;
    double lowD = 0.0, highD = 0.0;
    double farthest = 0.0;  // from a point to its own section's centre height
    for (int32_t n = 1; n <= g_crossSectionCount; ++n) {
        const CrossSection* s = GetCrossSection(n);
        if (s == nullptr) continue;
        // Entry 0 is unused; counts are cut to the entries the vector holds, so a count larger
        // than the vector is never read past.
        const int32_t entries = static_cast<int32_t>(s->points.size()) - 1;
        const int32_t left = std::min(s->leftCount, entries), right = std::min(s->rightCount, entries);
        auto take = [&](double offset, double height) {
            lowD = std::min(lowD, offset), highD = std::max(highD, offset);
            lowZ = std::min(lowZ, height), highZ = std::max(highZ, height);
            farthest = std::max(farthest, std::fabs(height - s->height));
        };
        for (int32_t j = 1; j <= left; ++j) take(s->points[j].leftOffset, s->points[j].leftHeight);
        for (int32_t j = 1; j <= right; ++j) take(s->points[j].rightOffset, s->points[j].rightHeight);
    }
    const double width = highD - lowD, height = highZ - lowZ;
    // Written as a negated test so that a NaN range also keeps the defaults, the width included.
    if (!(height >= 0.001)) return;
    // Wide enough on both sides that the centre can stand in the middle of the window.
    g_sectionWidthSpan = std::max({width, 2 * std::fabs(highD), 2 * std::fabs(lowD)});
    g_sectionHeightSpan = height;
    if (farthest >= 0.0005) g_sectionCentredHeightSpan = 2 * farthest;
}

bool GrowCrossSectionRecords() {
    bool all = true;
    for (int32_t n = 1; n <= g_crossSectionCount; ++n) {
        CrossSection* s = GetCrossSection(n);
        if (s == nullptr || !IsFull(*s)) continue;
        // Room for every entry of one more block: entries 1 .. 124 + 125 (extraBlocks + 1).
        const int64_t last = int64_t{kSectionBlockEntries} * (int64_t{s->extraBlocks} + 2) - 1;
        if (last > INT32_MAX - 1 || !ReserveSectionPoints(s, static_cast<int32_t>(last))) {
            all = false;
            continue;
        }
        ++s->extraBlocks;
    }
    // One message for all the records that could not grow; the loop carries on past a failure so
    // the other records still grow.
    if (!all) ShowMessage("メモリ確保に失敗しました。(1)", "", msg::kOk | msg::kIconError);
    return all;
}

int32_t InsertSectionPoint(double offset, double height) {
    if (!std::isfinite(offset) || !std::isfinite(height)) return 0;
    // Growth comes first so that the IsFull test below sees the records after any new block.
    GrowCrossSectionRecords();
    CrossSection* s = HeldSection(g_currentSection);
    if (s == nullptr) return 0;
    // The section file would lose it: within the gap a point is the centre to it.
    if (!(std::fabs(offset) >= kSectionCentreGap)) {
        ShowMessage(kPointAtTheCentreMessage, "", msg::kOk | msg::kIconInformation);
        return 0;
    }
    const bool right = offset >= 0;
    int32_t& count = right ? s->rightCount : s->leftCount;
    // Never past the entries the record holds: a record that could not grow refuses the
    // point (the growth has told the user why).
    if (count < 0 || count > INT32_MAX - 2 || IsFull(*s)) return 0;
    // Entry count + 1 must exist because the shift below writes points[count + 1].
    if (static_cast<int64_t>(s->points.size()) < int64_t{count} + 2 && !ReserveSectionPoints(s, count + 1)) {
        ShowMessage("メモリ確保に失敗しました。(1)", "", msg::kOk | msg::kIconError);
        return 0;
    }
    int32_t j = 1;
    while (j <= count && (right ? s->points[j].rightOffset < offset : s->points[j].leftOffset > offset)) ++j;
    // The shift runs from the outermost entry inward so that no entry is overwritten before it has
    // moved.
    for (int32_t k = count; k >= j; --k) PutSide(s->points[k + 1], right, TakeSide(s->points[k], right));
    const double distance = std::fabs(offset);
    // The plan position lies along the side's direction from the centre at the point's distance;
    // the flag is 0 and the name empty.
    SidePoint fresh{height,
                    offset,
                    s->centreX + distance * (right ? s->rightDirX : s->leftDirX),
                    s->centreY + distance * (right ? s->rightDirY : s->leftDirY),
                    0,
                    {}};
    PutSide(s->points[j], right, fresh);
    ++count;
    RecalcSectionExtents();
    return right ? j : -j;
}

void MoveSelectedSectionPoint(double offset, double height) {
    CrossSection* s = HeldSection(g_currentSection);
    if (s == nullptr) return;
    const int32_t code = g_sectionSelectedPoint;
    // A point that would pass a neighbour stays where it is.
    const bool inOrder = SectionDistanceKeepsOrder(g_currentSection, code, std::fabs(offset));
    const int32_t i = inOrder ? SideIndex(*s, code) : 0;
    // The new offset must stay on the point's own side and outside the gap; otherwise nothing is
    // written.
    if (i > 0 && code < 0 && offset <= -kSectionCentreGap) {
        s->points[i].leftOffset = offset;
        s->points[i].leftHeight = height;
    } else if (i > 0 && code > 0 && offset >= kSectionCentreGap) {
        s->points[i].rightOffset = offset;
        s->points[i].rightHeight = height;
    }
    RecalcSectionExtents();
}

// Distances are absolute offsets, so one test serves both sides.
bool SectionDistanceKeepsOrder(int32_t section, int32_t code, double distance) {
    const CrossSection* s = HeldSection(section);
    if (s == nullptr) return false;
    const int32_t i = SideIndex(*s, code);
    if (i == 0) return false;
    const bool right = code > 0;
    const int32_t count = right ? s->rightCount : s->leftCount;
    auto at = [&](int32_t j) { return std::fabs(right ? s->points[j].rightOffset : s->points[j].leftOffset); };
    // Example with neighbours at distances 3 and 7: 3 and 7 pass (a vertical step), 2.9 and 7.1
    // fail. The first point has no inner neighbour and the last no outer one.
    if (i > 1 && distance < at(i - 1)) return false;
    if (i < count && i + 1 < static_cast<int32_t>(s->points.size()) && distance > at(i + 1)) return false;
    return true;
}

void SetSectionPointFromEdit(int32_t section, int32_t code, const SectionPoint& copy) {
    CrossSection* s = HeldSection(section);
    if (s == nullptr) return;
    if (code == 0) {
        s->height = copy.rightHeight;
    } else if (const int32_t i = SideIndex(*s, code); i > 0) {
        SectionPoint& p = s->points[i];
        if (code < 0) {
            // The left offset is rebuilt as minus the distance, so the copy's sign on that side
            // does not matter.
            const double distance = std::fabs(copy.leftOffset);
            p.leftOffset = -distance;
            p.leftHeight = copy.leftHeight;
            p.leftX = s->centreX + distance * s->leftDirX;
            p.leftY = s->centreY + distance * s->leftDirY;
        } else {
            const double distance = std::fabs(copy.rightOffset);
            p.rightOffset = copy.rightOffset;
            p.rightHeight = copy.rightHeight;
            p.rightX = s->centreX + distance * s->rightDirX;
            p.rightY = s->centreY + distance * s->rightDirY;
        }
    }
    RecalcSectionExtents();
}
