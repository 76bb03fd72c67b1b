// The "Information" window with a project's notes (disclaimer, source description, copyright) or the help page,
// which the user may ask not to see again.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QPushButton;
class QTextBrowser;

namespace kel {

/// What the window needs of the program.
struct OptionalInfoEnvironment {
    std::function<bool()> configurationLoaded;
    /// Expands the placeholders of the configuration ("%projDir%").
    std::function<QString(const QString&)> expand;
    /// The stored "Hide<kind>" value of the section "messages" of the configuration's config.ini, and its keeper.
    std::function<int(int kind)> hidden;
    std::function<void(int kind, int value)> setHidden;
    /// The help address.
    std::function<QString()> helpFileUrl;
    /// Opens a remote address with the user's browser; by default the desktop's.
    std::function<void(const QString&)> openAddress;
};

class OptionalInfo : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Disclaimer = 0, SourceDescr = 1, CopyRight = 2, Help = 3 };

    /// Shows the page of the kind unless the user hid it (or `forced`); the project's pages only when their file
    /// exists (or `forced`). Answers whether the window was shown.
    static bool ShowInfo(Kind kind, bool forced, const OptionalInfoEnvironment& environment, QWidget* parent = nullptr);
    /// The page address of the kind, placeholders not yet expanded.
    static QString PageOf(Kind kind, const OptionalInfoEnvironment& environment);

    OptionalInfo(const QString& page, bool hide, const OptionalInfoEnvironment& environment, QWidget* parent = nullptr);

    QTextBrowser* Browser() const { return m_Browser; }
    QCheckBox* HideBox() const { return m_Hide; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* CancelButton() const { return m_Cancel; }

private:
    void Show(const QString& page);

    const OptionalInfoEnvironment& m_Environment;
    QTextBrowser* m_Browser = nullptr;
    QCheckBox* m_Hide = nullptr;
    QPushButton *m_Ok = nullptr, *m_Cancel = nullptr;
};

} // namespace kel
