#pragma once

#include <QString>
#include <QStringView>

// What a column of another program's CSV list holds, told by its header.
class CsvColumn final
{
public:
    enum class Role
    {
        None,
        Name,
        Given,
        Middle,
        Family,
        Prefix,
        Suffix,
        Nickname,
        Phone,
        PhoneType,
        Email,
        Street,
        City,
        PostalCode,
        Region,
        Country,
        FormattedAddress,
        AddressType,
        Birthday,
        BirthYear,
        BirthMonth,
        BirthDay,
        Notes,
        Company,
        Position,
        Web,
    };

    Role role = Role::None;
    QString label; // a phone's kind, or the address the column belongs to
    int index = 0; // Google's numbered groups

    static CsvColumn fromHeader(QStringView header);
    // "Telefon (privat)", "Telefon privat" and "telefon-privat" alike:
    // letters and digits in lower case, single blanks between.
    static QString normalized(QStringView header);
};
