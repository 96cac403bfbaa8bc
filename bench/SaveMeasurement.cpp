/*
 * Times saving the loaded grid to a scratch file and, as the floor, writing the file's own bytes
 * durably to a second one, both as medians from the sampler.
 */
#include "SaveMeasurement.h"

#include "AddressFile.h"
#include "BenchContext.h"
#include "FileFloors.h"

#include <QFileInfo>

QString SaveMeasurement::description() const
{
    return QStringLiteral("AddressFile::SaveStringGridToFile into the same folder; floor: "
                          "write as many bytes, then fsync");
}

void SaveMeasurement::run(BenchContext& context)
{
    const AddressGrid& grid = context.loadedGrid();
    const QString target = context.scratchPath(QStringLiteral("saved.tamru"));
    // Every run writes to the same path, so after the warm-up each timed save meets the file of
    // the run before.
    const double ms =
        context.sampler().medianOf([&] { AddressFile::SaveStringGridToFile(grid, target); });

    const QByteArray& bytes = context.fileBytes();
    const QString floorTarget = context.scratchPath(QStringLiteral("floor-write.bin"));
    const double floorMs =
        context.sampler().medianOf([&] { FileFloors::writeDurably(floorTarget, bytes); });

    context.timings().addTiming(QStringLiteral("save"), ms, floorMs);
    // The grid came from the generated file, which the same function wrote.
    const qint64 savedSize = QFileInfo(target).size();
    // Only the sizes are compared; a difference adds a note, and the timing row stays in the
    // table.
    if (savedSize != context.fileSize())
        context.addNote(QStringLiteral("WARNING: the saved file has %1 bytes, the generated one %2")
                            .arg(savedSize)
                            .arg(context.fileSize()));
}
