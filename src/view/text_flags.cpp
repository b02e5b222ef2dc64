#include "view/text_flags.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model/terrain_data.h"
#include "view/display_flags.h"
#include "view/view_helpers.h"

TextFlag g_textFlags[kMaxTextFlags + 1];
int32_t g_textFlagCount = 0;
int32_t g_selectedTextFlag = 0;
int32_t g_showTextFlags = 0;
int32_t g_textFlagSizes[3] = {14, 17, 20};

namespace {
const bool g_registered = [] {
    RegisterDataModelReset([] {
        std::memset(g_textFlags, 0, sizeof g_textFlags);
        g_textFlagCount = 0;
        g_selectedTextFlag = 0;
    });
    return true;
}();
}  // namespace

bool ParseColorCode(const char* text, int32_t& colour) {
    // The swatches show a colour only where the view draws one.
    uint32_t rgb = 0;
    if (!text || text[0] != g_pointColorPrefix || !HexColorFromName(text, rgb)) return false;
    colour = static_cast<int32_t>((rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
    return true;
}

bool FormatColorCode(int32_t colour, char* text) {
    // The mark must stay a printable ASCII character: a blank would fall off at a save, a
    // lead or trail byte would leave half a character, and neither would read as a colour.
    unsigned char c = static_cast<unsigned char>(text[7]);
    if (c <= ' ' || c >= 127) c = '~';
    std::snprintf(text, 10, "#%02x%02x%02x%c", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF, c);
    return true;
}

int32_t HeldTextFlagLineLength(int64_t length) {
    return static_cast<int32_t>(std::clamp<int64_t>(length, -kTextFlagLineLengthLimit, kTextFlagLineLengthLimit));
}
