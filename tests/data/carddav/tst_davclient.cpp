/*
 * Drives DavClient against live local servers and checks which requests leave it and which
 * DavError comes back when something goes wrong. One Radicale server is started before the tests
 * and shared; some tests put a DavProxy in front of it to count or hold up requests, while those
 * that stop the server or need TLS start their own. EXPECT_DAV_ERROR declares the optional error
 * that the lines after it read, and leaves the test at once when the call throws nothing. Error
 * texts are matched by German fragments, so rewording a message in the client can break a test
 * here.
 */
#include "DavClient.h"
#include "DavError.h"
#include "DavProxy.h"
#include "RadicaleServer.h"
#include "RedirectServer.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(DavError::Kind)

namespace {

// Body of the PROPFINDs in these tests, sent with depth 0: it asks for one property of one
// resource, so a good answer is a 207 with a single response.
const QByteArray Principal = "<propfind xmlns=\"DAV:\"><prop><current-user-principal/></prop>"
                             "</propfind>";

// Runs `call` and hands back the DavError it throws; a failed QVERIFY when
// it throws none.
#define EXPECT_DAV_ERROR(error, call)                                                              \
    std::optional<DavError> error;                                                                 \
    try {                                                                                          \
        call;                                                                                      \
    } catch (const DavError& thrown) {                                                             \
        error = thrown;                                                                            \
    }                                                                                              \
    QVERIFY2(error.has_value(), "no DavError")

// HTTP header names ignore case but QJsonObject keys do not, hence the scan instead of a lookup. A
// request without headers yields an empty object and so false.
bool hasAuthorization(const QJsonObject& request)
{
    const QJsonObject headers = request.value(u"headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        if (it.key().compare(u"Authorization", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

class TestDavClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the other slots and skips them when it fails, so the tests
    // below can rely on a running m_server.
    void initTestCase();
    void redirectOnTheSameServer();
    void wrongPassword();
    void redirectElsewhere_data();
    void redirectElsewhere();
    void plainHttp_data();
    void plainHttp();
    void certificate_data();
    void certificate();
    void timeout();
    void serverGone();
    void fingerprintText_data();
    void fingerprintText();

private:
    // Shared by the tests and left running between them; its log therefore holds the traces of
    // earlier tests too.
    RadicaleServer m_server;
};

void TestDavClient::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.error()));
}

// Radicale answers the well-known path with 301; the PROPFIND goes on to
// the new place as a PROPFIND, with its body.
void TestDavClient::redirectOnTheSameServer()
{
    DavClient client(m_server.url(), m_server.user(), m_server.password());
    // The client is set up with the root address and only this request names the well-known path,
    // so reply.url tells whether the redirect was followed: it must be the place that answered,
    // not the one asked.
    const DavReply reply = client.propfind(m_server.url(u"/.well-known/carddav"_s), 0, Principal);
    QCOMPARE(reply.status, 207);
    QCOMPARE(reply.url.path(), u"/"_s);
    const MultiStatus status = reply.multiStatus();
    QCOMPARE(status.responses().size(), 1);
    QCOMPARE(status.responses()[0].property(DavNs, u"current-user-principal")->hrefs,
             QStringList{u"/anna/"_s});
}

// One request, one 401, an error: never a second try with the same password.
void TestDavClient::wrongPassword()
{
    // The proxy passes requests on and records them. A silent retry inside the client would look
    // the same from the outside; only the count of one below tells them apart.
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    const QString wrong = u"falsch-Passwort-9"_s;
    DavClient client(proxy.url(), m_server.user(), wrong);
    EXPECT_DAV_ERROR(error, client.propfind(proxy.url(), 0, Principal));
    QCOMPARE(error->kind(), DavError::Kind::Unauthorized);
    QCOMPARE(error->status(), 401);
    QVERIFY(error->text().contains(u"Passwort"_s));
    QVERIFY(!error->text().contains(wrong));
    QCOMPARE(proxy.requests().size(), 1);
    // The server's log can lag behind its reply, so this check polls. It also has to come before
    // the two below: a password missing from the log means little until the failed login has been
    // written.
    QTRY_VERIFY(m_server.log().contains(u"Failed login attempt"_s));
    QVERIFY(!m_server.log().contains(wrong));
    QVERIFY(!m_server.log().contains(m_server.password()));
}

void TestDavClient::redirectElsewhere_data()
{
    QTest::addColumn<QString>("targetHost");
    QTest::addColumn<int>("status");

    QTest::newRow("another loopback address, 301") << u"127.0.0.2"_s << 301;
    QTest::newRow("another loopback address, 308") << u"127.0.0.2"_s << 308;
    QTest::newRow("the same address, another port") << u"127.0.0.1"_s << 307;
    QTest::newRow("a name for the same machine") << u"localhost"_s << 302;
}

// The server set up gets the password; the host it redirects to gets
// nothing, and the error names where the server pointed.
void TestDavClient::redirectElsewhere()
{
    QFETCH(QString, targetHost);
    QFETCH(int, status);

    RedirectServer redirect(targetHost, status);
    QVERIFY(redirect.isRunning());
    DavClient client(redirect.url(), m_server.user(), m_server.password());
    EXPECT_DAV_ERROR(error, client.propfind(redirect.url(u"/.well-known/carddav"_s), 0, Principal));
    QCOMPARE(error->kind(), DavError::Kind::ForeignHost);
    // The target in the error is the full address the server pointed to, port and path included,
    // which a caller needs to show where the redirect leads.
    QCOMPARE(error->target().host(), targetHost);
    QCOMPARE(error->target().port(), int(redirect.targetPort()));
    QCOMPARE(error->target().path(), u"/.well-known/carddav"_s);
    QVERIFY(error->text().contains(u"anderen Server"_s));

    // The first server must have been asked exactly once and with credentials. Without that check,
    // a client that never sends a password would pass the test as well.
    const QList<QJsonObject> asked = redirect.requests(u"redirector"_s);
    QCOMPARE(asked.size(), 1);
    QVERIFY(hasAuthorization(asked[0]));
    // Looked at before the count, so that leaked credentials fail with their own message and not
    // merely as a wrong number of requests.
    for (const QJsonObject& request : redirect.requests(u"target"_s))
        QVERIFY2(!hasAuthorization(request), "credentials reached the other host");
    QCOMPARE(redirect.requests(u"target"_s).size(), 0);
}

void TestDavClient::plainHttp_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("127.0.0.1") << u"127.0.0.1"_s << true;
    QTest::newRow("127.1.2.3") << u"127.1.2.3"_s << true;
    QTest::newRow("localhost") << u"localhost"_s << true;
    // The brackets belong to the URL syntax for IPv6 addresses: the host is pasted in front of a
    // colon and the port.
    QTest::newRow("::1") << u"[::1]"_s << true;
    // Reaches this machine's servers, but is no loopback address.
    QTest::newRow("0.0.0.0") << u"0.0.0.0"_s << false;
    QTest::newRow("a name") << u"ordalis-test.invalid"_s << false;
    QTest::newRow("a name ending in localhost") << u"localhost.invalid"_s << false;
}

// Plain http anywhere but to this machine is refused before any request.
void TestDavClient::plainHttp()
{
    QFETCH(QString, host);
    QFETCH(bool, allowed);

    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    const QUrl url(u"http://%1:%2/"_s.arg(host).arg(proxy.port()));
    // For an allowed host it is enough that the constructor does not throw; an exception leaving
    // the test function would fail it. No request is sent, so nothing has to listen on that
    // address.
    if (allowed) {
        DavClient client(url, m_server.user(), m_server.password());
        return;
    }
    // Construction and request stand in one expression, so the refusal may come from either of
    // them.
    EXPECT_DAV_ERROR(
        error, DavClient(url, m_server.user(), m_server.password()).propfind(url, 0, Principal));
    QCOMPARE(error->kind(), DavError::Kind::Insecure);
    QVERIFY(error->text().contains(u"https://"_s));
    QCOMPARE(proxy.requests().size(), 0);
}

void TestDavClient::certificate_data()
{
    QTest::addColumn<bool>("pinned");
    // Read without looking at pinned, so it has to stay false wherever pinned is false: it alone
    // chooses the branch that expects success.
    QTest::addColumn<bool>("pinRight");

    QTest::newRow("no pin") << false << false;
    QTest::newRow("its pin") << true << true;
    QTest::newRow("another certificate's pin") << true << false;
}

// A self-signed certificate is refused with its fingerprint; pinned, it is
// accepted, and only that one.
void TestDavClient::certificate()
{
    QFETCH(bool, pinned);
    QFETCH(bool, pinRight);

    RadicaleServer tls(RadicaleServer::Tls);
    QVERIFY2(tls.start(), qPrintable(tls.error()));
    const QByteArray digest = tls.certificateSha256();
    QCOMPARE(digest.size(), 32);
    // Stays empty in the row without a pin, and the client is then expected to refuse the
    // self-signed certificate like any other.
    QByteArray pin;
    // The wrong pin is a real SHA-256 digest of 32 bytes, so it can be refused only for its value
    // and not for its length.
    if (pinned)
        pin = pinRight ? digest : QCryptographicHash::hash("another", QCryptographicHash::Sha256);
    DavClient client(tls.url(), tls.user(), tls.password(), pin);

    if (pinRight) {
        QCOMPARE(client.propfind(tls.url(), 0, Principal).status, 207);
        return;
    }
    EXPECT_DAV_ERROR(error, client.propfind(tls.url(), 0, Principal));
    QCOMPARE(error->kind(), DavError::Kind::UntrustedCertificate);
    QCOMPARE(error->fingerprint(), digest);
    // The message must show the digest as upper-case pairs joined by colons: 32 bytes give 64
    // digits and 31 colons, 95 characters.
    const QString shown = QString::fromLatin1(digest.toHex(':').toUpper());
    QVERIFY2(error->text().contains(shown), qPrintable(error->text()));
    QVERIFY(error->text().contains(u"selbst signiert"_s));
    // The server never saw a request, so never the password.
    QVERIFY(!tls.log().contains(u"PROPFIND request"_s));
}

void TestDavClient::timeout()
{
    DavProxy proxy(m_server.port());
    QVERIFY(proxy.isRunning());
    proxy.set(u"hang"_s);
    DavClient client(proxy.url(), m_server.user(), m_server.password());
    // The limit is 400 ms, while the check on the clock allows 10 s: a slow machine still passes,
    // but a client that ignores the limit and waits far longer does not.
    client.setTimeout(std::chrono::milliseconds(400));
    QElapsedTimer clock;
    clock.start();
    EXPECT_DAV_ERROR(error, client.propfind(proxy.url(), 0, Principal));
    QCOMPARE(error->kind(), DavError::Kind::Timeout);
    QVERIFY(error->text().contains(u"antwortet nicht"_s));
    QVERIFY(clock.elapsed() < 10000);
    proxy.set(u"hang"_s, false);
}

// A server gone in the middle is an error, and the client works again
// once it is back.
void TestDavClient::serverGone()
{
    // A server of its own, because stopping m_server would take it away from the tests that
    // follow.
    RadicaleServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    DavClient client(server.url(), server.user(), server.password());
    QCOMPARE(client.propfind(server.url(), 0, Principal).status, 207);
    server.stop();
    EXPECT_DAV_ERROR(error, client.propfind(server.url(), 0, Principal));
    QCOMPARE(error->kind(), DavError::Kind::Unreachable);
    QVERIFY(error->text().contains(u"nicht erreichbar"_s));
    // The same client object is used after the restart on purpose: a new one would not show that
    // the failed request left nothing behind that blocks the next.
    QVERIFY2(server.start(), qPrintable(server.error()));
    QCOMPARE(client.propfind(server.url(), 0, Principal).status, 207);
}

void TestDavClient::fingerprintText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // 32 bytes of 0xAB written as 64 hex digits, "abab" and so on. The valid rows spell these same
    // bytes, so one expected value serves them all.
    const QString hex = QString::fromLatin1(QByteArray(32, '\xab').toHex());
    QTest::newRow("plain hex") << hex << true;
    QTest::newRow("upper case with colons")
        << QString::fromLatin1(QByteArray(32, '\xab').toHex(':').toUpper()) << true;
    QTest::newRow("spaces") << QString::fromLatin1(QByteArray(32, '\xab').toHex(' ')) << true;
    // 62 digits are 31 bytes, one short of a SHA-256 digest.
    QTest::newRow("too short") << hex.left(62) << false;
    QTest::newRow("SHA-1 length") << hex.left(40) << false;
    // 63 digits and a "g" make the right length of 64, so only the check of the digits themselves
    // can refuse this text.
    QTest::newRow("not hex") << hex.left(63) + u'g' << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDavClient::fingerprintText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);

    // Text that is no fingerprint gives an empty array, the same value the certificate test passes
    // for "no pin"; a caller has to tell the two apart before using the result.
    QCOMPARE(DavClient::parseFingerprint(text), valid ? QByteArray(32, '\xab') : QByteArray());
}

QTEST_GUILESS_MAIN(TestDavClient)
#include "tst_davclient.moc"
