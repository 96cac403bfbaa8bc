#pragma once

#include "AddressFile.h"
#include "AddressGrid.h"
#include "ChildProcess.h"
#include "FileError.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

// What the address file suites share: the sample's header, and files
// written, read and loaded in one call each.
namespace AddressFileFixture {

inline const QStringList Header{"", "Name", "Telefon", "Adresse", "Geburtstag", "info"};
inline const QByteArray HeaderLine = "|Name|Telefon|Adresse|Geburtstag|info|\r\n";

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

inline std::unique_ptr<AddressGrid> loaded(const QString& path)
{
    auto grid = std::make_unique<AddressGrid>();
    AddressFile::LoadStringGridFromFile(*grid, path);
    return grid;
}

// Hidden files too: a save must leave no temporary file behind. Pipes
// and sockets count as well.
inline QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                               QDir::NoDotAndDotDot);
}

// The error code a save ends with, 0 when it succeeds: what a child
// process reports back.
inline int saveReturningCode(const AddressGrid& grid, const QString& path)
{
    try {
        AddressFile::SaveStringGridToFile(grid, path);
        return 0;
    } catch (const FileError& error) {
        return error.code();
    }
}

// The same in a child process whose files may not grow past 64 KiB, so
// that a large table's write stops in the middle, as on a full disk.
inline int saveUnderFileSizeLimit(const AddressGrid& grid, const QString& path)
{
    return inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 254;
        return saveReturningCode(grid, path);
    });
}

// Rows enough to pass that limit.
inline std::unique_ptr<AddressGrid> largeGrid()
{
    auto grid = std::make_unique<AddressGrid>();
    grid->setRowCount(2001);
    for (int i = 1; i <= 2000; ++i) {
        grid->setCells(0, i, QString::number(i));
        grid->setCells(1, i, QString(100, u'x'));
    }
    return grid;
}

} // namespace AddressFileFixture
