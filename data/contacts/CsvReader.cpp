#include "CsvReader.h"

#include "AddressText.h"
#include "BirthdayText.h"
#include "ContactMapping.h"
#include "TextDecoding.h"
#include "UserError.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <csv.h>

#include <QDate>
#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

// Owns a libcsv parser for the length of one read.
class CsvParser final
{
public:
    explicit CsvParser(char delimiter)
    {
        if (csv_init(&m_parser, CSV_APPEND_NULL) != 0)
            throw UserError(u"Für das Lesen der CSV-Datei fehlt der Speicher."_s);
        csv_set_delim(&m_parser, static_cast<unsigned char>(delimiter));
        // Blanks around unquoted fields go, tabs stay: they may separate.
        csv_set_space_func(&m_parser, [](unsigned char c) { return c == ' ' ? 1 : 0; });
    }
    ~CsvParser() { csv_free(&m_parser); }
    CsvParser(const CsvParser&) = delete;
    CsvParser& operator=(const CsvParser&) = delete;

    QList<QStringList> parse(const QByteArray& bytes)
    {
        const std::size_t size = std::size_t(bytes.size());
        if (csv_parse(&m_parser, bytes.constData(), size, &CsvParser::field, &CsvParser::row,
                      this) != size ||
            csv_fini(&m_parser, &CsvParser::field, &CsvParser::row, this) != 0)
            throw UserError(u"Für das Lesen der CSV-Datei fehlt der Speicher."_s);
        return std::move(m_rows);
    }

private:
    static void field(void* text, std::size_t size, void* self)
    {
        static_cast<CsvParser*>(self)->m_current.append(
            QString::fromUtf8(static_cast<const char*>(text), qsizetype(size)));
    }
    static void row(int, void* self)
    {
        auto* parser = static_cast<CsvParser*>(self);
        parser->m_rows.append(std::move(parser->m_current));
        parser->m_current.clear();
    }

    csv_parser m_parser{};
    QStringList m_current;
    QList<QStringList> m_rows;
};

// "Telefon (privat)", "Telefon privat" and "telefon-privat" alike.
QString normalized(QStringView header)
{
    QString out;
    bool gap = false;
    for (const QChar c : header) {
        if (c.isLetterOrNumber()) {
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

struct Column
{
    Role role = Role::None;
    QString label; // a phone's kind, or the address a part belongs to
    int index = 0; // Google's numbered groups
};

struct Name
{
    const char16_t* header;
    Role role;
    const char16_t* label;
};

constexpr Name Names[] = {
    {u"name", Role::Name, u""},
    {u"display name", Role::Name, u""},
    {u"anzeigename", Role::Name, u""},
    {u"vorname", Role::Given, u""},
    {u"first name", Role::Given, u""},
    {u"given name", Role::Given, u""},
    {u"weitere vornamen", Role::Middle, u""},
    {u"middle name", Role::Middle, u""},
    {u"additional name", Role::Middle, u""},
    {u"nachname", Role::Family, u""},
    {u"last name", Role::Family, u""},
    {u"family name", Role::Family, u""},
    {u"anrede", Role::Prefix, u""},
    {u"title", Role::Prefix, u""},
    {u"name prefix", Role::Prefix, u""},
    {u"suffix", Role::Suffix, u""},
    {u"name suffix", Role::Suffix, u""},
    {u"nickname", Role::Nickname, u""},
    {u"nick name", Role::Nickname, u""},
    {u"spitzname", Role::Nickname, u""},
    {u"telefon privat", Role::Phone, u"privat"},
    {u"telefon privat 2", Role::Phone, u"privat"},
    {u"home phone", Role::Phone, u"privat"},
    {u"home phone 2", Role::Phone, u"privat"},
    {u"telefon geschäftlich", Role::Phone, u"dienstlich"},
    {u"telefon geschäftlich 2", Role::Phone, u"dienstlich"},
    {u"business phone", Role::Phone, u"dienstlich"},
    {u"business phone 2", Role::Phone, u"dienstlich"},
    {u"work phone", Role::Phone, u"dienstlich"},
    {u"mobiltelefon", Role::Phone, u"mobil"},
    {u"mobile phone", Role::Phone, u"mobil"},
    {u"mobile number", Role::Phone, u"mobil"},
    {u"fax privat", Role::Phone, u"Fax privat"},
    {u"home fax", Role::Phone, u"Fax privat"},
    {u"fax geschäftlich", Role::Phone, u"Fax dienstlich"},
    {u"business fax", Role::Phone, u"Fax dienstlich"},
    {u"fax number", Role::Phone, u"Fax"},
    {u"pager", Role::Phone, u"Pager"},
    {u"pager number", Role::Phone, u"Pager"},
    {u"autotelefon", Role::Phone, u"Auto"},
    {u"car phone", Role::Phone, u"Auto"},
    {u"haupttelefon", Role::Phone, u"Hauptnummer"},
    {u"primary phone", Role::Phone, u"Hauptnummer"},
    {u"weiteres telefon", Role::Phone, u""},
    {u"other phone", Role::Phone, u""},
    {u"e mail adresse", Role::Email, u""},
    {u"e mail 2 adresse", Role::Email, u""},
    {u"e mail 3 adresse", Role::Email, u""},
    {u"e mail address", Role::Email, u""},
    {u"e mail 2 address", Role::Email, u""},
    {u"e mail 3 address", Role::Email, u""},
    {u"primary email", Role::Email, u""},
    {u"secondary email", Role::Email, u""},
    {u"straße privat", Role::Street, u"privat"},
    {u"home street", Role::Street, u"privat"},
    {u"home address", Role::Street, u"privat"},
    {u"home address 2", Role::Street, u"privat"},
    {u"ort privat", Role::City, u"privat"},
    {u"home city", Role::City, u"privat"},
    {u"postleitzahl privat", Role::PostalCode, u"privat"},
    {u"home postal code", Role::PostalCode, u"privat"},
    {u"home zipcode", Role::PostalCode, u"privat"},
    {u"bundesland kanton privat", Role::Region, u"privat"},
    {u"region privat", Role::Region, u"privat"},
    {u"home state", Role::Region, u"privat"},
    {u"land region privat", Role::Country, u"privat"},
    {u"home country region", Role::Country, u"privat"},
    {u"home country", Role::Country, u"privat"},
    {u"straße geschäftlich", Role::Street, u"dienstlich"},
    {u"business street", Role::Street, u"dienstlich"},
    {u"work address", Role::Street, u"dienstlich"},
    {u"work address 2", Role::Street, u"dienstlich"},
    {u"ort geschäftlich", Role::City, u"dienstlich"},
    {u"business city", Role::City, u"dienstlich"},
    {u"work city", Role::City, u"dienstlich"},
    {u"postleitzahl geschäftlich", Role::PostalCode, u"dienstlich"},
    {u"business postal code", Role::PostalCode, u"dienstlich"},
    {u"work zipcode", Role::PostalCode, u"dienstlich"},
    {u"bundesland kanton geschäftlich", Role::Region, u"dienstlich"},
    {u"region geschäftlich", Role::Region, u"dienstlich"},
    {u"business state", Role::Region, u"dienstlich"},
    {u"work state", Role::Region, u"dienstlich"},
    {u"land region geschäftlich", Role::Country, u"dienstlich"},
    {u"business country region", Role::Country, u"dienstlich"},
    {u"work country", Role::Country, u"dienstlich"},
    {u"geburtstag", Role::Birthday, u""},
    {u"birthday", Role::Birthday, u""},
    {u"birth year", Role::BirthYear, u""},
    {u"birth month", Role::BirthMonth, u""},
    {u"birth day", Role::BirthDay, u""},
    {u"notizen", Role::Notes, u""},
    {u"notes", Role::Notes, u""},
    {u"firma", Role::Company, u""},
    {u"company", Role::Company, u""},
    {u"organization", Role::Company, u""},
    {u"organization 1 name", Role::Company, u""},
    {u"position", Role::Position, u""},
    {u"job title", Role::Position, u""},
    {u"organization 1 title", Role::Position, u""},
    {u"webseite", Role::Web, u""},
    {u"web page", Role::Web, u""},
    {u"web page 2", Role::Web, u""},
    {u"website 1 value", Role::Web, u""},
};

Column column(const QString& header)
{
    for (const Name& name : Names) {
        if (header == QStringView(name.header))
            return {name.role, QString::fromUtf16(name.label), 0};
    }
    // Google numbers its repeated groups: "Phone 1 - Type", "Address 2 - City".
    static const QRegularExpression numbered(
        u"^(phone|e mail|address) (\\d{1,3}) (type|label|value|formatted|street|city|"
        "postal code|region|country)$"_s);
    const QRegularExpressionMatch match = numbered.match(header);
    if (!match.hasMatch())
        return {};
    const QString group = match.captured(1);
    const QString part = match.captured(3);
    const int index = match.captured(2).toInt();
    if (group == u"phone")
        return {part == u"value" ? Role::Phone : Role::PhoneType, QString(), index};
    if (group == u"e mail")
        return {part == u"value" ? Role::Email : Role::None, QString(), index};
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
    return {addressParts.value(part, Role::None), u"#"_s + QString::number(index), index};
}

QString googleLabel(QString type)
{
    // Google marks the primary value with "* ".
    type = type.trimmed();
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
    return text.trimmed();
}

QString flat(const QString& text)
{
    return TextDecoding::withCrLf(text.trimmed()).replace(u"\r\n"_s, u" "_s);
}

struct Address
{
    QString label;
    QStringList components = QStringList(7);
    QString formatted;
};

Contact contactFromRow(const QList<Column>& columns, const QStringList& row)
{
    QString name;
    QString prefix, given, middle, family, suffix;
    QList<ContactMapping::Phone> phones;
    QMap<int, QString> googlePhoneTypes;
    QList<std::pair<int, QString>> googlePhones;
    QStringList emails;
    QMap<QString, Address> addresses;
    QStringList addressOrder;
    QString birthday;
    int birthYear = 0;
    int birthMonth = 0;
    int birthDay = 0;
    QStringList notes;
    QMap<ContactMapping::Line, QStringList> other;

    for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i) {
        const Column& column = columns[i];
        const QString& value = row[i];
        if (value.trimmed().isEmpty() || column.role == Role::None)
            continue;
        auto address = [&]() -> Address& {
            if (!addresses.contains(column.label))
                addressOrder.append(column.label);
            Address& entry = addresses[column.label];
            if (!column.label.startsWith(u'#') && entry.label.isEmpty())
                entry.label = column.label;
            return entry;
        };
        switch (column.role) {
        case Role::None:
            break;
        case Role::Name:
            name = flat(value);
            break;
        case Role::Prefix:
            prefix = flat(value);
            break;
        case Role::Given:
            given = flat(value);
            break;
        case Role::Middle:
            middle = flat(value);
            break;
        case Role::Family:
            family = flat(value);
            break;
        case Role::Suffix:
            suffix = flat(value);
            break;
        case Role::Nickname:
            other[ContactMapping::Line::Nickname].append(flat(value));
            break;
        case Role::Phone:
            if (column.index > 0)
                googlePhones.append({column.index, value});
            else
                phones.append({flat(value), column.label});
            break;
        case Role::PhoneType:
            googlePhoneTypes.insert(column.index, googleLabel(value));
            break;
        case Role::Email:
            for (const QString& email : value.split(u" ::: "_s))
                emails.append(flat(email));
            break;
        case Role::Street: {
            QString& street = address().components[2];
            street += (street.isEmpty() ? QString() : u", "_s) + flat(value);
            break;
        }
        case Role::City:
            address().components[3] = flat(value);
            break;
        case Role::PostalCode:
            address().components[5] = flat(value);
            break;
        case Role::Region:
            address().components[4] = flat(value);
            break;
        case Role::Country:
            address().components[6] = flat(value);
            break;
        case Role::FormattedAddress:
            address().formatted = value;
            break;
        case Role::AddressType:
            address().label = googleLabel(value);
            break;
        case Role::Birthday:
            birthday = birthdayCell(value);
            break;
        case Role::BirthYear:
            birthYear = value.trimmed().toInt();
            break;
        case Role::BirthMonth:
            birthMonth = value.trimmed().toInt();
            break;
        case Role::BirthDay:
            birthDay = value.trimmed().toInt();
            break;
        case Role::Notes:
            notes.append(TextDecoding::withCrLf(value));
            break;
        case Role::Company:
            other[ContactMapping::Line::Company].append(flat(value));
            break;
        case Role::Position:
            other[ContactMapping::Line::Position].append(flat(value));
            break;
        case Role::Web:
            other[ContactMapping::Line::Web].append(flat(value));
            break;
        }
    }

    Contact contact;
    if (name.isEmpty()) {
        QStringList parts = {prefix, given, middle, family, suffix};
        parts.removeAll(QString());
        name = parts.join(u' ');
    }
    contact.name = name;

    for (const auto& [index, value] : std::as_const(googlePhones)) {
        for (const QString& number : value.split(u" ::: "_s))
            phones.append({flat(number), googlePhoneTypes.value(index)});
    }
    phones.removeIf([](const ContactMapping::Phone& phone) { return phone.number.isEmpty(); });
    contact.telefon = ContactMapping::phoneCell(phones);

    if (birthday.isEmpty() && birthMonth > 0 && birthDay > 0 &&
        QDate::isValid(birthYear > 0 ? birthYear : 2000, birthMonth, birthDay))
        birthday = BirthdayText::cellText({birthYear, birthMonth, birthDay});
    contact.geburtstag = birthday;

    QStringList lines;
    auto addLines = [&](ContactMapping::Line line, const QStringList& values) {
        for (const QString& value : values) {
            if (!value.isEmpty())
                lines.append(ContactMapping::lineLabel(line) + u": "_s + value);
        }
    };
    addLines(ContactMapping::Line::Email, emails);
    for (const ContactMapping::Line line :
         {ContactMapping::Line::Company, ContactMapping::Line::Position, ContactMapping::Line::Web,
          ContactMapping::Line::Nickname})
        addLines(line, other.value(line));
    for (const QString& key : std::as_const(addressOrder)) {
        const Address& address = addresses[key];
        QString text = AddressText::fromComponents(address.components);
        if (text.isEmpty())
            text = AddressText::fromComponents({QString(), QString(), address.formatted});
        if (text.isEmpty())
            continue;
        if (contact.adresse.isEmpty()) {
            contact.adresse = text;
            continue;
        }
        lines.append(ContactMapping::lineLabel(ContactMapping::Line::Address) +
                     (address.label.isEmpty() ? QString() : u" ("_s + address.label + u')') +
                     u": "_s + text);
    }
    for (const QString& note : std::as_const(notes))
        lines.append(note);
    contact.info = lines.join(u"\r\n"_s);
    return contact;
}

QString fileText(const QString& fileName)
{
    return u"„"_s + fileName + u"“"_s;
}

} // namespace

QString CsvReader::decode(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.sliced(3));
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        return decoder.decode(bytes.sliced(2));
    }
    return TextDecoding::fromUnknown(bytes);
}

QChar CsvReader::separator(QStringView headerLine)
{
    int semicolons = 0;
    int commas = 0;
    int tabs = 0;
    bool quoted = false;
    for (const QChar c : headerLine) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u';')
            ++semicolons;
        else if (c == u',')
            ++commas;
        else if (c == u'\t')
            ++tabs;
    }
    if (tabs > semicolons && tabs > commas)
        return u'\t';
    if (commas > semicolons)
        return u',';
    return semicolons > 0 ? QChar(u';') : QChar(u',');
}

CsvReader::Layout CsvReader::layout(const QStringList& header)
{
    QSet<QString> names;
    for (const QString& name : header)
        names.insert(normalized(name));
    auto has = [&](const char16_t* name) { return names.contains(QString::fromUtf16(name)); };
    if (has(u"name") && has(u"telefon") && has(u"adresse") && has(u"geburtstag") && has(u"info"))
        return Layout::Ordalis;
    if (has(u"primary email") || (has(u"display name") && has(u"first name")))
        return Layout::Thunderbird;
    if (has(u"given name") || has(u"phone 1 value") || has(u"e mail 1 value"))
        return Layout::Google;
    if ((has(u"vorname") && has(u"nachname")) || (has(u"first name") && has(u"last name")))
        return Layout::Outlook;
    return Layout::Unknown;
}

QList<QStringList> CsvReader::rows(const QString& text, QChar separator)
{
    CsvParser parser(char(separator.unicode()));
    return parser.parse(text.toUtf8());
}

CsvReader::Result CsvReader::read(QByteArrayView bytes, const QString& fileName)
{
    const QString text = decode(bytes);
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    QList<QStringList> table = rows(text, separator(QStringView(text).first(end)));
    Result result;
    result.layout = table.isEmpty() ? Layout::Unknown : layout(table.constFirst());
    if (result.layout == Layout::Unknown)
        throw UserError(fileText(fileName) +
                        u" ist keine Adressliste, die Ordalis kennt: Die erste Zeile nennt keine "
                        "Spalten von Ordalis, Outlook, Google oder Thunderbird."_s);

    const QStringList header = table.takeFirst();
    if (result.layout == Layout::Ordalis) {
        QHash<QString, qsizetype> at;
        for (qsizetype i = header.size() - 1; i >= 0; --i)
            at.insert(normalized(header[i]), i);
        const qsizetype name = at.value(u"name"_s), telefon = at.value(u"telefon"_s),
                        adresse = at.value(u"adresse"_s), geburtstag = at.value(u"geburtstag"_s),
                        info = at.value(u"info"_s);
        for (const QStringList& row : std::as_const(table)) {
            auto cell = [&](qsizetype index) {
                return index < row.size() ? row[index] : QString();
            };
            Contact contact{cell(name), cell(telefon), cell(adresse), cell(geburtstag), cell(info)};
            if (contact != Contact())
                result.contacts.append(std::move(contact));
        }
        return result;
    }

    QList<Column> columns;
    for (const QString& name : header)
        columns.append(column(normalized(name)));
    for (const QStringList& row : std::as_const(table)) {
        Contact contact = contactFromRow(columns, row);
        if (contact != Contact())
            result.contacts.append(std::move(contact));
    }
    return result;
}
