// The user's settings of the client: the settings word and a few texts and numbers, kept in the same settings
// file that the libraries read ($XDG_CONFIG_HOME/Tarkel/settings.ini, section "Settings"). They are read once and
// written back at the end only when something changed.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace kel {

/// The bits of the settings word.
enum class StatusFlag : std::uint32_t {
    AdminMode = 1,
    SuspendViewUpdates = 2, // kept and shown by the settings dialog only
    ShowStateColors = 4,
    TraceLogFile = 8,
    EventLogVisible = 64,
    ToolbarVisible = 128,
    MultiThreading = 256,
    MultiThreading2 = 512,
};

/// BugReportAddress: where the error dialog's "Mail" sends a report; without one there is nothing to mail.
enum class SettingText {
    LastConfigFile,
    GeneralUrl,
    HelpFileUrl,
    KelEditor,
    LocalDataDir,
    SourceDataDir,
    BugReportAddress,
    Count
};
enum class SettingNumber { ErrBoxWidth, ErrBoxHeight, Count };

class ClientSettings : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t DefaultStatusFlags = 134;

    /// Reads the settings from the file; with an empty name from the user's settings file.
    explicit ClientSettings(QString fileName = {});
    /// Writes the settings back when they changed.
    ~ClientSettings() override;

    static QString DefaultFileName();
    /// The settings of the running client; null before it made them.
    static ClientSettings* Instance();

    std::uint32_t StatusFlags() const { return m_StatusFlags; }
    bool GetStatus(StatusFlag flag) const { return m_StatusFlags & std::uint32_t(flag); }
    bool IsAdminMode() const { return GetStatus(StatusFlag::AdminMode); }
    /// Nothing when the bit already has the value; else sets it, marks the settings changed and applies it.
    void SetStatus(StatusFlag flag, bool on);

    QString GetString(SettingText index) const { return m_Texts[int(index)]; }
    void SetString(SettingText index, const QString& text);
    int GetNumber(SettingNumber index) const { return m_Numbers[int(index)]; }
    void SetNumber(SettingNumber index, int value);

    bool IsDirty() const { return m_Dirty; }
    /// Writes the settings when they changed; false, told in the event log, when the file could not be written.
    bool Write();
    /// The same settings file, for the other parts of the client that keep their settings there.
    const QString& FileName() const { return m_FileName; }

    static QString DefaultText(SettingText index);

signals:
    void adminModeChanged(bool on);
    void showStateColorsChanged(bool on);

private:
    void Read();

    QString m_FileName;
    std::uint32_t m_StatusFlags = DefaultStatusFlags;
    QString m_Texts[int(SettingText::Count)];
    int m_Numbers[int(SettingNumber::Count)] = {};
    bool m_Dirty = false;
};

} // namespace kel
