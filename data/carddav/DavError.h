#pragma once

#include "UserError.h"

#include <QByteArray>
#include <QUrl>

// A failed exchange with a WebDAV or CardDAV server. The text is the German
// message for the user; kind() says what a caller can do about it, and
// status() is the HTTP status where the server answered at all (0 otherwise).
class DavError final : public UserError
{
public:
    enum class Kind
    {
        Unreachable,          // no connection, the connection broke, no such host
        Timeout,              // the server stopped answering for longer than the client waits
        Insecure,             // plain http to an address that is not this machine's own
        UntrustedCertificate, // https with a certificate the system does not trust; see
                              // fingerprint()
        ForeignHost,          // a redirect or a reference to another scheme, host or port
        Unauthorized,         // 401: user name or password wrong
        Forbidden,            // 403
        NotFound,             // 404, 410
        PreconditionFailed,   // 412 where a caller did not expect it
        Conflict,             // 409 (e.g. a second card with the same UID)
        Server,               // 5xx, or another status nobody expects
        Protocol,             // an answer that is not what the protocol says (bad XML, no book)
        TooLarge,             // an answer larger than the client accepts
        Cancelled,            // the thread the client runs in was asked to stop
    };

    DavError(Kind kind, QString text, int status = 0);

    // The error for an HTTP status nobody handled, for a request to `url`.
    static DavError fromStatus(int status, const QUrl& url);
    // A certificate the system does not trust, with its SHA-256 digest.
    static DavError untrusted(const QByteArray& sha256, const QUrl& url, const QString& reason);

    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; }
    // For UntrustedCertificate: the SHA-256 digest of the server's certificate
    // (32 raw bytes); empty otherwise.
    const QByteArray& fingerprint() const noexcept { return m_fingerprint; }
    // For ForeignHost: where the server pointed to.
    const QUrl& target() const noexcept { return m_target; }

    // A digest as the usual colon-separated upper-case hex ("AB:01:…").
    static QString formatFingerprint(const QByteArray& sha256);
    // A URL as a message shows it: never with a user name or password.
    static QString shown(const QUrl& url);

    DavError withTarget(const QUrl& target) const;

private:
    Kind m_kind;
    int m_status;
    QByteArray m_fingerprint;
    QUrl m_target;
};
