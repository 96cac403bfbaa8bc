// Any bytes as one line of an address file: the one-pass splitter gives the
// cells that decoding, splitting and unescaping one step after the other
// give, for every limit on the number of cells.

#include "AddressFile.h"
#include "AnsiCodec.h"
#include "LineSplitter.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

QStringList stepByStep(const char* begin, const char* end)
{
    const AnsiCodec& codec = AnsiCodec::windows1252();
    QString text;
    for (const char* p = begin; p != end; ++p)
        if (*p != '\r')
            text += QChar(codec.decode(static_cast<unsigned char>(*p)));
    QStringList cells;
    AddressFile::SplitLine(text, cells);
    for (QString& cell : cells)
        cell.replace(QStringLiteral("\\|"), QStringLiteral("|"))
            .replace(QStringLiteral("\\r"), QStringLiteral("\r"))
            .replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte is the limit, the rest the line (which never holds
    // the LF that ends it).
    const int maxCells = 1 + data[0] % 8;
    const char* begin = reinterpret_cast<const char*>(data + 1);
    const char* end = begin + (size - 1);
    for (const char* p = begin; p != end; ++p)
        if (*p == '\n')
            return 0;

    LineSplitter splitter;
    splitter.splitAndUnescape(begin, end, AnsiCodec::windows1252(), maxCells);
    const QStringList all = stepByStep(begin, end);
    const QStringList expected = all.mid(0, maxCells);
    if (splitter.count() != expected.size())
        std::abort();
    QString joined;
    for (int i = 0; i < splitter.count(); ++i) {
        if (splitter.cell(i) != expected[i])
            std::abort();
        joined += expected[i];
    }
    if (splitter.text() != joined)
        std::abort();
    // Text in a cell past the limit is what the load reports as left out.
    bool beyond = false;
    for (qsizetype i = maxCells; i < all.size(); ++i)
        beyond = beyond || !all[i].isEmpty();
    if (splitter.textBeyond() != beyond)
        std::abort();
    return 0;
}
