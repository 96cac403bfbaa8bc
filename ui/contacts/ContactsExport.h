#pragma once

class MainWindow;

// The main window's export: a German file dialog, then the selected
// entries, or all of them when at most one is selected, into the file.
class ContactsExport final
{
public:
    static void run(MainWindow& window);
};
