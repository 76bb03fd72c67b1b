// Maps of the items of a script over a grid of 2 rows by 4 columns, drawn offscreen to the end, and the colours
// that their cells show.
#pragma once

#include "ViewerTestSupport.h"

#include "support/ScriptModel.h"
#include "viewer/map/GraphDataView.h"
#include "viewer/map/ViewPort.h"

#include <cmath>
#include <memory>
#include <vector>

namespace kel::test {

class GridMapFixture : public ::testing::Test {
protected:
    /// The script is loaded at set-up; the pictures of the maps go to viewer-output/<prefix>-<item>.png.
    GridMapFixture(const char* script, const char* picturePrefix) : m_Text(script), m_Prefix(picturePrefix) {}

    void SetUp() override {
        TestApplication();
        m_Script.Load(m_Text);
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
        // A picture to look at, in the working folder.
        QDir().mkpath(QStringLiteral("viewer-output"));
        view->GetImage().save(
            QStringLiteral("viewer-output/%1-%2.png").arg(QString::fromUtf8(m_Prefix), QString::fromUtf8(path)));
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

    const char* m_Text;
    const char* m_Prefix;
    TempFolder m_Folder;
    ScriptModel m_Script{m_Folder};
    TreeItem* m_Root = nullptr;
    TreeItem* m_Context = nullptr;
    std::vector<KEL_DataView*> m_Views;
    std::vector<std::unique_ptr<HostWidget>> m_Hosts;
};

} // namespace kel::test
