// The client around the item tree, driven as a user does: saving the configuration and exporting an attribute
// through the file dialogs, where a name typed without an extension takes the dialog's own.
#include "JourneySupport.h"

#include "client/app/FileNames.h"
#include "client/app/IniFile.h"
#include "client/dialogs/OptionalInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kel::test {
namespace {

// clang-format off
const char* const RegionsModel = R"kel(container cmModel {
  unit<UInt32> Region: nrofrows = 3;
  container Classes {
    unit<UInt8> AreaClass: nrofrows = 2 {
      attribute<Float64> ClassBreaks: DialogType = "Classification", [0, 10];
      attribute<UInt32> BrushColor: DialogType = "BrushColor", [rgb(255, 0, 0), rgb(0, 0, 255)];
    }
  }
  container Data {
    attribute<Float64> Area (Region): [12.5, 7, 30.25];
    attribute<UInt32> Code (Region): [3, 1, 2];
  }
}
)kel";
/// A grid read from the project's data folder, with a sum over it.
const char* const DeepModel = R"kel(container cmDeep {
  unit<SPoint> Cells: StorageName = "%projDir%/data/cells.asc" { attribute<UInt8> GridData; }
  parameter<UInt32> Total: Expr = "sum(UInt32(Cells/GridData))";
}
)kel";
// clang-format on

class ClientModuleJourneysTest : public CleanJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("proj/cfg/cmModel.kel", RegionsModel))) << Failures();
        // The file dialogs are the program's own, answered as the user answers them.
        MainWindow::Dialogs dialogs;
        dialogs.confirm = [](const QString&) { return true; };
        m_Window->SetDialogs(dialogs);
    }
};

// A configuration whose config.ini names the project folder by dots ("..." climbs one folder more than ".."), saved
// with Save Configuration As into another folder: the copy is told where the project lies, and reads the grid from
// the project's data as the original does, not from a folder that its own place would climb to.
TEST_F(ClientModuleJourneysTest, ACopySavedElsewhereFindsTheDataOfAProjectFolderGivenByDots) {
    JourneyTestBase::Start(TracedSettings());
    Write("proj/data/cells.asc",
          "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n1 2\n3 4\n");
    Write("proj/cfg/deep/cmDeep/config.ini", "[directories]\nprojdir=...\n");
    ASSERT_TRUE(Open(Write("proj/cfg/deep/cmDeep.kel", DeepModel))) << Failures();
    const QString copy = QString::fromStdString(m_Folder / "elsewhere/cmMoved.kel");
    QDir().mkpath(QFileInfo(copy).path());
    // The file chosen in another folder than the dialog starts in.
    MainWindow::Dialogs dialogs;
    dialogs.confirm = [](const QString&) { return true; };
    dialogs.saveFile = [copy](const QString&, const QString&) { return copy; };
    m_Window->SetDialogs(dialogs);
    ChooseMenu({"&File", "&Save Configuration As"});
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    ASSERT_EQ(m_Window->CurrentConfiguration()->FilePath(), copy) << Failures();
    EXPECT_EQ(
        IniFile(QString::fromStdString(m_Folder / "elsewhere/cmMoved/config.ini")).Value("directories", "projdir"),
        QString::fromStdString(m_Folder / "proj"));
    KelSession::Call([&] { KEL_TreeItem_Update(Item("Total")); });
    EXPECT_FALSE(KelSession::Call([&] { return KEL_TreeItem_IsFailed(Item("Total")); })) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The save dialogs add their extension to a name typed without one: Save Configuration As writes and opens
// "<name>.kel", with its own folder beside it, and Ascii Attribute writes "<name>.txt". A name with an extension of
// its own keeps it.
TEST_F(ClientModuleJourneysTest, SaveDialogsAddTheirExtensionToANameTypedWithoutOne) {
    Start();
    const QString folder = QString::fromStdString(m_Folder / "proj/cfg");

    ClickItem("Data/Area");
    QString offered;
    AnswerFileDialog("cmCopy", &offered);
    ChooseMenu({"&File", "&Save Configuration As"});
    EXPECT_EQ(offered.section('|', 0, 0), "Save configuration as...");
    const QString copy = folder + "/cmCopy.kel";
    EXPECT_TRUE(QFileInfo::exists(copy)) << Failures();
    EXPECT_FALSE(QFileInfo(folder + "/cmCopy").isFile());
    ASSERT_NE(m_Window->CurrentConfiguration(), nullptr);
    EXPECT_EQ(m_Window->CurrentConfiguration()->FilePath(), copy);
    EXPECT_EQ(m_Window->windowTitle(), "KELClient - cmCopy.kel");
    // The copy has the folder of its name, which finds the project where the original did.
    EXPECT_EQ(IniFile(folder + "/cmCopy/config.ini").Value("directories", "projdir"),
              QString::fromStdString(m_Folder / "proj"));
    ASSERT_EQ(m_Window->State().CurrentItem(), Item("Data/Area"));

    // File > Export Primary Data > Ascii Attribute, the offered name replaced by one without an extension.
    const QString results = m_Window->CurrentConfiguration()->ResultsFolder();
    AnswerFileDialog("areas", &offered);
    ChooseMenu({"&File", "&Export Primary Data", "&Ascii Attribute"});
    EXPECT_EQ(offered, "Export Ascii Attribute: Area|Area.txt");
    QFile table(results + "/areas.txt");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly)) << table.fileName().toStdString() << "\n" << Failures();
    EXPECT_EQ(QString::fromUtf8(table.readAll()), "Area\r\n12.5\r\n7\r\n30.25\r\n");
    EXPECT_FALSE(QFileInfo::exists(results + "/areas"));

    // A name with an extension of its own keeps it.
    ClickItem("Data/Code");
    AnswerFileDialog("codes.dat");
    ChooseMenu({"&File", "&Export Primary Data", "&Ascii Attribute"});
    QFile codes(results + "/codes.dat");
    ASSERT_TRUE(codes.open(QIODevice::ReadOnly)) << Failures();
    EXPECT_EQ(QString::fromUtf8(codes.readAll()), "Code\r\n3\r\n1\r\n2\r\n");
    EXPECT_FALSE(QFileInfo::exists(results + "/codes.dat.txt"));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The project's disclaimer comes with every view window, also with one that a view asks for: the palette editor of
// Edit > Classification and Palette shows it as it opens.
TEST_F(ClientModuleJourneysTest, TheDisclaimerComesWithAWindowThatAViewAsksFor) {
    Write("proj/Disclaimer.htm", "<p>Use with care.</p>");
    // Each Information window is read and closed with OK; the windows open at that moment are noted.
    QStringList seen;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (auto* info = qobject_cast<OptionalInfo*>(QApplication::activeModalWidget())) {
            const qsizetype windows = m_Window ? m_Window->MdiArea()->subWindowList().size() : -1;
            seen << info->Browser()->source().fileName() + QStringLiteral(" over %1 windows").arg(windows);
            QTest::mouseClick(info->OkButton(), Qt::LeftButton);
        }
    });
    reader.start(5);
    JourneyTestBase::Start(TracedSettings(1));
    ASSERT_TRUE(Open(Write("proj/cfg/cmModel.kel", RegionsModel))) << Failures();
    EXPECT_EQ(seen, QStringList({"Disclaimer.htm over 0 windows"}));

    ClickItem("Classes/AreaClass/ClassBreaks");
    ChooseMenu({"&Edit", "C&lassification and Palette"});
    DrawAll();
    EXPECT_EQ(seen, QStringList({"Disclaimer.htm over 0 windows", "Disclaimer.htm over 1 windows"}));
    ASSERT_EQ(m_Window->MdiArea()->subWindowList().size(), 1) << Failures();
    EXPECT_TRUE(PaletteEditorOf(ActiveFrame())) << "no palette editor";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    reader.stop();
}

} // namespace
} // namespace kel::test
