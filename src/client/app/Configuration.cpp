/*
 * Loads a configuration into the library's item tree, answers and stores its settings and colours,
 * and writes the tree back to a file. `Load` is the way in: it makes the object, lets `LoadTree`
 * read the tree and find the containers the client needs, and then reads and applies the colours.
 * Text settings come from the tree first and from the project's config.ini after that; whole
 * numbers come from the user's own file first and then from the same config.ini. A successful
 * `SaveAs` turns the object into the copy, so file name, path, config.ini and the process's
 * current directory change together.
 */
#include "client/app/Configuration.h"

#include "client/app/ClientSettings.h"
#include "client/app/FileNames.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeModel.h"

#include "core/api/Environment.h"
#include "storage/api/BmpColors.h"
#include "tree/api/DataStore.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"
#include "tree/reports/api/ConfigDump.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

namespace kel {

namespace {

// Shared by `ReadColors` and `SetColor`, so that a colour is read back from the section it was
// written to.
const QString ColorsSection = QStringLiteral("Colors");
/// The default colours of the viewer's bitmaps by index.
enum BmpColorIndex : quint32 { NoDataIndex = 255, BackgroundIndex = 256, RampStartIndex = 257, RampEndIndex = 258 };

/// The steps of a load go to the event log, and to the trace log while one is open.
void LogLoadStep(const QString& text) {
    LogText(text);
    // The text is an argument to "%s" and not the format itself, so a percent sign in a file name
    // is printed as it stands.
    KelSession::Call([&] { DBG_Trace("%s", text.toUtf8().constData()); });
}

} // namespace

// Swaps the lowest and the third byte and keeps the middle one; anything above 24 bits is dropped.
// Stored 0x0000FF becomes 0xFF0000, which is red.
quint32 RgbFromStored(quint32 bgr) {
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

quint32 StoredFromRgb(quint32 rgb) {
    return RgbFromStored(rgb); // the swap is its own inverse
}

QString Configuration::BaseNameOf(const QString& fileName) {
    // The libraries read the configuration's settings, find its desktops and place its cache by this folder: a name
    // cut elsewhere (at a first ".kel", or to nothing without one) had the settings read and written in another.
    QString name = QFileInfo(fileName).fileName();
    // Cuts at the last dot: "model.v2.kel" gives "model.v2", and a name without a dot is returned
    // whole.
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The initialisers of the path and of config.ini read `m_FileName`, because the parameter has been
// moved from by then; `m_FileName` must therefore stay declared before both. With /work as the
// current directory, "model.kel" gives /work/model.kel and /work/model/config.ini. Both paths are
// absolute, so a later change of the current directory does not move them.
Configuration::Configuration(QString fileName, ClientSettings& settings)
    : m_FileName(std::move(fileName)), m_FilePath(QDir::current().absoluteFilePath(m_FileName)), m_Settings(settings),
      m_ConfigIni(QDir::current().absoluteFilePath(BaseNameOf(m_FileName)) + QStringLiteral("/config.ini")) {}

// Also runs for a load that failed halfway, so the log and the root may each be null. The
// containers are items of the tree under the root and are not freed on their own.
Configuration::~Configuration() {
    if (m_TraceLog)
        DBG_DebugLog_Close(m_TraceLog);
    if (m_Root)
        KelSession::FreeConfiguration(m_Root);
}

// Answers null when `LoadTree` gives up, and passes on whatever the library raises. The object is
// owned from the start, so either way its destructor closes the trace log and frees the tree as
// far as they were made.
std::unique_ptr<Configuration> Configuration::Load(const QString& fileName, ClientSettings& settings) {
    LogLoadStep(QStringLiteral("TConfiguration.LoadConfiguration: ") + fileName);
    std::unique_ptr<Configuration> config(new Configuration(fileName, settings));
    LogLoadStep(QStringLiteral("created config"));
    bool loaded = false;
    try {
        loaded = config->LoadTree();
    } catch (...) {
        // A script the library refuses raises: the log tells of the failed load all the same.
        LogLoadStep(QStringLiteral("init failed"));
        throw;
    }
    if (!loaded) {
        LogLoadStep(QStringLiteral("init failed"));
        return nullptr;
    }
    config->ReadColors();
    config->ApplyColors();
    LogLoadStep(QStringLiteral("init ok"));
    return config;
}

// The folder that holds config.ini, such as /work/model for /work/model.kel. It follows
// `m_ConfigIni`, so after `SaveAs` it is the folder of the copy.
QString Configuration::ConfigFolder() const {
    return QFileInfo(m_ConfigIni.Path()).absolutePath();
}

// The order matters: the trace log is opened before the tree is read, and the settings container
// is found before the containers whose paths are settings. On false the object is only half filled
// and must be dropped, as `Load` does.
bool Configuration::LoadTree() {
    if (!QFileInfo::exists(m_FileName)) {
        ShowUserMessage(QStringLiteral("File does not exist:\n") + m_FileName);
        return false;
    }
    if (m_Settings.GetStatus(StatusFlag::TraceLogFile)) {
        // `Expand` needs only the folder of config.ini, so it works here although no tree has been
        // loaded yet.
        QByteArray log = Expand(QStringLiteral("%localDataProjDir%/trace.log")).toUtf8();
        KelSession::Call([&] { KEL_MakeDirsForFile(log.constData()); });
        m_TraceLog = KelSession::Call([&] { return DBG_DebugLog_Open(log.constData()); });
    }
    m_Root = KelSession::LoadConfiguration(m_FileName);
    if (!m_Root) {
        ShowUserMessage(QStringLiteral("Failed to read the configurationfile:\n") + m_FileName);
        return false;
    }
    // Must come first: `GetConfiguredContainer` asks `ReadSetting`, which looks in this container
    // before config.ini. All three are tried before the check below, so each one that fails shows
    // its own message.
    m_SettingsContainer = GetOrCreateContainer(QStringLiteral("ConfigSettings"));
    m_Classifications = GetConfiguredContainer(QStringLiteral("classifications"));
    m_Geography = GetConfiguredContainer(QStringLiteral("geography"));
    if (!m_SettingsContainer || !m_Classifications || !m_Geography)
        return false;
    const QStringList paths =
        ReadSetting(QStringLiteral("configuration"), QStringLiteral("units"), QStringLiteral("Units"))
            .split(QLatin1Char(';'));
    // "/Units;;/Extra/Units" yields "Units" and "Extra/Units": leading slashes go, and empty
    // entries are skipped. A path that names no item is passed over without a message.
    for (QString path : paths) {
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        if (path.isEmpty())
            continue;
        QByteArray bytes = path.toUtf8();
        if (const KEL_TreeItem* unit =
                KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Root, bytes.constData(), nullptr); }))
            m_UnitContainers.push_back(unit);
    }
    // The fallback applies only when no configured path led to an item. If it fails too, the user
    // has seen a message, but the load goes on with an empty list.
    if (m_UnitContainers.empty())
        if (const KEL_TreeItem* units = GetOrCreateContainer(QStringLiteral("Units")))
            m_UnitContainers.push_back(units);
    return true;
}

// Answers the item at the path, or makes it. Null comes only after the user has been told, so
// callers need no message of their own.
const KEL_TreeItem* Configuration::GetOrCreateContainer(const QString& path) {
    QByteArray bytes = path.toUtf8();
    auto* root = const_cast<KEL_TreeItem*>(m_Root);
    const KEL_TreeItem* found =
        KelSession::Call([&] { return KEL_TreeItem_GetItem(m_Root, bytes.constData(), nullptr); });
    // An item without a parent is the root itself, which must not serve as a container.
    if (found && KelSession::Call([&] { return KEL_TreeItem_GetParent(found); }))
        return found;
    // A null result and a refusal raised by the library both end in the message below; other
    // exceptions pass through.
    try {
        const KEL_TreeItem* made = KelSession::Call([&] { return KEL_CreateTreeItem(root, bytes.constData()); });
        if (made) {
            // Only a container made here is hidden; one that the configuration defines keeps its
            // own visibility.
            KelSession::Call([&] { KEL_TreeItem_SetIsHidden(made, true); });
            return made;
        }
    } catch (const LibraryError&) {
    }
    ShowUserMessage(QStringLiteral("The ") + path + QStringLiteral(" container could not be found nor created."));
    return nullptr;
}

// The key is both the name of the setting and the default path. A setting of "/Data/Classes"
// becomes "Data/Classes"; one of just "/" becomes empty and falls back to the key.
const KEL_TreeItem* Configuration::GetConfiguredContainer(const QString& key) {
    QString path = ReadSetting(QStringLiteral("configuration"), key, key);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return GetOrCreateContainer(path.isEmpty() ? key : path);
}

// A parameter in the tree wins over config.ini, even when its text is empty; the default counts
// only in the config.ini lookup. While the settings container is still null, config.ini alone
// answers.
QString Configuration::ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const {
    if (m_SettingsContainer) {
        // Item names are looked up without spaces, whereas config.ini is asked with the names as
        // given.
        QString path = QString(section + QLatin1Char('/') + key).remove(QLatin1Char(' '));
        QByteArray bytes = path.toUtf8();
        const KEL_TreeItem* param =
            KelSession::Call([&] { return KEL_TreeItem_GetItem(m_SettingsContainer, bytes.constData(), nullptr); });
        if (const KEL_DataItem* data = AsDataItem(param))
            return QString::fromUtf8(KelSession::Call([&] { return KEL_StringParam_GetValue(data); }));
    }
    return m_ConfigIni.Value(section, key, defaultValue);
}

// Changes the tree in memory only: the value reaches a file when the tree is next dumped, and
// config.ini is not touched. Without a settings container nothing happens. A refusal by the
// library is raised to the caller.
void Configuration::WriteSetting(const QString& section, const QString& key, const QString& value) {
    auto* container = const_cast<KEL_TreeItem*>(m_SettingsContainer);
    if (!container)
        return;
    QByteArray folder = section.toUtf8(), name = QString(key).remove(QLatin1Char(' ')).toUtf8(), text = value.toUtf8();
    KelSession::Call([&] {
        KEL_TreeItem* parent = KEL_CreateTreeItem(container, folder.constData());
        const KEL_Unit* unit = KEL_GetDefaultUnit(KEL_StringUnit_GetStaticClass());
        KEL_DataItem* param = KEL_CreateParam(parent, name.constData(), unit, KEL_VC_SINGLE);
        KEL_StringParam_SetValue(param, text.constData());
    });
}

// The user's file overrides the project's config.ini; unlike `ReadSetting`, this does not look in
// the tree. The user's file is opened anew on each call, so values stored by `WriteUserInteger`
// are found.
qint64 Configuration::ReadInteger(const QString& section, const QString& key, qint64 defaultValue) const {
    IniFile user(m_Settings.FileName());
    QString stored = user.Value(section, key);
    // Tests for null, not for empty: a stored but empty text still keeps the lookup in the user's
    // file.
    if (!stored.isNull())
        return user.Integer(section, key, defaultValue);
    return m_ConfigIni.Integer(section, key, defaultValue);
}

// A failed write is logged and answered with false, without a message to the user; `SetColor` uses
// the answer to remember what is still unsaved.
bool Configuration::WriteUserInteger(const QString& section, const QString& key, qint64 value) {
    IniFile user(m_Settings.FileName());
    user.SetValue(section, key, QString::number(value));
    if (user.Save())
        return true;
    LogText(QStringLiteral("Cannot write ") + user.Path());
    return false;
}

void Configuration::ReadColors() {
    struct Entry {
        const char* key;
        quint32 ConfigColors::*field;
        quint32 storedDefault;
    };
    // The defaults are in stored byte order, because the loop converts defaults and read values
    // alike: the 0xFF0000 of "Valid" becomes 0x0000FF, blue.
    static const Entry entries[] = {{"NoData", &ConfigColors::noData, 0x808080},
                                    {"Background", &ConfigColors::background, 0xFFFFFF},
                                    {"Valid", &ConfigColors::valid, 0xFF0000},
                                    {"Invalidated", &ConfigColors::invalidated, 0xFF00FF},
                                    {"Failed", &ConfigColors::failed, 0x0000FF},
                                    {"Exogenic", &ConfigColors::exogenic, 0x008000},
                                    {"Operator", &ConfigColors::operatorColor, 0x000000},
                                    {"RampStart", &ConfigColors::rampStart, 0xFF0000},
                                    {"RampEnd", &ConfigColors::rampEnd, 0x0000FF}};
    for (const Entry& e : entries)
        m_Colors.*e.field = RgbFromStored(quint32(ReadInteger(ColorsSection, QLatin1String(e.key), e.storedDefault)));
    // Read from the project's config.ini only; the user's file has no say here, unlike for the
    // colours.
    m_SwapFileMinSize =
        quint32(m_ConfigIni.Integer(QStringLiteral("CalcCache"), QStringLiteral("SwapFileMinSize"), 4000));
}

void Configuration::ApplyColors() const {
    const std::pair<quint32, quint32> bitmapColors[] = {{NoDataIndex, m_Colors.noData},
                                                        {BackgroundIndex, m_Colors.background},
                                                        {RampStartIndex, m_Colors.rampStart},
                                                        {RampEndIndex, m_Colors.rampEnd}};
    // A colour the storage library refuses goes to the event log; the configuration stays usable.
    for (const auto& [index, rgb] : bitmapColors)
        try {
            // The try stands inside the loop, so one refused colour does not keep the others from
            // being set. The colour is turned back into stored byte order for the library.
            KelSession::Call([&] { STO_Bmp_SetDefaultColor(index, StoredFromRgb(rgb)); });
        } catch (const LibraryError& e) {
            LogText(QString::fromUtf8(e.what()));
        }
    // Outside the try above: a refusal here goes on to the caller.
    KelSession::Call([&] { KEL_DataStoreManager_SetSwapfileMinSize(m_SwapFileMinSize); });
    // A reference to the colours the tree model itself uses, so the assignments below take effect
    // there directly.
    StateColors& tree = ItemTreeModel::Colors();
    tree.valid = m_Colors.valid;
    tree.invalidated = m_Colors.invalidated;
    tree.failed = m_Colors.failed;
    tree.exogenic = m_Colors.exogenic;
}

// The new colour takes effect even when it cannot be saved; the answer tells only whether the
// user's settings hold it.
bool Configuration::SetColor(ColorKind kind, quint32 rgb) {
    static const std::pair<const char*, quint32 ConfigColors::*> fields[] = {
        {"NoData", &ConfigColors::noData},  {"Background", &ConfigColors::background},
        {"Valid", &ConfigColors::valid},    {"Invalidated", &ConfigColors::invalidated},
        {"Failed", &ConfigColors::failed},  {"RampStart", &ConfigColors::rampStart},
        {"RampEnd", &ConfigColors::rampEnd}};
    // The table is indexed by the kind, so its entries must stand in the order of `ColorKind`.
    // Kind 2 picks "Valid" and bit 4 of the unsaved mask.
    const auto& [key, field] = fields[int(kind)];
    const unsigned bit = 1u << int(kind);
    // An unchanged colour is skipped only when it was also saved; after a failed write, setting
    // the same colour again retries the write.
    if (m_Colors.*field == rgb && !(m_UnsavedColors & bit))
        return true;
    if (m_Colors.*field != rgb) {
        m_Colors.*field = rgb;
        ApplyColors();
    }
    // Colours belong to the user, not to the project: they go to the user's settings.
    if (WriteUserInteger(ColorsSection, QLatin1String(key), StoredFromRgb(rgb))) {
        m_UnsavedColors &= ~bit;
        return true;
    }
    m_UnsavedColors |= bit;
    return false;
}

// Applies the size at once and stores it with the project, not with the user. As with colours, a
// failed save is remembered, so a second call with the same size tries again.
bool Configuration::SetSwapFileMinSize(quint32 size) {
    if (m_SwapFileMinSize == size && !m_SwapFileMinSizeUnsaved)
        return true;
    if (m_SwapFileMinSize != size) {
        m_SwapFileMinSize = size;
        KelSession::Call([&] { KEL_DataStoreManager_SetSwapfileMinSize(size); });
    }
    m_ConfigIni.SetValue(QStringLiteral("CalcCache"), QStringLiteral("SwapfileMinSize"), QString::number(size));
    m_SwapFileMinSizeUnsaved = !m_ConfigIni.Save();
    if (m_SwapFileMinSizeUnsaved)
        LogText(QStringLiteral("Cannot write ") + m_ConfigIni.Path());
    return !m_SwapFileMinSizeUnsaved;
}

QString Configuration::Expand(const QString& text) const {
    QByteArray folder = ConfigFolder().toUtf8(), bytes = text.toUtf8();
    return OwnedIString(
               KelSession::Call([&] { return KEL_Config_GetFullStorageName(folder.constData(), bytes.constData()); }))
        .Text();
}

// "@" means that no original is recorded: the configuration is its own original, and the file is
// compared with the current path. A record in the tree goes before one in config.ini, whose value
// is handed on as the default.
bool Configuration::IsOriginalConfiguration(const QString& file) const {
    QString original =
        m_ConfigIni.Value(QStringLiteral("directories"), QStringLiteral("orgConfig"), QStringLiteral("@"));
    original = ReadSetting(QStringLiteral("directories"), QStringLiteral("orgConfig"), original);
    return SameFile(file, original == QLatin1String("@") ? m_FilePath : Expand(original));
}

// Uses no loaded configuration, only the file name and the current directory. A name without a dot
// gives an empty path.
QString Configuration::ProjectPluginPath(const QString& fileName) {
    QString name = QFileInfo(fileName).fileName();
    qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    QString base = name.left(dot);
    QString folder = QDir::current().absoluteFilePath(base);
    IniFile ini(folder + QStringLiteral("/config.ini"));
    QString setting = ini.Value(QStringLiteral("general"), QStringLiteral("KelProjectDLL"),
                                QStringLiteral("%projdir%/bin/KelProject.so"));
    QByteArray dir = folder.toUtf8(), bytes = setting.toUtf8();
    QString path;
    try {
        path = OwnedIString(KelSession::Call([&] {
                   return KEL_Config_GetFullStorageName(dir.constData(), bytes.constData());
               })).Text();
    } catch (const LibraryError&) {
    }
    // A refusal by the library leaves the path empty and so ends here as well, as does a file that
    // does not exist. The fallback path is returned without checking that it exists.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return QDir::currentPath() + QStringLiteral("/../bin/KelProject.so");
    return path;
}

bool Configuration::DumpTo(const QString& file) const {
    QByteArray name = file.toUtf8();
    return KelSession::Call([&] { return KEL_TreeItem_Dump(m_Root, name.constData()); });
}

// The original is never overwritten: saving it turns into `SaveAs`, and false then also covers a
// user who cancelled.
bool Configuration::Save(const std::function<QString()>& askFile) {
    if (IsOriginalConfiguration(m_FilePath))
        return !SaveAs(askFile).isEmpty();
    return DumpTo(m_FilePath);
}

// Answers the path written, or an empty text when the user cancelled or nothing could be written.
// It asks again only after the protected original was chosen.
QString Configuration::SaveAs(const std::function<QString()>& askFile) {
    const QString directories = QStringLiteral("directories"), orgConfig = QStringLiteral("orgConfig");
    // The original is recorded relative to the project folder, in its own case and with "/". The copy holds the
    // record; the setting is made just before the copy is written and taken back when nothing was written, so that
    // a cancelled or failed save leaves the settings as they were.
    QString original;
    const QString before = ReadSetting(directories, orgConfig, QStringLiteral("@"));
    // Only a configuration without a record gets one. A copy of a copy keeps the record it has, so
    // it still points to the first original.
    if (before == QLatin1String("@")) {
        original = m_FilePath;
        const QString project = QDir::cleanPath(ProjectFolder());
        // With the project in /work/proj, /work/proj/cfg/model.kel becomes
        // "%projdir%/cfg/model.kel". The added slash keeps /work/proj2 from matching; a file
        // outside the project is recorded by its full path.
        if (original.startsWith(project + QLatin1Char('/')))
            original = QStringLiteral("%projdir%") + original.mid(project.size());
    }
    // A project folder given by dots (".." by default) climbs from where the configuration lies, and the copy, which
    // takes the configuration's folder along, would climb from its own place: it is told the folder itself.
    QString projectFolder;
    // Worked out before anything is switched, while config.ini is still that of the old place. A
    // setting that does not start with a dot does not climb and is left alone.
    if (ReadSetting(directories, QStringLiteral("projdir"), QStringLiteral("..")).startsWith(QLatin1Char('.')))
        projectFolder = QDir::cleanPath(ProjectFolder());
    for (;;) {
        const QString chosen = askFile();
        if (chosen.isEmpty())
            return {};
        if (IsOriginalConfiguration(chosen)) {
            ShowUserMessage(QStringLiteral("Cannot save to the protected original project configuration."));
            continue;
        }
        // Reached only when the open file is itself a copy, as the original was turned away above.
        // It is a plain save: no record, path or directory changes.
        if (SameFile(chosen, m_FilePath))
            return DumpTo(m_FilePath) ? m_FilePath : QString();
        QString target = QFileInfo(chosen).absoluteFilePath();
        // The setting is taken back as the save unwinds: a refusal there has nothing left to undo and must not
        // end the program.
        auto takeBack = qScopeGuard([&] {
            if (original.isEmpty())
                return;
            try {
                // A record is made only where `before` is "@", so this writes "@" back, which
                // `IsOriginalConfiguration` reads as no record.
                WriteSetting(directories, orgConfig, before);
            } catch (const LibraryError& e) {
                LogText(QString::fromUtf8(e.what()));
            }
        });
        // A copy that cannot be written, or whose record of the original cannot be made, is told in these words,
        // which name the configuration that stays, followed by the library's reason.
        QString reason;
        bool written = false;
        try {
            if (!original.isEmpty())
                WriteSetting(directories, orgConfig, original);
            written = DumpTo(target);
        } catch (const LibraryError& e) {
            reason = QString::fromUtf8(e.what());
        }
        if (!written) {
            QString text = QStringLiteral("SaveAs failed. Current configuration remains: ") + m_FilePath;
            if (!reason.isEmpty())
                text += QLatin1Char('\n') + reason;
            ShowUserMessage(text);
            return {};
        }
        // From here on the object stands for the copy, so the record must stay in the tree: it is
        // what protects the original from later saves.
        takeBack.dismiss();
        QFileInfo info(target);
        // `m_FileName` keeps only the last part of the path, so the current directory has to move
        // along for the name to be found.
        QDir::setCurrent(info.path());
        m_FileName = info.fileName();
        m_FilePath = target;
        // Needs the new `m_FileName`: /data/copy.kel gets /data/copy/config.ini. `Expand` and the
        // config.ini lookups use the new place from now on.
        m_ConfigIni = IniFile(info.path() + QLatin1Char('/') + BaseNameOf(m_FileName) + QStringLiteral("/config.ini"));
        // The copy keeps finding the project's data where the original found them.
        if (!projectFolder.isEmpty()) {
            m_ConfigIni.SetValue(directories, QStringLiteral("projdir"), projectFolder);
            // The copy is already written, so a failure here is only logged and the save still
            // counts as done.
            if (!m_ConfigIni.Save())
                LogText(QStringLiteral("Cannot write ") + m_ConfigIni.Path());
        }
        return target;
    }
}

} // namespace kel
