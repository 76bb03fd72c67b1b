// The one application object of the client's tests, on the offscreen platform, and a session per test.
#pragma once

#include "client/app/KelSession.h"

#include "support/SourceFolder.h"

#include <QApplication>

#include <clocale>
#include <memory>

namespace kel::test {

inline QApplication& GuiTestApp() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_KelGuiLib";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    return app;
}

/// A session whose failures are collected instead of shown.
inline std::unique_ptr<KelSession> MakeTestSession(QStringList& errors) {
    GuiTestApp();
    auto session = std::make_unique<KelSession>(QString::fromStdString((SourceFolder() / "src/syntax").string()));
    session->SetErrorSink([&errors](const QString& text) { errors << text; });
    return session;
}

} // namespace kel::test
