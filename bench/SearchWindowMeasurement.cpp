/*
 * Sends the search text to the main window's search box letter by letter, then clears the box, and
 * waits after each step until the grid has stopped repainting. One Keystroke is collected per step
 * and run, so a text of n letters gives n + 1 sample lists, the last one for the clearing. Medians
 * over the runs become the table rows, and the notes split them into handling and painting. The
 * steps of a run depend on each other: each one checks the box's text before the next key is sent.
 */
#include "SearchWindowMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "HintEdit.h"
#include "PaintProbe.h"
#include "ProgramWindows.h"
#include "SearchBox.h"
#include "StringGridView.h"
#include "Unit1.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// A repaint later than this after the last one belongs to something else.
constexpr int QuietMs = 150;
// When the wait gives up after this long, the whole measurement ends with an exception instead of
// recording a figure.
constexpr int TimeoutMs = 120000;

struct Keystroke
{
    // From the key press until the grid's last repaint.
    double totalMs = 0;
    // Until the key's events were handled: the filter and the header's
    // per-row resizing happen inside them.
    double handlingMs = 0;
    // Inside the grid's paint events.
    double paintingMs = 0;
    // An int among doubles, which is why medianOf() takes the member's type as a template
    // parameter and converts each value.
    int paints = 0;
};

// Times one step, whatever keys it consists of. The probe is reset before the clock starts, so
// that paints left over from the previous step are not counted for this one.
Keystroke timeKeys(PaintProbe& probe, const std::function<void()>& keys)
{
    probe.reset();
    const auto start = PaintProbe::Clock::now();
    keys();
    const auto handled = PaintProbe::Clock::now();
    if (!probe.waitUntilPainted(QuietMs, TimeoutMs))
        throw std::runtime_error("the grid did not repaint after a keystroke");
    // The end is the last paint's own time stamp, not the moment the wait returned, so the quiet
    // period stays out of the figure: with a last paint at 40 ms the wait lasts until about 190
    // ms, but totalMs is 40.
    return {PaintProbe::msBetween(start, probe.lastPaintEnd()),
            PaintProbe::msBetween(start, handled), probe.paintingMs(), probe.paints()};
}

template<typename Part>
double medianOf(const std::vector<Keystroke>& samples, Part part)
{
    std::vector<double> values;
    for (const Keystroke& k : samples)
        values.push_back(double(k.*part));
    return Sampler::median(values);
}

} // namespace

QString SearchWindowMeasurement::description() const
{
    return QStringLiteral("each keystroke of --search in the main window's search box until "
                          "the grid has repainted, then clearing the box; floor: memmem "
                          "over the file's upper-cased bytes");
}

void SearchWindowMeasurement::run(BenchContext& context)
{
    const QString text = context.options().searchText;
    ProgramWindows windows(context.filePath());
    TForm1& form = windows.main();
    HintEdit* box = form.Edit1;
    box->setFocus();
    const SearchBox keys(box);
    PaintProbe probe(form.StringGrid->viewport());

    // Index s below this count stands for the prefix of s + 1 letters; index `keystrokes` itself
    // stands for the clearing. `samples` and `shown` share this numbering.
    const size_t keystrokes = size_t(text.size());
    std::vector<std::vector<Keystroke>> samples(keystrokes + 1);
    std::vector<int> shown(keystrokes + 1);
    // Typing is a sequence: each keystroke filters what the previous one
    // left, so the whole text and its clearing make one run.
    for (int run = 0; run <= context.sampler().runs(); ++run) {
        for (size_t s = 0; s <= keystrokes; ++s) {
            Keystroke k;
            if (s < keystrokes) {
                const QChar letter = text[qsizetype(s)];
                k = timeKeys(probe, [&] { keys.type(letter); });
                if (box->text() != text.left(qsizetype(s) + 1))
                    throw std::runtime_error("the search box did not take the keystroke");
            } else {
                // Selecting and deleting count as one step, with a single wait for the repaint
                // after both.
                k = timeKeys(probe, [&] {
                    keys.selectAll();
                    keys.deleteKey();
                });
                if (!box->text().isEmpty())
                    throw std::runtime_error("the search box was not cleared");
            }
            // Run 0 is the warm-up and leaves no sample. It supplies the row counts instead, read
            // after the timing has ended; they hold for the later runs too, since every run starts
            // from a cleared box.
            if (run == 0)
                shown[s] = SearchBox::shownRows(form.grid());
            else
                samples[s].push_back(k);
        }
    }

    std::vector<double> figures;
    std::vector<double> floors;
    for (size_t s = 0; s < keystrokes; ++s) {
        const QString typed = text.left(qsizetype(s) + 1);
        floors.push_back(context.searchFloorMs(typed));
        figures.push_back(medianOf(samples[s], &Keystroke::totalMs));
        context.timings().addTiming(
            QStringLiteral("search window \"%1\" (%2 rows shown)").arg(typed).arg(shown[s]),
            figures.back(), floors.back());
    }
    // The index picks the figure, its floor and the prefix for the label together, so that the
    // three belong to the same keystroke. On a tie the shortest prefix wins, as max_element
    // returns the first maximum.
    const size_t slowest =
        size_t(std::max_element(figures.begin(), figures.end()) - figures.begin());
    context.timings().addTiming(QStringLiteral("search window, slowest keystroke (\"%1\")")
                                    .arg(text.left(qsizetype(slowest) + 1)),
                                figures[slowest], floors[slowest]);
    context.timings().addTiming(QStringLiteral("search window, median keystroke"),
                                Sampler::median(figures), Sampler::median(floors));
    context.timings().addTiming(
        QStringLiteral("search window cleared (%1 rows shown)").arg(shown.back()),
        medianOf(samples.back(), &Keystroke::totalMs));

    context.addNote(QStringLiteral("search window: after each key the event loop runs as in the "
                                   "program; the keystroke ends with the grid's last paint "
                                   "before %1 ms without one")
                        .arg(QuietMs));
    for (size_t s = 0; s <= keystrokes; ++s) {
        const QString what = s < keystrokes
                                 ? QStringLiteral("\"%1\"").arg(text.left(qsizetype(s) + 1))
                                 : QStringLiteral("cleared");
        // The two medians are taken separately, so their difference need not equal the median of
        // the differences: handling 10, 12, 20 with totals 30, 50, 40 gives 40 - 12 = 28, while
        // the single runs differ by 20, 38 and 20.
        const double handling = medianOf(samples[s], &Keystroke::handlingMs);
        const double total = medianOf(samples[s], &Keystroke::totalMs);
        context.addNote(QStringLiteral("search window %1: %2 ms until the key was handled "
                                       "(filter, header resizing), %3 ms more until the grid's "
                                       "last repaint; %4 paints of the grid, %5 ms inside them")
                            .arg(what, ResultTable::ms(handling), ResultTable::ms(total - handling))
                            .arg(medianOf(samples[s], &Keystroke::paints))
                            .arg(ResultTable::ms(medianOf(samples[s], &Keystroke::paintingMs))));
    }
}
