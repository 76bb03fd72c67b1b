#include "client/exports/ExportSteps.h"

#include "client/app/ItemHelpers.h"
#include "client/wizards/ParseResultContext.h"
#include "core/errors/KelException.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NativePath.h"
#include "core/streams/SafeFileWriter.h"
#include "tree/api/DataItems.h"
#include "tree/api/StorageManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace kel {

QString WorldFileOf(const QString& file, const QString& storageKind) {
    const QString kind = storageKind.toLower();
    QString extension;
    if (kind == QLatin1String("tif"))
        extension = QStringLiteral("tfw");
    else if (kind == QLatin1String("bmp") || kind == QLatin1String("pal"))
        extension = QStringLiteral("bmpw");
    else
        return {};
    // The extension replaces the image's own, in whatever case that was written, as the storages name it.
    const QFileInfo info(file);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}

QString WrittenFileOf(const QString& file) {
    // Only a name of this system's folders is looked up: a relative one is the libraries' to place, and one that
    // they cannot write (a drive or a server) they refuse themselves, naming it.
    if (!QFileInfo(file).isAbsolute() || file.contains(QLatin1Char(':')))
        return file;
    try {
        const QString found = QString::fromUtf8(ToNativePath(SharedStr(file.toUtf8().constData())).c_str());
        return found.isEmpty() ? file : found;
    } catch (const KelException&) {
        // Several entries differ from the name in letter case only: the write that follows names them.
        return file;
    }
}

QString ExportedFileOf(const QString& file, QString& reason) {
    const QFileInfo info(file);
    if (!info.isSymLink())
        return file;
    if (QString target = info.canonicalFilePath(); !target.isEmpty())
        return target;
    std::error_code error;
    const std::filesystem::path leadsTo = std::filesystem::read_symlink(file.toStdString(), error);
    reason = file + QStringLiteral(" is a link to ") + QString::fromStdString(leadsTo.string()) +
             QStringLiteral(", which is not there");
    return {};
}

FileSetAside::FileSetAside(const QString& file, const QString& storageKind) {
    for (const QString& name : {WrittenFileOf(file), WrittenFileOf(WorldFileOf(file, storageKind))}) {
        if (name.isEmpty() || !QFileInfo::exists(name))
            continue;
        // A folder, a device or a pipe of that name is no old version of the file, whatever the answer to the
        // question about it.
        if (!QFileInfo(name).isFile()) {
            m_Folder = name;
            m_Ok = false;
            return;
        }
        // A rename would not ask for the file's write access: a protected file, or world file, is not replaced.
        if (!IsFileOrDirWritable(SharedStr(name.toUtf8().constData()))) {
            m_Protected = name;
            m_Ok = false;
            return;
        }
        // The name carries this process's mark, as the files that the libraries set aside do: a user's own
        // ".old" stays untouched, and what an export that was killed set aside goes with the next write of the
        // file. A file of this mark is a leftover of this process, or of an ended one with the same number.
        const QString aside = name + QString::fromUtf8(ProcessFileMark().c_str()) + QStringLiteral(".old");
        if ((QFileInfo::exists(aside) && !QFile::remove(aside)) || !QFile::rename(name, aside)) {
            m_Ok = false;
            return;
        }
        m_Moved.emplace_back(name, aside);
    }
}

FileSetAside::~FileSetAside() {
    for (const auto& [original, aside] : m_Moved) {
        if (m_Dropped) {
            QFile::remove(aside);
        } else {
            // A failed export may have left a partial file: the old one takes its place again.
            QFile::remove(original);
            QFile::rename(aside, original);
        }
    }
}

void FileSetAside::Drop() {
    m_Dropped = true;
}

ExportResult ExportToFile(KEL_TreeItem* scratch, const QString& named, const QString& storageKind,
                          const std::vector<std::pair<const char*, ExportItemSpec>>& items, bool bindContainer) {
    ExportResult result;
    // The file of the name as the libraries find it, also in other letter case; a link of that name stays: what it
    // leads to is set aside and written, never the link itself.
    const QString file = ExportedFileOf(WrittenFileOf(named), result.reason);
    if (file.isEmpty())
        return result;
    FileSetAside aside(file, storageKind);
    if (!aside.Ok()) {
        if (!aside.Folder().isEmpty())
            result.reason = aside.Folder() + QStringLiteral(" is a folder, a device or a pipe: no file of that name "
                                                            "can be written");
        else if (!aside.Protected().isEmpty())
            result.reason = QStringLiteral("Write permission for '") + aside.Protected() + QStringLiteral("' denied");
        else
            result.reason = QStringLiteral("Unable to move the existing file ") + file + QStringLiteral(" aside");
        return result;
    }
    const QByteArray fileName = file.toUtf8();
    const QByteArray kind = storageKind.toUtf8();
    // The scratch item goes on every way out, before the old file is put back: its storage writes then.
    struct Drop {
        KEL_TreeItem* scratch;
        bool done = false;
        void Now() {
            if (!std::exchange(done, true))
                ErrorWatch().Try([&] { KEL_TreeItem_SetAutoDelete(scratch); });
        }
        ~Drop() { Now(); }
    } drop{scratch};
    ErrorWatch watch;
    std::vector<const KEL_TreeItem*> made;
    for (const auto& [name, spec] : items) {
        KEL_DataItem* item =
            watch.Try([&] { return KEL_CreateDataItem(scratch, name, AsUnit(spec.domain), AsUnit(spec.values), 0); });
        if (!item) {
            result.reason = watch.HasNew() ? watch.Text() : QStringLiteral("Unable to create new treeitem");
            return result;
        }
        auto* tree = const_cast<KEL_TreeItem*>(AsItem(item));
        const QByteArray rule = spec.rule.toUtf8();
        watch.Try([&] { KEL_TreeItem_SetExpr(tree, ""); });
        watch.Try([&] { KEL_TreeItem_SetExpr(tree, rule.constData()); });
        if (!bindContainer)
            watch.Try([&] { KEL_TreeItem_SetStorageManager(tree, fileName.constData(), kind.constData(), false); });
        made.push_back(tree);
    }
    if (bindContainer) {
        watch.Try([&] { KEL_TreeItem_SetStorageManager(scratch, fileName.constData(), kind.constData(), false); });
        SetPropertyText(scratch, "ViewData", file);
    }
    for (const KEL_TreeItem* item : made) {
        watch.Try([&] { KEL_TreeItem_Update(item); });
        // Success is the item's state: messages of the update have gone to the event log already, and an
        // update may report nothing and still leave the item failed.
        if (watch.Try([&] { return KEL_TreeItem_IsFailed(item); })) {
            const char* reason = watch.Try([&] { return KEL_TreeItem_GetFailReason(item); });
            result.reason = QString::fromUtf8(reason ? reason : "");
            if (result.reason.isEmpty())
                result.reason = watch.Text();
            return result;
        }
    }
    // The storage writes when its items go: drop them now, so that the file is complete when we answer.
    drop.Now();
    if (!QFileInfo::exists(file)) {
        result.reason = QStringLiteral("The export did not write ") + file;
        return result;
    }
    aside.Drop();
    // A kind that writes no world file leaves the world file alone, and with it what a killed export set aside of
    // it: those of both names go here.
    std::vector<SharedStr> written{SharedStr(file.toUtf8().constData())};
    if (const QString world = WorldFileOf(file, storageKind); !world.isEmpty())
        written.emplace_back(world.toUtf8().constData());
    try {
        RemoveLeftTransientFiles(written);
    } catch (const std::exception&) {
        // What was exported stands; the leftovers go with a later write.
    }
    result.ok = true;
    return result;
}

QString GridExportRule(const QString& itemFullName, const QString& baseGridFullName) {
    if (baseGridFullName.isEmpty())
        return itemFullName;
    return QStringLiteral("lookup(%1, %2)").arg(baseGridFullName, itemFullName);
}

QString BitmapExportRule(const QString& itemFullName, const QString& classificationFullName,
                         const QString& baseGridFullName) {
    QString rule = itemFullName;
    if (!classificationFullName.isEmpty())
        rule = QStringLiteral("classify(%1, %2)").arg(rule, classificationFullName);
    if (!baseGridFullName.isEmpty())
        rule = QStringLiteral("lookup(%1, %2)").arg(baseGridFullName, rule);
    return rule;
}

QString BitmapKind(QString& file) {
    const QFileInfo info(file);
    if (info.suffix().isEmpty()) {
        file += QStringLiteral(".bmp");
        return QStringLiteral("bmp");
    }
    return info.suffix().toLower();
}

} // namespace kel
