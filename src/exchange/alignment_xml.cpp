#include "exchange/alignment_xml.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dxf/dxf_store.h"
#include "exchange/vector_import.h"
#include "exchange/xml_stream.h"
#include "model/file_report.h"
#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "platform/window_state.h"
#include "route/route_data.h"

namespace {

constexpr const char* kAskVectors =
    "ベクトルデータ（背景DXF）形式にも読み込みますか？\n（現在のベクトルデータは破棄されます）";
constexpr const char* kOutOfMemory = "メモリーが不足しています。";
constexpr const char* kRouteMemory = "路線データ用のメモリが確保できませんでした。";
constexpr const char* kNoAlignment =
    "取り込める線形データがありません（ElementPnts・PIs・IntermediatePnts の点）。\n";

constexpr std::string_view kAlignment = "Alignment";
constexpr size_t kIpNameBytes = sizeof IpPoint{}.name - 1;
constexpr size_t kStationNameBytes = 15;
constexpr double kSmallestEndRadius = 0.001;

// The blocks of the published layout and the record element each holds.
enum class Block { kNone, kElementPoints, kIntersections, kIntermediates, kGeometry };

// What one attribute sets.
enum class Field { kNone, kName, kX, kY, kCumulative, kRefPi, kRadius, kStartRadius, kEndRadius, kA };

struct BlockRow {
    const char* element;  // the block's element (the opening and closing lines)
    Block block;
    const char* record;  // its record element; null: every element inside the block
};

// In the order the blocks are recognised.
constexpr BlockRow kBlocks[] = {
    {"PIs", Block::kIntersections, "PI"},
    {"ElementPnts", Block::kElementPoints, "ElementPnt"},
    {"IntermediatePnts", Block::kIntermediates, "IntermediatePnt"},
    {"GmElement", Block::kGeometry, nullptr},
};

struct AttributeRow {
    Block block;
    const char* attribute;
    Field field;
};

// The attributes each record reads. A geometry element's own element gives "RefPI"; the
// elements inside it give the radii and the clothoid parameter.
constexpr AttributeRow kAttributes[] = {
    {Block::kElementPoints, "Name", Field::kName},
    {Block::kElementPoints, "x", Field::kX},
    {Block::kElementPoints, "y", Field::kY},
    {Block::kIntersections, "Name", Field::kName},
    {Block::kIntersections, "x", Field::kX},
    {Block::kIntersections, "y", Field::kY},
    {Block::kIntermediates, "Name", Field::kName},
    {Block::kIntermediates, "x", Field::kX},
    {Block::kIntermediates, "y", Field::kY},
    {Block::kIntermediates, "CumulativeDist", Field::kCumulative},
    {Block::kGeometry, "RefPI", Field::kRefPi},
    {Block::kGeometry, "Radius", Field::kRadius},
    {Block::kGeometry, "StartRadius", Field::kStartRadius},
    {Block::kGeometry, "EndRadius", Field::kEndRadius},
    {Block::kGeometry, "A", Field::kA},
};

// Vector layer and colour of the points of each kind.
constexpr int32_t kLayerIntersection = 1;
constexpr int32_t kLayerElementPoint = 2;
constexpr int32_t kLayerIntermediate = 3;

std::string_view LocalName(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The name as the records hold it (Shift-JIS), cut on a character boundary.
std::string Cut(const std::string& cp932, size_t bytes) {
    return cp932.substr(0, Cp932PrefixLength(cp932, bytes));
}

class AlignmentReader : public XmlStreamHandler {
public:
    bool WantsAttributes() const override { return true; }

    void StartElement(std::string_view name) override {
        const std::string_view local = LocalName(name);
        ++m_depth;
        if (m_skipDepth > 0) return;
        // The route is one alignment's: the blocks of a later one would join another road's
        // points to it.
        if (local == kAlignment) {
            if (m_routeTaken) {
                m_skipDepth = m_depth;
                ++m_alignmentsLeft;
                return;
            }
            if (m_alignmentDepth == 0) {
                m_alignmentDepth = m_depth;
                m_alignmentHeld = false;
            }
        }
        if (m_block == Block::kNone) {
            for (const BlockRow& row : kBlocks) {
                if (local != row.element) continue;
                m_alignmentHeld = true;
                m_block = row.block;
                m_blockRow = &row;
                m_blockDepth = m_depth;
                m_blockLines = 0;
                break;
            }
        }
    }

    void Attributes(std::string_view name, const std::vector<XmlAttribute>& attributes) override {
        if (m_block == Block::kNone || m_failed || m_skipDepth > 0) return;
        if (m_block == Block::kGeometry) {
            if (m_depth == m_blockDepth) {
                m_refPi.clear();
                for (const XmlAttribute& a : attributes)
                    if (FieldOf(a.name) == Field::kRefPi) m_refPi = Utf8ToCp932(a.value);
            } else {
                // Each element inside is one piece of the IP's curve (the entry clothoid, the
                // circle, the exit clothoid) and gives what it carries: read as one set of
                // four, the last piece wiped what the others gave.
                GeometryValues g{m_refPi, 0, 0, 0, 0};
                for (const XmlAttribute& a : attributes) {
                    switch (FieldOf(a.name)) {
                    case Field::kRadius: Number(name, a, &g.radius); break;
                    case Field::kStartRadius: EndRadius(name, a, &g.startRadius); break;
                    case Field::kEndRadius: EndRadius(name, a, &g.endRadius); break;
                    case Field::kA: Number(name, a, &g.a); break;
                    default: break;
                    }
                }
                m_geometry.push_back(std::move(g));
            }
            return;
        }
        if (m_depth != m_blockDepth + 1 || LocalName(name) != m_blockRow->record) return;
        // A record without an attribute keeps the previous record's value, but not its name.
        std::string recordName;
        for (const XmlAttribute& a : attributes) {
            switch (FieldOf(a.name)) {
            case Field::kName: recordName = Utf8ToCp932(a.value); break;
            case Field::kX: Number(name, a, &m_x); break;
            case Field::kY: Number(name, a, &m_y); break;
            case Field::kCumulative: Number(name, a, &m_cumulative); break;
            default: break;
            }
        }
        if (!m_refusal.empty()) return;
        ++m_blockLines;
        switch (m_block) {
        case Block::kElementPoints: ElementPoint(recordName); break;
        case Block::kIntersections: Intersection(recordName); break;
        case Block::kIntermediates: Intermediate(recordName); break;
        default: break;
        }
    }

    void EndElement(std::string_view name, std::string_view text) override {
        (void)name;
        (void)text;
        if (m_skipDepth > 0) {
            if (m_depth == m_skipDepth) m_skipDepth = 0;
            --m_depth;
            return;
        }
        if (m_block != Block::kNone && m_depth == m_blockDepth) EndBlock();
        if (m_depth == m_alignmentDepth) {
            m_alignmentDepth = 0;
            m_routeTaken = m_alignmentHeld;
        }
        --m_depth;
    }

    // BP before and EP after the intersection points, whichever block came first; false
    // when they no longer fit the table.
    bool Finish() {
        if (m_failed) return false;
        if (!ApplyGeometry()) return false;
        if (!m_haveElementPoints) return true;
        if (static_cast<int32_t>(m_ips.size()) + 2 > kAlignmentMaxIps) {
            m_failed = true;
            return false;
        }
        m_ips.insert(m_ips.begin(), MakeIp("BP", m_firstX, m_firstY));
        m_ips.push_back(MakeIp("EP", m_lastX, m_lastY));
        m_names.insert(m_names.begin(), "BP");
        m_names.push_back("EP");
        return true;
    }

    bool Done() const override { return m_failed; }
    std::string Refusal() const override { return m_refusal; }
    bool TooManyIps() const { return m_failed; }
    // Why the file was refused once read whole; empty when it was not.
    const std::string& FinishRefusal() const { return m_finishRefusal; }

    std::vector<IpPoint> m_ips;  // from 0: record 1 of the table
    std::vector<StationRecord> m_stations;
    std::vector<DxfElement> m_elements;  // kept only when the user wants the vector layer
    int32_t m_alignmentsLeft = 0;  // alignments after the one read

private:
    // A numeric attribute taken whole; anything else refuses the file, the route kept.
    void Number(std::string_view element, const XmlAttribute& a, double* value) {
        if (XmlNumber(a.value, value) || !m_refusal.empty()) return;
        m_refusal = "<" + std::string(LocalName(element)) + "> の " + std::string(a.name) + " が数値ではありません";
    }

    // A clothoid's radius at one end: 0 is the straight. One below a millimetre tells neither
    // the straight nor a circle the route can be laid on, and taken as the straight it
    // would turn the clothoid into none without a word.
    void EndRadius(std::string_view element, const XmlAttribute& a, double* value) {
        Number(element, a, value);
        if (*value == 0 || std::fabs(*value) >= kSmallestEndRadius || !m_refusal.empty()) return;
        m_refusal = "<" + std::string(LocalName(element)) + "> の " + std::string(a.name) + " " +
                    std::string(a.value) + " は 0.001 未満の半径です（直線は 0）";
    }

    Field FieldOf(std::string_view attribute) const {
        for (const AttributeRow& row : kAttributes)
            if (row.block == m_block && attribute == row.attribute) return row.field;
        return Field::kNone;
    }

    void Text(const std::string& name, int32_t layer) {
        m_elements.push_back(MakeImportElement(DXF_PEN_TEXT, m_x, m_y, 0, 1.0, name, layer, layer));
    }

    void ElementPoint(const std::string& name) {
        if (m_blockLines == 1) {
            m_firstX = m_x;
            m_firstY = m_y;
        }
        m_lastX = m_x;
        m_lastY = m_y;
        Text(name, kLayerElementPoint);
    }

    static IpPoint MakeIp(const std::string& name, double x, double y) {
        IpPoint ip{};
        const std::string cut = Cut(name, kIpNameBytes);
        std::memcpy(ip.name, cut.data(), cut.size());
        ip.x = x;
        ip.y = y;
        return ip;
    }

    void Intersection(const std::string& name) {
        // Room is kept for BP and EP once the element points are known.
        const int32_t room = kAlignmentMaxIps - (m_haveElementPoints ? 2 : 0);
        if (static_cast<int32_t>(m_ips.size()) >= room) {
            m_failed = true;
            return;
        }
        m_ips.push_back(MakeIp(name, m_x, m_y));
        m_names.push_back(name);
        Text(name, kLayerIntersection);
    }

    void Intermediate(const std::string& name) {
        StationRecord s{};
        s.kind = kStationOnStraight;
        const std::string cut = Cut(name, kStationNameBytes);
        std::memcpy(s.name, cut.data(), cut.size());
        s.addedDistance = m_cumulative;
        s.x = s.leftX = s.rightX = m_x;
        s.y = s.leftY = s.rightY = m_y;
        m_stations.push_back(s);
        Text(name, kLayerIntermediate);
    }

    void EndBlock() {
        switch (m_block) {
        case Block::kElementPoints:
            if (m_blockLines > 0) m_haveElementPoints = true;
            break;
        default: break;
        }
        m_block = Block::kNone;
        m_blockRow = nullptr;
    }

    struct GeometryValues {
        std::string refPi;
        double radius, startRadius, endRadius, a;
    };

    // Which of an IP's values a piece has given.
    struct Given {
        bool radius = false, radius2 = false, a1 = false, a2 = false;
    };

    // The IP a piece is for: matched by the whole name, so names alike in the bytes the
    // table keeps stay apart, and once every intersection point is known, wherever the file
    // gives them. The last IP of the name; none: the piece is dropped.
    int32_t IpOf(const GeometryValues& g) const {
        int32_t found = -1;
        for (size_t i = 0; i < m_ips.size(); ++i)
            if (g.refPi == m_names[i]) found = static_cast<int32_t>(i);
        return found;
    }

    // The pieces onto their IPs, the eggs first so a circle at an egg's end is known as its
    // own. An IP given one of its values twice, differently, refuses the file: which one
    // the route should be laid on the file does not say.
    bool ApplyGeometry() {
        std::vector<Given> given(m_ips.size());
        for (const bool eggs : {true, false}) {
            for (const GeometryValues& g : m_geometry) {
                const int32_t i = IpOf(g);
                if (i < 0) continue;
                EggClothoid egg{};
                if (EggOfClothoid(g.a, g.startRadius, g.endRadius, &egg) != eggs) continue;
                const size_t at = static_cast<size_t>(i);
                Given& has = given[at];
                if (eggs) {
                    if (!Give(at, &IpPoint::radius, &has.radius, egg.radius, "半径") ||
                        !Give(at, &IpPoint::radius2, &has.radius2, egg.radius2, "第２半径") ||
                        !Give(at, &IpPoint::a1, &has.a1, egg.a1, "A1"))
                        return false;
                    continue;
                }
                const double radius = std::fabs(g.radius);
                // A circle as wide as the egg's second is the one the egg runs into.
                if (radius > 0 && !(has.radius2 && radius == m_ips[at].radius2) &&
                    !Give(at, &IpPoint::radius, &has.radius, radius, "半径"))
                    return false;
                // Radii between 0 and a millimetre were refused: 0.001 itself is a circle.
                if (g.startRadius == 0 && g.endRadius != 0 && !Give(at, &IpPoint::a1, &has.a1, std::fabs(g.a), "A1"))
                    return false;
                if (g.startRadius != 0 && g.endRadius == 0 && !Give(at, &IpPoint::a2, &has.a2, std::fabs(g.a), "A2"))
                    return false;
            }
        }
        return true;
    }

    // A value in the digits that give it back.
    static std::string Digits(double v) { return FieldTextReadingBack(v, 0, 0, 0); }

    bool Give(size_t at, double IpPoint::*field, bool* given, double value, const char* what) {
        IpPoint& ip = m_ips[at];
        if (*given && ip.*field != value) {
            m_finishRefusal = "ＩＰ「" + Cp932ToUtf8(m_names[at]) + "」の" + what + "が二通りあります（" +
                              Digits(ip.*field) + " と " + Digits(value) + "）";
            return false;
        }
        ip.*field = value;
        *given = true;
        return true;
    }

    bool m_failed = false;
    std::string m_refusal;
    std::string m_finishRefusal;
    std::vector<std::string> m_names;  // each IP's whole name (Shift-JIS), by m_ips
    std::vector<GeometryValues> m_geometry;  // applied once the file is read
    int32_t m_depth = 0;
    int32_t m_alignmentDepth = 0;  // of the alignment being read; 0 outside one
    bool m_alignmentHeld = false;  // it holds a block
    bool m_routeTaken = false;     // an alignment with blocks has been read
    int32_t m_skipDepth = 0;       // of a later alignment, passed over
    Block m_block = Block::kNone;
    const BlockRow* m_blockRow = nullptr;
    int32_t m_blockDepth = 0;
    int32_t m_blockLines = 0;
    double m_x = 0, m_y = 0, m_cumulative = 0;
    double m_firstX = 0, m_firstY = 0, m_lastX = 0, m_lastY = 0;
    bool m_haveElementPoints = false;
    std::string m_refPi;
};

// Station block room for n records; false after the message, block and capacity kept.
bool StationRoom(int32_t n) {
    if (MakeStationRoom(n) == 0) return true;
    ShowMessage(kRouteMemory, "", msg::kOk | msg::kIconError);
    return false;
}

}  // namespace

int32_t ReadRoadGmXml(const std::filesystem::path& path) {
    if (!CanOpenOrReport(path)) return -1;
    // The whole file is read before anything is asked: a damaged file or one without
    // alignment points (another program's alignment XML) is told and changes nothing.
    ShowWaitCursor(true);
    AlignmentReader reader;
    XmlStreamError error;
    const bool read = ReadXmlStream(path, reader, &error) && reader.Finish();
    ShowWaitCursor(false);
    if (reader.TooManyIps()) {
        ShowMessage("ＩＰ点が多すぎます（" + std::to_string(kAlignmentMaxIps) +
                        "点まで、BP・EPを含む）。\n" + path.filename().string(),
                    "", msg::kOk | msg::kIconError);
        return -1;
    }
    if (!reader.FinishRefusal().empty()) {
        ShowMessage(path.filename().string() + ": " + reader.FinishRefusal(), "", msg::kOk | msg::kIconError);
        return -1;
    }
    if (!read) {
        ShowMessage(FormatXmlStreamError(path, error), "", msg::kOk | msg::kIconError);
        return -1;
    }
    if (reader.m_ips.empty() && reader.m_stations.empty()) {
        ShowMessage(kNoAlignment + path.filename().string(), "", msg::kOk | msg::kIconError);
        return -1;
    }
    const bool vectors = ShowMessage(kAskVectors, "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
    // Everything that may fail first, then the route and the layer are replaced.
    const int32_t stations = static_cast<int32_t>(reader.m_stations.size());
    if (!StationRoom(stations)) return -1;
    if (vectors && !CommitImportElements(reader.m_elements, true)) return -1;

    g_ipPointCount = 0;
    // Numbered in order from 0 at BP, as the IP list numbers the IPs typed into it: the
    // main points are named by them (BC1, KA2-1).
    for (const IpPoint& ip : reader.m_ips) {
        g_ipPoints[++g_ipPointCount] = ip;
        g_ipPoints[g_ipPointCount].number = g_ipPointCount - 1;
    }
    g_stationCount = 0;
    for (const StationRecord& s : reader.m_stations) g_stations[++g_stationCount] = s;
    if (vectors) FinishImportElements();
    if (reader.m_alignmentsLeft > 0)
        ShowMessage(FormatString("最初の路線だけを読み込みました（ほかの %d 路線は読み込んでいません）。\n%s",
                                 reader.m_alignmentsLeft, path.filename().string().c_str()),
                    "", msg::kOk | msg::kIconInformation);
    return 0;
}
