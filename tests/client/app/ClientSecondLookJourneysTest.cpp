// A second look at the desktop program as a user meets it: a table header renaming an attribute whose rule
// fails, and what a failed export of a view tells the user.
#include "MapJourneySupport.h"

#include "viewer/map/Legend.h"
#include "viewer/table/TableViewControl.h"
#include "viewer/table/TextEditState.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

#include <filesystem>

namespace kel::test {
namespace {

// clang-format off
const char* const SecondLookModel = R"kel(container slModel {
  unit<UInt32> Plots: nrofrows = 3 {
    attribute<Float64> H: [25, 5, 15];
    attribute<Float64> W: [1, 2, 3];
    attribute<Float64> Sum: Expr = "H + W";
    attribute<FPoint> At: [{1, 1}, {2, 3}, {3, 2}];
  }
}
)kel";
// clang-format on

class ClientSecondLookJourneysTest : public MapJourneyTest {
protected:
    /// The main window with the trace log on, the model loaded.
    void StartWithModel() {
        JourneyTestBase::Start(TracedSettings());
        // What the program writes for the project stays in the test's folder.
        Write("cfg/slModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("cfg/slModel.kel", SecondLookModel))) << Failures();
    }
    /// The table of the plots, opened as the user does: the unit chosen in the tree and Ctrl+D.
    KelControl* OpenPlotsTable() { return OpenTableOf("Plots"); }
};

// A double click on a header, a new name and Enter rename the attribute. Once H is renamed the rule of Sum fails;
// renaming Sum then renames it too: the rule's failure belongs to the attribute, not to the rename, so no error box
// opens, the trace log tells nothing of the rename, and the new name shows.
TEST_F(ClientSecondLookJourneysTest, RenamingAFailingAttributeByItsHeaderRenamesItWithoutAnError) {
    StartWithModel();
    KelControl* frame = OpenPlotsTable();
    ASSERT_TRUE(frame && frame->View());
    ASSERT_EQ(TableOf(frame).NrEntries(), 5u) << "id, H, W, Sum and At";
    auto rename = [&](SizeT j, const char* typed) {
        QTest::mouseDClick(frame, Qt::LeftButton, {}, HeaderRect(frame, j).center());
        QTest::keyClicks(frame, typed);
        QTest::keyClick(frame, Qt::Key_Return);
        DrawAll();
        EXPECT_FALSE(static_cast<DataView*>(frame->View())->GetTextEditState().IsEditing());
    };
    rename(1, "x");
    ASSERT_TRUE(Item("Plots/Hx")) << Failures();
    ASSERT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Plots/Sum")); }));
    m_Complaints.Take();
    m_Errors.clear();

    rename(3, "2");
    EXPECT_TRUE(Item("Plots/Sum2")) << Failures();
    EXPECT_FALSE(Item("Plots/Sum"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    EXPECT_EQ(HeadersOf(frame).GetHeader(3)->GetOrgText(0), SharedStr("Sum2"));
    // The attribute still fails, for its rule's reason alone.
    const std::string reason =
        KelSession::Call([&] { return std::string(KEL_TreeItem_GetFailReason(Item("Plots/Sum2"))); });
    EXPECT_NE(reason.find("Unknown identifier 'H'"), std::string::npos) << reason;
    EXPECT_EQ(reason.find("ChangeName"), std::string::npos) << reason;
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("ChangeName"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

// Export View on a map whose tiles cannot be written (a file stands where their folder should be): the export
// fails, and the error box tells the user why, as it does for every failed command.
TEST_F(ClientSecondLookJourneysTest, AFailedExportOfAViewShowsTheErrorBox) {
    StartWithModel();
    KelControl* map = OpenMap("Plots/At");
    ASSERT_TRUE(map && map->View());
    QString base;
    AnswerNextDialog([&](QWidget* box) {
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            base = label->text().section(" pixels to ", 1);
        // A file takes the place of the folder the tiles go into.
        QFile blocker(QFileInfo(base).path());
        QDir().mkpath(QFileInfo(blocker.fileName()).path());
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly)) << blocker.fileName().toStdString();
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    m_Errors.clear();
    ClickTool(map, "sbExport");
    DrawAll();
    ASSERT_FALSE(base.isEmpty());
    ASSERT_EQ(m_Errors.size(), 1) << "one error box; the log alone said: " << m_Complaints.Text();
    EXPECT_TRUE(m_Errors.front().contains("while Exporting full ViewPort contents")) << Failures();
    EXPECT_FALSE(QFileInfo::exists(base + "_0_0.bmp"));
    const std::string complaints = m_Complaints.Take();
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
}

// Update Treeitem (Ctrl+U) on a result whose file exists without write access: the update fails the item with the
// reason that names the file, the detail page and the log say so, and the file keeps what it held.
TEST_F(ClientSecondLookJourneysTest, AResultWhoseFileCannotBeWrittenShowsAsFailed) {
    JourneyTestBase::Start(TracedSettings());
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    Write("cfg/slWrite/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
    const std::string stored = m_Folder / "out.fss/Out.keldata";
    Write("out.fss/Out.keldata", "kept");
    std::filesystem::permissions(stored, std::filesystem::perms::owner_read);
    ASSERT_TRUE(Open(Write("cfg/slWrite.kel", "container slWrite {\n  unit<UInt32> U: nrofrows = 3;\n"
                                              "  container T: StorageName = \"" +
                                                  (m_Folder / "out.fss") +
                                                  "\", StorageType = \"FSS\" {\n"
                                                  "    attribute<Int32> Out (U): Expr = \"Int32(id(U))\";\n  }\n}\n")))
        << Failures();
    ClickItem("T/Out");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_U,
                    Qt::ControlModifier);
    DrawAll();
    m_Window->State().RunIdlePass();
    DrawAll();
    ASSERT_TRUE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("T/Out")); })) << Failures();
    const std::string reason = KelSession::Call([&] { return std::string(KEL_TreeItem_GetFailReason(Item("T/Out"))); });
    EXPECT_NE(reason.find("Write permission for '" + stored + "' denied"), std::string::npos) << reason;
    ClickItem("T/Out");
    DrawAll();
    const QString page = m_Window->Details()->Browser()->toPlainText();
    EXPECT_TRUE(page.contains(QString::fromStdString("Write permission for '" + stored + "' denied")))
        << page.toStdString();
    std::filesystem::permissions(stored, std::filesystem::perms::owner_all);
    EXPECT_EQ(GetFile(stored), "kept");
    // The failed write is what the log tells, and no failed internal check.
    const std::string complaints = m_Complaints.Take();
    EXPECT_NE(complaints.find("Write permission for '" + stored + "' denied"), std::string::npos) << complaints;
    EXPECT_EQ(complaints.find("check failure"), std::string::npos) << complaints;
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
}

// Tools > Options: the section "TreeItem View Color settings" belongs to the administrator, and shows so: grey, not
// in the green of the other sections, until "Administrator mode" is checked.
TEST_F(ClientSecondLookJourneysTest, TheAdministratorsSectionOfTheOptionsGreysOutWithItsFields) {
    StartWithModel();
    ASSERT_FALSE(m_Settings->IsAdminMode());
    // The green pixels of the section's caption as the dialog draws it.
    auto greenOf = [](QWidget* dialog) {
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == "TreeItem View Color settings") {
                const QImage drawn = label->grab().toImage();
                int green = 0;
                for (int y = 0; y != drawn.height(); ++y)
                    for (int x = 0; x != drawn.width(); ++x) {
                        const QColor c = drawn.pixelColor(x, y);
                        green += c.green() > 100 && c.red() < 60 && c.blue() < 60;
                    }
                return green;
            }
        ADD_FAILURE() << "no section TreeItem View Color settings";
        return -1;
    };
    int before = -1, after = -1;
    AnswerNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Options");
        before = greenOf(dialog);
        QCheckBox* admin = nullptr;
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            if (box->text() == "&Administrator mode")
                admin = box;
        if (admin)
            QTest::mouseClick(admin, Qt::LeftButton, {}, QPoint(8, admin->height() / 2));
        after = greenOf(dialog);
        static_cast<QDialog*>(dialog)->reject();
    });
    ChooseMenu({"&Tools", "&Options"});
    DrawAll();
    EXPECT_EQ(before, 0) << "the section shows green while its fields are grey";
    EXPECT_GT(after, 20) << "the section is green once the administrator's fields are enabled";
    EXPECT_FALSE(m_Settings->IsAdminMode()) << "Cancel keeps the mode";
}

// The context menu of a legend entry offers the entry's own commands (hide it, its font), then those of the layer
// it stands for, and then the palette commands of a legend entry with a palette row.
TEST_F(ClientSecondLookJourneysTest, ALegendEntrysMenuOffersThePaletteCommandsAfterTheLayersOwn) {
    const QString sample = CopySample();
    Start(DataSettings());
    ASSERT_TRUE(Open(sample)) << Failures();
    KelControl* map = OpenMap("Source/Land/GridData");
    ASSERT_TRUE(map && map->View());
    LayerControlSet& legend = LegendOf(map);
    ASSERT_EQ(legend.NrEntries(), 1u);
    QStringList captions;
    WhenOpen([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
             [&captions](QWidget* popup) {
                 for (QAction* a : static_cast<QMenu*>(popup)->actions())
                     captions << QString(a->text()).remove('&');
                 popup->close();
             });
    RightClick(map, legend.GetEntry(0)->GetAbsDeviceRect().topLeft() + QPoint(10, 5));
    DrawAll();
    const auto at = [&captions](const QString& text) { return captions.indexOf(text); };
    const QString joined = captions.join('|');
    // The entry is named by its caption as shown.
    const QString hide = "Hide LayerControl for " + PortOf(map).GetLayerSet().GetLayer(0)->GetCaption(true);
    ASSERT_GE(at(hide), 0) << joined.toStdString();
    EXPECT_LT(at(hide), at("LayerControl Font")) << joined.toStdString();
    EXPECT_LT(at("LayerControl Font"), at("Show Statistics on Land GridData")) << joined.toStdString();
    EXPECT_LT(at("Show Statistics on Land GridData"), at("Show Palette")) << joined.toStdString();
    EXPECT_LT(at("Zoom 1 Grid to 1 Pixel"), at("Show Palette")) << joined.toStdString();
    EXPECT_EQ(at("Edit Palette"), at("Show Palette") + 1) << joined.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
