/*
 * Turns the command line into a StartupController and works through its sources until a
 * configuration loads, the sources run out or the client begins to stop. The stopping state is
 * asked again after each step that may open something, because the window must then be left alone.
 */
#include "client/app/Startup.h"

#include "client/app/ClientSettings.h"
#include "client/app/FileNames.h"
#include "client/app/MainWindow.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeView.h"

#include <QDir>

#include <optional>

namespace kel {

const char* const CommandLineNotRecognized =
    "Command line parameters not recognized. Possibly you forgot to quote(\") a filename containing spaces.";

std::optional<StartupController> ReadCommandLine(const QStringList& parameters) {
    try {
        return StartupController(parameters);
    } catch (const InvalidCommandLine&) {
        ShowUserMessage(QString::fromUtf8(CommandLineNotRecognized));
        return std::nullopt;
    }
}

void OpenStartupConfiguration(MainWindow& window, ClientSettings& settings, StartupController& controller,
                              bool openDialogWhenNone) {
    const QString startFolder = QDir::currentPath();
    ClientState& state = window.State();
    bool loaded = false;
    while (!controller.IsEmpty()) {
        // Set again for each attempt, so that a relative name means the same file even if an
        // earlier attempt changed the current folder.
        QDir::setCurrent(startFolder);
        QString file = ResolveConfigurationFile(controller.FileName(settings.GetString(SettingText::LastConfigFile)));
        loaded = window.OpenConfiguration(file, {}, false, true);
        if (!loaded) {
            // Has to be read before Next drops the source that it describes.
            QString failure = controller.FailureText();
            if (!failure.isEmpty())
                ShowUserMessage(failure);
        }
        // The order matters: Next runs only after a failure in a client that goes on, so a source
        // that loaded stays on top.
        if (loaded || state.IsStopping() || !controller.Next())
            break;
    }
    if (!state.IsStopping() && !loaded && openDialogWhenNone)
        window.OpenConfigurationDialog();
    if (!state.IsStopping() && window.TreeView()->isVisible())
        window.TreeView()->setFocus();
}

bool OpenStartupConfiguration(MainWindow& window, ClientSettings& settings, const QStringList& parameters,
                              bool openDialogWhenNone) {
    std::optional<StartupController> controller = ReadCommandLine(parameters);
    if (!controller)
        return false;
    OpenStartupConfiguration(window, settings, *controller, openDialogWhenNone);
    return true;
}

} // namespace kel
