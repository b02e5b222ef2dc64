#include "exchange/xml_stream.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/SAX2.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/number_field.h"

namespace {
constexpr const char* kMalformedText = "XMLの書式が正しくありません";
std::string CutText(const std::string& open) { return "ファイルが途中で切れています (<" + open + "> が閉じていません)"; }
}  // namespace

namespace {

// The push parser's own tree limits do not apply: it builds no tree, and the callbacks
// below keep at most kXmlMaxHeldText per open element.
struct Reader {
    XmlStreamHandler* handler = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    struct Open {
        std::string name;
        std::string text;
        bool streams = false;
        bool hasChild = false;
    };
    std::vector<Open> stack;
    std::string qualified;  // scratch for prefix:name
    XmlStreamError error;
    bool terminating = false;  // the last chunk is being parsed
    bool failed = false;
    bool stopped = false;

    int32_t Line() const { return ctxt ? xmlSAX2GetLineNumber(ctxt) : 0; }

    void Fail(const std::string& why, int32_t line) {
        if (failed) return;
        failed = true;
        error = {why, line};
        if (ctxt) xmlStopParser(ctxt);
    }

    void CheckDone() {
        if (failed || stopped) return;
        if (std::string refusal = handler->Refusal(); !refusal.empty()) {
            Fail(refusal, Line());
            return;
        }
        if (handler->Done()) {
            stopped = true;
            xmlStopParser(ctxt);
        }
    }
};

Reader* Of(void* ctx) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    return static_cast<Reader*>(ctxt->_private);
}

constexpr std::string_view kGmlNamespaces[] = {"http://www.opengis.net/gml/3.2", "http://www.opengis.net/gml"};
// The map's own namespace: the agency's schema, whatever version year its path names.
constexpr std::string_view kMapNamespaceHost = "http://fgd.gsi.go.jp/";
constexpr std::string_view kMapSchemaName = "/FGD_GMLSchema";

bool IsMapNamespace(std::string_view space) {
    return space.starts_with(kMapNamespaceHost) && space.ends_with(kMapSchemaName);
}

// A name as the readers look for it, the published files' spelling: one in the geography
// markup namespace as "gml:name" whatever prefix the file binds to it (or none, under a
// default namespace), one in the map's own namespace without a prefix. A name of any other
// namespace, or whose prefix the file leaves unbound, as written.
std::string_view Qualified(Reader& r, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
    const char* local = reinterpret_cast<const char*>(localname);
    if (uri) {
        const std::string_view space(reinterpret_cast<const char*>(uri));
        if (IsMapNamespace(space)) return local;
        for (std::string_view gml : kGmlNamespaces)
            if (space == gml) prefix = reinterpret_cast<const xmlChar*>("gml");
    }
    if (!prefix) return local;
    r.qualified.assign(reinterpret_cast<const char*>(prefix));
    r.qualified += ':';
    r.qualified += local;
    return r.qualified;
}

// Without entity replacement the parser hands over every '&' of an attribute value, from
// "&amp;" or "&#38;" alike, as "&#38;"; any other reference is already resolved, so that
// spelling stands for one '&' and nothing else.
constexpr std::string_view kEscapedAmpersand = "&#38;";

std::string WithAmpersands(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (size_t at = 0; at < value.size();) {
        if (value.substr(at, kEscapedAmpersand.size()) == kEscapedAmpersand) {
            out += '&';
            at += kEscapedAmpersand.size();
        } else {
            out += value[at++];
        }
    }
    return out;
}

void OnStart(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int,
             const xmlChar**, int nbAttributes, int, const xmlChar** attributes) {
    Reader& r = *Of(ctx);
    if (r.failed || r.stopped) return;
    if (!r.stack.empty()) {
        Reader::Open& parent = r.stack.back();
        parent.hasChild = true;
        parent.text.clear();
        parent.text.shrink_to_fit();
    }
    const std::string name(Qualified(r, localname, prefix, uri));
    r.handler->StartElement(name);
    const bool together = r.handler->WantsAttributes();
    std::vector<std::string> names;  // kept while the group is handed over
    std::vector<XmlAttribute> group;
    if (together) {
        names.reserve(size_t(nbAttributes));
        group.reserve(size_t(nbAttributes));
    }
    std::vector<std::string> unescaped;  // values with an ampersand, kept while handed over
    unescaped.reserve(size_t(nbAttributes));
    for (int i = 0; i < nbAttributes; ++i) {
        const xmlChar** a = attributes + 5 * i;  // localname, prefix, URI, value, end
        const std::string attribute(Qualified(r, a[0], a[1], a[2]));
        const char* value = reinterpret_cast<const char*>(a[3]);
        std::string_view text(value, static_cast<size_t>(a[4] - a[3]));
        if (text.find(kEscapedAmpersand) != std::string_view::npos) {
            unescaped.push_back(WithAmpersands(text));
            text = unescaped.back();
        }
        r.handler->Attribute(name, attribute, text);
        if (together) {
            names.push_back(attribute);
            group.push_back({names.back(), text});
        }
    }
    if (together) r.handler->Attributes(name, group);
    const bool streams = r.handler->StreamsText(name);
    r.stack.push_back({name, {}, streams, false});
    r.CheckDone();
}

void OnEnd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Reader& r = *Of(ctx);
    if (r.failed || r.stopped || r.stack.empty()) return;
    Reader::Open top = std::move(r.stack.back());
    r.stack.pop_back();
    r.handler->EndElement(top.name, top.text);
    r.CheckDone();
}

void OnText(void* ctx, const xmlChar* chars, int len) {
    Reader& r = *Of(ctx);
    if (r.failed || r.stopped || r.stack.empty() || len <= 0) return;
    Reader::Open& top = r.stack.back();
    const std::string_view piece(reinterpret_cast<const char*>(chars), static_cast<size_t>(len));
    if (top.streams) {
        r.handler->TextPiece(piece);
        r.CheckDone();
        return;
    }
    if (top.hasChild) return;
    if (top.text.size() + piece.size() > kXmlMaxHeldText) {
        r.Fail("<" + top.name + "> の文字列が長すぎます", r.Line());
        return;
    }
    top.text += piece;
}

// Entities of any kind but the five predefined ones are refused: no expansion bombs and
// no external files.
void OnEntityDecl(void* ctx, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    Reader& r = *Of(ctx);
    r.Fail(std::string("実体宣言は読み込めません (") +
               reinterpret_cast<const char*>(name) + ")",
           r.Line());
}

xmlEntityPtr OnGetEntity(void* ctx, const xmlChar* name) {
    xmlEntityPtr predefined = xmlGetPredefinedEntity(name);
    if (predefined) return predefined;
    Reader& r = *Of(ctx);
    r.Fail(std::string("実体参照は読み込めません (") +
               reinterpret_cast<const char*>(name) + ")",
           r.Line());
    return nullptr;
}

void OnReference(void* ctx, const xmlChar* name) { OnGetEntity(ctx, name); }

void OnStructuredError(void* ctx, xmlErrorPtr e) {
    if (!e || e->level < XML_ERR_ERROR) return;
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    if (!ctxt || !ctxt->_private) return;
    Reader& r = *static_cast<Reader*>(ctxt->_private);
    if (r.failed || e->code == XML_ERR_USER_STOP) return;
    // The parser's own words are English; the user is told in ours.
    if (r.terminating && !r.stack.empty())
        r.Fail(CutText(r.stack.back().name), e->line);
    else
        r.Fail(kMalformedText, e->line);
}

xmlSAXHandler MakeSax() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = OnStart;
    sax.endElementNs = OnEnd;
    sax.characters = OnText;
    sax.cdataBlock = OnText;
    sax.entityDecl = OnEntityDecl;
    sax.getEntity = OnGetEntity;
    sax.getParameterEntity = OnGetEntity;
    sax.reference = OnReference;
    sax.serror = OnStructuredError;
    return sax;
}

// The files that declare Shift_JIS come from Windows programs, whose Shift_JIS is CP932:
// decoded as the strict standard, one circled digit, Roman numeral or IBM kanji in a name
// refused the whole file. The aliases are the parser's own table, set once.
void DecodeShiftJisAsCp932() {
    static const bool added = [] {
        for (const char* name : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "MS_KANJI", "CSSHIFTJIS"})
            xmlAddEncodingAlias("CP932", name);
        return true;
    }();
    (void)added;
}

using CtxtOwner = std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)>;

void FreeCtxt(xmlParserCtxtPtr ctxt) {
    if (!ctxt) return;
    if (ctxt->myDoc) xmlFreeDoc(ctxt->myDoc);
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
}

// Feeds the bytes `next` delivers (empty at the end) through a push parser.
template <class Next>
bool Parse(Next&& next, const char* name, XmlStreamHandler& handler, XmlStreamError* error) {
    DecodeShiftJisAsCp932();
    Reader r;
    r.handler = &handler;
    xmlSAXHandler sax = MakeSax();
    std::string_view first = next();
    CtxtOwner ctxt(xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, name), FreeCtxt);
    if (!ctxt) {
        if (error) *error = {"読み込みを開始できません", 0};
        return false;
    }
    r.ctxt = ctxt.get();
    ctxt->_private = &r;
    ctxt->userData = ctxt.get();  // the callbacks find the reader through the context
    // A byte-order mark before the declaration says UTF-8 whatever the declaration names: a
    // Shift_JIS file saved again as UTF-8 by an editor keeps its old declaration, and
    // decoded by it every Japanese name came out garbled without a word.
    const bool utf8Mark = first.substr(0, 3) == "\xEF\xBB\xBF";
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | (utf8Mark ? XML_PARSE_IGNORE_ENC : 0));
    ctxt->replaceEntities = 0;
    ctxt->loadsubset = 0;
    ctxt->validate = 0;
    std::string_view piece = first;
    while (!r.failed && !r.stopped) {
        const bool last = piece.empty();
        r.terminating = last;
        const int rc = xmlParseChunk(ctxt.get(), piece.data(), static_cast<int>(piece.size()), last ? 1 : 0);
        if (r.failed || r.stopped) break;
        if (rc != 0 || !ctxt->wellFormed) {
            r.Fail(kMalformedText, r.Line());
            break;
        }
        if (last) break;
        piece = next();
    }
    if (!r.failed && !r.stopped && !r.stack.empty()) r.Fail(CutText(r.stack.back().name), r.Line());
    if (r.failed) {
        if (error) *error = r.error;
        return false;
    }
    return true;
}

}  // namespace

bool ReadXmlStream(const std::filesystem::path& path, XmlStreamHandler& handler,
                   XmlStreamError* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        if (error) *error = {"ファイルを開けません", 0};
        return false;
    }
    std::vector<char> buffer(1 << 16);
    bool readError = false;
    auto next = [&]() -> std::string_view {
        const size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get());
        if (n == 0 && std::ferror(file.get())) readError = true;
        return std::string_view(buffer.data(), n);
    };
    const bool ok = Parse(next, path.c_str(), handler, error);
    if (ok && readError) {
        if (error) *error = {"ファイルを読み込めません", 0};
        return false;
    }
    return ok;
}

bool ReadXmlStreamMemory(std::string_view bytes, XmlStreamHandler& handler,
                         XmlStreamError* error) {
    bool given = false;
    auto next = [&]() -> std::string_view {
        if (given) return {};
        given = true;
        return bytes.substr(0, std::min<size_t>(bytes.size(), 1u << 30));
    };
    return Parse(next, "memory", handler, error);
}

bool XmlNumber(std::string_view text, double* value) { return ParseNumberFieldTinyAsZero(text, value); }

std::string XmlNotANumber(std::string_view element) {
    return "<" + std::string(element) + "> が数値ではありません";
}

std::string XmlOffTheGlobe(std::string_view element) {
    return "<" + std::string(element) + "> の緯度・経度が範囲外です";
}

std::string FormatXmlStreamError(const std::filesystem::path& path, const XmlStreamError& error) {
    std::string s = path.filename().string();
    if (error.line > 0) s += ": " + std::to_string(error.line) + " 行目";
    return s + ": " + error.message;
}
