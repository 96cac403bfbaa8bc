#pragma once

#include "DavReply.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>

// Blocking HTTP for WebDAV: each call runs a local event loop until its
// answer is complete, the server stops answering for timeout(), or the
// connection fails. One client per thread (it needs a QCoreApplication and
// must be used in the thread that made it).
//
// What it guarantees, whatever a server answers:
// - It talks to the origin set up only (scheme, host and port): a redirect
//   or a request elsewhere is a DavError of kind ForeignHost carrying the
//   target, so the credentials never leave for another host.
// - Plain http only to a loopback address ("localhost", 127.0.0.0/8, ::1);
//   the constructor refuses anything else before any request (Insecure).
// - https with the system's trusted certificates; a certificate they do not
//   trust is refused (UntrustedCertificate, with its SHA-256 fingerprint in
//   the message and in DavError::fingerprint()), unless it is exactly the
//   pinned one.
// - The password goes as HTTP Basic with the first request, never again
//   after a 401: a wrong password costs one request and gives Unauthorized.
// - Redirects (301, 302, 303, 307, 308) are followed by hand with the same
//   method and body, at most five in a row: Qt would turn a redirected
//   PROPFIND into a GET.
// - Nothing is logged; messages show URLs without user information.
// - In a thread asked to stop (QThread::requestInterruption), the request
//   under way is aborted within a tenth of a second and no new one is
//   sent: a DavError of kind Cancelled. The main thread is never asked.
class DavClient final
{
public:
    // `origin` is the URL the user set up (its path is where discovery
    // starts); a user name or password inside it is dropped. `pinnedSha256`
    // is the SHA-256 digest of the one certificate to accept besides the
    // trusted ones (32 bytes, see parseFingerprint), or empty.
    DavClient(const QUrl& origin, QString user, QString password, QByteArray pinnedSha256 = {});
    ~DavClient();
    DavClient(const DavClient&) = delete;
    DavClient& operator=(const DavClient&) = delete;

    const QUrl& origin() const { return m_origin; }
    const QString& user() const { return m_user; }

    // How long the server may stay silent within one request (30 s unless set).
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

    // Sends `request` and returns the answer whatever its status, except a
    // 401 (DavError Unauthorized). Failures without an answer (no connection,
    // timeout, certificate, redirect elsewhere) are DavErrors.
    DavReply send(const DavRequest& request);

    // PROPFIND and REPORT with a Depth header; the answer as send() gives it.
    DavReply propfind(const QUrl& url, int depth, const QByteArray& body);
    DavReply report(const QUrl& url, int depth, const QByteArray& body);

    // A fingerprint as a user types it (hex, upper or lower case, with or
    // without ':' or spaces) as its 32 bytes; empty when it is none.
    static QByteArray parseFingerprint(QStringView text);
    // Whether plain http may go to this host: a loopback address.
    static bool isLoopback(const QString& host);

private:
    class Exchange;

    DavReply sendOnce(const DavRequest& request);

    QUrl m_origin;
    QString m_user;
    QString m_password;
    QByteArray m_pin;
    std::chrono::milliseconds m_timeout{30000};
    std::unique_ptr<Exchange> m_exchange;
};
