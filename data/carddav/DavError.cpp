/*
 * Builds the errors that the client throws, each pairing a German message with a Kind that callers
 * can act on. fromStatus() maps an HTTP status, untrusted() adds the certificate's digest and
 * withTarget() the address a server pointed to. The messages take their URLs through shown() or
 * name just the host, which keeps user information out of them.
 */
#include "DavError.h"

using namespace Qt::StringLiterals;

DavError::DavError(Kind kind, QString text, int status)
    : UserError(std::move(text))
    , m_kind(kind)
    , m_status(status)
{}

// toDisplayString() by itself drops only the password; the option removes the user name as well.
QString DavError::shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo);
}

QString DavError::formatFingerprint(const QByteArray& sha256)
{
    return QString::fromLatin1(sha256.toHex(':').toUpper());
}

// The message carries the readable form, m_fingerprint the raw bytes, which is the form DavClient
// takes as its pin.
DavError DavError::untrusted(const QByteArray& sha256, const QUrl& url, const QString& reason)
{
    DavError error(Kind::UntrustedCertificate,
                   u"Das Zertifikat des Servers %1 ist nicht vertrauenswürdig (%2). "
                   u"SHA-256-Fingerabdruck des Zertifikats: %3"_s.arg(url.host(), reason,
                                                                      formatFingerprint(sha256)));
    error.m_fingerprint = sha256;
    return error;
}

// Returns a changed copy, so it can be chained onto a temporary within a throw expression.
DavError DavError::withTarget(const QUrl& target) const
{
    DavError copy = *this;
    copy.m_target = target;
    return copy;
}

// Statuses without a case of their own all become Kind::Server and differ only in wording: 503 is
// reported as a server error, 418 as an unexpected answer.
DavError DavError::fromStatus(int status, const QUrl& url)
{
    const QString where = shown(url);
    switch (status) {
    case 401:
        return DavError(
            Kind::Unauthorized,
            u"Der Server %1 hat Benutzername oder Passwort abgelehnt."_s.arg(url.host()), status);
    case 403:
        return DavError(Kind::Forbidden,
                        u"Der Server verweigert den Zugriff auf %1 (HTTP 403)."_s.arg(where),
                        status);
    case 404:
    case 410:
        return DavError(
            Kind::NotFound,
            u"Der Server kennt die Adresse %1 nicht (HTTP %2)."_s.arg(where).arg(status), status);
    case 409:
        return DavError(Kind::Conflict,
                        u"Der Server lehnt die Änderung an %1 ab, weil sie einem vorhandenen "
                        u"Eintrag widerspricht (HTTP 409)."_s.arg(where),
                        status);
    case 412:
        return DavError(Kind::PreconditionFailed,
                        u"%1 wurde auf dem Server inzwischen geändert (HTTP 412)."_s.arg(where),
                        status);
    case 413:
        return DavError(Kind::TooLarge,
                        u"Der Server nimmt %1 nicht an: zu groß (HTTP 413)."_s.arg(where), status);
    default:
        if (status >= 500)
            return DavError(
                Kind::Server,
                u"Der Server meldet einen Fehler für %1 (HTTP %2)."_s.arg(where).arg(status),
                status);
        return DavError(
            Kind::Server,
            u"Unerwartete Antwort des Servers für %1 (HTTP %2)."_s.arg(where).arg(status), status);
    }
}
