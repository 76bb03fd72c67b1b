#include "client/app/Startup.h"

#include "client/app/ClientSettings.h"
#include "client/app/FileNames.h"
#include "client/app/MainWindow.h"
#include "client/app/StartupController.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeView.h"

#include <QDir>

#include <optional>

namespace kel {

const char* const CommandLineNotRecognized =
    "Command line parameters not recognized. Possibly you forgot to quote(\") a filename containing spaces.";

bool OpenStartupConfiguration(MainWindow& window, ClientSettings& settings, const QStringList& parameters,
                              bool openDialogWhenNone) {
    const QString startFolder = QDir::currentPath();
    std::optional<StartupController> controller;
    try {
        controller.emplace(parameters);
    } catch (const InvalidCommandLine&) {
        ShowUserMessage(QString::fromUtf8(CommandLineNotRecognized));
        return false;
    }
    ClientState& state = window.State();
    bool loaded = false;
    while (!controller->IsEmpty()) {
        QDir::setCurrent(startFolder);
        QString file = ResolveConfigurationFile(controller->FileName(settings.GetString(SettingText::LastConfigFile)));
        loaded = window.OpenConfiguration(file, {}, false, true);
        if (!loaded) {
            QString failure = controller->FailureText();
            if (!failure.isEmpty())
                ShowUserMessage(failure);
        }
        if (loaded || state.IsStopping() || !controller->Next())
            break;
    }
    if (!state.IsStopping() && !loaded && openDialogWhenNone)
        window.OpenConfigurationDialog();
    if (!state.IsStopping() && window.TreeView()->isVisible())
        window.TreeView()->setFocus();
    return true;
}

} // namespace kel
