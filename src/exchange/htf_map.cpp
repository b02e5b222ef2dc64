#include "exchange/htf_map.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_registration.h"
#include "dxf/dxf_store.h"
#include "exchange/delimited_text.h"
#include "exchange/file_series.h"
#include "exchange/vector_import.h"
#include "model/corner_mapping.h"
#include "model/document_services.h"
#include "model/file_report.h"
#include "model/geodesy.h"
#include "model/zone_dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "platform/window_state.h"
#include "shell/work_folder.h"
#include "view/view_state.h"
#include "view/view_transform.h"

const char* const kHtfRowLabels[kHtfRows] = {"主曲線", "計曲線", "補助曲線", "海",        "主要河川",
                                              "詳細河川", "湖沼", "湖沼（小）", "湿地", "その他"};

namespace {

constexpr const char* kAskDelete = "現在の背景DXFデータを削除しますか";
constexpr const char* kFilter = "HTFファイル (*.HTF)|*.HTF|すべてのファイル|*.*||";
constexpr const char* kTitle = "HTFファイル読込";
constexpr const char* kDamaged = "HTFファイルが壊れています。読み込みを中止しました。\n";

enum class CoordSystem { kRealm, kBlSecond, kBlDegree, kNormalized };

// What a line does: the first keyword found in it decides.
enum class Keyword { kNone, kCoordSystem, kCoordDomain, kMeshCode, kLine, kArea, kPoint };

struct KeywordRow {
    const char* text;
    Keyword keyword;
};
constexpr KeywordRow kKeywords[] = {
    {"%COORDSYSTEM", Keyword::kCoordSystem}, {"%COORDDOMAIN", Keyword::kCoordDomain},
    {"%MESHCODE", Keyword::kMeshCode},       {"%LINE", Keyword::kLine},
    {"%AREA", Keyword::kArea},               {"%POINT", Keyword::kPoint},
};

struct SystemRow {
    const char* word;
    CoordSystem system;
};
// Tested in this order; any other word means plane coordinates.
constexpr SystemRow kSystems[] = {
    {"REALM", CoordSystem::kRealm},
    {"BLSECOND", CoordSystem::kBlSecond},
    {"BLDEGREE", CoordSystem::kBlDegree},
    {"NORMALIZED", CoordSystem::kNormalized},
};

Keyword KeywordOf(std::string_view line, size_t& after) {
    for (const KeywordRow& row : kKeywords) {
        const size_t at = line.find(row.text);
        if (at != std::string_view::npos) {
            after = at + std::string_view(row.text).size();
            return row.keyword;
        }
    }
    return Keyword::kNone;
}

// The blank-separated words of a header after its keyword.
std::vector<std::string> Words(std::string_view rest) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
        size_t j = i;
        while (j < rest.size() && rest[j] != ' ' && rest[j] != '\t') ++j;
        if (j > i) words.emplace_back(rest.substr(i, j - i));
        i = j;
    }
    return words;
}

class HtfReader {
public:
    HtfReader(bool zonePass, const HtfInputValues& options) : m_zonePass(zonePass), m_options(options) {
        m_geodesy.SelectEllipsoid(g_useWorldDatum == 1 ? kEllipsoidGrs1980 : kEllipsoidBessel1841);
    }

    // False when the file must not be taken (told).
    bool Run(std::FILE* file, const std::filesystem::path& path) {
        TextLineReader reader(file);
        std::string_view view;
        m_path = &path;
        m_reader = &reader;
        while (!m_done && !m_failed && Next(view)) {
            std::string line(view);
            while (!m_done && !m_failed) {
                size_t after = 0;
                const Keyword k = KeywordOf(line, after);
                std::string pending;
                switch (k) {
                case Keyword::kCoordSystem: System(line.substr(after)); break;
                case Keyword::kCoordDomain: Domain(line.substr(after)); break;
                case Keyword::kMeshCode: MeshCode(line.substr(after)); break;
                case Keyword::kLine:
                case Keyword::kArea: pending = Feature(line.substr(after)); break;
                case Keyword::kPoint: pending = Point(line.substr(after)); break;
                default: break;
                }
                // A feature that ended early at a keyword line hands that line back.
                if (pending.empty()) break;
                line = pending;
            }
        }
        if (reader.Error() && !m_failed) Damaged();
        return !m_failed;
    }

    std::vector<DxfElement> m_elements;
    bool m_zoneFound = false;

private:
    bool Next(std::string_view& view) {
        if (!m_reader->Next(view)) return false;
        ++m_lineNumber;
        if (view.find('\0') != std::string_view::npos) {
            Damaged();
            return false;
        }
        return true;
    }

    // The next line that holds anything: a blank line is no coordinate line, and read as
    // one it would put a vertex at 0, 0 (on the equator in the geographic systems).
    bool NextCoordinateLine(std::string_view& view) {
        while (Next(view))
            if (view.find_first_not_of(" \t") != std::string_view::npos) return true;
        return false;
    }

    // A number word of the current line; anything else refuses the file naming the line.
    // One below double's smallest step ("1e-400") is nought, as other programs read it.
    bool Number(const std::string& word, double* value) {
        if (ParseNumberFieldTinyAsZero(word, value)) return true;
        Damaged();
        return false;
    }

    // A whole-number word, held to what an int takes; anything else refuses the file.
    bool Integer(const std::string& word, int64_t* value) {
        int64_t v = 0;
        if (!ParseIntegerField(word, INT64_MIN, INT64_MAX, &v)) {
            Damaged();
            return false;
        }
        *value = std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
        return true;
    }

    // The zone pass reads the same file again for the import, which tells it: told here
    // too, one fault gave two messages.
    void Damaged() { DamagedAt(m_lineNumber); }
    // A place the zone projection cannot reach refuses the file like a damaged line.
    void OutOfReach() {
        if (!m_zonePass) ReportFileLine(*m_path, m_lineNumber, kBeyondZoneReach);
        m_failed = true;
    }
    void DamagedAt(int64_t line) {
        if (!m_zonePass)
            ShowMessage(kDamaged + m_path->filename().string() + ": " + std::to_string(line) + " 行目", "",
                        msg::kOk | msg::kIconError);
        m_failed = true;
    }

    void System(const std::string& rest) {
        m_system = CoordSystem::kRealm;
        for (const SystemRow& row : kSystems) {
            if (rest.find(row.word) != std::string::npos) {
                m_system = row.system;
                break;
            }
        }
    }

    void Domain(const std::string& rest) {
        const std::vector<std::string> w = Words(rest);
        double v[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < 4 && i < w.size(); ++i)
            if (!Number(w[i], &v[i])) return;
        // A sheet without four edges, or of no width or height, places nothing: its
        // registration would fall back to a fit that puts the vertices anywhere. Only
        // sheet coordinates need it, so only they refuse the file, naming this line.
        m_haveDomain = false;
        m_badDomainLine = 0;
        if (w.size() < 4 || v[0] == v[1] || v[2] == v[3]) {
            m_badDomainLine = m_lineNumber;
            m_registered = false;
            return;
        }
        m_domainA = v[0];
        m_domainB = v[1];
        m_domainC = v[2];
        m_domainD = v[3];
        m_haveDomain = true;
        SetUpRegistration();
    }

    void MeshCode(const std::string& rest) {
        const std::vector<std::string> w = Words(rest);
        GridSquare square;
        int64_t code = 0;
        if (w.empty()) return;
        // Whole, unclamped: a finer square's code of ten digits and more is read by its first
        // six, and clamped to an int it would name another square.
        if (!ParseIntegerField(w[0], INT64_MIN, INT64_MAX, &code)) {
            Damaged();
            return;
        }
        // A code that names no square would leave the sheet's coordinates unplaced.
        if (!GridSquareOf(code, square)) {
            Damaged();
            return;
        }
        if (m_zonePass) {
            FindNearestPlaneZoneDegrees(square.south, square.west, &g_planeZone);
            m_done = true;
            return;
        }
        if (!ZoneReady()) return;
        if (!m_geodesy.ZoneGeographicToPlane(m_corner[0][0], m_corner[0][1], g_planeZone, square.south, square.west) ||
            !m_geodesy.ZoneGeographicToPlane(m_corner[1][0], m_corner[1][1], g_planeZone, square.north, square.west) ||
            !m_geodesy.ZoneGeographicToPlane(m_corner[2][0], m_corner[2][1], g_planeZone, square.north, square.east) ||
            !m_geodesy.ZoneGeographicToPlane(m_corner[3][0], m_corner[3][1], g_planeZone, square.south, square.east)) {
            OutOfReach();
            return;
        }
        m_haveSquare = true;
        SetUpRegistration();
    }

    // Geographic conversions need a zone: refused once for the file without one.
    bool ZoneReady() {
        if (IsPlaneZone(g_planeZone)) return true;
        double lat, lon;
        ZoneOrigin(g_planeZone, lat, lon);  // tells
        m_failed = true;
        return false;
    }

    // The sheet's normalised corners paired with its corners in the plane zone.
    void SetUpRegistration() {
        if (!m_haveDomain || !m_haveSquare) return;
        DxfRegistration& r = g_dxfRegistration;
        const double source[4][2] = {{m_domainC, m_domainA}, {m_domainC, m_domainB}, {m_domainD, m_domainB}, {m_domainD, m_domainA}};
        for (int i = 0; i < 4; ++i) {
            r.sourcePoint[i][0] = source[i][0];
            r.sourcePoint[i][1] = source[i][1];
            r.publicPoint[i][0] = m_corner[i][1];  // east
            r.publicPoint[i][1] = m_corner[i][0];  // north
        }
        r.vertexFlags[0] = 2;
        r.vertexFlags[1] = r.vertexFlags[2] = r.vertexFlags[3] = 1;
        r.projective = 0;
        // A sheet too wide for doubles fits no map: its coordinates would be taken through
        // whatever registration was in force before. Refused like a sheet of no width.
        if (ComputeDxfRegistration(1) != kDxfRegistrationDone) {
            m_badDomainLine = m_lineNumber;
            m_registered = false;
            return;
        }
        m_badDomainLine = 0;
        r.transformActive = 1;
        m_mapping.SetCornerMapping(r.corners[0], r.corners[1], r.corners[2], r.corners[3], r.corners[4], r.corners[5],
                                   r.corners[6], r.corners[7]);
        m_registered = true;
    }

    // One coordinate line to plane X (north), Y (east); false when nothing is to be made.
    bool Convert(std::string_view line, double& x, double& y) {
        const std::vector<std::string> w = Words(line);
        double first = 0, second = 0;
        // A line that lost one of its two numbers is damage, not a vertex on an axis.
        if (w.size() < 2) {
            Damaged();
            return false;
        }
        // The file's last line without its end, shaped otherwise than the coordinate line
        // before it, was cut: "300.75 4" of "300.75 400.125" is a vertex elsewhere.
        std::string shape = w[0];
        for (size_t i = 1; i < w.size(); ++i) shape += "," + w[i];
        if (!m_reader->LastLineEnded() && !m_lastCoordinates.empty() && !CommaLineShapedAs(shape, m_lastCoordinates)) {
            Damaged();
            return false;
        }
        m_lastCoordinates = std::move(shape);
        if (!Number(w[0], &first) || !Number(w[1], &second)) return false;
        const bool geographic = m_system == CoordSystem::kBlDegree || m_system == CoordSystem::kBlSecond;
        const double scale = m_system == CoordSystem::kBlSecond ? 1.0 / 3600.0 : 1.0;
        // Off the globe the projection gives no place, or none finite.
        if (geographic && !IsOnGlobe(second * scale, first * scale)) {
            Damaged();
            return false;
        }
        if (m_zonePass) {
            if (geographic) {
                FindNearestPlaneZoneDegrees(second * scale, first * scale, &g_planeZone);
            }
            m_done = true;
            return false;
        }
        if (geographic) {
            if (!ZoneReady()) return false;
            if (m_geodesy.ZoneGeographicToPlane(x, y, g_planeZone, second * scale, first * scale)) return true;
            OutOfReach();
            return false;
        }
        if (m_system == CoordSystem::kNormalized && m_badDomainLine > 0) {
            DamagedAt(m_badDomainLine);
            return false;
        }
        if (m_system == CoordSystem::kNormalized && m_registered) {
            const DxfRegistration& r = g_dxfRegistration;
            if (r.projective == -1) {
                m_mapping.ImageToGround((second - r.ty) / r.b, (first - r.tx) / r.a, y, x);
            } else {
                x = r.a * first + r.b * second + r.tx;
                y = r.a * second - r.b * first + r.ty;
            }
            return true;
        }
        y = first;
        x = second;
        return true;
    }

    // The vertex lines of a line or area feature. A keyword line ends the feature early
    // (a count larger than the vertices given) and comes back to be read as what it is.
    std::string Feature(const std::string& rest) {
        const std::vector<std::string> w = Words(rest);
        int64_t n = 0, classCode = 0, subCode = m_subCode;
        if ((w.size() > 0 && !Integer(w[0], &n)) || (w.size() > 1 && !Integer(w[1], &classCode)) ||
            (w.size() > 2 && !Integer(w[2], &subCode)))
            return {};
        m_subCode = static_cast<int32_t>(subCode);
        double z = 0;
        if (w.size() > 3 && !Number(w[3], &z)) return {};
        const int32_t row = HtfRowOf(static_cast<int32_t>(classCode), m_subCode);
        std::string_view view;
        for (int64_t i = 0; i < n && !m_done && !m_failed; ++i) {
            if (!NextCoordinateLine(view)) return {};
            size_t after = 0;
            if (KeywordOf(view, after) != Keyword::kNone) return std::string(view);
            double x = 0, y = 0;
            if (!Convert(view, x, y)) return {};
            m_elements.push_back(MakeImportElement(i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW, x, y, z, 0, {},
                                                   m_options.layer[row], m_options.colour[row]));
        }
        return {};
    }

    std::string Point(const std::string& rest) {
        const std::vector<std::string> w = Words(rest);
        int64_t classCode = 0, subCode = m_subCode;
        if ((w.size() > 0 && !Integer(w[0], &classCode)) || (w.size() > 1 && !Integer(w[1], &subCode))) return {};
        m_subCode = static_cast<int32_t>(subCode);
        const std::string label = w.size() > 2 ? w[2] : std::string();
        const int32_t row = HtfRowOf(static_cast<int32_t>(classCode), m_subCode);
        std::string_view view;
        if (!NextCoordinateLine(view)) return {};
        size_t after = 0;
        if (KeywordOf(view, after) != Keyword::kNone) return std::string(view);
        double x = 0, y = 0;
        if (!Convert(view, x, y)) return {};
        m_elements.push_back(MakeImportElement(DXF_PEN_TEXT, x, y, 0, m_options.textHeight, label,
                                               m_options.layer[row], m_options.colour[row]));
        return {};
    }

    bool m_zonePass;
    const HtfInputValues& m_options;
    Ellipsoid m_geodesy;
    const std::filesystem::path* m_path = nullptr;
    TextLineReader* m_reader = nullptr;
    int64_t m_lineNumber = 0;
    bool m_done = false;
    bool m_failed = false;
    CoordSystem m_system = CoordSystem::kRealm;
    int32_t m_subCode = 0;
    std::string m_lastCoordinates;  // the words of the coordinate line before, comma-joined
    double m_domainA = 0, m_domainB = 0, m_domainC = 0, m_domainD = 0;
    bool m_haveDomain = false;
    int64_t m_badDomainLine = 0;  // the sheet's extent line that gives no sheet
    bool m_haveSquare = false;
    double m_corner[4][2] = {};  // (north, east): south-west, north-west, north-east, south-east
    bool m_registered = false;
    CornerMapping m_mapping;
};

}  // namespace

HtfInputValues OpenHtfInput() {
    g_useWorldDatum = 1;
    return HtfInputValues{};
}

bool HtfLayerLostFocus(HtfInputValues& values, int32_t row, const std::string& text) {
    if (row < 0 || row >= kHtfRows) return true;
    return ReadTypedInteger(text, std::string(kHtfRowLabels[row]) + "のレイヤ", &values.layer[row]);
}

std::string HtfTextHeightLostFocus(HtfInputValues& values, const std::string& text) {
    // Blank: the edit is only filled in.
    double v = 0;
    if (text.find_first_not_of(" \t") == std::string::npos || !ReadTypedNumber(text, "文字高さ", &v))
        return FormatString("%.3f", values.textHeight);
    v = std::fabs(v);
    if (v > 0) values.textHeight = v;
    return FormatString("%.3f", values.textHeight);
}

ZoneSelectValues HtfZoneDialogValues() {
    ZoneSelectValues values;
    values.m_zone = g_planeZone;
    values.m_datumSelection = 1;
    values.m_convertDatum = 1;
    return values;
}

std::string HtfZoneChosen(const ZoneSelectValues& values) {
    g_planeZone = ValidPlaneZone(values.m_zone);
    const int32_t datum = values.m_dataDatum >= 0 ? values.m_dataDatum : values.m_datumSelection;
    g_useWorldDatum = datum == 1 ? 1 : 0;
    return HtfZoneText();
}

std::string HtfZoneText() { return FormatString("[ %d ]", g_planeZone); }

int32_t HtfRowOf(int32_t classCode, int32_t subCode) {
    if (classCode == 111) return subCode == 2 ? 1 : subCode == 3 ? 2 : 0;
    if (classCode == 121 || classCode == 122) return subCode >= 2 && subCode <= 6 ? subCode + 2 : 3;
    return 9;
}

bool GridSquareOf(int64_t code, GridSquare& square) {
    if (code < 1000 || (code >= 10000 && code < 100000)) return false;
    if (code < 10000) {
        const int64_t pq = code / 100, uv = code % 100;
        square.south = pq * 2.0 / 3.0;
        square.west = uv + 100.0;
        square.north = square.south + 2.0 / 3.0;
        square.east = square.west + 1.0;
        return true;
    }
    while (code > 999999) code /= 10;  // the first six digits
    const int64_t pq = code / 10000, uv = code / 100 % 100, r = code / 10 % 10, s = code % 10;
    // The second order halves each side three times: its digits run 0 to 7, and an 8 or 9
    // would name a square of the next first-order sheet.
    if (r > 7 || s > 7) return false;
    square.south = (pq + r / 8.0) * 2.0 / 3.0;
    square.west = uv + 100.0 + s / 8.0;
    square.north = square.south + 1.0 / 12.0;
    square.east = square.west + 1.0 / 8.0;
    return true;
}

int32_t ImportHtfMap(int32_t zonePass, const std::filesystem::path& path, int32_t fileIndex,
                     const HtfInputValues& options) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        if (!zonePass) ReportCannotOpen(path);
        return -1;
    }
    const std::string dxfName = std::filesystem::path(path).replace_extension(".DXF").string();
    g_dxfSourcePath = dxfName;
    g_backgroundDxfPath = dxfName;
    bool empty = false;
    if (!zonePass && fileIndex == 0 && g_dxfElementCount > 0)
        empty = ShowMessage(kAskDelete, "", msg::kYesNo) == msg::kIdYes;

    // The registration is scratch while the file is read; a file not taken leaves it as it was.
    const DxfRegistration before = g_dxfRegistration;
    ShowWaitCursor(true);
    HtfReader reader(zonePass != 0, options);
    const bool read = reader.Run(file.get(), path);
    ShowWaitCursor(false);
    if (zonePass) {
        g_dxfRegistration = before;
        return 0;
    }
    if (!read || !CommitImportElements(reader.m_elements, empty)) {
        g_dxfRegistration = before;
        return -1;
    }
    if (g_dxfElementCount > 0) FinishImportElements();
    else g_dxfRegistration = before;
    return 0;
}

void RunHtfMapSelect(HtfInputDialog dialog) {
    FileDialogRequest request;
    request.title = kTitle;
    request.filter = kFilter;
    request.folder = g_workFolder;
    const std::vector<std::string> files = RunMultipleFileDialog(request);
    if (files.empty()) return;
    g_lastFolder = FolderOfPath(files.front());
    HtfInputValues values;
    ZoneChoiceScope documentZone;
    ImportHtfMap(1, files.front(), 0, values);
    values = OpenHtfInput();
    if (dialog && !dialog(values)) return;
    documentZone.Keep();
    // A file that breaks the run was told about; a run that read every file and added
    // nothing is told here.
    bool added = false, broken = false;
    size_t read = 0;
    ImportFileSeries(files, [&](const std::string& path, int32_t index) {
        const int32_t result = ImportHtfMap(0, path, index, values);
        broken = result != 0;
        added = added || (!broken && g_dxfElementCount >= g_dxfFirstNewElement);
        ++read;
        return result;
    });
    if (!added && !broken && read == files.size()) ReportNoImportedElement(files);
    g_overviewExtent = 0;
    ComputeDataExtents(0);
    g_birdsEyeTilt = -0.2;
    ClearViewHistory();
    g_redrawMask = -1;
    InvalidateAndUpdateView();
}
