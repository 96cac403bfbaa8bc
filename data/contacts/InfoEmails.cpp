/*
 * Finds addresses line by line, taking a line when its whole text, or its value after a mail
 * label, passes isAddress().
 */
#include "InfoEmails.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

bool InfoEmails::isAddress(QStringView text)
{
    static const QRegularExpression address(
        u"^[^\\s@<>()\\[\\],;:\"]+@[^\\s@<>()\\[\\],;:\"]+\\.[^\\s@<>()\\[\\],;:\".]+$"_s);
    return text.contains(u'@') && address.match(text).hasMatch();
}

QStringList InfoEmails::inText(QStringView text)
{
    static const QRegularExpression labelled(u"^(?:e-?mail|mail)\\s*:\\s*(.*)$"_s,
                                             QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    if (!text.contains(u'@'))
        return found;
    for (QStringView line : text.tokenize(u'\n')) {
        // Trimming also takes the \r that a \r\n line end leaves behind.
        line = line.trimmed();
        if (isAddress(line)) {
            found.append(line.toString());
            continue;
        }
        const QRegularExpressionMatch match = labelled.match(line);
        if (match.hasMatch() && isAddress(match.capturedView(1)))
            found.append(match.captured(1));
    }
    return found;
}
