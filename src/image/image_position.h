#pragma once
// Placement files of background images: the position file (".MPI", all four corners) and
// the six-line world file (".TFW", ".JGW", ".BPW", ".pgw"), and the check that drops a placement
// lying far away from the data.
#include <cstdint>
#include <functional>
#include <string>

#include "image/image_slot.h"
#include "model/zone_dialog.h"

// Zone and datum (1 world geodetic system, else Tokyo) of the last latitude/longitude
// world file; the zone dialog starts from them.
extern int32_t g_worldFileZone;
extern int32_t g_worldFileDatum;

// Runs the zone dialog on the values; true on OK.
using ZoneDialogRunner = std::function<bool(ZoneSelectValues&)>;
// The zone dialog of the readers that are given none (an image added to the list, the
// document's image); the main window installs it. Without one a Yes keeps the values.
void SetWorldFileZoneDialogRunner(ZoneDialogRunner runner);

// What ReadImagePositionFiles found.
enum class PositionFileState {
    None,      // no placement file
    Read,      // placement read
    Damaged,   // a position file was there but gave no usable placement
    DamagedWorldFile,  // the same for a world file
};

// Probes (`read` 0) or reads (`read` 1) the placement of the active image, whose path is
// g_bgImagePath: the position file first, else the world file of the image's extension.
// Returns 1 when a file was found (probe) or read (a position file without usable corners
// included), 0 otherwise; `state` tells a damaged file apart. A world file in latitude and
// longitude is converted through the zone dialog (`runZoneDialog`, else the installed one)
// when the user wants it. `damagedLine`: the line of a damaged world file whose value is
// no number, 0 when the damage lies in no one line (too few values, pixels of no area).
int32_t ReadImagePositionFiles(int32_t read, const ZoneDialogRunner& runZoneDialog = {},
                               PositionFileState* state = nullptr, int32_t* damagedLine = nullptr);

// What the user is told of a damaged placement file (`state` Damaged or DamagedWorldFile):
// which file, and the line of a world file whose value is no number.
std::string DamagedPlacementText(PositionFileState state, int32_t damagedLine);

// Corners of an explicit placement: UL north, UL east, UR north, UR east, LL north, LL east,
// LR north, LR east.
struct PlacementCorners {
    double values[8];
};

// Writes the position and world files of the active image (deleting any of them when it
// has no placement, RemoveImagePositionFiles). True when both files were written; else
// `failedPath`, when given, names the first file that was not.
bool WriteImagePositionFiles(std::string* failedPath = nullptr);
// Writes the position file and the world file (WorldFilePathToWrite) of the image at
// `imagePath`, of `width` x `height` pixels with the given corners (the view export).
// `failedPath` as above.
bool WriteImagePositionFiles(const std::string& imagePath, const PlacementCorners& corners, int32_t width,
                             int32_t height, std::string* failedPath = nullptr);
// Tells the user that the placement file at `path` (a failedPath above) was not written:
// the picture written or placed stands, but what reads it next will not find it there.
void ShowPlacementFileNotWritten(const std::string& path);
// Removes every position and world file that would place the image at `imagePath` (the
// names this program and GIS readers look for, in any case): for a picture written without
// a placement, whose older one would put it where the old picture was. Files that also
// place a picture of the same name beside it (map.MPI of map.bmp and map.jpg) are that
// picture's and stay.
void RemoveImagePositionFiles(const std::string& imagePath);

// 0 when the active image has no placement or it overlaps the data square; otherwise asks
// whether to ignore the placement (any answer but No drops it) and returns 1.
int32_t CheckImagePosition();

// The world file name read for an image path ("" when its extension has none) and the
// one written for it.
std::string WorldFilePathToRead(const std::string& imagePath);
std::string WorldFilePathToWrite(const std::string& imagePath);
