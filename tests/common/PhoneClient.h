#pragma once

#include "DavScript.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QUrl>

// The user's phone: a second, independent CardDAV client (dav/phone.py,
// Python's http.client) that changes the server's cards behind Ordalis's
// back. Each call is one run of the script; a status of 0 means it failed
// to run. Hrefs are plain paths, not percent-encoded.
class PhoneClient final
{
public:
    PhoneClient(const QUrl& server, const QString& user, const QString& password)
        : m_prefix{davScript(QStringLiteral("phone.py")), server.toString(), user, password}
    {}

    struct Result
    {
        int status = 0;
        QString etag;

        bool ok() const { return status >= 200 && status < 300; }
    };

    Result put(const QString& href, const QByteArray& card, bool create = false)
    {
        QStringList arguments{QStringLiteral("put"), href, QStringLiteral("-")};
        if (create)
            arguments << QStringLiteral("--create");
        return result(run(arguments, card));
    }
    Result edit(const QString& href, const QString& oldText, const QString& newText)
    {
        return result(run({QStringLiteral("edit"), href, oldText, newText}));
    }
    Result remove(const QString& href) { return result(run({QStringLiteral("delete"), href})); }
    // An address book, or a calendar where `calendar` is set.
    Result makeBook(const QString& href, const QString& displayName, bool calendar = false)
    {
        QStringList arguments{QStringLiteral("mkbook"), href, displayName};
        if (calendar)
            arguments << QStringLiteral("--calendar");
        return result(run(arguments));
    }
    QByteArray get(const QString& href) { return run({QStringLiteral("get"), href}); }
    // href (decoded) -> etag of every card in `book`.
    QMap<QString, QString> list(const QString& book)
    {
        QMap<QString, QString> cards;
        const QJsonObject object =
            QJsonDocument::fromJson(run({QStringLiteral("list"), book})).object();
        for (auto it = object.begin(); it != object.end(); ++it)
            cards.insert(it.key(), it.value().toString());
        return cards;
    }

private:
    QByteArray run(const QStringList& arguments, const QByteArray& input = {})
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(debianPython(), m_prefix + arguments);
        if (!process.waitForStarted(10000))
            return {};
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(60000);
        return process.readAllStandardOutput();
    }
    static Result result(const QByteArray& output)
    {
        const QJsonObject object = QJsonDocument::fromJson(output).object();
        return {object.value(QStringLiteral("status")).toInt(),
                object.value(QStringLiteral("etag")).toString()};
    }

    QStringList m_prefix;
};
