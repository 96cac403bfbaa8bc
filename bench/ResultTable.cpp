/*
 * Holds rows of ready-made text and lays them out only when printed. addTiming() formats its
 * numbers and goes through addRow(), which fills short rows with dashes, so both printers find at
 * least one cell for each header. Figures are rounded to one decimal on entry, but the ratio is
 * taken from the unrounded values.
 */
#include "ResultTable.h"

#include <QTextStream>

#include <algorithm>

namespace {

const QString NoFigure = QStringLiteral("-");

} // namespace

ResultTable::ResultTable(QString title, QStringList headers)
    : m_title(std::move(title))
    , m_headers(std::move(headers))
{}

void ResultTable::addRow(QStringList cells)
{
    // A row may also be longer than the headers: printPlain() then drops the extra cells, while
    // printMarkdown() prints them.
    while (cells.size() < m_headers.size())
        cells.append(NoFigure);
    m_rows.push_back(std::move(cells));
}

void ResultTable::addTiming(const QString& work, double value, std::optional<double> floorMs)
{
    // 30 ms over a floor of 12 ms gives "30.0", "12.0" and "2.5". A floor of 0 gets a dash for the
    // ratio, since it cannot be divided by; without a floor addRow() fills the rest.
    if (floorMs)
        addRow({work, ms(value), ms(*floorMs), *floorMs > 0 ? ratio(value / *floorMs) : NoFigure});
    else
        addRow({work, ms(value)});
}

void ResultTable::printPlain(QTextStream& out) const
{
    std::vector<qsizetype> widths;
    for (const QString& h : m_headers)
        widths.push_back(h.size());
    for (const QStringList& row : m_rows) {
        for (qsizetype c = 0; c < row.size() && c < qsizetype(widths.size()); ++c)
            widths[size_t(c)] = std::max(widths[size_t(c)], row[c].size());
    }
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (qsizetype c = 0; c < qsizetype(widths.size()); ++c) {
            const QString cell = c < cells.size() ? cells[c] : QString();
            const int width = int(widths[size_t(c)]);
            if (c > 0)
                text += QStringLiteral("  ");
            text += c == 0 ? cell.leftJustified(width) : cell.rightJustified(width);
        }
        out << text.trimmed() << '\n';
    };
    out << m_title << '\n';
    line(m_headers);
    // Two blanks stand between columns: widths of 10, 5 and 5 give 2 * 2 + 20 = 24 dashes.
    qsizetype total = 2 * (qsizetype(widths.size()) - 1);
    for (const qsizetype w : widths)
        total += w;
    out << QString(total, u'-') << '\n';
    for (const QStringList& row : m_rows)
        line(row);
    out << '\n';
}

void ResultTable::printMarkdown(QTextStream& out) const
{
    // A bare | would end the Markdown cell early, and labels such as rows "1|a" contain one.
    const auto escaped = [](QString cell) { return cell.replace(u'|', QStringLiteral("\\|")); };
    out << "**" << m_title << "**\n\n|";
    for (const QString& h : m_headers)
        out << ' ' << escaped(h) << " |";
    out << "\n|";
    for (qsizetype c = 0; c < m_headers.size(); ++c)
        out << (c == 0 ? " --- |" : " ---: |");
    out << '\n';
    for (const QStringList& row : m_rows) {
        out << '|';
        for (const QString& cell : row)
            out << ' ' << escaped(cell) << " |";
        out << '\n';
    }
    out << '\n';
}

QString ResultTable::ms(double value)
{
    return QString::number(value, 'f', 1);
}

QString ResultTable::ratio(double value)
{
    return QString::number(value, 'f', 1);
}

QString ResultTable::mib(double bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', 1);
}
