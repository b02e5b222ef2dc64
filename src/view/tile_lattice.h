#pragma once
// The surface of a TIN sampled on a regular ground lattice: at each lattice point the
// height there and the triangle that holds it. A painter draws a patch of triangles that
// are each smaller than a pixel as a few lattice cells instead.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct TileLattice {
    double originX = 0, originY = 0;  // the lattice point (0, 0): north, east
    double stepX = 0, stepY = 0;      // both above 0
    int32_t columns = 0;              // points along x (north)
    int32_t rows = 0;                 // points along y (east)
    std::vector<double> z;            // per point, index row * columns + column
    std::vector<int32_t> triangle;    // the triangle holding the point, -1 for none

    size_t Index(int32_t column, int32_t row) const {
        return static_cast<size_t>(row) * static_cast<size_t>(columns) +
               static_cast<size_t>(column);
    }
    double X(int32_t column) const { return originX + column * stepX; }
    double Y(int32_t row) const { return originY + row * stepY; }
};

// Corners (x, y, z) of triangle i into `corners`; false to leave the triangle out.
using LatticeTriangleCorners = std::function<bool(size_t i, std::array<const double*, 3>& corners)>;

// Finds for every lattice point the triangle holding it (sides and corners included) and
// its height on that triangle's plane. A point on a side that two triangles share goes to
// the later one; a point no triangle holds keeps -1. The lattice's origin, steps, columns
// and rows are set by the caller.
void SampleTriangles(TileLattice& lattice, size_t triangleCount,
                     const LatticeTriangleCorners& cornersOf);

// SampleTriangles again over the lattice points of columns column0..column1 and rows
// row0..row1 alone, the others kept: the same heights and triangles there as a sampling of
// all when `candidates` (ascending, as cornersOf numbers them) hold every triangle whose
// box holds one of those points.
void ResampleTriangles(TileLattice& lattice, int32_t column0, int32_t column1, int32_t row0,
                       int32_t row1, const std::vector<uint32_t>& candidates,
                       const LatticeTriangleCorners& cornersOf);

// How far the lattice surface may stand above or below the TIN, per tile and level: entry
// (row * tilesPerSide + column) * levels + level bounds |TIN height - lattice height| over
// the tile's square of pointsPerTile lattice steps a side, drawn as 2^level cells along a
// side, each cell the triangles (0,0) (1,1) (1,0) and (0,0) (0,1) (1,1) of its corners.
// Each triangle of the TIN is a plane, and so is each cell triangle: over their common
// part, a polygon, the difference is linear and largest at one of its corners. So each TIN
// triangle is cut down to both halves of every cell its box meets and measured at the
// corners of the cut. Infinity where a cell has a corner no triangle holds or where a
// triangle too large to walk reaches.
std::vector<double> LatticeDeviations(const TileLattice& lattice, int32_t pointsPerTile,
                                      int32_t tilesPerSide, int32_t levels, size_t triangleCount,
                                      const LatticeTriangleCorners& cornersOf);

// The tiles a triangle's box may reach, widened beyond the roundings of any level's cells:
// a triangle that LatticeDeviations measures in a tile's cells is among the triangles
// whose range holds the tile. False where it reaches none.
struct TileRange {
    int32_t column0 = 0, column1 = -1, row0 = 0, row1 = -1;
};
bool LatticeTilesReached(const TileLattice& lattice, int32_t pointsPerTile, int32_t tilesPerSide,
                         const std::array<const double*, 3>& corners, TileRange& range);

// The entry of LatticeDeviations for one tile and level alone, the same value, found from
// `candidates`, the triangles (as cornersOf numbers them) among which are all whose range
// (LatticeTilesReached) holds the tile; others are measured to no effect.
double TileLatticeDeviation(const TileLattice& lattice, int32_t pointsPerTile,
                            int32_t tilesPerSide, int32_t levels, size_t tile, int32_t level,
                            const std::vector<uint32_t>& candidates,
                            const LatticeTriangleCorners& cornersOf);
