// KelGui: the desktop workbench. Reads the command line, opens the configuration it names, and runs the one
// GUI thread, on a stack as large as kelcalc's; all calculation proceeds from the idle loop.
#include "client/app/CalculationStack.h"
#include "client/app/ClientSettings.h"
#include "client/app/HintTiming.h"
#include "client/app/KelSession.h"
#include "client/app/MainWindow.h"
#include "client/app/Startup.h"

#include <QApplication>
#include <QScreen>

#include <clocale>

namespace {

int RunProgram(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Numbers are formatted and read with a point whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    kel::InstallHintTiming(app);
    // No display name: the platform would append it to every window's caption.
    QApplication::setApplicationName(QStringLiteral("KelGui"));
    kel::KelSession session(QCoreApplication::applicationDirPath());
    // A command line that is not accepted ends the program before it makes its windows.
    std::optional<kel::StartupController> controller = kel::ReadCommandLine(QCoreApplication::arguments().mid(1));
    if (!controller)
        return 1;
    kel::ClientSettings settings;
    kel::MainWindow window(session, settings);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.showMaximized();
    kel::OpenStartupConfiguration(window, settings, *controller);
    if (window.State().IsStopping())
        return 0;
    return app.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    int exitCode = 1;
    kel::RunOnCalculationStack([&] { exitCode = RunProgram(argc, argv); });
    return exitCode;
}
