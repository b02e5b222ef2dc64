#include "exchange/dxf_points.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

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

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 Normalised(const Vec3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return n > 0 ? Vec3{v.x / n, v.y / n, v.z / n} : v;
}

// The object axes of an extrusion direction by the arbitrary-axis rule.
struct ObjectAxes {
    bool set = false;
    bool bad = false;  // a direction that is no number
    Vec3 normal{0, 0, 1};
    Vec3 ax{1, 0, 0}, ay{0, 1, 0};
    void Compute() {
        const Vec3 n = normal;
        Vec3 provisional = (std::fabs(n.x) < 1.0 / 64 && std::fabs(n.y) < 1.0 / 64) ? Vec3{n.z, 0, -n.x}
                                                                                   : Vec3{-n.y, n.x, 0};
        ay = Normalised(Cross(n, provisional));
        ax = Cross(ay, n);
    }
    Vec3 ToWorld(const Vec3& p) const {
        return {p.x * ax.x + p.y * ay.x + p.z * normal.x, p.x * ax.y + p.y * ay.y + p.z * normal.y,
                p.x * ax.z + p.y * ay.z + p.z * normal.z};
    }
};

class DxfPointReader {
public:
    DxfPointReader(const DxfImportParams& params, int32_t takeZero, ImportPointAppender& appender,
                   ImportSkippedLines& skipped)
        : m_params(params), m_takeZero(takeZero != 0), m_appender(appender), m_skipped(skipped) {}

    // False when the point block cannot grow.
    bool AddPoint(double x, double y, double z, std::string_view name) {
        if (z == 0 && !m_takeZero) return true;
        double north = m_params.xyMode == 0 ? y : x;
        double east = m_params.xyMode == 0 ? x : y;
        const double scale = m_params.unit == -1 ? 0.001 : m_params.unit == 1 ? 1000.0 : 1.0;
        north *= scale, east *= scale, z *= scale;
        // A number near the largest double can leave none after the unit or the entity's
        // axes: like the background reader, such a vertex is left out.
        if (!std::isfinite(north) || !std::isfinite(east) || !std::isfinite(z)) return true;
        return m_appender.Append(north, east, z, name) != 0;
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

    void Begin(Kind k) {
        m_kind = k;
        m_corners = {};
        m_text.clear();
        m_elevation = 0;
        m_lwX = 0;
        m_entityBad = m_lwVertexBad = false;
        if (k == Kind::kPolyline) m_axes = ObjectAxes{};
    }

    // One group of the current entity, its value on line `lineNumber`; false when the point
    // block cannot grow. A coordinate that is no finite number leaves its entity (or its
    // LWPOLYLINE vertex) out, and the line is reported.
    bool Group(int32_t code, std::string_view value, int64_t lineNumber) {
        if (m_kind == Kind::kNone) return true;
        const bool used = m_kind == Kind::kLwPolyline ? code == 38 || code == 10 || code == 20
                          : m_kind == Kind::kPolyline ? code == 210 || code == 220 || code == 230
                                                      : (code >= 10 && code <= 13) || (code >= 20 && code <= 23) ||
                                                            (code >= 30 && code <= 33);
        double v = 0;
        const bool number = !used || ParseNumberField(value, &v);
        if (m_kind == Kind::kLwPolyline) {
            // Each 20 completes a vertex at the entity's elevation; the vertex count (90)
            // is not trusted to size anything.
            if (code == 38) {
                m_elevation = v;
                if (!number) Bad(&m_entityBad, lineNumber);
            }
            if (code == 10) {
                m_lwX = v;
                if (!number) Bad(&m_lwVertexBad, lineNumber);
            }
            if (code == 20 && Chosen(m_kind)) {
                if (!number) Bad(&m_lwVertexBad, lineNumber);
                const bool bad = m_lwVertexBad || m_entityBad;
                m_lwVertexBad = false;
                return bad || AddPoint(m_lwX, v, m_elevation, {});
            }
            return true;
        }
        if (m_kind == Kind::kPolyline) {
            if (code == 210) m_axes.normal.x = v, m_axes.set = true;
            if (code == 220) m_axes.normal.y = v, m_axes.set = true;
            if (code == 230) m_axes.normal.z = v;
            // Its vertices have no axes to be placed by.
            if (!number) Bad(&m_axes.bad, lineNumber);
            return true;
        }
        if (code == 1 && m_kind == Kind::kText) {
            m_text = std::string(value);
            return true;
        }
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
            if (m_axes.set) m_axes.Compute();
            return true;
        }
        if (k == Kind::kNone || k == Kind::kLwPolyline || !Chosen(k) || m_entityBad) return true;
        if (k == Kind::kVertex && m_axes.bad) return true;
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
        if (k == Kind::kVertex && m_axes.set) m_corners[0] = m_axes.ToWorld(m_corners[0]);
        std::string name;
        if (k == Kind::kText && !DecodeDxfText(m_text, m_encoding, name)) name = m_text;
        for (int c = 0; c < corners; ++c)
            if (!AddPoint(m_corners[c].x, m_corners[c].y, m_corners[c].z, name)) return false;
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
    double m_elevation = 0;
    double m_lwX = 0;
    ObjectAxes m_axes;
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
                                ImportSkippedLines* skipped) {
    DxfImportParams params = StartDxfImportParams();
    if (g_quietMode) {
        params = QuietDxfPointParams();
    } else if (g_paramDialog && g_paramDialog(params) == 0) {
        return kImportCancelled;
    }
    return ReadDxfEntitiesWithParams(path, params, takeZeroElevation, plotMode, addError, errorDigits, skipped);
}

int32_t ReadDxfEntitiesWithParams(const std::filesystem::path& path, const DxfImportParams& params,
                                  int32_t takeZeroElevation, int32_t plotMode, int32_t addError,
                                  int32_t errorDigits, ImportSkippedLines* skipped) {
    g_dataChanged = -1;
    ImportSkippedLines localSkipped;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return kImportCannotOpen;
    const int32_t startCount = g_pointCount;
    ImportPointAppender appender(plotMode, addError, errorDigits, kGrowthStep);
    DxfPointReader entities(params, takeZeroElevation, appender, skipped ? *skipped : localSkipped);
    TextLineReader reader(file);
    std::string_view codeLine, valueLine;
    bool inEntities = false;
    // The header variables that tell how the texts are encoded.
    std::string version, codePage;
    std::string* headerValue = nullptr;
    bool damaged = false;
    int32_t result = 0;
    int64_t lineNumber = 0;  // of the value line
    while (reader.Next(codeLine)) {
        lineNumber += 2;
        int32_t code = 0;
        if (!ParseCode(codeLine, &code)) {
            // Code and value lines out of step: nothing after here can be trusted.
            damaged = !Trim(codeLine).empty() || reader.Next(valueLine);
            break;
        }
        if (!reader.Next(valueLine)) break;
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
            inEntities = code == 2 && value == "ENTITIES";
            if (inEntities) entities.SetTextEncoding(DxfTextEncodingOf(version, codePage));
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
        if (value == "EOF" || value == "ENDSEC") break;
        entities.Begin(KindOf(value));
    }
    if (result == 0 && !damaged && !entities.End()) result = -1;
    const bool readError = reader.Error();
    std::fclose(file);
    if (result == -1) {
        appender.Finish();
        return -1;
    }
    if (damaged || readError) {
        TruncateImportedPoints(startCount);
        return kImportReadFailed;
    }
    appender.Finish();
    return 0;
}
