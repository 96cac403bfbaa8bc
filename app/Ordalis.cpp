#include "AddressFileLocation.h"
#include "CommandLine.h"
#include "DesktopPlatform.h"
#include "InstanceChannel.h"
#include "Program.h"

#include <QApplication>

#include <csignal>

int main(int argc, char* argv[])
{
    // A file-size limit must fail the write that crosses it, like a full
    // disk, instead of ending the program with every unsaved edit.
    std::signal(SIGXFSZ, SIG_IGN);

    // Scripts import and export without a display.
    const CommandLine command = CommandLine::fromArgv(argc, argv);
    if (command.mode() != CommandLine::Mode::Window)
        return command.run(argc, argv);

    DesktopPlatform platform;
    QApplication app(argc, argv);
    platform.closeProbe();
    QApplication::setApplicationName(QStringLiteral("Ordalis"));
    Program::prepare(app);

    // Files opened with Ordalis go to the window that has the address file
    // open already.
    const QString addressFile = AddressFileLocation::nextToExecutable();
    if (!command.files().isEmpty() && InstanceChannel::sendTo(addressFile, command.files()))
        return 0;

    Program program(addressFile);
    program.connectSessionEnd(app);
    program.show();
    program.importWhenShown(command.files());
    return app.exec();
}
