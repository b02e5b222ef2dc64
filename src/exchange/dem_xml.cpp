#include "exchange/dem_xml.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "exchange/delimited_text.h"
#include "exchange/mesh_grid_walk.h"
#include "exchange/xml_stream.h"
#include "model/file_report.h"
#include "model/geodesy.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/message_box.h"
#include "platform/text_io.h"

namespace {

constexpr const char* kOutOfMemory = "メモリ不足で取り込めません";
constexpr const char* kValuesBeforeGrid = "メッシュの標高値が範囲の定義より前にあります";
// Published files mark a cell without a measurement with -9999.
constexpr double kMissingAtOrBelow = -9000.0;

// The elements the reader looks at besides the grid description.
enum class Tag { kNone, kMesh, kTupleList, kAlti };

Tag Classify(std::string_view name) {
    // Any element whose name starts with "mesh" opens the mesh.
    if (name.substr(0, 4) == "mesh") return Tag::kMesh;
    if (name == "gml:tupleList") return Tag::kTupleList;
    if (name == "alti") return Tag::kAlti;
    return Tag::kNone;
}

class DemReader : public XmlStreamHandler {
public:
    DemReader(bool zonePass, int32_t firstNew) : m_zonePass(zonePass), m_firstNew(firstNew) {}

    void StartElement(std::string_view name) override {
        if (Classify(name) == Tag::kMesh) {
            m_meshMode = true;
            m_walk.OpenMesh();
        }
        m_walk.OpenElement(name);
    }

    void EndElement(std::string_view name, std::string_view text) override {
        if (Done()) return;
        switch (Classify(name)) {
        case Tag::kTupleList:
            m_tuples.Finish([this](std::string_view line, bool whole) { TupleLine(line, whole); });
            return;
        case Tag::kAlti:
            if (!m_meshMode) return;
            if (double z = 0; XmlNumber(text, &z)) {
                Value(z);
            } else {
                Refuse(XmlNotANumber(name));
            }
            return;
        default: break;
        }
        switch (m_walk.CloseElement(name, text)) {
        case MeshGridWalk::Step::kEnvelope:
            if (m_zonePass) FoundZone();
            break;
        case MeshGridWalk::Step::kCellRange: SetUpGrid(); break;
        case MeshGridWalk::Step::kStart: Restart(); break;
        case MeshGridWalk::Step::kBadNumber: Refuse(XmlNotANumber(name)); break;
        case MeshGridWalk::Step::kBadIndex: Refuse(MeshIndexNotWhole(name)); break;
        default: break;
        }
    }

    bool Done() const override { return m_failed || m_zoneFound || !m_refusal.empty(); }
    std::string Refusal() const override { return m_refusal; }
    bool Failed() const { return m_failed; }
    bool ZoneFound() const { return m_zoneFound; }

private:
    void FoundZone() {
        g_planeZone = PlaneZoneOfPosition(m_walk.LowerLatitude(), m_walk.LowerLongitude());
        m_zoneFound = true;
    }

    void Fail() { m_failed = true; }
    // Told by the stream reader with the file and the line.
    void Refuse(std::string reason) {
        if (m_refusal.empty()) m_refusal = std::move(reason);
    }

    void SetUpGrid() {
        if (m_zonePass) return;
        switch (m_walk.SetUp(g_planeZone, g_useWorldDatum)) {
        // Told with the file and the line: an import of several files names the one refused.
        case MeshGridWalk::SetUpResult::kBadRange: Refuse("メッシュの範囲が正しくありません"); return;
        case MeshGridWalk::SetUpResult::kNoEnvelope: Refuse("メッシュの緯度経度の範囲がありません"); return;
        case MeshGridWalk::SetUpResult::kZoneRefused: Fail(); return;
        case MeshGridWalk::SetUpResult::kOutOfReach: Refuse(kBeyondZoneReach); return;
        case MeshGridWalk::SetUpResult::kOk: break;
        }
        const int32_t need = static_cast<int32_t>(m_walk.CellCount());
        if (g_pointCapacity - g_pointCount < need + 1) {
            const int32_t old = g_pointCapacity;
            const int32_t wanted = g_pointCount + need + 100;
            if (GrowPointBlock(wanted) != 0) {
                g_pointCapacity = old;
                OutOfMemory();
                return;
            }
            g_pointCapacity = wanted;
        }
    }

    void OutOfMemory() {
        ShowMessage(kOutOfMemory, "", msg::kOk | msg::kIconError);
        Fail();
    }

    // A tuple list can hold millions of cells: it arrives in pieces, taken line by line.
    bool StreamsText(std::string_view name) const override {
        return Classify(name) == Tag::kTupleList;
    }
    void TextPiece(std::string_view piece) override {
        if (Done()) return;
        m_tuples.Feed(piece, [this](std::string_view line, bool whole) { TupleLine(line, whole); });
    }
    void TupleLine(std::string_view line, bool whole) {
        if (m_failed || !m_refusal.empty()) return;
        if (!whole) {
            Refuse(kMeshTupleLineTooLong);
            return;
        }
        std::string_view text;
        double z = 0;
        switch (ReadMeshTupleLine(line, &text, &z)) {
        case MeshTupleLine::kBlank: return;
        case MeshTupleLine::kValue: Value(z); return;
        case MeshTupleLine::kBad: Refuse(XmlNotANumber("gml:tupleList")); return;
        }
    }

    void Value(double z) {
        if (m_zonePass) return;
        // Values before the grid have no cell to go to: the file is not as published.
        if (!m_walk.HaveGrid()) {
            Refuse(kValuesBeforeGrid);
            return;
        }
        // A value past the last cell has no place on the mesh.
        double x = 0, y = 0;
        if (!m_walk.NextCellCentre(x, y)) {
            Refuse(kMeshValuesPastGrid);
            return;
        }
        if (EnsurePointCapacity(g_pointCount + 1) != 0) {
            OutOfMemory();
            return;
        }
        ++g_pointCount;
        RandomPoint& p = WritePoints()[g_pointCount];
        p.x = x;
        p.y = y;
        const bool missing = z <= kMissingAtOrBelow;
        p.z = missing ? 0.0 : z;
        std::memset(p.name, 0, sizeof p.name);
        if (missing) std::memcpy(p.name, "_W", 2);
        p.invalid = 0;
        p.plotKind = 3;
        p.outside = 0;
        p.hidden = 0;
        p.flags = 0;
    }

    // The values read so far belong to the cells from the start cell on.
    void Restart() {
        if (m_zonePass) return;
        for (int32_t i = m_firstNew; i <= g_pointCount; ++i)
            if (!m_walk.NextCellCentre(WritePoints()[i].x, WritePoints()[i].y)) {
                Refuse(kMeshValuesPastGrid);
                return;
            }
    }

    bool m_zonePass;
    int32_t m_firstNew;
    bool m_failed = false;
    bool m_zoneFound = false;
    bool m_meshMode = false;
    std::string m_refusal;
    MeshGridWalk m_walk;
    XmlLineSplitter m_tuples;
};

// Takes out the points from `first` on that the point file cannot hold (a height beyond
// its column): one would refuse every later save. Done once the file is read, as a later
// start cell moves every cell read so far. The number taken out.
int32_t DropUnstorableCells(int32_t first) {
    auto storable = [](const RandomPoint& p) { return FitsRndPoint(p.x, p.y, p.z); };
    int32_t kept = first - 1;
    while (kept < g_pointCount && storable(g_points[kept + 1])) ++kept;
    if (kept == g_pointCount) return 0;
    const RecordWriter<RandomPoint> points = WritePoints();
    for (int32_t i = kept + 2; i <= g_pointCount; ++i)
        if (storable(points[i])) points[++kept] = points[i];
    const int32_t dropped = g_pointCount - kept;
    g_pointCount = kept;
    return dropped;
}

}  // namespace

bool MeshGrid::SetUp(double lowerLatitude, double lowerLongitude, double upperLatitude,
                     double upperLongitude, int32_t n, int32_t m, int32_t zone,
                     int32_t useWorldDatum) {
    if (n < 1 || m < 1) return false;
    Ellipsoid& e = m_ellipsoid;
    e.SelectEllipsoid(useWorldDatum == 1 ? kEllipsoidGrs1980 : kEllipsoidBessel1841);
    if (!ZoneOrigin(zone, m_originLat, m_originLon)) return false;
    columns = n;
    rows = m;
    m_lowerLat = lowerLatitude;
    m_lowerLon = lowerLongitude;
    m_upperLat = upperLatitude;
    m_upperLon = upperLongitude;
    CellCentre(1, m, swX, swY);
    CellCentre(n, m, seX, seY);
    CellCentre(n, 1, neX, neY);
    CellCentre(1, 1, nwX, nwY);
    const double rowSpan = m > 1 ? m - 1 : 1;
    westStepX = (nwX - swX) / rowSpan;
    westStepY = (nwY - swY) / rowSpan;
    eastStepX = (neX - seX) / rowSpan;
    eastStepY = (neY - seY) / rowSpan;
    return true;
}

// Every centre is projected on its own: a parallel is curved in the plane, and a straight
// line between the corner cells of a 10 m mesh (a 5' by 7.5' sheet) puts its middle
// cells nearly 2 m off their place.
void MeshGrid::CellCentre(int32_t c, int32_t r, double& x, double& y) const {
    const double lat = m_upperLat - (r - 0.5) * (m_upperLat - m_lowerLat) / rows;
    const double lon = m_lowerLon + (c - 0.5) * (m_upperLon - m_lowerLon) / columns;
    // Inside an envelope that EnvelopeInReach passed, so always projected.
    static_cast<void>(m_ellipsoid.GeographicToPlane(x, y, m_originLat, m_originLon, lat, lon));
}

bool MeshGrid::EnvelopeInReach() const {
    // Farthest from the meridian on the conformal sphere is a corner or, for an envelope
    // across the equator, a point of the equator on its east or west side.
    const double nearEquator = m_lowerLat > 0 ? m_lowerLat : m_upperLat < 0 ? m_upperLat : 0.0;
    for (double lat : {m_lowerLat, m_upperLat, nearEquator}) {
        for (double lon : {m_lowerLon, m_upperLon}) {
            double x, y;
            if (!m_ellipsoid.GeographicToPlane(x, y, m_originLat, m_originLon, lat, lon))
                return false;
        }
    }
    return true;
}

int32_t PlaneZoneOfPosition(double latitude, double longitude) {
    int32_t zone = 0;
    FindNearestPlaneZoneDegrees(latitude, longitude, &zone);
    return zone;
}

int32_t ImportGsiXmlDem(int32_t zonePass, const std::filesystem::path& path) {
    // In the zone pass too: the commands would take it for a file without a mesh.
    if (!CanOpenOrReport(path)) return -1;
    const int32_t countBefore = g_pointCount;
    if (zonePass == 0) {
        double lat = 0, lon = 0;
        if (!ZoneOrigin(g_planeZone, lat, lon)) return -1;  // told
    }
    DemReader reader(zonePass != 0, countBefore + 1);
    XmlStreamError error;
    const bool ok = ReadXmlStream(path, reader, &error);
    if (zonePass != 0) return reader.ZoneFound() || ok ? 0 : -1;
    if (!ok || reader.Failed()) {
        if (!ok) ShowMessage(FormatXmlStreamError(path, error), "", msg::kOk | msg::kIconError);
        g_pointCount = countBefore;
        if (g_pointCapacity > g_pointCount) SetPointEndMarker();
        g_pointsPresent = g_pointCount > 0 ? -1 : 0;
        return -1;
    }
    if (const int32_t dropped = DropUnstorableCells(countBefore + 1); dropped > 0)
        ShowMessage(FormatString("保存できない座標値の %d セルは取り込みませんでした。\n%s", dropped,
                                 path.string().c_str()),
                    "", msg::kOk | msg::kIconWarning);
    SetPointEndMarker();
    g_dataChanged = -1;
    g_pointsPresent = g_pointCount > 0 ? -1 : 0;
    return 0;
}
