// Any bytes as a CSV file: reading either gives contacts or refuses the file
// with a message naming it, and the contacts read come back unchanged
// through Ordalis's own CSV export in UTF-8.

#include "CsvReader.h"
#include "CsvWriter.h"
#include "UserError.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString name = QStringLiteral("liste.csv");
    CsvReader::Result read;
    try {
        read = CsvReader::read(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)),
                               name);
    } catch (const UserError& error) {
        if (!error.text().contains(name))
            std::abort();
        return 0;
    }
    const QByteArray written = CsvWriter(CsvWriter::Encoding::Utf8WithBom).write(read.contacts);
    const CsvReader::Result again = CsvReader::read(written, name);
    if (again.layout != CsvReader::Layout::Ordalis)
        std::abort();
    // Rows of five empty cells are left out when read, so compare without them.
    QList<Contact> expected = read.contacts;
    expected.removeIf([](const Contact& contact) { return contact == Contact(); });
    if (again.contacts != expected)
        std::abort();
    return 0;
}
