#include "client/wizards/DialogCommands.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/UnitWizard.h"

namespace kel {

namespace {

using T = UnitWizard::UnitType;
constexpr uint16_t Bit(T type) {
    return uint16_t(1u << unsigned(type));
}
// A new domain unit is a table unit; a new values unit any kind but table and grid.
constexpr uint16_t DomainTypes = Bit(T::Table);
constexpr uint16_t ValuesTypes = Bit(T::Quantity) | Bit(T::Point) | Bit(T::Shape) | Bit(T::Code) | Bit(T::String) |
                                 Bit(T::Boolean) | Bit(T::FocalPointMatrix);

} // namespace

bool CanRunDialog(Command command) {
    switch (command) {
    case Command::EditDefinition:
    case Command::InsertContainer:
    case Command::InsertDataItem:
    case Command::InsertUnit: return true;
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
        dialog.SetNewUnit([&](bool domain) -> const KEL_TreeItem* {
            UnitWizard wizard(*host.config, *host.state, &dialog);
            const auto& containers = host.config->UnitContainers();
            wizard.SetTargetContainer(containers.empty() ? host.config->Root() : containers.front());
            wizard.SetAllowedTypes(domain ? DomainTypes : ValuesTypes);
            return wizard.Execute() ? wizard.Result() : nullptr;
        });
        dialog.exec();
        return;
    }
    case Command::InsertUnit: {
        if (!host.config)
            return;
        UnitWizard wizard(*host.config, *host.state, host.window);
        wizard.SetTargetContainer(item);
        if (wizard.Execute() && wizard.Result())
            host.state->SetCurrentItem(wizard.Result());
        return;
    }
    default: return;
    }
}

} // namespace kel
