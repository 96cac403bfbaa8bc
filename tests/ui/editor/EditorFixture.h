#pragma once

#include "EditTarget.h"
#include "QsciHeaders.h"
#include "SynEdit.h"
#include "Unit2.h"

#include <QString>
#include <QStringList>
#include <QTest>

#include <memory>
#include <stdexcept>

// Stands in for the main window: keeps every text the dialog writes.
class RecordingTarget final : public EditTarget
{
public:
    void writeSelectedCell(const QString& text) override
    {
        writes << text;
        if (failing)
            throw std::runtime_error("cell refused");
    }

    QStringList writes;
    bool failing = false;
};

// The editor dialog over a recording main window, fresh for every test.
class EditorFixture
{
protected:
    inline static const QString eightBlanks = QString(8, u' ');

    void makeForm()
    {
        m_target.writes.clear();
        m_target.failing = false;
        m_form = std::make_unique<TForm2>(&m_target);
        m_target.writes.clear();
    }
    // Loads a text as a cell selection would and forgets the write that
    // loading causes, so each test sees only the writes of its own steps.
    void load(const QString& text)
    {
        m_form->setEditorText(text);
        m_target.writes.clear();
    }
    SynEdit* editor() const { return m_form->SynEdit1; }
    long sci(unsigned int message, unsigned long wParam = 0, long lParam = 0) const
    {
        return editor()->SendScintilla(message, wParam, lParam);
    }
    void setCaret(long pos)
    {
        sci(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(pos));
    }
    void select(long from, long to)
    {
        sci(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(from), to);
    }
    // keyClicks only knows ASCII; other characters arrive as a key event
    // carrying the character, as a keyboard layout would send them.
    void typeKeys(const QString& keys)
    {
        for (const QChar c : keys) {
            if (c.unicode() < 0x80)
                QTest::keyClicks(editor(), QString(c));
            else
                QTest::sendKeyEvent(QTest::Click, editor(),
                                    static_cast<Qt::Key>(c.toUpper().unicode()), QString(c),
                                    Qt::NoModifier);
        }
    }
    long caret() const { return sci(QsciScintillaBase::SCI_GETCURRENTPOS); }
    void showForm()
    {
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    }

    RecordingTarget m_target;
    std::unique_ptr<TForm2> m_form;
};
