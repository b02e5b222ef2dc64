/*
 * Opens the program's INI settings file in the settings folder; each call returns a new QSettings.
 */
#include "shell/ui/program_settings.h"

#include "platform/folders.h"

QSettings ProgramSettings() {
    return QSettings(QString::fromStdString((SettingsFolder() / "nostrel-voda.conf").string()),
                     QSettings::IniFormat);
}
