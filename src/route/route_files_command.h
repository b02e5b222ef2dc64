#pragma once
// The route document's files and the other routes shown for reference: what the
// document's load and save steps and its other-route commands do with the route files.
#include <filesystem>
#include <string>
#include <vector>

class ReplacingFile;
struct RutSectionSource;

// Reads the route document `algPath`: the .ALG, then the .RSN and .YSO beside it. An .ALG
// that cannot be read is reported and nothing else is read.
void ReadRouteDocument(const std::filesystem::path& algPath);

// The files of the route document `algPath` as WriteRouteDocument writes them: the .ALG;
// the .YSO when there are IPs; the .RSN when there are stations, else `remove`: an older
// one of the name would bring stations back (one the opening could not read stays); the
// .RUT of `sections` (null: none). Values the .ALG's columns cannot keep are listed in
// `notKept` (FormatAlgText).
struct RouteDocumentFile {
    std::filesystem::path path;
    std::string text;
    bool remove = false;
};
std::vector<RouteDocumentFile> FormatRouteDocument(const std::filesystem::path& algPath,
                                                   const RutSectionSource* sections,
                                                   std::string* notKept = nullptr);

// Writes the route document `algPath` (.ALG) and beside it the .YSO, the .RSN and the .RUT
// of `sections` (null: none), and puts them in place together with `alongside` (files of
// the caller's, written and not yet put in place): all new, or all as they were. False,
// after a message naming the file at fault, when one could not be written, or when they
// were put in place (`placed` tells it) but an older .RSN could not be removed.
bool WriteRouteDocument(const std::filesystem::path& algPath, const RutSectionSource* sections,
                        const std::vector<ReplacingFile*>& alongside = {}, bool* placed = nullptr);

// Appends the route beside `path` (its .RSN stations and .ALG IPs) to the other routes
// and shows them.
void LoadOtherRoute(const std::filesystem::path& path);

// Forgets every other route.
void EraseOtherRoutes();
