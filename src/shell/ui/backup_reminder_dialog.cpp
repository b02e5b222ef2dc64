/*
 * A modeless reminder window. It offers to save the document, save it under a new name, write the
 * backup snapshot now, or pick another backup file name. It deletes itself on close and clears the
 * shared g_backupReminderDlg pointer when that still names it, so the frame can tell whether a
 * reminder is open. A single-shot countdown closes it after kReminderCloseMs unless a button acts
 * first. The save buttons go through the frame's OnTimer and the snapshot through RunWhenIdle, so
 * none of them writes while a long operation is building data.
 */
#include "shell/ui/backup_reminder_dialog.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/backup_file.h"
#include "platform/busy.h"
#include "platform/message_box.h"
#include "shell/backup_reminder.h"
#include "shell/settings_file.h"
#include "shell/ui/main_frame.h"
#include "shell/work_folder.h"

CBackup_MSG::CBackup_MSG(CMainFrame* frame) : QDialog(frame), m_frame(frame) {
    setObjectName("backupReminder");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString::fromUtf8("ランダムファイル保存確認"));

    m_pathLabel = new QLabel(this);
    m_pathLabel->setObjectName("1241");
    auto* grid = new QGridLayout;
    // Each button's object name is its numeric control id, which Button() looks up. autoDefault is
    // off, so Enter in the window presses none of them.
    auto addButton = [&](int id, const char* text, int row, int col, void (CBackup_MSG::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        grid->addWidget(b, row, col);
        return b;
    };
    // Grid layout: the two saves on the first row, the backup actions on the second, and Close
    // alone at the right of the third.
    addButton(1043, "上書保存", 0, 0, &CBackup_MSG::OnSave);
    addButton(1044, "名前を付けて保存", 0, 1, &CBackup_MSG::OnSaveAs);
    addButton(1045, "一時ファイルに保存", 1, 0, &CBackup_MSG::OnWriteBackup);
    addButton(1242, "一時ﾌｧｲﾙ名変更", 1, 1, &CBackup_MSG::OnChangeBackupName);
    auto* closeButton = new QPushButton(QString::fromUtf8("閉じる"), this);
    closeButton->setObjectName("1188");
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    grid->addWidget(closeButton, 2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pathLabel);
    layout->addLayout(grid);
    ShowPath();

    // Started after the layout is built, so the countdown runs from when the window is shown; its
    // timeout closes the window like the Close button does.
    m_countdown.setSingleShot(true);
    connect(&m_countdown, &QTimer::timeout, this, &QDialog::close);
    m_countdown.start(kReminderCloseMs);
    show();
}

CBackup_MSG::~CBackup_MSG() {
    // Clears the shared pointer only when it still names this window, so a newer reminder is not
    // forgotten.
    if (g_backupReminderDlg == this) g_backupReminderDlg = nullptr;
}

QPushButton* CBackup_MSG::Button(int controlId) const {
    // Null for an id that no button carries.
    return findChild<QPushButton*>(QString::number(controlId));
}

void CBackup_MSG::ShowPath() {
    // Shows the global backup path as it is at the moment of the call; OnChangeBackupName calls
    // this again after changing it.
    m_pathLabel->setText("[" + QString::fromStdString(g_backupFilePath) + "]");
}

void CBackup_MSG::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // At the bottom-left corner of the view.
    if (QWidget* view = m_frame ? m_frame->ViewWidget() : nullptr) {
        const QPoint bottomLeft = view->mapToGlobal(QPoint(0, view->height()));
        // Moves up by the whole frame height, so the window's bottom edge, borders included, rests
        // on the view's bottom edge.
        move(bottomLeft.x(), bottomLeft.y() - frameGeometry().height());
    }
}

void CBackup_MSG::OnSave() {
    m_countdown.stop();
    // 98 asks the frame for a plain save (kind 1 in OnTimer), which the frame holds back until no
    // long operation runs.
    if (m_frame) m_frame->OnTimer(98);
    close();
}

void CBackup_MSG::OnSaveAs() {
    m_countdown.stop();
    // 97 is the save-as request (kind 2 in OnTimer).
    if (m_frame) m_frame->OnTimer(97);
    close();
}

void CBackup_MSG::OnWriteBackup() {
    m_countdown.stop();
    // As the save buttons do: clicked while a long operation passes messages on, the
    // snapshot would hold its half-built data in place of the backup before.
    RunWhenIdle("backup-snapshot", [] {
        // A non-zero result from WriteBackupFile is reported as a failure.
        if (WriteBackupFile(g_backupFilePath) != 0) ShowMessage("一時ファイルが作成できません");
    });
    // The window closes at once; the snapshot may still be waiting for idle time.
    close();
}

void CBackup_MSG::OnChangeBackupName() {
    // Paused so the window does not close under the file dialog; it restarts at the end whatever
    // the outcome.
    m_countdown.stop();
    std::string chosen;
    // A chooser set on the window takes the dialog's place; on a cancel, either one leaves chosen
    // empty.
    if (m_fileChooser) {
        chosen = m_fileChooser(g_backupFilePath);
    } else {
        QFileDialog dialog(this, "BackUp Files", QString::fromStdString(g_workFolder),
                           "Backup File (*.$BK *.$bk);;All Files (*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Added only when the typed name has no suffix of its own.
        dialog.setDefaultSuffix("$BK");
        dialog.selectFile(
            QString::fromStdString(std::filesystem::path(g_backupFilePath).filename().string()));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first().toStdString();
    }
    if (chosen.find_first_of("\r\n") != std::string::npos) {
        // The settings file holds the name on one line: read back at the next start, the
        // part before the break would be the backup, a file the snapshot then overwrites.
        ShowMessage("改行を含む名前はバックアップファイルに使えません。\n" + g_backupFilePath +
                        " のままにします。",
                    "", msg::kOk | msg::kIconWarning);
        // Clearing the choice keeps the old path, so the steps below are skipped.
        chosen.clear();
    }
    if (!chosen.empty()) {
        g_backupFilePath = chosen;
        ShowPath();
        // A return of 0 is treated as failure; the new path stays in effect in memory even then.
        if (WriteSettingsFile() == 0)
            ShowMessage("設定ファイルを保存できません。\n" + g_settingsFilePath, "",
                        msg::kOk | msg::kIconWarning);
    }
    m_countdown.start(kReminderCloseMs);
}
