#pragma once

#include "DavScript.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

// An HTTP proxy (dav/dav_proxy.py) in front of a server on this machine:
// it counts and records every request that passes, and can misbehave on
// demand (see the script for the modes), e.g.
//
//   DavProxy proxy(server.port());
//   proxy.set("drop-put-answer");        // the next PUT is stored, its answer lost
//   DavClient client(proxy.url(), ...);
//   QCOMPARE(proxy.requests("PUT").size(), 1);
class DavProxy final
{
public:
    explicit DavProxy(quint16 upstreamPort)
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("control"));
        m_port = m_script
                     .start(QStringLiteral("dav_proxy.py"),
                            {QString::number(upstreamPort), m_dir.filePath(QStringLiteral("log")),
                             m_dir.filePath(QStringLiteral("control"))})
                     .toUShort();
    }

    bool isRunning() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_port);
        url.setPath(path);
        return url;
    }

    // Switches a mode of the script on or off.
    void set(const QString& mode, bool on = true)
    {
        const QString path = m_dir.filePath(QStringLiteral("control/") + mode);
        if (on) {
            QFile file(path);
            (void)file.open(QIODevice::WriteOnly);
        } else {
            QFile::remove(path);
        }
    }

    // The requests that passed so far, oldest first, each {method, path,
    // headers}; only those of `method` where one is given.
    QList<QJsonObject> requests(const QString& method = {}) const
    {
        QList<QJsonObject> list;
        QFile file(m_dir.filePath(QStringLiteral("log")));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        while (!file.atEnd()) {
            const QJsonObject request = QJsonDocument::fromJson(file.readLine()).object();
            if (method.isEmpty() || request.value(QStringLiteral("method")).toString() == method)
                list.append(request);
        }
        return list;
    }
    void clear() { QFile::remove(m_dir.filePath(QStringLiteral("log"))); }

private:
    QTemporaryDir m_dir;
    ScriptProcess m_script;
    quint16 m_port = 0;
};
