#include "FileForm.h"

#include "AddressFile.h"
#include "AnsiCodec.h"
#include "ContentDigest.h"
#include "LineJoiner.h"
#include "LineSplitter.h"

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
    const QByteArray bytes = text.toUtf8();
    ContentDigest digest;
    digest.add(bytes.constData(), size_t(bytes.size()));
    return digest.result();
}

FileForm::Hashes FileForm::hashes(const Contact& contact)
{
    Hashes result{};
    for (int c = 0; c < 5; ++c)
        result[size_t(c)] = hash(contact.*Cells[c]);
    return result;
}
