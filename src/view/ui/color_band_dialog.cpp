/*
 * Builds the non-modal colour-band tool window, its three mode pages and the modal three-colour
 * picker, all of which edit the shared record returned by P(). Each control writes straight into
 * that record when it is toggled or left, then asks for a redraw. Sync works the other way: it
 * pushes the record back into the controls with their signals blocked, so a refresh never
 * re-enters the handlers. CColorBandDlg::Sync also runs each page's Sync and uses the mode to pick
 * whether the stripe column or a stacked page is shown. One dialog is tracked in g_instance and
 * registered as the colour-band tool window; Finish unregisters, hides and deletes it, and
 * m_closing makes sure that happens once.
 */
#include "view/ui/color_band_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

#include "model/document_services.h"
#include "shell/ui/dialog_keys.h"
#include "view/color_band_command.h"
#include "view/color_band_edit.h"
#include "view/color_band_gizmo.h"
#include "view/color_band_params.h"
#include "view/display_flags.h"
#include "view/ui/light_direction_widget.h"
#include "view/ui/vertex_color_band_dialog.h"

namespace {

// The open colour-band dialog, or null. The constructor sets it; Finish and the destructor clear
// it only while it still points at their own dialog.
CColorBandDlg* g_instance = nullptr;
// Parent for the dialogs that Install's factories build. As a QPointer it reads null once the
// frame is destroyed.
QPointer<QWidget> g_frame;

QString U(const char* s) { return QString::fromUtf8(s); }
QString U(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// Creates a line edit whose object name is the control id and whose input is capped at 64
// characters.
QLineEdit* Edit(const char* id, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setMaxLength(64);
    return e;
}

QCheckBox* Check(const char* id, const char* text, QWidget* parent) {
    auto* c = new QCheckBox(U(text), parent);
    c->setObjectName(id);
    return c;
}

// Writes the text with the edit's signals blocked, so a stored value put back into the field does
// not reach textChanged handlers.
void SetText(QLineEdit* e, const std::string& text) {
    const QSignalBlocker block(e);
    e->setText(U(text));
}

// Blocks signals so that setting the box from the record does not fire its toggled handler, which
// would write the value back and redraw.
void SetChecked(QCheckBox* c, bool on) {
    const QSignalBlocker block(c);
    c->setChecked(on);
}

// Every page and the main dialog read and write this one shared record through P().
ColorBandParams& P() { return g_colorBandParams; }

// An edit is left when the user presses a button elsewhere: waiting for that button's
// release inside the focus change would hand the release to the button before its
// press. The redraw runs once the press has been delivered.
void RedrawAfterEdit() {
    QTimer::singleShot(0, qApp, [] { RedrawAfterButtonRelease(0); });
}

}  // namespace

// ---- swatches ----

CColorSwatch::CColorSwatch(int32_t* colour, const QString& name, QWidget* parent)
    : QPushButton(parent), m_colour(colour) {
    setObjectName(name);
    setAutoDefault(false);
    setFixedSize(28, 18);
    // A click opens the colour chooser seeded with the stored colour. The record changes only when
    // a colour is picked, because a cancelled chooser returns an invalid QColor.
    connect(this, &QPushButton::clicked, this, [this] {
        const int32_t c = *m_colour;
        // The stored value packs red in bits 16–23, green in bits 8–15 and blue in bits 0–7. For
        // example, 0x00FF8000 opens the chooser at (255, 128, 0).
        const QColor chosen = QColorDialog::getColor(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF), this);
        if (!chosen.isValid()) return;
        *m_colour = (chosen.red() << 16) | (chosen.green() << 8) | chosen.blue();
        // The button repaints before colourChanged is emitted, so the handlers run with the button
        // and the record already in agreement.
        Refresh();
        emit colourChanged();
    });
    Refresh();
}

void CColorSwatch::Refresh() {
    const int32_t c = *m_colour;
    // Shows the colour through a style sheet as six zero-padded hex digits, with any bits above
    // the low 24 dropped. For example, 0x0000FF becomes #0000ff.
    setStyleSheet(QString("background-color: #%1; border: 1px solid black;")
                      .arg(static_cast<unsigned>(c & 0xFFFFFF), 6, 16, QChar('0')));
}

// Light-direction control shared by pages 194 and 195, fixed at 120 by 120 pixels.
QWidget* MakeLightWidget(QWidget* parent) {
    CLightDirectionWidget* widget = MakeColorBandLightWidget(parent);
    widget->setFixedSize(120, 120);
    return widget;
}

// ---- page 194 ----

CSlopePlaneDlg::CSlopePlaneDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CSlopePlaneDlg");
    auto* layout = new QHBoxLayout(this);
    auto* colours = new QGridLayout;
    const char* names[4] = {"マイナス側最大", "マイナス側最小", "プラス側最小", "プラス側最大"};
    // c204 (プラス側最大) on top.
    for (int k = 3; k >= 0; --k) {
        // Swatch k edits gradientColours[k] in place and is named c201 to c204.
        m_swatches[k] = new CColorSwatch(&P().gradientColours[k], QString("c%1").arg(201 + k), this);
        connect(m_swatches[k], &CColorSwatch::colourChanged, this, [] { RedrawAfterButtonRelease(0); });
        // Row 3 - k puts k = 3 in row 0 and k = 0 in row 3.
        colours->addWidget(new QLabel(U(names[k]), this), 3 - k, 0);
        colours->addWidget(m_swatches[k], 3 - k, 1);
    }
    layout->addLayout(colours);
    layout->addWidget(MakeLightWidget(this));

    auto* plane = new QGroupBox(U("傾斜面"), this);
    plane->setObjectName("planeGroup");
    auto* grid = new QGridLayout(plane);
    const char* ids[6] = {"1082", "1083", "1084", "1085", "1086", "1087"};
    const char* labels[6] = {"X", "Y", "H", "方向(度)", "傾斜(度)", "(％)"};
    for (int k = 0; k < 6; ++k) {
        m_fields[k] = Edit(ids[k], plane);
        grid->addWidget(new QLabel(U(labels[k]), plane), k, 0);
        grid->addWidget(m_fields[k], k, 1);
        // labels is an array of pointers to literals and the lambda captures a copy of it, so the
        // handler can still name its field after the constructor returns.
        connect(m_fields[k], &QLineEdit::editingFinished, this, [this, k, labels] {
            // If TypedNumberLeft refuses the text, the handler stops here. The callback it is
            // given puts field k back from the record.
            if (!TypedNumberLeft(m_fields[k], labels[k], [this, k] { RestorePlaneField(k); })) return;
            // The cast maps field index k straight onto PlaneField. The order of ids, labels and
            // FormatPlaneTexts' members here is therefore that enum's order.
            if (!EditPlaneFieldText(P(), static_cast<PlaneField>(k), m_fields[k]->text().toStdString())) return;
            // Sync rewrites every plane field that lacks focus from the record, so the other
            // values follow this edit while the focused text stays as typed.
            Sync();
            RedrawAfterEdit();
        });
    }
    m_targetPick = Check("1131", "マウス 目標点", plane);
    // Ticking writes straight to the gizmo's targetOption and asks for no redraw.
    connect(m_targetPick, &QCheckBox::toggled, this, [](bool on) { g_colorBandGizmo.targetOption = on; });
    grid->addWidget(m_targetPick, 6, 0, 1, 2);
    layout->addWidget(plane);
}

// Formats all six plane texts but puts back only field k. The texts array must stay in the same
// order as m_fields.
void CSlopePlaneDlg::RestorePlaneField(int k) {
    const PlaneTexts t = FormatPlaneTexts(P());
    const std::string* texts[6] = {&t.x, &t.y, &t.h, &t.direction, &t.inclination, &t.percent};
    SetText(m_fields[k], *texts[k]);
}

void CSlopePlaneDlg::Sync() {
    for (CColorSwatch* s : m_swatches) s->Refresh();
    const PlaneTexts t = FormatPlaneTexts(P());
    const std::string* texts[6] = {&t.x, &t.y, &t.h, &t.direction, &t.inclination, &t.percent};
    for (int k = 0; k < 6; ++k)
        if (!m_fields[k]->hasFocus()) SetText(m_fields[k], *texts[k]);
    // The plane group can be edited only while refInclined is non-zero.
    findChild<QGroupBox*>("planeGroup")->setEnabled(P().refInclined != 0);
    // targetOption lives on the gizmo and is also reset by the main dialog's constructor, so it is
    // read back here on every Sync.
    SetChecked(m_targetPick, g_colorBandGizmo.targetOption);
}

// ---- page 195 ----

CBirdsEyeColorDlg::CBirdsEyeColorDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CBirdsEyeColorDlg");
    auto* layout = new QHBoxLayout(this);
    auto* colours = new QGridLayout;
    const char* names[5] = {"現況面", "路面", "法面", "水面", "拡張"};
    for (int k = 0; k < 5; ++k) {
        // Swatches c301 to c305 edit birdsEyeColours in the same order as the labels.
        m_swatches[k] = new CColorSwatch(&P().birdsEyeColours[k], QString("c%1").arg(301 + k), this);
        connect(m_swatches[k], &CColorSwatch::colourChanged, this, [] { RedrawAfterButtonRelease(0); });
        colours->addWidget(new QLabel(U(names[k]), this), k, 0);
        colours->addWidget(m_swatches[k], k, 1);
    }
    layout->addLayout(colours);
    layout->addWidget(MakeLightWidget(this));
    layout->addStretch();
}

void CBirdsEyeColorDlg::Sync() {
    // Only the swatches are bound to the record on this page, so refreshing them is the whole
    // sync.
    for (CColorSwatch* s : m_swatches) s->Refresh();
}

// ---- page 226 ----

CSlopeBandDlg::CSlopeBandDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("CSlopeBandDlg");
    auto* layout = new QHBoxLayout(this);
    auto* colours = new QGridLayout;
    for (int k = 0; k < 12; ++k) {
        m_swatches[k] = new CColorSwatch(&P().slopeColours[k], QString("c%1").arg(401 + k), this);
        connect(m_swatches[k], &CColorSwatch::colourChanged, this, [] { RedrawAfterButtonRelease(0); });
        // The twelve swatches fill two columns of six. For example, k = 7 goes to row 1, column 1.
        colours->addWidget(m_swatches[k], k % 6, k / 6);
    }
    layout->addLayout(colours);

    auto* right = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("最大傾斜"), this));
    m_maxSlope = Edit("1023", this);
    row->addWidget(m_maxSlope);
    right->addLayout(row);
    // After the number check, EditMaxSlopeText stores the value and may return a reformatted text
    // in shown. An empty shown leaves the typed text in place.
    connect(m_maxSlope, &QLineEdit::editingFinished, this, [this] {
        if (!TypedNumberLeft(m_maxSlope, "最大傾斜", [this] { SetText(m_maxSlope, FormatMaxSlope(P().maxSlope)); }))
            return;
        std::string shown;
        if (!EditMaxSlopeText(P(), m_maxSlope->text().toStdString(), shown)) return;
        if (!shown.empty()) SetText(m_maxSlope, shown);
        RedrawAfterEdit();
    });
    // Ticking stores 1 or 0 in twoColourSlope and redraws.
    m_twoColour = Check("1022", "２色表示", this);
    connect(m_twoColour, &QCheckBox::toggled, this, [](bool on) {
        P().twoColourSlope = on ? 1 : 0;
        RedrawAfterButtonRelease(0);
    });
    right->addWidget(m_twoColour);

    // The slope-line group is kept for its values; its controls stay disabled.
    auto* lines = new QGroupBox(U("傾斜線"), this);
    auto* grid = new QGridLayout(lines);
    m_slopeLines = Check("1132", "表示する", lines);
    m_steep = Edit("1036", lines);
    m_gentle = Edit("1035", lines);
    grid->addWidget(m_slopeLines, 0, 0, 1, 2);
    grid->addWidget(new QLabel(U("急傾斜"), lines), 1, 0);
    grid->addWidget(m_steep, 1, 1);
    grid->addWidget(new QLabel(U("緩傾斜"), lines), 2, 0);
    grid->addWidget(m_gentle, 2, 1);
    for (QWidget* w : {static_cast<QWidget*>(m_slopeLines), static_cast<QWidget*>(m_steep),
                       static_cast<QWidget*>(m_gentle)})
        w->setEnabled(false);
    // One handler serves both angle edits. The pointer-to-member field selects which record member
    // EditSlopeAngleText writes.
    auto angleEdit = [this](QLineEdit* edit, double ColorBandParams::*field, const char* name) {
        connect(edit, &QLineEdit::editingFinished, this, [edit, field, name] {
            if (!TypedNumberLeft(edit, name, [edit, field] { SetText(edit, FormatSlopeAngle(P().*field)); })) return;
            std::string shown;
            // EditSlopeAngleText writes through the member reference. shown follows the same rule
            // as for the maximum slope.
            if (!EditSlopeAngleText(P().*field, edit->text().toStdString(), shown)) return;
            if (!shown.empty()) SetText(edit, shown);
            RedrawAfterEdit();
        });
    };
    angleEdit(m_steep, &ColorBandParams::steepSlope, "急傾斜");
    angleEdit(m_gentle, &ColorBandParams::gentleSlope, "緩傾斜");
    right->addWidget(lines);
    right->addStretch();
    layout->addLayout(right);
}

void CSlopeBandDlg::Sync() {
    for (CColorSwatch* s : m_swatches) s->Refresh();
    // A focused maximum-slope edit is not overwritten, so a Sync triggered elsewhere does not
    // erase what is being typed.
    if (!m_maxSlope->hasFocus()) SetText(m_maxSlope, FormatMaxSlope(P().maxSlope));
    SetChecked(m_twoColour, P().twoColourSlope != 0);
    SetChecked(m_slopeLines, P().slopeLinesShown != 0);
    // The angle edits are disabled and cannot hold focus, so they are rewritten on every Sync.
    SetText(m_steep, FormatSlopeAngle(P().steepSlope));
    SetText(m_gentle, FormatSlopeAngle(P().gentleSlope));
}

// ---- dialog 282 ----

CGcolSet::CGcolSet(QWidget* parent) : QDialog(parent) {
    setObjectName("CGcolSet");
    setWindowTitle(U("縞段彩色指定"));
    // Works on a copy of the three global colours. The swatches below point at this copy, so
    // nothing reaches the stripes until done hands the answer over.
    for (int i = 0; i < 3; ++i) m_colours[i] = g_gcolSetColours[i];
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const char* names[3] = {"高", "中", "低"};
    const char* ids[3] = {"high", "middle", "low"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(U(names[i]), this), i, 0);
        grid->addWidget(new CColorSwatch(&m_colours[i], ids[i], this), i, 1);
    }
    m_ignore = Check("ignoreMiddle", "←無視", this);
    grid->addWidget(m_ignore, 1, 2);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    auto* reg = new QPushButton(U("登録"), this);
    reg->setObjectName("1");
    reg->setDefault(true);
    auto* stop = new QPushButton(U("中止"), this);
    stop->setObjectName("stop");
    stop->setAutoDefault(false);
    buttons->addWidget(reg);
    buttons->addWidget(stop);
    layout->addLayout(buttons);
    connect(reg, &QPushButton::clicked, this, &QDialog::accept);
}

// Accept and reject both end here. The colours and the ignore flag are read before the base done,
// and registered is true only for the Accepted result that 登録 produces.
void CGcolSet::done(int result) {
    GcolSetAnswer answer{};
    for (int i = 0; i < 3; ++i) answer.colours[i] = m_colours[i];
    answer.ignoreMiddle = m_ignore->isChecked();
    answer.registered = result == QDialog::Accepted;
    QDialog::done(result);
    // CloseGcolSet runs after QDialog::done, so exec's loop has already been told to finish when
    // the answer is handed on.
    CloseGcolSet(answer);
}

// ---- dialog 109 ----

CColorBandDlg::CColorBandDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CColorBandDlg");
    setWindowTitle(U("段彩表示"));
    setModal(false);
    // Qt does not delete the dialog on close; Finish does, through deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Makes this dialog the one Instance() returns.
    g_instance = this;
    // Each new dialog starts with the mouse-target option off. The plane page's checkbox shows
    // this on the first Sync.
    g_colorBandGizmo.targetOption = false;
    // Registers this dialog as the colour-band tool window. Finish and the destructor undo this
    // with ClearToolWindow.
    SetToolWindow(ToolWindow::kColorBand, this);
    OpenColorBandDialogState();
    DestroyLegendWindows();

    auto* layout = new QVBoxLayout(this);

    // Mode and band limits.
    auto* top = new QHBoxLayout;
    auto* modes = new QGroupBox(this);
    auto* modeLayout = new QVBoxLayout(modes);
    const char* modeIds[4] = {"1079", "1080", "1082", "1083"};
    const char* modeTexts[4] = {"縞段彩", "グラデーション", "鳥瞰図配色", "傾斜値段彩"};
    auto* modeGroup = new QButtonGroup(this);
    for (int m = 0; m < 4; ++m) {
        m_mode[m] = new QRadioButton(U(modeTexts[m]), modes);
        m_mode[m]->setObjectName(modeIds[m]);
        // A button's id equals its mode index 0–3. idClicked passes that index to SelectMode, and
        // Sync uses it as the page index.
        modeGroup->addButton(m_mode[m], m);
        modeLayout->addWidget(m_mode[m]);
    }
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int m) { SelectMode(m); });
    top->addWidget(modes);

    auto* limits = new QGridLayout;
    const char* limitIds[4] = {"1053", "1049", "1054", "1055"};
    const char* limitTexts[4] = {"中心標高", "最大標高", "最低標高", "ステップ"};
    for (int k = 0; k < 4; ++k) {
        m_limits[k] = Edit(limitIds[k], this);
        limits->addWidget(new QLabel(U(limitTexts[k]), this), k, 0);
        limits->addWidget(m_limits[k], k, 1);
        // If the text passes, EditLimit stores it. Sync is the callback given to TypedNumberLeft
        // for a refused text, and it refills all four limits from the record.
        connect(m_limits[k], &QLineEdit::editingFinished, this, [this, k, limitTexts] {
            if (TypedNumberLeft(m_limits[k], limitTexts[k], [this] { Sync(); })) EditLimit(k, m_limits[k]);
        });
    }
    m_dataHighest = new QLabel(this);
    m_dataHighest->setObjectName("1122");
    m_dataLowest = new QLabel(this);
    m_dataLowest->setObjectName("1123");
    limits->addWidget(m_dataHighest, 4, 0, 1, 2);
    limits->addWidget(m_dataLowest, 5, 0, 1, 2);
    top->addLayout(limits);

    auto* reference = new QVBoxLayout;
    auto* refGroup = new QButtonGroup(this);
    const char* refIds[2] = {"1084", "1086"};
    const char* refTexts[2] = {"水平面", "傾斜面"};
    for (int k = 0; k < 2; ++k) {
        m_reference[k] = new QRadioButton(U(refTexts[k]), this);
        m_reference[k]->setObjectName(refIds[k]);
        refGroup->addButton(m_reference[k], k);
        reference->addWidget(m_reference[k]);
    }
    // Id 1 stands for the inclined reference. Sync re-runs so that the plane page's group is
    // enabled or disabled to match.
    connect(refGroup, &QButtonGroup::idClicked, this, [this](int k) {
        P().refInclined = k;
        Sync();
        RedrawAfterButtonRelease(0);
    });
    m_shown = Check("3", "表示", this);
    connect(m_shown, &QCheckBox::toggled, this, [](bool on) {
        g_colorBandOn = on ? 1 : 0;
        // The on/off value is also passed to the redraw; every other control here passes 0.
        RedrawAfterButtonRelease(on ? 1 : 0);
    });
    reference->addWidget(m_shown);
    top->addLayout(reference);

    auto* checks = new QVBoxLayout;
    const char* flagIds[5] = {"1245", "1246", "1248", "1250", "1251"};
    const char* flagTexts[5] = {"文字色変更", "陰影あり", "中抜非表示", "計画面のみ", "頂点色を使う"};
    // Member pointers pair each checkbox with the record field it sets. They are in the same order
    // as flagIds and as Sync's flags array.
    int32_t ColorBandParams::*flagFields[5] = {&ColorBandParams::textColourChange, &ColorBandParams::shading,
                                               &ColorBandParams::holesHidden, &ColorBandParams::planOnly,
                                               &ColorBandParams::useVertexColours};
    for (int k = 0; k < 5; ++k) {
        m_flags[k] = Check(flagIds[k], flagTexts[k], this);
        checks->addWidget(m_flags[k]);
        connect(m_flags[k], &QCheckBox::toggled, this, [field = flagFields[k]](bool on) {
            P().*field = on ? 1 : 0;
            RedrawAfterButtonRelease(0);
        });
    }
    top->addLayout(checks);

    // 水面
    auto* water = new QGroupBox(U("水面"), this);
    auto* waterLayout = new QGridLayout(water);
    m_water = Check("1280", "表示", water);
    m_waterLevel = Edit("1282", water);
    m_waterAbove = Check("1284", "中抜き上", water);
    m_waterTransparent = Check("1283", "透過", water);
    waterLayout->addWidget(m_water, 0, 0);
    waterLayout->addWidget(m_waterLevel, 0, 1);
    waterLayout->addWidget(m_waterAbove, 1, 0);
    waterLayout->addWidget(m_waterTransparent, 1, 1);
    // waterShown holds three states: 0 hidden, 1 shown, and -1 shown with 中抜き上. For example, with
    // both boxes ticked it stores -1.
    auto waterFlags = [this] {
        P().waterShown = m_water->isChecked() ? (m_waterAbove->isChecked() ? -1 : 1) : 0;
        RedrawAfterButtonRelease(0);
    };
    connect(m_water, &QCheckBox::toggled, this, [this, waterFlags](bool on) {
        if (on) {
            // Turning the water on moves focus to the level field.
            m_waterLevel->setFocus();
        } else {
            // Clearing 中抜き上 is silent, so waterFlags runs only once, below, with both boxes off,
            // and stores 0.
            SetChecked(m_waterAbove, false);
        }
        waterFlags();
    });
    connect(m_waterAbove, &QCheckBox::toggled, this, waterFlags);
    connect(m_waterTransparent, &QCheckBox::toggled, this, [](bool on) {
        P().waterTransparent = on ? 1 : 0;
        RedrawAfterButtonRelease(0);
    });
    // A refused or invalid level is replaced by the stored level with three decimals. For example,
    // 12.5 shows as 12.500.
    connect(m_waterLevel, &QLineEdit::editingFinished, this, [this] {
        if (!TypedNumberLeft(m_waterLevel, "水面",
                             [this] { SetText(m_waterLevel, QString::number(P().waterLevel, 'f', 3).toStdString()); }))
            return;
        if (!EditWaterLevelText(P(), m_waterLevel->text().toStdString())) {
            SetText(m_waterLevel, QString::number(P().waterLevel, 'f', 3).toStdString());
            return;
        }
        RedrawAfterEdit();
    });
    top->addWidget(water);
    layout->addLayout(top);

    // Colours: the stripes and their labels, the water colour, the presets.
    m_colourGroup = new QGroupBox(this);
    m_colourGroup->setObjectName("1247");
    auto* colourLayout = new QVBoxLayout(m_colourGroup);
    m_stripeBox = new QWidget(m_colourGroup);
    auto* stripes = new QGridLayout(m_stripeBox);
    stripes->setSpacing(1);
    for (int k = 0; k < 21; ++k) {
        // Swatches 0–19 edit the stripe colours and swatch 20 the water colour. Keeping all of
        // them in m_swatches lets Sync refresh them in one loop.
        int32_t* colour = k < 20 ? &P().stripeColours[k] : &P().waterColour;
        m_swatches[k] = new CColorSwatch(colour, QString("c%1").arg(101 + k), m_stripeBox);
        connect(m_swatches[k], &CColorSwatch::colourChanged, this, [] { RedrawAfterButtonRelease(0); });
    }
    // Highest stripe on top; each boundary label between its two stripes.
    for (int k = 19; k >= 0; --k) stripes->addWidget(m_swatches[k], 2 * (19 - k), 0, 2, 1);
    // Label k spans rows 2*(19-k)+1 and the one after. For example, label 19 spans rows 1–2,
    // between stripe 19 (rows 0–1) and stripe 18 (rows 2–3).
    for (int k = 1; k <= 19; ++k) {
        m_labels[k - 1] = new QLabel(m_stripeBox);
        m_labels[k - 1]->setObjectName(QString("label%1").arg(k));
        stripes->addWidget(m_labels[k - 1], 2 * (19 - k) + 1, 1, 2, 1);
    }
    auto* stripeRow = new QHBoxLayout;
    stripeRow->addWidget(m_stripeBox);

    m_presets = new QWidget(m_colourGroup);
    auto* presetLayout = new QVBoxLayout(m_presets);
    const char* presetTexts[7] = {"赤階調", "緑階調", "地図", "迷彩", "初期化", "青→赤", "白→黒"};
    // Buttons 1214–1220 apply the seven presets, with the index cast to BandPreset. The eighth,
    // 1221, opens the three-colour picker.
    for (int k = 0; k < 8; ++k) {
        auto* b = new QPushButton(k < 7 ? U(presetTexts[k]) : U("色指定"), m_presets);
        b->setObjectName(QString::number(1214 + k));
        b->setAutoDefault(false);
        presetLayout->addWidget(b);
        if (k < 7) {
            connect(b, &QPushButton::clicked, this, [this, k] {
                // The preset rewrites the record, the bands are turned on and redrawn, and then
                // Sync reloads the swatches and the 表示 checkbox.
                ApplyBandPreset(P(), static_cast<BandPreset>(k));
                TurnBandsOnAndRedraw();
                Sync();
            });
        } else {
            connect(b, &QPushButton::clicked, this, [this] {
                // The picker runs modal on the stack. Whatever it stored reaches these controls
                // through the Sync after exec returns.
                CGcolSet picker(this);
                picker.exec();
                Sync();
            });
        }
    }
    presetLayout->addStretch();
    stripeRow->addWidget(m_presets);

    // Pages of the other modes over the placeholder.
    m_pages = new QStackedWidget(m_colourGroup);
    m_pages->setObjectName("1249");
    // Index 0 is an empty placeholder for mode 0, so the mode number doubles as the page index: 1
    // plane, 2 birds-eye, 3 slope.
    m_pages->addWidget(new QWidget(m_pages));
    m_planePage = new CSlopePlaneDlg(m_pages);
    m_birdsEyePage = new CBirdsEyeColorDlg(m_pages);
    m_slopePage = new CSlopeBandDlg(m_pages);
    m_pages->addWidget(m_planePage);
    m_pages->addWidget(m_birdsEyePage);
    m_pages->addWidget(m_slopePage);
    stripeRow->addWidget(m_pages);
    colourLayout->addLayout(stripeRow);
    auto* waterRow = new QHBoxLayout;
    waterRow->addWidget(new QLabel(U("水面"), m_colourGroup));
    // The water swatch is reparented out of the stripe box, so hiding the stripes in modes 1–3
    // leaves it visible.
    m_swatches[20]->setParent(m_colourGroup);
    waterRow->addWidget(m_swatches[20]);
    waterRow->addStretch();
    colourLayout->addLayout(waterRow);
    layout->addWidget(m_colourGroup);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    auto* cancel = new QPushButton(U("キャンセル"), this);
    cancel->setObjectName("2");
    cancel->setAutoDefault(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CColorBandDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CColorBandDlg::reject);

    // From here on, changes made outside the dialog refresh the controls through Sync. Finish and
    // the destructor unregister this callback.
    SetColorBandFieldsRefresher([this] { Sync(); });
    SetColorBandGizmoChangedHandler(RefreshColorBandFields);
    // First fill of every control from the record.
    Sync();
}

CColorBandDlg::~CColorBandDlg() {
    // Only the registered instance clears the globals, so destroying an older dialog does not undo
    // a newer dialog's registration.
    if (g_instance == this) {
        g_instance = nullptr;
        SetColorBandFieldsRefresher(nullptr);
    }
    ClearToolWindow(ToolWindow::kColorBand, this);
}

CColorBandDlg* CColorBandDlg::Instance() { return g_instance; }

// Remembers the frame and registers two factories. Each creates and shows a new colour-band or
// vertex colour-band dialog parented to that frame.
void CColorBandDlg::Install(QWidget* frame) {
    g_frame = frame;
    SetColorBandDialogFactories(
        [] {
            auto* dialog = new CColorBandDlg(g_frame.data());
            dialog->show();
        },
        [] {
            auto* dialog = new CVertexColorBandDlg(g_frame.data());
            dialog->show();
        });
}

void CColorBandDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog is placed only on its first show with a parent; later shows keep it wherever it
    // was moved.
    if (m_placed || !parentWidget()) return;
    m_placed = true;
    // Bottom-right corner 80 px left of and 50 px above the main window's.
    const QRect main = parentWidget()->window()->frameGeometry();
    const QRect own = frameGeometry();
    // For example, a main-window right edge at 1919 and a dialog 300 px wide give x = 1919 - 80 -
    // 300 = 1539.
    move(main.right() - 80 - own.width(), main.bottom() - 50 - own.height());
}

void CColorBandDlg::SelectMode(int mode) {
    // SelectColorBandMode changes the record; Sync then switches the page and the enabled states.
    SelectColorBandMode(P(), mode);
    Sync();
    RedrawAfterButtonRelease(0);
}

void CColorBandDlg::EditLimit(int which, QLineEdit* edit) {
    // Refused: the edit shows the value kept.
    const bool changed = EditBandLimitText(P(), static_cast<BandLimitEdit>(which), edit->text().toStdString());
    Sync();
    if (!changed) return;
    RedrawAfterEdit();
}

void CColorBandDlg::Sync() {
    const ColorBandParams& p = P();
    // The mode is clamped to 0–3 so any stored value still checks one button and selects a page.
    // For example, 7 shows mode 3.
    const int mode = std::clamp(p.mode, 0, 3);
    for (int m = 0; m < 4; ++m) {
        const QSignalBlocker block(m_mode[m]);
        m_mode[m]->setChecked(m == mode);
    }
    for (int k = 0; k < 2; ++k) {
        const QSignalBlocker block(m_reference[k]);
        // Button 1 is checked when refInclined is non-zero, button 0 otherwise.
        m_reference[k]->setChecked((p.refInclined != 0) == (k == 1));
    }
    const ColorBandTexts t = FormatColorBandTexts(p);
    const std::string* limitTexts[4] = {&t.centre, &t.highest, &t.lowest, &t.step};
    // Unlike the water level, the limit edits are rewritten even while one has focus.
    for (int k = 0; k < 4; ++k) SetText(m_limits[k], *limitTexts[k]);
    m_dataHighest->setText(U(t.dataHighest));
    m_dataLowest->setText(U(t.dataLowest));
    for (int k = 0; k < 19; ++k) m_labels[k]->setText(U(t.labels[k]));

    // BandLimitEditsEnabled decides for each mode whether the limits and the reference choice can
    // be edited.
    const bool limitsOn = BandLimitEditsEnabled(mode);
    for (QLineEdit* e : m_limits) e->setEnabled(limitsOn);
    for (QRadioButton* r : m_reference) r->setEnabled(limitsOn);
    // 計画面のみ and 頂点色を使う can be edited only in mode 2.
    m_flags[3]->setEnabled(mode == 2);
    m_flags[4]->setEnabled(mode == 2);

    SetChecked(m_shown, g_colorBandOn != 0);
    const int32_t flags[5] = {p.textColourChange, p.shading, p.holesHidden, p.planOnly, p.useVertexColours};
    for (int k = 0; k < 5; ++k) SetChecked(m_flags[k], flags[k] != 0);
    SetChecked(m_water, p.waterShown != 0);
    SetChecked(m_waterAbove, p.waterShown < 0);
    SetChecked(m_waterTransparent, p.waterTransparent != 0);
    if (!m_waterLevel->hasFocus()) SetText(m_waterLevel, QString::number(p.waterLevel, 'f', 3).toStdString());

    m_colourGroup->setTitle(U(ColorBandGroupTitle(mode)));
    for (CColorSwatch* s : m_swatches) s->Refresh();
    // Mode 0 shows the stripe column and the presets; modes 1–3 show the stacked page instead.
    m_stripeBox->setVisible(mode == 0);
    m_presets->setVisible(mode == 0);
    m_pages->setVisible(mode != 0);
    m_pages->setCurrentIndex(mode);
    // All three pages are synced whether visible or not, so switching mode later shows current
    // values.
    m_planePage->Sync();
    m_birdsEyePage->Sync();
    m_slopePage->Sync();
}

void CColorBandDlg::accept() {
    // Once Finish has begun, further OK presses are ignored.
    if (m_closing) return;
    // A text that is no number is told and the bands stay as they were.
    // (A box left empty, as the limits are without data, holds nothing to take.)
    std::vector<QLineEdit*> shown;
    // Only visible, non-empty edits are checked, so fields on hidden pages do not block OK. For a
    // refused field, the callback emits editingFinished, which runs that field's own handler.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->isVisible() && !e->text().trimmed().isEmpty()) shown.push_back(e);
    if (!FieldsHoldNumbers(shown, [](QLineEdit* e) { emit e->editingFinished(); })) return;
    // The record is committed with ColorBandOk, and then the window closes.
    ColorBandOk();
    Finish();
}

void CColorBandDlg::reject() {
    if (m_closing) return;
    // ColorBandCancel runs before the window closes.
    ColorBandCancel();
    Finish();
}

// The close box cancels, as キャンセル does.
void CColorBandDlg::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the window itself. reject runs the cancel path, and
    // Finish then hides and deletes the dialog.
    event->ignore();
    reject();
}

// Closed by 段彩表示 or before another tool: the record stays as edited.
void CColorBandDlg::CloseToolWindow() { Finish(); }

void CColorBandDlg::Finish() {
    // Re-entry from accept, reject, closeEvent or CloseToolWindow stops here, so the globals are
    // cleared and deleteLater is queued only once.
    if (m_closing) return;
    m_closing = true;
    if (g_instance == this) {
        g_instance = nullptr;
        SetColorBandFieldsRefresher(nullptr);
    }
    ClearToolWindow(ToolWindow::kColorBand, this);
    hide();
    // deleteLater rather than delete, because Finish is called from this dialog's own slots and
    // event handlers.
    deleteLater();
}
