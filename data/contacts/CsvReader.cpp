#include "CsvReader.h"

#include "AddressText.h"
#include "BirthdayText.h"
#include "ContactMapping.h"
#include "CsvColumn.h"
#include "CsvRows.h"
#include "CsvText.h"
#include "ImportInput.h"
#include "SpreadsheetText.h"
#include "TextDecoding.h"
#include "UserError.h"

#include <QBuffer>
#include <QHash>
#include <QStringDecoder>

#include <array>
#include <optional>

#include <QDate>
#include <QMap>
#include <QSet>

using namespace Qt::StringLiterals;

namespace {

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

Contact contactFromRow(const QList<CsvColumn>& columns, const QStringList& row)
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
        const CsvColumn& column = columns[i];
        const QString& value = row[i];
        if (value.trimmed().isEmpty() || column.role == CsvColumn::Role::None)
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
        case CsvColumn::Role::None:
            break;
        case CsvColumn::Role::Name:
            name = flat(value);
            break;
        case CsvColumn::Role::Prefix:
            prefix = flat(value);
            break;
        case CsvColumn::Role::Given:
            given = flat(value);
            break;
        case CsvColumn::Role::Middle:
            middle = flat(value);
            break;
        case CsvColumn::Role::Family:
            family = flat(value);
            break;
        case CsvColumn::Role::Suffix:
            suffix = flat(value);
            break;
        case CsvColumn::Role::Nickname:
            other[ContactMapping::Line::Nickname].append(flat(value));
            break;
        case CsvColumn::Role::Phone:
            if (column.index > 0)
                googlePhones.append({column.index, value});
            else
                phones.append({flat(value), column.label});
            break;
        case CsvColumn::Role::PhoneType:
            googlePhoneTypes.insert(column.index, googleLabel(value));
            break;
        case CsvColumn::Role::Email:
            for (const QString& email : value.split(u" ::: "_s))
                emails.append(flat(email));
            break;
        case CsvColumn::Role::Street: {
            QString& street = address().components[2];
            street += (street.isEmpty() ? QString() : u", "_s) + flat(value);
            break;
        }
        case CsvColumn::Role::City:
            address().components[3] = flat(value);
            break;
        case CsvColumn::Role::PostalCode:
            address().components[5] = flat(value);
            break;
        case CsvColumn::Role::Region:
            address().components[4] = flat(value);
            break;
        case CsvColumn::Role::Country:
            address().components[6] = flat(value);
            break;
        case CsvColumn::Role::FormattedAddress:
            address().formatted = value;
            break;
        case CsvColumn::Role::AddressType:
            address().label = googleLabel(value);
            break;
        case CsvColumn::Role::Birthday:
            birthday = birthdayCell(value);
            break;
        case CsvColumn::Role::BirthYear:
            birthYear = value.trimmed().toInt();
            break;
        case CsvColumn::Role::BirthMonth:
            birthMonth = value.trimmed().toInt();
            break;
        case CsvColumn::Role::BirthDay:
            birthDay = value.trimmed().toInt();
            break;
        case CsvColumn::Role::Notes:
            notes.append(TextDecoding::withCrLf(value));
            break;
        case CsvColumn::Role::Company:
            other[ContactMapping::Line::Company].append(flat(value));
            break;
        case CsvColumn::Role::Position:
            other[ContactMapping::Line::Position].append(flat(value));
            break;
        case CsvColumn::Role::Web:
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

// Wider than any address list's header; a longer one is no header.
constexpr qsizetype MaxColumns = 4096;

} // namespace

QString CsvReader::decode(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TextDecoding::fromUtf8(bytes.sliced(3));
    const bool littleEndian = bytes.startsWith("\xFF\xFE");
    if (littleEndian || bytes.startsWith("\xFE\xFF")) {
        // The mark is cut off already; a second one is text.
        QStringDecoder decoder(littleEndian ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::ConvertInitialBom);
        return TextDecoding::wellFormed(decoder.decode(bytes.sliced(2)));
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
        names.insert(CsvColumn::normalized(name));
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
    QList<QStringList> rows;
    CsvRows parser(char(separator.unicode()), ImportLimits().valueBytes, MaxColumns,
                   [&rows](QStringList&& row) { rows.append(std::move(row)); });
    parser.feed(text.toUtf8());
    parser.finish();
    return rows;
}

namespace {

// The rows of one file into contacts as they arrive: the first row names
// the columns, every later one is a contact or nothing.
class ContactRows final
{
public:
    ContactRows(const QString& fileName, const ImportLimits& limits)
        : m_fileName(fileName)
        , m_limits(limits)
    {}

    void row(QStringList&& row)
    {
        if (m_result.layout == CsvReader::Layout::Unknown)
            header(row);
        else
            add(m_result.layout == CsvReader::Layout::Ordalis ? ordalisContact(row)
                                                              : contactFromRow(m_columns, row));
    }

    CsvReader::Result result()
    {
        if (m_result.layout == CsvReader::Layout::Unknown)
            refuse();
        return std::move(m_result);
    }

private:
    [[noreturn]] void refuse() const
    {
        throw UserError(fileText(m_fileName) +
                        u" ist keine Adressliste, die Ordalis kennt: Die erste Zeile nennt "
                        "keine Spalten von Ordalis, Outlook, Google oder Thunderbird."_s);
    }

    void header(const QStringList& header)
    {
        m_result.layout = CsvReader::layout(header);
        // The rest of the file cannot change what the first row says.
        if (m_result.layout == CsvReader::Layout::Unknown)
            refuse();
        if (m_result.layout == CsvReader::Layout::Ordalis) {
            QHash<QString, qsizetype> at;
            for (qsizetype i = header.size() - 1; i >= 0; --i)
                at.insert(CsvColumn::normalized(header[i]), i);
            m_ordalis = {at.value(u"name"_s), at.value(u"telefon"_s), at.value(u"adresse"_s),
                         at.value(u"geburtstag"_s), at.value(u"info"_s)};
            return;
        }
        for (const QString& name : header)
            m_columns.append(CsvColumn::fromHeader(name));
    }

    Contact ordalisContact(const QStringList& row) const
    {
        // Only the apostrophes the writer put before would-be formulas.
        auto cell = [&](qsizetype index) {
            return index < row.size() ? SpreadsheetText::unguarded(row[index]) : QString();
        };
        return Contact{cell(m_ordalis[0]), cell(m_ordalis[1]), cell(m_ordalis[2]),
                       cell(m_ordalis[3]), cell(m_ordalis[4])};
    }

    void add(Contact&& contact)
    {
        if (contact == Contact())
            return;
        if (m_result.contacts.size() >= m_limits.contacts)
            throw UserError(CsvReader::tooManyContacts(m_fileName, m_limits));
        m_result.contacts.append(std::move(contact));
    }

    QString m_fileName;
    ImportLimits m_limits;
    CsvReader::Result m_result;
    QList<CsvColumn> m_columns;
    std::array<qsizetype, 5> m_ordalis{};
};

// Held back until the first line is there, which tells the separator.
constexpr qsizetype HeaderLookahead = 65536;

CsvReader::Result readAs(ImportInput& input, CsvText::Encoding encoding, const ImportLimits& limits)
{
    CsvText decoder(encoding);
    ContactRows contacts(input.fileName(), limits);
    std::optional<CsvRows> rows;
    QString start;
    auto take = [&](const QString& text, bool last) {
        if (rows) {
            rows->feed(text.toUtf8());
            return;
        }
        start += text;
        qsizetype end = 0;
        while (end < start.size() && start[end] != u'\r' && start[end] != u'\n')
            ++end;
        if (end == start.size() && start.size() < HeaderLookahead && !last)
            return;
        rows.emplace(char(CsvReader::separator(QStringView(start).first(end)).unicode()),
                     limits.valueBytes, MaxColumns,
                     [&contacts](QStringList&& row) { contacts.row(std::move(row)); });
        rows->feed(std::exchange(start, QString()).toUtf8());
    };
    try {
        for (QByteArrayView chunk = input.next(); !chunk.isEmpty(); chunk = input.next())
            take(decoder.decode(chunk), false);
        take(decoder.finish(), true);
        rows->finish();
    } catch (const CsvRows::FieldTooLong& tooLong) {
        throw UserError(
            fileText(input.fileName()) + u" wird nicht importiert: Ein Feld ab Zeile "_s +
            QString::number(tooLong.line()) + u" ist länger als "_s + limits.valueText() +
            u". Wahrscheinlich fehlt dort ein schließendes Anführungszeichen."_s);
    }
    return contacts.result();
}

} // namespace

QString CsvReader::tooManyContacts(const QString& fileName, const ImportLimits& limits)
{
    return fileText(fileName) + u" wird nicht importiert: Die Datei enthält mehr als "_s +
           limits.contactsText() + u" Kontakte, mehr als ein Adressbuch fassen kann."_s;
}

CsvReader::Result CsvReader::read(ImportInput& input, const ImportLimits& limits)
{
    try {
        return readAs(input, CsvText::Encoding::Guess, limits);
    } catch (const CsvText::NotUtf8&) {
        input.rewind();
        return readAs(input, CsvText::Encoding::Windows1252, limits);
    }
}

CsvReader::Result CsvReader::read(QByteArrayView bytes, const QString& fileName)
{
    QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    ImportInput input(buffer, fileName);
    return read(input, ImportLimits());
}
