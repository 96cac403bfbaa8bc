#include "DesktopPlatform.h"
#include "Program.h"

#include <QApplication>

int main(int argc, char* argv[])
{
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
