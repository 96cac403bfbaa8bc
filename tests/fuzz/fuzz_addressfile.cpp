// Any bytes as an address file: the load never fails on content, counts
// exactly what it leaves out, and a save of what it loaded loads back as
// the same table.

#include "AddressFile.h"
#include "AddressGrid.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameTable(const AddressGrid& a, const AddressGrid& b)
{
    if (a.RowCount() != b.RowCount() || a.ColCount() != b.ColCount())
        return false;
    for (int r = 0; r < a.RowCount(); ++r)
        for (int c = 0; c < a.ColCount(); ++c)
            if (a.cellView(c, r) != b.cellView(c, r))
                return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ordalis.tamru"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Reads of a few bytes cut lines, marks and escapes anywhere.
    AddressGrid grid;
    const LoadResult result = AddressFile::LoadStringGridFromFile(grid, path, 1 + size % 7);
    const qsizetype mark = bytes.indexOf('\x1a');
    const long long after = mark < 0 ? 0 : bytes.size() - mark - 1;
    if (result.leftOut.bytesAfterEndMark != after)
        std::abort();
    AddressGrid whole;
    AddressFile::LoadStringGridFromFile(whole, path);
    if (!sameTable(grid, whole))
        std::abort();

    // What the file cannot carry unchanged is known before saving.
    if (!AddressFile::lossyCells(grid).empty())
        return 0;
    const QString copy = dir.filePath(QStringLiteral("Kopie.tamru"));
    QFile::remove(copy);
    AddressFile::SaveStringGridToFile(grid, copy);
    AddressGrid again;
    const LoadResult reloaded = AddressFile::LoadStringGridFromFile(again, copy);
    if (!sameTable(grid, again) || reloaded.leftOut.any())
        std::abort();
    return 0;
}
