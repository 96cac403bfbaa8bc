/*
 * Turns the bytes of a CSV address list into contacts a chunk at a time: CsvText makes text of
 * them, CsvRows splits the text into rows, and ContactRows takes the first row as the header and
 * the later ones as contacts. The row parser needs the separator when it is made, so text is held
 * back until the first line is complete. A file that proves not to be UTF-8 is rewound and read a
 * second time as Windows-1252, with all state made anew. The static helpers also work on text that
 * is already in memory, as startsWithKnownHeader() does with the start of a file.
 */
#include "CsvReader.h"

#include "ByteOrderMark.h"
#include "CsvColumn.h"
#include "CsvContact.h"
#include "CsvRows.h"
#include "CsvText.h"
#include "ImportInput.h"
#include "QuotedName.h"
#include "SpreadsheetText.h"
#include "TextDecoding.h"
#include "UserError.h"

#include <QBuffer>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Wider than any address list's header; a longer one is no header.
constexpr qsizetype MaxColumns = 4096;

} // namespace

QString CsvReader::decode(QByteArrayView bytes)
{
    const ByteOrderMark mark = ByteOrderMark::of(bytes);
    const QByteArrayView text = bytes.sliced(mark.length());
    if (mark.kind() == ByteOrderMark::Kind::Utf8)
        return TextDecoding::fromUtf8(text);
    if (!mark.isUtf16())
        return TextDecoding::fromUnknown(bytes);
    QStringDecoder decoder = mark.utf16Decoder();
    return TextDecoding::wellFormed(decoder.decode(text));
}

qsizetype CsvReader::firstLineEnd(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    return end;
}

// The head may end anywhere. If it ends inside the first line, the names before the cut still
// count, and the last one is compared as far as it goes.
bool CsvReader::startsWithKnownHeader(QByteArrayView head)
{
    const QString text = decode(head);
    const QString header = text.first(firstLineEnd(text));
    // Without any row, as for an empty head, value(0) is an empty list and the layout Unknown.
    return layout(rows(header, separator(header)).value(0)) != Layout::Unknown;
}

// Separators inside quotes are text and not counted: "Name, Vorname";Telefon;Info has two
// semicolons and no comma. A doubled quote flips the state twice and so leaves it as it was.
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
    // A tie between commas and semicolons goes to the semicolon. With none of the three the comma
    // is returned, and the line is a single column.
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
    // The header CsvWriter writes also has Vorname and Nachname and would pass the Outlook test
    // below, so this test has to come first.
    if (has(u"name") && has(u"telefon") && has(u"adresse") && has(u"geburtstag") && has(u"info"))
        return Layout::Ordalis;
    // Thunderbird and Google are tested before Outlook, because a header with "first name" and
    // "last name" beside their own columns would fit Outlook too.
    if (has(u"primary email") || (has(u"display name") && has(u"first name")))
        return Layout::Thunderbird;
    if (has(u"given name") || has(u"phone 1 value") || has(u"e mail 1 value"))
        return Layout::Google;
    if ((has(u"vorname") && has(u"nachname")) || (has(u"first name") && has(u"last name")))
        return Layout::Outlook;
    return Layout::Unknown;
}

// A field over the limit leaves here as CsvRows::FieldTooLong; only readAs() turns it into a
// UserError.
QList<QStringList> CsvReader::rows(const QString& text, QChar separator)
{
    QList<QStringList> rows;
    // The parser takes the separator as one byte, so it has to be ASCII, as the three that
    // separator() returns are.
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
        // The layout doubles as the state: it is Unknown only until the first row, since header()
        // either sets a known one or throws.
        if (m_result.layout == CsvReader::Layout::Unknown)
            header(row);
        else
            add(m_result.layout == CsvReader::Layout::Ordalis
                    ? ordalisContact(row)
                    : CsvContact::fromRow(m_columns, row));
    }

    CsvReader::Result result()
    {
        // Still Unknown here means that no row came at all, as with an empty file. The result is
        // moved out, so this is to be called once, after the last row.
        if (m_result.layout == CsvReader::Layout::Unknown)
            refuse();
        return std::move(m_result);
    }

private:
    [[noreturn]] void refuse() const
    {
        throw UserError(QuotedName::of(m_fileName) +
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
            // Runs backwards because insert() overwrites: of two columns with the same name the
            // first one stays. In "Name;Info;Name" the index for "name" is 2 at first, then 0.
            for (qsizetype i = header.size() - 1; i >= 0; --i)
                at.insert(CsvColumn::normalized(header[i]), i);
            // value() would give 0 for a missing name, but layout() has found all five under the
            // same normalization. Their order is the one ordalisContact() reads them in.
            m_ordalis = {at.value(u"name"_s), at.value(u"telefon"_s), at.value(u"adresse"_s),
                         at.value(u"geburtstag"_s), at.value(u"info"_s)};
            return;
        }
        // One entry for each header cell, so that an index into m_columns is also the index into a
        // row.
        for (const QString& name : header)
            m_columns.append(CsvColumn::fromHeader(name));
    }

    Contact ordalisContact(const QStringList& row) const
    {
        // Only the apostrophes the writer put before would-be formulas.
        auto cell = [&](qsizetype index) {
            // A row may be shorter than the header; the cells it lacks are empty.
            return index < row.size() ? SpreadsheetText::unguarded(row[index]) : QString();
        };
        return Contact{cell(m_ordalis[0]), cell(m_ordalis[1]), cell(m_ordalis[2]),
                       cell(m_ordalis[3]), cell(m_ordalis[4])};
    }

    void add(Contact&& contact)
    {
        // Empty contacts are dropped before the limit is tested, so blank rows do not use it up.
        if (contact == Contact())
            return;
        // Tested before appending: with a limit of 1000 the 1000th contact is still taken and the
        // 1001st ends the whole import.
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

// Makes one pass in one encoding. NotUtf8 is not caught here but left to read(), which then starts
// over.
CsvReader::Result readAs(ImportInput& input, CsvText::Encoding encoding, const ImportLimits& limits)
{
    CsvText decoder(encoding);
    ContactRows contacts(input.fileName(), limits);
    // Empty until the first line has told the separator. Its handler refers to `contacts`, which
    // therefore is declared before it and outlives it.
    std::optional<CsvRows> rows;
    QString start;
    auto take = [&](const QString& text, bool last) {
        if (rows) {
            rows->feed(text.toUtf8());
            return;
        }
        start += text;
        const qsizetype end = CsvReader::firstLineEnd(start);
        // An end equal to the size means that no line break has come yet. Waiting stops at the
        // lookahead or at the end of the input, and the separator is then judged by what is there.
        if (end == start.size() && start.size() < HeaderLookahead && !last)
            return;
        rows.emplace(char(CsvReader::separator(QStringView(start).first(end)).unicode()),
                     limits.valueBytes, MaxColumns,
                     [&contacts](QStringList&& row) { contacts.row(std::move(row)); });
        // The held text goes in whole, header line included, as the header is the first row
        // ContactRows expects.
        rows->feed(std::exchange(start, QString()).toUtf8());
    };
    try {
        for (QByteArrayView chunk = input.next(); !chunk.isEmpty(); chunk = input.next())
            take(decoder.decode(chunk), false);
        // Needed even if the decoder has nothing left: `last` makes sure that the parser exists,
        // without which finish() below would have no object to work on. A file of one line without
        // a line break gets its parser only here.
        take(decoder.finish(), true);
        rows->finish();
    } catch (const CsvRows::FieldTooLong& tooLong) {
        throw UserError(
            QuotedName::of(input.fileName()) + u" wird nicht importiert: Ein Feld ab Zeile "_s +
            QString::number(tooLong.line()) + u" ist länger als "_s + limits.valueText() +
            u". Wahrscheinlich fehlt dort ein schließendes Anführungszeichen."_s);
    }
    return contacts.result();
}

} // namespace

QString CsvReader::tooManyContacts(const QString& fileName, const ImportLimits& limits)
{
    return QuotedName::of(fileName) + u" wird nicht importiert: Die Datei enthält mehr als "_s +
           limits.contactsText() + u" Kontakte, mehr als ein Adressbuch fassen kann."_s;
}

CsvReader::Result CsvReader::read(ImportInput& input, const ImportLimits& limits)
{
    try {
        return readAs(input, CsvText::Encoding::Guess, limits);
    } catch (const CsvText::NotUtf8&) {
        // The wrong byte may come late, after many contacts. Those went with the failed call, and
        // the input has to go back to its start. The second pass cannot throw NotUtf8, as
        // Windows-1252 bytes never reach the UTF-8 check.
        input.rewind();
        return readAs(input, CsvText::Encoding::Windows1252, limits);
    }
}

CsvReader::Result CsvReader::read(QByteArrayView bytes, const QString& fileName)
{
    // Refers to the caller's bytes without copying them; they are needed only until this call
    // returns.
    QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    ImportInput input(buffer, fileName);
    return read(input, ImportLimits());
}
