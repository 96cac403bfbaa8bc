#include "DesktopPlatform.h"
#include "Program.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write that crosses it, like a full
    // disk, instead of ending the program with every unsaved edit.
    std::signal(SIGXFSZ, SIG_IGN);

    DesktopPlatform platform;
    QApplication app(argc, argv);
    platform.closeProbe();
    QApplication::setApplicationName(QStringLiteral("Ordalis"));
    Program::prepare(app);

    Program program(Program::addressFileNextToExecutable());
    program.connectSessionEnd(app);
    program.show();
    return app.exec();
}
