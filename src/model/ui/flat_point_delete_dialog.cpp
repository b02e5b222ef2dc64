/*
 * Runs the flat point delete dialog modally, editing the caller's FlatPointDeleteValues in place.
 * The angle text is made from the stored angle at start, then checked and normalized on focus-out
 * and before each run. 実行 may be pressed many times while the dialog stays open, and each run
 * refreshes the title from m_values. キャンセル cancels the marks and keeps the dialog open; 閉じる
 * commits them and closes. Escape is swallowed, so the close box, which cancels the marks first,
 * is the only other way out.
 */
#include "model/ui/flat_point_delete_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ui/dialog_keys.h"
#include "shell/ui/enter_as_tab.h"

CFlatPointDeleteDlg::CFlatPointDeleteDlg(FlatPointDeleteValues& values, QWidget* parent)
    : QDialog(parent), m_values(values) {
    setObjectName("flatPointDeleteDialog");
    setWindowTitle(QString::fromStdString(m_values.title));
    m_angle = new QLineEdit(this);
    m_angle->setObjectName("1082");
    m_angle->setAlignment(Qt::AlignRight);
    m_angle->installEventFilter(this);
    // No button is auto-default, so Enter cannot press one.
    auto button = [this](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(id);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* run = button("実行", "1041");
    QPushButton* cancel = button("キャンセル", "1042");
    QPushButton* close = button("閉じる", "1");
    connect(run, &QPushButton::clicked, this, &CFlatPointDeleteDlg::OnExecute);
    connect(cancel, &QPushButton::clicked, this, &CFlatPointDeleteDlg::OnCancelMarks);
    connect(close, &QPushButton::clicked, this, &CFlatPointDeleteDlg::OnOK);

    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(new QLabel(QString::fromUtf8("削除角度"), this));
    angleRow->addWidget(m_angle, 1);
    angleRow->addWidget(new QLabel(QString::fromUtf8("度以下"), this));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run);
    buttons->addWidget(cancel);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(angleRow);
    layout->addLayout(buttons);
    InstallEnterAsTab(this);

    // OnInitDialog
    m_values.angleText = FlatPointAngleText(m_values.angle);
    m_angle->setText(QString::fromStdString(m_values.angleText));
}

void CFlatPointDeleteDlg::OnAngleKillFocus() {
    // A text that is no number is told and the angle stays.
    if (!TypedNumberLeft(m_angle, "削除角度",
                         [this] { m_angle->setText(QString::fromStdString(m_values.angleText)); }))
        return;
    m_values.angleText = m_angle->text().toStdString();
    FlatPointAngleLeft(m_values);
    m_angle->setText(QString::fromStdString(m_values.angleText));
}

void CFlatPointDeleteDlg::OnExecute() {
    // A button pressed by the keyboard leaves the field's text unread.
    if (!FieldsHoldNumbers({m_angle}, [this](QLineEdit*) { OnAngleKillFocus(); })) return;
    // The text is read again only when it differs from the accepted form, so an unchanged field is
    // neither told about again nor reformatted.
    if (m_angle->text().toStdString() != m_values.angleText) OnAngleKillFocus();
    FlatPointExecute(m_values);
    // The title is read again because FlatPointExecute may change m_values.title.
    setWindowTitle(QString::fromStdString(m_values.title));
}

void CFlatPointDeleteDlg::OnCancelMarks() {
    FlatPointCancelMarks(m_values);
    setWindowTitle(QString::fromStdString(m_values.title));
}

void CFlatPointDeleteDlg::OnOK() {
    // Closing through done rather than reject keeps the committed marks from being cancelled.
    FlatPointCommitMarks();
    done(1);
}

void CFlatPointDeleteDlg::reject() {
    // The close box drops the marks made so far, just as キャンセル does, before the dialog closes.
    FlatPointCancelMarks(m_values);
    QDialog::reject();
}

bool CFlatPointDeleteDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_angle && event->type() == QEvent::FocusOut) OnAngleKillFocus();
    return QDialog::eventFilter(watched, event);
}

void CFlatPointDeleteDlg::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted here so that it never reaches QDialog, which would reject.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CFlatPointDeleteDlg::Run(FlatPointDeleteValues& values, QWidget* parent) {
    CFlatPointDeleteDlg dialog(values, parent);
    dialog.exec();
}
