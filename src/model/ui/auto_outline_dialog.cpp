/*
 * Runs the automatic outline dialog modally over one maximum distance held in m_values, which
 * OpenAutoOutlineDialog fills when the dialog is built. Typed text is checked and applied on
 * focus-out, when Enter runs, and when 実行 is pressed. The mouse wheel over the focused edit turns
 * the distance through AutoOutlineDistanceWheel. 実行 hands the values to RunAutoOutline, whose
 * result decides whether the dialog closes. Cancel, Escape and a right click call
 * CloseAutoOutlineDialog before closing, and the destructor clears g_autoOutlineWnd however the
 * dialog ends.
 */
#include "model/ui/auto_outline_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "shell/ui/dialog_keys.h"

CAutoOutlineDlg::CAutoOutlineDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("autoOutlineDialog");
    setWindowTitle(QString::fromUtf8("外周自動設定"));
    m_distance = new QLineEdit(this);
    m_distance->setObjectName("1011");
    m_distance->setAlignment(Qt::AlignRight);
    m_run = new QPushButton(QString::fromUtf8("実行"), this);
    m_run->setObjectName("1191");
    m_cancel = new QPushButton(QString::fromUtf8("ｷｬﾝｾﾙ"), this);
    m_cancel->setObjectName("2");

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QString::fromUtf8("最大距離"), this));
    row->addWidget(m_distance, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_run);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);

    // m_values must be filled before the edit is given distanceText below.
    OpenAutoOutlineDialog(m_values);
    m_distance->setText(QString::fromStdString(m_values.distanceText));
    // The filter sends the edit's focus-out, Enter and wheel events through eventFilter.
    m_distance->installEventFilter(this);
    connect(m_run, &QPushButton::clicked, this, &CAutoOutlineDlg::OnRun);
    connect(m_cancel, &QPushButton::clicked, this, &CAutoOutlineDlg::reject);
}

CAutoOutlineDlg::~CAutoOutlineDlg() { g_autoOutlineWnd = 0; }

void CAutoOutlineDlg::Run(QWidget* parent) {
    CAutoOutlineDlg dialog(parent);
    dialog.exec();
}

void CAutoOutlineDlg::ApplyTypedDistance() {
    // A text that is no number is told and stays to be put right; the distance is kept.
    if (!TypedNumberLeft(m_distance, "最大距離", [] {})) return;
    m_values.distanceText = m_distance->text().toStdString();
    AutoOutlineDistanceLeft(m_values);
    // The field is rewritten from m_values, so it shows the distanceText that
    // AutoOutlineDistanceLeft left.
    m_distance->setText(QString::fromStdString(m_values.distanceText));
}

bool CAutoOutlineDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_distance) {
        if (event->type() == QEvent::FocusOut) {
            ApplyTypedDistance();
        } else if (event->type() == QEvent::KeyPress) {
            // Enter in the edit takes the distance and runs, as a user who typed it expects.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (m_run->isEnabled()) m_run->click();
                // The key is consumed even while 実行 is disabled, so neither the edit nor the
                // dialog's own Enter handling acts on it.
                return true;
            }
        } else if (event->type() == QEvent::Wheel && m_distance->hasFocus()) {
            AutoOutlineDistanceWheel(static_cast<QWheelEvent*>(event)->angleDelta().y(), m_values);
            m_distance->setText(QString::fromStdString(m_values.distanceText));
            // Consuming the wheel keeps the event from being handled a second time by the edit or
            // its parents.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CAutoOutlineDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        CloseAutoOutlineDialog();
        // QDialog::reject is called directly, not the override, so CloseAutoOutlineDialog runs
        // only once.
        QDialog::reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CAutoOutlineDlg::reject() {
    // Cancel, Escape and the close box all reach here, so each of them calls
    // CloseAutoOutlineDialog.
    CloseAutoOutlineDialog();
    QDialog::reject();
}

void CAutoOutlineDlg::OnRun() {
    if (!FieldsHoldNumbers({m_distance}, [this](QLineEdit*) { ApplyTypedDistance(); })) return;
    // While the edit still has focus, as after Enter, no focus-out has applied its text yet.
    if (m_distance->hasFocus()) ApplyTypedDistance();
    // The walk passes messages on while it runs: nothing here may be pressed meanwhile.
    setEnabled(false);
    const bool close = RunAutoOutline(m_values);
    setEnabled(true);
    // When RunAutoOutline returns false the dialog stays open and keeps its values.
    if (close) QDialog::accept();
}
