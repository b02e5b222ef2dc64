/*
 * A modeless window that shows the current ground cross section with its plan line, and offers a
 * shift amount and a datum value that buttons apply to the sections before they are saved. The
 * constructor builds the shared frame controls and wires the frame widget's callbacks for scale,
 * drawing, readout and mouse editing. It then registers itself as the section-shift tool window.
 * Most state is global and shared with other section code (g_currentSection, g_sectionViewMode,
 * g_sectionSelectedPoint, g_sectionShift), so handlers change those and then repaint. Typed text
 * reaches the state only through ApplyBox, which eventFilter calls on focus loss or on Enter.
 */
#include "section/ui/section_shift_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "section/cross_section_edit.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "section/section_shift.h"
#include "section/section_shift_command.h"
#include "section/ui/section_frame_controls.h"
#include "section/ui/section_frame_widget.h"
#include "section/ui/section_window.h"
#include "section/ui/section_point_dialogs.h"
#include "shell/command_routing.h"
#include "shell/ui/dialog_keys.h"

namespace {

// Gives the ground record for g_currentSection, or null when the number lies outside
// 1..g_crossSectionCount, so every caller must check before use.
const CrossSection* CurrentGround() {
    return g_currentSection >= 1 && g_currentSection <= g_crossSectionCount ? GetCrossSection(g_currentSection)
                                                                              : nullptr;
}

// The same guard, but against g_planSectionCount: a section number can have a ground record and no
// plan record when there are fewer plan records.
const PlanSection* CurrentPlan() {
    return g_currentSection >= 1 && g_currentSection <= g_planSectionCount ? GetPlanSection(g_currentSection)
                                                                           : nullptr;
}

}  // namespace

CODN_SFT::CODN_SFT(QWidget* parent) : CSectionWindow(parent, g_sectionWndRect) {
    setObjectName("sectionShiftWindow");
    setWindowTitle(QString::fromUtf8("横断シフト"));
    // Closing destroys the window, so the destructor runs after closeEvent; both guard their
    // unregistering with GetToolWindow.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Paired with SectionShiftWindowClosed, which the destructor and closeEvent call only while
    // this window is still the registered one, and CloseToolWindow calls before closing.
    SectionShiftWindowOpened();
    m_frame = new CSectionFrameWidget(this);
    SectionControlsOptions options;
    options.neighbours = true;
    options.sectionNumber = true;
    options.scaleBoxId = "1082";
    options.boxWidth = 80;
    // The mode callback stores the chosen view mode globally and syncs the zoom and move buttons.
    // The colour callback reads runColorDialog at click time, so a replacement assigned after
    // construction is the one that runs.
    const SectionFrameControls c = BuildSectionFrameControls(
        this, m_frame, options,
        [this](int mode) {
            g_sectionViewMode = mode;
            SyncModeButtons();
        },
        [this] {
            if (runColorDialog) runColorDialog();
        });
    // Must come before the box loop below: m_gridBox, m_numberBox and m_scaleBox stay null until
    // the built controls are taken.
    TakeControls(c);
    m_shiftBox = new QLineEdit(this);
    m_shiftBox->setObjectName("1026");
    m_datumBox = new QLineEdit(this);
    m_datumBox->setObjectName("1033");
    // The window filters all five boxes, so their focus loss and keys go through eventFilter
    // before the box sees them.
    for (QLineEdit* e : {m_gridBox, m_numberBox, m_scaleBox, m_shiftBox, m_datumBox}) {
        e->setMaximumWidth(80);
        e->installEventFilter(this);
    }
    auto* calc = SectionButton(this, "計算", "1221");
    auto* calc2 = SectionButton(this, "計算2", "1223");
    auto* save = SectionButton(this, "保存", "1222");
    auto* random = SectionButton(this, "ﾗﾝﾀﾞﾑ", "1044");
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QString::fromUtf8("移動量"), this));
    row2->addWidget(m_shiftBox);
    row2->addWidget(new QLabel(QString::fromUtf8("DL値"), this));
    row2->addWidget(m_datumBox);
    for (QPushButton* b : {calc, calc2, save, random}) row2->addWidget(b);
    row2->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 4);
    layout->addWidget(m_frame, 1);
    layout->addLayout(c.row);
    layout->addLayout(row2);

    // SpinSection subtracts its delta, so the up button (delta -1) moves to the next higher
    // section number, e.g. from 5 to 6.
    connect(c.spinUp, &QToolButton::clicked, this, [this] { SpinSection(-1); });
    connect(c.spinDown, &QToolButton::clicked, this, [this] { SpinSection(1); });
    runColorDialog = [this] {
        CSectionColorDlg dlg(this, [this] { m_frame->update(); });
        dlg.exec();
    };
    // A box left holding no number was told and kept its text: nothing is shifted by the value
    // before it.
    const auto boxesHoldNumbers = [this] {
        // ApplyBox is handed over as the way each box is applied before the check.
        return FieldsHoldNumbers({m_shiftBox, m_datumBox}, [this](QLineEdit* box) { ApplyBox(box); });
    };
    connect(calc, &QPushButton::clicked, this, [this, boxesHoldNumbers] {
        if (!boxesHoldNumbers()) return;
        // The shift takes its amounts from g_sectionShift rather than from the box text; the boxes
        // are applied first so that they are current.
        ShiftSectionsParallel(g_sectionShift.shift, g_sectionShift.datum);
        m_frame->update();
    });
    connect(calc2, &QPushButton::clicked, this, [this, boxesHoldNumbers] {
        if (!boxesHoldNumbers()) return;
        // The second button differs only in calling ShiftSectionsDown with the same two values.
        ShiftSectionsDown(g_sectionShift.shift, g_sectionShift.datum);
        m_frame->update();
    });
    // Saving and random output read no box and do not repaint the frame.
    connect(save, &QPushButton::clicked, this, [] { SaveShiftedSections(); });
    connect(random, &QPushButton::clicked, this, [] { SaveShiftedSectionsAsRandom(); });

    // The horizontal origin stays at offset 0 and the vertical one follows the current ground
    // section's height, or 0 when there is none; the spans and factor come from globals.
    m_frame->updateScale = [](SectionFrame& f) {
        const CrossSection* s = CurrentGround();
        f.offsetOrigin = 0.0;
        f.heightOrigin = s ? s->height : 0.0;
        UpdateSectionScale(f, g_sectionWidthSpan, g_sectionCentredHeightSpan, kCrossSectionScaleFactor);
    };
    m_frame->drawContent = [this](QPainter& p, SectionFrame&) { DrawContent(p); };
    m_frame->readoutX = 35;
    // Without a drag the readout gets the cursor's world point alone; while measuring it also gets
    // the world point where the button went down, as a second point.
    m_frame->readoutText = [this](int x, int y, bool measuring) {
        const SectionFrame& f = m_frame->Frame();
        const SectionWorld at = SectionScreenToWorld(f, x, y);
        if (!measuring) return FormatShiftReadout(at, nullptr);
        const SectionWorld press = SectionScreenToWorld(f, m_frame->pressPos.x(), m_frame->pressPos.y());
        return FormatShiftReadout(at, &press);
    };
    // A press selects whatever plan point HitTestPlanPoint returns and starts a rubber line;
    // measuring begins only once the mouse moves, so a press without a move keeps the plain
    // readout.
    m_frame->onEditPress = [this](int x, int y) {
        g_sectionSelectedPoint = HitTestPlanPoint(m_frame->Frame(), 15, x, y);
        m_measuring = false;
        m_frame->rubberLine = true;
    };
    m_frame->onEditMove = [this](int, int) { m_measuring = true; };
    // Release ends the line and drops the selection, so the selected mark is drawn only during a
    // drag.
    m_frame->onEditRelease = [this](int, int) {
        m_frame->rubberLine = false;
        m_measuring = false;
        g_sectionSelectedPoint = 0;
        m_frame->update();
    };
    // A right double-click returns the view and edit modes and the selection to 0 at once.
    m_frame->onRightDoubleClick = [this](int, int) {
        g_sectionViewMode = 0;
        g_sectionEditMode = 0;
        g_sectionSelectedPoint = 0;
        SyncModeButtons();
        m_frame->update();
    };
    // A view mode ended by the right button, or while an edit mode is active, falls back to mode
    // 0; otherwise it stays for the next use. The focus returns to the window so its keys reach
    // keyPressEvent.
    m_frame->onViewModeEnded = [this](bool right) {
        if (right || g_sectionEditMode != 0) g_sectionViewMode = 0;
        SyncModeButtons();
        setFocus();
    };

    SetToolWindow(ToolWindow::kSectionShift, this);
    SectionFrame& f = m_frame->Frame();
    // Grid interval and vertical scale start at 1.0 on every opening; the boxes show them with one
    // decimal, the scale box after a leading space as ApplyBox writes it.
    f.gridInterval = 1.0;
    f.verticalScale = 1.0;
    m_gridBox->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    m_scaleBox->setText(QString::fromStdString(" " + SectionOneDecimalText(f.verticalScale)));
    // The shift and datum boxes show the global values with three decimals, so they keep the
    // amounts of the previous opening.
    m_shiftBox->setText(SectionFormat("%.3f", g_sectionShift.shift));
    m_datumBox->setText(SectionFormat("%.3f", g_sectionShift.datum));
    // The cross-section window's place: the two share it.
    RestorePlace(QSize(820, 560));
    UpdateTitle();
}

// The check keeps a window that is no longer the registered one from clearing another window's
// registration.
CODN_SFT::~CODN_SFT() {
    if (GetToolWindow(ToolWindow::kSectionShift) != this) return;
    ClearToolWindow(ToolWindow::kSectionShift, this);
    SectionShiftWindowClosed();
}

// The registration is cleared first; close() then reaches closeEvent, whose own check governs
// whether it clears again.
void CODN_SFT::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kSectionShift, this);
    SectionShiftWindowClosed();
    close();
}

void CODN_SFT::closeEvent(QCloseEvent* event) {
    if (GetToolWindow(ToolWindow::kSectionShift) == this) {
        ClearToolWindow(ToolWindow::kSectionShift, this);
        SectionShiftWindowClosed();
    }
    // Not QDialog's: it would ask reject(), which keeps the window open for Esc.
    QWidget::closeEvent(event);
}

// Numbers outside 1..g_crossSectionCount are ignored silently. A valid one also drops the selected
// point, since that index belonged to the previous section's plan.
void CODN_SFT::ShowSection(int n) {
    if (n < 1 || n > g_crossSectionCount) return;
    g_currentSection = n;
    g_sectionSelectedPoint = 0;
    UpdateTitle();
    m_frame->update();
}

// With current 3 and delta 1 the next is 2; with current 1 it would be 0 and nothing happens; with
// current equal to the count and delta -1 it is clamped back to the count and the same section
// redraws.
void CODN_SFT::SpinSection(int delta) {
    const int next = g_currentSection - delta;
    if (next < 1) return;
    ShowSection(std::min(next, g_crossSectionCount));
}

// The frame keeps its own copy of the mode; it is copied here from the global and the cursor
// refreshed to match.
void CODN_SFT::SyncModeButtons() {
    m_zoomButton->setChecked(g_sectionViewMode == kSectionViewZoomBox);
    m_moveButton->setChecked(g_sectionViewMode == kSectionViewMove);
    m_frame->viewMode = g_sectionViewMode;
    m_frame->UpdateCursor();
}

// The number box is updated even when there is no section; the title is then left as it was.
void CODN_SFT::UpdateTitle() {
    m_numberBox->setText(QString::number(g_currentSection));
    const CrossSection* s = CurrentGround();
    if (s == nullptr) return;
    // One byte longer and zeroed, so a fixed-width name that fills all kSectionNameBytes still
    // ends with a terminator.
    char name[kSectionNameBytes + 1] = {};
    std::memcpy(name, s->name, kSectionNameBytes);
    char buf[160];
    // The side counts appear only when either side has points; snprintf cuts the text to fit the
    // 160-byte buffer.
    if (s->leftCount == 0 && s->rightCount == 0)
        std::snprintf(buf, sizeof buf, "横断図  %s  %.3f", name, s->distance);
    else
        std::snprintf(buf, sizeof buf, "横断図  %s  %.3f  左%3d   右%3d", name, s->distance, s->leftCount,
                      s->rightCount);
    setWindowTitle(QString::fromUtf8(buf));
}

void CODN_SFT::DrawContent(QPainter& p) {
    SectionFrame& f = m_frame->Frame();
    // The colours are taken from the palette on each paint, so a change made in the colour dialog
    // shows on the next repaint.
    m_frame->background = g_sectionViewColors[9];
    m_frame->grid = g_sectionViewColors[4];
    m_frame->labels = g_sectionViewColors[7];
    m_frame->readout = g_sectionViewColors[8];
    const CrossSection* s = CurrentGround();
    if (s == nullptr) return;
    const PlanSection* plan = CurrentPlan();
    // The selected plan point's mark comes first: it may pan the view.
    SectionPixel mark{};
    // A selection counts only when the section has a plan record. Negative numbers pick a left
    // point, positive a right one, counted from 1.
    const int32_t sel = plan ? g_sectionSelectedPoint : 0;
    if (sel != 0) {
        std::vector<SectionWorld> left, right;
        CurrentPlanSides(left, right);
        const std::vector<SectionWorld>& side = sel < 0 ? left : right;
        // The index is clamped to the side's size: sel -7 with 4 left points marks the 4th; with
        // an empty side i is 0 and no mark is placed.
        const size_t i = std::min<size_t>(static_cast<size_t>(std::abs(sel)), side.size());
        if (i >= 1) mark = PlaceSectionMark(f, side[i - 1].offset, side[i - 1].height, g_sectionCursorPos);
    }
    auto toQ = [&f](double offset, double height) {
        const SectionPixel px = SectionWorldToScreen(f, offset, height);
        return QPoint(px.x, px.y);
    };
    p.setPen(SectionColor(g_sectionViewColors[0]));
    // A vertical line at offset 0 spans the frame's whole height.
    const int cx = toQ(0.0, f.heightOrigin).x();
    p.drawLine(cx, 0, cx, m_frame->height());
    auto drawGround = [&](int32_t n, uint32_t colour) {
        p.setPen(SectionColor(colour));
        for (const SectionPolyline& line : SectionLinePieces(n))
            for (size_t k = 1; k < line.points.size(); ++k)
                p.drawLine(toQ(line.points[k - 1].offset, line.points[k - 1].height),
                           toQ(line.points[k].offset, line.points[k].height));
    };
    // Neighbours are drawn before the current section so it lies on top; the previous one needs a
    // section numbered 2 or more.
    if (m_showPrevious->isChecked() && g_currentSection >= 2 && g_currentSection <= g_crossSectionCount)
        drawGround(g_currentSection - 1, g_sectionViewColors[2]);
    if (m_showNext->isChecked() && g_currentSection < g_crossSectionCount)
        drawGround(g_currentSection + 1, g_sectionViewColors[3]);
    drawGround(g_currentSection, g_sectionViewColors[1]);
    // Without its plan record the section shows the ground alone.
    if (plan == nullptr) return;
    std::vector<SectionWorld> sides[2];
    // sides[0] takes the left points and sides[1] the right, in the order CurrentPlanSides fills
    // them.
    CurrentPlanSides(sides[0], sides[1]);
    std::vector<QPoint> marks;
    for (const std::vector<SectionWorld>& side : sides) {
        // Each side's line starts at offset 0 at the plan height. For kind 1 the segment to the
        // first point is skipped, so that side starts at its first point. The marks are collected
        // and drawn after all the lines, so the dots cover them.
        QPoint prev = toQ(0, plan->planHeight);
        for (size_t j = 0; j < side.size(); ++j) {
            const QPoint next = toQ(side[j].offset, side[j].height);
            if (!(plan->kind == 1 && j == 0)) p.drawLine(prev, next);
            prev = next;
            marks.push_back(next);
        }
    }
    p.setPen(SectionColor(g_sectionViewColors[10]));
    p.setBrush(SectionColor(g_sectionViewColors[5]));
    for (const QPoint& m : marks) p.drawEllipse(QRect(m.x() - 2, m.y() - 2, 4, 4));
    if (sel != 0) {
        p.setBrush(SectionColor(g_sectionViewColors[6]));
        // The selected point gets a larger dot with its own fill, drawn last over the ordinary
        // marks.
        p.drawEllipse(QRect(mark.x - 3, mark.y - 3, 6, 6));
    }
    // The brush is reset so later painting on this painter is not filled.
    p.setBrush(Qt::NoBrush);
}

// Every branch ends by writing into the box the value that stands, except that an empty shift,
// datum or scale box is left as typed.
void CODN_SFT::ApplyBox(QLineEdit* box) {
    SectionFrame& f = m_frame->Frame();
    const std::string typed = box->text().trimmed().toStdString();
    double v = 0;
    // The shift, datum and scale boxes take their text on leaving: a text that is no number is
    // told and the value kept.
    if (box == m_shiftBox) {
        if (!typed.empty() && SectionBoxNumber(box, "移動量", true, &v))
            box->setText(QString::fromStdString(SectionShiftAmountLeft(typed)));
    } else if (box == m_datumBox) {
        if (!typed.empty() && SectionBoxNumber(box, "DL値", true, &v))
            box->setText(QString::fromStdString(SectionShiftDatumLeft(typed)));
    } else if (box == m_gridBox) {
        // The grid value is applied only when Enter was pressed; leaving the box any other way
        // restores the interval in force.
        if (SectionBoxNumber(box, "方眼", m_enterPressed, &v) && m_enterPressed) ApplySectionGridInterval(f, v);
        box->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    } else if (box == m_numberBox) {
        // The section number must be whole, and the 1e9 bound keeps the cast within int. E.g. 12
        // shows section 12 on Enter when it is not the current one; 12.5 fails and the box goes
        // back to the current number.
        const bool ok = SectionBoxNumber(box, "断面No", m_enterPressed, &v) && v == std::trunc(v);
        const int n = ok && std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
        if (m_enterPressed && ok && n != g_currentSection) ShowSection(n);
        box->setText(QString::number(g_currentSection));
    } else if (box == m_scaleBox) {
        if (!typed.empty()) {
            // A typed scale passes through ClampTypedVerticalScale before use.
            if (SectionBoxNumber(box, "縦倍率", true, &v)) f.verticalScale = ClampTypedVerticalScale(v);
            box->setText(QString::fromStdString(" " + SectionOneDecimalText(f.verticalScale)));
        }
    }
    // Every application repaints, whether or not a value changed.
    m_frame->update();
}

bool CODN_SFT::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusOut) {
        ApplyBox(box);
        // This holds only when the focus leaves while an Enter is being applied, that is, while
        // the key branch's ApplyBox is still running; the shift, datum and scale boxes then take
        // the focus back. The flag is cleared either way.
        const bool returnHere = m_enterPressed && (box == m_shiftBox || box == m_datumBox || box == m_scaleBox);
        m_enterPressed = false;
        if (returnHere) box->setFocus();
        // False lets the box handle its own focus loss as well.
        return false;
    }
    if (box && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The box applies its text now, as leaving it after Enter would.
            m_enterPressed = true;
            ApplyBox(box);
            m_enterPressed = false;
            // The grid and number boxes give up focus after Enter, and the other three keep it;
            // the key is consumed so neither the box nor the dialog handles it.
            if (box == m_gridBox || box == m_numberBox) box->clearFocus();
            return true;
        }
        // Esc is swallowed here; reject() is empty as well.
        if (k->key() == Qt::Key_Escape) return true;
        const bool leftRight = k->key() == Qt::Key_Left || k->key() == Qt::Key_Right;
        // Up and Down always, and Left and Right outside the grid and number boxes, go to the
        // window's key handling instead of the box; the grid and number boxes keep Left and Right
        // for their text.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down ||
            (leftRight && box != m_gridBox && box != m_numberBox)) {
            keyPressEvent(k);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CODN_SFT::keyPressEvent(QKeyEvent* event) {
    // Keys that HandleSectionWindowKey does not take fall back to QDialog's handling.
    if (!HandleSectionWindowKey(this, m_frame, event, m_enterPressed)) QDialog::keyPressEvent(event);
}

void InstallSectionShiftWindow(QWidget* frame, FrameCommandTarget& commands) {
    // The handler passes OnSectionShiftCommand a factory that builds a new window with the frame
    // as parent; whether an open window is reused is left to that call. The window deletes itself
    // on close.
    commands.SetHandler(33069, [frame] { OnSectionShiftCommand([frame] { (new CODN_SFT(frame))->show(); }); });
}
