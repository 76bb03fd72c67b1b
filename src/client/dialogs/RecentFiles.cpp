/*
 * Keeps a most-recent-first list of file names and mirrors it as actions in a menu. Names stay as
 * they were given but are compared by resolved path, so two spellings of one file share an entry.
 * Loading replays the stored names through the same insertion as a newly used file, which is why
 * saving writes them oldest first. The menu side refers to a list owned elsewhere and rebuilds its
 * actions after its own additions; a change made directly on the list shows only after Refresh.
 */
#include "client/dialogs/RecentFiles.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace kel {

namespace {

const QString Section = QStringLiteral("RECENTFILES");

/// The file that a name stands for: its canonical path when it exists, else its clean absolute path.
QString Canonical(const QString& name) {
    QFileInfo info(name);
    QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

void RecentFiles::SetMaxFiles(int maxFiles) {
    if (maxFiles <= 0)
        return;
    m_MaxFiles = maxFiles;
    while (m_Files.size() > m_MaxFiles)
        m_Files.removeLast();
}

void RecentFiles::AddFile(const QString& name) {
    QString file = Canonical(name);
    // Removing before prepending turns a repeated file into a move: adding b to [a, b, c] gives
    // [b, a, c].
    m_Files.removeIf([&](const QString& entry) { return Canonical(entry) == file; });
    m_Files.prepend(name);
    while (m_Files.size() > m_MaxFiles)
        m_Files.removeLast();
}

QStringList RecentFiles::Captions() const {
    QStringList captions;
    for (int i = 0; i < int(m_Files.size()); ++i)
        captions << QStringLiteral("&%1 %2").arg(i + 1).arg(m_Files[i]);
    return captions;
}

void RecentFiles::Load(QSettings& settings) {
    m_Files.clear();
    settings.beginGroup(Section);
    // The bound is the size of the list, not i, because AddFile merges names of the same file.
    for (int i = 0; int(m_Files.size()) < m_MaxFiles; ++i) {
        QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (file.isEmpty())
            break;
        AddFile(file);
    }
    settings.endGroup();
}

void RecentFiles::Save(QSettings& settings) const {
    settings.beginGroup(Section);
    // Empties the whole group first; otherwise a list that became shorter would leave old
    // higher-numbered keys for Load to read.
    settings.remove(QString());
    // The list [c, b, a] is stored as File0=a, File1=b, File2=c.
    for (int i = 0; i < int(m_Files.size()); ++i)
        settings.setValue(QStringLiteral("File%1").arg(i), m_Files[m_Files.size() - 1 - i]);
    settings.endGroup();
}

RecentFilesMenu::RecentFilesMenu(RecentFiles& files, QMenu* menu, QAction* anchor, RecentFilesLocation location,
                                 QObject* parent)
    : QObject(parent), m_Files(files), m_Menu(menu), m_Anchor(anchor), m_Location(location) {
    Refresh();
}

RecentFilesMenu::~RecentFilesMenu() {
    qDeleteAll(m_Entries);
}

void RecentFilesMenu::AddFile(const QString& name) {
    m_Files.AddFile(name);
    Refresh();
}

void RecentFilesMenu::Refresh() {
    qDeleteAll(m_Entries);
    m_Entries.clear();
    QMenu* target = m_Location == RecentFilesLocation::Submenu ? m_Anchor->menu() : m_Menu;
    if (!target)
        return;
    QAction* before = nullptr;
    if (m_Location == RecentFilesLocation::Before)
        before = m_Anchor;
    else if (m_Location == RecentFilesLocation::After) {
        QList<QAction*> actions = target->actions();
        qsizetype at = actions.indexOf(m_Anchor);
        // A null action makes insertAction append, which is right when the anchor is the last
        // action.
        before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    } else
        before = target->actions().value(0);
    const QStringList captions = m_Files.Captions();
    for (int i = 0; i < int(captions.size()); ++i) {
        auto* entry = new QAction(captions[i], target);
        QString file = m_Files.Files()[i];
        connect(entry, &QAction::triggered, this, [this, file] {
            emit fileOpen(file);
            AddFile(file);
        });
        target->insertAction(before, entry);
        m_Entries << entry;
    }
}

} // namespace kel
