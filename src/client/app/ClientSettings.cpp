/*
 * Loads the settings word, the texts and the numbers from an ini file into members when the object
 * is made, and stores them all together again when something changed. The setters compare first,
 * then change the member and mark the object dirty; Write acts on that mark alone, whether called
 * directly or by the destructor. Some changes also reach further at once: to the viewer or core
 * library, to listeners through signals, or to the user as a note that a restart is needed.
 */
#include "client/app/ClientSettings.h"

#include "client/app/IniFile.h"
#include "client/app/UserMessage.h"

#include "core/api/Environment.h"
#include "viewer/api/ViewerApi.h"

#include <QDir>
#include <QStandardPaths>

#include <iterator>

namespace kel {

namespace {

const QString Section = QStringLiteral("Settings");
// Indexed by SettingText, so the order must follow the enum. The strings are the keys in the file:
// a renamed one no longer finds the value that users have stored.
const char* const TextNames[] = {"LastConfigFile", "GeneralUrl",    "HelpFileUrl",     "KelEditor",
                                 "LocalDataDir",   "SourceDataDir", "BugReportAddress"};
// Catches a text added without its key, but not two keys in the wrong order.
static_assert(std::size(TextNames) == size_t(SettingText::Count));
const char* const NumberNames[] = {"ErrBoxWidth", "ErrBoxHeight"};
ClientSettings* s_Instance = nullptr;

// An empty variable counts as unset. With XDG_CONFIG_HOME unset and the home folder /home/u,
// DefaultFileName gives /home/u/.config/Tarkel/settings.ini.
QString XdgDir(const char* variable, const char* belowHome) {
    QString dir = qEnvironmentVariable(variable);
    return dir.isEmpty() ? QDir::homePath() + QLatin1Char('/') + QLatin1String(belowHome) : dir;
}

} // namespace

QString ClientSettings::DefaultFileName() {
    return XdgDir("XDG_CONFIG_HOME", ".config") + QStringLiteral("/Tarkel/settings.ini");
}

QString ClientSettings::DefaultText(SettingText index) {
    switch (index) {
    case SettingText::KelEditor: return QStringLiteral("xdg-open \"%F\"");
    // The same folders as the libraries use without a setting.
    case SettingText::LocalDataDir:
        return XdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Tarkel/LocalData");
    case SettingText::SourceDataDir:
        return XdgDir("XDG_DATA_HOME", ".local/share") + QStringLiteral("/Tarkel/SourceData");
    default: return {};
    }
}

ClientSettings::ClientSettings(QString fileName)
    : m_FileName(fileName.isEmpty() ? DefaultFileName() : std::move(fileName)) {
    // Only the first object becomes the shared one; a later one, on another file say, leaves it in
    // place, and the destructor clears the pointer only for its own object.
    if (!s_Instance)
        s_Instance = this;
    Read();
}

ClientSettings::~ClientSettings() {
    Write();
    if (s_Instance == this)
        s_Instance = nullptr;
}

ClientSettings* ClientSettings::Instance() {
    return s_Instance;
}

void ClientSettings::Read() {
    m_Dirty = false;
    IniFile file(m_FileName);
    // The default 134 is 128 + 4 + 2: ToolbarVisible, ShowStateColors and SuspendViewUpdates on,
    // the rest off.
    m_StatusFlags = std::uint32_t(file.Integer(Section, QStringLiteral("StatusFlags"), DefaultStatusFlags));
    for (int i = 0; i != int(SettingText::Count); ++i)
        m_Texts[i] = file.Value(Section, QLatin1String(TextNames[i]), DefaultText(SettingText(i)));
    for (int i = 0; i != int(SettingNumber::Count); ++i)
        m_Numbers[i] = int(file.Integer(Section, QLatin1String(NumberNames[i]), 0));
    // Loading bypasses SetStatus, so the viewer is told of the admin mode here; no signal is
    // emitted.
    VWR_SetAdminMode(IsAdminMode());
}

bool ClientSettings::Write() {
    if (!m_Dirty)
        return true;
    m_Dirty = false;
    IniFile file(m_FileName);
    file.SetValue(Section, QStringLiteral("StatusFlags"), QString::number(m_StatusFlags));
    // Defaults are written out too, so a folder once derived from the environment then stands in
    // the file as a fixed text.
    for (int i = 0; i != int(SettingText::Count); ++i)
        file.SetValue(Section, QLatin1String(TextNames[i]), m_Texts[i]);
    for (int i = 0; i != int(SettingNumber::Count); ++i)
        file.SetValue(Section, QLatin1String(NumberNames[i]), QString::number(m_Numbers[i]));
    if (file.Save())
        return true;
    // Still unsaved: a later write tries again.
    m_Dirty = true;
    LogText(QStringLiteral("Cannot write ") + m_FileName);
    return false;
}

void ClientSettings::SetStatus(StatusFlag flag, bool on) {
    if (GetStatus(flag) == on)
        return;
    // Flipping is right only because the check above found the bit different: 134 with AdminMode
    // turned on becomes 135.
    m_StatusFlags ^= std::uint32_t(flag);
    m_Dirty = true;
    switch (flag) {
    case StatusFlag::AdminMode:
        VWR_SetAdminMode(on);
        emit adminModeChanged(on);
        break;
    case StatusFlag::ShowStateColors: emit showStateColorsChanged(on); break;
    case StatusFlag::MultiThreading:
    case StatusFlag::MultiThreading2: KEL_Appl_SetRegStatusFlags(m_StatusFlags); break;
    default: break;
    }
}

void ClientSettings::SetString(SettingText index, const QString& text) {
    if (m_Texts[int(index)] == text)
        return;
    m_Texts[int(index)] = text;
    m_Dirty = true;
    if (index == SettingText::LocalDataDir && KEL_Appl_LocalDataDirWasUsed())
        ShowUserMessage(QStringLiteral("new LocalDataDur only becomes active after restarting the Tarkel"));
    if (index == SettingText::SourceDataDir && KEL_Appl_SourceDataDirWasUsed())
        ShowUserMessage(QStringLiteral("new SourceDataDir only becomes active after restarting the Tarkel"));
}

void ClientSettings::SetNumber(SettingNumber index, int value) {
    if (m_Numbers[int(index)] == value)
        return;
    m_Numbers[int(index)] = value;
    m_Dirty = true;
}

} // namespace kel
