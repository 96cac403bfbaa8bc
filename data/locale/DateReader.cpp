#include "DateReader.h"

#include <QString>

namespace {

constexpr char16_t Blank = u' ';
constexpr char16_t FallbackSeparator = u'/';

bool isFieldLetter(char16_t c)
{
    return c == u'd' || c == u'M' || c == u'y';
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Blanks in a pattern: locales write narrow or no-break spaces there too.
bool isPatternBlank(char16_t c)
{
    return QChar::isSpace(c);
}

// The length of the run of `c` starting at `pos`.
qsizetype runLength(QStringView text, qsizetype pos)
{
    const char16_t c = text[pos].unicode();
    qsizetype end = pos;
    while (end < text.size() && text[end].unicode() == c)
        ++end;
    return end - pos;
}

// Qt knows no date separator of its own, so take it from the pattern: the
// literal text between its first two fields, without blanks and quotes. One
// or two characters give the first of them; anything else gives "/".
char16_t separatorOf(QStringView pattern)
{
    int fields = 0;
    int literalCount = 0;
    char16_t first = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char16_t c = pattern[i].unicode();
        if (c == u'\'') {
            // '' is a quote character, inside quotes and out.
            if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
                ++i;
            } else {
                quoted = !quoted;
                continue;
            }
        } else if (!quoted && isFieldLetter(c)) {
            const qsizetype run = runLength(pattern, i);
            i += run - 1;
            if (c == u'd' && run > 2)
                continue; // weekday name, not a field
            if (++fields == 2)
                break;
            continue;
        }
        if (fields == 1 && !isPatternBlank(c)) {
            if (literalCount == 0)
                first = c;
            ++literalCount;
        }
    }
    if (fields < 2 || literalCount == 0 || literalCount > 2)
        return FallbackSeparator;
    return first;
}

// The Gregorian calendar, also before its introduction.
int daysInMonth(int year, int month)
{
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return lengths[month - 1];
}

// The number of up to `maxDigits` digits at `pos`, which moves past them;
// `digits` says how many there were. A number stops before it passes 9999.
int readNumber(const char16_t* p, qsizetype size, qsizetype& pos, int maxDigits, int& digits)
{
    int value = 0;
    digits = 0;
    while (pos < size && digits < maxDigits && value < 1000 && isDigit(p[pos])) {
        value = value * 10 + (p[pos] - u'0');
        ++digits;
        ++pos;
    }
    return value;
}

// floor(a / b) for b > 0.
qint64 floorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

DateReader::DateReader(const QLocale& locale)
    : DateReader(locale.dateFormat(QLocale::ShortFormat),
                 QChar(separatorOf(locale.dateFormat(QLocale::ShortFormat))))
{}

DateReader::DateReader(QStringView shortPattern, QChar separator)
    : m_separator(separator.unicode())
{
    bool quoted = false;
    for (qsizetype i = 0; i < shortPattern.size(); ++i) {
        const char16_t c = shortPattern[i].unicode();
        if (c == u'\'') {
            if (i + 1 < shortPattern.size() && shortPattern[i + 1] == u'\'') {
                ++i;
                addItem(Kind::Separator, c);
            } else {
                quoted = !quoted;
            }
            continue;
        }
        if (isPatternBlank(c))
            continue;
        if (quoted || !isFieldLetter(c)) {
            addItem(Kind::Separator, c);
            continue;
        }
        const qsizetype run = runLength(shortPattern, i);
        i += run - 1;
        if (c == u'd') {
            if (run <= 2)
                addItem(Kind::Day, 0);
        } else if (c == u'M') {
            addItem(Kind::Month, 0);
        } else {
            addItem(Kind::Year, run == 4 ? 4 : 2);
        }
    }

    std::uint8_t fields = 0;
    for (const Item& item : m_items) {
        if (item.kind != Kind::Separator)
            fields |= fieldBit(item.kind);
    }
    m_usable = (fields & fieldBit(Kind::Day)) != 0 && (fields & fieldBit(Kind::Month)) != 0;
}

void DateReader::addItem(Kind kind, char16_t value)
{
    m_items.push_back(Item{kind, value});
}

std::optional<QDate> DateReader::read(QStringView text, int currentYear) const
{
    const std::optional<Parts> parts = readParts(text, currentYear);
    if (!parts)
        return std::nullopt;
    return QDate(parts->year, parts->month, parts->day);
}

std::optional<DateReader::Parts> DateReader::readParts(QStringView text, int currentYear) const
{
    if (!m_usable)
        return std::nullopt;
    Fields fields;
    fields.year = currentYear;
    if (!readFields(text, fields))
        return std::nullopt;

    qint64 year = fields.year;
    if (fields.yearDigits > 0 && fields.yearDigits <= 2) {
        // Two-digit years land within 50 years back and 49 years ahead.
        const qint64 base = qint64(currentYear) - 50;
        year += floorDiv(base, 100) * 100;
        if (year < base)
            year += 100;
    }
    const int month = fields.month;
    const int day = fields.day;
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > daysInMonth(int(year), month))
        return std::nullopt;
    return Parts{int(year), month, day};
}

bool DateReader::readFields(QStringView text, Fields& fields) const
{
    const char16_t* const p = text.utf16();
    const qsizetype size = text.size();
    qsizetype pos = 0;
    const auto skipBlanks = [&] {
        while (pos < size && p[pos] == Blank)
            ++pos;
    };

    std::uint8_t seen = 0;
    const qsizetype count = qsizetype(m_items.size());
    for (qsizetype i = 0; i < count; ++i) {
        const Item& item = m_items[size_t(i)];
        skipBlanks();
        const bool ended = pos == size;

        if (item.kind == Kind::Separator) {
            // At the end of the text, a field still to come fails for want of
            // digits, and a year at the end counts as missing.
            if (ended)
                continue;
            // Absent separators are fine: "24 12 1980" and "24121980".
            if (p[pos] == m_separator || p[pos] == item.value)
                ++pos;
            continue;
        }

        const std::uint8_t bit = fieldBit(item.kind);
        if ((seen & bit) != 0)
            return false;
        seen |= bit;

        if (item.kind != Kind::Year) {
            int digits = 0;
            const int value = readNumber(p, size, pos, 2, digits);
            if (digits == 0)
                return false;
            (item.kind == Kind::Day ? fields.day : fields.month) = value;
            continue;
        }
        // Nothing left: the year is missing (the current one), or, when it
        // is not the last field, the next field fails for want of digits.
        if (ended)
            continue;
        // A short year field runs into a directly following field after
        // two digits ("yyMMdd"); otherwise a year may have up to four.
        const bool runsIntoField =
            item.value != 4 && i + 1 < count && m_items[size_t(i + 1)].kind != Kind::Separator;
        const int value = readNumber(p, size, pos, runsIntoField ? 2 : 4, fields.yearDigits);
        if (fields.yearDigits == 0)
            return false;
        fields.year = value;
    }
    skipBlanks();
    return pos == size;
}

const DateReader& DateReader::system()
{
    struct Cache
    {
        QString pattern;
        DateReader reader;
    };
    static Cache cache = [] {
        const QLocale locale = QLocale::system();
        return Cache{locale.dateFormat(QLocale::ShortFormat), DateReader(locale)};
    }();

    const QLocale locale = QLocale::system();
    const QString pattern = locale.dateFormat(QLocale::ShortFormat);
    if (pattern != cache.pattern) {
        cache.reader = DateReader(locale);
        cache.pattern = pattern;
    }
    return cache.reader;
}
