#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTextStream;

// A table of text cells printed two ways: aligned for reading in a
// terminal, and as a Markdown fragment for BENCHMARKS.md. The first column
// is left-aligned, the others hold figures and are right-aligned.
class ResultTable final
{
public:
    ResultTable(QString title, QStringList headers);

    void addRow(QStringList cells);
    // A timing row: the figure, and when there is one its floor and the
    // ratio of the two.
    void addTiming(const QString& work, double ms, std::optional<double> floorMs = {});

    bool isEmpty() const noexcept { return m_rows.empty(); }
    void printPlain(QTextStream& out) const;
    void printMarkdown(QTextStream& out) const;

    static QString ms(double value);
    static QString ratio(double value);
    static QString mib(double bytes);

private:
    QString m_title;
    QStringList m_headers;
    std::vector<QStringList> m_rows;
};
