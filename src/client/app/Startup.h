// The start of the program: the command line becomes a stack of configurations to try, each is opened from the
// start folder until one loads, and without one the Open Configuration dialog follows.
#pragma once

#include "client/app/StartupController.h"

#include <QStringList>

#include <optional>

namespace kel {

class MainWindow;
class ClientSettings;

/// The message shown for a command line that is not accepted.
extern const char* const CommandLineNotRecognized;

/// The configurations to try that the command line gives (parameters without the program name). None when the
/// command line is refused, after telling the user: the program then ends before it makes its main window.
std::optional<StartupController> ReadCommandLine(const QStringList& parameters);

/// Tries the configurations of the controller in turn, each from the start folder, until one loads; without one
/// the Open Configuration dialog follows when asked.
void OpenStartupConfiguration(MainWindow& window, ClientSettings& settings, StartupController& controller,
                              bool openDialogWhenNone = true);

/// Both in one; false when the command line is refused.
bool OpenStartupConfiguration(MainWindow& window, ClientSettings& settings, const QStringList& parameters,
                              bool openDialogWhenNone = true);

} // namespace kel
