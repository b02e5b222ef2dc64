/*
 * Builds and runs the mesh elevation calculation dialog over a MeshElevationCalcValues that the
 * caller owns. Each click goes through the Select/Set functions into those values, and Refresh
 * then derives the checked and enabled state from them, so the widgets hold no state of their own.
 * Typed fields are taken by CommitEdits when editing finishes and again before 開始; it rewrites
 * every field from the values, so a refused entry shows the earlier value again.
 * OnMeshElevationCalc starts from the defaults, skips the dialog when no method is allowed and
 * calculates only after 開始.
 */
#include "volume/ui/mesh_elevation_dialog.h"
#include "volume/ui/mesh_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/number_field.h"
#include "platform/text_io.h"
#include "volume/mesh_data.h"

namespace {

// Turns the UTF-8 Japanese labels into QString.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// A value a hair below zero shows as zero without a sign.
QString Fixed3(double v) { return QString::fromStdString(FormatString("%.3f", UnsignedWhenZero(v, 3))); }

// A pitch in digits that read back as it: a 1.5 mm pitch is not "0.002".
QString Pitch(double v) { return QString::fromStdString(FieldTextReadingBack(v, 0, 3, 32)); }

// A number typed into a field (C locale); false for anything else.
bool ReadNumber(const QLineEdit* edit, double* value) {
    return ParseNumberField(edit->text().toStdString(), value);
}

// The object name carries the template id, so a control can be found by that id.
QRadioButton* Radio(QWidget* parent, const char* text, const char* id) {
    auto* r = new QRadioButton(U(text), parent);
    r->setObjectName(id);
    return r;
}

QLineEdit* Edit(QWidget* parent, const char* id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    return e;
}

}  // namespace

// m_values refers to the caller's values, and clicks change them at once; a rejected dialog does
// not undo anything, so the caller uses exec's result to decide whether to keep them.
CMeshElevationCalcDlg::CMeshElevationCalcDlg(QWidget* parent, MeshElevationCalcValues& values)
    : QDialog(parent), m_values(values) {
    setObjectName("meshElevationCalcDialog");
    setWindowTitle(U("メッシュ標高計算"));

    auto* methodBox = new QGroupBox(U("計算方法"), this);
    auto* methodLayout = new QVBoxLayout(methodBox);
    // Indexed by the method constants: the array slot, the button-group id and m_values.method are
    // the same number, which lets Refresh check m_method[m_values.method] directly.
    m_method[kMeshMethodTin] = Radio(methodBox, "三角網", "1163");
    m_method[kMeshMethodContourStraight] = Radio(methodBox, "等高線（直線補間）", "1036");
    m_method[kMeshMethodContourCurve] = Radio(methodBox, "等高線（曲線補間）", "1037");
    auto* methods = new QButtonGroup(this);
    for (int32_t m : {kMeshMethodTin, kMeshMethodContourStraight, kMeshMethodContourCurve}) {
        methodLayout->addWidget(m_method[m]);
        methods->addButton(m_method[m], m);
    }
    // Refresh follows every change because the lattice box and the outline radios are enabled by
    // method.
    connect(methods, &QButtonGroup::idClicked, this, [this](int m) {
        SelectMeshMethod(m_values, m);
        Refresh();
    });
    m_lattice = new QCheckBox(U("正三角形配列"), methodBox);
    m_lattice->setObjectName("1156");
    methodLayout->addWidget(m_lattice);
    // clicked, not toggled: Refresh's setChecked does not emit clicked, so it cannot feed back
    // into SetMeshLattice.
    connect(m_lattice, &QCheckBox::clicked, this, [this](bool on) {
        SetMeshLattice(m_values, on);
        Refresh();
    });

    auto* policyBox = new QGroupBox(U("計算できない節点"), this);
    auto* policyLayout = new QGridLayout(policyBox);
    // Slots 1 to 3 match the missingPolicy values and the button ids; slot 0 is unused.
    m_policy[1] = Radio(policyBox, "最低標高を登録", "1079");
    m_policy[2] = Radio(policyBox, "最高標高を登録", "1080");
    m_policy[3] = Radio(policyBox, "指定標高を登録", "1040");
    auto* policies = new QButtonGroup(this);
    for (int32_t p = 1; p <= 3; ++p) {
        policyLayout->addWidget(m_policy[p], p - 1, 0);
        policies->addButton(m_policy[p], p);
    }
    m_missingValue = Edit(policyBox, "1082");
    // Placed in row 2, beside 指定標高を登録, the policy whose value it holds.
    policyLayout->addWidget(m_missingValue, 2, 1);
    connect(policies, &QButtonGroup::idClicked, this, [this](int p) {
        SelectMissingPolicy(m_values, p);
        Refresh();
    });
    // editingFinished comes on Return or on loss of focus.
    connect(m_missingValue, &QLineEdit::editingFinished, this, [this] { CommitEdits(); });

    auto* pitchBox = new QGroupBox(U("ピッチ"), this);
    auto* pitchLayout = new QGridLayout(pitchBox);
    m_pitchLength = Edit(pitchBox, "1041");
    m_pitchWidth = Edit(pitchBox, "1042");
    pitchLayout->addWidget(new QLabel(U("縦ﾋﾟｯﾁ"), pitchBox), 0, 0);
    pitchLayout->addWidget(m_pitchLength, 0, 1);
    pitchLayout->addWidget(new QLabel(U("横ﾋﾟｯﾁ"), pitchBox), 1, 0);
    pitchLayout->addWidget(m_pitchWidth, 1, 1);
    connect(m_pitchLength, &QLineEdit::editingFinished, this, [this] { CommitEdits(); });
    connect(m_pitchWidth, &QLineEdit::editingFinished, this, [this] { CommitEdits(); });

    auto* outlineBox = new QGroupBox(U("外周との交点計算"), this);
    auto* outlineLayout = new QHBoxLayout(outlineBox);
    m_outlineOn = Radio(outlineBox, "する", "1049");
    m_outlineOff = Radio(outlineBox, "しない", "1050");
    outlineLayout->addWidget(m_outlineOn);
    outlineLayout->addWidget(m_outlineOff);
    // These set the option directly with no Refresh, because no other control depends on it.
    connect(m_outlineOn, &QRadioButton::clicked, this, [this] { m_values.outlineOption = 1; });
    connect(m_outlineOff, &QRadioButton::clicked, this, [this] { m_values.outlineOption = 0; });

    auto* start = new QPushButton(U("開始"), this);
    start->setObjectName("1132");
    start->setDefault(true);
    auto* stop = new QPushButton(U("中止"), this);
    stop->setObjectName("1224");
    // Clicking 開始 can first fire editingFinished, so CommitEdits may run twice; the second pass
    // finds each pitch text equal to its formatted value and refuses nothing again.
    connect(start, &QPushButton::clicked, this, [this] {
        CommitEdits();
        accept();
    });
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(start);
    buttons->addWidget(stop);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(methodBox);
    layout->addWidget(policyBox);
    layout->addWidget(pitchBox);
    layout->addWidget(outlineBox);
    layout->addLayout(buttons);

    // Method enabling is set only here, from the allowed flags; Refresh never changes it.
    m_method[kMeshMethodTin]->setEnabled(m_values.tinAllowed);
    m_method[kMeshMethodContourStraight]->setEnabled(m_values.contoursAllowed);
    m_method[kMeshMethodContourCurve]->setEnabled(m_values.contoursAllowed);
    m_missingValue->setText(Fixed3(m_values.missingValue));
    m_pitchLength->setText(Pitch(m_values.pitchLength));
    m_pitchWidth->setText(Pitch(m_values.pitchWidth));
    Refresh();
}

// A missing value that is not a number is dropped silently. A pitch is parsed only when its text
// differs from the formatted current value, so an untouched field is never read back. If 0 is
// typed, it parses, but SetMeshPitchLength returns false, RefuseMeshSize reports it, and the field
// is rewritten from the unchanged pitch.
void CMeshElevationCalcDlg::CommitEdits() {
    double v = 0;
    if (ReadNumber(m_missingValue, &v)) SetMissingValue(m_values, v);
    if (m_pitchLength->text() != Pitch(m_values.pitchLength) &&
        !(ReadNumber(m_pitchLength, &v) && SetMeshPitchLength(m_values, v)))
        RefuseMeshSize("縦ﾋﾟｯﾁ");
    if (m_pitchWidth->text() != Pitch(m_values.pitchWidth) &&
        !(ReadNumber(m_pitchWidth, &v) && SetMeshPitchWidth(m_values, v)))
        RefuseMeshSize("横ﾋﾟｯﾁ");
    // The fields are rewritten in every case, so refused text never stays on screen.
    m_missingValue->setText(Fixed3(m_values.missingValue));
    m_pitchLength->setText(Pitch(m_values.pitchLength));
    m_pitchWidth->setText(Pitch(m_values.pitchWidth));
}

// This relies on method being one of the three constants and missingPolicy being 1 to 3, because
// both index the arrays directly.
void CMeshElevationCalcDlg::Refresh() {
    m_method[m_values.method]->setChecked(true);
    m_policy[m_values.missingPolicy]->setChecked(true);
    // The lattice box stays checked from its value even while it is disabled for the contour
    // methods.
    m_lattice->setEnabled(m_values.method == kMeshMethodTin);
    m_lattice->setChecked(m_values.lattice != 0);
    m_missingValue->setEnabled(MissingValueEnabled(m_values));
    m_outlineOn->setEnabled(OutlineOptionEnabled(m_values));
    m_outlineOff->setEnabled(OutlineOptionEnabled(m_values));
    (m_values.outlineOption ? m_outlineOn : m_outlineOff)->setChecked(true);
}

// True only for 開始; 中止, Escape and closing all reject.
bool CMeshElevationCalcDlg::Ask(QWidget* parent, MeshElevationCalcValues& values) {
    CMeshElevationCalcDlg dlg(parent, values);
    return dlg.exec() == QDialog::Accepted;
}

void OnMeshElevationCalc(QWidget* parent) {
    MeshElevationCalcValues values = MeshElevationCalcDefaults();
    // With neither method allowed, every method radio would be disabled, so no dialog is shown.
    if (!values.tinAllowed && !values.contoursAllowed) return;
    if (!CMeshElevationCalcDlg::Ask(parent, values)) return;
    RunMeshElevationCalc(values);
}
