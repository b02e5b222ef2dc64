/*
 * Builds and runs the two modal dialogs of the random-point batch edit and hooks them into the
 * tool layer. CSelectShapeDlg turns a button press into a shape code. CBatchEditDlg loads its
 * controls from the batch edit's global settings and writes each checkbox and radio change
 * straight back to them. It hands typed text to the BatchEdit*Left functions, which decide what a
 * field shows and whether the text is refused. Leaving a field, Enter, Insert, Delete and the
 * wheel all pass through the dialog's event filter or wheel handler, and 編集 closes the dialog only
 * when every enabled field was accepted.
 */
#include "pointedit/ui/batch_edit_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstring>

#include "platform/encoding.h"
#include "platform/input.h"
#include "platform/text_io.h"
#include "pointedit/area_selection.h"
#include "pointedit/batch_edit.h"
#include "pointedit/point_array.h"
#include "shell/tool_commands.h"
#include "view/text_flags.h"
#include "view/view_navigation.h"

namespace {
// Every caption in this file is a UTF-8 literal and goes through here.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Each button carries its numeric id as object name. autoDefault is off so that no button becomes
// the dialog's default just by taking the focus; Return is handled by the event filter instead.
QPushButton* Button(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(Utf8(text), parent);
    b->setObjectName(QString::number(id));
    b->setAutoDefault(false);
    return b;
}
QRadioButton* Radio(QWidget* parent, int id, const char* text) {
    auto* r = new QRadioButton(Utf8(text), parent);
    r->setObjectName(QString::number(id));
    return r;
}
// Every group's enabling box has this same caption, and the group box title tells them apart;
// RefreshControls enables the rest of a group from it.
QCheckBox* Check(QWidget* parent, int id) {
    auto* c = new QCheckBox(Utf8("編集する"), parent);
    c->setObjectName(QString::number(id));
    return c;
}
QLineEdit* Edit(QWidget* parent, int id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    return e;
}
// The BatchEdit* functions and Cp932ToUtf8 give UTF-8 std::string, which this turns into QString.
QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }
}  // namespace

// ---- 矩形多角形指定 ----

CSelectShapeDlg::CSelectShapeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("selectShapeDialog");
    setWindowTitle(Utf8("矩形多角形指定"));
    auto* row = new QHBoxLayout(this);
    // Each button ends the dialog with its result code; 中止 gives 0, the same value Esc produces
    // through reject.
    const struct {
        int id;
        const char* text;
        int result;
    } kShapes[] = {{1070, "矩形", 1}, {1071, "多角形", 2}, {1073, "投げ縄", 3}, {1072, "中止", 0}};
    for (const auto& s : kShapes) {
        QPushButton* b = Button(this, s.id, s.text);
        connect(b, &QPushButton::clicked, this, [this, result = s.result] { done(result); });
        row->addWidget(b);
    }
}

int CSelectShapeDlg::Run(QWidget* parent) {
    CSelectShapeDlg dialog(parent);
    const int result = dialog.exec();
    // Any other exec() result becomes 0, so callers only ever see 0 to 3.
    return result >= 1 && result <= 3 ? result : 0;
}

// ---- ランダム点一括編集 ----

CBatchEditDlg::CBatchEditDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("batchEditDialog");
    setWindowTitle(Utf8("ランダム点一括編集"));
    auto* layout = new QVBoxLayout(this);

    auto* zGroup = new QGroupBox(Utf8("標高値"), this);
    auto* zGrid = new QGridLayout(zGroup);
    m_elevation = Check(zGroup, 1015);
    m_givenZ = Radio(zGroup, 1239, "指定標高");
    m_heightDiff = Radio(zGroup, 1237, "比高差");
    m_zEdit = Edit(zGroup, 1240);
    m_diffEdit = Edit(zGroup, 1238);
    zGrid->addWidget(m_elevation, 0, 0, 1, 2);
    zGrid->addWidget(m_givenZ, 1, 0);
    zGrid->addWidget(m_zEdit, 1, 1);
    zGrid->addWidget(m_heightDiff, 2, 0);
    zGrid->addWidget(m_diffEdit, 2, 1);
    layout->addWidget(zGroup);

    auto* vGroup = new QGroupBox(Utf8("有効・無効"), this);
    auto* vRow = new QHBoxLayout(vGroup);
    m_valid = Check(vGroup, 1013);
    m_validRadio = Radio(vGroup, 1047, "有効");
    m_invalidRadio = Radio(vGroup, 1053, "無効");
    vRow->addWidget(m_valid);
    vRow->addWidget(m_validRadio);
    vRow->addWidget(m_invalidRadio);
    layout->addWidget(vGroup);

    auto* nGroup = new QGroupBox(Utf8("点名"), this);
    auto* nRow = new QHBoxLayout(nGroup);
    m_name = Check(nGroup, 1014);
    m_nameEdit = Edit(nGroup, 1221);
    // Empty caption: the button shows the colour carried by the point name and opens a colour
    // chooser.
    m_swatch = Button(nGroup, 1241, "");
    m_swatch->setFixedWidth(28);
    nRow->addWidget(m_name);
    nRow->addWidget(m_nameEdit);
    nRow->addWidget(m_swatch);
    layout->addWidget(nGroup);

    auto* pGroup = new QGroupBox(Utf8("プロット"), this);
    auto* pRow = new QHBoxLayout(pGroup);
    m_plot = Check(pGroup, 1012);
    pRow->addWidget(m_plot);
    const char* kPlotTexts[] = {"なし", "点名のみ", "標高のみ", "両方"};
    for (int k = 0; k < 4; ++k) {
        m_plotRadio[k] = Radio(pGroup, 1048 + k, kPlotTexts[k]);
        pRow->addWidget(m_plotRadio[k]);
        // The plot mode is written to g_newPointPlotMode as soon as a radio turns on, using its
        // index 0 to 3 as the mode.
        connect(m_plotRadio[k], &QRadioButton::toggled, this, [k](bool on) {
            if (on) g_newPointPlotMode = k;
        });
    }
    layout->addWidget(pGroup);

    auto* bRow = new QHBoxLayout;
    QPushButton* unused = Button(this, 1069, "三角網未使用点ファイル出力");
    m_apply = Button(this, 1272, "編集");
    m_cancel = Button(this, 1159, "中止");
    bRow->addWidget(unused);
    bRow->addStretch();
    bRow->addWidget(m_apply);
    bRow->addWidget(m_cancel);
    layout->addLayout(bRow);

    // Apart from the plot radios, controls are loaded before their connections exist, so loading
    // writes nothing back; RefreshControls runs once at the end instead.
    m_zEdit->setText(Text(BatchEditElevationText()));
    m_diffEdit->setText(Text(BatchEditHeightDiffText()));
    m_nameEdit->setText(Text(Cp932ToUtf8(g_newPointName)));
    m_elevation->setChecked(g_batchSetElevation != 0);
    m_valid->setChecked(g_batchSetValid != 0);
    m_name->setChecked(g_batchSetName != 0);
    m_plot->setChecked(g_batchSetPlot != 0);
    (g_batchInvalid == 1 ? m_invalidRadio : m_validRadio)->setChecked(true);
    // A stored mode outside 1..3 selects なし, and because the plot radios are already connected
    // this also rewrites the global, e.g. a stored 7 becomes 0.
    const int plot = g_newPointPlotMode >= 1 && g_newPointPlotMode <= 3 ? g_newPointPlotMode : 0;
    m_plotRadio[plot]->setChecked(true);
    (g_batchUseHeightDiff ? m_heightDiff : m_givenZ)->setChecked(true);

    // From here on each change is written to the globals at once rather than on 編集, and the
    // enabling is redone.
    connect(m_elevation, &QCheckBox::toggled, this, [this](bool on) {
        g_batchSetElevation = on;
        RefreshControls();
    });
    connect(m_valid, &QCheckBox::toggled, this, [this](bool on) {
        g_batchSetValid = on;
        RefreshControls();
    });
    connect(m_name, &QCheckBox::toggled, this, [this](bool on) {
        g_batchSetName = on;
        RefreshControls();
    });
    connect(m_plot, &QCheckBox::toggled, this, [this](bool on) {
        g_batchSetPlot = on;
        RefreshControls();
    });
    // Only the radio turning on records the choice, but both the on and the off signal refresh, so
    // the fields end up enabled correctly whichever signal of the pair comes last.
    connect(m_givenZ, &QRadioButton::toggled, this, [this](bool on) {
        if (on) g_batchUseHeightDiff = 0;
        RefreshControls();
    });
    connect(m_heightDiff, &QRadioButton::toggled, this, [this](bool on) {
        if (on) g_batchUseHeightDiff = 1;
        RefreshControls();
    });
    // Validity enables no other control, so these need no refresh.
    connect(m_validRadio, &QRadioButton::toggled, this, [](bool on) {
        if (on) g_batchInvalid = 0;
    });
    connect(m_invalidRadio, &QRadioButton::toggled, this, [](bool on) {
        if (on) g_batchInvalid = 1;
    });
    // The swatch follows the name as it is typed, including each setText done by EditLeft or
    // ChooseColour.
    connect(m_nameEdit, &QLineEdit::textChanged, this, [this] { UpdateSwatch(); });
    connect(m_swatch, &QPushButton::clicked, this, [this] { ChooseColour(); });
    // Writing the unused-point file does not close the dialog here.
    connect(unused, &QPushButton::clicked, this, [] { OnWriteUnusedPoints(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });

    // The filter goes on every child that exists at this point, so it must come after all controls
    // are built; a widget added later would get no focus-out or key handling.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    RefreshControls();
    UpdateSwatch();
}

// Enables each group from its checkbox. Of the two elevation fields, only the one for the chosen
// way (指定標高 or 比高差) is enabled, so TakeEdits reads just that one.
void CBatchEditDlg::RefreshControls() {
    const bool z = m_elevation->isChecked();
    m_givenZ->setEnabled(z);
    m_heightDiff->setEnabled(z);
    m_zEdit->setEnabled(z && !g_batchUseHeightDiff);
    m_diffEdit->setEnabled(z && g_batchUseHeightDiff);
    for (QRadioButton* r : m_plotRadio) r->setEnabled(m_plot->isChecked());
    m_validRadio->setEnabled(m_valid->isChecked());
    m_invalidRadio->setEnabled(m_valid->isChecked());
    m_nameEdit->setEnabled(m_name->isChecked());
}

// Passes the field's text to its BatchEdit*Left function, which returns what the field should show
// and sets refused when the text is not taken. Any other line edit returns true. A field that
// already shows that text is left untouched, so neither the caret nor textChanged is disturbed.
bool CBatchEditDlg::EditLeft(QLineEdit* edit) {
    const std::string text = edit->text().toStdString();
    QString shown;
    bool refused = false;
    if (edit == m_zEdit)
        shown = Text(BatchEditElevationLeft(text, &refused));
    else if (edit == m_diffEdit)
        shown = Text(BatchEditHeightDiffLeft(text, &refused));
    else if (edit == m_nameEdit)
        shown = Text(BatchEditNameLeft(text, &refused));
    else
        return true;
    if (edit->text() != shown) edit->setText(shown);
    return !refused;
}

bool CBatchEditDlg::TakeEdits() {
    // Every edit in use is read, so each refused text is told; one not in use was read when
    // it was left.
    bool taken = true;
    for (QLineEdit* edit : {m_zEdit, m_diffEdit, m_nameEdit})
        if (edit->isEnabled() && !EditLeft(edit)) taken = false;
    return taken;
}

void CBatchEditDlg::Apply() {
    // A refused value stays open to be put right: the points are not edited with the one
    // before.
    if (!TakeEdits()) return;
    done(1);
}

// Insert marks the points valid and Delete marks them invalid. The setting is recorded, the
// validity box and radios are set to match (their slots write g_batchSetValid and g_batchInvalid),
// and the dialog then closes as 編集 would unless a field is refused.
void CBatchEditDlg::ValidityKey(bool insert) {
    BatchEditValidityKey(insert, !insert);
    m_valid->setChecked(true);
    (insert ? m_validRadio : m_invalidRadio)->setChecked(true);
    Apply();
}

void CBatchEditDlg::UpdateSwatch() {
    const std::string cp932 = Utf8ToCp932(m_nameEdit->text().toStdString());
    // Zero-filled, so the at most 9 bytes copied stay a terminated string for ParseColorCode; only
    // the head of the name is examined.
    char head[12] = {};
    std::memcpy(head, cp932.data(), std::min<size_t>(cp932.size(), 9));
    // Red sits in the low byte, then green, then blue: a parsed 0x102030 paints red 0x30, green
    // 0x20, blue 0x10.
    int32_t colour = 0;
    // The button face when the name carries no colour.
    if (ParseColorCode(head, colour))
        m_swatch->setStyleSheet(
            QString("background-color: %1")
                .arg(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF).name()));
    else
        m_swatch->setStyleSheet(QString());
}

// Works only while the name is being edited. The chooser starts at the name's own colour, or white
// when it has none. The chosen colour is written into the name by FormatColorCode and passes
// through EditLeft like a typed name; cancelling the chooser leaves the name as it was.
void CBatchEditDlg::ChooseColour() {
    if (!m_nameEdit->isEnabled()) return;
    const std::string cp932 = Utf8ToCp932(m_nameEdit->text().toStdString());
    char name[16] = {};
    std::memcpy(name, cp932.data(), std::min<size_t>(cp932.size(), 11));
    int32_t colour = 0;
    QColor start = Qt::white;
    if (ParseColorCode(name, colour))
        start = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const QColor chosen = QColorDialog::getColor(start, this);
    if (!chosen.isValid()) return;
    // Packs the colour in the same byte order it was read in: red | green << 8 | blue << 16.
    FormatColorCode(chosen.red() | chosen.green() << 8 | chosen.blue() << 16, name);
    m_nameEdit->setText(Text(Cp932ToUtf8(name)));
    EditLeft(m_nameEdit);
}

// Runs for every child. Leaving a line edit takes its text. Return or Enter takes the text and
// moves the focus on as Tab would, without pressing 編集. Insert and Delete set the validity and
// close. On 編集 and 中止, keys get the default handling.
bool CBatchEditDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        if (auto* edit = qobject_cast<QLineEdit*>(watched)) EditLeft(edit);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool onButton = watched == m_apply || watched == m_cancel;
        if (!onButton) {
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (auto* edit = qobject_cast<QLineEdit*>(watched)) EditLeft(edit);
                focusNextChild();
                return true;
            }
            if (key == Qt::Key_Insert) {
                ValidityKey(true);
                return true;
            }
            // Delete inside the name field stays a text edit; in every other control it marks the
            // points invalid.
            if (key == Qt::Key_Delete && watched != m_nameEdit) {
                ValidityKey(false);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The wheel steps the elevation. BatchEditWheel applies the vertical angle delta, and the z field
// is then refreshed from the result, even while it is disabled.
void CBatchEditDlg::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    BatchEditWheel(delta);
    m_zEdit->setText(Text(BatchEditElevationText()));
    event->accept();
}

int CBatchEditDlg::Run(QWidget* parent) {
    // Insert or Delete held as the dialog opens: the validity only, at once.
    if (BatchEditValidityKey(IsKeyDown(0x2D), IsKeyDown(0x2E))) return 1;
    CBatchEditDlg dialog(parent);
    // Esc and 中止 both give 0; only done(1) from Apply counts as 編集.
    return dialog.exec() == 1 ? 1 : 0;
}

// ---- installation ----

void InstallBatchEditDialogs(QWidget* frame) {
    // The runners capture the frame pointer, so UninstallBatchEditDialogs must remove them before
    // the frame is destroyed.
    ToolServices().runSelectShapeDialog = [frame] { return CSelectShapeDlg::Run(frame); };
    SetBatchEditDialogRunner([frame] { return CBatchEditDlg::Run(frame); });
    SetBatchEditLassoRunner(RunBatchEditOnLasso);
}

void UninstallBatchEditDialogs() {
    ToolServices().runSelectShapeDialog = nullptr;
    SetBatchEditDialogRunner(nullptr);
    SetBatchEditLassoRunner(nullptr);
}
