/*
 * Scrolls to a new part of the file for every click, picks a row there whose birthday can be read,
 * and clicks it with a simulated mouse. Two times come from each click: when the click's handlers
 * have returned, and when the status label has finished its last repaint. The first click is a
 * warm-up and leaves no sample. Model rows leave out the grid's fixed rows while grid rows include
 * them, so the code converts between the two wherever view and grid meet.
 */
#include "SelectMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "Birthdays.h"
#include "DateReader.h"
#include "PaintProbe.h"
#include "ProgramWindows.h"
#include "StringGridView.h"
#include "Unit1.h"

#include <QDate>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr int QuietMs = 100;
constexpr int TimeoutMs = 60000;
// Consecutive clicks land on different rows of the viewport, so that no two
// of them make a double click.
constexpr int RowsApart = 4;

// The first model row from `from` whose birthday the program reads as a
// date, so that the click shows an age; nothing when none is in view.
std::optional<int> rowWithAge(const StringGridView& view, const AddressGrid& grid, int from)
{
    const DateReader& reader = DateReader::system();
    const int year = QDate::currentDate().year();
    const QRect area = view.viewport()->rect();
    // The search ends at the first row that is not wholly inside the viewport, so it reads at most
    // one screenful and the row it returns can be clicked without scrolling.
    for (int row = from; row < grid.RowCount() - grid.FixedRows(); ++row) {
        const QRect cell = view.visualRect(view.model()->index(row, 0));
        if (!area.contains(cell))
            return std::nullopt;
        // With one fixed row, model row 0 is grid row 1.
        const int gridRow = row + grid.FixedRows();
        if (reader.read(grid.cellView(Birthdays::BirthdayCol, gridRow), year))
            return row;
    }
    return std::nullopt;
}

} // namespace

QString SelectMeasurement::description() const
{
    return QStringLiteral("a left click on a data row until the status line shows the age, "
                          "over rows spread through the file");
}

void SelectMeasurement::run(BenchContext& context)
{
    ProgramWindows windows(context.filePath());
    TForm1& form = windows.main();
    StringGridView& view = *form.StringGrid;
    const AddressGrid& grid = form.grid();
    auto* status = form.StatusBar1->findChild<QLabel*>(QStringLiteral("SimpleText"));
    if (!status)
        throw std::runtime_error("the status line has no text label");
    // The probe watches the label itself, so repaints of the grid caused by the click do not count
    // as the status line's.
    PaintProbe probe(status);

    const int dataRows = grid.RowCount() - grid.FixedRows();
    const int clicks = context.sampler().runs() + 1;
    std::vector<double> untilSet;
    std::vector<double> untilPainted;
    int withAge = 0;
    for (int click = 0; click < clicks; ++click) {
        // A different part of the file for every click; scrolling is not
        // part of the figure.
        const int top = int(qint64(dataRows - 1) * click / clicks);
        // With 1001 data rows and 6 clicks, `top` runs through 0, 166, 333, 500, 666 and 833. The
        // 64-bit product keeps large row counts from overflowing.
        view.scrollTo(view.model()->index(top, 0), QAbstractItemView::PositionAtTop);
        ProgramWindows::settle(100);
        // Asked from the view instead of taken from `top`: near the end of the file the view
        // cannot scroll far enough to put that row first.
        const int first = view.rowAt(0);
        const int wanted = first + (click % RowsApart);
        // When no birthday in view can be read, the wanted row is clicked all the same; it counts
        // as a sample, but not in `withAge`.
        const int row = rowWithAge(view, grid, wanted).value_or(wanted);
        const QPoint at = view.visualRect(view.model()->index(row, 0)).center();

        probe.reset();
        const auto start = PaintProbe::Clock::now();
        // The simulated click is delivered before this call returns, so `set` is taken after the
        // click handlers have run; the repaint follows in the wait below.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        const auto set = PaintProbe::Clock::now();
        if (!probe.waitUntilPainted(QuietMs, TimeoutMs))
            throw std::runtime_error("the status line did not repaint after a click");
        // A click that landed elsewhere would time a different row, so it ends the measurement.
        if (form.SelectedRow != row + grid.FixedRows())
            throw std::runtime_error("the click selected another row than the one aimed at");
        if (click == 0)
            continue;
        withAge += form.statusText().endsWith(QStringLiteral(" Jahre."));
        untilSet.push_back(PaintProbe::msBetween(start, set));
        untilPainted.push_back(PaintProbe::msBetween(start, probe.lastPaintEnd()));
    }

    context.timings().addTiming(QStringLiteral("select a row: status line set"),
                                Sampler::median(untilSet));
    context.timings().addTiming(QStringLiteral("select a row: status line repainted"),
                                Sampler::median(untilPainted));
    context.addNote(QStringLiteral("select: %1 clicks on rows spread through the file, %2 of "
                                   "them showed an age")
                        .arg(untilSet.size())
                        .arg(withAge));
}
