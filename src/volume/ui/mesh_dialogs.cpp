/*
 * Builds the modal Qt dialogs of the mesh commands and hooks them into the program. Each dialog
 * class has a static Run that builds the dialog on its stack, runs exec and returns the choice,
 * the acceptance or nothing. Dialogs given a values struct write each pick into it the moment it
 * is clicked, so the caller reads the picks after Run returns. InstallMeshDialogs stores the frame
 * in a guarded pointer and points the mesh code's runner slots and frame commands at these Run
 * functions; UninstallMeshDialogs empties those slots again.
 */
#include "volume/ui/mesh_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "model/document_toggles.h"
#include "model/numeric_text.h"
#include "model/terrain_data.h"
#include "model/typed_angle.h"
#include "platform/message_box.h"
#include "platform/number_field.h"
#include "platform/text_io.h"
#include "shell/tool_commands.h"
#include "shell/ui/dialog_keys.h"
#include "shell/ui/enter_as_tab.h"
#include "volume/mesh_area.h"
#include "volume/mesh_area_tool.h"
#include "volume/mesh_data.h"
#include "volume/mesh_node_edit.h"
#include "volume/mesh_text_command.h"

namespace {
QString U(const char* utf8) { return QString::fromUtf8(utf8); }
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// Auto-default is off, so a button that takes the focus does not become the one Enter presses; the
// object name lets code find the button, as CMeshTextFormatDlg::Run does.
QPushButton* Button(QWidget* owner, const char* text, const char* id) {
    auto* b = new QPushButton(U(text), owner);
    b->setObjectName(id);
    b->setAutoDefault(false);
    return b;
}

QRadioButton* Radio(QWidget* owner, QButtonGroup* group, const char* text, const char* id, int value) {
    auto* r = new QRadioButton(U(text), owner);
    r->setObjectName(id);
    group->addButton(r, value);
    return r;
}

// The leading stretch pushes the buttons to the right end of the row, in the order given.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

// A guarded pointer turns null when the frame is destroyed, so dialogs made after that get no
// parent.
QPointer<QWidget> g_meshFrame;
}  // namespace

// ---- メッシュ登録 (176) ----

CMeshRegisterDlg::CMeshRegisterDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("meshRegisterDialog");
    setWindowTitle(U("メッシュ登録"));
    // Each of the two buttons records its own choice and then accepts.
    auto* fresh = Button(this, "新規登録", "newRegistration");
    auto* edit = Button(this, "編集", "edit");
    connect(fresh, &QPushButton::clicked, this, [this] {
        m_choice = MeshRegisterChoice::kNewRegistration;
        accept();
    });
    connect(edit, &QPushButton::clicked, this, [this] {
        m_choice = MeshRegisterChoice::kEdit;
        accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(U("メッシュエリアが登録されています。"), this));
    layout->addLayout(ButtonRow({fresh, edit}));
}

// Returns the choice a button set; closing with Escape or the title bar leaves m_choice at its
// initial value.
MeshRegisterChoice CMeshRegisterDlg::Run(QWidget* parent) {
    CMeshRegisterDlg dlg(parent);
    dlg.exec();
    return dlg.m_choice;
}

// ---- メッシュエリア設定 (158) ----

namespace {
// One row of the area dialog: id is both the field's object name and the key given to
// MeshAreaFieldText and SetMeshAreaField.
struct AreaField {
    int32_t id;
    const char* label;
};
// The order is the grid's row order and the index into m_fields; FieldLeft reads ids 1035 and 1038
// as angles.
constexpr AreaField kAreaFields[8] = {{1032, "原点(X)"}, {1033, "原点(Y)"}, {1035, "回転角"},
                                      {1038, "方向角"},  {1036, "縦幅"},    {1037, "横幅"},
                                      {1039, "縦ﾋﾟｯﾁ"},  {1040, "横ﾋﾟｯﾁ"}};
}  // namespace

// Warns that the field named by label takes only a value above zero.
void RefuseMeshSize(const char* label) {
    ShowMessage(FormatString("%sには 0 より大きい値を入力してください。", label), "", msg::kOk | msg::kIconWarning);
}

CMeshAreaDlg::CMeshAreaDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("meshAreaDialog");
    setWindowTitle(U("メッシュエリア設定"));
    auto* grid = new QGridLayout;
    for (int i = 0; i < 8; ++i) {
        const AreaField f = kAreaFields[i];
        grid->addWidget(new QLabel(U(f.label), this), i, 0);
        m_fields[i] = new QLineEdit(this);
        m_fields[i]->setObjectName(QString::number(f.id));
        grid->addWidget(m_fields[i], i, 1);
        // Leaving a field commits it at once, by its index into m_fields.
        connect(m_fields[i], &QLineEdit::editingFinished, this, [this, i] { FieldLeft(i); });
    }
    auto* ok = Button(this, "ＯＫ", "1");
    ok->setProperty("enterActs", true);
    connect(ok, &QPushButton::clicked, this, [this] {
        // A text that is no number is told and the area stays as it was.
        if (FieldsHoldNumbers(std::vector<QLineEdit*>(m_fields, m_fields + 8),
                              [this](QLineEdit* e) { FieldLeft(static_cast<int>(std::find(m_fields, m_fields + 8, e) - m_fields)); }))
            accept();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(ButtonRow({ok}));
    InstallEnterAsTab(this);
    // Fills the fields from the current area before the dialog is shown.
    Refresh();
}

void CMeshAreaDlg::FieldLeft(int i) {
    // The message a refused text brings takes the focus and would finish the edit again.
    if (m_leaving || i < 0 || i >= 8) return;
    m_leaving = true;
    const AreaField f = kAreaFields[i];
    const std::string text = m_fields[i]->text().toStdString();
    // A field left as it was shown changes nothing (its rounded text would turn the area).
    if (text == MeshAreaFieldText(f.id)) {
        m_leaving = false;
        return;
    }
    double typed = 0;
    // The angles are D.MMSS, their minutes and seconds below 60; the sizes and pitches must
    // be positive; the value before stays.
    const bool angle = f.id == 1035 || f.id == 1038;
    // A text that does not read as a number or angle changes nothing here; a read value refused by
    // SetMeshAreaField for ids 1036 through 1040 brings the warning.
    if ((angle ? ReadTypedDmsAngle(text, f.label, &typed) : ReadTypedNumber(text, f.label, &typed)) &&
        !SetMeshAreaField(f.id, text) && f.id >= 1036 && f.id <= 1040)
        RefuseMeshSize(f.label);
    // Every field is written back from the area, so a refused text gives way to the value before
    // it.
    Refresh();
    // m_leaving stays set through Refresh and any message, so no edit finished by them can
    // re-enter.
    m_leaving = false;
}

void CMeshAreaDlg::Refresh() {
    // setText emits no editingFinished, so refreshing starts no FieldLeft.
    for (int i = 0; i < 8; ++i) m_fields[i]->setText(U(MeshAreaFieldText(kAreaFields[i].id)));
}

void CMeshAreaDlg::Run(QWidget* parent) {
    CMeshAreaDlg dlg(parent);
    // Nothing is returned, since each accepted field was already applied when it was left.
    dlg.exec();
}

// ---- メッシュ計算範囲 (173) ----

CMeshRangeDlg::CMeshRangeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("meshRangeDialog");
    setWindowTitle(U("メッシュ計算範囲"));
    auto* edit = Button(this, "編集", "edit");
    auto* init = Button(this, "初期化", "initialise");
    auto* remove = Button(this, "削除", "delete");
    // Read once when the dialog is built: 初期化 and 削除 are enabled only while the range polygon has
    // at least one entry.
    const bool haveRange = g_meshAreaPolygonCount > 0;
    init->setEnabled(haveRange);
    remove->setEnabled(haveRange);
    // These done codes are what Run returns: 0 編集, 1 初期化, 2 削除.
    connect(edit, &QPushButton::clicked, this, [this] { done(0); });
    connect(init, &QPushButton::clicked, this, [this] { done(1); });
    connect(remove, &QPushButton::clicked, this, [this] { done(2); });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(ButtonRow({edit, init, remove}));
}

int CMeshRangeDlg::Run(QWidget* parent) {
    CMeshRangeDlg dlg(parent);
    return dlg.exec();
}

// Escape (and the close button) count as 削除.
void CMeshRangeDlg::reject() { done(2); }

// ---- メッシュ標高編集 (175) ----

CMeshElevationEditDlg::CMeshElevationEditDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("meshElevationEditDialog");
    setWindowTitle(U("メッシュ標高編集"));
    m_elevation = new QLineEdit(this);
    m_elevation->setObjectName("1069");
    m_missing = new QCheckBox(U("欠損"), this);
    m_missing->setObjectName("1072");
    m_position = new QLabel(this);
    m_position->setObjectName("1082");
    // The arrows in the order of m_steps and of the view's canStep flags, each bound to its step
    // of the edited node.
    static constexpr struct {
        const char* text;
        const char* id;
        MeshNodeStep step;
    } kSteps[4] = {{"↑", "1077", MeshNodeStep::kColumnUp},
                   {"↓", "1078", MeshNodeStep::kColumnDown},
                   {"→", "1079", MeshNodeStep::kRowUp},
                   {"←", "1080", MeshNodeStep::kRowDown}};
    for (int i = 0; i < 4; ++i) {
        m_steps[i] = Button(this, kSteps[i].text, kSteps[i].id);
        // The step is captured by value, so each button keeps its own; after the node moves, the
        // whole view is reloaded.
        connect(m_steps[i], &QPushButton::clicked, this, [this, step = kSteps[i].step] {
            StepMeshEditNode(step);
            Refresh();
        });
    }
    auto* close = Button(this, "閉じる", "1133");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_elevation, &QLineEdit::editingFinished, this, [this] {
        // A refused text stays in the field to be put right.
        if (SetMeshEditNodeElevation(m_elevation->text().toStdString())) Refresh();
    });
    // clicked fires only on a user's click, not on Refresh's setChecked, so refreshing sets
    // nothing back.
    connect(m_missing, &QCheckBox::clicked, this, [this](bool checked) {
        SetMeshEditNodeMissing(checked);
        Refresh();
    });
    // Laid out as a cross: ↑ above, ← left, → right and ↓ below.
    auto* arrows = new QGridLayout;
    arrows->addWidget(m_steps[0], 0, 1);
    arrows->addWidget(m_steps[3], 1, 0);
    arrows->addWidget(m_steps[2], 1, 2);
    arrows->addWidget(m_steps[1], 2, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(U("標高"), this));
    top->addWidget(m_elevation);
    top->addWidget(m_missing);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_position);
    layout->addLayout(arrows);
    layout->addLayout(ButtonRow({close}));
    Refresh();
}

void CMeshElevationEditDlg::Refresh() {
    // Shows the node CurrentMeshNodeView describes; an arrow is enabled only while its canStep
    // entry is set.
    const MeshNodeEditView v = CurrentMeshNodeView();
    m_elevation->setText(U(v.elevation));
    m_missing->setChecked(v.missing);
    m_position->setText(U(v.position));
    for (int i = 0; i < 4; ++i) m_steps[i]->setEnabled(v.canStep[i]);
}

void CMeshElevationEditDlg::Run(QWidget* parent) {
    CMeshElevationEditDlg dlg(parent);
    dlg.exec();
}

// ---- メッシュ縦横断計算 (168) ----

CMeshSectionDlg::CMeshSectionDlg(QWidget* parent, MeshSectionValues& values) : QDialog(parent) {
    // The handlers hold values by reference, so it must outlive the dialog, as Run's stack
    // ensures; picks are written as they are clicked, so those made before 中止 stay in values.
    setObjectName("meshSectionDialog");
    setWindowTitle(U("メッシュ縦横断計算"));
    auto* sourceBox = new QGroupBox(this);
    auto* sourceLayout = new QHBoxLayout(sourceBox);
    auto* sources = new QButtonGroup(this);
    QRadioButton* tin = Radio(this, sources, "三角網", "1163", kMeshSectionsFromTin);
    QRadioButton* contours = Radio(this, sources, "等高線", "1131", kMeshSectionsFromContours);
    // A disabled source is still checked when values.source names it.
    tin->setEnabled(values.tinEnabled);
    contours->setEnabled(values.contoursEnabled);
    (values.source == kMeshSectionsFromTin ? tin : contours)->setChecked(true);
    sourceLayout->addWidget(tin);
    sourceLayout->addWidget(contours);
    connect(sources, &QButtonGroup::idClicked, this, [&values](int id) { values.source = id; });

    auto* nodeBox = new QGroupBox(this);
    auto* nodeLayout = new QHBoxLayout(nodeBox);
    auto* nodes = new QButtonGroup(this);
    QRadioButton* crossings = Radio(this, nodes, "等高線,三角網の交点", "1054", 0);
    QRadioButton* meshPoints = Radio(this, nodes, "メッシュ点", "1055", -1);
    QRadioButton* both = Radio(this, nodes, "両方", "1056", 1);
    // With node options disabled only the crossings choice stays open.
    meshPoints->setEnabled(values.nodeOptionsEnabled);
    both->setEnabled(values.nodeOptionsEnabled);
    (values.nodeOption == 1 ? both : values.nodeOption == -1 ? meshPoints : crossings)->setChecked(true);
    for (QRadioButton* r : {crossings, meshPoints, both}) nodeLayout->addWidget(r);
    connect(nodes, &QButtonGroup::idClicked, this, [&values](int id) { values.nodeOption = id; });

    auto* directionBox = new QGroupBox(this);
    auto* directionLayout = new QHBoxLayout(directionBox);
    auto* directions = new QButtonGroup(this);
    QRadioButton* along = Radio(this, directions, "縦", "1057", 0);
    QRadioButton* across = Radio(this, directions, "横", "1058", 1);
    (values.direction == 1 ? across : along)->setChecked(true);
    directionLayout->addWidget(along);
    directionLayout->addWidget(across);
    connect(directions, &QButtonGroup::idClicked, this, [&values](int id) {
        values.direction = id;
        // The direction also goes straight into the global, not only into values.
        g_meshSectionDirection = id;
    });

    auto* names = new QGridLayout;
    // Station name style per direction; the combo writes straight into the global, 1 for the
    // alphabet at index 1 and 0 for any other index, whether the dialog is started or not.
    const struct {
        const char* label;
        const char* id;
        int32_t* style;
    } kStyles[2] = {{"縦", "1060", &g_meshStationNameStyleV}, {"横", "1061", &g_meshStationNameStyleH}};
    for (int i = 0; i < 2; ++i) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(kStyles[i].id);
        combo->addItems({U("数字"), U("アルファベット")});
        // Any stored style other than 1 shows as 数字.
        combo->setCurrentIndex(*kStyles[i].style == 1 ? 1 : 0);
        connect(combo, &QComboBox::currentIndexChanged, this,
                [style = kStyles[i].style](int index) { *style = index == 1 ? 1 : 0; });
        names->addWidget(new QLabel(U(kStyles[i].label), this), i, 0);
        names->addWidget(combo, i, 1);
    }

    auto* start = Button(this, "開始", "1132");
    auto* stop = Button(this, "中止", "1224");
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceBox);
    layout->addWidget(nodeBox);
    layout->addWidget(directionBox);
    layout->addLayout(names);
    layout->addLayout(ButtonRow({start, stop}));
}

bool CMeshSectionDlg::Run(QWidget* parent, MeshSectionValues& values) {
    CMeshSectionDlg dlg(parent, values);
    // True only when 開始 closed the dialog.
    return dlg.exec() == QDialog::Accepted;
}

// ---- メッシュテキストファイル取り込み設定 (179) ----

CMeshTextImportDlg::CMeshTextImportDlg(QWidget* parent, MeshTextImportValues& values) : QDialog(parent) {
    setObjectName("meshTextImportDialog");
    setWindowTitle(U("メッシュテキストファイル取り込み設定"));
    auto* rules = new QButtonGroup(this);
    QRadioButton* lowest = Radio(this, rules, "最低標高を登録", "lowest", kMeshTextLowest);
    QRadioButton* highest = Radio(this, rules, "最高標高を登録", "highest", kMeshTextHighest);
    QRadioButton* given = Radio(this, rules, "指定標高を登録", "given", kMeshTextGiven);
    // The field is read again when left: a height finer than millimetres shows its own digits
    // (or passing through would round it), and a zero shows no sign.
    const auto shown = [](double z) { return U(FieldTextReadingBack(z == 0 ? 0.0 : z, 0, 3, 32)); };
    auto* elevation = new QLineEdit(shown(values.elevation), this);
    elevation->setObjectName("elevation");
    (values.rule == kMeshTextHighest ? highest : values.rule == kMeshTextGiven ? given : lowest)
        ->setChecked(true);
    // The height is editable only while 指定標高を登録 is the rule, here and after each click.
    elevation->setEnabled(values.rule == kMeshTextGiven);
    connect(rules, &QButtonGroup::idClicked, this, [&values, elevation](int id) {
        values.rule = id;
        elevation->setEnabled(id == kMeshTextGiven);
    });
    // A text that is no number is told and stays to be put right; 開始 then registers nothing
    // with the height before.
    const auto left = [&values, elevation, shown] {
        double z = 0;
        if (!TypedNumberLeft(elevation, "指定標高", [] {}) || !ParseNumberField(elevation->text().toStdString(), &z))
            return;
        // A height that reads as a number is stored in values and shown again in its read-back
        // form.
        values.elevation = z;
        elevation->setText(shown(z));
    };
    connect(elevation, &QLineEdit::editingFinished, this, left);
    auto* start = Button(this, "開始", "start");
    auto* stop = Button(this, "中止", "stop");
    start->setProperty("enterActs", true);
    stop->setProperty("enterActs", true);
    connect(start, &QPushButton::clicked, this, [this, elevation, left] {
        // The callback given to FieldsHoldNumbers is left itself, the same step as leaving the
        // field, and 開始 accepts only when that check passes.
        if (FieldsHoldNumbers({elevation}, [left](QLineEdit*) { left(); })) accept();
    });
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lowest);
    layout->addWidget(highest);
    auto* givenRow = new QHBoxLayout;
    givenRow->addWidget(given);
    givenRow->addWidget(elevation);
    layout->addLayout(givenRow);
    layout->addLayout(ButtonRow({start, stop}));
    InstallEnterAsTab(this);
}

bool CMeshTextImportDlg::Run(QWidget* parent, MeshTextImportValues& values) {
    CMeshTextImportDlg dlg(parent, values);
    return dlg.exec() == QDialog::Accepted;
}

// ---- メッシュクリップボード出力 (274) ----

CMeshHClip::CMeshHClip(QWidget* parent, MeshClipboardValues& values) : QDialog(parent) {
    setObjectName("meshClipboardDialog");
    setWindowTitle(U("メッシュクリップボード出力"));
    // values is reset first, so no pick from an earlier run carries over; the box starts clear and
    // 原点を起点に縦並び starts checked.
    values = MeshClipboardValues{};
    auto* missing = new QCheckBox(U("欠損点を出力する"), this);
    missing->setObjectName("outputMissing");
    // toggled passes the box's new state straight into values.
    connect(missing, &QCheckBox::toggled, this, [&values](bool on) { values.outputMissing = on; });
    auto* orders = new QButtonGroup(this);
    QRadioButton* rows = Radio(this, orders, "原点を起点に縦並び", "fromOrigin", 0);
    QRadioButton* columns = Radio(this, orders, "左上を起点に横並び", "fromTopLeft", 1);
    rows->setChecked(true);
    connect(orders, &QButtonGroup::idClicked, this, [&values](int id) { values.order = id; });
    auto* start = Button(this, "開始", "start");
    auto* stop = Button(this, "中止", "stop");
    connect(start, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(missing);
    layout->addWidget(rows);
    layout->addWidget(columns);
    layout->addLayout(ButtonRow({start, stop}));
}

bool CMeshHClip::Run(QWidget* parent, MeshClipboardValues& values) {
    CMeshHClip dlg(parent, values);
    // True only when 開始 closed the dialog.
    return dlg.exec() == QDialog::Accepted;
}

// ---- メッシュテキスト形式の指定 (235) ----

CMeshTextFormatDlg::CMeshTextFormatDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("meshTextFormatDialog");
    setWindowTitle(U("メッシュテキスト形式の指定"));
    auto* csv = Button(this, "カンマ区切り(CSV)", "1114");
    auto* numbered = Button(this, "スペース区切り(点番号付)", "1115");
    // The buttons end the dialog with 0 for CSV and 1 for the numbered form.
    connect(csv, &QPushButton::clicked, this, [this] { done(0); });
    connect(numbered, &QPushButton::clicked, this, [this] { done(1); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(csv);
    layout->addWidget(numbered);
}

int32_t CMeshTextFormatDlg::Run(QWidget* parent) {
    CMeshTextFormatDlg dlg(parent);
    // Closing it otherwise (reject gives 0) counts as the numbered form.
    bool csvChosen = false;
    // Found by the object name set in the constructor; this flag, not exec's result, decides what
    // Run returns.
    QObject::connect(dlg.findChild<QPushButton*>("1114"), &QPushButton::clicked, &dlg,
                     [&csvChosen] { csvChosen = true; });
    dlg.exec();
    return csvChosen ? 0 : 1;
}

// ---- Installation ----

void InstallMeshDialogs(QWidget* frame, FrameCommandTarget& commands,
                        std::function<void()> saveRouteDocument) {
    g_meshFrame = frame;
    // The frame is read at each call, so the runners follow g_meshFrame as it is then.
    auto parent = [] { return g_meshFrame.data(); };
    // The mesh code asks its questions through these slots, each running its dialog with the frame
    // as parent.
    MeshRegisterQuestionRunner() = [parent] { return CMeshRegisterDlg::Run(parent()); };
    MeshAreaDialogRunner() = [parent] { CMeshAreaDlg::Run(parent()); };
    MeshElevationEditRunner() = [parent] { CMeshElevationEditDlg::Run(parent()); };
    MeshTextFormatDialogRunner() = [parent] { return CMeshTextFormatDlg::Run(parent()); };
    ToolServices().runMeshRangeDialog = [parent] { return CMeshRangeDlg::Run(parent()); };
    ToolServices().initMeshAreaPolygon = InitMeshAreaPolygon;

    // The mesh text import, always enabled; OnImportMeshText runs the import dialog through the
    // function it is given.
    commands.SetHandler(33057, [parent] {
        OnImportMeshText([parent](MeshTextImportValues& v) { return CMeshTextImportDlg::Run(parent(), v); });
    });
    commands.SetUpdateRule(33057, [](CommandUpdate& u) { u.enabled = true; });
    // Copying the mesh elevations runs CMeshHClip and, like the random export 32841, is enabled by
    // UpdateNeedsMesh.
    commands.SetHandler(32848, [parent] {
        OnCopyMeshElevations([parent](MeshClipboardValues& v) { return CMeshHClip::Run(parent(), v); });
    });
    commands.SetUpdateRule(32848, UpdateNeedsMesh);
    // Copying the mesh volumes uses its own handler and update rule.
    commands.SetHandler(33016, OnCopyMeshVolumes);
    commands.SetUpdateRule(33016, UpdateMeshVolumeClipboard);
    commands.SetHandler(32841, OnExportMeshAsRandom);
    commands.SetUpdateRule(32841, UpdateNeedsMesh);
    // The section calculation gets the dialog runner and a copy of saveRouteDocument.
    commands.SetHandler(32888, [parent, saveRouteDocument] {
        OnMeshSectionCalc([parent](MeshSectionValues& v) { return CMeshSectionDlg::Run(parent(), v); },
                          saveRouteDocument);
    });
    commands.SetUpdateRule(32888, [](CommandUpdate& u) {
        // Enabled only with a mesh area defined and either a TIN or drawing contours present.
        u.enabled = g_meshAreaDefined != 0 && (g_tinPresent != 0 || g_drawingContoursLoaded != 0);
    });
}

void UninstallMeshDialogs() {
    // Empties the frame pointer and each runner and tool service set by InstallMeshDialogs.
    g_meshFrame = nullptr;
    MeshRegisterQuestionRunner() = nullptr;
    MeshAreaDialogRunner() = nullptr;
    MeshElevationEditRunner() = nullptr;
    MeshTextFormatDialogRunner() = nullptr;
    ToolServices().runMeshRangeDialog = nullptr;
    ToolServices().initMeshAreaPolygon = nullptr;
}
