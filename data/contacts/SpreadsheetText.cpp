#include "SpreadsheetText.h"

namespace {

bool isSign(QChar c)
{
    return c == u'+' || c == u'-';
}

// The characters by which a spreadsheet starts a formula, including the
// full-width forms that East Asian versions of Excel take alike.
bool startsFormula(QChar c)
{
    return c == u'=' || c == u'@' || isSign(c) || c == u'\uFF1D' || c == u'\uFF20' ||
           c == u'\uFF0B' || c == u'\uFF0D';
}

// "+49 30 1234567", "-5", "+49 (30) 123-45": a sign, then a digit or an
// opening bracket, and nothing but digits, blanks and ( ) / . , + -.
bool isPlainNumber(QStringView text)
{
    if (text.isEmpty() || !isSign(text.front()))
        return false;
    const QStringView rest = text.sliced(1).trimmed();
    if (rest.isEmpty() || !(rest.front().isDigit() || rest.front() == u'('))
        return false;
    bool digit = false;
    for (const QChar c : rest) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c != u' ' && c != u'(' && c != u')' && c != u'/' && c != u'.' && c != u',' &&
                 !isSign(c))
            return false;
    }
    return digit;
}

} // namespace

bool SpreadsheetText::readsAsFormula(QStringView field)
{
    if (field.isEmpty())
        return false;
    const QChar first = field.front();
    if (first == u'\t' || first == u'\r' || first == u'\n')
        return true;
    qsizetype start = 0;
    while (start < field.size() && field[start].isSpace())
        ++start;
    if (start == field.size() || !startsFormula(field[start]))
        return false;
    return !isPlainNumber(field.sliced(start));
}

bool SpreadsheetText::needsGuard(QStringView field)
{
    qsizetype start = 0;
    while (start < field.size() && field[start] == u'\'')
        ++start;
    return readsAsFormula(field.sliced(start));
}

QString SpreadsheetText::guarded(const QString& field)
{
    return needsGuard(field) ? u'\'' + field : field;
}

QString SpreadsheetText::unguarded(const QString& field)
{
    if (field.startsWith(u'\'') && needsGuard(QStringView(field).sliced(1)))
        return field.sliced(1);
    return field;
}
