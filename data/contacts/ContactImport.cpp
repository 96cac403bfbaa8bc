/*
 * Reads one file or byte block into an ImportSummary. Both entry points wrap their source in an
 * ImportInput and meet in fromInput(), which looks at the head of the data and at the name's
 * suffix to choose a reader. Cards arrive one at a time through a sink that filters and counts
 * them, while the CSV reader returns its contacts as a whole list.
 */
#include "ContactImport.h"

#include "ContactMapping.h"
#include "CsvReader.h"
#include "ImportInput.h"
#include "QuotedName.h"
#include "ReadProgress.h"
#include "UserError.h"
#include "VCardReader.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

ImportSummary ContactImport::fromFile(const QString& path, ReadProgress* progress,
                                      const ImportLimits& limits)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QuotedName::of(fileName) + u" lässt sich nicht öffnen: "_s +
                        file.errorString());
    if (progress)
        progress->addTotal(file.size());
    ImportInput input(file, fileName, progress);
    return fromInput(input, limits);
}

ImportSummary ContactImport::fromBytes(QByteArrayView bytes, const QString& fileName,
                                       const ImportLimits& limits)
{
    // The array does not copy the bytes, so they must stay valid until this call returns, which is
    // as long as the buffer and the input live.
    QByteArray raw = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer buffer(&raw);
    buffer.open(QIODevice::ReadOnly);
    ImportInput input(buffer, fileName);
    return fromInput(input, limits);
}

ImportSummary ContactImport::fromInput(ImportInput& input, const ImportLimits& limits)
{
    ImportSummary summary;
    const QString& fileName = input.fileName();
    summary.fileName = fileName;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    auto readVCards = [&] {
        // A card with nothing the five cells can hold would be an empty row.
        const VCardReader::CardSink keep = [&](VCard&& card) {
            Contact contact = ContactMapping::toContact(card);
            // The comparison leaves the UID out, so a card that has nothing but a UID is dropped
            // too.
            if (contact == Contact())
                return;
            // Checked before appending: exactly limits.contacts entries are accepted and the next
            // one throws. Dropped cards do not count.
            if (summary.contacts.size() >= limits.contacts)
                throw UserError(CsvReader::tooManyContacts(fileName, limits));
            summary.contacts.append(std::move(contact));
        };
        VCardReader::Report report = VCardReader::read(input, keep, limits.valueBytes);
        summary.skippedBinary = report.skippedBinary;
        summary.unreadableLines = std::move(report.unreadableLines);
        summary.cutLines = std::move(report.cutLines);
        summary.cutAt = limits.valueBytes;
        return summary;
    };
    // The choice of reader rests on these first 65,536 bytes at most; a card that begins later
    // does not influence it.
    const QByteArray head = input.head(65536).toByteArray();
    if (VCardReader::startsLikeVCard(head) || suffix == u"vcf" || suffix == u"vcard")
        return readVCards();

    // A known CSV header wins over a card quoted further down; a card after
    // some junk at the start wins over refusing the file.
    const bool csvHeader = CsvReader::startsWithKnownHeader(head);
    if (!csvHeader && VCardReader::containsVCard(head))
        return readVCards();
    // With a csv or tsv suffix, a list whose header is not recognised still goes to the CSV
    // reader.
    if (!csvHeader && suffix != u"csv" && suffix != u"tsv")
        throw UserError(QuotedName::of(fileName) + u" ist keine vCard- oder CSV-Datei."_s);
    summary.contacts = CsvReader::read(input, limits).contacts;
    return summary;
}
