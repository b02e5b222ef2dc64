/*
 * Writes the earthwork results out as two fixed-column text files, a tab-separated table for the
 * clipboard, the rows of a grid, and the message shown after the calculation. The OPL file holds
 * each section's ground and plan points; the SD2 file holds the decimals, the totals and each
 * section's areas, means and volumes. Every per-section pass walks sections 1 to
 * g_crossSectionCount and skips a section that lacks either its cross-section or its plan record.
 * Before a file is written, a refusal pass checks that every number fits the width its format
 * gives it. WriteEarthworkFiles runs both refusals before writing anything, then writes the two
 * files as one pair.
 */
#include "section/earthwork_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <utility>

#include "model/file_report.h"
#include "model/numeric_text.h"
#include "platform/clipboard.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "route/route_text.h"
#include "section/earthwork.h"
#include "section/section_files.h"
#include "section/section_records.h"

namespace {

// Five of these lines open each result file, and "**" closes it.
constexpr const char* kStars30 = "******************************\r\n";

// The result files print three decimals; a value a hair below zero shows "0.000".
double U3(double v) { return UnsignedWhenZero(v, 3); }

// Section i when both its records exist.
bool SectionPair(int32_t i, const CrossSection** c, const PlanSection** p) {
    *c = GetCrossSection(i);
    *p = GetPlanSection(i);
    // Both records are needed because every line written pairs ground values with plan values; the
    // outputs are left untouched when either is null.
    return *c != nullptr && *p != nullptr;
}

// The name array need not end in a NUL, so strnlen stops at the array's size rather than running
// past it.
std::string NameOf(const CrossSection& c) { return std::string(c.name, strnlen(c.name, sizeof c.name)); }

// Writes the text beside the output path with the given extension: 0 when written, or -1 after the
// failure has been reported. Only the single-file writers use it; the pair writer goes through
// WriteFilePairOrReport.
int32_t WriteText(const std::string& extension, const std::string& text) {
    const std::filesystem::path file = WithExtension(g_earthworkOutputPath, extension);
    if (WriteFileBytes(file, text)) return 0;
    ReportWriteFailed(file);
    return -1;
}

// Writes one plan side as blocks tagged L or R. KAKU, RULE and NORI carry zeros. DRAW is empty.
// DOU lists the plan points, each as 0, offset, height, 2, five zeros and the point's mark.
void OplSide(std::string& out, const CrossSection& c, const PlanSection& p, bool left) {
    const char* tag = left ? "L" : "R";
    out += FormatString("%sKAKU\r\n%7.3f%7.3f\r\n%sRULE\r\n%3d\r\nE\r\n%sDRAW\r\nE\r\n%sDOU\r\n", tag, 0.0, 0.0, tag, 0,
                        tag, tag);
    // Points are read from index 1, so the count is clamped to size - 1. A leftCount of 5 over
    // four stored entries writes points 1 to 3, and an empty vector gives -1, so nothing is
    // written.
    const int32_t n = std::min(left ? p.leftCount : p.rightCount, static_cast<int32_t>(p.points.size()) - 1);
    for (int32_t j = 1; j <= n; ++j) {
        const PlanPoint& e = p.points[j];
        out += FormatString("%3d%10.3f%10.3f%3d%3d%3d%3d%3d%3d%5d\r\n", 0, U3(left ? e.leftOffset : e.rightOffset),
                            U3(left ? e.leftHeight : e.rightHeight), 2, 0, 0, 0, 0, 0, left ? e.leftMark : e.rightMark);
    }
    (void)c;
    out += FormatString("E\r\n%sNORI\r\n%3d%3d%8.4f\r\nE\r\n", tag, 0, 0, 0.0);
}

// Writes one ground side as LGEN or RGEN, then one offset and height per point, ending with E.
void OplGround(std::string& out, const CrossSection& c, bool left) {
    out += left ? "LGEN\r\n" : "RGEN\r\n";
    const int32_t n = std::min(left ? c.leftCount : c.rightCount, static_cast<int32_t>(c.points.size()) - 1);
    for (int32_t j = 1; j <= n; ++j) {
        const SectionPoint& e = c.points[j];
        out += FormatString("%10.3f%10.3f", U3(left ? e.leftOffset : e.rightOffset), U3(left ? e.leftHeight : e.rightHeight));
        // A named point adds its name after a space, printed to at most kSectionNameBytes bytes,
        // so a name that fills its array ends there.
        if (left ? e.leftNamed : e.rightNamed)
            out += FormatString(" %.*s", kSectionNameBytes, left ? e.leftName : e.rightName);
        out += "\r\n";
    }
    out += "E\r\n";
}

// The clipboard table is written in CP932, so its UTF-8 header literals are converted here.
std::string Cp(const char* utf8) { return Utf8ToCp932(utf8); }

}  // namespace

// The widths here must stay equal to those Sd2Refusal checks, or a number it let through could run
// into the next field.
std::string FormatSd2Text() {
    std::string out;
    for (int i = 0; i < 5; ++i) out += kStars30;
    out += FormatString("%2d%2d%2d%2d\r\n", g_areaDecimals, g_meanAreaDecimals, g_volumeDecimals, g_distanceDecimals);
    out += FormatString("%20.3f%20.3f%7.3f%20.3f%20.3f\r\n", U3(g_totalCut), U3(g_totalFill), U3(g_diversionRate),
                        U3(g_divertedVolume), U3(g_earthBalance));
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c;
        const PlanSection* p;
        if (!SectionPair(i, &c, &p)) continue;
        AppendNameField(out, NameOf(*c), 12);
        out += FormatString("%12.3f%13.3f%13.3f%15.3f%13.3f%13.3f%15.3f\r\n", U3(c->distance), U3(p->cutArea),
                            U3(p->meanCutArea), U3(p->cutVolume), U3(p->fillArea), U3(p->meanFillArea),
                            U3(p->fillVolume));
    }
    out += "**\r\n";
    return out;
}

// For each section, writes a header line with a leading 0, the name, distance, the two heights,
// the plan height, 0, centreEstimated and kind. Then come the left and right ground, the left and
// right plan, and EE.
std::string FormatOplText() {
    std::string out;
    for (int i = 0; i < 5; ++i) out += kStars30;
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c;
        const PlanSection* p;
        if (!SectionPair(i, &c, &p)) continue;
        out += FormatString("%3d", 0);
        AppendNameField(out, NameOf(*c), 12);
        out += FormatString("%12.3f%12.3f%12.3f%12.3f%3d%3d%3d\r\n", U3(c->distance), U3(c->height), U3(c->height2),
                            U3(p->planHeight), 0, c->centreEstimated, p->kind);
        OplGround(out, *c, true);
        OplGround(out, *c, false);
        OplSide(out, *c, *p, true);
        OplSide(out, *c, *p, false);
        out += "EE\r\n";
    }
    out += "**\r\n";
    return out;
}

namespace {

// The first section (or the totals) whose numbers the result file's columns cannot hold,
// as the message that refuses it; "" when all fit.
std::string Sd2Refusal() {
    // Widths 20, 20, 7, 20 and 20 are those of the totals line in FormatSd2Text.
    if (!FitsSectionColumn(g_totalCut, 20) || !FitsSectionColumn(g_totalFill, 20) ||
        !FitsSectionColumn(g_diversionRate, 7) || !FitsSectionColumn(g_divertedVolume, 20) ||
        !FitsSectionColumn(g_earthBalance, 20))
        return "土量の合計または流用率が土量計算結果ファイルの桁数に収まらないため保存できません。";
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c;
        const PlanSection* p;
        if (!SectionPair(i, &c, &p)) continue;
        // Widths 12, 13, 13, 15, 13, 13 and 15 follow the section line of FormatSd2Text column by
        // column; the first one that does not fit names its section in the refusal.
        const std::pair<double, int> fields[] = {{c->distance, 12},    {p->cutArea, 13},  {p->meanCutArea, 13},
                                                 {p->cutVolume, 15},   {p->fillArea, 13}, {p->meanFillArea, 13},
                                                 {p->fillVolume, 15}};
        for (const auto& [v, width] : fields)
            if (!FitsSectionColumn(v, width)) return SectionColumnsRefusalText(i, c->name, sizeof c->name, "土量計算結果ファイル");
    }
    return "";
}

std::string OplRefusal() {
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c;
        const PlanSection* p;
        if (!SectionPair(i, &c, &p)) continue;
        // The four header values must fit 12 before any point is looked at; the point loops below
        // stop at the first point that fails, because `fits` guards them.
        bool fits = FitsSectionColumn(c->distance, 12) && FitsSectionColumn(c->height, 12) &&
                    FitsSectionColumn(c->height2, 12) && FitsSectionColumn(p->planHeight, 12);
        for (const bool left : {true, false}) {
            const int32_t ground = std::min(left ? c->leftCount : c->rightCount, static_cast<int32_t>(c->points.size()) - 1);
            for (int32_t j = 1; fits && j <= ground; ++j) {
                const SectionPoint& e = c->points[j];
                fits = FitsSectionColumn(left ? e.leftOffset : e.rightOffset, 10) &&
                       FitsSectionColumn(left ? e.leftHeight : e.rightHeight, 10);
            }
            const int32_t plan = std::min(left ? p->leftCount : p->rightCount, static_cast<int32_t>(p->points.size()) - 1);
            for (int32_t j = 1; fits && j <= plan; ++j) {
                const PlanPoint& e = p->points[j];
                fits = FitsSectionColumn(left ? e.leftOffset : e.rightOffset, 10) &&
                       FitsSectionColumn(left ? e.leftHeight : e.rightHeight, 10);
            }
        }
        if (!fits) return SectionColumnsRefusalText(i, c->name, sizeof c->name, "土量計算横断ファイル");
    }
    return "";
}

// A number wider than its field would run into the next one and be read cut or not at
// all: the file is not written.
int32_t WriteUnlessRefused(const std::string& refusal, const std::string& extension, const std::string& text) {
    if (!refusal.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return -1;
    }
    return WriteText(extension, text);
}

}  // namespace

// The OPL check runs first, and SD2 is checked only when OPL passes, so a single message names the
// first problem found.
std::string EarthworkFilesRefusal() {
    std::string refusal = OplRefusal();
    return refusal.empty() ? Sd2Refusal() : refusal;
}

// Each single writer refuses on its own file's check alone, showing the message and returning -1
// without writing.
int32_t WriteSd2File() { return WriteUnlessRefused(Sd2Refusal(), ".SD2", FormatSd2Text()); }
int32_t WriteOplFile() { return WriteUnlessRefused(OplRefusal(), ".OPL", FormatOplText()); }

// Both checks pass before either file is touched, so a section that fits only one format leaves
// neither file written.
int32_t WriteEarthworkFiles() {
    if (const std::string refusal = EarthworkFilesRefusal(); !refusal.empty()) {
        ShowMessage(refusal, "", msg::kOk | msg::kIconError);
        return -1;
    }
    const std::filesystem::path oplPath = WithExtension(g_earthworkOutputPath, ".OPL"),
                                sd2Path = WithExtension(g_earthworkOutputPath, ".SD2");
    return WriteFilePairOrReport(oplPath, FormatOplText(), sd2Path, FormatSd2Text()) ? 0 : -1;
}

// Builds a tab-separated table with a header, one row per section and three total rows. Each
// number is right-aligned in its column's width at that column's decimals; with 2 area decimals,
// an area of 3.5 prints as "     3.50" in its 9-wide cell.
std::string FormatEarthworkTable() {
    const int32_t dd = g_distanceDecimals, ad = g_areaDecimals, md = g_meanAreaDecimals, vd = g_volumeDecimals;
    std::string out = Cp("Ｎｏ\t") + Cp("        点名\t") + Cp("    追加距離\t") + Cp("  単距離\t") + Cp("     ＣＡ\t") +
                      Cp("   ＭＣＡ\t") + Cp("        ＣＶ\t") + Cp("     ＢＡ\t") + Cp("   ＭＢＡ\t") +
                      Cp("        ＢＶ\t") + "\r\n";
    struct Column {
        int32_t width, decimals;
    };
    const Column added{12, dd}, single{8, dd}, area{9, ad}, mean{9, md}, volume{12, vd};
    // Formatting at the column's own decimals makes a value a hair below zero print as zero rather
    // than as a minus zero.
    auto number = [](Column c, double v) {
        return FormatString("%*.*f\t", c.width, c.decimals, UnsignedWhenZero(v, c.decimals));
    };
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c;
        const PlanSection* p;
        if (!SectionPair(i, &c, &p)) continue;
        out += FormatString("%4d\t", i);
        AppendRightNameField(out, NameOf(*c), 12);
        // The added distance is rounded to the distance decimals before printing, as the volumes
        // take it; the single distance comes already rounded from EarthworkSingleDistance.
        out += "\t" + number(added, RoundToDecimals(c->distance, dd)) + number(single, EarthworkSingleDistance(i)) +
               number(area, p->cutArea) + number(mean, p->meanCutArea) + number(volume, p->cutVolume) +
               number(area, p->fillArea) + number(mean, p->meanFillArea) + number(volume, p->fillVolume) + "\r\n";
    }
    // Total lines: text cells cut or padded to the column widths, numbers 12 wide.
    auto totalLine = [&](const char* label, const std::string& cv, const std::string& bv) {
        // The first five cells are blanked. The label goes in the mean-cut column, cut to 9 bytes;
        // the CV value follows, then two blank 9-wide cells for BA and MBA, then the BV value.
        const std::string l = Cp(label);
        return FormatString("%4.4s\t%12.12s\t%12.12s\t%8.8s\t%9.9s\t%9.9s\t", "", "", "", "", "", l.c_str()) + cv +
               FormatString("%9.9s\t%9.9s\t", "", "") + bv + "\r\n";
    };
    const Column total{12, vd};
    const std::string blank = FormatString("%12.12s\t", "");
    out += totalLine("合計", number(total, g_totalCut), number(total, g_totalFill));
    out += totalLine("流用土量", number(total, g_divertedVolume), blank);
    // A surplus is printed under CV as 残土; a deficit is printed under BV as 不足土 with its sign
    // dropped. A balance of -120.5 with 3 volume decimals shows 120.500 under BV.
    if (g_earthBalance >= 0) out += totalLine("残土", number(total, g_earthBalance), blank);
    else out += totalLine("不足土", blank, number(total, std::fabs(g_earthBalance)));
    return out;
}

bool CopyEarthworkTable() {
    // When the clipboard cannot be set, the user is told and false is returned.
    if (SetClipboardText(FormatEarthworkTable())) return true;
    ShowMessage("クリップボードは他のアプリケーションで使用中です", "コピーできません", msg::kOk);
    return false;
}

std::vector<std::vector<std::string>> EarthworkGridRows() {
    // Row 0 is the header, row i holds section i, and rows n+1 to n+3 hold the totals, so n + 4
    // rows are made. A skipped section's row keeps ten empty strings, and a negative count counts
    // as 0.
    std::vector<std::vector<std::string>> rows(static_cast<size_t>(std::max(0, g_crossSectionCount)) + 4,
                                               std::vector<std::string>(10));
    rows[0] = {"No.", "断面名", "追加距離", "単距離", "ＣＡ", "ＭＣＡ", "ＣＶ", "ＢＡ", "ＭＢＡ", "ＢＶ"};
    // Distances are rounded half away from zero first, as the volumes take them: printf
    // alone would show 19.895 (19.89499... in binary) as 19.89.
    const int32_t dist = g_distanceDecimals, area = g_areaDecimals, mean = g_meanAreaDecimals, volume = g_volumeDecimals;
    auto number = [](int32_t decimals, double v) {
        return FormatString(" %.*f", decimals, UnsignedWhenZero(v, decimals));
    };
    for (int32_t i = 1; i <= g_crossSectionCount; ++i) {
        const CrossSection* c;
        const PlanSection* p;
        if (!SectionPair(i, &c, &p)) continue;
        // Names are stored in CP932 and converted to UTF-8 for the grid.
        rows[i] = {FormatString("%4d ", i),
                   " " + Cp932ToUtf8(NameOf(*c)),
                   number(dist, RoundToDecimals(c->distance, g_distanceDecimals)),
                   number(dist, EarthworkSingleDistance(i)),
                   number(area, p->cutArea),
                   number(mean, p->meanCutArea),
                   number(volume, p->cutVolume),
                   number(area, p->fillArea),
                   number(mean, p->meanFillArea),
                   number(volume, p->fillVolume)};
    }
    const size_t n = static_cast<size_t>(std::max(0, g_crossSectionCount));
    rows[n + 1][5] = " 合計";
    rows[n + 1][6] = number(volume, g_totalCut);
    // The fill total sits in column 9 (BV), and the labels in column 5 (MCA), matching the
    // clipboard table's layout.
    rows[n + 1][9] = number(volume, g_totalFill);
    rows[n + 2][5] = " 流用土量";
    rows[n + 2][6] = number(volume, g_divertedVolume);
    if (g_earthBalance >= 0) {
        rows[n + 3][5] = " 残土";
        rows[n + 3][6] = number(volume, g_earthBalance);
    } else {
        rows[n + 3][5] = " 不足土";
        rows[n + 3][9] = number(volume, std::fabs(g_earthBalance));
    }
    return rows;
}

namespace {
// "横断 3（名前）<after>、..." for the first ten, then " ほか N <unit>".
std::string NamedSections(const std::vector<std::pair<int32_t, const char*>>& sections, const char* unit) {
    // Only the first ten are named: thirteen sections give ten names followed by " ほか 3 断面".
    constexpr size_t kNamed = 10;
    std::string text;
    for (size_t k = 0; k < sections.size() && k < kNamed; ++k)
        text += FormatString("%s横断 %d（", k == 0 ? "" : "、", static_cast<int>(sections[k].first)) +
                Cp932ToUtf8(NameOf(*GetCrossSection(sections[k].first))) + "）" + sections[k].second;
    if (sections.size() > kNamed) text += FormatString(" ほか %d %s", static_cast<int>(sections.size() - kNamed), unit);
    return text + "\n";
}
}  // namespace

// Up to three parts are joined, each added only when its list is non-empty; the result is "" when
// every list is empty. The result message and the volume list both show it.
std::string EarthworkNoGroundWarning() {
    // Totals with a section of no ground in them read as whole quantities: the sections are
    // named, the list and the files keep their columns.
    std::string warning;
    if (const std::vector<int32_t> bare = EarthworkSectionsWithoutGround(); !bare.empty()) {
        std::vector<std::pair<int32_t, const char*>> named;
        for (int32_t i : bare) named.emplace_back(i, "");
        warning = "地盤のない横断は面積 0 として計算しました（前後の区間の土量は不足します）：\n" +
                  NamedSections(named, "断面");
    }
    // Nor has a section the plan file does not reach: its area 0 halves the legs beside it,
    // or books a wedge before the plan starts.
    if (const std::vector<int32_t> unplanned = EarthworkSectionsWithoutPlan(); !unplanned.empty()) {
        std::vector<std::pair<int32_t, const char*>> named;
        for (int32_t i : unplanned) named.emplace_back(i, "");
        warning += "計画のない横断は面積 0 として計算しました：\n" + NamedSections(named, "断面");
    }
    // A side with a plan but no ground beyond the centre has no region to measure either.
    if (const auto sides = EarthworkSidesWithoutGround(); !sides.empty()) {
        std::vector<std::pair<int32_t, const char*>> named;
        // A side is tagged 左 or 右 after the section name, so a section with both sides bare is
        // named twice.
        for (const auto& [i, side] : sides) named.emplace_back(i, side == 0 ? "左" : "右");
        warning += "計画があり地盤のない側は面積 0 として計算しました（前後の区間の土量は不足します）：\n" +
                   NamedSections(named, "箇所");
    }
    return warning;
}

// Shows the totals at three decimals. The fourth line is 残土 for a balance of zero or more and 不足土
// with its magnitude otherwise. Any warnings follow, then the question whether to save.
std::string EarthworkResultMessage() {
    const std::string warning = EarthworkNoGroundWarning();
    if (g_earthBalance >= 0)
        return FormatString(
                   "切土量　[ %.3f]　\n盛土量　[ %.3f]　\n流用土量[ %.3f]　\n残土　　[ %.3f]　\n",
                   U3(g_totalCut), U3(g_totalFill), U3(g_divertedVolume), U3(g_earthBalance)) +
               warning + "計算結果を保存しますか？";
    return FormatString(
               "切土量　[ %.3f]　\n盛土量　[ %.3f]　\n流用土量[ %.3f]　\n不足土　[ %.3f]　\n",
               U3(g_totalCut), U3(g_totalFill), U3(g_divertedVolume), std::fabs(g_earthBalance)) +
           warning + "計算結果を保存しますか？";
}
