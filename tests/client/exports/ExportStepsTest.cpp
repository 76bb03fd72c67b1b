#include "../app/ClientTestSupport.h"

#include "client/app/ItemHelpers.h"
#include "client/exports/ExportSteps.h"

#include <QFile>

namespace kel::test {
namespace {

const char* const GridModel = "container exModel {\n"
                              "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), "
                              "Int16(3)))\";\n"
                              "  attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid))) + 0.5\";\n"
                              "  container Scratch;\n"
                              "}\n";

class ExportStepsTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_TRUE(Open(Write("exModel.kel", GridModel))) << (m_Errors + m_Messages).join('\n').toStdString();
    }
    KEL_TreeItem* Scratch(const char* name) {
        const QByteArray path = QByteArray("Scratch/") + name;
        return KelSession::Call(
            [&] { return KEL_CreateTreeItem(const_cast<KEL_TreeItem*>(m_Window->Root()), path.constData()); });
    }
    QString ReadFile(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(ExportStepsTest, AGridIsWrittenAndAnOldFileReplacedOnlyOnSuccess) {
    const QString file = QString::fromStdString(m_Folder / "height.asc");
    ExportItemSpec spec{Item("Grid"), nullptr, GridExportRule("/Height", {})};
    spec.values = AsItem(KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(AsDataItem(Item("Height"))); }));
    ExportResult done = ExportToFile(Scratch("S1"), file, "asc", {{"GridData", spec}}, false);
    ASSERT_TRUE(done.ok) << done.reason.toStdString();
    const QString written = ReadFile(file);
    EXPECT_TRUE(written.contains("ncols")) << written.toStdString();
    EXPECT_TRUE(written.contains("0.5")) << written.toStdString();

    // A rule that fails leaves the old file and its world file as they were.
    Write("height.asw", "world");
    spec.rule = "/Height / mwNothing";
    ExportResult failed = ExportToFile(Scratch("S2"), file, "asc", {{"GridData", spec}}, false);
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.reason.isEmpty());
    EXPECT_EQ(ReadFile(file), written);
    EXPECT_EQ(ReadFile(QString::fromStdString(m_Folder / "height.asw")), "world");
    EXPECT_FALSE(QFile::exists(file + ".old"));

    // A successful export replaces the old file and drops the copies.
    spec.rule = "/Height * 2.0";
    ExportResult again = ExportToFile(Scratch("S3"), file, "asc", {{"GridData", spec}}, false);
    ASSERT_TRUE(again.ok) << again.reason.toStdString();
    EXPECT_NE(ReadFile(file), written);
    EXPECT_FALSE(QFile::exists(file + ".old"));
}

TEST_F(ExportStepsTest, RulesAndKindsOfTheExports) {
    EXPECT_EQ(GridExportRule("/a", {}), "/a");
    EXPECT_EQ(GridExportRule("/a", "/bg"), "lookup(/bg, /a)");
    EXPECT_EQ(BitmapExportRule("/a", "/cls", "/bg"), "lookup(/bg, classify(/a, /cls))");
    QString plain = "x/pic";
    EXPECT_EQ(BitmapKind(plain), "bmp");
    EXPECT_EQ(plain, "x/pic.bmp");
    QString tif = "x/pic.TIF";
    EXPECT_EQ(BitmapKind(tif), "tif");
    EXPECT_EQ(WorldFileOf("a/b.tif"), "a/b.tfw");
    EXPECT_EQ(WorldFileOf("a/b.bmp"), "a/b.bpw");
}

} // namespace
} // namespace kel::test
