// The one loaded configuration: its file, the item tree read from it, its special containers, the config.ini
// in the folder beside it, and the colour and cache settings it applies to the libraries.
#pragma once

#include "client/app/IniFile.h"
#include "client/app/ItemMetaType.h"

#include "core/api/Errors.h"

#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <vector>

namespace kel {

class ClientSettings;

/// The colours of a configuration, 0xRRGGBB.
struct ConfigColors {
    quint32 noData = 0x808080;
    quint32 background = 0xFFFFFF;
    quint32 valid = 0x0000FF;
    quint32 invalidated = 0xFF00FF;
    quint32 failed = 0xFF0000;
    quint32 exogenic = 0x008000;
    quint32 operatorColor = 0x000000;
    quint32 rampStart = 0x0000FF;
    quint32 rampEnd = 0xFF0000;
};

/// Stored colours keep the byte order blue, green, red (0xFF0000 is blue).
quint32 RgbFromStored(quint32 bgr);
quint32 StoredFromRgb(quint32 rgb);

class Configuration {
public:
    /// Loads the file (relative to the current folder); null after a failure, which has been told with
    /// ShowUserMessage and in the event log.
    static std::unique_ptr<Configuration> Load(const QString& fileName, ClientSettings& settings);
    /// The folder beside a configuration, which holds its config.ini, is named after the file without its
    /// extension, as the libraries name it: "model" for "model.kel" and for "model.xml".
    static QString BaseNameOf(const QString& fileName);
    /// The project plug-in of a configuration file; see the client's notes on plug-ins.
    static QString ProjectPluginPath(const QString& fileName);

    ~Configuration();
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    const KEL_TreeItem* Root() const { return m_Root; }
    /// The file name as given, relative to the folder it was loaded in.
    const QString& FileName() const { return m_FileName; }
    /// The absolute path of the configuration file.
    const QString& FilePath() const { return m_FilePath; }
    /// The folder of config.ini.
    QString ConfigFolder() const;
    IniFile& ConfigIni() { return m_ConfigIni; }

    const KEL_TreeItem* ClassificationsContainer() const { return m_Classifications; }
    const KEL_TreeItem* GeographyContainer() const { return m_Geography; }
    const std::vector<const KEL_TreeItem*>& UnitContainers() const { return m_UnitContainers; }

    /// A string setting: the string parameter "<section>/<key>" (blanks removed) under "ConfigSettings" wins
    /// over config.ini.
    QString ReadSetting(const QString& section, const QString& key, const QString& defaultValue) const;
    void WriteSetting(const QString& section, const QString& key, const QString& value);
    /// An integer: the user's settings section first, then config.ini.
    qint64 ReadInteger(const QString& section, const QString& key, qint64 defaultValue) const;
    /// False, told in the event log, when the user's settings could not be written.
    bool WriteUserInteger(const QString& section, const QString& key, qint64 value);

    /// Placeholders expanded for the configuration folder.
    QString Expand(const QString& text) const;
    QString ProjectFolder() const { return Expand(QStringLiteral("%projdir%")); }
    QString ResultsFolder() const { return Expand(QStringLiteral("%LocalDataProjDir%/Results")); }

    const ConfigColors& Colors() const { return m_Colors; }
    /// Sets one colour (0xRRGGBB), applies it and writes it to the user's settings. False when it could not be
    /// written: it then applies until the program ends, and setting it again writes it again.
    enum class ColorKind { NoData, Background, Valid, Invalidated, Failed, RampStart, RampEnd };
    bool SetColor(ColorKind kind, quint32 rgb);
    /// Sets the size, passes it on and writes it to config.ini; false, as for the colours, when not written.
    bool SetSwapFileMinSize(quint32 size);
    quint32 SwapFileMinSize() const { return m_SwapFileMinSize; }

    /// Whether the file is the project's original configuration, which Save As must not overwrite.
    bool IsOriginalConfiguration(const QString& file) const;
    /// Writes the configuration text (with the active desktop stored first by the caller) to the file.
    bool DumpTo(const QString& file) const;
    /// Writes the configuration in place; the original goes through SaveAs instead.
    bool Save(const std::function<QString()>& askFile);
    /// Asks for a new file (askFile: empty when cancelled) until it is not the protected original, and writes the
    /// configuration there; the configuration then lives there. Answers the new file, empty when nothing was
    /// saved.
    QString SaveAs(const std::function<QString()>& askFile);

private:
    Configuration(QString fileName, ClientSettings& settings);
    bool LoadTree();
    const KEL_TreeItem* GetOrCreateContainer(const QString& path);
    const KEL_TreeItem* GetConfiguredContainer(const QString& key);
    void ReadColors();
    void ApplyColors() const;

    QString m_FileName;
    QString m_FilePath;
    ClientSettings& m_Settings;
    IniFile m_ConfigIni;
    const KEL_TreeItem* m_Root = nullptr;
    const KEL_TreeItem* m_SettingsContainer = nullptr;
    const KEL_TreeItem* m_Classifications = nullptr;
    const KEL_TreeItem* m_Geography = nullptr;
    std::vector<const KEL_TreeItem*> m_UnitContainers;
    ConfigColors m_Colors;
    quint32 m_SwapFileMinSize = 4000;
    /// The colours (bits by ColorKind) and the size that were set but could not be written.
    unsigned m_UnsavedColors = 0;
    bool m_SwapFileMinSizeUnsaved = false;
    KEL_DebugLog* m_TraceLog = nullptr;
};

} // namespace kel
