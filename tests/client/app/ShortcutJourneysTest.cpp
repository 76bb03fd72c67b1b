// Journeys by the keyboard: the shortcuts of the main window, the tree and the views pressed where a user presses
// them, and what the windows they open do with Escape and Cancel.
#include "MapJourneySupport.h"

#include "client/desktops/ItemText.h"
#include "client/dialogs/ErrorDialog.h"
#include "viewer/table/PaletteControl.h"

#include <QClipboard>
#include <QMdiSubWindow>
#include <QMimeData>

namespace kel::test {
namespace {

// clang-format off
const char* const KeysModel = R"kel(container kjModel {
  unit<DPoint> World: Range = "[{0, 0}, {10, 10})";
  unit<SPoint> Cells: Range = "[{0, 0}, {4, 4})", DialogData = "World";
  attribute<UInt8> Quarter (Cells): Expr = "UInt8(pointcol(id(Cells))) + UInt8(pointrow(id(Cells))) * UInt8(4)";
  unit<UInt8> Soil: nrofrows = 3 {
    attribute<UInt8> Breaks: DialogType = "Classification", [0, 5, 10];
  }
  unit<UInt32> Towns: nrofrows = 4 {
    attribute<Float64> Pop: [100.0, 250.0, 400.0, 900.0];
    attribute<Float64> Area: [0.5, 1.5, 2.5, 3.5];
  }
}
)kel";
// clang-format on

class ShortcutJourneysTest : public MapJourneyTest {
protected:
    void StartWithModel(std::uint32_t moreFlags = 0) {
        ASSERT_TRUE(OpenMapWorkbench("cfg/kjModel.kel", KeysModel, moreFlags)) << Failures();
    }
    /// The key pressed in the view's window, the window in front and focused as after a click into it; the main
    /// window is the active one, as the click into it makes it.
    void PressInView(KelControl* frame, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        BringForward(frame);
        if (QApplication::activeWindow() != m_Window.get()) {
            QApplication::setActiveWindow(m_Window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_Window.get()));
        }
        frame->setFocus();
        QTest::keyClick(frame, key, modifiers);
        DrawAll();
    }
    /// The captions of the view windows, in the order they opened.
    QStringList WindowCaptions() {
        QStringList captions;
        for (PrimaryDataViewer* viewer : Windows())
            captions << (viewer->SubWindow() ? viewer->SubWindow()->windowTitle() : viewer->windowTitle());
        return captions;
    }
    /// Ctrl+H on the item's row in the tree; the parameters dialog shows the entry it selected first and is
    /// answered with OK or Cancel.
    QString PressHistogramKey(const char* path, bool ok) {
        ClickItem(path);
        QString selected;
        AnswerNextDialog([&selected, ok](QWidget* dialog) {
            auto* combo = dialog->findChild<QComboBox*>("cbxClassification");
            ASSERT_TRUE(combo);
            selected = combo->currentText();
            QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "btnOk" : "btnCancel"), Qt::LeftButton);
        });
        QTest::keyClick(m_Window->TreeView(), Qt::Key_H, Qt::ControlModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        DrawAll();
        return selected;
    }
    /// The classification that the palette editor of the item opened last edits; empty when none is open.
    QString EditedClassificationFor(const QString& itemName) {
        QString edited;
        for (PrimaryDataViewer* viewer : Windows())
            if (EditPaletteView* editor = PaletteEditorOf(FrameOf(viewer));
                editor && viewer->SubWindow()->windowTitle() == "PaletteEditor for " + itemName)
                if (const AbstrDataItem* classification = editor->GetControl().GetPalette()->GetClassification())
                    edited = QString::fromStdString(item::FullName(classification));
        return edited;
    }
};

// Ctrl+H on numbers without a classification of their own: the palette editor that derives their classes opens
// with the histogram, the parameters offer those classes first, not those derived before for other numbers of the
// same type, and a cancelled histogram takes its palette editor away again.
TEST_F(ShortcutJourneysTest, TheHistogramKeyOffersTheItemsOwnClassesAndCancelLeavesNoWindow) {
    StartWithModel();
    PressHistogramKey("Towns/Pop", false);
    EXPECT_EQ(WindowCaptions().join('|'), "") << "cancelled: neither a chart nor a palette editor stays";

    const QString popClasses = PressHistogramKey("Towns/Pop", true);
    EXPECT_EQ(popClasses, EditedClassificationFor("Pop"));
    EXPECT_EQ(WindowCaptions().count("PaletteEditor for Pop"), 1) << WindowCaptions().join('|').toStdString();

    const QString areaClasses = PressHistogramKey("Towns/Area", true);
    EXPECT_NE(areaClasses, popClasses) << "the classes derived for Pop offered first for Area";
    EXPECT_EQ(areaClasses, EditedClassificationFor("Area"));

    // Each histogram of numbers without classes of their own derives them anew, and offers those first.
    PressHistogramKey("Towns/Pop", false);
    EXPECT_EQ(WindowCaptions().count("PaletteEditor for Pop"), 1) << WindowCaptions().join('|').toStdString();
    const QString popAgain = PressHistogramKey("Towns/Pop", true);
    EXPECT_EQ(WindowCaptions().count("PaletteEditor for Pop"), 2) << WindowCaptions().join('|').toStdString();
    EXPECT_EQ(popAgain, EditedClassificationFor("Pop"));
    EXPECT_EQ(WindowCaptions().count("HistogramView"), 3) << WindowCaptions().join('|').toStdString();
}

// Keys that a view does not use are the main window's: in a table Ctrl+Alt+C edits the current item's classification,
// Ctrl+F inserts one and Ctrl+L closes all windows, while a map keeps these keys for its own commands.
TEST_F(ShortcutJourneysTest, KeysThatATableDoesNotUseAreTheMenusAndAMapKeepsItsOwn) {
    StartWithModel(1);
    KelControl* map = OpenMap("Quarter");
    ASSERT_TRUE(map && map->View()) << Failures();
    ClickTool(map, "sbSelectRect");
    Drag(map, AtCell(map, 0, 0), AtCell(map, 1, 1));
    ClickTool(map, "sbSelectRect");
    DrawAll();
    ClickItem("Soil");
    QApplication::clipboard()->clear();
    PressInView(map, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(copied && copied->hasFormat(GridLayer::c_CellsMimeType)) << "the map copies its selected cells";
    const WorldRect all = PortOf(map).GetROI();
    PressInView(map, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(PortOf(map).GetROI() == all) << "zoomed out";
    PressInView(map, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(PortOf(map).GetROI() == all) << "Ctrl+L makes all layers fit again";
    EXPECT_EQ(WindowCaptions().join('|'), "View_0");

    KelControl* table = OpenTableOf("Soil");
    ASSERT_TRUE(table && table->View()) << Failures();
    PressInView(table, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(WindowCaptions().join('|'), "View_0|Soil: 3 recs|PaletteEditor for UInt8");
    ClickItem("Soil");
    PressInView(table, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(WindowCaptions().join('|'), "View_0|Soil: 3 recs|PaletteEditor for UInt8|PaletteEditor for Soil");
    PressInView(table, Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(WindowCaptions().join('|'), "");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Outside the administrator mode the "&Edit" menu is hidden, but the tree's menu offers "Edit Config &Source" with
// its Ctrl+E: the key opens the item's configuration file in the editor in either mode.
TEST_F(ShortcutJourneysTest, CtrlEOpensTheSourceOfTheItemAlsoOutsideTheAdministratorMode) {
    QStringList started;
    for (const std::uint32_t mode : {1u, 0u}) {
        SCOPED_TRACE(mode);
        StartWithModel(mode);
        ErrorDialogEnvironment environment = ErrorDialog::Environment();
        started.clear();
        environment.startProgram = [&started](const QString& program, const QStringList& arguments) {
            started << program << arguments;
            return true;
        };
        ErrorDialog::SetEnvironment(environment);
        ClickItem("Towns/Pop");
        QTest::keyClick(m_Window->TreeView(), Qt::Key_E, Qt::ControlModifier);
        DrawAll();
        ASSERT_EQ(started.size(), 2) << started.join(' ').toStdString();
        EXPECT_TRUE(started[1].endsWith("cfg/kjModel.kel")) << started[1].toStdString();
        // Keys of the commands that only the administrator has stay without effect outside that mode.
        QTest::keyClick(m_Window->TreeView(), Qt::Key_U, Qt::ControlModifier);
        DrawAll();
        EXPECT_EQ(WindowCaptions().join('|'), mode ? "View_0" : "");
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
}

// A histogram cancelled in its parameters leaves nothing behind for a desktop to keep: neither the palette editor
// opened to derive the classes nor what that editor made below the desktop.
TEST_F(ShortcutJourneysTest, ACancelledHistogramLeavesNoItemsBelowTheDesktop) {
    StartWithModel();
    const auto below = [this] {
        std::vector<std::string> paths;
        const auto walk = [&paths](const KEL_TreeItem* item, const auto& self) -> void {
            for (const KEL_TreeItem* sub = KEL_TreeItem_GetFirstSubItem(item); sub;
                 sub = KEL_TreeItem_GetNextItem(sub)) {
                paths.push_back(item::FullName(sub));
                self(sub, self);
            }
        };
        walk(m_Window->Desktops()->ActiveDesktop(), walk);
        return paths;
    };
    const std::vector<std::string> before = below();
    PressHistogramKey("Towns/Pop", false);
    EXPECT_EQ(WindowCaptions().join('|'), "");
    EXPECT_EQ(below(), before);
}

} // namespace
} // namespace kel::test
