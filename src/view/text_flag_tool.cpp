/*
 * Runs the text-flag dialog and its mouse tool over the shared 1-based array g_textFlags: adding,
 * editing, moving and deleting flags, and loading and saving them through the .TFG reader and
 * writer. A press takes the nearest flag into m_dragFlag, Position turns the cursor into ground
 * coordinates, and HandleClick fills m_fields, which OnRegister later copies into a flag. A
 * dragged flag's first coordinates are kept in m_movedFlag/m_movedX/Y/Z, and nearly every action
 * puts it back through RevertMove unless OnRegister has cleared m_movedFlag first. Outside the
 * tool, FindTextFlagAtCursor and PickLinkMark pick flags on screen, and OpenSelectedFlagLink opens
 * a linked file that lies beside the data file.
 */
#include "view/text_flag_tool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/tin_query.h"
#include "platform/desktop_open.h"
#include "platform/encoding.h"
#include "platform/file_dialog.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "pointedit/edit_point.h"
#include "shell/tool_mode.h"
#include "shell/work_folder.h"
#include "view/display_flags.h"
#include "view/palette.h"
#include "view/pick_overlay.h"
#include "view/projection.h"
#include "view/raster_primitives.h"
#include "view/text_flag_file.h"
#include "view/text_flags.h"
#include "view/view_input.h"
#include "view/view_navigation.h"
#include "view/view_picking.h"
#include "view/view_state.h"
#include "view/view_transform.h"

namespace fs = std::filesystem;

// Set by the constructor; the destructor clears it only while it still points at that dialog.
CTextFlagDlg* g_textFlagDlg = nullptr;

namespace {
constexpr int32_t kDragSlack = 4;          // pixels a press may move and stay a click
constexpr int32_t kPressPickLimit = 15;    // city-block pixels to take a flag at a press
constexpr int32_t kLinkPickLimit = 30;     // city-block pixels of a link mark
// Squared pixel radius, so 400 means a delete pick within 20 pixels of a flag's mark.
constexpr int32_t kDeletePickRadius2 = 400;
// Squared pixel radius: 2000 reaches about 44.7 pixels for an edit pick.
constexpr int32_t kEditPickRadius2 = 2000;
// Radius passed to FindPointAtCursor when a position snaps to a survey point.
constexpr int32_t kSnapRadius2 = 4800;
// Colour classes 1..4 use palette entries 76..79, so class c is entry 75 + c.
constexpr int kFirstFlagColorEntry = 76;
constexpr uint32_t kDragMarkColor = 0x00C0FF;  // red 255, green 192, blue 0

constexpr const char* kFlagFilter = "テキストフラグファイル (*.TFG)|*.TFG|すべてのファイル|*.*||";
constexpr const char* kLinkFilter =
    "All Files|*.*|PDF Files|*.PDF|BMP Files|*.BMP|Jpeg Files|*.jpg|TIFF Files|*.tif|Doc "
    "Files|*.doc|TEXT Files|*.txt|";
constexpr const char* kLinkOutsideFolder =
    "リンクファイルはランダムデータファイルと同じフォルダにコピーしてください。";
constexpr const char* kNoComma = "「,」（半角のカンマ）は使えません。";
constexpr const char* kNoLineBreak = "改行は使えません。";
constexpr const char* kLinkNameNotStorable = "リンクファイル名にファイルに保存できない文字があります。";
constexpr const char* kTextNotStorable = "テキストにファイルに保存できない文字があります。";

// Why a text or link cannot be kept in the file (a pasted text may hold line breaks).
const char* UnstorableReason(const std::string& text) {
    // Returns null when the field can be stored; if it cannot, a comma is blamed when present and
    // otherwise a line break.
    if (TextFlagFieldStorable(text.c_str())) return nullptr;
    return text.find(',') != std::string::npos ? kNoComma : kNoLineBreak;
}

// Flags are numbered from 1, and the index must also stay within kMaxTextFlags even if the count
// is larger.
bool ValidFlag(int32_t i) { return i >= 1 && i <= std::min(g_textFlagCount, kMaxTextFlags); }

// Measures the city-block distance to the flag's foot, and with withLineTop also to the point
// lineLength pixels above it, keeping the smaller. For example, a foot at (10,20) with length 30
// and a cursor at (12,48) gives 2+28=30 to the foot and 2+2=4 to the top, so the result is 4.
int32_t CityBlock(int32_t dc, int32_t dr, const TextFlag& f, bool withLineTop) {
    int32_t d = std::abs(f.screenX - dc) + std::abs(f.screenY - dr);
    if (withLineTop) d = std::min(d, std::abs(f.screenX - dc) + std::abs(f.screenY + f.lineLength - dr));
    return d;
}

// Nothing to stand on: the flag keeps the height it had.
bool NoSurface() {
    // True without a TIN, or when none of the TIN, the colour band or the background image is
    // shown.
    return !g_tinPresent || !(g_showTin || g_colorBandOn || g_showBackgroundImage);
}

std::string TrimLeft(std::string s) {
    const size_t start = s.find_first_not_of(" \t\r\n");
    // A string of only blanks becomes empty.
    return start == std::string::npos ? std::string() : s.substr(start);
}

std::string Trim(std::string s) {
    s = TrimLeft(std::move(s));
    const size_t end = s.find_last_not_of(" \t\r\n");
    // When TrimLeft has left an empty string, find_last_not_of returns npos, so substr(0, 0) keeps
    // it empty.
    return s.substr(0, end == std::string::npos ? 0 : end + 1);
}

void Copy(char* out, size_t size, const std::string& text) {
    // Copies at most size-1 bytes, the length Cp932PrefixLength allows, and always terminates, so
    // size must be at least 1.
    const size_t n = Cp932PrefixLength(text, size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void Repaint(bool full) {
    // -1 sets every bit of the redraw mask, so the whole view is redrawn rather than only
    // invalidated.
    if (full) g_redrawMask = -1;
    InvalidateAndUpdateView();
}

std::string DataFileStem() {
    // Gives the proposed save name when no data file is open.
    if (g_currentDataPath.empty()) return "DATA1";
    return fs::path(g_currentDataPath).stem().string();
}

// The file in `folder` a link names. The link holds CP932 bytes: a name of the folder that
// CP932 writes with other characters than its own ("〜" comes back as "～") is found by the
// bytes it is written with, and the case of ASCII letters counts as little as where the
// flag files were made. Empty when there is none.
fs::path LinkedFile(const fs::path& folder, const std::string& link) {
    // First tries the name itself; only when that finds nothing is the folder scanned.
    const fs::path named = FindFileNoCase(folder / fs::path(Cp932ToUtf8(link)));
    if (!named.empty()) return named;
    std::vector<fs::path> found;
    std::error_code ec;
    // The scan stops at the first iterator error, so an unreadable folder yields whatever was
    // found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        // A candidate must have a CP932 form, be a regular file, and match the link ignoring case
        // after a round trip through CP932.
        if (Cp932HasEvery(name) && it->is_regular_file(typeError) &&
            EqualsNoCase(Cp932ToUtf8(Utf8ToCp932(name)), Cp932ToUtf8(link)))
            found.push_back(it->path());
    }
    if (found.empty()) return {};
    // The link's own bytes before another case, and the same file whatever order the folder
    // lists them in.
    std::sort(found.begin(), found.end());
    // A file whose name converts to exactly the link's bytes wins over ones that match only by
    // case.
    for (const fs::path& f : found)
        if (Utf8ToCp932(f.filename().string()) == link) return f;
    // Without an exact match, the first name in sorted order is used.
    return found.front();
}

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // equivalent needs both paths to exist; otherwise the weakly canonical forms are compared.
    if (fs::equivalent(a, b, ec)) return true;
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}
}  // namespace

bool TypedTextFlagFieldFits(const std::string& utf8, bool link) {
    // True only when every character has a CP932 form; otherwise the user is warned and false is
    // returned.
    if (Cp932HasEvery(utf8)) return true;
    ShowMessage(link ? kLinkNameNotStorable : kTextNotStorable, "", msg::kOk | msg::kIconWarning);
    return false;
}

fs::path TextFlagLinkFolder() {
    // Links live beside the open data file, or in the program folder when no data file is open.
    if (!g_currentDataPath.empty()) return fs::path(g_currentDataPath).parent_path();
    return ProgramFolder();
}

CTextFlagDlg::CTextFlagDlg() {
    g_textFlagDlg = this;
    g_showTextFlags = 1;
    // The ground mark stays hidden until a click or a drag places it.
    m_ground.hidden = 1;
}

CTextFlagDlg::~CTextFlagDlg() {
    // Offers to save unsaved changes; if the save dialog is dismissed, nothing is written.
    if (m_modified && ShowMessage("追加、編集したテキストフラグデータを保存しますか？", "",
                                  msg::kYesNo | msg::kIconQuestion) == msg::kIdYes)
        OnSave();
    // The tool mode is reset only if it is still the text-flag mode.
    if (g_toolMode == MODE_TEXT_FLAG) g_toolMode = MODE_NONE;
    g_selectedTextFlag = 0;
    if (g_textFlagDlg == this) g_textFlagDlg = nullptr;
}

void CTextFlagDlg::Refresh() {
    // refreshControls is an optional callback and may be unset.
    if (refreshControls) refreshControls();
}

void CTextFlagDlg::Shrink() { m_editPart = false; }

bool CTextFlagDlg::RevertMove() {
    // Returns whether a moved flag was pending, even when its index is no longer valid; the
    // pending state is cleared either way.
    if (m_movedFlag == 0) return false;
    if (ValidFlag(m_movedFlag)) {
        TextFlag& f = g_textFlags[m_movedFlag];
        f.x = m_movedX;
        f.y = m_movedY;
        f.z = m_movedZ;
    }
    m_movedFlag = 0;
    return true;
}

void CTextFlagDlg::OnMode(Mode mode) {
    // A full redraw is needed when a flag went back or a selection mark disappears.
    if (RevertMove() || g_selectedTextFlag != 0) g_redrawMask = -1;
    g_showTextFlags = 1;
    m_mode = mode;
    g_toolMode = MODE_TEXT_FLAG;
    m_dragFlag = 0;
    g_selectedTextFlag = 0;
    Shrink();
    Refresh();
    Repaint(false);
}

bool CTextFlagDlg::StoreFields(TextFlag& f) {
    // Text and link are cut to their arrays by Copy, so over-long input loses its tail at a CP932
    // character boundary.
    Copy(f.text, sizeof f.text, m_fields.text);
    Copy(f.link, sizeof f.link, m_fields.link);
    ParseNumberField(m_fields.x, &f.x);
    ParseNumberField(m_fields.y, &f.y);
    ParseNumberField(m_fields.z, &f.z);
    // The registration checked the field first; one that is no whole number keeps the pole.
    int64_t length = 0;
    // The line length is parsed over the full int64 range and then held by HeldTextFlagLineLength.
    if (ParseIntegerField(m_fields.lineLength, INT64_MIN, INT64_MAX, &length)) f.lineLength = HeldTextFlagLineLength(length);
    // Colour and size class are forced into 1..4 and 1..3.
    f.colour = std::clamp(m_fields.colour, 1, 4);
    f.sizeClass = std::clamp(m_fields.sizeClass, 1, 3);
    return true;
}

bool CTextFlagDlg::FieldsHoldNumbers() const {
    double v = 0;
    int32_t n = 0;
    // Checks X, Y, Z and then the line length, stopping at the first field that fails.
    return ReadTypedNumber(m_fields.x, "X", &v) && ReadTypedNumber(m_fields.y, "Y", &v) &&
           ReadTypedNumber(m_fields.z, "Z", &v) && ReadTypedInteger(m_fields.lineLength, "線長", &n);
}

void CTextFlagDlg::LoadFields(const TextFlag& f) {
    // strnlen reads a text that fills its whole array without a terminator.
    m_fields.text = std::string(f.text, strnlen(f.text, sizeof f.text));
    m_fields.link = std::string(f.link, strnlen(f.link, sizeof f.link));
    m_fields.x = FormatString("%.3f", f.x);
    m_fields.y = FormatString("%.3f", f.y);
    m_fields.z = FormatString("%.3f", f.z);
    m_fields.lineLength = FormatString("%d", f.lineLength);
    m_fields.colour = std::clamp(f.colour, 1, 4);
    m_fields.sizeClass = std::clamp(f.sizeClass, 1, 3);
}

void CTextFlagDlg::OnRegister() {
    // Clearing the pending move makes the drag final, so later RevertMove calls leave the flag
    // where it was dragged.
    m_movedFlag = 0;  // the flag stays where it was dragged
    // The file separates its fields by commas: such a text could not be read back.
    const char* unstorable = UnstorableReason(m_fields.text);
    if (!unstorable) unstorable = UnstorableReason(m_fields.link);
    // Only the add and edit modes store fields, so only they check them.
    if ((m_mode == kAdd || m_mode == kEdit) && unstorable) {
        ShowMessage(unstorable, "", msg::kOk | msg::kIconWarning);
        if (focusText) focusText();
        return;
    }
    if ((m_mode == kAdd || m_mode == kEdit) && !FieldsHoldNumbers()) return;
    // Adding with nothing selected creates a new flag; with a selection it edits that flag
    // instead.
    if (m_mode == kAdd && g_selectedTextFlag == 0) {
        if (m_fields.text.empty()) {
            ShowMessage("文字を入力してください", "", msg::kOk | msg::kIconWarning);
            if (focusText) focusText();
            return;
        }
        // This is the same as count < kMaxTextFlags, so the new 1-based index count+1 never passes
        // kMaxTextFlags.
        if (g_textFlagCount + 1 < kMaxTextFlags + 1) {
            TextFlag& f = g_textFlags[++g_textFlagCount];
            // Resetting first lets fields StoreFields skips, such as a non-integer line length,
            // take the TextFlag defaults.
            f = TextFlag{};
            StoreFields(f);
            m_modified = true;
        } else {
            ShowMessage("制限に達しました", "", msg::kOk | msg::kIconWarning);
        }
    } else if (m_mode == kEdit || m_mode == kAdd) {
        // A flag still taken from a press replaces the selection before the fields are stored.
        if (m_dragFlag > 0) g_selectedTextFlag = m_dragFlag;
        if (ValidFlag(g_selectedTextFlag)) {
            StoreFields(g_textFlags[g_selectedTextFlag]);
            m_modified = true;
        }
    }
    g_selectedTextFlag = 0;
    g_showTextFlags = 1;
    m_dragFlag = 0;
    m_selectedSizeClass = 0;
    Shrink();
    Refresh();
    Repaint(true);
}

void CTextFlagDlg::OnCancel() {
    Shrink();
    // Puts back the size class that OnSizeClass changed for preview.
    if (ValidFlag(g_selectedTextFlag) && m_selectedSizeClass != 0)
        g_textFlags[g_selectedTextFlag].sizeClass = m_selectedSizeClass;
    m_selectedSizeClass = 0;
    g_selectedTextFlag = 0;
    m_dragFlag = 0;
    RevertMove();
    Refresh();
    Repaint(true);
}

void CTextFlagDlg::OnLoad() {
    RevertMove();
    g_selectedTextFlag = 0;
    m_dragFlag = 0;
    int32_t append = 0;
    // The question to append is asked only when flags exist; otherwise the file always replaces
    // them.
    if (g_textFlagCount > 0)
        append = ShowMessage("現在のデータに追加しますか？", "", msg::kYesNo | msg::kIconQuestion) ==
                 msg::kIdYes;
    FileDialogRequest request;
    request.title = "テキストフラグデータ読込";
    request.filter = kFlagFilter;
    request.folder = g_workFolder;
    const std::string path = RunFileDialog(request);
    if (!path.empty()) {
        g_lastFolder = fs::path(path).parent_path().string();
        // Replacing: texts of class 1 are shown large unless the file says otherwise; a file
        // that is refused changes nothing, that size neither.
        const int32_t classOne = g_textFlagSizes[0];
        // Class one's size becomes 20 only when existing flags are being replaced, and it is
        // restored if the read fails.
        if (g_textFlagCount > 0 && append == 0) g_textFlagSizes[0] = 20;
        if (!ReadTextFlagFile(path, append)) g_textFlagSizes[0] = classOne;
    }
    Refresh();
    Repaint(true);
}

bool CTextFlagDlg::OnSave() {
    RevertMove();
    g_selectedTextFlag = 0;
    m_dragFlag = 0;
    FileDialogRequest request;
    request.save = true;
    request.title = "テキストフラグデータ保存";
    request.filter = kFlagFilter;
    request.defaultExtension = "TFG";
    request.folder = g_workFolder;
    request.fileName = DataFileStem() + ".TFG";
    const std::string path = RunFileDialog(request);
    // Returns false both when the dialog is dismissed and when the write fails; only success
    // clears m_modified, which the destructor checks.
    if (path.empty()) return false;
    g_lastFolder = fs::path(path).parent_path().string();
    if (!WriteTextFlagFile(path)) return false;
    m_modified = false;
    return true;
}

void CTextFlagDlg::OnClose() {
    if (RevertMove() || g_selectedTextFlag != 0) Repaint(true);
    g_selectedTextFlag = 0;
    g_toolMode = MODE_NONE;
    if (closeWindow) closeWindow();
}

void CTextFlagDlg::OnBrowseLink() {
    const fs::path folder = TextFlagLinkFolder();
    FileDialogRequest request;
    request.title = "Link Files";
    request.filter = kLinkFilter;
    request.folder = folder.string();
    const std::string path = RunFileDialog(request);
    if (path.empty()) return;
    // The link must sit in TextFlagLinkFolder, because OpenSelectedFlagLink looks only there.
    if (!SameFolder(fs::path(path).parent_path(), folder)) {
        ShowMessage(kLinkOutsideFolder, "", msg::kOk | msg::kIconError);
        return;
    }
    const std::string name = fs::path(path).filename().string();
    if (const char* unstorable = UnstorableReason(name)) {
        ShowMessage(unstorable, "", msg::kOk | msg::kIconWarning);
        return;
    }
    // Stored as "?", such a name would name no file.
    if (!TypedTextFlagFieldFits(name, true)) return;
    // The link is kept as CP932 bytes, the encoding of the file.
    m_fields.link = Utf8ToCp932(name);
    Refresh();
}

// Text loses only leading blanks, while a link loses blanks at both ends; each stored value is
// also returned for the control to show.
std::string CTextFlagDlg::TextLeft(const std::string& text) { return m_fields.text = TrimLeft(text); }
std::string CTextFlagDlg::LinkLeft(const std::string& text) { return m_fields.link = Trim(text); }
std::string CTextFlagDlg::NumberLeft(const std::string& text) {
    // A text that is no number stays as typed, for the registration to refuse.
    double v = 0;
    // A valid number is shown with three decimals but not stored; StoreFields parses the field
    // again.
    return ParseNumberField(text, &v) ? FormatString("%.3f", v) : text;
}
std::string CTextFlagDlg::LineLengthLeft(const std::string& text) {
    int32_t typed = 0;
    // Input that is not an integer brings back the previous line length.
    if (!ReadTypedInteger(text, "線長", &typed)) return m_fields.lineLength;
    return m_fields.lineLength = FormatString("%d", HeldTextFlagLineLength(typed));
}

std::string CTextFlagDlg::SizeText() const {
    // Shows the size of the current class, after a leading space.
    return FormatString(" %d", g_textFlagSizes[std::clamp(m_fields.sizeClass, 1, 3) - 1]);
}

std::string CTextFlagDlg::SizeLeft(const std::string& text) {
    int32_t typed = 0;
    if (!ReadTypedInteger(text, "サイズ", &typed)) return SizeText();
    // Sizes are held to 10..64, so typing 80 stores 64; the size applies to every flag of that
    // class.
    const int32_t size = std::clamp(typed, kTextFlagSizeMin, kTextFlagSizeMax);
    g_textFlagSizes[std::clamp(m_fields.sizeClass, 1, 3) - 1] = size;
    Repaint(true);
    return SizeText();
}

std::string CTextFlagDlg::OnSizeClass(int32_t index) {
    // The control's index starts at 0, so class = index + 1.
    m_fields.sizeClass = std::clamp(index + 1, 1, 3);
    if (ValidFlag(g_selectedTextFlag)) {
        TextFlag& f = g_textFlags[g_selectedTextFlag];
        // Only the first change records the flag's original class, so OnCancel restores the class
        // from before any preview.
        if (m_selectedSizeClass == 0) m_selectedSizeClass = f.sizeClass;
        f.sizeClass = m_fields.sizeClass;
        Repaint(true);
    }
    return SizeText();
}

std::string CTextFlagDlg::AllLineLengths(const std::string& text) {
    // A blank field changes nothing; anything else must be a whole number.
    int32_t typed = 0;
    // A blank field, or one that is not an integer, changes nothing and empties the field.
    if (TrimLeft(text).empty() || !ReadTypedInteger(text, "線長一括変更", &typed)) return {};
    const int32_t length = HeldTextFlagLineLength(typed);
    const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
    for (int32_t i = 1; i <= count; ++i) g_textFlags[i].lineLength = length;
    Repaint(true);
    return FormatString("%d", length);
}

int32_t CTextFlagDlg::FlagColour(int32_t colourClass) {
    if (!g_drawBitmapInfo || colourClass < 1 || colourClass > 4) return 0;
    const RgbQuad& c = g_drawBitmapInfo->colors[kFirstFlagColorEntry + colourClass - 1];
    // Builds a COLORREF with red in the low byte. For example, red 255, green 192 and blue 0 give
    // 0x00C0FF; 0 is returned when there is no bitmap or the class is outside 1..4.
    return c.red | c.green << 8 | c.blue << 16;
}

void CTextFlagDlg::SetFlagColour(int32_t colourClass, int32_t colorRef) {
    if (!g_drawBitmapInfo || colourClass < 1 || colourClass > 4) return;
    RgbQuad& c = g_drawBitmapInfo->colors[kFirstFlagColorEntry + colourClass - 1];
    // The reverse of FlagColour: byte 0 is red, byte 1 green and byte 2 blue.
    c.red = colorRef & 255;
    c.green = (colorRef >> 8) & 255;
    c.blue = (colorRef >> 16) & 255;
    Refresh();
    Repaint(true);
}

// ---- The mouse tool ----

int32_t CTextFlagDlg::FlagNear(int32_t dc, int32_t dr, int32_t limit) const {
    // The comparison is strict, so a flag exactly at the limit is not taken, and on a tie the
    // lower index wins; off-screen flags are skipped.
    int32_t best = 0, bestD = limit;
    const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
    for (int32_t i = 1; i <= count; ++i) {
        const TextFlag& f = g_textFlags[i];
        if (f.offScreen != 0) continue;
        const int32_t d = CityBlock(dc, dr, f, g_birdsEyeOn != 0);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

bool CTextFlagDlg::Position(int32_t dc, int32_t dr, int32_t column, int32_t row, bool shift,
                            double& x, double& y, double& z) const {
    // With Shift, a nearby survey point gives all three coordinates.
    if (shift) {
        const int32_t p = FindPointAtCursor(column, row, kSnapRadius2);
        if (p > 0 && p <= g_pointCount) {
            x = g_points[p].x;
            y = g_points[p].y;
            z = g_points[p].z;
            return true;
        }
    }
    const bool noSurface = NoSurface();
    const double dragZ = ValidFlag(m_dragFlag) ? g_textFlags[m_dragFlag].z : 0.0;
    if (g_birdsEyeOn) {
        // In the bird's-eye view a TIN hit wins; otherwise only a dragged flag can be placed.
        if (!noSurface && PickTinPoint3D(dc, dr, x, y, z) != 0) return true;
        if (!ValidFlag(m_dragFlag) || !(g_focalLength > 0)) return false;
        // Off the surface a dragged flag slides on the level it stands at.
        double dx = 0, dy = 0, dz = 0;
        BirdsEyePickRay(dc, dr, dx, dy, dz);
        // A nearly horizontal ray never meets the flag's level.
        if (!(std::abs(dz) > 0.0001)) return false;
        const double t = (dragZ - g_eyeZ) / dz;
        // A level behind the eye gives no position.
        if (!(t > 0)) return false;
        x = g_eyeX + t * dx;
        y = g_eyeY + t * dy;
        z = dragZ;
        return true;
    }
    // The row offset gives X and the column offset gives Y. For example, dr 50 at scale 2 with
    // centre X 1000 gives x 1025.
    x = dr / g_viewScale + g_viewCenterX;
    y = dc / g_viewScale + g_viewCenterY;
    if (noSurface) {
        z = dragZ;
    } else {
        z = 0;
        // When GetTinZ succeeds, the height is read from g_editPoint.z; off the TIN it is 0.
        if (GetTinZ(x, y) != 0) z = g_editPoint.z;
    }
    return true;
}

int32_t CTextFlagDlg::OnViewMouse(int32_t message, int32_t flags, int32_t column, int32_t row) {
    // With Alt held the tool ignores the mouse; every path returns 0.
    if (IsKeyDown(key::kAlt)) return 0;
    const bool shift = (flags & kMouseFlagShift) != 0;
    const bool ctrl = (flags & kMouseFlagControl) != 0;
    const bool left = (flags & kMouseFlagLeft) != 0;
    // A move without the left button ends a drag whose button-up was not received.
    if (message == kFlagMouseMove && !left && m_dragFlag > 0) m_dragFlag = 0;
    const int32_t dc = column - g_bufferMaxX / 2;
    // Offsets are taken from the buffer centre, with rows counting upward.
    const int32_t dr = g_bufferMaxY / 2 - row;
    // A position is computed only for a button-up or a move during a drag.
    const bool wanted = message == kFlagLButtonUp || (message == kFlagMouseMove && m_dragFlag > 0);
    double x = 0, y = 0, z = 0;
    const bool found = wanted && Position(dc, dr, column, row, shift, x, y, z);
    // Compared with the last press: a move of 5 pixels on either axis counts as far, while 4 stays
    // a click.
    const bool far = std::abs(column - m_pressX) > kDragSlack || std::abs(row - m_pressY) > kDragSlack;

    if (message == kFlagLButtonDown) {
        m_dragFlag = 0;
        // Screen positions must be current before a flag is picked.
        if (g_projectionValid == 0) ProjectAllData(0);
        m_dragFlag = FlagNear(dc, dr, kPressPickLimit);
        if (m_dragFlag > 0) {
            const TextFlag& f = g_textFlags[m_dragFlag];
            m_ground.x = f.x;
            m_ground.y = f.y;
            m_ground.z = f.z;
        }
        // Pressing a different flag puts a previously moved one back.
        if (m_dragFlag != m_movedFlag) RevertMove();
        m_pressX = column;
        m_pressY = row;
        m_movedFar = false;
    } else if (message == kFlagLButtonUp) {
        m_clickX = column;
        m_clickY = row;
        if (m_dragFlag <= 0) {
            // Stays hidden unless ProjectRecord shows it; HandleClick uses the ground position
            // only when hidden is 0.
            m_ground.hidden = 1;
            if (found) {
                m_ground.x = x;
                m_ground.y = y;
                m_ground.z = z;
                ProjectRecord(m_ground);
            }
            // Marks a release on no flag while HandleClick runs; like 0, it makes DrawOverlay draw
            // nothing.
            m_dragFlag = -1;
            HandleClick(found);
        } else if (found && m_mode != kNone) {
            TextFlag& f = g_textFlags[m_dragFlag];
            // With Ctrl the flag keeps its height and moves only across the ground.
            if (ctrl) z = f.z;
            if (far) {
                // Only the first move of this flag saves its original coordinates for RevertMove.
                if (m_dragFlag != m_movedFlag) {
                    RevertMove();
                    m_movedFlag = m_dragFlag;
                    m_movedX = f.x;
                    m_movedY = f.y;
                    m_movedZ = f.z;
                }
                f.x = x;
                f.y = y;
                f.z = z;
            }
            HandleClick(found);
            // In add mode the pressed flag stays taken, so OnRegister stores the fields into it.
            if (m_mode != kAdd) m_dragFlag = 0;
        } else {
            m_dragFlag = 0;
        }
    } else if (message == kFlagMouseMove && m_dragFlag > 0) {
        if (far) {
            // In delete mode, moving past the slack cancels the press, so a drag never deletes.
            if (m_mode == kDelete) {
                m_dragFlag = 0;
                return 0;
            }
            m_movedFar = true;
        }
        if (found) {
            m_ground.x = x;
            m_ground.y = y;
            m_ground.z = z;
            // A light repaint lets the overlay mark follow the cursor.
            Repaint(false);
        }
    }
    return 0;
}

void CTextFlagDlg::HandleClick(bool found) {
    bool taken = false;
    // An add click on no flag fills the coordinates and empties text and link.
    if (m_mode == kAdd && m_dragFlag <= 0) {
        if (g_selectedTextFlag != 0) {
            g_selectedTextFlag = 0;
            RevertMove();
        }
        double x = m_ground.x, y = m_ground.y, z = m_ground.z;
        // The first choice is the ground position if it is on screen; in plan view the click is
        // converted to the ground instead, and in the bird's-eye view only a nearby survey point
        // is used.
        if (found && m_ground.hidden == 0) {
            taken = true;
        } else if (!g_birdsEyeOn) {
            ClientToGround(m_clickX, m_clickY, x, y);
            z = GetTinZ(x, y) != 0 ? g_editPoint.z : 0.0;
            taken = true;
        } else {
            const int32_t p = FindPointAtCursor(m_clickX, m_clickY, kSnapRadius2);
            if (p > 0 && p <= g_pointCount) {
                x = g_points[p].x;
                y = g_points[p].y;
                z = g_points[p].z;
                taken = true;
            }
        }
        if (taken) {
            m_fields.x = FormatString("%.3f", x);
            m_fields.y = FormatString("%.3f", y);
            m_fields.z = FormatString("%.3f", z);
        }
        m_fields.text.clear();
        m_fields.link.clear();
    } else if (m_mode == kDelete) {
        RevertMove();
        const int32_t f =
            m_dragFlag > 0 ? m_dragFlag : FindTextFlagAtCursor(m_clickX, m_clickY, kDeletePickRadius2);
        if (!ValidFlag(f)) {
            g_selectedTextFlag = 0;
        } else if (f != g_selectedTextFlag) {
            g_selectedTextFlag = f;
        } else {
            const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
            // Later flags move down one slot. For example, with count 5, deleting 2 moves 3..5 to
            // 2..4, clears slot 5 and leaves a count of 4.
            for (int32_t i = f; i < count; ++i) g_textFlags[i] = g_textFlags[i + 1];
            g_textFlags[count] = TextFlag{};
            g_textFlagCount = count - 1;
            g_selectedTextFlag = 0;
            m_modified = true;
        }
    } else if (m_mode == kEdit || m_mode == kAdd) {
        const int32_t f =
            m_dragFlag > 0 ? m_dragFlag : FindTextFlagAtCursor(m_clickX, m_clickY, kEditPickRadius2);
        g_selectedTextFlag = ValidFlag(f) ? f : 0;
        m_selectedSizeClass = 0;
        if (g_selectedTextFlag != 0) {
            LoadFields(g_textFlags[g_selectedTextFlag]);
            taken = true;
        }
    }
    // The edit part opens only when fields were filled; Shrink closes it again.
    m_editPart = taken;
    Refresh();
    if (taken && focusText) focusText();
    Repaint(true);
}

void CTextFlagDlg::DrawOverlay(OverlayCanvas& canvas) {
    // The mark is drawn only while a flag is taken.
    if (m_dragFlag <= 0) return;
    ProjectRecord(m_ground);
    if (m_ground.hidden != 0) return;
    const int32_t left = g_bufferMaxX / 2 + m_ground.screenX - 3;
    const int32_t top = g_bufferMaxY / 2 - m_ground.screenY - 3;
    // A 6-pixel square is drawn, with its corner 3 pixels up and left of the ground point.
    canvas.FillRect(left, top, left + 6, top + 6, kDragMarkColor);
}

// ---- Picks without the tool ----

int32_t FindTextFlagAtCursor(int32_t column, int32_t row, int32_t r2) {
    // Measures the squared distance to each flag's mark, in the bird's-eye view to the top of its
    // line. Marks on the buffer's edge or outside it are skipped, and the sums use 64 bits.
    if (g_projectionValid == 0) ProjectAllData(0);
    int32_t best = 0;
    int64_t bestD = r2;
    const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
    for (int32_t i = 1; i <= count; ++i) {
        const TextFlag& f = g_textFlags[i];
        if (f.offScreen != 0) continue;
        const int32_t cx = g_viewportCenterX + f.screenX;
        int32_t cy = g_viewportCenterY - f.screenY;
        if (g_birdsEyeOn) cy -= f.lineLength;
        if (cx < 1 || cx > g_bufferMaxX - 1 || cy < 1 || cy > g_bufferMaxY - 1) continue;
        const int64_t dx = cx - column, dy = cy - row;
        const int64_t d = dx * dx + dy * dy;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

int32_t PickLinkMark(int32_t message, int32_t flags, int32_t column, int32_t row) {
    // Only a left release without Ctrl or Alt picks a link mark.
    if ((flags & kMouseFlagControl) || IsKeyDown(key::kAlt) || message != kFlagLButtonUp) return 0;
    const int32_t dc = column - g_bufferMaxX / 2;
    const int32_t dr = g_bufferMaxY / 2 - row;
    int32_t best = 0, bestD = kLinkPickLimit;
    const int32_t count = std::min(g_textFlagCount, kMaxTextFlags);
    for (int32_t i = 1; i <= count; ++i) {
        const TextFlag& f = g_textFlags[i];
        if (f.offScreen != 0) continue;
        const int32_t d = CityBlock(dc, dr, f, g_birdsEyeOn != 0);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    if (best != 0) {
        g_selectedTextFlag = best;
        g_redrawMask = -1;
    }
    // The view is refreshed even when no mark is near.
    InvalidateAndUpdateView();
    return 0;
}

void OpenSelectedFlagLink() {
    if (!ValidFlag(g_selectedTextFlag)) return;
    const TextFlag& f = g_textFlags[g_selectedTextFlag];
    const std::string link(f.link, strnlen(f.link, sizeof f.link));
    if (link.empty()) return;
    const std::string shown = Cp932ToUtf8(link);
    // Nothing is opened until the user confirms the shown name.
    if (ShowMessage("'" + shown + "'", "", msg::kYesNo | msg::kIconQuestion) == msg::kIdYes) {
        // Only a file beside the data: a link naming another folder is not followed.
        const fs::path name = fs::path(shown);
        const fs::path folder = TextFlagLinkFolder();
        // Only a bare file name is accepted, so a link with any folder part, ".", or ".." is
        // refused.
        if (name.has_parent_path() || name.is_absolute() || name == "." || name == "..") {
            ShowMessage(kLinkOutsideFolder, "", msg::kOk | msg::kIconError);
        } else if (const fs::path file = LinkedFile(folder, link); file.empty() || !OpenWithDesktop(file, folder)) {
            ShowMessage("Failed \n '" + shown + "'", "", msg::kOk | msg::kIconError);
        }
    }
    // The selection is dropped whether or not the file was opened.
    g_selectedTextFlag = 0;
    g_redrawMask = -1;
}
