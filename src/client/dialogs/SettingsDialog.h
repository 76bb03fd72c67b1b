// The modal "Options" dialog: the user's settings (help addresses, editor, user modes, data folders) and those of
// the loaded configuration (colours, swap-file size, memory-flush threshold). It validates its two numbers and
// writes nothing itself: every value goes through the setters of the settings it is given.
#pragma once

#include <QColor>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kel {

/// The settings that the dialog edits, kept by the program.
class OptionSettings {
public:
    /// The bits of the status word that the dialog shows.
    enum StatusFlag : unsigned {
        AdminMode = 1,
        SuspendForGui = 2,
        ShowStateColors = 4,
        TraceLogFile = 8,
        MultiThreading = 256,
        MultiThreading2 = 512
    };
    /// The user's texts, by their numbers.
    enum class Text { GeneralUrl = 1, HelpFileUrl = 2, Editor = 3, LocalDataDir = 4, SourceDataDir = 5 };
    enum class Color { NoData, Background, Valid, Invalidated, Failed, RampStart, RampEnd };

    virtual ~OptionSettings() = default;
    virtual bool Status(StatusFlag flag) const = 0;
    virtual void SetStatus(StatusFlag flag, bool on) = 0;
    virtual QString GetText(Text which) const = 0;
    virtual void SetText(Text which, const QString& value) = 0;
    // The writers answer false when the value could not be stored: it then holds only until the program ends.

    /// Writes the user's settings to their store.
    virtual bool WriteUserSettings() = 0;

    virtual bool ConfigurationLoaded() const = 0;
    virtual QColor GetColor(Color which) const = 0;
    virtual bool SetColor(Color which, const QColor& color) = 0;
    virtual qint64 SwapfileMinSize() const = 0;
    virtual bool SetSwapfileMinSize(qint64 bytes) = 0;
    virtual int MemoryFlushThreshold() const = 0;
    virtual bool SetMemoryFlushThreshold(int percent) = 0;
};

class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(OptionSettings& settings, QWidget* parent = nullptr);
    /// Shows the dialog for the settings ("&Options").
    static void Execute(OptionSettings& settings, QWidget* parent = nullptr);

    /// Chooses a colour, starting from the given one; an invalid answer is a cancel. By default the colour dialog.
    using ColorChooser = std::function<QColor(const QColor& initial, QWidget* parent)>;
    static void SetColorChooser(ColorChooser chooser);

    /// Passes every value to its setter; false, told to the user, when a setting could not be written.
    bool ApplySettings();
    /// What the user is told when a setting could not be written.
    static QString UnwrittenSettingsMessage() {
        return QStringLiteral("Some settings could not be saved: they apply only until the program ends. The event "
                              "log names the file that could not be written.");
    }

    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* ApplyButton() const { return m_Apply; }
    QPushButton* CancelButton() const { return m_Cancel; }
    QTabWidget* Pages() const { return m_Pages; }
    QCheckBox* StatusBox(OptionSettings::StatusFlag flag) const;
    QLineEdit* TextField(OptionSettings::Text which) const;
    QLineEdit* ColorField(OptionSettings::Color which) const;
    QLineEdit* SwapfileMinSizeField() const { return m_SwapfileMinSize; }
    QLineEdit* FlushThresholdField() const { return m_FlushThreshold; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildConfigurationPage();
    void UpdateVisibility();
    void SettingChange();
    void ChooseColor(QLineEdit* field);
    void ChooseEditor();
    static void ShowColor(QLineEdit* field, const QColor& color);

    OptionSettings& m_Settings;
    QTabWidget* m_Pages = nullptr;
    QPushButton *m_Ok = nullptr, *m_Apply = nullptr, *m_Cancel = nullptr;
    QList<QPair<OptionSettings::StatusFlag, QCheckBox*>> m_StatusBoxes;
    QList<QPair<OptionSettings::Text, QLineEdit*>> m_TextFields;
    QList<QPair<OptionSettings::Color, QLineEdit*>> m_ColorFields;
    QList<QWidget*> m_AdminOnly;
    QLineEdit* m_SwapfileMinSize = nullptr;
    QLineEdit* m_FlushThreshold = nullptr;
};

} // namespace kel
