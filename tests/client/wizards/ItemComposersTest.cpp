/*
 * Tests the dialogs that insert containers, attributes and parameters, by typing into their
 * fields, clicking rows of their unit lists and pressing their buttons. Each test starts from a
 * small model with two usable units and an empty container, and checks both sides: what the dialog
 * enables, clears or keeps, and what the library then holds. Two tests go beyond plain creation:
 * one has the library refuse an item, the other opens the dialog from the menu command, where it
 * is modal and must be served from inside its own event loop.
 */
#include "../app/ClientTestSupport.h"

#include "DialogEvents.h"
#include "client/app/Configuration.h"
#include "client/app/ItemHelpers.h"
#include "client/desktops/ItemText.h"
#include "client/dialogs/PickList.h"
#include "client/wizards/ItemComposers.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace kel::test {
namespace {

// Region has a count and can be a domain, Meter is a Float64 unit for values only, and Hidden lies
// in a template and must not be offered. Data is empty and receives the new items.
const char* const UnitsModel = "container icModel {\n"
                               "  container Units {\n"
                               "    unit<UInt32> Region: nrofrows = 3;\n"
                               "    unit<Float64> Meter;\n"
                               "    container Tpl: IsTemplate = \"True\" { unit<UInt32> Hidden: nrofrows = 2; }\n"
                               "  }\n"
                               "  container Data;\n"
                               "}\n";

class ItemComposersTest : public ClientTest {
protected:
    // A model that does not open ends the setup with a fatal failure, so the test body is not run
    // on a missing configuration.
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(Open(Write("icModel.kel", UnitsModel))) << (m_Errors + m_Messages).join('\n').toStdString();
        // A domain is offered once it is known to be one: its count is calculated.
        KelSession::Call([&] { KEL_TreeItem_Update(Item("Units/Region")); });
    }
    // Empties the edit before typing, so a second name replaces the first instead of being added
    // to it. It hides the free Type, hence test::Type.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->clear();
        test::Type(edit, text);
    }
    // Gives the first column in the order of the rows and in lower case, so the tests can check
    // the order as well as the content.
    static QStringList Names(const TreeItemPickList* list) {
        QStringList names;
        const QAbstractItemModel* model = list->View()->model();
        for (int i = 0; i != model->rowCount(); ++i)
            names << model->index(i, 0).data().toString().toLower();
        return names;
    }
    // Selects by a real click on the row with the full name, whatever its case, and fails the test
    // when there is none.
    static void Choose(TreeItemPickList* list, const char* fullName) {
        EXPECT_TRUE(ClickRow(list->View(), QString::fromLatin1(fullName))) << fullName;
    }
};

// Uses one dialog for two containers: it stays open after Create, and only Close ends it, with the
// result Accepted.
TEST_F(ItemComposersTest, ContainersAreCreatedInARowAndATakenNameIsRefused) {
    const KEL_TreeItem* data = Item("Data");
    ContainerComposer dialog(data, m_Window->State());
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Insert Container");
    EXPECT_FALSE(dialog.CreateButton()->isEnabled());
    // A name that starts with a digit is not valid, so the button stays off although the field is
    // filled.
    Type(dialog.NameEdit(), "1st");
    EXPECT_FALSE(dialog.CreateButton()->isEnabled());
    Type(dialog.NameEdit(), "Results");
    Type(dialog.LabelEdit(), "The results");
    Type(dialog.DescriptionEdit(), "What comes out");
    ASSERT_TRUE(dialog.CreateButton()->isEnabled());
    ClickOn(dialog.CreateButton());
    const KEL_TreeItem* made = Item("Data/Results");
    ASSERT_TRUE(made);
    EXPECT_EQ(dialog.LastCreated(), made);
    // The new container also becomes the program's current item.
    EXPECT_EQ(m_Window->State().CurrentItem(), made);
    EXPECT_EQ(LabelOf(made), "The results");
    EXPECT_EQ(KelSession::Call([&] { return item::Property(made, "Descr"); }), "What comes out");
    // The name is taken now.
    EXPECT_FALSE(dialog.CreateButton()->isEnabled());
    Type(dialog.NameEdit(), "Inputs");
    ClickOn(dialog.CreateButton());
    EXPECT_TRUE(Item("Data/Inputs"));
    ClickOn(dialog.CloseButton());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Creates both kinds in one dialog, so that what is left in the fields after the first item is
// checked as well.
TEST_F(ItemComposersTest, AnAttributeAndAParameterAreCreatedAndTheParameterCalculates) {
    DataItemComposer dialog(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State());
    dialog.show();
    // Units in templates are not offered; the domain list holds only units that can be domains.
    // (Names keep the spelling in which the process first met them, so they compare in lower case.)
    EXPECT_EQ(Names(dialog.DomainList()), QStringList{"/units/region"});
    EXPECT_EQ(Names(dialog.ValuesList()), (QStringList{"/units/region", "/units/meter"})) << "in tree order";

    Type(dialog.NameEdit(), "Height");
    // A name alone is not enough for an attribute: domain and values unit must be chosen too.
    EXPECT_FALSE(dialog.CreateButton()->isEnabled());
    Choose(dialog.DomainList(), "/Units/Region");
    Choose(dialog.ValuesList(), "/Units/Meter");
    ASSERT_TRUE(dialog.CreateButton()->isEnabled());
    ClickOn(dialog.CreateButton());
    const KEL_TreeItem* height = Item("Data/Height");
    ASSERT_TRUE(height);
    EXPECT_EQ(m_Window->State().CurrentItem(), height);
    EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());

    // Switching kinds clears the selections and the value; a parameter needs a value.
    ClickOn(dialog.ParameterButton());
    EXPECT_EQ(dialog.CurrentKind(), DataItemComposer::Kind::Parameter);
    EXPECT_FALSE(dialog.DomainList()->isEnabled());
    EXPECT_EQ(dialog.ValuesList()->SelCount(), 0);
    Type(dialog.NameEdit(), "Width");
    Choose(dialog.ValuesList(), "/Units/Meter");
    // Name and values unit are set, but the value is still empty, so nothing can be created yet.
    EXPECT_FALSE(dialog.CreateButton()->isEnabled());
    Type(dialog.DataEdit(), "2.5 * 2.0");
    Type(dialog.LabelEdit(), "Width in metres");
    Type(dialog.DescriptionEdit(), "How wide it is");
    ASSERT_TRUE(dialog.CreateButton()->isEnabled());
    ClickOn(dialog.CreateButton());
    const KEL_TreeItem* width = Item("Data/Width");
    ASSERT_TRUE(width);
    EXPECT_EQ(LabelOf(width), "Width in metres");
    EXPECT_EQ(KelSession::Call([&] { return item::Property(width, "Descr"); }), "How wide it is");
    EXPECT_TRUE(dialog.LabelEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.DescriptionEdit()->text().isEmpty());
    EXPECT_EQ(dialog.ValuesList()->SelCount(), 1) << "the kind's test runs again; the lists keep their choice";
    // The value typed and the chosen unit are put together into one rule. It calculates to 2.5 *
    // 2.0 = 5, which is the text expected below.
    EXPECT_EQ(QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(width); })).toLower(),
              "value(2.5 * 2.0, /units/meter)");
    KelSession::Call([&] { KEL_TreeItem_Update(width); });
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(width); }));
    EXPECT_EQ(ValueAsText(AsDataItem(width), 0), "5");

    // Going back to attributes switches the value field off and empties it.
    ClickOn(dialog.AttributeButton());
    EXPECT_FALSE(dialog.DataEdit()->isEnabled());
    EXPECT_TRUE(dialog.DataEdit()->text().isEmpty());
}

} // namespace
} // namespace kel::test

namespace kel::test {
namespace {

// The library refuses an attribute whose name a container took meanwhile: its error goes to the event log, no error
// box opens, and the dialog stays, with its fields emptied.
TEST_F(ItemComposersTest, ARefusalOfTheLibraryGoesToTheEventLogAndTheDialogStays) {
    DataItemComposer dialog(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State());
    dialog.show();
    Type(dialog.NameEdit(), "Taken");
    Choose(dialog.DomainList(), "/Units/Region");
    Choose(dialog.ValuesList(), "/Units/Meter");
    ASSERT_TRUE(dialog.CreateButton()->isEnabled());
    // The name is taken behind the dialog's back, after it has enabled its button. Done earlier,
    // the button would be off and the library would never be asked.
    KelSession::Call([&] { KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(Item("Data")), "Taken"); });
    // The log may already hold lines, so only those added from this count on are looked at.
    const int logged = m_Window->EventLog()->count();
    ClickOn(dialog.CreateButton());
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    QStringList added;
    for (int i = logged; i < m_Window->EventLog()->count(); ++i)
        added << m_Window->EventLog()->item(i)->text();
    EXPECT_TRUE(added.join('\n').contains("Taken")) << added.join('\n').toStdString();
    // The item called Taken is still the container, not a data item, and the dialog has no last
    // created item to tell of.
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_AsAbstrDataItem(Item("Data/Taken")); }));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.NameEdit()->text().isEmpty());
    EXPECT_EQ(dialog.LastCreated(), nullptr);
}

TEST_F(ItemComposersTest, TheInsertMenuOpensTheContainerDialogOnTheCurrentItem) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    m_Window->State().SetCurrentItem(Item("Data"));
    ASSERT_TRUE(m_Window->Commands().IsEnabled(Command::InsertContainer));
    bool seen = false;
    // The command returns only when its modal dialog closes, so the work on the dialog is queued
    // before the command runs.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<ContainerComposer*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        seen = true;
        Type(dialog->NameEdit(), "FromMenu");
        ClickOn(dialog->CreateButton());
        ClickOn(dialog->CloseButton());
    });
    EXPECT_TRUE(m_Window->Commands().Run(Command::InsertContainer));
    // Fails the test when the queued step found no dialog, as the assertion in it ends only the
    // lambda.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Item("Data/FromMenu"));
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Data/FromMenu"));
}

} // namespace
} // namespace kel::test
