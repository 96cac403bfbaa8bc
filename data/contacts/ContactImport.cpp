/*
 * Decides whether a file's bytes are vCards or CSV and turns them into contacts with the matching
 * reader. fromFile reads the whole file and passes its bytes and bare name to fromBytes, which
 * tests in a fixed order: card start or card suffix, known CSV header, card further down, CSV
 * suffix. The first test that holds picks the reader; if none does, a UserError is thrown.
 */
#include "ContactImport.h"

#include "ContactMapping.h"
#include "CsvReader.h"
#include "UserError.h"
#include "VCardReader.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString& fileName)
{
    return u"„"_s + fileName + u"“"_s;
}

} // namespace

ImportSummary ContactImport::fromFile(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(quoted(fileName) + u" lässt sich nicht öffnen: "_s + file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns whatever it got before a failure, so only error() tells a partly read file
    // from a complete one. Without this check half an address book would be imported silently.
    if (file.error() != QFileDevice::NoError)
        throw UserError(quoted(fileName) + u" lässt sich nicht lesen: "_s + file.errorString());
    return fromBytes(bytes, fileName);
}

ImportSummary ContactImport::fromBytes(QByteArrayView bytes, const QString& fileName)
{
    ImportSummary summary;
    summary.fileName = fileName;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    auto readVCards = [&] {
        VCardReader::Result read = VCardReader::read(bytes);
        // A card with nothing the five cells can hold would be an empty row.
        for (const VCard& card : std::as_const(read.cards)) {
            Contact contact = ContactMapping::toContact(card);
            if (contact != Contact())
                summary.contacts.append(std::move(contact));
        }
        summary.skippedBinary = read.skippedBinary;
        summary.unreadableLines = std::move(read.unreadableLines);
        return summary;
    };
    if (VCardReader::startsLikeVCard(bytes) || suffix == u"vcf" || suffix == u"vcard")
        return readVCards();

    // A known CSV header wins over a card quoted further down; a card after
    // some junk at the start wins over refusing the file.
    const QString text = CsvReader::decode(bytes.first(std::min<qsizetype>(bytes.size(), 65536)));
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    const QString header = text.first(end);
    const bool csvHeader =
        CsvReader::layout(CsvReader::rows(header, CsvReader::separator(header)).value(0)) !=
        CsvReader::Layout::Unknown;
    if (!csvHeader && VCardReader::containsVCard(bytes))
        return readVCards();
    // The suffix only matters when the header is unknown: a "liste.txt" with a known header still
    // goes to the CSV reader, one without is refused here.
    if (!csvHeader && suffix != u"csv" && suffix != u"tsv")
        throw UserError(quoted(fileName) + u" ist keine vCard- oder CSV-Datei."_s);
    summary.contacts = CsvReader::read(bytes, fileName).contacts;
    return summary;
}
