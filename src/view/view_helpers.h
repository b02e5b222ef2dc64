#pragma once
// Small helpers of the painter: the colour a point takes from its name, and the fast
// fixed-point formatter of labels.
#include <cstddef>
#include <cstdint>

struct RandomPoint;

// name: the 12-byte name field of a RandomPoint. Whether it holds a colour: "#RRGGBB"
// (hexadecimal), alone or with one printable mark after it, as colour columns import and
// the colour band writes. A surveyed name that merely starts with '#' ("#12", "#A-3") is
// the user's own, neither drawn in a colour nor emptied by the clear.
bool IsColourName(const char* name);
// A colour name (IsColourName) gives its colour; with g_pointColorMode 1 the mark in byte 7
// gives a grey level instead. 1 with g_rasterColor = 0x00RRGGBB when a colour was found,
// else 0.
int32_t PointColorFromName(const char* name);
// The same colour into `color` without touching g_rasterColor; false when none.
bool PointColorOfName(const char* name, uint32_t& color);
// The colour of a colour name, whatever g_pointColorMode says; false for any other name.
bool HexColorFromName(const char* name, uint32_t& color);

// Writes value with `decimals` (0..7) decimals into out (at most outSize - 1 characters
// and a zero byte); returns the characters written, 0 for decimals outside 0..7.
int32_t FormatFixed(double value, int32_t decimals, char* out, size_t outSize);

// The automatic-outline dialog's search distance as a circle in window pixels around the
// view's centre; false while the dialog is closed or the distance is negative (during a
// walk) or under a pixel.
bool AutoOutlineSearchCircle(int& cx, int& cy, int& radius);

// Whether the plan box of a triangle's corner pixels meets the buffer: a triangle larger
// than the window crosses it with every corner off it. A far corner's offsets, held to
// their range, keep the box's part within it.
bool PlanTriangleMeetsBuffer(const RandomPoint& a, const RandomPoint& b, const RandomPoint& c);
