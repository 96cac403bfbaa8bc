/*
 * Joins the seven address parts into one line and splits such a line again. Splitting relies on
 * joining: a split counts only if fromComponents() turns it back into exactly the same text, so a
 * change to the joined format must be matched in toComponents().
 */
#include "AddressText.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

QString oneLine(const QString& text)
{
    // Any line end, and blank lines, alike; an export calls this for every
    // entry, where compiling a pattern each time would dominate.
    QStringList lines;
    qsizetype start = 0;
    // Runs one step past the end so that the last line is taken too. "A\r\nB" has an empty line
    // between its two break characters, which is dropped, giving "A, B".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u'\r' && text[i] != u'\n')
            continue;
        const QString line = text.sliced(start, i - start).trimmed();
        if (!line.isEmpty())
            lines.append(line);
        start = i + 1;
    }
    return lines.join(u", ");
}

void appendNonEmpty(QStringList& parts, const QString& part)
{
    if (!part.isEmpty())
        parts.append(part);
}

} // namespace

bool AddressText::isGermany(QStringView country)
{
    const QStringView name = country.trimmed();
    return name.compare(u"Deutschland", Qt::CaseInsensitive) == 0 ||
           name.compare(u"Germany", Qt::CaseInsensitive) == 0 ||
           name.compare(u"DE", Qt::CaseInsensitive) == 0 ||
           name.compare(u"D", Qt::CaseInsensitive) == 0;
}

QString AddressText::fromComponents(const QStringList& components)
{
    auto part = [&](qsizetype index) {
        // A list with fewer than seven parts is fine: missing ones count as empty.
        return index < components.size() ? oneLine(components.at(index)) : QString();
    };
    QStringList street;
    appendNonEmpty(street, part(0));
    appendNonEmpty(street, part(1));
    appendNonEmpty(street, part(2));
    QStringList city;
    // The postal code goes before the town, though it comes later in the list.
    appendNonEmpty(city, part(5));
    appendNonEmpty(city, part(3));

    QStringList parts;
    appendNonEmpty(parts, street.join(u", "));
    appendNonEmpty(parts, city.join(u' '));
    appendNonEmpty(parts, part(4));
    const QString country = part(6);
    if (!isGermany(country))
        appendNonEmpty(parts, country);
    return parts.join(u", ");
}

QStringList AddressText::toComponents(QStringView text)
{
    static const QRegularExpression codeAndCity(u"^(\\d{4,5}) (\\S.*)$"_s);
    const QStringList segments = text.toString().split(u", "_s);
    // Searches from the end, where code and town stand, and stops before segment 0, as a street
    // must come first. "X 1, 1010 Wien, Österreich" matches at segment 1.
    for (qsizetype i = segments.size() - 1; i >= 1; --i) {
        const QRegularExpressionMatch match = codeAndCity.match(segments.at(i));
        if (!match.hasMatch())
            continue;
        const QStringList street = segments.first(i);
        const QStringList rest = segments.sliced(i + 1);
        const QStringList components = {QString(),         QString(), street.join(u", "_s),
                                        match.captured(2), QString(), match.captured(1),
                                        rest.join(u", "_s)};
        // Fails, for example, when the text ends in "Deutschland", which joining would drop; the
        // whole text then becomes the street and the country is kept.
        if (fromComponents(components) == text)
            return components;
        break;
    }
    return {QString(), QString(), text.toString(), QString(), QString(), QString(), QString()};
}
