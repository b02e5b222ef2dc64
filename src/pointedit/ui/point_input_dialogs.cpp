/*
 * Builds the Qt windows of the point tools: a modeless random-point input panel, a modal
 * coordinate-input settings dialog and a modal point edit dialog, plus a colour swatch shared by
 * their name fields. Controls write their values straight into global settings (g_newPoint…,
 * g_pointSnapMode, g_coordInputSnap, g_editPoint) or into a PointEditSession. After each edit the
 * field is rewritten from the stored value, so it shows what was actually accepted.
 * InstallPointToolWindows hooks the windows into the tool services and point-tool hooks, and
 * RemovePointToolWindows resets those hooks. The open panel and edit dialog are tracked through
 * QPointer, so the hooks do nothing once a window is destroyed.
 */
#include "pointedit/ui/point_input_dialogs.h"

#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstring>

#include "dxf/dxf_store.h"
#include "platform/encoding.h"
#include "platform/qt/cursor_aside.h"
#include "pointedit/edit_point.h"
#include "pointedit/point_array.h"
#include "pointedit/point_input_settings.h"
#include "pointedit/point_tools.h"
#include "shell/tool_commands.h"
#include "shell/ui/enter_as_tab.h"
#include "view/text_flags.h"
#include "view/view_state.h"

namespace {
// Sets the object name to the decimal id so findChild lookups such as CPointEditDlg::Edit can find
// the widget later; returns the same widget so it can be used inline.
template <typename W>
W* Named(W* widget, int id) {
    widget->setObjectName(QString::number(id));
    return widget;
}

// FromCp932 and ToCp932 convert between CP932 byte strings and QString by way of UTF-8; Text
// instead takes a std::string that is already UTF-8.
QString FromCp932(const std::string& s) { return QString::fromUtf8(Cp932ToUtf8(s).c_str()); }
std::string ToCp932(const QString& s) { return Utf8ToCp932(s.toUtf8().toStdString()); }
QString Text(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

// Radio buttons in a group box, each with its template id and the value it stands for.
struct Choice {
    const char* text;
    int id;
    int value;
};
// The group's id for each button is the choice's value, not its template id, so idClicked and
// Check work in values; the template id only becomes the object name. The group is owned by owner
// and is exclusive, so one button is checked at a time.
QButtonGroup* AddChoices(QWidget* owner, QGroupBox* box, std::initializer_list<Choice> choices,
                         bool vertical = true) {
    auto* group = new QButtonGroup(owner);
    QBoxLayout* layout = vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(box));
    for (const Choice& c : choices) {
        auto* radio = Named(new QRadioButton(Text(c.text), box), c.id);
        group->addButton(radio, c.value);
        layout->addWidget(radio);
    }
    return group;
}

// A value with no matching button is ignored and the current check stays as it is.
void Check(QButtonGroup* group, int value) {
    if (QAbstractButton* b = group->button(value)) b->setChecked(true);
}

// Push buttons on which Enter acts instead of moving on.
QPushButton* ActionButton(QPushButton* button) {
    button->setProperty("enterActs", true);
    return button;
}

// Holds the one live point-input panel. It becomes null when the panel is deleted on close, and
// showPointInputPanel relies on that to build a new one.
QPointer<CPointInputParamDlg>& Panel() {
    static QPointer<CPointInputParamDlg> panel;
    return panel;
}
// Set while an edit dialog exists; because Run keeps the dialog on the stack, this is null again
// once exec returns.
QPointer<CPointEditDlg>& EditDialog() {
    static QPointer<CPointEditDlg> dialog;
    return dialog;
}
}  // namespace

// ---- Colour swatch ----

ColorSwatch::ColorSwatch(QLineEdit* name, QWidget* parent) : QLabel(parent), m_name(name) {
    setObjectName("1241");
    setFixedSize(24, 20);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    // Keeps the swatch in step with typed or set text; where callers block m_name's signals, they
    // call Refresh themselves.
    connect(name, &QLineEdit::textChanged, this, [this] { Refresh(); });
}

// The colour comes from the first nine CP932 bytes of the name parsed as a colour code, packed
// with red in the low byte, green next and blue third; for example, code 0x0000FF gives pure red.
// When the field is disabled or parsing fails, the swatch shows the application's button colour.
void ColorSwatch::Refresh() {
    QPalette pal = palette();
    QColor color = QApplication::palette().color(QPalette::Button);
    int32_t code = 0;
    const std::string start = ToCp932(m_name->text()).substr(0, 9);
    if (m_name->isEnabled() && ParseColorCode(start.c_str(), code))
        color = QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF);
    pal.setColor(QPalette::Window, color);
    setPalette(pal);
    update();
}

void ColorSwatch::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_name->isEnabled()) return;
    // The picker opens on the current swatch colour; cancelling returns an invalid colour and
    // nothing changes.
    const QColor chosen = QColorDialog::getColor(palette().color(QPalette::Window), window());
    if (!chosen.isValid()) return;
    // The buffer holds the current name, cut to at most 31 bytes and always zero-terminated. If
    // FormatColorCode returns false, no signal is emitted.
    char name[32] = {};
    const std::string old = ToCp932(m_name->text());
    std::strncpy(name, old.c_str(), sizeof name - 1);
    // Packs the colour the same way Refresh unpacks it; for example, red 255, green 128, blue 0
    // gives 0x0080FF.
    const int32_t code = chosen.red() | chosen.green() << 8 | chosen.blue() << 16;
    if (!FormatColorCode(code, name)) return;
    emit ColorChosen(name);
}

// ---- Point-input panel (189) ----

CPointInputParamDlg::CPointInputParamDlg(QWidget* frame, QWidget* view)
    : QDialog(frame), m_view(view) {
    setObjectName("pointInputParamDialog");
    setWindowTitle(Text("ランダム点入力パラメータ設定"));
    // Closing deletes the panel, which nulls Panel() and runs the destructor that unregisters it.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    auto* plotBox = new QGroupBox(Text("プロット"), this);
    m_plot = AddChoices(this, plotBox,
                        {{"なし", 1048, 0}, {"点名のみ", 1049, 1}, {"標高のみ", 1050, 2}, {"両方", 1051, 3}});
    auto* validBox = new QGroupBox(Text("有効・無効"), this);
    m_valid = AddChoices(this, validBox, {{"有効", 1047, 0}, {"無効", 1053, 1}});
    m_name = Named(new QLineEdit(this), 1221);
    m_swatch = new ColorSwatch(m_name, this);
    auto* methodBox = new QGroupBox(Text("マウス入力方法"), this);
    // The values do not follow the button order: 連続（自動） is 2 and １点ごと is 1.
    m_method = AddChoices(this, methodBox,
                          {{"連続(標高指定)", 1222, 0}, {"連続（自動）", 1228, 2}, {"１点ごと", 1223, 1}});
    m_elevation = Named(new QLineEdit(this), 1224);
    auto* snapBox = new QGroupBox(Text("ＤＸＦデータ参照"), this);
    m_snap = AddChoices(this, snapBox,
                        {{"しない", 1225, 0}, {"端点", 1226, 1}, {"線上", 1227, 2}, {"交点", 1304, 3}});
    auto* close = ActionButton(Named(new QPushButton(Text("閉じる"), this), 1132));

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(Text("点名"), this));
    nameRow->addWidget(m_name, 1);
    nameRow->addWidget(m_swatch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plotBox);
    layout->addWidget(validBox);
    layout->addLayout(nameRow);
    layout->addWidget(methodBox);
    layout->addWidget(m_elevation);
    layout->addWidget(snapBox);
    layout->addWidget(close);

    // Start: the settings as they are; no snap choice while the two-point tool says none.
    m_name->setText(FromCp932(g_newPointName));
    const PointInputPanelStart start = StartPointInputPanel();
    Check(m_valid, g_newPointInvalid != 0 ? 1 : 0);
    // An out-of-range plot or snap mode shows なし or しない without changing the global; a method with
    // no button leaves nothing checked.
    Check(m_plot, g_newPointPlotMode >= 0 && g_newPointPlotMode <= 3 ? g_newPointPlotMode : 0);
    Check(m_method, g_newPointMethod);
    m_elevation->setEnabled(start.elevationEnabled);
    m_elevation->setText(Text(ElevationFieldText()));
    // The snap buttons keep this start state; EnableControls does not touch them.
    for (QAbstractButton* b : m_snap->buttons()) b->setEnabled(start.snapEnabled);
    Check(m_snap, g_pointSnapMode >= 1 && g_pointSnapMode <= 3 ? g_pointSnapMode : 0);
    m_swatch->Refresh();

    connect(m_plot, &QButtonGroup::idClicked, this, [](int v) { g_newPointPlotMode = v; });
    connect(m_valid, &QButtonGroup::idClicked, this, [](int v) { g_newPointInvalid = v; });
    // The method goes through SelectNewPointMethod, and the elevation field is usable only for
    // 連続(標高指定), value 0.
    connect(m_method, &QButtonGroup::idClicked, this, [this](int v) {
        SelectNewPointMethod(v);
        m_elevation->setEnabled(v == 0);
    });
    connect(m_snap, &QButtonGroup::idClicked, this, [](int v) { g_pointSnapMode = v; });
    // A name that does not fit is reverted to the stored g_newPointName rather than kept as typed.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (TypedPointNameFits(m_name->text().toStdString()))
            SetNewPointNameText(ToCp932(m_name->text()));
        else
            m_name->setText(FromCp932(g_newPointName));
    });
    // After storing the chosen colour name, the field shows g_newPointName so it matches what was
    // stored.
    connect(m_swatch, &ColorSwatch::ColorChosen, this, [this](const std::string& name) {
        SetNewPointNameText(name);
        m_name->setText(FromCp932(g_newPointName));
    });
    // The field is rewritten from ElevationFieldText, so a rejected or reformatted entry shows the
    // value that is actually in effect.
    connect(m_elevation, &QLineEdit::editingFinished, this, [this] {
        ApplyElevationText(m_elevation->text().toStdString());
        m_elevation->setText(Text(ElevationFieldText()));
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    InstallEnterAsTab(this);

    SetToolWindow(ToolWindow::kPointInputPanel, this);
    Panel() = this;
    PlaceBesideView();
}

CPointInputParamDlg::~CPointInputParamDlg() { ClearToolWindow(ToolWindow::kPointInputPanel, this); }

// Unregisters before closing; close then deletes the panel, and the destructor clears the
// registration a second time.
void CPointInputParamDlg::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kPointInputPanel, this);
    close();
}

// adjustSize runs first so frameGeometry has the laid-out width. The panel's right edge is then
// aligned with the view's right edge and its y is kept; for example, a view edge at global x 1200
// and a frame width of 300 puts the panel at x 900.
void CPointInputParamDlg::PlaceBesideView() {
    if (!m_view) return;
    adjustSize();
    const QPoint right = m_view->mapToGlobal(QPoint(m_view->width(), 0));
    move(right.x() - frameGeometry().width(), y());
}

// Used when an existing panel is shown again. The snap group is left as it was set at
// construction.
void CPointInputParamDlg::EnableControls() {
    for (QButtonGroup* g : {m_plot, m_valid, m_method})
        for (QAbstractButton* b : g->buttons()) b->setEnabled(true);
    m_elevation->setEnabled(true);
    m_name->setEnabled(true);
    m_swatch->Refresh();
}

// Refreshes validity, plot, name and elevation from the globals; the method and snap choices are
// not refreshed here.
void CPointInputParamDlg::ShowSettings() {
    Check(m_valid, g_newPointInvalid != 0 ? 1 : 0);
    Check(m_plot, g_newPointPlotMode >= 0 && g_newPointPlotMode <= 3 ? g_newPointPlotMode : 0);
    m_name->setText(FromCp932(g_newPointName));
    m_elevation->setText(Text(ElevationFieldText()));
}

// Only vertical wheel movement steps the elevation; the event is still passed on to QDialog.
void CPointInputParamDlg::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta != 0) {
        WheelElevation(delta);
        m_elevation->setText(Text(ElevationFieldText()));
    }
    QDialog::wheelEvent(event);
}

// ---- Coordinate-input settings (157) ----

CCoordInputParamDlg::CCoordInputParamDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("coordInputParamDialog");
    setWindowTitle(Text("座標入力ﾊﾟﾗﾒｰﾀ設定"));
    const CoordInputStart start = StartCoordInputDialog();
    auto* box = new QGroupBox(Text("座標データ参照"), this);
    QButtonGroup* group = AddChoices(this, box,
                                     {{"しない", 1225, 0}, {"ＤＸＦ端点", 1226, 1}, {"ＤＸＦ線上", 1227, 2},
                                      {"ﾗﾝﾀﾞﾑ点", 1228, 3}, {"ＤＸＦ交点", 1304, 4}});
    // The three DXF choices follow dxfEnabled and ランダム点 follows randomEnabled, while しない always
    // stays enabled.
    for (int v : {1, 2, 4}) group->button(v)->setEnabled(start.dxfEnabled);
    group->button(3)->setEnabled(start.randomEnabled);
    Check(group, g_coordInputSnap >= 1 && g_coordInputSnap <= 4 ? g_coordInputSnap : 0);
    connect(group, &QButtonGroup::idClicked, this, [](int v) { g_coordInputSnap = v; });
    auto* start157 = Named(new QPushButton(Text("開始"), this), 1132);
    start157->setDefault(true);
    // 開始 ends the dialog with 0, which is also QDialog::Rejected, so Run returns 0 both for 開始 and
    // for closing the window.
    connect(start157, &QPushButton::clicked, this, [this] { done(0); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(start157);
}

int CCoordInputParamDlg::Run(QWidget* parent) {
    CCoordInputParamDlg dialog(parent);
    return dialog.exec();
}

// ---- Point edit dialog (162) ----

CPointEditDlg::CPointEditDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("pointEditDialog");
    // The session starts before any widget is built, because its start values supply the title,
    // the number text and which controls are shown.
    const PointEditSession::Start start = m_session.Begin();
    setWindowTitle(Text(start.title));

    auto* grid = new QGridLayout;
    int row = 0;
    // Puts the label in column 0 and the edit across columns 1 to 3, then moves to the next row.
    auto addEdit = [&](const char* label, int id) {
        grid->addWidget(new QLabel(Text(label), this), row, 0);
        auto* edit = Named(new QLineEdit(this), id);
        grid->addWidget(edit, row++, 1, 1, 3);
        return edit;
    };
    addEdit("Ｘ", 1023);
    addEdit("Ｙ", 1026);
    addEdit("標高", 1027);
    m_name = addEdit("点名", 1028);
    m_swatch = new ColorSwatch(m_name, this);
    // Uses row - 1 because addEdit has already moved past the name row; the swatch goes in column
    // 4.
    grid->addWidget(m_swatch, row - 1, 4);
    grid->addWidget(new QLabel(Text("19座標系"), this), row, 0);
    grid->addWidget(Named(new QLineEdit(this), 1113), row++, 1);
    const char* names[2] = {"緯度", "経度"};
    for (int k = 0; k < 2; ++k) {
        grid->addWidget(new QLabel(Text(names[k]), this), row, 0);
        // Latitude takes ids 1114 to 1116 and longitude 1117 to 1119; for example, k = 1 and j = 2
        // gives 1119.
        for (int j = 0; j < 3; ++j) grid->addWidget(Named(new QLineEdit(this), 1114 + 3 * k + j), row, 1 + j);
        ++row;
    }
    auto* validBox = new QGroupBox(this);
    m_valid = AddChoices(this, validBox, {{"有効", 1047, 0}, {"無効", 1053, 1}}, false);
    auto* plotBox = new QGroupBox(this);
    m_plot = AddChoices(this, plotBox,
                        {{"なし", 1048, 0}, {"点名のみ", 1049, 1}, {"標高のみ", 1050, 2}, {"両方", 1051, 3}},
                        false);
    m_number = Named(new QLabel(Text(start.numberText), this), 1097);
    m_register = ActionButton(Named(new QPushButton(Text("登録(Shift+S)"), this), 1081));
    m_copy = ActionButton(Named(new QPushButton(Text("複写"), this), 1011));
    m_cancel = ActionButton(Named(new QPushButton(Text("中止(ESC)"), this), 2));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_number);
    buttons->addStretch(1);
    buttons->addWidget(m_register);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(validBox);
    layout->addWidget(plotBox);
    layout->addLayout(buttons);

    m_copy->setVisible(start.copyShown);
    m_number->setVisible(start.numberShown);
    // The fields are filled only when a point has been picked; otherwise they start empty and no
    // valid or plot button is checked.
    if (g_pickedPoint != 0) {
        ShowTemplate(false);
        Check(m_valid, g_editPoint.invalid != 0 ? 1 : 0);
        Check(m_plot, g_editPoint.plotKind >= 1 && g_editPoint.plotKind <= 3 ? g_editPoint.plotKind : 0);
    }

    auto onLeft = [this](int id, auto&& apply) {
        connect(Edit(id), &QLineEdit::editingFinished, this, apply);
    };
    // Each coordinate field hands its text to the session and then shows the session's formatted
    // value. X and Y also refresh the latitude and longitude, since those depend on them.
    onLeft(1023, [this] {
        m_session.EditX(Edit(1023)->text().toStdString());
        Edit(1023)->setText(Text(m_session.XText(true)));
        ShowLatLong(m_session.LatLong());
    });
    onLeft(1026, [this] {
        m_session.EditY(Edit(1026)->text().toStdString());
        Edit(1026)->setText(Text(m_session.YText(true)));
        ShowLatLong(m_session.LatLong());
    });
    onLeft(1027, [this] {
        m_session.EditZ(Edit(1027)->text().toStdString());
        Edit(1027)->setText(Text(m_session.ZText(true)));
    });
    onLeft(1028, [this] {
        // Blocking m_name keeps setText from triggering the swatch's textChanged refresh, so the
        // swatch is refreshed once, after the final text is in place.
        const QSignalBlocker block(m_name);
        if (TypedPointNameFits(m_name->text().toStdString()))
            m_name->setText(FromCp932(m_session.EditName(ToCp932(m_name->text()))));
        else
            m_name->setText(FromCp932(m_session.NameText()));
        m_swatch->Refresh();
    });
    onLeft(1113, [this] {
        // When the session refuses the zone, the field keeps the typed text and nothing else is
        // refreshed.
        if (!m_session.EditZone(Edit(1113)->text().toStdString())) return;
        Edit(1113)->setText(Text(m_session.ZoneText()));
        ShowLatLong(m_session.LatLong());
    });
    for (int i = 0; i < 6; ++i) {
        // Passes all six texts with the index of the field that changed. The texts are shown back
        // after EditLatLong, then X and Y are refreshed from the session.
        onLeft(1114 + i, [this, i] {
            LatLongTexts texts = LatLongFields();
            m_session.EditLatLong(i, texts);
            ShowLatLong(texts);
            Edit(1023)->setText(Text(m_session.XText(true)));
            Edit(1026)->setText(Text(m_session.YText(true)));
        });
    }
    connect(m_swatch, &ColorSwatch::ColorChosen, this, [this](const std::string& name) {
        const QSignalBlocker block(m_name);
        m_name->setText(FromCp932(m_session.EditName(name)));
        m_swatch->Refresh();
    });
    connect(m_valid, &QButtonGroup::idClicked, this, [this](int v) {
        // When the session refuses the change, 有効 is checked again.
        if (!m_session.SetInvalid(v == 1)) Check(m_valid, 0);
    });
    connect(m_plot, &QButtonGroup::idClicked, this,
            [](int v) { g_editPoint.plotKind = static_cast<int16_t>(v); });
    connect(m_register, &QPushButton::clicked, this, &CPointEditDlg::OnRegister);
    connect(m_copy, &QPushButton::clicked, this, &CPointEditDlg::OnCopy);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    InstallEnterAsTab(this);
    // The ten numeric fields, but not the name field, are filtered so that Shift+S in them
    // registers instead of typing.
    for (int id : {1023, 1026, 1027, 1113, 1114, 1115, 1116, 1117, 1118, 1119})
        Edit(id)->installEventFilter(this);
    SetToolWindow(ToolWindow::kPointEditDialog, this);
    EditDialog() = this;
}

CPointEditDlg::~CPointEditDlg() { ClearToolWindow(ToolWindow::kPointEditDialog, this); }

void CPointEditDlg::CloseToolWindow() { reject(); }

// Finds the field by the object name set through Named; an id with no QLineEdit returns null.
QLineEdit* CPointEditDlg::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }

// The edited flag is passed through to the session's text getters; the name is set with its
// signals blocked, and the swatch is refreshed afterwards.
void CPointEditDlg::ShowTemplate(bool edited) {
    Edit(1023)->setText(Text(m_session.XText(edited)));
    Edit(1026)->setText(Text(m_session.YText(edited)));
    Edit(1027)->setText(Text(m_session.ZText(edited)));
    {
        const QSignalBlocker block(m_name);
        m_name->setText(FromCp932(m_session.NameText()));
    }
    m_swatch->Refresh();
    Edit(1113)->setText(Text(m_session.ZoneText()));
    ShowLatLong(m_session.LatLong());
}

void CPointEditDlg::ShowLatLong(const LatLongTexts& texts) {
    for (int i = 0; i < 6; ++i) {
        const QSignalBlocker block(Edit(1114 + i));
        Edit(1114 + i)->setText(Text(texts[i]));
    }
}

LatLongTexts CPointEditDlg::LatLongFields() const {
    LatLongTexts texts;
    for (int i = 0; i < 6; ++i) texts[i] = Edit(1114 + i)->text().toStdString();
    return texts;
}

// The dialog closes with 1 only when the session accepts; otherwise it stays open.
void CPointEditDlg::OnRegister() {
    if (m_session.Register()) done(1);
}

void CPointEditDlg::OnCopy() {
    if (m_session.Copy()) done(1);
}

// Every close passes through here, reject included, and only a rejected close cancels the session.
// m_closed makes sure unregistering and PointEditSession::Close happen once, even if done is
// called again.
void CPointEditDlg::done(int result) {
    if (result == QDialog::Rejected) m_session.Cancel();
    if (!m_closed) {
        m_closed = true;
        ClearToolWindow(ToolWindow::kPointEditDialog, this);
        PointEditSession::Close();
    }
    QDialog::done(result);
}

// A right click on the dialog itself cancels, the same as 中止.
void CPointEditDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CPointEditDlg::keyPressEvent(QKeyEvent* event) {
    // Shift+S registers, but not while typing a name or on the buttons; S alone on the
    // dialog itself too.
    if (event->key() == Qt::Key_S) {
        QWidget* focus = focusWidget();
        // With no focus widget, or with focus on the dialog, plain S registers. With Shift it also
        // registers from any widget except 登録, 中止 and the name field. Shift+S in the numeric
        // fields is handled by eventFilter before it reaches here.
        const bool onDialog = !focus || focus == this;
        const bool blocked = focus == m_register || focus == m_cancel || focus == m_name;
        if (onDialog || ((event->modifiers() & Qt::ShiftModifier) && !blocked)) {
            OnRegister();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool CPointEditDlg::eventFilter(QObject* watched, QEvent* event) {
    // Shift+S in a number field registers instead of typing the letter.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_S && (key->modifiers() & Qt::ShiftModifier)) {
            // editingFinished is emitted first so the field's pending text is applied to the
            // session before Register reads it; the key is consumed and never typed.
            if (auto* edit = qobject_cast<QLineEdit*>(watched)) emit edit->editingFinished();
            OnRegister();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CPointEditDlg::Run(QWidget* parent) {
    // The cursor aside lasts for the whole modal run and ends when Run returns.
    CursorAside aside(CursorAside::Way::kQuarterSideways);
    CPointEditDlg dialog(parent);
    dialog.exec();
}

// ---- Installation ----

void InstallPointToolWindows(QWidget* frame) {
    ToolCommandServices& tools = ToolServices();
    // An existing panel is re-enabled and shown again instead of being rebuilt. A new panel is
    // placed beside the frame's central widget when the frame is a QMainWindow, and beside the
    // viewPlaceholder child otherwise.
    tools.showPointInputPanel = [frame] {
        if (Panel()) {
            Panel()->EnableControls();
            Panel()->show();
            return;
        }
        QWidget* view = frame->findChild<QWidget*>("viewPlaceholder");
        if (auto* main = qobject_cast<QMainWindow*>(frame)) view = main->centralWidget();
        (new CPointInputParamDlg(frame, view))->show();
    };
    tools.runCoordInputDialog = [frame] { CCoordInputParamDlg::Run(frame); };
    PointToolWindows& windows = PointToolWindowHooks();
    windows.runPointEditDialog = [frame] { CPointEditDlg::Run(frame); };
    // Refreshes the open edit dialog from its session; does nothing when no dialog is open.
    windows.repaintPointEditDialog = [] {
        if (EditDialog()) EditDialog()->ShowTemplate(false);
    };
    windows.refreshPointInputPanel = [] {
        if (Panel()) Panel()->ShowSettings();
    };
}

// Resets the tool-service entries and all point-tool hooks; windows that are already open are not
// closed here.
void RemovePointToolWindows() {
    ToolServices().showPointInputPanel = nullptr;
    ToolServices().runCoordInputDialog = nullptr;
    PointToolWindowHooks() = PointToolWindows{};
}
