// The steps of an export, free of widgets: the client writes no file itself. A scratch data item gets a rule
// that yields the exported values and a storage binding that names the file; updating it makes the libraries
// calculate and write. A file that is already there is moved aside first, because a bound storage that exists
// would receive the data in a temporary file; it comes back when the export fails.
#pragma once

#include "tree/api/Tree.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace kel {

/// The world file that a storage of the kind writes beside the file: ".tfw" for "tif", ".bmpw" for "bmp" and
/// "pal", in place of the file's extension; empty for the other kinds, which write none. A file of another name
/// beside the export is no file of the export's and is left alone.
QString WorldFileOf(const QString& file, const QString& storageKind);

/// The file that the libraries take an absolute name for: the name as written where that exists or nothing does,
/// else the one entry of its folder that has the name in other letter case, as they find files (HEIGHT.ASC is
/// height.asc). Other names stay as they are.
QString WrittenFileOf(const QString& file);

/// The file that an export to `file` writes: the name itself, or the file that a link of that name leads to, so
/// that the link stays a link and its target gets the new content (as the libraries write through links). Empty,
/// with the reason, for a link that leads nowhere.
QString ExportedFileOf(const QString& file, QString& reason);

/// Moves a file and the world file that its storage kind writes aside for the time of an export, and puts them back
/// unless told to drop them. The aside names are the file names with this process's mark and ".old", as the libraries'
/// safe writer makes them, so that a later write of the file removes what an export that was killed left.
class FileSetAside {
public:
    FileSetAside(const QString& file, const QString& storageKind);
    ~FileSetAside();
    FileSetAside(const FileSetAside&) = delete;
    FileSetAside& operator=(const FileSetAside&) = delete;
    /// Whether the file could be moved (or was not there); false leaves everything where it was.
    bool Ok() const { return m_Ok; }
    /// The file or world file that is a folder, a device or a pipe, which stays where it is; empty when none is.
    const QString& Folder() const { return m_Folder; }
    /// The file or world file that has no write access, which stays as it is; empty when none has.
    const QString& Protected() const { return m_Protected; }
    /// The export succeeded: the old files go.
    void Drop();

private:
    std::vector<std::pair<QString, QString>> m_Moved; // (original, aside)
    QString m_Folder;
    QString m_Protected;
    bool m_Ok = true;
    bool m_Dropped = false;
};

/// What one export did.
struct ExportResult {
    bool ok = false;
    QString reason;
};

/// Makes "GridData" under the scratch item with the rule, domain and values unit, binds it (or, with
/// `bindContainer`, the scratch item) to the file, updates the items and checks them. The old file is kept
/// aside and comes back on failure. The scratch item is marked for deletion on every way out.
struct ExportItemSpec {
    const KEL_TreeItem* domain = nullptr;
    const KEL_TreeItem* values = nullptr;
    QString rule;
};
ExportResult ExportToFile(KEL_TreeItem* scratch, const QString& file, const QString& storageKind,
                          const std::vector<std::pair<const char*, ExportItemSpec>>& items, bool bindContainer);

/// The rule of the ASCII grid of an item: the item itself, or its values looked up through the base grid.
QString GridExportRule(const QString& itemFullName, const QString& baseGridFullName);
/// The rule of a bitmap's class numbers: the item classified, then looked up through the base grid.
QString BitmapExportRule(const QString& itemFullName, const QString& classificationFullName,
                         const QString& baseGridFullName);

/// The storage kind of a bitmap file from its extension; a name without one gets ".bmp" and "bmp".
QString BitmapKind(QString& file);

} // namespace kel
