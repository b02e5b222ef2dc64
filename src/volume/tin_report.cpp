/*
 * Walks the current TIN's triangles for the area and volume reports, refuses those commands when
 * no TIN exists, and writes report files through a ReplacingFile. ForEachTinTriangle takes each
 * triangle from a record marked by BuildTinAdjacency, using that record's search apex. TinReport
 * turns line ends into CR LF before writing raw bytes.
 */
#include "volume/tin_report.h"

#include <cstdlib>
#include <vector>

#include "model/file_report.h"
#include "model/holes.h"
#include "model/terrain_data.h"
#include "model/tin_query.h"
#include "platform/encoding.h"
#include "platform/message_box.h"

bool ForEachTinTriangle(int32_t holesOnly,
                        const std::function<void(const RandomPoint&, const RandomPoint&,
                                                 const RandomPoint&)>& visit) {
    // An empty TIN visits nothing yet counts as success.
    if (!g_tinEdges || g_tinEdgeCount <= 0) return true;
    std::vector<uint8_t> marks;
    if (BuildTinAdjacency(nullptr, nullptr, &marks) == 0) return false;
    for (int32_t i = 1; i <= g_tinEdgeCount; ++i) {
        if (marks[i] == 0) continue;
        const TinEdge& r = g_tinEdges[i];
        if (holesOnly && !IsHoleRecord(r)) continue;
        // Vertex numbers carry signs, so each is taken as its absolute value before the range
        // checks.
        const int32_t a = std::abs(r.a), b = std::abs(r.b), s = std::abs(r.apexSearch);
        if (a < 1 || a > g_pointCount || b < 1 || b > g_pointCount || s < 1 || s > g_pointCount)
            continue;
        visit(g_points[a], g_points[b], g_points[s]);
    }
    return true;
}

bool RefusedWithoutTin() {
    if (g_tinPresent != 0 && g_tinEdgeCount > 0) return false;
    ShowMessage("三角網が計算されていません", "", msg::kOk | msg::kIconInformation);
    return true;
}

TinReport::TinReport(bool wanted, const std::string& path) : m_wanted(wanted) {
    if (!wanted) return;
    m_file.emplace(path);
    if (!m_file->IsOpen()) {
        m_createFailed = true;
        ReportCannotCreate(path);
    }
}

void TinReport::WriteBytes(std::string_view cp932) {
    if (!IsOpen()) return;
    std::string out;
    out.reserve(cp932.size() + 8);
    for (char c : cp932) {
        if (c == '\n') out += '\r';
        out += c;
    }
    m_file->Writer().WriteRaw(out);
}

void TinReport::Write(std::string_view utf8) { WriteBytes(Utf8ToCp932(utf8)); }

bool TinReport::Finish() {
    if (!m_wanted) return true;
    // A create failure was already told by the constructor; only false is returned here.
    if (m_createFailed) return false;
    return CommitOrReport(*m_file);
}
