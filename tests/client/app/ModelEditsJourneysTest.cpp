// Editing the model in the running program: items inserted, linked, changed and deleted through the menus and
// their dialogs, then saved and opened again.
#include "JourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/wizards/SourceDataWizard.h"
#include "tree/api/DataValues.h"
#include "tree/api/StorageManager.h"

#include <QCheckBox>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace kel::test {
namespace {

// clang-format off
const char* const LinkedModel = R"kel(container meLinked {
  container Units { unit<Float32> Height; }
  container geography {
    unit<SPoint> Grid: Expr = "range(SPoint, point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))";
  }
  container h: StorageName = "%projDir%/data/h.asc", StorageType = "asc" {
    attribute<Units/Height> GridData (geography/Grid);
  }
  attribute<Units/Height> Twice (geography/Grid): Expr = "h/GridData * Float32(2)";
}
)kel";
/// Two items of one name: the one in Work is the modeller's own, of other units and rule.
const char* const SameNamesModel = R"kel(container meNames {
  container Units { unit<Float32> Height; unit<UInt32> Zone: nrofrows = 3; unit<UInt32> Other: nrofrows = 2; }
  attribute<Units/Height> Twice (Units/Zone): Expr = "Float32(id(Units/Zone)) * Float32(2)", Descr = "copied";
  container Work {
    attribute<UInt32> Twice (Units/Other): Expr = "id(Units/Other) + 7", Label = "mine";
  }
  container Empty;
}
)kel";
/// Points on the grid, and the modeller's own item of the name that a grid "h" gives its attribute.
const char* const ViewedModel = R"kel(container meViewed {
  container Units { unit<UInt32> Zone: nrofrows = 3; unit<UInt32> Area: nrofrows = 4; unit<Float32> Height; }
  container geography {
    unit<SPoint> Grid: Expr = "range(SPoint, point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))";
  }
  container h: StorageName = "%projDir%/data/h.asc", StorageType = "asc" {
    attribute<Units/Height> GridData (geography/Grid);
  }
  attribute<Units/Height> Z (Units/Zone): Expr = "Float32(id(Units/Zone))";
  attribute<Units/Height> Y (Units/Area): Expr = "Float32(id(Units/Area))";
}
)kel";
const char* const GridAttributeModel = R"kel(container meAttr {
  container Units { unit<UInt32> Zone: nrofrows = 2; unit<Float32> Height; }
  container geography {
    unit<SPoint> Grid: Expr = "range(SPoint, point(Int16(0), Int16(0)), point(Int16(3), Int16(4)))";
  }
  attribute<geography/Grid> Pts (Units/Zone): Expr = "point(Int16(id(Units/Zone)), Int16(1), geography/Grid)";
  container Work {
    attribute<Units/Height> h_attr (Units/Zone): Expr = "Float32(id(Units/Zone)) + Float32(42)", Label = "mine";
  }
}
)kel";
/// Values in the script, whose column can be renamed in its header.
const char* const SortedModel = R"kel(container meSorted {
  unit<UInt32> U: nrofrows = 4;
  container Src {
    attribute<Float32> V (U): [3, 1, 4, 2];
  }
}
)kel";
/// An attribute that has no values until the modeller writes some.
const char* const UnwrittenModel = R"kel(container meUnwritten {
  unit<UInt32> Zone: nrofrows = 3;
  attribute<Float64> A (Zone);
  attribute<Float64> Twice (Zone): Expr = "A * 2.0";
}
)kel";
// clang-format on

/// An ASCII grid of three rows and four columns whose cells count up from `first` by `step`.
std::string CountingGrid(int first, int step) {
    std::string text = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n";
    for (int row = 0; row != 3; ++row)
        for (int col = 0; col != 4; ++col)
            text += std::to_string(first + (row * 4 + col) * step) + (col == 3 ? "\n" : " ");
    return text;
}

class ModelEditsJourneysTest : public CleanJourneyTest {
protected:
    /// The journeys delete items that others use: the refusal comes on the message path.
    ModelEditsJourneysTest() : CleanJourneyTest(c_WordsOnly) {}

    void StartWith(const char* model) {
        Start(TracedSettings(1));
        ASSERT_TRUE(Open(Write("cfg/meModel.kel", model))) << Failures();
        ASSERT_TRUE(m_Settings->IsAdminMode());
    }
    /// Edit > Delete TreeItem on the item's row, confirmed.
    void DeleteItem(const char* path) {
        ClickItem(path);
        ChooseMenu({"&Edit", "Delete TreeItem"});
        DrawAll();
    }
    /// Values written into the item through the libraries, as a client does, and then a storage named for it.
    void WriteAndName(const char* path, const char* storage) {
        const double written[] = {1.5, 2.5, 3.5};
        KelSession::Call([&] {
            const KEL_TreeItem* item = Item(path);
            KEL_NumericAttr_SetValuesAsFloat64Array(const_cast<KEL_DataItem*>(KEL_TreeItem_AsAbstrDataItem(item)), 0, 3,
                                                    written);
            KEL_TreeItem_SetStorageManager(const_cast<KEL_TreeItem*>(item), storage, "", false);
        });
    }
    /// File > Save Configuration As under the name in the configuration's folder; the program opens the copy.
    std::string SaveAs(const char* name) {
        const std::string path = m_Folder / ("cfg/" + std::string(name));
        m_FileToSave = QString::fromStdString(path);
        ChooseMenu({"&File", "Save Configuration As"});
        DrawAll();
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// A delete that is refused because another item uses the grid's container left the container and its attribute
// without their storage: the map went on showing the values read before, and a save wrote them into the
// configuration as data of its own, with "DisableStorage", so that the saved model no longer read the grid file.
TEST_F(ModelEditsJourneysTest, ARefusedDeleteKeepsTheLinkedGridLinkedAndASaveWritesTheLinkNotItsValues) {
    Write("data/h.asc", CountingGrid(1, 1));
    StartWith(LinkedModel);
    EXPECT_EQ(ValuesOf("Twice", 3), (QStringList{"2", "4", "6"}));

    DeleteItem("h");
    EXPECT_TRUE(m_Messages.contains("Treeitem \"h\" (or one of its subitems) has other items referring to it.\r\n"
                                    "You must delete those items before you can delete \"h\"."))
        << Failures();
    ASSERT_TRUE(Item("h/GridData"));
    // The grid file changes after the refusal: the item still reads it.
    Write("data/h.asc", CountingGrid(10, 10));
    KelSession::Call([&] { KEL_TreeItem_Invalidate(Item("h/GridData")); });
    EXPECT_EQ(ValuesOf("h/GridData", 3), (QStringList{"10", "20", "30"}));

    const std::string saved = SaveAs("copy.kel");
    EXPECT_EQ(saved.find("DisableStorage"), std::string::npos) << saved;
    EXPECT_NE(saved.find("StorageName = \"%projDir%/data/h.asc\""), std::string::npos) << saved;
    Write("data/h.asc", CountingGrid(5, 5));
    EXPECT_EQ(ValuesOf("h/GridData", 3), (QStringList{"5", "10", "15"})) << saved;
    EXPECT_EQ(ValuesOf("Twice", 3), (QStringList{"10", "20", "30"}));

    // Once its user is gone the container goes too, and the next save has neither.
    DeleteItem("Twice");
    DeleteItem("h");
    EXPECT_FALSE(Item("Twice"));
    EXPECT_FALSE(Item("h"));
    const std::string last = SaveAs("last.kel");
    EXPECT_EQ(last.find("h.asc"), std::string::npos) << last;
    EXPECT_EQ(last.find("Twice"), std::string::npos) << last;
    EXPECT_EQ(m_Messages.size(), 1) << Failures();
}

// Edit > Paste TreeItem into an item that already holds one of the copied item's name copied the item onto that one:
// the modeller's own rule, units and label were replaced without a word, the item then failed on its values type,
// and a save wrote the damaged item. The paste is refused with the reason; a paste elsewhere still copies.
TEST_F(ModelEditsJourneysTest, APasteOntoAnItemOfTheSameNameIsRefusedAndLeavesThatItemAsItWas) {
    StartWith(SameNamesModel);
    EXPECT_EQ(ValuesOf("Work/Twice", 2), (QStringList{"7", "8"}));
    ClickItem("Twice");
    ChooseMenu({"&Edit", "&Copy TreeItem"});
    ClickItem("Work");
    ChooseMenu({"&Edit", "&Paste TreeItem"});
    DrawAll();
    EXPECT_EQ(m_Messages, QStringList{"Treeitem \"Twice\" already exists in \"/Work\".\r\n"
                                      "Paste it into another item, or delete that one first."})
        << Failures();
    EXPECT_EQ(RuleOf("Work/Twice"), "id(Units/Other) + 7");
    EXPECT_EQ(ValuesOf("Work/Twice", 2), (QStringList{"7", "8"}));

    ClickItem("Empty");
    ChooseMenu({"&Edit", "&Paste TreeItem"});
    DrawAll();
    EXPECT_EQ(m_Window->State().CurrentItem(), Item("Empty/Twice"));
    EXPECT_EQ(ValuesOf("Empty/Twice", 3), (QStringList{"0", "2", "4"}));

    const std::string saved = SaveAs("copy.kel");
    EXPECT_NE(saved.find("Label = \"mine\""), std::string::npos) << saved;
    EXPECT_EQ(RuleOf("Work/Twice"), "id(Units/Other) + 7") << saved;
    EXPECT_EQ(ValuesOf("Work/Twice", 2), (QStringList{"7", "8"}));
    EXPECT_EQ(ValuesOf("Empty/Twice", 3), (QStringList{"0", "2", "4"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Insert > External Data Link > Ascii Grid with "Configure attribute of ascii grid" makes the attribute's item
// beside the grid's container, named after it with "_attr". Only the container's name was checked: an item of the
// attribute's name was taken over, its rule and units replaced, and the modeller's values went. Ok now stays grey
// with the reason until the name is free; another name links the grid and its attribute.
TEST_F(ModelEditsJourneysTest, AGridAttributeWhoseNameIsTakenIsRefusedUntilTheGridIsNamedOtherwise) {
    StartWith(GridAttributeModel);
    const QString grid = Write("data/h.asc", CountingGrid(1, 1));
    EXPECT_EQ(ValuesOf("Work/h_attr", 2), (QStringList{"42", "43"}));
    QString refusal;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->FileEdit(), grid);
        EXPECT_EQ(wizard->NameEdit()->text(), "h");
        ChooseInPickList("/geography/Grid");
        ClickOn(wizard->DomainField()->Browse());
        ChooseInPickList("Height");
        ClickOn(wizard->ValuesField()->Browse());
        ClickOn(wizard->UseAttribute());
        ChooseInPickList("Pts");
        ClickOn(wizard->AttributeField()->Browse());
        EXPECT_FALSE(wizard->OkButton()->isEnabled());
        refusal = wizard->OkButton()->toolTip();
        ClickOn(wizard->OkButton());
        ASSERT_TRUE(wizard->isVisible());
        RetypeField(wizard->NameEdit(), "heights");
        EXPECT_TRUE(wizard->OkButton()->isEnabled()) << wizard->OkButton()->toolTip().toStdString();
        ClickOn(wizard->OkButton());
        if (wizard->isVisible())
            wizard->reject();
    });
    ClickItem("Work");
    ChooseMenu({"&Insert", "E&xternal Data Link", "&Ascii Grid"});
    DrawAll();
    EXPECT_EQ(refusal, "\"h_attr\" already exists");
    EXPECT_EQ(RuleOf("Work/h_attr"), "Float32(id(Units/Zone)) + Float32(42)");
    EXPECT_EQ(ValuesOf("Work/h_attr", 2), (QStringList{"42", "43"}));
    EXPECT_EQ(RuleOf("Work/heights_attr"), "lookup(/Pts,/Work/heights/GridData)");
    // The points (0, 1) and (1, 1): the second cells of the first two rows.
    EXPECT_EQ(ValuesOf("Work/heights_attr", 2), (QStringList{"2", "6"}));

    const std::string saved = SaveAs("copy.kel");
    EXPECT_NE(saved.find("Label = \"mine\""), std::string::npos) << saved;
    EXPECT_EQ(ValuesOf("Work/h_attr", 2), (QStringList{"42", "43"}));
    EXPECT_EQ(ValuesOf("Work/heights_attr", 2), (QStringList{"2", "6"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A relative name typed for the grid file was looked for in the program's working folder, while the created item
// reads it beside the configuration: a grid there was reported missing, and a grid in the working folder was let
// through to an item that then found no file. The name is checked and probed as the item resolves it.
TEST_F(ModelEditsJourneysTest, ARelativeGridFileNameIsFoundBesideTheConfigurationAsTheLinkedItemReadsIt) {
    StartWith(GridAttributeModel);
    Write("cfg/meModel/data/rel.asc", CountingGrid(1, 1));
    QString reason;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->FileEdit(), "data/rel.asc");
        EXPECT_EQ(wizard->NameEdit()->text(), "rel");
        EXPECT_TRUE(wizard->DomainField()->isEnabled()) << wizard->DomainField()->toolTip().toStdString();
        ChooseInPickList("/geography/Grid");
        ClickOn(wizard->DomainField()->Browse());
        ChooseInPickList("Height");
        ClickOn(wizard->ValuesField()->Browse());
        reason = wizard->Reason();
        ClickOn(wizard->OkButton());
        if (wizard->isVisible())
            wizard->reject();
    });
    ClickItem("Work");
    ChooseMenu({"&Insert", "E&xternal Data Link", "&Ascii Grid"});
    DrawAll();
    EXPECT_EQ(reason, "");
    EXPECT_EQ(ValuesOf("Work/rel/GridData", 3), (QStringList{"1", "2", "3"})) << Failures();

    // A table is probed in a scratch item elsewhere in the tree: it too is looked for beside the configuration.
    std::string table(32, '\0'), field(32, '\0');
    table[0] = 3;
    table[4] = 2;  // records
    table[8] = 65; // header bytes
    table[10] = 6; // record bytes
    field.replace(0, 4, "CODE");
    field[11] = 'N';
    field[16] = 5;
    Write("cfg/meModel/data/zones.dbf", table + field + "\r    11    22\x1a");
    QStringList columns;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* wizard = qobject_cast<SourceDataWizard*>(dialog);
        ASSERT_TRUE(wizard);
        Type(wizard->FileEdit(), "data/zones.dbf");
        for (int i = 0; i != wizard->Available()->topLevelItemCount(); ++i)
            columns << wizard->Available()->topLevelItem(i)->text(0);
        EXPECT_TRUE(wizard->DomainField()->isEnabled());
        wizard->reject();
    });
    ClickItem("Work");
    ChooseMenu({"&Insert", "E&xternal Data Link", "&dBase file"});
    DrawAll();
    EXPECT_EQ(columns, QStringList{"CODE"}) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// A unit that a view showed could not be deleted after its window closed: the refusal said that other items refer
// to it, and a save kept it. Closing the map or the table, sorted or not, lets go of what it showed; the deletes then
// go through and the next save has none of the items.
TEST_F(ModelEditsJourneysTest, AUnitThatAClosedViewShowedCanBeDeletedAndTheSaveLeavesItOut) {
    Write("data/h.asc", CountingGrid(1, 1));
    StartWith(ViewedModel);
    struct Case {
        const char* name;
        const char* entry; // of the View menu
        const char* shown;
        std::vector<const char*> deleted; // in this order, the unit last
        const char* sortedOn = nullptr;   // the column of a table that the user sorted
    };
    for (const Case& view :
         {Case{"map", "&Map", "h/GridData", {"h", "geography/Grid"}}, Case{"table", "Table", "Z", {"Z", "Units/Zone"}},
          Case{"sorted table", "Table", "Y", {"Y", "Units/Area"}, "Y"}}) {
        const std::size_t before = Windows().size();
        ClickItem(view.shown);
        ChooseMenu({"&View", view.entry});
        DrawAll();
        ASSERT_EQ(Windows().size(), before + 1) << view.name << ": " << Failures();
        if (view.sortedOn) {
            KelControl* table = ActiveFrame();
            ASSERT_TRUE(table && table->View()) << view.name;
            const SizeT at = ColumnOf(table, view.sortedOn);
            ASSERT_LT(at, TableOf(table).NrEntries()) << view.name;
            ChooseInNextPopup({QString("Sort on ") + view.sortedOn, "Descending"});
            RightClick(table, HeaderRect(table, at).center());
            DrawAll();
            ASSERT_TRUE(TableOf(table).IsSorted()) << view.name << ": " << Failures();
            EXPECT_EQ(TableOf(table).GetRecordIndex(0), 3u) << view.name;
        }
        ChooseMenu({"&Window", "Close"});
        DrawAll();
        ASSERT_EQ(Windows().size(), before) << view.name;
        // The event loop deletes the closed window, and its view with it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawAll();
        for (const char* path : view.deleted) {
            DeleteItem(path);
            EXPECT_FALSE(Item(path)) << view.name << ": " << path << ": " << Failures();
        }
    }
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
    const std::string saved = SaveAs("copy.kel");
    for (const char* gone : {"Grid", "h.asc", "Zone", "Z (", "GridData", "Area", "Y ("})
        EXPECT_EQ(saved.find(gone), std::string::npos) << gone << " in " << saved;
    EXPECT_NE(saved.find("Height"), std::string::npos) << saved;
}

// The value information of an item holds it while the page shows it: the delete, which makes the parent current
// first, was refused as if other items referred to the item. The page lets go of it, the delete goes through, and the
// page then follows the parent.
TEST_F(ModelEditsJourneysTest, AnItemThatTheValueInfoPageShowsCanBeDeleted) {
    StartWith(ViewedModel);
    m_Window->SetDetailPagesVisible(true);
    auto page = [this] { return m_Window->Details()->Browser()->toPlainText().toStdString(); };
    // Statistics chosen on the tab for the item, and the explanation of a table cell's value.
    for (const char* path : {"Z", "Y"}) {
        SCOPED_TRACE(path);
        const bool cell = std::string(path) == "Y";
        if (cell) {
            KelControl* table = OpenTableOf(path);
            ASSERT_TRUE(table && table->View()) << Failures();
            const SizeT at = ColumnOf(table, path);
            ASSERT_LT(at, TableOf(table).NrEntries());
            QTest::mouseClick(table, Qt::LeftButton, {}, Column(table, at).CellRect(2).center());
            DrawAll();
            ChooseMenu({"&Window", "Close"});
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        } else {
            ClickItem(path);
            ClickDetailTab(PageKind::ValueInfo);
        }
        DrawAll();
        ASSERT_EQ(m_Window->Details()->ActivePage(), PageKind::ValueInfo) << page();
        ASSERT_NE(page().find("/" + std::string(path)), std::string::npos) << page();
        DeleteItem(path);
        EXPECT_FALSE(Item(path)) << Failures();
        EXPECT_TRUE(m_Messages.isEmpty()) << Failures();
        m_Messages.clear();
        DrawAll();
        // The parent, the configuration's root, has no values.
        EXPECT_NE(page().find("not a DataItem"), std::string::npos) << page();
    }
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("Exception"), std::string::npos) << complaints;
}

// A table sorted on a column whose attribute is then renamed in its header: the index that orders the rows named the
// attribute by its old name and failed, so the rows fell back to element order and the log told of an exception.
// The rows keep their order, the table shows no failure, and so they come back from the saved desktop.
TEST_F(ModelEditsJourneysTest, ATableKeepsItsOrderWhenTheSortedAttributeIsRenamed) {
    StartWith(SortedModel);
    KelControl* table = OpenTableOf("Src");
    ASSERT_TRUE(table && table->View()) << Failures();
    const SizeT at = ColumnOf(table, "V");
    ASSERT_LT(at, TableOf(table).NrEntries());
    ChooseInNextPopup({"Sort on V", "Descending"});
    RightClick(table, HeaderRect(table, at).center());
    DrawAll();
    auto rows = [&] {
        std::vector<UInt32> elements;
        for (UInt32 row = 0; row != 4; ++row)
            elements.push_back(TableOf(table).GetRecordIndex(row));
        return elements;
    };
    const std::vector<UInt32> sorted{2, 0, 3, 1};
    ASSERT_EQ(rows(), sorted) << Failures();

    QTest::mouseDClick(table, Qt::LeftButton, {}, HeaderRect(table, at).center());
    DrawAll();
    ASSERT_TRUE(table->View()->GetTextEditState().IsEditing());
    QTest::keyClick(table, Qt::Key_End);
    QTest::keyClicks(table, "2");
    QTest::keyClick(table, Qt::Key_Return);
    DrawAll();
    ASSERT_TRUE(Item("Src/V2")) << Failures();
    EXPECT_TRUE(TableOf(table).IsSorted());
    EXPECT_EQ(rows(), sorted);
    EXPECT_TRUE(TableOf(table).FailReason().isEmpty()) << TableOf(table).FailReason().toStdString();
    EXPECT_TRUE(m_Messages.isEmpty()) << Failures();

    // The desktop stores the order by the new name.
    ChooseMenu({"&File", "Save Desktop to &File"});
    DrawAll();
    const std::string cfg = SaveAs("copy.kel");
    ASSERT_NE(cfg.find("V2"), std::string::npos) << cfg;
    KelControl* again = FrameOfStyle(ViewStyle::ContainerTable);
    ASSERT_TRUE(again && again->View()) << Failures();
    EXPECT_TRUE(TableOf(again).IsSorted()) << Failures();
    table = again;
    EXPECT_EQ(rows(), sorted);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
// Values that the modeller wrote into an item and then named a storage for, saved before any update: the copy
// names the storage and leaves the values out, so the save stores them there, and the copy that the program opens
// reads them. Where the file cannot be written, the save is refused with the reason and writes no copy.
TEST_F(ModelEditsJourneysTest, ValuesWrittenBeforeTheirStorageWasNamedAreInTheSavedModel) {
    StartWith(UnwrittenModel);
    WriteAndName("A", "%projDir%/data/a.dbf");
    // Shown, not updated: an update of what reads them stores them.
    EXPECT_EQ(ValueAsText(AsDataItem(Item("A")), 2), "3.5");
    const std::string saved = SaveAs("copy.kel");
    EXPECT_EQ(saved.find("[1.5"), std::string::npos) << saved;
    EXPECT_NE(saved.find("StorageName = \"%projDir%/data/a.dbf\""), std::string::npos) << saved;
    EXPECT_EQ(ValuesOf("A", 3), (QStringList{"1.5", "2.5", "3.5"})) << saved << Failures();
    EXPECT_EQ(ValuesOf("Twice", 3), (QStringList{"3", "5", "7"})) << Failures();
    EXPECT_EQ(Failures(), "");
}

TEST_F(ModelEditsJourneysTest, ValuesWrittenBeforeTheirStorageWasNamedThatItCannotTakeRefuseTheSave) {
    StartWith(UnwrittenModel);
    std::filesystem::create_directories(m_Folder / "data/a.dbf");
    WriteAndName("A", "%projDir%/data/a.dbf");
    const std::string saved = SaveAs("copy.kel");
    EXPECT_TRUE(saved.empty()) << saved;
    EXPECT_NE(Failures().find("are not stored in"), std::string::npos) << Failures();
    EXPECT_NE(Failures().find("is a folder, not a file"), std::string::npos) << Failures();
    // The event log shows the refused call as well.
    EXPECT_NE(m_Complaints.Take().find("are not stored in"), std::string::npos);
}

} // namespace kel::test
