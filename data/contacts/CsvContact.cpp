/*
 * Gathers one CSV row and builds a Contact from it. fromRow() hands each filled cell with a known
 * role to take(), which sorts the values into members. The cells are put together only after the
 * whole row is in, because columns may come in any order: a phone's type can follow its number,
 * and a name can be spread over several columns. Each row starts with a fresh CsvContact, so
 * nothing carries over to the next.
 */
#include "CsvContact.h"

#include "AddressText.h"
#include "BirthdayText.h"
#include "InfoLines.h"
#include "TextDecoding.h"

#include <QDate>
#include <QHash>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Role = CsvColumn::Role;
using Line = ContactMapping::Line;

QString googleLabel(QString type)
{
    // Google marks the primary value with "* ".
    type = type.trimmed();
    // "* Home" thus becomes "privat". A type that the table does not know keeps its own spelling.
    if (type.startsWith(u"* "))
        type = type.sliced(2).trimmed();
    static const QHash<QString, QString> labels = {
        {u"mobile"_s, u"mobil"_s},
        {u"home"_s, u"privat"_s},
        {u"work"_s, u"dienstlich"_s},
        {u"home fax"_s, u"Fax privat"_s},
        {u"work fax"_s, u"Fax dienstlich"_s},
        {u"pager"_s, u"Pager"_s},
        {u"main"_s, u"Hauptnummer"_s},
        {u"other"_s, u"sonstige"_s},
    };
    return labels.value(type.toLower(), type);
}

// Outlook writes "0.0.00" for no birthday.
bool isNoDate(QStringView text)
{
    // True for text made of nothing but zeros, separators and blanks, the empty text included; a
    // single other character, as in "1.0.00", makes it false.
    for (const QChar c : text) {
        if (c != u'0' && c != u'.' && c != u'-' && c != u'/' && !c.isSpace())
            return false;
    }
    return true;
}

QString birthdayCell(const QString& text)
{
    if (isNoDate(text))
        return {};
    if (const std::optional<BirthdayText::Date> date = BirthdayText::fromAny(text))
        return BirthdayText::cellText(*date);
    // Text that cannot be read as a date is kept rather than lost.
    return text.trimmed();
}

QString flat(const QString& text)
{
    return TextDecoding::withCrLf(text.trimmed()).replace(u"\r\n"_s, u" "_s);
}

} // namespace

Contact CsvContact::fromRow(const QList<CsvColumn>& columns, const QStringList& row)
{
    CsvContact taken;
    // A row may be shorter or longer than the header; cells without a column are ignored.
    for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i) {
        // Blank cells are left out here, so an empty column cannot overwrite a value taken from an
        // earlier one.
        if (!row[i].trimmed().isEmpty() && columns[i].role != Role::None)
            taken.take(columns[i], row[i]);
    }
    Contact contact;
    contact.name = taken.name();
    contact.telefon = taken.phones();
    contact.geburtstag = taken.birthday();
    // info() also fills the address cell, which it gets by reference.
    contact.info = taken.info(contact.adresse);
    return contact;
}

void CsvContact::take(const CsvColumn& column, const QString& value)
{
    // Each of the three reports whether the role was one of its own; what they decline is handled
    // below.
    if (takeName(column.role, value) || takeAddress(column, value) ||
        takeBirthday(column.role, value))
        return;
    switch (column.role) {
    case Role::Phone:
        // Numbered phones are kept raw with their index. phones() splits them and finds their type
        // later, as the type's column may still be to come.
        if (column.index > 0)
            m_googlePhones.append({column.index, value});
        else
            m_phones.append({flat(value), column.label});
        break;
    case Role::PhoneType:
        m_googlePhoneTypes.insert(column.index, googleLabel(value));
        break;
    case Role::Email:
        // One cell can hold several addresses, separated by " ::: ".
        for (const QString& email : value.split(u" ::: "_s))
            m_emails.append(flat(email));
        break;
    case Role::Notes:
        m_notes.append(TextDecoding::withCrLf(value));
        break;
    case Role::Nickname:
        m_other[Line::Nickname].append(flat(value));
        break;
    case Role::Company:
        m_other[Line::Company].append(flat(value));
        break;
    case Role::Position:
        m_other[Line::Position].append(flat(value));
        break;
    case Role::Web:
        m_other[Line::Web].append(flat(value));
        break;
    default:
        break;
    }
}

bool CsvContact::takeName(Role role, const QString& value)
{
    // A later filled column with the same role replaces the earlier value.
    QString* part = nullptr;
    switch (role) {
    case Role::Name:
        part = &m_name;
        break;
    case Role::Prefix:
        part = &m_prefix;
        break;
    case Role::Given:
        part = &m_given;
        break;
    case Role::Middle:
        part = &m_middle;
        break;
    case Role::Family:
        part = &m_family;
        break;
    case Role::Suffix:
        part = &m_suffix;
        break;
    default:
        return false;
    }
    *part = flat(value);
    return true;
}

bool CsvContact::takeAddress(const CsvColumn& column, const QString& value)
{
    // The places of a vCard ADR's parts.
    int component = -1;
    switch (column.role) {
    case Role::Street: {
        // Several street columns of one address add up: "Hauptstr. 5" and "Hinterhaus" give
        // "Hauptstr. 5, Hinterhaus".
        QString& street = address(column.label).components[2];
        street += (street.isEmpty() ? QString() : u", "_s) + flat(value);
        return true;
    }
    case Role::FormattedAddress:
        address(column.label).formatted = value;
        return true;
    case Role::AddressType:
        address(column.label).label = googleLabel(value);
        return true;
    case Role::City:
        component = 3;
        break;
    case Role::Region:
        component = 4;
        break;
    case Role::PostalCode:
        component = 5;
        break;
    case Role::Country:
        component = 6;
        break;
    default:
        return false;
    }
    // Unlike the street, a repeated column replaces the part.
    address(column.label).components[component] = flat(value);
    return true;
}

bool CsvContact::takeBirthday(Role role, const QString& value)
{
    switch (role) {
    case Role::Birthday:
        m_birthday = birthdayCell(value);
        return true;
    case Role::BirthYear:
        // toInt() gives 0 for text that is no number, which birthday() treats as missing.
        m_birthYear = value.trimmed().toInt();
        return true;
    case Role::BirthMonth:
        m_birthMonth = value.trimmed().toInt();
        return true;
    case Role::BirthDay:
        m_birthDay = value.trimmed().toInt();
        return true;
    default:
        return false;
    }
}

CsvContact::Address& CsvContact::address(const QString& label)
{
    // Must be asked before the lookup below, which creates the entry. The list records the order
    // of first use, and info() writes the addresses in that order.
    if (!m_addresses.contains(label))
        m_addressOrder.append(label);
    Address& entry = m_addresses[label];
    // Google's numbered addresses ("#1") take their kind from a column of
    // their own.
    if (!label.startsWith(u'#') && entry.label.isEmpty())
        entry.label = label;
    return entry;
}

QString CsvContact::name() const
{
    if (!m_name.isEmpty())
        return m_name;
    QStringList parts = {m_prefix, m_given, m_middle, m_family, m_suffix};
    // Without this, each missing part would leave an extra blank between the others.
    parts.removeAll(QString());
    return parts.join(u' ');
}

QString CsvContact::phones() const
{
    QList<ContactMapping::Phone> phones = m_phones;
    for (const auto& [index, value] : std::as_const(m_googlePhones)) {
        // Numbers sharing a cell share its type: "030 1 ::: 030 2" of type "Work" becomes "030 1
        // (dienstlich); 030 2 (dienstlich)". Without a type there is no label.
        for (const QString& number : value.split(u" ::: "_s))
            phones.append({flat(number), m_googlePhoneTypes.value(index)});
    }
    phones.removeIf([](const ContactMapping::Phone& phone) { return phone.number.isEmpty(); });
    return ContactMapping::phoneCell(phones);
}

QString CsvContact::birthday() const
{
    // The separate day, month and year count only if no birthday column gave a value. Without a
    // year, 2000 stands in for the check alone: as a leap year it lets 29 February pass, while the
    // cell text still gets the missing year as 0.
    if (m_birthday.isEmpty() && m_birthMonth > 0 && m_birthDay > 0 &&
        QDate::isValid(m_birthYear > 0 ? m_birthYear : 2000, m_birthMonth, m_birthDay))
        return BirthdayText::cellText({m_birthYear, m_birthMonth, m_birthDay});
    return m_birthday;
}

QString CsvContact::info(QString& addressCell) const
{
    InfoLines info;
    for (const QString& email : m_emails)
        info.add(Line::Email, email);
    // The same order in which ContactMapping writes the lines for a card.
    for (const Line line : {Line::Company, Line::Position, Line::Web, Line::Nickname}) {
        for (const QString& value : m_other.value(line))
            info.add(line, value);
    }
    for (const QString& key : m_addressOrder) {
        // The key is sure to be found, as address() adds to the list and to the entries together.
        const Address& address = *m_addresses.constFind(key);
        QString text = AddressText::fromComponents(address.components);
        // The formatted address serves only where the separate columns gave nothing; it then goes
        // in as the street part.
        if (text.isEmpty())
            text = AddressText::fromComponents({QString(), QString(), address.formatted});
        info.addAddress(addressCell, address.label, text);
    }
    info.rest = m_notes.join(u"\r\n"_s);
    return info.text();
}
