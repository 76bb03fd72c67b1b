#include "../app/ClientTestSupport.h"

#include "client/app/ItemHelpers.h"
#include "client/exports/ExportSteps.h"

#include "core/streams/SafeFileWriter.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

namespace kel::test {
namespace {

const char* const GridModel = "container exModel {\n"
                              "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), point(Int16(2), "
                              "Int16(3)))\";\n"
                              "  attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid))) + 0.5\";\n"
                              "  unit<UInt64> Ids: nrofrows = 3;\n"
                              "  attribute<UInt32> Bad (Ids): Expr = \"id(Ids)\";\n"
                              "  attribute<Float64> BadUser (Ids): Expr = \"Float64(Bad)\";\n"
                              "  attribute<Float64> BadUserUser (Ids): Expr = \"BadUser + 1.0\";\n"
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
    static bool IsTiff(const QString& file) {
        QFile f(file);
        const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(4) : QByteArray();
        return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4);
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

// An export that is killed leaves the file it set aside under a name with its process's mark: the next export of
// that file removes it, and a user's own ".old" beside the file stays as it is all along.
TEST_F(ExportStepsTest, WhatAKilledExportSetAsideGoesWithTheNextExport) {
    const QString file = QString::fromStdString(m_Folder / "height.tif");
    const QString world = WorldFileOf(file, "tif");
    Write("height.tif", "previous");
    Write("height.tfw", "world");
    Write("height.tif.old", "mine");
    const pid_t child = fork();
    if (child == 0) {
        FileSetAside aside(file, "tif");
        ::_exit(aside.Ok() ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QString mark = QString::fromUtf8(ProcessFileMark(unsigned(child)).c_str());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(ReadFile(file + mark + ".old"), "previous");
    EXPECT_EQ(ReadFile(world + mark + ".old"), "world");

    ExportItemSpec grid{Item("Grid"), nullptr, GridExportRule("/Height", {})};
    grid.values = AsItem(KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(AsDataItem(Item("Height"))); }));
    ExportResult done = ExportToFile(Scratch("S1"), file, "tif", {{"GridData", grid}}, false);
    ASSERT_TRUE(done.ok) << done.reason.toStdString();
    EXPECT_TRUE(IsTiff(file));
    EXPECT_FALSE(QFile::exists(file + mark + ".old"));
    EXPECT_EQ(ReadFile(file + ".old"), "mine");
    const QStringList names = QDir(QString::fromStdString(m_Folder.Path())).entryList({"height.*"}, QDir::Files);
    EXPECT_FALSE(names.join(' ').contains(".~kel")) << names.join(' ').toStdString();

    // While an export runs, its own aside files carry its mark, and a failed one puts them back.
    Write("height.tfw", "world");
    {
        const QString own = QString::fromUtf8(ProcessFileMark().c_str()) + ".old";
        const QString written = ReadFile(file);
        FileSetAside aside(file, "tif");
        ASSERT_TRUE(aside.Ok());
        EXPECT_EQ(ReadFile(file + own), written);
        EXPECT_EQ(ReadFile(world + own), "world");
        EXPECT_EQ(ReadFile(file + ".old"), "mine");
    }
    EXPECT_TRUE(IsTiff(file));
    EXPECT_EQ(ReadFile(world), "world");
    EXPECT_EQ(ReadFile(file + ".old"), "mine");
}

// `id` has no operator over a domain of 64-bit numbers: what uses Bad, also through another rule, cannot be
// exported, and both exports say why instead of writing a file.
TEST_F(ExportStepsTest, AnExportOfAnItemWhoseSupplierFailsReportsTheFailure) {
    const QString table = QString::fromStdString(m_Folder / "bad.txt");
    // The text export answers the failure, or raises it as the library reported it to the command.
    QString text;
    try {
        text = WriteAttributeTable(Item("BadUserUser"), table, false);
    } catch (const LibraryError& error) {
        text = QString::fromUtf8(error.what());
    }
    EXPECT_TRUE(text.contains("Cannot find operator")) << text.toStdString();
    EXPECT_FALSE(QFile::exists(table));

    const QString file = QString::fromStdString(m_Folder / "bad.dbf");
    ExportItemSpec spec{Item("Ids"), nullptr, "/BadUserUser"};
    spec.values = AsItem(KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(AsDataItem(Item("BadUserUser"))); }));
    ExportResult failed = ExportToFile(Scratch("S1"), file, "dbf", {{"Values", spec}}, false);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.reason.contains("Cannot find operator")) << failed.reason.toStdString();
    EXPECT_FALSE(QFile::exists(file));
}

// A file without write access, or one whose world file has none, is not written over by an export: the export
// fails with the file named, and both files stay as they were.
TEST_F(ExportStepsTest, AnExportLeavesAFileWithoutWriteAccessAsItWas) {
    const QString file = QString::fromStdString(m_Folder / "height.tif");
    const QString world = WorldFileOf(file, "tif");
    ExportItemSpec spec{Item("Grid"), nullptr, GridExportRule("/Height", {})};
    spec.values = AsItem(KelSession::Call([&] { return KEL_DataItem_GetValuesUnit(AsDataItem(Item("Height"))); }));
    int scratch = 0;
    for (const QString& locked : {file, world}) {
        Write("height.tif", "previous");
        Write("height.tfw", "world");
        ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QByteArray name = "S" + QByteArray::number(++scratch);
        ExportResult result = ExportToFile(Scratch(name.constData()), file, "tif", {{"GridData", spec}}, false);
        EXPECT_FALSE(result.ok) << locked.toStdString();
        EXPECT_TRUE(result.reason.contains(locked)) << result.reason.toStdString();
        EXPECT_EQ(ReadFile(file), "previous") << locked.toStdString();
        EXPECT_EQ(ReadFile(world), "world") << locked.toStdString();
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner);
    }
    const QStringList names = QDir(QString::fromStdString(m_Folder.Path())).entryList({"height.*"}, QDir::Files);
    EXPECT_EQ(names, QStringList({"height.tfw", "height.tif"}));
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
    // The world file that each kind writes; a grid of ASCII text has its place in its header.
    EXPECT_EQ(WorldFileOf("a/b.tif", "tif"), "a/b.tfw");
    EXPECT_EQ(WorldFileOf("a/b.TIF", "tif"), "a/b.tfw");
    EXPECT_EQ(WorldFileOf("a/b.bmp", "bmp"), "a/b.bmpw");
    EXPECT_EQ(WorldFileOf("a/b.asc", "asc"), "");
}

} // namespace
} // namespace kel::test
