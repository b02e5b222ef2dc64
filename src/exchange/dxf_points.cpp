#include "exchange/dxf_points.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dxf/dxf_entities.h"
#include "dxf/dxf_text_decoding.h"
#include "model/terrain_data.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/quiet_mode.h"

namespace {

constexpr int32_t kGrowthStep = 10000;

DxfPointParamDialog g_paramDialog;

enum class Kind { kNone, k3dFace, kArc, kCircle, kLine, kPoint, kSolid, kText, kPolyline, kVertex, kLwPolyline };

Kind KindOf(std::string_view name) {
    static constexpr std::pair<std::string_view, Kind> kNames[] = {
        {"3DFACE", Kind::k3dFace}, {"ARC", Kind::kArc},     {"CIRCLE", Kind::kCircle},
        {"LINE", Kind::kLine},     {"POINT", Kind::kPoint}, {"SOLID", Kind::kSolid},
        {"TEXT", Kind::kText},     {"POLYLINE", Kind::kPolyline}, {"VERTEX", Kind::kVertex},
        {"LWPOLYLINE", Kind::kLwPolyline}};
    for (const auto& [n, k] : kNames)
        if (name == n) return k;
    return Kind::kNone;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// A group-code line: an integer of at most six characters and nothing else.
bool ParseCode(std::string_view line, int32_t* code) {
    line = Trim(line);
    return line.size() <= 6 && ParseIntegerField(line, -99999, 999999, code);
}


struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// An extrusion direction (210/220/230): the entity's own coordinate system.
struct ObjectAxes {
    double normal[3] = {0, 0, 0};
    bool bad = false;  // a direction that is no number
    Vec3 ToWorld(const Vec3& p) const {
        if (normal[0] == 0 && normal[1] == 0 && (normal[2] == 0 || normal[2] == 1)) return p;
        std::vector<DxfPoint3> placed{{p.x, p.y, p.z}};
        ApplyOcs(normal, placed);
        return {placed[0].x, placed[0].y, placed[0].z};
    }
};

class DxfPointReader {
public:
    DxfPointReader(const DxfImportParams& params, int32_t takeZero, ImportPointAppender& appender,
                   ImportSkippedLines& skipped)
        : m_params(params), m_takeZero(takeZero != 0), m_appender(appender), m_skipped(skipped) {}

    // False when the point block cannot grow. `lineNumber` names the vertex when the point
    // file cannot hold it.
    bool AddPoint(double x, double y, double z, std::string_view name, int64_t lineNumber) {
        if (z == 0 && !m_takeZero) return true;
        double north = m_params.xyMode == 0 ? y : x;
        double east = m_params.xyMode == 0 ? x : y;
        const double scale = m_params.unit == -1 ? 0.001 : m_params.unit == 1 ? 1000.0 : 1.0;
        north *= scale, east *= scale, z *= scale;
        // A vertex far out (none at all after the unit or the entity's axes near the largest
        // double) would refuse every later save: it is left out and its line told, once for
        // an entity.
        if (!m_appender.NextFits(north, east, z)) {
            if (lineNumber != m_reportedLine) m_skipped.Add(lineNumber);
            m_reportedLine = lineNumber;
            return true;
        }
        return m_appender.Append(north, east, z, name) != 0;
    }

    bool AddWorldPoint(const ObjectAxes& axes, const Vec3& p, std::string_view name, int64_t lineNumber) {
        const Vec3 w = axes.ToWorld(p);
        return AddPoint(w.x, w.y, w.z, name, lineNumber);
    }

    bool Chosen(Kind k) const {
        switch (k) {
            case Kind::k3dFace: return m_params.read3dFace != 0;
            case Kind::kSolid: return m_params.readSolid != 0;
            case Kind::kLine: return m_params.readLine != 0;
            case Kind::kArc: return m_params.readArc != 0;
            case Kind::kCircle: return m_params.readCircle != 0;
            case Kind::kPoint: return m_params.readPoint != 0;
            case Kind::kText: return m_params.readText != 0;
            case Kind::kVertex:
            case Kind::kLwPolyline: return m_params.readVertex != 0;
            default: return false;
        }
    }

    // An entity of kind `k` whose name stands on line `lineNumber`.
    void Begin(Kind k, int64_t lineNumber) {
        m_kind = k;
        m_entityLine = lineNumber;
        m_corners = {};
        m_text.clear();
        m_textHorizontal = m_textVertical = 0;
        m_textAligned = false;
        m_elevation = 0;
        m_lwX = 0;
        m_lwVertices.clear();
        m_entityBad = m_lwVertexBad = false;
        m_axes = ObjectAxes{};
        if (k == Kind::kPolyline) m_polylineElevation = 0, m_polylineFlags = 0;
        m_vertexFlags = 0;
        m_paperSpace = false;
    }

    // One group of the current entity, its value on line `lineNumber`; false when the point
    // block cannot grow. A coordinate that is no finite number leaves its entity (or its
    // LWPOLYLINE vertex) out, and the line is reported.
    bool Group(int32_t code, std::string_view value, int64_t lineNumber) {
        if (m_kind == Kind::kNone) return true;
        if (code == 67) {
            m_paperSpace = DxfOnSheet(value);
            return true;
        }
        const bool extrusion = code == 210 || code == 220 || code == 230;
        const bool ownAxes = m_kind == Kind::kLwPolyline || m_kind == Kind::kPolyline || m_kind == Kind::kText ||
                             m_kind == Kind::kArc || m_kind == Kind::kCircle || m_kind == Kind::kSolid;
        const bool used = (ownAxes && extrusion) ||
                          (m_kind == Kind::kLwPolyline ? code == 38 || code == 10 || code == 20
                           : m_kind == Kind::kPolyline ? code == 30 || code == 70
                                                       : (code >= 10 && code <= 13) || (code >= 20 && code <= 23) ||
                                                             (code >= 30 && code <= 33));
        double v = 0;
        const bool number = !used || ParseNumberFieldTinyAsZero(value, &v);
        if (ownAxes && extrusion) {
            // A direction that is no number leaves the entity's points nowhere to be placed.
            m_axes.normal[(code - 210) / 10] = v;
            if (!number) Bad(&m_axes.bad, lineNumber);
            return true;
        }
        if (m_kind == Kind::kLwPolyline) {
            // Each 20 completes a vertex; the vertex count (90) is not trusted to size anything.
            if (code == 38) {
                m_elevation = v;
                if (!number) Bad(&m_entityBad, lineNumber);
            }
            if (code == 10) {
                m_lwX = v;
                m_lwXLine = lineNumber;
                if (!number) Bad(&m_lwVertexBad, lineNumber);
            }
            if (code == 20 && Chosen(m_kind)) {
                if (!number) Bad(&m_lwVertexBad, lineNumber);
                if (!m_lwVertexBad) m_lwVertices.push_back({{m_lwX, v, 0}, m_lwXLine});
                m_lwVertexBad = false;
            }
            return true;
        }
        if (m_kind == Kind::kPolyline) {
            if (code == 30) {
                m_polylineElevation = v;
                if (!number) Bad(&m_axes.bad, lineNumber);
            }
            if (code == 70) ParseIntegerField(Trim(value), INT32_MIN, INT32_MAX, &m_polylineFlags);
            return true;
        }
        if (code == 70 && m_kind == Kind::kVertex) {
            ParseIntegerField(Trim(value), INT32_MIN, INT32_MAX, &m_vertexFlags);
            return true;
        }
        if (code == 1 && m_kind == Kind::kText) {
            m_text = std::string(value);
            return true;
        }
        if ((code == 72 || code == 73) && m_kind == Kind::kText) {
            if (!ParseIntegerField(Trim(value), INT32_MIN, INT32_MAX, code == 72 ? &m_textHorizontal : &m_textVertical))
                (code == 72 ? m_textHorizontal : m_textVertical) = 0;
            return true;
        }
        if (m_kind == Kind::kText && (code == 11 || code == 21 || code == 31)) m_textAligned = true;
        if (!number) {
            Bad(&m_entityBad, lineNumber);
            return true;
        }
        if (code >= 10 && code <= 13) m_corners[code - 10].x = v;
        if (code >= 20 && code <= 23) m_corners[code - 20].y = v;
        if (code >= 30 && code <= 33) m_corners[code - 30].z = v;
        return true;
    }

    // The end of the current entity; false when the point block cannot grow.
    bool End() {
        const Kind k = m_kind;
        m_kind = Kind::kNone;
        if (k == Kind::kPolyline) {
            m_polylineAxes = m_axes;
            m_polylinePaperSpace = m_paperSpace;
            return true;
        }
        // The sheet's entities (a title block, its texts) stand at sheet coordinates, no
        // place on the ground; a polyline's vertices belong where the polyline does.
        if (m_paperSpace || (k == Kind::kVertex && m_polylinePaperSpace)) return true;
        if (k == Kind::kNone || !Chosen(k) || m_entityBad || m_axes.bad) return true;
        if (k == Kind::kVertex && m_polylineAxes.bad) return true;
        // A face record of a polyface mesh holds vertex numbers, no place: its 10/20/30 are
        // the origin.
        if (k == Kind::kVertex && (m_polylineFlags & 64) && (m_vertexFlags & 128) && !(m_vertexFlags & 64)) return true;
        if (k == Kind::kLwPolyline) {
            // The elevation is the whole entity's, wherever it stands among the vertices.
            for (const auto& [p, line] : m_lwVertices)
                if (!AddWorldPoint(m_axes, {p.x, p.y, m_elevation}, {}, line)) return false;
            return true;
        }
        int corners = 1;
        switch (k) {
            case Kind::k3dFace:
            case Kind::kSolid: {
                const Vec3& c3 = m_corners[2];
                const Vec3& c4 = m_corners[3];
                const bool triangle = std::fabs(c4.x - c3.x) <= 0.001 && std::fabs(c4.y - c3.y) <= 0.001 &&
                                      std::fabs(c4.z - c3.z) <= 0.001;
                corners = triangle ? 3 : 4;
                break;
            }
            case Kind::kLine: corners = 2; break;
            default: corners = 1; break;
        }
        // A 2D polyline holds its height in its header; its vertices often carry 0. A header
        // at 0 leaves the vertices' own heights.
        if (k == Kind::kVertex && (m_polylineFlags & (8 | 16 | 64)) == 0 && m_polylineElevation != 0)
            m_corners[0].z = m_polylineElevation;
        std::string name;
        if (k == Kind::kText && !DecodeDxfText(m_text, m_encoding, name)) name = m_text;
        // Named as the drawing shows the text: "%%c300" is the "φ300" the background shows.
        if (k == Kind::kText) name = StripDxfTextFormatting(name, false);
        // A text set right, centred or by its middle stands on its alignment point; its first
        // point is only where the writer last laid it out.
        if (k == Kind::kText && m_textAligned && DxfTextStandsOnAlignmentPoint(m_textHorizontal, m_textVertical))
            m_corners[0] = m_corners[1];
        // Lines, points and faces stand in world coordinates whatever their extrusion.
        const bool placed = k == Kind::kVertex || k == Kind::kText || k == Kind::kArc || k == Kind::kCircle ||
                            k == Kind::kSolid;
        // So do the vertices of a 3D polyline or a mesh: only a 2D polyline's lie in its plane.
        const bool polylineInWorld = (m_polylineFlags & (8 | 16 | 64)) != 0;
        const ObjectAxes world;
        const ObjectAxes& axes = k == Kind::kVertex ? (polylineInWorld ? world : m_polylineAxes)
                                 : placed           ? m_axes
                                                    : world;
        for (int c = 0; c < corners; ++c)
            if (!AddWorldPoint(axes, m_corners[c], name, m_entityLine)) return false;
        return true;
    }

    // The drawing's text encoding, from its header. A drawing under a single-byte code page
    // keeps its bytes: most such headers stand over CP932 texts.
    void SetTextEncoding(const DxfTextEncoding& encoding) {
        if (encoding.kind != DxfTextEncoding::kSingleByte) m_encoding = encoding;
    }

private:
    // The first bad value of an entity (or vertex) is the line reported, and only for kinds
    // that are read.
    void Bad(bool* flag, int64_t lineNumber) {
        if (*flag) return;
        *flag = true;
        const Kind k = m_kind == Kind::kPolyline ? Kind::kVertex : m_kind;
        if (Chosen(k)) m_skipped.Add(lineNumber);
    }

    const DxfImportParams& m_params;
    bool m_takeZero;
    ImportPointAppender& m_appender;
    ImportSkippedLines& m_skipped;
    Kind m_kind = Kind::kNone;
    bool m_entityBad = false;    // a coordinate of the entity was no number
    bool m_lwVertexBad = false;  // the same for the LWPOLYLINE vertex being read
    std::array<Vec3, 4> m_corners{};
    std::string m_text;
    int32_t m_textHorizontal = 0, m_textVertical = 0;  // of a TEXT: its groups 72 and 73
    bool m_textAligned = false;                        // a TEXT's alignment point was given
    double m_elevation = 0;
    double m_lwX = 0;
    int64_t m_lwXLine = 0;
    // Of the LWPOLYLINE being read, placed at its end; each with its X line.
    std::vector<std::pair<Vec3, int64_t>> m_lwVertices;
    int64_t m_entityLine = 0;
    int64_t m_reportedLine = 0;  // the last line told for a vertex the file cannot hold
    ObjectAxes m_axes;               // of the entity being read
    ObjectAxes m_polylineAxes;       // of the last POLYLINE, for its vertices
    double m_polylineElevation = 0;
    int32_t m_polylineFlags = 0;
    int32_t m_vertexFlags = 0;  // group 70 of the VERTEX being read
    bool m_paperSpace = false;          // group 67 of the entity being read
    bool m_polylinePaperSpace = false;  // the same of the last POLYLINE
    DxfTextEncoding m_encoding;
};

}  // namespace

void SetDxfPointParamDialog(DxfPointParamDialog dialog) { g_paramDialog = std::move(dialog); }

DxfImportParams QuietDxfPointParams() {
    DxfImportParams p = StartDxfImportParams();
    p.read3dFace = p.readArc = p.readCircle = p.readLine = p.readSolid = p.readText = 0;
    p.readBlocks = p.readMText = p.readSpline = 0;
    p.readPoint = 1;
    p.readVertex = 1;
    p.xyMode = 1;
    p.unit = 0;
    return p;
}

int32_t ReadDxfEntitiesAsPoints(const std::filesystem::path& path, int32_t takeZeroElevation,
                                int32_t plotMode, int32_t addError, int32_t errorDigits,
                                ImportSkippedLines* skipped, TextFileProblem* problem) {
    DxfImportParams params = StartDxfImportParams();
    if (g_quietMode) {
        params = QuietDxfPointParams();
    } else if (g_paramDialog && g_paramDialog(params) == 0) {
        return kImportCancelled;
    }
    return ReadDxfEntitiesWithParams(path, params, takeZeroElevation, plotMode, addError, errorDigits, skipped,
                                     problem);
}

int32_t ReadDxfEntitiesWithParams(const std::filesystem::path& path, const DxfImportParams& params,
                                  int32_t takeZeroElevation, int32_t plotMode, int32_t addError,
                                  int32_t errorDigits, ImportSkippedLines* skipped, TextFileProblem* problem) {
    ImportProgress progress;
    ImportSkippedLines localSkipped;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return kImportCannotOpen;
    g_dataChanged = -1;
    ImportPointAppender appender(plotMode, addError, errorDigits, kGrowthStep);
    DxfPointReader entities(params, takeZeroElevation, appender, skipped ? *skipped : localSkipped);
    TextLineReader reader(file);
    std::string_view codeLine, valueLine;
    bool inEntities = false;
    bool sectionStart = false;  // the pair before was "0 SECTION"
    // The header variables that tell how the texts are encoded.
    std::string version, codePage;
    std::string* headerValue = nullptr;
    bool damaged = false;
    bool sectionEnded = false;
    TextFileProblem found;
    int32_t result = 0;
    int64_t lineNumber = 0;  // of the value line
    // A UTF-8 mark an editor put before the first group code; it tells the texts' code too.
    bool utf8Mark = false;
    while (reader.Next(codeLine)) {
        if (progress.Stopped()) {
            std::fclose(file);
            progress.TakeBack();
            return kImportCancelled;
        }
        if (lineNumber == 0) utf8Mark = TakeUtf8Mark(codeLine);
        lineNumber += 2;
        int32_t code = 0;
        if (!ParseCode(codeLine, &code)) {
            // Code and value lines out of step: nothing after here can be trusted.
            damaged = !Trim(codeLine).empty() || reader.Next(valueLine);
            if (damaged)
                found = {TextFileProblem::kDamagedLine, lineNumber - 1};
            else
                lineNumber -= 2;  // a blank line at the end: the value line before is the last
            break;
        }
        if (!reader.Next(valueLine)) {
            --lineNumber;  // the code line is the last
            break;
        }
        const std::string_view value = Trim(valueLine);
        if (!inEntities) {
            if (code == 9) {
                headerValue = value == "$ACADVER"       ? &version
                              : value == "$DWGCODEPAGE" ? &codePage
                                                        : nullptr;
            } else if (headerValue && (code == 1 || code == 3)) {
                *headerValue = std::string(value);
                headerValue = nullptr;
            }
            // A section's name only: a layer or block named ENTITIES is no start.
            inEntities = sectionStart && code == 2 && value == "ENTITIES";
            sectionStart = code == 0 && value == "SECTION";
            if (inEntities)
                entities.SetTextEncoding(utf8Mark ? DxfTextEncoding{DxfTextEncoding::kUtf8}
                                                  : DxfTextEncodingOf(version, codePage));
            continue;
        }
        if (code != 0) {
            if (!entities.Group(code, valueLine, lineNumber)) {
                result = -1;
                break;
            }
            continue;
        }
        if (!entities.End()) {
            result = -1;
            break;
        }
        if (value == "EOF" || value == "ENDSEC") {
            sectionEnded = true;
            break;
        }
        entities.Begin(KindOf(value), lineNumber);
    }
    // A file that ends inside its ENTITIES section was cut: its last entity may have lost
    // groups or hold a number cut short.
    if (inEntities && !sectionEnded && !damaged) {
        damaged = true;
        found = {TextFileProblem::kEndsEarly, lineNumber};
    }
    if (problem) *problem = found;
    if (result == 0 && !damaged && !entities.End()) result = -1;
    const bool readError = reader.Error();
    std::fclose(file);
    if (result == -1) {
        appender.Finish();
        return -1;
    }
    if (damaged || readError) {
        progress.TakeBack();
        return kImportReadFailed;
    }
    appender.Finish();
    return 0;
}
