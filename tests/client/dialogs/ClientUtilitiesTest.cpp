#include "client/dialogs/EditPropertyDialog.h"
#include "client/dialogs/FileNames.h"
#include "client/dialogs/RecentFiles.h"
#include "client/dialogs/TreeViewSerializer.h"

#include "client/pages/GuiTestApp.h"
#include "support/TempFolder.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace kel::test {
namespace {

TEST(FileNames, TestsAndSplitsNames) {
    for (const char* bad : {"", "name.", " name", "a:b", "a/b", "a\\b", "a|b", "a?", "a\"b", "a\x01"})
        EXPECT_FALSE(IsValidFileName(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"Desktop 2", "a1_b", "Kaart één"})
        EXPECT_TRUE(IsValidFileName(QString::fromUtf8(good))) << good;
    EXPECT_EQ(ExtractExt("/data/my.folder/file"), "");
    EXPECT_EQ(ExtractExt("/data/file.tar.gz"), ".gz");
    EXPECT_EQ(ExtractName("/data/My File.kel"), "My File.kel");
    EXPECT_EQ(ExtractPath("/data/My File.kel"), "/data/");
    EXPECT_EQ(ExtractDir("/data/My File.kel"), "/data");
    EXPECT_EQ(ExtractDir("/file"), "/");
    EXPECT_EQ(ExtractDir("C:\\file"), "C:\\");
    EXPECT_EQ(ExtractDir("//file"), "//");
}

TEST(RecentFiles, KeepsNamesAsWrittenAndTheMostRecentFirst) {
    TempFolder folder;
    folder.Write("Models/Land Use.kel");
    RecentFiles files(3);
    QString model = QString::fromStdString(folder / "Models/Land Use.kel");
    files.AddFile(model);
    files.AddFile(QStringLiteral("/other/B.kel"));
    // The same file by another spelling is one entry, moved to the top under its new name.
    QString again = QString::fromStdString(folder.Path() + "/Models/../Models/Land Use.kel");
    files.AddFile(again);
    EXPECT_EQ(files.Files(), (QStringList{again, "/other/B.kel"}));
    files.AddFile(QStringLiteral("/other/C.kel"));
    files.AddFile(QStringLiteral("/other/D.kel"));
    EXPECT_EQ(files.Files(), (QStringList{"/other/D.kel", "/other/C.kel", again})) << "the oldest went";
    EXPECT_EQ(files.Captions().value(0), "&1 /other/D.kel");
    EXPECT_EQ(files.Captions().value(2), "&3 " + again);

    QSettings settings(QString::fromStdString(folder / "config.ini"), QSettings::IniFormat);
    files.Save(settings);
    EXPECT_EQ(settings.value("RECENTFILES/File0").toString(), again) << "number 0 holds the oldest";
    RecentFiles loaded(20);
    loaded.Load(settings);
    EXPECT_EQ(loaded.Files(), files.Files());
}

TEST(RecentFiles, ShowsTheListInTheMenuAndMovesAChosenFileUp) {
    GuiTestApp();
    QMenu menu;
    menu.addAction(QStringLiteral("&Open"));
    QAction* anchor = menu.addSeparator();
    QAction* exit = menu.addAction(QStringLiteral("E&xit"));
    RecentFiles files(5);
    files.AddFile(QStringLiteral("/m/a.kel"));
    files.AddFile(QStringLiteral("/m/b.kel"));
    RecentFilesMenu recent(files, &menu, anchor, RecentFilesLocation::After);
    QStringList opened;
    QObject::connect(&recent, &RecentFilesMenu::fileOpen, [&](const QString& file) { opened << file; });
    QList<QAction*> actions = menu.actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[2]->text(), "&1 /m/b.kel");
    EXPECT_EQ(actions[3]->text(), "&2 /m/a.kel");
    EXPECT_EQ(actions[4], exit);
    actions[3]->trigger();
    EXPECT_EQ(opened, QStringList{"/m/a.kel"});
    EXPECT_EQ(menu.actions()[2]->text(), "&1 /m/a.kel");
}

TEST(TreeViewSerializer, KeepsExpandedNodesAndTheFocus) {
    GuiTestApp();
    QStandardItemModel model;
    auto* root = new QStandardItem(QStringLiteral("Root"));
    model.appendRow(root);
    auto* a = new QStandardItem(QStringLiteral("A"));
    auto* c = new QStandardItem(QStringLiteral("C"));
    root->appendRow(a);
    root->appendRow(c);
    a->appendRow(new QStandardItem(QStringLiteral("B")));
    c->appendRow(new QStandardItem(QStringLiteral("D")));
    QTreeView view;
    view.setModel(&model);
    TreeViewSerializer serializer(view);
    view.expand(root->index());
    view.expand(a->index());
    EXPECT_EQ(serializer.GetExpandedState(), "Root;A;;;");
    view.setCurrentIndex(a->child(0)->index());
    EXPECT_EQ(serializer.GetFocusPath(), "Root;A;B;");

    view.collapseAll();
    // A node that is gone skips its nested part; the others follow, in any letter case.
    serializer.SetExpandedState(QStringLiteral("root;Gone;X;;;c;;;"));
    EXPECT_TRUE(view.isExpanded(root->index()));
    EXPECT_TRUE(view.isExpanded(c->index()));
    EXPECT_FALSE(view.isExpanded(a->index()));
    // A renamed ancestor: the deepest node still found is selected.
    a->setText(QStringLiteral("A2"));
    serializer.SetFocusPath(QStringLiteral("Root;A;B;"));
    EXPECT_EQ(view.currentIndex(), root->index());
    serializer.SetFocusPath(QStringLiteral("Root;C;D;"));
    EXPECT_EQ(view.currentIndex(), c->child(0)->index());
}

TEST(EditPropertyDialog, ReadOnlyNeverWritesAndAPasswordIsMasked) {
    GuiTestApp();
    QString value = QStringLiteral("secret");
    WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
        EXPECT_EQ(dialog->Edit()->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(dialog->Edit()->isReadOnly());
        EXPECT_FALSE(dialog->OkButton()->isVisible());
        EXPECT_EQ(dialog->CancelButton()->text(), "Close");
        Key(dialog->Edit(), Qt::Key_Return);
    });
    EXPECT_FALSE(EditPropertyDialog::Execute(QStringLiteral("Password"), value, EditPropertyDialog::Mode::ReadOnly,
                                             EditPropertyDialog::Echo::Masked));
    EXPECT_EQ(value, "secret");

    WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
        EXPECT_EQ(dialog->Edit()->echoMode(), QLineEdit::Normal);
        dialog->Edit()->selectAll();
        Type(dialog->Edit(), "new");
        Key(dialog->Edit(), Qt::Key_Return);
    });
    EXPECT_TRUE(EditPropertyDialog::Execute(QStringLiteral("Label"), value, EditPropertyDialog::Mode::Editable));
    EXPECT_EQ(value, "new");

    WhenOpen(ActiveModal<EditPropertyDialog>, [](EditPropertyDialog* dialog) {
        Type(dialog->Edit(), "more");
        Key(dialog->Edit(), Qt::Key_Escape);
    });
    EXPECT_FALSE(EditPropertyDialog::Execute(QStringLiteral("Label"), value, EditPropertyDialog::Mode::Editable));
    EXPECT_EQ(value, "new");
}

} // namespace
} // namespace kel::test
