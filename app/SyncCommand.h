#pragma once

#include <QString>
#include <QStringList>

// The sync's command line, without a display:
//   --sync-setup URL USER [--address-book NAME] [--trust-fingerprint SHA256]
//   --sync [--force]
//   --sync-off
// Each prints a German report, or a German message on standard error with
// a non-zero exit; the address file and the status then stay as they were.
class SyncCommand final
{
public:
    enum class Action
    {
        Setup,
        Sync,
        Off,
    };

    static bool isSyncOption(const QString& argument);

    // `arguments` start with the sync option; problem() says what is wrong.
    explicit SyncCommand(const QStringList& arguments);
    const QString& problem() const { return m_problem; }
    Action action() const { return m_action; }

    // Runs it for the address file; returns the exit code. Throws UserError.
    int run(const QString& addressFile) const;

    // The lines --help adds.
    static QString usage();

private:
    void parse(const QStringList& arguments);
    void wrong(const QString& problem) { m_problem = problem; }
    int setUp(const QString& addressFile) const;
    int sync(const QString& addressFile) const;
    int off(const QString& addressFile) const;

    Action m_action = Action::Sync;
    QString m_url;
    QString m_user;
    QString m_bookName;
    QString m_fingerprint;
    bool m_force = false;
    bool m_ignoreRecovery = false;
    QString m_problem;
};
