#pragma once

#include "Measurement.h"

#include <QStringList>

// A search as people use the main window's search box, not only typing one
// word ahead: Backspace runs, pasted words, typing over the selected text,
// a rare first letter, digits, umlauts and ß, text that matches nothing,
// clearing. Each keystroke counts from the key press until the grid's last
// repaint (or, when the grid shows the same as before, until the key was
// handled); reported are the slowest keystroke of each kind and of all,
// each beside memmem's search for the box's new text in the file's bytes.
class KeystrokeMeasurement final : public Measurement
{
public:
    QString name() const override { return QStringLiteral("keystrokes"); }
    QString description() const override;
    bool needsWindows() const override { return true; }
    void run(BenchContext& context) override;

    // The search box's text after each keystroke of the script.
    static QStringList scriptTexts();
};
