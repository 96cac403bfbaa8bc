#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class RuntimeLock;

// Lets a later start hand files to the window that already has the same
// address file open, instead of opening a second window. The channel is a
// local socket in the user's runtime folder (RuntimeFolder), where no other
// user can create a name; a socket or a peer of another user is never
// trusted, and what comes through is checked as if a stranger had sent it.
// Whether a window holds the address file is the file's own lock
// (FileHold), not whether a socket answers.
class InstanceChannel final : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(const QString& addressFile, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // Whether this copy listens; a second copy of the same file does not.
    bool listening() const;
    // The socket's path while it listens.
    QString serverName() const;

    // Hands the files to the copy that listens for the address file; false
    // when none of the user's own took them.
    static bool sendTo(const QString& addressFile, const QStringList& files);

    // Absolute paths of existing regular files from a message; anything
    // else in it is dropped.
    static QStringList filesFrom(const QByteArray& message);

    static constexpr qsizetype MaxMessage = 64 * 1024;

Q_SIGNALS:
    void filesArrived(const QStringList& files);

private:
    void accept();

    // The lock that makes this copy the one that listens.
    std::unique_ptr<RuntimeLock> m_claim;
    QLocalServer* m_server = nullptr;
};
