#include "view/grid_interval.h"

#include "platform/message_box.h"
#include "platform/number_field.h"
#include "view/color_band_edit.h"
#include "view/display_flags.h"

std::string GridIntervalText() {
    // "%3.3f" while it reads back as the interval: the field never shows 0.000, and OK takes
    // what it shows.
    return FieldTextReadingBack(g_gridInterval, 3, 3, 24);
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
