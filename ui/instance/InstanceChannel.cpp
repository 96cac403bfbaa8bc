#include "InstanceChannel.h"

#include "RangeLock.h"
#include "RuntimeFolder.h"
#include "RuntimeLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int ConnectMs = 500;
constexpr int TransferMs = 2000;

// Whether the other end of a connected socket runs as this user.
bool peerIsUs(qintptr descriptor)
{
    struct ucred peer
    {};
    socklen_t size = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// A socket file of this user's own at `path`.
bool ownSocket(const QString& path)
{
    struct stat info
    {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == ::geteuid();
}

} // namespace

InstanceChannel::InstanceChannel(const QString& addressFile, QObject* parent)
    : QObject(parent)
{
    const QString folder = RuntimeFolder::make();
    if (folder.isEmpty())
        return;
    // One copy listens per address file: the one that holds the claim. A
    // socket file without it is what a crashed copy left behind.
    m_claim = std::make_unique<RuntimeLock>(folder, addressFile, RuntimeLock::ChannelByte,
                                            RangeLock::Kind::Exclusive);
    if (!m_claim->held()) {
        m_claim.reset();
        return;
    }
    const QString name = RuntimeFolder::socketFor(folder, addressFile);
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    if (!m_server->listen(name)) {
        delete m_server;
        m_server = nullptr;
        m_claim.reset();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel()
{
    // The socket goes before the claim that made it ours.
    delete m_server;
    m_server = nullptr;
}

bool InstanceChannel::listening() const
{
    return m_server != nullptr;
}

QString InstanceChannel::serverName() const
{
    return m_server ? m_server->fullServerName() : QString();
}

bool InstanceChannel::sendTo(const QString& addressFile, const QStringList& files)
{
    QByteArray message;
    for (const QString& file : files)
        message += QFileInfo(file).absoluteFilePath().toUtf8() + '\n';
    if (message.size() > MaxMessage)
        return false;
    for (const QString& folder : RuntimeFolder::existing()) {
        const QString name = RuntimeFolder::socketFor(folder, addressFile);
        if (!ownSocket(name))
            continue;
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(ConnectMs))
            continue;
        if (!peerIsUs(socket.socketDescriptor())) {
            socket.abort();
            continue;
        }
        socket.write(message);
        socket.disconnectFromServer();
        return socket.state() == QLocalSocket::UnconnectedState ||
               socket.waitForDisconnected(TransferMs);
    }
    return false;
}

QStringList InstanceChannel::filesFrom(const QByteArray& message)
{
    QStringList files;
    if (message.size() > MaxMessage)
        return files;
    for (const QByteArray& line : message.split('\n')) {
        if (line.isEmpty() || line.contains('\0'))
            continue;
        const QString path = QString::fromUtf8(line);
        // Only what a file manager would hand over: an absolute path of a
        // regular file, not a device or a pipe that a read would wait on.
        const QFileInfo info(path);
        if (QDir::isAbsolutePath(path) && info.exists() && info.isFile() && !files.contains(path))
            files.append(path);
    }
    return files;
}

void InstanceChannel::accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Only the user's own starts may hand over files.
        if (!peerIsUs(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* received = new QByteArray;
        connect(socket, &QObject::destroyed, this, [received] { delete received; });
        connect(socket, &QLocalSocket::readyRead, this, [socket, received] {
            *received += socket->readAll();
            // A sender that sends more than any list of files is dropped.
            if (received->size() > MaxMessage) {
                received->clear();
                socket->abort();
            }
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, received] {
            *received += socket->readAll();
            const QStringList files = filesFrom(*received);
            received->clear();
            // The import asks a question; its event loop must not run
            // inside the socket's own signal.
            if (!files.isEmpty())
                QTimer::singleShot(0, this, [this, files] { Q_EMIT filesArrived(files); });
        });
    }
}
