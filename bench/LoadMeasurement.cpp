/*
 * Times loading the address file into a grid, then a bare read of the same file as the floor, and
 * reports both in one row. The counts from both passes go into a note, so the rows can be compared
 * with the file's lines.
 */
#include "LoadMeasurement.h"

#include "AddressFile.h"
#include "AddressGrid.h"
#include "BenchContext.h"
#include "FileFloors.h"

QString LoadMeasurement::description() const
{
    return QStringLiteral("AddressFile::LoadStringGridFromFile into a fresh grid; floor: "
                          "read the bytes, count \"|\" and LF");
}

void LoadMeasurement::run(BenchContext& context)
{
    int rows = 0;
    const double ms = context.sampler().medianOf([&] {
        // Made inside the timed code, so building and freeing the grid are part of the figure.
        AddressGrid grid;
        AddressFile::LoadStringGridFromFile(grid, context.filePath());
        rows = grid.RowCount();
    });

    FileFloors::Counts counts;
    const double floorMs =
        context.sampler().medianOf([&] { counts = FileFloors::readAndCount(context.filePath()); });

    context.timings().addTiming(QStringLiteral("load"), ms, floorMs);
    context.addNote(QStringLiteral("load: %1 grid rows (header included) from %2 lines with %3 "
                                   "separators")
                        .arg(rows)
                        .arg(counts.lineEnds)
                        .arg(counts.separators));
    // The extra row is the header: 1,000 entries must give 1,001 rows. A mismatch adds a note but
    // keeps the timing.
    if (rows != context.options().entries + 1)
        context.addNote(QStringLiteral("WARNING: load gave %1 data rows, expected %2")
                            .arg(rows - 1)
                            .arg(context.options().entries));
}
