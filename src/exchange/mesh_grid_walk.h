#pragma once
// The grid description shared by the published elevation-mesh layouts (the GML encoding
// and the older one): the envelope in degrees, the cell range, the start cell, and the
// walk over the cells, west to east and north to south.
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/dem_xml.h"

// A file with more mesh values than its grid has cells, or a start cell beyond the grid.
constexpr const char* kMeshValuesPastGrid = "メッシュの標高値がメッシュの範囲を超えています";
// A line of a grid's tuple list longer than any value needs: read cut, its value would be
// another number or none.
constexpr const char* kMeshTupleLineTooLong = "<gml:tupleList> の行が長すぎます";

// "<name> が整数ではありません": a cell index with a fraction.
inline std::string MeshIndexNotWhole(std::string_view element) {
    return "<" + std::string(element) + "> が整数ではありません";
}

class MeshGridWalk {
public:
    enum class Step {
        kNotGrid,    // the element does not describe the grid
        kTaken,
        kEnvelope,   // a corner of the envelope is now known: the zone can be found from it
        kCellRange,  // the cell range is complete: call SetUp
        kStart,      // the walk restarts at the file's start cell (only once there is a grid)
        kBadNumber,  // the element's text is not the number(s) it must hold
        kBadIndex,   // a cell index with a fraction
    };
    enum class SetUpResult { kOk, kBadRange, kNoEnvelope, kZoneRefused, kOutOfReach };

    // A mesh opens: its values start at the north-west cell.
    void OpenMesh() {
        m_c = 1;
        m_r = 1;
    }
    void OpenElement(std::string_view name);
    Step CloseElement(std::string_view name, std::string_view text);

    // Projects the envelope into `zone` over the cell range read. kZoneRefused has been
    // told by the projection; kOutOfReach, an envelope the projection cannot reach, not.
    SetUpResult SetUp(int32_t zone, int32_t useWorldDatum);
    bool HaveGrid() const { return m_haveGrid; }

    // Centre of the current cell; the walk then moves on to the next one. False, with x
    // and y untouched, when the current cell lies outside the grid (more values than
    // cells, or a start cell beyond the range).
    bool NextCellCentre(double& x, double& y);

    double LowerLatitude() const { return m_lowerLat; }
    double LowerLongitude() const { return m_lowerLon; }
    int64_t CellCount() const { return m_cellCount; }

private:
    bool m_startPending = false;
    bool m_haveGrid = false;
    int32_t m_coordValues = 0;
    double m_lowerLat = 0, m_lowerLon = 0, m_upperLat = 0, m_upperLon = 0;
    int32_t m_lowC = 0, m_lowR = 0, m_highC = 0, m_highR = 0;
    int32_t m_c = 1, m_r = 1;
    int64_t m_cellCount = 0;
    MeshGrid m_grid;
};

// One line of a grid's tuple list, "name,value". A line of blanks holds no value. A line
// with text but no comma has lost it: passed over, it would move every later value one
// cell on, so it is kBad, as is a value that is no number.
enum class MeshTupleLine { kBlank, kValue, kBad };
MeshTupleLine ReadMeshTupleLine(std::string_view line, std::string_view* valueText, double* value);

// Two numbers separated by blanks, as in "35.7 139.6625", and nothing else. False, with
// `a` and `b` untouched, otherwise.
bool MeshTwoNumbers(std::string_view text, double& a, double& b);
