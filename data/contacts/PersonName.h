#pragma once

#include <QString>
#include <QStringView>

// A name cell in the parts of a vCard N and of a mail merge: titles
// ("Dr.", "Prof. Dr.", "Dipl.-Ing.", "Frau") as the prefix, "jun." and the
// like as the suffix, the particles of a family name ("von der", "van",
// "de") with the family name. "Nachname, Vorname" is read as such.
struct PersonName
{
    QString prefix;
    QString given;
    QString family;
    QString suffix;

    static PersonName split(QStringView name);
};
