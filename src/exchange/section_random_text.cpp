#include "exchange/section_random_text.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "analysis/section_profile.h"
#include "model/file_report.h"
#include "model/geometry.h"
#include "model/point_in_outline.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "section/section_files.h"
#include "section/section_records.h"

namespace {

constexpr const char* kHeaderLine = "********************";

// The inside test of the closed outline; everything passes without it.
class OutlineFilter {
public:
    explicit OutlineFilter(bool active) : m_active(active) {
        if (!active) return;
        const int32_t n = g_outline.Count();
        if (n < 3 || !g_outline.IsClosed() || g_points == nullptr) {
            // Without a closed outline no point counts as outside it.
            m_active = false;
            return;
        }
        OrientPolygonClockwise(g_outline);
        for (int32_t i = 1; i <= n + 1; ++i) {
            const RandomPoint& p = g_points[g_outline[i <= n ? i : 1]];
            m_xs.push_back(p.x);
            m_ys.push_back(p.y);
        }
        m_minX = *std::min_element(m_xs.begin(), m_xs.end() - 1);
        m_maxX = *std::max_element(m_xs.begin(), m_xs.end() - 1);
        m_minY = *std::min_element(m_ys.begin(), m_ys.end() - 1);
        m_maxY = *std::max_element(m_ys.begin(), m_ys.end() - 1);
        // A corner measured twice leaves a side the test refuses, and its refusal let every
        // point in the outline's box through.
        RingWithoutShortSides(m_xs, m_ys, kOnOutline);
        double area = 0;
        PolygonArea(m_xs.data(), m_ys.data(), static_cast<int>(m_xs.size()), &area, &m_orientation);
    }
    bool Passes(double x, double y) const {
        if (!m_active) return true;
        // A point on the outline counts as inside, on its outermost sides too: the box
        // takes the same tolerance as the test it saves.
        if (x < m_minX - kOnOutline || x > m_maxX + kOnOutline || y < m_minY - kOnOutline || y > m_maxY + kOnOutline)
            return false;
        // An outline whose corners all fall together encloses nothing.
        int cls = 0;
        return ClassifyPointInPolygon(m_orientation, m_xs.data(), m_ys.data(), static_cast<int>(m_xs.size()), x, y,
                                      kOnOutline, &cls) == kGeomOk &&
               cls != kPolygonOutside;
    }

private:
    static constexpr double kOnOutline = 0.000001;
    bool m_active;
    std::vector<double> m_xs, m_ys;
    double m_minX = 0, m_maxX = 0, m_minY = 0, m_maxY = 0;
    int m_orientation = 0;
};

// The writer's fields are wider than the columns the random-point readers take: what does
// not fit those columns is refused rather than read back cut.
bool FitsReadColumns(double x, double y, double z, std::string* refusal) {
    std::string told = RndColumnsRefusal(x, y, z);
    if (told.empty()) return true;
    if (refusal) *refusal = std::move(told);
    return false;
}

// A value a hair below zero is written "0.0000", never "-0.0000".
void AppendPointLine(std::string& out, const char* name, double x, double y, double z) {
    out += FormatString("%-8s%16.4f%16.4f%12.3f%3d%3d%3d\r\n", name, UnsignedWhenZero(x, 4), UnsignedWhenZero(y, 4),
                        UnsignedWhenZero(z, 3), 0, 0, 3);
}

bool PointLine(std::string& out, double x, double y, double z, std::string* refusal) {
    if (!FitsReadColumns(x, y, z, refusal)) return false;
    AppendPointLine(out, "", x, y, z);
    return true;
}

}  // namespace

std::string FormatSectionsAsRandomText(int32_t centreOnly, int32_t withCrossings, int32_t insideOnly,
                                       std::string* refusal) {
    const OutlineFilter filter(insideOnly != 0);
    std::string out;
    for (int i = 0; i < 5; ++i) out.append(kHeaderLine).append("\r\n");
    for (int32_t n = 1; n <= g_crossSectionCount; ++n) {
        const CrossSection* s = GetCrossSection(n);
        // A section read from a file where no station stood has no place on the plan: its
        // points hold (0, 0), and written there they would be survey points where none was.
        if (s == nullptr || !SectionPlaceKnown(*s)) continue;
        // A section without ground height has no centre point; its mark, taken for a height,
        // fits no height column and refused the whole file. A cut line that met no ground
        // holds 0 there, a height no ground has.
        if (s->height != kNoProfileHeight && !SectionHasNoGround(*s) && filter.Passes(s->centreX, s->centreY)) {
            if (!FitsReadColumns(s->centreX, s->centreY, s->height, refusal)) return {};
            AppendPointLine(out, RndNameColumns(s->name, sizeof s->name, 8).c_str(), s->centreX, s->centreY,
                            s->height);
        }
        if (centreOnly) continue;
        const int32_t have = static_cast<int32_t>(s->points.size()) - 1;
        for (int32_t j = 1; j <= std::min(s->leftCount, have); ++j) {
            const SectionPoint& p = s->points[j];
            if (filter.Passes(p.leftX, p.leftY) && !PointLine(out, p.leftX, p.leftY, p.leftHeight, refusal)) return {};
        }
        for (int32_t j = 1; j <= std::min(s->rightCount, have); ++j) {
            const SectionPoint& p = s->points[j];
            if (filter.Passes(p.rightX, p.rightY) && !PointLine(out, p.rightX, p.rightY, p.rightHeight, refusal))
                return {};
        }
    }
    if (withCrossings) {
        const int32_t n = std::min<int32_t>(g_longCrossingCount, static_cast<int32_t>(g_longCrossings.size()) - 1);
        for (int32_t i = 1; i <= n; ++i) {
            const LongCrossing& c = g_longCrossings[i];
            // A crossing read from a file is where the route stood when it was read: the
            // ground may have been met elsewhere (the file written for an earlier route).
            if ((std::fabs(c.x) < 0.001 && std::fabs(c.y) < 0.001) || c.placeAssumed) continue;
            if (filter.Passes(c.x, c.y) && !PointLine(out, c.x, c.y, c.height, refusal)) return {};
        }
    }
    return out;
}

int32_t WriteSectionsAsRandomText(const std::filesystem::path& path, int32_t centreOnly, int32_t withCrossings,
                                  int32_t insideOnly) {
    if (g_crossSections.empty()) return -1;
    std::string refusal;
    const std::string text = FormatSectionsAsRandomText(centreOnly, withCrossings, insideOnly, &refusal);
    if (text.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return -1;
    }
    if (WriteFileBytes(path, text)) return 0;
    ReportWriteFailed(path);
    return -1;
}
