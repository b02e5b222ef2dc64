/*
 * Holds the cross-section and plan-section record blocks, and the long crossings, as global
 * vectors indexed from 1, each with a count of records in use and a capacity. The Grow and Ensure
 * helpers resize a vector to capacity + 1 entries, turn allocation failures into a return value
 * and restore the capacity when growth fails. Clear resets the counts and each record's
 * bookkeeping but keeps the storage, Free releases the storage, and CreateSectionBlocks does both
 * before growing back to the start capacity. Point deletion on the current section and the
 * exchange of the two axes across every record also live here.
 */
#include "section/section_records.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "model/record_block.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"

std::vector<CrossSection> g_crossSections;
int32_t g_crossSectionCount = 0;
int32_t g_crossSectionCapacity = kSectionStartCapacity;
std::vector<PlanSection> g_planSections;
int32_t g_planSectionCount = 0;
int32_t g_planSectionCapacity = kSectionStartCapacity;

std::vector<LongCrossing> g_longCrossings;
int32_t g_longCrossingCount = 0;
// Unlike the section blocks, the crossings start with no block at all.
int32_t g_longCrossingCapacity = 0;

namespace {
// The long crossings are one of the record blocks the data model frees; their count goes
// with them, so that no loop walks a freed block.
const bool g_longCrossingsRegistered = [] {
    // Registered during static initialisation; the release empties the vector through
    // GrowLongCrossingBlock(0).
    RegisterDataBlockRelease([] {
        GrowLongCrossingBlock(0);
        g_longCrossingCount = 0;
        g_longCrossingCapacity = 0;
    });
    return true;
}();
}  // namespace

int32_t g_hasSections = 0;
int32_t g_sectionViewCount = 0;
int32_t g_currentSection = 0;
double g_sectionWidthSpan = 50.0;
double g_sectionHeightSpan = 50.0;
double g_sectionCentredHeightSpan = 50.0;
int32_t g_sectionHitLeftPoint = 0;
int32_t g_sectionHitRightPoint = 0;

namespace {

template <typename Record>
int32_t GrowRecords(std::vector<Record>& records, int32_t capacity) {
    // The vector gets capacity + 1 entries: entry 0 is spare and entries 1 .. capacity are
    // records.
    if (capacity < 1) return -1;
    // Checked before resizing, so an injected failure leaves the vector unchanged.
    if (TakeInjectedAllocationFailure()) return -1;
    try {
        records.resize(static_cast<size_t>(capacity) + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    } catch (const std::length_error&) {
        return -1;
    }
    return 0;
}

template <typename Record>
bool ReservePoints(Record* r, int32_t n) {
    if (r == nullptr || n < 0) return false;
    // More than n entries already means index n is valid, and nothing changes.
    if (static_cast<int64_t>(r->points.size()) > n) return true;
    if (TakeInjectedAllocationFailure()) return false;
    try {
        // Grow by half again, so that appending point by point stays linear.
        const size_t want = std::max<size_t>(static_cast<size_t>(n) + 1, r->points.size() * 3 / 2);
        r->points.resize(want);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// The target is n + margin records and step is the least growth. Example: capacity 100, 100 held,
// n 99, margin 5: the target is 104, so capacity rises by max(step, 4).
bool EnsureRoom(int32_t* capacity, int32_t held, int32_t n, int32_t margin, int32_t step, int32_t (*grow)()) {
    const int32_t old = *capacity;
    // Never below the records the block holds: growing must not cut any off.
    *capacity = std::max(*capacity, held);
    // Both the capacity and the records actually held must reach the target before growth is
    // skipped.
    if (*capacity >= n + margin && held >= n + margin) return true;
    *capacity += std::max(step, n + margin - *capacity);
    if (grow() == 0) return true;
    *capacity = old;
    ShowMessage("メモリ確保に失敗しました。(1)", "", msg::kOk | msg::kIconError);
    return false;
}

}  // namespace

int32_t GrowCrossSections() { return GrowRecords(g_crossSections, g_crossSectionCapacity); }
int32_t GrowPlanSections() { return GrowRecords(g_planSections, g_planSectionCapacity); }

void FreeCrossSections() {
    std::vector<CrossSection>().swap(g_crossSections);
    g_crossSectionCount = 0;
}

void FreePlanSections() {
    std::vector<PlanSection>().swap(g_planSections);
    g_planSectionCount = 0;
}

bool EnsureCrossSectionRoom(int32_t n, int32_t margin, int32_t step) {
    // Fast path: the vector already holds the records asked for and the capacity agrees, so
    // nothing grows. Otherwise the held count excludes entry 0 and is 0 for an empty vector.
    if (!g_crossSections.empty() && static_cast<int32_t>(g_crossSections.size()) - 1 >= n + margin &&
        g_crossSectionCapacity >= n + margin)
        return true;
    return EnsureRoom(&g_crossSectionCapacity, std::max(0, static_cast<int32_t>(g_crossSections.size()) - 1), n,
                      margin, step, GrowCrossSections);
}

bool EnsurePlanSectionRoom(int32_t n, int32_t margin, int32_t step) {
    if (!g_planSections.empty() && static_cast<int32_t>(g_planSections.size()) - 1 >= n + margin &&
        g_planSectionCapacity >= n + margin)
        return true;
    return EnsureRoom(&g_planSectionCapacity, std::max(0, static_cast<int32_t>(g_planSections.size()) - 1), n,
                      margin, step, GrowPlanSections);
}

bool ClearCrossSections() {
    // False when there is no block. Points and plan data stay in place; only numbers, counts,
    // block counts and names are reset.
    if (g_crossSections.empty()) return false;
    for (CrossSection& s : g_crossSections) {
        s.number = 0;
        s.leftCount = 0;
        s.rightCount = 0;
        s.extraBlocks = 0;
        s.name[0] = '\0';
    }
    g_crossSectionCount = 0;
    return true;
}

bool ClearPlanSections() {
    if (g_planSections.empty()) return false;
    for (PlanSection& s : g_planSections) {
        s.leftCount = 0;
        s.rightCount = 0;
        s.extraBlocks = 0;
        s.innerClosed[0] = s.innerClosed[1] = s.outerClosed[0] = s.outerClosed[1] = 0;
    }
    g_planSectionCount = 0;
    return true;
}

CrossSection* GetCrossSection(int32_t n) {
    // Entry 0 is never returned. The bound is the vector, not g_crossSectionCount, so records past
    // the count are returned too.
    if (n < 1 || n >= static_cast<int32_t>(g_crossSections.size())) return nullptr;
    return &g_crossSections[n];
}

PlanSection* GetPlanSection(int32_t n) {
    if (n < 1 || n >= static_cast<int32_t>(g_planSections.size())) return nullptr;
    return &g_planSections[n];
}

bool ReserveSectionPoints(CrossSection* section, int32_t n) { return ReservePoints(section, n); }
bool ReservePlanPoints(PlanSection* section, int32_t n) { return ReservePoints(section, n); }

int32_t SectionExtraBlocks(int32_t leftCount, int32_t rightCount) {
    // Example with B entries per block: up to B - 1 points need no extra block and 2B - 1 points
    // need one; negative counts count as 0.
    return std::max(0, std::max(leftCount, rightCount)) / kSectionBlockEntries;
}

bool SectionHasNoGround(const CrossSection& s) {
    // All three must hold: a section without points but with a centre not marked as estimated
    // still counts as having ground.
    return s.leftCount == 0 && s.rightCount == 0 && s.centreEstimated != 0;
}

void DeleteSectionPoint(int32_t k) {
    CrossSection* s = GetCrossSection(g_currentSection);
    if (s == nullptr || k == 0) return;
    const bool right = k > 0;
    const int32_t i = right ? k : -k;
    int32_t& count = right ? s->rightCount : s->leftCount;
    // The vector must hold entry count, because the shift reads entries up to count.
    if (i > count || static_cast<int32_t>(s->points.size()) <= count) return;
    // Moving each outer entry one step in overwrites entry i. The last entry keeps a copy of its
    // old contents, beyond the new count.
    for (int32_t j = i; j < count; ++j) {
        SectionPoint& to = s->points[j];
        const SectionPoint& from = s->points[j + 1];
        if (right) {
            to.rightHeight = from.rightHeight, to.rightOffset = from.rightOffset;
            to.rightX = from.rightX, to.rightY = from.rightY;
            to.rightNamed = from.rightNamed;
            std::memcpy(to.rightName, from.rightName, kSectionNameBytes);
        } else {
            to.leftHeight = from.leftHeight, to.leftOffset = from.leftOffset;
            to.leftX = from.leftX, to.leftY = from.leftY;
            to.leftNamed = from.leftNamed;
            std::memcpy(to.leftName, from.leftName, kSectionNameBytes);
        }
    }
    --count;
    int32_t& hit = right ? g_sectionHitRightPoint : g_sectionHitLeftPoint;
    // The hit index for the side is cut back so that it never points past the side's points.
    if (hit > count) hit = count;
}

namespace {
// One entry's left and right points after the axes were exchanged: each point turned, and
// the two sides changing names (a side's offsets keep their sign).
template <typename Entry>
void ExchangeSides(Entry& p) {
    using std::swap;
    swap(p.leftX, p.rightY);
    swap(p.leftY, p.rightX);
    swap(p.leftHeight, p.rightHeight);
    const double left = p.leftOffset;
    // Example: left -3 and right 4 become left -4 and right 3, so each side keeps its offset sign.
    p.leftOffset = -p.rightOffset;
    p.rightOffset = -left;
    if constexpr (std::is_same_v<Entry, SectionPoint>) {
        swap(p.leftNamed, p.rightNamed);
        swap(p.leftName, p.rightName);
    } else {
        swap(p.leftMark, p.rightMark);
    }
}
}  // namespace

void SwapSectionAxes() {
    using std::swap;
    // The mirror puts each section's left points to the right of the route's direction of
    // travel: the sides change names with the stations' stakes.
    for (int32_t n = 1; n <= g_crossSectionCount; ++n) {
        CrossSection* s = GetCrossSection(n);
        // The loop stops at the first record the vector lacks.
        if (s == nullptr) break;
        swap(s->centreX, s->centreY);
        // The directions turn with the points, so that a point written back from the edit
        // dialog lands on the swapped section line.
        swap(s->leftDirX, s->rightDirY);
        swap(s->leftDirY, s->rightDirX);
        const int32_t entries = static_cast<int32_t>(s->points.size()) - 1;
        // Only the entries in use are exchanged, cut to those the vector holds.
        const int32_t used = std::min(std::max(s->leftCount, s->rightCount), entries);
        for (int32_t j = 1; j <= used; ++j) ExchangeSides(s->points[j]);
        swap(s->leftCount, s->rightCount);
    }
    for (int32_t n = 1; n <= g_planSectionCount; ++n) {
        PlanSection* s = GetPlanSection(n);
        if (s == nullptr) break;
        const int32_t entries = static_cast<int32_t>(s->points.size()) - 1;
        const int32_t used = std::min(std::max(s->leftCount, s->rightCount), entries);
        for (int32_t j = 1; j <= used; ++j) ExchangeSides(s->points[j]);
        swap(s->leftCount, s->rightCount);
        swap(s->innerClosed[0], s->innerClosed[1]);
        swap(s->outerClosed[0], s->outerClosed[1]);
    }
    // The hit indices follow their points to the other side.
    swap(g_sectionHitLeftPoint, g_sectionHitRightPoint);
    // An empty vector gives size() - 1 = -1, so the loop runs no times.
    const int32_t crossings = std::min(g_longCrossingCount, static_cast<int32_t>(g_longCrossings.size()) - 1);
    for (int32_t k = 1; k <= crossings; ++k) swap(g_longCrossings[k].x, g_longCrossings[k].y);
}

int32_t GrowLongCrossingBlock(int32_t n) {
    if (n < 0) return -1;
    // An n of 0 frees the block. Otherwise it is sized to n + 1 entries with entry 0 spare, and -1
    // reports failure as GrowRecords does.
    if (n == 0) {
        std::vector<LongCrossing>().swap(g_longCrossings);
        return 0;
    }
    if (TakeInjectedAllocationFailure()) return -1;
    try {
        g_longCrossings.resize(static_cast<size_t>(n) + 1);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

void CopySectionName(char* field, int32_t fieldBytes, const char* text) {
    // At most fieldBytes - 1 bytes are copied and the field is always terminated. Example: 4 bytes
    // and "ABCDE" give "ABC"; a null text gives an empty name.
    if (fieldBytes <= 0) return;
    // Counted by hand: strnlen's bound reads to the compiler as the text's size, and a short
    // literal inlined here draws a false overread warning.
    size_t n = 0;
    while (text && n + 1 < static_cast<size_t>(fieldBytes) && text[n] != '\0') ++n;
    if (n) std::memcpy(field, text, n);
    field[n] = '\0';
}

void CreateSectionBlocks() {
    FreeCrossSections();
    FreePlanSections();
    // Capacities go back to the start value before growing. A failed growth leaves its vector
    // empty, and the Clear that follows then returns false.
    g_crossSectionCapacity = kSectionStartCapacity;
    g_planSectionCapacity = kSectionStartCapacity;
    GrowCrossSections();
    GrowPlanSections();
    ClearCrossSections();
    ClearPlanSections();
}
