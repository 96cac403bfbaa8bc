/*
 * Turns a contact list into the bytes of one exchange format and, as a separate step, puts bytes
 * at a path. The vCard formats work on a copy of the list that has been through
 * ContactUid::assign(), and a long list is formatted on up to four threads. The CSV formats hand
 * the list to CsvWriter as it is.
 */
#include "ContactExport.h"

#include "ContactMapping.h"
#include "ContactUid.h"
#include "CsvWriter.h"
#include "TargetFile.h"
#include "VCardWriter.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace {

void appendVCards(const QList<Contact>& contacts, qsizetype first, qsizetype end,
                  VCardVersion version, QByteArray& out)
{
    const VCardWriter writer(version);
    // Roughly what a realistic entry takes, so the buffer grows rarely.
    out.reserve((end - first) * 256);
    for (qsizetype i = first; i < end; ++i)
        writer.writeCard(ContactMapping::toCard(contacts[i], version), out);
}

QByteArray vcards(const QList<Contact>& contacts, VCardVersion version)
{
    // Each card stands alone: a large book is written in parts side by
    // side, one per core, and the parts joined in order.
    constexpr qsizetype MinPerPart = 4096;
    // With 8 cores, 10,000 contacts give min(8, 2) = 2 parts and 100,000 give min(8, 24) = 8,
    // clamped to 4. The lower bound of 1 covers short lists and a core count reported as 0.
    const qsizetype parts = std::clamp<qsizetype>(
        std::min<qsizetype>(std::thread::hardware_concurrency(), contacts.size() / MinPerPart), 1,
        4);
    // Both vectors have their full size before the first thread starts, and each thread writes
    // only its own slot, so no lock is needed.
    std::vector<QByteArray> outs(static_cast<size_t>(parts));
    std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
    std::vector<std::thread> threads;
    // Multiplying before dividing makes the parts meet without gaps: 12,289 contacts in 3 parts
    // split at 0, 4096, 8192 and 12,289.
    auto bounds = [&](qsizetype part) { return contacts.size() * part / parts; };
    for (qsizetype part = 1; part < parts; ++part) {
        threads.emplace_back([&, part] {
            try {
                appendVCards(contacts, bounds(part), bounds(part + 1), version, outs[size_t(part)]);
            } catch (...) {
                // An exception that left the thread function would end the program.
                errors[size_t(part)] = std::current_exception();
            }
        });
    }
    // Caught here as well, because the threads must be joined before anything is thrown on.
    try {
        appendVCards(contacts, 0, bounds(1), version, outs[0]);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
    if (parts == 1)
        return std::move(outs[0]);
    qsizetype size = 0;
    for (const QByteArray& out : outs)
        size += out.size();
    QByteArray joined;
    joined.reserve(size);
    for (QByteArray& out : outs) {
        joined += out;
        // Frees each part as soon as it is copied, to keep the peak memory down.
        out = QByteArray();
    }
    return joined;
}

} // namespace

QByteArray ContactExport::bytes(const QList<Contact>& contacts, Format format)
{
    auto withUids = [&] {
        QList<Contact> book = contacts;
        ContactUid::assign(book);
        return book;
    };
    switch (format) {
    case Format::VCard30:
        return vcards(withUids(), VCardVersion::V30);
    case Format::VCard21:
        return vcards(withUids(), VCardVersion::V21);
    case Format::VCard40:
        return vcards(withUids(), VCardVersion::V40);
    case Format::CsvWindows1252:
        return CsvWriter(CsvWriter::Encoding::Windows1252).write(contacts);
    case Format::CsvUtf8:
        return CsvWriter(CsvWriter::Encoding::Utf8WithBom).write(contacts);
    }
    return {};
}

void ContactExport::writeFile(const QString& path, const QByteArray& bytes)
{
    TargetFile::replace(path, bytes.constData(), bytes.size());
}
