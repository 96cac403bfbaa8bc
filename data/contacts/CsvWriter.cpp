/*
 * Builds the whole CSV text in memory, a header row and one row for each contact, and encodes it
 * at the end. fields() returns its values in the order of header(), so a column has to be added or
 * moved in both.
 */
#include "CsvWriter.h"

#include "AddressText.h"
#include "AnsiCodec.h"
#include "ContactMapping.h"
#include "PersonName.h"
#include "SpreadsheetText.h"

using namespace Qt::StringLiterals;

namespace {

void appendRow(const QStringList& fields, QString& out)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += u';';
        QString field = fields[i];
        // A quote inside a field is doubled: 5" Rohr becomes "5"" Rohr". Semicolons and line
        // breaks need no escape within the quotes.
        field.replace(u"\""_s, u"\"\""_s);
        out += u'"' + field + u'"';
    }
    out += u"\r\n";
}

} // namespace

CsvWriter::CsvWriter(Encoding encoding)
    : m_encoding(encoding)
{}

QStringList CsvWriter::header()
{
    return {u"Name"_s,     u"Telefon"_s, u"Adresse"_s, u"Geburtstag"_s, u"info"_s, u"Vorname"_s,
            u"Nachname"_s, u"Straße"_s,  u"PLZ"_s,     u"Ort"_s,        u"Land"_s, u"E-Mail"_s};
}

QStringList CsvWriter::fields(const Contact& contact)
{
    const PersonName name = PersonName::split(contact.name);
    // The seven empty strings stand in for the components of an empty cell, so that the at() calls
    // below stay in range.
    const QStringList address =
        contact.adresse.isEmpty() ? QStringList(7) : AddressText::toComponents(contact.adresse);
    // A letter prints the lines before the street ("c/o …") above it.
    const QString street =
        address.at(1).isEmpty() ? address.at(2) : address.at(1) + u"\r\n"_s + address.at(2);
    QStringList fields = {
        contact.name,  contact.telefon, contact.adresse, contact.geburtstag,
        contact.info,  name.given,      name.family,     street,
        address.at(5), address.at(3),   address.at(6),   ContactMapping::emails(contact).value(0)};
    for (QString& field : fields)
        field = SpreadsheetText::guarded(field);
    return fields;
}

QByteArray CsvWriter::write(const QList<Contact>& contacts) const
{
    QString text;
    appendRow(header(), text);
    for (const Contact& contact : contacts)
        appendRow(fields(contact), text);
    if (m_encoding == Encoding::Utf8WithBom)
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // Room for one byte per UTF-16 unit; encode() returns the end of what it wrote, and the rest
    // is cut off.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    const char* end = AnsiCodec::windows1252().encode(text, bytes.data());
    bytes.truncate(end - bytes.constData());
    return bytes;
}
