/*
 * Puts a copy of the built program into a folder of its own and starts that copy there as a child
 * process, with the session's environment as it was at construction.
 */
#include "ProgramFolder.h"

#include "KeyringSession.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

ProgramFolder::ProgramFolder(const QString& parent, const QString& name,
                             const KeyringSession& session)
    : m_folder(parent + u'/' + name)
    , m_environment(session.environment())
{
    QDir().mkpath(m_folder);
    const QString program = m_folder + QStringLiteral("/Ordalis");
    // QFile::copy does not overwrite, so a program left in the folder would make the copy fail.
    QFile::remove(program);
    if (!QFile::copy(QStringLiteral(ORDALIS_PROGRAM), program))
        throw std::runtime_error("cannot copy the program");
    m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
}

ChildRun ProgramFolder::run(const QStringList& arguments, const QString& input) const
{
    return ChildRun::of(m_folder + QStringLiteral("/Ordalis"), arguments, m_environment, m_folder,
                        input);
}
