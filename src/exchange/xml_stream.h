#pragma once
// A forward-only XML reader for the survey exchange files. Elements arrive in document
// order; the reader decodes the declared encoding (Shift_JIS included), never touches
// the network, loads no DTD and refuses entity declarations and references, so a hostile
// file cannot make it fetch or expand anything. Memory stays bounded whatever the file:
// the text an element holds for EndElement is capped, and elements whose text can be
// very long (a grid's tuple list, a long coordinate list) receive it in pieces.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Names of elements and attributes come qualified as the published survey files write
// them: "gml:" for the geography markup namespace whatever prefix (or default namespace)
// a file binds to it, none for the map's own namespace; any other as written.
struct XmlAttribute {
    std::string_view name;   // qualified, prefix included
    std::string_view value;  // decoded to UTF-8
};

class XmlStreamHandler {
public:
    virtual ~XmlStreamHandler() = default;
    // Qualified name (prefix included), see above.
    virtual void StartElement(std::string_view name) { (void)name; }
    // Each attribute of the element just started, by its qualified name.
    virtual void Attribute(std::string_view element, std::string_view name,
                           std::string_view value) {
        (void)element;
        (void)name;
        (void)value;
    }
    // The same attributes all at once, in the order written, for handlers that read an
    // element's attributes together (WantsAttributes true).
    virtual bool WantsAttributes() const { return false; }
    virtual void Attributes(std::string_view element, const std::vector<XmlAttribute>& attributes) {
        (void)element;
        (void)attributes;
    }
    // True: the element's text goes to TextPiece as it is read, and EndElement gets none.
    virtual bool StreamsText(std::string_view name) const {
        (void)name;
        return false;
    }
    virtual void TextPiece(std::string_view piece) { (void)piece; }
    // The element's own text at its end (text and CDATA joined; dropped once a child
    // element starts, as none of the formats mixes text and elements).
    virtual void EndElement(std::string_view name, std::string_view text) {
        (void)name;
        (void)text;
    }
    // True stops the reading early (ReadXmlStream then reports success).
    virtual bool Done() const { return false; }
    // Non-empty: the handler refuses the file for this reason (UTF-8), told with the line
    // where the reader stands.
    virtual std::string Refusal() const { return {}; }
};

struct XmlStreamError {
    std::string message;  // UTF-8, without file name
    int32_t line = 0;     // 0 when not known
};

// Most text one element holds for EndElement; a longer one makes the file malformed.
constexpr size_t kXmlMaxHeldText = 16u << 20;

// Reads the file through the handler. False on a missing file or malformed XML,
// with the reason in `error`.
bool ReadXmlStream(const std::filesystem::path& path, XmlStreamHandler& handler,
                   XmlStreamError* error = nullptr);
// The same for bytes in memory.
bool ReadXmlStreamMemory(std::string_view bytes, XmlStreamHandler& handler,
                         XmlStreamError* error = nullptr);

// "name: N 行目: reason" for messages.
std::string FormatXmlStreamError(const std::filesystem::path& path, const XmlStreamError& error);

// An element's or attribute's text as one finite number (blanks around it allowed); one
// below the smallest step of double ("1e-400") is 0 with its sign, as XML tools and the C
// library read it, so every XML reader takes the same numbers. False for anything else
// (also beyond the range): the reader then refuses the file with "<name> が数値ではありません".
bool XmlNumber(std::string_view text, double* value);
std::string XmlNotANumber(std::string_view element);
// "<name> の緯度・経度が範囲外です": a position beyond the poles or the antimeridian.
std::string XmlOffTheGlobe(std::string_view element);

// Splits text that arrives in pieces into lines (LF, CR LF or CR), the last one given at
// Finish, without the blanks and tabs around them. Bounded: a line longer than `limit`
// comes cut there with `whole` false; the rest of it is dropped.
class XmlLineSplitter {
public:
    explicit XmlLineSplitter(size_t limit = 4096) : m_limit(limit) {}
    // onLine(std::string_view line, bool whole) for each line.
    template <class F>
    void Feed(std::string_view piece, F&& onLine) {
        for (;;) {
            const size_t end = piece.find_first_of("\r\n");
            Add(piece.substr(0, end));
            if (end == std::string_view::npos) return;
            onLine(std::string_view(m_line), !m_cut);
            Clear();
            piece.remove_prefix(end + 1);
        }
    }
    template <class F>
    void Finish(F&& onLine) {
        if (!m_line.empty() || m_cut) onLine(std::string_view(m_line), !m_cut);
        Clear();
    }

private:
    // A run of the line without its end. Blanks count once text follows them: an indentation
    // as long as the limit left a line of blanks, and its value went without a word.
    void Add(std::string_view run) {
        if (m_line.empty()) {
            const size_t first = run.find_first_not_of(" \t");
            if (first == std::string_view::npos) return;
            run.remove_prefix(first);
        }
        if (const size_t last = run.find_last_not_of(" \t"); last != std::string_view::npos) {
            const std::string_view text = run.substr(0, last + 1);
            if (m_gapFull || m_line.size() + m_gap.size() + text.size() > m_limit) m_cut = true;
            if (!m_cut) {
                m_line += m_gap;
                m_line += text;
            }
            m_gap.clear();
            m_gapFull = false;
            run.remove_prefix(last + 1);
        }
        const size_t room = m_limit - std::min(m_limit, m_line.size() + m_gap.size());
        m_gapFull = m_gapFull || run.size() > room;
        m_gap.append(run.substr(0, room));
    }
    void Clear() {
        m_line.clear();
        m_gap.clear();
        m_gapFull = m_cut = false;
    }

    size_t m_limit;
    std::string m_line;
    std::string m_gap;     // blanks after the line's text so far
    bool m_gapFull = false;  // ...more than the limit leaves room for
    bool m_cut = false;
};
