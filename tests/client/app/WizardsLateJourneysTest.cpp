// Linking external files and making units as a modeller does in the main window: the item menu opens the wizards,
// their fields are filled with the keyboard and the mouse, and what they made is drawn, calculated and read back
// from the script saved afterwards.
#include "MapJourneySupport.h"

#include "../wizards/DialogEvents.h"
#include "../wizards/SourceFiles.h"

#include "client/app/ItemHelpers.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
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
    QString RuleOf(const char* path) {
        const KEL_TreeItem* item = Item(path);
        return item ? QString::fromUtf8(KelSession::Call([&] { return KEL_TreeItem_GetExpr(item); })) : QString();
    }
    QStringList ValuesOf(const char* path, quint32 count) {
        const KEL_TreeItem* item = Item(path);
        if (!item)
            return {QStringLiteral("<no item ") + QString::fromLatin1(path) + QLatin1Char('>')};
        KelSession::Call([&] { KEL_TreeItem_Update(item); });
        QStringList values;
        for (quint32 i = 0; i != count; ++i)
            values << ValueAsText(AsDataItem(item), i);
        return values;
    }
    /// Right-clicks the row of the list and chooses the entry of the menu that opens.
    void RunRowMenu(QTreeWidget* list, const QString& row, const QString& entry) {
        const QList<QTreeWidgetItem*> found = list->findItems(row, Qt::MatchFixedString);
        ASSERT_EQ(found.size(), 1) << row.toStdString();
        const QPoint at = list->visualItemRect(found.front()).center();
        Click(list->viewport(), at, Qt::RightButton);
        ChooseInNextPopup({entry});
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &menu);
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

} // namespace
} // namespace kel::test
