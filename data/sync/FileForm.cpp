#include "FileForm.h"

#include "AddressFile.h"
#include "AnsiCodec.h"
#include "ContentDigest.h"
#include "LineJoiner.h"
#include "LineSplitter.h"

#include <QSysInfo>

#include <memory>
#include <vector>

QString Contact::*const FileForm::Cells[5] = {&Contact::name, &Contact::telefon, &Contact::adresse,
                                              &Contact::geburtstag, &Contact::info};

Contact FileForm::of(const Contact& contact)
{
    bool faithful = true;
    for (QString Contact::*cell : Cells)
        faithful = faithful && AddressFile::isFaithful(contact.*cell);
    if (faithful)
        return contact;

    // The line the file would hold, with an empty number cell first, read
    // back as the load reads it.
    QString text;
    std::vector<std::uint32_t> ends{0};
    for (QString Contact::*cell : Cells) {
        text += contact.*cell;
        ends.push_back(std::uint32_t(text.size()));
    }
    const AnsiCodec& codec = AnsiCodec::windows1252();
    const auto bytes =
        std::make_unique<char[]>(size_t(LineJoiner::maxBytes(text.size(), AddressFile::ColCountX)));
    const char* end =
        LineJoiner::appendLine(text, ends.data(), AddressFile::ColCountX, codec, bytes.get());
    LineSplitter splitter;
    // Without the line end: the LF ends the line, the CR is dropped anyway.
    splitter.splitAndUnescape(bytes.get(), end - 1, codec, AddressFile::ColCountX);
    Contact back;
    for (int c = 0; c < 5; ++c)
        back.*Cells[c] = c + 1 < splitter.count() ? splitter.cell(c + 1).toString() : QString();
    return back;
}

std::uint64_t FileForm::hash(const QString& text)
{
    // The UTF-16 code units, little-endian whatever the machine: a status
    // carried to another computer with the folder still fits.
    ContentDigest digest;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        digest.add(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2);
    } else {
        for (const QChar c : text) {
            const char bytes[2] = {char(c.unicode() & 0xFF), char(c.unicode() >> 8)};
            digest.add(bytes, 2);
        }
    }
    return digest.result();
}

FileForm::Hashes FileForm::hashes(const Contact& contact)
{
    Hashes result{};
    for (int c = 0; c < 5; ++c)
        result[size_t(c)] = hash(contact.*Cells[c]);
    return result;
}
