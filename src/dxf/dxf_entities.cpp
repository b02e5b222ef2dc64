#include "dxf/dxf_entities.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "dxf/dxf_spline.h"
#include "platform/encoding.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kDegree = kPi / 180.0;

bool AllFinite(const std::vector<DxfPoint3>& points) {
    for (const DxfPoint3& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    return true;
}

void CopyName(char* field, size_t size, std::string_view value) {
    const std::string stored = DxfStoredName(value, size);
    std::memset(field, 0, size);
    std::memcpy(field, stored.data(), stored.size());
}

// Layer and colour of an entity; false when it is not drawn (its layer is off or its
// own colour is negative).
bool ResolveLayer(const DxfEntityHead& head, int32_t& layer, int32_t& colour) {
    int32_t layerColour = head.colour;
    FindOrAddDxfLayer(head.layer, layer, layerColour);
    if (layerColour < 0 || head.colour < 0) return false;
    colour = (head.colour == 256 || head.colour == -256) ? layerColour : head.colour;
    return true;
}

// The sheet's entities are not drawn on the ground. Inside a block the reference placing
// it decides: a member's own mark is not looked at.
bool OnSheet(const DxfEntityHead& head, DxfTarget target) { return head.sheet && target == DXF_TARGET_ENTITIES; }

void Cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
}  // namespace

void ResetDxfEntityHead(DxfEntityHead& head) {
    std::memset(&head, 0, sizeof head);
    head.colour = 256;
}

int32_t DxfGroupCode(std::string_view line) {
    int32_t value = -1;
    if (line.size() > kDxfLineLimit || !ReadDxfInteger(line, &value) || value < 0) return -1;
    return value;
}

bool IsDxfGroupCode(std::string_view line, int32_t code) { return DxfGroupCode(line) == code; }

bool MatchesDxfKeyword(std::string_view line, std::string_view keyword) {
    auto drop = [](std::string_view s) {
        if (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
        return s;
    };
    return line.size() <= kDxfLineLimit && drop(line) == drop(keyword);
}

bool ReadDxfNumber(std::string_view text, double* value) { return ParseNumberFieldTinyAsZero(text, value); }

bool ReadDxfInteger(std::string_view text, int32_t* value) {
    return ParseIntegerField(text, INT32_MIN, INT32_MAX, value);
}

bool DxfOnSheet(std::string_view value) {
    // Writers that print every value as a decimal write "1.0"; other readers take its
    // whole part.
    double space = 0;
    return ReadDxfNumber(value, &space) && std::trunc(space) != 0;
}

std::string DxfStoredName(std::string_view value, size_t limit) {
    std::string name(value);
    name += '\n';
    name.resize(Cp932PrefixLength(name, limit - 1));
    return name;
}

bool DxfGroupReader::NextLine(std::string_view& line) {
    if (!m_lines.Next(line)) return false;
    ++lineNumber;
    // Long values too: a UTF-8 text of a hundred Japanese characters passes 255 bytes.
    if (DecodeDxfText(line, encoding, m_decoded)) line = m_decoded;
    return true;
}

bool DxfGroupReader::NextPair(int32_t& code, std::string_view& value) {
    std::string_view line;
    if (!NextLine(line) || line.empty()) return false;
    code = DxfGroupCode(line);
    if (code == 0) return false;
    // A code line that holds no group code (a line doubled or lost before it) has put the
    // codes out of step with their values: read on, values would be taken for codes and
    // the entity drawn from the wrong numbers. It is left out, and the scan goes on from
    // the next line, where the next entity's keyword is found. A negative whole number is
    // still read as a code with its value, as before.
    if (int32_t whole = 0; code < 0 && !(line.size() <= kDxfLineLimit && ReadDxfInteger(line, &whole))) {
        if (!refused) refusedLine = lineNumber;
        refused = true;
        return false;
    }
    if (!NextLine(value) || value.empty()) return false;
    return true;
}

double DxfGroupReader::Number(std::string_view value) {
    double v = 0;
    if (ReadDxfNumber(value, &v)) return v;
    if (!refused) refusedLine = lineNumber;
    refused = true;
    return 0;
}

int32_t DxfGroupReader::Integer(std::string_view value) {
    int32_t v = 0;
    if (ReadDxfInteger(value, &v)) return v;
    if (!refused) refusedLine = lineNumber;
    refused = true;
    return 0;
}

bool ComputeOcsAxes(const double normal[3], double xAxis[3], double yAxis[3]) {
    double n[3] = {normal[0], normal[1], normal[2]};
    if ((n[0] == 0 && n[1] == 0 && (n[2] == 0 || n[2] == 1))) return false;
    // A direction given at some other length means the same direction.
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (!(length > 0) || !std::isfinite(length)) return false;
    for (double& c : n) c /= length;
    // Which axis the provisional one comes from, decided in long double: the double length
    // can round a component a hair below 1/64 onto it and turn the axes by a quarter.
    const long double exact = std::sqrt(static_cast<long double>(normal[0]) * normal[0] +
                                        static_cast<long double>(normal[1]) * normal[1] +
                                        static_cast<long double>(normal[2]) * normal[2]);
    double preliminary[3];
    if (std::fabs(normal[0] / exact) < 1.0L / 64 && std::fabs(normal[1] / exact) < 1.0L / 64) {
        preliminary[0] = n[2];
        preliminary[1] = 0;
        preliminary[2] = -n[0];
    } else {
        preliminary[0] = -n[1];
        preliminary[1] = n[0];
        preliminary[2] = 0;
    }
    Cross(n, preliminary, yAxis);
    const double yl = std::sqrt(yAxis[0] * yAxis[0] + yAxis[1] * yAxis[1] + yAxis[2] * yAxis[2]);
    for (int i = 0; i < 3; ++i) yAxis[i] /= yl;
    Cross(yAxis, n, xAxis);
    return true;
}

void ApplyOcs(const double normal[3], std::vector<DxfPoint3>& points) {
    double xa[3], ya[3];
    if (!ComputeOcsAxes(normal, xa, ya)) return;
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    const double n[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
    for (DxfPoint3& p : points) {
        const DxfPoint3 q = p;
        p.x = q.x * xa[0] + q.y * ya[0] + q.z * n[0];
        p.y = q.x * xa[1] + q.y * ya[1] + q.z * n[1];
        p.z = q.x * xa[2] + q.y * ya[2] + q.z * n[2];
    }
}

int32_t DxfChordSegments(double radius) {
    if (!(radius > 0.0005) || !std::isfinite(radius)) return 0;
    const double c = std::acos(std::fabs((radius - 0.001) / radius));
    if (!(c > 0)) return 0;
    const double a = 1 + std::trunc(kPi / c);
    return a > kMaxDxfChordSegments ? kMaxDxfChordSegments : static_cast<int32_t>(a);
}

namespace {
// From this radius on a step of 10 degrees strays more than 7 cm from the curve: the step
// becomes the one that keeps within a millimetre (or as close as the cap allows).
constexpr double kDxfChordRadius = 20;

double ChordStepDegrees(double radius) {
    if (!(radius >= kDxfChordRadius)) return 360;
    const int32_t n = DxfChordSegments(radius);
    return 360.0 / (n > 0 ? n : kMaxDxfChordSegments);
}
}  // namespace

void DivideDxfArc(const DxfPoint3& centre, double radius, double startDeg, double endDeg,
                  std::vector<DxfPoint3>& out) {
    out.clear();
    // Angles of any size describe the same arc: the start is brought into [0, 360) and
    // the sweep into (0, 360], so a huge or wound-up angle costs no more than a circle.
    double start = std::fmod(startDeg, 360.0);
    if (start < 0) start += 360.0;
    double end = std::fmod(endDeg, 360.0);
    if (end < 0) end += 360.0;
    if (start > end) end += 360.0;
    double sweep = end - start;
    if (sweep == 0 && startDeg != endDeg && std::fmod(endDeg - startDeg, 360.0) == 0) sweep = 360.0;
    end = start + sweep;
    double step = 10;
    if (sweep < 1)
        step = 0.2;
    else if (sweep < 10)
        step = 1;
    else if (sweep < 50)
        step = 5;
    step = std::min(step, ChordStepDegrees(radius));
    double angle = start;
    bool last = false;
    for (int32_t guard = 0; guard < 2 * kMaxDxfChordSegments; ++guard) {
        const double a = (angle >= 360 ? angle - 360 : angle) * kDegree;
        out.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a), centre.z});
        if (last) break;
        angle += step;
        if (angle > end) {
            angle = end;
            last = true;
        }
    }
}

void DivideDxfCircle(const DxfPoint3& centre, double radius, std::vector<DxfPoint3>& out) {
    out.clear();
    double step = 10;
    if (radius < 1)
        step = 40;
    else if (radius < 10)
        step = 30;
    else if (radius < kDxfChordRadius)
        step = 20;
    int32_t n = static_cast<int32_t>(360 / step);
    if (radius >= kDxfChordRadius) {
        n = std::max(n, static_cast<int32_t>(std::lround(360 / ChordStepDegrees(radius))));
        step = 360.0 / n;
    }
    for (int32_t i = 0; i <= n; ++i) {
        double angle = i * step;
        if (angle >= 360 || i == n) angle = 0;
        out.push_back({centre.x + radius * std::cos(angle * kDegree), centre.y + radius * std::sin(angle * kDegree),
                       centre.z});
    }
}

bool ComputeBulgeArc(bool clockwise, double includedAngle, const DxfPoint3& p1, const DxfPoint3& p2,
                     double& centreX, double& centreY, double& radius, int32_t& segments, double& step,
                     double& startAngle, double& endAngle) {
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    const double chord = std::hypot(dx, dy);
    const double half = std::fabs(includedAngle) / 2;
    if (!(chord > 0) || !std::isfinite(chord) || !(std::sin(half) > 0)) return false;
    radius = (chord / 2) / std::sin(half);
    if (!(radius > 0.0005) || !std::isfinite(radius)) return false;
    const double alpha = (kPi - std::fabs(includedAngle)) / 2;
    const double turn = clockwise ? -alpha : alpha;
    const double ux = dx / chord, uy = dy / chord;
    centreX = p1.x + radius * (ux * std::cos(turn) - uy * std::sin(turn));
    centreY = p1.y + radius * (ux * std::sin(turn) + uy * std::cos(turn));
    segments = DxfChordSegments(radius);
    if (segments == 0) return false;
    step = 2 * kPi / segments;
    auto wrap = [](double v) {
        v = std::fmod(v, 2 * kPi);
        return v < 0 ? v + 2 * kPi : v;
    };
    startAngle = wrap(std::atan2(p1.y - centreY, p1.x - centreX));
    endAngle = wrap(std::atan2(p2.y - centreY, p2.x - centreX));
    if (clockwise) {
        if (startAngle < endAngle) endAngle -= 2 * kPi;
    } else if (startAngle > endAngle) {
        startAngle -= 2 * kPi;
    }
    return true;
}

void TessellateBulgeArc(const DxfPoint3& p1, const DxfPoint3& p2, double bulge, std::vector<DxfPoint3>& out) {
    const double theta = 4 * std::atan(bulge);
    const bool clockwise = theta <= 0;
    double cx, cy, r, step, start, end;
    int32_t segments;
    if (!ComputeBulgeArc(clockwise, theta, p1, p2, cx, cy, r, segments, step, start, end)) return;
    for (int32_t j = 0; j < segments; ++j) {
        const double angle = clockwise ? start - j * step : start + j * step;
        if (clockwise ? angle < end : angle > end) break;
        // The arc starts on p1 itself, not on its rounded image.
        if (j == 0)
            out.push_back({p1.x, p1.y, 0});
        else
            out.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle), 0});
    }
}

bool ExpandBulges(const std::vector<DxfBulgePoint>& in, std::vector<DxfPoint3>& out) {
    out.clear();
    // At least one point a vertex: a long polyline grows its list once, not a million times.
    out.reserve(in.size());
    std::vector<DxfPoint3> arc;
    const size_t limit = static_cast<size_t>(std::max(g_dxfElementLimit, 0));
    for (size_t i = 0; i < in.size(); ++i) {
        if (out.size() > limit) return false;
        if (i > 0 && in[i - 1].bulge != 0) {
            const DxfBulgePoint& a = in[i - 1];
            const DxfBulgePoint& b = in[i];
            arc.clear();
            TessellateBulgeArc({a.x, a.y, a.z}, {b.x, b.y, b.z}, a.bulge, arc);
            const double c = static_cast<double>(arc.size());
            for (size_t j = 0; j < arc.size(); ++j)
                out.push_back({arc[j].x, arc[j].y, a.z + (b.z - a.z) * static_cast<double>(j) / c});
        }
        out.push_back({in[i].x, in[i].y, in[i].z});
    }
    return out.size() <= limit;
}

bool DxfTextStandsOnAlignmentPoint(int32_t horizontal, int32_t vertical) {
    // Aligned, middle and fitted texts know no vertical setting.
    if (horizontal >= 3) return horizontal == 4;
    return horizontal >= 0 && vertical >= 0 && vertical <= 3 && (horizontal != 0 || vertical != 0);
}

namespace {
// The symbol of a %%c, %%d or %%p code, or none. CP932 has no Ø: a diameter is written φ,
// as Japanese drawings write it.
const char* PercentCodeSymbol(char code) {
    switch (code | 0x20) {
        case 'c': return "\x83\xD3";
        case 'd': return "\x81\x8B";
        case 'p': return "\x81\x7D";
        default: return nullptr;
    }
}

// Whether a caret before `c` stands for a control character (^@ ... ^_).
bool IsCaretControl(char c) { return c >= '@' && c <= '_'; }

// A caret before a blank is a caret: that is how a drawing holds one. One before @ ... _ is
// the control character a value cannot hold: a tab stays a tab, a line feed of an MTEXT
// breaks its line as \P does, the others show nothing (a NUL would end the text).
std::string CaretsDecoded(std::string_view value, bool mtext) {
    std::string s;
    s.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size() && IsCaretControl(value[i + 1])) {
            const char code = value[++i];
            if (code == 'I') s += '\t';
            else if (code == 'J' && mtext) s += "\\P";
            continue;
        }
        s += value[i];
        if (IsCp932LeadByte(static_cast<unsigned char>(value[i])) && i + 1 < value.size()) s += value[++i];
        else if (value[i] == '^' && i + 1 < value.size() && value[i + 1] == ' ') ++i;
    }
    return s;
}
}  // namespace

// The text height after an MTEXT's height code ("\H2.5;" in drawing units, "\H3x;" times
// the height before). A negative one counts by its size, as other readers take it; one that
// is no number, or 0, changes nothing.
double HeightAfterCode(std::string_view code, double height) {
    const bool relative = !code.empty() && code.back() == 'x';
    if (relative) code.remove_suffix(1);
    double v = 0;
    if (!ParseNumberField(code, &v)) return height;
    v = std::fabs(v);
    if (!(v > 0)) return height;
    const double h = relative ? height * v : v;
    return std::isfinite(h) && h > 0 ? h : height;
}

std::string StripDxfTextFormatting(std::string_view raw, bool mtext, DxfMTextLines* lines) {
    const std::string decoded = CaretsDecoded(raw, mtext);
    const std::string_view value = decoded;
    // The line being read, and the one kept once it has ended.
    std::string text, kept;
    bool keptDone = false;
    // The height in effect, braces keeping a change to the group they close, and that of the
    // first character the kept line shows: the one it is drawn at.
    double height = lines ? lines->keptHeight : 0;
    std::vector<double> groups;
    // Each line stands as high as the tallest character it shows; one that shows none, as
    // high as the height in effect where it ends.
    double lineHeight = 0, heights = 0, lastHeight = 0, above = 0;
    int64_t line = 0, lineCount = 0;
    bool shown = false, lineShown = false;
    size_t checked = 0;
    auto noteShown = [&] {
        if (text.find_first_not_of(' ', checked) != std::string::npos) {
            lineShown = true;
            lineHeight = std::max(lineHeight, height);
            if (!shown && !keptDone) {
                shown = true;
                if (lines) lines->keptHeight = height;
            }
        }
        checked = text.size();
    };
    auto endLine = [&] {
        const double h = lineShown ? lineHeight : height;
        heights += h;
        lastHeight = h;
        ++lineCount;
        if (!keptDone && !lineShown) above += h;
    };
    // Where the next ';' stands, found once for all the codes before it.
    size_t semicolon = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        noteShown();
        const char c = value[i];
        const char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (c == '\\') {
            if (semicolon != std::string_view::npos && semicolon <= i) semicolon = value.find(';', i);
            const bool valueCode =
                std::string_view("AacCfFHQTWpS").find(next) != std::string_view::npos && semicolon != std::string_view::npos;
            // In a TEXT only a code closed by its ';' is one: other backslashes are characters
            // (a yen sign is a backslash in CP932).
            if (!mtext) {
                if (valueCode) i = semicolon;
                else text += c;
                continue;
            }
            if (next == '\0') continue;
            // A paragraph break ends the line kept, unless nothing stood on it yet: then the
            // first line that shows something is kept. A column break parts words and so
            // does a non-breaking space; the switches carry no value and no ';'; an escaped
            // backslash or brace is the character.
            if (next == 'P') {
                endLine();
                if (!keptDone) {
                    if (lineShown) {
                        keptDone = true;
                        kept = std::move(text);
                    } else {
                        ++line;
                    }
                }
                text.clear();
                checked = 0;
                lineHeight = 0;
                lineShown = false;
                ++i;
                continue;
            }
            if (next == 'N' || next == '~') {
                text += ' ';
                ++i;
                continue;
            }
            if (std::string_view("LlOoKkX").find(next) != std::string_view::npos) {
                ++i;
                continue;
            }
            if (next == '\\' || next == '{' || next == '}') {
                text += value[++i];
                continue;
            }
            // A code no ';' closes is no code: its characters stay.
            if (semicolon == std::string_view::npos) {
                text += c;
                continue;
            }
            // A stacked fraction shows its parts ("1/2").
            if (next == 'S') text.append(value.substr(i + 2, semicolon - i - 2));
            if (next == 'H') height = HeightAfterCode(value.substr(i + 2, semicolon - i - 2), height);
            i = semicolon;
            continue;
        }
        if (c == '{' && mtext) {
            groups.push_back(height);
            continue;
        }
        if (c == '}' && mtext) {
            if (!groups.empty()) {
                height = groups.back();
                groups.pop_back();
            }
            continue;
        }
        if (c == '%' && next == '%') {
            const char code = i + 2 < value.size() ? value[i + 2] : '\0';
            if (const char* symbol = PercentCodeSymbol(code)) {
                text += symbol;
                i += 2;
                continue;
            }
            // A TEXT's underline, overline and strike switches draw nothing, nor does a
            // "%%" that ends it.
            if (!mtext && (code == '\0' || std::string_view("kKoOuU").find(code) != std::string_view::npos)) {
                i += 2;
                continue;
            }
        }
        text += c;
        // The trail byte of a double-byte character may be a backslash or a brace: it
        // belongs to the character.
        if (IsCp932LeadByte(static_cast<unsigned char>(c)) && i + 1 < value.size()) text += value[++i];
    }
    noteShown();
    // A break that ends the text starts no line.
    if (!text.empty()) endLine();
    if (!keptDone) {
        kept = std::move(text);
        if (!lineShown) {
            line = 0;
            above = 0;
        }
    }
    if (lines) {
        lines->kept = line;
        lines->above = above;
        lines->count = lineCount;
        lines->allButLast = heights - lastHeight;
        lines->last = lastHeight;
    }
    text = std::move(kept);
    if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    text.resize(Cp932PrefixLength(text, kDxfTextBytes));
    return text;
}

void EmitDxfPolyline(const DxfEntityHead& head, DxfTarget& target, std::vector<DxfPoint3>& points,
                     uint8_t forcedPen) {
    struct Free {
        std::vector<DxfPoint3>& p;
        ~Free() { p.clear(); }
    } freeList{points};
    if ((target != DXF_TARGET_BLOCKS && target != DXF_TARGET_ENTITIES) || points.empty()) return;
    if (forcedPen == 0 && points.size() < 2) return;
    if (OnSheet(head, target)) return;
    ApplyOcs(head.extrusion, points);
    if (!AllFinite(points)) return;
    int32_t layer = 0, colour = 0;
    if (!ResolveLayer(head, layer, colour)) return;
    if (points.size() > static_cast<size_t>(INT32_MAX - 200)) return;
    if (EnsureDxfCapacity(target, static_cast<int32_t>(points.size()) + 100) < 0) return;
    for (size_t i = 0; i < points.size(); ++i) {
        const DxfPoint3& p = points[i];
        DxfElement& e = AppendDxfRecord(target);
        std::memset(&e, 0, sizeof e);
        e.layer = layer;
        e.colour = colour;
        e.pen = forcedPen ? forcedPen : (i == 0 ? DXF_PEN_MOVE : DXF_PEN_DRAW);
        e.x = e.sourceX = p.y;
        e.y = e.sourceY = p.x;
        e.z = p.z;
    }
}

void EmitDxfText(const DxfEntityHead& head, DxfTarget& target, const DxfPoint3& position, double height,
                 double angle, std::string_view text, uint8_t horizontal,
                 uint8_t vertical) {
    if ((target != DXF_TARGET_BLOCKS && target != DXF_TARGET_ENTITIES) || text.empty()) return;
    if (OnSheet(head, target)) return;
    // A place its own axes carry beyond the largest double is nowhere, as for polylines.
    if (!AllFinite({position}) || !std::isfinite(height) || !std::isfinite(angle)) return;
    int32_t layer = 0, colour = 0;
    if (!ResolveLayer(head, layer, colour)) return;
    if (EnsureDxfCapacity(target, 100) < 0) return;
    DxfElement& e = AppendDxfRecord(target);
    std::memset(&e, 0, sizeof e);
    e.pen = DXF_PEN_TEXT;
    e.layer = layer;
    e.colour = colour;
    e.x = e.sourceX = position.y;
    e.y = e.sourceY = position.x;
    e.z = position.z;
    e.textHeight = height;
    e.textAngle = angle;
    e.textHorizontal = horizontal;
    e.textVertical = vertical;
    const size_t n = Cp932PrefixLength(text, sizeof e.text - 1);
    std::memcpy(e.text, text.data(), n);
}

namespace {
// Groups every kind reads into its head.
bool HeadGroup(DxfGroupReader& r, DxfEntityHead& head, int32_t code, std::string_view value, bool extrusion) {
    switch (code) {
        case 8:
            CopyName(head.layer, sizeof head.layer, value);
            return true;
        case 62:
            head.colour = r.Integer(value);
            return true;
        case 67:
            head.sheet = DxfOnSheet(value);
            return true;
        case 210:
        case 220:
        case 230:
            if (!extrusion) return false;
            head.extrusion[(code - 210) / 10] = r.Number(value);
            return true;
        default:
            return false;
    }
}

void ReadPointEntities(DxfGroupReader& r, DxfEntityHead& head, DxfPoint3* corners, int32_t cornerCount) {
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        if (HeadGroup(r, head, code, value, true)) continue;
        const int32_t axis = code / 10 - 1;  // 10..13 x, 20..23 y, 30..33 z
        const int32_t index = code % 10;
        if (code >= 10 && code < 40 && index < cornerCount) {
            double& field = axis == 0 ? corners[index].x : axis == 1 ? corners[index].y : corners[index].z;
            field = r.Number(value);
        }
    }
}

void ReadLineLike(DxfEntityKind kind, DxfGroupReader& r, DxfEntityRun& run) {
    DxfEntityHead head;
    ResetDxfEntityHead(head);
    DxfPoint3 c[4] = {};
    const int32_t count = kind == DxfEntityKind::kPoint ? 1 : kind == DxfEntityKind::kLine ? 2 : 4;
    ReadPointEntities(r, head, c, count);
    if (r.refused) return;
    // Lines, points and faces stand in world coordinates whatever their extrusion; a SOLID
    // stands in its own.
    if (kind != DxfEntityKind::kSolid) head.extrusion[0] = head.extrusion[1] = head.extrusion[2] = 0;
    run.points.assign(c, c + count);
    if (kind == DxfEntityKind::k3dFace || kind == DxfEntityKind::kSolid) {
        // A SOLID is filled 1-2-4-3. A fourth corner on the third makes a triangle; the
        // outline closes on the first corner.
        if (kind == DxfEntityKind::kSolid) std::swap(run.points[2], run.points[3]);
        if (c[3].x == c[2].x && c[3].y == c[2].y && c[3].z == c[2].z) run.points.pop_back();
        run.points.push_back(run.points.front());
    }
    EmitDxfPolyline(head, run.target, run.points, kind == DxfEntityKind::kPoint ? DXF_PEN_POINT : 0);
}

void ReadArcOrCircle(bool arc, DxfGroupReader& r, DxfEntityRun& run) {
    DxfEntityHead head;
    ResetDxfEntityHead(head);
    DxfPoint3 centre{};
    double radius = 0, start = 0, end = 0;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        if (HeadGroup(r, head, code, value, true)) continue;
        switch (code) {
            case 10: centre.x = r.Number(value); break;
            case 20: centre.y = r.Number(value); break;
            case 30: centre.z = r.Number(value); break;
            case 40: radius = r.Number(value); break;
            case 50: start = r.Number(value); break;
            case 51: end = r.Number(value); break;
            default: break;
        }
    }
    if (r.refused) return;
    if (arc)
        DivideDxfArc(centre, radius, start, end, run.points);
    else
        DivideDxfCircle(centre, radius, run.points);
    EmitDxfPolyline(head, run.target, run.points, 0);
}

void ReadText(bool mtext, DxfGroupReader& r, DxfEntityRun& run) {
    DxfEntityHead head;
    ResetDxfEntityHead(head);
    DxfPoint3 position{};
    DxfPoint3 alignment{};
    bool hasAlignment = false;
    int64_t alignmentBadLine = 0;
    int32_t horizontal = 0, vertical = 0;
    int32_t attachment = 1;  // of an MTEXT: 1 top left ... 9 bottom right
    double direction[2] = {0, 0};  // of an MTEXT: its baseline's direction, before its angle
    double height = 0, angle = 0;
    double spacingFactor = 1;  // of an MTEXT (44)
    // A long MTEXT comes in chunks (group 3) before its last part (group 1); its lines below
    // the one kept set where that one stands, so all of them are read.
    std::string chunks, last;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        // A TEXT stands in its own coordinate system; an MTEXT's point is a world one.
        if (HeadGroup(r, head, code, value, !mtext)) continue;
        switch (code) {
            case 10: position.x = r.Number(value); break;
            case 20: position.y = r.Number(value); break;
            case 30: position.z = r.Number(value); break;
            case 11:
            case 21:
            case 31:
                if (mtext) {
                    if (code != 31) direction[code == 21] = r.Number(value);
                    break;
                }
                // Read only when the text stands on it: a left-set text is drawn whatever it holds.
                if (!ReadDxfNumber(value, &(code == 11 ? alignment.x : code == 21 ? alignment.y : alignment.z)) &&
                    alignmentBadLine == 0)
                    alignmentBadLine = r.lineNumber;
                hasAlignment = true;
                break;
            // A justification that holds no number leaves the text's place unknown: the
            // entity is refused with its line as any other damaged number. One out of the
            // known range is set as the writer's default.
            case 72:
            case 73:
                if (!mtext) (code == 72 ? horizontal : vertical) = r.Integer(value);
                break;
            case 71:
                if (mtext && ((attachment = r.Integer(value)) < 1 || attachment > 9)) attachment = 1;
                break;
            case 40: height = r.Number(value); break;
            case 50: angle = r.Number(value); break;
            case 1: last.assign(value); break;
            case 3:
                if (mtext) chunks.append(value);
                break;
            case 44:
                // Taken as it stands, as other readers lay the lines out by it.
                if (mtext && (!ReadDxfNumber(value, &spacingFactor) || !std::isfinite(spacingFactor)))
                    spacingFactor = 1;
                break;
            default: break;
        }
    }
    if (r.refused) return;
    DxfMTextLines lines;
    lines.keptHeight = height;
    chunks += last;
    const std::string text = StripDxfTextFormatting(chunks, mtext, &lines);
    // A text set right, centred or by its middle stands on its alignment point; the first
    // point is then only where the writer last laid it out, often nowhere (0, 0), and stands
    // in for the alignment point only when that is missing. Aligned and fitted texts run from
    // the first point, as left-set ones do.
    uint8_t storedHorizontal = DXF_TEXT_LEFT, storedVertical = DXF_TEXT_BASELINE;
    if (!mtext && DxfTextStandsOnAlignmentPoint(horizontal, vertical)) {
        if (alignmentBadLine != 0) {
            r.refused = true;
            r.refusedLine = alignmentBadLine;
            return;
        }
        if (hasAlignment) position = alignment;
        storedHorizontal = static_cast<uint8_t>(horizontal);
        storedVertical = horizontal == DXF_TEXT_MIDDLE ? DXF_TEXT_BASELINE : static_cast<uint8_t>(vertical);
    }
    // An MTEXT's point is the corner or middle its attachment names, rows from the top,
    // columns from the left; its one kept line is then set as a TEXT of that justification.
    if (mtext) {
        // A direction given turns the text whatever its angle says.
        if ((direction[0] != 0 || direction[1] != 0) && std::isfinite(direction[0]) && std::isfinite(direction[1])) {
            angle = std::atan2(direction[1], direction[0]) / kDegree;
            if (angle < 0) angle += 360;
        }
        storedHorizontal = static_cast<uint8_t>((attachment - 1) % 3);
        storedVertical = static_cast<uint8_t>(DXF_TEXT_TOP - (attachment - 1) / 3);
        // Each line's top stands 5/3 of the height of the line before times the factor below
        // that line's top; the text's bottom is the last line's baseline. Set by its top the text's
        // top is the point, by its middle the point halves the text, by its bottom it is the
        // bottom. The line kept stands lower by the empty lines before it.
        const int row = (attachment - 1) / 3;
        const double spacing = spacingFactor * 5.0 / 3.0;
        const double rise =
            lines.count == 0 ? 0
                             : 0.5 * row * (lines.last + spacing * lines.allButLast - lines.keptHeight) - spacing * lines.above;
        if (rise != 0) {
            position.x -= rise * std::sin(angle * kDegree);
            position.y += rise * std::cos(angle * kDegree);
        }
    }
    if (!mtext) {
        double xAxis[3], yAxis[3];
        if (ComputeOcsAxes(head.extrusion, xAxis, yAxis)) {
            // Upside down the text runs the other way: its angle is that of its baseline
            // as the drawing shows it.
            std::vector<DxfPoint3> placed{position, {std::cos(angle * kDegree), std::sin(angle * kDegree), 0}};
            ApplyOcs(head.extrusion, placed);
            position = placed[0];
            if (placed[1].x != 0 || placed[1].y != 0) {
                angle = std::atan2(placed[1].y, placed[1].x) / kDegree;
                if (angle < 0) angle += 360;
            }
        }
    }
    // An MTEXT's kept line is drawn at the height its codes give its first character.
    EmitDxfText(head, run.target, position, mtext ? lines.keptHeight : height, angle, text, storedHorizontal,
                storedVertical);
}

// A polyface mesh draws the edges of its faces that are not hidden; its vertices alone
// are no line. A face naming a vertex the mesh lacks is left out.
void EmitPolyfaceFaces(DxfEntityRun& run) {
    DxfPendingPolyline& p = run.pending;
    const int32_t count = static_cast<int32_t>(p.vertices.size());
    for (const std::array<int32_t, 4>& face : p.faces) {
        int32_t ring[4];
        int32_t n = 0;
        bool known = true;
        for (const int32_t v : face) {
            if (v == 0) continue;
            known = known && v != INT32_MIN && std::abs(v) <= count;
            ring[n++] = v;
        }
        if (!known || n < 2) continue;
        // From the edge after a hidden one, so that a run of shown edges is one line.
        int32_t first = 0;
        for (int32_t i = 0; i < n; ++i)
            if (ring[i] < 0) {
                first = (i + 1) % n;
                break;
            }
        auto vertex = [&](int32_t k) {
            const DxfBulgePoint& b = p.vertices[static_cast<size_t>(std::abs(ring[k % n]) - 1)];
            return DxfPoint3{b.x, b.y, b.z};
        };
        run.points.clear();
        for (int32_t k = first; k < first + n; ++k) {
            if (ring[k % n] > 0) {
                if (run.points.empty()) run.points.push_back(vertex(k));
                run.points.push_back(vertex(k + 1));
            } else if (!run.points.empty()) {
                EmitDxfPolyline(p.head, run.target, run.points, 0);
            }
        }
        if (!run.points.empty()) EmitDxfPolyline(p.head, run.target, run.points, 0);
    }
}

// A polygon mesh of M by N vertices, given row by row, draws its rows and its columns:
// as one line its rows would be joined end to start. Bit 1 of 70 closes the columns,
// bit 32 the rows.
void EmitPolygonMesh(DxfEntityRun& run) {
    DxfPendingPolyline& p = run.pending;
    const auto at = [&](int32_t m, int32_t n) {
        const size_t i = static_cast<size_t>(m) * static_cast<size_t>(p.meshN) + static_cast<size_t>(n);
        return DxfPoint3{p.vertices[i].x, p.vertices[i].y, p.vertices[i].z};
    };
    for (int32_t m = 0; m < p.meshM; ++m) {
        for (int32_t n = 0; n < p.meshN; ++n) run.points.push_back(at(m, n));
        if (p.flags & 32) run.points.push_back(at(m, 0));
        EmitDxfPolyline(p.head, run.target, run.points, 0);
    }
    for (int32_t n = 0; n < p.meshN; ++n) {
        for (int32_t m = 0; m < p.meshM; ++m) run.points.push_back(at(m, n));
        if (p.flags & 1) run.points.push_back(at(0, n));
        EmitDxfPolyline(p.head, run.target, run.points, 0);
    }
}

void EmitPending(DxfEntityRun& run) {
    DxfPendingPolyline& p = run.pending;
    if (p.flags & 64) {
        EmitPolyfaceFaces(run);
    } else if ((p.flags & 16) && p.meshM > 0 && p.meshN > 0 &&
               p.vertices.size() == static_cast<size_t>(p.meshM) * static_cast<size_t>(p.meshN)) {
        run.points.clear();
        EmitPolygonMesh(run);
    } else if (!p.vertices.empty()) {
        // A 2D polyline keeps its height in the header; its vertices often carry 0. A
        // header at 0 leaves the vertices' own heights, as drawings have been read.
        const bool twoD = (p.flags & (8 | 16 | 64)) == 0;
        if (twoD && p.elevation != 0)
            for (DxfBulgePoint& v : p.vertices) v.z = p.elevation;
        if (p.closed) p.vertices.push_back(p.vertices.front());
        if (ExpandBulges(p.vertices, run.points))
            EmitDxfPolyline(p.head, run.target, run.points, 0);
        else if (run.target == DXF_TARGET_BLOCKS || run.target == DXF_TARGET_ENTITIES)
            run.target = DXF_TARGET_FAILED;
    }
    ResetDxfEntityHead(p.head);
    p.vertices.clear();
    p.faces.clear();
    p.closed = false;
    p.flags = 0;
    p.meshM = p.meshN = 0;
    p.elevation = 0;
    p.open = false;
}

// A polyline is kept whole or not at all: one of more vertices (or faces) than the store may
// hold elements makes the drawing too big, as any other entity that does not fit.
bool TooManyVertices(size_t held, DxfEntityRun& run) {
    if (held < static_cast<size_t>(std::max(g_dxfElementLimit, 0))) return false;
    if (run.target == DXF_TARGET_BLOCKS || run.target == DXF_TARGET_ENTITIES) run.target = DXF_TARGET_FAILED;
    return true;
}

void ReadPolyline(DxfGroupReader& r, DxfEntityRun& run) {
    DxfPendingPolyline& p = run.pending;
    p.vertices.clear();
    p.faces.clear();
    ResetDxfEntityHead(p.head);
    p.closed = false;
    p.flags = 0;
    p.meshM = p.meshN = 0;
    p.elevation = 0;
    p.open = true;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        if (HeadGroup(r, p.head, code, value, true)) continue;
        if (code == 70) {
            p.flags = r.Integer(value);
            p.closed = (p.flags & 1) != 0;
        }
        if (code == 30) p.elevation = r.Number(value);
        if (code == 71) p.meshM = r.Integer(value);
        if (code == 72) p.meshN = r.Integer(value);
    }
    // A header with a value that holds no number takes its vertices with it.
    if (r.refused) p.head.colour = -1;
}

void ReadVertex(DxfGroupReader& r, DxfEntityRun& run) {
    DxfBulgePoint v{};
    int32_t flags = 0;
    std::array<int32_t, 4> face{};
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        switch (code) {
            case 10: v.x = r.Number(value); break;
            case 20: v.y = r.Number(value); break;
            case 30: v.z = r.Number(value); break;
            case 42: v.bulge = r.Number(value); break;
            case 70: flags = r.Integer(value); break;
            case 71:
            case 72:
            case 73:
            case 74: face[static_cast<size_t>(code - 71)] = r.Integer(value); break;
            default: break;
        }
    }
    if (r.refused) return;
    DxfPendingPolyline& p = run.pending;
    // A face record of a polyface mesh holds vertex numbers, no place: its 10/20/30 are
    // the origin.
    if ((p.flags & 64) && (flags & 128) && !(flags & 64)) {
        if (!TooManyVertices(p.faces.size(), run)) p.faces.push_back(face);
        return;
    }
    // The frame a spline-fitted polyline keeps of its control points (vertex bit 16) is not
    // drawn: the fitted vertices are the line.
    if ((flags & 16) && !(p.flags & (16 | 64))) return;
    if (!TooManyVertices(p.vertices.size(), run)) p.vertices.push_back(v);
}

void ReadLwPolyline(DxfGroupReader& r, DxfEntityRun& run) {
    DxfEntityHead head;
    ResetDxfEntityHead(head);
    std::vector<DxfBulgePoint>& vertices = run.bulgePoints;
    vertices.clear();
    double x = 0, elevation = 0;
    int32_t flags = 0;
    bool dropped = false;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        if (HeadGroup(r, head, code, value, true)) continue;
        switch (code) {
            case 38: elevation = r.Number(value); break;
            case 70: flags = r.Integer(value); break;
            case 10: x = r.Number(value); break;
            case 20:
                if (!TooManyVertices(vertices.size(), run)) {
                    vertices.push_back({x, r.Number(value), elevation, 0});
                    dropped = false;
                } else {
                    dropped = true;
                }
                break;
            case 42:
                if (!vertices.empty() && !dropped) vertices.back().bulge = r.Number(value);
                break;
            default: break;
        }
    }
    if (r.refused || vertices.empty() || dropped) return;
    // The elevation may come after the vertices.
    for (DxfBulgePoint& v : vertices) v.z = elevation;
    // 70 holds bits: 129 is closed too, its linetype drawn on through the vertices.
    if (flags & 1) vertices.push_back(vertices.front());
    if (!ExpandBulges(vertices, run.points)) {
        if (run.target == DXF_TARGET_BLOCKS || run.target == DXF_TARGET_ENTITIES) run.target = DXF_TARGET_FAILED;
        return;
    }
    EmitDxfPolyline(head, run.target, run.points, 0);
}

void ReadSpline(DxfGroupReader& r, DxfEntityRun& run) {
    DxfSplineRecord spline;
    ResetDxfEntityHead(spline.head);
    spline.quality = run.splineQuality;
    bool tooManyControlPoints = false;
    double x = 0;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        if (HeadGroup(r, spline.head, code, value, true)) continue;
        switch (code) {
            case 10: x = r.Number(value); break;
            case 20:
                if (spline.control.size() < static_cast<size_t>(kMaxDxfSplineControlPoints))
                    spline.control.push_back({x, r.Number(value), 0});
                else
                    tooManyControlPoints = true;
                break;
            case 30:
                if (!spline.control.empty()) spline.control.back().z = r.Number(value);
                break;
            case 40:
                if (spline.knots.size() < static_cast<size_t>(kMaxDxfSplineControlPoints) + 64)
                    spline.knots.push_back(r.Number(value));
                break;
            case 41:
                if (spline.weights.size() < static_cast<size_t>(kMaxDxfSplineControlPoints))
                    spline.weights.push_back(r.Number(value));
                break;
            case 12: spline.startTangent.x = r.Number(value); break;
            case 22: spline.startTangent.y = r.Number(value); break;
            case 32: spline.startTangent.z = r.Number(value); break;
            case 13: spline.endTangent.x = r.Number(value); break;
            case 23: spline.endTangent.y = r.Number(value); break;
            case 33: spline.endTangent.z = r.Number(value); break;
            default: break;
        }
    }
    if (r.refused || OnSheet(spline.head, run.target)) return;
    const char* reason = nullptr;
    if (spline.control.empty())
        reason = "制御点がありません";  // fit points alone
    else if (tooManyControlPoints)
        reason = "制御点が多すぎます";  // the points kept would draw another curve
    else if (EvaluateDxfSpline(spline, run.points) > 1) {
        EmitDxfPolyline(spline.head, run.target, run.points, 0);
        run.points.clear();
        return;
    } else
        reason = spline.head.message[0] ? spline.head.message : "制御点が少ない";
    run.points.clear();
    // A sheet's members kept as a block (a second sheet) are placed nowhere: not told.
    if (spline.head.sheet) return;
    if (run.splinesNotDrawn++ == 0) run.splineReason = reason;
}
}  // namespace

void EndDxfPolyline(DxfEntityRun& run) {
    if (!run.pending.open) return;
    EmitPending(run);
    run.points.clear();
}

void HandleDxfEntity(DxfEntityKind kind, DxfGroupReader& reader, DxfEntityRun& run) {
    if (kind != DxfEntityKind::kVertex && kind != DxfEntityKind::kSeqEnd) EndDxfPolyline(run);
    reader.refused = false;
    struct CountRefused {
        DxfGroupReader& reader;
        DxfEntityRun& run;
        ~CountRefused() {
            if (reader.refused) run.damaged.Add(reader.refusedLine);
        }
    } countRefused{reader, run};
    switch (kind) {
        case DxfEntityKind::kLine:
        case DxfEntityKind::kPoint:
        case DxfEntityKind::k3dFace:
        case DxfEntityKind::kSolid:
            ReadLineLike(kind, reader, run);
            break;
        case DxfEntityKind::kArc:
            ReadArcOrCircle(true, reader, run);
            break;
        case DxfEntityKind::kCircle:
            ReadArcOrCircle(false, reader, run);
            break;
        case DxfEntityKind::kText:
            ReadText(false, reader, run);
            break;
        case DxfEntityKind::kMText:
            ReadText(true, reader, run);
            break;
        case DxfEntityKind::kPolyline:
            ReadPolyline(reader, run);
            break;
        case DxfEntityKind::kVertex:
            ReadVertex(reader, run);
            break;
        case DxfEntityKind::kSeqEnd:
            EmitPending(run);
            break;
        case DxfEntityKind::kLwPolyline:
            ReadLwPolyline(reader, run);
            break;
        case DxfEntityKind::kSpline:
            ReadSpline(reader, run);
            break;
    }
    run.points.clear();
}

void SkipDxfEntity(std::string_view kind, DxfGroupReader& r, DxfEntityRun& run) {
    r.refused = false;
    bool sheet = false, hidden = false;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        int32_t flags = 0;
        if (code == 67)
            sheet = DxfOnSheet(value);
        else if (code == 60)  // drawn as nothing
            hidden = hidden || (ReadDxfInteger(value, &flags) && flags != 0);
        else if (code == 70 && kind == "ATTRIB")  // an attribute kept out of sight
            hidden = hidden || (ReadDxfInteger(value, &flags) && (flags & 1) != 0);
    }
    r.refused = false;  // a value nothing reads damages nothing drawn
    if (sheet || hidden) return;  // on no ground, or drawing nothing
    if (run.target == DXF_TARGET_BLOCKS || run.target == DXF_TARGET_ENTITIES) ++run.unread[std::string(kind)];
}

std::string DxfNotDrawnText(const DxfEntityRun& run) {
    std::string text;
    if (run.splinesNotDrawn > 0)
        text = FormatString("%d 個のスプラインは描けないため読み込みませんでした(%s)。", run.splinesNotDrawn,
                            run.splineReason.c_str());
    if (!run.unread.empty()) {
        int64_t count = 0;
        std::string kinds;
        for (const auto& [kind, n] : run.unread) {
            count += n;
            kinds += (kinds.empty() ? "" : ", ") + kind;
        }
        if (!text.empty()) text += "\n";
        text += FormatString("%lld 個の図形 (%s) は読み込みませんでした。", static_cast<long long>(count), kinds.c_str());
    }
    return text;
}

void ReadDxfInsertEntity(DxfGroupReader& r, DxfInsert& insert) {
    ResetDxfEntityHead(insert.head);
    insert.blockName.clear();
    insert.position = {};
    insert.scale[0] = insert.scale[1] = insert.scale[2] = 1;
    insert.rotation = 0;
    insert.columns = insert.rows = 1;
    insert.columnSpacing = insert.rowSpacing = 0;
    int32_t code;
    std::string_view value;
    while (r.NextPair(code, value)) {
        if (HeadGroup(r, insert.head, code, value, true)) continue;
        switch (code) {
            case 2: insert.blockName = DxfStoredName(value, 128); break;
            case 10: insert.position.x = r.Number(value); break;
            case 20: insert.position.y = r.Number(value); break;
            case 30: insert.position.z = r.Number(value); break;
            case 41: insert.scale[0] = r.Number(value); break;
            case 42: insert.scale[1] = r.Number(value); break;
            case 43: insert.scale[2] = r.Number(value); break;
            case 50: insert.rotation = r.Number(value); break;
            case 44: insert.columnSpacing = r.Number(value); break;
            case 45: insert.rowSpacing = r.Number(value); break;
            case 70: insert.columns = r.Integer(value); break;
            case 71: insert.rows = r.Integer(value); break;
            default: break;
        }
    }
}
