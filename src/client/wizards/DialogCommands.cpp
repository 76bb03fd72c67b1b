/*
 * Turns a command of the item menu into its editor, wizard or export dialog. CanRunDialog and
 * RunDialog name the same commands, so a new one has to be added to both. RunDialog checks what
 * the host offers, builds the dialog on the stack and runs it until it closes; only the rule
 * editor stays open on its own. The link commands share LinkSourceData, which follows a shapefile
 * or an ODBC database with a second wizard for the table.
 */
#include "client/wizards/DialogCommands.h"

#include "client/app/ClientSettings.h"
#include "client/app/ClientState.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/exports/AsciiGridExport.h"
#include "client/exports/BitmapExport.h"
#include "client/wizards/DialogParts.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/ParseResultContext.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"

#include <QLineEdit>

namespace kel {

namespace {

using T = UnitWizard::UnitType;
constexpr auto Bit = UnitWizard::Bit;
// A new domain unit is a table unit; a new values unit any kind but table and grid.
constexpr uint16_t DomainTypes = Bit(T::Table);
// The wizard takes its allowed unit kinds as a bit mask, one bit for each kind, so kinds are
// joined with |.
constexpr uint16_t ValuesTypes = Bit(T::Quantity) | Bit(T::Point) | Bit(T::Shape) | Bit(T::Code) | Bit(T::String) |
                                 Bit(T::Boolean) | Bit(T::FocalPointMatrix);

using Kind = SourceDataWizard::Kind;

// The fallback serves LinkAsciiGrid. RunDialog passes nothing but the five link commands here, so
// a new link command needs its own case or it would open the grid wizard.
Kind LinkKind(Command command) {
    switch (command) {
    case Command::LinkShapefile: return Kind::Shapefile;
    case Command::LinkDbf: return Kind::Dbf;
    case Command::LinkOdbcDatabase: return Kind::OdbcDatabase;
    case Command::LinkOdbcTable: return Kind::OdbcTable;
    default: return Kind::AsciiGrid;
    }
}

/// The shapes' table follows a linked shapefile: its key column names the shapes' rows in "ExternalKeyData".
void LinkShapeTable(const SourceDataWizard& shapes, const KEL_TreeItem* parent, const DialogHost& host,
                    const ScratchMaker& scratch) {
    const KEL_TreeItem* domain = shapes.DomainField()->Item();
    SourceDataWizard table(Kind::Dbf, parent, *host.config, *host.state, scratch, host.window);
    // The table is named after the shapes: a result "roads" presets "roadsVAT".
    table.PresetName(KelSession::Name(shapes.Result()) + QStringLiteral("VAT"));
    table.PresetDbfFile(DbfPathOfShapefile(shapes.FileEdit()->text()));
    table.PresetDomainUnit(domain);
    // If the user cancels the table or it yields no key column, the linked shapes stay as they
    // are, without "ExternalKeyData".
    if (!table.Execute() || !table.KeyItem())
        return;
    const KEL_TreeItem* key = table.KeyItem();
    ErrorWatch watch;
    // The new item is a child of the shapes' domain and has that domain as its own, so it holds
    // one value for each shape, in the values unit of the key column.
    const KEL_DataItem* external = watch.Try([&] {
        return KEL_CreateDataItem(const_cast<KEL_TreeItem*>(domain), "ExternalKeyData", AsUnit(domain), ValuesOf(key),
                                  0);
    });
    // The rule is just the full name of the key column, which makes the new item take over that
    // column's values.
    const QByteArray rule = KelSession::FullName(key).toUtf8();
    if (external)
        watch.Try([&] { KEL_TreeItem_SetExpr(const_cast<KEL_TreeItem*>(AsItem(external)), rule.constData()); });
    // One watch spans the creation and the rule, so an error of either step is reported here.
    if (watch.HasNew())
        host.state->DispError(watch.Text());
}

void LinkSourceData(Command command, const KEL_TreeItem* item, const DialogHost& host) {
    // Both wizards of a chained link use this same maker.
    const ScratchMaker scratch = host.newScratch ? host.newScratch : DefaultScratchMaker(host.config->Root());
    SourceDataWizard wizard(LinkKind(command), item, *host.config, *host.state, scratch, host.window);
    if (!wizard.Execute() || !wizard.Result())
        return;
    if (command == Command::LinkShapefile)
        LinkShapeTable(wizard, item, host, scratch);
    else if (command == Command::LinkOdbcDatabase) {
        // The new database item is the parent of the table. Cancelling this second wizard does not
        // undo the database link.
        SourceDataWizard table(Kind::OdbcTable, wizard.Result(), *host.config, *host.state, scratch, host.window);
        table.Execute();
    }
}

} // namespace

bool CanRunDialog(Command command) {
    switch (command) {
    case Command::EditDefinition:
    case Command::InsertContainer:
    case Command::InsertDataItem:
    case Command::InsertUnit:
    case Command::ExportAsciiGrid:
    case Command::ExportBitmap:
    case Command::LinkAsciiGrid:
    case Command::LinkShapefile:
    case Command::LinkDbf:
    case Command::LinkOdbcDatabase:
    case Command::LinkOdbcTable:
    case Command::InsertTemplate: return true;
    default: return false;
    }
}

// Without an item, session, state or settings nothing opens. The configuration is tested per
// command, because editing a definition and inserting a container do without it.
void RunDialog(Command command, const KEL_TreeItem* item, const DialogHost& host) {
    if (!item || !host.session || !host.state || !host.settings)
        return;
    switch (command) {
    case Command::EditDefinition: {
        // Asked before Open, which registers the editor: afterwards Find would succeed for a new
        // editor too.
        const bool opened = ExprEditor::Find(item) != nullptr;
        ExprEditor::Open(item, host.area, *host.session, *host.state, *host.settings, host.commands);
        // A new editor offers the page of the operators and functions that a rule may use, when there is one.
        if (!opened && host.offerHelp && !host.settings->GetString(SettingText::HelpFileUrl).isEmpty())
            host.offerHelp();
        return;
    }
    case Command::InsertContainer: {
        ContainerComposer dialog(item, *host.state, host.window);
        dialog.SetHelpUrl(host.settings->GetString(SettingText::HelpFileUrl));
        // Declared after the dialog and therefore destroyed before it, also when exec throws, so
        // the registration never outlives the form.
        ModalFormScope registered(host.state, &dialog);
        dialog.exec();
        return;
    }
    case Command::InsertDataItem: {
        if (!host.config)
            return;
        DataItemComposer dialog(item, *host.config, *host.state, host.window);
        // The handler refers to locals of this case, which is sound because the dialog that calls
        // it lives in the same scope.
        dialog.SetNewUnit([&](bool domain) -> const KEL_TreeItem* {
            UnitWizard wizard(*host.config, *host.state, &dialog);
            const auto& containers = host.config->UnitContainers();
            // The new unit goes into the first unit container of the configuration, or under the
            // root when there is none.
            wizard.SetTargetContainer(containers.empty() ? host.config->Root() : containers.front());
            wizard.SetAllowedTypes(domain ? DomainTypes : ValuesTypes);
            return wizard.Execute() ? wizard.Result() : nullptr;
        });
        ModalFormScope registered(host.state, &dialog);
        dialog.exec();
        return;
    }
    case Command::InsertUnit: {
        if (!host.config)
            return;
        UnitWizard wizard(*host.config, *host.state, host.window);
        wizard.SetTargetContainer(item);
        // A finished wizard makes the new unit the current item; a cancelled one leaves the
        // selection alone.
        if (wizard.Execute() && wizard.Result())
            host.state->SetCurrentItem(wizard.Result());
        return;
    }
    case Command::ExportAsciiGrid: {
        if (!host.config)
            return;
        AsciiGridExport dialog(item, *host.config, *host.state, *host.settings,
                               host.newScratch ? host.newScratch : DefaultScratchMaker(host.config->Root()),
                               host.window);
        host.state->PushModalForm(&dialog);
        dialog.exec();
        host.state->PopModalForm();
        return;
    }
    case Command::ExportBitmap: {
        if (!host.config)
            return;
        BitmapExport dialog(item, nullptr, *host.config, *host.state,
                            host.newScratch ? host.newScratch : DefaultScratchMaker(host.config->Root()),
                            host.viewData ? host.viewData() : nullptr, QStringLiteral("Export Bitmap"), host.window);
        ModalFormScope registered(host.state, &dialog);
        dialog.exec();
        return;
    }
    case Command::LinkAsciiGrid:
    case Command::LinkShapefile:
    case Command::LinkDbf:
    case Command::LinkOdbcDatabase:
    case Command::LinkOdbcTable: {
        if (host.config)
            LinkSourceData(command, item, host);
        return;
    }
    case Command::InsertTemplate: {
        if (!host.config)
            return;
        NewCaseWizard wizard(item, *host.session, *host.config, *host.state, *host.settings, host.window);
        // Prepare comes before the form is registered and shown; when it answers false, the
        // command ends without a window.
        if (!wizard.Prepare())
            return;
        ModalFormScope registered(host.state, &wizard);
        wizard.exec();
        return;
    }
    default: return;
    }
}

} // namespace kel
