#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The account passwords, in the desktop's secret store (the Secret
// Service: GNOME Keyring, KeePassXC, KWallet's bridge) through qtkeychain,
// never in a file: where no secret store answers, every call throws a
// UserError saying so in German, and nothing is written anywhere else.
//
// Blocking: each call waits until the store answers or timeout() passes (a
// desktop may ask the user to unlock the keyring first, hence the long
// default). Any thread may call it while a QCoreApplication exists: the
// store is asked from one thread of its own.
class SecretStore final
{
public:
    // `service` names the entries' owner in the store (what a keyring
    // manager shows); `account` below tells the entries apart.
    explicit SecretStore(QString service = QStringLiteral("Ordalis"));

    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Stores `password` for `account`, replacing one stored before.
    void store(const QString& account, const QString& password);
    // The password stored for `account`, or nullopt where none is.
    std::optional<QString> read(const QString& account);
    // Removes the password for `account`; none stored is no error.
    void remove(const QString& account);

private:
    QString m_service;
    std::chrono::milliseconds m_timeout{120000};
};
