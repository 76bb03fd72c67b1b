#include "client/app/MainWindow.h"
#include "client/app/KelSession.h"
#include "client/app/UserMessage.h"
#include "client/tree/ItemTreeModel.h"

#include "support/SourceFolder.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QTreeView>

#include <gtest/gtest.h>

#include <clocale>

namespace kel::test {
namespace {

QApplication& App() {
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_KelGuiLib";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_Session = std::make_unique<KelSession>(QString::fromStdString((SourceFolder() / "src/syntax").string()));
        m_Window = std::make_unique<MainWindow>(*m_Session);
        m_Session->SetErrorSink([this](const QString& text) { m_Errors << text; });
        m_PreviousSink = SetUserMessageSink([this](const QString& text) { m_Messages << text; });
        m_Window->show();
    }
    void TearDown() override {
        m_Window.reset();
        m_Session.reset();
        SetUserMessageSink(m_PreviousSink);
    }

    TempFolder m_Folder;
    std::unique_ptr<KelSession> m_Session;
    std::unique_ptr<MainWindow> m_Window;
    QStringList m_Errors, m_Messages;
    UserMessageSink m_PreviousSink;
};

TEST_F(MainWindowTest, OpensAConfigurationAndShowsItsTree) {
    m_Folder.Write(
        "mwModel.kel",
        "container mwModel {\n"
        "  unit<UInt32> mwRegion: nrofrows = 3;\n"
        "  container mwData { attribute<Float64> mwValue (mwRegion): Expr = \"Float64(id(mwRegion)) * 2.0\"; }\n"
        "}\n");
    ASSERT_TRUE(m_Window->OpenConfiguration(QString::fromStdString(m_Folder / "mwModel.kel"), {}, true))
        << (m_Errors + m_Messages).join("\n").toStdString();
    EXPECT_TRUE(m_Errors.isEmpty()) << m_Errors.join('\n').toStdString();
    ItemTreeModel* model = m_Window->TreeModel();
    QModelIndex root = model->index(0, 0);
    ASSERT_TRUE(root.isValid());
    EXPECT_EQ(root.data().toString(), "mwModel");
    // The root is expanded and its sub-items fetched.
    EXPECT_TRUE(m_Window->TreeView()->isExpanded(root));
    ASSERT_EQ(model->rowCount(root), 2);
    QModelIndex data = model->index(1, 0, root);
    EXPECT_EQ(data.data().toString(), "mwData");
    // The children of a node come only when asked for.
    EXPECT_EQ(model->rowCount(data), 0);
    EXPECT_TRUE(model->hasChildren(data));
    m_Window->TreeView()->expand(data);
    ASSERT_EQ(model->rowCount(data), 1);
    EXPECT_EQ(model->index(0, 0, data).data().toString(), "mwValue");
    EXPECT_TRUE(m_Window->windowTitle().endsWith("mwModel.kel"));
}

TEST_F(MainWindowTest, ReportsAConfigurationThatDoesNotLoad) {
    m_Folder.Write("mwBad.kel", "container mwBad { unit<uint32> ; }\n");
    EXPECT_FALSE(m_Window->OpenConfiguration(QString::fromStdString(m_Folder / "mwBad.kel"), {}, true));
    EXPECT_EQ(m_Window->Root(), nullptr);
    EXPECT_FALSE(m_Errors.isEmpty());
    ASSERT_FALSE(m_Messages.isEmpty());
    EXPECT_TRUE(m_Messages.back().startsWith("Error loading configuration "));
    EXPECT_FALSE(m_Window->TreeModel()->index(0, 0).isValid());
}

} // namespace
} // namespace kel::test
