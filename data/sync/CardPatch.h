#pragma once

#include "Contact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

// Cards as the sync sends them. An edit here changes only the properties
// its cells own, in the server's own card: what no cell stands for (a
// photo, further addresses' kinds, groups, categories, anniversaries, X-
// properties) goes back as it came, byte for byte.
//
// Which cell owns which property: the name FN and N, the telephone cell
// TEL, the address cell the ADR, the birthday BDAY, and info what its
// labelled lines and its note stand for (EMAIL, ORG, TITLE, URL, NICKNAME,
// further ADR, NOTE); each also its X-ORDALIS- property, and a label
// (X-ABLABEL) belongs with the property of its group.
class CardPatch final
{
public:
    CardPatch() = delete;

    using Cells = std::array<bool, 5>;

    // The server's card with the properties of the `changed` cells made
    // to say what `contact` says. A non-empty `uid` replaces its UID (an
    // entry of its own made from it). The result always reads back as
    // `contact` in the file's form: where replacing the changed cells'
    // properties alone would not, every cell's are replaced.
    static QByteArray patched(QByteArrayView card, const Contact& contact, const Cells& changed,
                              const QString& uid = QString());
    // A card for an entry the server does not have yet.
    static QByteArray fresh(const Contact& contact, const QString& uid);

    // The five cells a card gives, in the address file's form; an empty
    // contact for bytes that hold no card.
    static Contact read(QByteArrayView vcard);
    // The UID a card carries, empty when it has none.
    static QString uidOf(QByteArrayView vcard);
};
