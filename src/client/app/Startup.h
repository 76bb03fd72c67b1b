// The start of the program: the command line becomes a stack of configurations to try, each is opened from the
// start folder until one loads, and without one the Open Configuration dialog follows.
#pragma once

#include <QStringList>

namespace kel {

class MainWindow;
class ClientSettings;

/// The message shown for a command line that is not accepted.
extern const char* const CommandLineNotRecognized;

/// Tries the configurations of the command line (parameters without the program name). Answers false when the
/// command line is refused (after telling the user): the program then ends without its message loop.
bool OpenStartupConfiguration(MainWindow& window, ClientSettings& settings, const QStringList& parameters,
                              bool openDialogWhenNone = true);

} // namespace kel
