#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Where the Python helpers of the server suites lie, and the interpreter
// that runs them: Debian's, which has Radicale's modules (a python3 of
// another installation on the path may not).
inline QString davScript(const QString& name)
{
    return QStringLiteral(ORDALIS_TEST_COMMON_DIR "/dav/") + name;
}

inline QString debianPython()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// A helper that runs until the fixture ends and says on its first line
// where it listens.
class ScriptProcess
{
public:
    ScriptProcess() = default;
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;
    ~ScriptProcess() { stop(); }

    // Starts `script` with `arguments` and returns its first line of output
    // (empty when it did not start or said nothing within 15 s).
    QByteArray start(const QString& script, const QStringList& arguments)
    {
        m_process.setProgram(debianPython());
        m_process.setArguments(QStringList{davScript(script)} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(15000))
            return {};
        while (!m_process.canReadLine() && m_process.waitForReadyRead(15000)) {
        }
        return m_process.readLine().trimmed();
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};
