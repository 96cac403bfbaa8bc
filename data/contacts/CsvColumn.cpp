/*
 * Works out from a CSV column's header what the column holds. The header is first reduced to
 * lower-case words with single spaces, then looked up in a fixed table of German and English
 * names, and only if that fails matched against a pattern for numbered groups. The result is a
 * role, a label such as "privat", and the group number, which is 0 for columns from the table.
 */
#include "CsvColumn.h"

#include <QHash>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// One known header. The texts are pointers to literals, which lets the whole table be constexpr;
// they become a QString only for the entry that matches.
struct Name
{
    const char16_t* header;
    CsvColumn::Role role;
    const char16_t* label;
};

// Headers must be written here as normalized() returns them: lower case, words separated by one
// space, no punctuation. "E-Mail-Adresse" is therefore listed as "e mail adresse", and an entry
// with a hyphen would never match. The comparison covers the whole header, so "title" can be a
// name prefix while "job title" is a position. Columns that belong to one address, such as "home
// street" and "home city", carry the same label.
constexpr Name Names[] = {
    {u"name", CsvColumn::Role::Name, u""},
    {u"display name", CsvColumn::Role::Name, u""},
    {u"anzeigename", CsvColumn::Role::Name, u""},
    {u"vorname", CsvColumn::Role::Given, u""},
    {u"first name", CsvColumn::Role::Given, u""},
    {u"given name", CsvColumn::Role::Given, u""},
    {u"weitere vornamen", CsvColumn::Role::Middle, u""},
    {u"middle name", CsvColumn::Role::Middle, u""},
    {u"additional name", CsvColumn::Role::Middle, u""},
    {u"nachname", CsvColumn::Role::Family, u""},
    {u"last name", CsvColumn::Role::Family, u""},
    {u"family name", CsvColumn::Role::Family, u""},
    {u"anrede", CsvColumn::Role::Prefix, u""},
    {u"title", CsvColumn::Role::Prefix, u""},
    {u"name prefix", CsvColumn::Role::Prefix, u""},
    {u"suffix", CsvColumn::Role::Suffix, u""},
    {u"name suffix", CsvColumn::Role::Suffix, u""},
    {u"nickname", CsvColumn::Role::Nickname, u""},
    {u"nick name", CsvColumn::Role::Nickname, u""},
    {u"spitzname", CsvColumn::Role::Nickname, u""},
    {u"telefon privat", CsvColumn::Role::Phone, u"privat"},
    {u"telefon privat 2", CsvColumn::Role::Phone, u"privat"},
    {u"home phone", CsvColumn::Role::Phone, u"privat"},
    {u"home phone 2", CsvColumn::Role::Phone, u"privat"},
    {u"telefon geschäftlich", CsvColumn::Role::Phone, u"dienstlich"},
    {u"telefon geschäftlich 2", CsvColumn::Role::Phone, u"dienstlich"},
    {u"business phone", CsvColumn::Role::Phone, u"dienstlich"},
    {u"business phone 2", CsvColumn::Role::Phone, u"dienstlich"},
    {u"work phone", CsvColumn::Role::Phone, u"dienstlich"},
    {u"mobiltelefon", CsvColumn::Role::Phone, u"mobil"},
    {u"mobile phone", CsvColumn::Role::Phone, u"mobil"},
    {u"mobile number", CsvColumn::Role::Phone, u"mobil"},
    {u"fax privat", CsvColumn::Role::Phone, u"Fax privat"},
    {u"home fax", CsvColumn::Role::Phone, u"Fax privat"},
    {u"fax geschäftlich", CsvColumn::Role::Phone, u"Fax dienstlich"},
    {u"business fax", CsvColumn::Role::Phone, u"Fax dienstlich"},
    {u"fax number", CsvColumn::Role::Phone, u"Fax"},
    {u"pager", CsvColumn::Role::Phone, u"Pager"},
    {u"pager number", CsvColumn::Role::Phone, u"Pager"},
    {u"autotelefon", CsvColumn::Role::Phone, u"Auto"},
    {u"car phone", CsvColumn::Role::Phone, u"Auto"},
    {u"haupttelefon", CsvColumn::Role::Phone, u"Hauptnummer"},
    {u"primary phone", CsvColumn::Role::Phone, u"Hauptnummer"},
    {u"weiteres telefon", CsvColumn::Role::Phone, u""},
    {u"other phone", CsvColumn::Role::Phone, u""},
    {u"e mail adresse", CsvColumn::Role::Email, u""},
    {u"e mail 2 adresse", CsvColumn::Role::Email, u""},
    {u"e mail 3 adresse", CsvColumn::Role::Email, u""},
    {u"e mail address", CsvColumn::Role::Email, u""},
    {u"e mail 2 address", CsvColumn::Role::Email, u""},
    {u"e mail 3 address", CsvColumn::Role::Email, u""},
    {u"primary email", CsvColumn::Role::Email, u""},
    {u"secondary email", CsvColumn::Role::Email, u""},
    {u"straße privat", CsvColumn::Role::Street, u"privat"},
    {u"home street", CsvColumn::Role::Street, u"privat"},
    {u"home address", CsvColumn::Role::Street, u"privat"},
    {u"home address 2", CsvColumn::Role::Street, u"privat"},
    {u"ort privat", CsvColumn::Role::City, u"privat"},
    {u"home city", CsvColumn::Role::City, u"privat"},
    {u"postleitzahl privat", CsvColumn::Role::PostalCode, u"privat"},
    {u"home postal code", CsvColumn::Role::PostalCode, u"privat"},
    {u"home zipcode", CsvColumn::Role::PostalCode, u"privat"},
    {u"bundesland kanton privat", CsvColumn::Role::Region, u"privat"},
    {u"region privat", CsvColumn::Role::Region, u"privat"},
    {u"home state", CsvColumn::Role::Region, u"privat"},
    {u"land region privat", CsvColumn::Role::Country, u"privat"},
    {u"home country region", CsvColumn::Role::Country, u"privat"},
    {u"home country", CsvColumn::Role::Country, u"privat"},
    {u"straße geschäftlich", CsvColumn::Role::Street, u"dienstlich"},
    {u"business street", CsvColumn::Role::Street, u"dienstlich"},
    {u"work address", CsvColumn::Role::Street, u"dienstlich"},
    {u"work address 2", CsvColumn::Role::Street, u"dienstlich"},
    {u"ort geschäftlich", CsvColumn::Role::City, u"dienstlich"},
    {u"business city", CsvColumn::Role::City, u"dienstlich"},
    {u"work city", CsvColumn::Role::City, u"dienstlich"},
    {u"postleitzahl geschäftlich", CsvColumn::Role::PostalCode, u"dienstlich"},
    {u"business postal code", CsvColumn::Role::PostalCode, u"dienstlich"},
    {u"work zipcode", CsvColumn::Role::PostalCode, u"dienstlich"},
    {u"bundesland kanton geschäftlich", CsvColumn::Role::Region, u"dienstlich"},
    {u"region geschäftlich", CsvColumn::Role::Region, u"dienstlich"},
    {u"business state", CsvColumn::Role::Region, u"dienstlich"},
    {u"work state", CsvColumn::Role::Region, u"dienstlich"},
    {u"land region geschäftlich", CsvColumn::Role::Country, u"dienstlich"},
    {u"business country region", CsvColumn::Role::Country, u"dienstlich"},
    {u"work country", CsvColumn::Role::Country, u"dienstlich"},
    {u"geburtstag", CsvColumn::Role::Birthday, u""},
    {u"birthday", CsvColumn::Role::Birthday, u""},
    {u"birth year", CsvColumn::Role::BirthYear, u""},
    {u"birth month", CsvColumn::Role::BirthMonth, u""},
    {u"birth day", CsvColumn::Role::BirthDay, u""},
    {u"notizen", CsvColumn::Role::Notes, u""},
    {u"notes", CsvColumn::Role::Notes, u""},
    {u"firma", CsvColumn::Role::Company, u""},
    {u"company", CsvColumn::Role::Company, u""},
    {u"organization", CsvColumn::Role::Company, u""},
    {u"organization 1 name", CsvColumn::Role::Company, u""},
    {u"position", CsvColumn::Role::Position, u""},
    {u"job title", CsvColumn::Role::Position, u""},
    {u"organization 1 title", CsvColumn::Role::Position, u""},
    {u"webseite", CsvColumn::Role::Web, u""},
    {u"web page", CsvColumn::Role::Web, u""},
    {u"web page 2", CsvColumn::Role::Web, u""},
    {u"website 1 value", CsvColumn::Role::Web, u""},
};

} // namespace

// Makes spellings of the same header equal: "Bundesland/Kanton privat" and "bundesland kanton
// privat" both give "bundesland kanton privat". Umlauts and ß are letters and stay, so the table
// has to list them too. A header without letters or digits gives an empty string, which matches
// nothing.
QString CsvColumn::normalized(QStringView header)
{
    QString out;
    bool gap = false;
    for (const QChar c : header) {
        if (c.isLetterOrNumber()) {
            // The space is written only once the next letter or digit arrives. A run of separators
            // such as " - " thus gives one space, and separators at the start or end give none.
            if (gap && !out.isEmpty())
                out += u' ';
            out += c.toLower();
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// Tries the exact names before the numbered pattern, so "home address 2" or "e mail 2 address"
// keeps its table entry and the digit in it is not taken for a group number. A header neither
// knows gives a default column.
CsvColumn CsvColumn::fromHeader(QStringView text)
{
    const QString header = normalized(text);
    // The first match ends the search, so a second entry with the same header further down would
    // have no effect.
    for (const Name& name : Names) {
        if (header == QStringView(name.header))
            return {name.role, QString::fromUtf16(name.label), 0};
    }
    // Google numbers its repeated groups: "Phone 1 - Type", "Address 2 - City".
    static const QRegularExpression numbered(
        u"^(phone|e mail|address) (\\d{1,3}) (type|label|value|formatted|street|city|"
        "postal code|region|country)$"_s);
    // The pattern sees the normalized header, so "Phone 1 - Value" arrives as "phone 1 value". It
    // is anchored at both ends, and more words before or after prevent a match. At most three
    // digits are accepted, so the conversion to int below cannot overflow.
    const QRegularExpressionMatch match = numbered.match(header);
    if (!match.hasMatch())
        return {};
    const QString group = match.captured(1);
    const QString part = match.captured(3);
    const int index = match.captured(2).toInt();
    // The value column holds the number itself. Its type or label is a column of its own, so the
    // label stays empty here and the shared index tells which two belong together.
    if (group == u"phone")
        return {part == u"value" ? Role::Phone : Role::PhoneType, QString(), index};
    // Only the address itself is used; type and label columns of an e-mail group get no role.
    if (group == u"e mail")
        return {part == u"value" ? Role::Email : Role::None, QString(), index};
    // Built once, on the first numbered address header. Type and label lead to the same role, and
    // a part that is not listed, such as "value", falls back to None below.
    static const QHash<QString, Role> addressParts = {
        {u"formatted"_s, Role::FormattedAddress},
        {u"street"_s, Role::Street},
        {u"city"_s, Role::City},
        {u"postal code"_s, Role::PostalCode},
        {u"region"_s, Role::Region},
        {u"country"_s, Role::Country},
        {u"type"_s, Role::AddressType},
        {u"label"_s, Role::AddressType},
    };
    // "Address 2 - City" gives the city role, the label "#2" and index 2. The label is the same
    // for all columns of one group and different between groups, and the "#" keeps it apart from
    // the table's "privat" and "dienstlich".
    return {addressParts.value(part, Role::None), u"#"_s + QString::number(index), index};
}
