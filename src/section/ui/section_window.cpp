/*
 * Keeps a section window's screen place in a rect shared by reference: once RestorePlace has run,
 * every move and resize writes the window's rect back. TakeControls copies the pointers built by
 * BuildSectionFrameControls into these members.
 */
#include "section/ui/section_window.h"

#include <QMoveEvent>
#include <QResizeEvent>

#include "section/cross_section_edit.h"
#include "section/ui/section_frame_controls.h"
#include "section/ui/section_frame_widget.h"

void CSectionWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    StorePlace();
}

void CSectionWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    StorePlace();
}

void CSectionWindow::TakeControls(const SectionFrameControls& c) {
    m_showPrevious = c.showPrevious;
    m_showNext = c.showNext;
    m_gridBox = c.gridBox;
    m_numberBox = c.numberBox;
    m_scaleBox = c.scaleBox;
    m_zoomButton = c.zoomButton;
    m_moveButton = c.moveButton;
}

void CSectionWindow::RestorePlace(QSize fallback) {
    RestoreSectionWindowRect(this, m_place, fallback);
    // The shared cursor is put in the middle of the frame, e.g. (400, 250) for an 800×500 frame.
    g_sectionCursorPos = {m_frame->width() / 2, m_frame->height() / 2};
    m_placed = true;
    StorePlace();
}

void CSectionWindow::StorePlace() {
    // Layout passes while the window is built move it before it has a place of its own.
    if (m_placed) StoreSectionWindowRect(this, m_place);
}
