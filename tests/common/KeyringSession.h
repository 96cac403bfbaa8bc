#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <optional>
#include <utility>
#include <vector>

// A private desktop session for the secret store: a D-Bus session bus of
// its own and, for Unlocked, gnome-keyring-daemon serving the Secret
// Service on it with its login keyring unlocked (created with a password
// fed on its standard input). HOME and the XDG folders point into a
// temporary folder of the fixture, so what the keyring writes stays there
// (home()). BusWithoutSecrets is the bus alone, with no service to start:
// a desktop without any secret store.
//
//   KeyringSession session;          // in initTestCase, before anything uses D-Bus
//   QVERIFY2(session.isRunning(), qPrintable(session.error()));
//   session.enter();                 // this process now talks to that bus
//   process.setProcessEnvironment(session.environment());   // or a child does
//
// The destructor ends the daemons and puts this process's variables back.
class KeyringSession final
{
public:
    enum Kind
    {
        Unlocked,
        BusWithoutSecrets,
    };

    explicit KeyringSession(Kind kind = Unlocked)
    {
        for (const char* folder : {"home", "home/.local/share", "home/.config", "home/.cache",
                                   "home/.local/state", "runtime"})
            QDir().mkpath(m_dir.filePath(QString::fromLatin1(folder)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("HOME"), home());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home() + u"/.local/share");
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + u"/.config");
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), home() + u"/.cache");
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), home() + u"/.local/state");
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                             m_dir.filePath(QStringLiteral("runtime")));
        m_environment.remove(QStringLiteral("DISPLAY"));
        m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (startBus() && kind == Unlocked)
            startKeyring();
    }
    ~KeyringSession()
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                qputenv(name.constData(), *value);
            else
                qunsetenv(name.constData());
        }
        for (QProcess* process : {&m_keyring, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    bool isRunning() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    // The folder HOME and the XDG folders are in.
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    QString folder() const { return m_dir.path(); }
    QProcessEnvironment environment() const { return m_environment; }

    // Makes this process use the session (its bus, HOME and XDG folders).
    void enter()
    {
        for (const QString& name :
             {QStringLiteral("HOME"), QStringLiteral("XDG_DATA_HOME"),
              QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("XDG_CACHE_HOME"),
              QStringLiteral("XDG_STATE_HOME"), QStringLiteral("XDG_RUNTIME_DIR"),
              QStringLiteral("DBUS_SESSION_BUS_ADDRESS")}) {
            const QByteArray key = name.toLatin1();
            m_saved.emplace_back(key, qEnvironmentVariableIsSet(key.constData())
                                          ? std::optional<QByteArray>(qgetenv(key.constData()))
                                          : std::nullopt);
            qputenv(key.constData(), m_environment.value(name).toUtf8());
        }
    }

private:
    bool startBus()
    {
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("no bus configuration"));
        // A session bus that starts no service by itself.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                   "<busconfig><type>session</type><listen>unix:path=" +
                   QFile::encodeName(m_dir.filePath(QStringLiteral("bus"))) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        file.close();
        m_bus.setProcessEnvironment(m_environment);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        if (!m_bus.waitForStarted(10000))
            return fail(QStringLiteral("dbus-daemon did not start"));
        while (!m_bus.canReadLine() && m_bus.waitForReadyRead(10000)) {
        }
        const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
        if (address.isEmpty())
            return fail(QStringLiteral("dbus-daemon gave no address"));
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        return true;
    }

    bool startKeyring()
    {
        m_keyring.setProcessEnvironment(m_environment);
        m_keyring.setProcessChannelMode(QProcess::MergedChannels);
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                         QStringLiteral("--foreground")});
        if (!m_keyring.waitForStarted(10000))
            return fail(QStringLiteral("gnome-keyring-daemon did not start"));
        m_keyring.write("Schlüsselbund-Passwort");
        m_keyring.waitForBytesWritten(5000);
        m_keyring.closeWriteChannel();
        // Ready once the Secret Service has its name on the bus.
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QProcess ask;
            ask.setProcessEnvironment(m_environment);
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                       QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/"),
                       QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                       QStringLiteral("string:org.freedesktop.secrets")});
            ask.waitForFinished(5000);
            const QByteArray answer = ask.readAllStandardOutput() + ask.readAllStandardError();
            m_lastAnswer = answer;
            if (answer.contains("boolean true"))
                return true;
            if (m_keyring.state() == QProcess::NotRunning)
                return fail(QStringLiteral("gnome-keyring-daemon ended: ") +
                            QString::fromUtf8(m_keyring.readAll() + m_lastAnswer));
            QThread::msleep(50);
        }
        return fail(QStringLiteral("no Secret Service on the bus: ") +
                    QString::fromUtf8(m_keyring.readAll() + m_lastAnswer));
    }

    bool fail(const QString& why)
    {
        m_error = why;
        return false;
    }

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_error;
    QByteArray m_lastAnswer;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> m_saved;
};
