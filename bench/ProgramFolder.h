#pragma once

#include "ChildRun.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class KeyringSession;

// The real program copied into a folder of its own, its address file beside
// it, run in a desktop session's environment (its keyring, no window
// system chosen).
class ProgramFolder final
{
public:
    ProgramFolder(const QString& parent, const QString& name, const KeyringSession& session);

    QString file() const { return m_folder + QStringLiteral("/Ordalis.tamru"); }
    QString status() const { return file() + QStringLiteral(".sync"); }
    ChildRun run(const QStringList& arguments, const QString& input = {}) const;

private:
    QString m_folder;
    QProcessEnvironment m_environment;
};
