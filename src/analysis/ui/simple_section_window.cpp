/*
 * Shows a cross-section profile of g_profile in a non-modal, self-deleting dialog built around a
 * CSectionFrameWidget, and registers itself as the simple-section tool window. Drawing, readout,
 * measuring and wheel handling are hooked into the frame widget as callbacks set in the
 * constructor. Commands that go through the section core follow a fixed order: Pull copies the
 * widget's frame into m_view, the core function works on m_view, and Push writes the frame back,
 * repaints and retitles the window. Four edit boxes commit when they lose focus, and an event
 * filter turns Enter into a focus move and arrow keys into panning.
 */
#include "analysis/ui/simple_section_window.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "analysis/section_profile.h"
#include "platform/text_io.h"
#include "section/cross_section_edit.h"
#include "section/section_calc.h"
#include "section/section_defaults.h"
#include "section/ui/section_frame_controls.h"
#include "section/ui/section_frame_widget.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

// Buttons are made non-auto-default so that Enter pressed in an edit box never presses a button;
// the edits handle Enter themselves in eventFilter.
QPushButton* Button(QWidget* parent, const char* text, const char* id, bool checkable = false) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(id);
    b->setAutoDefault(false);
    b->setCheckable(checkable);
    return b;
}

QLineEdit* Edit(QWidget* parent, const char* id) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(id);
    e->setMaximumWidth(70);
    return e;
}

}  // namespace

CSimpleSectionDlg::CSimpleSectionDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("simpleSectionWindow");
    setWindowTitle(QString::fromUtf8("簡易断面"));
    // Closing deletes the dialog, so the destructor is where the tool-window slot is cleared and
    // the close reported.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_frame = new CSectionFrameWidget(this);
    m_frame->setObjectName("1017");
    m_grid = Edit(this, "1020");
    m_exaggeration = Edit(this, "1083");
    m_band = Edit(this, "1082");
    m_number = Edit(this, "1031");
    auto* all = Button(this, "全体", "1022");
    m_zoomButton = Button(this, "拡大", "1023", true);
    auto* out = Button(this, "縮小", "1024");
    m_moveButton = Button(this, "移動", "1025", true);
    m_recalc = Button(this, "再計算", "1155");
    m_spinUp = new QToolButton(this);
    m_spinUp->setObjectName("1030up");
    m_spinUp->setArrowType(Qt::UpArrow);
    m_spinDown = new QToolButton(this);
    m_spinDown->setObjectName("1030down");
    m_spinDown->setArrowType(Qt::DownArrow);
    m_bandLabel = new QLabel(QString::fromUtf8("抽出幅"), this);
    m_bandLabel->setObjectName("1154");
    m_numberLabel = new QLabel(QString::fromUtf8("断面No"), this);
    m_numberLabel->setObjectName("1032");
    // Each edit is both filtered by this dialog for Enter and arrow keys and committed through
    // EditFinished, which Qt emits when the box loses focus.
    for (QLineEdit* e : {m_grid, m_exaggeration, m_band, m_number}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::editingFinished, this, [this, e] { EditFinished(e); });
    }

    auto* row = new QHBoxLayout;
    auto* gridLabel = new QLabel(QString::fromUtf8("方眼"), this);
    gridLabel->setObjectName("1021");
    row->addWidget(gridLabel);
    row->addWidget(m_grid);
    for (QPushButton* b : {m_zoomButton, m_moveButton, all, out}) row->addWidget(b);
    auto* exLabel = new QLabel(QString::fromUtf8("縦倍率"), this);
    exLabel->setObjectName("1158");
    row->addWidget(exLabel);
    row->addWidget(m_exaggeration);
    row->addWidget(m_bandLabel);
    row->addWidget(m_band);
    row->addWidget(m_recalc);
    row->addWidget(m_numberLabel);
    row->addWidget(m_number);
    row->addWidget(m_spinUp);
    row->addWidget(m_spinDown);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 4);
    layout->setSpacing(6);
    layout->addWidget(m_frame, 1);
    layout->addLayout(row);

    // Whole view runs in the core, so the frame is pulled before and pushed after; zoom-out
    // instead changes the widget's frame in place and needs only a repaint.
    connect(all, &QPushButton::clicked, this, [this] {
        Pull();
        SimpleSectionWholeView(m_view);
        Push();
    });
    connect(out, &QPushButton::clicked, this, [this] {
        SectionZoomOut(m_frame->Frame());
        m_frame->update();
    });
    // Zoom and move share the global g_sectionViewMode: checking one sets the mode and
    // SyncModeButtons unchecks the other, while unchecking a button sets the mode back to 0.
    connect(m_zoomButton, &QPushButton::clicked, this, [this](bool on) {
        g_sectionViewMode = on ? kSectionViewZoomBox : 0;
        SyncModeButtons();
    });
    connect(m_moveButton, &QPushButton::clicked, this, [this](bool on) {
        g_sectionViewMode = on ? kSectionViewMove : 0;
        SyncModeButtons();
    });
    // The frame is pushed back and the main view repainted only when the core reports success; on
    // failure the widget keeps its own frame.
    connect(m_recalc, &QPushButton::clicked, this, [this] {
        Pull();
        if (RecalculateSimpleSection(m_view)) {
            Push();
            FullRepaintView();
        }
    });
    // The spin's upper arrow goes back a section.
    connect(m_spinUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_spinDown, &QToolButton::clicked, this, [this] { Step(-1); });

    // The scale is derived from the distance and height spans held in m_view, so it follows
    // whichever profile the core last loaded.
    m_frame->updateScale = [this](SectionFrame& f) {
        UpdateSectionScale(f, m_view.distanceSpan, m_view.heightSpan, kSimpleSectionScaleFactor);
    };
    m_frame->drawContent = [this](QPainter& p, SectionFrame&) { DrawContent(p); };
    // The readout is empty while the right side has no points; during a measurement it also gets
    // the world point where the press started, so the text can relate the cursor to it.
    m_frame->readoutText = [this](int x, int y, bool) -> std::string {
        if (g_profile.right.count <= 0) return {};
        const SectionWorld w = SectionScreenToWorld(m_frame->Frame(), x, y);
        return SimpleSectionReadout(w.offset, w.height, m_measuring, m_measureFrom.offset, m_measureFrom.height);
    };
    // A press starts a measurement only when there are profile points; the rubber line is drawn
    // from pressPos, and the start is kept in world units rather than pixels.
    m_frame->onEditPress = [this](int x, int y) {
        m_measuring = g_profile.right.count > 0;
        m_frame->rubberLine = m_measuring;
        m_frame->pressPos = m_frame->lastPos = QPoint(x, y);
        m_measureFrom = SectionScreenToWorld(m_frame->Frame(), x, y);
    };
    m_frame->onEditMove = [](int, int) {};
    // Release ends the measurement and moves focus to the frame, which also commits any edit box
    // that still had focus.
    m_frame->onEditRelease = [this](int, int) {
        m_measuring = false;
        m_frame->rubberLine = false;
        m_frame->setFocus();
        m_frame->update();
    };
    // The wheel changes the vertical scale only while the exaggeration box has focus; returning
    // false otherwise leaves the wheel to the frame's own handling.
    m_frame->onWheel = [this](bool forward) {
        if (!m_exaggeration->hasFocus()) return false;
        SectionFrame& f = m_frame->Frame();
        f.verticalScale = SectionWheelVerticalScale(f.verticalScale, forward);
        m_exaggeration->setText(QString::fromStdString(" " + SectionOneDecimalText(f.verticalScale)));
        m_frame->update();
        return true;
    };
    m_frame->onViewModeEnded = [this](bool) { SyncModeButtons(); };

    SetToolWindow(ToolWindow::kSimpleSection, this);
    SectionFrame& f = m_frame->Frame();
    f.zoom = 1;
    f.verticalScale = 1;
    f.offsetPan = f.heightPan = 0;
    m_grid->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    m_exaggeration->setText(QString::fromStdString(SectionOneDecimalText(f.verticalScale)));
    m_band->setText(QString::fromStdString(SimpleSectionBandWidthText()));
    // m_placed stays false until the stored rect or the default 760 by 420 size has been applied,
    // so the move and resize events caused by placing the window do not overwrite
    // g_simpleSectionWndRect.
    RestoreSectionWindowRect(this, g_simpleSectionWndRect, QSize(760, 420));
    m_placed = true;
    SyncModeButtons();
    ApplyControls();
}

CSimpleSectionDlg::~CSimpleSectionDlg() {
    // A window that a newer one has replaced leaves the tool state to it.
    const ToolWindowHandle* slot = GetToolWindow(ToolWindow::kSimpleSection);
    if (slot != nullptr && slot != this) return;
    // Reached with the slot either holding this window or already emptied by CloseToolWindow; in
    // both cases the close is reported.
    ClearToolWindow(ToolWindow::kSimpleSection, this);
    SimpleSectionWindowClosed();
}

// Clears the slot before closing, so the destructor that WA_DeleteOnClose brings on finds it empty
// and still reports the close.
void CSimpleSectionDlg::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kSimpleSection, this);
    close();
}

// Yields null both when no window is registered and when the slot holds another kind of window,
// since dynamic_cast gives null for a null pointer or a mismatched type.
CSimpleSectionDlg* CSimpleSectionDlg::Current() {
    return dynamic_cast<CSimpleSectionDlg*>(GetToolWindow(ToolWindow::kSimpleSection));
}

// An open window is reused and only its mode changes, while a new one registers itself in its
// constructor; either way the stored-mode flag is set and the section reloaded.
void CSimpleSectionDlg::Show(QWidget* parent, int32_t mode) {
    CSimpleSectionDlg* w = Current();
    if (!w) {
        w = new CSimpleSectionDlg(parent);
        w->show();
    }
    w->m_view.mode = mode;
    SetSimpleSectionStoredMode(mode == kSimpleSectionStored);
    w->Reload();
}

// The frame widget owns the drawing area; the core works on a copy.
void CSimpleSectionDlg::Pull() { m_view.frame = m_frame->Frame(); }

void CSimpleSectionDlg::Push() {
    m_frame->Frame() = m_view.frame;
    m_frame->update();
    setWindowTitle(QString::fromStdString(SimpleSectionTitle(m_view)));
}

// The grid text is refreshed from m_view because the reload may set a new grid interval; in stored
// mode the main view is fully repainted as well.
void CSimpleSectionDlg::Reload() {
    Pull();
    ReloadSimpleSection(m_view);
    Push();
    m_grid->setText(QString::fromStdString(SectionOneDecimalText(m_view.frame.gridInterval)));
    ApplyControls();
    if (m_view.mode == kSimpleSectionStored) FullRepaintView();
}

// Band width and recalculation apply only when the profile comes from points (g_profileFromPoints
// nonzero), and the section number with its spin arrows only in stored mode.
void CSimpleSectionDlg::ApplyControls() {
    const bool band = g_profileFromPoints != 0;
    for (QWidget* w : std::initializer_list<QWidget*>{m_bandLabel, m_band, m_recalc}) w->setVisible(band);
    const bool stored = m_view.mode == kSimpleSectionStored;
    for (QWidget* w : std::initializer_list<QWidget*>{m_numberLabel, m_number, m_spinUp, m_spinDown})
        w->setVisible(stored);
    m_number->setText(QString::number(m_view.number));
}

// StepSimpleSection works on the pulled view and reports whether the plan view needs a quick
// repaint; the number box is then rewritten from m_view.
void CSimpleSectionDlg::Step(int32_t step) {
    Pull();
    const bool repaintPlan = StepSimpleSection(m_view, step);
    Push();
    m_number->setText(QString::number(m_view.number));
    if (repaintPlan) QuickRepaintView();
}

// Buttons and frame are both made to mirror the global mode, so this runs after every change to
// g_sectionViewMode, including when the frame ends a mode itself.
void CSimpleSectionDlg::SyncModeButtons() {
    m_zoomButton->setChecked(g_sectionViewMode == kSectionViewZoomBox);
    m_moveButton->setChecked(g_sectionViewMode == kSectionViewMove);
    m_frame->viewMode = g_sectionViewMode;
    m_frame->UpdateCursor();
}

void CSimpleSectionDlg::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    if (m_placed) StoreSectionWindowRect(this, g_simpleSectionWndRect);
}

void CSimpleSectionDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (m_placed) StoreSectionWindowRect(this, g_simpleSectionWndRect);
}

// Colours are copied from g_sectionViewColors on every paint, so a change to the table shows at
// the next repaint. Point arrays are 1-based: with n = 5, lines join points 1–2 up to 4–5, S marks
// point 1 and E point 5.
void CSimpleSectionDlg::DrawContent(QPainter& p) {
    m_frame->background = g_sectionViewColors[9];
    m_frame->grid = g_sectionViewColors[4];
    m_frame->labels = g_sectionViewColors[7];
    m_frame->readout = g_sectionViewColors[8];
    const int32_t n = std::clamp(g_profile.right.count, 0, kProfileMaxPoints);
    if (n <= 0) return;
    const SectionFrame& f = m_frame->Frame();
    auto at = [&f](double d, double h) {
        const SectionPixel px = SectionWorldToScreen(f, d, h);
        return QPoint(px.x, px.y);
    };
    const ProfileSide& r = g_profile.right;
    const ProfileSide& l = g_profile.left;
    p.setPen(SectionColor(g_sectionViewColors[1]));
    // When the two counts add up to zero, each index gets a line from its left point to its right
    // point; otherwise consecutive right-side points are joined into one polyline.
    if (l.count + r.count == 0) {
        for (int32_t i = 1; i <= n; ++i) p.drawLine(at(l.dist[i], l.z[i]), at(r.dist[i], r.z[i]));
    } else {
        for (int32_t i = 1; i < n; ++i) p.drawLine(at(r.dist[i], r.z[i]), at(r.dist[i + 1], r.z[i + 1]));
    }
    QFont font("Sans Serif");
    font.setPixelSize(12);
    p.setFont(font);
    // Each end marker is a dot of radius 2 with its letter 4 pixels right and up on an opaque
    // white background; the background mode goes back to transparent so later text is not boxed.
    for (const auto& [i, mark] : {std::pair{1, "S"}, std::pair{n, "E"}}) {
        const QPoint q = at(r.dist[i], r.z[i]);
        p.setPen(SectionColor(g_sectionViewColors[10]));
        p.setBrush(SectionColor(g_sectionViewColors[5]));
        p.drawEllipse(q, 2, 2);
        p.setBrush(Qt::NoBrush);
        p.setBackgroundMode(Qt::OpaqueMode);
        p.setBackground(Qt::white);
        p.setPen(Qt::black);
        p.drawText(q + QPoint(4, -4), QString::fromLatin1(mark));
        p.setBackgroundMode(Qt::TransparentMode);
    }
    // With the 12-pixel font the baselines sit 12 below 50, 65 and 80, giving rows 15 pixels apart
    // at 62, 77 and 92.
    const SimpleSectionTexts t = SimpleSectionTextLines();
    p.setPen(SectionColor(g_sectionViewColors[1]));
    p.drawText(35, 50 + 12, QString::fromStdString(t.start));
    p.drawText(35, 65 + 12, QString::fromStdString(t.end));
    p.drawText(35, 80 + 12, QString::fromStdString(t.span));
}

// An edit takes its value as it is left (Enter moves the focus away).
void CSimpleSectionDlg::EditFinished(QLineEdit* box) {
    SectionFrame& f = m_frame->Frame();
    const std::string text = box->text().toStdString();
    // The frame takes the grid interval only if the core accepts the text; the box is always
    // rewritten from the frame, so a rejected entry reverts to the current value.
    if (box == m_grid) {
        if (TypeSimpleSectionGrid(m_view, text)) f.gridInterval = m_view.frame.gridInterval;
        box->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    } else if (box == m_exaggeration) {
        // The exaggeration is written straight into the frame's vertical scale, and the box gets
        // the same leading-space format the wheel handler uses.
        TypeSimpleSectionExaggeration(text, &f.verticalScale);
        box->setText(QString::fromStdString(" " + SectionOneDecimalText(f.verticalScale)));
    } else if (box == m_band) {
        const double before = g_sectionBandWidth;
        TypeSimpleSectionBandWidth(text);
        box->setText(QString::fromStdString(SimpleSectionBandWidthText()));
        if (g_sectionBandWidth != before && g_profileFromPoints) m_recalc->click();
    } else if (box == m_number) {
        // The frame is pulled first so the core sees the current view; on success the section is
        // pushed and the plan view repainted, and the box shows m_view.number either way.
        Pull();
        if (TypeSimpleSectionNumberText(m_view, text)) {
            Push();
            QuickRepaintView();
        }
        box->setText(QString::number(m_view.number));
    }
    m_frame->update();
}

void CSimpleSectionDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Esc only hands focus to the frame; it never reaches QDialog::keyPressEvent, which would
        // reject and so close the dialog.
        case Qt::Key_Escape:
            m_frame->setFocus();
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
            // Left and Right in the grid box fall through to QDialog instead of panning.
            if (sideways && m_grid->hasFocus()) break;
            // The table relies on Qt's key codes for Left, Up, Right and Down being consecutive in
            // that order, so key minus Key_Left indexes 0 to 3.
            static constexpr SectionKey kKeys[] = {SectionKey::Left, SectionKey::Up, SectionKey::Right,
                                                   SectionKey::Down};
            SectionKeyPan(m_frame->Frame(), kKeys[event->key() - Qt::Key_Left]);
            m_frame->update();
            return;
        }
        default:
            break;
    }
    QDialog::keyPressEvent(event);
}

// Return and Enter never reach a box, so its value is committed only through the focus loss. The
// range Key_Left to Key_Down covers exactly the four arrows, which pan the view except Left and
// Right in the grid box, which still move its text cursor.
bool CSimpleSectionDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            m_frame->setFocus();  // the edit applies its value as it loses the focus
            return true;
        }
        if (k->key() >= Qt::Key_Left && k->key() <= Qt::Key_Down &&
            !(box == m_grid && (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right))) {
            keyPressEvent(k);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
