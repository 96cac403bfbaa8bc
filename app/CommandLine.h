#pragma once

#include "ContactExport.h"

#include <QString>
#include <QStringList>

// What the program was started to do. Without options it opens the
// window, with contact files to import into it; --import, --export, the
// sync's options and --help do their work without a display and end.
class CommandLine final
{
public:
    enum class Mode
    {
        Window,
        Import,
        Export,
        Sync,
        Help,
        Wrong,
    };

    // Qt's own options (-session, -style, …) are left to the application.
    explicit CommandLine(const QStringList& allArguments);
    static CommandLine fromArgv(int argc, char* argv[]);

    Mode mode() const { return m_mode; }
    // The files to import, or the one to export to.
    const QStringList& files() const { return m_files; }
    ContactExport::Format exportFormat() const { return m_format; }
    // Why the arguments were not understood.
    const QString& problem() const { return m_problem; }
    // --import goes on although an earlier run's unsaved changes wait.
    bool ignoresRecovery() const { return m_ignoreRecovery; }
    static const QString IgnoreRecovery;

    static QString usage();

    // Runs the modes other than Window; returns the exit code.
    int run(int argc, char* argv[]) const;

private:
    void parseExport(const QStringList& arguments);
    void wrong(const QString& problem);

    Mode m_mode = Mode::Window;
    QStringList m_files;
    ContactExport::Format m_format = ContactExport::Format::VCard30;
    QString m_problem;
    bool m_ignoreRecovery = false;
    QStringList m_syncArguments;
};
