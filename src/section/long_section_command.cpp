/*
 * Toggles the longitudinal-section tool window and resets the view state around it. The command
 * does nothing while FindRunningSectionProgram(0) reports a section program; otherwise it clears
 * drag and tool mode, closes the window if open, or needs sections and two stations before closing
 * the other tool windows and calling the opener. Opening refreshes the station heights and reports
 * a displaced section.
 */
#include "section/long_section_command.h"

#include "platform/message_box.h"
#include "route/route_data.h"
#include "section/long_section.h"
#include "section/section_files.h"
#include "section/section_records.h"
#include "shell/sibling_programs.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

int32_t g_longSectionViewMode = 0;
SectionWindowRect g_longSectionWndRect = {0, 0, 0, 0};

void OnLongSectionCommand(const std::function<void()>& openWindow) {
    if (FindRunningSectionProgram(0) != 0) return;
    g_dragState = 0;
    g_toolMode = 0;
    if (IsToolWindowOpen(ToolWindow::kLongSection)) {
        CloseToolWindow(ToolWindow::kLongSection);
        return;
    }
    if (!g_hasSections || g_stationCount < 2) return;
    CloseToolWindows();
    if (openWindow) openWindow();
}

void LongSectionWindowOpened() {
    g_currentStation = 0;
    g_longSectionViewMode = 0;
    // RefreshStationHeights returns the first section cut where its station no longer stands, 0
    // when none, so one message names only that first section.
    if (const int32_t displaced = RefreshStationHeights(); displaced > 0)
        ShowMessage(DisplacedSectionText(displaced) +
                        "\n縦断には、このような横断の現況高を表示しません。横断計算をやり直してください。",
                    "", msg::kOk | msg::kIconInformation);
}

void LongSectionWindowClosed() {
    g_currentStation = 0;
    g_longSectionViewMode = 0;
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
