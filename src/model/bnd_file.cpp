#include "model/bnd_file.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "model/file_report.h"
#include "model/terrain_data.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"

namespace fs = std::filesystem;

namespace {
constexpr char kAsteriskLine[] = "********************";
// Other programs read each number from its six columns: a seventh digit would be misread.
constexpr int32_t kBndLargestNumber = 999999;
constexpr size_t kBndNumberColumns = 6;
constexpr const char* kBndNumberTooLarge =
    "外周の点番号が %d を超えるため、外周ファイルを保存できません。\n%s";
}  // namespace

int32_t WriteBndFile(const fs::path& documentPath) {
    const fs::path path = WithExtension(documentPath, ".BND");
    int32_t n = g_outline[0];
    if (n <= 0) {
        if (IsUnreadCompanion(documentPath, ".BND")) return 0;
        return RemoveCompanionOrReport(documentPath, ".BND") ? 0 : -1;
    }
    if (n > kIndexListMaxVertices) n = kIndexListMaxVertices;
    for (int32_t i = 1; i <= n; ++i) {
        if (g_outline[i] <= kBndLargestNumber) continue;
        // An older .BND would give the document just saved an outline of other points.
        RemoveCompanion(documentPath, ".BND");
        ShowMessage(FormatString(kBndNumberTooLarge, kBndLargestNumber, path.string().c_str()), "",
                    msg::kOk | msg::kIconError);
        return -1;
    }
    ReplacingFile replacing(path);
    if (!replacing.IsOpen()) {
        ReportCannotCreate(path);
        return -1;
    }
    TextFileWriter& file = replacing.Writer();
    for (int i = 0; i < 5; ++i) file.WriteLine(kAsteriskLine);
    file.WriteLine("BOUND1");
    std::string out;
    for (int32_t i = 0; i <= n; ++i) {
        out += FormatString("%6d", i == 0 ? n : g_outline[i]);
        out += "\r\n";
    }
    file.WriteRaw(out);
    if (!CommitOrReport(replacing)) return -1;
    NoteUnreadCompanion(".BND", fs::path());  // what stands there now is this outline
    RemoveStaleCompanionsOrReport(documentPath, path);
    return 0;
}

int32_t ReadBndFile(std::FILE* stream) {
    g_outline.Reset();
    if (!stream) return -1;
    std::string line;
    for (int i = 0; i < 6; ++i)
        if (!ReadTextLine(stream, line)) return 1;

    // A line the stream ended in without any line end may be cut: "    12" cut short reads
    // as 1. One that fills the six columns the writer gives each number is whole, as other
    // readers take it. The position tells, where the stream has one.
    const auto readListLine = [&](bool* cut) {
        const long before = std::ftell(stream);
        if (!ReadTextLine(stream, line)) return false;
        const long after = std::ftell(stream);
        *cut = std::feof(stream) && before >= 0 && after >= 0 &&
               after - before == static_cast<long>(line.size()) && line.size() < kBndNumberColumns;
        return true;
    };
    const auto listLine = [&]() { return !line.empty() && static_cast<unsigned char>(line[0]) >= 0x20; };

    bool cut = false;
    if (!readListLine(&cut) || !listLine()) return 1;
    // The count is what the writer put there: the vertices, without the closing repeat.
    // Fewer vertices than it says is a list that broke off; more are read as before.
    int32_t count = 0;
    if (cut || !ParseIntegerField(line, 0, kIndexListMaxVertices, &count)) return 1;
    std::vector<int32_t> vertices;
    while (readListLine(&cut) && listLine()) {
        int32_t v = 0;
        const bool whole = !cut && ParseIntegerField(line, 1, g_pointCount, &v);
        if (!whole || static_cast<int32_t>(vertices.size()) >= kIndexListMaxVertices) break;
        vertices.push_back(v);
    }
    const int32_t n = static_cast<int32_t>(vertices.size());
    if (n < count) return 1;
    for (int32_t i = 1; i <= n; ++i) {
        g_outline[i] = vertices[i - 1];
        WritePoints()[vertices[i - 1]].flags = kPointFlagOutline;
    }
    g_outline[0] = n;
    if (n > 0) g_outline.Close();
    return 0;
}
