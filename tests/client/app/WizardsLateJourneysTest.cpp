// Linking external files and making units as a modeller does in the main window: the item menu opens the wizards,
// their fields are filled with the keyboard and the mouse, and what they made is drawn, calculated and read back
// from the script saved afterwards.
#include "MapJourneySupport.h"

#include "../wizards/DialogEvents.h"
#include "../wizards/SourceFiles.h"

#include "client/app/ItemHelpers.h"
#include "client/dialogs/PickList.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"
#include "tree/units/api/Units.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>

namespace kel::test {
namespace {

// clang-format off
const char* const LateModel = R"kel(container lateModel {
  container Units { unit<UInt32> Zone: nrofrows = 3; unit<Int32> Code; unit<String> Text; }
  container geography { unit<DPoint> World; }
  container Links;
}
)kel";
const char* const CaseModel = R"kel(container lateCases {
  container Units { unit<UInt32> Region: nrofrows = 3; unit<Float64> Meter; }
  container Templates {
    container Plain: IsTemplate = "True" { parameter<UInt32> Fixed: Expr = "7"; }
    container Choice: IsTemplate = "True", Descr = "Two choices" {
      parameter<UInt32> Pick: ParamType = "ExprList", ParamData = "1;2;3";
      parameter<UInt32> Free: ParamType = "ExprList";
      parameter<UInt32> Sum: Expr = "Pick + Free";
    }
  }
}
)kel";
// clang-format on

class WizardsLateJourneysTest : public MapJourneyTest {
protected:
    /// The main window in administrator mode (the insert commands are the administrator's) with the trace log on,
    /// the model just opened.
    void StartWithModel() {
        JourneyTestBase::Start(TracedSettings(1));
        ASSERT_TRUE(Open(Write("cfg/lateModel.kel", LateModel))) << Failures();
        ASSERT_TRUE(m_Settings->IsAdminMode());
    }
    /// Insert > Entity/Unit on the units: the type's radio button, "&Next >", the name, the page's fields as the
    /// answer fills them, and OK, which must be enabled by then.
    void InsertUnit(UnitWizard::UnitType type, const QString& name, const std::function<void(UnitWizard*)>& fill) {
        AnswerNextDialog([&](QWidget* dialog) {
            auto* wizard = qobject_cast<UnitWizard*>(dialog);
            ASSERT_TRUE(wizard);
            ClickOn(wizard->TypeButton(type));
            ClickOn(wizard->OkButton());
            ASSERT_EQ(wizard->CurrentPage(), type);
            EXPECT_EQ(wizard->focusWidget(), wizard->NameEdit());
            Type(wizard->NameEdit(), name);
            fill(wizard);
            ASSERT_TRUE(wizard->OkButton()->isEnabled()) << name.toStdString();
            ClickOn(wizard->OkButton());
        });
        ClickItem("Units");
        ChooseMenu({"&Insert", "&Entity/Unit"});
        DrawAll();
    }
    /// The unit's value type, as the library names it.
    QString ValueTypeName(const char* path) {
        const KEL_TreeItem* item = Item(path);
        const KEL_ValueClass* type = item ? ValueTypeOf(AsUnit(item)) : nullptr;
        return type ? QString::fromUtf8(KelSession::Call([&] { return KEL_ValueType_GetName(type); })) : QString();
    }
    /// The range of a point unit as "(row, col)-(row, col)".
    QString PointRange(const char* path) {
        double r0 = 0, c0 = 0, r1 = 0, c1 = 0;
        if (const KEL_TreeItem* item = Item(path))
            KelSession::Call([&] { KEL_GeometricUnit_GetRangeAsDPoint(AsUnit(item), &r0, &c0, &r1, &c1); });
        return QStringLiteral("(%1, %2)-(%3, %4)").arg(r0).arg(c0).arg(r1).arg(c1);
    }
    QString NumberRange(const char* path) {
        double low = 0, high = 0;
        if (const KEL_TreeItem* item = Item(path))
            KelSession::Call([&] { KEL_NumericUnit_GetRangeAsFloat64(AsUnit(item), &low, &high); });
        return QStringLiteral("%1-%2").arg(low).arg(high);
    }
    /// Saves the configuration under the name, opens it again and answers the text that was saved.
    QString SaveAndReopen(const std::string& name) {
        m_FileToSave = Write(name, "");
        ChooseMenu({"&File", "Save Configuration As"});
        DrawAll();
        QFile saved(m_FileToSave);
        const QString text = saved.open(QIODevice::ReadOnly) ? QString::fromUtf8(saved.readAll()) : QString();
        m_FileToOpen = m_FileToSave;
        ChooseMenu({"&File", "Open Configuration File"});
        DrawAll();
        return text;
    }
};

/// The lines of the saved script that hold the text, trimmed.
QStringList LinesWith(const QString& script, const QString& text) {
    QStringList lines;
    for (const QString& line : script.split(QLatin1Char('\n')))
        if (line.contains(text))
            lines << line.trimmed();
    return lines;
}

// Insert > External Data Link > Shapefile: the shapes' domain and points chosen in the pick lists, then the dBase
// table of the same file, which asks for a key column before it links anything. The domain unit shows the shapes
// on a map and names the key column as its external key; the polygons are drawn, the columns read, and the saved
// script links them again.
TEST_F(WizardsLateJourneysTest, AShapefileAndItsTableAreLinkedDrawnAndComeBackFromTheScript) {
    StartWithModel();
    WriteZones(m_Folder / "zones.shp");
    const QString shapes = QString::fromStdString(m_Folder / "zones.shp");
    QStringList domains, points, textUnits, notices, available;
    QString tableName, tableFile, okHint;
    bool fileButtonShown = true, domainButtonShown = true;
    auto tableAnswer = [&](QWidget* dialog) {
        auto* table = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(table);
        ASSERT_EQ(table->WizardKind(), SourceDataWizard::Kind::Dbf);
        tableName = table->NameEdit()->text();
        tableFile = table->FileEdit()->text();
        fileButtonShown = table->FileButton()->isVisible();
        domainButtonShown = table->DomainField()->Browse()->isVisible();
        for (int i = 0; i != table->Available()->topLevelItemCount(); ++i)
            available << table->Available()->topLevelItem(i)->text(0) + ':' +
                             table->Available()->topLevelItem(i)->text(1);
        for (auto [column, unit] : {std::pair{"Code", "Code"}, {"Name", "Text"}}) {
            ASSERT_TRUE(ClickRow(table->Available(), column));
            auto listed = ChooseInPickList(unit);
            ClickOn(table->AddButton());
            if (QString(column) == "Name")
                textUnits = *listed;
        }
        // Without a key the table stays open with a notice.
        AnswerNextDialog([&](QWidget* box) {
            auto* notice = qobject_cast<QMessageBox*>(box);
            ASSERT_TRUE(notice);
            notices << notice->text();
            ClickOn(notice->buttons().front());
        });
        ClickOn(table->OkButton());
        ASSERT_TRUE(table->isVisible()) << "closed without a key";
        RunRowMenu(table->Configured(), "Code", "Set as key");
        ClickOn(table->OkButton());
    };
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        EXPECT_EQ(wizard->windowTitle(), "Insert External Datalink");
        ClickOn(wizard->FileEdit());
        Type(wizard->FileEdit(), shapes);
        okHint = wizard->OkButton()->toolTip();
        auto offered = ChooseInPickList("Zone");
        ClickOn(wizard->DomainField()->Browse());
        domains = *offered;
        auto listed = ChooseInPickList("World");
        ClickOn(wizard->ValuesField()->Browse());
        points = *listed;
        Type(wizard->LabelEdit(), "Zones");
        Type(wizard->DescriptionEdit(), "Three zones");
        AnswerNextDialog(tableAnswer);
        ASSERT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
        ClickOn(wizard->OkButton());
    });
    ClickItem("Links");
    ChooseMenu({"&Insert", "External Data Link", "&Shapefile"});
    DrawAll();
    EXPECT_EQ(okHint, "Invalid Domain Unit");
    EXPECT_EQ(domains, QStringList{"Zone"});
    EXPECT_EQ(points, QStringList{"World"});
    EXPECT_EQ(tableName, "zonesVAT");
    EXPECT_EQ(tableFile, QString::fromStdString(m_Folder / "zones.dbf"));
    EXPECT_FALSE(fileButtonShown);
    EXPECT_FALSE(domainButtonShown);
    EXPECT_EQ(available, (QStringList{"Code:int32", "Name:string"}));
    EXPECT_EQ(textUnits, QStringList{"Text"});
    EXPECT_EQ(notices, QStringList{"No key was set for the configured attributes."});

    ASSERT_TRUE(Item("Links/zones/PolyData")) << Failures();
    ASSERT_TRUE(Item("Links/zonesVAT/Code")) << Failures();
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Links/zonesVAT"));
    EXPECT_EQ(LabelOf(Item("Links/zones")), "Zones");
    EXPECT_EQ(PropertyText(Item("Links/zones"), "Descr"), "Three zones");
    EXPECT_EQ(PropertyText(Item("Links/zonesVAT"), "SyncMode"), "None");
    EXPECT_EQ(PropertyText(Item("Units/Zone"), "DialogData"), "/Links/zones/PolyData");
    EXPECT_EQ(RuleOf("Units/Zone/ExternalKeyData"), "/Links/zonesVAT/Code");
    EXPECT_EQ(ValuesOf("Links/zonesVAT/Code", 3), (QStringList{"10", "20", "30"}));
    EXPECT_EQ(ValuesOf("Links/zonesVAT/Name", 3), (QStringList{"north", "mid", "south"}));
    EXPECT_EQ(ValuesOf("Units/Zone/ExternalKeyData", 3), (QStringList{"10", "20", "30"}));

    // A map of the shapes draws them, with the map's own background left and right of them.
    KelControl* map = OpenMap("Links/zones/PolyData");
    ASSERT_TRUE(map);
    DrawAll();
    const int row = At(map, DPoint{0.5, 1.5}).y();
    const QColor left = Pixel(map, QPoint(2, row));
    EXPECT_EQ(left, Pixel(map, QPoint(At(map, DPoint{0.5, 6.0}).x(), row)));
    for (double x : {0.5, 1.5, 2.5})
        EXPECT_NE(Pixel(map, At(map, DPoint{0.5, x})), left) << x;

    // The saved script binds the storages, and opened again it reads the same rows.
    const QString script = SaveAndReopen("cfg/lateSaved.kel");
    ASSERT_TRUE(m_Window->Root()) << Failures();
    EXPECT_EQ(LinesWith(script, "zones.shp").size(), 1) << script.toStdString();
    EXPECT_EQ(LinesWith(script, "zones.dbf").size(), 1) << script.toStdString();
    EXPECT_EQ(LinesWith(script, "ExternalKeyData").size(), 1) << script.toStdString();
    // The rows come from the files, not from a copy in the script.
    EXPECT_EQ(LinesWith(script, "10,20,30"), QStringList()) << script.toStdString();
    EXPECT_EQ(LinesWith(script, "{0, 0}"), QStringList()) << script.toStdString();
    EXPECT_EQ(PropertyText(Item("Units/Zone"), "DialogData"), "/Links/zones/PolyData");
    EXPECT_EQ(ValuesOf("Units/Zone/ExternalKeyData", 3), (QStringList{"10", "20", "30"}));
    EXPECT_EQ(ValuesOf("Links/zonesVAT/Name", 3), (QStringList{"north", "mid", "south"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Each page of the source-data wizard is as tall as its fields need, with the buttons right below the last one,
// and the form cannot be made shorter than that.
TEST_F(WizardsLateJourneysTest, TheSourceDataWizardIsAsTallAsItsPageWithTheButtonsBelowTheLastField) {
    StartWithModel();
    for (const char* entry : {"&Ascii Grid", "&Shapefile", "&dBase file", "&ODBC database"}) {
        int gap = -1, minimum = -1, height = -1, hint = -1;
        AnswerNextDialog([&](QWidget* dialog) {
            auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
            ASSERT_TRUE(wizard);
            const int below =
                wizard->DescriptionEdit()->mapTo(wizard, QPoint(0, wizard->DescriptionEdit()->height())).y();
            gap = wizard->OkButton()->mapTo(wizard, QPoint(0, 0)).y() - below;
            minimum = wizard->minimumHeight();
            height = wizard->height();
            hint = wizard->sizeHint().height();
            wizard->reject();
        });
        ClickItem("Links");
        ChooseMenu({"&Insert", "External Data Link", entry});
        DrawAll();
        // Only the spacing of the form lies between the last field and the buttons.
        EXPECT_GT(gap, 0) << entry;
        EXPECT_LT(gap, 40) << entry;
        EXPECT_EQ(minimum, hint) << entry;
        EXPECT_EQ(height, minimum) << entry;
    }
}

// Insert > Entity/Unit through each of the later pages: a point unit with and without corners, a shape unit with
// its format, a code unit whose range goes grey for text, a grid whose corner lies beyond 16 bits, Boolean and
// string units, and a focal point matrix. Each unit is the current item once made, and the saved script makes them
// again.
TEST_F(WizardsLateJourneysTest, TheLaterPagesOfTheUnitWizardMakeTheirUnitsAndTheScriptMakesThemAgain) {
    StartWithModel();
    using T = UnitWizard::UnitType;
    QStringList current;
    auto made = [&](const char* path) {
        current << (m_Window->State().CurrentItem() == Item(path) ? QString() : QString::fromLatin1(path));
    };
    InsertUnit(T::Point, "Spot", [](UnitWizard* w) { PickEntry(w, "pointType", "spoint"); });
    made("Units/Spot");
    InsertUnit(T::Point, "Loc", [](UnitWizard* w) {
        PickEntry(w, "pointType", "fpoint");
        for (auto [field, text] : {std::pair{"pointTopLeftX", "0"},
                                   {"pointTopLeftY", "0"},
                                   {"pointBottomRightX", "-5"},
                                   {"pointBottomRightY", "-5.5"}})
            FillField(w, field, text);
    });
    made("Units/Loc");
    InsertUnit(T::Shape, "Roads", [](UnitWizard* w) {
        EXPECT_EQ(FieldOf<QComboBox>(w, "shapeType")->currentText(), "fpoint");
        PickEntry(w, "shapeType", "dpoint");
        PickEntry(w, "shapeFormat", "arc");
    });
    made("Units/Roads");
    bool rangeGreyForText = false, outOfRangeRefused = false;
    InsertUnit(T::Code, "Cls", [&](UnitWizard* w) {
        PickEntry(w, "codeType", "string");
        rangeGreyForText =
            !FieldOf<QLineEdit>(w, "codeFrom")->isEnabled() && !FieldOf<QLineEdit>(w, "codeTo")->isEnabled();
        PickEntry(w, "codeType", "uint8");
        FillField(w, "codeFrom", "1");
        FillField(w, "codeTo", "256");
        outOfRangeRefused = !w->OkButton()->isEnabled();
        FieldOf<QLineEdit>(w, "codeTo")->clear();
        FillField(w, "codeTo", "200");
    });
    made("Units/Cls");
    InsertUnit(T::Grid, "Big", [&](UnitWizard* w) {
        for (auto [field, text] : {std::pair{"gridTopLeftX", "0"},
                                   {"gridTopLeftY", "0"},
                                   {"gridBottomRightX", "40000"},
                                   {"gridBottomRightY", "10"}})
            FillField(w, field, text);
    });
    made("Units/Big");
    InsertUnit(T::Boolean, "Flag", [](UnitWizard*) {});
    made("Units/Flag");
    InsertUnit(T::String, "Words", [](UnitWizard*) {});
    made("Units/Words");
    InsertUnit(T::FocalPointMatrix, "Near", [](UnitWizard* w) {
        FillField(w, "fpmDistance", "2");
        PickEntry(w, "fpmType", "float32");
    });
    made("Units/Near");
    EXPECT_EQ(current.join(QString()), "") << current.join(' ').toStdString();

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(ValueTypeName("Units/Spot"), "SPoint");
        EXPECT_EQ(ValueTypeName("Units/Loc"), "FPoint");
        EXPECT_EQ(PointRange("Units/Loc"), "(-5.5, -5)-(0, 0)");
        EXPECT_EQ(ValueTypeName("Units/Roads"), "DPoint");
        EXPECT_EQ(PropertyText(Item("Units/Roads"), "Format"), "arc");
        EXPECT_EQ(ValueTypeName("Units/Cls"), "UInt8");
        EXPECT_EQ(NumberRange("Units/Cls"), "1-200");
        EXPECT_EQ(ValueTypeName("Units/Big"), "IPoint");
        EXPECT_EQ(PointRange("Units/Big"), "(0, 0)-(10, 40000)");
        EXPECT_EQ(ValueTypeName("Units/Flag"), "Bool");
        EXPECT_EQ(ValueTypeName("Units/Words"), "String");
        EXPECT_EQ(ValueTypeName("Units/Near"), "SPoint");
        EXPECT_EQ(PointRange("Units/Near"), "(-2, -2)-(3, 3)");
        EXPECT_EQ(RuleOf("Units/Near/AbsWeight"),
                  "iif(DistMatrX <  4,Float32(1.0) / Float32(DistMatrX+2),Float32(0.0))");
        EXPECT_EQ(RuleOf("Units/Near/RelWeight"), "scalesum(AbsWeight,Float32(1.0))");
        // The weights calculate: 1/2 at the centre, nothing at a distance of 2 or more.
        const QStringList weights = ValuesOf("Units/Near/AbsWeight", 25);
        EXPECT_EQ(weights.value(12), "0.5") << weights.join(' ').toStdString();
        EXPECT_EQ(weights.value(0), "0") << weights.join(' ').toStdString();
    };
    check("made");
    EXPECT_TRUE(rangeGreyForText);
    EXPECT_TRUE(outOfRangeRefused);

    const QString script = SaveAndReopen("cfg/lateUnits.kel");
    ASSERT_TRUE(m_Window->Root()) << Failures();
    // A point unit without corners has no range of its own.
    EXPECT_EQ(LinesWith(script, "Spot"), QStringList{"unit<SPoint> Spot;"}) << script.toStdString();
    check("saved and opened again");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Insert > Data item: a domain unit made by the dialog's own new-unit button, which offers only table units, is
// chosen at once; an attribute over it, then a parameter, whose switch clears the lists and the value, with the
// rule of its value. Insert > Container refuses a name that it has just made. Each new item becomes the current
// item, and the saved script makes them again.
TEST_F(WizardsLateJourneysTest, TheDataItemAndContainerDialogsMakeItemsInARowThatTheScriptMakesAgain) {
    StartWithModel();
    using T = UnitWizard::UnitType;
    QString caption, chosenDomain, kindAfterSwitch;
    QStringList enabledTypes, current;
    bool dataOffForAttribute = false, emptiedAfterCreate = false, clearedBySwitch = false, emptyValueRefused = false;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* composer = qobject_cast<DataItemComposer*>(dialog);
        ASSERT_TRUE(composer);
        caption = composer->windowTitle();
        EXPECT_TRUE(composer->AttributeButton()->isChecked());
        dataOffForAttribute = !composer->DataEdit()->isEnabled();
        const QList<QToolButton*> newButtons = composer->findChildren<QToolButton*>();
        ASSERT_EQ(newButtons.size(), 2);
        WhenModal<UnitWizard>([&](UnitWizard* units) {
            for (T type : {T::Table, T::Grid, T::Quantity, T::Point, T::Shape, T::Code, T::String, T::Boolean,
                           T::FocalPointMatrix})
                if (units->TypeButton(type)->isEnabled())
                    enabledTypes << units->TypeButton(type)->text();
            EXPECT_TRUE(units->TypeButton(T::Table)->isChecked());
            ClickOn(units->OkButton());
            Type(units->NameEdit(), "Town");
            PickEntry(units, "tableType", "uint32");
            FillField(units, "tableCount", "4");
            ClickOn(units->OkButton());
        });
        ClickOn(newButtons.front());
        if (const KEL_TreeItem* domain = ObjectItem(composer->DomainList()->FirstSelected()))
            chosenDomain = KelSession::Name(domain);
        EXPECT_TRUE(ClickRow(composer->ValuesList()->View(), "/Units/Code"));
        Type(composer->NameEdit(), "Rank");
        Type(composer->LabelEdit(), "The rank");
        ASSERT_TRUE(composer->CreateButton()->isEnabled());
        ClickOn(composer->CreateButton());
        current << (m_Window->State().CurrentItem() == Item("Links/Rank") ? "Rank" : "?");
        emptiedAfterCreate = composer->NameEdit()->text().isEmpty() && composer->LabelEdit()->text().isEmpty();

        ClickOn(composer->ParameterButton());
        clearedBySwitch = !composer->DomainList()->FirstSelected().isValid() &&
                          !composer->ValuesList()->FirstSelected().isValid() && composer->DataEdit()->isEnabled() &&
                          !composer->DomainList()->isEnabled();
        EXPECT_TRUE(ClickRow(composer->ValuesList()->View(), "/Units/Code"));
        Type(composer->NameEdit(), "Three");
        emptyValueRefused = !composer->CreateButton()->isEnabled();
        Type(composer->DataEdit(), "3");
        ASSERT_TRUE(composer->CreateButton()->isEnabled());
        ClickOn(composer->CreateButton());
        current << (m_Window->State().CurrentItem() == Item("Links/Three") ? "Three" : "?");
        ClickOn(composer->CloseButton());
    });
    ClickItem("Links");
    ChooseMenu({"&Insert", "&Data Item\tCtrl+I"});
    DrawAll();
    EXPECT_EQ(caption, "Insert Data item");
    EXPECT_TRUE(dataOffForAttribute);
    EXPECT_EQ(enabledTypes, QStringList{"&Table unit"});
    EXPECT_EQ(chosenDomain, "Town");
    EXPECT_TRUE(emptiedAfterCreate);
    EXPECT_TRUE(clearedBySwitch);
    EXPECT_TRUE(emptyValueRefused);

    bool refusedAgain = false, takenWhenChanged = false;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* composer = qobject_cast<ContainerComposer*>(dialog);
        ASSERT_TRUE(composer);
        EXPECT_EQ(composer->windowTitle(), "Insert Container");
        EXPECT_FALSE(composer->CreateButton()->isEnabled());
        Type(composer->NameEdit(), "Parts");
        Type(composer->LabelEdit(), "Some parts");
        ClickOn(composer->CreateButton());
        current << (m_Window->State().CurrentItem() == Item("Links/Parts") ? "Parts" : "?");
        refusedAgain = !composer->CreateButton()->isEnabled();
        Type(composer->NameEdit(), "2");
        takenWhenChanged = composer->CreateButton()->isEnabled();
        ClickOn(composer->CreateButton());
        ClickOn(composer->CloseButton());
    });
    ClickItem("Links");
    ChooseMenu({"&Insert", "C&ontainer"});
    DrawAll();
    EXPECT_TRUE(refusedAgain);
    EXPECT_TRUE(takenWhenChanged);
    EXPECT_EQ(current, (QStringList{"Rank", "Three", "Parts"}));

    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(Item("Links/Rank")) << Failures();
        EXPECT_EQ(KelSession::Call([&] { return KEL_Unit_GetCount(AsUnit(Item("Units/Town"))); }), 4u);
        EXPECT_EQ(AsItem(DomainOf(Item("Links/Rank"))), Item("Units/Town"));
        EXPECT_EQ(LabelOf(Item("Links/Rank")), "The rank");
        EXPECT_EQ(RuleOf("Links/Three"), "value(3, /Units/Code)");
        EXPECT_EQ(ValuesOf("Links/Three", 1), QStringList{"3"});
        EXPECT_EQ(LabelOf(Item("Links/Parts")), "Some parts");
        EXPECT_TRUE(Item("Links/Parts2"));
    };
    check("made");
    SaveAndReopen("cfg/lateItems.kel");
    ASSERT_TRUE(m_Window->Root()) << Failures();
    check("saved and opened again");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Insert > Template Instantiation, twice: a template without parameters finishes at once with "()"; a name that
// differs from that case only in letter case and a storage in a sub-folder are refused on the first page; a choice
// from a list and a number typed with a stray letter, kept through "< Back", make the case's rule, which calculates.
TEST_F(WizardsLateJourneysTest, TheNewCaseWizardRefusesAnotherCaseOfTheSameNameAndKeepsItsValuesThroughBack) {
    JourneyTestBase::Start(TracedSettings(1));
    Write("cfg/lateCases/config.ini", "[Case management]\nTemplateContainers=Templates\n");
    ASSERT_TRUE(Open(Write("cfg/lateCases.kel", CaseModel))) << Failures();
    auto answerBox = [&](QStringList& texts) {
        AnswerNextDialog([&](QWidget* box) {
            auto* notice = qobject_cast<QMessageBox*>(box);
            ASSERT_TRUE(notice);
            texts << notice->text();
            ClickOn(notice->buttons().front());
        });
    };
    bool finishAtOnce = false;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<NewCaseWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->NameEdit(), "Base");
        ClickOn(wizard->NextButton());
        ASSERT_TRUE(wizard->OnParameterPage());
        finishAtOnce = wizard->ParameterCount() == 0 && wizard->NextButton()->isEnabled();
        ClickOn(wizard->NextButton());
    });
    ClickItem("Units");
    ChooseMenu({"&Insert", "Templ&ate Instantiation"});
    DrawAll();
    EXPECT_TRUE(finishAtOnce);
    EXPECT_EQ(RuleOf("Cases/Plain/Base"), "/Templates/Plain()");

    QStringList refusals;
    QString secondCaption, backCaption, nextText, keptFree;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<NewCaseWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->NameEdit(), "base");
        answerBox(refusals);
        ClickOn(wizard->NextButton());
        ASSERT_FALSE(wizard->OnParameterPage());
        ASSERT_TRUE(ClickRow(wizard->Templates(), "Choice"));
        Type(wizard->StorageEdit(), "sub/choice.kel");
        answerBox(refusals);
        ClickOn(wizard->NextButton());
        ASSERT_FALSE(wizard->OnParameterPage());
        wizard->StorageEdit()->clear();
        ClickOn(wizard->NextButton());
        ASSERT_TRUE(wizard->OnParameterPage());
        secondCaption = wizard->windowTitle();
        ASSERT_EQ(wizard->ParameterCount(), 2);
        auto* pick = qobject_cast<QComboBox*>(wizard->ParameterControl(0));
        auto* free = qobject_cast<QLineEdit*>(wizard->ParameterControl(1));
        ASSERT_TRUE(pick && free);
        EXPECT_EQ(Captions(pick), "1|2|3");
        EXPECT_FALSE(wizard->NextButton()->isEnabled());
        pick->setCurrentIndex(2);
        free->setFocus();
        QTest::keyClicks(free, "4x2");
        ClickOn(wizard->BackButton());
        backCaption = wizard->windowTitle();
        nextText = wizard->NextButton()->text();
        ClickOn(wizard->NextButton());
        keptFree = qobject_cast<QLineEdit*>(wizard->ParameterControl(1))->text();
        ASSERT_TRUE(wizard->NextButton()->isEnabled());
        ClickOn(wizard->NextButton());
    });
    ClickItem("Units");
    ChooseMenu({"&Insert", "Templ&ate Instantiation"});
    DrawAll();
    ASSERT_EQ(refusals.size(), 2);
    EXPECT_EQ(refusals[0], "Case '/Cases/Plain/Base' already exists.");
    EXPECT_TRUE(refusals[1].startsWith("Invalid storagename supplied.")) << refusals[1].toStdString();
    EXPECT_EQ(secondCaption, "Insert Choice: Select parameter values");
    EXPECT_EQ(backCaption, "Insert Template Instantiation");
    EXPECT_EQ(nextText, "&Next >");
    EXPECT_EQ(keptFree, "42");
    EXPECT_EQ(RuleOf("Cases/Choice/base"), "/Templates/Choice(3,42)");
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Cases/Choice/base"));
    EXPECT_EQ(ValuesOf("Cases/Choice/base/Sum", 1), QStringList{"45"});
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A shapefile's domain that already shows other shapes asks before it is taken: No keeps the list open with the
// unit, Yes takes it.
TEST_F(WizardsLateJourneysTest, ADomainThatAlreadyShowsOtherShapesIsTakenOnlyAfterAYes) {
    StartWithModel();
    WriteZones(m_Folder / "zones.shp");
    SetPropertyText(Item("Units/Zone"), "DialogData", QStringLiteral("/Links/Elsewhere"));
    QStringList questions;
    bool openAfterNo = false;
    QString chosen;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->FileEdit(), QString::fromStdString(m_Folder / "zones.shp"));
        WhenModal<PickListDialog>([&](PickListDialog* list) {
            ASSERT_TRUE(ClickRow(list->List()->View(), "Zone"));
            for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
                AnswerNextDialog([&questions, answer](QWidget* box) {
                    auto* question = qobject_cast<QMessageBox*>(box);
                    ASSERT_TRUE(question);
                    questions << question->text();
                    ClickOn(question->button(answer));
                });
                ClickOn(list->OkButton());
                if (answer == QMessageBox::No)
                    openAfterNo = list->isVisible();
            }
        });
        ClickOn(wizard->DomainField()->Browse());
        chosen = wizard->DomainField()->Edit()->text();
        wizard->reject();
    });
    ClickItem("Links");
    ChooseMenu({"&Insert", "External Data Link", "&Shapefile"});
    DrawAll();
    const QString asked = "You have selected a unit that already has it's DialogData property or ExternalKeyData "
                          "configured.\r\nContinuing may cause undesired sideeffects.\r\nContinue?";
    EXPECT_EQ(questions, (QStringList{asked, asked}));
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(chosen, "Zone");
    EXPECT_FALSE(Item("Links/zones"));
}

} // namespace
} // namespace kel::test
