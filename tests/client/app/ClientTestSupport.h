// The client under test: the application on the offscreen platform, one session of the libraries, settings in
// a folder of the test, and a main window whose dialogs and messages are answered by recorders.
#pragma once

#include "client/app/ClientSettings.h"
#include "client/app/ItemHelpers.h"
#include "client/app/KelSession.h"
#include "client/app/MainWindow.h"
#include "client/app/UserMessage.h"

#include "support/SourceFolder.h"
#include "support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

// Texts print as texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join("|").toStdString() << ']';
}

namespace kel::test {

inline QApplication& ClientApp() {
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

/// One session for the whole test program: the libraries keep their callbacks process-wide.
inline KelSession& ClientSession() {
    ClientApp();
    static KelSession* session = new KelSession(QString::fromStdString((SourceFolder() / "src/syntax").string()));
    return *session;
}

/// A small model: a unit with three rows, a calculated attribute, a hidden container and a sub-container.
inline const char* const SmallModel =
    "container mwModel {\n"
    "  unit<UInt32> mwRegion: nrofrows = 3;\n"
    "  container mwData {\n"
    "    attribute<Float64> mwValue (mwRegion): Expr = \"Float64(id(mwRegion)) * 2.0\";\n"
    "    attribute<Float64> mwBroken (mwRegion): Expr = \"mwNoSuchThing * 2.0\";\n"
    "    container mwSub { attribute<UInt32> mwInner (mwRegion); }\n"
    "  }\n"
    "  container mwSecret: IsHidden = \"True\" { attribute<UInt32> mwKey (mwRegion); }\n"
    "}\n";

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClientSession().SetErrorSink({});
        m_PreviousSink = SetUserMessageSink([this](const QString& text) { m_Messages << text; });
        MakeWindow();
    }
    void TearDown() override {
        m_Window.reset();
        m_Settings.reset();
        SetUserMessageSink(m_PreviousSink);
        QDir::setCurrent(m_StartFolder);
    }

    void MakeWindow(const QString& settingsText = {}) {
        m_Window.reset();
        m_Settings.reset();
        if (!settingsText.isNull())
            m_Folder.Write("settings.ini", settingsText.toStdString());
        m_Settings = std::make_unique<ClientSettings>(QString::fromStdString(m_Folder / "settings.ini"));
        m_Window = std::make_unique<MainWindow>(ClientSession(), *m_Settings);
        m_Window->State().SetErrorDialog([this](const QString& text) {
            m_Errors << text;
            return m_ErrorChoice;
        });
        MainWindow::Dialogs dialogs;
        dialogs.openFile = [this](const QString&, const QString&) {
            ++m_OpenDialogs;
            return m_FileToOpen;
        };
        dialogs.confirm = [this](const QString& text) {
            m_Questions << text;
            return m_Answer;
        };
        dialogs.saveFile = [this](const QString&, const QString&) { return m_FileToSave; };
        m_Window->SetDialogs(dialogs);
        m_Window->resize(1200, 800);
        m_Window->show();
    }
    QString Write(const std::string& name, const std::string& text) {
        m_Folder.Write(name, text);
        return QString::fromStdString(m_Folder / name);
    }
    /// Opens the file in place of the configuration that is open, closing that first as the program's own
    /// commands do.
    bool Open(const QString& file) {
        m_Window->CloseConfiguration();
        return m_Window->OpenConfiguration(file, {}, true);
    }
    /// Runs idle passes until the client is idle (at most a while).
    void RunIdle() {
        for (int i = 0; i != 200 && !m_Window->State().RunIdlePass(); ++i)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    const KEL_TreeItem* Item(const char* path) {
        const KEL_TreeItem* root = m_Window->Root();
        return root ? KelSession::Call([&] { return KEL_TreeItem_GetItem(root, path, nullptr); }) : nullptr;
    }

    QString m_StartFolder = QDir::currentPath();
    TempFolder m_Folder;
    std::unique_ptr<ClientSettings> m_Settings;
    std::unique_ptr<MainWindow> m_Window;
    QStringList m_Errors, m_Messages, m_Questions;
    ClientState::ErrorChoice m_ErrorChoice = ClientState::ErrorChoice::Ok;
    bool m_Answer = true;
    int m_OpenDialogs = 0;
    QString m_FileToOpen, m_FileToSave;
    UserMessageSink m_PreviousSink;
};

} // namespace kel::test
