/*
 * Checks the editor dialog by the texts it writes to a recording target, the text read back from
 * it and the state of its Scintilla editor. Each test gets a new form; most load a text, which
 * forgets the write caused by loading, then act through keys or editor messages and compare the
 * recorded writes in number and order. A change that ends in the right text through one write too
 * many therefore fails as well. Positions passed to the editor count UTF-8 bytes, not characters.
 * Tests of focus, visibility and layout have to show the form first.
 */
#include "CaretMarkScrollBar.h"
#include "EditorFixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

// QObject has to be the first base class for moc. The fixture is a second, private one, so its
// helpers can be called here but are not run as tests, since only private slots are.
class TestUnit2 : public QObject, private EditorFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init() { makeForm(); }
    void cleanup() { m_form.reset(); }

    void formCreateClearsWithOneEmptyWrite()
    {
        // Uses a target and a form of its own, because makeForm() throws away the very write that
        // this test counts.
        RecordingTarget target;
        TForm2 form(&target);
        QCOMPARE(target.writes, QStringList{QString()});
        QCOMPARE(form.editorText(), QString());
        // An editor without lines is a state of its own, different from one holding a single empty
        // line.
        QVERIFY(!form.SynEdit1->hasLines());
        QCOMPARE(form.size(), QSize(780, 580));
        QCOMPARE(form.windowTitle(), QStringLiteral("Bearbeiten"));
        QCOMPARE(QApplication::font("QMenu").pointSize(), 16);
        QCOMPARE(form.PopupMenu1->font().pointSize(), 16);

        QStringList items;
        for (const QAction* action : form.PopupMenu1->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items,
                 (QStringList{QStringLiteral("Ausschneiden"), QStringLiteral("Kopieren"),
                              QStringLiteral("Einfügen"), QStringLiteral("-"),
                              QStringLiteral("\"Wichtig\""), QStringLiteral("// Kommentar")}));
        // Seven letters and the two quotation marks, which are part of the menu text.
        QCOMPARE(form.Wichtig1->text().size(), 9);
    }

    void lineBreaksRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<int>("lines");

        // A text with one kind of break keeps it. Mixed kinds are all turned into CR LF, unless
        // U+2028 occurs, which then replaces the others. A break at the end opens one more, empty
        // line, so "a\n" counts as two.
        QTest::newRow("crlf") << u"a\r\nb\r\nc"_qs << u"a\r\nb\r\nc"_qs << 3;
        QTest::newRow("lf") << u"a\nb\nc"_qs << u"a\nb\nc"_qs << 3;
        QTest::newRow("cr") << u"a\rb\rc"_qs << u"a\rb\rc"_qs << 3;
        QTest::newRow("crlf final break") << u"a\r\nb\r\n"_qs << u"a\r\nb\r\n"_qs << 3;
        QTest::newRow("lf final break") << u"a\n"_qs << u"a\n"_qs << 2;
        QTest::newRow("cr final break") << u"a\r"_qs << u"a\r"_qs << 2;
        QTest::newRow("break only") << u"\n"_qs << u"\n"_qs << 2;
        QTest::newRow("mixed becomes crlf") << u"a\r\nb\nc\rd"_qs << u"a\r\nb\r\nc\r\nd"_qs << 4;
        // Only CR followed by LF forms a pair. The other way round these are two breaks of
        // different kinds, so the text counts as mixed and both become CR LF.
        QTest::newRow("lf then cr is two breaks") << u"a\n\rb"_qs << u"a\r\n\r\nb"_qs << 3;
        QTest::newRow("u2028 wins") << u"a\u2028b\r\nc"_qs << u"a\u2028b\u2028c"_qs << 3;
        // A CR LF directly after U+2028 belongs to it and vanishes, while a CR in front of it, as
        // in the next row, is a break of its own.
        QTest::newRow("u2028 cr lf is one break") << u"a\u2028\r\nb"_qs << u"a\u2028b"_qs << 2;
        QTest::newRow("cr before u2028 is two") << u"a\r\u2028b"_qs << u"a\u2028\u2028b"_qs << 3;
        QTest::newRow("one line") << u"Anna Müller"_qs << u"Anna Müller"_qs << 1;
        QTest::newRow("empty") << QString() << QString() << 0;
    }
    void lineBreaksRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, readBack);
        QFETCH(int, lines);

        m_form->setEditorText(text);
        QCOMPARE(m_form->editorText(), readBack);
        // The target receives the text with its breaks already made uniform, the same one that is
        // read back, and receives it once.
        QCOMPARE(m_target.writes, QStringList{readBack});
        // Scintilla counts at least one line even in an empty document, so hasLines() is asked
        // first to tell 0 from 1.
        QCOMPARE(editor()->hasLines() ? editor()->lines() : 0, lines);
    }

    void setTextResetsCaretViewAndHistory()
    {
        QStringList many;
        for (int i = 0; i < 200; ++i)
            many << QStringLiteral("Zeile %1").arg(i);
        // Small enough that 200 lines cannot fit and the view has to scroll.
        m_form->resize(400, 300);
        showForm();
        load(many.join(u"\r\n"));
        setCaret(sci(QsciScintillaBase::SCI_POSITIONFROMLINE, 150));
        // Makes sure the view really was scrolled; otherwise finding it at the top later would
        // prove nothing.
        QVERIFY(sci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE) > 0);

        m_form->setEditorText(QStringLiteral("erst\r\nzweit"));
        m_form->setEditorText(QStringLiteral("neu\r\ntext"));
        QCOMPARE(m_target.writes, (QStringList{u"erst\r\nzweit"_qs, u"neu\r\ntext"_qs}));
        QCOMPARE(caret(), 0L);
        QCOMPARE(sci(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE), 0L);

        // Undo only takes back the loading of the last text, never an
        // earlier text.
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_form->editorText(), QString());
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_form->editorText(), QString());
        // Two writes come from the two loads and one from the first undo; the second undo finds
        // nothing to take back and writes nothing.
        QCOMPARE(m_target.writes.size(), 3);
    }

    void setTextAlwaysWritesOnce_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty over empty") << QString() << QString();
        QTest::newRow("same text again") << u"abc"_qs << u"abc"_qs;
        QTest::newRow("empty over text") << u"abc"_qs << QString();
    }
    void setTextAlwaysWritesOnce()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        // Loading forgets its own write, so the list compared below holds only that of the second
        // call. It has to be there even when the text does not change.
        load(before);
        m_form->setEditorText(text);
        QCOMPARE(m_target.writes, QStringList{text});
    }

    // Unlike setting an empty text, which writes even over an empty editor, clear() writes nothing
    // if there are no lines to remove.
    void clearWritesOnlyWhenThereAreLines()
    {
        load(QString());
        editor()->clear();
        QVERIFY(m_target.writes.isEmpty());

        load(u"x"_qs);
        editor()->clear();
        QCOMPARE(m_target.writes, QStringList{QString()});
        QVERIFY(!editor()->hasLines());
    }

    void undoRedoAfterSet()
    {
        load(u"Hallo\r\nWelt"_qs);
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        // Undoing the load leads back to the state without lines in one write. The next undo has
        // nothing left and adds none.
        QCOMPARE(m_target.writes, QStringList{QString()});
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_target.writes.size(), 1);

        // Redo is on Ctrl+Shift+Z, because Ctrl+Y deletes a line in this editor.
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_target.writes, (QStringList{QString(), u"Hallo\r\nWelt"_qs}));
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(m_target.writes.size(), 2);

        // Loading an empty text leaves nothing to undo.
        load(QString());
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(m_target.writes.isEmpty());
    }

    void typing_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<int>("caretAt");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("writes");

        QTest::newRow("one write per character")
            << u"ab"_qs << 0 << false << u"xy"_qs << QStringList{u"xab"_qs, u"xyab"_qs};
        // Typing into an editor without lines first causes a write of the empty text, then one for
        // each character. The rows below that start from an empty text have this extra write too.
        QTest::newRow("first character into an editor without lines")
            << QString() << 0 << false << u"ab"_qs << QStringList{QString(), u"a"_qs, u"ab"_qs};
        QTest::newRow("typing over a selection")
            << u"abc"_qs << 0 << true << u"x"_qs << QStringList{u"x"_qs};
        // The bracket and its partner arrive as two writes, "x(" and then "x()". The caret stays
        // between them, so the following "a" gives "x(a)".
        QTest::newRow("bracket inserts its partner")
            << u"x"_qs << 1 << false << u"(a"_qs << QStringList{u"x("_qs, u"x()"_qs, u"x(a)"_qs};
        // After "[a" the text is "[a]" with the caret before the partner. The typed "]" is
        // inserted first, giving "[a]]", and the surplus one is then removed, giving "[a]"; both
        // steps are written.
        QTest::newRow("closing bracket types over the partner")
            << QString() << 0 << false << u"[a]"_qs
            << QStringList{QString(), u"["_qs, u"[]"_qs, u"[a]"_qs, u"[a]]"_qs, u"[a]"_qs};
        QTest::newRow("angle brackets pair")
            << u"x"_qs << 0 << false << u"<"_qs << QStringList{u"<x"_qs, u"<>x"_qs};
        QTest::newRow("braces pair")
            << u"x"_qs << 0 << false << u"{"_qs << QStringList{u"{x"_qs, u"{}x"_qs};
        // The opening and closing characters are the same here: the first one typed brings a
        // partner, the second goes in as a third mark for one write and the surplus mark is then
        // taken out.
        QTest::newRow("quotation mark pairs and types over")
            << u"x"_qs << 1 << false << u"\"\""_qs
            << QStringList{u"x\""_qs, u"x\"\""_qs, u"x\"\"\""_qs, u"x\"\""_qs};
        QTest::newRow("lone closing bracket is just a character")
            << u"ab"_qs << 1 << false << u")"_qs << QStringList{u"a)b"_qs};
        // QTest turns the \b character into a press of the Backspace key.
        QTest::newRow("backspace") << u"abc"_qs << 3 << false << u"\b"_qs << QStringList{u"ab"_qs};
        QTest::newRow("backspace at the start changes nothing")
            << u"abc"_qs << 0 << false << u"\b"_qs << QStringList{};
        // Position 1 is the start of the second line. The character goes through the fixture's
        // separate key event, because it is not ASCII.
        QTest::newRow("umlaut") << u"\n"_qs << 1 << false << u"ä"_qs << QStringList{u"\nä"_qs};
    }
    void typing()
    {
        QFETCH(QString, initial);
        QFETCH(int, caretAt);
        QFETCH(bool, selectAll);
        QFETCH(QString, keys);
        QFETCH(QStringList, writes);

        load(initial);
        setCaret(caretAt);
        if (selectAll)
            editor()->selectAll();
        typeKeys(keys);
        QCOMPARE(m_target.writes, writes);
        // The last write has to equal what the editor holds, so the target is not left behind;
        // without a write the text must be the loaded one.
        QCOMPARE(m_form->editorText(), writes.isEmpty() ? initial : writes.last());
    }

    void undoTakesBackPartnerWithCharacter()
    {
        load(u"x"_qs);
        setCaret(1);
        QTest::keyClicks(editor(), u"("_qs);
        // One write for the bracket and one for its partner. A single undo then removes both and
        // adds just one more write, so the two form one step in the history.
        QCOMPARE(m_target.writes.size(), 2);
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_target.writes.size(), 3);
        QCOMPARE(m_form->editorText(), u"x"_qs);
    }

    void enterInsertsTheReadBreak_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("result");
        QTest::newRow("crlf") << u"a\r\nb"_qs << u"a\r\n\r\nb"_qs;
        QTest::newRow("lf") << u"a\nb"_qs << u"a\n\nb"_qs;
        QTest::newRow("cr") << u"a\rb"_qs << u"a\r\rb"_qs;
        QTest::newRow("u2028") << u"a\u2028b"_qs << u"a\u2028\u2028b"_qs;
        // With no break in the text to go by, Enter inserts CR LF.
        QTest::newRow("no break yet") << u"a"_qs << u"a\r\n"_qs;
        // The blanks at the start of the line are repeated on the new one, within the same single
        // write.
        QTest::newRow("keeps the indentation") << u"  a"_qs << u"  a\r\n  "_qs;
    }
    void enterInsertsTheReadBreak()
    {
        QFETCH(QString, initial);
        QFETCH(QString, result);
        load(initial);
        // Goes to the end of the first line, so the new break stands before the existing one:
        // "a\nb" becomes "a\n\nb".
        QTest::keyClick(editor(), Qt::Key_End);
        QTest::keyClick(editor(), Qt::Key_Return);
        QCOMPARE(m_target.writes, QStringList{result});
    }

    void ctrlYDeletesTheCaretLine()
    {
        load(u"eins\r\nzwei\r\ndrei"_qs);
        QTest::keyClick(editor(), Qt::Key_Down);
        // Puts the caret inside "zwei" and not at its start, to show that the whole line goes
        // wherever the caret stands in it.
        QTest::keyClick(editor(), Qt::Key_Right);
        QTest::keyClick(editor(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(m_target.writes, QStringList{u"eins\r\ndrei"_qs});
        // Ctrl+Y is no longer redo: taking the deletion back and pressing it
        // again deletes again instead of restoring.
        QTest::keyClick(editor(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(m_form->editorText(), u"eins\r\nzwei\r\ndrei"_qs);
        // "eins" takes four bytes and its CR LF two, so 6 is the start of "zwei".
        setCaret(6);
        QTest::keyClick(editor(), Qt::Key_Y, Qt::ControlModifier);
        // Deletion, undo and second deletion; a redo would have left the same text, but so would
        // not prove it alone, hence the position set above.
        QCOMPARE(m_target.writes.size(), 3);
        QCOMPARE(m_form->editorText(), u"eins\r\ndrei"_qs);
    }

    void failingWriteIsIgnored()
    {
        // Set before loading, so the write made by load() throws as well. Neither exception may
        // come out of the editor, and the typed text stays although the target refused it.
        m_target.failing = true;
        load(u"ab"_qs);
        QTest::keyClicks(editor(), u"x"_qs);
        QCOMPARE(m_target.writes, QStringList{u"xab"_qs});
        QCOMPARE(m_form->editorText(), u"xab"_qs);
    }

    void matchingBracket_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("match");
        // The pair inside is stepped over: "<" is at 0, "(b)" takes 2 to 4, and ">" is at 5.
        QTest::newRow("angle forward") << u"<a(b)>"_qs << 0 << 5;
        QTest::newRow("angle backward") << u"<a(b)>"_qs << 5 << 0;
        QTest::newRow("nested same kind") << u"((x))"_qs << 0 << 4;
        QTest::newRow("inner of nested") << u"((x))"_qs << 3 << 1;
        // No match is reported as -1, whether the partner is of another kind, is absent, or the
        // position holds no bracket or lies past the end.
        QTest::newRow("other kinds do not pair") << u"(]"_qs << 0 << -1;
        QTest::newRow("unclosed") << u"(()"_qs << 0 << -1;
        QTest::newRow("not a bracket") << u"abc"_qs << 1 << -1;
        QTest::newRow("past the end") << u"()"_qs << 2 << -1;
        // Positions are bytes: "ä" takes 0 and 1, "{" is at 2, "ö" takes 3 and 4, so "}" is at 5.
        // Counted in characters it would be 3.
        QTest::newRow("after multibyte characters") << u"ä{ö}"_qs << 2 << 5;
    }
    void matchingBracket()
    {
        QFETCH(QString, text);
        QFETCH(int, pos);
        QFETCH(int, match);
        load(text);
        QCOMPARE(editor()->matchingBracket(pos), match);
    }

    void dialogKeysAndClosing()
    {
        load(u"abc"_qs);
        showForm();
        QCOMPARE(QApplication::focusWidget(), editor());

        // Escape leaves the dialog open, both from the editor and from the button below.
        QTest::keyClick(editor(), Qt::Key_Escape);
        QVERIFY(m_form->isVisible());

        // Tab moves on to the button instead of going into the text, so there is no write and the
        // text is unchanged.
        QTest::keyClick(editor(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), m_form->Button1);
        QVERIFY(m_target.writes.isEmpty());
        QCOMPARE(m_form->editorText(), u"abc"_qs);

        QTest::keyClick(m_form->Button1, Qt::Key_Escape);
        QVERIFY(m_form->isVisible());

        QTest::mouseClick(m_form->Button1, Qt::LeftButton);
        QVERIFY(!m_form->isVisible());

        // Shown again, the editor gets the focus back.
        showForm();
        QCOMPARE(QApplication::focusWidget(), editor());
        m_form->close();
        QVERIFY(!m_form->isVisible());
    }

    void layout()
    {
        showForm();
        const QRect editorRect = editor()->geometry();
        const QRect buttonRect = m_form->Button1->geometry();
        QCOMPARE(buttonRect.height(), 25);
        QCOMPARE(buttonRect.width(), m_form->width());
        QCOMPARE(editorRect.top(), 0);
        QCOMPARE(editorRect.width(), m_form->width());
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the edge
        // where the next widget starts. Editor, button and status bar fill the height without
        // gaps.
        QCOMPARE(editorRect.bottom() + 1, buttonRect.top());
        QCOMPARE(m_form->StatusBar1->geometry().top(), buttonRect.bottom() + 1);
        QCOMPARE(m_form->StatusBar1->geometry().bottom() + 1, m_form->height());
        QVERIFY(m_form->StatusBar1->currentMessage().isEmpty());

        // Even a short text keeps the vertical bar and never shows the
        // horizontal one.
        load(u"kurz"_qs);
        // Lets pending layout and scroll bar updates happen before the bars are checked.
        QCoreApplication::processEvents();
        QVERIFY(editor()->verticalScrollBar()->isVisible());
        QVERIFY(!editor()->horizontalScrollBar()->isVisible());
    }

    void caretRowDecorations()
    {
        QStringList many;
        for (int i = 0; i < 101; ++i)
            many << QStringLiteral("(%1)").arg(i);
        showForm();
        load(many.join(u"\r\n"));

        setCaret(sci(QsciScintillaBase::SCI_POSITIONFROMLINE, 50));
        // Grabbing paints the form right away, so the mark is read after a repaint with the new
        // caret position.
        m_form->grab();
        QVERIFY(qAbs(editor()->caretMarkScrollBar()->mark() - 0.5) < 0.02);
        QCOMPARE(sci(QsciScintillaBase::SCI_GETCARETLINEVISIBLE), 1L);

        select(0, 3);
        m_form->grab();
        // A selection switches off the highlight of the caret line, and the mark goes back to 0.
        QCOMPARE(sci(QsciScintillaBase::SCI_GETCARETLINEVISIBLE), 0L);
        QCOMPARE(editor()->caretMarkScrollBar()->mark(), 0.0);
    }

    void rightClickKeepsSelection()
    {
        load(u"abc def ghi"_qs);
        showForm();
        select(0, 3);
        // Position 9 lies in "ghi", well outside the selected "abc". The five added pixels move
        // the point from the top edge of the line into it.
        const QPoint far =
            QPoint(static_cast<int>(sci(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, 9)),
                   static_cast<int>(sci(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, 9)) + 5);
        QTest::mouseClick(editor()->viewport(), Qt::RightButton, {}, far);
        // A window system turns the right press into a context menu event;
        // a synthetic click does not, so send that event as well.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, far,
                                    editor()->viewport()->mapToGlobal(far));
        QApplication::sendEvent(editor()->viewport(), &menuEvent);
        QTRY_VERIFY(m_form->PopupMenu1->isVisible());
        // Closes the menu before the selection is compared; both ends have to be where they were,
        // although the click landed elsewhere.
        m_form->PopupMenu1->hide();
        QCOMPARE(sci(QsciScintillaBase::SCI_GETSELECTIONSTART), 0L);
        QCOMPARE(sci(QsciScintillaBase::SCI_GETSELECTIONEND), 3L);
    }
};

QTEST_MAIN(TestUnit2)
#include "tst_unit2.moc"
