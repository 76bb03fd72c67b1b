// The keys that every view shares and what a view shows of its data, driven through the main window as a user
// does.
#include "MapJourneySupport.h"

#include "viewer/scene/DataView.h"

#include <QClipboard>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const ThemesModel = R"kel(container tgModel {
  unit<DPoint> World: Expr = "BaseUnit('m', DPoint)", Range = "[{0, 0}, {1000, 1000})";
  unit<UInt32> Sites: nrofrows = 3, DialogType = "map", DialogData = "At" {
    attribute<World> At: [{200, 200}, {500, 500}, {800, 800}];
    attribute<UInt8> Size: [1, 2, 3];
  }
}
)kel";
// clang-format on

class ThemesAndGettersJourneysTest : public MapJourneyTest {
protected:
    void Start() {
        JourneyTestBase::Start(TracedSettings());
        ASSERT_TRUE(Open(Write("cfg/tgModel.kel", ThemesModel))) << Failures();
        m_Window->resize(1200, 800);
    }
    /// Presses the key in the frame with an empty clipboard; whether the clipboard then holds the view's drawing.
    bool CopiesTheDrawing(KelControl* frame, Qt::KeyboardModifiers modifiers) {
        QApplication::clipboard()->clear();
        frame->setFocus();
        QTest::keyClick(frame, Qt::Key_C, modifiers);
        DrawAll();
        const QImage copied = QApplication::clipboard()->image();
        if (copied.isNull())
            return false;
        const QImage& shown = static_cast<DataView*>(frame->View())->GetImage();
        EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), shown.convertToFormat(QImage::Format_RGB32));
        return true;
    }
};

// Ctrl+C copies the drawing of the whole view, also with Shift held; with Alt it is another key, which leaves
// the clipboard alone.
TEST_F(ThemesAndGettersJourneysTest, CtrlCWithOrWithoutShiftCopiesTheWholeView) {
    Start();
    KelControl* map = OpenMap("Sites/At");
    ASSERT_TRUE(map && map->View()) << Failures();
    EXPECT_TRUE(CopiesTheDrawing(map, Qt::ControlModifier));
    EXPECT_TRUE(CopiesTheDrawing(map, Qt::ControlModifier | Qt::ShiftModifier));

    ClickItem("Sites");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_D,
                    Qt::ControlModifier);
    DrawAll();
    KelControl* table = ActiveFrame();
    ASSERT_TRUE(table && table != map && table->View()) << Failures();
    EXPECT_TRUE(CopiesTheDrawing(table, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_FALSE(CopiesTheDrawing(table, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
