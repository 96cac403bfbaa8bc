/*
 * Checks which QT_QPA_PLATFORM value a DesktopPlatform leaves in the environment and whether it
 * reports X11 as reachable. One Xvfb, started before the first row, serves the whole run, and its
 * display name replaces the placeholder in the data. Each row sets or unsets both variables,
 * constructs the object and reads the environment back; cleanup() then writes the saved values
 * over whatever the row left.
 */
#include "DesktopPlatform.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <optional>

// The window system the program picks before it starts, with an X server of
// the test's own.
class TestDesktopPlatform : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void choice_data();
    void choice();

private:
    QProcess m_xvfb;
    QByteArray m_display;
    QByteArray m_savedPlatform;
    QByteArray m_savedDisplay;
};

namespace {

// Unsetting is kept apart from setting an empty value, because the data has a row for each.
void setOrUnset(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

std::optional<QByteArray> readEnv(const char* name)
{
    // qgetenv() returns an empty array for an unset variable as well as for an empty one, so only
    // this check tells the two apart.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

} // namespace

void TestDesktopPlatform::initTestCase()
{
    m_savedPlatform = qgetenv("QT_QPA_PLATFORM");
    m_savedDisplay = qgetenv("DISPLAY");
    // Xvfb writes the number of the display it took to standard output.
    // -noreset: the server does not start over each time a row's probe
    // disconnects.
    m_xvfb.start("Xvfb",
                 {"-displayfd", "1", "-noreset", "-screen", "0", "320x200x24", "-nolisten", "tcp"});
    QVERIFY2(m_xvfb.waitForStarted(), "Xvfb is missing");
    // The number may arrive in pieces, so this waits for a whole line; a wait that times out or
    // ends with the process fails instead of looping on.
    while (!m_xvfb.canReadLine())
        QVERIFY2(m_xvfb.waitForReadyRead(20000), "Xvfb took no display");
    // Turns a line such as "99\n" into ":99", the form DISPLAY takes.
    m_display = ':' + m_xvfb.readLine().trimmed();
}

void TestDesktopPlatform::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished();
}

void TestDesktopPlatform::cleanup()
{
    qputenv("QT_QPA_PLATFORM", m_savedPlatform);
    qputenv("DISPLAY", m_savedDisplay);
}

void TestDesktopPlatform::choice_data()
{
    // std::nullopt: the variable is not set at all. "<x>": the test's X
    // server.
    QTest::addColumn<std::optional<QByteArray>>("platform");
    QTest::addColumn<std::optional<QByteArray>>("display");
    QTest::addColumn<std::optional<QByteArray>>("chosen");

    const std::optional<QByteArray> unset;
    const QByteArray server = "<x>";
    QTest::newRow("not chosen, X answers")
        << unset << std::optional(server) << std::optional<QByteArray>("xcb");
    QTest::newRow("chosen empty, X answers")
        << std::optional<QByteArray>("") << std::optional(server)
        << std::optional<QByteArray>("xcb");
    QTest::newRow("Wayland chosen") << std::optional<QByteArray>("wayland") << std::optional(server)
                                    << std::optional<QByteArray>("wayland");
    QTest::newRow("offscreen chosen")
        << std::optional<QByteArray>("offscreen") << std::optional(server)
        << std::optional<QByteArray>("offscreen");
    QTest::newRow("nobody answers") << unset << std::optional<QByteArray>(":4711") << unset;
    QTest::newRow("no display") << unset << unset << unset;
}

void TestDesktopPlatform::choice()
{
    QFETCH(std::optional<QByteArray>, platform);
    QFETCH(std::optional<QByteArray>, display);
    QFETCH(std::optional<QByteArray>, chosen);
    if (display == "<x>")
        display = m_display;
    // The row needs a display on which nobody answers, so a socket with that number fails it
    // early.
    if (display == ":4711")
        QVERIFY(!QFile::exists(QDir::tempPath() + "/.X11-unix/X4711"));

    setOrUnset("QT_QPA_PLATFORM", platform);
    setOrUnset("DISPLAY", display);
    const DesktopPlatform desktop;
    QCOMPARE(readEnv("QT_QPA_PLATFORM"), chosen);
    // An unset optional never equals "xcb", so the rows without a server expect false; so do
    // Wayland and offscreen, although the X server is running.
    QCOMPARE(desktop.x11Reachable(), chosen == "xcb");
}

QTEST_MAIN(TestDesktopPlatform)
#include "tst_desktopplatform.moc"
