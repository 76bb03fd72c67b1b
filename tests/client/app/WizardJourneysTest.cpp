// The wizards as a modeller meets them in the main window: the item menu opens them, their pages are filled in
// with the keyboard and mouse, and what they made is read back from the model, from the tree and from the script
// saved afterwards.
#include "JourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/app/ItemHelpers.h"
#include "client/tree/ItemTreeModel.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace kel::test {
namespace {

// clang-format off
const char* const WizardModel = R"kel(container wzModel {
  container Units { unit<UInt32> Region: nrofrows = 3; unit<Float64> Meter: Expr = "BaseUnit('m', Float64)"; }
  container geography { unit<SPoint> Grid: Range = "[{0, 0}, {2, 3})"; }
  container Data { container Places { attribute<geography/Grid> Cell (Units/Region): [{0, 0}, {1, 2}, {0, 1}]; } }
  container Work { parameter<Float64> Note: [1]; }
  container Templates {
    container Survey: IsTemplate = "True", Descr = "A survey" {
      parameter<String> Source: ParamType = "StringList", Expr = "'in.txt'";
      parameter<Units/Meter> Depth: ParamType = "Numeric", ParamData = "/Units/Meter", Expr = "20";
      parameter<String> Copy: Expr = "Source";
    }
  }
}
)kel";
// clang-format on

class WizardPartsJourneysTest : public CleanJourneyTest {
protected:
    /// The main window in administrator mode (the insert commands are the administrator's) with the trace log on,
    /// the model just opened.
    void StartWithModel() {
        JourneyTestBase::Start(TracedSettings(1));
        Write("cfg/wzModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") +
                                            "\n[Case management]\nTemplateContainers=Templates\n");
        ASSERT_TRUE(Open(Write("cfg/wzModel.kel", WizardModel))) << Failures();
        ASSERT_TRUE(m_Settings->IsAdminMode());
    }
    /// The item's value at the index, calculated first.
    QString ValueOf(const char* path, quint32 index) {
        const KEL_TreeItem* item = Item(path);
        if (!item)
            return QStringLiteral("<no item ") + QString::fromLatin1(path) + QLatin1Char('>');
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
        return ValueAsText(AsDataItem(item), index);
    }
    /// Whether the tree has a row for the item among the rows of its parent that it already shows.
    bool TreeShows(const char* path) {
        const KEL_TreeItem* item = Item(path);
        return item && m_Window->TreeModel()->IndexOf(item).isValid();
    }
    /// The colour of the button's glyph as it is drawn, beside its letter.
    static QColor GlyphColour(const QAbstractButton* button) {
        const QImage glyph = button->icon().pixmap(20, 20).toImage();
        return glyph.isNull() ? QColor() : glyph.pixelColor(glyph.width() / 5, glyph.height() / 2);
    }
};

// Insert > External Data Link > Ascii Grid on a model just opened: the grid file, its domain and values units, and
// "Configure attribute of ascii grid", whose "Dataitem:" list offers the data items that name a cell of the grid,
// also one in a part of the tree that nothing has shown yet.
// OK links the grid and its attribute; the attribute looks the grid's values up, also after a save and a reload.
TEST_F(WizardPartsJourneysTest, AnAsciiGridLinkedOnAModelJustOpenedOffersItsAttributeAndLooksItUp) {
    StartWithModel();
    const QString grid =
        Write("data/heights.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                                  "1 2 3\n4 5 6\n");
    QStringList offered;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->FileEdit(), grid);
        EXPECT_EQ(wizard->NameEdit()->text(), "heights");
        auto domains = ChooseInPickList("/geography/Grid");
        ClickOn(wizard->DomainField()->Browse());
        EXPECT_EQ(*domains, QStringList{"/geography/Grid"});
        auto values = ChooseInPickList("Meter");
        ClickOn(wizard->ValuesField()->Browse());
        ASSERT_TRUE(wizard->UseAttribute()->isEnabled());
        ClickOn(wizard->UseAttribute());
        EXPECT_EQ(wizard->OkButton()->toolTip(), "Invalid attribute");
        auto attributes = ChooseInPickList("Cell");
        ClickOn(wizard->AttributeField()->Browse());
        offered = *attributes;
        EXPECT_EQ(wizard->AttributeField()->Edit()->text(), "Cell");
        ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
        ClickOn(wizard->OkButton());
    });
    ClickItem("Work");
    ChooseMenu({"&Insert", "External Data Link", "&Ascii Grid"});
    DrawAll();
    EXPECT_EQ(offered, QStringList{"Cell"});
    ASSERT_TRUE(Item("Work/heights_attr")) << Failures();
    EXPECT_EQ(RuleOf("Work/heights_attr"), "lookup(/Data/Places/Cell,/Work/heights/GridData)");
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Work/heights"));
    EXPECT_EQ(ValueOf("Work/heights_attr", 0), "1");
    EXPECT_EQ(ValueOf("Work/heights_attr", 1), "6");
    EXPECT_EQ(ValueOf("Work/heights_attr", 2), "2");

    // The script written by "Save Configuration As" and opened again links them again.
    m_FileToSave = Write("cfg/wzSaved.kel", "");
    ClickItem("Work/heights");
    ChooseMenu({"&File", "Save Configuration As"});
    DrawAll();
    m_FileToOpen = m_FileToSave;
    ChooseMenu({"&File", "Open Configuration File"});
    DrawAll();
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_EQ(ValueOf("Work/heights/GridData", 5), "6");
    EXPECT_EQ(ValueOf("Work/heights_attr", 1), "6");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The tree shows at once what a wizard made beside its result, also under rows the user had opened before: a
// values unit made by "New" in the wizard's pick list, under the units, and the grid's attribute beside the grid.
TEST_F(WizardPartsJourneysTest, WhatAWizardMadeBesideItsResultShowsInTheTreeAtOnce) {
    StartWithModel();
    const QString grid =
        Write("data/heights.asc", "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
                                  "1 2 3\n4 5 6\n");
    // The rows of the units and of the work are open.
    ClickItem("Units/Meter");
    ClickItem("Work/Note");
    ASSERT_FALSE(TreeShows("Units/Height"));
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->FileEdit(), grid);
        auto domains = ChooseInPickList("/geography/Grid");
        ClickOn(wizard->DomainField()->Browse());
        WhenModal<PickListDialog>([](PickListDialog* list) {
            WhenModal<UnitWizard>([](UnitWizard* units) {
                ClickOn(units->TypeButton(UnitWizard::UnitType::Quantity));
                ClickOn(units->OkButton());
                Type(units->NameEdit(), "Height");
                PickEntry(units, "quantityType", "float64");
                ClickOn(units->OkButton());
            });
            ClickOn(list->NewButton());
            ClickOn(list->OkButton());
        });
        ClickOn(wizard->ValuesField()->Browse());
        EXPECT_EQ(wizard->ValuesField()->Edit()->text(), "Height");
        ClickOn(wizard->UseAttribute());
        auto attributes = ChooseInPickList("Cell");
        ClickOn(wizard->AttributeField()->Browse());
        ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
        ClickOn(wizard->OkButton());
    });
    ClickItem("Work");
    ChooseMenu({"&Insert", "External Data Link", "&Ascii Grid"});
    DrawAll();
    ASSERT_TRUE(Item("Units/Height")) << Failures();
    ASSERT_TRUE(Item("Work/heights_attr")) << Failures();
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Work/heights"));
    EXPECT_TRUE(TreeShows("Work/heights"));
    EXPECT_TRUE(TreeShows("Units/Height"));
    EXPECT_TRUE(TreeShows("Work/heights_attr"));
    // In the order of the model, after what was there; the wizard's probe of the grid file is gone.
    const ItemTreeModel& tree = *m_Window->TreeModel();
    EXPECT_EQ(tree.Item(tree.index(2, 0, tree.IndexOf(Item("Units")))), Item("Units/Height"));
    QStringList work;
    const QModelIndex workRow = tree.IndexOf(Item("Work"));
    for (int row = 0; row != tree.rowCount(workRow); ++row)
        work << KelSession::Name(tree.Item(tree.index(row, 0, workRow)));
    EXPECT_EQ(work, QStringList({"Note", "heights", "heights_attr"}));
}

// Insert > Entity/Unit, "Quantity unit", "Derived unit": the check button shows the state of the expression by its
// glyph, grey while it is not checked, green once it checked as a unit and red when it failed; an edit makes it grey
// again. OK makes the unit with the expression as its rule.
TEST_F(WizardPartsJourneysTest, TheCheckOfADerivedQuantityShowsItsStateByItsGlyph) {
    StartWithModel();
    QColor before, passed, edited, failed;
    QString metric;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<UnitWizard*>(dialog);
        ASSERT_TRUE(wizard);
        ClickOn(wizard->TypeButton(UnitWizard::UnitType::Quantity));
        ClickOn(wizard->OkButton());
        ASSERT_EQ(wizard->CurrentPage(), UnitWizard::UnitType::Quantity);
        Type(wizard->NameEdit(), "Area");
        ClickOn(FieldOf<QRadioButton>(wizard, "quantityDerived"));
        auto* memo = FieldOf<QPlainTextEdit>(wizard, "quantityExpression");
        auto* check = FieldOf<QPushButton>(wizard, "quantityCheck");
        ASSERT_TRUE(memo && check);
        before = GlyphColour(check);
        memo->setFocus();
        QTest::keyClicks(memo, "nowhere");
        ClickOn(check);
        failed = GlyphColour(check);
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        memo->selectAll();
        QTest::keyClicks(memo, "/Units/Meter");
        edited = GlyphColour(check);
        ClickOn(check);
        passed = GlyphColour(check);
        metric = FieldOf<QLabel>(wizard, "quantityMetric")->text();
        ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
        ClickOn(wizard->OkButton());
    });
    ClickItem("Units");
    ChooseMenu({"&Insert", "&Entity/Unit"});
    DrawAll();
    auto greyish = [](const QColor& c) {
        return c.isValid() && c.alpha() > 200 && c.value() < 200 && std::abs(c.red() - c.green()) < 16 &&
               std::abs(c.green() - c.blue()) < 16;
    };
    EXPECT_TRUE(greyish(before)) << before.name().toStdString();
    EXPECT_TRUE(greyish(edited)) << edited.name().toStdString();
    EXPECT_GT(passed.green(), passed.red() + 60) << passed.name().toStdString();
    EXPECT_GT(failed.red(), failed.green() + 60) << failed.name().toStdString();
    // The label shows the metric of the unit that the check found, as it stands.
    EXPECT_EQ(metric, PropertyText(Item("Units/Meter"), "Metric"));
    EXPECT_FALSE(metric.isEmpty());
    ASSERT_TRUE(Item("Units/Area")) << Failures();
    EXPECT_EQ(RuleOf("Units/Area"), "/Units/Meter");
    // The failed check told why in the error box.
    ASSERT_EQ(m_Errors.size(), 1) << Failures();
    EXPECT_TRUE(m_Errors.front().contains("nowhere")) << Failures();
    m_Errors.clear();
}

// Insert > Template Instantiation with the values the template proposes: a "StringList" parameter shows the text of
// its template's literal, not the literal, and the case's parameter holds that same text.
TEST_F(WizardPartsJourneysTest, ACaseTakesTheTextThatItsTemplateProposesForAStringList) {
    StartWithModel();
    QString shown, caption, storage, refused;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<NewCaseWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->NameEdit(), "Late");
        // A text file name is refused as the case's storage; one without extension becomes a script.
        Type(wizard->StorageEdit(), "late.txt");
        AnswerNextDialog([&](QWidget* box) {
            if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
                refused = label->text();
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text().remove('&') == "OK")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        ClickOn(wizard->NextButton());
        ASSERT_FALSE(wizard->OnParameterPage());
        wizard->StorageEdit()->clear();
        Type(wizard->StorageEdit(), "late");
        ClickOn(wizard->NextButton());
        ASSERT_TRUE(wizard->OnParameterPage()) << m_Messages.join('\n').toStdString();
        storage = wizard->StorageEdit()->text();
        caption = wizard->windowTitle();
        ASSERT_EQ(wizard->ParameterCount(), 2);
        shown = qobject_cast<QLineEdit*>(wizard->ParameterControl(0))->text();
        ASSERT_TRUE(wizard->NextButton()->isEnabled());
        ClickOn(wizard->NextButton());
    });
    ClickItem("Units/Meter");
    ChooseMenu({"&Insert", "Template Instantiation"});
    DrawAll();
    EXPECT_EQ(caption, "Insert Survey: Select parameter values");
    EXPECT_EQ(shown, "in.txt");
    ASSERT_TRUE(Item("Cases/Survey/Late")) << Failures();
    EXPECT_EQ(RuleOf("Cases/Survey/Late"), "/Templates/Survey('in.txt',value(20,/Units/Meter))");
    EXPECT_EQ(ValueOf("Cases/Survey/Late/Source", 0), "in.txt");
    EXPECT_EQ(ValueOf("Cases/Survey/Late/Copy", 0), "in.txt");
    EXPECT_EQ(ValueOf("Cases/Survey/Late/Depth", 0), "20");
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Cases/Survey/Late"));
    EXPECT_EQ(storage, "late.kel");
    EXPECT_TRUE(refused.startsWith("Invalid storagename supplied.")) << refused.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    // Saved, the case goes into a script of its own, and opened again it takes the same values.
    m_FileToSave = Write("cfg/wzCases.kel", "");
    ChooseMenu({"&File", "Save Configuration As"});
    DrawAll();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_Folder / "cfg/wzCases/late.kel")));
    m_FileToOpen = m_FileToSave;
    ChooseMenu({"&File", "Open Configuration File"});
    DrawAll();
    ASSERT_TRUE(Item("Cases/Survey/Late")) << Failures();
    EXPECT_EQ(ValueOf("Cases/Survey/Late/Source", 0), "in.txt");
    EXPECT_EQ(ValueOf("Cases/Survey/Late/Depth", 0), "20");
}

} // namespace
} // namespace kel::test
