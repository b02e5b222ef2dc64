/*
 * The drawing area of a section window. It paints the background, grid, labels, pointer readout
 * and rubber-band feedback for its SectionFrame, and turns mouse input into view changes or calls
 * to the window's std::function members, each of which is checked before it is called. viewMode
 * decides what a left drag does: 0 calls the edit callbacks, 0x11 drags a zoom box applied on
 * release, and 0x80 pans. A right drag always pans and resets the mode on release. On resize, the
 * frame is set to span the widget.
 */
#include "section/ui/section_frame_widget.h"

#include "view/ui/tool_cursors.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

// The colour is packed as 0xRRGGBB; for example, 0x336699 gives red 0x33, green 0x66 and blue
// 0x99.
QColor SectionColor(uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

CSectionFrameWidget::CSectionFrameWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("1017");
    setMouseTracking(true);
    // A click takes the focus, so an edited box loses it and its focus-out handler runs.
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(100, 60);
}

void CSectionFrameWidget::WarpCursor(QPoint p) {
    // Only X11 lets a program put the pointer somewhere.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QCursor::setPos(mapToGlobal(p));
}

void CSectionFrameWidget::UpdateCursor() {
    int id = editCursor;
    // The zoom-box mode and the move mode have their own cursors, and the move cursor changes
    // while the left button is held. Other modes use editCursor, and 0 means the default cursor.
    if (viewMode == 0x11) id = 142;
    else if (viewMode == 0x80) id = m_leftDown ? 140 : 1029;
    if (id != 0)
        setCursor(LoadToolCursor(id));
    else
        unsetCursor();
}

void CSectionFrameWidget::resizeEvent(QResizeEvent*) {
    m_frame.left = 0;
    m_frame.top = 0;
    m_frame.right = width();
    m_frame.bottom = height();
}

void CSectionFrameWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), SectionColor(background));
    // A frame this short shows only the background. updateScale runs before the grid so the grid
    // follows the current scale.
    if (m_frame.Height() < 2) return;
    if (updateScale) updateScale(m_frame);
    p.setPen(SectionColor(grid));
    const SectionGridLines g = ComputeSectionGrid(m_frame);
    for (int32_t r : g.rows) p.drawLine(0, r, width(), r);
    for (int32_t c : g.columns) p.drawLine(c, 0, c, height());
    if (drawContent) drawContent(p, m_frame);
    QFont font("Sans Serif");
    font.setPixelSize(12);
    p.setFont(font);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(SectionColor(background));
    p.setPen(SectionColor(labels));
    // Each label stands with the bottom of its text 6 pixels below its height line, or
    // rotated with that bottom 6 pixels right of its offset line; one that would not lie
    // wholly inside the frame is left out rather than cut at the edge.
    const QFontMetrics metrics(font);
    const QRect inside(0, 0, width(), height());
    const SectionLabels l = ComputeSectionLabels(m_frame);
    for (const SectionLabel& h : l.heights) {
        const QString text = QString::fromStdString(h.text);
        // For example, with a font height of 15 and a line at 100, the cell runs from 91 to 105
        // and the baseline is drawn at 106 minus the descent.
        const QRect cell(5, h.position + 6 - metrics.height(), metrics.horizontalAdvance(text), metrics.height());
        if (!inside.contains(cell)) continue;
        p.drawText(cell.left(), cell.bottom() + 1 - metrics.descent(), text);
    }
    for (const SectionLabel& o : l.offsets) {
        const QString text = QString::fromStdString(o.text);
        const int bottom = o.position + 6;
        // The rotated cell spans the text height left of the line's label bottom and the text
        // width up from 4 pixels above the widget's bottom. Drawing at -90 degrees makes the text
        // read upward and end there.
        const QRect cell(bottom - metrics.height(), height() - 4 - metrics.horizontalAdvance(text), metrics.height(),
                         metrics.horizontalAdvance(text));
        if (!inside.contains(cell)) continue;
        p.save();
        p.translate(bottom - metrics.descent(), height() - 4);
        p.rotate(-90);
        p.drawText(0, 0, text);
        p.restore();
    }
    if (m_frame.Contains(m_cursor.x(), m_cursor.y())) {
        const SectionWorld w = SectionScreenToWorld(m_frame, m_cursor.x(), m_cursor.y());
        // readoutText also learns whether an edit drag is under way; without it, world offset and
        // height are shown.
        const std::string text = readoutText ? readoutText(m_cursor.x(), m_cursor.y(), m_leftDown && viewMode == 0)
                                             : FormatSectionReadout(w.offset, w.height);
        p.setPen(SectionColor(readout));
        p.drawText(readoutX, 10 + 12, QString::fromStdString(text));
    }
    p.setBackgroundMode(Qt::TransparentMode);
    // XOR drawing in white shows the zoom box, or the rubber line when rubberLine is set, over
    // whatever is already painted.
    if (m_leftDown && viewMode == 0x11) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(Qt::white);
        p.drawRect(QRect(pressPos, lastPos).normalized());
    } else if (m_leftDown && rubberLine) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(Qt::white);
        p.drawLine(pressPos, lastPos);
    }
}

void CSectionFrameWidget::mousePressEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    setFocus();
    // Any press records the press position and takes the focus. A right press only starts a right
    // drag, and only a left press in mode 0 reaches onEditPress.
    pressPos = lastPos = pos;
    if (e->button() == Qt::RightButton) {
        m_rightDown = true;
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    m_leftDown = true;
    UpdateCursor();
    if (viewMode == 0 && onEditPress) onEditPress(pos.x(), pos.y());
    update();
}

void CSectionFrameWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    m_cursor = pos;
    if ((m_leftDown && viewMode == 0x80) || m_rightDown) {
        // The pan uses the step since lastPos, which is updated after each move, so the drag
        // follows the pointer. Hover fires only with the left button up and no right drag.
        SectionDragPan(m_frame, lastPos.x(), lastPos.y(), pos.x(), pos.y());
    } else if (m_leftDown && viewMode == 0 && onEditMove) {
        onEditMove(pos.x(), pos.y());
    } else if (!m_leftDown && onHover) {
        onHover(pos.x(), pos.y());
    }
    lastPos = pos;
    update();
}

void CSectionFrameWidget::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        m_rightDown = false;
        // A right release resets the mode without updating the cursor and passes true to
        // onViewModeEnded.
        viewMode = 0;
        if (onViewModeEnded) onViewModeEnded(true);
        update();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    m_leftDown = false;
    UpdateCursor();
    lastPos = pos;
    if (viewMode == 0x11) {
        // The zoom box runs from the press point to the release point; viewMode is left as it is
        // for the window's callback to settle.
        ApplyZoomBox(m_frame, pressPos.x(), pressPos.y(), pos.x(), pos.y());
        if (onViewModeEnded) onViewModeEnded(false);
    } else if (viewMode == 0x80) {
        if (onViewModeEnded) onViewModeEnded(false);
    } else if (onEditRelease) {
        onEditRelease(pos.x(), pos.y());
    }
    update();
}

void CSectionFrameWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton && onRightDoubleClick) {
        const QPoint pos = e->position().toPoint();
        onRightDoubleClick(pos.x(), pos.y());
        return;
    }
    if (e->button() == Qt::LeftButton && onLeftDoubleClick) {
        const QPoint pos = e->position().toPoint();
        onLeftDoubleClick(pos.x(), pos.y());
        return;
    }
    // A double-click with no matching callback is treated as another press.
    mousePressEvent(e);
}

void CSectionFrameWidget::wheelEvent(QWheelEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    // onWheel gets the first claim; when it returns true, the zoom about the pointer is skipped.
    if (onWheel && onWheel(delta > 0)) {
        e->accept();
        return;
    }
    SectionWheelZoom(m_frame, delta > 0, pos.x(), pos.y());
    update();
    e->accept();
}
