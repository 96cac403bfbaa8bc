/*
 * Checks the error box's texts, its exception guard, the skin lookup and the German translations,
 * without a main window. Qt Test runs a slot once for each row its _data partner adds, so a new
 * case is a new row. Where a call opens a modal box, a ModalAnswer is created first, because the
 * call returns only after the box is closed; the test then asks it what it saw.
 */
#include "ErrorBox.h"
#include "FileError.h"
#include "Program.h"
#include "VisualStyle.h"

#include "WindowFixture.h"

#include <QLineEdit>
#include <QMenu>

// The last-resort error box and the embedded skin.
class TestErrorBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caption_data();
    void caption();
    void fullStop_data();
    void fullStop();
    void guardShowsTheErrorAndGoesOn();
    void styleIsFoundWithoutRegardToCase();
    void missingStyleIsReported();
    void platformTextsAreGerman();
};

void TestErrorBox::caption_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("caption");
    QTest::newRow("plain") << "/opt/x/Ordalis"
                           << "Ordalis";
    QTest::newRow("extension dropped") << "/opt/x/Ordalis.exe"
                                       << "Ordalis";
    // The first letter stays and the rest is lowered, so ORDALIS gives Ordalis.
    QTest::newRow("upper case") << "/opt/x/ORDALIS.BIN"
                                << "Ordalis";
    QTest::newRow("first letter kept") << "/opt/x/ordalis"
                                       << "ordalis";
    QTest::newRow("first full stop") << "/opt/x/Ordalis.v2.exe"
                                     << "Ordalis";
}

void TestErrorBox::caption()
{
    QFETCH(QString, path);
    QFETCH(QString, caption);
    QCOMPARE(ErrorBox::captionFor(path), caption);
}

void TestErrorBox::fullStop_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Datei nicht gefunden"
                            << "Datei nicht gefunden.";
    QTest::newRow("digit") << "E/A-Fehler 32"
                           << "E/A-Fehler 32.";
    QTest::newRow("full stop") << "Fertig."
                               << "Fertig.";
    // A stop is added when the last character sorts after the full stop (0x2E): ! is 0x21 and ) is
    // 0x29, so both stay as they are, while / is 0x2F and gets one.
    QTest::newRow("exclamation mark sorts before") << "Achtung!"
                                                   << "Achtung!";
    QTest::newRow("closing parenthesis sorts before") << "Fehler (5)"
                                                      << "Fehler (5)";
    QTest::newRow("slash sorts after") << "a/"
                                       << "a/.";
    // With no last character to look at, the text stays empty.
    QTest::newRow("empty") << ""
                           << "";
}

void TestErrorBox::fullStop()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBox::withFullStop(text), shown);
}

void TestErrorBox::guardShowsTheErrorAndGoesOn()
{
    ModalAnswer box("ErrorBox", "OK");
    bool after = false;
    // An exception that left guard() would end this slot before the flag is set.
    ErrorBox::guard([] { throw FileError(FileError::AccessDenied); });
    after = true;
    QVERIFY(after);
    QVERIFY(box.seen());
    QCOMPARE(box.text(), QStringLiteral("Dateizugriff verweigert."));
    QCOMPARE(box.caption(), QStringLiteral("tst_errorbox"));
}

void TestErrorBox::styleIsFoundWithoutRegardToCase()
{
    // The result has the resource's own spelling, whatever the case of the name asked for.
    QCOMPARE(VisualStyle::find("tamru3"), QStringLiteral(":/styles/Tamru3.qss"));
    QCOMPARE(VisualStyle::find("TAMRU3"), QStringLiteral(":/styles/Tamru3.qss"));
    QVERIFY(VisualStyle::apply(*qApp, "Tamru3"));
    QVERIFY(qApp->styleSheet().contains("#StringGrid"));
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor("#2F6B73"));
}

void TestErrorBox::missingStyleIsReported()
{
    ModalAnswer box("StyleMissing", QString::fromUtf8("S&chließen"));
    QVERIFY(!VisualStyle::apply(*qApp, "Tamru4"));
    QVERIFY(box.seen());
    QCOMPARE(box.caption(), QStringLiteral("Fehler"));
    QCOMPARE(box.text(), QStringLiteral("Stil 'Tamru4' nicht gefunden"));
    QCOMPARE(box.buttons(), QStringList{QString::fromUtf8("S&chließen")});
}

void TestErrorBox::platformTextsAreGerman()
{
    Program::prepare(*qApp);
    QLineEdit box;
    // The caller owns the menu. Declared after the line edit, it is destroyed first, before its
    // parent could delete it too.
    std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList items;
    // Qt puts the shortcut behind a tab in the action's text, so only the part before it is
    // compared.
    for (const QAction* action : menu->actions())
        items << action->text().section(u'\t', 0, 0);
    QVERIFY2(items.contains(QString::fromUtf8("&Rückgängig")), qPrintable(items.join(", ")));
    // The code editor looks its texts up in a context of its own, separate from the line edit's.
    QCOMPARE(QCoreApplication::translate("QsciScintilla", "&Undo"),
             QString::fromUtf8("&Rückgängig"));
}

QTEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
