/*
 * Connects the option dialog's settings interface to three stores: the user's settings, the
 * colours and swap file size of the open configuration, and the library's memory-flush threshold.
 * The configuration is asked for anew at each call, because there may be none. Without one,
 * getters give an invalid colour or 0 and setters report success without storing anything. The
 * threshold goes both to the library and to the settings file, and m_ThresholdUnsaved remembers a
 * failed write.
 */
#include "client/dialogs/ClientOptionSettings.h"

#include "client/app/ClientSettings.h"
#include "client/app/Configuration.h"
#include "client/app/IniFile.h"
#include "client/app/UserMessage.h"
#include "core/api/Environment.h"

namespace kel {

namespace {

/// The library's numeric setting of the memory-flush threshold.
constexpr uint32_t MemoryFlushThresholdSetting = 0;

// The dialog's numbers are those of the settings word and the settings' texts.
StatusFlag FlagOf(OptionSettings::StatusFlag flag) {
    // Converted by number, not by name: both enumerations must keep equal values, or the dialog
    // would switch a different flag.
    return StatusFlag(std::uint32_t(flag));
}

SettingText TextOf(OptionSettings::Text which) {
    return SettingText(int(which));
}

quint32 ConfigColor(const ConfigColors& colors, OptionSettings::Color which) {
    switch (which) {
    case OptionSettings::Color::NoData: return colors.noData;
    case OptionSettings::Color::Background: return colors.background;
    case OptionSettings::Color::Valid: return colors.valid;
    case OptionSettings::Color::Invalidated: return colors.invalidated;
    case OptionSettings::Color::Failed: return colors.failed;
    case OptionSettings::Color::RampStart: return colors.rampStart;
    case OptionSettings::Color::RampEnd: return colors.rampEnd;
    }
    // Reached only for a value outside the enumeration; every listed colour returns above.
    return 0;
}

} // namespace

ClientOptionSettings::ClientOptionSettings(ClientSettings& settings, std::function<Configuration*()> configuration)
    : m_Settings(settings), m_Configuration(std::move(configuration)) {}

bool ClientOptionSettings::Status(StatusFlag flag) const {
    return m_Settings.GetStatus(FlagOf(flag));
}

void ClientOptionSettings::SetStatus(StatusFlag flag, bool on) {
    m_Settings.SetStatus(FlagOf(flag), on);
}

QString ClientOptionSettings::GetText(Text which) const {
    return m_Settings.GetString(TextOf(which));
}

void ClientOptionSettings::SetText(Text which, const QString& value) {
    m_Settings.SetString(TextOf(which), value);
}

bool ClientOptionSettings::WriteUserSettings() {
    return m_Settings.Write();
}

bool ClientOptionSettings::ConfigurationLoaded() const {
    // Both the function itself and the configuration it returns may be empty.
    return m_Configuration && m_Configuration();
}

QColor ClientOptionSettings::GetColor(Color which) const {
    Configuration* configuration = m_Configuration ? m_Configuration() : nullptr;
    return configuration ? QColor::fromRgb(ConfigColor(configuration->Colors(), which)) : QColor();
}

bool ClientOptionSettings::SetColor(Color which, const QColor& color) {
    // The kind is passed on by number, so Color and Configuration::ColorKind must keep the same
    // order. The mask drops the alpha byte that rgb() puts on top: 0xFFFF8000 is stored as
    // 0xFF8000.
    if (Configuration* configuration = m_Configuration ? m_Configuration() : nullptr; configuration && color.isValid())
        return configuration->SetColor(Configuration::ColorKind(int(which)), color.rgb() & 0xFFFFFF);
    return true;
}

qint64 ClientOptionSettings::SwapfileMinSize() const {
    Configuration* configuration = m_Configuration ? m_Configuration() : nullptr;
    return configuration ? configuration->SwapFileMinSize() : 0;
}

bool ClientOptionSettings::SetSwapfileMinSize(qint64 bytes) {
    if (Configuration* configuration = m_Configuration ? m_Configuration() : nullptr)
        return configuration->SetSwapFileMinSize(quint32(bytes));
    return true;
}

int ClientOptionSettings::MemoryFlushThreshold() const {
    return int(COR_GetRegDWord(MemoryFlushThresholdSetting));
}

bool ClientOptionSettings::SetMemoryFlushThreshold(int percent) {
    // An unchanged value is skipped only if the last write succeeded. If 80 was changed to 90 and
    // the save failed, the library already reports 90; without the flag, a second attempt with 90
    // would return true and the file would still lack it.
    if (percent == MemoryFlushThreshold() && !m_ThresholdUnsaved)
        return true;
    COR_SetRegDWord(MemoryFlushThresholdSetting, uint32_t(percent));
    // The library reads the threshold from the user's settings at its first use, so the next start keeps it.
    IniFile file(m_Settings.FileName());
    file.SetValue(QStringLiteral("Settings"), QStringLiteral("MemoryFlushThreshold"), QString::number(percent));
    // The library keeps the new value even when this fails; the flag makes the next call write
    // again.
    m_ThresholdUnsaved = !file.Save();
    if (m_ThresholdUnsaved)
        LogText(QStringLiteral("Cannot write ") + file.Path());
    return !m_ThresholdUnsaved;
}

} // namespace kel
