/*
 * A modeless grid window whose subclasses supply the table's size, the cell texts and the storing
 * of edits. The constructor builds a flex grid with a fixed header row and column, a hidden
 * one-line editor inside the grid's viewport, and a button row below. It also registers the window
 * in its tool-window slot. eventFilter routes wheel, Tab and typed keys on the grid, and Enter,
 * Tab, Escape and focus loss on the editor. StoreAndMove passes the edited text to StoreCell.
 * m_editRow and m_editCol at 0,0 mean no edit is open.
 */
#include "route/ui/route_list_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "shell/ui/flex_grid.h"

CRouteListWindow::CRouteListWindow(ToolWindow slot, const char* objectName, const char* title,
                                   int columns, QWidget* parent)
    : QDialog(parent), m_slot(slot) {
    setObjectName(objectName);
    setWindowTitle(QString::fromUtf8(title));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Row 0 and column 0 are fixed headers, so data cells start at (1,1).
    m_grid = new CMSFlexGrid(this);
    m_grid->setObjectName("1257");
    m_grid->SetCols(columns);
    m_grid->SetRows(40);
    m_grid->SetFixedRows(1);
    m_grid->SetFixedCols(1);
    m_editor = new QLineEdit(m_grid->viewport());
    m_editor->setObjectName("1258");
    m_editor->hide();
    // Filters on the editor, the viewport and the grid let eventFilter see their keys, wheel
    // events and focus changes.
    m_editor->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    m_grid->installEventFilter(this);
    connect(m_grid, &CMSFlexGrid::Click, this, [this] { GridClicked(); });
    connect(m_grid, &CMSFlexGrid::RowColChange, this, [this] { CurrentCellChanged(); });
    // A scroll moves the cell out from under the editor, so the edit is dropped.
    connect(m_grid, &CMSFlexGrid::Scroll, this, [this] { HideEditor(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_grid, 1);
    m_buttons = new QHBoxLayout;
    layout->addLayout(m_buttons);
    // The starting width is 90 per column plus 40: five columns give 490.
    resize(columns * 90 + 40, 420);
    // Open beside the main window's middle, out of the way of the view.
    if (parent) {
        const QRect frame = parent->window()->geometry();
        move(frame.left() + 80, frame.top() + frame.height() / 2 + 20);
    }
    // The destructor and CloseToolWindow clear this slot again, which is how ToggleWindow finds an
    // open window.
    SetToolWindow(slot, this);
}

CRouteListWindow::~CRouteListWindow() { ClearToolWindow(m_slot, this); }

void CRouteListWindow::CloseToolWindow() {
    // With WA_DeleteOnClose, close() deletes the window later, so the slot is freed right away.
    ClearToolWindow(m_slot, this);
    close();
}

QPushButton* CRouteListWindow::AddButton(int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text), this);
    button->setObjectName(QString::number(id));
    // With autoDefault off, no button turns into the default that Enter would press.
    button->setAutoDefault(false);
    m_buttons->addWidget(button);
    return button;
}

void CRouteListWindow::AddToButtonRow(QWidget* widget) { m_buttons->addWidget(widget); }

void CRouteListWindow::SetColumnWidths(int parts) {
    m_widthParts = parts;
    // Example: a width of 926 leaves 900 usable; with 9 parts column 0 gets 100, and with five
    // columns the other four get 800/4 = 200 each. Narrow windows still divide at least 100.
    const int usable = std::max(width() - 26, 100);
    const int first = usable / parts;
    const int others = m_grid->GetCols() > 1 ? (usable - first) / (m_grid->GetCols() - 1) : 0;
    m_grid->SetColWidth(0, first);
    for (int c = 1; c < m_grid->GetCols(); ++c) m_grid->SetColWidth(c, others);
}

void CRouteListWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Resizing changes the cell geometry under the editor, so the edit is dropped and the widths
    // are recomputed with the last parts.
    HideEditor();
    SetColumnWidths(m_widthParts);
}

void CRouteListWindow::FormatRow(int32_t r) {
    if (r < 1) return;
    // The grid is kept at least two rows past r: with 40 rows, r = 38 grows it to 41, so rows 39
    // and 40 follow.
    if (r >= m_grid->GetRows() - 2) m_grid->SetRows(r + 3);
    for (int c = 0; c < m_grid->GetCols(); ++c) m_grid->SetTextMatrix(r, c, CellText(r, c));
}

void CRouteListWindow::FormatRows(int32_t first, int32_t last) {
    // Repaints are held off so a block of rows paints once.
    m_grid->setUpdatesEnabled(false);
    for (int32_t r = std::max(first, 1); r <= last; ++r) FormatRow(r);
    m_grid->setUpdatesEnabled(true);
}

void CRouteListWindow::Refresh() {
    // Rows past the table are rewritten too, which blanks them: with 40 grid rows and 10 entries,
    // rows 1–39 are written and 11–39 come out empty.
    FormatRows(1, std::max<int32_t>(m_grid->GetRows() - 1, TableCount()));
}

GridSelection CRouteListWindow::Selection() const {
    return {m_grid->GetRow(), m_grid->GetCol(), m_grid->GetRowSel(), m_grid->GetColSel()};
}

void CRouteListWindow::FocusGrid() { m_grid->setFocus(Qt::OtherFocusReason); }

void CRouteListWindow::OpenEditor(const QString* text) {
    m_editRow = m_grid->GetRow();
    m_editCol = m_grid->GetCol();
    m_grid->scrollToItem(m_grid->item(m_editRow, m_editCol));
    m_editor->setGeometry(m_grid->GetCellLeft(), m_grid->GetCellTop(), m_grid->GetCellWidth(),
                          m_grid->GetCellHeight());
    m_editor->setText(text ? *text : m_grid->GetTextMatrix(m_editRow, m_editCol));
    // The whole text selected: typing replaces it, a click in the editor places the caret.
    m_editor->selectAll();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void CRouteListWindow::HideEditor() {
    m_editRow = m_editCol = 0;
    if (m_editor->isVisible()) {
        const bool hadFocus = m_editor->hasFocus();
        m_editor->hide();
        // Focus returns to the grid only if the editor held it, so hiding on a resize or scroll
        // does not steal focus from elsewhere.
        if (hadFocus) FocusGrid();
    }
}

void CRouteListWindow::GridClicked() {
    HideEditor();
    // A range selection leaves the editor closed.
    if (Selection().SingleCell()) OpenEditor();
}

void CRouteListWindow::NextCell(int32_t& row, int32_t& col) const {
    // From the last column the move wraps to column 1 of the next row. With 5 columns, (3,4)
    // becomes (4,1); the last cell of the last row stays put.
    if (col >= m_grid->GetCols() - 1) {
        if (row < m_grid->GetRows() - 1) {
            ++row;
            col = 1;
        }
    } else {
        ++col;
    }
}

void CRouteListWindow::PreviousCell(int32_t& row, int32_t& col) const {
    // From (1,1) nothing moves.
    if (col > 1) {
        --col;
    } else if (row > 1) {
        --row;
        col = m_grid->GetCols() - 1;
    }
}

void CRouteListWindow::StoreAndMove(bool forward) {
    if (m_editRow == 0 && m_editCol == 0) return;
    // HideEditor clears m_editRow and m_editCol, so the cell, its text and the target are taken
    // first.
    const int32_t row = m_editRow, col = m_editCol;
    const QString text = m_editor->text();
    int32_t nextRow = row, nextCol = col;
    if (forward) NextCell(nextRow, nextCol);
    else PreviousCell(nextRow, nextCol);
    HideEditor();
    // The target cell is chosen before storing, then set current and opened through GridClicked.
    StoreCell(row, col, text);
    m_grid->SetRow(nextRow);
    m_grid->SetCol(nextCol);
    GridClicked();
}

bool CRouteListWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport() && event->type() == QEvent::Wheel) {
        // The wheel goes to this window's one-row stepping instead of the grid's own scrolling.
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress && !m_editor->isVisible()) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Shift and keypad do not count as modifiers, so capitals and keypad digits still open the
        // editor.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            int32_t row = m_grid->GetRow(), col = m_grid->GetCol();
            if (key->key() == Qt::Key_Tab) NextCell(row, col);
            else PreviousCell(row, col);
            m_grid->SetRow(row);
            m_grid->SetCol(col);
            return true;
        }
        // Typing on the current cell starts its editor with what was typed.
        const QString typed = key->text();
        if (mods == Qt::NoModifier && !typed.isEmpty() && typed.at(0).isPrint() && m_grid->GetRow() >= 1 &&
            m_grid->GetCol() >= 1) {
            GridClicked();
            // Resent to the editor, the key replaces the text OpenEditor selected; if the
            // selection was a range, no editor opens and the key is dropped.
            if (m_editor->isVisible()) QApplication::sendEvent(m_editor, event);
            return true;
        }
    }
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab) {
                StoreAndMove(true);
                return true;
            }
            if (key == Qt::Key_Backtab) {
                StoreAndMove(false);
                return true;
            }
            // Up and Down, like Escape, drop the edit without storing.
            if (key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
                HideEditor();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut && m_editor->isVisible()) {
            // The editor lost the focus without Enter: nothing is stored.
            m_editRow = m_editCol = 0;
            m_editor->hide();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CRouteListWindow::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // Closing runs only when the close was accepted.
    if (event->isAccepted()) Closing();
}

void CRouteListWindow::keyPressEvent(QKeyEvent* event) {
    // Escape gives the focus to the grid; the window stays.
    if (event->key() == Qt::Key_Escape) {
        HideEditor();
        FocusGrid();
        return;
    }
    // QDialog's own handling would close the window on Escape, so Escape never reaches it.
    QDialog::keyPressEvent(event);
}

// One row per wheel step.
void CRouteListWindow::wheelEvent(QWheelEvent* event) {
    HideEditor();
    const int top = m_grid->GetTopRow();
    if (event->angleDelta().y() > 0) {
        // The wheel scrolls up only while row 1 is hidden, and down only while the last row is
        // hidden.
        if (!m_grid->GetRowIsVisible(1)) m_grid->SetTopRow(top - 1);
    } else if (event->angleDelta().y() < 0) {
        if (!m_grid->GetRowIsVisible(m_grid->GetRows() - 1)) m_grid->SetTopRow(top + 1);
    }
    // Accepting the wheel keeps it from passing on to the parent.
    event->accept();
}
