#pragma once

#include <QByteArray>
#include <QList>

class ContactsImport;
class QMimeData;
class MainWindow;
struct Contact;

// The grid's rows on the clipboard in three forms: vCard for address
// books, CSV for programs that read lists, tab-separated text for pasting
// into a spreadsheet. A paste takes vCards or CSV with a header row.
class ContactsClipboard final
{
public:
    // The selected rows, else the current one.
    static void copy(MainWindow& window);
    // Read like a file, through the window's import.
    static void paste(ContactsImport& import);

    static QMimeData* mimeData(const QList<Contact>& contacts);
    // Tabs and line breaks inside a cell would start a new cell or row.
    static QByteArray tabSeparated(const QList<Contact>& contacts);
};
