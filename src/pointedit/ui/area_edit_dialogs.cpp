/*
 * Builds three modeless Qt tool windows, for valid/invalid area editing, duplicate point removal
 * and move/rotate, each owning a core object that holds the editing state. Each window gives its
 * widgets numeric object names, wires their signals to core setters, and hands the core a
 * refreshControls callback through which RefreshControls copies core values back into the widgets.
 * Edits made with AddEdit are filtered by the base class: Enter and Escape only set flags, and the
 * focus-out that follows checks the text and calls the window's EditLeft, which stores the value
 * in the core and rewrites the edit from it. Each window also registers itself in a tool window
 * slot and its core in a global pointer, and InstallAreaEditWindows installs the openers that
 * create them.
 */
#include "pointedit/ui/area_edit_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "model/progress.h"
#include "platform/number_field.h"
#include "platform/encoding.h"
#include "pointedit/area_edit_commands.h"
#include "pointedit/dup_area_edit.h"
#include "pointedit/move_rotate.h"
#include "pointedit/point_array.h"
#include "pointedit/valid_area_edit.h"
#include "shell/tool_commands.h"
#include "shell/ui/dialog_keys.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"

namespace {
QString Utf8(const char* text) { return QString::fromUtf8(text); }
QString Fixed(const char* format, double value) { return QString::asprintf(format, value); }
// What an edit shows of its value: printed with `decimals` in `width` when that reads back
// as the value, else the digits that do. Every leaving of an edit takes its text again, so
// a value shown rounded (a turn of 30.25 as 30.2) would change by passing the focus through.
QString Shown(double value, int32_t width, int32_t decimals) {
    return " " + QString::fromStdString(FieldTextReadingBack(value, width, decimals, 32));
}

// A number typed into an edit; ok false when the text is no number ("nan" and "inf" are none).
double Number(const QString& text, bool* ok) {
    double value = 0;
    *ok = ParseNumberField(text.toStdString(), &value);
    return value;
}

// The label left of the edit in its grid, without its unit: the name a message gives it.
std::string FieldName(const QWidget* dialog, QLineEdit* edit) {
    for (QGridLayout* grid : dialog->findChildren<QGridLayout*>()) {
        const int index = grid->indexOf(edit);
        if (index < 0) continue;
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        for (int c = column - 1; c >= 0; --c) {
            QLayoutItem* item = grid->itemAtPosition(row, c);
            auto* label = item ? qobject_cast<QLabel*>(item->widget()) : nullptr;
            if (!label) continue;
            QString name = label->text();
            // Only one trailing unit in ASCII or full-width parentheses is cut, e.g. "半径(m)" gives
            // "半径"; an edit with no label to its left is named by its numeric object name.
            name.remove(QRegularExpression(QStringLiteral("[(（][^)）]*[)）]$")));
            return name.trimmed().toStdString();
        }
    }
    return edit->objectName().toStdString();
}

// A checkable button whose numeric object name lets Button(id) find it; RefreshControls rewrites
// its checked state from the core.
QPushButton* PushLike(QWidget* parent, int id, const char* text) {
    auto* b = new QPushButton(Utf8(text), parent);
    b->setObjectName(QString::number(id));
    b->setCheckable(true);
    return b;
}

// With autoDefault off the button never becomes the dialog's default button when it takes the
// focus, so a Return press is not turned into its click.
QPushButton* Push(QWidget* parent, const QString& name, const char* text) {
    auto* b = new QPushButton(Utf8(text), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QRadioButton* Radio(QWidget* parent, int id, const char* text) {
    auto* r = new QRadioButton(Utf8(text), parent);
    r->setObjectName(QString::number(id));
    return r;
}

// The duplicate check's status line: the search writes its progress notes there.
class StatusLine : public ProgressWindow {
public:
    explicit StatusLine(QLabel* label) : m_label(label) {}
    void Refresh() override {}
    void SetCaption(const std::string&) override {}
    // repaint() paints the label at once instead of on a later paint event, since the duplicate
    // check runs inside a button's slot and may not return to the event loop until it ends.
    void ShowNote(const std::string& utf8) override {
        m_label->setText(QString::fromStdString(utf8));
        m_label->repaint();
    }
    void Destroy() override {}

private:
    QLabel* m_label;
};

// Both the wheel forwarding and the corner placement use the frame's central widget; for a frame
// that is no QMainWindow they do nothing.
QWidget* ViewOf(QWidget* frame) {
    if (auto* main = qobject_cast<QMainWindow*>(frame)) return main->centralWidget();
    return nullptr;
}
}  // namespace

// ---- base ----

AreaEditDialogBase::AreaEditDialogBase(QWidget* frame, ToolWindow slot)
    : QDialog(frame), m_frame(frame), m_slot(slot) {
    // Closing deletes the dialog, and being modeless it leaves the main window usable while open.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
}

AreaEditDialogBase::~AreaEditDialogBase() { ClearToolWindow(m_slot, this); }

// The slot is cleared and the core released on close, before the deferred delete, so the core's
// callback is gone while the widgets still exist.
void AreaEditDialogBase::closeEvent(QCloseEvent* event) {
    ClearToolWindow(m_slot, this);
    ReleaseCore();
    QDialog::closeEvent(event);
}

void AreaEditDialogBase::CloseToolWindow() {
    ClearToolWindow(m_slot, this);
    close();
}

// Every edit must come from here: the event filter gives it the Enter, Escape and focus-out
// handling, and its numeric object name is the id passed to EditLeft and WheelOnEdit.
QLineEdit* AreaEditDialogBase::AddEdit(int id) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->setAlignment(Qt::AlignRight);
    edit->installEventFilter(this);
    return edit;
}

QLineEdit* AreaEditDialogBase::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }
QAbstractButton* AreaEditDialogBase::Button(int id) const {
    return findChild<QAbstractButton*>(QString::number(id));
}
QLabel* AreaEditDialogBase::Label(int id) const { return findChild<QLabel*>(QString::number(id)); }

// An edit that has the focus is passed over, so a refresh while the user types does not overwrite
// the text.
void AreaEditDialogBase::SetEditText(int id, const QString& text) {
    QLineEdit* e = Edit(id);
    if (e && !e->hasFocus()) e->setText(text);
}

// Enter moves focus to the next child and Escape drops it, both swallowed; each only sets a flag
// that the following FocusOut reads and clears, so EditLeft learns how the edit was left. A
// FocusOut also comes when the dialog loses activation, so clicking into another window ends the
// edit the same way.
bool AreaEditDialogBase::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_enter = true;
            focusNextChild();
            return true;
        }
        if (key == Qt::Key_Escape) {
            m_escape = true;
            edit->clearFocus();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        const bool enter = m_enter, escape = m_escape;
        m_enter = m_escape = false;
        // A text that is no number is told; the edit then shows the value kept.
        if (!escape && !edit->property("takesName").toBool())
            TypedNumberLeft(edit, FieldName(this, edit).c_str(), [] {});
        // EditLeft runs after Escape too; the text is parsed there as on any other leaving, and
        // only the move/rotate window passes the flags on to its core.
        EditLeft(edit->objectName().toInt(), edit->text(), enter, escape);
    }
    return QDialog::eventFilter(watched, event);
}

// The wheel goes to the focused edit, not the one under the cursor, when WheelOnEdit takes it;
// otherwise a copy with the position mapped into the view's coordinates is sent to the view. The
// event is accepted either way, so it does not travel on to the frame.
void AreaEditDialogBase::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    auto* edit = qobject_cast<QLineEdit*>(focusWidget());
    if (delta != 0 && edit && WheelOnEdit(edit->objectName().toInt(), delta)) {
        event->accept();
        return;
    }
    if (QWidget* view = ViewOf(m_frame)) {
        QWheelEvent copy(view->mapFromGlobal(event->globalPosition()), event->globalPosition(),
                         event->pixelDelta(), event->angleDelta(), event->buttons(),
                         event->modifiers(), event->phase(), event->inverted());
        QApplication::sendEvent(view, &copy);
    }
    event->accept();
}

// adjustSize runs first so the frame size is final; the dialog's bottom-right frame corner then
// meets the view's, e.g. a view corner at global (1600, 900) and a 300 x 400 frame put the dialog
// at (1300, 500).
void AreaEditDialogBase::PlaceAtViewCorner() {
    QWidget* view = ViewOf(m_frame);
    if (!view) return;
    adjustSize();
    const QPoint corner = view->mapToGlobal(QPoint(view->width(), view->height()));
    move(corner - QPoint(frameGeometry().width(), frameGeometry().height()));
}

// ---- 有効無効 領域編集 ----

CValidAreaEditWindow::CValidAreaEditWindow(QWidget* frame)
    : AreaEditDialogBase(frame, ToolWindow::kValidAreaEdit), m_core(new CValidAreaEditDlg) {
    setObjectName("validAreaEditDialog");
    setWindowTitle(Utf8("有効無効 領域編集"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Label, widget and optional button go to columns 0, 1 and 2, which keeps each edit's label on
    // its left where FieldName looks.
    auto addRow = [&](const char* label, QWidget* w, QWidget* extra = nullptr) {
        grid->addWidget(new QLabel(Utf8(label), this), row, 0);
        grid->addWidget(w, row, 1);
        if (extra) grid->addWidget(extra, row, 2);
        ++row;
    };
    auto* sphere = PushLike(this, 1131, "半径内選択");
    auto* cone = PushLike(this, 1135, "円錐内選択");
    addRow("半径(m)", AddEdit(1082), sphere);
    addRow("円錐角(度)", AddEdit(1083), cone);
    auto* lowest = PushLike(this, 1148, "最下点指定");
    addRow("最下点からの高さ(m)", AddEdit(1113), lowest);
    auto* screenUp = PushLike(this, 1150, "現在の画面上方を基準");
    grid->addWidget(screenUp, row++, 1, 1, 2);
    auto* valid = PushLike(this, 1143, "有効化");
    auto* invalid = PushLike(this, 1144, "無効化");
    grid->addWidget(valid, row, 1);
    grid->addWidget(invalid, row++, 2);
    auto* rename = new QCheckBox(Utf8("点名変更"), this);
    rename->setObjectName("1145");
    grid->addWidget(rename, row, 0);
    QLineEdit* newName = AddEdit(1084);
    // The name edit is skipped by the number check in eventFilter; EditLeft checks it with
    // TypedPointNameFits instead.
    newName->setProperty("takesName", true);
    grid->addWidget(newName, row++, 1, 1, 2);
    auto* lock = PushLike(this, 1146, "変更禁止");
    auto* unlock = PushLike(this, 1147, "変更許可");
    grid->addWidget(lock, row, 1);
    grid->addWidget(unlock, row++, 2);
    auto* apply = Push(this, "1014", "適用");
    auto* clear = Push(this, "1114", "選択解除");
    auto* remove = Push(this, "1149", "無効点削除");
    grid->addWidget(apply, row, 0);
    grid->addWidget(clear, row, 1);
    grid->addWidget(remove, row++, 2);

    CValidAreaEditDlg* core = m_core.get();
    connect(sphere, &QPushButton::toggled, this, [core](bool on) { core->SetSphereMode(on); });
    connect(cone, &QPushButton::toggled, this, [core](bool on) { core->SetConeMode(on); });
    connect(lowest, &QPushButton::toggled, this, [core](bool on) { core->SetLowestMode(on); });
    connect(screenUp, &QPushButton::toggled, this, [core](bool on) { core->SetScreenUp(on); });
    // Validity and lock action each work as a three-way choice on two checkable buttons: a click
    // sends 1 or -1 when it checks, 0 when it unchecks, and RefreshControls then checks only the
    // button matching the core, e.g. clicking 無効化 while 有効化 is checked sends -1 and unchecks 有効化.
    connect(valid, &QPushButton::clicked, this, [this, core](bool on) {
        core->SetValidity(on ? 1 : 0);
        RefreshControls();
    });
    connect(invalid, &QPushButton::clicked, this, [this, core](bool on) {
        core->SetValidity(on ? -1 : 0);
        RefreshControls();
    });
    connect(rename, &QCheckBox::toggled, this, [core](bool on) { core->SetRename(on); });
    connect(lock, &QPushButton::clicked, this, [this, core](bool on) {
        core->SetLockAction(on ? 1 : 0);
        RefreshControls();
    });
    connect(unlock, &QPushButton::clicked, this, [this, core](bool on) {
        core->SetLockAction(on ? -1 : 0);
        RefreshControls();
    });
    connect(apply, &QPushButton::clicked, this, [core] { core->OnApply(); });
    connect(clear, &QPushButton::clicked, this, [core] { core->OnClearSelection(); });
    connect(remove, &QPushButton::clicked, this, [core] { core->OnDeleteInvalid(); });

    // The callback lets the core push its state into the widgets; ReleaseCore clears it before the
    // core is destroyed, and the global pointer makes this core reachable to other code.
    core->refreshControls = [this] { RefreshControls(); };
    g_validAreaEditDlg = core;
    SetToolWindow(ToolWindow::kValidAreaEdit, this);
    RefreshControls();
}

// The qualified call reaches this class's ReleaseCore from the destructor; when closing already
// released the core, the null check makes it return at once.
CValidAreaEditWindow::~CValidAreaEditWindow() { CValidAreaEditWindow::ReleaseCore(); }

void CValidAreaEditWindow::ReleaseCore() {
    if (!m_core) return;
    m_core->refreshControls = nullptr;
    m_core.reset();
}

void CValidAreaEditWindow::RefreshControls() {
    if (!m_core) return;
    const CValidAreaEditDlg& c = *m_core;
    SetEditText(1082, Shown(c.Radius(), 0, 3));
    SetEditText(1113, Shown(c.LowOffset(), 0, 2));
    SetEditText(1083, Shown(c.ConeAngle(), 5, 2));
    SetEditText(1084, QString::fromStdString(Cp932ToUtf8(c.NewName())));
    const bool locking = c.LockAction() != 0;
    // 最下点指定 is usable only in sphere or cone mode, 現在の画面上方を基準 only in cone mode, the height edit
    // shows only in lowest mode, and a chosen lock action disables the validity buttons, the
    // rename box and the name edit.
    Button(1148)->setEnabled(c.SphereMode() || c.ConeMode());
    Button(1150)->setEnabled(c.ConeMode());
    Edit(1113)->setVisible(c.LowestMode());
    for (int id : {1143, 1144, 1145}) Button(id)->setEnabled(!locking);
    Edit(1084)->setEnabled(!locking);
    const QSignalBlocker b1(Button(1143)), b2(Button(1144)), b3(Button(1146)), b4(Button(1147));
    Button(1143)->setChecked(c.Validity() == 1);
    Button(1144)->setChecked(c.Validity() == -1);
    Button(1146)->setChecked(c.LockAction() == 1);
    Button(1147)->setChecked(c.LockAction() == -1);
}

// A text that is no number leaves the core as it was, and every case then rewrites the left edit
// from the core, so a rejected or rounded entry shows the kept value. The name is stored,
// converted from UTF-8 to CP932, only when TypedPointNameFits accepts it.
void CValidAreaEditWindow::EditLeft(int id, const QString& text, bool, bool) {
    if (!m_core) return;
    bool ok = false;
    const double v = Number(text, &ok);
    switch (id) {
        case 1082:
            if (ok) m_core->RadiusLeft(v);
            break;
        case 1113:
            if (ok) m_core->LowOffsetLeft(v);
            break;
        case 1083:
            if (ok) m_core->ConeAngleLeft(v);
            break;
        case 1084:
            if (TypedPointNameFits(text.toStdString())) m_core->NameLeft(Utf8ToCp932(text.toStdString()));
            break;
        default:
            break;
    }
    RefreshControls();
    // The edit's signals are blocked while its text is replaced; the direct setText updates the
    // left edit whatever SetEditText decided about its focus.
    const QSignalBlocker block(Edit(id));
    if (id == 1082) Edit(id)->setText(Shown(m_core->Radius(), 0, 3));
    if (id == 1113) Edit(id)->setText(Shown(m_core->LowOffset(), 0, 2));
    if (id == 1083) Edit(id)->setText(Shown(m_core->ConeAngle(), 5, 2));
    if (id == 1084) Edit(id)->setText(QString::fromStdString(Cp932ToUtf8(m_core->NewName())));
}

// ---- 重複点削除 領域編集 ----

CDupAreaEditWindow::CDupAreaEditWindow(QWidget* frame)
    : AreaEditDialogBase(frame, ToolWindow::kDupPointAreaEdit), m_core(new CDupPointAreaEditDlg) {
    setObjectName("dupAreaEditDialog");
    setWindowTitle(Utf8("重複点削除 領域編集"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    grid->addWidget(new QLabel(Utf8("判定距離(m)"), this), row, 0);
    grid->addWidget(AddEdit(1082), row++, 1);
    // The groups make each pair of radios exclusive; only 最高標高 and 矩形 are connected, and since a
    // group toggles both members, every change of either pair reaches the core once through that
    // button.
    auto* keep = new QButtonGroup(this);
    auto* highest = Radio(this, 1079, "最高標高");
    auto* lowest = Radio(this, 1080, "最低標高");
    keep->addButton(highest);
    keep->addButton(lowest);
    grid->addWidget(highest, row, 0);
    grid->addWidget(lowest, row++, 1);
    auto* method = new QButtonGroup(this);
    auto* rect = Radio(this, 1086, "矩形");
    auto* lasso = Radio(this, 1087, "投げ縄");
    method->addButton(rect);
    method->addButton(lasso);
    grid->addWidget(rect, row, 0);
    grid->addWidget(lasso, row++, 1);
    auto* clear = Push(this, "1014", "選択解除");
    auto* valid = Push(this, "1149", "有効");
    auto* invalid = Push(this, "1151", "無効");
    grid->addWidget(clear, row, 0);
    auto* vi = new QHBoxLayout;
    vi->addWidget(valid);
    vi->addWidget(invalid);
    grid->addLayout(vi, row++, 1);
    auto* vertical = Push(this, "1114", "垂直軸重複点チェック");
    auto* arbitrary = Push(this, "1153", "任意軸重複点チェック");
    grid->addWidget(vertical, row, 0);
    grid->addWidget(arbitrary, row++, 1);
    auto* shown = new QCheckBox(Utf8("無効点表示"), this);
    shown->setObjectName("1131");
    auto* rotate = Push(this, "1152", "回転/復元");
    grid->addWidget(shown, row, 0);
    grid->addWidget(rotate, row++, 1);
    auto* remove = Push(this, "1115", "無効点削除");
    grid->addWidget(remove, row++, 0, 1, 2);
    auto* status = new QLabel(this);
    status->setObjectName("1155");
    status->hide();
    grid->addWidget(status, row++, 0, 1, 2);
    auto* gizmo = PushLike(this, 1135, "回転");
    grid->addWidget(gizmo, row++, 0);
    auto* tiltLabel = new QLabel("TILT", this);
    tiltLabel->setObjectName("1156");
    auto* dirLabel = new QLabel("DIR", this);
    dirLabel->setObjectName("1105");
    grid->addWidget(tiltLabel, row, 0);
    grid->addWidget(AddEdit(1083), row++, 1);
    grid->addWidget(dirLabel, row, 0);
    grid->addWidget(AddEdit(1084), row++, 1);

    CDupPointAreaEditDlg* core = m_core.get();
    connect(highest, &QRadioButton::toggled, this, [core](bool on) { core->SetKeepLowest(!on); });
    connect(rect, &QRadioButton::toggled, this, [core](bool on) {
        core->SetSelectionMethod(on ? CDupPointAreaEditDlg::kRectangle : CDupPointAreaEditDlg::kLasso);
    });
    connect(clear, &QPushButton::clicked, this, [core] { core->OnClearSelection(); });
    connect(valid, &QPushButton::clicked, this, [core] { core->OnSetValid(true); });
    connect(invalid, &QPushButton::clicked, this, [core] { core->OnSetValid(false); });
    // The adapter lives as long as the window and serves as the core's statusWindow, so the
    // check's notes land in the hidden 1155 label.
    m_status = std::make_unique<StatusLine>(status);
    core->statusWindow = m_status.get();
    // The status label is shown and the angle rows hidden, then processEvents lets that change be
    // processed before OnDuplicateCheck runs inside this slot; afterwards the status hides and the
    // angle rows are shown.
    auto check = [this, core, status](bool arbitraryAxis) {
        status->show();
        for (int id : {1156, 1105}) Label(id)->hide();
        for (int id : {1083, 1084}) Edit(id)->hide();
        QApplication::processEvents();
        core->OnDuplicateCheck(arbitraryAxis);
        status->hide();
        for (int id : {1156, 1105}) Label(id)->show();
        for (int id : {1083, 1084}) Edit(id)->show();
    };
    connect(vertical, &QPushButton::clicked, this, [check] { check(false); });
    connect(arbitrary, &QPushButton::clicked, this, [check] { check(true); });
    connect(shown, &QCheckBox::toggled, this, [core](bool on) { core->ShowInvalidPoints(on); });
    connect(rotate, &QPushButton::clicked, this, [core] { core->OnRotateRestore(); });
    connect(remove, &QPushButton::clicked, this, [core] { core->OnDeleteInvalid(); });
    connect(gizmo, &QPushButton::toggled, this, [this, core](bool on) {
        core->SetGizmo(on);
        for (int id : {1156, 1105}) Label(id)->setVisible(on);
        for (int id : {1083, 1084}) Edit(id)->setVisible(on);
        adjustSize();
    });

    {
        // The starting checks are made with signals blocked, so the core is not told of them;
        // RefreshControls then sets the keep radio from the core and the 無効点表示 box from
        // g_hideInvalidPoints.
        const QSignalBlocker b1(lowest), b2(rect), b3(gizmo), b4(shown);
        lowest->setChecked(true);
        rect->setChecked(true);
        gizmo->setChecked(true);
        shown->setChecked(true);
    }
    core->refreshControls = [this] { RefreshControls(); };
    g_dupPointAreaEditDlg = core;
    SetToolWindow(ToolWindow::kDupPointAreaEdit, this);
    RefreshControls();
}

CDupAreaEditWindow::~CDupAreaEditWindow() { CDupAreaEditWindow::ReleaseCore(); }

void CDupAreaEditWindow::ReleaseCore() {
    if (!m_core) return;
    m_core->refreshControls = nullptr;
    m_core.reset();
}

void CDupAreaEditWindow::RefreshControls() {
    if (!m_core) return;
    const CDupPointAreaEditDlg& c = *m_core;
    {
        const QSignalBlocker b1(Button(1079)), b2(Button(1080)), b3(Button(1131));
        Button(c.KeepLowest() ? 1080 : 1079)->setChecked(true);
        Button(1131)->setChecked(g_hideInvalidPoints == 0);
    }
    SetEditText(1082, Shown(c.JudgeDistance(), 0, 3));
    SetEditText(1083, Shown(c.TiltDegrees(), 5, 2));
    SetEditText(1084, Shown(c.DirDegrees(), 5, 2));
    // Both duplicate checks need more than one selected point; the arbitrary-axis check is also
    // off while the points are rotated.
    Button(1114)->setEnabled(c.SelectedCount() > 1);
    Button(1153)->setEnabled(c.SelectedCount() > 1 && !c.Rotated());
}

void CDupAreaEditWindow::EditLeft(int id, const QString& text, bool, bool) {
    if (!m_core) return;
    bool ok = false;
    const double v = Number(text, &ok);
    if (ok) {
        if (id == 1082) m_core->JudgeDistanceLeft(v);
        if (id == 1083) m_core->TiltLeft(v);
        if (id == 1084) m_core->DirLeft(v);
    }
    const QSignalBlocker block(Edit(id));
    if (id == 1082) Edit(id)->setText(Shown(m_core->JudgeDistance(), 0, 3));
    if (id == 1083) Edit(id)->setText(Shown(m_core->TiltDegrees(), 5, 2));
    if (id == 1084) Edit(id)->setText(Shown(m_core->DirDegrees(), 5, 2));
    RefreshControls();
}

// Only the tilt (1083) and direction (1084) edits take the wheel; the core changes the angle by
// the delta, and the text is rewritten even though the edit has the focus.
bool CDupAreaEditWindow::WheelOnEdit(int id, int delta) {
    if (!m_core || (id != 1083 && id != 1084)) return false;
    m_core->WheelOnAngle(id == 1083, delta);
    Edit(id)->setText(Shown(id == 1083 ? m_core->TiltDegrees() : m_core->DirDegrees(), 5, 2));
    return true;
}

// ---- 移動・回転 ----

CMoveRotateWindow::CMoveRotateWindow(QWidget* frame)
    : AreaEditDialogBase(frame, ToolWindow::kMoveRotate), m_core(new CMoveRotateDlg) {
    setObjectName("moveRotateDialog");
    setWindowTitle(Utf8("移動・回転"));
    auto* grid = new QGridLayout(this);
    int row = 0;
    auto* baseLabel = new QLabel("---", this);
    baseLabel->setObjectName("1155");
    auto* registerBase = PushLike(this, 1143, "登録");
    grid->addWidget(new QLabel(Utf8("基準点"), this), row, 0);
    grid->addWidget(baseLabel, row, 1);
    grid->addWidget(registerBase, row++, 2);
    // The base coordinates are read-only edits that RefreshControls fills from the core's base
    // point.
    const std::pair<int, const char*> baseEdits[] = {{1085, "X"}, {1086, "Y"}, {1087, "Z"}};
    for (const auto& [id, text] : baseEdits) {
        QLineEdit* e = AddEdit(id);
        e->setReadOnly(true);
        grid->addWidget(new QLabel(Utf8(text), this), row, 0);
        grid->addWidget(e, row++, 1);
    }
    auto* mode = new QButtonGroup(this);
    auto* offset = Radio(this, 1079, "オフセット");
    auto* absolute = Radio(this, 1080, "絶対値");
    mode->addButton(offset);
    mode->addButton(absolute);
    grid->addWidget(offset, row, 0);
    grid->addWidget(absolute, row++, 1);
    auto* moveMouse = PushLike(this, 1131, "マウス操作");
    const std::pair<int, const char*> moveEdits[] = {{1082, "移動 X"}, {1083, "移動 Y"}, {1084, "移動 Z"}};
    for (const auto& [id, text] : moveEdits) {
        grid->addWidget(new QLabel(Utf8(text), this), row, 0);
        grid->addWidget(AddEdit(id), row, 1);
        if (id == 1082) grid->addWidget(moveMouse, row, 2);
        ++row;
    }
    auto* rotateMouse = PushLike(this, 1135, "マウス操作");
    grid->addWidget(new QLabel(Utf8("回転角"), this), row, 0);
    grid->addWidget(AddEdit(1113), row, 1);
    grid->addWidget(rotateMouse, row++, 2);
    grid->addWidget(new QLabel(Utf8("傾斜方向"), this), row, 0);
    grid->addWidget(AddEdit(1116), row++, 1);
    grid->addWidget(new QLabel(Utf8("傾斜角"), this), row, 0);
    grid->addWidget(AddEdit(1117), row++, 1);
    auto* commit = Push(this, "commit", "確定");
    auto* undo = Push(this, "undo", "戻す");
    auto* cancelAll = Push(this, "1152", "全取消");
    auto* save = Push(this, "save", "保存");
    auto* closeButton = Push(this, "IDOK", "閉じる");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {commit, undo, cancelAll, save, closeButton}) buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 3);

    CMoveRotateDlg* core = m_core.get();
    // The three mouse-operation buttons share one choice: a check sends its code (1 register base,
    // 2 move, 3 rotate), an uncheck sends kMouseNone, and RefreshControls checks only the button
    // of MouseOperationChosen.
    auto operation = [this, core](int op, bool on) {
        core->SetMouseOperation(on ? op : CMoveRotateDlg::kMouseNone);
        RefreshControls();
    };
    connect(registerBase, &QPushButton::clicked, this, [operation](bool on) { operation(1, on); });
    connect(moveMouse, &QPushButton::clicked, this, [operation](bool on) { operation(2, on); });
    connect(rotateMouse, &QPushButton::clicked, this, [operation](bool on) { operation(3, on); });
    connect(absolute, &QRadioButton::toggled, this, [core](bool on) { core->SetAbsoluteMode(on); });
    connect(commit, &QPushButton::clicked, this, [core] { core->OnCommit(); });
    connect(undo, &QPushButton::clicked, this, [core] { core->OnUndo(); });
    connect(cancelAll, &QPushButton::clicked, this, [core] { core->OnCancelAll(); });
    connect(save, &QPushButton::clicked, this, [core] { core->OnSave(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    {
        const QSignalBlocker block(offset);
        offset->setChecked(true);
    }
    core->refreshControls = [this] { RefreshControls(); };
    g_moveRotateDlg = core;
    SetToolWindow(ToolWindow::kMoveRotate, this);
    RefreshControls();
    PlaceAtViewCorner();
}

CMoveRotateWindow::~CMoveRotateWindow() { CMoveRotateWindow::ReleaseCore(); }

void CMoveRotateWindow::ReleaseCore() {
    if (!m_core) return;
    m_core->refreshControls = nullptr;
    m_core.reset();
}

void CMoveRotateWindow::RefreshControls() {
    if (!m_core) return;
    const CMoveRotateDlg& c = *m_core;
    const bool base = c.HasBase();
    Label(1155)->setText(QString::fromStdString(c.BaseLabel()));
    // Without a base point the coordinate edits are emptied, and below, rotation by mouse,
    // absolute mode and the rotation-angle edit are disabled.
    SetEditText(1085, base ? Fixed(" %.4f", c.Base().x) : QString());
    SetEditText(1086, base ? Fixed(" %.4f", c.Base().y) : QString());
    SetEditText(1087, base ? Fixed(" %.4f", c.Base().z) : QString());
    {
        const QSignalBlocker b1(Button(1143)), b2(Button(1131)), b3(Button(1135)),
            b4(Button(1079)), b5(Button(1080));
        Button(1143)->setChecked(c.MouseOperationChosen() == 1);
        Button(1131)->setChecked(c.MouseOperationChosen() == 2);
        Button(1135)->setChecked(c.MouseOperationChosen() == 3);
        Button(c.AbsoluteMode() ? 1080 : 1079)->setChecked(true);
    }
    for (int id : {1135, 1080}) Button(id)->setEnabled(base);
    Edit(1113)->setEnabled(base);
    // Move values show 4 decimals and the three angles 1; EditLeft and WheelOnEdit use the same
    // split.
    for (int id : {1082, 1083, 1084}) SetEditText(id, Shown(c.ShownValue(id), 0, 4));
    SetEditText(1113, Shown(c.ShownValue(1113), 0, 1));
    SetEditText(1116, Shown(c.ShownValue(1116), 0, 1));
    SetEditText(1117, Shown(c.ShownValue(1117), 0, 1));
    // 全取消 is enabled only while the core reports a change.
    Button(1152)->setEnabled(c.ChangedState() != 0);
}

void CMoveRotateWindow::EditLeft(int id, const QString& text, bool enter, bool escape) {
    if (!m_core) return;
    bool ok = false;
    const double v = Number(text, &ok);
    // A text that is no number never reaches the core; this is the one window that passes enter
    // and escape on to its core.
    if (ok) m_core->EditLeft(id, v, enter, escape);
    if (QLineEdit* e = Edit(id)) {
        const QSignalBlocker block(e);
        e->setText(Shown(m_core->ShownValue(id), 0, id == 1082 || id == 1083 || id == 1084 ? 4 : 1));
    }
    RefreshControls();
    // eventFilter has already moved focus to the next child; these ids send it elsewhere: move Z
    // to the rotation angle, rotation angle to the tilt direction, tilt angle back to move X.
    // Other ids keep the focus where it went.
    if (enter) {
        const int next = id == 1084 ? 1113 : id == 1113 ? 1116 : id == 1117 ? 1082 : 0;
        if (next) Edit(next)->setFocus();
    }
}

bool CMoveRotateWindow::WheelOnEdit(int id, int delta) {
    static const int kIds[] = {1082, 1083, 1084, 1113, 1116, 1117};
    if (!m_core || std::find(std::begin(kIds), std::end(kIds), id) == std::end(kIds)) return false;
    m_core->WheelOnEdit(id, delta);
    // Ids below 1100 are the move values, shown with 4 decimals; the angles get 1.
    Edit(id)->setText(Shown(m_core->ShownValue(id), 0, id < 1100 ? 4 : 1));
    return true;
}

// ---- installation ----

void InstallAreaEditWindows(QWidget* frame) {
    // Each opener creates a new window on the frame, which deletes itself when closed.
    AreaEditWindows& windows = AreaEditWindowFactory();
    windows.openValidAreaEdit = [frame] { (new CValidAreaEditWindow(frame))->show(); };
    windows.openDupAreaEdit = [frame] { (new CDupAreaEditWindow(frame))->show(); };
    ToolServices().openMoveRotateDialog = [frame] { (new CMoveRotateWindow(frame))->show(); };
}
