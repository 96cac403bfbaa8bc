#pragma once

#include <QString>
#include <QStringView>

// Fields of a CSV file or of text for a spreadsheet, written so that no
// spreadsheet takes one for a formula. A field that starts with "=", "+",
// "-" or "@", also after blanks a spreadsheet may strip, or with a tab or a
// line break, gets a leading apostrophe, which spreadsheets read as "this
// is text" and do not show. A sign before nothing but digits, blanks and
// ( ) / . , + - is left alone: "+49 30 1234567" and "-5" are numbers, and
// no function or cell can hide in them.
//
// A field that already starts with apostrophes before such a text gets
// one more, so that taking one away gives every field back exactly.
class SpreadsheetText final
{
public:
    static bool readsAsFormula(QStringView field);
    // The field as it is written.
    static QString guarded(const QString& field);
    // A field of Ordalis's own CSV as it was before it was written.
    static QString unguarded(const QString& field);

private:
    static bool needsGuard(QStringView field);
};
