/*
 * Runs the Qt window of the raster trace tool, whose logic lives in a `CRasterTraceDlg` core owned
 * through `m_core`. Widget signals call core methods. The core calls back `refreshControls` to
 * mirror its `controls` into the widgets and `repaintNow` to show the status text at once. An
 * event filter on the window and its children handles keys, the wheel, focus and clicks. Leaving a
 * line edit commits its text to the core, chosen by the edit's object name. Esc restores the
 * stored value, and arrow keys and other wheel turns go to the 3D view. Closing by any means goes
 * through `OnOk`, which releases the core before the window deletes itself.
 */
#include "image/ui/raster_trace_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "image/raster_trace.h"
#include "platform/encoding.h"
#include "pointedit/point_array.h"
#include "shell/ui/color_combo.h"

namespace {

// A `QPointer`, so it becomes null by itself once the window is deleted. The show callback relies
// on this.
QPointer<CRasterTraceWindow> g_window;

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.c_str()); }

// The view is looked up by object name among the frame's descendants. Callers skip forwarding when
// it returns null.
QWidget* ViewOf(QWidget* frame) {
    return frame ? frame->findChild<QWidget*>(QStringLiteral("CPelmo_3DView")) : nullptr;
}

// The edits whose keys get plain editing (the window's shortcuts stay out of them).
bool IsOwnEdit(QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr || qobject_cast<QSlider*>(w) != nullptr; }

QPushButton* ModeButton(const char* text, const char* id, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(id);
    b->setCheckable(true);
    b->setAutoDefault(false);
    return b;
}

QPushButton* Button(const char* text, const char* id, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(id);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// The id is both the edit's object name and its key in `m_edits`. `EditLeft` dispatches on the
// object name, so the two must agree. Some edits are re-parented into sections after creation.
QLineEdit* CRasterTraceWindow::AddEdit(int id) {
    auto* e = new QLineEdit(this);
    e->setObjectName(QString::number(id));
    m_edits[id] = e;
    return e;
}

CRasterTraceWindow::CRasterTraceWindow(QWidget* frame)
    : QDialog(frame, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint), m_frame(frame) {
    setObjectName("CRasterTraceDlg");
    // Because of this attribute, the `close()` in `OnOk` also deletes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8("ラスター追跡"));
    m_core = std::make_unique<CRasterTraceDlg>();
    // The callbacks capture this. The core is owned by the window and released in `OnOk` before
    // the window goes.
    m_core->refreshControls = [this] { RefreshControls(); };
    m_core->repaintNow = [this] {
        // `repaint()` paints at once rather than queueing an update.
        m_status->setPlainText(FromUtf8(m_core->controls.status));
        m_status->repaint();
    };

    auto* layout = new QVBoxLayout(this);
    // The window size follows the layout's size hint, so hiding sections in `UpdateHeight` shrinks
    // the window.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* modes = new QHBoxLayout;
    m_start = ModeButton("開始", "1267", this);
    m_add = ModeButton("追加", "1270", this);
    m_cut = ModeButton("切断指定", "1268", this);
    modes->addWidget(m_start);
    modes->addWidget(m_add);
    modes->addWidget(m_cut);
    layout->addLayout(modes);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QString::fromUtf8("標高"), this), 0, 0);
    grid->addWidget(AddEdit(1259), 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8("点間隔"), this), 1, 0);
    grid->addWidget(AddEdit(1263), 1, 1);
    m_levelStepLabel = new QLabel(this);
    m_levelStepLabel->setObjectName("1287");
    // The label and edit 1261 share a cell. The edit starts hidden, and `ShowLevelStepEdit` swaps
    // the two.
    grid->addWidget(m_levelStepLabel, 2, 0, 1, 2);
    grid->addWidget(AddEdit(1261), 2, 1);
    layout->addLayout(grid);
    m_edits[1261]->hide();

    auto* run = new QHBoxLayout;
    m_generate = Button("点発生", "1264", this);
    m_undo = Button("取り消し", "1265", this);
    run->addWidget(m_generate);
    run->addWidget(m_undo);
    layout->addLayout(run);

    auto* move = new QHBoxLayout;
    move->addWidget(new QLabel(QString::fromUtf8("移動"), this));
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName("1271");
    // Used as a stepper: range 0–2 resting at 1, so both arrows always have room to move.
    m_scroll->setRange(0, 2);
    m_scroll->setValue(1);
    move->addWidget(m_scroll);
    layout->addLayout(move);

    m_status = new QPlainTextEdit(this);
    m_status->setObjectName("1266");
    m_status->setReadOnly(true);
    m_status->setFixedHeight(40);
    layout->addWidget(m_status);

    auto* layoutRow = new QHBoxLayout;
    m_details = ModeButton("詳細設定", "1273", this);
    m_slope = ModeButton("傾斜設定", "1281", this);
    auto* close = Button("閉じる", "1", this);
    layoutRow->addWidget(m_details);
    layoutRow->addWidget(m_slope);
    layoutRow->addWidget(close);
    layout->addLayout(layoutRow);

    // 終点の標高値.
    m_slopeSection = new QGroupBox(QString::fromUtf8("終点の標高値"), this);
    m_slopeSection->setObjectName("1285");
    {
        auto* l = new QHBoxLayout(m_slopeSection);
        m_heightDiff = new QCheckBox(QString::fromUtf8("標高差"), m_slopeSection);
        m_heightDiff->setObjectName("1276");
        m_endLevel = new QCheckBox(QString::fromUtf8("終点標高"), m_slopeSection);
        m_endLevel->setObjectName("1277");
        l->addWidget(m_heightDiff);
        l->addWidget(m_endLevel);
        QLineEdit* end = AddEdit(1260);
        // Moved into the group box after `AddEdit`. `m_edits` still reaches it by its id.
        end->setParent(m_slopeSection);
        l->addWidget(end);
    }
    layout->addWidget(m_slopeSection);

    m_detailSection = new QWidget(this);
    {
        auto* l = new QVBoxLayout(m_detailSection);
        l->setContentsMargins(0, 0, 0, 0);
        auto* change = new QHBoxLayout;
        m_changePoints = new QCheckBox(QString::fromUtf8("変化点点発生"), m_detailSection);
        m_changePoints->setObjectName("1132");
        change->addWidget(m_changePoints);
        change->addWidget(new QLabel(QString::fromUtf8("判定角度"), m_detailSection));
        QLineEdit* angle = AddEdit(1280);
        angle->setParent(m_detailSection);
        change->addWidget(angle);
        l->addLayout(change);
        m_fine = new QCheckBox(QString::fromUtf8("細かく探索"), m_detailSection);
        m_fine->setObjectName("1131");
        m_continuous = new QCheckBox(QString::fromUtf8("連続追加/切断"), m_detailSection);
        m_continuous->setObjectName("1133");
        l->addWidget(m_fine);
        l->addWidget(m_continuous);
        auto* sens = new QHBoxLayout;
        sens->addWidget(new QLabel(QString::fromUtf8("感度"), m_detailSection));
        m_sensitivity = new QSlider(Qt::Horizontal, m_detailSection);
        m_sensitivity->setObjectName("1275");
        m_sensitivity->setRange(0, 100);
        sens->addWidget(m_sensitivity);
        m_sensitivityLabel = new QLabel(m_detailSection);
        m_sensitivityLabel->setObjectName("1279");
        sens->addWidget(m_sensitivityLabel);
        l->addLayout(sens);
        auto* paper = new QHBoxLayout;
        paper->addWidget(new QLabel(QString::fromUtf8("背景色"), m_detailSection));
        m_swatch = new QLabel(m_detailSection);
        m_swatch->setObjectName("1022");
        m_swatch->setFixedSize(40, 18);
        m_swatch->setFrameShape(QFrame::Box);
        m_swatch->setAutoFillBackground(true);
        paper->addWidget(m_swatch);
        l->addLayout(paper);

        auto* plot = new QGroupBox(QString::fromUtf8("プロット"), m_detailSection);
        plot->setObjectName("1278");
        auto* pl = new QGridLayout(plot);
        m_plotKind = new QButtonGroup(this);
        const char* plotTexts[4] = {"なし", "点名のみ", "標高のみ", "両方"};
        // Ids 0–3 are laid out two per row (row k/2, column k%2), with object names 1048–1051.
        for (int k = 0; k < 4; ++k) {
            auto* b = new QRadioButton(QString::fromUtf8(plotTexts[k]), plot);
            b->setObjectName(QString::number(1048 + k));
            m_plotKind->addButton(b, k);
            pl->addWidget(b, k / 2, k % 2);
        }
        l->addWidget(plot);
        auto* valid = new QGroupBox(QString::fromUtf8("有効・無効"), m_detailSection);
        auto* vl = new QHBoxLayout(valid);
        m_invalid = new QButtonGroup(this);
        auto* v0 = new QRadioButton(QString::fromUtf8("有効"), valid);
        v0->setObjectName("1047");
        auto* v1 = new QRadioButton(QString::fromUtf8("無効"), valid);
        v1->setObjectName("1053");
        m_invalid->addButton(v0, 0);
        m_invalid->addButton(v1, 1);
        vl->addWidget(v0);
        vl->addWidget(v1);
        l->addWidget(valid);
        auto* name = new QHBoxLayout;
        name->addWidget(new QLabel(QString::fromUtf8("点名"), m_detailSection));
        QLineEdit* nameEdit = AddEdit(1221);
        nameEdit->setParent(m_detailSection);
        name->addWidget(nameEdit);
        l->addLayout(name);

        auto* dxf = new QGroupBox(QString::fromUtf8("追跡線ＤＸＦ作成"), m_detailSection);
        dxf->setObjectName("1073");
        auto* dl = new QGridLayout(dxf);
        m_createDxf = new QCheckBox(QString::fromUtf8("作成する"), dxf);
        m_createDxf->setObjectName("1071");
        dl->addWidget(m_createDxf, 0, 0, 1, 2);
        dl->addWidget(new QLabel(QString::fromUtf8("レイヤ番号"), dxf), 1, 0);
        QLineEdit* layer = AddEdit(1076);
        layer->setParent(dxf);
        dl->addWidget(layer, 1, 1);
        dl->addWidget(new QLabel(QString::fromUtf8("色"), dxf), 2, 0);
        m_colour = new CColorComboBox(dxf);
        m_colour->setObjectName("1074");
        FillPaletteColorCombo(*m_colour, 0);
        dl->addWidget(m_colour, 2, 1);
        m_save3d = new QButtonGroup(this);
        auto* d2 = new QRadioButton(QString::fromUtf8("2D保存"), dxf);
        d2->setObjectName("1078");
        auto* d3 = new QRadioButton(QString::fromUtf8("3D保存"), dxf);
        d3->setObjectName("1079");
        m_save3d->addButton(d2, 0);
        m_save3d->addButton(d3, 1);
        dl->addWidget(d2, 3, 0);
        dl->addWidget(d3, 3, 1);
        dl->addWidget(Button("保存", "1075", dxf), 4, 0, 1, 2);
        l->addWidget(dxf);
    }
    layout->addWidget(m_detailSection);

    // The lambdas capture the raw core pointer. `OnOk` releases the core and then closes the
    // window.
    CRasterTraceDlg* core = m_core.get();
    connect(m_start, &QPushButton::clicked, this, [core](bool down) { core->OnStart(down); });
    connect(m_add, &QPushButton::clicked, this, [core](bool down) { core->OnAdd(down); });
    connect(m_cut, &QPushButton::clicked, this, [core](bool down) { core->OnCut(down); });
    connect(m_generate, &QPushButton::clicked, this, [this, core] {
        core->OnGeneratePoints();
        // After points are generated, focus moves to the 3D view if one is found.
        if (QWidget* view = ViewOf(m_frame)) view->setFocus();
    });
    connect(m_undo, &QPushButton::clicked, this, [core] { core->OnUndoPoints(); });
    connect(m_scroll, &QScrollBar::actionTriggered, this, [this, core](int action) {
        // A single step left gives -1 and a single step right gives +1. Page steps, drags and
        // other actions give 0.
        const int step = action == QAbstractSlider::SliderSingleStepSub   ? -1
                         : action == QAbstractSlider::SliderSingleStepAdd ? 1
                                                                          : 0;
        core->OnHScroll(step);
        // Queued so the value goes back to 1 after the slider has applied the triggering action.
        QMetaObject::invokeMethod(this, [this] { m_scroll->setValue(1); }, Qt::QueuedConnection);
    });
    connect(m_details, &QPushButton::clicked, this, [this] { UpdateHeight(); });
    connect(m_slope, &QPushButton::clicked, this, [this, core](bool down) {
        // Entering or leaving slope mode clears both end-value checkboxes before the core is told.
        m_heightDiff->setChecked(false);
        m_endLevel->setChecked(false);
        core->OnSlopeSettings(down);
        UpdateHeight();
    });
    connect(close, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(m_heightDiff, &QCheckBox::clicked, this, [this, core](bool on) {
        // The two boxes allow one or neither: checking one unchecks the other. The core gets mode
        // 1 or 2 along with its new state.
        if (on) m_endLevel->setChecked(false);
        core->OnElevationMode(1, on);
    });
    connect(m_endLevel, &QCheckBox::clicked, this, [this, core](bool on) {
        if (on) m_heightDiff->setChecked(false);
        core->OnElevationMode(2, on);
    });
    // Each flag is identified to the core by its checkbox's object-name id.
    connect(m_changePoints, &QCheckBox::clicked, this, [core](bool on) { core->OnFlag(1132, on); });
    connect(m_fine, &QCheckBox::clicked, this, [core](bool on) { core->OnFlag(1131, on); });
    connect(m_continuous, &QCheckBox::clicked, this, [core](bool on) { core->OnFlag(1133, on); });
    connect(m_createDxf, &QCheckBox::clicked, this, [core](bool on) { core->OnFlag(1071, on); });
    connect(m_sensitivity, &QSlider::valueChanged, this, [this, core](int v) {
        // `m_refreshing` keeps `RefreshControls`' own `setValue` from echoing back into the core.
        if (m_refreshing) return;
        core->OnSensitivity(v);
        m_sensitivityLabel->setText(QString::number(v));
    });
    connect(m_plotKind, &QButtonGroup::idClicked, this, [core](int id) { core->OnPlotKind(id); });
    connect(m_invalid, &QButtonGroup::idClicked, this, [core](int id) { core->OnInvalid(id); });
    connect(m_save3d, &QButtonGroup::idClicked, this, [core](int id) { core->OnSave3d(id); });
    connect(m_colour, qOverload<int>(&QComboBox::activated), this, [core](int i) { core->OnColourSelected(i); });
    // The save button was not kept in a member, so it is found by its object name.
    connect(findChild<QPushButton*>("1075"), &QPushButton::clicked, this, [core] { core->OnSaveDxf(); });

    // The filter covers the window and every child that exists at this point.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    installEventFilter(this);

    g_window = this;
    // Re-shows and raises the current window. The destructor clears it.
    g_showRasterTraceWindow = [] {
        if (g_window) {
            g_window->show();
            g_window->raise();
        }
    };
    // Both section toggles start unchecked, so the window opens without the slope and detail
    // sections.
    RefreshControls();
    UpdateHeight();
}

CRasterTraceWindow::~CRasterTraceWindow() {
    // Only the current window clears the globals, so an older window destroyed later leaves the
    // newer window's hooks intact.
    if (g_window == this) {
        g_window = nullptr;
        g_showRasterTraceWindow = nullptr;
    }
}

void CRasterTraceWindow::RefreshControls() {
    // After `OnOk`, `m_core` is null and late refreshes are ignored.
    if (!m_core) return;
    m_refreshing = true;
    const RasterTraceControls& c = m_core->controls;
    m_start->setChecked(c.startDown);
    m_add->setChecked(c.addDown);
    m_cut->setChecked(c.cutDown);
    m_start->setText(QString::fromUtf8(c.lineHeld ? "やり直し" : "開始"));
    m_add->setEnabled(c.lineHeld);
    m_cut->setEnabled(c.lineHeld);
    m_generate->setEnabled(c.lineHeld);
    m_undo->setEnabled(c.undoEnabled);
    const std::pair<int, const std::string*> texts[] = {
        {1259, &c.level},     {1263, &c.interval},     {1261, &c.levelStep}, {1260, &c.endValue},
        {1280, &c.judgingAngle}, {1076, &c.layer}};
    for (const auto& [id, text] : texts)
        if (!m_edits[id]->hasFocus()) m_edits[id]->setText(FromUtf8(*text));
    // The point name is stored in CP932 and converted for display.
    if (!m_edits[1221]->hasFocus()) m_edits[1221]->setText(FromUtf8(Cp932ToUtf8(c.pointName)));
    m_edits[1260]->setReadOnly(c.endValueReadOnly);
    m_levelStepLabel->setText(FromUtf8(c.levelStepLabel));
    // The status text is replaced only when it differs.
    if (m_status->toPlainText() != FromUtf8(c.status)) m_status->setPlainText(FromUtf8(c.status));
    m_fine->setChecked(c.fine);
    m_continuous->setChecked(c.continuous);
    m_changePoints->setChecked(c.changePoints);
    m_createDxf->setChecked(c.createDxf);
    m_sensitivity->setValue(c.sensitivity);
    m_sensitivityLabel->setText(QString::number(c.sensitivity));
    if (auto* b = m_plotKind->button(c.plotKind)) b->setChecked(true);
    if (auto* b = m_invalid->button(c.invalid)) b->setChecked(true);
    if (auto* b = m_save3d->button(c.save3d ? 1 : 0)) b->setChecked(true);
    // Mode 0 clears both end-value boxes. Other modes leave the boxes as they are.
    if (c.elevationMode == 0) {
        m_heightDiff->setChecked(false);
        m_endLevel->setChecked(false);
    }
    // The end-value boxes can be used only while the slope button is down.
    m_heightDiff->setEnabled(m_slope->isChecked());
    m_endLevel->setEnabled(m_slope->isChecked());
    PaintSwatch();
    // When nothing in the application has focus, the visible window takes it back, so keys keep
    // reaching the filter.
    if (!QApplication::focusWidget() && isVisible()) setFocus();
    m_refreshing = false;
}

void CRasterTraceWindow::PaintSwatch() {
    const uint32_t c = m_core->controls.paperColour;
    QPalette p = m_swatch->palette();
    // `paperColour` is packed as 0xRRGGBB. For example, 0x336699 gives red 0x33, green 0x66 and
    // blue 0x99.
    p.setColor(QPalette::Window, QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    m_swatch->setPalette(p);
}

void CRasterTraceWindow::UpdateHeight() {
    m_detailSection->setVisible(m_details->isChecked());
    // The slope section is also shown in details mode.
    m_slopeSection->setVisible(m_details->isChecked() || m_slope->isChecked());
    adjustSize();
}

void CRasterTraceWindow::ShowLevelStepEdit(bool show) {
    QLineEdit* edit = m_edits[1261];
    // Does nothing when the edit is already in the requested state.
    if (show == edit->isVisible()) return;
    if (show) {
        m_levelStepLabel->hide();
        edit->show();
        edit->setFocus();
    } else {
        // A focused edit's text is committed before it is hidden, because the `FocusOut` branch of
        // the filter skips hidden edits.
        if (edit->hasFocus()) EditLeft(edit);
        edit->hide();
        m_levelStepLabel->show();
    }
}

void CRasterTraceWindow::EditLeft(QLineEdit* edit) {
    if (!m_core) return;
    if (m_core->escapePressed) {
        // Esc was the last key: the stored value comes back.
        m_core->escapePressed = 0;
        m_core->UpdateControls();
        return;
    }
    const std::string text = edit->text().toStdString();
    // Dispatches on the object name set in `AddEdit`.
    switch (edit->objectName().toInt()) {
    case 1259:
        m_core->OnLevelField(text);
        break;
    case 1263:
        m_core->OnIntervalField(text);
        break;
    case 1260:
        m_core->OnEndValueField(text);
        break;
    case 1280:
        m_core->OnJudgingAngleField(text);
        break;
    case 1261:
        m_core->OnLevelStepField(text);
        break;
    case 1076:
        m_core->OnLayerField(text);
        break;
    case 1221:
        // A typed name that `TypedPointNameFits` rejects is not committed; the edit gets the
        // stored name back instead.
        if (TypedPointNameFits(text))
            m_core->OnPointNameField(Utf8ToCp932(text));
        else
            edit->setText(FromUtf8(Cp932ToUtf8(m_core->pointName)));
        break;
    default:
        break;
    }
    // The core rewrote the stored value; show it also in the edit just left.
    RefreshControls();
}

bool CRasterTraceWindow::FilterKey(QWidget* target, QKeyEvent* event) {
    // Every key press clears the Esc flag, so the flag holds only when Esc was the last key before
    // focus left an edit.
    m_core->escapePressed = 0;
    const int k = event->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Enter moves focus to the next child, so the edit loses focus and commits through
        // `EditLeft`. The key is consumed, so no default button fires.
        focusNextChild();
        return true;
    }
    if (k == Qt::Key_Escape) {
        m_core->escapePressed = 1;
        // Consumed, so the dialog is not rejected. The flag makes `EditLeft` restore the stored
        // value.
        return true;
    }
    // The window's own edits and slider keep every other key for plain editing.
    if (target && IsOwnEdit(target)) return false;
    int32_t key = 0;
    // Ctrl+Z, X, C and V stand for Home, End, Delete and Insert.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (k) {
        case Qt::Key_Z: key = kTraceKeyHome; break;
        case Qt::Key_X: key = kTraceKeyEnd; break;
        case Qt::Key_C: key = kTraceKeyDelete; break;
        case Qt::Key_V: key = kTraceKeyInsert; break;
        default: break;
        }
    }
    switch (k) {
    case Qt::Key_Home: key = kTraceKeyHome; break;
    case Qt::Key_End: key = kTraceKeyEnd; break;
    case Qt::Key_Delete: key = kTraceKeyDelete; break;
    case Qt::Key_Insert: key = kTraceKeyInsert; break;
    default: break;
    }
    if (key != 0) {
        m_core->OnEditKey(key);
        return true;
    }
    if (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down) {
        // Arrow keys are posted to the view, and consumed even when no view is found.
        if (QWidget* view = ViewOf(m_frame))
            QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, k, event->modifiers()));
        return true;
    }
    return false;
}

bool CRasterTraceWindow::FilterWheel(QWheelEvent* event) {
    QWidget* focus = QApplication::focusWidget();
    const int id = focus && focus->window() == this ? focus->objectName().toInt() : 0;
    // When the level, interval or level-step edit has focus, the wheel changes that value. The
    // core computes the new value from the text and the vertical delta, and the edit shows the
    // result.
    if (id == kTraceFieldLevel || id == kTraceFieldInterval || id == kTraceFieldLevelStep) {
        auto* edit = static_cast<QLineEdit*>(focus);
        m_core->OnWheel(id, edit->text().toStdString(), event->angleDelta().y());
        const RasterTraceControls& c = m_core->controls;
        edit->setText(FromUtf8(id == kTraceFieldLevel ? c.level : id == kTraceFieldInterval ? c.interval : c.levelStep));
        return true;
    }
    // Any other wheel turn goes to the centre of the view. The wheel event is consumed either way.
    if (QWidget* view = ViewOf(m_frame)) {
        const QPointF centre(view->width() / 2.0, view->height() / 2.0);
        QCoreApplication::postEvent(
            view, new QWheelEvent(centre, view->mapToGlobal(centre), event->pixelDelta(), event->angleDelta(),
                                  event->buttons(), event->modifiers(), event->phase(), event->inverted()));
    }
    return true;
}

bool CRasterTraceWindow::eventFilter(QObject* watched, QEvent* event) {
    // Once `OnOk` has released the core, nothing is intercepted.
    if (!m_core) return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress:
        if (FilterKey(widget, static_cast<QKeyEvent*>(event))) return true;
        break;
    case QEvent::Wheel:
        if (FilterWheel(static_cast<QWheelEvent*>(event))) return true;
        break;
    case QEvent::FocusOut:
        // Hidden edits are skipped; `ShowLevelStepEdit` commits before it hides its edit.
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->isVisible()) EditLeft(edit);
        break;
    case QEvent::FocusIn:
        if (auto* edit = qobject_cast<QLineEdit*>(watched);
            edit && (edit == m_edits[1259] || edit == m_edits[1263]))
            QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        // A click on the level-step label swaps in its edit.
        if (watched == m_levelStepLabel) {
            ShowLevelStepEdit(true);
            return true;
        }
        if (watched == m_swatch && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // For one-bit paper the core is given null and no colour picker opens.
            if (m_core->PaperIsOneBit()) {
                m_core->OnPaperColour(nullptr);
            } else {
                const uint32_t c = m_core->controls.paperColour;
                const QColor chosen =
                    QColorDialog::getColor(QColor((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF), this);
                if (chosen.isValid()) {
                    // `rgb()` is 0xAARRGGBB. The mask keeps 0xRRGGBB, the packing `PaintSwatch`
                    // reads.
                    const uint32_t value = static_cast<uint32_t>(chosen.rgb()) & 0xFFFFFF;
                    m_core->OnPaperColour(&value);
                }
            }
            return true;
        }
        // Any other click puts the level-step label back, committing the edit's text first if it
        // had focus.
        if (watched != m_edits[1261]) ShowLevelStepEdit(false);
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void CRasterTraceWindow::OnOk() {
    if (!m_core) return;
    // The core's `OnOK` runs while it is still attached. `m_closed` stops `closeEvent` from
    // calling `OnOk` a second time.
    m_core->OnOK();
    m_closed = true;
    // The view stops sending its clicks and keys before the save question comes.
    std::unique_ptr<CRasterTraceDlg> core = std::move(m_core);
    hide();
    // From here on `m_core` is null, so the filter, `RefreshControls` and `EditLeft` return early.
    core->PostNcDestroy();
    core.reset();
    // `close()` passes through `closeEvent` with `m_closed` set. `WA_DeleteOnClose` then deletes
    // the window.
    close();
}

void CRasterTraceWindow::closeEvent(QCloseEvent* event) {
    // A close box that a window manager shows anyway, and Alt+F4, close as 閉じる does.
    if (!m_closed) OnOk();
    QDialog::closeEvent(event);
}

void InstallRasterTraceWindow(QWidget* frame) {
    // Each call opens a new window, and `g_window` then points to the newest one.
    g_openRasterTraceWindow = [frame] { (new CRasterTraceWindow(frame))->show(); };
}
