/*
 * Decides whether a point's 12-byte name holds a colour and reads that colour, either from its
 * hexadecimal RRGGBB or, with g_pointColorMode 1, as a grey taken from the mark byte through
 * kIntensity. FormatFixed builds small fixed-point labels from the digits of one rounded integer
 * and hands large values, values whose rounding might add an integer digit, and any unexpected
 * digit count to snprintf. Two geometry checks read the view globals: the automatic-outline search
 * circle in window pixels, and whether a triangle's screen box meets the drawing buffer.
 */
#include "view/view_helpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/auto_outline.h"
#include "model/terrain_data.h"
#include "view/raster_primitives.h"
#include "view/view_state.h"

namespace {
// Grey levels of the intensity characters '#' (0x23) to '}' (0x7D).
constexpr uint8_t kIntensity[] = {
    64,  66,  68,  70,  72,  74,  76,  78,  80,  83,  85,  87,  89,  91,  94,  95,  98,  100, 102,
    104, 106, 108, 110, 113, 114, 117, 119, 121, 123, 125, 127, 129, 132, 134, 136, 138, 140, 142,
    144, 146, 148, 150, 153, 154, 157, 159, 161, 163, 165, 167, 169, 172, 174, 176, 178, 180, 182,
    184, 186, 188, 190, 193, 195, 197, 199, 201, 203, 205, 207, 209, 211, 214, 216, 218, 220, 222,
    224, 226, 228, 231, 233, 235, 237, 239, 241, 243, 245, 247, 250, 252, 254};
// The table needs one entry for each character from '#' to '}'.
static_assert(sizeof kIntensity == 0x7D - 0x23 + 1);

// HexColorFromName only calls this after IsColourName has checked that bytes 1 to 6 are
// hexadecimal digits.
uint32_t HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c == 0) return 15;
    return 0;
}

// Copies text into out as far as it fits; returns the characters copied.
int32_t CopyOut(const char* text, size_t length, char* out, size_t outSize) {
    // outSize must be at least 1, which FormatFixed checks before any copy.
    const size_t n = std::min(length, outSize - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t PrintFixed(double value, int32_t decimals, char* out, size_t outSize) {
    const int length = std::snprintf(out, outSize, "%.*f", decimals, value);
    // snprintf returns the length it would have written. Clamping to outSize - 1 gives what was
    // stored: 123456.5 with 1 decimal and outSize 5 stores "1234" and returns 4.
    return length < 0 ? 0 : static_cast<int32_t>(std::min<size_t>(length, outSize - 1));
}
}  // namespace

int32_t PointColorFromName(const char* name) {
    uint32_t color = 0;
    if (!PointColorOfName(name, color)) return 0;
    g_rasterColor = color;
    return 1;
}

bool IsColourName(const char* name) {
    // Most names are no colour: told by their first byte, read for every mark drawn.
    if (name[0] != '#') return false;
    // strnlen stops at 12 because the name field need not end in a zero byte.
    const size_t length = strnlen(name, 12);
    if (length < 7 || length > 8) return false;
    for (size_t k = 1; k < 7; ++k)
        if (!std::isxdigit(static_cast<unsigned char>(name[k]))) return false;
    // A name is accepted with 7 characters, or with 8 when the eighth is a printable non-space
    // mark: "#A-3" fails on its length.
    return length == 7 || (name[7] > ' ' && name[7] < 0x7F);
}

bool PointColorOfName(const char* name, uint32_t& color) {
    // Names never carry a colour cache: a colour always comes from the name's own text,
    // so bytes left behind by a rename cannot pass for a colour.
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    if (!IsColourName(name)) return false;
    if (g_pointColorMode == 1) {
        const unsigned char c = bytes[7];
        // A 7-character name has 0 in byte 7, which lies outside the table and gives 255.
        // "#112233" therefore comes out as 0xFFFFFF in this mode.
        const uint32_t grey = c >= 0x23 && c <= 0x7D ? kIntensity[c - 0x23] : 255;
        color = grey << 16 | grey << 8 | grey;
        return true;
    }
    color = 0;
    HexColorFromName(name, color);
    return true;
}

bool HexColorFromName(const char* name, uint32_t& color) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    if (!IsColourName(name)) return false;
    uint32_t channel[3];
    for (int k = 0; k < 3; ++k)
        channel[k] = HexDigit(bytes[2 * k + 1]) * 16 + HexDigit(bytes[2 * k + 2]);
    color = channel[0] << 16 | channel[1] << 8 | channel[2];
    return true;
}

int32_t FormatFixed(double value, int32_t decimals, char* out, size_t outSize) {
    if (decimals < 0 || decimals > 7 || !out || outSize == 0) return 0;
    const double magnitude = std::fabs(value);
    // Where rounding can add an integer digit, and for anything large, printf does it.
    if (!(magnitude < 9999)) return PrintFixed(value, decimals, out, outSize);
    const int32_t n = static_cast<int32_t>(magnitude);
    // Magnitudes from 9 to just under 10 (and likewise for 99 and 999) can round up to a new
    // integer digit: 9.99 with 1 decimal prints "10.0".
    if (n == 9 || n == 99 || n == 999) return PrintFixed(value, decimals, out, outSize);

    static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    // The 1e-8 nudges exact halves upward: 1.25 with 1 decimal gives llround(12.50000001) = 13,
    // shown as "1.3".
    const long long rounded = std::llround(magnitude * kPowers[decimals] + 1e-8);
    const int intDigits = n <= 9 ? 1 : n <= 99 ? 2 : n <= 999 ? 3 : 4;
    char digits[24];
    // Zero padding supplies the leading zeros: 0.05 with 2 decimals rounds to 5, is printed as
    // "005" by "%03lld", and becomes "0.05".
    const int count = std::snprintf(digits, sizeof digits, "%0*lld", intDigits + decimals, rounded);
    // Any other digit count falls back to printf.
    if (count != intDigits + decimals) return PrintFixed(value, decimals, out, outSize);

    char text[32];
    size_t length = 0;
    // The sign is read from the value cast to float, so -0.0 and negatives too small for a float
    // get no '-'.
    if (static_cast<float>(value) < 0) text[length++] = '-';
    std::memcpy(text + length, digits, intDigits);
    length += intDigits;
    if (decimals > 0) {
        text[length++] = '.';
        std::memcpy(text + length, digits + intDigits, decimals);
        length += decimals;
    }
    return CopyOut(text, length, out, outSize);
}

bool AutoOutlineSearchCircle(int& cx, int& cy, int& radius) {
    if (g_autoOutlineWnd == 0 || !(g_autoOutlineDistance > 0)) return false;
    // A distance of 5 at scale 2 gives a radius of 10 pixels. Radii over 1e6 are refused before
    // the conversion to int.
    const double r = g_autoOutlineDistance * g_viewScale;
    if (!(r >= 1) || r > 1e6) return false;
    cx = g_viewportCenterX;
    cy = g_viewportCenterY;
    radius = static_cast<int>(r);
    return true;
}

bool PlanTriangleMeetsBuffer(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c) {
    // Screen coordinates are offsets from the viewport centre. Sums in 64 bits keep the box edges
    // from overflowing.
    const int64_t cx = g_viewportCenterX, cy = g_viewportCenterY;
    const int64_t left = cx + std::min({a.screenX, b.screenX, c.screenX});
    const int64_t right = cx + std::max({a.screenX, b.screenX, c.screenX});
    const int64_t top = cy + std::min({a.screenY, b.screenY, c.screenY});
    const int64_t bottom = cy + std::max({a.screenY, b.screenY, c.screenY});
    return right >= g_clipLeft && left <= g_bufferMaxX && bottom >= g_clipTop &&
           top <= g_bufferMaxY;
}
