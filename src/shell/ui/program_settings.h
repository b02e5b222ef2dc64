#pragma once
// The program's own settings file in the settings folder (recent files, window placement).
#include <QSettings>

QSettings ProgramSettings();
