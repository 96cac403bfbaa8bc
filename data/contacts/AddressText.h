#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// A postal address as the grid shows it, "Straße Nr, PLZ Ort" with the
// country after a further comma where it is not Germany, and as the seven
// parts of a vCard ADR.
class AddressText final
{
public:
    // ADR order: post office box, extended address, street, locality,
    // region, postal code, country.
    static QString fromComponents(const QStringList& components);
    // The parts that give `text` back through fromComponents(): split at
    // "…, PLZ Ort" where that works, else the whole text as the street.
    static QStringList toComponents(QStringView text);
    static bool isGermany(QStringView country);
};
