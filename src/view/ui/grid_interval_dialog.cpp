/*
 * Shows a modal dialog with one line edit, filled with the current grid interval text, and lets
 * the document services open it through a runner registered by InstallGridIntervalDialog. Leaving
 * the edit and pressing OK both check the text. TypedNumberLeft handles text that is not a number.
 * AcceptGridIntervalText applies a number or rejects it, and a rejection puts the current interval
 * text back. OK closes the dialog only once the text has been accepted.
 * UninstallGridIntervalDialog removes the runner.
 */
#include "view/ui/grid_interval_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include "model/document_services.h"
#include "shell/ui/dialog_keys.h"
#include "view/grid_interval.h"

CGridIntervalDlg::CGridIntervalDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CGridIntervalDlg");
    setWindowTitle(QString::fromUtf8("方眼間隔の設定"));
    // Read at construction, so each opening shows the interval in effect at that moment.
    m_edit = new QLineEdit(QString::fromStdString(GridIntervalText()), this);
    m_edit->setObjectName("1082");
    m_edit->setMaxLength(64);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("方眼の間隔"), this));
    row->addWidget(m_edit);
    row->addWidget(new QLabel("m", this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
    // The value counts as soon as the edit is left, so Esc keeps what was typed before it.
    // A text that is no number, or no interval, is told and the interval stays.
    auto restore = [this] { m_edit->setText(QString::fromStdString(GridIntervalText())); };
    auto leave = [restore](QLineEdit* edit) {
        // TypedNumberLeft is handed restore for its own failure case, and only a true result lets
        // the text reach AcceptGridIntervalText.
        if (TypedNumberLeft(edit, "方眼の間隔", restore) && !AcceptGridIntervalText(edit->text().toStdString()))
            restore();
    };
    connect(m_edit, &QLineEdit::editingFinished, this, [this, leave] { leave(m_edit); });
    connect(buttons, &QDialogButtonBox::accepted, this, [this, leave, restore] {
        // A false result stops here and the dialog stays open; leave is passed so the fields can
        // be run through the same leave path.
        if (!FieldsHoldNumbers({m_edit}, leave)) return;
        // Applied again even if leaving the edit already applied it. On rejection the kept value
        // comes back selected, so the next keystroke replaces it.
        if (!AcceptGridIntervalText(m_edit->text().toStdString())) {
            restore();
            m_edit->setFocus();
            m_edit->selectAll();
            return;
        }
        accept();
    });
    m_edit->selectAll();
}

void InstallGridIntervalDialog(QWidget* parent) {
    // If the parent widget is destroyed first, the QPointer yields null and the dialog opens
    // without a parent instead of on a dangling one.
    QPointer<QWidget> owner(parent);
    SetGridIntervalDialogRunner([owner] {
        // Lives on the stack and runs modally; it is destroyed when exec returns.
        CGridIntervalDlg dlg(owner.data());
        dlg.exec();
    });
}

void UninstallGridIntervalDialog() { SetGridIntervalDialogRunner(nullptr); }
