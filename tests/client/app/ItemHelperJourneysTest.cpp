// The item helpers and the detail panel's history as the user meets them in the main window: the lists of
// classifications that the dialogs offer, and the pages walked back and forward with the panel's buttons.
#include "JourneySupport.h"

#include "../wizards/DialogEvents.h"

#include "client/exports/BitmapExport.h"
#include "client/pages/DetailPanel.h"
#include "client/pages/PageTabs.h"
#include "client/wizards/ItemComposers.h"
#include "client/wizards/Questions.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>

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
const char* const HistoryModel = R"kel(container ihPages {
  container Data: url = "%projDir%/meta.htm" {
    parameter<Float64> A: [1]; parameter<Float64> B: [2]; parameter<Float64> C: [3]; parameter<Float64> D: [4];
  }
}
)kel";
const char* const NameModel = R"kel(container ihNames {
  container Units { unit<UInt32> Zone: nrofrows = 2; }
  container Data { attribute<UInt32> Count (Units/Zone): Expr = "id(Units/Zone)"; }
}
)kel";
const char* const RangeModel = R"kel(container ihRanges {
  container Units {
    unit<UInt8> Bytes; unit<Int32> Wide; unit<UInt8> Ten: Range = "[0, 10)";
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
    const HistogramJourney seen = OpenHistogram("/Classifications/Shared");
    EXPECT_EQ(seen.offered, QString("/Data/Breaks|/Classifications/Shared|") + c_DesktopClassification);
    ASSERT_TRUE(seen.histogram) << Failures();
    std::vector<int> counts;
    for (const HistogramBar& bar : seen.histogram->Chart()->Bars())
        counts.push_back(int(bar.count));
    EXPECT_EQ(counts, (std::vector<int>{1, 2, 1})) << "breaks 0, 5 and 10 over the heights 1, 5, 9 and 12";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// File > Export Primary Data > Bitmap of the same heights: the classifications whose class unit holds 8-bit numbers
// come in the same order, the desktop's last. Chosen, the desktop's classes have no colours of their own: the list
// offers the counts of its palette editor, takes none, and the export asks for a palette instead of writing the
// counts as the colours.
TEST_F(ItemHelperJourneysTest, TheBitmapExportOffersTheDesktopsClassificationToo) {
    StartWithModel(ComboModel);
    MakeDesktopClassification();
    QString grids, classes, palettes, chosen;
    QStringList notices;
    SetQuestionHandler([&notices](const QString& text, int) {
        notices << text;
        return int(QMessageBox::Ok);
    });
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
        chosen = bitmap->Palette()->currentText();
        bitmap->FileEdit()->setText(file);
        QTest::mouseClick(bitmap->OkButton(), Qt::LeftButton);
        if (bitmap->isVisible())
            bitmap->reject();
    });
    ChooseMenu({"&File", "&Export Primary Data", "&Bitmap (*.TIF or *.BMP)"});
    DrawAll();
    SetQuestionHandler({});
    EXPECT_EQ(grids, "<DON'T USE BASEGRID>");
    EXPECT_EQ(classes, QString("/Data/Breaks|/Classifications/Shared|") + c_DesktopClassification);
    EXPECT_EQ(palettes, "/DesktopRoot/Desktops/DefaultDesktop/ViewData/Data/Height/ClassBreaks/Count");
    EXPECT_EQ(chosen, "");
    EXPECT_EQ(notices, QStringList{"256 color bitmaps require a color palette for the selected (classified) "
                                   "data\r\nSelect a palette or create a new one with Insert New Classification"});
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The detail panel's history, walked with its tool buttons as a user does over pages of four parameters, their
// container's metadata page and its links. Back after three pages goes to the second and makes its item current;
// a new page after going back drops the third; another tab of the same item is a page of its own, the same tab
// again nothing. The metadata page is loaded when it shows, so "Stop" has nothing left to stop, also when Back
// brings it again; a link to a missing item or menu entry says so in the event log and shows nothing; reopening
// the configuration empties the history.
TEST_F(ItemHelperJourneysTest, TheHistoryGoesBackAndForwardOverThePagesShown) {
    StartWithModel(HistoryModel);
    Write("meta.htm", "<html><body><a href=\"kel:dp.general:Data/B\">to B</a> <a href=\"kel:dp.general:No/Such\">"
                      "gone</a> <a href=\"kel:No.Such\">menu</a></body></html>");
    m_Window->SetDetailPagesVisible(true);
    DetailPanel* panel = m_Window->Details();
    QToolBar* tools = panel->findChild<QToolBar*>();
    ASSERT_TRUE(tools);
    // What the panel shows: the first line of the page, the buttons that can be pressed, the place in the history
    // and the tree's current item.
    auto shown = [&] {
        QString buttons;
        for (QAction* a : {panel->BackAction(), panel->ForwardAction(), panel->StopAction(), panel->RefreshAction()})
            if (a->isEnabled())
                buttons += a->text().remove('&').left(1);
        return QString("%1 [%2] %3/%4 %5")
            .arg(panel->Browser()->toPlainText().section('\n', 0, 0).trimmed(), buttons)
            .arg(panel->PageHistory().Position())
            .arg(panel->PageHistory().Count())
            .arg(FullName(m_Window->State().CurrentItem()));
    };
    auto press = [&](QAction* button) {
        QWidget* w = tools->widgetForAction(button);
        ASSERT_TRUE(w && w->isEnabled()) << button->text().toStdString() << " in " << shown().toStdString();
        QTest::mouseClick(static_cast<QToolButton*>(w), Qt::LeftButton);
        RunIdle();
    };
    auto tab = [&](PageKind page) {
        QTest::mouseClick(panel->Tabs()->Button(int(TabPages().indexOf(page))), Qt::LeftButton);
        RunIdle();
    };
    QStringList steps;
    for (const char* path : {"Data/A", "Data/B", "Data/C"}) {
        ClickItem(path);
        RunIdle();
    }
    steps << shown();
    press(panel->BackAction());
    steps << shown();
    press(panel->BackAction());
    steps << shown();
    press(panel->ForwardAction());
    steps << shown();
    ClickItem("Data/D");
    RunIdle();
    steps << shown();
    tab(PageKind::Properties);
    steps << shown();
    tab(PageKind::Properties);
    steps << shown();
    ClickItem("Data");
    tab(PageKind::MetaData);
    steps << shown();
    press(panel->RefreshAction());
    steps << shown();
    press(panel->BackAction());
    press(panel->ForwardAction());
    steps << shown();
    for (const char* link : {"No/Such", "No.Such", "Data/B"}) {
        ASSERT_TRUE(ClickLink(link)) << link;
        RunIdle();
        steps << shown();
    }
    EXPECT_EQ(steps, (QStringList{"C [B] 3/3 /Data/C", "B [BF] 2/3 /Data/B", "A [F] 1/3 /Data/A", "B [BF] 2/3 /Data/B",
                                  "D [B] 3/3 /Data/D", "D [B] 4/4 /Data/D", "D [B] 4/4 /Data/D",
                                  "to B gone menu [BR] 5/5 /Data", "to B gone menu [BR] 5/5 /Data",
                                  "to B gone menu [BR] 5/5 /Data", "to B gone menu [BR] 6/6 /Data",
                                  "to B gone menu [BR] 6/6 /Data", "B [B] 7/7 /Data/B"}));
    QStringList logged;
    for (int i = 0; i != m_Window->EventLog()->count(); ++i)
        if (m_Window->EventLog()->item(i)->text().startsWith("ViewAction"))
            logged << m_Window->EventLog()->item(i)->text();
    EXPECT_EQ(logged,
              (QStringList{"ViewAction \"dp.general:No/Such\": TreeItem \"No/Such\" not found from context /Data",
                           "ViewAction \"No.Such\": MenuItem not found"}));
    // What the libraries were told is what the event log shows.
    EXPECT_EQ(m_Complaints.Take(), "  1" + logged[0].toStdString() + "\n  1" + logged[1].toStdString() + "\n");

    ChooseMenu({"&File", "&Reopen current configuration"});
    DrawAll();
    EXPECT_EQ(panel->PageHistory().Count(), 1) << "only the page of the reopened configuration";
    EXPECT_FALSE(panel->BackAction()->isEnabled());
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Insert > Container under the data, as a user names it: a name that the data already see is refused, in any
// letter case, also that of a container around them (a container "Units" there would hide the units from the
// count's rule); a name inside another container is free, and the container it names is made.
TEST_F(ItemHelperJourneysTest, ANewItemCannotTakeANameThatItsParentAlreadySees) {
    StartWithModel(NameModel);
    std::vector<std::pair<QString, bool>> accepted;
    AnswerNextDialog([&](QWidget* dialog) {
        auto* composer = qobject_cast<ContainerComposer*>(dialog);
        ASSERT_TRUE(composer);
        for (const char* name : {"Units", "units", "Count", "Zone"}) {
            composer->NameEdit()->clear();
            Type(composer->NameEdit(), name);
            accepted.emplace_back(name, composer->CreateButton()->isEnabled());
        }
        ClickOn(composer->CreateButton());
        ClickOn(composer->CloseButton());
    });
    ClickItem("Data");
    ChooseMenu({"&Insert", "Containe&r"});
    DrawAll();
    EXPECT_EQ(accepted, (std::vector<std::pair<QString, bool>>{
                            {"Units", false}, {"units", false}, {"Count", false}, {"Zone", true}}));
    EXPECT_TRUE(Item("Data/Zone")) << Failures();
    EXPECT_EQ(ValuesOf("Data/Count", 2), (QStringList{"0", "1"}));
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Insert > Classification and Palette on a unit: eight classes of equal width between the ends of its range. A
// unit without a range spans every value of its type; its classes end on the largest value that is no null, so
// that no class of the legend starts at the undefined value. A unit with a range keeps its ends as they are.
TEST_F(ItemHelperJourneysTest, TheClassesOfAUnitEndOnDefinedValues) {
    StartWithModel(RangeModel);
    struct Case {
        const char* unit;
        QStringList breaks;
    };
    const Case cases[] = {
        {"Units/Bytes", {"0", "36", "72", "108", "145", "181", "217", "254"}},
        {"Units/Wide",
         {"-2147483648", "-1533916891", "-920350135", "-306783378", "306783377", "920350134", "1533916890",
          "2147483647"}},
        {"Units/Ten", {"0", "1", "2", "4", "5", "7", "8", "10"}},
    };
    for (const Case& c : cases) {
        ClickItem(c.unit);
        ChooseMenu({"&Insert", "Classi&fication and Palette"});
        DrawAll();
        const std::string breaks =
            std::string("/DesktopRoot/Desktops/DefaultDesktop/ViewData/") + c.unit + "/PaletteDomain/ClassBreaks";
        EXPECT_EQ(ValuesOf(breaks.c_str(), 8).join('|'), c.breaks.join('|')) << c.unit << Failures();
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
