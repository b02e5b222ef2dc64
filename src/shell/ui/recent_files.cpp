/*
 * Keeps the recent files under keys File1 to FilekSize, the newest first. Empty keys are skipped
 * on reading, so the list closes up.
 */
#include "shell/ui/recent_files.h"

#include "shell/ui/program_settings.h"

QStringList RecentFileList::Files() const {
    QSettings s = ProgramSettings();
    QStringList files;
    for (int i = 1; i <= kSize; ++i) {
        const QString path = s.value(QString("Recent File List/File%1").arg(i)).toString();
        if (!path.isEmpty()) files << path;
    }
    return files;
}

void RecentFileList::Store(const QStringList& files) {
    QSettings s = ProgramSettings();
    for (int i = 1; i <= kSize; ++i) {
        const QString key = QString("Recent File List/File%1").arg(i);
        // Keys past the list's end are removed, so no stale entry remains.
        if (i <= files.size())
            s.setValue(key, files[i - 1]);
        else
            s.remove(key);
    }
}

void RecentFileList::Add(const QString& path) {
    QStringList files = Files();
    // A path already in the list moves to the front: [a, b, c] plus b gives [b, a, c].
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kSize) files.removeLast();
    Store(files);
}

void RecentFileList::Remove(const QString& path) {
    QStringList files = Files();
    files.removeAll(path);
    Store(files);
}
