#pragma once

#include "DavScript.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

// A server on 127.0.0.1 that redirects every request (with `status`) to a
// second one on `targetHost` (another loopback address, or "localhost"),
// which answers 401. Both record every request they get with its headers
// (dav/redirect_server.py), so a suite sees what reached the other host.
class RedirectServer final
{
public:
    explicit RedirectServer(const QString& targetHost, int status = 301)
    {
        const QJsonObject ports =
            QJsonDocument::fromJson(m_script.start(QStringLiteral("redirect_server.py"),
                                                   {targetHost, QString::number(status),
                                                    m_dir.filePath(QStringLiteral("log"))}))
                .object();
        m_port = quint16(ports.value(QStringLiteral("redirector")).toInt());
        m_targetPort = quint16(ports.value(QStringLiteral("target")).toInt());
    }

    bool isRunning() const { return m_port != 0 && m_targetPort != 0; }
    quint16 targetPort() const { return m_targetPort; }
    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
    }

    // The requests that reached `server` ("redirector" or "target").
    QList<QJsonObject> requests(const QString& server) const
    {
        QList<QJsonObject> list;
        QFile file(m_dir.filePath(QStringLiteral("log")));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        while (!file.atEnd()) {
            const QJsonObject request = QJsonDocument::fromJson(file.readLine()).object();
            if (request.value(QStringLiteral("server")).toString() == server)
                list.append(request);
        }
        return list;
    }

private:
    QTemporaryDir m_dir;
    ScriptProcess m_script;
    quint16 m_port = 0;
    quint16 m_targetPort = 0;
};
