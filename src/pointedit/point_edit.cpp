#include "pointedit/point_edit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/numeric_text.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/point_input_settings.h"
#include "shell/status_bar.h"
#include "shell/tool_mode.h"
#include "view/view_navigation.h"
#include "view/view_state.h"
#include "view/view_transform.h"

int32_t g_nameEdited = 0;

namespace {
constexpr const char* kEditTitle = "ランダム点編集";
constexpr const char* kNewTitle = "新規ランダム点作成";
constexpr const char* kOutlineStaysValid = "外周の点は未使用にできません。";
constexpr const char* kNoMemory = "ランダムデータのメモリ確保に失敗しました。";
constexpr int32_t kCopyReserve = 200;
constexpr int32_t kGrowthStep = 10000;

bool ExistingPoint() { return g_pickedPoint > 0 && g_pickedPoint <= g_pointCount; }

bool IsOutlineVertex(int32_t p) {
    const int32_t n = std::clamp(g_outline.Count(), 0, kIndexListMaxVertices);
    for (int32_t k = 1; k <= n; ++k)
        if (g_outline[k] == p) return true;
    return false;
}

// Split as the status bar splits it: a negative angle shows the same there and here, and
// the three fields still add up to it.
void AngleTexts(double v, std::string* out) {
    const DegreesMinutesSeconds dms = SplitDegrees(v);
    out[0] = FormatString(" %3d", dms.degrees);
    out[1] = FormatString(" %2d", dms.minutes);
    out[2] = FormatString(" %7.4f", dms.seconds);
}
}  // namespace

PointEditSession::PointEditSession() {
    m_ellipsoid.SelectEllipsoid(g_useWorldDatum == 1 ? kEllipsoidGrs1980 : kEllipsoidBessel1841);
    g_nameEdited = 0;
}

PointEditSession::Start PointEditSession::Begin() const {
    Start start;
    start.title = kEditTitle;
    if (g_pointEditState != POINT_EDIT_MODIFY) {
        start.title = kNewTitle;
        start.copyShown = false;
    }
    if (ExistingPoint()) {
        start.numberText = FormatString("NO. %d", g_pickedPoint);
        start.title = FormatString("%s NO. %d", kEditTitle, g_pickedPoint);
        const RandomPoint& stored = g_points[g_pickedPoint];
        const double dx = stored.x - g_editPoint.x, dy = stored.y - g_editPoint.y;
        // A point dragged elsewhere can be copied there; one in place cannot.
        if (dx * dx + dy * dy < 0.001)
            start.copyShown = false;
        else
            start.numberShown = false;
    } else {
        start.numberShown = false;
    }
    return start;
}

// A value a hair below zero shows "0.0000", not "-0.0000", as in the point list.
std::string PointEditSession::XText(bool edited) const {
    return FormatString(edited ? "%13.4f" : "%12.4f", UnsignedWhenZero(g_editPoint.x, 4));
}
std::string PointEditSession::YText(bool edited) const {
    return FormatString(edited ? "%13.4f" : "%12.4f", UnsignedWhenZero(g_editPoint.y, 4));
}
std::string PointEditSession::ZText(bool edited) const {
    return FormatString(edited ? "%12.3f" : "%8.3f", UnsignedWhenZero(g_editPoint.z, 3));
}
std::string PointEditSession::ZoneText() const { return FormatString("%2d", g_planeZone); }
std::string PointEditSession::NameText() const {
    return std::string(g_editPoint.name, strnlen(g_editPoint.name, sizeof g_editPoint.name));
}

LatLongTexts PointEditSession::LatLong() const {
    LatLongTexts texts;
    if (!IsPlaneZone(g_planeZone)) return texts;
    double latitude = 0, longitude = 0;
    if (!m_ellipsoid.ZonePlaneToGeographic(g_editPoint.x, g_editPoint.y, g_planeZone, latitude,
                                           longitude))
        return texts;
    AngleTexts(latitude, &texts[0]);
    AngleTexts(longitude, &texts[3]);
    return texts;
}

// A text that is no number keeps the point where it was, told: "1,5" was taken for nothing
// without a word, and 登録 then kept the old coordinate.
void PointEditSession::EditX(const std::string& text) {
    ReadTypedNumber(text, "Ｘ", &g_editPoint.x);
    g_nameEdited = -1;
}
void PointEditSession::EditY(const std::string& text) {
    ReadTypedNumber(text, "Ｙ", &g_editPoint.y);
    g_nameEdited = -1;
}
void PointEditSession::EditZ(const std::string& text) {
    ReadTypedNumber(text, "標高", &g_editPoint.z);
    g_nameEdited = -1;
}

std::string PointEditSession::EditName(const std::string& cp932) {
    CopyPointName(g_editPoint.name, cp932);
    g_nameEdited = -1;
    return NameText();
}

bool PointEditSession::EditZone(const std::string& text) {
    int32_t v = 0;
    if (!ReadTypedInteger(text, "19座標系", &v)) return false;
    if (v >= 0 && v <= kPlaneZoneCount) g_planeZone = v;
    return true;
}

void PointEditSession::EditLatLong(int32_t field, LatLongTexts& texts) {
    const LatLongTexts typed = texts;
    // Decimal degrees or decimal minutes may be typed: the smaller units then are 0.
    if (field == 0 || field == 3) {
        if (texts[field].find('.') != std::string::npos) texts[field + 1] = texts[field + 2] = " 0";
    } else if (field == 1 || field == 4) {
        if (texts[field].find('.') != std::string::npos) texts[field + 1] = " 0";
    }
    if (!IsPlaneZone(g_planeZone)) {
        texts = LatLongTexts{};
        return;
    }
    // A field that holds no number is told and stays as typed, and the point stays: the
    // value it had before once stood in silently, moving the point by what was not typed.
    double v[6];
    for (int i = 0; i < 6; ++i)
        if (!ReadTypedNumber(texts[i], i < 3 ? "緯度" : "経度", &v[i])) return;
    // Minutes or seconds of 60 and more in their own field are a slip, not a carry into the
    // next unit: told, the texts kept as typed for the correction, the point where it was.
    for (int i : {1, 2, 4, 5}) {
        if (std::fabs(v[i]) < 60) continue;
        ShowMessage(FormatString("%s%sには60未満の値を入力してください。", i < 3 ? "緯度" : "経度",
                                 i % 3 == 1 ? "の分" : "の秒"),
                    "", msg::kOk | msg::kIconWarning);
        texts = typed;
        return;
    }
    double angles[2] = {0, 0};
    for (int k = 0; k < 2; ++k) angles[k] = v[3 * k] + v[3 * k + 1] / 60 + v[3 * k + 2] / 3600;
    double x = g_editPoint.x, y = g_editPoint.y;
    // The zone's series hold only so far from its origin: beyond, the point would land where
    // its latitude and longitude read back as other angles than those shown (a latitude of
    // 95 gave a place 6600 km north). Refused where the round trip misses the shown
    // ten-thousandth of a second.
    double latitude = 0, longitude = 0;
    const bool laid = std::fabs(angles[0]) < 90 && std::fabs(angles[1]) <= 360 &&
                      m_ellipsoid.ZoneGeographicToPlane(x, y, g_planeZone, angles[0], angles[1]) &&
                      std::isfinite(x) && std::isfinite(y) &&
                      m_ellipsoid.ZonePlaneToGeographic(x, y, g_planeZone, latitude, longitude) &&
                      std::fabs(latitude - angles[0]) * 3600 < 0.00005 &&
                      std::fabs(longitude - angles[1]) * 3600 < 0.00005;
    if (!laid) {
        ShowMessage(FormatString("緯度・経度が %d 系の座標で表せる範囲を外れています。", g_planeZone), "",
                    msg::kOk | msg::kIconWarning);
        texts = typed;
        return;
    }
    g_editPoint.x = x;
    g_editPoint.y = y;
    g_nameEdited = -1;
    AngleTexts(angles[0], &texts[0]);
    AngleTexts(angles[1], &texts[3]);
}

bool PointEditSession::SetInvalid(bool invalid) {
    if (invalid && IsOutlineVertex(g_pickedPoint)) {
        ShowMessage(kOutlineStaysValid, "", msg::kOk | msg::kIconInformation);
        g_editPoint.invalid = 0;
        return false;
    }
    g_editPoint.invalid = invalid ? 1 : 0;
    return true;
}

bool PointEditSession::Register() {
    const int32_t n = g_pickedPoint;
    if (n > 0 && n <= g_pointCount + 1) {
        if (RefusePointBeyondColumns(n, g_editPoint)) return false;
        if (RefuseMoveFoldingTin(n, g_editPoint.x, g_editPoint.y)) return false;
        g_dataChanged = -1;
        WritePoints()[n] = g_editPoint;
        g_addedPointsInMode = n;
        if (n == g_pointCount + 1) {
            ++g_pointCount;
            g_addedPointsInMode = -1;
            g_pointsPresent = 1;
        }
        IncludePointInExtents(n);
    }
    g_redrawMask = -1;
    return true;
}

bool PointEditSession::Copy() {
    if (g_pointCapacity - g_pointCount < kCopyReserve) {
        g_pointCapacity += kGrowthStep;
        if (GrowPointBlock(g_pointCapacity) != 0) {
            g_pointCapacity -= kGrowthStep;
            GrowPointBlock(g_pointCapacity);
        }
    }
    const int32_t n = g_pickedPoint;
    if (n <= 0 || n > g_pointCount) return true;
    RandomPoint copy = g_points[n];
    copy.x = g_editPoint.x;
    copy.y = g_editPoint.y;
    if (RefusePointBeyondColumns(g_pointCount + 1, copy)) return false;
    // The copy needs its record and the end marker's after it.
    if (!g_points || g_pointCount + 2 >= g_pointsBlock.Size()) {
        ShowMessage(kNoMemory, "", msg::kOk | msg::kIconError);
        return false;
    }
    const int32_t b = ++g_pointCount;
    WritePoints()[b] = WritePoints()[n];
    WritePoints()[b].x = g_editPoint.x;
    WritePoints()[b].y = g_editPoint.y;
    // The marks say where the stored point belongs (outline, pick lists, selections); the
    // copy is in none of them, and an outline mark would have it refused as a vertex.
    WritePoints()[b].flags = 0;
    g_pickedPoint = b;
    g_addedPointsInMode = -1;
    g_pointsPresent = 1;
    g_dataChanged = -1;
    SetPointEndMarker();
    IncludePointInExtents(b);
    g_redrawMask = -1;
    return true;
}

void PointEditSession::Cancel() {
    g_pickedPoint = 0;
    if (g_nameEdited) g_redrawMask = -1;
}

void PointEditSession::Close() {
    SetPointEndMarker();
    g_pickedPoint = g_pickedPoint2 = g_pickedPoint3 = 0;
    InvalidateAndUpdateView();
}
