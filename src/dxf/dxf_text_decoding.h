#pragma once
// Texts of a drawing turned into the CP932 bytes the layer holds. Drawings of version 2007
// and later are UTF-8 throughout; older ones are in the code page their header names
// ($DWGCODEPAGE): CP932 bytes for ANSI_932, for no code page or one we do not convert,
// and for a Japanese drawing under a single-byte page (see DxfDrawingVotes).
// Any of them may carry "\U+XXXX" escapes for characters their code page lacks. A
// character CP932 lacks becomes '?'.
#include <string>
#include <string_view>
#include <vector>

struct DxfTextEncoding {
    enum Kind { kCp932, kUtf8, kSingleByte } kind = kCp932;
    const char* charset = nullptr;  // kSingleByte: the iconv name
};

// From the header's $ACADVER and $DWGCODEPAGE values (either may be empty).
DxfTextEncoding DxfTextEncodingOf(std::string_view acadver, std::string_view codePage);

// The line in CP932, or false when it needs no change (then `out` is untouched). A UTF-8
// line that is not valid UTF-8 is taken as CP932 bytes, and so is a line a single-byte
// page cannot read.
bool DecodeDxfText(std::string_view line, const DxfTextEncoding& encoding, std::string& out);

// Many programs write their default Western header over Japanese texts. A text alone
// cannot tell (an accented letter is a CP932 lead byte or a half-width kana), but a
// drawing's texts share one writer: each text with a byte beyond ASCII votes whether its
// bytes read as Japanese (+1), as the header's page (-1) or neither (0), and the drawing is
// read as CP932 when the Japanese votes are more.
int JapaneseTextVote(std::string_view text, const char* charset);

class DxfDrawingVotes {
public:
    // A text, layer or block name of the drawing; ASCII ones tell nothing.
    void Add(std::string_view text);
    // The encoding its texts are read in: CP932 for a Japanese drawing under a
    // single-byte header, else the header's.
    DxfTextEncoding Decide(const DxfTextEncoding& header) const;

private:
    static constexpr size_t kMaxTexts = 4096;  // plenty to decide by, bounded work
    std::vector<std::string> m_texts;
};
