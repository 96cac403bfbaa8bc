// Any text as a birthday, under the date patterns of several regions: a
// date read is a real date, and a date written in the reader's own pattern
// reads back as itself.

#include "DateReader.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace {

struct Region
{
    const char16_t* pattern;
    char16_t separator;
};

constexpr Region Regions[] = {
    {u"dd.MM.yyyy", u'.'}, {u"d.M.yy", u'.'},      {u"M/d/yy", u'/'},
    {u"yyyy-MM-dd", u'-'}, {u"dd/MM/yyyy", u'/'},  {u"d. MMMM yyyy", u'.'},
    {u"yy. M. d.", u'.'},  {u"dd MMM yyyy", u' '}, {u"d/M", u'/'},
};

// The date in the pattern's order and separators, every field in full.
QString written(const QString& pattern, const DateReader::Parts& date)
{
    QString text;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        if (c == u'd')
            text += QString::number(date.day).rightJustified(2, u'0');
        else if (c == u'M')
            text += QString::number(date.month).rightJustified(2, u'0');
        else if (c == u'y')
            text += QString::number(date.year).rightJustified(4, u'0');
        else
            text += QString(run, c);
        i += run;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const Region& region = Regions[data[0] % std::size(Regions)];
    const int currentYear = 1900 + data[1] % 200;
    const QString pattern = QString::fromUtf16(region.pattern);
    const DateReader reader(pattern, QChar(region.separator));
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    const std::optional<DateReader::Parts> parts = reader.readParts(text, currentYear);
    const std::optional<QDate> date = reader.read(text, currentYear);
    if (parts.has_value() != date.has_value())
        std::abort();
    if (!parts)
        return 0;
    if (!date->isValid() || date->year() != parts->year || date->month() != parts->month ||
        date->day() != parts->day)
        std::abort();
    // A pattern without a year reads every date in the current year.
    const bool hasYear = pattern.contains(u'y');
    if (!hasYear && parts->year != currentYear)
        std::abort();
    const std::optional<DateReader::Parts> again =
        reader.readParts(written(pattern, *parts), currentYear);
    if (!again || again->year != parts->year || again->month != parts->month ||
        again->day != parts->day)
        std::abort();
    return 0;
}
