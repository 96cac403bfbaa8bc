/*
 * Checks how file paths travel from one InstanceChannel user to another, and which of them
 * survive. filesFrom is tested directly on raw messages; the other tests go through a real local
 * socket, where sendTo or a plain QLocalSocket writes and a listening channel answers with
 * filesArrived. Both ends live in one thread, so the tests have to keep the event loop turning
 * while they wait. The address file's path decides which channel a sender reaches.
 */
#include "InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// The channel a later start hands its files through: only what a file
// manager would send gets through, from any sender.
class TestInstanceChannel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void onlyExistingRegularFiles_data();
    void onlyExistingRegularFiles();
    void filesReachTheRunningCopy();
    void oversizedMessageIsDropped();
    void secondCopyDoesNotListen();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The one path that exists as a regular file, and so the only one expected to come through.
    QString m_card;
    QString m_addressFile;
};

void TestInstanceChannel::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_card = m_dir->filePath(u"a.vcf"_s);
    QFile card(m_card);
    QVERIFY(card.open(QIODevice::WriteOnly));
    card.write("BEGIN:VCARD\r\nEND:VCARD\r\n");
    m_addressFile = m_dir->filePath(u"Ordalis.tamru"_s);
}

void TestInstanceChannel::cleanup()
{
    // Deletes the folder together with the card in it.
    m_dir.reset();
}

void TestInstanceChannel::onlyExistingRegularFiles_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("passes");

    // The data function runs before init, when m_card has no path yet; the empty message is a mark
    // that the test replaces.
    QTest::newRow("a card") << QByteArray() << true;
    QTest::newRow("relative path") << QByteArray("a.vcf\n") << false;
    QTest::newRow("missing file") << QByteArray("/nonexistent/a.vcf\n") << false;
    QTest::newRow("folder") << QByteArray("/tmp\n") << false;
    QTest::newRow("device") << QByteArray("/dev/zero\n") << false;
    // The length is given because the array would otherwise end at the NUL: 9 bytes of path, the
    // NUL, 4 bytes and the line break make 15.
    QTest::newRow("NUL inside") << QByteArray("/dev/zero\0/etc\n", 15) << false;
}

void TestInstanceChannel::onlyExistingRegularFiles()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, passes);
    // The card is named twice but expected once, so repeated paths must be merged.
    if (message.isEmpty())
        message = m_card.toUtf8() + "\n" + m_card.toUtf8() + "\n";
    const QStringList files = InstanceChannel::filesFrom(message);
    QCOMPARE(files, passes ? QStringList{m_card} : QStringList{});
}

void TestInstanceChannel::filesReachTheRunningCopy()
{
    InstanceChannel running(m_addressFile);
    QVERIFY(running.listening());
    // No channel listens for this other address file, so sending has to report failure.
    QVERIFY(!InstanceChannel::sendTo(m_dir->filePath(u"Andere.tamru"_s), {m_card}));
    QSignalSpy arrived(&running, &InstanceChannel::filesArrived);
    // The sender waits for the copy to read; the copy reads in its loop.
    bool sent = false;
    QTimer::singleShot(0, [&] {
        sent = InstanceChannel::sendTo(m_addressFile, {m_card, u"/dev/zero"_s});
    });
    QTRY_COMPARE(arrived.size(), 1);
    QVERIFY(sent);
    // The device path is dropped on the way without spoiling the card sent beside it.
    QCOMPARE(arrived[0][0].toStringList(), QStringList{m_card});
}

void TestInstanceChannel::oversizedMessageIsDropped()
{
    InstanceChannel running(m_addressFile);
    QSignalSpy arrived(&running, &InstanceChannel::filesArrived);
    QLocalSocket socket;
    socket.connectToServer(running.serverName());
    QVERIFY(socket.waitForConnected(1000));
    QByteArray flood;
    // Each line is a valid path, so size alone can be the reason for rejection. The loop stops at
    // the first length above MaxMessage.
    while (flood.size() <= InstanceChannel::MaxMessage)
        flood += m_card.toUtf8() + '\n';
    socket.write(flood);
    socket.flush();
    QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
    // Leaves time for a late signal; checking at once could pass before it came.
    QTest::qWait(50);
    QCOMPARE(arrived.size(), 0);
}

void TestInstanceChannel::secondCopyDoesNotListen()
{
    InstanceChannel first(m_addressFile);
    const InstanceChannel second(m_addressFile);
    QVERIFY(first.listening());
    QVERIFY(!second.listening());
    QSignalSpy arrived(&first, &InstanceChannel::filesArrived);
    QTimer::singleShot(0, [&] { InstanceChannel::sendTo(m_addressFile, {m_card}); });
    // The second channel is still alive here, and the message must reach the first all the same.
    QTRY_COMPARE(arrived.size(), 1);
}

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
