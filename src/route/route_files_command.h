#pragma once
// The route document's files and the other routes shown for reference: what the
// document's load and save steps and its other-route commands do with the route files.
#include <filesystem>

class ReplacingFile;
struct RutSectionSource;

// Reads the route document `algPath`: the .ALG, then the .RSN and .YSO beside it. An .ALG
// that cannot be read is reported and nothing else is read.
void ReadRouteDocument(const std::filesystem::path& algPath);

// Writes the route document `algPath` (.ALG) and beside it the .YSO, the .RSN and the .RUT
// of `sections` (null: none), and puts them in place together with `alongside` (a file of
// the caller's, written and not yet put in place; null: none): all new, or all as they
// were. False, after a message naming the file at fault, when one could not be written.
bool WriteRouteDocument(const std::filesystem::path& algPath, const RutSectionSource* sections,
                        ReplacingFile* alongside = nullptr);

// Appends the route beside `path` (its .RSN stations and .ALG IPs) to the other routes
// and shows them.
void LoadOtherRoute(const std::filesystem::path& path);

// Forgets every other route.
void EraseOtherRoutes();
