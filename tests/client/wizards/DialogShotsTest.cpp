// Pictures of every dialog and wizard page, for a person to look at: run with
// --gtest_also_run_disabled_tests and KEL_SHOTS to name the folder of the PNG files.
#include "../app/ClientTestSupport.h"

#include "client/exports/AsciiGridExport.h"
#include "client/exports/BitmapExport.h"
#include "client/wizards/ExprEditor.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/NewCaseWizard.h"
#include "client/wizards/SourceDataWizard.h"
#include "client/wizards/UnitWizard.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>

namespace kel::test {
namespace {

// Each part of the model serves a picture: Units is the target of the unit wizard, Data the place
// of the composers and exports, Data/Height the item of the rule editor, and Land, whose three
// classes have a colour each, the source of the bitmap export.
const char* const ShotModel =
    "container shModel {\n"
    "  container Units { unit<UInt32> Region: nrofrows = 3; unit<Float64> Meter; }\n"
    "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), Int16(3)))\";\n"
    "  unit<UInt8> Cls: nrofrows = 3 { attribute<UInt32> Color (Cls): DialogType = \"BrushColor\", Expr = "
    "\"UInt32(id(Cls))\"; }\n"
    "  attribute<Cls> Land (Grid): Expr = \"value(UInt8(PointCol(id(Grid))), Cls)\";\n"
    "  container Data { attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid))) + 0.5\"; }\n"
    "}\n";

class DialogShotsTest : public ClientTest {
protected:
    // Shows the widget and lets the pending events run first, so that it is laid out before it is
    // grabbed. The widget stays open afterwards, and an empty grab fails the test under the
    // picture's name.
    void Shot(QWidget* w, const QString& name) {
        w->show();
        QCoreApplication::processEvents();
        const QImage image = w->grab().toImage();
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        image.save(m_Dir + "/" + name + ".png");
    }
    // Without KEL_SHOTS the pictures go to /tmp.
    QString m_Dir = qEnvironmentVariable("KEL_SHOTS", "/tmp");
};

TEST_F(DialogShotsTest, DISABLED_EveryDialogAndPage) {
    ASSERT_TRUE(Open(Write("shModel.kel", ShotModel)));
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    m_Window->State().SetCurrentItem(Item("Data/Height"));
    m_Window->Commands().Run(Command::EditDefinition);
    // The editor opens inside the main window and shows its buttons there, so the picture takes
    // the whole window.
    Shot(m_Window.get(), "rule-editor");
    ContainerComposer container(Item("Data"), m_Window->State());
    Shot(&container, "insert-container");
    DataItemComposer data(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State());
    Shot(&data, "insert-data-item");
    for (int t = 0; t <= UnitWizard::TypeCount; ++t) {
        // Each round builds its own wizard, so no page starts from the state of another type.
        // Container and type are set before Start, and the number ends the file name, as in
        // unit-wizard-0.
        UnitWizard wizard(*m_Window->CurrentConfiguration(), m_Window->State());
        wizard.SetTargetContainer(Item("Units"));
        wizard.SetStartType(static_cast<UnitWizard::UnitType>(t));
        wizard.Start();
        Shot(&wizard, QStringLiteral("unit-wizard-%1").arg(t));
    }
    AsciiGridExport asc(Item("Data"), *m_Window->CurrentConfiguration(), m_Window->State(), *m_Settings,
                        DefaultScratchMaker(m_Window->Root()));
    Shot(&asc, "export-ascii-grid");
    // Kinds 0 to 4 give the pictures link-0 to link-4.
    for (int kind = 0; kind != 5; ++kind) {
        SourceDataWizard link(SourceDataWizard::Kind(kind), Item("Data"), *m_Window->CurrentConfiguration(),
                              m_Window->State(), DefaultScratchMaker(m_Window->Root()));
        Shot(&link, QStringLiteral("link-%1").arg(kind));
    }
    NewCaseWizard cases(Item("Data"), ClientSession(), *m_Window->CurrentConfiguration(), m_Window->State(),
                        *m_Settings);
    Shot(&cases, "new-case-1");
    BitmapExport bmp(Item("Land"), nullptr, *m_Window->CurrentConfiguration(), m_Window->State(),
                     DefaultScratchMaker(m_Window->Root()), "Export Bitmap");
    Shot(&bmp, "export-bitmap");
}

} // namespace
} // namespace kel::test
