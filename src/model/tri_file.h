#pragma once
// The .TRI companion: the TIN edges of an RND document, binary little-endian int32.
// Header 0, g_holesInverted, edge count, 1; then per edge A, B, apex back, apex search.
#include <cstdint>
#include <cstdio>
#include <filesystem>

// Writes <base>.TRI beside the document. 0 after writing; -1 when there is no TIN (then
// any older .TRI is removed, told when it cannot be, unless it is the file the last load
// could not read, NoteUnreadCompanion, which stays for the user to mend) or the file could
// not be written (the user is told; an older .TRI stays as it was). The file the last load
// took only part of (NotePartlyReadTri) stays as it is while the TIN it gave is unchanged
// (0); a changed TIN is written over it only when the user says so (else -1).
int32_t WriteTriFile(const std::filesystem::path& documentPath);

// The .TRI a load took with `leftOut` records left out, and the TIN it gave (the one now in
// memory); an empty path or no record left out: none.
void NotePartlyReadTri(const std::filesystem::path& file, int32_t leftOut);

// Reads a .TRI stream opened by the caller (left open). 0, or -1 for a missing stream, a
// bad edge count, a count that disagrees with the records the file holds (a truncated file,
// or bytes past them) or no memory; then the TIN in memory is unchanged.
// `dropped`, when given, receives how many records StoreTinRecords left out.
int32_t ReadTriFile(std::FILE* stream, int32_t* dropped = nullptr);

// Stores n edges (four fields each) as the TIN, dropping those whose vertices are not
// points, and closes the array with its end record. Grows the TIN block when needed;
// -1 (TIN unchanged) when it cannot.
int32_t StoreTinRecords(const int32_t* fields, int32_t n);

// Edge counts beyond this are damage, not data.
constexpr int32_t kMaxTinFileEdges = 100000000;
