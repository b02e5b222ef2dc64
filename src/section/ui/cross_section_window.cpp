/*
 * Modeless cross-section window that shows the section numbered g_currentSection in a
 * CSectionFrameWidget. The frame's callbacks send painting, edit presses and releases, and the
 * right double click back into this class. The view and edit modes live in the shared globals
 * g_sectionViewMode and g_sectionEditMode, which the mode buttons, the popup and the frame all
 * read, so SyncModeButtons follows every change to them. The window registers itself as the
 * kSection tool window. Whichever of closeEvent or the destructor finds the slot still its own
 * gives the section globals back. The grid, number and scale boxes apply their text on Enter or
 * when they lose focus.
 */
#include "section/ui/cross_section_window.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>
#include <cstdio>

#include "section/cross_section_command.h"
#include "section/cross_section_edit.h"
#include "section/section_defaults.h"
#include "section/section_point_edit.h"
#include "section/section_records.h"
#include "section/ui/section_frame_controls.h"
#include "section/ui/section_frame_widget.h"
#include "section/ui/section_window.h"
#include "section/ui/section_point_dialogs.h"
#include "shell/command_routing.h"
#include "view/display_flags.h"
#include "view/view_navigation.h"
#include "view/view_state.h"

namespace {

// Returns null when no valid section is current, for example 0 after the window closes or a number
// past g_crossSectionCount.
CrossSection* Current() {
    return g_currentSection >= 1 && g_currentSection <= g_crossSectionCount ? GetCrossSection(g_currentSection)
                                                                              : nullptr;
}

}  // namespace

// Order matters here: controls and callbacks are wired before the window registers and
// CrossSectionWindowOpened runs. The frame's grid and scale values are set only after that, and
// the boxes are filled from them.
CCrossSectionDlg::CCrossSectionDlg(QWidget* parent) : CSectionWindow(parent, g_sectionWndRect) {
    setObjectName("crossSectionWindow");
    setWindowTitle(QString::fromUtf8("横断図"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    m_frame = new CSectionFrameWidget(this);
    SectionControlsOptions options;
    options.neighbours = true;
    options.sectionNumber = true;
    options.scaleBoxId = "1082";
    const SectionFrameControls c = BuildSectionFrameControls(
        this, m_frame, options,
        [this](int mode) {
            g_sectionViewMode = mode;
            SyncModeButtons();
        },
        [this] {
            if (runColorDialog) runColorDialog();
        });
    TakeControls(c);
    // The filter lets ApplyBox run on Enter and on focus loss for all three boxes.
    for (QLineEdit* e : {m_gridBox, m_numberBox, m_scaleBox}) e->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 4);
    layout->setSpacing(6);
    layout->addWidget(m_frame, 1);
    layout->addLayout(c.row);

    // Each popup item may change the view or edit mode, so the buttons and cursor are resynced
    // after it.
    m_popup = new QMenu(this);
    m_popup->addAction(QString::fromUtf8("拡大"), this, [this] {
        ApplySectionPopupItem(SectionPopupItem::ZoomBox);
        SyncModeButtons();
    });
    m_popup->addAction(QString::fromUtf8("移動"), this, [this] {
        ApplySectionPopupItem(SectionPopupItem::Move);
        SyncModeButtons();
    });
    m_popup->addAction(QString::fromUtf8("測点追加"), this, [this] {
        ApplySectionPopupItem(SectionPopupItem::AddPoints);
        SyncModeButtons();
    });
    m_popup->addAction(QString::fromUtf8("測点編集"), this, [this] {
        ApplySectionPopupItem(SectionPopupItem::ModifyPoints);
        SyncModeButtons();
    });
    m_popup->addAction(QString::fromUtf8("解除"), this, [this] {
        ApplySectionPopupItem(SectionPopupItem::Release);
        SyncModeButtons();
        m_frame->update();
    });

    // SpinSection subtracts delta, so the up button (−1) moves to the next higher section number
    // and the down button to the lower one.
    connect(c.spinUp, &QToolButton::clicked, this, [this] { SpinSection(-1); });
    connect(c.spinDown, &QToolButton::clicked, this, [this] { SpinSection(1); });
    runColorDialog = [this] {
        CSectionColorDlg dlg(this, [this] { m_frame->update(); });
        dlg.exec();
    };
    runPointEdit = [this] { return DefaultPointEdit(); };

    // The view is centred horizontally on offset 0 and vertically on the section's centre height,
    // or on 0 with no section.
    m_frame->updateScale = [](SectionFrame& f) {
        const CrossSection* s = Current();
        f.offsetOrigin = 0.0;
        f.heightOrigin = s ? s->height : 0.0;
        UpdateSectionScale(f, g_sectionWidthSpan, g_sectionCentredHeightSpan, kCrossSectionScaleFactor);
    };
    m_frame->drawContent = [this](QPainter& p, SectionFrame&) { DrawContent(p); };
    m_frame->onEditPress = [this](int x, int y) { EditPress(x, y); };
    // Pointer moves during editing change nothing here. The frame draws the rubber line itself.
    m_frame->onEditMove = [this](int, int) {};
    m_frame->onEditRelease = [this](int x, int y) { EditRelease(x, y); };
    m_frame->onRightDoubleClick = [this](int x, int y) { m_popup->popup(m_frame->mapToGlobal(QPoint(x, y))); };
    m_frame->onViewModeEnded = [this](bool right) {
        // A right release ends the view mode; during editing a view mode is one-shot.
        if (right || g_sectionEditMode != 0) g_sectionViewMode = 0;
        SyncModeButtons();
        setFocus();
    };

    SetToolWindow(ToolWindow::kSection, this);
    // Other code can call this to refresh the title and the drawing after it changes the section
    // data.
    SetCrossSectionRepaint([this] {
        UpdateTitle();
        m_frame->update();
    });
    CrossSectionWindowOpened();
    SectionFrame& f = m_frame->Frame();
    // The grid starts at 10 and the vertical scale at 1. The scale box keeps the leading space
    // that ApplyBox also writes.
    f.gridInterval = 10.0;
    f.verticalScale = 1.0;
    m_gridBox->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    m_numberBox->setText(QString::number(g_currentSection));
    m_scaleBox->setText(QString::fromStdString(" " + SectionOneDecimalText(f.verticalScale)));
    RestorePlace(QSize(820, 520));
    UpdateTitle();
}

CCrossSectionDlg::~CCrossSectionDlg() {
    // A window closed before has already given the globals back; a new one may own them.
    if (GetToolWindow(ToolWindow::kSection) != this) return;
    ClearToolWindow(ToolWindow::kSection, this);
    CrossSectionWindowClosed();
}

// The registration is cleared before close(). closeEvent then returns the section globals only
// when the slot is empty or still holds this window.
void CCrossSectionDlg::CloseToolWindow() {
    ClearToolWindow(ToolWindow::kSection, this);
    close();
}

void CCrossSectionDlg::closeEvent(QCloseEvent* event) {
    // The section globals go back at once; the object itself goes later.
    if (GetToolWindow(ToolWindow::kSection) == this || !GetToolWindow(ToolWindow::kSection)) {
        ClearToolWindow(ToolWindow::kSection, this);
        CrossSectionWindowClosed();
    }
    // Not QDialog's: it would ask reject(), which keeps the window open for Esc.
    QWidget::closeEvent(event);
}

void CCrossSectionDlg::SyncModeButtons() {
    m_zoomButton->setChecked(g_sectionViewMode == kSectionViewZoomBox);
    m_moveButton->setChecked(g_sectionViewMode == kSectionViewMove);
    m_frame->viewMode = g_sectionViewMode;
    // The frame cursor follows the edit mode: one for adding points, one for modifying them, and
    // the default otherwise.
    m_frame->editCursor = g_sectionEditMode == kSectionEditAdd      ? 148
                          : g_sectionEditMode == kSectionEditModify ? 149
                                                                    : 0;
    m_frame->UpdateCursor();
}

void CCrossSectionDlg::UpdateTitle() {
    m_numberBox->setText(QString::number(g_currentSection));
    const CrossSection* s = Current();
    if (g_sectionViewCount < 1 || s == nullptr) {
        setWindowTitle(QString::fromUtf8("横断図"));
        return;
    }
    char buf[160];
    // The buffer is zero-filled and one byte longer than the name field, so a name that fills
    // every byte still ends.
    char name[kSectionNameBytes + 1] = {};
    std::memcpy(name, s->name, kSectionNameBytes);
    // The left and right point counts are added only when the section has any points.
    if (s->leftCount == 0 && s->rightCount == 0)
        std::snprintf(buf, sizeof buf, "横断図  %s  %.3f", name, s->distance);
    else
        std::snprintf(buf, sizeof buf, "横断図  %s  %.3f  左%3d   右%3d", name, s->distance, s->leftCount,
                      s->rightCount);
    // The name is Shift-JIS from the file; the rest is ours.
    setWindowTitle(QString::fromUtf8(buf));
}

void CCrossSectionDlg::DrawContent(QPainter& p) {
    SectionFrame& f = m_frame->Frame();
    m_frame->background = g_sectionViewColors[9];
    m_frame->grid = g_sectionViewColors[4];
    m_frame->labels = g_sectionViewColors[7];
    m_frame->readout = g_sectionViewColors[8];
    const CrossSection* s = Current();
    if (g_sectionViewCount < 1 || s == nullptr) return;
    // The selected point's mark comes first: it may pan the view.
    SectionPixel mark{};
    const int32_t sel = g_sectionSelectedPoint;
    // A negative selection means a left point and a positive one a right point. The index is
    // capped at that side's count, so −7 with 5 left points marks left point 5. An index outside
    // the stored points leaves no mark.
    if (sel != 0) {
        const int32_t count = sel < 0 ? s->leftCount : s->rightCount;
        const int32_t i = std::min(std::abs(sel), count);
        if (i >= 1 && i < static_cast<int32_t>(s->points.size())) {
            const SectionPoint& pt = s->points[i];
            mark = PlaceSectionMark(f, sel < 0 ? pt.leftOffset : pt.rightOffset,
                                    sel < 0 ? pt.leftHeight : pt.rightHeight, g_sectionCursorPos);
        }
    }
    auto toQ = [&f](SectionWorld w) {
        const SectionPixel px = SectionWorldToScreen(f, w.offset, w.height);
        return QPoint(px.x, px.y);
    };
    p.setPen(SectionColor(g_sectionViewColors[0]));
    // This vertical line marks offset 0 and runs the full height of the frame.
    const int cx = toQ({0.0, f.heightOrigin}).x();
    p.drawLine(cx, 0, cx, m_frame->height());
    auto drawLine = [&](int32_t n, uint32_t colour) {
        p.setPen(SectionColor(colour));
        for (const SectionPolyline& line : SectionLinePieces(n)) {
            for (size_t k = 1; k < line.points.size(); ++k) p.drawLine(toQ(line.points[k - 1]), toQ(line.points[k]));
        }
    };
    // The previous section is drawn only from section 2 on, and the next only before the last.
    // Both go under the current line, which is drawn after them.
    if (m_showPrevious->isChecked() && g_currentSection >= 2 && g_currentSection <= g_sectionViewCount)
        drawLine(g_currentSection - 1, g_sectionViewColors[2]);
    if (m_showNext->isChecked() && g_currentSection < g_sectionViewCount)
        drawLine(g_currentSection + 1, g_sectionViewColors[3]);
    // Past the last viewed section, only the centre line remains.
    if (g_currentSection > g_sectionViewCount) return;
    drawLine(g_currentSection, g_sectionViewColors[1]);
    std::vector<SectionWorld> left, right;
    CurrentSectionSides(left, right);
    p.setPen(SectionColor(g_sectionViewColors[10]));
    p.setBrush(SectionColor(g_sectionViewColors[5]));
    // Every point of both sides gets a 4-pixel circle. The selected one is then drawn over them at
    // 6 pixels in its own colour.
    for (const auto* side : {&left, &right})
        for (const SectionWorld& w : *side) {
            const QPoint q = toQ(w);
            p.drawEllipse(QRect(q.x() - 2, q.y() - 2, 4, 4));
        }
    if (sel != 0) {
        p.setBrush(SectionColor(g_sectionViewColors[6]));
        p.drawEllipse(QRect(mark.x - 3, mark.y - 3, 6, 6));
    }
    // The brush is cleared so later drawing with this painter is not filled.
    p.setBrush(Qt::NoBrush);
}

// With no edit mode, a press selects the point within 15 pixels. In add mode it grabs a point
// within 5 pixels and shows the rubber line only when one was hit. In modify mode nothing happens
// until release.
void CCrossSectionDlg::EditPress(int x, int y) {
    m_grabbed = 0;
    if (g_sectionEditMode == 0) {
        g_sectionSelectedPoint = HitTestSectionPoint(m_frame->Frame(), 15, x, y);
    } else if (g_sectionEditMode == kSectionEditAdd) {
        m_grabbed = HitTestSectionPoint(m_frame->Frame(), 5, x, y);
    }
    m_frame->rubberLine = m_grabbed != 0;
}

bool CCrossSectionDlg::DefaultPointEdit() {
    const QPoint anchor = m_frame->mapToGlobal(QPoint(g_sectionCursorPos.x, g_sectionCursorPos.y));
    // The dialog opens at the stored cursor position in screen coordinates. The result is true
    // only when it is accepted.
    CSectionPointEditDlg dlg(this, anchor, (g_sectionEditMode & 0x400) != 0, [this] { m_frame->repaint(); });
    return dlg.exec() == QDialog::Accepted;
}

void CCrossSectionDlg::EditRelease(int x, int y) {
    // The release point is stored first because the point dialog anchors itself to
    // g_sectionCursorPos.
    g_sectionCursorPos = {x, y};
    m_frame->rubberLine = false;
    SectionFrame& f = m_frame->Frame();
    // The frame is repainted before the dialog so the dialog opens over the current drawing.
    // Without a runPointEdit the edit counts as cancelled.
    auto runDialog = [this] {
        m_frame->repaint();
        return runPointEdit ? runPointEdit() : false;
    };
    if (g_sectionEditMode == kSectionEditAdd) {
        SectionAddRelease(m_grabbed, SectionScreenToWorld(f, x, y), f.Contains(x, y), runDialog);
    } else if (g_sectionEditMode == kSectionEditModify) {
        SectionModifyRelease(HitTestSectionPoint(f, 15, x, y), runDialog);
    } else {
        g_sectionSelectedPoint = 0;
    }
    // After an edit, the bird's-eye view is redrawn when it is on, with every section marked only
    // while sections are shown.
    if (g_sectionEditMode != 0 && g_birdsEyeOn) {
        g_redrawMask = g_showSections ? -1 : 0;
        InvalidateAndUpdateView();
    }
    m_grabbed = 0;
    UpdateTitle();
    m_frame->update();
    // The cursor goes to g_sectionCursorPos as the handlers left it. The stored position is then
    // reset to the release point.
    m_frame->WarpCursor(QPoint(g_sectionCursorPos.x, g_sectionCursorPos.y));
    g_sectionCursorPos = {x, y};
}

// A result below 1 is ignored and one above the viewed count is clamped. From 5 of 5, delta −1
// gives 6, and SetShownSection(5) keeps the same section.
void CCrossSectionDlg::SpinSection(int delta) {
    const int next = g_currentSection - delta;
    if (next < 1) return;
    SetShownSection(std::min(next, g_sectionViewCount));
}

void CCrossSectionDlg::ApplyBox(QLineEdit* box) {
    SectionFrame& f = m_frame->Frame();
    double v = 0;
    // The grid interval changes only on Enter. The box is always rewritten from the frame, so
    // leaving it without Enter restores the shown value.
    if (box == m_gridBox) {
        if (SectionBoxNumber(box, "方眼", m_enterPressed, &v) && m_enterPressed) ApplySectionGridInterval(f, v);
        box->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    } else if (box == m_numberBox) {
        // Only whole numbers under 1e9 in size are cast, so a wide value never overflows the int.
        // A jump needs Enter, a number in 1..g_sectionViewCount and a section other than the
        // current one. The box then shows the current number either way.
        const bool ok = SectionBoxNumber(box, "断面No", m_enterPressed, &v) && v == std::trunc(v);
        const int n = ok && std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
        if (m_enterPressed && ok && n >= 1 && n <= g_sectionViewCount && n != g_currentSection) SetShownSection(n);
        box->setText(QString::number(g_currentSection));
    } else if (box == m_scaleBox) {
        // The box takes its text on leaving: a text that is no number is told and the scale kept.
        if (!box->text().trimmed().isEmpty()) {
            if (SectionBoxNumber(box, "縦倍率", true, &v)) f.verticalScale = ClampTypedVerticalScale(v);
            box->setText(QString::fromStdString(" " + SectionOneDecimalText(f.verticalScale)));
        }
    }
    m_frame->update();
}

bool CCrossSectionDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusOut) {
        ApplyBox(box);
        // m_enterPressed is true here only when the focus leaves during Enter's own ApplyBox, for
        // example to a message. The scale box then takes the focus back.
        const bool returnToScale = box == m_scaleBox && m_enterPressed;
        m_enterPressed = false;
        if (returnToScale) box->setFocus();
        return false;
    }
    if (box && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // The box applies its text now, as leaving it after Enter would.
            m_enterPressed = true;
            ApplyBox(box);
            m_enterPressed = false;
            if (box != m_scaleBox) box->clearFocus();
            return true;
        }
        // Esc is swallowed so it neither clears the box nor closes the window.
        if (k->key() == Qt::Key_Escape) return true;
        // Up and Down, and Left and Right in the scale box only, go to the window's key handling
        // rather than the text cursor.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down ||
            ((k->key() == Qt::Key_Left || k->key() == Qt::Key_Right) && box == m_scaleBox)) {
            keyPressEvent(k);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CCrossSectionDlg::keyPressEvent(QKeyEvent* event) {
    // Keys that the section handler does not take fall through to QDialog.
    if (!HandleSectionWindowKey(this, m_frame, event, m_enterPressed)) QDialog::keyPressEvent(event);
}

void InstallCrossSectionWindow(QWidget* frame, FrameCommandTarget& commands) {
    // The window is created with new and carries WA_DeleteOnClose, so closing it also deletes it.
    commands.SetHandler(32822, [frame] {
        OnCrossSectionCommand([frame] { (new CCrossSectionDlg(frame))->show(); });
    });
}
