#pragma once

class TForm1;

// The questions asked after the user chose to save, before anything is
// written: whether to overwrite a file that could not be read at start, and
// whether to save texts the file cannot carry unchanged.
class SaveWarnings final
{
public:
    // True when saving may go ahead.
    static bool confirmSave(TForm1& form);

    SaveWarnings() = delete;
};
