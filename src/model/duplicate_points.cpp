#include "model/duplicate_points.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "model/numeric_text.h"
#include "model/outline_edit.h"
#include "model/progress.h"
#include "model/point_followers.h"
#include "model/terrain_data.h"
#include "model/tin_grid_builder.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/status_text.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/view_state.h"

namespace {

DupPointChooser g_chooser;

// One valid point in the sort: its X and its number.
struct SortEntry {
    double x;
    int32_t point;
    int32_t unused;
};
static_assert(sizeof(SortEntry) == 16);

constexpr int32_t kFree = 0;
constexpr int32_t kGrouped = 1;  // to be removed or made invalid
constexpr int32_t kKept = 9;     // the kept member (marking only)

// The room left for coordinates' rounding beside the tolerance, in metres.
constexpr double kStoredRounding = 1e-8;

// The sort and the sweep that the three routines share.
class DuplicateGrouping {
public:
    // Coordinates are stored to a part in 2^53: two typed exactly the tolerance apart differ
    // by it to within 1e-10 m near 1e6 (1e-9 m near 1e7), to either side. The window is that
    // much wider, so that such twins are grouped wherever the survey lies.
    explicit DuplicateGrouping(double tolerance) : m_tolerance(tolerance + kStoredRounding) {}

    // Work arrays; false when there is no memory for them.
    bool Allocate() {
        try {
            m_entries.reserve(static_cast<size_t>(g_pointCount));
            m_marks.assign(static_cast<size_t>(g_pointCount) + 1, kFree);
            m_holder.resize(static_cast<size_t>(g_pointCount) + 1);
            for (int32_t p = 0; p <= g_pointCount; ++p) m_holder[p] = p;
            m_group.reserve(16);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    void Sort() {
        for (int32_t p = 1; p <= g_pointCount; ++p)
            if (g_points[p].invalid == 0) m_entries.push_back(SortEntry{g_points[p].x, p, 0});
        // Equal X go by Y, larger first, so the groups do not depend on the numbering; only
        // twins keep the order of their numbers.
        auto before = [](const SortEntry& a, const SortEntry& b) {
            const int byX = CompareXDescending(&a, &b);
            if (byX != 0) return byX < 0;
            return g_points[a.point].y > g_points[b.point].y;
        };
        std::stable_sort(m_entries.begin(), m_entries.end(), before);
    }

    size_t Entries() const { return m_entries.size(); }

    // The group that starts at entry i (only its first point when it has no partner). The
    // members after the first get the grouped mark.
    const std::vector<int32_t>& GroupAt(size_t i) {
        m_group.clear();
        const int32_t p = m_entries[i].point;
        if (m_marks[p] != kFree) return m_group;
        m_group.push_back(p);
        const double xp = m_entries[i].x, yp = g_points[p].y;
        for (size_t j = i + 1; j < m_entries.size(); ++j) {
            if (std::fabs(m_entries[j].x - xp) > m_tolerance) break;
            const int32_t q = m_entries[j].point;
            if (m_marks[q] == kFree &&
                WithinDuplicateWindow(m_entries[j].x, g_points[q].y, xp, yp, m_tolerance)) {
                m_group.push_back(q);
                m_marks[q] = kGrouped;
            }
        }
        return m_group;
    }

    int32_t& Mark(int32_t p) { return m_marks[p]; }

    // Exchanges two records; the numbers they started with go along.
    void Exchange(int32_t a, int32_t b) {
        std::swap(WritePoints()[a], WritePoints()[b]);
        std::swap(m_holder[a], m_holder[b]);
    }

    // Removes every record marked as grouped, moving the later ones down in order.
    void RemoveGrouped() {
        std::vector<int32_t> newIndex(m_holder.size(), 0);
        int32_t kept = 0;
        for (int32_t p = 1; p <= g_pointCount; ++p) {
            if (m_marks[p] == kGrouped) continue;
            if (++kept != p) WritePoints()[kept] = WritePoints()[p];
            newIndex[m_holder[p]] = kept;
        }
        g_pointCount = kept;
        SetPointEndMarker();
        NotifyPointsRenumbered(newIndex);
    }

    // Tells where the exchanged records went when nothing is removed.
    void TellExchanges() const {
        std::vector<int32_t> newIndex(m_holder.size(), 0);
        for (size_t p = 1; p < m_holder.size(); ++p) newIndex[m_holder[p]] = static_cast<int32_t>(p);
        NotifyPointsRenumbered(newIndex);
    }

private:
    double m_tolerance;
    std::vector<SortEntry> m_entries;
    std::vector<int32_t> m_marks;
    std::vector<int32_t> m_group;
    std::vector<int32_t> m_holder;  // the number each record had before the exchanges
};

// The member of highest (or lowest) elevation, the first of equals.
int32_t ByElevation(const std::vector<int32_t>& group, bool highest) {
    int32_t best = group.front();
    for (int32_t q : group)
        if (highest ? g_points[q].z > g_points[best].z : g_points[q].z < g_points[best].z) best = q;
    return best;
}

// The kept data go to the group's first slot; the other slot, holding the first point's
// data, is removed with the rest of the group. True when the kept point was not the first:
// it may then lie within the tolerance of a later point that no group took, and another
// walk over the kept points is needed.
bool KeepInFirstSlot(DuplicateGrouping& grouping, const std::vector<int32_t>& group, int32_t keep) {
    const int32_t first = group.front();
    if (keep != first) grouping.Exchange(first, keep);
    grouping.Mark(first) = kFree;
    return keep != first;
}

// The outline and the TIN refer to point numbers that changed.
void ForgetOutlineAndTin() {
    ClearOutline();
    g_tinPresent = 0;
    g_tinEdgeCount = 0;
    SetTinEndRecord();
}

}  // namespace

int CompareXDescending(const void* a, const void* b) {
    const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
    if (x < y) return 1;
    if (x > y) return -1;
    return 0;
}

void SetDupPointChooser(DupPointChooser chooser) { g_chooser = std::move(chooser); }

void CheckDuplicatePoints(int32_t keepRule) {
    // The data-changed flag is only ever raised here: a check that finds nothing leaves
    // earlier unsaved changes marked.
    int64_t duplicates = 0;
    bool resolved = false;
    bool stopped = false;
    bool openedWindow = false;
    // A kept point other than its group's first may still be a duplicate of a later point:
    // the kept points are walked again until no group is left.
    for (bool again = true, first = true; again && !stopped; first = false) {
        again = false;
        DuplicateGrouping grouping(g_dupTolerance);
        if (!grouping.Allocate()) {
            if (!first) break;
            ShowMessage("メモリ不足で実行できません。", "", msg::kOk | msg::kIconError);
            return;
        }
        g_sortProgress = 0;
        if (first) openedWindow = OpenProgressWindow(progress::kSortPoints, "ランダム点ソート中");
        grouping.Sort();
        if (g_progressWnd) g_progressWnd->SetCaption("重複点チェック中");

        bool resolvedHere = false;
        uint32_t lastPoll = TickCount();
        const size_t entries = grouping.Entries();
        for (size_t i = 0; i + 1 < entries && !stopped; ++i) {
            ++g_sortProgress;
            bool stopAsked = false;
            const uint32_t now = TickCount();
            if (now - lastPoll >= LongLoopPollInterval()) {
                lastPoll = now;
                RefreshProgressWindow();
                PumpOneMessage();
                stopAsked = StopKeyPressed();
            }
            const std::vector<int32_t>& group = grouping.GroupAt(i);
            if (group.size() > 1) {
                int32_t keep = group.front();
                if (keepRule == kKeepHighest) {
                    keep = ByElevation(group, true);
                } else if (keepRule == kKeepLowest) {
                    keep = ByElevation(group, false);
                } else if (keepRule == kKeepAsk && g_chooser) {
                    const int32_t row = g_chooser(group);
                    if (row == -2) {
                        stopped = true;
                        break;
                    }
                    if (row >= 0 && row < static_cast<int32_t>(group.size())) keep = group[row];
                }
                again = KeepInFirstSlot(grouping, group, keep) || again;
                resolved = resolvedHere = true;
                duplicates += static_cast<int64_t>(group.size()) - 1;
                stopAsked = stopAsked || StopKeyPressed();
            }
            if (stopAsked) {
                if (ShowMessage("重複点チェックを中止してよろしいですか", "",
                                msg::kOkCancel | msg::kIconQuestion) == msg::kIdOk)
                    stopped = true;
                ForgetStopKey();  // a key still held after the answer does not ask again
            }
        }
        if (stopped) {
            // Nothing more is removed; groups resolved so far stay exchanged.
            if (resolvedHere) grouping.TellExchanges();
            break;
        }
        grouping.RemoveGrouped();
    }

    if (stopped) {
        if (openedWindow) CloseProgressWindow();
        if (resolved) {
            for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].outside = WritePoints()[p].flags = 0;
            ForgetOutlineAndTin();
            g_dataChanged = 1;
        }
        return;
    }
    if (openedWindow) CloseProgressWindow();
    if (duplicates > 0)
        ShowMessage(
            FormatString("重複点がありました。\n重複点数 [%5ld]", static_cast<long>(duplicates)),
            "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
    else
        ShowMessage(FormatString("重複点はありませんでした。\n全点数 [%5ld]",
                                 static_cast<long>(g_pointCount)),
                    "", msg::kOk | msg::kIconInformation | msg::kSystemModal);
    if (resolved) {
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].outside = WritePoints()[p].flags = 0;
        ForgetOutlineAndTin();
        g_dataChanged = 1;
    }
}

void RemoveDuplicatePoints(double tolerance, int32_t keepRule) {
    int64_t duplicates = 0;
    for (bool again = true, first = true; again; first = false) {
        again = false;
        DuplicateGrouping grouping(tolerance);
        if (!grouping.Allocate()) {
            if (first) return;
            break;
        }
        g_dupTolerance = tolerance;
        g_progressMode = progress::kSortPoints;
        g_sortProgress = 0;
        SetStatusText("ランダム点ソート中...");
        grouping.Sort();
        SetStatusText("重複点チェック中...");
        for (size_t i = 0; i + 1 < grouping.Entries(); ++i) {
            ++g_sortProgress;
            const std::vector<int32_t>& group = grouping.GroupAt(i);
            if (group.size() < 2) continue;
            int32_t keep = group.front();
            if (keepRule == kKeepHighest)
                keep = ByElevation(group, true);
            else if (keepRule == kKeepLowest)
                keep = ByElevation(group, false);
            again = KeepInFirstSlot(grouping, group, keep) || again;
            duplicates += static_cast<int64_t>(group.size()) - 1;
        }
        grouping.RemoveGrouped();
    }
    SetStatusText(FormatString("重複点数 [%5ld]", static_cast<long>(duplicates)));
    if (duplicates > 0) {
        for (int32_t p = 1; p <= g_pointCount; ++p) WritePoints()[p].outside = WritePoints()[p].flags = 0;
        g_tinPresent = 0;
        g_tinEdgeCount = 0;
        SetTinEndRecord();
        g_dataChanged = 1;
    }
}

void FindDuplicatePoints(ProgressWindow* window, int32_t mode, double tolerance) {
    bool changed = false;
    // The outline's vertices stay valid, as the point editor keeps them: a corner marked
    // invalid is no apex for the TIN calculation, which then stops at it.
    std::vector<uint8_t> onOutline(static_cast<size_t>(g_pointCount) + 1, 0);
    const int32_t outlineCount = std::clamp(g_outline.Count(), 0, kIndexListMaxVertices);
    for (int32_t k = 1; k <= outlineCount; ++k)
        if (g_outline[k] >= 1 && g_outline[k] <= g_pointCount) onOutline[g_outline[k]] = 1;
    std::vector<int32_t> kept;
    for (bool again = true, first = true; again; first = false) {
        again = false;
        int32_t valid = 0;
        for (int32_t p = 1; p <= g_pointCount && valid < 2; ++p) valid += g_points[p].invalid == 0;
        if (valid < 2) break;
        DuplicateGrouping grouping(tolerance);
        if (!grouping.Allocate()) {
            if (first) ShowMessage("Failed on Memory operation !!", "", msg::kOk | msg::kIconError);
            break;
        }
        g_sortProgress = 0;
        if (window) window->ShowNote("Sorting...");
        grouping.Sort();
        uint32_t lastPoll = TickCount();
        for (size_t i = 0; i + 1 < grouping.Entries(); ++i) {
            ++g_sortProgress;
            if (window) {
                const uint32_t now = TickCount();
                if (now - lastPoll >= LongLoopPollInterval()) {
                    lastPoll = now;
                    window->ShowNote(
                        FormatString("%6d/% d", static_cast<int>(i + 1), g_pointCount));
                }
            }
            const std::vector<int32_t>& group = grouping.GroupAt(i);
            if (group.size() < 2) continue;
            grouping.Mark(group.front()) = kGrouped;
            kept.clear();
            for (int32_t q : group)
                if (onOutline[q]) kept.push_back(q);
            if (kept.empty())
                kept.push_back(mode == 0   ? ByElevation(group, true)
                               : mode == 1 ? ByElevation(group, false)
                                           : group.front());
            for (int32_t q : kept) grouping.Mark(q) = kKept;
            if (kept.size() == group.size()) continue;
            // A kept point other than the first may be a duplicate of a later point that no
            // group took: the kept points are walked again.
            again = again || kept.size() > 1 || kept.front() != group.front();
            // Q does not stop this walk, so a group found while it is held is marked like any
            // other, and a change the save question must know of.
            changed = true;
        }
        if (window) window->ShowNote(" ");
        for (int32_t p = 1; p <= g_pointCount; ++p)
            if (grouping.Mark(p) == kGrouped) WritePoints()[p].invalid = 3;
    }
    if (changed) g_dataChanged = 1;
}

namespace {
// "%.3f" when that reads back as the distance, else the digits that do: 実行 takes the
// shown text again, and a distance shown rounded would be run rounded (0.0015 as 0.002),
// or show 0.000 for a host's tolerance under half a millimetre.
std::string DistanceText(double distance) { return FieldTextReadingBack(distance, 0, 3, 32); }
}  // namespace

DuplicateCheckValues OpenDuplicateCheckDialog() {
    DuplicateCheckValues values;
    values.keepRule = kKeepAsk;
    values.distance = g_dupTolerance;
    values.distanceText = DistanceText(values.distance);
    return values;
}

void DuplicateDistanceLeft(DuplicateCheckValues& values) {
    double typed = 0;
    if (ParseDialogNumber(values.distanceText, &typed) && std::fabs(typed) >= 0.001)
        values.distance = std::fabs(typed);
    values.distanceText = DistanceText(values.distance);
}

void OnDuplicateCheck(const std::function<bool(DuplicateCheckValues&)>& runDialog) {
    if (IsProgressWindowOpen() || !runDialog) return;
    CloseToolWindows();
    ResetToolMode();
    // A pick left from the previous tool would stay marked over the renumbered points.
    ClearPickedPoints();
    DuplicateCheckValues values = OpenDuplicateCheckDialog();
    if (!runDialog(values)) return;
    g_dupTolerance = values.distance;
    CheckDuplicatePoints(values.keepRule);
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
