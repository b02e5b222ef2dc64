/*
 * Reads the grid description of an elevation-mesh XML file one closed element at a time and turns
 * it into a walk over cell centres. The reader passes each element to OpenElement and
 * CloseElement, and acts on the Step each one returns. Once kCellRange arrives and the envelope is
 * known, SetUp projects the grid. After that, each mesh value takes its position from
 * NextCellCentre, starting at the cell OpenMesh or a start element chose. The envelope corners,
 * the cell range and the walk position are all kept in the one object, so a single walk serves a
 * single file.
 */
#include "exchange/mesh_grid_walk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "exchange/xml_stream.h"
#include "model/geodesy.h"

namespace {

enum class Tag {
    kNone, kWest, kEast, kSouth, kNorth, kLowerCorner, kUpperCorner, kLow, kHigh,
    kStartPoint, kStartSequence, kCoordValues
};

struct TagRow {
    std::string_view name;
    Tag tag;
};

// Names must match exactly, prefix included; Classify tries the rows in order and gives kNone for
// any other element.
constexpr TagRow kTags[] = {
    {"jps:westBoundLongitude", Tag::kWest},
    {"jps:eastBoundLongitude", Tag::kEast},
    {"jps:southBoundLatitude", Tag::kSouth},
    {"jps:northBoundLatitude", Tag::kNorth},
    {"gml:lowerCorner", Tag::kLowerCorner},
    {"gml:upperCorner", Tag::kUpperCorner},
    {"gml:low", Tag::kLow},
    {"gml:high", Tag::kHigh},
    {"gml:startPoint", Tag::kStartPoint},
    {"jps:startSequence", Tag::kStartSequence},
    {"jps:coordValues", Tag::kCoordValues},
};

Tag Classify(std::string_view name) {
    for (const TagRow& row : kTags)
        if (name == row.name) return row.tag;
    return Tag::kNone;
}

// Two cell indexes; kBadIndex for a number with a fraction, which names no cell: taken as
// the cell below it, it would silently change the grid or move every value.
MeshGridWalk::Step TwoIndexes(std::string_view text, int32_t& a, int32_t& b, MeshGridWalk::Step ok) {
    double da = 0, db = 0;
    if (!MeshTwoNumbers(text, da, db)) return MeshGridWalk::Step::kBadNumber;
    // A fraction is caught before clamping, and so is NaN, because floor(NaN) never equals NaN;
    // infinities pass and are clamped.
    if (da != std::floor(da) || db != std::floor(db)) return MeshGridWalk::Step::kBadIndex;
    // Values above 1e9 become 1e9 and values not above -1e9 become 0, so the int32 cast and later
    // sums cannot overflow.
    auto clamp = [](double v) {
        if (!(v > -1e9)) return int32_t{0};
        if (v > 1e9) return int32_t{1000000000};
        return static_cast<int32_t>(v);
    };
    a = clamp(da);
    b = clamp(db);
    return ok;
}

}  // namespace

// Only the first comma splits the line, so "a,12.5" gives the value text "12.5" and the value
// 12.5.
MeshTupleLine ReadMeshTupleLine(std::string_view line, std::string_view* valueText, double* value) {
    const size_t comma = line.find(',');
    if (comma == std::string_view::npos) {
        for (char c : line)
            if (static_cast<unsigned char>(c) > ' ') return MeshTupleLine::kBad;
        return MeshTupleLine::kBlank;
    }
    *valueText = line.substr(comma + 1);
    return XmlNumber(*valueText, value) ? MeshTupleLine::kValue : MeshTupleLine::kBad;
}

bool MeshTwoNumbers(std::string_view text, double& a, double& b) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string_view fields[2];
    size_t count = 0, i = 0;
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size()) break;
        const size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        // A third field fails at once, before any more of the text is scanned.
        if (count == 2) return false;
        fields[count++] = text.substr(start, i - start);
    }
    double va = 0, vb = 0;
    if (count != 2 || !XmlNumber(fields[0], &va) || !XmlNumber(fields[1], &vb)) return false;
    a = va;
    b = vb;
    return true;
}

void MeshGridWalk::OpenElement(std::string_view name) {
    // Marks the next jps:coordValues as the start cell rather than as a cell-range bound.
    if (Classify(name) == Tag::kStartSequence) m_startPending = true;
}

MeshGridWalk::Step MeshGridWalk::CloseElement(std::string_view name, std::string_view text) {
    auto start = [this](std::string_view t) {
        int32_t c = 0, r = 0;
        if (const Step read = TwoIndexes(t, c, r, Step::kTaken); read != Step::kTaken) return read;
        // Before SetUp there is no grid to place the start in, so the indexes are checked and then
        // dropped.
        if (!m_haveGrid) return Step::kTaken;
        // An index of the cell range, which need not begin at 0 0.
        m_c = static_cast<int32_t>(std::clamp<int64_t>(int64_t{c} - m_lowC + 1, INT32_MIN, INT32_MAX));
        m_r = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r} - m_lowR + 1, INT32_MIN, INT32_MAX));
        return Step::kStart;
    };
    // The bounding box's four values in any order: the south-west corner is known once
    // its two are, whichever comes last.
    auto bound = [this](std::string_view t, double* value) {
        if (!XmlNumber(t, value)) return Step::kBadNumber;
        // Zero stands for a value not yet read, so every bound that closes after both south-west
        // values are known reports kEnvelope again.
        return m_lowerLat != 0 && m_lowerLon != 0 ? Step::kEnvelope : Step::kTaken;
    };
    switch (Classify(name)) {
    case Tag::kNone: return Step::kNotGrid;
    case Tag::kWest: return bound(text, &m_lowerLon);
    case Tag::kEast: return bound(text, &m_upperLon);
    case Tag::kSouth: return bound(text, &m_lowerLat);
    case Tag::kNorth: return bound(text, &m_upperLat);
    case Tag::kLowerCorner:
        if (!MeshTwoNumbers(text, m_lowerLat, m_lowerLon)) return Step::kBadNumber;
        return m_lowerLat != 0 && m_lowerLon != 0 ? Step::kEnvelope : Step::kTaken;
    case Tag::kUpperCorner:
        if (!MeshTwoNumbers(text, m_upperLat, m_upperLon)) return Step::kBadNumber;
        return m_upperLat != 0 && m_upperLon != 0 ? Step::kEnvelope : Step::kTaken;
    case Tag::kLow: return TwoIndexes(text, m_lowC, m_lowR, Step::kTaken);
    case Tag::kHigh: return TwoIndexes(text, m_highC, m_highR, Step::kCellRange);
    case Tag::kStartPoint: return start(text);
    case Tag::kCoordValues:
        if (m_startPending) {
            m_startPending = false;
            return start(text);
        }
        // In the older layout the first two plain coordValues elements are the low and high cell
        // indexes; any later ones are ignored.
        if (++m_coordValues == 1) return TwoIndexes(text, m_lowC, m_lowR, Step::kTaken);
        if (m_coordValues == 2)
            return TwoIndexes(text, m_highC, m_highR, Step::kCellRange);
        return Step::kTaken;
    case Tag::kStartSequence: m_startPending = false; return Step::kTaken;
    }
    return Step::kNotGrid;
}

MeshGridWalk::SetUpResult MeshGridWalk::SetUp(int32_t zone, int32_t useWorldDatum) {
    // Computed in int64: low "0 0" and high "224 149" give 225 columns by 150 rows, 33750 cells.
    const int64_t n = int64_t{m_highC} - m_lowC + 1;
    const int64_t m = int64_t{m_highR} - m_lowR + 1;
    // One column or one row leaves no step between cell centres.
    if (n < 2 || m < 2 || n * m > kMeshMaxCells) return SetUpResult::kBadRange;
    if (m_lowerLat == 0 || m_lowerLon == 0 || m_upperLat == 0 || m_upperLon == 0)
        return SetUpResult::kNoEnvelope;
    // The lower corner is the south-west one: swapped corners would turn the grid over,
    // and an envelope of no width or height, or one off the globe, leaves its cells no place.
    if (!(m_upperLat > m_lowerLat) || !(m_upperLon > m_lowerLon) || !IsOnGlobe(m_lowerLat, m_lowerLon) ||
        !IsOnGlobe(m_upperLat, m_upperLon))
        return SetUpResult::kBadRange;
    if (!m_grid.SetUp(m_lowerLat, m_lowerLon, m_upperLat, m_upperLon, static_cast<int32_t>(n),
                      static_cast<int32_t>(m), zone, useWorldDatum))
        return SetUpResult::kZoneRefused;
    if (!m_grid.EnvelopeInReach()) return SetUpResult::kOutOfReach;
    // Set only after every check has passed, so a start cell read after a failed SetUp is still
    // ignored.
    m_haveGrid = true;
    m_cellCount = n * m;
    return SetUpResult::kOk;
}

bool MeshGridWalk::NextCellCentre(double& x, double& y) {
    // Also stops the walk once the last row is done, because r has then passed the row count.
    if (m_c < 1 || m_c > m_grid.columns || m_r < 1 || m_r > m_grid.rows) return false;
    m_grid.CellCentre(m_c, m_r, x, y);
    // Past the east column the walk wraps to column 1 of the next row to the south.
    if (++m_c > m_grid.columns) {
        m_c = 1;
        ++m_r;
    }
    return true;
}
