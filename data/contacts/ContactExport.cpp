#include "ContactExport.h"

#include "AtomicFile.h"
#include "ContactMapping.h"
#include "CsvWriter.h"
#include "VCardWriter.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

QByteArray vcards(const QList<Contact>& contacts, VCardVersion version)
{
    const VCardWriter writer(version);
    QByteArray out;
    // Roughly what a realistic entry takes, so the buffer grows rarely.
    out.reserve(contacts.size() * 256);
    for (const Contact& contact : contacts)
        writer.writeCard(ContactMapping::toCard(contact, version), out);
    return out;
}

unsigned newFileMode()
{
    // The mode a program's new files get here; reading the mask sets it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~unsigned(mask);
}

} // namespace

QByteArray ContactExport::bytes(const QList<Contact>& contacts, Format format)
{
    switch (format) {
    case Format::VCard30:
        return vcards(contacts, VCardVersion::V30);
    case Format::VCard21:
        return vcards(contacts, VCardVersion::V21);
    case Format::VCard40:
        return vcards(contacts, VCardVersion::V40);
    case Format::CsvWindows1252:
        return CsvWriter(CsvWriter::Encoding::Windows1252).write(contacts);
    case Format::CsvUtf8:
        return CsvWriter(CsvWriter::Encoding::Utf8WithBom).write(contacts);
    }
    return {};
}

void ContactExport::writeFile(const QString& path, const QByteArray& bytes)
{
    // The copy is renamed onto the path, which must not lead through a
    // link into another folder.
    const QFileInfo info(path);
    const QString folder = info.absoluteDir().canonicalPath();
    const QString target =
        folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
    AtomicFile file(target, newFileMode());
    file.write(bytes.constData(), bytes.size());
    file.commit();
}
