#pragma once
// The work of the dialog "３Ｄ＿ＤＸＦ出力" (164), without its window: what it shows when it
// opens, its number edits and its 出力 button.
#include <cstdint>
#include <string>

// OnInitDialog: the output path from the data file's, the choices the data allow, and the
// option file on the first opening in a run.
void InitDxf3dOutputDialog();

// The number edits show "%5d" and take a whole number, held to the int32 range; a text that
// is no whole number is told, naming the field, and keeps the value (false).
std::string Dxf3dNumberText(int32_t value);
bool Dxf3dNumberFromText(const std::string& text, const std::string& fieldName, int32_t* value);

// 出力, with the three check boxes as shown. Writes the file under the progress window, says
// what went wrong or was left out, saves the option file. True when the dialog is to close;
// false when it stays open (busy, or No to replacing an existing file).
bool OnDxfOutput(bool contoursChecked, bool tinChecked, bool outlineChecked);
