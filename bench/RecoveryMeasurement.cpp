/*
 * Drives the real windows with key events, first with the grid's journal detached and then with
 * the recovery record attached, and reports the difference per keystroke. It then times three
 * flushes of the record, each after a different kind of change. The order matters: the attached
 * pass comes last, so that the record is in place, with its changes still unwritten, when the
 * flushes begin.
 */
#include "RecoveryMeasurement.h"

#include "AddressGrid.h"
#include "BenchContext.h"
#include "HintEdit.h"
#include "NameSort.h"
#include "ProgramWindows.h"
#include "RecoveryRecord.h"
#include "SynEdit.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QFile>
#include <QTest>

#include <stdexcept>
#include <vector>

namespace {

constexpr int Keystrokes = 40;

// Median milliseconds of a keystroke into `target`, from the key press
// until every handler has written the cell (the repaint comes later and
// is the same with the record on or off).
double keystroke(QWidget* target, const std::function<void()>& resetText)
{
    std::vector<double> times;
    resetText();
    for (int i = 0; i < Keystrokes; ++i) {
        const char key = char('a' + i % 26);
        times.push_back(Sampler::timeOnce([&] { QTest::keyClick(target, key); }));
    }
    return Sampler::median(times);
}

} // namespace

QString RecoveryMeasurement::description() const
{
    return QStringLiteral("a keystroke in the inline box and in the editor with the recovery "
                          "record on and off; writing the record after typing and after a sort");
}

void RecoveryMeasurement::run(BenchContext& context)
{
    ProgramWindows windows(context.filePath());
    TForm1& form = windows.main();
    AddressGrid& grid = form.grid();
    RecoveryRecord* record = form.recoveryRecord();
    if (!record)
        throw std::runtime_error("the main window keeps no recovery record");
    // The timer must not write while keystrokes are timed.
    record->setFlushDelay(60 * 60 * 1000);

    const int row = grid.RowCount() / 2;
    form.StringGridSelectCell(1, row);
    // Kept because the inline box is reset to this text before each pass, so both passes type into
    // a cell of the same starting length.
    const QString name = grid.Cells(1, row);
    form.Edit2->setFocus();
    Form2->show();
    ProgramWindows::settle(200);

    // Indexed by the bool of the loop: 0 is off, 1 is on.
    double inlineMs[2] = {};
    double editorMs[2] = {};
    for (const bool on : {false, true}) {
        grid.setJournal(on ? record : nullptr);
        const QString state = on ? QStringLiteral("on") : QStringLiteral("off");
        inlineMs[on] = keystroke(form.Edit2, [&] { form.Edit2->setText(name); });
        // With a name of 12 characters the cell must now hold 52. Without this check, keys that
        // never arrived would pass for fast ones.
        if (grid.Cells(1, row).size() != name.size() + Keystrokes)
            throw std::runtime_error("keystrokes in the inline box did not reach the cell");
        // The editor starts from the cell as the inline box left it, so the next check expects
        // both bursts: 12 + 80 = 92 characters.
        editorMs[on] =
            keystroke(Form2->SynEdit1, [&] { Form2->setEditorText(grid.Cells(1, row)); });
        if (grid.Cells(1, row).size() != name.size() + 2 * Keystrokes)
            throw std::runtime_error("keystrokes in the editor did not reach the cell");
        context.timings().addTiming(
            QStringLiteral("keystroke in the inline box, recovery ") + state, inlineMs[on]);
        context.timings().addTiming(QStringLiteral("keystroke in the editor, recovery ") + state,
                                    editorMs[on]);
    }
    // Milliseconds times 1000 give microseconds; a small difference can come out negative through
    // noise.
    context.addNote(QStringLiteral("recovery: a keystroke with the record on minus off: %1 us "
                                   "in the inline box, %2 us in the editor (medians of %3)")
                        .arg((inlineMs[1] - inlineMs[0]) * 1000, 0, 'f', 1)
                        .arg((editorMs[1] - editorMs[0]) * 1000, 0, 'f', 1)
                        .arg(Keystrokes));
    Form2->hide();

    // The first write also creates the record; later ones only append.
    context.timings().addTiming(QStringLiteral("write the record: first, after typing"),
                                Sampler::timeOnce([&] { record->flush(); }));
    for (int i = 0; i < Keystrokes; ++i)
        QTest::keyClick(form.Edit2, 'x');
    context.timings().addTiming(QStringLiteral("write the record: after a burst of typing"),
                                Sampler::timeOnce([&] { record->flush(); }));
    // The flush just above has dealt with the typing, so the next one is left with what the sort
    // changed.
    NameSort::SortStringGridByName(grid);
    context.timings().addTiming(QStringLiteral("write the record: after a sort"),
                                Sampler::timeOnce([&] { record->flush(); }));
    context.addNote(QStringLiteral("recovery: the record held %1 bytes after typing and a sort")
                        .arg(QFile(record->path()).size()));

    // Detached before the record is discarded, so that later changes to the grid are not handed to
    // it.
    grid.setJournal(nullptr);
    record->discard();
}
