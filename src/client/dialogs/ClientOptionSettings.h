// The Options dialog's view of the program's settings: the user's settings and those of the loaded configuration.
#pragma once

#include "client/dialogs/SettingsDialog.h"

#include <functional>

namespace kel {

class ClientSettings;
class Configuration;

class ClientOptionSettings : public OptionSettings {
public:
    /// `configuration` answers the loaded configuration, or null.
    ClientOptionSettings(ClientSettings& settings, std::function<Configuration*()> configuration);

    bool Status(StatusFlag flag) const override;
    void SetStatus(StatusFlag flag, bool on) override;
    QString GetText(Text which) const override;
    void SetText(Text which, const QString& value) override;
    bool WriteUserSettings() override;

    bool ConfigurationLoaded() const override;
    QColor GetColor(Color which) const override;
    bool SetColor(Color which, const QColor& color) override;
    qint64 SwapfileMinSize() const override;
    bool SetSwapfileMinSize(qint64 bytes) override;
    int MemoryFlushThreshold() const override;
    bool SetMemoryFlushThreshold(int percent) override;

private:
    ClientSettings& m_Settings;
    std::function<Configuration*()> m_Configuration;
    /// A threshold that the running process took but the user's settings did not: written again when applied.
    bool m_ThresholdUnsaved = false;
};

} // namespace kel
