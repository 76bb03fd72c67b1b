#include "client/wizards/DialogCommands.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"

namespace kel {

bool CanRunDialog(Command command) {
    switch (command) {
    case Command::EditDefinition:
    case Command::InsertContainer:
    case Command::InsertDataItem: return true;
    default: return false;
    }
}

void RunDialog(Command command, const KEL_TreeItem* item, const DialogHost& host) {
    if (!item || !host.session || !host.state || !host.settings)
        return;
    switch (command) {
    case Command::EditDefinition: ExprEditor::Open(item, host.area, *host.session, *host.state, *host.settings); return;
    case Command::InsertContainer: {
        ContainerComposer dialog(item, *host.state, host.window);
        dialog.SetHelpUrl(host.settings->GetString(SettingText::HelpFileUrl));
        dialog.exec();
        return;
    }
    case Command::InsertDataItem: {
        if (!host.config)
            return;
        DataItemComposer dialog(item, *host.config, *host.state, host.window);
        dialog.exec();
        return;
    }
    default: return;
    }
}

} // namespace kel
