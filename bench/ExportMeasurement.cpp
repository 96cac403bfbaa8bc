/*
 * Times the same conversion twice, once ending in a file and once in memory, so the gap between
 * the two medians shows what the file costs. Both passes turn the loaded grid into contacts anew
 * inside the timed code.
 */
#include "ExportMeasurement.h"

#include "BenchContext.h"
#include "ContactExport.h"
#include "GridContacts.h"

#include <QFileInfo>

QString ExportMeasurement::description() const
{
    return QStringLiteral("every entry to a vCard 3.0 file, written beside it and renamed");
}

void ExportMeasurement::run(BenchContext& context)
{
    const QString path = context.scratchPath(QStringLiteral("export.vcf"));
    qsizetype entries = 0;
    const double ms = context.sampler().medianOf([&] {
        const QList<Contact> contacts = GridContacts::all(context.loadedGrid());
        ContactExport::writeFile(path,
                                 ContactExport::bytes(contacts, ContactExport::Format::VCard30));
        entries = contacts.size();
    });
    context.timings().addTiming(QStringLiteral("export to vCard 3.0"), ms);
    // The part the file system takes: the same without writing the file.
    const double inMemoryMs = context.sampler().medianOf([&] {
        const QByteArray bytes = ContactExport::bytes(GridContacts::all(context.loadedGrid()),
                                                      ContactExport::Format::VCard30);
        // The count from the first pass stays unless the bytes come out empty; then the note says
        // 0 entries.
        entries = bytes.isEmpty() ? 0 : entries;
    });
    context.timings().addTiming(QStringLiteral("export to vCard 3.0, in memory"), inMemoryMs);
    // The size is that of the file the last timed run left behind; 2,540,000 bytes read as 2.5 MB.
    context.addNote(QStringLiteral("export: %1 entries, %2 MB of vCards")
                        .arg(entries)
                        .arg(double(QFileInfo(path).size()) / 1e6, 0, 'f', 1));
}
