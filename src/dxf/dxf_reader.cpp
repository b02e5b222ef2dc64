#include "dxf/dxf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dxf/dxf_entities.h"
#include "dxf/dxf_import_params.h"
#include "dxf/dxf_registration.h"
#include "dxf/dxf_snap_index.h"
#include "dxf/dxf_store.h"
#include "dxf/vector_editor.h"
#include "exchange/import_points.h"
#include "model/file_report.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/text_io.h"
#include "platform/window_state.h"
#include "view/display_flags.h"

namespace {
enum class Keyword {
    kNone,
    kEof,
    kSection,
    kEndSec,
    kEntities,
    kLayer,
    kBlocks,
    kBlock,
    kEndBlk,
    kEntity,
    kUnread,  // draws something, but is not read: counted
    kInsert,
    kVersion,
    kCodePage,
};

struct KeywordEntry {
    std::string_view text;
    Keyword keyword;
    DxfEntityKind kind;
};

constexpr KeywordEntry kKeywords[] = {
    {"EOF", Keyword::kEof, DxfEntityKind::kLine},
    {"SECTION", Keyword::kSection, DxfEntityKind::kLine},
    {"ENDSEC", Keyword::kEndSec, DxfEntityKind::kLine},
    {"ENTITIES", Keyword::kEntities, DxfEntityKind::kLine},
    {"LAYER", Keyword::kLayer, DxfEntityKind::kLine},
    {"BLOCKS", Keyword::kBlocks, DxfEntityKind::kLine},
    {"BLOCK", Keyword::kBlock, DxfEntityKind::kLine},
    {"ENDBLK", Keyword::kEndBlk, DxfEntityKind::kLine},
    {"SEQEND", Keyword::kEntity, DxfEntityKind::kSeqEnd},
    {"TEXT", Keyword::kEntity, DxfEntityKind::kText},
    {"MTEXT", Keyword::kEntity, DxfEntityKind::kMText},
    {"POLYLINE", Keyword::kEntity, DxfEntityKind::kPolyline},
    {"VERTEX", Keyword::kEntity, DxfEntityKind::kVertex},
    {"LWPOLYLINE", Keyword::kEntity, DxfEntityKind::kLwPolyline},
    {"3DFACE", Keyword::kEntity, DxfEntityKind::k3dFace},
    {"ARC", Keyword::kEntity, DxfEntityKind::kArc},
    {"CIRCLE", Keyword::kEntity, DxfEntityKind::kCircle},
    {"LINE", Keyword::kEntity, DxfEntityKind::kLine},
    {"POINT", Keyword::kEntity, DxfEntityKind::kPoint},
    {"SOLID", Keyword::kEntity, DxfEntityKind::kSolid},
    {"SPLINE", Keyword::kEntity, DxfEntityKind::kSpline},
    {"INSERT", Keyword::kInsert, DxfEntityKind::kLine},
    {"ATTRIB", Keyword::kUnread, DxfEntityKind::kLine},
    {"ELLIPSE", Keyword::kUnread, DxfEntityKind::kLine},
    {"HATCH", Keyword::kUnread, DxfEntityKind::kLine},
    {"MPOLYGON", Keyword::kUnread, DxfEntityKind::kLine},
    {"DIMENSION", Keyword::kUnread, DxfEntityKind::kLine},
    {"ARC_DIMENSION", Keyword::kUnread, DxfEntityKind::kLine},
    {"LEADER", Keyword::kUnread, DxfEntityKind::kLine},
    {"MULTILEADER", Keyword::kUnread, DxfEntityKind::kLine},
    {"MLEADER", Keyword::kUnread, DxfEntityKind::kLine},
    {"MLINE", Keyword::kUnread, DxfEntityKind::kLine},
    {"TRACE", Keyword::kUnread, DxfEntityKind::kLine},
    {"RAY", Keyword::kUnread, DxfEntityKind::kLine},
    {"XLINE", Keyword::kUnread, DxfEntityKind::kLine},
    {"HELIX", Keyword::kUnread, DxfEntityKind::kLine},
    {"SHAPE", Keyword::kUnread, DxfEntityKind::kLine},
    {"TOLERANCE", Keyword::kUnread, DxfEntityKind::kLine},
    {"ACAD_TABLE", Keyword::kUnread, DxfEntityKind::kLine},
    {"ARCALIGNEDTEXT", Keyword::kUnread, DxfEntityKind::kLine},
    {"REGION", Keyword::kUnread, DxfEntityKind::kLine},
    {"3DSOLID", Keyword::kUnread, DxfEntityKind::kLine},
    {"BODY", Keyword::kUnread, DxfEntityKind::kLine},
    {"MESH", Keyword::kUnread, DxfEntityKind::kLine},
    {"SURFACE", Keyword::kUnread, DxfEntityKind::kLine},
    {"IMAGE", Keyword::kUnread, DxfEntityKind::kLine},
    {"OLE2FRAME", Keyword::kUnread, DxfEntityKind::kLine},
    {"PDFUNDERLAY", Keyword::kUnread, DxfEntityKind::kLine},
    {"$ACADVER", Keyword::kVersion, DxfEntityKind::kLine},
    {"$DWGCODEPAGE", Keyword::kCodePage, DxfEntityKind::kLine},
};

constexpr size_t kLongestKeyword =
    std::max_element(std::begin(kKeywords), std::end(kKeywords), [](const KeywordEntry& a, const KeywordEntry& b) {
        return a.text.size() < b.text.size();
    })->text.size();

const KeywordEntry* Classify(std::string_view line) {
    // Blanks after a name belong to no name: writers pad their values, and other readers
    // take "LINE  " for the LINE it is.
    if (line.size() <= kDxfLineLimit)
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.size() > kLongestKeyword) return nullptr;
    const char c = line.front();
    // Numbers, the most common lines, start no keyword but 3DFACE.
    if ((c >= '0' && c <= '9' && c != '3') || c == ' ' || c == '-' || c == '.') return nullptr;
    for (const KeywordEntry& k : kKeywords)
        if (MatchesDxfKeyword(line, k.text)) return &k;
    return nullptr;
}

// A keyword is a record's, a section's or a header variable's name only as the value of
// its group (0, 2 or 9): a layer, block or text value spelled alike ("EOF" as the current
// layer, a block record named "EOF") is none. kAfterPart: a part reader has just taken the
// groups before, ending at a code line.
constexpr int32_t kAfterPart = -2;

bool NamesAKeyword(Keyword keyword, int32_t codeBefore) {
    if (codeBefore == kAfterPart) return true;
    switch (keyword) {
        case Keyword::kEntities:
        case Keyword::kBlocks: return codeBefore == 2;
        case Keyword::kLayer: return codeBefore == 0 || codeBefore == 2;  // an entry, the table
        case Keyword::kVersion:
        case Keyword::kCodePage: return codeBefore == 9;
        default: return codeBefore == 0;
    }
}

// Deeper references inside blocks are not placed: a chain that long is no drawing, and the
// placing recurses once a level.
constexpr int32_t kMaxBlockNesting = 64;

struct BasePoint {
    double north = 0, east = 0, elevation = 0;
};

class DxfRun {
public:
    DxfRun(TextLineReader& lines, const std::string& path, DxfDrawingVotes votes)
        : m_reader(lines), m_path(path), m_votes(std::move(votes)) {}
    // False when a store could not grow.
    bool Scan();
    // The file is whole: its EOF line was read, or it ends after closing every section it
    // opened (some writers leave EOF out; what was cut inside a section is not whole).
    bool Whole() const { return m_sawEof || (m_sawSection && !m_sectionOpen); }
    // The line read last, counted from 1: where a drawing that is not whole ends.
    int64_t LastLine() const { return m_reader.lineNumber; }
    // Entities and blocks left out for a value that holds no number.
    const ImportSkippedLines& Damaged() const { return m_run.damaged; }
    // What was left undrawn, one line each; empty when nothing.
    std::string NotDrawn() const { return DxfNotDrawnText(m_run); }
    // Names the drawing's references gave that no block read so far defines.
    const std::vector<std::string>& UnknownBlocks() const { return m_unknownBlocks; }

private:
    void ReadLayerEntry();
    void ForEachHeaderGroup(const std::function<void(int32_t code, std::string_view value)>& take);
    std::string ReadHeaderValue(int32_t code);
    void ReadBlockStart();
    void AppendBlockEnd();
    void ReadInsert();
    // Appends the members of the block `insert` names to `target`, placed.
    void PlaceBlock(const DxfInsert& insert, DxfTarget& target);
    // The references the definitions of block `name` hold, placed into a copy of each
    // definition; once, before the block is first placed.
    void PlaceNestedReferences(const std::string& name, int32_t depth);
    void PlaceNestedReferencesLeft();
    void DecideEncoding() {
        if (!m_utf8Mark) m_reader.encoding = m_votes.Decide(DxfTextEncodingOf(m_version, m_codePage));
    }

    DxfGroupReader m_reader;
    const std::string& m_path;
    DxfEntityRun m_run;
    std::string m_name;  // shared by the layer entries and the block starts
    const int32_t m_firstBlock = g_dxfBlockElementCount + 1;  // the first block record this drawing adds
    bool m_sawEof = false;
    bool m_sawSection = false;
    bool m_sectionOpen = false;
    std::string m_version;   // $ACADVER
    std::string m_codePage;  // $DWGCODEPAGE
    bool m_utf8Mark = false;  // the file starts with a UTF-8 mark
    DxfDrawingVotes m_votes;  // the drawing's texts, to decide their code page by
    std::vector<std::string> m_unknownBlocks;
    int32_t m_blockStart = 0;  // the start record of the block being read, when it is kept
    // The references inside the blocks read, by the block's start record, not yet placed.
    std::unordered_map<int32_t, std::vector<DxfInsert>> m_nested;
};

bool DxfRun::Scan() {
    m_run.splineQuality = g_dxfSplineQuality;
    ResetDxfEntityHead(m_run.pending.head);
    std::string_view line;
    int32_t codeBefore = kAfterPart;
    while (m_reader.NextLine(line)) {
        // A UTF-8 mark an editor put before the first group code; it tells the texts' code too.
        if (m_reader.lineNumber == 1 && TakeUtf8Mark(line)) {
            m_utf8Mark = true;
            m_reader.encoding = DxfTextEncoding{DxfTextEncoding::kUtf8};
        }
        if (line.empty()) continue;
        const int32_t code = codeBefore;
        codeBefore = DxfGroupCode(line);
        const KeywordEntry* k = Classify(line);
        if (k && NamesAKeyword(k->keyword, code)) {
            if (k->keyword != Keyword::kEntities && k->keyword != Keyword::kBlocks &&
                k->keyword != Keyword::kEndBlk && k->keyword != Keyword::kSection &&
                k->keyword != Keyword::kEndSec)
                codeBefore = kAfterPart;
            if (k->keyword != Keyword::kEntity) EndDxfPolyline(m_run);
            switch (k->keyword) {
                case Keyword::kEof:
                    m_sawEof = true;
                    if (m_run.target != DXF_TARGET_FAILED) PlaceNestedReferencesLeft();
                    return m_run.target != DXF_TARGET_FAILED;
                case Keyword::kSection:
                    m_sawSection = m_sectionOpen = true;
                    break;
                case Keyword::kEndSec:
                    m_sectionOpen = false;
                    break;
                case Keyword::kEntities:
                    m_run.target = DXF_TARGET_ENTITIES;
                    break;
                case Keyword::kLayer:
                    ReadLayerEntry();
                    break;
                case Keyword::kBlocks:
                    m_run.target = DXF_TARGET_BLOCKS;
                    break;
                case Keyword::kBlock:
                    ReadBlockStart();
                    break;
                case Keyword::kEndBlk:
                    AppendBlockEnd();
                    break;
                case Keyword::kEntity:
                    if (m_run.target == DXF_TARGET_BLOCKS || m_run.target == DXF_TARGET_ENTITIES)
                        HandleDxfEntity(k->kind, m_reader, m_run);
                    break;
                case Keyword::kUnread:
                    if (m_run.target == DXF_TARGET_BLOCKS || m_run.target == DXF_TARGET_ENTITIES)
                        SkipDxfEntity(k->text, m_reader, m_run);
                    break;
                case Keyword::kInsert:
                    if (m_run.target == DXF_TARGET_ENTITIES || m_run.target == DXF_TARGET_BLOCKS)
                        ReadInsert();
                    break;
                case Keyword::kVersion:
                    m_version = ReadHeaderValue(1);
                    DecideEncoding();
                    break;
                case Keyword::kCodePage:
                    m_codePage = ReadHeaderValue(3);
                    DecideEncoding();
                    break;
                case Keyword::kNone:
                    break;
            }
        }
        if (m_run.target == DXF_TARGET_FAILED) return false;
    }
    EndDxfPolyline(m_run);
    if (m_run.target != DXF_TARGET_FAILED) PlaceNestedReferencesLeft();
    return m_run.target != DXF_TARGET_FAILED;
}

void DxfRun::ReadLayerEntry() {
    int32_t colour = 256;
    std::string_view line, value;
    for (;;) {
        if (!m_reader.NextLine(line) || line.empty()) return;
        const int32_t code = DxfGroupCode(line);
        if (code == 0) {
            // A name the table gives again is the same layer, its colour the later entry's,
            // as CAD programs and other readers take it. So is a name a drawing appended
            // meets in the table: a second entry would never be found (the first match
            // wins), and the drawing's entities would take the colour, or the off state, of
            // a layer of the other drawing. What that one drew keeps its colours.
            const std::string_view name(m_name.data(), std::min(m_name.size(), sizeof(DxfLayer::name) - 1));
            DxfLayer* layer = nullptr;
            for (int32_t i = 1; i <= g_dxfLayerCount && !layer; ++i)
                if (SameDxfLayerName(name, g_dxfLayers[i].name)) layer = &g_dxfLayers[i];
            if (!layer && g_dxfLayerCount < kMaxDxfLayers) {
                layer = &g_dxfLayers[++g_dxfLayerCount];
                std::memset(layer, 0, sizeof *layer);
                std::memcpy(layer->name, name.data(), name.size());
            }
            // Past the table's room the layer still keeps its colour and off state for its
            // entities (told once the drawing is read).
            if (layer)
                layer->colour = colour;
            else
                g_dxfLayersPastTable[DxfLayerKey(name)] = colour;
            return;
        }
        if (!m_reader.NextLine(value) || value.empty()) return;
        if (code == 2)
            m_name = DxfStoredName(value, 128);
        else if (code == 62 && !ReadDxfInteger(value, &colour))
            colour = 256;  // no colour of its own: its entities take their own
    }
}

// The groups of one header variable, up to the next variable or section mark.
void DxfRun::ForEachHeaderGroup(const std::function<void(int32_t code, std::string_view value)>& take) {
    std::string_view line, value;
    for (;;) {
        if (!m_reader.NextLine(line) || line.empty()) break;
        const int32_t code = DxfGroupCode(line);
        if (code == 0 || code == 9) break;
        if (!m_reader.NextLine(value) || value.empty()) break;
        take(code, value);
    }
}

// The value of a header variable's group `code`; empty when it has none.
std::string DxfRun::ReadHeaderValue(int32_t wanted) {
    std::string result;
    ForEachHeaderGroup([&](int32_t code, std::string_view value) {
        if (code == wanted) result = value;
    });
    return result;
}

void DxfRun::ReadBlockStart() {
    m_run.target = DXF_TARGET_BLOCKS;
    m_blockStart = 0;
    BasePoint base;
    int64_t damagedLine = 0;
    std::string_view line, value;
    for (;;) {
        if (!m_reader.NextLine(line) || line.empty()) break;
        if (MatchesDxfKeyword(line, "ENDSEC")) {
            m_run.target = DXF_TARGET_NONE;
            m_sectionOpen = false;
            break;
        }
        const int32_t code = DxfGroupCode(line);
        if (code == 0) break;
        if (!m_reader.NextLine(value) || value.empty()) break;
        double* field = code == 10 ? &base.east : code == 20 ? &base.north : code == 30 ? &base.elevation : nullptr;
        if (code == 2)
            m_name = DxfStoredName(value, 128);
        else if (field && !ReadDxfNumber(value, field) && damagedLine == 0)
            damagedLine = m_reader.lineNumber;
    }
    // A block whose base point holds no number is left out: no reference finds it.
    if (damagedLine != 0) m_run.damaged.Add(damagedLine);
    if (EnsureDxfCapacity(m_run.target, 100) < 0) return;
    DxfElement& e = AppendDxfRecord(m_run.target);
    std::memset(&e, 0, sizeof e);
    e.pen = DXF_PEN_BLOCK_START;
    e.x = e.sourceX = base.north;
    e.y = e.sourceY = base.east;
    e.z = base.elevation;
    std::memcpy(e.text, m_name.data(), Cp932PrefixLength(m_name, sizeof e.text - 1));
    // The record's text holds 31 bytes; the whole name is matched through the side table.
    if (damagedLine == 0) {
        g_dxfBlockNames[m_name].push_back(g_dxfBlockElementCount);
        m_blockStart = g_dxfBlockElementCount;
    }
}

void DxfRun::AppendBlockEnd() {
    m_blockStart = 0;
    DxfTarget blocks = DXF_TARGET_BLOCKS;
    const int32_t r = EnsureDxfCapacity(blocks, 100);
    if (r == -2) m_run.target = DXF_TARGET_FAILED;
    if (r < 0) return;
    DxfElement& e = AppendDxfRecord(blocks);
    std::memset(&e, 0, sizeof e);
    e.pen = DXF_PEN_BLOCK_END;
}

void DxfRun::ReadInsert() {
    DxfInsert insert;
    m_reader.refused = false;
    ReadDxfInsertEntity(m_reader, insert);
    if (m_reader.refused) {
        m_run.damaged.Add(m_reader.refusedLine);
        return;
    }
    // A reference inside a block is placed with the block: the block it names may be
    // defined further on.
    if (m_run.target == DXF_TARGET_BLOCKS) {
        if (m_blockStart != 0) m_nested[m_blockStart].push_back(std::move(insert));
        return;
    }
    // A title block the sheet places is no block on the ground.
    if (insert.head.sheet) return;
    PlaceNestedReferences(insert.blockName, 0);
    PlaceBlock(insert, m_run.target);
}

void DxfRun::PlaceNestedReferences(const std::string& name, int32_t depth) {
    const auto found = g_dxfBlockNames.find(name);
    if (m_nested.empty() || found == g_dxfBlockNames.end() || depth > kMaxBlockNesting) return;
    const std::vector<int32_t> starts = found->second;
    for (const int32_t start : starts) {
        // Taken out first: a block that references itself, or one that references it, ends there.
        auto node = m_nested.extract(start);
        if (node.empty()) continue;
        const std::vector<DxfInsert>& references = node.mapped();
        // The blocks they name get their own copies first: the copy made here is one run of
        // records.
        for (const DxfInsert& r : references) PlaceNestedReferences(r.blockName, depth + 1);
        DxfTarget blocks = DXF_TARGET_BLOCKS;
        if (EnsureDxfCapacity(blocks, 100) < 0) {
            m_run.target = DXF_TARGET_FAILED;
            return;
        }
        const DxfElement head = g_dxfBlockElementsBlock.Data()[start];
        AppendDxfRecord(blocks) = head;
        const int32_t copy = g_dxfBlockElementCount;
        for (const DxfInsert& r : references) PlaceBlock(r, blocks);
        if (blocks == DXF_TARGET_FAILED || EnsureDxfCapacity(blocks, 100) < 0) {
            m_run.target = DXF_TARGET_FAILED;
            return;
        }
        DxfElement& end = AppendDxfRecord(blocks);
        std::memset(&end, 0, sizeof end);
        end.pen = DXF_PEN_BLOCK_END;
        g_dxfBlockNames[name].push_back(copy);
    }
}

void DxfRun::PlaceBlock(const DxfInsert& insert, DxfTarget& target) {
    int32_t layer = 0;
    int32_t colour = insert.head.colour;
    FindOrAddDxfLayer(insert.head.layer, layer, colour);
    if (colour < 0 || insert.head.colour < 0) return;
    const auto found = g_dxfBlockNames.find(insert.blockName);
    if (found == g_dxfBlockNames.end()) {
        if (m_unknownBlocks.size() < 1000) m_unknownBlocks.push_back(insert.blockName);
        return;
    }
    // A drawing appended that defines the name means its own block: the one in use of that
    // name would be placed beside it. A name it does not define finds the one in use.
    // Nothing adds a block's name while it is placed.
    const std::vector<int32_t>& starts = found->second;
    const bool ownBlock = std::any_of(starts.begin(), starts.end(), [this](int32_t s) { return s >= m_firstBlock; });
    // The records as they stand now: those placed into a block's copy come after them.
    const int32_t lastRecord = g_dxfBlockElementCount;
    int64_t members = 0;
    for (const int32_t start : starts) {
        if (start < 1 || start > lastRecord || (ownBlock && start < m_firstBlock)) continue;
        for (int32_t i = start + 1;
             i <= lastRecord && g_dxfBlockElementsBlock.Data()[i].pen != DXF_PEN_BLOCK_END; ++i)
            members += g_dxfBlockElementsBlock.Data()[i].pen < 128;
    }
    // An array of more copies than the store may hold is too big.
    const int64_t columns = std::max(insert.columns, 1), rows = std::max(insert.rows, 1);
    if (members == 0) return;
    if (columns * rows > g_dxfElementLimit / members) {
        target = DXF_TARGET_FAILED;
        return;
    }
    const double theta = insert.rotation * std::numbers::pi / 180.0;
    const double cs = std::cos(theta), sn = std::sin(theta);
    // The insertion point and the rotation are in the reference's own coordinate system: a
    // reference upside down or tilted places its block mirrored or tilted.
    double ocsX[3], ocsY[3];
    const bool ocs = ComputeOcsAxes(insert.head.extrusion, ocsX, ocsY);
    // A mirror, unequal scales or the reference's own coordinate system turn a text's
    // baseline by more than the rotation: its angle is then that of the placed baseline.
    const bool plainTurn = !ocs && insert.scale[0] == insert.scale[1] && insert.scale[0] > 0;
    std::vector<DxfPoint3> placed(1);
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t column = 0; column < columns; ++column) {
            // Each copy of an array is moved along the reference's turned axes, unscaled.
            const double across =
                column == 0 ? 0 : static_cast<double>(column) * insert.columnSpacing;
            const double up = row == 0 ? 0 : static_cast<double>(row) * insert.rowSpacing;
            const double originEast = insert.position.x + (across * cs - up * sn);
            const double originNorth = insert.position.y + (across * sn + up * cs);
            for (const int32_t start : starts) {
                if (start < 1 || start > lastRecord || (ownBlock && start < m_firstBlock)) continue;
                const DxfElement head = g_dxfBlockElementsBlock.Data()[start];
                if (head.pen != DXF_PEN_BLOCK_START) continue;
                bool afterDropped = false;
                for (int32_t i = start + 1; i <= lastRecord; ++i) {
                    const DxfElement m = g_dxfBlockElementsBlock.Data()[i];
                    if (m.pen == DXF_PEN_BLOCK_END) break;
                    if (m.pen >= 128) continue;
                    if (EnsureDxfCapacity(target, 100) < 0) return;
                    const double su = (m.y - head.y) * insert.scale[0];
                    const double sv = (m.x - head.x) * insert.scale[1];
                    double east = originEast + su * cs - sv * sn;
                    double north = originNorth + su * sn + sv * cs;
                    double z = (m.z - head.z) * insert.scale[2] + insert.position.z;
                    if (ocs) {
                        placed[0] = {east, north, z};
                        ApplyOcs(insert.head.extrusion, placed);
                        east = placed[0].x, north = placed[0].y, z = placed[0].z;
                    }
                    // Two large finite angles can add up to no number.
                    double textAngle = m.textAngle + insert.rotation;
                    if (m.pen == DXF_PEN_TEXT && !plainTurn) {
                        const double a = m.textAngle * std::numbers::pi / 180.0;
                        const double du = std::cos(a) * insert.scale[0],
                                     dv = std::sin(a) * insert.scale[1];
                        placed[0] = {du * cs - dv * sn, du * sn + dv * cs, 0};
                        if (ocs) ApplyOcs(insert.head.extrusion, placed);
                        if (placed[0].x != 0 || placed[0].y != 0) {
                            textAngle =
                                std::atan2(placed[0].y, placed[0].x) * 180.0 / std::numbers::pi;
                            if (textAngle < 0) textAngle += 360;
                        }
                    }
                    // A text is as high as the distance from its placed baseline to its placed top:
                    // the scale across the baseline, less what unequal scales shear the text by.
                    double textHeight = m.textHeight;
                    if (m.pen == DXF_PEN_TEXT && insert.scale[0] == insert.scale[1]) {
                        textHeight = m.textHeight * std::fabs(insert.scale[0]);
                    } else if (m.pen == DXF_PEN_TEXT) {
                        const double a = m.textAngle * std::numbers::pi / 180.0;
                        const double along = std::hypot(std::cos(a) * insert.scale[0],
                                                        std::sin(a) * insert.scale[1]);
                        textHeight = along > 0
                                         ? m.textHeight *
                                               std::fabs(insert.scale[0] * insert.scale[1]) / along
                                         : 0;
                    }
                    if (!std::isfinite(east) || !std::isfinite(north) || !std::isfinite(z) ||
                        !std::isfinite(textAngle) || !std::isfinite(textHeight)) {
                        afterDropped = true;
                        continue;
                    }
                    DxfElement& e = AppendDxfRecord(target);
                    e = m;
                    e.colour = colour;
                    if (afterDropped && e.pen == DXF_PEN_DRAW) e.pen = DXF_PEN_MOVE;
                    afterDropped = false;
                    e.x = e.sourceX = north;
                    e.y = e.sourceY = east;
                    e.z = z;
                    e.textHeight = textHeight;
                    e.textAngle = textAngle;
                    e.selected = 0;
                }
            }
        }
}

// Block-start records past the count are gone: their side-table entries with them.
void PruneBlockNames() {
    for (auto it = g_dxfBlockNames.begin(); it != g_dxfBlockNames.end();) {
        auto& v = it->second;
        v.erase(std::remove_if(v.begin(), v.end(), [](int32_t r) { return r > g_dxfBlockElementCount; }), v.end());
        it = v.empty() ? g_dxfBlockNames.erase(it) : std::next(it);
    }
}

// The references inside the blocks this drawing never placed are placed into the blocks'
// copies at its end: a drawing appended later may place those blocks, and it never reads
// their references. Copies that do not fit are let go, the drawing as it was: it never
// used them.
void DxfRun::PlaceNestedReferencesLeft() {
    std::vector<std::string> names;
    for (const auto& [name, starts] : g_dxfBlockNames)
        if (std::any_of(starts.begin(), starts.end(), [this](int32_t s) { return m_nested.count(s) > 0; }))
            names.push_back(name);
    std::sort(names.begin(), names.end());
    const int32_t blocksBefore = g_dxfBlockElementCount;
    const size_t unknownBefore = m_unknownBlocks.size();
    const DxfTarget targetBefore = m_run.target;
    for (const std::string& name : names) {
        PlaceNestedReferences(name, 0);
        if (m_run.target == DXF_TARGET_FAILED) break;
    }
    // The names these references give are no reference the drawing makes.
    m_unknownBlocks.resize(unknownBefore);
    if (m_run.target == DXF_TARGET_FAILED) {
        g_dxfBlockElementCount = blocksBefore;
        PruneBlockNames();
        m_run.target = targetBefore;
    }
    m_nested.clear();
}
}  // namespace

namespace {
enum class ScanOutcome { kWhole, kCutShort, kTooBig };

bool IsBinaryDxf(std::FILE* file) {
    static constexpr char kSentinel[] = "AutoCAD Binary DXF\r\n\x1a";  // and its NUL
    char start[sizeof kSentinel];
    const bool binary = std::fread(start, 1, sizeof start, file) == sizeof start &&
                        std::memcmp(start, kSentinel, sizeof start) == 0;
    std::rewind(file);
    return binary;
}

// The drawing's texts with a byte beyond ASCII, gathered before it is read: which page
// they are in is decided for all of them together.
DxfDrawingVotes GatherDxfTexts(std::FILE* file) {
    std::rewind(file);
    TextLineReader lines(file);
    DxfDrawingVotes votes;
    std::string_view line;
    while (lines.Next(line))
        if (line.size() <= kDxfLineLimit) votes.Add(line);
    return votes;
}

// Reads the file from its start into the layer in use, after what it holds; `damaged`
// (when given) gets the entities left out, `unknownBlocks` the names referenced that no
// block defined, `notDrawn` the warning on what the reader passed over.
ScanOutcome ScanDxfFile(std::FILE* file, const std::string& path, ImportSkippedLines* damaged = nullptr,
                        int64_t* lastLine = nullptr, std::vector<std::string>* unknownBlocks = nullptr,
                        std::string* notDrawn = nullptr) {
    DxfDrawingVotes votes = GatherDxfTexts(file);
    std::rewind(file);
    g_dxfFirstNewElement = g_dxfElementCount + 1;
    g_dxfLayersPastTable.clear();
    NoteDxfElementsChanged(g_dxfFirstNewElement);
    TextLineReader lines(file);
    DxfRun run(lines, path, std::move(votes));
    const bool fits = run.Scan();
    if (damaged) *damaged = run.Damaged();
    if (lastLine) *lastLine = run.LastLine();
    if (unknownBlocks) *unknownBlocks = run.UnknownBlocks();
    if (notDrawn) *notDrawn = run.NotDrawn();
    if (!fits) return ScanOutcome::kTooBig;
    return run.Whole() ? ScanOutcome::kWhole : ScanOutcome::kCutShort;
}

// Reads the file on top of the layer in use; a drawing that does not fit is dropped whole.
ScanOutcome AppendDxfFile(std::FILE* file, const std::string& path) {
    const int32_t elementsBefore = g_dxfElementCount;
    const int32_t blocksBefore = g_dxfBlockElementCount;
    const int32_t layersBefore = g_dxfLayerCount;
    // The drawing's table may recolour layers it shares with the one in use.
    std::vector<int32_t> coloursBefore(static_cast<size_t>(layersBefore) + 1);
    for (int32_t i = 1; i <= layersBefore; ++i) coloursBefore[i] = g_dxfLayers[i].colour;
    const int32_t countAtLoadBefore = g_dxfElementCountAtLoad;
    const int32_t firstNewBefore = g_dxfFirstNewElement;
    const ScanOutcome r = ScanDxfFile(file, path);
    if (r == ScanOutcome::kTooBig || g_dxfElementCount == elementsBefore) {
        g_dxfFirstNewElement = firstNewBefore;
        g_dxfElementCount = elementsBefore;
        g_dxfBlockElementCount = blocksBefore;
        g_dxfLayerCount = layersBefore;
        for (int32_t i = 1; i <= layersBefore; ++i) g_dxfLayers[i].colour = coloursBefore[i];
        g_dxfElementCountAtLoad = countAtLoadBefore;
        PruneBlockNames();
        NoteDxfElementsChanged(elementsBefore + 1);
    }
    return r;
}
}  // namespace

int32_t ReadBackgroundDxf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ReportCannotOpen(path);
        return kDxfReadCannotOpen;
    }
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    // Read as lines a binary drawing would be one with nothing to draw: the user is told
    // what it is, as it can be saved again as text.
    if (IsBinaryDxf(file)) {
        ShowMessage(FormatString("バイナリ形式のDXFファイルは読み込めません。ASCII形式で保存したDXFファイルを指定してください。\n%s",
                                 path.c_str()),
                    "", msg::kOk | msg::kIconWarning);
        return kDxfReadBinary;
    }
    const std::string oldSourcePath = g_dxfSourcePath;
    const std::string oldBackgroundPath = g_backgroundDxfPath;
    const DxfRegistration oldRegistration = g_dxfRegistration;
    g_dxfSourcePath = path;
    g_backgroundDxfPath = path;
    g_dxfRegistration.transformActive = 0;
    g_dxfRegistration.dxfLoaded = 0;
    ShowWaitCursor(true);
    int64_t lastLine = 0;
    ImportSkippedLines damaged;
    std::string notDrawn;
    auto tellNotDrawn = [&] {
        if (!notDrawn.empty()) ShowMessage(notDrawn + "\n" + path, "", msg::kOk | msg::kIconWarning);
    };
    auto giveUp = [&](int32_t result) {
        g_dxfSourcePath = oldSourcePath;
        g_backgroundDxfPath = oldBackgroundPath;
        g_dxfRegistration = oldRegistration;
        ShowWaitCursor(false);
        if (result == kDxfReadTooBig)
            ShowMessage(FormatString("%s is too big", path.c_str()), "Memory Error", msg::kOk | msg::kIconInformation);
        else if (result == kDxfReadNothing) {
            ShowMessage(FormatString("DXFファイルに描画できるデータがありません。\n%s", path.c_str()), "",
                        msg::kOk | msg::kIconWarning);
            // Entities left out for their damage may be why: their lines are named.
            ReportSkippedImportLines(path, damaged);
            tellNotDrawn();
        } else
            ReportTextFileProblem(path, {TextFileProblem::kEndsEarly, lastLine});
        return result;
    };
    auto failure = [](ScanOutcome r) {
        if (r == ScanOutcome::kTooBig) return kDxfReadTooBig;
        if (g_dxfElementCount < g_dxfFirstNewElement) return kDxfReadNothing;
        if (r == ScanOutcome::kCutShort) return kDxfReadDamaged;
        return kDxfReadDone;
    };

    // First the drawing alone, in an empty layer: the one in use waits aside and is
    // neither asked about nor touched until the drawing proves to have something to show.
    DxfLayerData inUse;
    SwapDxfLayerData(inUse);
    std::vector<std::string> unknownBlocks;
    const ScanOutcome alone = ScanDxfFile(file, path, &damaged, &lastLine, &unknownBlocks, &notDrawn);
    int32_t layersPastTable = static_cast<int32_t>(g_dxfLayersPastTable.size());
    const int32_t checked = failure(alone);
    SwapDxfLayerData(inUse);  // the layer in use is back (shown while the question is open)
    // A whole drawing that draws nothing alone may still place blocks of the one in use
    // when appended: it is offered that way.
    const bool onlyBlocksInUse =
        checked == kDxfReadNothing && alone == ScanOutcome::kWhole && g_dxfElementCount > 0 &&
        std::any_of(unknownBlocks.begin(), unknownBlocks.end(),
                    [](const std::string& name) { return g_dxfBlockNames.count(name) > 0; });
    if (checked != kDxfReadDone && !onlyBlocksInUse) return giveUp(checked);

    bool replace = g_dxfElementCount == 0 && g_dxfLayerCount == 0 && g_dxfBlockElementCount == 0;
    if (g_dxfElementCount > 0)
        replace = ShowMessage("現在の背景DXFデータを削除しますか", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
    if (replace) {
        if (onlyBlocksInUse) return giveUp(kDxfReadNothing);
        SwapDxfLayerData(inUse);
    } else {
        // Appended: layer and block names meet those in use, so the drawing is read again
        // on top of them.
        const int32_t appended = failure(AppendDxfFile(file, path));
        if (appended != kDxfReadDone) return giveUp(appended);
        layersPastTable = static_cast<int32_t>(g_dxfLayersPastTable.size());
    }
    g_dxfElementCountAtLoad = g_dxfElementCount;
    NoteDxfStoreRewritten();
    g_dxfRegistration.transformActive = 0;
    std::fill(std::begin(g_dxfRegistration.vertexFlags), std::end(g_dxfRegistration.vertexFlags), 0);
    ResetDxfRegistration(1);
    g_showBackgroundDxf = 1;
    g_dxfRegistration.dxfLoaded = 1;
    ShowWaitCursor(false);
    ReportSkippedImportLines(path, damaged);
    if (layersPastTable > 0)
        ShowMessage(FormatString("画層の数が %d を超えたため、%d 個の画層は画層表に入れず、その図形は画層「0」として"
                                 "読み込みました(色と表示・非表示は元の画層のとおりです)。\n%s",
                                 kMaxDxfLayers, layersPastTable, path.c_str()),
                    "", msg::kOk | msg::kIconWarning);
    tellNotDrawn();
    return kDxfReadDone;
}
