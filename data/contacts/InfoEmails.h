#pragma once

#include <QStringList>
#include <QStringView>

// The e-mail addresses that the lines of a text name, wherever they stand:
// a labelled line ("E-Mail: …", "Email: …", "Mail: …", case aside) and an
// address standing alone on a line.
class InfoEmails final
{
public:
    // In the order of the lines.
    static QStringList inText(QStringView text);
    // One address and nothing else: "name@example.de".
    static bool isAddress(QStringView text);
};
