#include "Program.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ordalis"));
    Program::prepare(app);

    Program program(Program::addressFileNextToExecutable());
    program.connectSessionEnd(app);
    program.show();
    return app.exec();
}
