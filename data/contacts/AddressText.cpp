/*
 * Converts postal addresses between the seven vCard ADR parts and the single text of a grid cell.
 * fromComponents flattens each part to one line and joins what is not empty, leaving Germany out
 * as a country. toComponents goes the other way: segmentsOf cuts the cell at its separators, a
 * part with postal code and city serves as the anchor, and the parts around it become street,
 * extended address and country. When the cell does not fit that shape, it goes unsplit into the
 * street.
 */
#include "AddressText.h"

#include <QRegularExpression>
#include <QSet>

#include <unicode/uloc.h>

using namespace Qt::StringLiterals;

namespace {

QString oneLine(const QString& text)
{
    // Any line end, and blank lines, alike; an export calls this for every
    // entry, where compiling a pattern each time would dominate.
    QStringList lines;
    qsizetype start = 0;
    // The round at i == text.size() closes the last line. CR LF yields an empty line between the
    // two characters, which is dropped: "Weg 1\r\nHinterhaus" becomes "Weg 1, Hinterhaus".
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
    // A list with fewer than seven parts is fine: the missing ones count as empty.
    auto part = [&](qsizetype index) {
        return index < components.size() ? oneLine(components.at(index)) : QString();
    };
    QStringList street;
    appendNonEmpty(street, part(0));
    appendNonEmpty(street, part(1));
    appendNonEmpty(street, part(2));
    QStringList city;
    // The postal code (5) goes before the locality (3), joined by a blank, which gives "10115
    // Berlin" as toComponents expects it.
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

bool AddressText::isCountry(QStringView name)
{
    // Built once, on the first call, since it asks ICU for every country in two languages. Entries
    // are case-folded, and so is the name looked up.
    static const QSet<QString> names = [] {
        QSet<QString> all{u"usa"_s, u"uk"_s};
        UErrorCode status = U_ZERO_ERROR;
        for (const char* const* code = uloc_getISOCountries(); code && *code; ++code) {
            // ICU takes the country from a locale name, so the code needs a language before it;
            // the language of the result is the separate argument.
            const QByteArray locale = QByteArray("en_") + *code;
            for (const char* language : {"de", "en"}) {
                UChar buffer[128];
                // ICU functions do nothing when handed a failed status, so one failure must not
                // carry over to the next call.
                status = U_ZERO_ERROR;
                const int32_t length =
                    uloc_getDisplayCountry(locale.constData(), language, buffer, 128, &status);
                if (U_SUCCESS(status) && length > 0 && length < 128)
                    all.insert(
                        QString(reinterpret_cast<const QChar*>(buffer), length).toCaseFolded());
            }
        }
        return all;
    }();
    return names.contains(name.trimmed().toString().toCaseFolded());
}

namespace {

// A cell cut at its separators: ", ", a line break, or both.
struct Segments
{
    QList<QStringView> parts;
    QList<QStringView> separators; // the one after each part but the last
};

// The length of the separator at `i`: ", ", a line break (CR LF, LF or
// CR), or a comma right before one; 0 where none starts.
qsizetype separatorAt(QStringView text, qsizetype i)
{
    qsizetype j = i;
    // A comma before anything but a blank or a line break separates nothing, so "1,5" stays whole.
    // A comma before CR LF is one separator of length 3.
    if (text[j] == u',') {
        if (j + 1 < text.size() && text[j + 1] == u' ')
            return 2;
        ++j;
    }
    if (j < text.size() && text[j] == u'\r')
        return j + 1 < text.size() && text[j + 1] == u'\n' ? j + 2 - i : j + 1 - i;
    if (j < text.size() && text[j] == u'\n')
        return j + 1 - i;
    return 0;
}

// Gives one more part than separators, and a single empty part for an empty text. The views point
// into `text`, which must outlive the result.
Segments segmentsOf(QStringView text)
{
    Segments out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = separatorAt(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        out.parts.append(text.sliced(start, i - start));
        out.separators.append(text.sliced(i, length));
        start = i = i + length;
    }
    out.parts.append(text.sliced(start));
    return out;
}

// Joins the parts from `from` up to but without `to` with the separators they had, so line breaks
// between them survive; an empty range gives an empty text.
QString joined(const Segments& segments, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype i = from; i < to; ++i) {
        text += segments.parts[i];
        if (i + 1 < to)
            text += segments.separators[i];
    }
    return text;
}

} // namespace

QStringList AddressText::toComponents(QStringView text)
{
    const QStringList whole = {QString(), QString(), text.toString(), QString(),
                               QString(), QString(), QString()};
    static const QRegularExpression codeAndCity(u"^(\\d{4,5}) (\\S(?:.*\\S)?)$"_s);
    const Segments segments = segmentsOf(text);
    const qsizetype count = segments.parts.size();
    for (const QStringView part : segments.parts) {
        // Blanks around a part, or an empty one: no reader would give the
        // cell back.
        if (part.isEmpty() || part.trimmed().size() != part.size())
            return whole;
    }
    // Searches from the end and stops at index 1, because a street must stand before the postal
    // code. "c/o Meier, Weg 1, 1010 Wien, Austria" matches at i = 2: "c/o Meier" is the extended
    // address, "Weg 1" the street and "Austria" the country.
    for (qsizetype i = count - 1; i >= 1; --i) {
        const QRegularExpressionMatch match = codeAndCity.match(segments.parts[i]);
        if (!match.hasMatch())
            continue;
        const qsizetype rest = count - i - 1;
        // At most one part may follow the city, and it must name a country; otherwise splitting
        // would put it in the wrong field.
        if (rest > 1 || (rest == 1 && !isCountry(segments.parts[i + 1])))
            return whole;
        return {QString(),
                joined(segments, 0, i - 1),
                segments.parts[i - 1].toString(),
                match.captured(2),
                QString(),
                match.captured(1),
                rest == 1 ? segments.parts[i + 1].toString() : QString()};
    }
    return whole;
}
