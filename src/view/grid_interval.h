#pragma once
// The grid-interval entry: the text the dialog shows and the rule for what it accepts.
#include <string>

// g_gridInterval with "%3.3f", or with the digits that read back as it when that does not.
std::string GridIntervalText();
// Stores a number above 0 in g_gridInterval; another number is told, and no number and
// it change nothing (false).
bool AcceptGridIntervalText(const std::string& text);
