/*
 * Keeps white-line chains in point names: clicks on the view rename points so that each names the
 * ID of the next point of its line, and the dialog also renumbers, erases and saves those points.
 * The ID helpers give the order of IDs (LineIdValue), the next one (IncrementLineId) and the next
 * one no point carries or links to (NextFreeLineId), and every click and the renumbering use them.
 * A numbering run's state is shared between the dialog and the globals g_nextLineId, g_prevLineId
 * and g_prevLinePoint. The dialog also keeps the previous point's name, so a click still finds
 * that point after points were deleted. The window is made by the installed factory, and command
 * 33056 opens or closes it.
 */
#include "pointedit/line_numbers.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/numeric_text.h"
#include "model/point_followers.h"
#include "model/rnd_file.h"
#include "platform/file_dialog.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/point_array.h"
#include "pointedit/point_deletion.h"
#include "shell/command_routing.h"
#include "shell/tool_mode.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"

// The dialog's constructor sets this back to 15 when it lies outside 1..kMaxLineWidthCm.
int32_t g_lineWidthCm = 15;
std::string g_nextLineId;
std::string g_prevLineId;
int32_t g_prevLinePoint = 0;
CLineNumberDlg* g_lineNumberDlg = nullptr;

namespace {
// Empty until SetLineNumberWindowFactory installs it; while it is empty and no dialog is open,
// command 33056 is disabled.
std::function<void()> g_lineNumberWindowFactory;

// Bounds the search in NextFreeLineId, which could otherwise step through every ID.
constexpr int32_t kFreeIdSteps = 20000;

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsPointIndex(int32_t i) { return i >= 1 && i <= g_pointCount; }

// Bounded by the array, so a name that fills it without a NUL is measured at its full size.
size_t NameLength(const RandomPoint& p) { return strnlen(p.name, sizeof p.name); }
// Position 4 follows "_" and the three ID characters; a name of four bytes or fewer, such as
// "_002", has kind NUL, the last point of a line.
char Kind(const RandomPoint& p) { return NameLength(p) > 4 ? p.name[4] : '\0'; }
// Positions 1 to 3 hold a member's line ID, or the width in a line's first point.
std::string_view IdOf(const RandomPoint& p) {
    return std::string_view(p.name + 1, std::min<size_t>(NameLength(p) - 1, 3));
}
// The link sits at positions 5 to 7; a name that ends at the kind has none.
std::string_view LinkOf(const RandomPoint& p) {
    const size_t n = NameLength(p);
    return n > 5 ? std::string_view(p.name + 5, std::min<size_t>(n - 5, 3)) : std::string_view();
}
bool IsHeadKind(char kind) { return kind == 'W' || kind == 'w' || kind == 'T' || kind == 't'; }
// A head or a "." names the next point of its line from position 5 on.
bool HasLink(const RandomPoint& p) {
    return (IsHeadKind(Kind(p)) || Kind(p) == '.') && NameLength(p) > 5 && Digit(p.name[5]);
}

// Numeric when the last character is a digit and the middle one is too, or when the first two are
// blanks: "012" and "  7" count as numbers, "0AA" does not.
bool NumericId(std::string_view id) {
    return Digit(id[2]) && (Digit(id[1]) || (id[0] == ' ' && id[1] == ' '));
}

// The text of an ID value: three digits up to 999, else the three character codes.
std::string IdText(int32_t value) {
    // The inverse of LineIdValue: 7 gives "007", and a packed value gives back its three bytes.
    if (value >= 0 && value <= 999) return FormatString("%03d", value);
    return std::string{static_cast<char>((value >> 16) & 0xFF),
                       static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// One character of the increment; true when it carries to the left.
bool IncrementChar(char& c) {
    // Example "0Az": the 'z' becomes 'A' and carries, so the middle 'A' becomes 'B', giving "0BA".
    // A blank starts at 'A', and a byte above 'z' carries while staying as it is.
    if (c == ' ') {
        c = 'A';
    } else if (c == 'Z') {
        c = 'a';
    } else if (c == 'z') {
        c = 'A';
        return true;
    } else if (static_cast<unsigned char>(c) > 'z') {
        return true;
    } else {
        ++c;
    }
    return false;
}

void SetName(RandomPoint& p, const std::string& name) { CopyPointName(p.name, name); }
}  // namespace

int32_t LineIdValue(std::string_view id) {
    if (id.size() < 3) return 0;
    if (!Digit(id[0]) && id[0] != ' ') return 0;
    int32_t v = 0;
    // Numbers keep their value 0..999. Any other ID packs its three bytes; because the first byte
    // is a digit or a blank, the result is at least 0x200000, above every number. Example: "0AA"
    // gives 0x304141.
    if (NumericId(id) && ParseIntegerField(id.substr(0, 3), 0, 999, &v)) return v;
    return (static_cast<unsigned char>(id[0]) << 16) | (static_cast<unsigned char>(id[1]) << 8) |
           static_cast<unsigned char>(id[2]);
}

std::string IncrementLineId(std::string_view id) {
    std::string s(id.substr(0, std::min<size_t>(id.size(), 3)));
    if (s.size() < 3 || (!Digit(s[0]) && s[0] != ' ')) return s;
    // Examples: "997" gives "998", while "998" and "999" both give "0AA", so the letter IDs follow
    // the numbers.
    if (NumericId(s)) {
        const int32_t v = LineIdValue(s);
        return v < 998 ? FormatString("%03d", v + 1) : std::string("0AA");
    }
    // Only a carry out of the last character reaches the middle one, and only a carry out of the
    // middle one reaches the first. So "0zz" becomes "1AA", and a leading '9' wraps to '0'.
    if (!IncrementChar(s[2])) return s;
    if (!IncrementChar(s[1])) return s;
    if (s[0] == ' ')
        s[0] = '1';
    else if (s[0] > '8')
        s[0] = '0';
    else
        ++s[0];
    return s;
}

bool IsLineNumbered(const RandomPoint& p) { return p.name[0] == '_' && Digit(p.name[1]); }

std::string FindHighestLineId() {
    int32_t best = -1, bestPoint = 0;
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        const char kind = Kind(p);
        // Upper-case first points are skipped because their ID field holds the width, not an ID.
        // With >=, the last of several equal values wins.
        if (!IsLineNumbered(p) || kind == 'W' || kind == 'T' || NameLength(p) < 4) continue;
        const int32_t v = LineIdValue(IdOf(p));
        if (v >= best) {
            best = v;
            bestPoint = i;
        }
    }
    return bestPoint ? std::string(IdOf(g_points[bestPoint])) : std::string("000");
}

bool IsLineIdInUse(std::string_view id) {
    const int32_t v = LineIdValue(id);
    // IDs are compared by value, so "  7" and "007" are one ID. A first point's width field is
    // read as an ID too, so a width of 15 keeps "015" in use.
    for (int32_t i = 1; i <= g_pointCount; ++i) {
        const RandomPoint& p = g_points[i];
        if (!IsLineNumbered(p)) continue;
        if (LineIdValue(IdOf(p)) == v) return true;
        // A link whose point is gone (a line's lone head, a member renamed) still names the
        // ID: handed out again it would join that line to the one taking it.
        const std::string_view link = LinkOf(p);
        if (HasLink(p) && link.size() == 3 && LineIdValue(link) == v) return true;
    }
    return false;
}

std::string NextFreeLineId(std::string_view id) {
    std::string next(id);
    // Always steps at least once, so the ID passed in is never returned. After kFreeIdSteps steps
    // the last ID is returned even when it is in use.
    for (int32_t k = 0; k < kFreeIdSteps; ++k) {
        std::string stepped = IncrementLineId(next);
        // An ID that does not count (not starting with a digit) would step in place.
        if (stepped == next) break;
        next = std::move(stepped);
        if (!IsLineIdInUse(next)) break;
    }
    return next;
}

std::string LineIdStartValue() { return NextFreeLineId(FindHighestLineId()); }

// ---- the dialog ----

CLineNumberDlg::CLineNumberDlg() {
    g_nextLineId = LineIdStartValue();
    g_prevLineId.clear();
    g_prevLinePoint = 0;
    // Guards the three-digit width field against a value left out of range.
    if (g_lineWidthCm < 1 || g_lineWidthCm > kMaxLineWidthCm) g_lineWidthCm = 15;
    g_lineNumberDlg = this;
}

CLineNumberDlg::~CLineNumberDlg() {
    // Clears the point highlight the dialog left.
    g_pickedPoint = 0;
    if (g_lineNumberDlg == this) g_lineNumberDlg = nullptr;
}

void CLineNumberDlg::Refresh() {
    if (refreshControls) refreshControls();
}

void CLineNumberDlg::ResetRun() {
    g_prevLineId.clear();
    m_run = 0;
    g_prevLinePoint = 0;
    g_pickedPoint = 0;
}

void CLineNumberDlg::OnStartNumbering(bool ticked) {
    // Clearing the tool mode and the drag state keeps another view tool from taking the clicks
    // that now number points.
    g_toolMode = MODE_NONE;
    g_dragState = 0;
    // The triangle switch chooses between white lines (head W) and triangle pairs (head T).
    m_mode = ticked ? (m_triangles ? kTrianglePairs : kNumbering) : kNone;
    if (g_nextLineId.size() < 3) g_nextLineId = LineIdStartValue();
    ResetRun();
    g_showPointNames = -1;
    Refresh();
    FullRepaintView();
}

void CLineNumberDlg::OnStartAppend(bool ticked) {
    g_toolMode = MODE_NONE;
    g_dragState = 0;
    m_mode = ticked ? kAppend : kNone;
    m_triangles = false;
    // Append takes its ID from the first point clicked, so the next ID stays empty until then.
    g_nextLineId.clear();
    ResetRun();
    Refresh();
    QuickRepaintView();
}

void CLineNumberDlg::OnEndNumbering() {
    // After an append, or when no valid next ID is held, numbering goes on from the start value.
    if (m_mode == kAppend || g_nextLineId.size() < 3) g_nextLineId = LineIdStartValue();
    m_mode = kNone;
    ResetRun();
    Refresh();
    QuickRepaintView();
}

void CLineNumberDlg::OnTriangle(bool ticked) {
    m_triangles = ticked;
    m_mode = kNone;
    Refresh();
}

std::string CLineNumberDlg::WidthLeft(const std::string& text) {
    // The value is cut to a whole number: "15.7" gives 15, and anything from 1 up to just below
    // 1000 is taken. Text that does not parse, or lies outside that range, keeps the old width.
    // The field shows the width right-aligned in four places.
    double v = 0.0;
    // Wider lines would not fit the three digits of the ID field.
    if (ParseDialogNumber(text, &v) && v >= 1.0 && v < kMaxLineWidthCm + 1.0)
        g_lineWidthCm = static_cast<int32_t>(v);
    return FormatString("%4d", g_lineWidthCm);
}

std::string CLineNumberDlg::NextIdLeft(const std::string& text) {
    // Only the first word of the first 60 characters counts; blank text resets the next ID to the
    // start value.
    std::string t = text.substr(0, 60);
    const size_t start = t.find_first_not_of(' ');
    if (start == std::string::npos) {
        g_nextLineId = LineIdStartValue();
        return g_nextLineId;
    }
    t = t.substr(start);
    t = t.substr(0, t.find(' '));
    // Short IDs are padded with leading zeros: "7" becomes "007" and "12" becomes "012".
    if (t.size() == 1) t = "00" + t;
    if (t.size() == 2) t = "0" + t;
    // An ID must be a digit followed by two letters or digits; anything else leaves the next ID as
    // it was.
    if (t.size() != 3 || !Digit(t[0]) || !(Letter(t[1]) || Digit(t[1])) ||
        !(Letter(t[2]) || Digit(t[2])))
        return g_nextLineId;
    if (IsLineIdInUse(t)) {
        ShowMessage(t + " は使用されています", "", msg::kOk | msg::kIconWarning);
        return g_nextLineId;
    }
    g_nextLineId = t;
    return g_nextLineId;
}

int32_t CLineNumberDlg::OnViewClick(int32_t flags, int32_t x, int32_t y) {
    // Shift or Ctrl clicks, a held Alt, or no active mode leave the click to the view.
    if (flags & (kMouseFlagShift | kMouseFlagControl)) return 0;
    if (IsKeyDown(key::kAlt) || m_mode == kNone) return 0;
    // The pick names the point shown under the cursor: not while the points are turned.
    if (RefusedWhileTurned()) return 1;
    const int32_t p = FindPointAtCursor(x, y, kPickRadius2);
    if (!IsPointIndex(p)) return 0;
    RandomPoint& P = WritePoints()[p];
    const int32_t q = PreviousLinePoint();
    const std::string width = FormatString("%03d", g_lineWidthCm);
    bool pairEnded = false;

    if (m_mode == kNumbering || m_mode == kTrianglePairs) {
        const char head = m_mode == kTrianglePairs ? 'T' : 'W';
        if (g_nextLineId.size() < 3) g_nextLineId = LineIdStartValue();
        // A first click starts a line: the point becomes its head, carrying the width, the head
        // kind and the next ID as its link.
        if (q == 0) {
            g_prevLineId = g_nextLineId;
            g_nextLineId = NextFreeLineId(g_prevLineId);
            ++m_run;
            SetName(P, "_" + width + head + g_nextLineId);
            g_prevLinePoint = p;
        } else {
            if (m_mode == kNumbering && p == q) return 0;
            RandomPoint& Q = WritePoints()[q];
            // Example with width 15 and next ID "002". The first click names A "_015W002". The
            // second names A the same (m_run is 1) and B "_002". The third renames B "_002.003"
            // and names C "_003", so each link names the point clicked after it.
            SetName(Q, "_" + (m_run == 1 ? width + head : g_prevLineId + ".") + g_nextLineId);
            SetName(P, "_" + g_nextLineId);
            g_prevLineId = g_nextLineId;
            g_nextLineId = NextFreeLineId(g_prevLineId);
            ++m_run;
            g_prevLinePoint = p;
            // A triangle pair is a head and one member: after the second click the run ends, and
            // the next click starts a new pair.
            if (m_mode == kTrianglePairs && m_run >= 2) {
                m_run = 0;
                g_prevLinePoint = 0;
                pairEnded = true;
            }
        }
    } else if (m_mode == kAppend) {
        if (q == 0) {
            // A first click in append chooses the line to continue. A member continues from its
            // own ID; a white-line head of eight bytes or more continues from its link.
            if (!IsLineNumbered(P)) return 0;
            const char kind = Kind(P);
            if ((kind == '\0' || kind == ' ' || kind == '.') && NameLength(P) > 3) {
                g_prevLineId = std::string(IdOf(P));
                g_nextLineId = NextFreeLineId(g_prevLineId);
            } else if ((kind == 'W' || kind == 'w') && NameLength(P) >= 8) {
                g_prevLineId = std::string(LinkOf(P));
                g_nextLineId = g_prevLineId;
                if (IsLineIdInUse(g_nextLineId)) g_nextLineId = NextFreeLineId(g_nextLineId);
            } else {
                return 0;
            }
            ++m_run;
            g_prevLinePoint = p;
        } else {
            if (p == q || g_nextLineId.size() < 3) return 0;
            RandomPoint& Q = WritePoints()[q];
            // Q's ID and kind stay; the link follows them.
            char name[12] = {};
            // Copies 12 bytes of Q's name. Its ID and kind stay, a last point's kind becomes '.',
            // and the new link is cut to three characters at position 8.
            std::memcpy(name, Q.name, sizeof name);
            if (name[4] == '\0' || name[4] == ' ') name[4] = '.';
            std::memcpy(name + 5, g_nextLineId.data(), 3);
            name[8] = '\0';
            SetName(Q, std::string(name));
            SetName(P, "_" + g_nextLineId);
            g_prevLineId = g_nextLineId;
            g_nextLineId = NextFreeLineId(g_prevLineId);
            ++m_run;
            g_prevLinePoint = p;
        }
    } else {
        return 0;
    }
    g_dataChanged = -1;
    g_pickedPoint = pairEnded ? 0 : p;
    // Keeps the previous point's name as it was just left, so PreviousLinePoint can find the point
    // again.
    if (IsPointIndex(g_prevLinePoint))
        std::memcpy(m_prevName, g_points[g_prevLinePoint].name, sizeof m_prevName);
    Refresh();
    return 1;
}

int32_t CLineNumberDlg::PreviousLinePoint() {
    if (!IsPointIndex(g_prevLinePoint)) return 0;
    auto named = [this](int32_t i) {
        return std::memcmp(g_points[i].name, m_prevName, sizeof m_prevName) == 0;
    };
    if (named(g_prevLinePoint)) return g_prevLinePoint;
    // Points deleted meanwhile (the invalid points, by another window) moved it to another
    // number: the number alone would rename whichever point took its place. Its name,
    // which carries its ID, finds it.
    int32_t found = 0;
    // The first point with the same twelve bytes wins, so of two points with identical names the
    // lower number is taken.
    for (int32_t i = 1; i <= g_pointCount && !found; ++i)
        if (named(i)) found = i;
    if (found == 0) m_run = 0;  // gone or renamed: the next click starts a line
    g_prevLinePoint = found;
    return found;
}

void CLineNumberDlg::OnRenumber() {
    // Per point: kMember when its ID field holds a line ID, kLinked when it names a next point,
    // kHead for a line's first point.
    constexpr uint8_t kMember = 1, kLinked = 2, kHead = 4;
    const int32_t n = std::max(g_pointCount, 0);
    std::vector<uint8_t> bits(n + 1, 0);
    std::vector<int32_t> value(n + 1, 0);
    std::vector<uint8_t> reached(n + 1, 0);
    std::vector<uint8_t> looseEnd(n + 1, 0);
    // The chain members by their old ID, in point order.
    std::unordered_map<int32_t, std::vector<int32_t>> byId;
    for (int32_t i = 1; i <= n; ++i) {
        const RandomPoint& p = g_points[i];
        if (!IsLineNumbered(p)) continue;
        const char kind = Kind(p);
        uint8_t b = HasLink(p) ? kLinked : 0;
        if (IsHeadKind(kind))
            b |= kHead;
        else if (kind == '.')
            b |= kMember;
        else
            b = kMember;
        // A plain kind (neither a head nor '.') carries no link, so such a point is only a member.
        bits[i] = b;
        // Members of one old ID are kept in point order; the heads that link to that ID take them
        // one after another.
        if (b & kMember) byId[LineIdValue(IdOf(p))].push_back(i);
    }
    std::unordered_map<int32_t, size_t> taken;  // members of an ID given out so far
    if (g_nextLineId.size() < 3) g_nextLineId = LineIdStartValue();
    // Each linked head, in point order, starts a chain at the current next ID. The head's own
    // value serves only to build its link.
    for (int32_t h = 1; h <= n; ++h) {
        if ((bits[h] & (kHead | kLinked)) != (kHead | kLinked)) continue;
        value[h] = LineIdValue(g_nextLineId);
        reached[h] = 1;
        int32_t current = h;
        // Each member is reached once, so a chain that loops back ends.
        while (bits[current] & kLinked) {
            const int32_t link = LineIdValue(LinkOf(g_points[current]));
            auto it = byId.find(link);
            size_t* next = it == byId.end() ? nullptr : &taken[link];
            if (!next || *next >= it->second.size()) {
                // The point it named is gone: rewritten to the next ID, the link would name
                // the first point of the next line and join the two.
                looseEnd[current] = 1;
                break;
            }
            // Example with next ID "005": the head's link becomes "006", its member gets "006" and
            // links "007", and the following member gets "007". The next head then starts from
            // that last ID, so its first member gets the ID after it.
            const int32_t member = it->second[(*next)++];
            g_nextLineId = IncrementLineId(g_nextLineId);
            value[member] = LineIdValue(g_nextLineId);
            reached[member] = 1;
            current = member;
        }
    }
    for (int32_t i = 1; i <= n; ++i) {
        if (!bits[i]) continue;
        RandomPoint& p = WritePoints()[i];
        // A member or linked point that no head reaches loses its whole name, while a first point
        // without a link keeps its name.
        if (!reached[i]) {
            if (bits[i] & (kMember | kLinked)) std::memset(p.name, 0, sizeof p.name);
            continue;
        }
        char name[12] = {};
        std::memcpy(name, p.name, sizeof name);
        if (bits[i] & kMember) std::memcpy(name + 1, IdText(value[i]).data(), 3);
        if (looseEnd[i]) {
            // The line ends here: a member becomes its last point, a head keeps its width.
            name[(bits[i] & kHead) ? 5 : 4] = '\0';
        } else if (bits[i] & kLinked) {
            // The link is the ID after the point's own, which is the value the next member of the
            // chain was given.
            std::memcpy(name + 5, IncrementLineId(IdText(value[i])).data(), 3);
            name[8] = '\0';
        }
        SetName(p, std::string(name, strnlen(name, sizeof name)));
    }
    g_dataChanged = -1;
    g_nextLineId = LineIdStartValue();
    m_mode = kNone;
    ResetRun();
    Refresh();
    FullRepaintView();
}

void CLineNumberDlg::OnErase() {
    DeletePointsKeepingTin(PointDeletionVariant::kLineNumbers);
    g_dataChanged = -1;
    m_mode = kNone;
    ResetRun();
    g_nextLineId = LineIdStartValue();
    Refresh();
    FullRepaintView();
}

bool CLineNumberDlg::SaveRnd(const std::string& path) const {
    RestoreSurveyFrame();  // never turned coordinates into a file
    RndTextLayout layout;
    layout.headerLine = "******************************";
    layout.validityColumn = 1;
    return WriteRndFile(
        path, [](const RandomPoint& p) { return IsLineNumbered(p); }, layout);
}

bool CLineNumberDlg::OnSave() {
    bool any = false;
    // Stops at the first numbered point found.
    for (int32_t i = 1; i <= g_pointCount && !any; ++i) any = IsLineNumbered(g_points[i]);
    if (!any) {
        ShowMessage("白線データがありません", "", msg::kOk | msg::kIconWarning);
        return false;
    }
    FileDialogRequest request;
    request.save = true;
    request.title = "白線ランダムデータを保存";
    request.filter = "ランダムファイル (*.RND)|*.RND|すべてのファイル|*.*|";
    request.defaultExtension = "RND";
    request.folder = g_workFolder;
    const std::string chosen = RunFileDialog(request);
    // An empty choice means the file dialog was cancelled.
    if (chosen.empty()) return false;
    const std::string path = WithDefaultExtension(chosen, "RND");
    g_lastFolder = FolderOfPath(path);
    return SaveRnd(path);
}

// ---- the command ----

void SetLineNumberWindowFactory(std::function<void()> open) {
    g_lineNumberWindowFactory = std::move(open);
}

void OnLineNumbering() {
    // The command toggles: given again, it closes the open window. It goes through the window when
    // closeWindow is set; otherwise it deletes the dialog, whose destructor clears
    // g_lineNumberDlg.
    if (g_lineNumberDlg) {
        if (g_lineNumberDlg->closeWindow)
            g_lineNumberDlg->closeWindow();
        else
            delete g_lineNumberDlg;
        return;
    }
    if (g_lineNumberWindowFactory) g_lineNumberWindowFactory();
}

void RegisterLineNumberCommand(CommandHandlerMap& commands) {
    commands.SetHandler(33056, OnLineNumbering);
    commands.SetUpdateRule(33056, [](CommandUpdate& u) {
        // Enabled while a window can be opened or one is open, so an open window can always be
        // closed.
        u.enabled = g_lineNumberWindowFactory != nullptr || g_lineNumberDlg != nullptr;
    });
}
