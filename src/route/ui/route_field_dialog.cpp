/*
 * A base for dialogs whose line-edit fields hand their value to the subclass's FieldLeft when they
 * are left. AddField registers each edit with its id and this dialog as its event filter.
 * eventFilter then turns a focus loss or Enter on a registered edit into one FieldLeft call, and
 * Enter also moves the focus on.
 */
#include "route/ui/route_field_dialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

QLineEdit* CRouteFieldDialog::AddField(QGridLayout* grid, int row, int id, const char* label) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::number(id));
    edit->installEventFilter(this);
    // The map is what eventFilter checks to ignore other watched objects; it also keeps each
    // edit's id for subclasses.
    m_fields[edit] = id;
    grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

bool CRouteFieldDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit != nullptr && m_fields.count(edit) != 0) {
        if (event->type() == QEvent::FocusOut) {
            // The message that a refused text brings takes the focus: that is no second leave.
            if (m_leaving) return QDialog::eventFilter(watched, event);
            m_leaving = true;
            FieldLeft(edit);
            m_leaving = false;
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // The guard stays set while FieldLeft runs, so a focus loss that FieldLeft itself
                // causes does not store the field a second time.
                m_leaving = true;
                FieldLeft(edit);
                m_leaving = false;
                focusNextChild();
                // Consuming Enter keeps it from the dialog's own key handling.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
