/*
 * Times how long the main window takes to add a row, from the mouse click to the end of the last
 * repaint. One window serves both passes, first with an empty search and then with the text from
 * the options, so the second pass starts with the rows the first one added. Each click is checked
 * for its effect before its time counts, and median and slowest click go into the timings table.
 */
#include "AddRowMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "HintEdit.h"
#include "ImageButton.h"
#include "PaintProbe.h"
#include "ProgramWindows.h"
#include "SearchBox.h"
#include "StringGridView.h"
#include "Unit1.h"

#include <QTest>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

constexpr int QuietMs = 150;
constexpr int TimeoutMs = 60000;

} // namespace

QString AddRowMeasurement::description() const
{
    return QStringLiteral("a click on the add button until the grid has repainted, with every "
                          "row shown and while --search hides most of them");
}

void AddRowMeasurement::run(BenchContext& context)
{
    ProgramWindows windows(context.filePath());
    TForm1& form = windows.main();
    PaintProbe probe(form.StringGrid->viewport());

    for (const QString& search : {QString(), context.options().searchText}) {
        form.Edit1->setText(search);
        ProgramWindows::settle(200);
        std::vector<double> clicks;
        // The loop makes one click more than asked for, and click 0 is a warm-up whose time is
        // dropped: 5 runs mean 6 clicks and 5 times.
        for (int click = 0; click <= context.sampler().runs(); ++click) {
            const int rowsBefore = form.grid().RowCount();
            probe.reset();
            const auto start = PaintProbe::Clock::now();
            QTest::mouseClick(form.Image1, Qt::LeftButton);
            if (!probe.waitUntilPainted(QuietMs, TimeoutMs))
                throw std::runtime_error("the grid did not repaint after adding a row");
            // Exactly one more row, and that last row selected; otherwise the time would belong to
            // some other work.
            if (form.grid().RowCount() != rowsBefore + 1 ||
                form.grid().Row() != form.grid().RowCount() - 1)
                throw std::runtime_error("the add button did not add and select a row");
            if (click > 0)
                clicks.push_back(PaintProbe::msBetween(start, probe.lastPaintEnd()));
        }
        const QString shown = search.isEmpty() ? QStringLiteral("every row shown")
                                               : QStringLiteral("\"%1\" searched, %2 rows shown")
                                                     .arg(search)
                                                     .arg(SearchBox::shownRows(form.grid()));
        context.timings().addTiming(QStringLiteral("add a row (%1)").arg(shown),
                                    Sampler::median(clicks));
        // max_element needs at least one time, which holds as --runs accepts nothing below 1.
        context.timings().addTiming(QStringLiteral("add a row, slowest click (%1)").arg(shown),
                                    *std::max_element(clicks.begin(), clicks.end()));
    }
}
