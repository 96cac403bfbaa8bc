/*
 * Turns Qt's asynchronous network classes into blocking calls that end in either a DavReply or a
 * thrown DavError. send() follows redirects in a loop, and each hop goes through sendOnce(), which
 * checks for a stop request and for the configured origin before it builds the credentials.
 * Exchange::run() then sends the request, waits in a local event loop and sorts out what ended it.
 * The constructor validates the origin first and creates the Exchange last, so a refused origin
 * never gets as far as a network manager.
 */
#include "DavClient.h"

#include "DavError.h"
#include "DavHref.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QThread>
#include <QTimer>

#include <cctype>

using namespace Qt::StringLiterals;

namespace {

// The first request is not counted: send() makes at most six requests, and if the sixth is
// answered with yet another redirect it throws.
constexpr int MaxRedirects = 5;
// Far above any address book's answer (a batch of a hundred cards with
// photos), far below what would hurt.
constexpr qint64 MaxBody = 256LL * 1024 * 1024;

// The first error with a wording of its own decides, in list order: an unlisted error followed by
// CertificateExpired gives "abgelaufen". The fallback is for lists without any known error,
// including an empty one.
QString sslReason(const QList<QSslError>& errors)
{
    for (const QSslError& error : errors) {
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
            return u"selbst signiert"_s;
        case QSslError::CertificateExpired:
            return u"abgelaufen"_s;
        case QSslError::CertificateNotYetValid:
            return u"noch nicht gültig"_s;
        case QSslError::HostNameMismatch:
            return u"für einen anderen Namen ausgestellt"_s;
        case QSslError::CertificateRevoked:
            return u"widerrufen"_s;
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::CertificateUntrusted:
            return u"von keiner bekannten Stelle ausgestellt"_s;
        default:
            break;
        }
    }
    return u"nicht prüfbar"_s;
}

DavError unreachable(const QUrl& url, const QString& why)
{
    return DavError(DavError::Kind::Unreachable,
                    u"Der Server %1 ist nicht erreichbar (%2)."_s.arg(DavError::shown(url), why));
}

DavError cancelled()
{
    return DavError(DavError::Kind::Cancelled, u"Abgebrochen."_s);
}

// Reads the flag of the calling thread. sendOnce() asks before each hop, run() repeatedly while it
// waits.
bool stopAsked()
{
    return QThread::currentThread()->isInterruptionRequested();
}

// Reached only when no HTTP status arrived and the cause was neither a cancelled nor a timed-out
// transfer; run() handles those two itself.
DavError networkError(QNetworkReply::NetworkError error, const QUrl& url)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return unreachable(url, u"Verbindung abgelehnt"_s);
    case QNetworkReply::HostNotFoundError:
        return unreachable(url, u"Rechner %1 nicht gefunden"_s.arg(url.host()));
    case QNetworkReply::RemoteHostClosedError:
        return unreachable(url, u"Verbindung vom Server beendet"_s);
    case QNetworkReply::SslHandshakeFailedError:
        return unreachable(url, u"verschlüsselte Verbindung gescheitert"_s);
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return unreachable(url, u"kein Netz"_s);
    default:
        return unreachable(url, u"Netzwerkfehler %1"_s.arg(int(error)));
    }
}

} // namespace

// The network side: one manager, one request at a time.
class DavClient::Exchange final
{
public:
    explicit Exchange(bool loopback)
    {
        // Answers are never taken from a cache and no proxy stands between
        // this machine and itself.
        if (loopback)
            m_network.setProxy(QNetworkProxy::NoProxy);
        // With the manual policy a 3xx comes back as an ordinary answer, so send() can have the
        // target checked before anything goes there.
        m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    // Attaches `authorization` to whatever URL it is given, so the origin check in sendOnce() has
    // to come first.
    DavReply run(const DavRequest& request, const QByteArray& authorization, const QByteArray& pin,
                 std::chrono::milliseconds timeout)
    {
        QNetworkRequest out(request.url);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
        out.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
        out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // This limits the time without any data moving, not the whole transfer: a slow but steady
        // answer may take longer.
        out.setTransferTimeout(int(timeout.count()));
        out.setRawHeader("User-Agent", "Ordalis");
        if (!authorization.isEmpty())
            out.setRawHeader("Authorization", authorization);
        if (!request.body.isEmpty())
            out.setRawHeader("Content-Type", request.contentType);
        for (const auto& [name, value] : request.headers)
            out.setRawHeader(name, value);

        // Owned here, so the return and every throw below free the reply; by default the manager
        // keeps finished replies alive.
        std::unique_ptr<QNetworkReply> reply(
            m_network.sendCustomRequest(out, request.method, request.body));
        QByteArray untrusted;
        QString reason;
        bool tooLarge = false;
        // Qt drops the connection unless ignoreSslErrors() is called before this handler returns,
        // so the pin has to be compared right here.
        QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                         [&](const QList<QSslError>& errors) {
                             QSslCertificate certificate =
                                 reply->sslConfiguration().peerCertificate();
                             // The configuration may not hold a peer certificate; the one attached
                             // to the first error then stands in for it.
                             if (certificate.isNull() && !errors.isEmpty())
                                 certificate = errors.first().certificate();
                             const QByteArray digest =
                                 certificate.digest(QCryptographicHash::Sha256);
                             // An empty pin means that none is set and must not match anything. On
                             // a match all reported errors are ignored together, e.g. self-signed
                             // and expired, because the user named exactly this certificate.
                             if (!pin.isEmpty() && digest == pin) {
                                 reply->ignoreSslErrors();
                                 return;
                             }
                             // Only noted here and thrown after the loop, since an exception must
                             // not pass through Qt's signal delivery.
                             untrusted = digest;
                             reason = sslReason(errors);
                         });
        QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                         [&](qint64 received, qint64) {
                             // Exactly MaxBody bytes still pass. The flag is set before abort() so
                             // that a further progress signal does not abort again; aborting
                             // finishes the reply, which ends the wait below.
                             if (received > MaxBody && !tooLarge) {
                                 tooLarge = true;
                                 reply->abort();
                             }
                         });
        bool stopped = false;
        // A reply that has already finished will not emit finished() again, and the loop would
        // then wait forever.
        if (!reply->isFinished()) {
            QEventLoop loop;
            QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // A thread's interruption is a flag nobody announces: looked at
            // while the answer is awaited.
            QTimer stop;
            // Polling every 50 ms bounds how long a stop request goes unnoticed. As with tooLarge,
            // the flag is set before abort() and tells this cause apart afterwards.
            QObject::connect(&stop, &QTimer::timeout, reply.get(), [&] {
                if (stopAsked() && !stopped) {
                    stopped = true;
                    reply->abort();
                }
            });
            stop.start(50);
            // Holds back clicks and key presses while waiting, so that in a GUI thread the user
            // cannot start something else from inside this call. They are delivered later.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }

        // These three checks must precede the look at reply->error(): an abort made here would
        // otherwise be reported as a timeout, and a refused certificate as a mere handshake
        // failure.
        if (stopped)
            throw cancelled();
        if (!untrusted.isEmpty())
            throw DavError::untrusted(untrusted, request.url, reason);
        if (tooLarge)
            throw DavError(
                DavError::Kind::TooLarge,
                u"Die Antwort des Servers für %1 ist zu groß."_s.arg(DavError::shown(request.url)));
        // The status decides, not reply->error(): Qt also sets an error for a 404, yet that is an
        // answer the caller wants to see. Without an answer the attribute is missing and toInt()
        // gives 0.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            // The aborts made above are already ruled out, so a cancelled operation here means the
            // transfer timeout. 30000 ms is shown as "30", 1500 ms as "1,5".
            if (reply->error() == QNetworkReply::OperationCanceledError ||
                reply->error() == QNetworkReply::TimeoutError)
                throw DavError(
                    DavError::Kind::Timeout,
                    u"Der Server %1 antwortet nicht (nach %2 Sekunden abgebrochen)."_s
                        .arg(DavError::shown(request.url))
                        .arg(QLocale(QLocale::German).toString(double(timeout.count()) / 1000.0)));
            throw networkError(reply->error(), request.url);
        }
        DavReply answer;
        answer.status = status;
        // The URL of this hop; as send() returns the last hop's reply, callers learn which address
        // finally answered.
        answer.url = request.url;
        answer.body = reply->readAll();
        for (const auto& [name, value] : reply->rawHeaderPairs())
            answer.headers.append({name, value});
        return answer;
    }

private:
    QNetworkAccessManager m_network;
};

DavClient::DavClient(const QUrl& origin, QString user, QString password, QByteArray pinnedSha256)
    : m_origin(origin.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment))
    , m_user(std::move(user))
    , m_password(std::move(password))
    , m_pin(std::move(pinnedSha256))
{
    const QString scheme = m_origin.scheme().toLower();
    if (!m_origin.isValid() || m_origin.host().isEmpty() ||
        (scheme != u"https" && scheme != u"http"))
        throw DavError(DavError::Kind::Protocol,
                       u"„%1“ ist keine Serveradresse (https://…)."_s.arg(DavError::shown(origin)));
    // Used twice: it permits plain http and makes the Exchange bypass any proxy.
    const bool loopback = isLoopback(m_origin.host());
    if (scheme == u"http" && !loopback)
        throw DavError(DavError::Kind::Insecure,
                       u"Unverschlüsselte Verbindungen (http://) sind nur zu diesem Rechner "
                       u"erlaubt; für %1 bitte https:// verwenden."_s.arg(m_origin.host()));
    if (m_origin.path().isEmpty())
        m_origin.setPath(u"/"_s);
    m_exchange = std::make_unique<Exchange>(loopback);
}

DavClient::~DavClient() = default;

bool DavClient::isLoopback(const QString& host)
{
    QHostAddress address;
    if (address.setAddress(host))
        return address.isLoopback();
    return host.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

// An empty result passed on to the constructor would mean "no pin", so a caller has to tell it
// apart from a valid digest first.
QByteArray DavClient::parseFingerprint(QStringView text)
{
    QByteArray hex;
    for (const QChar c : text) {
        if (c == u':' || c.isSpace())
            continue;
        // Characters beyond ASCII become 0, which is no hex digit; this keeps isxdigit() within
        // the range it is defined for. One bad character voids the whole input.
        if (!std::isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return {};
        hex += char(c.unicode());
    }
    // Only 64 digits make a SHA-256 digest; a 40-digit SHA-1 fingerprint gives an empty result.
    const QByteArray digest = QByteArray::fromHex(hex);
    return hex.size() == 64 && digest.size() == 32 ? digest : QByteArray();
}

// Only the URL changes from hop to hop; method, body and headers stay in `current`. A 3xx without
// a Location goes back to the caller as a normal answer.
DavReply DavClient::send(const DavRequest& request)
{
    DavRequest current = request;
    for (int redirects = 0;; ++redirects) {
        DavReply reply = sendOnce(current);
        const bool redirect = reply.status == 301 || reply.status == 302 || reply.status == 303 ||
                              reply.status == 307 || reply.status == 308;
        const QByteArray location = reply.header("Location");
        if (!redirect || location.isEmpty()) {
            if (reply.status == 401)
                throw DavError::fromStatus(401, current.url);
            return reply;
        }
        if (redirects == MaxRedirects)
            throw DavError(DavError::Kind::Protocol,
                           u"Der Server %1 leitet immer weiter um."_s.arg(m_origin.host()));
        // Relative to the hop that answered, not to the origin: "c/" from "/a/b" leads to "/a/c/".
        // The next sendOnce() checks the target's origin.
        current.url = DavHref::resolved(current.url, QString::fromUtf8(location));
        if (!current.url.isValid())
            throw DavError(
                DavError::Kind::Protocol,
                u"Der Server %1 leitet auf eine ungültige Adresse um."_s.arg(m_origin.host()));
    }
}

// The order matters: a foreign URL is refused before the credentials are even put together.
DavReply DavClient::sendOnce(const DavRequest& request)
{
    if (stopAsked())
        throw cancelled();
    if (!DavHref::sameOrigin(request.url, m_origin))
        throw DavError(DavError::Kind::ForeignHost,
                       u"Der Server verweist auf %1, einen anderen Server als den eingerichteten "
                       u"(%2). Ordalis sendet das Passwort nur an den eingerichteten Server; "
                       u"bitte das Konto mit dieser Adresse einrichten."_s.arg(
                           DavError::shown(request.url), m_origin.host()))
            .withTarget(request.url);
    // No user name means no Authorization header at all. Otherwise "a" and "b" are joined to "a:b"
    // and sent as "Basic YTpi".
    const QByteArray authorization =
        m_user.isEmpty() ? QByteArray()
                         : "Basic " + (m_user + u':' + m_password).toUtf8().toBase64();
    return m_exchange->run(request, authorization, m_pin, m_timeout);
}

// Depth 0 asks about the resource itself, depth 1 also about its direct members.
DavReply DavClient::propfind(const QUrl& url, int depth, const QByteArray& body)
{
    return send({"PROPFIND",
                 url,
                 body,
                 "application/xml; charset=utf-8",
                 {{"Depth", QByteArray::number(depth)}}});
}

DavReply DavClient::report(const QUrl& url, int depth, const QByteArray& body)
{
    return send({"REPORT",
                 url,
                 body,
                 "application/xml; charset=utf-8",
                 {{"Depth", QByteArray::number(depth)}}});
}
