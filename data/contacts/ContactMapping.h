#pragma once

#include "Contact.h"
#include "VCardProperty.h"
#include "VCardVersion.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Between a card and the five cells of an entry. What has no column of its
// own goes into info as labelled lines ("E-Mail: …") before the note, and an
// export writes those lines back as the properties they came from.
//
// An export always reads back into the same cells: where a cell cannot be
// told by the standard properties alone (an odd line break, a number the
// telephone cell cannot split), the card also carries the cell as it is, in
// an X-ORDALIS- property other programs ignore.
class ContactMapping final
{
public:
    static Contact toContact(const VCard& card);
    static VCard toCard(const Contact& contact, VCardVersion version);

    struct Phone
    {
        QString number;
        QString label;
    };
    static QString phoneCell(const QList<Phone>& phones);
    static QList<Phone> phones(QStringView cell);
    // The e-mail addresses an export gives for the contact: its "E-Mail:"
    // lines at the top of info, then every address the rest of info names
    // on a line of its own or after "E-Mail:", "Email:" or "Mail:". The
    // note keeps those lines.
    static QStringList emails(const Contact& contact);

    // The info lines that stand for properties, in the order an import
    // writes them.
    enum class Line
    {
        Email,
        Company,
        Position,
        Web,
        Nickname,
        Address,
    };
    static QString lineLabel(Line line);

private:
    static VCard standardCard(const Contact& contact, VCardVersion version);
};
