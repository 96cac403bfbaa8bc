/*
 * Times the sort by name on a new copy of the loaded grid for each run, then uses the last sorted
 * copy to note where the names begin and end.
 */
#include "SortMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "NameSort.h"

#include <memory>

QString SortMeasurement::description() const
{
    return QStringLiteral("NameSort::SortStringGridByName, German collation, on a fresh "
                          "unsorted copy each run");
}

void SortMeasurement::run(BenchContext& context)
{
    std::unique_ptr<AddressGrid> grid;
    const double ms =
        context.sampler().medianOf([&] { NameSort::SortStringGridByName(*grid, context.locale()); },
                                   [&] {
                                       // The old grid is released before the new copy is made, so
                                       // the two never take up memory together.
                                       grid.reset();
                                       grid = context.copyOfLoadedGrid();
                                   });
    context.timings().addTiming(QStringLiteral("sort by name"), ms);
    if (!grid || grid->RowCount() < 2)
        return;
    // Nameless entries sort first; show where the names begin and end.
    int firstNamed = 1;
    // Stops at the last row even if that one is nameless too. Names starting in row 3 mean two
    // nameless entries.
    while (firstNamed < grid->RowCount() - 1 && grid->cellView(1, firstNamed).isEmpty())
        ++firstNamed;
    context.addNote(
        QStringLiteral("sort: %1 entries without a name first, then \"%2\" ... \"%3\"")
            .arg(firstNamed - 1)
            .arg(grid->cellView(1, firstNamed), grid->cellView(1, grid->RowCount() - 1)));
}
