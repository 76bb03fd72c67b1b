// KelGui: the desktop workbench. Reads the command line, opens the configuration it names, and runs the one
// GUI thread.
#include "client/app/KelSession.h"
#include "client/app/MainWindow.h"

#include <QApplication>
#include <QDir>

#include <clocale>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    kel::KelSession session(QCoreApplication::applicationDirPath());
    kel::MainWindow window(session);
    window.resize(1400, 900);
    window.show();
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (!args.isEmpty())
        window.OpenConfiguration(args.front(), {}, true);
    return app.exec();
}
