#pragma once
// Texts of a drawing turned into the CP932 bytes the layer holds. Drawings of version 2007
// and later are UTF-8 throughout; older ones are in the code page their header names
// ($DWGCODEPAGE): CP932 bytes for ANSI_932, for no code page or one we do not convert,
// and for Japanese texts under a single-byte page (see DecodeDxfText).
// Any of them may carry "\U+XXXX" escapes for characters their code page lacks. A
// character CP932 lacks becomes '?'.
#include <string>
#include <string_view>

struct DxfTextEncoding {
    enum Kind { kCp932, kUtf8, kSingleByte } kind = kCp932;
    const char* charset = nullptr;  // kSingleByte: the iconv name
};

// From the header's $ACADVER and $DWGCODEPAGE values (either may be empty).
DxfTextEncoding DxfTextEncodingOf(std::string_view acadver, std::string_view codePage);

// The line in CP932, or false when it needs no change (then `out` is untouched). A UTF-8
// line that is not valid UTF-8 is taken as CP932 bytes. So is a line under a single-byte
// page whose reading there holds characters CP932 lacks while its bytes read as Japanese
// (kana or a full-width symbol, or a common kanji beside another double-byte character or
// with no other letter in the line).
bool DecodeDxfText(std::string_view line, const DxfTextEncoding& encoding, std::string& out);
