#pragma once
// The entity readers of the background drawing: group codes per kind, the entity's own
// coordinate system, arcs, circles and bulges, text cleaning, and the two emitters that
// append to the store a run writes to.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_store.h"
#include "dxf/dxf_text_decoding.h"
#include "exchange/import_points.h"

class TextLineReader;

struct DxfPoint3 {
    double x;
    double y;
    double z;
};

struct DxfBulgePoint {
    double x;
    double y;
    double z;
    double bulge;
};

struct DxfEntityHead {
    char layer[128];  // group 8 with its line end
    int32_t colour;   // group 62; 256 when missing
    double extrusion[3];
    char message[256];
    bool sheet;  // group 67: on the drawing's sheet (paper space)
};
void ResetDxfEntityHead(DxfEntityHead& head);

// Lines longer than this are never taken as a group code or keyword.
constexpr size_t kDxfLineLimit = 255;

// The group code of a code line, or -1 when the line is no code (a whole number from 0,
// blanks around it allowed).
int32_t DxfGroupCode(std::string_view line);
bool IsDxfGroupCode(std::string_view line, int32_t code);
// Equal after dropping at most one CR or LF from the end of each.
bool MatchesDxfKeyword(std::string_view line, std::string_view keyword);

// A group value that holds one number and nothing else (blanks around it allowed); false,
// `value` untouched, for anything else. One below the smallest step of double ("1e-400",
// from a writer with wider numbers) is 0 with its sign, as other readers take it.
bool ReadDxfNumber(std::string_view text, double* value);
bool ReadDxfInteger(std::string_view text, int32_t* value);

// Whether group 67's value puts its entity on the drawing's sheet (paper space: a title
// block, its texts), at sheet coordinates and no place on the ground. Any number whose
// whole part is not 0 does, as other readers take it; a value that holds no number leaves
// it in the model.
bool DxfOnSheet(std::string_view value);

// A value line as stored in a name field: with its line end, cut on a character boundary
// to limit - 1 bytes.
std::string DxfStoredName(std::string_view value, size_t limit);

// Code/value pairs of one entity over a whole-line reader. Lines come with their texts
// in CP932 (see dxf_text_decoding.h).
class DxfGroupReader {
public:
    explicit DxfGroupReader(TextLineReader& lines) : m_lines(lines) {}
    // The next line; valid until the next read.
    bool NextLine(std::string_view& line);
    // The next pair; false after a code line of group 0 (its value is left), at an empty
    // code line, at one that holds no group code (the entity is then refused), or when the
    // value line is missing or empty.
    bool NextPair(int32_t& code, std::string_view& value);
    // A number of the entity; a value that holds no number marks the entity as refused (0
    // comes back) and its line is kept.
    double Number(std::string_view value);
    int32_t Integer(std::string_view value);
    bool refused = false;
    int64_t refusedLine = 0;  // the line of the first value that refused the entity
    int64_t lineNumber = 0;   // of the line read last, counted from 1
    // How the drawing's texts are encoded (from its header).
    DxfTextEncoding encoding;

private:
    TextLineReader& m_lines;
    std::string m_decoded;
};

// Appends the list (entity coordinates) to the store `target` selects; forcedPen 0 for
// polylines, 2 for a point.
void EmitDxfPolyline(const DxfEntityHead& head, DxfTarget& target, std::vector<DxfPoint3>& points,
                     uint8_t forcedPen);
// `horizontal` and `vertical` (DXF_TEXT_...) say where on the text `position` lies.
void EmitDxfText(const DxfEntityHead& head, DxfTarget& target, const DxfPoint3& position, double height,
                 double angle, std::string_view text, uint8_t horizontal = DXF_TEXT_LEFT,
                 uint8_t vertical = DXF_TEXT_BASELINE);

// The arbitrary-axis algorithm; false when the coordinates stay as they are.
bool ComputeOcsAxes(const double normal[3], double xAxis[3], double yAxis[3]);
void ApplyOcs(const double normal[3], std::vector<DxfPoint3>& points);

// Chords per whole circle of `radius` so that none strays more than a millimetre from
// the arc, at most kMaxDxfChordSegments; 0 when the radius is too small for that to mean
// anything or so large that the count cannot be worked out.
constexpr int32_t kMaxDxfChordSegments = 10000;
int32_t DxfChordSegments(double radius);

// Points of an arc (degrees, counter-clockwise) and of a circle, divided by their size:
// below a radius of 20 in the coarse steps they have always been drawn in, from there on
// at most 10 degrees and a millimetre off the true curve.
void DivideDxfArc(const DxfPoint3& centre, double radius, double startDeg, double endDeg,
                  std::vector<DxfPoint3>& out);
void DivideDxfCircle(const DxfPoint3& centre, double radius, std::vector<DxfPoint3>& out);

// Bulge arcs: the arc data from p1 to p2; false when the segment stays straight.
bool ComputeBulgeArc(bool clockwise, double includedAngle, const DxfPoint3& p1, const DxfPoint3& p2,
                     double& centreX, double& centreY, double& radius, int32_t& segments,
                     double& step, double& startAngle, double& endAngle);
// Arc points from p1 (included) towards p2 (excluded), z left 0.
void TessellateBulgeArc(const DxfPoint3& p1, const DxfPoint3& p2, double bulge, std::vector<DxfPoint3>& out);
// False when the expanded list would pass g_dxfElementLimit points (the list then stops
// there): a drawing that needs more is too big.
bool ExpandBulges(const std::vector<DxfBulgePoint>& in, std::vector<DxfPoint3>& out);

// Whether a TEXT of these justifications (groups 72 and 73) stands on its alignment point
// (group 11) rather than on its first point (group 10).
bool DxfTextStandsOnAlignmentPoint(int32_t horizontal, int32_t vertical);
// How an MTEXT's lines stand: the one kept and the heights of the lines, each that of its
// tallest character shown (of a line showing none, the height in effect at its end).
struct DxfMTextLines {
    int64_t kept = 0;        // the line kept, from 0
    double keptHeight = 0;   // the text's height; then that of the first character shown
    double above = 0;        // the heights of the lines before the kept one, summed
    int64_t count = 0;       // lines; a break that ends the text starts none
    double allButLast = 0;   // the heights of all lines but the last, summed
    double last = 0;         // the last line's height
};
// Formatting codes dropped, %%c, %%d and %%p turned into their symbols, caret codes of
// control characters decoded ("^I" a tab, "^J" an MTEXT's line break, the others nothing);
// of an MTEXT also its braces and all but its first line that shows something. One line
// end removed, cut to 29 bytes.
std::string StripDxfTextFormatting(std::string_view value, bool mtext, DxfMTextLines* lines = nullptr);

// The polyline waiting for its SEQEND.
struct DxfPendingPolyline {
    DxfEntityHead head;
    std::vector<DxfBulgePoint> vertices;
    // Of a polyface mesh: each face's vertex numbers (71-74, from 1; negative where the edge
    // from that vertex is hidden; 0 where the face has no such vertex).
    std::vector<std::array<int32_t, 4>> faces;
    bool closed = false;
    int32_t flags = 0;       // group 70 of the header
    int32_t meshM = 0;       // of a polygon mesh: vertices down (71) and across (72)
    int32_t meshN = 0;
    double elevation = 0;    // group 30 of the header
    bool open = false;       // a header read, its SEQEND not yet
};

// What the entity handlers share in one reader run.
struct DxfEntityRun {
    DxfTarget target = DXF_TARGET_NONE;
    int32_t splineQuality = 40;
    DxfPendingPolyline pending;
    std::vector<DxfPoint3> points;
    std::vector<DxfBulgePoint> bulgePoints;
    ImportSkippedLines damaged;  // entities left out for a value that holds no number
    // Splines that draw nothing, and why the first of them does not.
    int32_t splinesNotDrawn = 0;
    std::string splineReason;
    // Entities of kinds that draw something but are not read, by kind.
    std::map<std::string, int32_t, std::less<>> unread;
};

enum class DxfEntityKind { kText, kMText, kPolyline, kVertex, kSeqEnd, kLwPolyline, k3dFace, kSolid, kArc, kCircle, kLine, kPoint, kSpline };

// Reads the entity whose name line was just read and appends what it becomes.
void HandleDxfEntity(DxfEntityKind kind, DxfGroupReader& reader, DxfEntityRun& run);
// Passes over an entity of a kind that is not read, counting it when it would show on the
// ground.
void SkipDxfEntity(std::string_view kind, DxfGroupReader& reader, DxfEntityRun& run);
// What the run left undrawn (splines, kinds not read), one line each; empty when nothing.
std::string DxfNotDrawnText(const DxfEntityRun& run);
// Appends the polyline waiting for its SEQEND: what comes after its vertices ends it even
// where the SEQEND is missing.
void EndDxfPolyline(DxfEntityRun& run);

struct DxfInsert {
    DxfEntityHead head;
    std::string blockName;  // with its line end
    DxfPoint3 position;
    double scale[3];
    double rotation;  // degrees
    // An array of references: copies in columns (70) and rows (71), their spacings (44,
    // 45) along the reference's turned axes.
    int32_t columns;
    int32_t rows;
    double columnSpacing;
    double rowSpacing;
};
void ReadDxfInsertEntity(DxfGroupReader& reader, DxfInsert& insert);

constexpr int32_t kMaxDxfSplineControlPoints = 1'491'307;
// What a text element holds (DxfElement::text less its terminator): a text the vector
// editor wrote comes back whole.
constexpr size_t kDxfTextBytes = sizeof(DxfElement::text) - 1;
