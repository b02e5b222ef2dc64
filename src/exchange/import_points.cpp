#include "exchange/import_points.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/file_report.h"
#include "model/progress.h"
#include "model/rnd_file.h"
#include "model/terrain_data.h"
#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "platform/utf8_character.h"
#include "shell/quiet_mode.h"

namespace {
constexpr size_t kListedLines = 5;
}  // namespace

void ImportSkippedLines::Add(int64_t lineNumber) {
    ++count;
    if (lineNumbers.size() < kListedLines) lineNumbers.push_back(lineNumber);
}

void ReportSkippedImportLines(const std::filesystem::path& path, const ImportSkippedLines& skipped) {
    if (skipped.count <= 0) return;
    std::string lines;
    for (int64_t n : skipped.lineNumbers) lines += FormatString(" %lld", static_cast<long long>(n));
    if (skipped.count > static_cast<int32_t>(skipped.lineNumbers.size())) lines += " ...";
    ShowMessage(FormatString("数値でないデータ、または保存できない座標値の %d 行は取り込みませんでした。\n行:%s\n%s",
                             skipped.count, lines.c_str(), path.string().c_str()),
                "", msg::kOk | msg::kIconWarning);
}

void ReportImportResult(const std::filesystem::path& path, int32_t result, const TextFileProblem& problem) {
    switch (result) {
        case 0:
        case kImportCancelled:
            return;
        case kImportCannotOpen:
            ReportCannotOpen(path);
            return;
        case kImportReadFailed:
            if (problem.kind == TextFileProblem::kNone)
                ReportDamagedFile(path);
            else
                ReportTextFileProblem(path, problem);
            return;
        default:
            ShowMessage("Memory ERROR!", "", msg::kOk | msg::kIconError);
            return;
    }
}

void ReportNoImportedPoint(const std::filesystem::path& path) {
    ShowMessage(FormatString("取り込める点データがありません。\n%s", path.string().c_str()), "",
                msg::kOk | msg::kIconWarning);
}

bool ParseImportNumber(std::string_view field, double* value) {
    const size_t first = field.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        *value = 0;
        return true;
    }
    return ParseNumberFieldTinyAsZero(field, value);
}

std::string_view TrimImportBlanks(std::string_view field) {
    const size_t first = field.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return field.substr(first, field.find_last_not_of(" \t") - first + 1);
}

std::string_view UnquotedImportField(std::string_view field) {
    field = TrimImportBlanks(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    return field;
}

bool ParseCommaFieldNumber(std::string_view field, double* value) {
    const size_t first = field.find_first_not_of(" \t"), last = field.find_last_not_of(" \t\r\n");
    if (first != std::string_view::npos && last > first && field[first] == '"' && field[last] == '"') {
        const std::string_view inside = field.substr(first + 1, last - first - 1);
        // Read as a blank field it would be 0.
        return inside.find_first_not_of(" \t") != std::string_view::npos && ParseImportNumber(inside, value);
    }
    return ParseImportNumber(field, value);
}

std::string_view CommaShape(std::string_view line, std::string& buffer) {
    if (line.find('"') == std::string_view::npos) return line;
    buffer.assign(line);
    for (size_t i = 0; i < buffer.size();) {
        while (i < buffer.size() && buffer[i] == ' ') ++i;
        if (i < buffer.size() && buffer[i] == '"') {
            size_t close = i + 1;
            for (; close < buffer.size(); ++close) {
                if (buffer[close] != '"') continue;
                if (close + 1 < buffer.size() && buffer[close + 1] == '"') {
                    ++close;
                    continue;
                }
                break;
            }
            // Without its closing quote the field runs to the line's end, as CSV readers
            // take it: its commas split no name into fields that read as others.
            for (size_t k = i + 1; k < close; ++k)
                if (buffer[k] == ',') buffer[k] = kHiddenQuotedComma;
            if (close >= buffer.size()) break;
            i = close + 1;
        }
        const size_t comma = buffer.find(',', i);
        if (comma == std::string::npos) break;
        i = comma + 1;
    }
    return buffer;
}

bool TakeUtf8Mark(std::string_view& firstLine) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    if (firstLine.substr(0, kMark.size()) != kMark) return false;
    firstLine.remove_prefix(kMark.size());
    return true;
}

void ImportNameCode::See(std::string_view& line, int64_t lineNumber) {
    // A mark on a later line starts a file appended to the first: it is no part of that
    // line's record either, and tells UTF-8 when nothing before did.
    if (TakeUtf8Mark(line) && (lineNumber == 1 || !m_decided)) m_utf8 = m_decided = true;
    if (m_decided) return;
    bool beyondAscii = false, longForm = false;
    for (char c : line) {
        beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
        longForm = longForm || static_cast<unsigned char>(c) >= 0xE0;
    }
    if (!beyondAscii) return;
    const bool utf8 = IsValidUtf8(line);
    // Two-byte forms alone (accented letters) say nothing: half-width kana read so too.
    if (utf8 && !longForm) return;
    m_decided = true;
    m_utf8 = utf8;
}

std::string_view ImportNameCode::Line(std::string_view line, std::string& buffer) const {
    if (!m_utf8 || !IsValidUtf8(line)) return line;
    buffer = Utf8ToCp932(line);
    return buffer;
}

namespace {
// The name without a last character its field's width cut short ("あいう" and the first byte
// of "え" in ten columns); any other name as it is.
std::string_view WithoutCutLastCharacter(std::string_view name) {
    for (size_t at = 0; at < name.size();) {
        const Utf8Character c = ReadUtf8Character(name, at);
        if (c.codePoint < 0)
            return at + c.length == name.size() && static_cast<unsigned char>(name[at]) >= 0xC2 ? name.substr(0, at)
                                                                                                : name;
        at += c.length;
    }
    return name;
}
}  // namespace

std::string ImportNameBytes(std::string_view name, bool utf8) {
    if (utf8) name = WithoutCutLastCharacter(name);
    // CP932 behind a mark (a transfer's, or a tool's that adds one) is no UTF-8.
    if (!utf8 || !IsValidUtf8(name)) return std::string(name);
    // A byte order mark inside the name (files joined, a cell copied with its mark) is no
    // character: CP932 has none for it and would put "?" in the name.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::string unmarked(name);
    for (size_t at = unmarked.find(kMark); at != std::string::npos; at = unmarked.find(kMark, at))
        unmarked.erase(at, kMark.size());
    return Utf8ToCp932(unmarked);
}

std::string_view WithoutTrailingEmptyFields(std::string_view line) {
    size_t end = line.size();
    int32_t commas = 0;
    for (; end > 0 && (line[end - 1] == ',' || line[end - 1] == ' ' || line[end - 1] == '\t'); --end)
        commas += line[end - 1] == ',';
    return commas >= 2 ? line.substr(0, end) : line;
}

std::string_view ImportColumns(std::string_view line, size_t first, size_t last) {
    if (first == 0 || first > line.size() || last < first) return {};
    return line.substr(first - 1, last - first + 1);
}

std::string CleanImportName(std::string_view name, size_t limit) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == ' ' || c == '"' || c == '\n' || c == '\r' || c == '\0') continue;
        // A lead byte before one of those has lost its trail: with them taken out it would
        // join the next byte into a character the file never held.
        if (IsCp932LeadByte(static_cast<unsigned char>(c)) && i + 1 < name.size()) {
            const char t = name[i + 1];
            if (t == ' ' || t == '"' || t == '\n' || t == '\r' || t == '\0') continue;
            out.push_back(c);
            out.push_back(t);
            ++i;
            continue;
        }
        out.push_back(c);
    }
    size_t length = Cp932PrefixLength(out, limit);
    // A lead byte whose trail the field's columns cut off is half a character, which would
    // leave the name unreadable and every file it is written into.
    size_t last = 0;
    for (size_t i = 0; i < length; i += IsCp932LeadByte(static_cast<unsigned char>(out[i])) ? 2 : 1)
        last = i;
    if (length > 0 && last == length - 1 && IsCp932LeadByte(static_cast<unsigned char>(out[last])))
        length = last;
    out.resize(length);
    return out;
}

double ImportErrorUnit(int32_t errorDigits) {
    switch (errorDigits) {
        case 1: return 0.1;
        case 2: return 0.01;
        case 3: return 0.001;
        case 4: return 0.0001;
        default: return 0.00001;
    }
}

ImportPointAppender::ImportPointAppender(int32_t plotMode, int32_t addError, int32_t errorDigits,
                                         int32_t step)
    : m_plotMode(plotMode),
      m_addError(addError != 0),
      m_unit(ImportErrorUnit(errorDigits)),
      m_step(step),
      m_startCount(g_pointCount) {}

int32_t ImportPointAppender::Append(double x, double y, double z, std::string_view name) {
    return AppendPoint(x, y, z, CleanImportName(name));
}

int32_t ImportPointAppender::AppendRawName(double x, double y, double z, std::string_view name) {
    std::string cut(name.substr(0, Cp932PrefixLength(name, 9)));
    const size_t nul = cut.find('\0');
    if (nul != std::string::npos) cut.resize(nul);
    return AppendPoint(x, y, z, cut);
}

void ImportPointAppender::AddOffsets(double& x, double& y) const {
    if (!m_addError) return;
    x += m_secondPattern ? 2 * m_unit : m_unit;
    y += m_secondPattern ? 3 * m_unit : 2 * m_unit;
}

bool ImportPointAppender::NextFits(double x, double y, double z, double shiftX, double shiftY,
                                   double shiftZ) const {
    AddOffsets(x, y);
    return FitsRndPoint(x + shiftX, y + shiftY, z + shiftZ);
}

int32_t ImportPointAppender::AppendPoint(double x, double y, double z, const std::string& clean) {
    if (g_pointCount >= INT32_MAX - m_step - 64) return 0;
    if (EnsurePointCapacity(g_pointCount + 1, m_step, 50) != 0) return 0;
    AddOffsets(x, y);
    m_secondPattern = m_addError && !m_secondPattern;
    const int32_t i = ++g_pointCount;
    RandomPoint& p = WritePoints()[i];
    std::memset(&p, 0, sizeof p);
    p.x = x;
    p.y = y;
    p.z = z;
    p.plotKind = static_cast<int16_t>(m_plotMode);
    std::memcpy(p.name, clean.data(), clean.size());
    WritePoints()[i + 1].hidden = kEndMarker;  // the whole end record is written by Finish
    return i;
}

void ImportPointAppender::Finish() { SetPointEndMarker(); }

void TruncateImportedPoints(int32_t count) {
    if (count < 0 || count > g_pointCount) return;
    g_pointCount = count;
    SetPointEndMarker();
}

ImportProgress::ImportProgress()
    : m_startCount(g_pointCount), m_changedBefore(g_dataChanged), m_last(TickCount()), m_refused(g_quietMode != 0) {}

ImportProgress::~ImportProgress() {
    if (m_opened) CloseProgressWindow();
}

bool ImportProgress::Stopped() {
    if (m_refused) return false;
    // The clock is read only now and then; a poll interval of 0 (tests) polls every time.
    if ((++m_calls & 63) != 0 && LongLoopPollInterval() > 0) return false;
    const uint32_t now = TickCount();
    if (LongLoopPollInterval() > 0 && now - m_last < LongLoopPollInterval()) return false;
    m_last = now;
    g_progressCurrent = g_pointCount - m_startCount;
    if (!m_opened) {
        m_opened = OpenProgressWindow(progress::kPointImport, "データ取り込み中");
        m_refused = !m_opened;
        return false;
    }
    RefreshProgressWindow();
    PumpOneMessage();
    return AskToStopWhenRequested(kImportStopQuestion, msg::kYesNo | msg::kIconQuestion) == msg::kIdYes;
}

void ImportProgress::TakeBack() const {
    TruncateImportedPoints(m_startCount);
    g_dataChanged = m_changedBefore;
}
