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
#include "platform/text_io.h"
#include "view/palette.h"
#include "view/text_flags.h"

namespace {
constexpr int kFirstFlagColorEntry = 76;
constexpr const char* kFlagLimitReached = "点数が制限に達しました";
constexpr const char* kNotTextFlags = "テキストフラグファイルではありません。\n";
constexpr const char* kShortLines =
    "数値が6個に満たない行はテキストフラグとして読めないため読み飛ばしました。\n%s\n行: %s";
constexpr size_t kListedShortLines = 10;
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

int32_t FieldInt(const std::vector<std::string_view>& fields, size_t i) {
    if (i >= fields.size()) return 0;
    const std::string s(fields[i]);
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Texts longer than the record are cut where no double-byte character is split.
void CopyField(char* out, size_t size, std::string_view text) {
    const size_t n = Cp932PrefixLength(text, size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string_view Trimmed(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Digits with an optional sign, up to the field's end or, where `rest` allows, the first
// blank or '*' after them.
bool IsInteger(std::string_view field, bool rest) {
    field = Trimmed(field);
    size_t i = !field.empty() && (field[0] == '-' || field[0] == '+') ? 1 : 0;
    const size_t digits = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') ++i;
    if (i == digits) return false;
    return i == field.size() || (rest && (field[i] == ' ' || field[i] == '\t' || field[i] == '*'));
}

// The first line: the four flag colours as integers (the sizes after '*' may be absent).
bool IsFirstLine(std::string_view line) {
    const std::vector<std::string_view> colours = Split(line, ',');
    if (colours.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!IsInteger(colours[i], i == 3)) return false;
    return true;
}


int32_t ColorRef(const RgbQuad& c) { return c.blue << 16 | c.green << 8 | c.red; }

void SetFirstLine(std::string_view line) {
    const std::vector<std::string_view> colours = Split(line, ',');
    if (g_drawBitmapInfo) {
        for (size_t i = 0; i < 4 && i < colours.size(); ++i) {
            const int32_t v = FieldInt(colours, i);
            RgbQuad& c = g_drawBitmapInfo->colors[kFirstFlagColorEntry + i];
            c.red = v & 255;
            c.green = (v >> 8) & 255;
            c.blue = (v >> 16) & 255;
        }
    }
    const std::vector<std::string_view> sizes = Split(line, '*');
    for (size_t i = 1; i <= 3 && i < sizes.size(); ++i)
        g_textFlagSizes[i - 1] = std::clamp(FieldInt(sizes, i), kTextFlagSizeMin, kTextFlagSizeMax);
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
    read.sizeClass = clamped(whole[1], INT32_MIN, INT32_MAX);
    read.colour = clamped(whole[2], INT32_MIN, INT32_MAX);
    if (fields.size() > 6) CopyField(read.text, sizeof read.text, fields[6]);
    if (fields.size() > 7) CopyField(read.link, sizeof read.link, fields[7]);
    f = read;
    return true;
}

bool Blank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}
}  // namespace

bool TextFlagFieldStorable(const char* text) { return std::strchr(text, ',') == nullptr; }

bool ReadTextFlagFile(const std::filesystem::path& path, int32_t append) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        ShowMessage("ファイルが開けません。\n" + path.string(), "", msg::kOk | msg::kIconError);
        return false;
    }
    TextLineReader reader(file);
    std::string_view line;
    if (!reader.Next(line) || !IsFirstLine(line)) {
        std::fclose(file);
        ShowMessage(kNotTextFlags + path.string(), "", msg::kOk | msg::kIconError);
        return false;
    }
    const std::string firstLine(line);
    // The whole file is read before the loaded flags change.
    const int32_t kept = append == 0 ? 0 : std::clamp(g_textFlagCount, 0, kMaxTextFlags);
    std::vector<TextFlag> flags;
    std::vector<int32_t> shortLines;
    int32_t shortCount = 0;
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
    }
    const bool error = reader.Error();
    std::fclose(file);
    if (error) {
        ShowMessage("ファイルを最後まで読めませんでした。\n" + path.string(), "", msg::kOk | msg::kIconError);
        return false;
    }
    SetFirstLine(firstLine);
    g_textFlagCount = kept;
    for (const TextFlag& f : flags) g_textFlags[++g_textFlagCount] = f;
    g_showTextFlags = 1;
    if (shortCount > 0)
        ShowMessage(FormatString(kShortLines, path.c_str(), FormatLineNumberList(shortLines, shortCount).c_str()), "",
                    msg::kOk | msg::kIconWarning);
    return true;
}

bool WriteTextFlagFile(const std::filesystem::path& path) {
    TextFileWriter out(path);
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
            out.PrintLine("%.3f,%.3f,%.3f,%d,%d,%d,%.*s,%.*s", f.x, f.y, f.z, f.lineLength,
                          f.sizeClass, f.colour, static_cast<int>(sizeof f.text), f.text,
                          static_cast<int>(sizeof f.link), f.link);
        }
    }
    if (out.Close()) return true;
    ShowMessage("テキストフラグファイルを保存できません。\n" + path.string(), "",
                msg::kOk | msg::kIconError);
    return false;
}
