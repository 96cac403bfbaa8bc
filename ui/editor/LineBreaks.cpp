#include "LineBreaks.h"

namespace {

constexpr char16_t LineSeparator = u'\u2028';

// Length of the line break starting at i, 0 when none starts there: at most
// one U+2028, then at most one CR, then at most one LF form one break.
qsizetype breakLength(const QString& text, qsizetype i)
{
    qsizetype j = i;
    if (j < text.size() && text.at(j) == LineSeparator)
        ++j;
    if (j < text.size() && text.at(j) == u'\r')
        ++j;
    if (j < text.size() && text.at(j) == u'\n')
        ++j;
    return j - i;
}

} // namespace

const QString LineBreaks::CrLf = QStringLiteral("\r\n");

QString LineBreaks::toLf(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = breakLength(text, i);
        if (n > 0) {
            out += u'\n';
            i += n;
        } else {
            out += text.at(i);
            ++i;
        }
    }
    return out;
}

QString LineBreaks::of(const QString& text)
{
    if (text.contains(LineSeparator))
        return QString(LineSeparator);
    bool cr = false;
    bool lf = false;
    bool other = false;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = breakLength(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        if (n == 2)
            other = true;
        else if (text.at(i) == u'\r')
            cr = true;
        else
            lf = true;
        i += n;
    }
    if (cr && !lf && !other)
        return QStringLiteral("\r");
    if (lf && !cr && !other)
        return QStringLiteral("\n");
    return CrLf;
}
