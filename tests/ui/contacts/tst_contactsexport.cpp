#include "WindowFixture.h"

#include <QFileDialog>
#include <QLineEdit>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

// The window's export (Ctrl+E) onto a file that is already there: the
// file dialog asks before replacing it, and the export then treats it as
// the command line does, keeping a private file private and refusing a
// pipe with its reason in the error box instead of waiting on it.
class TestContactsExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void exportOntoWhatStandsThere_data();
    void exportOntoWhatStandsThere();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Windows> m_windows;
};

void TestContactsExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString addressFile = m_dir->filePath(u"Ordalis.tamru"_s);
    writeFile(addressFile, HeaderLine + "1|Zoe|030||||\r\n2|Bert||||\r\n");
    m_windows = std::make_unique<Windows>(addressFile);
    QVERIFY(m_windows->show());
}

void TestContactsExport::cleanup()
{
    m_windows.reset();
    m_dir.reset();
}

void TestContactsExport::exportOntoWhatStandsThere_data()
{
    QTest::addColumn<bool>("pipe");
    QTest::addColumn<QString>("error");
    QTest::newRow("a private file") << false << QString();
    QTest::newRow("a pipe") << true << u"ist eine Pipe (FIFO), keine Datei."_s;
}

void TestContactsExport::exportOntoWhatStandsThere()
{
    QFETCH(bool, pipe);
    QFETCH(QString, error);
    const QString target = m_dir->filePath(u"k.vcf"_s);
    const QByteArray native = QFile::encodeName(target);
    if (pipe) {
        QCOMPARE(::mkfifo(native.constData(), 0600), 0);
    } else {
        writeFile(target, "old");
        QCOMPARE(::chmod(native.constData(), 0600), 0);
    }

    // The dialog's own question before it replaces a file: "Yes".
    bool replaceAsked = false;
    QTimer replace;
    connect(&replace, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && qobject_cast<QFileDialog*>(box->parentWidget()) &&
            box->button(QMessageBox::Yes)) {
            replaceAsked = true;
            box->button(QMessageBox::Yes)->click();
        }
    });
    replace.start(10);
    ModalAnswer errorBox(u"ErrorBox"_s, u"OK"_s);
    ModalAnswer dialog(u"ExportDialog"_s, u"Speichern"_s, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(shown);
        auto* name = shown->findChild<QLineEdit*>(u"fileNameEdit"_s);
        QVERIFY(name);
        name->setText(target);
    });
    TForm1& form = m_windows->main();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.StringGrid->setFocus();
    QTest::keyClick(form.StringGrid, Qt::Key_E, Qt::ControlModifier);
    QVERIFY(dialog.seen());
    QVERIFY(replaceAsked);

    struct stat info
    {};
    QCOMPARE(::lstat(native.constData(), &info), 0);
    QCOMPARE(errorBox.seen(), pipe);
    if (pipe) {
        QVERIFY2(errorBox.text().contains(error), qPrintable(errorBox.text()));
        QVERIFY(S_ISFIFO(info.st_mode));
    } else {
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
        QVERIFY(readFile(target).contains("FN:Zoe\r\n"));
    }
}

QTEST_MAIN(TestContactsExport)
#include "tst_contactsexport.moc"
