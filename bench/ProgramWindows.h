#pragma once

#include "Program.h"

#include <QString>

class TForm1;

// The program's windows on an address file, in the state a user meets them
// in: main window shown and exposed, the birthday check of the start-up
// done and its window out of the way, the keyboard in the main window.
class ProgramWindows final
{
public:
    // `passwords`: where the window's sync gets an account's password,
    // else where the program gets it.
    explicit ProgramWindows(const QString& addressFile, SyncWindow::PasswordSource passwords = {});
    // Ends as "Nein" at closing would: what a measurement changed leaves no
    // recovery record, which the next windows would otherwise offer.
    ~ProgramWindows();

    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    TForm1& main() const { return m_program.mainWindow(); }

    // Runs the event loop for `ms` milliseconds.
    static void settle(int ms);

private:
    Program m_program;
};
