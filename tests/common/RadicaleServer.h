/*
 * Runs Radicale as a child process and hides behind start() the wait until it can be reached. The
 * constructor settles what stays the same for the fixture's life: the port, the first user and,
 * with Tls, the key and certificate. Each start() that finds no process running writes the
 * configuration anew from these, launches the interpreter and then probes the port. Because port
 * and folder outlive the process, stop() followed by start() brings back the same address, users
 * and cards. Failures end up as text in error(), those of the constructor too, so a suite checks
 * the result of start() first.
 */
#pragma once

#include "DavScript.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

// A real CardDAV server for a suite: Debian's Radicale on a free loopback
// port of 127.0.0.1, with a storage folder and a plain-text password file of
// its own in a temporary folder that goes with the fixture. One user,
// user() with password(), exists from the start; addUser() adds more.
//
//   RadicaleServer server;                 // or RadicaleServer(RadicaleServer::Tls)
//   QVERIFY2(server.start(), qPrintable(server.error()));
//   DavClient client(server.url(), server.user(), server.password());
//   server.stop();                         // the server gone, mid-test
//   QVERIFY(server.start());               // back, same port and storage
//
// With Tls, a self-signed certificate for 127.0.0.1 is made by openssl
// when the fixture is built; certificateSha256() is its digest. stop() and
// the destructor end the server.
class RadicaleServer final
{
public:
    enum Transport
    {
        Plain,
        Tls,
    };

    explicit RadicaleServer(Transport transport = Plain)
        : m_tls(transport == Tls)
    {
        m_port = freePort();
        addUser(user(), password());
        if (m_tls)
            makeCertificate();
    }
    // Ends the server while its folder still exists: the members, m_dir among them, are destroyed
    // only after this body.
    ~RadicaleServer() { stop(); }
    RadicaleServer(const RadicaleServer&) = delete;
    RadicaleServer& operator=(const RadicaleServer&) = delete;

    static QString user() { return QStringLiteral("anna"); }
    static QString password() { return QStringLiteral("Geheim-42 ä"); }

    quint16 port() const { return m_port; }
    // `path` must begin with a slash, since QUrl holds a relative path after a host to be invalid.
    QUrl url(const QString& path = QStringLiteral("/")) const
    {
        QUrl url;
        url.setScheme(m_tls ? QStringLiteral("https") : QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(m_port);
        url.setPath(path);
        return url;
    }
    // The folder every test folder of the fixture lies in.
    QString folder() const { return m_dir.path(); }
    QString storageFolder() const { return m_dir.filePath(QStringLiteral("storage")); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("radicale.log")); }
    QByteArray certificateSha256() const { return m_certificateSha256; }
    QString error() const { return m_error; }

    // Adds one `name:secret` line in UTF-8, unencrypted as writeConfig() declares it. The name
    // must hold no colon, because the first one ends it. Appending keeps the earlier users, and
    // start() leaves this file alone.
    void addUser(const QString& name, const QString& secret)
    {
        QFile file(m_dir.filePath(QStringLiteral("users")));
        if (file.open(QIODevice::Append))
            file.write((name + u':' + secret + u'\n').toUtf8());
    }

    // Starts the server and waits until it accepts connections; false with
    // error() set when it does not within 20 s.
    bool start()
    {
        if (m_process.state() != QProcess::NotRunning)
            return true;
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder"));
        // No fail() here: makeCertificate() has already put its reason in m_error, and a new text
        // would hide it.
        if (m_tls && m_certificateSha256.isEmpty())
            return false;
        writeConfig();
        m_process.setProgram(debianPython());
        m_process.setArguments({QStringLiteral("-m"), QStringLiteral("radicale"),
                                QStringLiteral("--config"),
                                m_dir.filePath(QStringLiteral("config"))});
        // Appended, so that after a restart log() still shows the earlier runs as well.
        m_process.setStandardOutputFile(logFile(), QIODevice::Append);
        m_process.setStandardErrorFile(logFile(), QIODevice::Append);
        m_process.start();
        // This only tells that the interpreter runs; the port opens some time later, hence the
        // probing below.
        if (!m_process.waitForStarted(10000))
            return fail(QStringLiteral("python3 did not start: ") + m_process.errorString());
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (m_process.state() == QProcess::NotRunning)
                return fail(QStringLiteral("Radicale ended: ") + log());
            // A bare TCP connection is enough for both transports: no TLS handshake and no request
            // is made, only the listening port is tested.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        // Without this the process would still count as running, and the next start() would return
        // true at once for a server that never answered.
        stop();
        return fail(QStringLiteral("Radicale does not answer: ") + log());
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Asks first, so that Radicale can finish in order, and kills only after 5 s. Waiting also
        // brings m_process to NotRunning, which start() needs to launch it again.
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    QString log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    static quint16 freePort()
    {
        // Port 0 lets the system choose a free one. The probe stops listening when it goes out of
        // scope, which leaves the port for Radicale to bind.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    // Sets the digest as its last step, so with Tls an empty m_certificateSha256 means that some
    // step failed; start() relies on that.
    void makeCertificate()
    {
        const QString certificate = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        // `-nodes` leaves the key without a passphrase, as nobody could type one when the server
        // loads it. The subjectAltName carries the IP address because url() names the host by it,
        // and clients compare the two.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")),
                       QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                       QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        // Also taken when openssl could not be started; the message then ends after the colon, as
        // there is no error output.
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl failed: ") +
                      QString::fromUtf8(openssl.readAllStandardError());
            return;
        }
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certificate);
        if (certificates.isEmpty()) {
            m_error = QStringLiteral("no certificate made");
            return;
        }
        m_certificateSha256 = certificates.first().digest(QCryptographicHash::Sha256);
    }

    void writeConfig()
    {
        QFile config(m_dir.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        QByteArray text = "[server]\nhosts = 127.0.0.1:" + QByteArray::number(m_port) + "\n";
        if (m_tls)
            text += "ssl = True\ncertificate = " +
                    QFile::encodeName(m_dir.filePath(QStringLiteral("cert.pem"))) +
                    "\nkey = " + QFile::encodeName(m_dir.filePath(QStringLiteral("key.pem"))) +
                    "\n";
        // `delay = 0` keeps tests of a refused login from waiting. Masking keeps passwords out of
        // the log, whose text start() copies into its error messages.
        text += "[auth]\ntype = htpasswd\nhtpasswd_encryption = plain\ndelay = 0\n"
                "htpasswd_filename = " +
                QFile::encodeName(m_dir.filePath(QStringLiteral("users"))) +
                "\n[storage]\nfilesystem_folder = " + QFile::encodeName(storageFolder()) +
                "\n[web]\ntype = none\n[logging]\nlevel = info\nmask_passwords = True\n";
        config.write(text);
    }

    bool m_tls;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QProcess m_process;
    // Empty for Plain, and for Tls when no certificate could be made.
    QByteArray m_certificateSha256;
    // The latest failure; a start() that succeeds does not clear it, so it tells something only
    // after a false result.
    QString m_error;
};
