#include "view/text_flag_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/encoding.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "view/palette.h"
#include "view/text_flags.h"

namespace {
constexpr int kFirstFlagColorEntry = 76;
constexpr const char* kFlagLimitReached = "点数が制限に達しました";
constexpr const char* kNotTextFlags = "テキストフラグファイルではありません。\n";
constexpr const char* kShortLines =
    "数値が6個に満たない行はテキストフラグとして読めないため読み飛ばしました。\n%s\n行: %s";
constexpr const char* kCutLastLine =
    "ファイルの最終行が途中で切れているため、最後のテキストフラグの文字が欠けている可能性があります。\n%s\n行: %d";
constexpr size_t kListedShortLines = 10;
// Every flag line we write has its text and its link field, empty or not.
constexpr size_t kFlagFields = 8;
// X, Y, Z, line length, size class and colour.
constexpr size_t kFlagNumbers = 6;

std::vector<std::string_view> Split(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = line.find(separator, start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return fields;
        start = end + 1;
    }
}

// Texts longer than the record are cut where no double-byte character is split; half a
// character left at the end by whatever cut the file's text is dropped, since written
// back before the comma it would take the comma for its second byte.
void CopyField(char* out, size_t size, std::string_view text) {
    const size_t n = WithoutHalfCharacterAtEnd(text.substr(0, Cp932PrefixLength(text, size - 1)));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The first line: the four flag colours, then (optional) the three sizes, each after a
// '*': "255,65280,16711680,8421504 *14 *17 *20". Every one a whole number; a blank size
// reads as 0. False for anything else.
struct FirstLine {
    int32_t colours[4] = {};
    std::vector<int32_t> sizes;
};
bool ParseFirstLine(std::string_view line, FirstLine& out) {
    const size_t star = line.find('*');
    const std::vector<std::string_view> colours = Split(line.substr(0, star), ',');
    if (colours.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!ParseIntegerField(colours[i], INT32_MIN, INT32_MAX, &out.colours[i])) return false;
    if (star == std::string_view::npos) return true;
    const std::vector<std::string_view> sizes = Split(line.substr(star + 1), '*');
    for (size_t i = 0; i < 3 && i < sizes.size(); ++i) {
        int32_t v = 0;
        if (!Blank(sizes[i]) && !ParseIntegerField(sizes[i], INT32_MIN, INT32_MAX, &v)) return false;
        out.sizes.push_back(v);
    }
    return true;
}

int32_t ColorRef(const RgbQuad& c) { return c.blue << 16 | c.green << 8 | c.red; }

void SetFirstLine(const FirstLine& first) {
    if (g_drawBitmapInfo) {
        for (size_t i = 0; i < 4; ++i) {
            const int32_t v = first.colours[i];
            RgbQuad& c = g_drawBitmapInfo->colors[kFirstFlagColorEntry + i];
            c.red = v & 255;
            c.green = (v >> 8) & 255;
            c.blue = (v >> 16) & 255;
        }
    }
    for (size_t i = 0; i < first.sizes.size(); ++i)
        g_textFlagSizes[i] = std::clamp(first.sizes[i], kTextFlagSizeMin, kTextFlagSizeMax);
}

// A flag line gives its six numbers, the position finite and the others whole; one
// without them could be neither drawn nor told apart. False leaves `f` untouched.
bool ParseFlagLine(std::string_view line, TextFlag& f) {
    const std::vector<std::string_view> fields = Split(line, ',');
    if (fields.size() < kFlagNumbers) return false;
    TextFlag read{};
    int64_t whole[3] = {};
    if (!ParseNumberField(fields[0], &read.x) || !ParseNumberField(fields[1], &read.y) ||
        !ParseNumberField(fields[2], &read.z))
        return false;
    for (size_t i = 0; i < 3; ++i)
        if (!ParseIntegerField(fields[3 + i], INT64_MIN, INT64_MAX, &whole[i])) return false;
    auto clamped = [](int64_t v, int64_t low, int64_t high) { return static_cast<int32_t>(std::clamp(v, low, high)); };
    read.lineLength = clamped(whole[0], -kTextFlagLineLengthLimit, kTextFlagLineLengthLimit);
    // Flags are drawn in the three size classes only: one of another class would be read,
    // picked and saved, yet never seen.
    read.sizeClass = clamped(whole[1], 1, 3);
    read.colour = clamped(whole[2], INT32_MIN, INT32_MAX);
    if (fields.size() > 6) CopyField(read.text, sizeof read.text, fields[6]);
    if (fields.size() > 7) CopyField(read.link, sizeof read.link, fields[7]);
    f = read;
    return true;
}

}  // namespace

bool TextFlagFieldStorable(const char* text) { return std::strpbrk(text, ",\r\n") == nullptr; }

bool ReadTextFlagFile(const std::filesystem::path& path, int32_t append) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ShowMessage("ファイルが開けません。\n" + path.string(), "", msg::kOk | msg::kIconError);
        return false;
    }
    TextLineReader reader(file);
    std::string_view line;
    FirstLine first;
    // We end the first line as every other: without its end it is the whole file, cut
    // there, perhaps through a colour or a size, and before any flag.
    if (!reader.Next(line) || !reader.LastLineEnded() || !ParseFirstLine(line, first)) {
        std::fclose(file);
        ShowMessage(kNotTextFlags + path.string(), "", msg::kOk | msg::kIconError);
        return false;
    }
    // The whole file is read before the loaded flags change.
    const int32_t kept = append == 0 ? 0 : std::clamp(g_textFlagCount, 0, kMaxTextFlags);
    std::vector<TextFlag> flags;
    std::vector<int32_t> shortLines;
    int32_t shortCount = 0;
    int32_t cutLine = 0;
    for (int32_t lineNumber = 2; reader.Next(line); ++lineNumber) {
        if (!line.empty() && line[0] == '\0') break;
        if (Blank(line)) continue;
        TextFlag flag;
        if (!ParseFlagLine(line, flag)) {
            if (shortLines.size() < kListedShortLines) shortLines.push_back(lineNumber);
            ++shortCount;
            continue;
        }
        if (kept + static_cast<int32_t>(flags.size()) >= kMaxTextFlags) {
            ShowMessage(kFlagLimitReached, "", msg::kOk | msg::kIconWarning);
            break;
        }
        flags.push_back(flag);
        // A last line without its end and its link field was cut inside its text: taken,
        // but not as though it were whole.
        if (!reader.LastLineEnded() && Split(line, ',').size() < kFlagFields) cutLine = lineNumber;
    }
    const bool error = reader.Error();
    std::fclose(file);
    if (error) {
        ShowMessage("ファイルを最後まで読めませんでした。\n" + path.string(), "", msg::kOk | msg::kIconError);
        return false;
    }
    SetFirstLine(first);
    g_textFlagCount = kept;
    for (const TextFlag& f : flags) g_textFlags[++g_textFlagCount] = f;
    g_showTextFlags = 1;
    if (shortCount > 0)
        ShowMessage(FormatString(kShortLines, path.c_str(), FormatLineNumberList(shortLines, shortCount).c_str()), "",
                    msg::kOk | msg::kIconWarning);
    if (cutLine > 0) ShowMessage(FormatString(kCutLastLine, path.c_str(), cutLine), "", msg::kOk | msg::kIconWarning);
    return true;
}

bool WriteTextFlagFile(const std::filesystem::path& path) {
    ReplacingFile file(path);
    TextFileWriter& out = file.Writer();
    if (out.IsOpen()) {
        int32_t colours[4] = {0, 0, 0, 0};
        if (g_drawBitmapInfo)
            for (int i = 0; i < 4; ++i)
                colours[i] = ColorRef(g_drawBitmapInfo->colors[kFirstFlagColorEntry + i]);
        out.PrintLine("%d,%d,%d,%d *%d *%d *%d", colours[0], colours[1], colours[2], colours[3],
                      g_textFlagSizes[0], g_textFlagSizes[1], g_textFlagSizes[2]);
        const int32_t count = std::clamp(g_textFlagCount, 0, kMaxTextFlags);
        for (int32_t i = 1; i <= count; ++i) {
            const TextFlag& f = g_textFlags[i];
            // A place that prints as zero is written "0.000", never "-0.000".
            out.PrintLine("%.3f,%.3f,%.3f,%d,%d,%d,%.*s,%.*s", UnsignedWhenZero(f.x, 3),
                          UnsignedWhenZero(f.y, 3), UnsignedWhenZero(f.z, 3), f.lineLength,
                          f.sizeClass, f.colour, static_cast<int>(sizeof f.text), f.text,
                          static_cast<int>(sizeof f.link), f.link);
        }
    }
    if (file.Commit() == ReplacingFile::kReplaced) return true;
    ShowMessage("テキストフラグファイルを保存できません。\n" + path.string(), "",
                msg::kOk | msg::kIconError);
    return false;
}
