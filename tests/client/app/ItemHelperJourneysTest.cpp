// The item helpers as the user meets them in the main window: the lists of classifications, palettes and grids
// that the dialogs offer, the names the dialogs accept, and the rule of an item that its parent gives.
#include "JourneySupport.h"

#include "client/exports/BitmapExport.h"
#include "client/views/HistogramChart.h"
#include "client/views/HistogramControl.h"

#include <QFileInfo>
#include <QLineEdit>

namespace kel::test {
namespace {

// clang-format off
const char* const ComboModel = R"kel(container icModel {
  container Units { unit<SPoint> Cells: Range = "[{0, 0}, {2, 2})"; unit<UInt8> Kind: nrofrows = 3; }
  container Classifications {
    attribute<Float64> Shared (Units/Kind): DialogType = "Classification", [0, 5, 10];
  }
  container Data {
    attribute<Float64> Height (Units/Cells): [1, 5, 9, 12], cdf = "Breaks";
    attribute<Float64> Breaks (Units/Kind): DialogType = "Classification", [0, 4, 8];
  }
}
)kel";
// clang-format on

class ItemHelperJourneysTest : public CleanJourneyTest {
protected:
    void StartWithModel(const char* model) {
        JourneyTestBase::Start(TracedSettings(1));
        ASSERT_TRUE(Open(Write("cfg/ihModel.kel", model))) << Failures();
    }
    /// Insert > Classification and Palette on the heights: the palette editor derives a classification of them in
    /// the active desktop's view data. The heights are the current item again afterwards.
    void MakeDesktopClassification() {
        ClickItem("Data/Height");
        ChooseMenu({"&Insert", "Classi&fication and Palette"});
        DrawAll();
        ASSERT_TRUE(Item(c_DesktopClassification)) << Failures();
        ClickItem("Data/Height");
    }
    static constexpr const char* c_DesktopClassification =
        "/DesktopRoot/Desktops/DefaultDesktop/ViewData/Data/Height/PaletteDomain/ClassBreaks";
};

// View > Histogram of heights whose "cdf" names a classification, after the palette editor derived one in the
// desktop: the list offers the named one, then that of the configuration's classifications container, then the
// desktop's, and no "<DON'T USE CLASSIFICATION>" (heights are no class numbers). The container's counts the heights
// per its own breaks.
TEST_F(ItemHelperJourneysTest, TheHistogramOffersTheClassificationsContainerBeforeTheDesktops) {
    StartWithModel(ComboModel);
    MakeDesktopClassification();
    QString offered;
    AnswerNextDialog([&offered](QWidget* widget) {
        auto* combo = widget->findChild<QComboBox*>("cbxClassification");
        ASSERT_TRUE(combo);
        offered = Captions(combo);
        const int at = combo->findText("/Classifications/Shared");
        ASSERT_GE(at, 0) << offered.toStdString();
        combo->setCurrentIndex(at);
        QTest::mouseClick(widget->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
    });
    ChooseMenu({"&View", "&Histogram"});
    DrawAll();
    EXPECT_EQ(offered, QString("/Data/Breaks|/Classifications/Shared|") + c_DesktopClassification);
    HistogramControl* histogram = nullptr;
    for (PrimaryDataViewer* viewer : Windows())
        if (auto* h = qobject_cast<HistogramControl*>(viewer->Frame()))
            histogram = h;
    ASSERT_TRUE(histogram) << Failures();
    std::vector<int> counts;
    for (const HistogramBar& bar : histogram->Chart()->Bars())
        counts.push_back(int(bar.count));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1})) << "breaks 0, 5 and 10 over the heights 1, 5, 9 and 12";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// File > Export Primary Data > Bitmap of the same heights: the classifications whose class unit holds 8-bit numbers
// come in the same order, the desktop's last; chosen, it offers the palettes over its classes and the bitmap is
// written through it.
TEST_F(ItemHelperJourneysTest, TheBitmapExportOffersTheDesktopsClassificationToo) {
    StartWithModel(ComboModel);
    MakeDesktopClassification();
    QString grids, classes, palettes;
    const QString file = QString::fromStdString(m_Folder / "out.tif");
    AnswerNextDialog([&](QWidget* widget) {
        auto* bitmap = qobject_cast<BitmapExport*>(widget);
        ASSERT_TRUE(bitmap);
        grids = Captions(bitmap->BaseGrid());
        classes = Captions(bitmap->Classification());
        const int at = bitmap->Classification()->findText(c_DesktopClassification);
        ASSERT_GE(at, 0) << classes.toStdString();
        bitmap->Classification()->setCurrentIndex(at);
        palettes = Captions(bitmap->Palette());
        bitmap->FileEdit()->setText(file);
        QTest::mouseClick(bitmap->OkButton(), Qt::LeftButton);
    });
    ChooseMenu({"&File", "&Export Primary Data", "&Bitmap (*.TIF or *.BMP)"});
    DrawAll();
    EXPECT_EQ(grids, "<DON'T USE BASEGRID>");
    EXPECT_EQ(classes, QString("/Data/Breaks|/Classifications/Shared|") + c_DesktopClassification);
    EXPECT_FALSE(palettes.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(file)) << Failures();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
