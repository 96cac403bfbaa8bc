/*
 * Replays the typing of the search text, one growing prefix per step and an empty text at the end,
 * on an indexed copy of the grid. The times and row counts are indexed by step, so all three
 * vectors must keep the same order. Afterwards each keystroke's median is set against a floor from
 * the context, and the slowest and the median keystroke are drawn from those medians.
 */
#include "SearchMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "SearchFilter.h"
#include "SearchIndex.h"

#include <algorithm>
#include <vector>

namespace {

int shownRows(const AddressGrid& grid)
{
    int shown = 0;
    // A row counts as shown while its height is above 0; row 0 is left out.
    for (int r = 1; r < grid.RowCount(); ++r)
        shown += grid.RowHeights(r) > 0;
    return shown;
}

} // namespace

QString SearchMeasurement::description() const
{
    return QStringLiteral("SearchFilter::FilterStringGrid per keystroke of --search, then "
                          "cleared; floor: memmem over the file's upper-cased bytes");
}

void SearchMeasurement::run(BenchContext& context)
{
    const QString text = context.options().searchText;
    // "abc" gives the steps "a", "ab", "abc" and then the empty text.
    std::vector<QString> steps;
    for (qsizetype i = 1; i <= text.size(); ++i)
        steps.push_back(text.left(i));
    steps.push_back(QString());

    // A copy, since filtering changes row heights; indexed for the search
    // as the program indexes it while the user looks at the loaded list.
    const auto grid = context.copyOfLoadedGrid();
    const double indexMs =
        Sampler::timeOnce([&] { SearchIndex::indexGrid(*grid, grid->RowCount()); });
    context.addNote(QStringLiteral("search index of %1 rows built in %2 ms (untimed)")
                        .arg(grid->RowCount())
                        .arg(ResultTable::ms(indexMs)));
    std::vector<std::vector<double>> samples(steps.size());
    std::vector<int> shown(steps.size());
    // Typing is a sequence: each keystroke filters a grid the previous one
    // left, so the whole sequence is one run.
    for (int run = 0; run <= context.sampler().runs(); ++run) {
        // A new filter for each run, so results kept from an earlier run cannot shorten this one's
        // searches.
        SearchFilter filter; // the search box's own, as the main window keeps it
        for (size_t s = 0; s < steps.size(); ++s) {
            const double ms = Sampler::timeOnce([&] { filter.FilterStringGrid(*grid, steps[s]); });
            // Run 0 is the warm-up: its times are dropped and only its row counts are kept, which
            // leaves runs() samples per step.
            if (run == 0) {
                shown[s] = shownRows(*grid);
                continue;
            }
            samples[s].push_back(ms);
        }
    }

    // The last step is the clearing, which has no floor and gets its own row at the end.
    const size_t keystrokes = steps.size() - 1;
    std::vector<double> figures;
    std::vector<double> floors;
    for (size_t s = 0; s < keystrokes; ++s) {
        std::uint64_t hits = 0;
        floors.push_back(context.searchFloorMs(steps[s], &hits));
        figures.push_back(Sampler::median(samples[s]));
        context.timings().addTiming(
            QStringLiteral("search \"%1\" (%2 rows shown)").arg(steps[s]).arg(shown[s]),
            figures.back(), floors.back());
        context.addNote(QStringLiteral("search \"%1\": %2 rows shown, %3 occurrences in the file")
                            .arg(steps[s])
                            .arg(shown[s])
                            .arg(hits));
    }
    // On a tie the first of them, the shorter text, is taken.
    const size_t slowest =
        size_t(std::max_element(figures.begin(), figures.end()) - figures.begin());
    context.timings().addTiming(
        QStringLiteral("search, slowest keystroke (\"%1\")").arg(steps[slowest]), figures[slowest],
        floors[slowest]);
    context.timings().addTiming(QStringLiteral("search, median keystroke"),
                                Sampler::median(figures), Sampler::median(floors));
    context.timings().addTiming(QStringLiteral("search cleared (%1 rows shown)").arg(shown.back()),
                                Sampler::median(samples.back()));
}
