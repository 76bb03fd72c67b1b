// Journeys on the sample where what the user sees must follow what the model holds: the drawing order of a map's
// layers (a layer moved to the front covers the others, whichever way it got there), and the units that the
// data-item dialog offers as domains.
#include "MapJourneySupport.h"

#include "client/app/Startup.h"
#include "client/dialogs/PickList.h"
#include "client/wizards/ItemComposers.h"

#include "viewer/layers/GraphicLayer.h"
#include "viewer/map/Legend.h"

#include <QTest>

namespace kel::test {
namespace {

class OrderJourneysTest : public MapJourneyTest {
protected:
    /// The sample's land use on a map, its towns added on top; the map's frame.
    KelControl* LandUseWithTowns() {
        const QString sample = CopySample();
        Start(DataSettings());
        EXPECT_TRUE(Open(sample)) << Failures();
        m_Window->resize(1600, 1000);
        m_Window->SetDetailPagesVisible(false);
        ClickItem("Source/Land/GridData");
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : m_Window.get(), Qt::Key_M,
                        Qt::ControlModifier);
        DrawAll();
        if (Windows().size() != 1u)
            return nullptr;
        KelControl* map = FrameOf(Windows()[0]);
        EXPECT_TRUE(map->AddItem(Item("Source/Towns/Location")));
        DrawAll();
        return map;
    }
    static GraphicLayer* LayerOfEntry(KelControl* map, SizeT i) {
        return static_cast<LayerControl*>(LegendOf(map).GetEntry(i))->GetLayer();
    }
    /// What the map's port shows, without the legend.
    static QImage PortImage(KelControl* map) {
        const QImage& image = static_cast<DataView*>(map->View())->GetImage();
        const QRect port = PortOf(map).GetAbsDeviceRect();
        return image.copy(QRect(port.topLeft() * image.devicePixelRatio(), port.size() * image.devicePixelRatio()));
    }
    void SavePicture(const QImage& image, const char* name) {
        image.save(QString::fromStdString(m_Folder / name) + ".png");
        if (const QByteArray keep = qgetenv("KEL_JOURNEY_PICTURES"); !keep.isEmpty())
            image.save(QString(keep) + "/" + name + ".png");
    }
    static int DifferentPixels(const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return a.width() * a.height();
        int n = 0;
        for (int y = 0; y != a.height(); ++y)
            for (int x = 0; x != a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }

    /// Brings the grid in front of the towns the given way, then checks that the towns no longer show: the map
    /// looks as it does with the towns hidden.
    void GridToFrontCoversTheTowns(const std::function<void(KelControl*)>& bringGridToFront, const char* name) {
        KelControl* map = LandUseWithTowns();
        ASSERT_TRUE(map && map->View()) << Failures();
        ASSERT_EQ(LegendOf(map).NrEntries(), 2u);
        GraphicLayer* towns = LayerOfEntry(map, 0);
        GraphicLayer* grid = LayerOfEntry(map, 1);
        ASSERT_EQ(towns->GetSourceAttr(), AsDataItem(Item("Source/Towns/Location")));
        ASSERT_EQ(grid->GetSourceAttr(), AsDataItem(Item("Source/Land/GridData")));
        const QImage townsOnTop = PortImage(map);
        towns->SetIsVisible(false);
        DrawAll();
        const QImage gridAlone = PortImage(map);
        towns->SetIsVisible(true);
        DrawAll();
        ASSERT_GT(DifferentPixels(townsOnTop, gridAlone), 20) << "the towns show on top of the grid";

        bringGridToFront(map);
        DrawAll();
        ASSERT_EQ(PortOf(map).GetLayerSet().GetEntry(1), grid) << "the grid is drawn last";
        EXPECT_EQ(LayerOfEntry(map, 0), grid) << "the legend lists it first";
        const QImage gridOnTop = PortImage(map);
        SavePicture(townsOnTop, (std::string(name) + "-towns-on-top").c_str());
        SavePicture(gridOnTop, (std::string(name) + "-grid-on-top").c_str());
        EXPECT_EQ(DifferentPixels(gridOnTop, gridAlone), 0) << "the grid covers the towns";
        // A full redraw, as after a resize, shows the same.
        PortOf(map).InvalidateDraw();
        DrawAll();
        EXPECT_EQ(DifferentPixels(PortImage(map), gridAlone), 0) << "after a redraw";
        EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
    }
};

TEST_F(OrderJourneysTest, TheGridDraggedToTheTopOfTheLegendCoversTheTowns) {
    GridToFrontCoversTheTowns(
        [this](KelControl* map) {
            // The grid's entry is taken by its caption, its first line; the palette lies below it.
            LayerControlSet& legend = LegendOf(map);
            const QRect grid = legend.GetEntry(1)->GetAbsDeviceRect();
            Drag(map, QPoint(grid.center().x(), grid.top() + 5), legend.GetEntry(0)->GetAbsDeviceRect().center());
        },
        "dragged");
}

TEST_F(OrderJourneysTest, TheGridBroughtToTheFrontByItsMenuCoversTheTowns) {
    GridToFrontCoversTheTowns(
        [this](KelControl* map) {
            ChooseInNextPopup({"Land GridData Position", "Bring Land GridData to Front"});
            RightClick(map, LegendOf(map).GetEntry(1)->GetAbsDeviceRect().center());
        },
        "menu");
}

// Insert > Data Item, straight after the sample opened: every unit that a data item uses as its domain is offered,
// also those whose items nothing has calculated or shown yet.
TEST_F(OrderJourneysTest, TheDataItemDialogOffersEveryUnitThatDataItemsUseAsDomain) {
    // With its desktops and its settings, which name the unit containers.
    const QString sample = CopySample(true);
    Start(DataSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {sample}));
    DrawAll();
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    QTreeView* tree = m_Window->TreeView();
    const QModelIndex root = m_Window->TreeModel()->index(0, 0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(root).center());
    ASSERT_EQ(m_Window->State().CurrentItem(), m_Window->Root());
    QStringList domains;
    AnswerNextDialog([&](QWidget* widget) {
        auto* dialog = qobject_cast<DataItemComposer*>(widget);
        ASSERT_TRUE(dialog);
        QAbstractItemModel* model = dialog->DomainList()->View()->model();
        for (int row = 0; row != model->rowCount(); ++row)
            domains << model->index(row, 0).data().toString();
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    ChooseMenu({"&Insert", "&Data Item\tCtrl+I"});
    DrawAll();
    for (const char* unit : {"/Scenario/Partitionings", "/Scenario/Atoms", "/Travel/Origin", "/Scenario/Types",
                             "/Source/Regions", "/Source/Towns", "/Classes/LandUse"})
        EXPECT_TRUE(domains.contains(unit)) << unit << " not in " << domains.join(' ').toStdString();
    EXPECT_FALSE(domains.contains("/Source/Land")) << "a grid's point unit is no domain";
    EXPECT_EQ(domains.removeDuplicates(), 0);
    m_Settings->SetStatus(StatusFlag::AdminMode, false);
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// The land use map of the sample's start-up desktop keeps the palette of its grid with the desktop. Equal counts
// into fewer classes than that palette holds gives the classes their breaks and labels; the colours of the classes
// that remain stay theirs, and nothing fails.
TEST_F(OrderJourneysTest, FewerClassesOfAStoredPaletteKeepTheirColours) {
    Start(TracedSettings());
    ASSERT_TRUE(OpenStartupConfiguration(*m_Window, *m_Settings, {CopySample(true)})) << Failures();
    DrawAll();
    KelControl* map = nullptr;
    for (PrimaryDataViewer* viewer : Windows())
        if (KelControl* frame = FrameOf(viewer); frame && dynamic_cast<GraphDataView*>(frame->View()))
            map = frame;
    ASSERT_TRUE(map) << Failures();
    const GraphicObject* entry = LegendOf(map).GetEntry(0);
    ASSERT_TRUE(entry);
    KelControl* frame = EditPaletteOf(map, *entry);
    ASSERT_TRUE(frame && frame != map) << Failures();
    EditPaletteView* editor = PaletteEditorOf(frame);
    ASSERT_TRUE(editor);
    // The sample's land use has seven classes; three is fewer.
    constexpr UInt32 storedClasses = 7, fewerClasses = 3;
    PaletteControl& palette = *editor->GetControl().GetPalette();
    ASSERT_EQ(palette.GetClassUnit()->GetCount(), storedClasses);
    const AbstrDataItem* colors = palette.GetPaletteAttr();
    ASSERT_TRUE(colors);
    std::vector<UInt32> before;
    {
        PreparedDataReadLock lock(colors, true);
        for (UInt32 j = 0; j != storedClasses; ++j)
            before.push_back(colors->GetRefObj()->GetValueAsUInt32(j));
    }
    TypeClassCount(frame, editor, int(fewerClasses));
    ChooseInNextPopup({"Classify Land GridData", "Equal Counts"});
    RightClick(frame, palette.GetColumn(1)->CellRect(0).center());
    DrawAll();
    ASSERT_EQ(palette.GetClassUnit()->GetCount(), fewerClasses) << Failures();
    {
        PreparedDataReadLock lock(colors, true);
        for (UInt32 j = 0; j != fewerClasses; ++j)
            EXPECT_EQ(colors->GetRefObj()->GetValueAsUInt32(j), before[j]) << j;
    }
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
