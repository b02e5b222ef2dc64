#include "image/image_position.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "image/image_mapping.h"
#include "model/corner_mapping.h"
#include "model/geodesy.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/replacing_file.h"
#include "platform/text_io.h"
#include "view/view_state.h"

namespace fs = std::filesystem;

int32_t g_worldFileZone = 0;
int32_t g_worldFileDatum = 0;

namespace {

ZoneDialogRunner g_installedZoneDialog;

constexpr const char* kStars = "*********************************";
constexpr const char* kCornerTitle = "********** 北西、北東、南西、南東";

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The image path without its extension (the extension of the file name only).
std::string BasePath(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

std::string Existing(const std::string& path) { return FindFileNoCase(fs::path(path)).string(); }

// An older placement would put the new picture where the old one was: one that could not
// be written goes.
bool PutInPlaceOrRemove(ReplacingFile& file, const std::string& path) {
    if (file.Commit() == ReplacingFile::kReplaced) return true;
    std::error_code ec;
    const std::string existing = Existing(path);
    if (!existing.empty()) fs::remove(existing, ec);
    return false;
}

void FinishPlacement(ImageSlot& image) {
    ComputeImageEdgeLengths(image);
    SetupImageMapping(image);
}

constexpr size_t kCornerLineLimit = 69;   // the readers' line buffers of 70 and 256 characters
constexpr size_t kWorldLineLimit = 255;

// A corner line: north in the first 15 characters, east from the 16th on, each a number
// and nothing else.
bool ParseCornerLine(std::string_view line, double& east, double& north) {
    if (line.size() <= 20) return false;
    return ParseNumberField(line.substr(0, 15), &north) && ParseNumberField(line.substr(15), &east);
}

// The corners are taken only when all four lines hold them: one damaged line would
// otherwise leave a corner of the image placed before.
void ReadPositionFile(std::FILE* file, ImageSlot& image) {
    std::string line;
    bool ended = true;
    bool any = ReadTextLine(file, line, &ended);
    while (any && !line.empty() && line[0] == '*') any = ReadTextLine(file, line, &ended);
    double corners[4][2];
    for (int k = 0; k < 4; ++k) {
        if (!any) return;
        // A line longer than the reader's buffer is damage, not cut to a start that reads.
        if (line.size() > kCornerLineLimit || !ParseCornerLine(line, corners[k][0], corners[k][1])) return;
        // Every corner line is written closed by a blank: the file's last line without its
        // end or that blank was cut, perhaps through the east, which would read shorter.
        if (!ended && line.back() != ' ') return;
        any = ReadTextLine(file, line, &ended);
    }
    // Corners that cross or bend inwards would fold the image: no placement either.
    CornerMapping folded;
    if (!folded.SetCornerMapping(corners[0][0], corners[0][1], corners[1][0], corners[1][1], corners[2][0],
                                 corners[2][1], corners[3][0], corners[3][1]))
        return;
    std::copy(&corners[0][0], &corners[0][0] + 8, &image.corners[0][0]);
    image.positionKnown = 1;
}

// Corners of an image of width x height from the six world-file values, as (east, north).
void WorldCorners(const double w[6], int32_t width, int32_t height, double corners[4][2]) {
    const double a = w[0], d = w[1], b = w[2], e = w[3], c = w[4], f = w[5];
    const double ulE = c - (a + b) / 2, ulN = f - (d + e) / 2;
    corners[0][0] = ulE;
    corners[0][1] = ulN;
    corners[1][0] = ulE + width * a;
    corners[1][1] = ulN + width * d;
    corners[2][0] = ulE + height * b;
    corners[2][1] = ulN + height * e;
    corners[3][0] = ulE + width * a + height * b;
    corners[3][1] = ulN + width * d + height * e;
}

std::string LatLongQuestion(const std::string& worldPath, double c, double f) {
    const std::string cText = FormatString("%4.5f", c);
    const std::string fText = FormatString("%4.5f", f);
    const std::string pad(cText.size() > fText.size() ? cText.size() - fText.size() : 0, ' ');
    return "位置ファイル\n" + PathToUtf8(worldPath) + "\nには画像左上の座標が以下の通り指定されています。\n\n" +
           FormatString("X  :  %s%4.5f\nY  :  %s%4.5f\n\n", "", c, pad.c_str(), f) + "緯度経度として座標変換して読込ますか？";
}

// Latitude/longitude corners to plane coordinates through the zone dialog; false when the
// user declines (the values are then used as read).
bool ConvertLatLongCorners(double corners[4][2], const ZoneDialogRunner& runZoneDialog) {
    if (!runZoneDialog) return false;
    ZoneSelectValues values;
    values.m_zone = g_worldFileZone;
    values.m_datumSelection = g_worldFileDatum;
    values.m_dataDatum = g_worldFileDatum;
    if (!runZoneDialog(values) || values.m_zone <= 0) return false;
    g_worldFileZone = values.m_zone;
    const bool world = values.m_dataDatum == 1;
    g_worldFileDatum = world ? 1 : 0;
    Ellipsoid ellipsoid;
    ellipsoid.SelectEllipsoid(world ? 19 : 4);
    double plane[4][2];
    for (int k = 0; k < 4; ++k) {
        double x, y;  // north, east
        if (!ellipsoid.ZoneGeographicToPlane(x, y, g_worldFileZone, corners[k][1], corners[k][0])) {
            // The zone is 1 to 19 here: the corner is out of the projection's reach.
            ShowMessage(kBeyondZoneReach, "", msg::kOk | msg::kIconWarning);
            return false;
        }
        plane[k][0] = y;
        plane[k][1] = x;
    }
    for (int k = 0; k < 4; ++k) {
        corners[k][0] = plane[k][0];
        corners[k][1] = plane[k][1];
    }
    return true;
}

// Blanks, and the end-of-file mark (Ctrl-Z) that old editors leave after the last value.
constexpr const char* kWorldBlanks = " \t\r\x1a";

// The value of a world-file line without what writers leave after it: blanks, an
// end-of-file mark, one ";" closing the value.
std::string_view WorldValueText(std::string_view line) {
    size_t end = line.find_last_not_of(kWorldBlanks);
    if (end != std::string_view::npos && line[end] == ';') end = line.find_last_not_of(kWorldBlanks, end - 1);
    return line.substr(0, end == std::string_view::npos ? 0 : end + 1);
}

int32_t ReadWorldFile(std::FILE* file, const std::string& worldPath, ImageSlot& image,
                      const ZoneDialogRunner& runZoneDialog, PositionFileState& state, int32_t& damagedLine) {
    double w[6];
    std::string line;
    int32_t lineNumber = 0;
    for (double& value : w) {
        // Blank lines between the values hold none: passed over, as other readers of the
        // format do.
        do {
            if (!ReadTextLine(file, line)) {
                state = PositionFileState::DamagedWorldFile;
                return 0;
            }
            ++lineNumber;
        } while (line.find_first_not_of(kWorldBlanks) == std::string::npos);
        // A value that is no number cannot place anything, nor can a line longer than the
        // reader's buffer (cut, its start might read as one). One below the smallest step
        // of double is nought, as other readers take it.
        if (line.size() > kWorldLineLimit || !ParseNumberFieldTinyAsZero(WorldValueText(line), &value)) {
            state = PositionFileState::DamagedWorldFile;
            damagedLine = lineNumber;
            return 0;
        }
    }
    // Pixel axes of no length or along one line place the image as a line or a point.
    const double area = w[0] * w[3] - w[1] * w[2];
    if (!(std::fabs(area) > 1e-12 * std::hypot(w[0], w[1]) * std::hypot(w[2], w[3]))) {
        state = PositionFileState::DamagedWorldFile;
        return 0;
    }
    double corners[4][2];
    WorldCorners(w, image.width, image.height, corners);
    const double c = w[4], f = w[5];
    if (c >= -180 && c <= 180 && f >= -360 && f <= 360) {
        const int answer = ShowMessage(LatLongQuestion(worldPath, c, f), "", msg::kYesNo | msg::kIconQuestion);
        // A Yes without a dialog to ask would leave the image placed in degrees.
        if (answer == msg::kIdYes) ConvertLatLongCorners(corners, runZoneDialog ? runZoneDialog : g_installedZoneDialog);
    }
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(corners[k][0]) || !std::isfinite(corners[k][1])) {
            state = PositionFileState::DamagedWorldFile;
            return 0;
        }
    std::copy(&corners[0][0], &corners[0][0] + 8, &image.corners[0][0]);
    image.positionKnown = 1;
    FinishPlacement(image);
    state = PositionFileState::Read;
    return 1;
}

constexpr int kCornerColumns = 15;

// A corner value in 15 columns at least, with three decimals or as many more as it needs to
// read back as it is (a millimetre is half a pixel of a fine image, and this file is read
// before the world file). `fixed`: it must stay within its 15 columns, which readers take
// by position, so it gets only the decimals they hold (fewer than three from 1e11 m, or
// -1e10 m, on). Empty when it cannot fit.
std::string CornerField(double value, bool fixed) {
    std::string field;
    for (int decimals = 3; decimals <= 12; ++decimals) {
        std::string text = FormatString("%*.*f", kCornerColumns, decimals, value);
        if (fixed && text.size() > kCornerColumns) break;
        field = std::move(text);
        if (RoundedAsPrinted(value, decimals) == value) break;
    }
    for (int decimals = 2; field.empty() && decimals >= 0; --decimals) {
        std::string text = FormatString("%*.*f", kCornerColumns, decimals, value);
        if (text.size() <= kCornerColumns) field = std::move(text);
    }
    return field;
}

bool WritePositionFile(const std::string& path, const double corners[4][2]) {
    std::string lines[4];
    for (int k = 0; k < 4; ++k) {
        const std::string north = CornerField(corners[k][1], true);
        if (north.empty() || !std::isfinite(corners[k][0]) || !std::isfinite(corners[k][1])) {
            // A north beyond its columns would be misread, and an older file would place the
            // image where it was before: the world file alone places it.
            std::error_code ec;
            const std::string existing = Existing(path);
            if (!existing.empty()) fs::remove(existing, ec);
            return false;
        }
        lines[k] = north + CornerField(corners[k][0], false) + " ";
    }
    ReplacingFile file(path);
    TextFileWriter& out = file.Writer();
    out.WriteLine(kStars);
    out.WriteLine(Utf8ToCp932(kCornerTitle));
    out.WriteLine(kStars);
    for (const std::string& line : lines) out.WriteLine(line);
    return PutInPlaceOrRemove(file, path);
}

bool WriteWorldFile(const std::string& path, const double corners[4][2], int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    const double a = (corners[1][0] - corners[0][0]) / width, d = (corners[1][1] - corners[0][1]) / width;
    const double b = (corners[2][0] - corners[0][0]) / height, e = (corners[2][1] - corners[0][1]) / height;
    const double c = corners[0][0] + (a + b) / 2, f = corners[0][1] + (d + e) / 2;
    ReplacingFile file(path);
    TextFileWriter& out = file.Writer();
    // Six decimals, more where the value needs them: a pixel of a millimetre cut to six
    // decimals would put the far edge of a large image pixels away. Pixels of nanometres
    // need more than twelve (cut there, the far edge of a 1000-pixel image moved a third of
    // a pixel, and below 5e-13 m they read as no size); beyond twenty the value is given
    // with its exponent, which GIS readers take as well.
    for (double v : {a, d, b, e, c, f}) {
        int32_t decimals = 6;
        while (decimals < 20 && RoundedAsPrinted(v, decimals) != v) ++decimals;
        if (RoundedAsPrinted(v, decimals) == v)
            out.PrintLine("%.*f", decimals, v);
        else
            out.PrintLine("%.17g", v);
    }
    return PutInPlaceOrRemove(file, path);
}

}  // namespace

std::string DamagedPlacementText(PositionFileState state, int32_t damagedLine) {
    if (state != PositionFileState::DamagedWorldFile) return "位置情報ファイル(MPI)が異常です";
    if (damagedLine > 0) return FormatString("ワールドファイルの %d 行目が数値ではありません", damagedLine);
    return "ワールドファイルが異常です";
}

void SetWorldFileZoneDialogRunner(ZoneDialogRunner runner) { g_installedZoneDialog = std::move(runner); }

std::string WorldFilePathToRead(const std::string& imagePath) {
    const std::string ext = LowerExtension(imagePath), base = BasePath(imagePath);
    if (ext == "tif") return base + ".tfw";
    if (ext == "jpg") return base + ".jgw";
    if (ext == "png") return base + ".pgw";
    if (ext == "bmp") {
        const std::string bpw = Existing(base + ".bpw");
        return bpw.empty() ? base + ".bmpw" : base + ".bpw";
    }
    return "";
}

std::string WorldFilePathToWrite(const std::string& imagePath) {
    const std::string base = BasePath(imagePath);
    // GIS readers look for a PNG's world file under this name only.
    if (LowerExtension(imagePath) == "png") return base + ".pgw";
    const size_t dot = imagePath.find_last_of('.');
    const char first = dot != std::string::npos && dot + 1 < imagePath.size() ? imagePath[dot + 1] : '\0';
    if (first == 'J' || first == 'j') return base + ".JGW";
    if (first == 'T' || first == 't') return base + ".TFW";
    return base + ".BPW";
}

int32_t ReadImagePositionFiles(int32_t read, const ZoneDialogRunner& runZoneDialog, PositionFileState* state,
                               int32_t* damagedLine) {
    PositionFileState ignored;
    PositionFileState& found = state ? *state : ignored;
    found = PositionFileState::None;
    int32_t ignoredLine;
    int32_t& badLine = damagedLine ? *damagedLine : ignoredLine;
    badLine = 0;
    ImageSlot& image = g_bgImage;
    image.positionKnown = 0;
    if (!image.loaded) return 0;
    const std::string base = BasePath(g_bgImagePath);
    std::string path = Existing(base + ".MPI");
    const bool isPositionFile = !path.empty();
    if (!isPositionFile) {
        const std::string world = WorldFilePathToRead(g_bgImagePath);
        if (!world.empty()) path = Existing(world);
    }
    if (path.empty()) return 0;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) return 0;
    if (read == 0) return 1;
    if (!isPositionFile) return ReadWorldFile(file.get(), path, image, runZoneDialog, found, badLine);
    ReadPositionFile(file.get(), image);
    if (image.positionKnown == 0) {
        found = PositionFileState::Damaged;
        SetupImageMapping(image);
        return 1;
    }
    found = PositionFileState::Read;
    FinishPlacement(image);
    return 1;
}

bool WriteImagePositionFiles(std::string* failedPath) {
    const ImageSlot& image = g_bgImage;
    if (!image.loaded || g_bgImagePath.size() <= 4) return false;
    const std::string base = BasePath(g_bgImagePath);
    if (image.positionKnown == 0) {
        RemoveImagePositionFiles(g_bgImagePath);
        return false;
    }
    const std::string positionPath = base + ".MPI", worldPath = WorldFilePathToWrite(g_bgImagePath);
    const bool position = WritePositionFile(positionPath, image.corners);
    const bool world = WriteWorldFile(worldPath, image.corners, image.width, image.height);
    if (failedPath && !(position && world)) *failedPath = position ? worldPath : positionPath;
    return position && world;
}

bool WriteImagePositionFiles(const std::string& imagePath, const PlacementCorners& corners, int32_t width,
                             int32_t height, std::string* failedPath) {
    if (imagePath.size() < 5) return false;
    double c[4][2];
    for (int k = 0; k < 4; ++k) {
        c[k][1] = corners.values[2 * k];
        c[k][0] = corners.values[2 * k + 1];
    }
    const std::string positionPath = BasePath(imagePath) + ".MPI", worldPath = WorldFilePathToWrite(imagePath);
    const bool position = WritePositionFile(positionPath, c);
    const bool world = WriteWorldFile(worldPath, c, width, height);
    if (failedPath && !(position && world)) *failedPath = position ? worldPath : positionPath;
    return position && world;
}

void ShowPlacementFileNotWritten(const std::string& path) {
    ShowMessage("位置情報ファイルを保存できません。\n" + PathToUtf8(path), "", msg::kOk | msg::kIconWarning);
}

namespace {
// The names of the position and world files that could place the image at `imagePath`.
std::vector<std::string> PositionFileNames(const std::string& imagePath) {
    const std::string base = BasePath(imagePath), ext = LowerExtension(imagePath);
    std::vector<std::string> names = {base + ".MPI", base + ".wld", WorldFilePathToWrite(imagePath)};
    if (!ext.empty()) {
        names.push_back(base + "." + ext + "w");
        names.push_back(base + "." + ext.front() + ext.back() + "w");
    }
    const std::string read = WorldFilePathToRead(imagePath);
    if (!read.empty()) names.push_back(read);
    return names;
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

void RemoveImagePositionFiles(const std::string& imagePath) {
    std::vector<std::string> names = PositionFileNames(imagePath);
    // A picture of the same name beside it (map.bmp beside map.jpg) is placed by the same
    // position file and perhaps the same world file: those are its, and stay.
    const std::string base = BasePath(imagePath);
    for (const char* ext : {".bmp", ".jpg", ".jpeg", ".jpe", ".tif", ".tiff", ".png"}) {
        const std::string other = Existing(base + ext);
        if (other.empty() || SameNameNoCase(base + ext, imagePath)) continue;
        for (const std::string& shared : PositionFileNames(other))
            std::erase_if(names, [&](const std::string& n) { return SameNameNoCase(n, shared); });
    }
    std::error_code ec;
    // The names are looked up in any case, and a folder may hold several spellings of one.
    for (const std::string& name : names)
        for (std::string found = Existing(name); !found.empty() && fs::remove(found, ec); found = Existing(name)) {
        }
}

int32_t CheckImagePosition() {
    ImageSlot& image = g_bgImage;
    if (image.positionKnown == 0) return 0;
    double minE = image.corners[0][0], maxE = minE, minN = image.corners[0][1], maxN = minN;
    for (int k = 1; k < 4; ++k) {
        minE = std::min(minE, image.corners[k][0]);
        maxE = std::max(maxE, image.corners[k][0]);
        minN = std::min(minN, image.corners[k][1]);
        maxN = std::max(maxN, image.corners[k][1]);
    }
    const double south = g_extentCenterX - g_extentSize, north = g_extentCenterX + g_extentSize;
    const double west = g_extentCenterY - g_extentSize, east = g_extentCenterY + g_extentSize;
    const bool unrelated = maxN < south || minE > east || maxE < west || minN > north;
    if (!unrelated) return 0;
    const int answer =
        ShowMessage("この画像データの位置情報は現在のランダム点と無関係と思われます\n位置情報を無視します", "", msg::kYesNo);
    if (answer != msg::kIdNo) image.positionKnown = 0;
    return 1;
}
