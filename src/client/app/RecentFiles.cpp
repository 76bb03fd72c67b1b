/*
 * Keeps the list newest first in memory and oldest first in the settings file, so that reading the
 * keys upwards and adding each name rebuilds the order.
 */
#include "client/app/RecentFiles.h"

#include "client/app/FileNames.h"
#include "client/app/IniFile.h"
#include "client/app/UserMessage.h"

namespace kel {

namespace {
// Number 0 holds the oldest entry, the highest number the newest.
const QString Section = QStringLiteral("RECENTFILES");
QString Key(qsizetype i) {
    return QStringLiteral("File%1").arg(i);
}
} // namespace

RecentFiles::RecentFiles(QString settingsFile) : m_SettingsFile(std::move(settingsFile)) {
    IniFile file(m_SettingsFile);
    for (int i = 0; i != MaxFiles; ++i) {
        QString name = file.Value(Section, Key(i));
        // The first empty key ends the list; later keys are not read.
        if (name.isEmpty())
            break;
        Add(name);
    }
}

void RecentFiles::Remove(const QString& file) {
    m_Files.removeIf([&](const QString& known) { return SameFile(known, file); });
}

void RecentFiles::Add(const QString& file) {
    Remove(file);
    m_Files.prepend(file);
    while (m_Files.size() > MaxFiles)
        m_Files.removeLast();
}

bool RecentFiles::Save() const {
    IniFile file(m_SettingsFile);
    // Writes every slot, so that a shortened list leaves no old names behind. With 3 files, File0
    // gets m_Files[2], File2 gets m_Files[0] and File3 onwards are blanked.
    for (qsizetype i = 0; i != MaxFiles; ++i)
        file.SetValue(Section, Key(i), i < m_Files.size() ? m_Files[m_Files.size() - 1 - i] : QString());
    if (file.Save())
        return true;
    LogText(QStringLiteral("Cannot write ") + file.Path());
    return false;
}

} // namespace kel
