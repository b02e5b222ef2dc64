/*
 * Runs the main and record progress windows of long operations through shared globals.
 * OpenProgressWindow forgets earlier stop presses, records the mode and makes a window, either
 * from the installed factory or as a headless recorder, then marks the program busy. Refreshes
 * repaint from ProgressFirstLine and ProgressSecondLine, which read the counter globals. Close
 * paths clear the global pointer before destroying the window, so ProgressWindowGone, called from
 * the destructor, ends the busy state only for windows destroyed some other way. Record windows
 * share the factory but never touch the busy state.
 */
#include "model/progress.h"

#include "model/terrain_data.h"
#include "platform/busy.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

int32_t g_progressMode = 0;
double g_contourCurrentLevel = 0.0;
int32_t g_sortProgress = 0;
int32_t g_progressCurrent = 0;
int32_t g_progressTotal = 0;
ProgressWindow* g_progressWnd = nullptr;
std::string g_progressCaption;
std::string g_progressCounter;
ProgressWindow* g_recordProgressWnd = nullptr;

namespace {
// Reset by each new main headless window, so it holds only the last main window's texts; record
// windows leave it alone.
HeadlessProgressTexts g_headlessTexts;

// Keeps what a real window would show, so tests can read it.
class HeadlessProgressWindow : public ProgressWindow {
public:
    explicit HeadlessProgressWindow(ProgressWindowKind kind) : m_kind(kind) {
        if (m_kind == ProgressWindowKind::kMain) {
            g_headlessTexts = HeadlessProgressTexts{};
            // The default title, kept until SetCaption replaces it.
            g_headlessTexts.caption = "三角網計算中";
        }
    }
    // Deleting the window directly still clears the matching global pointer and, for the main
    // window, ends the busy state.
    ~HeadlessProgressWindow() override { ProgressWindowGone(this); }
    void Refresh() override {
        if (m_kind != ProgressWindowKind::kMain) return;
        g_headlessTexts.firstLine = ProgressFirstLine(g_progressMode);
        g_headlessTexts.secondLine = ProgressSecondLine(g_progressMode);
        ++g_headlessTexts.refreshCount;
    }
    void SetCaption(const std::string& utf8) override {
        if (m_kind == ProgressWindowKind::kMain) g_headlessTexts.caption = utf8;
    }
    void ShowNote(const std::string& utf8) override {
        if (m_kind == ProgressWindowKind::kMain) g_headlessTexts.note = utf8;
    }
    void Destroy() override { delete this; }

private:
    ProgressWindowKind m_kind;
};

ProgressWindowFactory g_factory;

// An installed factory always wins. It may return nullptr, which OpenProgressWindow reports as
// false.
ProgressWindow* MakeWindow(ProgressWindowKind kind) {
    if (g_factory) return g_factory(kind);
    return new HeadlessProgressWindow(kind);
}

// Holds a text to 255 bytes, the limit the header gives for the record texts.
std::string Cut255(std::string s) {
    if (s.size() > 255) s.resize(255);
    return s;
}
}  // namespace

std::string ProgressFirstLine(int32_t mode) {
    switch (mode) {
        case progress::kTinEdges: return FormatString("作成ライン数 %8ld", static_cast<long>(g_tinEdgeCount));
        // Stepped levels land a rounding beside zero (-0.9 + 3 x 0.3): no "-0.000".
        case progress::kContourLevel:
            return FormatString("等高線標高 %10.3lf", UnsignedWhenZero(g_contourCurrentLevel, 3));
        case progress::kSortPoints:
            return FormatString(" [%6ld] / [%6ld]  ", static_cast<long>(g_sortProgress),
                                static_cast<long>(g_pointCount));
        case progress::kDxfOutput: return Cut255("ＤＸＦファイル出力中");
        case progress::kSimaOutput: return Cut255("ＳＩＭＡファイル出力中");
        case progress::kVolume: return Cut255("      体積計算中");
        case progress::kSunmapOutput: return Cut255(" SUNMAPファイル出力中");
        case progress::kDigitalMapImport: return Cut255(" 数値地図データ取り込み中");
        case progress::kTinData: return Cut255(" 三角網データ作成中");
        case progress::kTraceOutput: return Cut255(" カルドミアファイル出力中");
        case progress::kSurfaceArea: return Cut255("      表面積計算中");
        case progress::kHorizontalArea: return Cut255("     水平面積計算中");
        case progress::kRandomMerge: return Cut255("  ランダムデータ合成中");
        case progress::kOutlineSearch: return Cut255("       外周検索中");
        case progress::kMeshTextImport: return Cut255("メッシュテキストデータ取り込み中");
        case progress::kTinIntersection: return Cut255("      三角網交差計算中   ");
        // Unlike the other import modes, this one counts points in its first line and shows only
        // the stop hint below.
        case progress::kPointImport: return FormatString("取り込み点数 %8ld", static_cast<long>(g_progressCurrent));
        default: return "";
    }
}

std::string ProgressSecondLine(int32_t mode) {
    switch (mode) {
        case progress::kTinEdges:
        case progress::kContourLevel:
        case progress::kSortPoints:
        case progress::kPointImport: return "[Qキー]:中止";
        case progress::kDigitalMapImport:
        case progress::kTinData:
        case progress::kMeshTextImport:
            // The record numbers read the same g_progressCurrent and g_progressTotal for all three
            // modes, so each operation must set both before refreshing.
            return FormatString("レコード[%d]/[%d]", g_progressCurrent, g_progressTotal);
        default: return "";
    }
}

// An open window makes this return false before anything changes. ForgetStopKey runs first, so a
// press made before opening cannot stop the new loop.
bool OpenProgressWindow(int32_t mode, const std::string& caption) {
    if (g_progressWnd) return false;
    ForgetStopKey();
    g_progressMode = mode;
    ProgressWindow* window = MakeWindow(ProgressWindowKind::kMain);
    if (!window) return false;
    g_progressWnd = window;
    SetBusy(true);
    if (!caption.empty()) window->SetCaption(caption);
    window->Refresh();
    return true;
}

void RefreshProgressWindow() {
    if (g_progressWnd) g_progressWnd->Refresh();
}

void ShowProgressNote(const std::string& utf8) {
    if (g_progressWnd) g_progressWnd->ShowNote(utf8);
}

void CloseProgressWindow() {
    // The pointer is cleared before Destroy, so the destructor's ProgressWindowGone finds no
    // match, and SetBusy(false) runs exactly once, here.
    ProgressWindow* window = g_progressWnd;
    if (!window) return;
    g_progressWnd = nullptr;
    window->Destroy();
    SetBusy(false);
}

void RequestProgressStop() { TapKey(kStopKey); }

int AskToStopWhenRequested(const std::string& question, int buttons) {
    // Returns 0 without showing anything unless the key was newly pressed. The key is forgotten
    // after the answer, so presses made while the question was up do not ask it again.
    if (!StopKeyPressed()) return 0;
    const int answer = ShowMessage(question, "", buttons);
    ForgetStopKey();
    return answer;
}

void OpenRecordProgressWindow() {
    // A record window that is already open is kept, and neither the stop key nor the window is
    // touched.
    if (g_recordProgressWnd) return;
    ForgetStopKey();
    g_recordProgressWnd = MakeWindow(ProgressWindowKind::kRecord);
    RefreshRecordProgressWindow();
}

void RefreshRecordProgressWindow() {
    if (g_recordProgressWnd) g_recordProgressWnd->Refresh();
}

void CloseRecordProgressWindow() {
    ProgressWindow* window = g_recordProgressWnd;
    // Cleared before Destroy for the same reason as in CloseProgressWindow; nothing happens when
    // no window is open.
    g_recordProgressWnd = nullptr;
    if (window) window->Destroy();
}

std::string FormatRecordCounter(int32_t current, int32_t total) {
    return FormatString("[%6ld]/[%6ld]", static_cast<long>(current), static_cast<long>(total));
}

void SetProgressWindowFactory(ProgressWindowFactory factory) { g_factory = std::move(factory); }

// Either pointer may match, but only the main window's departure ends the busy state.
void ProgressWindowGone(ProgressWindow* window) {
    if (window == nullptr) return;
    if (g_recordProgressWnd == window) g_recordProgressWnd = nullptr;
    if (g_progressWnd == window) {
        g_progressWnd = nullptr;
        SetBusy(false);
    }
}

const HeadlessProgressTexts& LastHeadlessProgressTexts() { return g_headlessTexts; }

namespace {
uint32_t g_pollInterval = 100;
}
uint32_t LongLoopPollInterval() { return g_pollInterval; }
void SetLongLoopPollInterval(uint32_t milliseconds) { g_pollInterval = milliseconds; }
