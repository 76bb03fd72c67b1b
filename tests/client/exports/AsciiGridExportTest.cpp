#include "../wizards/DialogEvents.h"
#include "../wizards/DialogTest.h"

#include "client/exports/AsciiGridExport.h"
#include "client/wizards/Questions.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>

namespace kel::test {
namespace {

const char* const ExportModel =
    "container agModel {\n"
    "  unit<SPoint> Grid: Expr = \"range(SPoint, point(Int16(0), Int16(0)), "
    "point(Int16(2), Int16(3)))\";\n"
    "  container Data {\n"
    "    attribute<Float64> Height (Grid): Expr = \"Float64(PointCol(id(Grid))) + 0.5\";\n"
    "    container Sub { attribute<Int32> Depth (Grid): Expr = \"Int32(PointRow(id(Grid)))\"; }\n"
    "    attribute<Float64> Broken (Grid): Expr = \"Height / 0.0 + NoSuchItem\";\n"
    "  }\n"
    "  unit<UInt32> Region: nrofrows = 3;\n"
    "  attribute<Region> Zone (Grid): Expr = \"value(UInt32(PointCol(id(Grid))), Region)\";\n"
    "  container Vat { attribute<Float64> Amount (Region): Expr = \"Float64(id(Region)) * 10.0 + 5.0\"; }\n"
    "}\n";

class AsciiGridExportTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(Open(Write("agModel.kel", ExportModel))) << (m_Errors + m_Messages).join('\n').toStdString();
    }
    std::unique_ptr<AsciiGridExport> Dialog(const char* path) {
        auto dialog =
            std::make_unique<AsciiGridExport>(Item(path), *m_Window->CurrentConfiguration(), m_Window->State(),
                                              *m_Settings, DefaultScratchMaker(m_Window->Root()));
        dialog->show();
        return dialog;
    }
    static void SetFile(AsciiGridExport& dialog, const QString& file) {
        dialog.FileEdit()->setFocus();
        dialog.FileEdit()->clear();
        Type(dialog.FileEdit(), file);
        // Leaving the field fixes its extension; Return would press "&Ok".
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(dialog.FileEdit(), &out);
    }
    QString Read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

TEST_F(AsciiGridExportTest, AContainerWritesAFolderOfGridsAndNoKeepsAnOldFile) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    auto dialog = Dialog("Data/Sub");
    EXPECT_EQ(dialog->windowTitle(), "Export Ascii Grid");
    EXPECT_FALSE(dialog->UseBaseGrid()->isVisible());
    ASSERT_EQ(dialog->Domains()->count(), 1);
    EXPECT_TRUE(dialog->Domains()->item(0)->isSelected());
    EXPECT_EQ(dialog->ExportBothLabel()->text(), "(Only calculated data selected for export)");
    EXPECT_EQ(dialog->ShowExports()->text(), "Show 1 exports");
    const QString folder = QString::fromStdString(m_Folder / "out");
    SetFile(*dialog, folder + ".asc");
    EXPECT_TRUE(dialog->WritesFolder());
    EXPECT_EQ(dialog->FileEdit()->text(), folder + "/");
    EXPECT_EQ(dialog->FileNameOf(Item("Data/Sub/Depth")), folder + "/Depth");

    // An old file and "No": it stays as it was, and the dialog closes with the rest done.
    Write("out/Depth.asc", "old");
    m_Reply = QMessageBox::No;
    ClickOn(dialog->OkButton());
    EXPECT_EQ(m_Questions, QStringList{"Storage: " + folder + "/Depth.asc already exists!\r\nDelete existing file ?"});
    EXPECT_EQ(Read(folder + "/Depth.asc"), "old");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    // "Yes" writes it.
    auto again = Dialog("Data/Sub");
    SetFile(*again, folder + ".asc");
    m_Reply = QMessageBox::Yes;
    ClickOn(again->OkButton());
    const QString written = Read(folder + "/Depth.asc");
    EXPECT_TRUE(written.contains("ncols")) << written.toStdString();
    EXPECT_TRUE(written.contains("1 1 1")) << written.toStdString();
}

// A folder whose name holds a point keeps it: the point begins no extension in a name that ends in "/". Each fix of
// the name took the part after the last point for one, so that "out.v2/" became "out/" as the field was left, and
// the grids went to another folder than the one the user had named.
TEST_F(AsciiGridExportTest, AFolderWithAPointInItsNameKeepsItsName) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    auto dialog = Dialog("Data/Sub");
    const QString folder = QString::fromStdString(m_Folder / "out.v2");
    SetFile(*dialog, folder + "/");
    EXPECT_EQ(dialog->FileEdit()->text(), folder + "/");
    // The export fixes the name again before it writes.
    ClickOn(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    EXPECT_TRUE(Read(folder + "/Depth.asc").contains("ncols"));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_Folder / "out")));
    // A name that the user gives without "/" loses its extension, as any name does.
    auto typed = Dialog("Data/Sub");
    SetFile(*typed, folder + ".asc");
    EXPECT_EQ(typed->FileEdit()->text(), folder + "/");
}

/// The visible "Export list", if any.
PickListDialog* ExportList() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* list = qobject_cast<PickListDialog*>(w);
            list && list->isVisible() && list->windowTitle() == "Export list")
            return list;
    return nullptr;
}

TEST_F(AsciiGridExportTest, TheExportListShowsTheFilesAndFollowsTheExport) {
    m_Settings->SetStatus(StatusFlag::AdminMode, true);
    auto dialog = Dialog("Data");
    const QString folder = QString::fromStdString(m_Folder / "all");
    SetFile(*dialog, folder + ".asc");
    ASSERT_EQ(dialog->ShowExports()->text(), "Show 3 exports");

    // "Show x exports": the items and their files; the list only informs, its one button reads "OK".
    QStringList rows;
    WhenModal<PickListDialog>([&rows](PickListDialog* list) {
        EXPECT_EQ(list->windowTitle(), "Export list");
        EXPECT_FALSE(list->OkButton()->isVisible());
        EXPECT_EQ(list->CancelButton()->text(), "OK");
        EXPECT_TRUE(list->CancelButton()->isDefault());
        QAbstractItemModel* model = list->List()->View()->model();
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "FullName");
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "FileName");
        // 900 wide, grown just enough for its columns of 400 and 500 beside a scroll bar.
        QHeaderView* header = list->List()->View()->header();
        EXPECT_EQ(header->sectionSize(0), 400);
        EXPECT_GE(header->sectionSize(1), 500) << "the last column takes what is left";
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        EXPECT_GE(list->List()->View()->viewport()->width(), 900 + scrollBar);
        EXPECT_LT(list->width(), 900 + 2 * scrollBar + 40) << list->width();
        for (int row = 0; row != model->rowCount(); ++row)
            rows << model->data(model->index(row, 0)).toString() + " " + model->data(model->index(row, 1)).toString();
        ClickOn(list->CancelButton());
    });
    ClickOn(dialog->ShowExports());
    // (Names are compared without regard to case: an item name takes the spelling of an equal name known before.)
    const QStringList expected{"/Data/Height " + folder + "/Height.asc", "/Data/Sub/Depth " + folder + "/Sub/Depth.asc",
                               "/Data/Broken " + folder + "/Broken.asc"};
    EXPECT_EQ(rows.join('|').compare(expected.join('|'), Qt::CaseInsensitive), 0) << rows.join('|').toStdString();

    // During the export the list stays on screen with the row being written selected; the second row's old file
    // is kept and the broken third stops the export.
    const QString depth = dialog->FileNameOf(Item("Data/Sub/Depth")) + ".asc";
    QDir().mkpath(QFileInfo(depth).path());
    QFile old(depth);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QString current;
    SetQuestionHandler([&](const QString&, int) {
        PickListDialog* list = ExportList();
        current = list ? list->List()->View()->currentIndex().data().toString() : QString("no list");
        return int(QMessageBox::No);
    });
    ClickOn(dialog->OkButton());
    EXPECT_EQ(current.compare("/Data/Sub/Depth", Qt::CaseInsensitive), 0) << current.toStdString();
    EXPECT_FALSE(m_Errors.isEmpty()) << "the broken item";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(ExportList()) << "the list goes with the export";
    EXPECT_TRUE(Read(folder + "/Height.asc").contains("ncols"));
    EXPECT_EQ(Read(depth), "old");
}

// A table's values go out as a grid through the base grid whose cells name its rows.
TEST_F(AsciiGridExportTest, ATableIsWrittenAsAGridThroughItsBaseGrid) {
    auto dialog = Dialog("Vat");
    EXPECT_TRUE(dialog->UseBaseGrid()->isVisible());
    EXPECT_TRUE(dialog->UseBaseGrid()->isChecked()) << "there is no grid domain";
    EXPECT_FALSE(dialog->UseBaseGrid()->isEnabled());
    ASSERT_EQ(dialog->Domains()->count(), 1);
    EXPECT_EQ(dialog->Domains()->item(0)->text(), "/Region");
    EXPECT_TRUE(dialog->BaseGrid()->isVisible());
    EXPECT_EQ(dialog->BaseGrid()->currentText(), "/Zone");
    EXPECT_EQ(dialog->ShowExports()->text(), "Show 1 exports");
    const QString folder = QString::fromStdString(m_Folder / "vat");
    SetFile(*dialog, folder + ".asc");
    ClickOn(dialog->OkButton());
    ASSERT_EQ(dialog->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    const QString written = Read(folder + "/Amount.asc");
    EXPECT_TRUE(written.contains("ncols        3\n")) << written.toStdString();
    EXPECT_EQ(written.count("5 15 25"), 2) << written.toStdString();
}

TEST_F(AsciiGridExportTest, AStopOfTheProgramClosesTheDialog) {
    auto dialog = Dialog("Data/Height");
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_TRUE(m_Window->State().CancelModalForms());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    EXPECT_FALSE(m_Window->State().CancelModalForms()) << "it is no longer registered";
}

TEST_F(AsciiGridExportTest, OneItemWritesOneFileAndAFailureKeepsTheOldFileAndTheDialog) {
    auto single = Dialog("Data/Height");
    const QString file = QString::fromStdString(m_Folder / "height.asc");
    SetFile(*single, file);
    EXPECT_FALSE(single->WritesFolder());
    EXPECT_EQ(single->FileEdit()->text(), file);
    ClickOn(single->OkButton());
    ASSERT_EQ(single->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
    EXPECT_TRUE(Read(file).contains("0.5 1.5 2.5"));

    auto broken = Dialog("Data/Broken");
    const QString brokenFile = Write("broken.asc", "old grid");
    SetFile(*broken, brokenFile);
    ClickOn(broken->OkButton());
    EXPECT_EQ(m_Questions.size(), 1) << m_Questions.join("|").toStdString();
    EXPECT_FALSE(m_Errors.isEmpty());
    EXPECT_NE(broken->result(), QDialog::Accepted);
    EXPECT_TRUE(broken->isVisible());
    EXPECT_EQ(Read(brokenFile), "old grid");
}

// A name that stands in the folder in other letter case names that file, as everywhere in the system: the question
// asks about it, "No" keeps it, and "Yes" writes the grid into it. The question was not asked, the file was written
// over all the same, and the export then failed with "The export did not write .../HEIGHT.ASC".
TEST_F(AsciiGridExportTest, ANameInOtherLetterCaseIsTheFileThatStandsThere) {
    const QString existing = Write("height.asc", "old grid");
    const QString typed = QString::fromStdString(m_Folder / "HEIGHT.ASC");
    for (const int reply : {int(QMessageBox::No), int(QMessageBox::Yes)}) {
        m_Questions.clear();
        m_Errors.clear();
        m_Reply = reply;
        auto dialog = Dialog("Data/Height");
        SetFile(*dialog, typed);
        ClickOn(dialog->OkButton());
        EXPECT_EQ(m_Questions, QStringList{"Storage: " + existing + " already exists!\r\nDelete existing file ?"});
        if (reply == QMessageBox::No) {
            EXPECT_EQ(Read(existing), "old grid");
        } else {
            EXPECT_EQ(dialog->result(), QDialog::Accepted) << m_Errors.join('\n').toStdString();
            EXPECT_TRUE(Read(existing).contains("0.5 1.5 2.5")) << Read(existing).toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(typed));
    }
    EXPECT_EQ(QDir(QString::fromStdString(m_Folder.Path())).entryList({"*.asc", "*.ASC", "*.~kel*"}, QDir::Files),
              QStringList{"height.asc"});
}

// The question whether an old file may go is an information box, not a warning: every answer is safe. The box
// opens as the user sees it, and "No" keeps the old file.
TEST_F(AsciiGridExportTest, TheQuestionAboutAnOldFileIsAnInformationBox) {
    SetQuestionHandler({});
    auto dialog = Dialog("Data/Height");
    const QString file = Write("height.asc", "old grid");
    SetFile(*dialog, file);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        answer.stop();
        icon = box->icon();
        text = box->text();
        box->button(QMessageBox::No)->click();
    });
    answer.start();
    ClickOn(dialog->OkButton());
    EXPECT_EQ(text, "Storage: " + file + " already exists!\r\nDelete existing file ?");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(Read(file), "old grid");
}

// An export whose file cannot be written says so, naming the file, and is not accepted, and what stood there stays:
// a folder of the file's name (also after "Yes" to the question about deleting it), a pipe of the file's name, and a
// folder on the way that is a file. A grid of ASCII text has its place in its header and writes no world file: what
// stands beside it under such a name, a folder or a file, is none of its own and stays.
TEST_F(AsciiGridExportTest, AnExportThatCannotBeWrittenFailsAndLeavesWhatStoodThere) {
    const QString folder = QString::fromStdString(m_Folder / "folder.asc");
    Write("folder.asc/keep.txt", "kept");
    const QString through = Write("plain.txt", "plain") + "/height.asc";
    const QString pipe = QString::fromStdString(m_Folder / "pipe.asc");
    ASSERT_EQ(::mkfifo(pipe.toUtf8().constData(), 0644), 0);
    for (const QString& file : {folder, through, pipe}) {
        m_Errors.clear();
        auto dialog = Dialog("Data/Height");
        SetFile(*dialog, file);
        ClickOn(dialog->OkButton());
        EXPECT_NE(dialog->result(), QDialog::Accepted) << file.toStdString();
        EXPECT_TRUE(m_Errors.join('\n').contains(file.chopped(4))) << m_Errors.join('\n').toStdString();
    }
    EXPECT_EQ(Read(folder + "/keep.txt"), "kept");
    EXPECT_FALSE(QFileInfo::exists(folder + ".old"));
    EXPECT_EQ(Read(QString::fromStdString(m_Folder / "plain.txt")), "plain");
    EXPECT_TRUE(QFileInfo(pipe).exists() && !QFileInfo(pipe).isFile() && !QFileInfo::exists(pipe + ".old"));

    Write("world.acw/keep.txt", "kept");
    Write("mine.asc", "old grid");
    Write("mine.acw", "mine");
    for (const char* name : {"world.asc", "mine.asc"}) {
        m_Errors.clear();
        auto dialog = Dialog("Data/Height");
        SetFile(*dialog, QString::fromStdString(m_Folder / name));
        m_Reply = QMessageBox::Yes;
        ClickOn(dialog->OkButton());
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << name << ": " << m_Errors.join('\n').toStdString();
        EXPECT_TRUE(Read(QString::fromStdString(m_Folder / name)).contains("0.5 1.5 2.5")) << name;
    }
    EXPECT_EQ(Read(QString::fromStdString(m_Folder / "world.acw/keep.txt")), "kept");
    EXPECT_EQ(Read(QString::fromStdString(m_Folder / "mine.acw")), "mine");
}

} // namespace
} // namespace kel::test
