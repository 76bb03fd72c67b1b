// A map of a grid whose one tile covers only part of its range: the tile's cells show their values at their own
// places, and the cells outside the tile, which have no value, leave what lies below as the pixels outside the
// tiles of a grid of several tiles do.
#include "ViewerTestSupport.h"

#include "support/ScriptModel.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <cmath>
#include <set>

namespace kel::test {
namespace {

// A grid of 2 rows by 4 columns whose one tile holds columns 2 and 3; each cell's value is its place, row by row.
const char* const c_Script = R"kel(
unit<SPoint> G0: Range = "[{0, 0}, {2, 4})";
unit<UInt32> T: nrofrows = 1;
attribute<G0> Lo (T): Expr = "const(point(Int16(0), Int16(2), G0), T)";
attribute<G0> Hi (T): Expr = "const(point(Int16(2), Int16(4), G0), T)";
unit<SPoint> Cells: Expr = "TiledUnit(Lo, Hi)";
attribute<UInt8> Quarter (Cells): Expr = "UInt8(pointcol(id(Cells))) + UInt8(pointrow(id(Cells))) * UInt8(4)";
)kel";

class PartialTileGridMap : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        m_Script.Load(c_Script);
        m_Root = const_cast<TreeItem*>(static_cast<const TreeItem*>(m_Script.Root()));
        m_Context = m_Root->CreateItem(TokenID("ViewContext"));
        SetSessionRoot(m_Root);
    }
    void TearDown() override {
        m_Hosts.clear();
        for (KEL_DataView* v : m_Views)
            VWR_DataView_Destroy(v);
        SetSessionRoot(nullptr);
    }

    /// A map of the item, drawn to the end.
    KEL_DataView* Map(const char* path) {
        const auto* item = static_cast<const AbstrDataItem*>(static_cast<const TreeItem*>(m_Script.Item(path)));
        KEL_DataView* view = VWR_DataView_Create(m_Context, KEL_VWR_STYLE_MAP, 1);
        EXPECT_NE(view, nullptr);
        m_Views.push_back(view);
        const QSize size(400, 300);
        m_Hosts.push_back(std::make_unique<HostWidget>(view, size));
        QResizeEvent resize(size, QSize());
        m_Hosts.back()->event(&resize);
        EXPECT_TRUE(VWR_DataView_AddItem(view, item)) << path << m_Script.TakeErrors();
        for (int i = 0; i != 10000 && !VWR_DataView_Update(view); ++i) {
        }
        // A picture to look at: viewer-output/partial-tile-<item>.png in the working folder.
        QDir().mkpath(QStringLiteral("viewer-output"));
        view->GetImage().save(QStringLiteral("viewer-output/partial-tile-%1.png").arg(QString::fromUtf8(path)));
        return view;
    }
    static ViewPort& PortOf(KEL_DataView* view) { return static_cast<GraphDataView*>(view)->GetViewPort(); }
    /// The colour of the image pixel at the centre of the cell, as 0xAARRGGBB.
    static QRgb CellColour(KEL_DataView* view, int row, int col) {
        const DPoint d = PortOf(view).WorldToDevice().Apply(DPoint(row + 0.5, col + 0.5));
        const QImage& image = view->GetImage();
        const double ratio = image.devicePixelRatio();
        return image.pixel(int(std::floor(d.second * ratio)), int(std::floor(d.first * ratio)));
    }
    /// The colours of the cells, row by row.
    static std::vector<QRgb> Colours(KEL_DataView* view) {
        std::vector<QRgb> colours;
        for (int r = 0; r != 2; ++r)
            for (int c = 0; c != 4; ++c)
                colours.push_back(CellColour(view, r, c));
        return colours;
    }

    TempFolder m_Folder;
    ScriptModel m_Script{m_Folder};
    TreeItem* m_Root = nullptr;
    TreeItem* m_Context = nullptr;
    std::vector<KEL_DataView*> m_Views;
    std::vector<std::unique_ptr<HostWidget>> m_Hosts;
};

// The data of the tile were drawn over the range from its first cell on: the first row showed the four values and
// the second none.
TEST_F(PartialTileGridMap, TheCellsOfTheTileShowAtTheirOwnPlaces) {
    const double u = -9999;
    ASSERT_EQ(m_Script.Values("Quarter"), (std::vector<double>{u, u, 2, 3, u, u, 6, 7}));
    const std::vector<QRgb> shown = Colours(Map("Quarter"));
    for (std::size_t k : {0, 1, 4, 5})
        EXPECT_EQ(shown[k], 0xFFFFFFFFu) << "cell " << k << " lies in no tile";
    const std::set<QRgb> distinct = {shown[2], shown[3], shown[6], shown[7], 0xFFFFFFFFu};
    EXPECT_EQ(distinct.size(), 5u) << "each of the four values has a colour of its own";
    EXPECT_EQ(m_Script.TakeErrors(), "");
}

} // namespace
} // namespace kel::test
