// The project's information pages: the disclaimer, the data source reference, the copyright notice and the help
// page. Each but the help page shows only when the project has it, and the user may hide each for the project.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QTextBrowser;

namespace kel {

class ClientSettings;
class Configuration;

enum class InformationKind { Disclaimer = 0, DataSourceReference = 1, CopyrightNotice = 2, Help = 3 };

/// The page of a kind: a project file with its placeholders expanded, or the help address.
QString InformationPage(InformationKind kind, const Configuration& config, const ClientSettings& settings);

class InformationWindow : public QDialog {
    Q_OBJECT
public:
    InformationWindow(const QString& page, bool hidden, QWidget* parent = nullptr);
    bool HideChecked() const;
    QTextBrowser* Browser() const { return m_Browser; }

private:
    QTextBrowser* m_Browser;
    QCheckBox* m_Hide;
};

/// Shows the page of the kind unless the user has hidden it (forced: also then) or the project has none. The
/// dialog may be replaced (tests): it gets the page and the hide mark, and answers whether the user chose OK.
using InformationDialog = std::function<bool(const QString& page, bool& hide)>;
void ShowInformation(InformationKind kind, bool forced, Configuration& config, const ClientSettings& settings,
                     QWidget* parent, const InformationDialog& dialog = {});

} // namespace kel
