// The list of recently used files in the File menu: most recent first, at most a number of entries, kept in an
// INI file or the user settings. The list itself is free of widgets; RecentFilesMenu shows it in a menu.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QSettings;

namespace kel {

class RecentFiles {
public:
    explicit RecentFiles(int maxFiles = 20) : m_MaxFiles(maxFiles) {}

    /// Only a positive number is taken; a smaller list drops its oldest entries.
    void SetMaxFiles(int maxFiles);
    int MaxFiles() const { return m_MaxFiles; }
    /// Puts the file on top. The name keeps its letter case and separators; an entry naming the same file (the
    /// same canonical path) goes.
    void AddFile(const QString& name);
    void Clear() { m_Files.clear(); }
    const QStringList& Files() const { return m_Files; }
    /// The menu captions: "&1 " and the name, "&2 " and the name, and so on.
    QStringList Captions() const;

    /// Reads the list from the section "RECENTFILES" of the settings, keys "File0" (the oldest) upward, up to the
    /// first empty value or the most entries.
    void Load(QSettings& settings);
    /// Writes the list there, the most recent under the highest number.
    void Save(QSettings& settings) const;

private:
    QStringList m_Files;
    int m_MaxFiles;
};

/// Where the entries go in the menu, relative to the anchor action.
enum class RecentFilesLocation { Before, After, Submenu };

/// Shows a recent-files list in a menu and reports the chosen file, which then moves to the top.
class RecentFilesMenu : public QObject {
    Q_OBJECT
public:
    /// `anchor` is an action of `menu`, or with Submenu an action whose menu receives the entries.
    RecentFilesMenu(RecentFiles& files, QMenu* menu, QAction* anchor, RecentFilesLocation location,
                    QObject* parent = nullptr);
    ~RecentFilesMenu() override;

    /// Adds the file to the list and shows the list anew.
    void AddFile(const QString& name);
    /// Makes the entries anew from the list.
    void Refresh();
    const QList<QAction*>& Entries() const { return m_Entries; }

signals:
    void fileOpen(const QString& name);

private:
    RecentFiles& m_Files;
    QMenu* m_Menu;
    QAction* m_Anchor;
    RecentFilesLocation m_Location;
    QList<QAction*> m_Entries;
};

} // namespace kel
