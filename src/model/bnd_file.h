#pragma once
// The .BND companion: the outline of an RND document as text. Five lines of asterisks,
// "BOUND1", then "%6d" numbers: the vertex count, then the vertices' point indices.
#include <cstdint>
#include <cstdio>
#include <filesystem>

// Writes <base>.BND beside the document: 0 once it is in place, or, with an empty outline,
// once any older .BND is removed, unless that is the file the last load could not read
// (NoteUnreadCompanion), which stays for the user to mend. -1 when it could not be written
// or removed (the user is told; an older .BND stays as it was). A vertex numbered beyond the six columns (999999) refuses
// the file with a message and -1; an older .BND, which would not match the points saved,
// is then removed.
int32_t WriteBndFile(const std::filesystem::path& documentPath);

// Reads a .BND stream opened by the caller (left open) into g_outline, which is emptied
// first. The count becomes the number of vertices read and the list ends closed; every
// vertex gets flag byte exactly 0x01. 0, or -1 for a missing stream; 1 for a damaged file
// (no count, or the list breaks off before the count's vertices: a line that is no vertex
// number, a cut line, the file's end), which leaves the outline empty and no flag changed.
int32_t ReadBndFile(std::FILE* stream);
