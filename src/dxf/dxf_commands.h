#pragma once
// The frame's commands of the background drawing: 背景ＤＸＦ選択 and 背景ＤＸＦ表示.

#include <string>

class FrameCommandTarget;

// Asks for a drawing and reads it as the background layer; the overall view follows
// unless Control is held while there is data. False when nothing was read (cancelled,
// not readable, too big): the view stays as it was.
bool OnBackgroundDxfSelect();
// Shown: Shift flips the double-byte text switch, else the layer is hidden. Hidden: the
// layer is shown, asking whether the elements of layers that are off come too.
void OnBackgroundDxfShow(bool shift);

// Saves the vector layer as a DXF file (the editors' ＤＸＦ保存). A written file clears the
// unsaved-changes flag, also when elements whose coordinates are not numbers had to be
// left out (the user is told how many); a failed write is told and keeps the flag.
bool SaveVectorLayerDxf(const std::string& path);

void RegisterDxfCommands(FrameCommandTarget& commands);
