// The commands of the item menu whose windows are the editors, wizards and export dialogs: the command table
// asks here whether a command has its dialog and runs it.
#pragma once

#include "client/app/ItemCommands.h"

#include <functional>

class QMdiArea;
class QWidget;

namespace kel {

class ClientSettings;
class ClientState;
class KelSession;
class Configuration;

/// What the dialogs need from the main window.
struct DialogHost {
    QWidget* window = nullptr;
    KelSession* session = nullptr;
    QMdiArea* area = nullptr;
    ClientState* state = nullptr;
    ClientSettings* settings = nullptr;
    Configuration* config = nullptr;
    /// A fresh scratch container for an export; when empty, one is made under "DesktopRoot/Temp".
    std::function<KEL_TreeItem*()> newScratch;
    /// Offers the help page of the operators and functions, unless the user asked not to see it again.
    std::function<void()> offerHelp;
    /// The item menu, which the rule editor's dependency tree pops up; may be null.
    ItemCommands* commands = nullptr;
    /// The active desktop's view data, whose classifications the dialogs offer too; may be empty.
    std::function<const KEL_TreeItem*()> viewData;
};

bool CanRunDialog(Command command);
/// Opens the command's dialog for the item (the current item); the modal ones return when closed.
void RunDialog(Command command, const KEL_TreeItem* item, const DialogHost& host);

} // namespace kel
