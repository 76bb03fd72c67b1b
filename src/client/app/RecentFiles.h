// The most recently opened configurations, newest first, at most 20, kept in the settings file (section
// "RECENTFILES", "File0" the oldest). Two names of the same file count once; names keep their case and separators.
#pragma once

#include <QString>
#include <QStringList>

namespace kel {

class RecentFiles {
public:
    static constexpr int MaxFiles = 20;

    /// Reads the list from the settings file.
    explicit RecentFiles(QString settingsFile);

    const QStringList& Files() const { return m_Files; }
    /// Puts the file first; an earlier entry of the same file goes.
    void Add(const QString& file);
    void Remove(const QString& file);
    /// Writes the list; false when the file could not be written.
    bool Save() const;

private:
    QString m_SettingsFile;
    QStringList m_Files;
};

} // namespace kel
