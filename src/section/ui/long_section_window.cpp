/*
 * Runs the modeless long-section window. It builds the shared frame widget and bottom control row,
 * then hooks the frame's callbacks to draw the ground line and the crossing line at the stations.
 * It keeps the grid and vertical scale boxes in step with the frame. The constructor registers the
 * window as the long-section tool window and reports it opened. Closed, reached from the
 * destructor, closeEvent or CloseToolWindow, undoes that once. Box edits are applied on focus loss
 * or Enter through the event filter, and other navigation keys go to the shared key handler.
 */
#include "section/ui/long_section_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "route/route_data.h"
#include "section/cross_section_edit.h"
#include "section/long_section_command.h"
#include "section/section_defaults.h"
#include "section/ui/section_frame_controls.h"
#include "section/ui/section_frame_widget.h"
#include "section/ui/section_window.h"
#include "section/ui/section_point_dialogs.h"
#include "shell/command_routing.h"

CLongSectionDlg::CLongSectionDlg(QWidget* parent) : CSectionWindow(parent, g_longSectionWndRect) {
    setObjectName("longSectionWindow");
    setWindowTitle(QString::fromUtf8("縦断図"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    LongSectionWindowOpened();
    // The extents are computed once here and used by updateScale on every paint, so the view keeps
    // fitting the stations as they stood when the window opened.
    m_extents = ComputeLongSectionExtents();
    m_frame = new CSectionFrameWidget(this);
    SectionControlsOptions options;
    options.scaleBoxId = "1026";
    // Only a vertical scale box is asked for, so the row has no 前断面 / 次断面 boxes and no section
    // number. The mode callback stores the mode in the global first, because SyncModeButtons reads
    // the buttons' and the frame's state back from it.
    const SectionFrameControls c = BuildSectionFrameControls(
        this, m_frame, options,
        [this](int mode) {
            g_longSectionViewMode = mode;
            SyncModeButtons();
        },
        [this] {
            if (runColorDialog) runColorDialog();
        });
    TakeControls(c);
    // TakeControls must run first, since it fills m_gridBox and m_scaleBox; filtering both boxes
    // lets eventFilter see their focus-out and key events.
    for (QLineEdit* e : {m_gridBox, m_scaleBox}) e->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 8);
    layout->setSpacing(6);
    layout->addWidget(m_frame, 1);
    layout->addLayout(c.row);

    // Assigned after the row is built; that is safe because the 色設定 button's lambda checks
    // runColorDialog only when clicked.
    runColorDialog = [this] {
        CSectionColorDlg dlg(this, [this] { m_frame->update(); });
        dlg.exec();
    };
    // Runs at the start of each paint, before the grid is computed, so the frame is re-centred on
    // the extents' centre and fitted to their spans times kLongSectionFitFactor.
    m_frame->updateScale = [this](SectionFrame& f) {
        f.offsetOrigin = m_extents.centreDistance;
        f.heightOrigin = m_extents.centreHeight;
        UpdateSectionScale(f, m_extents.distanceSpan, m_extents.heightSpan, kLongSectionFitFactor);
    };
    m_frame->drawContent = [this](QPainter& p, SectionFrame&) { DrawContent(p); };
    // Press and move do nothing because the window only views the data.
    m_frame->onEditPress = [](int, int) {};
    m_frame->onEditMove = [](int, int) {};
    // A plain click only lets go of the highlighted station.
    m_frame->onEditRelease = [this](int, int) {
        // Zero clears the highlight, since DrawContent marks a station only when the index is 1 or
        // more.
        if (g_currentStation != 0) g_currentStation = 0;
        m_frame->update();
        m_frame->WarpCursor(QPoint(g_sectionCursorPos.x, g_sectionCursorPos.y));
    };
    m_frame->onViewModeEnded = [this](bool) {
        // The view mode ends only when its button is unchecked.
        SyncModeButtons();
        setFocus();
    };

    // Closed clears this registration only while it still points at this window.
    SetToolWindow(ToolWindow::kLongSection, this);
    SectionFrame& f = m_frame->Frame();
    f.gridInterval = 20.0;
    f.verticalScale = 1.0;
    m_gridBox->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    m_scaleBox->setText(QString::fromStdString(SectionOneDecimalText(f.verticalScale)));
    // 820 by 480 is passed as the fallback size.
    RestorePlace(QSize(820, 480));
}

CLongSectionDlg::~CLongSectionDlg() { Closed(); }

void CLongSectionDlg::Closed() {
    // The flag keeps this to one run. CloseToolWindow calls it and then close(), whose closeEvent
    // calls it again, and the destructor calls it a third time.
    if (m_closed) return;
    m_closed = true;
    if (GetToolWindow(ToolWindow::kLongSection) == this) ClearToolWindow(ToolWindow::kLongSection, this);
    // A newer window may own the globals already.
    if (!GetToolWindow(ToolWindow::kLongSection)) LongSectionWindowClosed();
}

void CLongSectionDlg::CloseToolWindow() {
    Closed();
    close();
}

void CLongSectionDlg::closeEvent(QCloseEvent* event) {
    Closed();
    // Not QDialog's: it would ask reject(), which keeps the window open for Esc.
    QWidget::closeEvent(event);
}

void CLongSectionDlg::SyncModeButtons() {
    // The global view mode is the source; the two buttons and the frame's viewMode follow it, and
    // the cursor is then chosen for the new mode.
    m_zoomButton->setChecked(g_longSectionViewMode == kSectionViewZoomBox);
    m_moveButton->setChecked(g_longSectionViewMode == kSectionViewMove);
    m_frame->viewMode = g_longSectionViewMode;
    m_frame->UpdateCursor();
}

void CLongSectionDlg::DrawContent(QPainter& p) {
    SectionFrame& f = m_frame->Frame();
    // Colours are read from the table on each paint, so a colour change shows on the next repaint.
    // They are set before the early return, so an empty station list still gets the right
    // background and grid.
    m_frame->background = g_sectionViewColors[9];
    m_frame->grid = g_sectionViewColors[4];
    m_frame->labels = g_sectionViewColors[7];
    m_frame->readout = g_sectionViewColors[8];
    if (g_stationCount < 1 || !g_stations) return;
    auto toQ = [&f](SectionWorld w) {
        const SectionPixel px = SectionWorldToScreen(f, w.offset, w.height);
        return QPoint(px.x, px.y);
    };
    SectionPixel mark{};
    // Stations are indexed from 1, so the count is capped at the block size minus one. The
    // highlight is capped too: for example, current station 12 with 10 stations marks station 10.
    const int32_t stationCount = std::min(g_stationCount, g_stationsBlock.Size() - 1);
    const int32_t highlighted = std::min(g_currentStation, stationCount);
    if (highlighted >= 1) {
        const StationRecord& s = g_stations[highlighted];
        mark = PlaceSectionMark(f, s.addedDistance, s.groundZ, g_sectionCursorPos);
    }
    // The crossing line goes down first and the ground line is drawn over it. Each ground point
    // then gets a 4-pixel circle, and the highlighted station gets a 6-pixel circle on top.
    const std::vector<SectionWorld> crossings = LongCrossingLine();
    p.setPen(SectionColor(g_sectionViewColors[10]));
    for (size_t k = 1; k < crossings.size(); ++k) p.drawLine(toQ(crossings[k - 1]), toQ(crossings[k]));
    const std::vector<LongSectionMark> ground = LongSectionGroundLine();
    p.setPen(SectionColor(g_sectionViewColors[1]));
    for (size_t k = 1; k < ground.size(); ++k) p.drawLine(toQ(ground[k - 1].at), toQ(ground[k].at));
    p.setPen(SectionColor(g_sectionViewColors[10]));
    p.setBrush(SectionColor(g_sectionViewColors[5]));
    for (const LongSectionMark& m : ground) {
        const QPoint q = toQ(m.at);
        p.drawEllipse(QRect(q.x() - 2, q.y() - 2, 4, 4));
    }
    if (highlighted >= 1) {
        p.setBrush(SectionColor(g_sectionViewColors[6]));
        p.drawEllipse(QRect(mark.x - 3, mark.y - 3, 6, 6));
    }
    // The brush is cleared so the frame's later labels, readout and rubber band are not filled.
    p.setBrush(Qt::NoBrush);
}

void CLongSectionDlg::ApplyBox(QLineEdit* box) {
    SectionFrame& f = m_frame->Frame();
    double v = 0;
    // A value is applied only when it parses and Enter committed it. The box is then rewritten
    // from the frame, so leaving a box without Enter throws away what was typed.
    if (box == m_gridBox) {
        if (SectionBoxNumber(box, "方眼", m_enterPressed, &v) && m_enterPressed) ApplySectionGridInterval(f, v);
        box->setText(QString::fromStdString(SectionOneDecimalText(f.gridInterval)));
    } else if (box == m_scaleBox) {
        if (SectionBoxNumber(box, "縦倍率", m_enterPressed, &v) && m_enterPressed)
            ApplyLongSectionVerticalScale(f.verticalScale, v);
        box->setText(QString::fromStdString(SectionOneDecimalText(f.verticalScale)));
    }
    m_frame->update();
}

bool CLongSectionDlg::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && event->type() == QEvent::FocusOut) {
        ApplyBox(box);
        m_enterPressed = false;
        return false;
    }
    if (box && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The flag is set around ApplyBox so the value is applied. clearFocus then triggers a
        // focus-out ApplyBox with the flag false, which only rewrites the text.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            m_enterPressed = true;
            ApplyBox(box);
            m_enterPressed = false;
            box->clearFocus();
            return true;
        }
        // Esc is swallowed so QDialog does not reject the window.
        if (k->key() == Qt::Key_Escape) return true;
        const bool leftRight = k->key() == Qt::Key_Left || k->key() == Qt::Key_Right;
        // Up and Down always pan. Left and Right pan only from the scale box, because in the grid
        // box they move the text cursor.
        if (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down || (leftRight && box != m_gridBox)) {
            keyPressEvent(k);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CLongSectionDlg::keyPressEvent(QKeyEvent* event) {
    // The shared handler's Enter sets m_enterPressed and clears focus, so a box's focus-out
    // applies its value.
    if (!HandleSectionWindowKey(this, m_frame, event, m_enterPressed)) QDialog::keyPressEvent(event);
}

void InstallLongSectionWindow(QWidget* frame, FrameCommandTarget& commands) {
    // Each command opens a new window; it deletes itself on close through WA_DeleteOnClose.
    commands.SetHandler(32823, [frame] { OnLongSectionCommand([frame] { (new CLongSectionDlg(frame))->show(); }); });
}
