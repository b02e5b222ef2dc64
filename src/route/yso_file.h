#pragma once
// The curve-element file .YSO: the results of the last route computation, one block per
// IP record, so that a reopened route document has its curve elements and main points
// without computing again. It is meaningful only beside the .ALG that loaded the IPs.
#include <cstdint>
#include <filesystem>
#include <string>

// The blocks of records 1 to g_ipPointCount, CR LF after each line.
std::string FormatYsoText();

// Fills the computed fields of the IP records already loaded, block by block in table
// order; blocks beyond the table are ignored. 0 when read, -1 when there is no readable
// .YSO beside `path` (nothing changed), -2 when a number field holds anything but a number
// (the user is told the file and line; nothing changed). `stationsBeside`: the stations held
// are the route's own (its station file was read), and a main point the columns kept to
// fewer decimals than they do takes the chainage of its station.
int32_t ReadYsoFile(const std::filesystem::path& path, bool stationsBeside = false);
