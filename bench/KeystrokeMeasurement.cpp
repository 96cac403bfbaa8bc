/*
 * Plays a fixed script of keystrokes into the real search box and measures how long the grid takes
 * to answer. Script records each step together with the text the box must hold afterwards; run()
 * replays the steps, checks that text and collects samples per step. The medians of those samples
 * are then grouped by kind for the result rows, and listed step by step in the notes. Steps build
 * on one another, so they must be played in order and from an empty box.
 */
#include "KeystrokeMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "HintEdit.h"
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

// A repaint later than this after the last one belongs to something else.
constexpr int QuietMs = 150;

// The group a step is reported under. It is kept apart from Action because the same key can serve
// different groups: typing "x" is a rare first letter in an empty box, but matches nothing after
// "Quarkstrud".
enum class Kind
{
    TypingAhead,
    Backspace,
    Paste,
    SelectAllAndType,
    RareFirstLetter,
    Digits,
    UmlautsAndSharpS,
    MatchesNothing,
    Clearing,
};

// Sets the order of the result rows. A kind left out here gets no row of its own, though its steps
// still count for the slowest of all.
constexpr Kind AllKinds[] = {Kind::TypingAhead,      Kind::Backspace,       Kind::Paste,
                             Kind::SelectAllAndType, Kind::RareFirstLetter, Kind::Digits,
                             Kind::UmlautsAndSharpS, Kind::MatchesNothing,  Kind::Clearing};

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::TypingAhead:
        return QStringLiteral("typing ahead");
    case Kind::Backspace:
        return QStringLiteral("Backspace");
    case Kind::Paste:
        return QStringLiteral("paste");
    case Kind::SelectAllAndType:
        return QStringLiteral("select all and type");
    case Kind::RareFirstLetter:
        return QStringLiteral("rare first letter");
    case Kind::Digits:
        return QStringLiteral("digits");
    case Kind::UmlautsAndSharpS:
        return QStringLiteral("umlauts and ß");
    case Kind::MatchesNothing:
        return QStringLiteral("matches nothing");
    case Kind::Clearing:
        return QStringLiteral("clearing");
    }
    return {};
}

// What is done to the box in a step; run() chooses the untimed preparation and the timed key by
// it.
enum class Action
{
    Type,
    Backspace,
    Paste,
    SelectAllAndType,
    SelectAllAndPaste,
    Clear
};

struct Step
{
    Kind kind;
    Action action;
    QString text;  // typed or pasted
    QString after; // the box's text after the keystroke
};

// Builds the script and keeps track of what the box holds after each step.
class Script final
{
public:
    // Adds one step per character. As add() updates m_text before the next round, "muel" typed
    // into an empty box expects "m", "mu", "mue" and "muel".
    void type(const QString& text, Kind kind)
    {
        for (const QChar c : text)
            add(kind, Action::Type, c, m_text + c);
    }
    // Each step drops one more character from the end, so count must not exceed the length of the
    // text held at that point.
    void backspaces(int count)
    {
        for (int i = 0; i < count; ++i)
            add(Kind::Backspace, Action::Backspace, {}, m_text.chopped(1));
    }
    // The expected text has the pasted word at the end, which holds as long as the cursor stands
    // there.
    void paste(const QString& text, Kind kind) { add(kind, Action::Paste, text, m_text + text); }
    void selectAllAndType(QChar c) { add(Kind::SelectAllAndType, Action::SelectAllAndType, c, c); }
    void selectAllAndPaste(const QString& text, Kind kind)
    {
        add(kind, Action::SelectAllAndPaste, text, text);
    }
    void clear() { add(Kind::Clearing, Action::Clear, {}, {}); }

    const std::vector<Step>& steps() const { return m_steps; }

private:
    // The single place where steps are stored. It keeps m_text equal to the last step's expected
    // text, which the next relative step builds on.
    void add(Kind kind, Action action, const QString& text, const QString& after)
    {
        m_steps.push_back({kind, action, text, after});
        m_text = after;
    }

    std::vector<Step> m_steps;
    QString m_text;
};

// What a person might do in one sitting; it starts and ends with an empty
// box. "x" is rare in most address books (in the generated one it sits in
// every e-mail address at example.de), "y" in this one.
std::vector<Step> script()
{
    Script s;
    s.type(QStringLiteral("muel"), Kind::TypingAhead);
    s.backspaces(4);
    s.type(QStringLiteral("stra"), Kind::TypingAhead);
    s.type(QStringLiteral("ß"), Kind::UmlautsAndSharpS);
    s.type(QStringLiteral("e"), Kind::TypingAhead);
    // Takes back "straße", typed in three calls because its letters belong to different kinds.
    s.backspaces(6);
    s.type(QStringLiteral("x"), Kind::RareFirstLetter);
    s.backspaces(1);
    s.type(QStringLiteral("y"), Kind::RareFirstLetter);
    s.backspaces(1);
    s.type(QStringLiteral("4711"), Kind::Digits);
    s.backspaces(4);
    s.type(QStringLiteral("ü"), Kind::UmlautsAndSharpS);
    s.type(QStringLiteral("ber"), Kind::TypingAhead);
    s.backspaces(4);
    s.type(QStringLiteral("ß"), Kind::UmlautsAndSharpS);
    s.backspaces(1);
    s.paste(QStringLiteral("Schröder"), Kind::Paste);
    // Leaves "Schrö" in the box, so the next step types over a real selection.
    s.backspaces(3);
    s.selectAllAndType(u'w');
    s.type(QStringLiteral("eber"), Kind::TypingAhead);
    s.selectAllAndPaste(QStringLiteral("Quarkstrudel"), Kind::MatchesNothing);
    // "Quarkstrud" remains. These two steps count as Backspace, not as text that matches nothing.
    s.backspaces(2);
    s.type(QStringLiteral("x"), Kind::MatchesNothing);
    s.selectAllAndType(u'k');
    s.type(QStringLiteral("ö"), Kind::UmlautsAndSharpS);
    s.type(QStringLiteral("h"), Kind::TypingAhead);
    s.paste(QStringLiteral("ler"), Kind::Paste);
    s.type(QStringLiteral("0"), Kind::Digits);
    s.backspaces(1);
    // run() replays the script without emptying the box in between, so a script that ended with
    // text left over would fail the text check in the next pass.
    s.clear();
    return s.steps();
}

struct Timed
{
    double totalMs = 0;    // until the grid's last repaint, or handled
    double handlingMs = 0; // until the key's events were handled
    bool painted = false;
};

// Labels a step by its key and its outcome, for rows, notes and the exception: the second step
// reads: type "u" to "mu".
QString describe(const Step& step)
{
    QString what;
    switch (step.action) {
    case Action::Type:
        what = QStringLiteral("type \"%1\"").arg(step.text);
        break;
    case Action::Backspace:
        what = QStringLiteral("Backspace");
        break;
    case Action::Paste:
        what = QStringLiteral("paste \"%1\"").arg(step.text);
        break;
    case Action::SelectAllAndType:
        what = QStringLiteral("select all, type \"%1\"").arg(step.text);
        break;
    case Action::SelectAllAndPaste:
        what = QStringLiteral("select all, paste \"%1\"").arg(step.text);
        break;
    case Action::Clear:
        what = QStringLiteral("select all, Delete");
        break;
    }
    return what + QStringLiteral(" to \"%1\"").arg(step.after);
}

} // namespace

// Keeps script order, with repeated and empty texts included: "mue" comes once while typing and
// again after the first Backspace.
QStringList KeystrokeMeasurement::scriptTexts()
{
    QStringList texts;
    for (const Step& step : script())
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
    const std::vector<Step> steps = script();
    ProgramWindows windows(context.filePath());
    TForm1& form = windows.main();
    HintEdit* box = form.Edit1;
    box->setFocus();
    const SearchBox keys(box);
    PaintProbe probe(form.StringGrid->viewport());

    std::vector<std::vector<double>> totals(steps.size());
    std::vector<std::vector<double>> handling(steps.size());
    std::vector<std::vector<double>> painting(steps.size());
    std::vector<int> painted(steps.size());
    std::vector<int> shown(steps.size());
    // One pass more than the sampler's runs: pass 0 warms up and notes the rows shown but gives no
    // sample, so 5 runs mean 6 passes and 5 samples per step.
    for (int run = 0; run <= context.sampler().runs(); ++run) {
        for (size_t s = 0; s < steps.size(); ++s) {
            const Step& step = steps[s];
            // Untimed preparation: what the hand does before the key.
            if (step.action == Action::Paste || step.action == Action::SelectAllAndPaste)
                SearchBox::putOnClipboard(step.text);
            if (step.action == Action::SelectAllAndType ||
                step.action == Action::SelectAllAndPaste || step.action == Action::Clear) {
                keys.selectAll();
                // Gives the repaint caused by selecting time to pass before the probe is reset, so
                // that it does not count towards the key.
                ProgramWindows::settle(20);
            }

            // Must come after the preparation and before the clock starts, so the probe holds
            // paints of this keystroke alone.
            probe.reset();
            const auto start = PaintProbe::Clock::now();
            switch (step.action) {
            case Action::Type:
            case Action::SelectAllAndType:
                // Steps of both typing actions hold exactly one character, so the first is the
                // whole text.
                keys.type(step.text.front());
                break;
            case Action::Backspace:
                keys.backspace();
                break;
            case Action::Paste:
            case Action::SelectAllAndPaste:
                keys.paste();
                break;
            case Action::Clear:
                keys.deleteKey();
                break;
            }
            const auto handled = PaintProbe::Clock::now();
            // Also needed in the warm-up pass: a paint still under way would otherwise fall into
            // the next step's time.
            const bool didPaint = probe.waitUntilQuiet(QuietMs);
            // A lost or doubled key would shift all later steps and pair their times with the
            // wrong texts, so the measurement stops here.
            if (keys.text() != step.after)
                throw std::runtime_error("the search box holds another text than the script's: " +
                                         describe(step).toStdString());
            if (run == 0) {
                shown[s] = SearchBox::shownRows(form.grid());
                continue;
            }
            // Ends at the last paint, not at the end of the quiet wait, so the 150 ms spent
            // waiting are not counted. With the key handled after 4 ms and the last paint done
            // after 9, the total is 9; without a paint it is 4.
            const auto end = didPaint ? probe.lastPaintEnd() : handled;
            totals[s].push_back(PaintProbe::msBetween(start, end));
            handling[s].push_back(PaintProbe::msBetween(start, handled));
            painting[s].push_back(probe.paintingMs());
            // Adds 1 for a pass with a paint. The warm-up has already left the loop, so the count
            // can at most reach the number of samples.
            painted[s] += didPaint;
        }
    }

    // One median per step, at the same index as in steps; the rows and notes below rely on that.
    std::vector<double> figures;
    for (const auto& samples : totals)
        figures.push_back(Sampler::median(samples));
    // A cleared box leaves no text to search for, so such a step is reported without a floor.
    const auto floorOf = [&](size_t s) -> std::optional<double> {
        if (steps[s].after.isEmpty())
            return std::nullopt;
        return context.searchFloorMs(steps[s].after);
    };
    const auto row = [&](const QString& label, size_t s) {
        context.timings().addTiming(
            QStringLiteral("%1: %2 (%3 rows shown)").arg(label, describe(steps[s])).arg(shown[s]),
            figures[s], floorOf(s));
    };
    for (const Kind kind : AllKinds) {
        std::optional<size_t> slowest;
        for (size_t s = 0; s < steps.size(); ++s) {
            // Strictly greater, so of equally slow steps the earliest in the script is named.
            if (steps[s].kind == kind && (!slowest || figures[s] > figures[*slowest]))
                slowest = s;
        }
        if (slowest)
            row(QStringLiteral("keystroke, slowest %1").arg(kindName(kind)), *slowest);
    }
    const size_t slowest =
        size_t(std::max_element(figures.begin(), figures.end()) - figures.begin());
    row(QStringLiteral("keystroke, slowest of all (%1)").arg(kindName(steps[slowest].kind)),
        slowest);
    // A median of the steps' medians. It belongs to no single search text, so it has no floor.
    context.timings().addTiming(
        QStringLiteral("keystroke, median of the %1 in the script").arg(steps.size()),
        Sampler::median(figures));

    context.addNote(QStringLiteral("keystrokes: each ends with the grid's last paint before %1 ms "
                                   "without one, or when the key was handled if the grid did not "
                                   "paint; select all and the clipboard are set untimed before "
                                   "the key")
                        .arg(QuietMs));
    for (size_t s = 0; s < steps.size(); ++s) {
        // The three times are separate medians and may come from different runs, so they need not
        // add up. The first arg fills %1, the call with five strings %2 to %6, and the rest %7 to
        // %9.
        context.addNote(QStringLiteral("keystroke %1, %2 (%3): %4 ms, %5 ms of it until handled, "
                                       "%6 ms inside paints; painted in %7 of %8 runs; %9 rows "
                                       "shown")
                            .arg(s + 1)
                            .arg(describe(steps[s]), kindName(steps[s].kind),
                                 ResultTable::ms(figures[s]),
                                 ResultTable::ms(Sampler::median(handling[s])),
                                 ResultTable::ms(Sampler::median(painting[s])))
                            .arg(painted[s])
                            .arg(totals[s].size())
                            .arg(shown[s]));
    }
}
