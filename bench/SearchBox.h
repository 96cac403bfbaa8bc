#pragma once

#include <QString>

class AddressGrid;
class QLineEdit;

// The main window's search box as the benchmark's keyboard reaches it: key
// presses and releases sent to the box, as a user's keys arrive.
class SearchBox final
{
public:
    explicit SearchBox(QLineEdit* box);

    QString text() const;

    // A printable character: letters, digits, umlauts, ß.
    void type(QChar character) const;
    void backspace() const;
    void deleteKey() const;
    void selectAll() const;
    // Ctrl+V with `text` on the clipboard; the clipboard is set untimed
    // beforehand with putOnClipboard().
    void paste() const;
    static void putOnClipboard(const QString& text);

    // Data rows the search leaves with a height.
    static int shownRows(const AddressGrid& grid);

private:
    QLineEdit* m_box;
};
