/*
 * Drives the form's handlers and keyboard shortcuts against a loaded editor and compares the
 * outcome with expected texts. The table-driven tests load an initial text, place a selection or
 * caret, fire one action and then look at m_target.writes, whose expected entries each hold the
 * whole editor text after a change. Comparing the whole list also fixes how often an action may
 * write: an empty list means not at all. The clipboard outlives a single test, so those that use
 * it set or clear it before acting.
 */
#include "EditorFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

// Text in and out of the editor: paste, copy, cut, and lines appended from
// outside.
class TestUnit2Transfer : public QObject, private EditorFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { makeForm(); }
    void cleanup() { m_form.reset(); }

    void paste_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("byKey");
        QTest::addColumn<QStringList>("writes");

        // The caret stands between x and y, so the result is x, a, eight blanks, b, y in a single
        // write.
        QTest::newRow("tabs become eight blanks") << u"a\tb"_qs << u"xy"_qs << 1 << 1 << false
                                                  << QStringList{u"xa"_qs + eightBlanks + u"by"_qs};
        QTest::newRow("ctrl v takes the same path")
            << u"\t"_qs << u"xy"_qs << 2 << 2 << true << QStringList{u"xy"_qs + eightBlanks};
        QTest::newRow("replaces the selection")
            << u"Z"_qs << u"abc"_qs << 0 << 2 << false << QStringList{u"Zc"_qs};
        // The pasted \r\n becomes the \n the editor already uses: "1\r\n2" at offset 0 of "a\nb"
        // gives "1\n2a\nb".
        QTest::newRow("breaks follow the editor's kind")
            << u"1\r\n2"_qs << u"a\nb"_qs << 0 << 0 << false << QStringList{u"1\n2a\nb"_qs};
        QTest::newRow("into an editor without lines")
            << u"neu"_qs << QString() << 0 << 0 << false << QStringList{u"neu"_qs};
        // An empty text changes nothing here and must not cause a write, while in the next row the
        // same empty text replaces the selected "a" and leaves "bc".
        QTest::newRow("empty text over nothing selected")
            << QString() << u"abc"_qs << 1 << 1 << false << QStringList{};
        QTest::newRow("empty text over a selection")
            << QString() << u"abc"_qs << 0 << 1 << false << QStringList{u"bc"_qs};
    }
    void paste()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, initial);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, byKey);
        QFETCH(QStringList, writes);

        QApplication::clipboard()->setText(clipboard);
        load(initial);
        select(from, to);
        if (byKey)
            QTest::keyClick(editor(), Qt::Key_V, Qt::ControlModifier);
        else
            m_form->Einfgen1Click();
        QCOMPARE(m_target.writes, writes);
    }

    void pasteWithoutTextDoesNothing()
    {
        auto* mime = new QMimeData;
        // Only a private format is offered, so the clipboard has no text at all. Unlike an empty
        // text, that must leave the selected "abc" in place.
        mime->setData(u"application/x-ordalis"_qs, QByteArray("x"));
        // The clipboard takes ownership of the object, so the test must not delete it.
        QApplication::clipboard()->setMimeData(mime);
        load(u"abc"_qs);
        select(0, 3);
        m_form->Einfgen1Click();
        QVERIFY(m_target.writes.isEmpty());
        QCOMPARE(m_form->editorText(), u"abc"_qs);
    }

    void copyAndCut_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QStringList>("writes");
        QTest::addColumn<QStringList>("htmlHas");

        QTest::newRow("copy keyword keeps its colour")
            << u"int x = 1;\r\nzwei"_qs << 0 << 5 << false << u"int x"_qs << QStringList{}
            << QStringList{u"color:#ce4300;font-weight:bold\">int</span>"_qs};
        QTest::newRow("copy escapes markup")
            << u"a<b && c"_qs << 0 << 8 << false << u"a<b && c"_qs << QStringList{}
            << QStringList{u"&lt;"_qs, u"&amp;&amp;"_qs};
        // Offsets 2 to 7 take "ns", the lone \r at offset 4, and "zw"; the break is copied as it
        // stands, not turned into \r\n.
        QTest::newRow("copy across lines uses the editor's breaks")
            << u"eins\rzwei"_qs << 2 << 7 << false << u"ns\rzw"_qs << QStringList{}
            << QStringList{};
        // Offset 7 is the w of "zwei", since the first line and its \r\n fill offsets 0 to 5. The
        // line is copied without its break.
        QTest::newRow("copy without selection takes the caret line")
            << u"eins\r\nzwei\r\ndrei"_qs << 7 << 7 << false << u"zwei"_qs << QStringList{}
            << QStringList{u"zwei"_qs};
        QTest::newRow("cut a selection writes once")
            << u"eins\r\nzwei"_qs << 2 << 6 << true << u"ns\r\nz"_qs << QStringList{u"eiwei"_qs}
            << QStringList{};
        // Without a selection, cut copies the caret's line just as copy does, but the text stays
        // and nothing is written.
        QTest::newRow("cut without selection deletes nothing")
            << u"eins\r\nzwei"_qs << 1 << 1 << true << u"eins"_qs << QStringList{} << QStringList{};
    }
    void copyAndCut()
    {
        QFETCH(QString, initial);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, cut);
        QFETCH(QString, clipboard);
        QFETCH(QStringList, writes);
        QFETCH(QStringList, htmlHas);

        // Clearing first keeps the result of an earlier row from passing for this one's.
        QApplication::clipboard()->clear();
        load(initial);
        select(from, to);
        if (cut)
            m_form->Ausschneiden1Click();
        else
            m_form->Kopieren1Click();

        const QMimeData* mime = QApplication::clipboard()->mimeData();
        QVERIFY(mime != nullptr);
        QCOMPARE(mime->text(), clipboard);
        QVERIFY(mime->hasHtml());
        for (const QString& part : htmlHas)
            QVERIFY2(mime->html().contains(part), qPrintable(mime->html()));
        QCOMPARE(m_target.writes, writes);
    }

    void copyByKeyAlsoCarriesHtml()
    {
        QApplication::clipboard()->clear();
        load(u"class A"_qs);
        editor()->selectAll();
        // Goes through the editor's own key handling instead of calling Kopieren1Click, so HTML
        // must be supplied on this path too.
        QTest::keyClick(editor(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"class A"_qs);
        QVERIFY(QApplication::clipboard()->mimeData()->hasHtml());
    }

    void appendLine_data()
    {
        QTest::addColumn<bool>("wichtig");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("caretAt");
        QTest::addColumn<QString>("result");

        QTest::newRow("wichtig into an editor without lines")
            << true << QString() << 0 << u"\"Wichtig\""_qs;
        QTest::newRow("wichtig after the last line, caret at the start")
            << true << u"a\r\nb"_qs << 0 << u"a\r\nb\r\n\"Wichtig\""_qs;
        // The text ends in a break, so its last line is empty. That line is kept and a new one
        // follows it: "a\n", another \n, then the comment.
        QTest::newRow("kommentar after the empty last line")
            << false << u"a\n"_qs << 1 << u"a\n\n// ..."_qs;
        // With no break in the text to copy, \r\n is expected.
        QTest::newRow("kommentar after a single line")
            << false << u"x"_qs << 1 << u"x\r\n// ..."_qs;
    }
    void appendLine()
    {
        QFETCH(bool, wichtig);
        QFETCH(QString, initial);
        QFETCH(int, caretAt);
        QFETCH(QString, result);

        load(initial);
        setCaret(caretAt);
        if (wichtig)
            m_form->Wichtig1Click();
        else
            m_form->Kommentar1Click();
        // The break and the new line must arrive together, as one write.
        QCOMPARE(m_target.writes, QStringList{result});
        QCOMPARE(caret(), static_cast<long>(caretAt));
    }

    void appendKeepsSelectionAndView()
    {
        QStringList many;
        for (int i = 0; i < 100; ++i)
            many << QStringLiteral("Zeile %1").arg(i);
        // A small window that is really shown cannot hold a hundred lines, so there is a scroll
        // position to lose.
        m_form->resize(400, 300);
        showForm();
        load(many.join(u"\r\n"));
        select(2, 5);
        // Scrolling comes after selecting, so that placing the selection cannot move the view
        // again. The selection lies in the first line, now above the view; an append that scrolled
        // to the caret or to the new line would change the first visible line from 10.
        sci(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 10);
        m_form->Kommentar1Click();
        QCOMPARE(sci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 10L);
        QCOMPARE(sci(QsciScintillaBase::SCI_GETSELECTIONSTART), 2L);
        QCOMPARE(sci(QsciScintillaBase::SCI_GETSELECTIONEND), 5L);
        QVERIFY(m_form->editorText().endsWith(u"Zeile 99\r\n// ..."_qs));
    }
};

QTEST_MAIN(TestUnit2Transfer)
#include "tst_unit2transfer.moc"
