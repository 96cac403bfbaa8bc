#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

// Lets a later start hand files to the window that already has the same
// address file open, instead of opening a second window. The channel is a
// local socket named after the address file's canonical path; what comes
// through it is checked as if a stranger had sent it.
class InstanceChannel final : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(const QString& addressFile, QObject* parent = nullptr);

    // Whether this copy listens; a second copy of the same file does not.
    bool listening() const;

    static QString nameFor(const QString& addressFile);
    // Whether a running copy has the address file open.
    static bool runningFor(const QString& addressFile);
    // Hands the files to that copy; false when none took them.
    static bool sendTo(const QString& addressFile, const QStringList& files);

    // Absolute paths of existing regular files from a message; anything
    // else in it is dropped.
    static QStringList filesFrom(const QByteArray& message);

    static constexpr qsizetype MaxMessage = 64 * 1024;

Q_SIGNALS:
    void filesArrived(const QStringList& files);

private:
    void accept();

    QLocalServer* m_server = nullptr;
};
