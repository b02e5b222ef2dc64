#include "view/grid_interval.h"

#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "view/color_band_edit.h"
#include "view/display_flags.h"

std::string GridIntervalText() {
    // "%3.3f" while it reads back as the interval; one finer or larger shows its own
    // digits, so that the field never shows 0.000 and OK takes what it shows.
    std::string text = FormatString("%3.3f", g_gridInterval);
    double back = 0;
    for (int digits = 1; digits <= 17; ++digits) {
        if (text.size() <= 24 && ParseNumberField(text, &back) && back == g_gridInterval) break;
        text = FormatString("%.*g", digits, g_gridInterval);
    }
    return text;
}

bool AcceptGridIntervalText(const std::string& text) {
    double v = 0;
    if (!ParseEditNumber(text, v)) return false;
    if (!(v > 0)) {
        ShowMessage("方眼の間隔には0より大きい値を入力してください。", "", msg::kOk | msg::kIconWarning);
        return false;
    }
    g_gridInterval = v;
    return true;
}
