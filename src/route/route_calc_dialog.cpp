#include "route/route_calc_dialog.h"

#include <cmath>
#include <cstdio>

#include "model/progress.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "route/route_calc.h"
#include "route/plus_stakes.h"
#include "route/route_data.h"
#include "route/route_lists.h"
#include "shell/tool_mode.h"
#include "shell/tool_windows.h"
#include "view/view_state.h"

namespace {
double* FieldValue(int id) {
    switch (id) {
        case kRouteIntervalField:
            return &g_stationInterval;
        case kRouteLeftWidthField:
            return &g_leftCutWidth;
        case kRouteRightWidthField:
            return &g_rightCutWidth;
        case kRouteBpAddedField:
            return &g_bpAddedDistance;
        case kRouteBpBackField:
            return &g_bpBackDistance;
        case kRouteEpForwardField:
            return &g_epForwardDistance;
        case kRouteToleranceField:
            return &g_routeTolerance;
        default:
            return nullptr;
    }
}

// The columns and decimals a field shows its value with.
struct FieldShape {
    int32_t width, decimals;
};
FieldShape FieldFormat(int id) {
    switch (id) {
        case kRouteIntervalField:
        case kRouteLeftWidthField:
        case kRouteRightWidthField:
            return {10, 3};
        case kRouteToleranceField:
            return {0, 4};
        default:
            return {12, 5};
    }
}
}  // namespace

std::string RouteCalcFieldText(int id) {
    char text[64];
    if (id == kRouteFirstNumberField) {
        std::snprintf(text, sizeof text, "%5d", g_firstStationNumber);
        return text;
    }
    const double* value = FieldValue(id);
    if (value == nullptr) return "";
    // The start takes every field as it shows it: an interval typed as 12.3456 and shown
    // as 12.346 was computed at 12.346.
    const FieldShape shape = FieldFormat(id);
    return TypedValueText(*value, shape.width, shape.decimals);
}

namespace {
// The field's label without its colon, for the message that names it.
std::string RouteCalcFieldName(int id) {
    switch (id) {
        case kRouteIntervalField: return "縦断測点の間隔";
        case kRouteLeftWidthField: return "左横断切り出し幅";
        case kRouteRightWidthField: return "右横断切り出し幅";
        case kRouteBpAddedField: return "ＢＰの追加距離";
        case kRouteBpBackField: return "ＢＰ－測点距離";
        case kRouteEpForwardField: return "ＥＰ＋測点距離";
        case kRouteFirstNumberField: return "Ｎｏ測点開始番号";
        case kRouteToleranceField: return "許容誤差";
        default: return "";
    }
}
}  // namespace

std::string RouteCalcFieldLeft(int id, const std::string& typed) {
    double number = 0.0;
    if (ReadTypedNumber(typed, RouteCalcFieldName(id), &number)) {
        if (id == kRouteFirstNumberField) {
            // The route file keeps the number in four columns: a wider one would push the
            // naming choices after it out of theirs. A fraction names no station: cut off,
            // "2.7" started the stations at NO.2 without a word.
            if (number != std::trunc(number))
                ShowMessage("Ｎｏ測点開始番号には整数を入力してください。", "", msg::kOk | msg::kIconWarning);
            else if (number >= -999 && number <= 9999)
                g_firstStationNumber = static_cast<int32_t>(number);
            else
                ShowMessage("Ｎｏ測点開始番号は-999から9999までです", "", msg::kOk | msg::kIconError);
        } else if (double* value = FieldValue(id)) {
            // A refused number is told, naming the field: reverting it without a word left
            // the user computing with a value other than the one typed.
            if (id == kRouteBpAddedField)
                *value = number;
            else if (id == kRouteToleranceField && !(number >= 0.0001))
                ShowMessage(RouteCalcFieldName(id) + "には0.0001以上の数値を入力してください。", "",
                            msg::kOk | msg::kIconWarning);
            else if (!(number >= 0.0))
                ShowMessage(RouteCalcFieldName(id) + "には0以上の数値を入力してください。", "",
                            msg::kOk | msg::kIconWarning);
            else
                *value = number;
        }
    }
    return RouteCalcFieldText(id);
}

RouteCalcDialogValues OpenRouteCalcDialog() {
    RouteCalcDialogValues values;
    values.stationNamingRadio = g_stationNaming == 1   ? kRouteNamingSta
                                : g_stationNaming == 2 ? kRouteNamingAdded
                                                       : kRouteNamingNo;
    values.clothoidNamingRadio = g_clothoidNaming != 0 ? kRouteClothoidKa : kRouteClothoidBtc;
    if (g_outputSingleCurveSp != 1) g_outputSingleCurveSp = 0;
    values.singleCurveSp = g_outputSingleCurveSp == 1;
    values.auxStations = g_makeAuxStations != 0;
    return values;
}

void SelectRouteCalcRadio(int id, RouteCalcDialogValues& values) {
    switch (id) {
        case kRouteNamingNo:
            g_stationNaming = 0;
            break;
        case kRouteNamingSta:
            g_stationNaming = 1;
            break;
        case kRouteNamingAdded:
            g_stationNaming = 2;
            break;
        case kRouteClothoidBtc:
            g_clothoidNaming = 0;
            break;
        case kRouteClothoidKa:
            g_clothoidNaming = 1;
            break;
        default:
            return;
    }
    if (id == kRouteClothoidBtc || id == kRouteClothoidKa)
        values.clothoidNamingRadio = id;
    else
        values.stationNamingRadio = id;
}

void ToggleRouteSingleCurveSp(RouteCalcDialogValues& values) {
    g_outputSingleCurveSp = g_outputSingleCurveSp == 1 ? 0 : 1;
    values.singleCurveSp = g_outputSingleCurveSp == 1;
}

void SetRouteAuxStations(bool checked, RouteCalcDialogValues& values) {
    g_makeAuxStations = checked ? 1 : 0;
    values.auxStations = checked;
}

void StartRouteCalc() {
    CalcRoute();
    g_redrawMask = -1;
}

void CancelRouteCalc() { g_redrawMask = 0; }

void OnRouteCalcCommand(const std::function<void()>& runDialog) {
    if (IsProgressWindowOpen()) return;
    ResetToolMode();
    CloseToolWindows();
    // The calculation wants the stakes in order; the open stake window shows the sort.
    if (IsToolWindowOpen(ToolWindow::kPlusStake)) SortPlusStakes();
    if (runDialog) runDialog();
    RefreshStationList();
    InvalidateAndUpdateView();
}
