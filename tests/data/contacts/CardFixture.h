#pragma once

#include "VCardReader.h"

#include <QStringView>

// What the contacts suites share: a card's first property of a name.
namespace CardFixture {

inline const VCardProperty* find(const VCard& card, QStringView name)
{
    for (const VCardProperty& property : card) {
        if (property.name == name)
            return &property;
    }
    return nullptr;
}

} // namespace CardFixture
