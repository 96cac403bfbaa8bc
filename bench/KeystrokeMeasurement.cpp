/*
 * Plays the keystroke script in the main window's search box and times each key until the grid has
 * stopped repainting. run() makes one warm-up pass that only collects row counts, then takes three
 * samples per step and pass: total, handling and painting time. The medians of the totals choose
 * the slowest step of each kind and overall for the timing table, and each step also gets a note.
 * Steps must be played in script order, because each builds on the text the previous one left in
 * the box.
 */
#include "KeystrokeMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "HintEdit.h"
#include "KeystrokeScript.h"
#include "PaintProbe.h"
#include "ProgramWindows.h"
#include "SearchBox.h"
#include "StringGridView.h"
#include "Unit1.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using Step = KeystrokeScript::Step;
using Kind = KeystrokeScript::Kind;

// A repaint later than this after the last one belongs to something else.
constexpr int QuietMs = 150;

} // namespace

// Parallel to the script's steps, so texts that come up more than once, and empty ones, are kept.
QStringList KeystrokeMeasurement::scriptTexts()
{
    QStringList texts;
    for (const Step& step : KeystrokeScript::steps())
        texts << step.after;
    return texts;
}

QString KeystrokeMeasurement::description() const
{
    return QStringLiteral("a script of mixed keystrokes in the main window's search box (typing "
                          "ahead, Backspace, paste, select all and type, rare first letters, "
                          "digits, umlauts and ß, text that matches nothing, clearing) until the "
                          "grid has repainted; slowest per kind; floor: memmem over the file's "
                          "upper-cased bytes");
}

void KeystrokeMeasurement::run(BenchContext& context)
{
    const std::vector<Step>& steps = KeystrokeScript::steps();
    ProgramWindows windows(context.filePath());
    TForm1& form = windows.main();
    HintEdit* box = form.Edit1;
    box->setFocus();
    const SearchBox keys(box);
    // A scroll area draws its content on its viewport, so that is where the grid's paint events
    // arrive.
    PaintProbe probe(form.StringGrid->viewport());

    // These five vectors have one slot per step, and the same index s addresses a step in all of
    // them.
    std::vector<std::vector<double>> totals(steps.size());
    std::vector<std::vector<double>> handling(steps.size());
    std::vector<std::vector<double>> painting(steps.size());
    std::vector<int> painted(steps.size());
    std::vector<int> shown(steps.size());
    // The <= adds one pass to runs(): with 5 runs, passes 0 to 5 are played and pass 0 is the
    // warm-up, which leaves 5 samples per step.
    for (int run = 0; run <= context.sampler().runs(); ++run) {
        for (size_t s = 0; s < steps.size(); ++s) {
            const Step& step = steps[s];
            // Untimed preparation: what the hand does before the key.
            if (KeystrokeScript::prepare(keys, step))
                ProgramWindows::settle(20);

            // Must follow the settling above, so that repaints caused by selecting the text are
            // not counted towards the key.
            probe.reset();
            const auto start = PaintProbe::Clock::now();
            KeystrokeScript::press(keys, step);
            const auto handled = PaintProbe::Clock::now();
            const bool didPaint = probe.waitUntilQuiet(QuietMs);
            // Checked in the warm-up too. A lost or doubled key would time the wrong search and
            // put the following steps out of step with the script.
            if (keys.text() != step.after)
                throw std::runtime_error("the search box holds another text than the script's: " +
                                         KeystrokeScript::describe(step).toStdString());
            if (run == 0) {
                shown[s] = SearchBox::shownRows(form.grid());
                continue;
            }
            // The quiet period itself is not in the figure, as the end is taken from the last
            // paint. Without a paint the probe holds just the empty time point set by reset(), so
            // the end of handling stands in and the total equals the handling time.
            const auto end = didPaint ? probe.lastPaintEnd() : handled;
            totals[s].push_back(PaintProbe::msBetween(start, end));
            handling[s].push_back(PaintProbe::msBetween(start, handled));
            painting[s].push_back(probe.paintingMs());
            painted[s] += didPaint;
        }
    }

    std::vector<double> figures;
    for (const auto& samples : totals)
        figures.push_back(Sampler::median(samples));
    // An empty box searches for nothing, so such steps get no floor.
    const auto floorOf = [&](size_t s) -> std::optional<double> {
        if (steps[s].after.isEmpty())
            return std::nullopt;
        return context.searchFloorMs(steps[s].after);
    };
    const auto row = [&](const QString& label, size_t s) {
        context.timings().addTiming(QStringLiteral("%1: %2 (%3 rows shown)")
                                        .arg(label, KeystrokeScript::describe(steps[s]))
                                        .arg(shown[s]),
                                    figures[s], floorOf(s));
    };
    for (const Kind kind : KeystrokeScript::AllKinds) {
        std::optional<size_t> slowest;
        for (size_t s = 0; s < steps.size(); ++s) {
            // The strict comparison lets the earlier step win a tie. A kind that has no step in
            // the script leaves slowest empty and gets no row.
            if (steps[s].kind == kind && (!slowest || figures[s] > figures[*slowest]))
                slowest = s;
        }
        if (slowest)
            row(QStringLiteral("keystroke, slowest %1").arg(KeystrokeScript::kindName(kind)),
                *slowest);
    }
    // Needs a script with at least one step, since the index is used without a check.
    const size_t slowest =
        size_t(std::max_element(figures.begin(), figures.end()) - figures.begin());
    row(QStringLiteral("keystroke, slowest of all (%1)")
            .arg(KeystrokeScript::kindName(steps[slowest].kind)),
        slowest);
    // A median of medians: each step counts once, whatever the spread of its own samples.
    context.timings().addTiming(
        QStringLiteral("keystroke, median of the %1 in the script").arg(steps.size()),
        Sampler::median(figures));

    context.addNote(QStringLiteral("keystrokes: each ends with the grid's last paint before %1 ms "
                                   "without one, or when the key was handled if the grid did not "
                                   "paint; select all and the clipboard are set untimed before "
                                   "the key")
                        .arg(QuietMs));
    for (size_t s = 0; s < steps.size(); ++s) {
        // Each arg() call fills the lowest placeholders left, so the order matters: the step
        // number takes %1, the five strings together %2 to %6, and the counts %7 to %9.
        context.addNote(
            QStringLiteral("keystroke %1, %2 (%3): %4 ms, %5 ms of it until handled, "
                           "%6 ms inside paints; painted in %7 of %8 runs; %9 rows "
                           "shown")
                .arg(s + 1)
                .arg(KeystrokeScript::describe(steps[s]), KeystrokeScript::kindName(steps[s].kind),
                     ResultTable::ms(figures[s]), ResultTable::ms(Sampler::median(handling[s])),
                     ResultTable::ms(Sampler::median(painting[s])))
                .arg(painted[s])
                .arg(totals[s].size())
                .arg(shown[s]));
    }
}
