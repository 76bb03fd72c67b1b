// Journeys by the keyboard: the shortcuts of the main window, the tree and the views pressed where a user presses
// them, and what the windows they open do with Escape and Cancel.
#include "JourneySupport.h"

#include "client/desktops/ItemText.h"
#include "viewer/table/PaletteControl.h"

#include <QMdiSubWindow>

namespace kel::test {
namespace {

// clang-format off
const char* const KeysModel = R"kel(container kjModel {
  unit<UInt32> Towns: nrofrows = 4 {
    attribute<Float64> Pop: [100.0, 250.0, 400.0, 900.0];
    attribute<Float64> Area: [0.5, 1.5, 2.5, 3.5];
  }
}
)kel";
// clang-format on

class ShortcutJourneysTest : public CleanJourneyTest {
protected:
    void StartWithModel() {
        Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/kjModel.kel", KeysModel))) << Failures();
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

} // namespace
} // namespace kel::test
