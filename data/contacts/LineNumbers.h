#pragma once

#include <QList>
#include <QString>

// Lines of a file that a read could not use: every one counted, the first
// few kept by number to show where to look. A broken file can have
// millions; their numbers would take more memory than the contacts.
class LineNumbers final
{
public:
    static constexpr qsizetype Kept = 10;

    LineNumbers() = default;
    LineNumbers(std::initializer_list<qint64> lines);

    void add(qint64 line);
    qint64 count() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const QList<qint64>& first() const { return m_first; }

    // "4, 9, 12", or "1, 2, …, 10 und 990 weitere" beyond the kept ones.
    QString text() const;

    friend bool operator==(const LineNumbers&, const LineNumbers&) = default;

private:
    QList<qint64> m_first;
    qint64 m_count = 0;
};
