#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

constexpr int ConnectMs = 500;
constexpr int TransferMs = 2000;

} // namespace

InstanceChannel::InstanceChannel(const QString& addressFile, QObject* parent)
    : QObject(parent)
{
    const QString name = nameFor(addressFile);
    // A copy that already listens keeps its channel; a socket file a crashed
    // copy left behind answers nobody and is replaced.
    if (runningFor(addressFile))
        return;
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

bool InstanceChannel::listening() const
{
    return m_server != nullptr;
}

QString InstanceChannel::nameFor(const QString& addressFile)
{
    const QFileInfo info(addressFile);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        const QString folder = info.absoluteDir().canonicalPath();
        path = folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
    }
    const QByteArray hash = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return u"ordalis-"_s + QString::fromLatin1(hash.left(16).toHex());
}

bool InstanceChannel::runningFor(const QString& addressFile)
{
    QLocalSocket socket;
    socket.connectToServer(nameFor(addressFile));
    const bool answered = socket.waitForConnected(ConnectMs);
    socket.abort();
    return answered;
}

bool InstanceChannel::sendTo(const QString& addressFile, const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(nameFor(addressFile));
    if (!socket.waitForConnected(ConnectMs))
        return false;
    QByteArray message;
    for (const QString& file : files)
        message += QFileInfo(file).absoluteFilePath().toUtf8() + '\n';
    if (message.size() > MaxMessage)
        return false;
    socket.write(message);
    socket.disconnectFromServer();
    return socket.state() == QLocalSocket::UnconnectedState ||
           socket.waitForDisconnected(TransferMs);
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
