#pragma once
// The depth-buffered triangle pass of a full repaint: the TIN's triangles coloured by
// elevation or slope bands, by point classes or vertex colours, lit by the light
// direction; in the bird's-eye view also the TIN lines, the points and the text flags
// with hidden-surface removal; water over the holes. The plan view uses the same pass,
// with the triangles laid out flat and the depth ordering only water and ground.
#include <array>
#include <cstdint>
#include <vector>

#include "view/tile_lattice.h"

// Makes the pass the painter's triangle layer (PaintView runs it when colour bands or the
// bird's-eye points ask for it).
void InstallTrianglePass();

// The frame's clear of the window in `color`, owed to the next pass (null: none owed): where
// its first layer is the colour bands kept from the frame before, their picture is written
// instead of the clear and the comparison with it.
void OweTrianglePassClear(const uint32_t* color);

// Counts the passes that wrote shade levels into the bytes they were given: a frame's copy
// of the triangle marks that no pass has written since still holds the marks.
uint64_t TriangleBytesWrites();

// Whether a frame leaves out, tile by tile, the triangles of ground tiles wholly beyond
// one side of the view (on; off, the rasteriser drops each such triangle itself, and the
// picture is the same).
void LeaveOutTilesBeyondTheView(bool on);

// Whether a pass of many triangles is drawn in bands of window rows, a thread to each (on;
// off, one thread draws them all, and the picture is the same).
void DrawLargePassesInRowBands(bool on);

// Whether a bird's-eye frame also draws from the lattice the tiles whose triangles are
// below four pixels on average where the lattice surface lies within half a pixel of the
// TIN on the screen (on; off, only tiles of triangles below half a pixel).
void DrawNearTilesFromTheLattice(bool on);

// Whether the bird's-eye lattice deviations of every tile are found at once when the
// surface is sampled, rather than tile by tile as frames ask for them (for comparison).
void FindLatticeDeviationsAtOnce(bool on);
// The deviations found so far, per tile and level; NaN for those not yet asked.
std::vector<double> LatticeDeviationsFound();
// Finds, as frames ask for them tile by tile, the deviations of every tile and level not yet
// found, where the surface is sampled (for comparison).
void FindEveryLatticeDeviation();

// What the pass found of the terrain's ground tiles, for comparison with what a terrain
// found afresh finds: per pass triangle its TIN record, tile and side bits; per tile its
// triangles, its corners' box and its lattice levels; the lattice (when sampled), the
// deviations found so far (NaN where not asked), the shade levels; and how many times all
// the pass triangles were tiled so far.
struct TerrainTiles {
    std::vector<int32_t> records;
    std::vector<uint32_t> tileOf, tileStart, tileTriangles;
    std::vector<uint8_t> sideBits, tileLevels, shadeLevels;
    std::vector<std::array<double, 6>> tileBoxes;
    int32_t side = 0;
    double x0 = 0, y0 = 0, cellX = 0, cellY = 0;
    bool sampled = false;
    TileLattice lattice;
    std::vector<double> deviations;
    uint64_t wholeTilings = 0;
};
TerrainTiles TerrainTilesFound();

// Whether the pass draws the TIN lines itself (bird's-eye view, TIN shown, colour bands
// on or the background image shown); the painter then leaves out its plain TIN lines.
bool TinLinesDrawnWithDepth();

// The pass, into the locked back buffer after the painter's projection and clear.
// `bytes`: one byte per TIN record (1..g_tinEdgeCount) marking the record that stands
// for each triangle, or null when there is none; it comes back holding the shade level of
// each triangle the frame drew (of every one in the first frame of a TIN or of many moved
// corners), the others' marks as they were. False when the rasteriser could not be set up
// (nothing drawn).
bool DrawTrianglePass(uint8_t* bytes);

// Elevation to band-texture row: the centre elevation at 119.501, the lower half ending
// at 119.499, the band top at 239.4 and the bottom at 0 (limited to 0 .. 239.4).
float BandValue(double x, double y, double z);
// The texture row the pass shows at a vertex there: BandValue rounded as the spans round.
int32_t BandTextureRow(double x, double y, double z);
// The triangle's shade level (19 .. 63) and, for slope bands, its texture row, from the
// corners in ground coordinates (north, east, up).
int32_t ShadeLevel(const double (&a)[3], const double (&b)[3], const double (&c)[3]);
float SlopeRow(const double (&a)[3], const double (&b)[3], const double (&c)[3]);
