#pragma once
// A bucket grid over the TIN records' search-side triangles for many point lookups in a
// row: it answers as FindTinGroundFirst does (the first record, ascending, whose box holds
// the point and whose triangle InterpolateInTriangle accepts, a hole's only where no other
// does) without walking every record. Built from the TIN as it stands; rebuild after the
// TIN changes.
#include <cstddef>
#include <cstdint>
#include <vector>

class TinTriangleGrid {
public:
    // False when the work memory cannot be had (the grid then finds nothing). With a mask
    // (a byte per record from 1), only the records it marks.
    bool Build(const std::vector<uint8_t>* mask = nullptr);
    // The record and the elevation there, or 0 (elevation untouched).
    int32_t Find(double x, double y, double* elevation) const;
    // Calls visit(record) for the records listed where (x, y) lies, ascending; among them
    // is every record whose triangle InterpolateInTriangle accepts at (x, y), rounding of
    // its sums included.
    template <typename Visit>
    void ForEachCandidate(double x, double y, Visit visit) const {
        if (m_columns == 0 || !(x >= m_minX && x <= m_maxX && y >= m_minY && y <= m_maxY)) return;
        const std::size_t cell = static_cast<std::size_t>(CellY(y) * m_columns + CellX(x));
        for (int32_t k = m_start[cell]; k < m_start[cell + 1]; ++k) visit(m_records[k]);
    }

private:
    int64_t CellX(double x) const;
    int64_t CellY(double y) const;

    double m_minX = 0, m_minY = 0, m_maxX = -1, m_maxY = -1;
    double m_cellSize = 1;
    int64_t m_columns = 0, m_rows = 0;
    std::vector<int32_t> m_start;    // per cell: its first entry in m_records; one extra
    std::vector<int32_t> m_records;  // ascending within each cell
};
