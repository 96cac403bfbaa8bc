/*
 * Parses one sync option with its arguments and carries it out on the address file: set an account
 * up, run a sync, or remove the account. The constructor only parses; the caller has to look at
 * problem() before run(), which does not test it. The account passes from one program run to the
 * next through the sync status file, its password through the desktop's secret store. Reports go
 * to standard output, while refusals are thrown as UserError for the caller to print.
 */
#include "SyncCommand.h"

#include "AccountSetup.h"
#include "DavError.h"
#include "DesktopKeeper.h"
#include "FileHold.h"
#include "FileSync.h"
#include "PasswordInput.h"
#include "RecoveryGuard.h"
#include "SyncServers.h"
#include "SyncStatusFile.h"
#include "UserError.h"

#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void print(const QString& text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The window would save its own table and status over the sync's.
void refuseWhileWindowOpen(const QString& addressFile)
{
    if (FileHold::isHeld(addressFile))
        throw UserError(u"Ordalis hat die Adressdatei gerade geöffnet: "_s + addressFile +
                        u"\nBitte Ordalis zuerst schließen."_s);
}

SyncStatus existingAccount(const QString& addressFile)
{
    std::optional<SyncStatus> status = SyncStatusFile::read(addressFile);
    if (!status)
        throw UserError(u"Für diese Adressdatei ist kein Abgleich eingerichtet: "_s + addressFile +
                        u"\nEinrichten mit: Ordalis --sync-setup URL BENUTZER"_s);
    return std::move(*status);
}

} // namespace

// Must name the same options as parse(), which takes whatever is neither --sync-off nor --sync for
// a setup.
bool SyncCommand::isSyncOption(const QString& argument)
{
    return argument == u"--sync-setup" || argument == u"--sync" || argument == u"--sync-off";
}

SyncCommand::SyncCommand(const QStringList& arguments)
{
    parse(arguments);
}

void SyncCommand::parse(const QStringList& arguments)
{
    // value(0) gives an empty string for an empty list; that falls through to the setup branch,
    // where the missing URL and user become the problem.
    const QString& first = arguments.value(0);
    const QStringList rest = arguments.mid(1);
    if (first == u"--sync-off") {
        m_action = Action::Off;
        if (!rest.isEmpty())
            wrong(u"--sync-off steht allein."_s);
        return;
    }
    if (first == u"--sync") {
        m_action = Action::Sync;
        for (const QString& argument : rest) {
            if (argument == u"--force")
                m_force = true;
            else if (argument == u"--ignore-recovery")
                m_ignoreRecovery = true;
            else
                return wrong(u"Unbekannte Angabe zu --sync: "_s + argument);
        }
        return;
    }
    m_action = Action::Setup;
    QStringList plain;
    for (qsizetype i = 0; i < rest.size(); ++i) {
        const QString& argument = rest[i];
        if (argument == u"--address-book" || argument == u"--trust-fingerprint") {
            // A value may not begin with two dashes, so --address-book --trust-fingerprint is a
            // missing value and not a book of that name. Taking a value moves i past it, which
            // keeps it out of the plain arguments.
            if (i + 1 >= rest.size() || rest[i + 1].startsWith(u"--"))
                return wrong(argument + u" braucht einen Wert."_s);
            (argument == u"--address-book" ? m_bookName : m_fingerprint) = rest[++i];
        } else if (argument.startsWith(u"--")) {
            return wrong(u"Unbekannte Option: "_s + argument);
        } else {
            plain.append(argument);
        }
    }
    // The two are told apart by order alone, URL first; options may stand before, between or after
    // them.
    if (plain.size() != 2)
        return wrong(u"--sync-setup braucht die Adresse des Servers und den Benutzernamen."_s);
    m_url = plain[0];
    m_user = plain[1];
    if (!m_fingerprint.isEmpty()) {
        // Written with or without colons, in either case.
        QString hex = m_fingerprint;
        // Works on a copy, so the message can show the fingerprint as typed. 32 pairs with 31
        // colons, 95 characters, become the 64 digits the pattern wants; they are then kept in
        // lower case, whichever way they were written.
        hex.remove(u':');
        if (!QRegularExpression(u"^[0-9A-Fa-f]{64}$"_s).match(hex).hasMatch())
            return wrong(u"--trust-fingerprint erwartet den SHA-256-Fingerabdruck des "
                         u"Zertifikats (64 Hexadezimalziffern): "_s +
                         m_fingerprint);
        m_fingerprint = hex.toLower();
    }
}

// Goes into CommandLine's help right before its --help lines, so the text has to end with a line
// break.
QString SyncCommand::usage()
{
    return u"  Ordalis --sync-setup URL BENUTZER [--address-book NAME]\n"
           u"                      [--trust-fingerprint SHA256]\n"
           u"      richtet den Abgleich der Adressdatei mit einem Adressbuch ein: einem\n"
           u"      CardDAV-Server oder einem Ordner von vCard-Dateien (file:///Pfad); das\n"
           u"      Passwort kommt von der Standardeingabe oder wird im Terminal erfragt\n"
           u"  Ordalis --sync [--force] [--ignore-recovery]\n"
           u"      gleicht die Adressdatei in beide Richtungen ab und speichert sie;\n"
           u"      --force löscht auch, wenn auf einer Seite viele Einträge fehlen;\n"
           u"      --ignore-recovery gleicht ab, obwohl ungespeicherte Änderungen eines\n"
           u"      beendeten Fensters warten\n"
           u"  Ordalis --sync-off\n"
           u"      entfernt den Abgleich: Konto, Abgleichsdatei und gespeichertes Passwort\n"_s;
}

int SyncCommand::run(const QString& addressFile) const
{
    // Stands before the switch so that it covers setup and removal too, not just the sync itself.
    refuseWhileWindowOpen(addressFile);
    switch (m_action) {
    case Action::Setup:
        return setUp(addressFile);
    case Action::Sync:
        // A killed window's unsaved changes fit only the file as it is.
        if (!m_ignoreRecovery)
            RecoveryGuard::refuseWhileChangesWait(addressFile, u"--ignore-recovery"_s);
        return sync(addressFile);
    case Action::Off:
        return off(addressFile);
    }
    // Reached only if m_action held none of the three values.
    return 2;
}

// The account is recorded last, once the address, the secret store, the password and the address
// book have been accepted. A failure in an earlier step throws past record().
int SyncCommand::setUp(const QString& addressFile) const
{
    AccountSetup::refuseExisting(addressFile, u"Ordalis --sync-off"_s);
    // Filled by position: address, user, book name, fingerprint. All four are strings, so a
    // swapped pair would still compile.
    const SyncServers::Setup setup{m_url, m_user, m_bookName, m_fingerprint};
    SyncServers::checkAddress(setup);
    QString password;
    // Stays null for a folder, which needs no password; record() then gets no keeper and an empty
    // password.
    std::unique_ptr<DesktopKeeper> keeper;
    if (SyncServers::needsPassword(m_url)) {
        keeper = std::make_unique<DesktopKeeper>();
        // Without a secret store the password could only go into a file:
        // refused before it is even asked for.
        keeper->check();
        password = PasswordInput::read(u"Passwort für "_s + m_user + u": "_s);
    }
    const SyncAccount account = SyncServers::setUp(setup, password);
    AccountSetup::record(addressFile, account, keeper.get(), password);
    print(u"Abgleich eingerichtet mit dem Adressbuch „"_s + account.bookName + u"“ ("_s +
          account.bookUrl + u").\nDer erste Abgleich: Ordalis --sync\n"_s);
    return 0;
}

int SyncCommand::sync(const QString& addressFile) const
{
    const SyncStatus status = existingAccount(addressFile);
    QString password;
    if (SyncServers::needsPassword(status.account.bookUrl)) {
        const std::optional<QString> stored = DesktopKeeper().load(status.account);
        if (!stored)
            throw UserError(u"Im Schlüsselbund ist kein Passwort für "_s + status.account.user +
                            u" gespeichert. Neu einrichten: Ordalis --sync-off, dann "_s
                            u"Ordalis --sync-setup"_s);
        password = *stored;
    }
    try {
        const std::unique_ptr<RemoteBook> remote = SyncServers::open(status.account, password);
        const SyncSummary summary = FileSync::run(addressFile, *remote, m_force);
        print(summary.text(status.account.bookName));
    } catch (const DavError& error) {
        // Only a refused login gets the advice to set up again; for other kinds the bare throw
        // passes the same exception on unchanged.
        if (error.kind() != DavError::Kind::Unauthorized)
            throw;
        throw UserError(error.text() +
                        u"\nDie Adressdatei bleibt unverändert. Gilt ein neues "
                        u"Passwort (oder App-Passwort), neu einrichten: Ordalis "
                        u"--sync-off, dann Ordalis --sync-setup "_s +
                        status.account.serverUrl + u' ' + status.account.user);
    }
    return 0;
}

// Does not go through existingAccount(), which throws where no account is set up: here a damaged
// status file or none at all is an outcome to report, and the exit code is 0 for each.
int SyncCommand::off(const QString& addressFile) const
{
    DesktopKeeper keeper;
    const AccountSetup::Removal removal = AccountSetup::remove(addressFile, keeper);
    switch (removal.was) {
    case AccountSetup::Removal::Was::Damaged:
        print(u"Abgleich entfernt (die beschädigte Abgleichsdatei ist gelöscht).\n"_s);
        break;
    case AccountSetup::Removal::Was::Nothing:
        print(u"Es war kein Abgleich eingerichtet.\n"_s);
        break;
    case AccountSetup::Removal::Was::Account:
        // passwordKept is a finished message and gets a line of its own; when it is empty, nothing
        // is added.
        print(u"Abgleich mit „"_s + removal.account.bookName +
              u"“ entfernt; die Adressdatei bleibt, wie sie ist.\n"_s +
              (removal.passwordKept.isEmpty() ? QString() : removal.passwordKept + u'\n'));
        break;
    }
    return 0;
}
