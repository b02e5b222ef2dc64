/*
 * Builds the point-generation dialogs オフセット指定, 点追加（平行） and 発生点保存方法選択, and installs runners for
 * them and for the two-point info view. The first two keep their values in the globals
 * g_offsetPointDlg and g_parallelAddDlg. Every field leave or choice reads all fields back through
 * ReadFields, which shows every value again and then restores any refused text. 座標計算 and 追加 act
 * only when ReadFields reports no refusal. EnterMovesOn gives both dialogs Tab-like Return, and
 * the save dialog hands back its values only on OK.
 */
#include "pointedit/ui/point_gen_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "analysis/ui/two_point_info_dialog.h"
#include "model/numeric_text.h"
#include "model/typed_angle.h"
#include "platform/encoding.h"
#include "platform/number_field.h"
#include "platform/qt/cursor_aside.h"
#include "pointedit/edit_point.h"
#include "pointedit/offset_points.h"
#include "pointedit/parallel_points.h"
#include "pointedit/point_array.h"
#include "pointedit/point_gen_dialogs.h"
#include "view/view_state.h"

namespace {
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// The output is ASCII digits, so Latin-1 decoding is exact; anything longer is cut to the 64-byte
// buffer.
QString Formatted(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

// The leading space matches the right-aligned field texts; the parallel dialog trims it off.
QString FormattedInt(int32_t value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, " %d", value);
    return QString::fromLatin1(buffer);
}

QLineEdit* Edit(QWidget* parent, const char* id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setAlignment(Qt::AlignRight);
    return e;
}

// The button's id in its group is the stored value, so checkedId() reads the value straight back.
// checkedId() is -1 when nothing is checked, which the readers clamp to 0.
QRadioButton* Radio(QWidget* parent, QButtonGroup* group, const char* id, const char* text,
                    int value) {
    auto* b = new QRadioButton(Text(text), parent);
    b->setObjectName(id);
    group->addButton(b, value);
    return b;
}

// Not autoDefault, so the focus alone never makes a button the default; only setDefault marks
// 座標計算, 追加 and OK.
QPushButton* Button(QWidget* parent, const char* id, const char* text) {
    auto* b = new QPushButton(Text(text), parent);
    b->setObjectName(id);
    b->setAutoDefault(false);
    return b;
}

// What a value field shows: every leave reads all fields again, so the text must read back
// as the value (a distance of 12.3456 shown "12.346" became that at the next field).
QString Shown(const char* lead, double value, int32_t decimals) {
    // The lead goes before the digits: the offset fields use a space, the parallel fields none.
    return Text(lead) + QString::fromStdString(FieldTextReadingBack(value, 0, decimals, 32));
}

// The fields of one reading: a text that is no number is told naming its field and keeps
// the old value; the text stays to be put right, so 座標計算 and 追加 tell it again rather
// than compute with the old value.
class TypedFields {
public:
    // Returns the typed number; when the text is refused it returns the old value and records the
    // field and its text, so they can be put back after ShowFields.
    double Number(const QLineEdit* e, const char* name, double old) {
        double v = old;
        if (ReadTypedNumber(e->text().toStdString(), name, &v)) return v;
        Refuse(e);
        return old;
    }
    // A D.MMSS angle: a number whose minutes or seconds reach 60 is refused too.
    double DmsAngle(const QLineEdit* e, const char* name, double old) {
        double v = old;
        if (ReadTypedDmsAngle(e->text().toStdString(), name, &v)) return v;
        // For example, 45.3060 has 60 seconds, so it is refused like a non-number and the old
        // angle is kept.
        m_refused.push_back({const_cast<QLineEdit*>(e), e->text()});
        return old;
    }
    int32_t Integer(const QLineEdit* e, const char* name, int32_t old) {
        int32_t v = old;
        if (ReadTypedInteger(e->text().toStdString(), name, &v)) return v;
        Refuse(e);
        return old;
    }
    // A field already told about, whose text waits to be put right.
    void Refuse(const QLineEdit* e) { m_refused.push_back({const_cast<QLineEdit*>(e), e->text()}); }
    // After the fields were shown again.
    bool KeepRefusedTexts() const {
        // ShowFields has just written the old values into the refused fields; this puts the typed
        // text back. Returns true only when nothing was refused.
        for (const auto& [edit, text] : m_refused) edit->setText(text);
        return m_refused.empty();
    }

private:
    // Each refused field paired with the text that was typed into it.
    std::vector<std::pair<QLineEdit*, QString>> m_refused;
};

// Enter moves to the next control as Tab does, except on the action buttons, which it
// presses.
class EnterMovesOn : public QObject {
public:
    // Filters only the widgets that exist now, so each dialog creates it after its last control.
    // As a child of the dialog, it is deleted with it.
    explicit EnterMovesOn(QDialog* dialog) : QObject(dialog), m_dialog(dialog) {
        for (QWidget* w : dialog->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // A button under Return is clicked whether or not it is the default.
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
        // Any other widget drops its focus, the next Tab-focusable widget in the chain takes it,
        // and the widget is sent a FocusOut with the Tab reason.
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            widget->clearFocus();  // takes the typed value before moving on
            QWidget* next = widget->nextInFocusChain();
            // Skips widgets that take no Tab focus, such as labels, and stops when the chain comes
            // back round to the widget itself.
            while (next && next != widget && !(next->focusPolicy() & Qt::TabFocus))
                next = next->nextInFocusChain();
            if (next) next->setFocus(Qt::TabFocusReason);
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(widget, &out);
            return true;
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

// Reads the fields back whenever one loses the focus.
void OnLeave(QLineEdit* e, std::function<void()> read) {
    // editingFinished comes on focus loss and on Return. Here Return is taken by EnterMovesOn,
    // whose focus change then fires it.
    QObject::connect(e, &QLineEdit::editingFinished, e, std::move(read));
}

// At most `limit` bytes of the CP932 form of a typed text, no character split.
std::string Cp932Cut(const QString& text, size_t limit) {
    // For example, with limit 11 a name whose eleventh byte would be the first half of a
    // double-byte character is cut to 10 bytes.
    std::string cp = Utf8ToCp932(text.toStdString());
    cp.resize(Cp932PrefixLength(cp, limit));
    return cp;
}
}  // namespace

// ---- オフセット指定 ----

COffsetPointDlg::COffsetPointDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("offsetPointDialog");
    setWindowTitle(Text("オフセット指定"));
    OffsetPointValues& v = g_offsetPointDlg;
    // The shared values are prepared before any field is built from them.
    InitOffsetPointDialog(v);

    auto* baseBox = new QGroupBox(Text("基準点"), this);
    auto* baseGrid = new QGridLayout(baseBox);
    const char* baseIds[] = {"1089", "1090", "1091", "1092"};
    const char* baseTitles[] = {"Ｘ", "Ｙ", "標高", "点名"};
    // The base point is shown read-only from g_editPoint: X and Y to 4 decimals, the elevation to
    // 3.
    const QString baseTexts[] = {
        Formatted("%12.4f", g_editPoint.x), Formatted("%12.4f", g_editPoint.y),
        Formatted("%8.3f", g_editPoint.z), QString::fromStdString(Cp932ToUtf8(g_editPoint.name))};
    for (int k = 0; k < 4; ++k) {
        baseGrid->addWidget(new QLabel(Text(baseTitles[k]), baseBox), k, 0);
        auto* l = new QLabel(baseTexts[k], baseBox);
        l->setObjectName(baseIds[k]);
        baseGrid->addWidget(l, k, 1);
    }

    m_registration = new QButtonGroup(this);
    auto* one = Radio(this, m_registration, "1042", "１点ごと", 0);
    auto* polygon = Radio(this, m_registration, "1043", "多角形", 1);
    m_direction = Edit(this, "1094");
    m_distance = Edit(this, "1095");
    // The name field stays left-aligned, unlike the number fields made by Edit.
    m_name = new QLineEdit(this);
    m_name->setObjectName("1028");
    m_method = new QButtonGroup(this);
    // One value field serves whichever of the four elevation methods is chosen.
    m_value = Edit(this, "1027");
    auto* main = new QGridLayout;
    main->addWidget(one, 0, 0);
    main->addWidget(polygon, 0, 1);
    main->addWidget(new QLabel(Text("方向角"), this), 1, 0);
    main->addWidget(m_direction, 1, 1);
    main->addWidget(new QLabel(Text("距離"), this), 2, 0);
    main->addWidget(m_distance, 2, 1);
    main->addWidget(new QLabel(Text("点名"), this), 3, 0);
    main->addWidget(m_name, 3, 1);
    auto* methods = new QHBoxLayout;
    methods->addWidget(Radio(this, m_method, "1079", "比高差", 0));
    methods->addWidget(Radio(this, m_method, "1080", "勾 配", 1));
    methods->addWidget(Radio(this, m_method, "1082", "標高", 2));
    methods->addWidget(Radio(this, m_method, "1083", "自動", 3));
    main->addLayout(methods, 4, 0, 1, 2);
    main->addWidget(m_value, 5, 1);

    auto* compute = Button(this, "1087", "座標計算");
    compute->setDefault(true);
    auto* stop = Button(this, "1088", "中止");
    m_retire = new QCheckBox(Text("基準点を未使用点にする"), this);
    m_retire->setObjectName("1068");

    // The polygon settings are visible only while 多角形 registration is chosen.
    m_polygon = new QGroupBox(Text("多角形"), this);
    m_kind = new QButtonGroup(this);
    m_circle = Edit(m_polygon, "1054");
    m_square = Edit(m_polygon, "1056");
    m_size = Edit(m_polygon, "1053");
    m_bottomTop = new QButtonGroup(this);
    m_move = Edit(m_polygon, "1062");
    m_bottomMethod = new QButtonGroup(this);
    m_bottomValue = Edit(m_polygon, "1029");
    auto* poly = new QGridLayout(m_polygon);
    poly->addWidget(Radio(m_polygon, m_kind, "1049", "円", 0), 0, 0);
    poly->addWidget(m_circle, 0, 1);
    poly->addWidget(Radio(m_polygon, m_kind, "1050", "矩形", 1), 1, 0);
    poly->addWidget(m_square, 1, 1);
    poly->addWidget(new QLabel(Text("直径or矩形幅"), m_polygon), 2, 0);
    poly->addWidget(m_size, 2, 1);
    // 作成する stores 1 and 作成しない stores 0 in bottomTop.
    poly->addWidget(Radio(m_polygon, m_bottomTop, "1066", "作成する", 1), 3, 0);
    poly->addWidget(Radio(m_polygon, m_bottomTop, "1067", "作成しない", 0), 3, 1);
    poly->addWidget(new QLabel(Text("移動量"), m_polygon), 4, 0);
    poly->addWidget(m_move, 4, 1);
    auto* bottomMethods = new QHBoxLayout;
    bottomMethods->addWidget(Radio(m_polygon, m_bottomMethod, "1081", "比高差", 0));
    bottomMethods->addWidget(Radio(m_polygon, m_bottomMethod, "1063", "勾 配", 1));
    bottomMethods->addWidget(Radio(m_polygon, m_bottomMethod, "1085", "標高", 2));
    bottomMethods->addWidget(Radio(m_polygon, m_bottomMethod, "1064", "自動", 3));
    poly->addLayout(bottomMethods, 5, 0, 1, 2);
    poly->addWidget(m_bottomValue, 6, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(compute);
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(baseBox);
    layout->addLayout(main);
    layout->addLayout(buttons);
    layout->addWidget(m_retire);
    layout->addWidget(m_polygon);
    // The fixed size lets the dialog shrink and grow as the polygon box hides and shows.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Filled before the connections below exist, so setting 基準点を未使用点にする here does not trigger
    // ReadFields.
    ShowFields();
    for (QLineEdit* e : {m_direction, m_distance, m_value, m_circle, m_square, m_size, m_move,
                         m_bottomValue, m_name})
        OnLeave(e, [this] { ReadFields(); });
    for (QButtonGroup* g : {m_method, m_kind, m_bottomTop, m_bottomMethod})
        connect(g, &QButtonGroup::idClicked, this, [this] { ReadFields(); });
    // Switching registration reads the fields, then hides or shows the polygon box.
    connect(m_registration, &QButtonGroup::idClicked, this, [this] {
        ReadFields();
        ShowRegistration();
    });
    connect(m_retire, &QCheckBox::toggled, this, [this] { ReadFields(); });
    connect(compute, &QPushButton::clicked, this, &COffsetPointDlg::Compute);
    connect(stop, &QPushButton::clicked, this, &COffsetPointDlg::Stop);
    new EnterMovesOn(this);
    // Registered as the offset tool window while it exists; the destructor unregisters it.
    SetToolWindow(ToolWindow::kOffsetDialog, this);
}

COffsetPointDlg::~COffsetPointDlg() { ClearToolWindow(ToolWindow::kOffsetDialog, this); }

int32_t COffsetPointDlg::Run(QWidget* parent) {
    // aside is declared before the dialog, so it outlives the dialog.
    CursorAside aside(CursorAside::Way::kQuarterSideways);
    COffsetPointDlg dialog(parent);
    return dialog.exec();
}

void COffsetPointDlg::ShowRegistration() {
    m_polygon->setVisible(g_offsetPointDlg.registration == 1);
}

void COffsetPointDlg::ShowFields() {
    const OffsetPointValues& v = g_offsetPointDlg;
    // A stored registration or bottomTop other than 1 selects the 0 button; elevationMethod,
    // polygonKind and bottomMethod pick their radio by value directly.
    m_registration->button(v.registration == 1 ? 1 : 0)->setChecked(true);
    m_method->button(v.elevationMethod)->setChecked(true);
    m_kind->button(v.polygonKind)->setChecked(true);
    m_bottomTop->button(v.bottomTop == 1 ? 1 : 0)->setChecked(true);
    m_bottomMethod->button(v.bottomMethod)->setChecked(true);
    m_direction->setText(Shown(" ", v.direction, 4));
    m_distance->setText(Shown(" ", v.distance, 3));
    m_name->setText(QString::fromStdString(Cp932ToUtf8(g_offsetDlgName)));
    m_value->setText(Shown(" ", v.elevationValue, 3));
    m_circle->setText(FormattedInt(v.circleDivisions));
    m_square->setText(FormattedInt(v.squareDivisions));
    m_size->setText(Shown(" ", v.size, 3));
    m_move->setText(Shown(" ", v.move, 3));
    m_bottomValue->setText(Shown(" ", v.bottomValue, 3));
    m_retire->setChecked(v.retireBase == 1);
    ShowRegistration();
}

// Reads the choices first, then each field through TypedFields, shows everything again and puts
// refused texts back; returns false if any text was refused. Values outside a field's range are
// dropped without being refused: circle divisions must be above 1, square divisions not negative,
// size above 0 and move not 0. So typing 1 for circle divisions with 8 stored shows 8 again.
bool COffsetPointDlg::ReadFields() {
    OffsetPointValues& v = g_offsetPointDlg;
    v.registration = m_registration->checkedId() == 1 ? 1 : 0;
    v.elevationMethod = std::max(0, m_method->checkedId());
    v.polygonKind = m_kind->checkedId() == 1 ? 1 : 0;
    v.bottomTop = m_bottomTop->checkedId() == 1 ? 1 : 0;
    v.bottomMethod = std::max(0, m_bottomMethod->checkedId());
    v.retireBase = m_retire->isChecked() ? 1 : 0;
    TypedFields typed;
    v.direction = typed.DmsAngle(m_direction, "方向角", v.direction);
    v.distance = typed.Number(m_distance, "距離", v.distance);
    v.elevationValue = typed.Number(m_value, "比高差・勾配・標高", v.elevationValue);
    v.bottomValue = typed.Number(m_bottomValue, "底の比高差・勾配・標高", v.bottomValue);
    const int32_t circle = typed.Integer(m_circle, "円の分割数", v.circleDivisions);
    if (circle > 1) v.circleDivisions = circle;
    const int32_t square = typed.Integer(m_square, "矩形の分割数", v.squareDivisions);
    if (square >= 0) v.squareDivisions = square;
    const double size = typed.Number(m_size, "直径or矩形幅", v.size);
    if (size > 0) v.size = size;
    const double move = typed.Number(m_move, "移動量", v.move);
    if (move != 0) v.move = move;
    // The name is kept in CP932, cut to 11 bytes; a name that does not fit is refused and its text
    // stays in the field.
    if (TypedPointNameFits(m_name->text().toStdString()))
        g_offsetDlgName = Cp932Cut(m_name->text(), 11);
    else
        typed.Refuse(m_name);
    ShowFields();
    return typed.KeepRefusedTexts();
}

void COffsetPointDlg::Compute() {
    if (!ReadFields()) return;
    // kOffsetStayOpen keeps the dialog open; any other result ends it and becomes Run's return
    // value.
    const int32_t result = ComputeOffsetPoints(g_offsetPointDlg);
    if (result != kOffsetStayOpen) done(result);
}

void COffsetPointDlg::Stop() {
    // Clears the picked point before closing with kOffsetClosed.
    g_pickedPoint = 0;
    done(kOffsetClosed);
}

void COffsetPointDlg::mousePressEvent(QMouseEvent* event) {
    // A right click on the dialog's own surface acts as 中止; clicks that a child control accepts
    // never reach here.
    if (event->button() == Qt::RightButton) {
        Stop();
        return;
    }
    QDialog::mousePressEvent(event);
}

// ---- 点追加（平行） ----

CParallelAddDlg::CParallelAddDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("parallelAddDialog");
    setWindowTitle(Text("点追加（平行）"));
    ParallelAddValues& v = g_parallelAddDlg;
    // Fills the values and tells whether 基準線移動 is allowed.
    const bool canMove = InitParallelAddDialog(v);

    m_distance = Edit(this, "1241");
    m_both = new QCheckBox(Text("両側に発生"), this);
    m_both->setObjectName("1021");
    m_spacing = new QButtonGroup(this);
    m_rule = new QButtonGroup(this);
    m_divisions = Edit(this, "1235");
    m_spacingDistance = Edit(this, "1236");
    m_heightDiff = Edit(this, "1238");
    m_givenZ = Edit(this, "1240");
    m_gradient = Edit(this, "1243");
    m_moveBase = Button(this, "1034", "基準線移動");
    auto* add = Button(this, "1232", "追加");
    add->setDefault(true);
    auto* end = Button(this, "1224", "終了");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(Text("平行移動距離"), this), 0, 0);
    grid->addWidget(m_distance, 0, 1);
    grid->addWidget(m_both, 0, 2);
    auto* spacingBox = new QGroupBox(Text("点追加方法"), this);
    auto* sg = new QGridLayout(spacingBox);
    sg->addWidget(Radio(spacingBox, m_spacing, "1234", "端点のみ", 0), 0, 0);
    sg->addWidget(Radio(spacingBox, m_spacing, "1135", "分割数指定", 1), 1, 0);
    sg->addWidget(m_divisions, 1, 1);
    sg->addWidget(Radio(spacingBox, m_spacing, "1136", "距離指定", 2), 2, 0);
    sg->addWidget(m_spacingDistance, 2, 1);
    auto* ruleBox = new QGroupBox(Text("標高値設定方法"), this);
    auto* rg = new QGridLayout(ruleBox);
    rg->addWidget(Radio(ruleBox, m_rule, "1237", "比高差", 0), 0, 0);
    rg->addWidget(m_heightDiff, 0, 1);
    rg->addWidget(Radio(ruleBox, m_rule, "1239", "指定標高", 1), 1, 0);
    rg->addWidget(m_givenZ, 1, 1);
    auto* tin = Radio(ruleBox, m_rule, "1163", "三角網から計算", 2);
    // 三角網から計算 can be chosen only while g_tinPresent is non-zero.
    tin->setEnabled(g_tinPresent != 0);
    rg->addWidget(tin, 2, 0);
    rg->addWidget(Radio(ruleBox, m_rule, "1242", "勾配（％）", 3), 3, 0);
    rg->addWidget(m_gradient, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_moveBase);
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(end);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(spacingBox);
    layout->addWidget(ruleBox);
    layout->addLayout(buttons);

    m_moveBase->setEnabled(canMove);
    ShowFields();
    for (QLineEdit* e :
         {m_distance, m_divisions, m_spacingDistance, m_heightDiff, m_givenZ, m_gradient})
        OnLeave(e, [this] { ReadFields(); });
    connect(m_both, &QCheckBox::toggled, this, [this] { ReadFields(); });
    // Choosing a way moves on to its value.
    connect(m_spacing, &QButtonGroup::idClicked, this, [this](int id) {
        ReadFields();
        if (id == 1) m_divisions->setFocus();
        if (id == 2) m_spacingDistance->setFocus();
    });
    connect(m_rule, &QButtonGroup::idClicked, this, [this](int id) {
        ReadFields();
        // Indexed by rule id 0 to 3. 三角網から計算 has no value field, so choosing it moves the focus
        // nowhere.
        QLineEdit* next[] = {m_heightDiff, m_givenZ, nullptr, m_gradient};
        if (next[id]) next[id]->setFocus();
    });
    connect(m_moveBase, &QPushButton::clicked, this, [this] {
        // The base line can be moved once; after a successful move the button stays disabled.
        if (MoveParallelBaseLine()) m_moveBase->setEnabled(false);
    });
    connect(add, &QPushButton::clicked, this, &CParallelAddDlg::Add);
    // 終了 ends with 0, the same value Esc gives.
    connect(end, &QPushButton::clicked, this, [this] { done(0); });
    new EnterMovesOn(this);
}

int32_t CParallelAddDlg::Run(QWidget* parent) {
    CParallelAddDlg dialog(parent);
    return dialog.exec();
}

void CParallelAddDlg::ShowFields() {
    const ParallelAddValues& v = g_parallelAddDlg;
    // A stored mode with no matching button leaves the group as it is.
    if (QAbstractButton* b = m_spacing->button(v.spacingMode)) b->setChecked(true);
    if (QAbstractButton* b = m_rule->button(v.elevationRule)) b->setChecked(true);
    m_distance->setText(Shown("", v.distance, 3));
    m_both->setChecked(v.bothSides == 1);
    // The integer is shown without FormattedInt's leading space.
    m_divisions->setText(FormattedInt(v.divisions).trimmed());
    m_spacingDistance->setText(Shown("", v.spacing, 3));
    m_heightDiff->setText(Shown("", v.heightDiff, 3));
    m_givenZ->setText(Shown("", v.givenZ, 3));
    m_gradient->setText(Shown("", v.gradient, 3));
}

// The values are stored as read, with no range checks of their own here, unlike the offset dialog.
bool CParallelAddDlg::ReadFields() {
    ParallelAddValues& v = g_parallelAddDlg;
    TypedFields typed;
    v.distance = typed.Number(m_distance, "平行移動距離", v.distance);
    v.bothSides = m_both->isChecked() ? 1 : 0;
    v.spacingMode = std::max(0, m_spacing->checkedId());
    v.elevationRule = std::max(0, m_rule->checkedId());
    v.divisions = typed.Integer(m_divisions, "分割数", v.divisions);
    v.spacing = typed.Number(m_spacingDistance, "距離指定", v.spacing);
    v.heightDiff = typed.Number(m_heightDiff, "比高差", v.heightDiff);
    v.givenZ = typed.Number(m_givenZ, "指定標高", v.givenZ);
    v.gradient = typed.Number(m_gradient, "勾配", v.gradient);
    ShowFields();
    return typed.KeepRefusedTexts();
}

void CParallelAddDlg::Add() {
    if (!ReadFields()) return;
    // The dialog closes with 1 only when CheckParallelAdd accepts the values; otherwise it stays
    // open.
    if (CheckParallelAdd(g_parallelAddDlg)) done(1);
}

// ---- 発生点保存方法選択 ----

CGenPointSaveDlg::CGenPointSaveDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("genPointSaveDialog");
    setWindowTitle(Text("発生点保存方法選択"));
    m_name = new QLineEdit(this);
    m_name->setObjectName("1221");
    m_choice = new QButtonGroup(this);
    auto* file = Radio(this, m_choice, "1079", "別ファイルとして保存する", 0);
    auto* add = Radio(this, m_choice, "1080", "現在のデータに追加する", 1);
    // Saving as a separate file is the starting choice.
    file->setChecked(true);
    auto* ok = Button(this, "1", "OK");
    ok->setDefault(true);
    auto* cancel = Button(this, "2", "ｷｬﾝｾﾙ");
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Text("発生点名"), this));
    row->addWidget(m_name, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(file);
    layout->addWidget(add);
    layout->addLayout(buttons);
    // OK checks the name first: one that does not fit returns the focus to the field and keeps the
    // dialog open. The name is stored as at most 63 CP932 bytes; choice is 1 for adding to the
    // current data and 0 for a separate file.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (!TypedPointNameFits(m_name->text().toStdString())) {
            m_name->setFocus();
            return;
        }
        m_values.name = Cp932Cut(m_name->text(), 63);
        m_values.choice = m_choice->checkedId() == 1 ? 1 : 0;
        done(1);
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int32_t CGenPointSaveDlg::Run(GenPointSaveValues& values, QWidget* parent) {
    CGenPointSaveDlg dialog(parent);
    const int32_t r = dialog.exec();
    // values is written only on OK. Run returns 1 for OK and 2 for キャンセル or Esc, so callers never
    // see 0.
    if (r == 1) values = dialog.m_values;
    return r == 1 ? 1 : 2;
}

// ---- installation ----

void InstallPointGenDialogs(QWidget* frame) {
    PointGenDialogs& d = PointGenDialogHooks();
    // Each hook captures the frame, which becomes the parent of the dialog it runs.
    d.runOffsetDialog = [frame] { return COffsetPointDlg::Run(frame); };
    d.runParallelDialog = [frame] { return CParallelAddDlg::Run(frame); };
    // The view is looked up at each use: the frame replaces its central widget.
    d.runTwoPointInfo = [frame] {
        auto* main = qobject_cast<QMainWindow*>(frame);
        // A frame that is not a QMainWindow passes no view.
        return CRandom2_view::Run(frame, main ? main->centralWidget() : nullptr);
    };
    d.runGenPointSave = [frame](GenPointSaveValues& v) { return CGenPointSaveDlg::Run(v, frame); };
}
