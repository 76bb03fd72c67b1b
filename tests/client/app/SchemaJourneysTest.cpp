// The item schema views driven through the main window as a user does.
#include "MapJourneySupport.h"

#include "client/app/ClientSettings.h"
#include "viewer/map/FontCache.h"
#include "viewer/map/ItemSchemaView.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace kel::test {
namespace {

// clang-format off
const char* const SchemaModel = R"kel(container sjModel {
  container A {
    container Buildings { container Dwellings; }
    container C;
  }
  parameter<Float64> P: [2];
  attribute<Float64> Q (Towns): Expr = "Towns/H * P";
  unit<UInt32> Towns: nrofrows = 3 {
    attribute<FPoint> At: [{1, 1}, {2, 3}, {3, 2}];
    attribute<Float64> H: [1, 2, 3];
  }
}
)kel";
// clang-format on

class SchemaJourneysTest : public MapJourneyTest {
protected:
    /// The program as an administrator (status bit 1: the schemas and the Edit menu) with the trace log on (bit
    /// 8), the model open.
    void Start() {
        JourneyTestBase::Start(DataSettings() +
                               QString("StatusFlags=%1\n").arg(ClientSettings::DefaultStatusFlags | 1 | 8));
        ASSERT_TRUE(m_Settings->IsAdminMode());
        ASSERT_TRUE(m_Settings->GetStatus(StatusFlag::TraceLogFile));
        // What the program writes for the project stays in the test's folder.
        Write("sjModel/config.ini", "[directories]\nLocalDataProjDir=" + (m_Folder / "project") + "\n");
        ASSERT_TRUE(Open(Write("sjModel.kel", SchemaModel))) << Failures();
    }
    void TearDown() override {
        if (m_Settings) {
            m_Settings->SetStatus(StatusFlag::TraceLogFile, false);
            m_Settings->SetStatus(StatusFlag::AdminMode, false);
        }
        MapJourneyTest::TearDown();
    }
    static ItemSchemaView& SchemaOf(KelControl* frame) { return static_cast<ItemSchemaView&>(*frame->View()); }
    /// The nodes whose label, in the font that the layer draws it with, reaches beyond the map's port.
    static QStringList LabelsOutside(KelControl* frame) {
        const ItemSchemaView& view = SchemaOf(frame);
        const SchemaNetwork& net = view.GetNetwork();
        const ViewPort& port = view.GetViewPort();
        const FontSizeCache fonts =
            LayerOf(frame).MakeLabelFontCache(SizeT(net.items.size()), std::abs(port.Scale()), 1);
        const std::vector<std::optional<QFont>> drawn = CreateFonts(fonts.Specs());
        QStringList outside;
        for (SizeT node = 0; node != SizeT(net.items.size()); ++node) {
            const QFontMetricsF metrics(drawn[fonts.FontIndex(node)].value());
            const DPoint d = port.WorldToDevice().Apply(DPoint(net.locations[node].first, net.locations[node].second));
            const double width = metrics.horizontalAdvance(QString::fromStdString(net.names[node]));
            const QRectF label(d.second - width / 2, d.first - metrics.ascent() / 2, width, metrics.height());
            if (!QRectF(port.GetAbsDeviceRect()).contains(label))
                outside << QString::fromStdString(net.names[node]);
        }
        return outside;
    }
    /// The pixels on the port's left and right edge that are not the white background: ink of what reaches
    /// beyond it.
    static int InkOnTheSides(KelControl* frame) {
        const QRect area = PortOf(frame).GetAbsDeviceRect();
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x : {area.left(), area.right()})
                ink += Pixel(frame, QPoint(x, y)) != QColor(Qt::white);
        return ink;
    }
};

// Update Subtree and the supplier schema show every node with its whole label inside the map, in the size that
// the labels are drawn at the scale that the zoom chose, also after zooming in and back to all.
TEST_F(SchemaJourneysTest, TheSchemasShowEveryLabelWholeInsideTheMap) {
    Start();
    ClickItem("A");
    ChooseMenu({"&Edit", "Update Sub&tree"});
    DrawAll();
    KelControl* frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::UpdateTree));
    ASSERT_EQ(SchemaOf(frame).GetNetwork().names, (std::vector<std::string>{"A", "Buildings", "Dwellings", "C"}));
    EXPECT_EQ(LabelsOutside(frame), QStringList());
    EXPECT_EQ(InkOnTheSides(frame), 0);
    SavePicture(frame, "subtree");

    ClickTool(frame, "sbZoomIn2");
    QTest::mouseClick(frame, Qt::LeftButton, {}, At(frame, DPoint(0, 80)));
    DrawAll();
    EXPECT_NE(LabelsOutside(frame), QStringList()) << "zoomed in, the outer nodes leave the map";
    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(LabelsOutside(frame), QStringList());
    EXPECT_EQ(InkOnTheSides(frame), 0);

    // The suppliers of Q: its domain and its parent; the zoom-all tool shows them all.
    ClickItem("Q");
    ChooseMenu({"&View", "&Process Schemes", "&Suppliers"});
    DrawAll();
    frame = ActiveFrame();
    ASSERT_TRUE(frame && frame->View()) << Failures();
    ASSERT_EQ(frame->Style(), int(ViewStyle::SupplierSchema));
    ClickTool(frame, "sbZoomAllLayers");
    DrawAll();
    EXPECT_EQ(SchemaOf(frame).GetNetwork().names, (std::vector<std::string>{"Q", "Towns", "sjModel"}));
    EXPECT_EQ(LabelsOutside(frame), QStringList());
    EXPECT_EQ(InkOnTheSides(frame), 0);
    SavePicture(frame, "suppliers");
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

// Export View with the map's own settings: the box tells the tiles and their size, and OK writes every tile at that
// size as a 24-bit BMP into the folder of the view, which did not exist yet.
TEST_F(SchemaJourneysTest, ExportViewWritesEveryTileAtTheSizeThatItTold) {
    Start();
    KelControl* map = OpenMap("Towns/At");
    ASSERT_TRUE(map && map->View());
    // A small window gives tiles of fewer pixels.
    Windows().back()->SubWindow()->resize(200, 160);
    DrawAll();
    QString caption, text;
    AnswerNextDialog([&](QWidget* box) {
        caption = box->windowTitle();
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
            text = label->text();
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == "OK")
                QTest::mouseClick(button, Qt::LeftButton);
    });
    ClickTool(map, "sbExport");
    DrawAll();
    EXPECT_EQ(caption, "Export View");
    const QRegularExpressionMatch told =
        QRegularExpression(R"(^Export (\d+) x (\d+) tiles of (\d+) x (\d+) pixels to (.+)$)").match(text);
    ASSERT_TRUE(told.hasMatch()) << text.toStdString();
    const int across = told.captured(1).toInt(), down = told.captured(2).toInt();
    const int width = told.captured(3).toInt(), height = told.captured(4).toInt();
    const QString base = told.captured(5);
    ASSERT_GT(across * down, 0);
    EXPECT_TRUE(base.startsWith(QString::fromStdString(m_Folder / "project/"))) << base.toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();

    bool drawn = false;
    const int rowBytes = (3 * width + 3) / 4 * 4;
    for (int row = 0; row != down; ++row)
        for (int column = 0; column != across; ++column) {
            const QString name = QStringLiteral("%1_%2_%3.bmp").arg(base).arg(row).arg(column);
            SCOPED_TRACE(name.toStdString());
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            ASSERT_GE(bytes.size(), 54);
            auto number = [&](int at, int size) {
                quint32 n = 0;
                for (int i = size - 1; i >= 0; --i)
                    n = n << 8 | quint8(bytes[at + i]);
                return n;
            };
            EXPECT_EQ(bytes.left(2), "BM");
            EXPECT_EQ(number(2, 4), quint32(54 + rowBytes * height)) << "the file size in its header";
            EXPECT_EQ(bytes.size(), 54 + rowBytes * height);
            EXPECT_EQ(number(10, 4), 54u) << "pixels after both headers";
            EXPECT_EQ(number(14, 4), 40u);
            EXPECT_EQ(number(28, 2), 24u) << "bits per pixel";
            const QImage tile = QImage::fromData(bytes, "BMP");
            EXPECT_EQ(tile.size(), QSize(width, height));
            for (int y = 0; y < tile.height() && !drawn; ++y)
                for (int x = 0; x < tile.width() && !drawn; ++x)
                    drawn = tile.pixelColor(x, y) == QColor(0, 128, 0);
        }
    EXPECT_TRUE(drawn) << "the towns' symbols";
    EXPECT_TRUE(m_Errors.isEmpty()) << Failures();
}

} // namespace
} // namespace kel::test
