/*
 * Holds the backup reminder's on/off flag, interval and backup path in globals and stores them in
 * the settings file as three lines, each ended by CRLF. SetDefaultSettingsPaths must run before
 * ReadSettingsFile or WriteSettingsFile, since both use g_settingsFilePath.
 */
#include "shell/settings_file.h"

#include <climits>
#include <cstdio>

#include "platform/folders.h"
#include "platform/number_field.h"
#include "platform/text_io.h"

int32_t g_backupReminder[2] = {0, 60};
std::string g_backupFilePath;
std::string g_settingsFilePath;

void SetDefaultSettingsPaths() {
    const auto folder = SettingsFolder();
    g_backupFilePath = (folder / "Quarvel_backup.$BK").string();
    g_settingsFilePath = (folder / "Quarvel_para").string();
}

int ReadSettingsFile() {
    std::FILE* f = std::fopen(g_settingsFilePath.c_str(), "rb");
    if (!f) return 0;
    std::string line;
    if (ReadTextLine(f, line)) {
        // A line that is not a whole number keeps the value in force.
        ParseIntegerField(line, INT32_MIN, INT32_MAX, &g_backupReminder[0]);
        if (ReadTextLine(f, line)) {
            // The lower bound of 1 is what rejects a zero or negative interval. The interval only
            // changes when the first line could be read.
            ParseIntegerField(line, 1, INT32_MAX, &g_backupReminder[1]);
            // An empty third line keeps the backup path already set.
            if (ReadTextLine(f, line) && !line.empty()) g_backupFilePath = line;
        }
    }
    std::fclose(f);
    return -1;
}

int WriteSettingsFile() {
    // Whole or not at all: a full disk keeps the settings stored before.
    const std::string text =
        FormatString("%d\r\n%d\r\n", g_backupReminder[0], g_backupReminder[1]) + g_backupFilePath + "\r\n";
    return WriteFileBytes(g_settingsFilePath, text) ? -1 : 0;
}

int ReminderIntervalMs(int32_t minutes) {
    // A count below 1 counts as 1 minute. For example, 30 minutes gives 1800000 ms, while 40000
    // minutes gives 2400000000 ms, which exceeds INT_MAX and is clamped to it.
    const long long ms = static_cast<long long>(minutes < 1 ? 1 : minutes) * 60000LL;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
