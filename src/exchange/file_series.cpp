/*
 * Runs a caller-given import on each file in order under one progress window and one wait cursor,
 * ending early at the first failed file or a confirmed stop.
 */
#include "exchange/file_series.h"

#include "exchange/import_points.h"
#include "model/progress.h"
#include "platform/message_box.h"
#include "platform/window_state.h"

bool ImportFileSeries(const std::vector<std::string>& files,
                      const std::function<int32_t(const std::string&, int32_t)>& import) {
    // Closed below only when this call opened it; a window already open stays open.
    const bool ownWindow = OpenProgressWindow(progress::kDigitalMapImport);
    g_progressTotal = static_cast<int32_t>(files.size());
    ShowWaitCursor(true);
    bool whole = true;
    for (size_t i = 0; i < files.size() && whole; ++i) {
        g_progressCurrent = static_cast<int32_t>(i + 1);
        RefreshProgressWindow();
        // The stop question is asked only between files, never after the last; a yes ends the run
        // as a failure does, so the result is false.
        whole = import(files[i], static_cast<int32_t>(i)) == 0 &&
                !(i + 1 < files.size() &&
                  AskToStopWhenRequested(kImportStopQuestion, msg::kYesNo | msg::kIconQuestion) == msg::kIdYes);
    }
    ShowWaitCursor(false);
    if (ownWindow) CloseProgressWindow();
    return whole;
}
