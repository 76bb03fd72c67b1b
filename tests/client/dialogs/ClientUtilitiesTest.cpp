#include "client/dialogs/EditPropertyDialog.h"
#include "client/dialogs/FileNameParts.h"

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
