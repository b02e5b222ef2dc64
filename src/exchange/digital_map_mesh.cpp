#include "exchange/digital_map_mesh.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "contour/contour_dialog.h"
#include "exchange/delimited_text.h"
#include "exchange/import_points.h"
#include "model/document_services.h"
#include "model/file_report.h"
#include "model/geodesy.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "model/zone_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace {

// The bytes of 1-based columns [from, to] that the line has.
std::string_view Columns(std::string_view line, size_t from, size_t to) {
    if (from > line.size()) return {};
    return line.substr(from - 1, std::min(to, line.size()) - from + 1);
}

// A header field: blank reads as 0, as the published files' readers always took it;
// anything but one number marks the header as damaged.
int32_t FieldInt(std::string_view text, bool& damaged) {
    int32_t v = 0;
    if (text.find_first_not_of(' ') != std::string_view::npos && !ParseIntegerField(text, INT32_MIN, INT32_MAX, &v))
        damaged = true;
    return v;
}
double FieldDouble(std::string_view text, bool& damaged) {
    double v = 0;
    if (text.find_first_not_of(' ') != std::string_view::npos && !ParseNumberField(text, &v)) damaged = true;
    return v;
}

struct Plane {
    double x = 0, y = 0;
};
struct LatLon {
    double lat = 0, lon = 0;
};

double Degrees(const double dms[3]) { return dms[0] + dms[1] / 60.0 + dms[2] / 3600.0; }

// Minutes and seconds below 60 and the angle within `limit` degrees: what the narrow
// columns can also hold ("999", "99") is no place on the earth, and projected it lands
// where the point file cannot keep it, or anywhere at all.
bool AngleOnEarth(const double dms[3], double limit) {
    for (int k = 1; k < 3; ++k)
        if (!(dms[k] >= 0 && dms[k] < 60)) return false;
    return std::fabs(Degrees(dms)) <= limit;
}

// P(r, c) with r, c from 1.
struct Grid {
    int32_t n, m;
    int32_t P(int32_t r, int32_t c) const { return (r - 1) * n + c; }
};

// The projection of one import: source and target ellipsoids, the shift between them.
struct Projection {
    Ellipsoid target;
    Ellipsoid source;
    HelmertParams shift;
    bool convert = false;
    double originLat = 0, originLon = 0;

    // False for a place out of the projection's reach.
    bool ToPlane(LatLon& g, Plane& p) const {
        if (convert) shift.ShiftDatum(source, target, g.lat, g.lon);
        return Project(g, p);
    }
    bool Project(const LatLon& g, Plane& p) const {
        return target.GeographicToPlane(p.x, p.y, originLat, originLon, g.lat, g.lon);
    }
};

// The zone dialog as the import's caller runs it; without one, as if OK were pressed.
bool AskZone(ZoneSelectValues& values) {
    if (ImportZoneDialogInstalled()) return RunImportZoneDialog(values);
    const ZoneDialogControls controls = OpenZoneSelect(values);
    AcceptZoneSelect(values, controls);
    return true;
}

// The four corners: [0] south-west, [1] south-east, [2] north-west, [3] north-east.
enum Corner { kSW, kSE, kNW, kNE };

// Each corner moves half a cell inward, along the rows and then along the columns. The
// steps keep their sign: rows of one latitude fall in X on one side of the zone's central
// meridian and rise on the other, and a step taken without its sign would put the west
// column a whole cell's fall away from its cell centres there.
void InsetCorners(Plane c[4], int32_t n, int32_t m) {
    for (auto [w, e] : {std::pair{kSW, kSE}, std::pair{kNW, kNE}}) {
        const double dx = (c[e].x - c[w].x) / n, dy = (c[e].y - c[w].y) / n;
        c[w].x += dx / 2, c[w].y += dy / 2;
        c[e].x -= dx / 2, c[e].y -= dy / 2;
    }
    for (auto [s, no] : {std::pair{kSW, kNW}, std::pair{kSE, kNE}}) {
        const double dx = (c[no].x - c[s].x) / m, dy = (c[no].y - c[s].y) / m;
        c[s].x += dx / 2, c[s].y += dy / 2;
        c[no].x -= dx / 2, c[no].y -= dy / 2;
    }
}

// The north and south rows from column 2 onward onto the projected cell centres, the inner
// rows of the inner columns onto the straight lines between them.
// False when a cell centre is out of the projection's reach.
bool RefineRows(std::vector<RandomPoint>& pts, const Grid& g, const LatLon ll[4], const Projection& proj) {
    const int32_t n = g.n, m = g.m;
    const double dLatS = std::fabs(ll[kSE].lat - ll[kSW].lat) / n, dLonS = std::fabs(ll[kSE].lon - ll[kSW].lon) / n;
    const double dLatN = std::fabs(ll[kNE].lat - ll[kNW].lat) / n, dLonN = std::fabs(ll[kNE].lon - ll[kNW].lon) / n;
    const double hLat = std::fabs(ll[kNW].lat - ll[kSW].lat) / (2.0 * m);
    const double hLon = std::fabs(ll[kNW].lon - ll[kSW].lon) / (2.0 * m);
    const LatLon north{ll[kNW].lat + dLatN / 2 - hLat, ll[kNW].lon + dLonN / 2 - hLon};
    const LatLon south{ll[kSW].lat + dLatS / 2 + hLat, ll[kSW].lon + dLonS / 2 + hLon};
    for (int32_t k = 1; k <= n - 1; ++k) {
        Plane a, b;
        if (!proj.Project({north.lat + k * dLatN, north.lon + k * dLonN}, a) ||
            !proj.Project({south.lat + k * dLatS, south.lon + k * dLonS}, b))
            return false;
        pts[g.P(1, k + 1)].x = a.x, pts[g.P(1, k + 1)].y = a.y;
        pts[g.P(m, k + 1)].x = b.x, pts[g.P(m, k + 1)].y = b.y;
    }
    for (int32_t c = 2; c <= n - 1; ++c) {
        const RandomPoint& top = pts[g.P(1, c)];
        const RandomPoint& bottom = pts[g.P(m, c)];
        for (int32_t r = 2; r <= m - 1; ++r) {
            const double t = static_cast<double>(r - 1) / (m - 1);
            pts[g.P(r, c)].x = top.x + t * (bottom.x - top.x);
            pts[g.P(r, c)].y = top.y + t * (bottom.y - top.y);
        }
    }
    return true;
}

// The grid's TIN: the border edges, then row, column and diagonal edges cell by cell.
void BuildGridTin(std::vector<TinEdge>& edges, const Grid& g) {
    const int32_t n = g.n, m = g.m;
    auto add = [&edges](int32_t a, int32_t b, int32_t back, int32_t search) {
        edges.push_back(TinEdge{a, b, back, search, 0});
    };
    for (int32_t r = 1; r <= m - 1; ++r) add(g.P(r, 1), g.P(r + 1, 1), kNoApex, g.P(r + 1, 2));
    for (int32_t c = 1; c <= n - 1; ++c) add(g.P(m, c), g.P(m, c + 1), kNoApex, g.P(m - 1, c));
    for (int32_t r = m; r >= 2; --r) add(g.P(r, n), g.P(r - 1, n), kNoApex, g.P(r - 1, n - 1));
    for (int32_t c = n; c >= 2; --c) add(g.P(1, c), g.P(1, c - 1), kNoApex, g.P(2, c));
    for (int32_t r = 1; r <= m - 1; ++r) {
        g_progressCurrent = r;
        RefreshProgressWindow();
        for (int32_t c = 1; c <= n - 1; ++c) {
            if (r > 1) add(g.P(r, c + 1), g.P(r, c), g.P(r - 1, c), g.P(r + 1, c + 1));
            if (c > 1) add(g.P(r, c), g.P(r + 1, c), g.P(r, c - 1), g.P(r + 1, c + 1));
            add(g.P(r + 1, c + 1), g.P(r, c), g.P(r, c + 1), g.P(r + 1, c));
        }
    }
}

// The border from the north-west point down, east, up and back west, closed.
std::vector<int32_t> BorderPoints(const Grid& g) {
    std::vector<int32_t> border;
    for (int32_t r = 1; r <= g.m; ++r) border.push_back(g.P(r, 1));
    for (int32_t c = 2; c <= g.n; ++c) border.push_back(g.P(g.m, c));
    for (int32_t r = g.m - 1; r >= 1; --r) border.push_back(g.P(r, g.n));
    for (int32_t c = g.n - 1; c >= 1; --c) border.push_back(g.P(1, c));
    return border;  // 2(m + n) - 3 entries, the last repeating the first
}

class ProgressScope {
public:
    ProgressScope(int32_t mode, const char* caption, int32_t total) {
        g_progressCurrent = 0;
        g_progressTotal = total;
        m_opened = OpenProgressWindow(mode, caption);
    }
    ~ProgressScope() {
        if (m_opened) CloseProgressWindow();
    }

private:
    bool m_opened = false;
};

void TellNoMemory() { ShowMessage("メモリ不足で取り込めません", "", msg::kOk | msg::kIconError); }

}  // namespace

DigitalMapHeader ParseDigitalMapHeader(std::string_view line) {
    DigitalMapHeader h;
    h.datum = FieldInt(Columns(line, 20, 23), h.damaged);
    h.columns = FieldInt(Columns(line, 24, 26), h.damaged);
    h.rows = FieldInt(Columns(line, 27, 29), h.damaged);
    auto angle = [&line, &h](double out[3], size_t from) {
        out[0] = FieldDouble(Columns(line, from, from + 2), h.damaged);
        out[1] = FieldDouble(Columns(line, from + 3, from + 4), h.damaged);
        out[2] = FieldDouble(Columns(line, from + 5, from + 6), h.damaged);
    };
    angle(h.southWestLatitude, 30);
    angle(h.southWestLongitude, 37);
    angle(h.northEastLatitude, 44);
    angle(h.northEastLongitude, 51);
    if (h.rows > 0 && h.rows <= 999) h.rowFlags = std::string(Columns(line, 226, 225 + h.rows));
    // A header that ends before its last row flag was cut: read, it would place a mesh of
    // 0 m elevations (at latitude 0 when the corners are gone too) and skip every data line.
    if (h.rows > 0 && line.size() < 225 + static_cast<size_t>(h.rows)) h.damaged = true;
    return h;
}

double DigitalMapMeshSize(const std::filesystem::path& path) {
    const std::string ext = path.extension().string();
    const char first = ext.size() >= 2 ? ext[1] : '\0';
    if (first == 'M' || first == 'm') return 50;
    if (first == 'S' || first == 's') return 250;
    return 1000;
}

int32_t ImportDigitalMapMesh(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ShowMessage("ファイルが見つからないか、ファイル名が正しくありません。", "", msg::kOk | msg::kIconError);
        return kDigitalMapCannotOpen;
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    TextLineReader reader(file);
    std::string_view line;
    const bool haveHeader = reader.Next(line);
    // A mark an editor put before the header would move every column after it.
    if (haveHeader) TakeUtf8Mark(line);
    const DigitalMapHeader h = haveHeader ? ParseDigitalMapHeader(line) : DigitalMapHeader{};
    const Grid g{h.columns, h.rows};
    // A grid needs two rows and two columns; the published files have more.
    // The header is the first line, named as the line at fault (an empty file is told so).
    const TextFileProblem badHeader = {haveHeader ? TextFileProblem::kDamagedLine : TextFileProblem::kEndsEarly, 1};
    if (!haveHeader || h.damaged || g.n < 2 || g.m < 2 || int64_t{g.n} * g.m > kDigitalMapMaxCells) {
        ReportTextFileProblem(path, badHeader);
        return kDigitalMapBadGrid;
    }
    const double size = DigitalMapMeshSize(path);

    // The zone chosen stays only with the mesh: a refusal after the choice keeps the
    // document's.
    ZoneChoiceScope documentZone;
    Plane corner[4];
    LatLon kept[4];
    Projection proj;
    const bool toPlane = ShowMessage("公共座標系に変換しますか？", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
    if (!toPlane) {
        corner[kSW] = {0, 0};
        corner[kSE] = {0, (g.n - 1) * size};
        corner[kNW] = {(g.m - 1) * size, 0};
        corner[kNE] = {(g.m - 1) * size, (g.n - 1) * size};
    } else {
        // Corners swapped, or meeting, would turn the mesh over or fold it onto one line.
        if (!(Degrees(h.northEastLatitude) > Degrees(h.southWestLatitude)) ||
            !(Degrees(h.northEastLongitude) > Degrees(h.southWestLongitude)) ||
            !AngleOnEarth(h.southWestLatitude, 90) || !AngleOnEarth(h.northEastLatitude, 90) ||
            !AngleOnEarth(h.southWestLongitude, 180) || !AngleOnEarth(h.northEastLongitude, 180)) {
            ReportTextFileProblem(path, badHeader);
            return kDigitalMapBadGrid;
        }
        ZoneSelectValues values;
        FindNearestPlaneZone(h.southWestLatitude[0], h.southWestLatitude[1], h.southWestLatitude[2],
                             h.southWestLongitude[0], h.southWestLongitude[1], h.southWestLongitude[2],
                             &values.m_zone);
        const bool world = h.datum >= 2000;
        values.m_datumSelection = world ? 1 : 0;
        values.m_dataDatum = world ? 1 : 0;
        values.m_convertDatum = world ? -1 : 1;
        if (!AskZone(values)) return kDigitalMapCancelled;
        // Zone 0 is refused with a message by the origin look-up.
        if (!ZoneOrigin(values.m_zone, proj.originLat, proj.originLon)) return kDigitalMapCancelled;
        g_planeZone = values.m_zone;
        const bool sourceWorld = values.m_dataDatum == 1;
        proj.convert = values.m_convertDatum != 0;
        const bool targetWorld = proj.convert ? !sourceWorld : sourceWorld;
        auto select = [](Ellipsoid& e, bool grs) {
            if (grs)
                e.SelectEllipsoid(kEllipsoidGrs1980);
            else
                e.SetBessel();
        };
        select(proj.source, sourceWorld);
        select(proj.target, targetWorld);
        proj.shift.ClearHelmert();
        proj.shift.LoadHelmertByEpsg(4301);
        if (!sourceWorld) {
            HelmertParams inverse;
            proj.shift = proj.shift.InvertHelmert(inverse);
        }
        const double swLat = Degrees(h.southWestLatitude), swLon = Degrees(h.southWestLongitude);
        const double neLat = Degrees(h.northEastLatitude), neLon = Degrees(h.northEastLongitude);
        kept[kSW] = {swLat, swLon};
        kept[kNE] = {neLat, neLon};
        kept[kNW] = {neLat, swLon};
        kept[kSE] = {swLat, neLon};
        for (int k = 0; k < 4; ++k) {
            if (!proj.ToPlane(kept[k], corner[k])) {
                ReportFileLine(path, 1, kBeyondZoneReach);
                return kDigitalMapBadGrid;
            }
        }
        InsetCorners(corner, g.n, g.m);
    }

    const int32_t count = g.n * g.m;
    std::vector<RandomPoint> pts;
    std::vector<TinEdge> edges;
    try {
        pts.assign(static_cast<size_t>(count) + 2, RandomPoint{});
        edges.reserve(static_cast<size_t>(3) * count + 2);
    } catch (const std::bad_alloc&) {
        TellNoMemory();
        return kDigitalMapNoMemory;
    }
    {
        ProgressScope progress(progress::kDigitalMapImport, "数値地図データ取り込み中", g.m);
        Plane west, east;
        west.x = (corner[kNW].x - corner[kSW].x) / (g.m - 1);
        west.y = (corner[kNW].y - corner[kSW].y) / (g.m - 1);
        east.x = (corner[kNE].x - corner[kSE].x) / (g.m - 1);
        east.y = (corner[kNE].y - corner[kSE].y) / (g.m - 1);
        long long dataLine = 1;  // the header
        for (int32_t r = 1; r <= g.m; ++r) {
            g_progressCurrent = r;
            RefreshProgressWindow();
            const Plane w{corner[kNW].x - (r - 1) * west.x, corner[kNW].y - (r - 1) * west.y};
            const Plane e{corner[kNE].x - (r - 1) * east.x, corner[kNE].y - (r - 1) * east.y};
            const Plane step{(e.x - w.x) / (g.n - 1), (e.y - w.y) / (g.n - 1)};
            std::string_view data;
            const bool flagged = static_cast<size_t>(r) <= h.rowFlags.size() && h.rowFlags[r - 1] == '1';
            if (flagged && !reader.Next(data)) {
                if (reader.Error())
                    ReportCannotOpen(path);
                else
                    ReportTextFileProblem(path, {TextFileProblem::kEndsEarly, dataLine + 1});
                return kDigitalMapDamaged;
            }
            if (flagged) ++dataLine;
            // A line that ends before its last value would leave the cells it lacks at 0 m
            // without a word: a cut file, or a value left out.
            if (flagged && data.size() < 9 + 5 * static_cast<size_t>(g.n)) {
                ReportTextFileProblem(path, {TextFileProblem::kDamagedLine, dataLine});
                return kDigitalMapDamaged;
            }
            for (int32_t c = 1; c <= g.n; ++c) {
                RandomPoint& p = pts[g.P(r, c)];
                p.x = w.x + (c - 1) * step.x;
                p.y = w.y + (c - 1) * step.y;
                if (flagged) {
                    // A value is a whole number or blank (0); anything else is damage.
                    const size_t from = 10 + 5 * static_cast<size_t>(c - 1);
                    const std::string_view field = Columns(data, from, from + 4);
                    int32_t value = 0;
                    if (field.find_first_not_of(' ') != std::string_view::npos &&
                        !ParseIntegerField(field, -99999, 99999, &value)) {
                        ReportTextFileProblem(path, {TextFileProblem::kDamagedLine, dataLine});
                        return kDigitalMapDamaged;
                    }
                    p.z = value == -9999 ? 0.0 : value * 0.1;
                }
                p.plotKind = 3;
            }
        }
        // A data line beyond the flagged rows is one for a row the header says has none:
        // the lines before it went to rows above their own. Blank lines and an end-of-file
        // mark are no data.
        for (std::string_view rest; reader.Next(rest);) {
            ++dataLine;
            if (rest.find_first_not_of(" \t\x1a") != std::string_view::npos) {
                ReportTextFileProblem(path, {TextFileProblem::kDamagedLine, dataLine});
                return kDigitalMapDamaged;
            }
        }
        if (reader.Error()) {
            ReportCannotOpen(path);
            return kDigitalMapDamaged;
        }
    }
    if (toPlane) {
        if (!RefineRows(pts, g, kept, proj)) {
            ReportFileLine(path, 1, kBeyondZoneReach);
            return kDigitalMapBadGrid;
        }
        // A mesh far from the zone chosen projects beyond what the point file holds: every
        // later save would be refused.
        for (int32_t i = 1; i <= count; ++i) {
            if (FitsRndPoint(pts[i].x, pts[i].y, pts[i].z)) continue;
            ShowMessage(FormatString("座標値がファイルの桁数に収まらないため取り込めません。\n%s\nX=%.4f Y=%.4f",
                                     path.string().c_str(), pts[i].x, pts[i].y),
                        "", msg::kOk | msg::kIconError);
            return kDigitalMapBadGrid;
        }
    }

    std::vector<int32_t> border;
    {
        ProgressScope progress(progress::kTinData, "三角網作成中", g.m);
        BuildGridTin(edges, g);
        border = BorderPoints(g);
    }
    for (int32_t p : border) pts[p].flags = kPointFlagOutline;

    // Both blocks large enough before anything is replaced.
    const int32_t savedPointCapacity = g_pointCapacity;
    if (g_pointCapacity < count + 2) {
        g_pointCapacity = count + 100;
        if (GrowPointBlock(g_pointCapacity) != 0) {
            g_pointCapacity = savedPointCapacity;
            TellNoMemory();
            return kDigitalMapNoMemory;
        }
    }
    const int64_t edgeCount = static_cast<int64_t>(edges.size());
    if (int64_t{4} * count > g_tinEdgeCapacity || edgeCount + 1 >= g_tinEdgeCapacity) {
        const int32_t savedEdgeCapacity = g_tinEdgeCapacity;
        g_tinEdgeCapacity = 3 * count + 4096;
        if (GrowTinEdgeBlock(g_tinEdgeCapacity) != 0) {
            g_tinEdgeCapacity = savedEdgeCapacity;
            TellNoMemory();
            return kDigitalMapNoMemory;
        }
    }

    RestoreSurveyFrame();
    // The levels and areas of the survey replaced would be saved with the mesh's.
    ForgetElevationTable();
    for (int32_t i = 1; i <= count; ++i) WritePoints()[i] = pts[i];
    g_pointCount = count;
    SetPointEndMarker();
    for (int32_t i = 0; i < static_cast<int32_t>(edgeCount); ++i) WriteTinEdges()[i + 1] = edges[i];
    g_tinEdgeCount = static_cast<int32_t>(edgeCount);
    SetTinEndRecord();
    g_tinPresent = -1;
    g_outline.Reset();
    for (size_t k = 0; k + 1 < border.size(); ++k) g_outline.Append(border[k]);
    g_outline.Close();
    g_dataChanged = -1;
    g_simpleContourInterval = 20.0;
    g_simpleContourIndexInterval = 100.0;
    documentZone.Keep();
    return 0;
}

void OnDigitalMapImport() {
    if (IsProgressWindowOpen()) return;
    if (g_pointCount > 0 &&
        ShowMessage("現在読み込んでいるデータは破棄されますがよろしいですか", "", msg::kOkCancel | msg::kIconQuestion) !=
            msg::kIdOk)
        return;
    FileDialogRequest request;
    request.filter = "数値地図データ|*.?EM|";
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    g_lastFolder = FolderOfPath(path);
    // A refused import left the data as they were: nothing new to fit or mark as changed.
    if (ImportDigitalMapMesh(path) == 0 && g_pointCount > 0) {
        if (g_pointsPresent == 0) g_pointsPresent = -1;
        g_overviewExtent = 0;
        ComputeDataExtents(0);
        g_birdsEyeTilt = -0.2;
        g_dataChanged = -1;
        ClearViewHistory();
    }
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
