#pragma once

#include "RemoteBook.h"
#include "UserError.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>

// A CardDAV server in memory, as the sync suites need it: cards under
// hrefs with etags that change with every write, a change log behind
// sync tokens, and writes only over the version given. It can also
// forget tokens, stop answering after a number of requests, and lose the
// answer of a write it carried out.
class MemoryBook final : public RemoteBook
{
public:
    static constexpr char16_t Path[] = u"/adressbuch/";

    // --- the server's interface --------------------------------------------

    Changes changesSince(const QString& token) override
    {
        request();
        Changes changes;
        const qsizetype since = token.startsWith(u"tok-") ? token.sliced(4).toLongLong() : -1;
        changes.token = tokenNow();
        if (token.isEmpty() || since < m_oldestToken || since > m_log.size() || rejectTokens) {
            changes.full = true;
            for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
                changes.present.append({it.key(), it->etag});
            return changes;
        }
        QSet<QString> seen;
        for (qsizetype i = m_log.size(); i-- > since;) {
            const QString& href = m_log[i];
            if (seen.contains(href))
                continue;
            seen.insert(href);
            if (m_cards.contains(href))
                changes.present.append({href, m_cards[href].etag});
            else
                changes.removed.append(href);
        }
        return changes;
    }

    QList<Card> fetch(const QStringList& hrefs) override
    {
        request();
        QList<Card> cards;
        for (const QString& href : hrefs) {
            if (m_cards.contains(href))
                cards.append({href, m_cards[href].etag, m_cards[href].bytes});
        }
        fetched += hrefs.size();
        return cards;
    }

    Written create(const QString& name, const QByteArray& vcard) override
    {
        request();
        const QString href = QString::fromUtf16(Path) + name;
        if (m_cards.contains(href))
            return {Written::AlreadyThere, href, {}};
        ++creates;
        store(href, vcard);
        return answer({Written::Stored, href, m_cards[href].etag});
    }

    Written update(const QString& href, const QString& etag, const QByteArray& vcard) override
    {
        request();
        if (!m_cards.contains(href) || m_cards[href].etag != etag)
            return {Written::Changed, href, {}};
        ++updates;
        store(href, vcard);
        return answer({Written::Stored, href, m_cards[href].etag});
    }

    Written remove(const QString& href, const QString& etag) override
    {
        request();
        if (!m_cards.contains(href))
            return {Written::Gone, href, {}};
        if (m_cards[href].etag != etag)
            return {Written::Changed, href, {}};
        ++removes;
        m_cards.remove(href);
        m_log.append(href);
        return answer({Written::Stored, href, {}});
    }

    // --- the test's hands on it ----------------------------------------------

    // What another client (a phone) does: no etag asked for.
    QString put(const QString& name, const QByteArray& vcard)
    {
        const QString href = QString::fromUtf16(Path) + name;
        store(href, vcard);
        return href;
    }
    void drop(const QString& href)
    {
        m_cards.remove(href);
        m_log.append(href);
    }
    // Every token given out so far becomes unknown, as after a server's
    // clean-up of its history.
    void forgetTokens() { m_oldestToken = m_log.size() + 1; }

    QStringList hrefs() const { return m_cards.keys(); }
    QByteArray card(const QString& href) const { return m_cards.value(href).bytes; }
    qsizetype size() const { return m_cards.size(); }

    // The request after `count` more fails as an unreachable server does,
    // and every one after it (-1: never).
    int failAfter = -1;
    // The answer of the `count`-th write from now is lost after the write
    // was carried out (-1: never).
    int loseAnswerAfter = -1;
    bool rejectTokens = false;

    int requests = 0;
    int creates = 0;
    int updates = 0;
    int removes = 0;
    qsizetype fetched = 0;

private:
    struct Stored
    {
        QString etag;
        QByteArray bytes;
    };

    QString tokenNow() const { return QStringLiteral("tok-") + QString::number(m_log.size()); }

    void request()
    {
        ++requests;
        if (failAfter == 0)
            throw UserError(QStringLiteral("Der Server antwortet nicht."));
        if (failAfter > 0)
            --failAfter;
    }

    Written answer(const Written& written)
    {
        if (loseAnswerAfter == 0) {
            loseAnswerAfter = -1;
            throw UserError(QStringLiteral("Die Verbindung zum Server brach ab."));
        }
        if (loseAnswerAfter > 0)
            --loseAnswerAfter;
        return written;
    }

    void store(const QString& href, const QByteArray& bytes)
    {
        m_cards[href] = {QStringLiteral("\"e") + QString::number(++m_etags) + u'"', bytes};
        m_log.append(href);
    }

    QMap<QString, Stored> m_cards;
    QStringList m_log;
    qsizetype m_oldestToken = 0;
    int m_etags = 0;
};
