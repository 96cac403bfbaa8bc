/*
 * Counts every line added but keeps only the first `Kept` numbers, so the list stays short however
 * many lines are reported.
 */
#include "LineNumbers.h"

#include <QStringList>

using namespace Qt::StringLiterals;

LineNumbers::LineNumbers(std::initializer_list<qint64> lines)
{
    for (const qint64 line : lines)
        add(line);
}

void LineNumbers::add(qint64 line)
{
    if (m_first.size() < Kept)
        m_first.append(line);
    ++m_count;
}

QString LineNumbers::text() const
{
    QStringList numbers;
    for (const qint64 line : m_first)
        numbers.append(QString::number(line));
    QString text = numbers.join(u", "_s);
    // With 3 numbers kept out of 5 the text reads like "4, 7, 9 und 2 weitere".
    if (m_count > m_first.size())
        text += u" und "_s + QString::number(m_count - m_first.size()) + u" weitere"_s;
    return text;
}
