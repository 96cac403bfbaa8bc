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
    // The parts of a cell written "Straße Nr, PLZ Ort" or on lines of their
    // own, with lines before the street ("c/o …", "Hinterhaus") as the
    // extended address and a last part that names a country as the
    // country. Only a cell that is exactly its parts and their separators
    // is split; any other is the street as a whole.
    static QStringList toComponents(QStringView text);
    static bool isGermany(QStringView country);
    // A country's name in German or English ("Frankreich", "France",
    // "USA"), case aside.
    static bool isCountry(QStringView name);
};
