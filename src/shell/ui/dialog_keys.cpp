/*
 * Implements the shared dialog key handling and the number checks for line edits. DialogKeyFilter
 * sees every key press in the application but acts only on those aimed at its dialog or a control
 * inside it. On Enter or Esc it records which key it was, mirrors that into any flags the dialog
 * bound, and emits a signal; it then turns Enter into a Tab sent to the dialog. The free functions
 * are called from dialogs' own event filters, focus-out handlers and buttons.
 */
#include "shell/ui/dialog_keys.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "platform/number_field.h"

DialogKeyFilter::DialogKeyFilter(QWidget* dialog) : QObject(dialog), m_dialog(dialog) {
    // Application-wide, because a key goes to the focused control, not to the dialog.
    qApp->installEventFilter(this);
}

void DialogKeyFilter::BindFlags(bool* enterPressed, bool* escapePressed) {
    m_boundEnter = enterPressed;
    m_boundEscape = escapePressed;
}

// Writes the filter's own flags and, when bound, the dialog's; a bound pointer must stay valid for
// as long as the filter lives.
void DialogKeyFilter::SetFlags(bool enter, bool escape) {
    m_enter = enter;
    m_escape = escape;
    if (m_boundEnter) *m_boundEnter = enter;
    if (m_boundEscape) *m_boundEscape = escape;
}

bool DialogKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    // m_movingFocus lets the Tab sent below pass through untouched. Without it, that Tab would
    // reach SetFlags here and clear the Enter flag just set. A destroyed dialog, read as null
    // through the QPointer, turns the filter off.
    if (event->type() != QEvent::KeyPress || !m_dialog || m_movingFocus) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Popups (a combo's open list) are windows of their own and keep their keys.
    if (!widget || (widget != m_dialog && !m_dialog->isAncestorOf(widget))) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Every key press inside the dialog clears both flags first, so the flags describe only the
    // latest key.
    SetFlags(false, false);
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !widget->property("keepsEnter").toBool()) {
        SetFlags(true, false);
        emit enterPressed();
        // A slot on enterPressed may have closed and deleted the dialog; the press is still
        // consumed.
        if (!m_dialog) return true;
        // A Tab to the window moves the focus whatever control has it (a text box would
        // take a Tab of its own).
        m_movingFocus = true;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(m_dialog, &tab);
        m_movingFocus = false;
        return true;
    }
    if (key == Qt::Key_Escape) {
        SetFlags(false, true);
        emit escapePressed();
        // Consumed, so the dialog's own Esc handling never sees the key.
        return true;
    }
    return false;
}

bool TypedNumberLeft(QLineEdit* field, const char* name, const std::function<void()>& restore) {
    // Guards against re-entry while the message is up. The message takes the focus, which fires
    // the field's focus-out again; that second call returns false without a second message.
    static bool telling = false;
    if (telling) return false;
    const std::string text = field->text().toStdString();
    double value = 0;
    if (ParseNumberField(text, &value)) return true;
    telling = true;
    // Called to tell the user about the field by name; the value it may write is not used here.
    ReadTypedNumber(text, name, &value);
    telling = false;
    // Runs after the message closes and puts the kept value back into the field.
    restore();
    return false;
}

bool FieldsHoldNumbers(const std::vector<QLineEdit*>& fields, const std::function<void(QLineEdit*)>& left) {
    for (QLineEdit* field : fields) {
        double value = 0;
        // Null and disabled fields are skipped, so a greyed-out field with bad text never blocks
        // the button.
        if (!field || !field->isEnabled() || ParseNumberField(field->text().toStdString(), &value)) continue;
        // Only the first failing field is handled. For fields A (valid), B (bad) and C (bad), only
        // B gets the message and the focus.
        left(field);
        field->setFocus();
        field->selectAll();
        return false;
    }
    return true;
}

DialogKeyFilter* InstallDialogKeyFilter(QWidget* dialog) { return new DialogKeyFilter(dialog); }

void OnStartButton(QDialog* dialog) { dialog->done(kDialogStarted); }
void OnAbortButton(QDialog* dialog) { dialog->done(kDialogAborted); }

bool LineEditLeft(QObject* watched, QEvent* event, const std::function<void(QLineEdit*)>& left) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return false;
    // FocusOut is not consumed, so the edit still loses its focus normally.
    if (event->type() == QEvent::FocusOut) {
        left(edit);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            left(edit);
            // Enter is consumed, so it does not also reach the dialog's default button.
            return true;
        }
    }
    return false;
}
