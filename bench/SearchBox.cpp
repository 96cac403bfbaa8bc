/*
 * Turns characters and editing commands into key events sent straight to the line edit, and counts
 * the rows a search leaves visible.
 */
#include "SearchBox.h"

#include "AddressGrid.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

// Qt's key codes for A to Z and 0 to 9 equal the character codes, so 'a' becomes Key_A, 0x41. An
// umlaut gets Key_unknown; type() also sends the character as the event's text, which is what the
// box inserts.
Qt::Key keyFor(QChar character)
{
    const QChar upper = character.toUpper();
    if ((upper >= u'A' && upper <= u'Z') || (upper >= u'0' && upper <= u'9'))
        return Qt::Key(upper.unicode());
    return character == u' ' ? Qt::Key_Space : Qt::Key_unknown;
}

} // namespace

SearchBox::SearchBox(QLineEdit* box)
    : m_box(box)
{}

QString SearchBox::text() const
{
    return m_box->text();
}

void SearchBox::type(QChar character) const
{
    const Qt::Key key = keyFor(character);
    QTest::sendKeyEvent(QTest::Press, m_box, key, QString(character), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, m_box, key, QString(character), Qt::NoModifier);
}

void SearchBox::backspace() const
{
    QTest::keyClick(m_box, Qt::Key_Backspace);
}

void SearchBox::deleteKey() const
{
    QTest::keyClick(m_box, Qt::Key_Delete);
}

void SearchBox::selectAll() const
{
    QTest::keyClick(m_box, Qt::Key_A, Qt::ControlModifier);
}

void SearchBox::paste() const
{
    QTest::keyClick(m_box, Qt::Key_V, Qt::ControlModifier);
}

void SearchBox::putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Read back at once, since a clipboard that did not take the text would make paste() insert
    // something else.
    if (clipboard->text() != text)
        throw std::runtime_error("the clipboard does not hold the text to paste");
}

int SearchBox::shownRows(const AddressGrid& grid)
{
    int shown = 0;
    const std::vector<int>& heights = grid.rowHeights();
    // Starts after the fixed rows; each comparison adds 1 or 0.
    for (size_t r = size_t(grid.FixedRows()); r < heights.size(); ++r)
        shown += heights[r] > 0;
    return shown;
}
