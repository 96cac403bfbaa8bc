#pragma once

#include "ContactMapping.h"
#include "VCardReader.h"
#include "VCardWriter.h"

#include <QStringView>

// What the contacts suites share: a card's first property of a name, and a
// contact through the bytes of an export and back.
namespace CardFixture {

inline const VCardProperty* find(const VCard& card, QStringView name)
{
    for (const VCardProperty& property : card) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

inline Contact throughBytes(const Contact& contact, VCardVersion version)
{
    const QByteArray bytes = VCardWriter(version).write({ContactMapping::toCard(contact, version)});
    const VCardReader::Result result = VCardReader::read(bytes);
    return result.cards.size() == 1 ? ContactMapping::toContact(result.cards.first()) : Contact();
}

// Whether the card holds a cell whole because its standard properties
// would not give it back.
inline bool hasFallback(const VCard& card)
{
    for (const VCardProperty& property : card) {
        if (property.name.startsWith(u"X-ORDALIS-"))
            return true;
    }
    return false;
}

} // namespace CardFixture
